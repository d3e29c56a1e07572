#include "simulation/wex/language/rwexmotionstatement.h"

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/rassert.h"
#include "local/rxlt.h"
#include "rt/rtcmdevent.h"
#include "rt/rtvariable.h"
#include "service/rmatreader.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/engine/rsimwait.h"
#include "scene/rgeocontainer.h"
#include "scene/rlayercontrol.h"
#include "scene/rtransforms.h"
#include "scene/rvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/mechanism/rkinematics.h"
#include "simulation/mechanism/rkinnode.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/mechanism/rjointset.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"

namespace {

const char* const kReachable = "#WEXMOTIONSTATEMENT";
const char* const kUnreachable = "#UNREACHABLE";

// Every joint value of the set within its joint's limits.
bool WithinLimits(const rJointSet& set, rSimController* controller) {
  if (!controller) return true;
  for (int i = 0; i < controller->JointCount(); ++i) {
    const rSimJointInfo* joint = controller->GetJoint(i);
    if (joint && !joint->CheckLimits(set.GetValue(i))) return false;
  }
  return true;
}

// The index in the chain's values of the master solver's joint n, or -1.
int MasterJointIndex(rKinChain& chain, rKinNode* master, int n) {
  if (!master || n >= master->GetDestCount()) return -1;
  const double* dest = master->GetDest(n);
  const double* values = chain.GetValues();
  if (!dest || dest < values || dest >= values + chain.GetJointCount()) return -1;
  return int(dest - values);
}

// A straight (or fully bent) wrist fixes only the sum (or difference) of J4
// and J6, and the solver then takes J4 from its "Joint4" value, which it
// shows while that is so. The position's own J4 is the one taught: it is
// kept, and J6 takes the rest of the turn, as long as both stay within their
// limits. Solving again from the target alone would turn J4 to that value
// and J6 with it, so that the program ran the wrist to joints never taught.
void KeepFreeWristJoint(rKinChain& chain, rSimController* controller, const std::vector<double>& before) {
  rKinNode* master = chain.GetMaster();
  rKinObject* object = master ? master->GetKinObject() : nullptr;
  rVariable* joint4 = object && object->GetVarSpace() ? object->GetVarSpace()->Find("Joint4") : nullptr;
  if (!joint4 || !(joint4->GetFlags() & rVariable::Visible)) return;
  const int i4 = MasterJointIndex(chain, master, 3), i5 = MasterJointIndex(chain, master, 4);
  const int i6 = MasterJointIndex(chain, master, 5);
  if (i4 < 0 || i5 < 0 || i6 < 0 || i4 >= controller->JointCount() || i6 >= controller->JointCount()) return;
  const rSimJointInfo* j4 = controller->GetJoint(i4);
  const rSimJointInfo* j6 = controller->GetJoint(i6);
  const double taught = before[std::size_t(i4)];
  if (!j4 || !j6 || !std::isfinite(taught) || !j4->CheckLimits(taught)) return;
  // J5 at 0 fixes J4 + J6, at a half turn J6 - J4.
  const double turn = taught - chain.GetValue(i4);
  const double sixth = chain.GetValue(i6) + (std::fabs(chain.GetValue(i5)) < 90.0 ? -turn : turn);
  if (!std::isfinite(sixth) || !j6->CheckLimits(sixth)) return;
  chain.SetValue(i4, taught);
  chain.SetValue(i6, sixth);
}

// A wrist centre on the first axis leaves J1 free, and the solver then takes
// it from its "Joint1" value and solves the other joints for it. The
// position's own J1 is the one taught: it is handed to the solver as that
// value for one solve, so that solving again from the target alone does not
// turn the arm to another J1 (and the wrist with it) than the program was
// taught. Off the axis the value is not used. Returns the variable set (null
// when none) and its value before in kept: "Joint1" is the user's value,
// shown among the position's parameters, saved with it and taken by a
// linear motion through the axis, and goes back to that value after the
// solve.
rTVariable<double>* SeedFreeFirstJoint(rKinChain& chain, const std::vector<double>& before, double& kept) {
  rKinNode* master = chain.GetMaster();
  rKinObject* object = master ? master->GetKinObject() : nullptr;
  auto* joint1 = object && object->GetVarSpace()
                     ? dynamic_cast<rTVariable<double>*>(object->GetVarSpace()->Find("Joint1"))
                     : nullptr;
  const int i1 = MasterJointIndex(chain, master, 0);
  if (!joint1 || i1 < 0 || !std::isfinite(before[std::size_t(i1)])) return nullptr;
  kept = joint1->GetValue();
  // Within the value's half-turn range; the turn is kept afterwards.
  joint1->SetValue(std::remainder(before[std::size_t(i1)], 360.0));
  return joint1;
}

// Completes the chain (Forward or Inverse, as its state asks). A solve
// answers each turning joint within one turn; the position's own joints may
// be wound further (a wrist taught at 300 stands where -60 does). Solving
// again from the target alone would rewrite them a turn away, and the
// program would then run the wrist the other way round: each rotational
// joint keeps the turn it had, where its limits allow it.
// A target the user moved (dragged, translated) onto the first axis takes
// the user's "Joint1" as the solver has it: only a target solved again as
// it stood (sameTarget) keeps the J1 it had.
bool CompleteKeepingTurns(rKinChain& chain, rSimController* controller, bool sameTarget = true) {
  const int state = chain.GetState();
  const bool solves = (state & rKinChain::TargetValid) && !(state & rKinChain::JointsValid);
  const std::vector<double> before(chain.GetValues(), chain.GetValues() + chain.GetJointCount());
  double kept = 0.0;
  rTVariable<double>* seeded = solves && sameTarget ? SeedFreeFirstJoint(chain, before, kept) : nullptr;
  // The seed serves this solve only, whatever it answered, and also when
  // the solve raises (a target that is not a number): left in place, the
  // taught J1 would stand as the user's value and be saved as such.
  const auto putBack = [&] {
    if (seeded && seeded->GetValue() != kept) seeded->SetValue(kept);
  };
  bool complete = false;
  try {
    complete = chain.MakeComplete();
  } catch (...) {
    putBack();
    throw;
  }
  putBack();
  if (!complete) return false;
  if (!solves || !controller) return true;
  KeepFreeWristJoint(chain, controller, before);
  for (int i = 0; i < chain.GetJointCount() && i < controller->JointCount(); ++i) {
    const rSimJointInfo* joint = controller->GetJoint(i);
    if (!joint || joint->Type != rSimJointInfo::Rotational) continue;
    const double solved = chain.GetValue(i);
    const double kept = solved + 360.0 * std::round((before[std::size_t(i)] - solved) / 360.0);
    if (kept != solved && std::isfinite(kept) && joint->CheckLimits(kept)) chain.SetValue(i, kept);
  }
  return true;
}

// The chain's own joints already give its target (Touch-Up hands a position
// the robot's joints with their own target): solving it then solves the
// position again as it stands, and its taught J1 is kept like any other.
bool JointsGiveTarget(const rKinChain& chain) {
  rKinChain copy(chain);
  copy.ForceState(rKinChain::JointsValid);
  return copy.Forward() && copy.GetTarget() == chain.GetTarget();
}

// Counts one more for the length of a scope, also one left by an exception.
struct Counted {
  explicit Counted(int& count) : count_(count) { ++count_; }
  ~Counted() { --count_; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  int& count_;
};

// The base frame's place in the world.
rMatrix BaseInWorld(const rKinChain& chain) {
  rMatrix m;
  if (rSimBaseFrame* base = chain.GetBase()) base->GetPosInWorld(m);
  return m;
}

// A copy of element renamed VALUE with the attribute name = parameter.
rXMLTree::Element* ParameterFrom(const rXMLTree::Element& element, const char* parameter) {
  rXMLTree::Element* value = element.Clone();
  value->SetName("VALUE");
  value->SetAttribute("name", parameter);
  return value;
}

rXMLTree::Element* ParameterOf(const rStorable& stored, const char* parameter) {
  rXMLTree::Element* value = stored.Serialize();
  value->SetName("VALUE");
  value->SetAttribute("name", parameter);
  return value;
}

}  // namespace

rString rWexConfigurationText(int configuration) {
  if (configuration < 0 || configuration > 7) return rString();
  char text[4] = {char('0' + (configuration & 1)), char('0' + ((configuration >> 1) & 1)),
                  char('0' + ((configuration >> 2) & 1)), 0};
  return rString(text);
}

// --- motion statement ------------------------------------------------------

rWexMotionStatement::rWexMotionStatement(rJointSet* target, rWexRoutine* routine)
    : rWexDriveStatement(routine), joints_(target) {
  SetUpMarkers();
  // A plain joint set has no base and tool to follow.
  auto* chain = dynamic_cast<rKinChain*>(joints_);
  if (!chain) return;
  const bool jointsValid = (chain->GetState() & rKinChain::JointsValid) != 0;
  AttachChain(chain);
  bool ok = true;
  ++busy_;
  if (jointsValid) {
    // Giving the chain its frames marks its target as the valid part; the
    // taught joints are what counts here.
    chain->ForceState(rKinChain::JointsValid);
    ok = chain->Forward();
  } else {
    ok = chain->MakeComplete();
  }
  --busy_;
  marker_.SetMatrix(chain->GetTarget());
  if (chain->GetBase()) world_ = BaseInWorld(*chain) * chain->GetTarget();
  ShowReach(ok && WithinLimits(*chain, GetController()));
}

rWexMotionStatement::rWexMotionStatement(const rXMLTree::Element* element, rWexRoutine* routine)
    : rWexDriveStatement(routine) {
  if (!element) throw rStorableException("Missing motion statement element");
  SetUpMarkers();
  if (element->GetName() == "Target") {
    stored_ = element->Clone();
    incomplete_ = element->HasAttribute("incomplete");
    return;
  }
  const rXMLTree::Element* target = element->FirstSubElementWithName("Target");
  const rXMLTree::Element* frame = element->FirstSubElementWithName("Frame");
  if (!target || !frame) {
    ReadOldFormat(element);
    return;
  }
  incomplete_ = target->HasAttribute("incomplete");
  ReadMarker(frame);
  stored_ = target->Clone();
}

rWexMotionStatement::rWexMotionStatement(const rWexMotionStatement& other, rWexRoutine* routine, rJointSet* joints)
    : rWexDriveStatement(other, routine), joints_(joints) {
  SetUpMarkers();
  marker_ = other.marker_;
  marker_.SetUserData(this);
  incomplete_ = other.incomplete_;
  reachable_ = other.reachable_;
  if (auto* chain = dynamic_cast<rKinChain*>(joints_)) {
    AttachChain(chain);
    // A copy stands where its source stands, held or not.
    if (chain->GetBase()) world_ = BaseInWorld(*chain) * chain->GetTarget();
  }
}

rWexMotionStatement::~rWexMotionStatement() {
  general_.DisconnectAll();
  frames_.DisconnectAll();
  delete joints_;
  delete stored_;
  markers_.RemoveFrame(&marker_);
}

void rWexMotionStatement::SetUpMarkers() {
  markers_.SetFlags(MarkerAlways);
  // The layer tells position markers apart from the robot's tool and base
  // frames, which carry user data of their own.
  markers_.SetLayer(rLayerControl::NewLayer("WexPositions"));
  rWexRoutine* routine = GetRoutine();
  if (!routine || routine->GetPathVisibility()) markers_.AddFlags(MarkerVisible);
  marker_.SetMaterial(rMatReader::FindMaterial(kReachable, true));
  marker_.SetUserData(this);
  markers_.AddFrame(&marker_);
  held_ = routine && routine->IsHeld();
}

void rWexMotionStatement::ReadMarker(const rXMLTree::Element* element) {
  rFrame read(element);
  // A place that is not a finite number cannot be taught or solved for: it
  // is refused, and the position keeps the place it had (none: the origin).
  const rMatrix& m = read.GetMatrix();
  const int bad = rFirstNonFinite(m.Data(), 16);
  if (bad >= 0) {
    ReportRefusedValue(rxlt("Target position"), m.Data()[bad]);
    read.SetMatrix(marker_.GetMatrix());
  }
  marker_ = read;
  marker_.SetUserData(this);
}

void rWexMotionStatement::ReadOldFormat(const rXMLTree::Element* element) {
  auto target = std::make_unique<rXMLTree::Element>("Target");
  auto parameters = std::make_unique<rXMLTree::Element>("Parameters");
  for (const rXMLTree::Content* c : *element) {
    const rXMLTree::Element* e = c->AsElement();
    if (!e) continue;
    if (e->GetName() == "wxf2_FlyByParameter") {
      rStoreInt flyBy(e);
      parameters->Append(ParameterOf(rStoreDouble(flyBy.value == 1 ? 1.0 : 0.0), "Interpolator::Rounding"));
    } else if (e->GetName() == "wxf2_TargetParameter") {
      for (const rXMLTree::Content* pc : *e) {
        const rXMLTree::Element* p = pc->AsElement();
        if (!p) continue;
        if (p->GetName() == "Configuration") {
          // A configuration outside 0..7 has no text; it is left out rather
          // than read past the table.
          rString text = rWexConfigurationText(rStoreInt(p).value);
          if (text.IsEmpty()) continue;
          rSimController* controller = GetController();
          rSimResource* component = controller ? controller->GetResource() : nullptr;
          const char* owner = component ? component->GetName() : nullptr;
          parameters->Append(
              ParameterOf(rStoreString(text), (rString(owner ? owner : "") + "::Configuration").c_str()));
        } else if (p->GetName() == "Tool") {
          parameters->Append(ParameterFrom(*p, "Tool"));
        } else if (p->GetName() == "JointValues") {
          rXMLTree::Element* joints = p->Clone();
          joints->SetName("Joints");
          target->Append(joints);
        } else if (p->GetName() == "wxf2_Target") {
          ReadMarker(p);
        }
      }
    } else if (e->GetName() == "wxf2_MotionTypeChoice") {
      for (const rXMLTree::Content* mc : *e) {
        const rXMLTree::Element* m = mc->AsElement();
        if (!m) continue;
        if (m->GetName() == "wxf2_PtpMotion") {
          if (const rXMLTree::Element* speed = m->FirstSubElementWithName("wxf2_PercentSpeedParameter")) {
            parameters->Append(ParameterFrom(*speed, "Interpolator::JointSpeed"));
            parameters->Append(ParameterOf(rStoreString("Joint"), "Interpolator"));
          }
        } else if (m->GetName() == "wxf2_LinearMotion") {
          if (const rXMLTree::Element* speed = m->FirstSubElementWithName("wxf2_PathSpeedParameter")) {
            parameters->Append(ParameterFrom(*speed, "Interpolator::Speed"));
            parameters->Append(ParameterOf(rStoreString("Linear"), "Interpolator"));
            incomplete_ = true;
          }
        }
      }
    }
  }
  target->Append(parameters.release());
  stored_ = target.release();
}

void rWexMotionStatement::Bind() {
  if (joints_) return;
  rSimController* controller = GetController();
  if (!controller) return;
  if (!rASSERT(stored_)) return;
  joints_ = controller->CreatePoint();
  if (!joints_) return;
  {
    // A frame the robot lacks is said once for the whole program, not once
    // per position that names it.
    rWexProgram* program = GetProgram();
    rKinChain::ReportOnce once(program ? &program->FrameReports() : nullptr);
    joints_->Read(stored_);
  }
  delete stored_;
  stored_ = nullptr;
  // A plain joint set keeps its joint values as read.
  auto* chain = dynamic_cast<rKinChain*>(joints_);
  if (!chain) return;
  AttachChain(chain);
  ++busy_;
  if (incomplete_) {
    // The joints are to be solved from the taught place.
    chain->SetTarget(marker_.GetMatrix());
    chain->ForceState(rKinChain::TargetValid);
    incomplete_ = false;
  } else {
    chain->ForceState(rKinChain::JointsValid);
  }
  const bool ok = CompleteKeepingTurns(*chain, GetController());
  --busy_;
  marker_.SetMatrix(chain->GetTarget());
  // Read or pasted into a held program, the position is held where it was
  // read: its world place is known from now on.
  if (chain->GetBase()) world_ = BaseInWorld(*chain) * chain->GetTarget();
  ShowReach(ok && WithinLimits(*chain, GetController()));
}

void rWexMotionStatement::AttachChain(rKinChain* chain) {
  if (auto* robot = dynamic_cast<rSimRobotController*>(GetController())) {
    if (!chain->GetTool() && robot->Tools().Count() > 0) chain->SetTool(robot->Tools().Get(0));
    if (!chain->GetBase() && robot->Bases().Count() > 0) chain->SetBase(robot->Bases().Get(0));
  }
  general_.DisconnectAll();
  Connect(chain->GetTargetEvent(), this, &rWexMotionStatement::OnTargetChanged, &general_);
  Connect(chain->GetBaseVariable().changeEvent, this, &rWexMotionStatement::OnChainFrameChanged, &general_);
  Connect(chain->GetToolVariable().changeEvent, this, &rWexMotionStatement::OnChainFrameChanged, &general_);
  AttachFrames(chain);
}

void rWexMotionStatement::OnChainFrameChanged(rVariable*) {
  const Counted again(solvingAgain_);
  OnTargetChanged(dynamic_cast<rKinChain*>(joints_));
}

void rWexMotionStatement::AttachFrames(rKinChain* chain) {
  frames_.DisconnectAll();
  if (rGeoContainer* container = markers_.GetContainer()) container->RemoveSet(&markers_);
  attachedBase_ = chain->GetBase();
  attachedTool_ = chain->GetTool();
  if (rSimBaseFrame* base = chain->GetBase()) {
    // The marker is drawn (and picked) in the base frame's group: its matrix
    // is the target, tool in base.
    if (rGeoContainer* container = base->GetElement().GetGeoContainer()) container->AddSet(&markers_, false);
    Connect(base->GetChangeEvent(), this, &rWexMotionStatement::OnBaseMoved, &frames_);
    // Only the base's node: the tool's node (usually the flange) moves with
    // every joint change, and a tool-in-base target does not depend on it.
    // Solving the position again at each such move would rewrite its taught
    // joints (a wound wrist unwound) whenever the robot is jogged or run.
    if (rSimNode* node = base->GetNode())
      Connect(node->Transform()->GetChangeEvent(), this, &rWexMotionStatement::OnNodeMoved, &frames_);
  }
  if (rSimBaseFrame* tool = chain->GetTool())
    Connect(tool->GetChangeEvent(), this, &rWexMotionStatement::OnBaseMoved, &frames_);
}

void rWexMotionStatement::ShowReach(bool ok) {
  reachable_ = ok;
  marker_.SetMaterial(rMatReader::FindMaterial(ok ? kReachable : kUnreachable, true));
}

int rWexMotionStatement::OnTargetChanged(rKinChain* chain) {
  if (busy_ > 0 || chain != joints_ || !chain) return 0;
  // A new base or tool (the chain's "Base" or "Tool" changed): the position
  // follows that frame from now on.
  if (chain->GetBase() != attachedBase_ || chain->GetTool() != attachedTool_) AttachFrames(chain);
  marker_.SetMatrix(chain->GetTarget());
  chain->InitCalcs();
  const bool again = solvingAgain_ > 0 || JointsGiveTarget(*chain);
  bool ok = false;
  {
    // Lowered again also when the solve raises: left raised, the position
    // would follow no target set afterwards.
    const Counted busy(busy_);
    ok = CompleteKeepingTurns(*chain, GetController(), again);
  }
  if (!held_ && chain->GetBase()) world_ = BaseInWorld(*chain) * chain->GetTarget();
  if (ok) ok = WithinLimits(*chain, GetController());
  ShowReach(ok);
  return 0;
}

int rWexMotionStatement::OnNodeMoved(rTransforms*) {
  if (busy_ > 0) return 0;
  Bind();
  auto* chain = dynamic_cast<rKinChain*>(joints_);
  if (!chain) return 0;
  // Setting the target solves the joints for it (OnTargetChanged).
  const Counted again(solvingAgain_);
  if (!held_) {
    // The position moves with the base: the same target taken from the
    // base's new place.
    chain->SetTarget(chain->GetTarget());
  } else if (chain->GetBase()) {
    // A held position keeps its world place: its target follows the base.
    chain->SetTarget(~BaseInWorld(*chain) * world_);
  }
  return 0;
}

int rWexMotionStatement::OnBaseMoved(rSimBaseFrame*, bool forced) {
  // Unheld (or placed by a program): the position keeps its place relative
  // to the frame. Held: it keeps its place in the world.
  if (held_ && !forced) return OnNodeMoved(nullptr);
  Bind();
  auto* chain = dynamic_cast<rKinChain*>(joints_);
  if (!chain) return 0;
  chain->InitCalcs();
  const Counted again(solvingAgain_);
  chain->SetTarget(chain->GetTarget());
  return 0;
}

void rWexMotionStatement::Unbind() {
  if (!joints_) return;
  if (!rASSERT(!stored_)) return;
  general_.DisconnectAll();
  if (rGeoContainer* container = markers_.GetContainer()) container->RemoveSet(&markers_);
  stored_ = joints_->Serialize();
  stored_->SetName("Target");
  delete joints_;
  joints_ = nullptr;
}

rXMLTree::Element* rWexMotionStatement::Serialize() const {
  const_cast<rWexMotionStatement*>(this)->Bind();
  auto element = std::make_unique<rXMLTree::Element>("wxf2_PureMotionStatement");
  element->AppendText("\n");
  rXMLTree::Element* target = nullptr;
  if (joints_) {
    target = joints_->Serialize();
    target->SetName("Target");
    // Joints that are not the answer to the target (no solution now) or that
    // a path motion leaves stale are solved again from the marker on reading.
    if (auto* chain = dynamic_cast<rKinChain*>(joints_)) {
      rMotionInterpolator::Creator* type = chain->GetInterpolatorType();
      if (!CompleteKeepingTurns(*chain, GetController()) || !type || !type->GetName().Equals("Joint")) target->SetAttribute("incomplete", "1");
    }
  } else if (stored_) {
    target = stored_->Clone();
  } else {
    target = new rXMLTree::Element("Target");
  }
  element->Append(target);
  element->AppendText("\n");
  element->Append(marker_.Serialize("Frame"));
  element->AppendText("\n");
  return element.release();
}

rWexStatement* rWexMotionStatement::Clone(rWexRoutine* routine) const {
  rWexProgram* program = routine ? routine->GetProgram() : nullptr;
  rSimController* controller = program ? program->GetController() : nullptr;
  if (!controller) return nullptr;
  if (!joints_) {
    auto* copy = new rWexMotionStatement(stored_, routine);
    copy->marker_ = marker_;
    copy->marker_.SetUserData(copy);
    return copy;
  }
  rJointSet* joints = controller->CreatePoint();
  if (!joints) return nullptr;
  joints->Assign(joints_);
  return new rWexMotionStatement(*this, routine, joints);
}

rJointSet* rWexMotionStatement::GetTarget() {
  Bind();
  return joints_;
}

void rWexMotionStatement::SetVisibility(bool on) {
  if (on)
    markers_.AddFlags(MarkerVisible);
  else
    markers_.RemoveFlags(MarkerVisible);
}

bool rWexMotionStatement::GetVisibility() const { return markers_.TestFlags(MarkerVisible); }

void rWexMotionStatement::SetSelected(bool on) {
  if (on)
    markers_.AddFlags(MarkerSelected);
  else
    markers_.RemoveFlags(MarkerSelected);
}

bool rWexMotionStatement::GetSelected() const { return markers_.TestFlags(MarkerSelected); }

void rWexMotionStatement::Hold() {
  Bind();
  // Holding keeps a robot position's world place while its base moves; a
  // plain joint set has no base, so its place never changes.
  held_ = true;
  if (auto* chain = dynamic_cast<rKinChain*>(joints_); chain && chain->GetBase())
    world_ = BaseInWorld(*chain) * chain->GetTarget();
}

void rWexMotionStatement::SetBaseName(const char* name) {
  if (joints_) {
    auto* chain = dynamic_cast<rKinChain*>(joints_);
    auto* robot = dynamic_cast<rSimRobotController*>(GetController());
    if (!chain || !robot) return;  // plain joint sets have no base frame to choose
    rSimBaseFrame* base = robot->Bases().Get(robot->GetBaseIndexByName(name));
    if (!base) return;
    if (base == chain->GetBase()) {
      // Chosen where it stands: only a name it was waiting for goes.
      chain->SetBase(base);
      return;
    }
    const rMatrix target = chain->GetTarget();
    chain->SetBase(base);
    AttachChain(chain);
    // The same target relative to the new base: the joints are solved again
    // (as they are when the base frame moves).
    const Counted again(solvingAgain_);
    chain->SetTarget(target);
    return;
  }
  if (!stored_) return;
  rXMLTree::Element* parameters = stored_->FirstSubElementWithName("Parameters");
  if (!parameters) parameters = static_cast<rXMLTree::Element*>(stored_->Append(new rXMLTree::Element("Parameters")));
  for (int i = parameters->ChildCount() - 1; i >= 0; --i) {
    const rXMLTree::Element* e = parameters->GetChild(i)->AsElement();
    if (e && e->GetName() == "VALUE") {
      const char* n = e->GetAttribute("name");
      if (n && rString(n) == "Base") parameters->Remove(i);
    }
  }
  parameters->Append(ParameterOf(rStoreString(name ? name : ""), "Base"));
}

void rWexMotionStatement::TransformPosition(const rMatrix& delta, const rMatrix& frame) {
  Bind();
  // Positions move only relative to a robot base frame.
  auto* chain = dynamic_cast<rKinChain*>(joints_);
  if (!chain || !chain->GetBase()) return;
  // The world place moved by delta taken in frame, back in base coordinates.
  const rMatrix base = BaseInWorld(*chain);
  const rMatrix moved = ~base * frame * delta * ~frame * base * chain->GetTarget();
  marker_.SetMatrix(moved);
  marker_.SetUserData(this);
  chain->SetTarget(moved);
}

int rWexMotionStatement::OnControllerPointReset(rSimController*, bool valid) {
  if (!valid) Unbind();
  return 0;
}

// --- move-home statement ---------------------------------------------------

rWexHomeStatement::~rWexHomeStatement() {
  client_.DisconnectAll();
  delete joints_;
}

rXMLTree::Element* rWexHomeStatement::Serialize() const { return new rXMLTree::Element("MoveHome"); }

rJointSet* rWexHomeStatement::GetTarget() {
  if (!joints_) {
    rSimController* controller = GetController();
    if (!rASSERT(controller)) return nullptr;
    joints_ = controller->CreatePoint();
    if (!joints_) return nullptr;
    // Connected once for the statement's life: the handler runs while the
    // controller signals, so it only drops the joint set.
    if (client_.Count() == 0) Connect(controller->GetPointEvent(), this, &rWexHomeStatement::OnControllerPointReset, &client_);
  }
  joints_->ReadInitValues();
  return joints_;
}

int rWexHomeStatement::OnControllerPointReset(rSimController*, bool valid) {
  if (valid || !joints_) return 0;
  delete joints_;
  joints_ = nullptr;
  return 0;
}
