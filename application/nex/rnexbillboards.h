#pragma once
// The controller billboards: while the controller window is shown, every
// component that carries a NEX link shows a textured square in the 3D view
// (layer "Nex1Connections"); a click on it runs NexHandleCommand, which
// hands the component to the bind handler (the window binds it, or unbinds
// it when it is the bound one).
//
// A component whose link has a robot controller also gets the display
// elements its controller frames are drawn in: "NexBaseElement[0]" to
// "NexBaseElement[16]" under the controller's world base node, each with
// the frame sets "NexBaseSet[i]" (layer "NexBases") and "NexPositionSet[i]"
// (layer "NexPositions"), and "NexToolElement" under the flange node with
// the set "NexToolSet" (layer "NexTools"). The three frame layers are
// made visible, locked sub-layers of "RobotFrames"; the status bar's frame
// switches hide them as they were left when it reads them at start.
//
// The billboard of the window's component shows the active picture while
// its link receives, the inactive one while it does not; every other one
// shows the normal picture.
//
// The elements belong to this object; they are unlinked and deleted when
// the component's billboard is removed, on Hide, and at destruction.
// GUI thread only.
#include <QImage>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "rt/rtsmartptr.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rbitmap.h"
#include "scene/rdsgnode.h"
#include "scene/rframe.h"
#include "scene/rmaterial.h"
#include "service/rcommand.h"

class rCommandEvent;
class rCommandManager;
class rGeoSet;
class rLayer;
class rNex1Connection;
class rNexBillboards;
class rSimNode;
class rSimResource;
class rWindowData;

// The first behaviour of the component (any of its own nodes) that is a
// NEX link, or null.
rNex1Connection* FindNexConnection(rSimResource* component);
// The first child of node's display element named name exactly, or null.
rDsgElement* FindDisplayNode(rSimNode* node, const char* name);

class NexHandleCommand : public rCommand {
 public:
  explicit NexHandleCommand(rNexBillboards* owner);
  ~NexHandleCommand() override;
  bool UndoInvalidate() override { return false; }
  // The geometry set of the picked handle.
  void SetCommandData(void* data) override;
  bool SupportsOverrideActivation() override { return false; }

 private:
  void Start();
  void Click(rCommandEvent* event, rWindowData* window);

  rNexBillboards* owner_;
  rGeoSet* picked_ = nullptr;
};

class rNexBillboards {
 public:
  enum Look { Normal, Active, Inactive };
  using BindHandler = std::function<void(rSimResource* component)>;

  // Null pictures leave their materials without a texture.
  rNexBillboards(rCommandManager* manager, const QImage& normal, const QImage& active, const QImage& inactive);
  ~rNexBillboards();
  rNexBillboards(const rNexBillboards&) = delete;
  rNexBillboards& operator=(const rNexBillboards&) = delete;

  void SetBindHandler(BindHandler handler) { bind_ = std::move(handler); }

  // Makes the billboard (and the frame elements) of a component with a
  // link; false for one without. A component that has one keeps it.
  bool AddBillboard(rSimResource* component, Look look = Normal);
  void RemoveBillboard(rSimResource* component);
  // Every component below world gets its billboard (the old ones go first).
  void CreateBillboards(rSimNode* world);
  void ClearBillboards();
  bool HasBillboard(rSimResource* component) const { return entries_.count(component) != 0; }
  int GetCount() const { return int(entries_.size()); }
  std::vector<rSimResource*> Components() const;
  rDsgGroup* GetBillboard(rSimResource* component) const;
  void SetLook(rSimResource* component, Look look);
  rMaterial* GetMaterial(Look look) const { return materials_[look].Get(); }

  // The frame elements of a component (null when it has none).
  rDsgGroup* BaseElement(rSimResource* component, int number) const;
  rDsgGroup* ToolElement(rSimResource* component) const;
  // The frame sets of those elements, by their names.
  rFrameSet* BaseSet(rSimResource* component, int number) const;
  rFrameSet* PositionSet(rSimResource* component, int number) const;
  rFrameSet* ToolSet(rSimResource* component) const;

  // The command's press: the component whose billboard holds set (null:
  // none) goes to the bind handler.
  void PickSet(const rGeoSet* set);
  NexHandleCommand* GetHandleCommand() { return handle_.get(); }
  rLayer* GetLayer() const { return layer_; }

 private:
  struct Entry {
    // Held weakly: a component's display may take them down first.
    rTSmartPtr<rDsgGroup> billboard;
    std::vector<rTSmartPtr<rDsgGroup>> bases;  // 17 or none
    rTSmartPtr<rDsgGroup> tool;
  };
  void DropEntry(rSimResource* component, Entry& entry);
  void BuildFrameElements(rNex1Connection* link, Entry& entry);

  rCommandManager* manager_;
  rBitmap bitmaps_[3];
  rTSmartRefPtr<rMaterial> materials_[3];
  int halfWidth_ = 32;
  int halfHeight_ = 32;
  rLayer* layer_ = nullptr;
  rLayer* baseLayer_ = nullptr;
  rLayer* toolLayer_ = nullptr;
  rLayer* positionLayer_ = nullptr;
  std::map<rSimResource*, Entry> entries_;
  std::unique_ptr<NexHandleCommand> handle_;
  BindHandler bind_;
};
