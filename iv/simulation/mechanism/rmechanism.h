#pragma once
// rMechanism: a behaviour that only records where a mechanism lies in its
// component: a root node, a flange node and a fixed offset beyond the
// flange.
#include "foundation/rmatrix.h"
#include "rt/rtpointervariable.h"
#include "rt/rtsmartptr.h"
#include "rt/rtvariable.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/resource/rsimnode.h"

class rMechanism : public rFunctionality {
public:
  using NodeVar = rTPointerVariable<rSimNode, rSimNode, rTSmartPtr<rSimNode>>;

  rMechanism();
  // The node references and the offset.
  rMechanism(const rMechanism& o);
  ~rMechanism() override;

  const char* GetTypeName() const override { return "rMechanism"; }
  // Asserts that the behaviour belongs to a component.
  void Resolve() override;
  rFunctionality* Clone() override { return new rMechanism(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  rSimNode* GetRootNode() { return rootNode_.Get(); }
  rSimNode* GetFlangeNode() { return flangeNode_.Get(); }
  NodeVar& RootNode() { return rootNode_; }
  NodeVar& FlangeNode() { return flangeNode_; }
  rTVariable<rMatrix>& FlangeOffset() { return flangeOffset_; }

private:
  void AddVars();

  rTVariable<rMatrix> flangeOffset_{"FlangeOffset"};
  NodeVar rootNode_{"RootNode", nullptr};
  NodeVar flangeNode_{"FlangeNode", nullptr};
};
