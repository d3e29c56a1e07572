#include "simulation/functionality/rsimlogicadapter.h"

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/engine/rsimwait.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimresource.h"

rSimLogicAdapter::rSimLogicAdapter() = default;

rSimLogicAdapter::rSimLogicAdapter(const rSimLogicAdapter& o)
    : rFunctionality(o), rLogicLibraryUser(), library_(o.library_) {}

rSimLogicAdapter::~rSimLogicAdapter() { StopThread(); }

void rSimLogicAdapter::SetLibraryLocation(const rString& location, const rString&) {
  library_.SetUri(rUri(location));
}

// --- the hand-off ---

void rSimLogicAdapter::SwitchToLogic() {
  // Nothing to resume: no thread, or its routine has returned.
  if (!thread_ || ended_.load()) return;
  mainEvent_.Reset();
  logicEvent_.Set();
  mainEvent_.Wait();
}

void rSimLogicAdapter::SwitchToMain() {
  logicEvent_.Reset();
  mainEvent_.Set();
  // Throws rThreadCancelled when Close ends the thread: the routine unwinds.
  logicEvent_.Wait();
}

void rSimLogicAdapter::Delay(double seconds) {
  delay_ = seconds;
  event_.SetType(rSimEvent::Processing);
  delayRequested_ = true;
  SwitchToMain();
}

void rSimLogicAdapter::ThreadMain(void* arg) {
  auto* self = static_cast<rSimLogicAdapter*>(arg);
  try {
    // The routine starts when the simulation first hands over.
    self->logicEvent_.Wait();
    self->running_(self);
  } catch (const rThreadCancelled&) {
    // Close ends the logic where it waits.
  } catch (...) {
    // A routine that fails (an assertion, a thrown message) ends like one
    // that returns: the simulation must not wait for it.
  }
  // Wake the simulation for good: it is waiting for this routine to yield.
  self->waitingForSignal_ = false;
  self->delayRequested_ = false;
  self->ended_.store(true);
  self->mainEvent_.Set();
}

void rSimLogicAdapter::StopThread() {
  if (!thread_) return;
  thread_->Terminate();
  thread_.reset();
  ended_.store(true);
}

// --- the simulation side ---

void rSimLogicAdapter::Open(rSimEngine* engine) {
  rSimResource* component = GetResource();
  if (!rASSERT(component)) return;
  // A run that was not closed leaves no thread behind.
  StopThread();
  event_.SetPart(component);
  event_.SetEngine(engine);
  event_.SetHolder(this);
  delayRequested_ = false;
  waitingForSignal_ = false;
  mainEvent_.Reset();
  logicEvent_.Reset();
  ended_.store(false);
  // Each run starts the built-in sequence unless a routine was set for it.
  running_ = routine_;
  routine_ = &BuiltInSequence;
  thread_ = std::make_unique<rThread>(&ThreadMain, this);
  SwitchToLogic();
  ScheduleRequestedDelay();
}

void rSimLogicAdapter::ScheduleRequestedDelay() {
  rSimEngine* engine = event_.GetEngine();
  if (!delayRequested_ || !engine) return;
  const double wait = rCheckWait(this, "Delay", delay_, engine, rWaitKind::Delay);
  if (wait < 0.0) return;
  event_.SetHolder(this);
  event_.SetTime(engine->GetTime() + wait);
  engine->AddEvent(&event_);
}

void rSimLogicAdapter::ProcessSignal(rSimSignal*) {
  // A signal that arrives while the logic waits for time is not for it.
  if (!waitingForSignal_) return;
  delayRequested_ = false;
  SwitchToLogic();
  ScheduleRequestedDelay();
}

double rSimLogicAdapter::ProcessEvent(rSimEvent*, rSimEvent::Type* next) {
  delayRequested_ = false;
  SwitchToLogic();
  if (delayRequested_) {
    const double wait = rCheckWait(this, "Delay", delay_, event_.GetEngine(), rWaitKind::Delay);
    if (next) *next = wait < 0.0 ? rSimEvent::Idle : event_.GetType();
    return wait < 0.0 ? 0.0 : wait;
  }
  if (next) *next = rSimEvent::Idle;
  return 0.0;
}

void rSimLogicAdapter::Close(rSimEngine*) {
  if (event_.IsScheduled() && event_.GetEngine()) event_.GetEngine()->RemoveEvent(&event_);
  StopThread();
  waitingForSignal_ = false;
  delayRequested_ = false;
}

// --- the built-in sequence ---

void rSimLogicAdapter::BuiltInSequence(rSimLogicAdapter* adapter) {
  rSimResource* component = adapter->GetResource();
  if (!component) return;
  // The sequence needs a component signal "Signal1"; without one it ends.
  auto* signal = dynamic_cast<rTSimSignal<rSimResource*>*>(component->FindFunctionality("Signal1"));
  if (!signal) return;
  signal->SetValue(nullptr);
  rFunctionality* path = component->FindFunctionality("Path1");
  for (;;) {
    adapter->WaitSignal(true);
    while (!signal->GetValue()) adapter->SwitchToMain();
    adapter->WaitSignal(false);
    if (path) path->Turn(false);
    rSimResource* part = signal->GetValue();
    signal->SetValue(nullptr);
    if (auto* joint = dynamic_cast<rTVariable<double>*>(part->GetVariableSpace()->Find("J1"))) joint->SetValue(45.0);
    adapter->Delay(10.0);
    if (path) path->Turn(true);
  }
}

// --- the block ---

bool rSimLogicAdapter::ReadToken(rStream* s, rString& key) { return rFunctionality::ReadToken(s, key); }

bool rSimLogicAdapter::WriteContent(rStream* s) { return rFunctionality::WriteContent(s); }

bool rSimLogicAdapter::Write(rStream* s) {
  // The loader reads the library location right after the type.
  *s << "Functionality \"" << GetTypeName() << "\" ";
  library_.Write(s);
  *s << "\n{\n";
  if (!WriteContent(s)) return false;
  *s << "}\n";
  return s->Assert();
}
