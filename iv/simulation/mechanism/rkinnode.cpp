/*
 * Evaluates one device of a chain through its own kinematic object. The chain's joint values stay
 * outside the node and are reached through the pointers in dests_: a forward pass pulls them in
 * and stores the resulting pose, an inverse pass solves for the stored pose and pushes the joints
 * back out.
 */
#include "simulation/mechanism/rkinnode.h"

#include "scene/rtransforms.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/mechanism/rkincontainer.h"
#include "simulation/mechanism/rkinematics.h"
#include "simulation/resource/rsimnode.h"

rKinNode::rKinNode(rKinContainer* container, rKinChain* chain) : container_(container), chain_(chain) { MakeObject(); }

// The destination pointers are looked up again because those of o lead into the joint set of its
// own chain. Without a chain dests_ stays empty, so joints read as 0 and nothing is written back.
rKinNode::rKinNode(const rKinNode& o, rKinChain* chain)
    : container_(o.container_), pose_(o.pose_), reversed_(o.reversed_), chain_(chain) {
  if (o.object_) object_ = new rKinObject(*o.object_);
  if (object_ && chain_)
    for (int i = 0; i < object_->GetJointCount(); ++i) dests_.Add(chain_->GetJointDest(container_->GetJoint(i)));
}

rKinNode::~rKinNode() {
  delete object_;
  if (next_ && next_->previous_ == this) next_->previous_ = nullptr;
  if (previous_ && previous_->next_ == this) previous_->next_ = nullptr;
}

// Overwrites object_ and appends to dests_, so both must be empty on entry.
void rKinNode::MakeObject() {
  rFwdKinematics* k = container_ ? container_->GetKinematics() : nullptr;
  if (!k) return;
  object_ = k->CreateKinObject();
  for (int i = 0; i < object_->GetJointCount(); ++i)
    dests_.Add(chain_ ? chain_->GetJointDest(container_->GetJoint(i)) : nullptr);
}

rSimNode* rKinNode::GetRootNode() const { return container_->GetRootNode(); }
rSimNode* rKinNode::GetFlangeNode() const { return container_->GetFlangeNode(); }

void rKinNode::GetRootPos(rMatrix& m) const {
  if (!reversed_) {
    if (rSimNode* n = GetRootNode()) m = n->Transform()->GetWorldMatrix();
  } else if (rSimNode* n = GetFlangeNode()) {
    m = n->Transform()->GetWorldMatrix() * container_->GetFlangeOffset();
  }
}

void rKinNode::GetFlangePos(rMatrix& m) const {
  if (!reversed_) {
    if (rSimNode* n = GetFlangeNode()) m = n->Transform()->GetWorldMatrix() * container_->GetFlangeOffset();
  } else if (rSimNode* n = GetRootNode()) {
    m = n->Transform()->GetWorldMatrix();
  }
}

void rKinNode::Update() {
  if (!previous_) {
    offset_ = rMatrix();
    return;
  }
  rMatrix flange, root;
  previous_->GetFlangePos(flange);
  GetRootPos(root);
  // With the previous flange at x = 1000 and this root at x = 1200, both unrotated, the offset is
  // 200 along x.
  offset_ = ~flange * root;
}

void rKinNode::JointsToKinObject() {
  if (!object_) return;
  double* j = object_->GetJoints();
  for (int i = 0; i < object_->GetJointCount(); ++i) j[i] = i < dests_.Count() && dests_[i] ? *dests_[i] : 0.0;
}

void rKinNode::JointsToSet() {
  if (!object_) return;
  const double* j = object_->GetJoints();
  for (int i = 0; i < object_->GetJointCount() && i < dests_.Count(); ++i)
    if (dests_[i]) *dests_[i] = j[i];
}

rMatrix rKinNode::SolverTarget() const { return reversed_ ? ~pose_ : pose_; }

bool rKinNode::Forward() {
  if (!object_) return false;
  JointsToKinObject();
  if (!object_->Forward()) return false;
  pose_ = reversed_ ? ~object_->GetTarget() : object_->GetTarget();
  return true;
}

bool rKinNode::Inverse() {
  if (!object_) return false;
  object_->SetTarget(SolverTarget());
  // On failure the chain's joints keep their values, since only a solved object is written back.
  if (!object_->Inverse()) return false;
  JointsToSet();
  return true;
}

bool rKinNode::NearestConfig() {
  if (!object_) return false;
  // The current joints go in first because they are what "nearest" is measured from.
  JointsToKinObject();
  object_->SetTarget(SolverTarget());
  if (!object_->NearestConfig()) return false;
  JointsToSet();
  return true;
}

bool rKinNode::ConstrainParams() {
  if (!object_) return false;
  object_->SetTarget(SolverTarget());
  return object_->ConstrainParams();
}

bool rKinNode::RelaxParams() { return object_ && object_->RelaxParams(); }
// Changes the kinematic object only; JointsToSet has to follow for the chain to see the joints.
bool rKinNode::ResolveJoints() { return object_ && object_->ResolveJoints(); }

void rKinNode::WriteSecJoints() {
  if (!object_) return;
  object_->UpdateSecondaryJoints();
  container_->UpdateSecJoints(object_);
}

void rKinNode::ResetKinematics(rKinContainer* container) {
  if (container != container_) return;
  delete object_;
  // Must be null before MakeObject, which returns early and leaves it so when the container has no
  // kinematics.
  object_ = nullptr;
  dests_.Clear();
  MakeObject();
}
