/*
 * Holds a target position as one value and one mark per joint, together with the chosen motion
 * interpolator and its parameters. Values come from the controller, another set or XML, and
 * WriteToController sends them back. The choice and its parameters share one variable space, and a
 * change of the choice swaps the parameters through OnInterpolatorChanged. Clone and Assign carry
 * parameters over by serializing the source and reading the element back. The controller state at
 * the end is a plain value list that grows on demand.
 */
#include "simulation/mechanism/rjointset.h"

#include <memory>

#include "local/rxlt.h"
#include "rt/rtstore.h"
#include "simulation/engine/rsimwait.h"
#include "rt/rtvariable.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/control/rsimjointinfo.h"

namespace {

// Parameter "JointSpeed" is looked up as "Interpolator::JointSpeed", the full name the joint
// planner also asks for.
constexpr char kPrefix[] = "Interpolator::";

}  // namespace

rJointSet::rJointSet() : interpolator_("Interpolator", rMotionInterpolator::GetResolver()) { Init(); }

rJointSet::rJointSet(rSimController* controller)
    : controller_(controller), interpolator_("Interpolator", rMotionInterpolator::GetResolver()) {
  int n = controller ? controller->JointCount() : 0;
  values_.assign(std::size_t(n), 0.0);
  marks_.assign(std::size_t(n), 0);
  Init();
}

rJointSet::rJointSet(const rJointSet& o)
    : rStorable(o),
      rSmartTarget(o),
      controller_(o.controller_),
      values_(o.values_),
      marks_(o.marks_),
      interpolator_("Interpolator", rMotionInterpolator::GetResolver()) {
  // The choice is taken before the variable is connected: no parameters.
  interpolator_.AssignTarget(const_cast<rJointSet&>(o).interpolator_.Get());
  Init();
}

// Disconnects first, so that no change event reaches the set while its members are being
// destroyed.
rJointSet::~rJointSet() { client_.DisconnectAll(); }

void rJointSet::Init() {
  // The choice comes first in the set's variables; the set keeps owning it.
  interpolator_.SetFlags(rVariable::Visible | 3u);
  variables_.AddVar(&interpolator_);
  Connect(interpolator_.changeEvent, this, &rJointSet::OnInterpolatorChanged, &client_);
}

// The copy constructor brings values, marks and the choice; the pass through XML adds the
// parameter values. The caller owns the result.
rJointSet* rJointSet::Clone() const {
  auto* copy = new rJointSet(*this);
  std::unique_ptr<rXMLTree::Element> element(Serialize());
  copy->Read(element.get());
  return copy;
}

// Only the joint counts are compared, so sets of different controllers can be compatible.
bool rJointSet::IsCompatible(const rJointSet* other) const {
  return other && other->GetJointCount() == GetJointCount();
}

// Leaves the marks and the interpolator choice as they are.
bool rJointSet::AssignJointsOnly(rJointSet* other) {
  if (!IsCompatible(other)) return false;
  values_ = other->values_;
  JointsUpdated();
  return true;
}

bool rJointSet::Assign(rJointSet* other) {
  if (!IsCompatible(other)) return false;
  AssignJointsOnly(other);
  // The element holds the joints as well as the parameters, so Read goes over the values again and
  // JointsUpdated runs twice.
  std::unique_ptr<rXMLTree::Element> element(other->Serialize());
  Read(element.get());
  return true;
}

void rJointSet::ClearMarks() { std::fill(marks_.begin(), marks_.end(), 0); }

void rJointSet::ReadFromController() {
  for (int i = 0; i < GetJointCount(); ++i) {
    rSimJointInfo* j = controller_ ? controller_->GetJoint(i) : nullptr;
    values_[std::size_t(i)] = j ? j->GetJointValue() : 0.0;
  }
  ClearMarks();
  JointsUpdated();
}

// Marked joints are written too. Without a controller nothing happens and the marks stay.
void rJointSet::WriteToController(bool notify) {
  if (!controller_) return;
  for (int i = 0; i < GetJointCount(); ++i) {
    if (notify)
      controller_->UpdateJointValue(i, values_[std::size_t(i)]);
    else
      controller_->SetJointValue(i, values_[std::size_t(i)]);
  }
  ClearMarks();
}

// Both limits are inclusive. A joint the controller cannot supply fails the test, while a set with
// no joints passes.
bool rJointSet::TestLimits() const {
  for (int i = 0; i < GetJointCount(); ++i) {
    rSimJointInfo* j = controller_ ? controller_->GetJoint(i) : nullptr;
    if (!j) return false;
    double v = values_[std::size_t(i)];
    if (v < j->GetMinValue() || v > j->GetMaxValue()) return false;
  }
  return true;
}

void rJointSet::ReadInitValues() {
  for (int i = 0; i < GetJointCount(); ++i) {
    rSimJointInfo* j = controller_ ? controller_->GetJoint(i) : nullptr;
    values_[std::size_t(i)] = j ? j->LoadedInitialValue : 0.0;
  }
  ClearMarks();
  JointsUpdated();
}

void rJointSet::AddVar(rVariable* v) {
  if (!v) return;
  v->SetFlag(3);
  variables_.Add(v);
}

int rJointSet::OnInterpolatorChanged(rVariable*) {
  rMotionInterpolator::Creator* c = interpolator_.Get();
  // Choosing the same type again (a mode change, a re-read) keeps the values
  // the user set.
  if (c && c == parametersOf_.Get() && HasParameters()) return 0;
  // The old parameters go before the new type adds its own, so the two never mix; a null choice
  // leaves none.
  rMotionInterpolator::Creator::RemoveVars(this);
  if (c) c->CreateVars(this);
  parametersOf_ = c;
  return 0;
}

// The choice itself is named "Interpolator", without the "::", and so does not count as a
// parameter.
bool rJointSet::HasParameters() const {
  for (int i = 0; i < variables_.Count(); ++i)
    if (variables_[i]->GetName().StartsWith(kPrefix)) return true;
  return false;
}

rMotionInterpolator::Creator* rJointSet::GetInterpolatorType() { return interpolator_.Get(); }

void rJointSet::SetInterpolatorType(rMotionInterpolator::Creator* type) { interpolator_.Set(type); }

void rJointSet::SetInterpolatorType(const char* name) {
  SetInterpolatorType(name ? rMotionInterpolator::FindInterpolator(name) : nullptr);
}

rVariable* rJointSet::FindParameter(const char* name) const {
  return name ? variables_.Find((rString(kPrefix) + name).c_str()) : nullptr;
}

double rJointSet::GetParameter(const char* name, double fallback) const {
  rVariable* v = FindParameter(name);
  if (auto* d = dynamic_cast<rTVariable<double>*>(v)) return d->GetValue();
  if (auto* i = dynamic_cast<rTVariable<int>*>(v)) return i->GetValue();
  if (auto* b = dynamic_cast<rTVariable<bool>*>(v)) return b->GetValue() ? 1.0 : 0.0;
  return fallback;
}

bool rJointSet::SetParameter(const char* name, double value) {
  rVariable* v = FindParameter(name);
  if (auto* d = dynamic_cast<rTVariable<double>*>(v)) {
    d->SetValue(value);
    return true;
  }
  if (auto* i = dynamic_cast<rTVariable<int>*>(v)) {
    // The fraction is cut off: 2.9 is stored as 2.
    i->SetValue(int(value));
    return true;
  }
  if (auto* b = dynamic_cast<rTVariable<bool>*>(v)) {
    b->SetValue(value != 0.0);
    return true;
  }
  return false;
}

// --- XML ---

rXMLTree::Element* rJointSet::Serialize() const {
  auto target = std::make_unique<rXMLTree::Element>("Target");
  target->AppendText("\n");
  rTStoreList<rStoreDouble> list;
  for (double v : values_) list.Add(rStoreDouble(v));
  rXMLTree::Element* joints = list.Serialize();
  joints->SetName("Joints");
  // From here the target element owns the joints element; the caller of Serialize in turn owns the
  // target.
  target->Append(joints);
  target->AppendText("\n");
  rXMLTree::Element* parameters = target->AppendElement("Parameters");
  variables_.SerializeValues(*parameters);
  target->AppendText("\n");
  return target.release();
}

// True means that a Joints or Parameters section was found, even when single values in it were
// refused.
bool rJointSet::Read(const rXMLTree::Element* element) {
  if (!element) return false;
  bool read = false;
  for (const rXMLTree::Content* c : element->GetChildren()) {
    const rXMLTree::Element* child = c->AsElement();
    if (!child) continue;
    if (child->GetName() == "Joints") {
      int i = 0;
      for (const rXMLTree::Content* item : child->GetChildren()) {
        const rXMLTree::Element* e = item->AsElement();
        if (!e || e->GetName() != "DOUBLE") continue;
        // Surplus values are ignored; with too few, the remaining joints keep their old values.
        if (i >= GetJointCount()) break;
        try {
          const double v = rStoreDouble(e).value;
          // A target joint that is not a finite number cannot be moved to:
          // it is refused here, with the old value kept.
          if (rIsFiniteValue(v))
            values_[std::size_t(i)] = v;
          else
            rReportRefusedValue(controller_, rxlt("Joint %1 of a target", Format("%d", i + 1).c_str()), v);
        } catch (const rException&) {
          // A value that does not read keeps the old one.
        }
        // Counts refused and unreadable values too, so later ones stay with their joints: if the
        // second of three is bad, the third still goes to joint 3.
        ++i;
      }
      JointsUpdated();
      read = true;
    } else if (child->GetName() == "Parameters") {
      variables_.ReadValues(*child);
      read = true;
    }
  }
  return read;
}

// --- controller state ---

void rSimControllerState::SetJointValue(int i, double v) {
  if (i < 0) return;
  // Fills the gap with zeros: setting index 3 in an empty state gives four values, the first three
  // 0.
  if (int(values_.size()) <= i) values_.resize(std::size_t(i) + 1, 0.0);
  values_[std::size_t(i)] = v;
}

void rSimControllerState::RemoveJoint(int i) {
  // Later joints move down one index, and an index outside the list is ignored.
  if (i >= 0 && i < int(values_.size())) values_.erase(values_.begin() + i);
}
