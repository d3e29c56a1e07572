// Motion of the joint controller: the three motion points, planning and
// timing of moves, the advance of a move on every update, joint values with
// limit handling, highlighting of joints beyond their limits, and the
// initial values around simulation runs.
#include <memory>

#include "foundation/rassert.h"
#include "local/rxlt.h"
#include "rt/rttreeiterator.h"
#include "scene/rdsgnode.h"
#include "scene/rmessage.h"
#include "simulation/control/rjoginfo.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/engine/rsimwait.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/kinetra.h"
#include "simulation/mechanism/rjointset.h"
#include "simulation/mechanism/rmotioninterpolator.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {

// Material inheritance while a joint is painted: the highlight wins over the
// materials below the node.
constexpr int kHighlightInheritance = 5;

}  // namespace

// ---------------------------------------------------------------------------
// points and interpolator

rJointSet* rSimController::CreatePoint() {
  auto* point = new rJointSet(this);
  point->ReadFromController();
  point->SetInterpolatorType("Joint");
  return point;
}

// The three points are made and dropped together, so start_ stands for all of them. An override of
// CreatePoint may answer null; then ClearPoint removes the incomplete set and the next call tries
// again.
bool rSimController::EnsurePoint() {
  if (!start_) {
    start_.reset(CreatePoint());
    current_.reset(CreatePoint());
    target_.reset(CreatePoint());
    if (!start_ || !current_ || !target_) {
      ClearPoint();
      return false;
    }
    target_->SetInterpolatorType("Joint");
    target_->SetParameter("JointForce", 100.0);
    target_->SetParameter("JointSpeed", 100.0);
  }
  return start_ != nullptr;
}

// The interpolator goes first because Plan gave it plain pointers to the points. Listeners hear
// false while the points still exist.
void rSimController::ClearPoint() {
  ClearInterpolator();
  calculated_ = false;
  pointEvent_.Signal(this, false);
  start_.reset();
  current_.reset();
  target_.reset();
}

void rSimController::SetPointValid() { pointEvent_.Signal(this, true); }

bool rSimController::EnsureInterpolator() {
  if (!EnsurePoint()) return false;
  if (interpolator_) return true;
  rMotionInterpolator::Creator* type = target_->GetInterpolatorType();
  if (!type) return false;
  interpolator_.reset(type->Create(this));
  return interpolator_ != nullptr;
}

void rSimController::ClearInterpolator() { interpolator_.reset(); }

// ---------------------------------------------------------------------------
// targets and parameters

bool rSimController::SetJointTarget(int i, double v) {
  if (!EnsurePoint()) return false;
  // A move in progress is brought to its end before the target changes under its interpolator.
  // This comes ahead of the checks, so a refused index or value ends the move too.
  FinishMove();
  if (i < 0 || i >= JointCount()) return false;
  if (!rIsFiniteValue(v)) {
    rReportRefusedValue(this, rxlt("Joint %1 of a target", Format("%d", i + 1).c_str()), v);
    return false;
  }
  target_->SetValue(i, v);
  calculated_ = false;
  return true;
}

double rSimController::GetJointTarget(int i) {
  if (!EnsurePoint()) return 0.0;
  return target_->GetValue(i);
}

void rSimController::SetMotionMode(MotionModes m) {
  if (!EnsurePoint()) return;
  FinishMove();
  mode_ = m;
  target_->SetInterpolatorType("Joint");
  target_->SetParameter("Synchronize", m == SynchronizedMotion ? 1.0 : 0.0);
  ClearInterpolator();
  calculated_ = false;
}

double rSimController::GetSpeed() {
  if (!EnsurePoint()) return 0.0;
  return target_->GetParameter("JointSpeed", 0.0);
}

void rSimController::SetSpeed(double percent) {
  if (!EnsurePoint()) return;
  target_->SetParameter("JointSpeed", percent);
  calculated_ = false;
}

// ---------------------------------------------------------------------------
// timing and moves

void rSimController::FinishMove() {
  if (finished_) return;
  finished_ = true;
  calculated_ = false;
  if (!interpolator_ || !current_) return;
  // The joints go to the end of the move: to the current point, whether or
  // not the interpolator wrote it.
  bool done = false;
  // The cycle time is on the interpolator's own scale, so timeScale_ plays no part: a move of 4
  // seconds squeezed into 2 still ends at 4.
  interpolator_->Interpolate(current_.get(), interpolator_->GetCycleTime(), done);
  current_->WriteToController(true);
}

// Needs the points and the interpolator, so callers go through EnsureInterpolator first. A
// requested time shorter than the interpolator's cycle time is met by scaling: requested 2 with a
// cycle of 4 gives motionTime_ 2 and timeScale_ 2. A requested time of 0, or one the cycle fits
// into, leaves the cycle time and scale 1. The plan counts as calculated even when Initialize
// answers false, so it is not repeated on each update.
bool rSimController::Plan(double requested) {
  start_->ReadFromController();
  interpolator_->Clear();
  interpolator_->PushTail(start_.get(), 0.0);
  interpolator_->PushTail(target_.get(), requested);
  bool planned = interpolator_->Initialize(current_.get());
  double d = interpolator_->GetCycleTime();
  if (d > requested && requested > 0.0) {
    motionTime_ = requested;
    timeScale_ = d / requested;
  } else {
    motionTime_ = d;
    timeScale_ = 1.0;
  }
  calculated_ = true;
  return planned;
}

void rSimController::EnsureCalculated() {
  if (!EnsureInterpolator()) return;
  // A plan made by SetMotionTime is still valid here and keeps its requested time. The end is
  // worked out anew on each call because Move may have set a new start since: start 10 and motion
  // time 2 give 12.
  if (!calculated_) Plan(0.0);
  endTime_ = startTime_ + motionTime_;
}

double rSimController::CalcJointMotionTime() {
  if (!EnsurePoint()) return -1.0;
  FinishMove();
  if (!EnsureInterpolator()) return -1.0;
  Plan(0.0);
  return motionTime_;
}

double rSimController::CalcMotionTime() {
  FinishMove();
  endTime_ = startTime_ + CalcJointMotionTime();
  return endTime_;
}

void rSimController::SetMotionTime(double t) {
  if (!EnsurePoint()) return;
  FinishMove();
  if (!EnsureInterpolator()) return;
  Plan(t);
}

double rSimController::Move() {
  startTime_ = engine_ ? engine_->GetTime() : 0.0;
  // Without an interpolator (the target names no type) there is nothing to
  // play: the move does not start.
  if (!EnsureInterpolator()) {
    finished_ = true;
    calculated_ = false;
    return -1.0;
  }
  finished_ = false;
  EnsureCalculated();
  return motionTime_;
}

void rSimController::MoveImmediate() {
  if (engine_) startTime_ = engine_->GetTime();
  if (EnsurePoint()) target_->WriteToController(true);
  finished_ = true;
  calculated_ = false;
}

double rSimController::MoveJoint(int i, double v) {
  if (!EnsurePoint()) return 0.0;
  FinishMove();
  // The other joints get their present values as targets, so that only joint i moves. FinishMove
  // has to come before, or these would be values from the middle of a move. If SetJointTarget
  // refuses i or v, the target stays where the joints are.
  target_->ReadFromController();
  SetJointTarget(i, v);
  return Move();
}

// Goes to the target, where FinishMove goes to the current point at the end of the interpolation.
// Without points EnsurePoint makes a target from the present values, and these are written back.
void rSimController::FinalizeMotion() {
  finished_ = true;
  calculated_ = false;
  if (EnsurePoint()) target_->WriteToController(true);
}

void rSimController::Update(double t) {
  if (!(t > 0.0)) return;
  if (engine_ && engine_->GetSimulation() && !engine_->GetSimulation()->IsRunning()) return;
  // Writing joint values may lead back into Update; such a nested call returns at once. Release
  // lowers the flag on each way out, exceptions included.
  if (busy_) return;
  busy_ = true;
  struct Release {
    bool& flag;
    ~Release() { flag = false; }
  } release{busy_};
  if (finished_) return;
  EnsureCalculated();
  if (!interpolator_ || !current_) {
    // Nothing can play this move; end it rather than try again each update.
    finished_ = true;
    calculated_ = false;
    return;
  }
  // Turns simulation time into interpolator time: with start 10, a requested time of 2 and a cycle
  // of 4 the scale is 2, so t = 11 asks for 2, the middle of the cycle.
  double time = (t - startTime_) * timeScale_;
  bool done = false;
  // An update may fall past the end: with end 12 in the same example, t = 12.5 asks for 5 where
  // the cycle is 4. The current point is written whatever Interpolate answers, and the flags
  // change first, so code reacting to the joint values finds the move ended.
  if (t >= endTime_) {
    finished_ = true;
    calculated_ = false;
    interpolator_->Interpolate(current_.get(), time, done);
    current_->WriteToController(true);
    return;
  }
  if (interpolator_->Interpolate(current_.get(), time, done)) current_->WriteToController(true);
  if (done) {
    finished_ = true;
    calculated_ = false;
  }
}

// ---------------------------------------------------------------------------
// joint values and limits

bool rSimController::SetJointValue(int i, double v) {
  rSimJointInfo* j = GetJoint(i);
  if (!j) return false;
  // Set on every call, since SetLimitMode only stores the mode and does not tell the joints.
  j->SetClamp(limitMode_ == LimitClamp);
  bool within = j->SetJointValue(v);
  RefreshHilights(i, within);
  return within;
}

void rSimController::UpdateJointValue(int i, double v) {
  rSimJointInfo* j = GetJoint(i);
  if (!j) return;
  j->GetJointVar().SetValue(v);
}

bool rSimController::TestLimits() {
  if (!EnsurePoint()) return false;
  current_->ReadFromController();
  return current_->TestLimits();
}

void rSimController::RefreshHilights(int i, bool within) {
  if (limitMode_ != LimitHighlight) return;
  if (within)
    DeHilightNodes(i);
  else
    HilightNodes(i);
}

// ---------------------------------------------------------------------------
// joint nodes

namespace {

// The value variable a jog description drags, or null.
rVariable* JogVariable(rFunctionality* f) {
  auto* jog = dynamic_cast<rJogInfo*>(f);
  return jog ? jog->GetVariable().Get() : nullptr;
}

}  // namespace

void rSimController::FindJointNodes() {
  try {
    jointNodes_.clear();
    // Each joint gets a table at its position before the resource is checked, so the tables can be
    // indexed even when they are empty.
    jointNodes_.resize(std::size_t(JointCount()));
    rSimResource* r = GetResource();
    if (!r) return;
    for (rSimNode::ResIterator it(static_cast<rSimNode*>(r)); !it.AtEnd(); ++it) {
      rSimNode* node = it.GetCurrent();
      // All jog descriptions of a node count here, so one node can appear in the tables of several
      // joints.
      for (rFunctionality* f = node->Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f)) {
        rVariable* v = JogVariable(f);
        if (!v) continue;
        for (int k = 0; k < JointCount(); ++k)
          if (v == &GetJoint(k)->GetJointVar()) jointNodes_[std::size_t(k)].emplace_back(node);
      }
    }
  } catch (const rAssertFailure&) {
    throw;
  } catch (...) {
    throw rMessage(rString(rxlt("Error Finding Joint Node in rSimController")));
  }
}

void rSimController::FindJointNodesFor(int i) {
  rSimJointInfo* j = GetJoint(i);
  if (!j) return;
  if (int(jointNodes_.size()) < JointCount()) jointNodes_.resize(std::size_t(JointCount()));
  NodeTable& table = jointNodes_[std::size_t(i)];
  table.clear();
  rSimResource* r = GetResource();
  if (!r) return;
  for (rSimNode::ResIterator it(static_cast<rSimNode*>(r)); !it.AtEnd(); ++it) {
    rSimNode* node = it.GetCurrent();
    for (rFunctionality* f = node->Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f)) {
      if (!dynamic_cast<rJogInfo*>(f)) continue;
      // Only the node's first jog description counts here.
      if (JogVariable(f) == &j->GetJointVar()) table.emplace_back(node);
      break;
    }
  }
}

void rSimController::RefreshTableFor(int i) {
  if (i < 0 || i >= int(jointNodes_.size())) {
    FindJointNodesFor(i);
    return;
  }
  for (const rTSmartPtr<rSimNode>& n : jointNodes_[std::size_t(i)])
    if (n.IsNull()) {
      // The rebuild clears the very table this loop walks, so the method has to return right after
      // it.
      FindJointNodesFor(i);
      return;
    }
}

void rSimController::PaintNodes(int i, rMaterial* material, int inheritance) {
  if (i < 0 || i >= int(jointNodes_.size())) return;
  for (const rTSmartPtr<rSimNode>& n : jointNodes_[std::size_t(i)]) {
    rSimNode* node = n.Get();
    if (!node) continue;
    node->Visualization()->SetMaterial(material);
    node->Visualization()->SetInheritance(inheritance);
  }
}

int rSimController::HilightNodes(int i) {
  if (!GetJoint(i)) return 0;
  RefreshTableFor(i);
  PaintNodes(i, highlight_.Get(), kHighlightInheritance);
  return i < int(jointNodes_.size()) ? int(jointNodes_[std::size_t(i)].size()) : 0;
}

int rSimController::DeHilightNodes(int i) {
  if (!GetJoint(i)) return 0;
  RefreshTableFor(i);
  // No earlier material is remembered: unpainting sets none and inheritance 0.
  PaintNodes(i, nullptr, 0);
  return i < int(jointNodes_.size()) ? int(jointNodes_[std::size_t(i)].size()) : 0;
}

// Reads the table as it stands, without looking nodes up again; entries whose node is gone are
// left out.
std::vector<rSimNode*> rSimController::GetJointNodes(int i) const {
  std::vector<rSimNode*> nodes;
  if (i < 0 || i >= int(jointNodes_.size())) return nodes;
  for (const rTSmartPtr<rSimNode>& n : jointNodes_[std::size_t(i)])
    if (rSimNode* node = n.Get()) nodes.push_back(node);
  return nodes;
}

// ---------------------------------------------------------------------------
// simulation hooks

void rSimController::Open(rSimEngine* engine) {
  engine_ = engine;
  finished_ = true;
  startTime_ = endTime_ = motionTime_ = 0.0;
  busy_ = false;
  RestoreInitialState();
}

void rSimController::Close(rSimEngine*) { RestoreInitialState(); }

void rSimController::SetInitialState() {
  for (int i = 0; i < JointCount(); ++i) {
    rSimJointInfo* j = GetJoint(i);
    j->InitialValue = j->GetJointValue();
  }
}

void rSimController::RestoreInitialState() {
  // Joints driven from outside keep their values, and the points are not reread either.
  if (drivenFromOutside_) return;
  for (int i = 0; i < JointCount(); ++i) SetJointValue(i, GetJoint(i)->InitialValue);
  // The target is not reread, so a taught target outlasts the run. Points that do not exist are
  // not made here.
  if (start_) start_->ReadFromController();
  if (current_) current_->ReadFromController();
}
