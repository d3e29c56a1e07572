/*
 * Shared machinery of the two TCP jog commands: opening and closing the run, checking the chain,
 * setting up the drag and solving each step. Open prepares the utility, init_state checks the
 * chain and hands over to the derived class's drag state, which calls BeginDrag before running the
 * utility nested. The utility's steps then arrive in the derived Notify, which calls Solve and
 * reports through Taken or Refused. The chain serves as the working copy of the joints: it is read
 * from the controller when a drag begins, and Solve changes the chain alone, leaving the write to
 * the controller to its caller.
 */
#include "simulation/commands/rtcpjogcommand.h"

#include <cmath>
#include <vector>

#include "foundation/rassert.h"
#include "local/rxlt.h"
#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "service/rdragsupport.h"
#include "service/rselectioncontroller.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/kinetraapplicationdata.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/mechanism/rkinematics.h"
#include "simulation/mechanism/rkinnode.h"

rTcpJogCommand::rTcpJogCommand(const char* name) : rCommand(Interactive) {
  SetName(name);
  AddState(&rTcpJogCommand::init_state);
}

rTcpJogCommand::~rTcpJogCommand() = default;

rKinChain* rTcpJogCommand::GetChain() const { return chain_.Get(); }

void rTcpJogCommand::SetChain(rKinChain* chain) {
  chain_ = chain;
  SetEnabled(chain && chain->GetBase());
}

void rTcpJogCommand::Open() {
  // Must come first, because the free-form setting is saved from the utility found here.
  ResolveUtilities();
  freeForm_.Save(utility_, true);
  if (rCommandManager* manager = GetCommandManager()) {
    manager->GetSelectionController()->Push();
    pushed_ = true;
  }
  selection_ = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  rASSERT(selection_);
}

void rTcpJogCommand::Close() {
  rStopFollowingDragUtility(this, utility_);
  freeForm_.Restore();
  // Pops only what Open pushed, so the controller's stack stays balanced when Open found no
  // manager.
  if (pushed_)
    if (rCommandManager* manager = GetCommandManager()) manager->GetSelectionController()->Pop();
  pushed_ = false;
  restoring_ = false;
}

void rTcpJogCommand::init_state() {
  app_ = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  rKinChain* chain = chain_.Get();
  // Both refusals return without choosing a next state, so no drag is set up.
  if (!chain) {
    WarningMessage(rxlt("Only Robots can be Jogged"));
    return;
  }
  if (!chain->GetBase() || !chain->GetTool()) {
    WarningMessage(rxlt("Tool and/or Base not specified."));
    return;
  }
  chain->InitCalcs();
  SetDragState();
}

// Prepares a drag and fills baseWorld. The order matters: the joints are read from the controller
// and Forward is run before the caller takes the chain's target as the handle's starting pose. On
// false, baseWorld is not set and the caller must not go on.
bool rTcpJogCommand::BeginDrag(const char* message, rMatrix& baseWorld) {
  Message(rxlt(message));
  rFollowDragUtility(this, static_cast<rCommand*>(utility_), &rTcpJogCommand::Notify);
  rKinChain* chain = chain_.Get();
  if (!chain || !rASSERT(app_)) return false;
  chain->ReadFromController();
  chain->Forward();
  if (!chain->GetBase()) {
    SetNextState(&rTcpJogCommand::init_state);
    return false;
  }
  chain->GetBase()->GetPosInWorld(baseWorld);
  app_->SetParentMatrix(baseWorld);
  return true;
}

bool rTcpJogCommand::LimitTestOn() const {
  // The program's application data carries the switch; any other keeps the
  // test on, as the program starts.
  auto* kinetra = dynamic_cast<KinetraApplicationData*>(app_);
  return !kinetra || kinetra->GetLimitTest();
}

bool rTcpJogCommand::Solve(const rMatrix& target, const rMatrix& fallback, bool anyConfiguration) {
  rKinChain* chain = chain_.Get();
  if (!chain) return false;
  // The joints the chain had before the step: a refused step must leave
  // the jog point where the robot is, or the next step would be solved
  // from joints the robot never took.
  const std::vector<double> joints(chain->GetValues(), chain->GetValues() + chain->GetJointCount());
  // Taken before SetTarget and NearestConfig, like the joints, because solving may change it.
  const int state = chain->GetState();
  chain->SetTarget(target);
  bool ok = chain->NearestConfig();
  // The nearest configuration may lie outside the joint limits where
  // another one reaches the same pose within them (the wrist turned over,
  // the elbow the other way): the nearest of those is taken.
  if (ok && LimitTestOn() && !chain->TestLimits()) ok = anyConfiguration && NearestWithinLimits(joints);
  // On success the chain keeps the new target and joints, ready for the caller to write to the
  // controller.
  if (ok) return true;
  chain->SetTarget(fallback);
  for (int i = 0; i < int(joints.size()); ++i) chain->SetValue(i, joints[std::size_t(i)]);
  chain->ForceState(state);
  return false;
}

// Tries each selectable value of the chain's "Configuration" variable, solves the current target
// with it and keeps the solution within limits that has the smallest summed joint travel. On
// failure only the configuration is put back; the joints may be left from the last trial, and
// Solve restores them.
bool rTcpJogCommand::NearestWithinLimits(const std::vector<double>& from) {
  rKinChain* chain = chain_.Get();
  rKinNode* master = chain ? chain->GetMaster() : nullptr;
  rKinObject* object = master ? master->GetKinObject() : nullptr;
  rVariableSpace* space = object ? object->GetVarSpace() : nullptr;
  auto* config = space ? dynamic_cast<rTStepVariable<rString>*>(space->Find("Configuration")) : nullptr;
  if (!config) return false;
  // Saved before the calls below, since collecting the names already moves the variable from step
  // to step.
  const rString was = config->GetValue();
  // The configurations that reach the target.
  chain->ConstrainParams();
  std::vector<rString> names;
  for (int i = 0; i < config->GetStepCount(); ++i)
    if (config->SelectStep(i)) names.push_back(config->GetValue());
  const int n = chain->GetJointCount();
  std::vector<double> best;
  rString bestName;
  double bestDistance = 0.0;
  for (const rString& name : names) {
    config->SetValue(name);
    if (!chain->Inverse() || !chain->TestLimits()) continue;
    double distance = 0.0;
    for (int i = 0; i < n && i < int(from.size()); ++i) {
      // Takes the short way round the circle: from 170 to -170 the plain difference is -340, and
      // the remainder by 360 makes it 20.
      const double d = std::remainder(chain->GetValue(i) - from[std::size_t(i)], 360.0);
      distance += std::fabs(d);
    }
    // The first solution within limits is taken whatever its distance; on a tie the earlier one
    // stays.
    if (best.empty() || distance < bestDistance) {
      best.assign(chain->GetValues(), chain->GetValues() + n);
      bestName = name;
      bestDistance = distance;
    }
  }
  if (best.empty()) {
    config->SetValue(was);
    return false;
  }
  config->SetValue(bestName);
  // The chain still holds the joints of the last configuration tried, which need not be the best,
  // so the best ones are written back.
  for (int i = 0; i < n; ++i) chain->SetValue(i, best[std::size_t(i)]);
  return true;
}

void rTcpJogCommand::Refused(rCommand::NotificationType type) {
  if (!(type & TypedChanged)) return;
  rKinChain* chain = chain_.Get();
  rSimController* controller = chain ? chain->GetController() : nullptr;
  rSimResource* robot = controller ? controller->GetResource() : nullptr;
  // The name is left empty when the controller, its resource or the name itself is absent.
  const rString text(rxlt("%1 cannot reach that target: the robot stays where it was",
                          robot && robot->GetName() ? robot->GetName() : ""));
  WarningMessage(text);
  refused_.Signal(text);
}

void rTcpJogCommand::Taken(rCommand::NotificationType type) {
  if (type & TypedChanged) refused_.Signal(rString());
}

// True means that the step must be dropped: the next state is already init_state and the nested
// utility has been told to stop.
bool rTcpJogCommand::LostBase() {
  rKinChain* chain = chain_.Get();
  if (chain && chain->GetBase()) return false;
  SetNextState(&rTcpJogCommand::init_state);
  if (utility_) utility_->StopCommand();
  return true;
}

void rTcpJogCommand::Constrain(rCommand::NotificationType type) {
  // A plain drag step carries neither bit and leaves the configuration unconstrained.
  if (!(type & (0x04 | TypedChanged))) return;
  if (rKinChain* chain = chain_.Get()) chain->ConstrainParams();
}
