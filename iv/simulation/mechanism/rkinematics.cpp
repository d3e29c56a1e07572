/*
 * Holds the state that kinematics solvers work on and passes each operation on to the kinematics
 * behind it. CreateKinObject sizes an object; a caller then puts in joint values or a target, runs
 * an operation and reads the answer from the same object. Copies share the kinematics pointer but
 * own their arrays, parameter variables and solver data.
 */
#include "simulation/mechanism/rkinematics.h"

#include <algorithm>
#include <cmath>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "rt/rtvariable.h"
#include "scene/rvariable.h"
#include "scene/rvariablespace.h"

// --- rKinObject ------------------------------------------------------------------

rKinObject::rKinObject() : space_(new rVariableSpace) {}

// The trailing () zeroes both arrays. A negative count becomes 0, which still allocates, so
// GetJoints() is not null even without joints.
rKinObject::rKinObject(rFwdKinematics* kinematics, int jointCount, int secondaryCount, CustomData* data)
    : kinematics_(kinematics),
      space_(new rVariableSpace),
      joints_(new double[std::max(jointCount, 0)]()),
      jointCount_(std::max(jointCount, 0)),
      secondary_(new double[std::max(secondaryCount, 0)]()),
      secondaryCount_(std::max(secondaryCount, 0)),
      data_(data) {}

rKinObject::rKinObject(const rKinObject& o)
    : kinematics_(o.kinematics_),
      space_(new rVariableSpace),
      joints_(new double[o.jointCount_]),
      jointCount_(o.jointCount_),
      secondary_(new double[o.secondaryCount_]),
      secondaryCount_(o.secondaryCount_),
      target_(o.target_),
      data_(o.data_ ? o.data_->Clone() : nullptr) {
  std::copy_n(o.joints_.get(), jointCount_, joints_.get());
  std::copy_n(o.secondary_.get(), secondaryCount_, secondary_.get());
  CopyVariables(o);
}

rKinObject& rKinObject::operator=(const rKinObject& o) {
  // The variable space is emptied further down before that of o is cloned, so self-assignment
  // would lose every parameter.
  if (this == &o) return *this;
  target_ = o.target_;
  // An array of equal length is reused and pointers from GetJoints() stay valid; a change of
  // length frees it. The null test catches a default-constructed object, whose count of 0 can
  // equal that of o.
  if (jointCount_ != o.jointCount_ || !joints_) {
    joints_.reset(new double[o.jointCount_]);
    jointCount_ = o.jointCount_;
  }
  std::copy_n(o.joints_.get(), jointCount_, joints_.get());
  if (secondaryCount_ != o.secondaryCount_ || !secondary_) {
    secondary_.reset(new double[o.secondaryCount_]);
    secondaryCount_ = o.secondaryCount_;
  }
  std::copy_n(o.secondary_.get(), secondaryCount_, secondary_.get());
  while (space_->Count() > 0) space_->Remove((*space_)[space_->Count() - 1]);
  // CopyVariables appends, so the old variables must be gone by now or the indices would not match
  // those of o.
  CopyVariables(o);
  data_.reset(o.data_ ? o.data_->Clone() : nullptr);
  return *this;
}

rKinObject::~rKinObject() = default;

void rKinObject::CopyVariables(const rKinObject& o) {
  for (int i = 0; i < o.space_->Count(); ++i) space_->Add((*o.space_)[i]->Clone());
}

bool rKinObject::Forward() {
  rASSERT(kinematics_);
  return kinematics_->Forward(this);
}

bool rKinObject::UpdateSecondaryJoints() {
  rASSERT(kinematics_);
  return kinematics_->UpdateSecondaryJoints(this);
}

namespace {
// The cast gives null for a forward-only kinematics and for a null pointer alike, so the
// operations below return false on an object without kinematics, where the forward pair asserts.
const rKinematics* Solver(rFwdKinematics* k) { return dynamic_cast<const rKinematics*>(k); }
}  // namespace

bool rKinObject::ConstrainParams() {
  const rKinematics* k = Solver(kinematics_);
  return k && k->ConstrainParams(this);
}

bool rKinObject::RelaxParams() {
  const rKinematics* k = Solver(kinematics_);
  return k && k->RelaxParams(this);
}

bool rKinObject::Inverse() {
  const rKinematics* k = Solver(kinematics_);
  return k && k->Inverse(this);
}

bool rKinObject::NearestConfig() {
  const rKinematics* k = Solver(kinematics_);
  return k && k->NearestConfig(this);
}

bool rKinObject::ResolveJoints() {
  const rKinematics* k = Solver(kinematics_);
  return k && k->ResolveJoints(this);
}

// --- rFwdKinematics --------------------------------------------------------------

rKinObject* rFwdKinematics::CreateKinObject() {
  return new rKinObject(this, GetJointCount(), GetSecondaryJointCount(), nullptr);
}

const char* rFwdKinematics::GetSecondaryJointName(int) const { return nullptr; }

bool rFwdKinematics::UpdateSecondaryJoints(rKinObject*) const { return true; }

// --- rKinematics -----------------------------------------------------------------

rKinObject* rKinematics::CreateKinObject() {
  auto* object = new rKinObject(this, GetJointCount(), GetSecondaryJointCount(), CreateCustomData());
  rVariableSpace* space = object->GetVarSpace();
  FillKinObjectVarSpace(space);
  // Set after the filling, so an override of FillKinObjectVarSpace need not set these flags
  // itself.
  for (int i = 0; i < space->Count(); ++i) (*space)[i]->SetFlag(rVariable::Rebuild | rVariable::Reconfigure);
  return object;
}

bool rKinematics::ConstrainParams(rKinObject*) const { return false; }
bool rKinematics::RelaxParams(rKinObject*) const { return false; }
// The current joints count here only if Inverse reads them; a solver with several configurations
// must override this to choose among them.
bool rKinematics::NearestConfig(rKinObject* object) const { return Inverse(object); }
bool rKinematics::ResolveJoints(rKinObject*) const { return false; }
void rKinematics::FillKinObjectVarSpace(rVariableSpace*) const {}
rKinObject::CustomData* rKinematics::CreateCustomData() const { return nullptr; }

void rWriteKinParameters(rStream* s, std::initializer_list<rKinParameterLine> lines) {
  for (const rKinParameterLine& l : lines) *s << l.key << " " << l.value->GetValue() << "\n";
}
