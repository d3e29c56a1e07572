/*
 * Computes a flange pose by multiplying matrices along the links of a node tree. Evaluate walks
 * from the flange up towards the root, storing one entry per link and one variable per controller
 * joint. Forward then writes joint values straight into those variables and multiplies the entries
 * out. Evaluate must therefore run before Forward, and again whenever the tree, the joints, an
 * offset or a pivot changes.
 */
#include "simulation/mechanism/rnodetreekinematics.h"

#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"

namespace {
// A missing expression and one that yields no value both count as the identity, so they leave the
// product unchanged.
rMatrix ValueOrIdentity(rTExpressionVariable<rMatrix>* v) {
  const rMatrix* m = v ? v->Evaluate() : nullptr;
  return m ? *m : rMatrix();
}
}  // namespace

rNodeTreeKinematics::rNodeTreeKinematics(Source* controller)
    : controller_(controller), joints_(new rFilterVarSpace) {
  entries_.reserve(8);
}

rNodeTreeKinematics::~rNodeTreeKinematics() {
  // The entries refer to the space: they go first.
  entries_.clear();
}

int rNodeTreeKinematics::GetJointCount() const { return controller_ ? controller_->JointCount() : 0; }

void rNodeTreeKinematics::Evaluate() {
  rFunctionality::Evaluate();
  // The entries hold the address of the joint space and values_ points into its variables, so all
  // three are emptied together.
  entries_.clear();
  while (joints_->Count() > 0) joints_->Remove((*joints_)[0]);
  values_.clear();
  jointCount_ = 0;
  joints_->SetVarSpace(nullptr);
  if (!controller_) return;

  rSimNode* root = controller_->GetRootNode();
  rSimNode* flange = controller_->GetFlangeNode();
  const int count = controller_->JointCount();
  for (int i = 0; i < count; ++i) {
    auto* v = new rTVariable<double>(controller_->JointName(i));
    joints_->Add(v);
    values_.push_back(static_cast<double*>(v->GetPtr()));
  }
  jointCount_ = count;
  // Expressions see the joints first, then the component's own variables.
  rSimResource* component = root ? root->GetResource() : nullptr;
  joints_->SetVarSpace(component ? component->GetVariableSpace() : nullptr);

  // The root node itself never gives an entry.
  for (auto* link = flange == root ? nullptr : dynamic_cast<rSimLink*>(flange); link;) {
    auto entry = std::make_unique<Entry>(joints_.get());
    entry->offset = ValueOrIdentity(link->GetOffset());
    if (auto* kin = dynamic_cast<rSimKinLink*>(link)) {
      entry->SetExpression(kin->GetJoint()->GetExpression().c_str(), true);
      if (auto* pivot = dynamic_cast<rSimPivotLink*>(link)) entry->pivot = ValueOrIdentity(pivot->GetPivot());
    }
    // The walk starts at the flange, so each link goes in front: under a root with links A and
    // then B, B being the flange, it meets B first and still leaves A, B.
    entries_.insert(entries_.begin(), std::move(entry));
    rSimNode* parent = link->GetParent();
    link = parent == root ? nullptr : dynamic_cast<rSimLink*>(parent);
  }
}

bool rNodeTreeKinematics::Forward(rKinObject* object) const {
  const double* j = object->GetJoints();
  // The object must hold at least jointCount_ values, the count of the last Evaluate.
  for (int i = 0; i < jointCount_; ++i) *values_[std::size_t(i)] = j[i];
  rMatrix target;
  // Each link as the scene places it: pivot⁻¹ · offset · joint · pivot.
  for (auto& e : entries_) {
    target *= ~e->pivot;
    target *= e->offset;
    if (const rMatrix* r = e->EvaluateAs<rMatrix>()) target *= *r;
    target *= e->pivot;
  }
  object->SetTarget(target);
  return true;
}
