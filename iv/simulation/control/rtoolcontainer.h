#pragma once
// rToolContainer: gives a component tool frames of its own, outside any
// robot controller. The list, its frames and their export are those of the
// tool list; the container is the behaviour around them and the default
// node of tools that name none (the node that holds the container).
//
// Block: the behaviour's base keys, then "Tools \"\"" with one BaseFrame
// block per frame the container owns (frames lent to it by another
// component are not written).
#include "rt/rtpointervariable.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/interface/rsimbaseframelist.h"

class rToolContainer : public rFunctionality, public rSimToolList {
public:
  rToolContainer();
  // The behaviour and copies of the frames the source owns.
  rToolContainer(const rToolContainer& o);
  ~rToolContainer() override;

  const char* GetTypeName() const override { return "rToolContainer"; }
  // Every tool frame is resolved through the behaviour's resolvers; frames
  // without a node of their own take the container's node.
  void Resolve() override;
  // Every tool frame re-evaluates its expression.
  void Evaluate() override;
  rFunctionality* Clone() override { return new rToolContainer(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  // The node of tools without one: the container's own node.
  rSimNode* GetDefaultToolNode() override;

private:
  rTReferenceVariable<rSimExportList> tools_;
};
