/*
 * Turns mouse events into values of one jog parameter. Hovering keeps the pick and its description
 * current. A press fixes the reference frame, the axis and the start value, and each move then
 * computes the new value from that press, not from the previous move, so rounding does not add up
 * over a drag. Apply fits the value to the kind of parameter, and FollowJoints brings the bound
 * motion point along when a joint changed. The release handles double clicks and steps from the
 * same stored parameter and ends the drag.
 */
#include "simulation/commands/rjointjogcommand.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "local/rxlt.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rraypicker.h"
#include "scene/rtransforms.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rhandlecontroller.h"
#include "service/rselectioncontroller.h"
#include "simulation/control/rjoginfo.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/mechanism/rjointset.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/resource/rsimnode.h"

namespace {

constexpr double kDegPerRad = 57.29577951308232;
// Picker settings of the jog: the link groups only, climbing far enough to
// reach the link from geometry nested below it.
constexpr int kPickLevel = 16;
constexpr int kPickMask = rDsgGroup::LinkLevel;
constexpr int kPickBuffer = 100;

// Below min gives min, else above max gives max (also for crossed limits,
// where no std::clamp is defined).
double Clamp(double v, double min, double max) { return v < min ? min : v > max ? max : v; }

}  // namespace

rJointJogCommand::rJointJogCommand() : rCommand(Interactive) {
  // No name or prompt of its own: the message panel says it is on, and the
  // hover's description says what a drag does.
  AddState(&rJointJogCommand::StartState);
}

rJointJogCommand::~rJointJogCommand() = default;

rJointSet* rJointJogCommand::GetJointSet() const { return jointSet_.Get(); }
rKinChain* rJointJogCommand::GetChain() const { return chain_.Get(); }
rSimNode* rJointJogCommand::GetPickedNode() const { return picked_.Get(); }
rJogInfo* rJointJogCommand::GetCurrentJogInfo() const { return info_.Get(); }
rTVariable<double>* rJointJogCommand::GetParameter() const { return parameter_.Get(); }

// Clears what an earlier run picked, so a drag or release that comes before the first press finds
// no parameter and changes nothing. appData_ may end up null, and its users test for that.
void rJointJogCommand::StartState() {
  Message(rxlt("Interactive Mode On"));
  picked_ = nullptr;
  info_ = nullptr;
  parameter_ = nullptr;
  appData_ = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  dragging_ = false;
  ProcessEventMethod(&rJointJogCommand::ProcEvent);
}

// The selection Push here is matched by the Pop in Close; both methods do nothing to the
// controllers when there is no command manager.
void rJointJogCommand::Open() {
  rCommandManager* m = GetCommandManager();
  if (!m) return;
  m->GetHandleController()->SetHandleFocusEventService(false);
  m->GetSelectionController()->Push();
}

void rJointJogCommand::Close() {
  // Sent before the manager test, so listeners drop their hover feedback even when there is no
  // manager.
  hover_.Signal(false);
  rCommandManager* m = GetCommandManager();
  if (!m) return;
  m->GetHandleController()->SetHandleFocusEventService(true);
  m->GetSelectionController()->Pop();
}

// A joint set that is not a kinematic chain leaves chain_ null, and FollowJoints then only reads
// its joint values. For a chain both pointers name the same object.
void rJointJogCommand::SetChain(rJointSet* point) {
  jointSet_ = point;
  chain_ = dynamic_cast<rKinChain*>(point);
}

// Compares with info_ but does not store the result: the caller has to assign it to info_, or the
// next call signals the same change again.
rJogInfo* rJointJogCommand::GetJogInfo(rSimNode* node) {
  rJogInfo* found = nullptr;
  if (node) {
    for (rFunctionality* f = node->Functionalities().head; f && !found; f = rTDLinkList<rFunctionality>::Next(f))
      found = dynamic_cast<rJogInfo*>(f);
  }
  if (!found) {
    if (info_.Get()) hover_.Signal(false);
    return nullptr;
  }
  if (found != info_.Get()) hover_.Signal(true);
  return found;
}

rTVariable<double>* rJointJogCommand::GetVariable(rSimNode*, rJogInfo* info) {
  return info ? info->GetVariable().Get() : nullptr;
}

// Sets up the window's picker, casts the cursor's ray through the display graph and takes the node
// from the nearest hit. The frame and point members are written only after a node is found, so the
// early returns leave the last good pick in place.
rSimNode* rJointJogCommand::PickNode(r3dWindowData* window) {
  if (!window) return nullptr;
  rRayPicker& picker = window->GetRayPicker();
  picker.Reset();
  picker.SetLevel(kPickLevel);
  picker.SetMask(kPickMask);
  picker.SetBufferSize(kPickBuffer);
  picker.SetFlag(0);
  // The picker takes the ray through the cursor; the graph is cast below.
  if (!window->UpdateRay(r3dWindowData::UpdateRayOnly)) return nullptr;
  // The application's display root comes first; the window's own graph serves when there is no
  // application data or it has no root.
  rDsgGraph* graph = appData_ ? appData_->GetDisplayRoot() : nullptr;
  if (!graph) graph = window->GetDisplayGraph();
  if (!graph || !graph->GetRootNode()) return nullptr;
  graph->RaySelect(&picker);
  const rHitEntry* hit = picker.GetNearestHit();
  // The cast is unchecked: it relies on the groups that pass the pick mask carrying an rSimNode as
  // their data.
  auto* node = hit && hit->group ? static_cast<rSimNode*>(hit->group->GetGroupData()) : nullptr;
  if (!node) return nullptr;
  // The hit point in the coordinates of the node that carries the hit
  // geometry; the drag is measured in that node's frame.
  rDsgNode* carrier = hit->element ? static_cast<rDsgNode*>(hit->element) : hit->group;
  rTransforms* t = rDsgGraph::FindNodeTransform(carrier);
  if (t) {
    pickFrame_ = t->GetWorldMatrix();
    pickedPoint_ = t->GetInverseWorldMatrix().Transform(hit->point);
  } else {
    // Without a transform for the carrier, the identity frame and a zero point stand in, so values
    // of an earlier pick are not mixed with the new node.
    pickFrame_ = rMatrix();
    pickedPoint_ = rVector(0.0);
  }
  frame_ = pickFrame_;
  return node;
}

// The starting normal is X for TZ and Z for the other axes, so that in an unrotated frame it is
// never parallel to the jogged axis, which would not define a plane containing that axis.
rVector rJointJogCommand::CalcDiffVec(r3dWindowData* window, const rVector& origin, const rVector& axis) {
  rVector normal = dof_ == TZ ? rVector(1.0, 0.0, 0.0) : rVector(0.0, 0.0, 1.0);
  window->CalcRefPlane(normal, axis);
  // The press position is mapped again on each call, onto the same plane as the cursor, so the two
  // points can be compared.
  const rVector p0 = window->MapXYToPlane(origin, normal, pressX_, pressY_);
  const rVector p1 = window->MapCursorToPlane(origin, normal);
  const rMatrix inverse = ~frame_;
  // Both points go through the inverse frame before the subtraction, so the frame's position
  // cancels out and only the drag in frame axes remains.
  return inverse.Transform(p1) - inverse.Transform(p0);
}

double rJointJogCommand::CalcTranslationalChange(r3dWindowData* window, const rVector& origin, const rVector& axis) {
  rJogInfo* info = info_.Get();
  if (!info) return 0.0;
  const rVector d = CalcDiffVec(window, origin, axis);
  // Only the component along the jogged axis counts; sideways motion is ignored. With scale 2, a
  // drag of 30 and a start value of 10 the result is 70.
  const double along = dof_ == TX ? d.x : dof_ == TY ? d.y : d.z;
  double value = info->GetScale().GetValue() * along + startValue_;
  // The snap acts on the whole value and not on the drag, so a start value off the grid still
  // lands on it: 70 with a step of 25 gives 75.
  if (appData_ && appData_->GetTranslationSnap()) value = SnapToStep(value, appData_->GetTranslationStep());
  return value;
}

// Measures the angle between the directions from the origin to the press and to the cursor, both
// in the plane across the axis. The result before scaling lies between -180 and 180 degrees.
double rJointJogCommand::CalcRotationalChange(r3dWindowData* window, const rVector& origin, const rVector& axis) {
  rJogInfo* info = info_.Get();
  if (!info) return 0.0;
  rVector c = window->MapCursorToPlane(origin, axis);
  rVector p = window->MapXYToPlane(origin, axis, pressX_, pressY_);
  double angle = 0.0;
  // A point that cannot be mapped (the axis lies across the line of
  // sight) or sits on the axis gives no direction: no turn, rather than the
  // right angle that two null vectors would make.
  if (c.Length() > 0.0 && p.Length() > 0.0) {
    c.Norm();
    p.Norm();
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives NaN;
    // the clamp prevents that.
    angle = std::acos(std::clamp(p.Dot(c), -1.0, 1.0)) * kDegPerRad;
    // acos yields no sign, so the cross product supplies it: negative when the turn from press to
    // cursor runs against the axis.
    if (axis.Dot(p.Cross(c)) < 0.0) angle = -angle;
  }
  double value = info->GetScale().GetValue() * angle + startValue_;
  if (appData_ && appData_->GetRotationSnap()) value = SnapToStep(value, appData_->GetRotationStep());
  return WrapTurn(value);
}

double rJointJogCommand::SnapToStep(double value, double step) {
  // Written as a negated comparison so that a NaN step is caught as well as zero and negative
  // ones.
  if (!(step > 0.0) || !std::isfinite(value)) return value;
  // Half a step is added away from zero because the cast below truncates. With step 5, 7 gives 1.9
  // and so 5, 8 gives 2.1 and so 10, and -8 gives -10.
  const double q = value >= 0.0 ? (value + step / 2.0) / step : (value - step / 2.0) / step;
  // A multiple that does not fit the counter leaves the value as it is.
  if (!(q > double(INT_MIN) - 1.0 && q < double(INT_MAX) + 1.0)) return value;
  // Converting a double outside the int range is undefined, hence the test first. Its bounds are
  // one wider than int because truncation brings a fraction beyond either end back into range.
  const auto n = static_cast<int>(q);
  return n * step;
}

double rJointJogCommand::WrapTurn(double value) {
  if (!std::isfinite(value)) return value;
  const double whole = std::trunc(value);
  // For 725.5 the whole part 725 leaves 5 and the result is 5.5; -370.25 gives -10.25, and exactly
  // 360 gives 0.
  return std::fmod(whole, 360.0) + (value - whole);
}

int rJointJogCommand::NearestStep(const rTStepVariable<double>& var, double value) {
  int best = -1;
  double bestGap = 0.0;
  for (int i = 0; i < var.GetStepCount(); ++i) {
    const double gap = std::fabs(var.GetStep(i) - value);
    // The strict comparison keeps the first of equal gaps: with steps 0 and 90, the value 45 gives
    // index 0.
    if (best < 0 || gap < bestGap) {
      best = i;
      bestGap = gap;
    }
  }
  return best;
}

// A missing manager or command counts as off, so joints then move without clamping.
bool rJointJogCommand::LimitTestOn() const {
  rCommandManager* m = GetCommandManager();
  rCommand* test = m ? m->ResolveCommand("simLimitTest") : nullptr;
  return test && test->IsChecked();
}

// The joint values are read from the controller first, since Forward computes the chain from them.
void rJointJogCommand::FollowJoints() {
  if (rJointSet* set = jointSet_.Get()) set->ReadFromController();
  if (rKinChain* chain = chain_.Get()) {
    chain->Forward();
    chain->WriteToController(true);
    chain->ConstrainParams();
  }
}

void rJointJogCommand::ProcEvent(rCommandEvent* event, rWindowData* data) {
  auto* window = dynamic_cast<r3dWindowData*>(data);
  if (!window) throw rCommandFailureException("No WindowData");
  if (!event) return;
  switch (event->GetType()) {
    case rCommandEvent::Press:
      Press(*event, window);
      break;
    case rCommandEvent::Move:
      // Picking happens only with no button or other state bit set, so the node under drag stays
      // the same while the cursor passes over others.
      if (event->GetState() == 0) {
        picked_ = PickNode(window);
        // The old description is kept for comparison, so the hint is shown once on a change and
        // not on each move.
        rJogInfo* before = info_.Get();
        info_ = GetJogInfo(picked_.Get());
        if (info_.Get() && info_.Get() != before) Message(info_->GetMessage().GetValue());
      }
      if (dragging_) Drag(window);
      break;
    case rCommandEvent::Release:
      Release(*event);
      break;
    default:
      break;
  }
}

void rJointJogCommand::Press(const rCommandEvent& event, r3dWindowData* window) {
  // Other buttons work on the node, frame and point of the last hover.
  if (event.GetState() & rCommandEvent::LeftButton) picked_ = PickNode(window);
  info_ = GetJogInfo(picked_.Get());
  parameter_ = GetVariable(picked_.Get(), info_.Get());
  pressX_ = window->GetX();
  pressY_ = window->GetY();
  if (rTVariable<double>* p = parameter_.Get()) startValue_ = p->GetValue();
  if (rJogInfo* info = info_.Get()) {
    // Built from pickFrame_ and not from frame_, so offsets of repeated presses do not pile up.
    frame_ = pickFrame_ * info->GetOffset().GetValue();
    dof_ = info->GetDof().GetValue().KeyIndex("TX:TY:TZ:RX:RY:RZ");
    if (dof_ < 0) dof_ = NoDof;
    // The origin slides along the jogged axis only, so the axis line stays where it is: for RZ and
    // a picked z of 40 it moves 40 along the frame's Z, taking the drag plane with it.
    switch (dof_) {
      case TX:
      case RX:
        frame_.TranslateRelX(pickedPoint_.x);
        break;
      case TY:
      case RY:
        frame_.TranslateRelY(pickedPoint_.y);
        break;
      case TZ:
      case RZ:
        frame_.TranslateRelZ(pickedPoint_.z);
        break;
      default:
        break;
    }
  }
  dragging_ = true;
}

void rJointJogCommand::Drag(r3dWindowData* window) {
  // A press that hit nothing to jog ends here, before the click is cancelled, so the normal click
  // shortcuts still work.
  if (!picked_.Get() || !info_.Get() || !parameter_.Get()) return;
  const rVector origin = frame_.GetP();
  double value = 0.0;
  switch (dof_) {
    case TX: value = CalcTranslationalChange(window, origin, frame_.GetN()); break;
    case TY: value = CalcTranslationalChange(window, origin, frame_.GetO()); break;
    case TZ: value = CalcTranslationalChange(window, origin, frame_.GetA()); break;
    case RX: value = CalcRotationalChange(window, origin, frame_.GetN()); break;
    case RY: value = CalcRotationalChange(window, origin, frame_.GetO()); break;
    case RZ: value = CalcRotationalChange(window, origin, frame_.GetA()); break;
    default: break;
  }
  Apply(value);
  // The jog goes on until Escape ends it, which marks nothing.
  WorldChanged();
  // A press that dragged is no click: the release must end the drag here,
  // not run the click shortcuts (which select what lies under the pointer).
  if (rCommandManager* m = GetCommandManager()) m->CancelNextClick();
  BatchRender();
}

void rJointJogCommand::Apply(double value) {
  rTVariable<double>* p = parameter_.Get();
  // Joints are tested before general limit parameters because a joint variable can be one too; the
  // other order would clamp joints even with the limit test off.
  if (auto* joint = dynamic_cast<rSimJointInfo::JointVar*>(p)) {
    if (LimitTestOn()) value = Clamp(value, joint->GetMin(), joint->GetMax());
    joint->SetValue(value);
    FollowJoints();
  } else if (auto* limited = dynamic_cast<rTLimitVariable<double>*>(p)) {
    limited->SetValue(Clamp(value, limited->GetMin(), limited->GetMax()));
  } else if (auto* stepped = dynamic_cast<rTStepVariable<double>*>(p)) {
    const int i = NearestStep(*stepped, value);
    // A step parameter without steps takes the dragged value unchanged.
    if (i < 0) {
      stepped->SetValue(value);
      return;
    }
    const double step = stepped->GetStep(i);
    // Equal distance keeps the present step, which avoids flicker halfway. With steps 0 and 90 and
    // 0 present, 45 changes nothing and 50 moves to 90.
    if (std::fabs(step - value) < std::fabs(stepped->GetValue() - value)) {
      stepped->SetValue(step);
      BatchRender();
    }
  } else if (p) {
    p->SetValue(value);
  }
}

// Works on the parameter stored by the press; when that is null both casts give null and only the
// drag flag is cleared.
void rJointJogCommand::Release(const rCommandEvent& event) {
  rTVariable<double>* p = parameter_.Get();
  auto* limited = dynamic_cast<rTLimitVariable<double>*>(p);
  auto* stepped = dynamic_cast<rTStepVariable<double>*>(p);
  if ((event.GetState() & rCommandEvent::DoubleClick) && limited) {
    const double v = limited->GetValue();
    const double min = limited->GetMin();
    const double max = limited->GetMax();
    // With limits -90 and 180, the value 50 is 130 from the upper and 140 from the lower limit, so
    // it goes to 180. The limit-test switch plays no part here.
    limited->SetValue(std::fabs(v - max) > std::fabs(v - min) ? min : max);
    if (dynamic_cast<rSimJointInfo::JointVar*>(limited)) FollowJoints();
    WorldChanged();
    BatchRender();
  } else if (stepped && stepped->GetStepCount() > 0) {
    // The step count tested above guarantees a valid index, never -1.
    stepped->SelectStep(NearestStep(*stepped, stepped->GetValue()));
    WorldChanged();
    BatchRender();
  }
  dragging_ = false;
}
