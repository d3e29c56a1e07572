#pragma once
// rLayer: a display layer that geometry sets are drawn on (rGeoSet::SetLayer).
// A layer has a name, a visibility flag and a lock; a locked layer keeps its
// visibility, so a layer panel cannot toggle what the program manages: the
// program unlocks, sets and locks again.
//
// Layers form a tree (rTNode<rLayer>: AddChild puts a sub-layer first). A
// hidden layer hides its sub-layers. Unlike other trees, a layer does not own
// its sub-layers: layers are counted (rTSmartRefPtr) and held by the layer
// control, and a dying layer only cuts its sub-layers loose.
#include "foundation/rsmarttarget.h"
#include "foundation/rstring.h"
#include "rt/rtnode.h"

class rLayer : public rTNode<rLayer>, public rReferenceObject {
public:
  explicit rLayer(const char* name = nullptr);
  rLayer(const rLayer&) = delete;
  rLayer& operator=(const rLayer&) = delete;
  ~rLayer() override;

  const rString& GetName() const { return name_; }

  // mode 0: whether what is on the layer shows, i.e. the layer and every
  // layer above it are visible; any other mode: the layer's own flag.
  bool GetVisibility(int mode = 0) const;
  // Sets the layer's own flag; a locked layer keeps it and answers false.
  bool SetVisibility(bool visible);

  bool GetLocking() const { return locked_; }
  void SetLocking(bool locked) { locked_ = locked; }

private:
  rString name_;
  bool visible_ = true;
  bool locked_ = false;
};
