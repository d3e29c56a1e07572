#include "simulation/kinetra.h"

#include "foundation/rbuildbudget.h"
#include "rt/rttreeiterator.h"
#include "service/rmatreader.h"
#include "simulation/engine/rsimguard.h"
#include "simulation/engine/rsimwait.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/kinetrainit.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/wex/execution/rwexexecutor.h"

// --- library start-up ----------------------------------------------------------

void KinetraInit() {
  // A function-local static: the steps run once, and a second caller on
  // another thread waits until they are done.
  static const bool started = [] {
    rStartLocalisation();
    rRegisterVariableInstances();
    rRegisterExpressionInstances();
    rRegisterCoreClasses();
    rRegisterJointClasses();
    rRegisterKinematicsClasses();
    rRegisterFlowClasses();
    rRegisterRuleClasses();
    rRegisterAnimationClasses();
    rRegisterWexLanguageClasses();
    rRegisterWexPublisherClasses();
    rRegisterRobotClasses();
    rRegisterSensorClasses();
    rRegisterInterfaceClasses();
    rRegisterManipulatorClasses();
    rRegisterNexClasses();
    return true;
  }();
  (void)started;
}

namespace {
// The library's one static initializer that registers anything. It sits in
// the unit of the top object, which every host uses; programs that use the
// library by name only call KinetraInit themselves.
struct StartOnLoad {
  StartOnLoad() { KinetraInit(); }
} startOnLoad;
}  // namespace

Kinetra::Kinetra() : world_(new rSimWorld()), worldContainer_(new rSimContainer()) {
  endEvent_.SetEngine(&engine_);
  animationEvent_.SetEngine(&engine_);
  haltEvent_.SetEngine(&engine_);
  syncronizedEvent_.SetEngine(&engine_);
  // A negative time puts the halt event in front of every other event and
  // leaves the clock alone when it is processed.
  haltEvent_.SetTime(-1.0);

  world_->SetSimulation(this);
  world_->SetName("ROOT");
  // The world container is ours: it is put on the world's list directly
  // (no Associate: the world has no component to enter variables into).
  world_->Functionalities().AddTail(worldContainer_.get());
  worldContainer_->SetNode(world_.get(), true);

  engine_.SetSimulation(this);
}

Kinetra::~Kinetra() {
  // The world's list is emptied, not deleted: the world container is ours,
  // and a behaviour a host left on the world is the host's.
  auto& list = world_->Functionalities();
  while (list.head) list.Remove(list.head);
  for (int i = destroyedStatic_.Count() - 1; i >= 0; --i) delete destroyedStatic_[i];
  destroyedStatic_.Clear();
}

// --- run control -------------------------------------------------------------

void Kinetra::Init() {
  if (!engine_.GetAtBegin()) return;
  if (!runBudget_) runBudget_ = std::make_unique<rBuildBudget::Scope>();
  if (autoInitialState_) world_->SetState();
  OpenResources(0.0, true);
  engine_.SetAtBegin(false);
}

// The common start of Run and Continue: announce the run, take the initial
// state on the first start, and queue the system events afresh with the end
// event at end (measured from the clock when relative).
void Kinetra::QueueRun(double end, bool relative) {
  runStateEvent_.Signal(this, true);
  Init();
  RemoveSystemEvents();
  if (animation_) {
    animationEvent_.SetTime(engine_.GetTime());
    engine_.AddEvent(&animationEvent_);
  }
  endEvent_.SetTime(relative ? engine_.GetTime() + end : end);
  engine_.AddEvent(&endEvent_);
  if (syncronized_) {
    syncronizedEvent_.SetTime(engine_.GetTime());
    engine_.AddEvent(&syncronizedEvent_);
  }
}

// A run's start and its reset are each one operation of the memory budget
// (foundation/rbuildbudget.h): what the behaviours build there (fills,
// buckets, parts) counts together.
void Kinetra::Run(double end) {
  rBuildBudget::Scope budget;
  QueueRun(end, false);
  running_ = true;
  autoHalted_ = false;
  if (!engine_.GetAtBegin()) ContinueResources(engine_.GetTime(), true);
}

void Kinetra::Continue(double dt) {
  rBuildBudget::Scope budget;
  QueueRun(dt, true);
  if (!engine_.GetAtBegin()) ContinueResources(engine_.GetTime(), true);
  running_ = true;
  autoHalted_ = false;
}

bool Kinetra::Simulate() {
  stopState_ = StopNone;
  bool result = false;

  // A fault reported since the last call (a behaviour that threw while the
  // run was started, a time that could not be queued) halts the run before
  // anything else runs.
  if (engine_.TakeFault()) {
    HaltOnFault();
    return false;
  }

  const auto start = std::chrono::steady_clock::now();
  rSimBaseEvent* event = engine_.Simulate();
  // The synchronization tick is served here and never reaches the host: each
  // tick is followed by a new engine call, until the engine returns another
  // event or none. While an end or halt event is queued, the ticks run up to
  // it in one call, each moving the clock on. Without one (synchronization on
  // but no run), or when a tick does not move the clock on, nothing would end
  // the loop and the host would freeze: only then are the ticks counted
  // against the engine's budget, and the call returns with the tick queued.
  // The engine's bound by time holds for the whole call, ticks included.
  const int budget = engine_.GetMaxSimSteps() > 0 ? engine_.GetMaxSimSteps() : 1;
  int ticks = 0;
  while (event != nullptr && event == &syncronizedEvent_) {
    const double now = engine_.GetTime();
    engine_.ProcessSyncronized();
    // A behaviour may have switched the tick off (or on again) meanwhile:
    // the tick is queued again only while ticking is on, and only once.
    if (syncronized_ && !syncronizedEvent_.IsScheduled()) {
      syncronizedEvent_.SetTime(engine_.GetTime() + syncronizedInterval_);
      engine_.AddEvent(&syncronizedEvent_);
    }
    const bool bounded =
        haltEvent_.IsScheduled() || (endEvent_.IsScheduled() && syncronizedEvent_.GetTime() > now);
    if ((!bounded && ++ticks >= budget) || engine_.OutOfTime(start)) {
      event = nullptr;
      break;
    }
    event = engine_.Simulate();
  }

  // A behaviour failed in this batch: the engine has stopped and posted the
  // error; the run halts where it is.
  if (engine_.TakeFault()) {
    HaltOnFault();
    return false;
  }

  if (event == &haltEvent_) {
    StopAt(StopHalt);
  } else if (event == &endEvent_) {
    StopAt(StopEnd);
  } else if (event == &animationEvent_) {
    if (animation_) {
      UpdateResources(engine_.GetTime(), true);
      // An interval that moves the clock is the frame's, however short (the
      // speed knob one step from its slow end asks for 3e-8 s). One that
      // does not (0, negative, below the time's rounding step) would draw
      // the same instant for ever: the wait check raises it to the shortest
      // wait, and refuses one that is not a number.
      const double wait = rCheckWait(nullptr, "AnimationInterval", animationInterval_, &engine_);
      if (wait >= 0.0) {
        animationEvent_.SetTime(engine_.GetTime() + wait);
        engine_.AddEvent(&animationEvent_);
      }
    }
    result = true;
    stopState_ = StopAnimation;
  }

  if ((stopState_ == StopAnimation && animation_) || stopState_ == StopEnd || stopState_ == StopHalt)
    stepEvent_.Signal(this);

  if (event == nullptr) {
    result = true;
    stopState_ = StopBudget;
  }
  return result;
}

void Kinetra::StopAt(unsigned char state) {
  UpdateResources(engine_.GetTime(), true);
  HaltResources(engine_.GetTime(), true);
  stopState_ = state;
  running_ = false;
  runStateEvent_.Signal(this, false);
}

void Kinetra::HaltOnFault() {
  if (haltEvent_.IsScheduled()) engine_.RemoveEvent(&haltEvent_);
  StopAt(StopHalt);
  stepEvent_.Signal(this);
  // What failed again while the tree was halted has been posted; it does not
  // halt the next run.
  engine_.TakeFault();
}

void Kinetra::Halt() {
  runStateEvent_.Signal(this, false);
  if (!haltEvent_.IsScheduled()) engine_.AddEvent(&haltEvent_);
  HaltResources(engine_.GetTime(), true);
  running_ = false;
}

// Each behaviour's halt, close and initial state is guarded on its own (the
// node walks), so a behaviour that throws is reported and the reset still
// completes: the tree is closed, the state restored and the engine emptied.
void Kinetra::Reset() {
  rBuildBudget::Scope budget;
  runStateEvent_.Signal(this, false);
  if (running_) HaltResources(engine_.GetTime(), true);
  running_ = false;
  autoHalted_ = false;
  RemoveSystemEvents();
  ResetResources(true);
  // A component of the layout that left the tree (taken by a grasp and let
  // go by the closing holder, or destroyed in the run) was out of the walk
  // above: it is closed now, so that the parts on it and the events it
  // planned go as everyone else's. Closing one may let go of more.
  for (int i = 0; i < destroyedStatic_.Count(); ++i)
    if (rSimResource* component = destroyedStatic_[i]) component->Close(&engine_);
  if (autoInitialState_) {
    const auto who = [] { return rString(rxlt("Restoring the initial state")); };
    rSimGuarded(&engine_, who, [this] { world_->RestoreState(); });
    for (int i = destroyedStatic_.Count() - 1; i >= 0; --i) {
      rSimResource* component = destroyedStatic_[i];
      destroyedStatic_.RemoveAt(i);
      if (component) rSimGuarded(&engine_, who, [component] { component->RestoreState(); });
    }
  } else {
    for (int i = destroyedStatic_.Count() - 1; i >= 0; --i) {
      rSimResource* component = destroyedStatic_[i];
      destroyedStatic_.RemoveAt(i);
      delete component;
    }
  }
  engine_.Reset();
  runBudget_.reset();
}

int Kinetra::ScheduledSystemEvents() const {
  return int(animationEvent_.IsScheduled()) + int(haltEvent_.IsScheduled()) + int(endEvent_.IsScheduled()) +
         int(syncronizedEvent_.IsScheduled());
}

bool Kinetra::AutoHalt() {
  if (engine_.GetCount() != ScheduledSystemEvents()) return false;
  if (looping_) {
    const double end = endEvent_.GetTime();
    Reset();
    Run(end);
  } else {
    autoHalted_ = true;
    Halt();
  }
  return true;
}

void Kinetra::ClearWorld() {
  runStateEvent_.Signal(this, false);
  Reset();
  while (rSimNode* child = world_->GetFirstChild()) delete child;
  rGeoReader::FlushManager();
}

void Kinetra::Update() {
  world_->UpdateTreePath(engine_.GetTime(), false, false);
  Refresh();
}

void Kinetra::AnimateNow() {
  if (!running_) {
    animateNowPending_ = true;
    return;
  }
  animationEvent_.SetTime(engine_.GetTime());
  engine_.RemoveEvent(&animationEvent_);
  engine_.AddImmediateEvent(&animationEvent_);
}

void Kinetra::AddDestroyedStaticComponent(rSimResource* component) { destroyedStatic_.Add(component); }

// --- tree operations -----------------------------------------------------------

void Kinetra::OpenResources(double, bool) { world_->Open(&engine_); }
void Kinetra::HaltResources(double, bool) { world_->Halt(&engine_); }
void Kinetra::ContinueResources(double, bool) { world_->Continue(&engine_); }
void Kinetra::ResetResources(bool) { world_->Close(&engine_); }
void Kinetra::UpdateResources(double t, bool) {
  rSimGuarded(&engine_, [] { return rString(rxlt("Updating the components")); },
              [this, t] { world_->Update(t, rSimNode::UpdateFull); });
}

void Kinetra::RemoveSystemEvents() {
  if (animationEvent_.IsScheduled()) engine_.RemoveEvent(&animationEvent_);
  if (haltEvent_.IsScheduled()) engine_.RemoveEvent(&haltEvent_);
  if (endEvent_.IsScheduled()) engine_.RemoveEvent(&endEvent_);
  if (syncronizedEvent_.IsScheduled()) engine_.RemoveEvent(&syncronizedEvent_);
}

// --- settings ------------------------------------------------------------------

void Kinetra::SetSyncronized(bool on) {
  if (on == syncronized_) return;
  syncronized_ = on;
  if (on) {
    syncronizedEvent_.SetTime(engine_.GetTime());
    engine_.AddEvent(&syncronizedEvent_);
  } else if (syncronizedEvent_.IsScheduled()) {
    engine_.RemoveEvent(&syncronizedEvent_);
  }
}

void Kinetra::SetLooping(bool on) {
  looping_ = on;
  loopingEvent_.Signal(this, on);
}

void Kinetra::SetInitialState() { world_->SetState(); }
void Kinetra::RestoreInitialState() { world_->RestoreState(); }

// --- queries -------------------------------------------------------------------

bool Kinetra::SimulationAtEnd() const {
  if (engine_.GetAtBegin()) return false;
  return engine_.GetCount() == ScheduledSystemEvents();
}

bool Kinetra::WexProgramExecutionAvailable(bool force) const {
  for (rTTreeIterator<rSimNode, rTStdTreeAdapter<rSimNode>> it(world_.get()); !it.AtEnd(); ++it) {
    for (rFunctionality* f = it->Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f)) {
      auto* executor = dynamic_cast<rWexExecutor*>(f);
      if (executor && executor->GetCurrentProgram() && (force || !executor->GetActionMode())) return true;
    }
  }
  return false;
}
