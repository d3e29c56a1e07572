#pragma once
// rKinContainer: binds one kinematics to one joint controller. It names the
// node at which the kinematics' base lies (RootNode) and the node at which
// its flange lies (FlangeNode), fixed transforms beyond them (RootOffset,
// FlangeOffset) and, per kinematic joint, the controller joint that feeds
// it (the joint map, slots "Joint_0", "Joint_1", ...; a slot may be empty).
// It also publishes the secondary joints the kinematics computes as double
// variables of the controller.
//
// An implicit map (the plain kinematic controller's) is rebuilt one-to-one
// at every resolution and is neither registered among the controller's
// variables nor written; an explicit one (a robot's) is both.
#include "foundation/rmatrix.h"
#include "rt/rtqtable.h"
#include "rt/rtexpressionvariable.h"
#include "rt/rtpointervariable.h"
#include "rt/rtsmartptr.h"
#include "rt/rtvariable.h"
// The pointer variables need their targets complete.
#include "simulation/control/rsimjointinfo.h"
#include "simulation/resource/rsimnode.h"

#include "simulation/mechanism/rkinematics.h"
class rKinChain;
class rKinNode;
class rKinObject;
class rSimController;
class rSimResource;
class rStream;
class rString;

class rKinContainer {
public:
  using JointVar = rTPointerVariable<rSimJointInfo, rSimJointInfo, rTSmartPtr<rSimJointInfo>>;
  using NodeVar = rTPointerVariable<rSimNode, rSimNode, rTSmartPtr<rSimNode>>;

  rKinContainer(rSimController* controller, bool implicitMap);
  // For a cloned controller: the map flag, both node targets and both
  // offset expressions; no kinematics, no slots, not resolved.
  rKinContainer(rSimController* controller, rKinContainer& o);
  rKinContainer(const rKinContainer&) = delete;
  rKinContainer& operator=(const rKinContainer&) = delete;
  ~rKinContainer();

  // A new node of this container for the chain; the caller owns it.
  rKinNode* CreateNode(rKinChain* chain);

  void AddVars();
  void RemVars();
  void Resolve();
  bool ReadToken(rStream* s, rString& key);
  bool WriteContent(rStream* s);

  void AdjustJointCount(int count);
  int EnsureJoint(int index);
  void SetKinematics(rFwdKinematics* kinematics);
  rFwdKinematics* GetKinematics() const { return kinematics_.Get(); }

  rSimResource* GetResource() const;
  rSimController* GetController() const { return controller_; }
  int GetSlotCount() const { return map_.Count(); }
  JointVar* GetSlot(int i) const { return i >= 0 && i < map_.Count() ? map_[i] : nullptr; }
  int GetJointIndex(int i) const;
  rSimJointInfo* GetJoint(int i) const;

  rSimNode* GetRootNode() const;
  rSimNode* GetFlangeNode() const;
  rMatrix GetRootOffset() const;
  rMatrix GetFlangeOffset() const;
  NodeVar& RootNode() { return rootNode_; }
  NodeVar& FlangeNode() { return flangeNode_; }
  rTExpressionVariable<rMatrix>& RootOffset() { return rootOffset_; }
  rTExpressionVariable<rMatrix>& FlangeOffset() { return flangeOffset_; }

  bool IsImplicit() const { return implicit_; }
  bool IsResolved() const { return resolved_; }

  void ClearSecJoints();
  void RebuildSecJoints();
  void UpdateSecJoints(rKinObject* object);
  int GetSecJointCount() const { return secondary_.Count(); }
  rTVariable<double>* GetSecJoint(int i) const { return secondary_[i]; }

private:
  JointVar* NewSlot();
  void DropLastSlot();

  rTSmartPtr<rFwdKinematics> kinematics_;
  NodeVar rootNode_;
  NodeVar flangeNode_;
  rTExpressionVariable<rMatrix> rootOffset_;
  rTExpressionVariable<rMatrix> flangeOffset_;
  rSimController* controller_;
  rTQTable<JointVar*> map_;
  bool implicit_;
  bool resolved_ = false;
  rTQTable<rTVariable<double>*> secondary_;
};
