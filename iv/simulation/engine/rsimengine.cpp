#include "simulation/engine/rsimengine.h"

#include "foundation/rassert.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"

#include <cmath>
#include <exception>
#include <thread>

#include "simulation/engine/rsimguard.h"

namespace {

enum class Misuse { Add, AddImmediate, Remove };

// Posts the debug text for an event that was added while queued or removed
// while not queued. Called outside the engine's lock.
void ReportMisuse(Misuse kind, const rSimBaseEvent* event, double time) {
  rSimEventDescription d;
  event->Describe(d);
  const bool sim = d.componentEvent;
  rString text;
  switch (kind) {
    case Misuse::Add:
      text = sim ? rxlt("SimEvent rescheduled ") : rxlt("BaseEvent rescheduled ");
      break;
    case Misuse::AddImmediate:
      text = sim ? rxlt("Immediate SimEvent rescheduled ") : rxlt("Immediate BaseEvent rescheduled ");
      break;
    case Misuse::Remove:
      text = sim ? rxlt("Non Scheduled SimEvent removed ") : rxlt("Non Scheduled BaseEvent removed ");
      break;
  }
  if (sim) {
    if (kind == Misuse::AddImmediate) {
      if (d.hasPart) text += Format("At Component '%s' ", d.partName.c_str());
      if (d.hasHolder) text += Format("At functionality '%s' ", d.holderName.c_str());
    } else {
      if (d.hasPart) text += rxlt("At Component '%1' ", d.partName.c_str());
      if (d.hasHolder) text += rxlt("At functionality '%1' ", d.holderName.c_str());
    }
  }
  if (kind == Misuse::Remove)
    text += rxlt("( Event Time %1 )", Format("%g", time).c_str());
  else
    text += Format("At SimTime %g ", time);
  rMessageContext::Get()->AddDebug(text);
}

// "Component 'C', behaviour 'B'" for a component event, "An event" for a
// plain one: who a fault report is about.
rString Who(const rSimBaseEvent* event) {
  rString who;
  if (!event) return rString(rxlt("An event"));
  rSimEventDescription d;
  event->Describe(d);
  if (d.hasPart) who = rxlt("Component '%1'", d.partName.c_str());
  if (d.hasHolder) {
    if (!who.IsEmpty()) who += ", ";
    who += rxlt("behaviour '%1'", d.holderName.c_str());
  }
  if (who.IsEmpty()) who = rxlt("An event");
  return who;
}

// "Component 'C', behaviour 'B' (synchronization tick)" for a behaviour
// registered for the tick.
rString TickWho(rSimSyncronized* entry) {
  auto* f = dynamic_cast<const rSimNamed*>(entry);
  if (!f) return rString(rxlt("Synchronization tick"));
  const char* componentName = nullptr;
  const char* name = nullptr;
  f->GetReportNames(componentName, name);
  return rString(rxlt("Component '%1', behaviour '%2' (%3)", componentName ? componentName : "", name ? name : "",
                      rxlt("synchronization tick")));
}

}  // namespace

// ---------------------------------------------------------------------------
// rSimBaseEvent

rSimBaseEvent::~rSimBaseEvent() {
  if (queue_) {
    // Out of the queue first, so that nothing is left pointing at this event
    // whatever the check below does.
    queue_->RemoveEvent(this);
    rASSERT(engine_);
  }
}

bool rSimBaseEvent::Process() { return true; }

void rSimBaseEvent::Destroy() {}

void rSimBaseEvent::Describe(rSimEventDescription&) const {}

void rSimBaseEvent::SetDestroy(bool on) {
  if (on)
    flags_ = std::uint8_t(flags_ | DestroyBit);
  else
    flags_ = std::uint8_t(flags_ & ~DestroyBit);
}

bool rSimBaseEvent::Disable() {
  rSimEngine* queue = queue_;
  if (!queue) return false;
  rASSERT(engine_);
  queue->RemoveEvent(this);
  time_ = -time_;
  return true;
}

bool rSimBaseEvent::Enable() {
  if (time_ >= 0.0) return false;
  rASSERT(engine_);
  SetTime(-time_);
  return true;
}

void rSimBaseEvent::SetTime(double time) {
  for (;;) {
    rSimEngine* queue = queue_;
    if (!queue) {
      time_ = time;
      return;
    }
    if (queue->Retime(this, time)) return;
  }
}

// ---------------------------------------------------------------------------
// rSimEngine

// Spins on plain reads (no exchange traffic on the line) while the holder is
// likely running, then gives the processor away between reads.
void rSimEngine::QueueLock::Wait() {
  for (int spin = 0; taken_.load(std::memory_order_relaxed); ++spin)
    if (spin >= 64) std::this_thread::yield();
}

rSimEngine::rSimEngine() = default;

rSimEngine::~rSimEngine() {
  QueueGuard lock(queueLock_);
  while (events_.Pop()) {
  }
}

int rSimEngine::GetCount() const {
  QueueGuard lock(queueLock_);
  return events_.Count();
}

rString rSimEngine::CheckQueue() const {
  QueueGuard lock(queueLock_);
  return events_.Check();
}

// Queues an event that is not queued yet, checking and linking under one
// lock hold; answers what happened (and posts nothing yet).
inline rSimEngine::Enqueued rSimEngine::Enqueue(rSimBaseEvent* event, bool atHead, double& time) {
  QueueGuard lock(queueLock_);
  time = event->time_;
  if (event->queue_) return Enqueued::WasQueued;
  if (!Queueable(event, time)) return Enqueued::Refused;
  if (atHead)
    events_.InsertFront(event);
  else
    events_.Insert(event);
  return Enqueued::Queued;
}

void rSimEngine::AddEvent(rSimBaseEvent* event) {
  if (!event) {
    rASSERT(event);
    return;
  }
  double time;
  switch (Enqueue(event, false, time)) {
    case Enqueued::Queued: break;
    case Enqueued::WasQueued: ReportMisuse(Misuse::Add, event, time); break;
    case Enqueued::Refused: RefuseTime(event, time); break;
  }
}

void rSimEngine::AddImmediateEvent(rSimBaseEvent* event) {
  if (!event) {
    rASSERT(event);
    return;
  }
  double time;
  switch (Enqueue(event, true, time)) {
    case Enqueued::Queued: break;
    case Enqueued::WasQueued: ReportMisuse(Misuse::AddImmediate, event, time); break;
    case Enqueued::Refused: RefuseTime(event, time); break;
  }
}

inline bool rSimEngine::Queueable(const rSimBaseEvent*, double time) const {
  // A finite time before the clock is no fault: it runs before every later
  // event without moving the clock back (the halt event, at -1, relies on it).
  return std::isfinite(time);
}

void rSimEngine::RefuseTime(const rSimBaseEvent* event, double time) {
  ReportFault(rString(rxlt("%1: the event time %2 is not a finite number and is not queued; the run is halted",
                           Who(event).c_str(), Format("%g", time).c_str())));
}

void rSimEngine::ReportThrow(const rSimBaseEvent* event, const rString& text) {
  ReportFault(rString(rxlt("%1 failed at simulated time %2: %3; the run is halted", Who(event).c_str(),
                           Format("%g", time_).c_str(), text.c_str())));
}

void rSimEngine::ReportFault(const rString& text) {
  fault_.store(true);
  rMessageContext::Get()->AddError(text);
}

bool rSimEngine::FirstReport(const void* owner, const char* what) {
  return reported_.emplace(owner, std::string(what ? what : "")).second;
}

void rSimEngine::RemoveEvent(rSimBaseEvent* event) {
  if (!event) {
    rASSERT(event);
    return;
  }
  double time;
  {
    QueueGuard lock(queueLock_);
    time = event->time_;
    if (event->queue_) {
      // An event queued in another engine is not ours to unlink.
      if (!rASSERT(event->queue_ == this)) return;
      events_.Remove(event);
      return;
    }
  }
  ReportMisuse(Misuse::Remove, event, time);
}

void rSimEngine::RescheduleEvent(rSimBaseEvent* event) {
  if (!event) {
    rASSERT(event);
    return;
  }
  {
    // A queued event's time was checked when it was set.
    QueueGuard lock(queueLock_);
    if (event->queue_ == this) {
      events_.Remove(event);
      events_.Insert(event);
      return;
    }
    if (event->queue_ && !rASSERT(event->queue_ == this)) return;
  }
  AddEvent(event);
}

bool rSimEngine::Retime(rSimBaseEvent* event, double time) {
  {
    QueueGuard lock(queueLock_);
    if (event->queue_ && event->queue_ != this) return false;
    if (!event->queue_) {
      // An unqueued event may hold any time (a disabled one a negative one).
      event->time_ = time;
      return true;
    }
    // A time that cannot be queued leaves the event out.
    events_.Remove(event);
    event->time_ = time;
    if (Queueable(event, time)) {
      events_.Insert(event);
      return true;
    }
  }
  RefuseTime(event, time);
  return true;
}

rSimBaseEvent* rSimEngine::GetNextEvent() {
  QueueGuard lock(queueLock_);
  return events_.Pop();
}

rSimBaseEvent* rSimEngine::Simulate() {
  budget_ = maxSimSteps_;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    rSimBaseEvent* event = GetNextEvent();
    if (!event) return nullptr;
    if (event->time_ > time_) time_ = event->time_;
    // An exception from a behaviour must not leave the run: the engine stays
    // sound (the event is out of the queue and no lock is held), the fault
    // is reported and the top object halts the run. Failed internal checks
    // of the test handler go on to the test.
    bool stop = false;
    if (!rSimCatch([&] { stop = event->Process(); }, [&](const rString& what) { ReportThrow(event, what); }))
      return nullptr;
    if (stop) return event;
    // Process may have queued the event again, which clears the destroy bit.
    if (event->flags_ & rSimBaseEvent::DestroyBit) {
      if (!rSimCatch([&] { event->Destroy(); }, [&](const rString& what) { ReportThrow(nullptr, what); }))
        return nullptr;
    }
    if (fault_.load()) return nullptr;
    if (--budget_ <= 0) return nullptr;
    if (OutOfTime(start)) return nullptr;
  }
}

void rSimEngine::Reset() {
  {
    QueueGuard lock(queueLock_);
    while (events_.Pop()) {
    }
    atBegin_ = true;
    time_ = 0.0;
  }
  fault_.store(false);
  reported_.clear();
}

void rSimEngine::AddSyncronized(rSimSyncronized* functionality) {
  if (!rASSERT(functionality)) return;
  syncronized_.Add(functionality);
}

bool rSimEngine::RemoveSyncronized(rSimSyncronized* functionality) {
  int i = syncronized_.Find(functionality);
  if (i < 0) return false;
  syncronized_.RemoveAt(i);
  return true;
}

void rSimEngine::ProcessSyncronized() {
  for (int i = 0; i < syncronized_.Count(); ++i) {
    rSimSyncronized* entry = syncronized_[i];
    rSimGuarded(this, [entry] { return TickWho(entry); }, [entry] { entry->ProcessSyncronized(); });
  }
}
