#include "simulation/engine/rsimengine.h"

#include "foundation/rassert.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"

#include <climits>
#include <cmath>
#include <exception>

#include "simulation/engine/rsimguard.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/resource/rsimresource.h"

namespace {

// Earlier time first; on equal times the lower insertion number.
inline bool Before(double timeA, std::int64_t seqA, double timeB, std::int64_t seqB) {
  return timeA < timeB || (timeA == timeB && seqA < seqB);
}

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
  auto* f = dynamic_cast<rFunctionality*>(entry);
  if (!f) return rString(rxlt("Synchronization tick"));
  rSimResource* component = f->GetResource();
  const char* componentName = component ? component->GetName() : nullptr;
  const char* name = f->GetName();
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

rSimEngine::rSimEngine() = default;

rSimEngine::~rSimEngine() {
  rMutexLock lock(mutex_);
  while (PopLocked()) {
  }
}

int rSimEngine::GetCount() const {
  rMutexLock lock(mutex_);
  return count_;
}

// Queues an event that is not queued yet, checking and linking under one
// lock hold; answers what happened (and posts nothing yet).
rSimEngine::Enqueued rSimEngine::Enqueue(rSimBaseEvent* event, bool atHead, double& time) {
  rMutexLock lock(mutex_);
  time = event->time_;
  if (event->queue_) return Enqueued::WasQueued;
  if (!Queueable(event, time)) return Enqueued::Refused;
  event->flags_ = rSimBaseEvent::ScheduledBit;
  event->queue_ = this;
  ++count_;
  if (atHead)
    LinkHead(event);
  else
    Link(event);
  return Enqueued::Queued;
}

void rSimEngine::AddEvent(rSimBaseEvent* event) {
  if (!rASSERT(event)) return;
  double time;
  switch (Enqueue(event, false, time)) {
    case Enqueued::Queued: break;
    case Enqueued::WasQueued: ReportMisuse(Misuse::Add, event, time); break;
    case Enqueued::Refused: RefuseTime(event, time); break;
  }
}

void rSimEngine::AddImmediateEvent(rSimBaseEvent* event) {
  if (!rASSERT(event)) return;
  double time;
  switch (Enqueue(event, true, time)) {
    case Enqueued::Queued: break;
    case Enqueued::WasQueued: ReportMisuse(Misuse::AddImmediate, event, time); break;
    case Enqueued::Refused: RefuseTime(event, time); break;
  }
}

bool rSimEngine::Queueable(const rSimBaseEvent*, double time) const {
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
  if (!rASSERT(event)) return;
  double time;
  {
    rMutexLock lock(mutex_);
    time = event->time_;
    if (event->queue_) {
      // An event queued in another engine is not ours to unlink.
      if (!rASSERT(event->queue_ == this)) return;
      Unlink(event);
      --count_;
      Emptied();
      return;
    }
  }
  ReportMisuse(Misuse::Remove, event, time);
}

void rSimEngine::RescheduleEvent(rSimBaseEvent* event) {
  if (!rASSERT(event)) return;
  {
    // A queued event's time was checked when it was set.
    rMutexLock lock(mutex_);
    if (event->queue_ == this) {
      Unlink(event);
      event->flags_ = rSimBaseEvent::ScheduledBit;
      event->queue_ = this;
      Link(event);
      return;
    }
    if (event->queue_ && !rASSERT(event->queue_ == this)) return;
  }
  AddEvent(event);
}

bool rSimEngine::Retime(rSimBaseEvent* event, double time) {
  {
    rMutexLock lock(mutex_);
    if (event->queue_ && event->queue_ != this) return false;
    if (!event->queue_) {
      // An unqueued event may hold any time (a disabled one a negative one).
      event->time_ = time;
      return true;
    }
    Unlink(event);
    event->time_ = time;
    if (Queueable(event, time)) {
      event->flags_ = rSimBaseEvent::ScheduledBit;
      event->queue_ = this;
      Link(event);
      return true;
    }
    // A time that cannot be queued takes the event out.
    --count_;
    Emptied();
  }
  RefuseTime(event, time);
  return true;
}

rSimBaseEvent* rSimEngine::GetNextEvent() {
  rMutexLock lock(mutex_);
  return PopLocked();
}

rSimBaseEvent* rSimEngine::Simulate() {
  budget_ = maxSimSteps_;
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
  }
}

void rSimEngine::Reset() {
  {
    rMutexLock lock(mutex_);
    while (PopLocked()) {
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

// ---------------------------------------------------------------------------
// The queue: head list + time heap. Everything below runs under the mutex.

namespace {
// The sequence number of a handle that holds no event; no entry carries it.
constexpr std::int64_t kFreeHandle = INT64_MIN;
constexpr std::size_t kArity = 2;
}  // namespace

// Where a tail walk over the whole list would put the event. When the heap's
// first event is not later, the walk stops inside the heap, after every event
// of the same or an earlier time: a heap push with the next number. Otherwise
// it walks on into the head list.
void rSimEngine::Link(rSimBaseEvent* event) {
  const double t = event->time_;
  if (!heap_.empty() && heap_.front().time <= t) {
    HeapPush(event, nextSeq_++);
    return;
  }
  rSimBaseEvent* after = tail_;
  while (after && !(after->time_ <= t)) after = after->previous_;
  event->handle_ = -1;
  event->previous_ = after;
  event->next_ = after ? after->next_ : head_;
  if (event->next_)
    event->next_->previous_ = event;
  else
    tail_ = event;
  if (after)
    after->next_ = event;
  else
    head_ = event;
  Settle();
}

void rSimEngine::LinkHead(rSimBaseEvent* event) {
  event->handle_ = -1;
  event->previous_ = nullptr;
  event->next_ = head_;
  if (head_)
    head_->previous_ = event;
  else
    tail_ = event;
  head_ = event;
  Settle();
}

// Moves the head list's tail into the heap while it is not later than the
// heap's first event: it goes in front of every heap event (a number below
// all others), which is where it stands in the list already.
void rSimEngine::Settle() {
  while (tail_ && (heap_.empty() || tail_->time_ <= heap_.front().time)) {
    rSimBaseEvent* event = tail_;
    tail_ = event->previous_;
    if (tail_)
      tail_->next_ = nullptr;
    else
      head_ = nullptr;
    event->previous_ = event->next_ = nullptr;
    HeapPush(event, frontSeq_--);
  }
}

void rSimEngine::Unlink(rSimBaseEvent* event) {
  if (event->handle_ >= 0) {
    HeapRemove(event);
  } else {
    if (event->previous_)
      event->previous_->next_ = event->next_;
    else
      head_ = event->next_;
    if (event->next_)
      event->next_->previous_ = event->previous_;
    else
      tail_ = event->previous_;
  }
  event->previous_ = event->next_ = nullptr;
  event->handle_ = -1;
  event->flags_ = 0;
  event->queue_ = nullptr;
  // The heap's first event may now be later than the head list's tail.
  Settle();
}

rSimBaseEvent* rSimEngine::PopLocked() {
  rSimBaseEvent* event = head_;
  if (!event && !heap_.empty()) event = heap_.front().event;
  if (!event) return nullptr;
  Unlink(event);
  --count_;
  Emptied();
  return event;
}

// With nothing queued every heap entry is stale: drop them and start the
// numbering again.
void rSimEngine::Emptied() {
  if (count_ != 0) return;
  heap_.clear();
  stale_ = 0;
  nextSeq_ = 0;
  frontSeq_ = -1;
}

void rSimEngine::HeapPush(rSimBaseEvent* event, std::int64_t seq) {
  std::int32_t h;
  if (!freeHandles_.empty()) {
    h = freeHandles_.back();
    freeHandles_.pop_back();
  } else {
    h = std::int32_t(handles_.size());
    handles_.push_back(kFreeHandle);
  }
  handles_[std::size_t(h)] = seq;
  event->handle_ = h;
  heap_.push_back(Slot{event->time_, seq, h, event});
  SiftUp(heap_.size() - 1);
}

void rSimEngine::HeapRemove(rSimBaseEvent* event) {
  const std::int32_t h = event->handle_;
  // The top entry is live, so the event owns it when the handles match.
  if (heap_.front().handle == h)
    HeapPopTop();
  else
    ++stale_;  // its entry stays behind until it surfaces
  handles_[std::size_t(h)] = kFreeHandle;
  freeHandles_.push_back(h);
  Prune();
  if (stale_ > 32 && std::size_t(stale_) * 2 > heap_.size()) Compact();
}

// Takes the top entry out: the hole goes down along the earlier children to
// a leaf and the last entry climbs from there, which needs about half the
// comparisons of sifting the last entry down from the top.
void rSimEngine::HeapPopTop() {
  const Slot last = heap_.back();
  heap_.pop_back();
  const std::size_t n = heap_.size();
  if (n == 0) return;
  std::size_t hole = 0;
  for (;;) {
    std::size_t child = kArity * hole + 1;
    if (child >= n) break;
    if (child + 1 < n && Before(heap_[child + 1].time, heap_[child + 1].seq, heap_[child].time, heap_[child].seq))
      ++child;
    heap_[hole] = heap_[child];
    hole = child;
  }
  heap_[hole] = last;
  SiftUp(hole);
}

// Keeps the top entry live.
void rSimEngine::Prune() {
  if (stale_ == 0) return;
  while (!heap_.empty() && !Live(heap_.front())) {
    HeapPopTop();
    --stale_;
  }
}

// Drops every stale entry and rebuilds the heap: linear, and only when more
// than half of the heap is stale, so it costs O(1) per removal.
void rSimEngine::Compact() {
  std::size_t live = 0;
  for (const Slot& s : heap_)
    if (Live(s)) heap_[live++] = s;
  heap_.resize(live);
  stale_ = 0;
  for (std::size_t i = live / kArity + 1; i-- > 0;)
    if (i < live) SiftDown(i);
}

void rSimEngine::SiftUp(std::size_t slot) {
  const Slot s = heap_[slot];
  while (slot > 0) {
    const std::size_t parent = (slot - 1) / kArity;
    const Slot& p = heap_[parent];
    if (!Before(s.time, s.seq, p.time, p.seq)) break;
    heap_[slot] = p;
    slot = parent;
  }
  heap_[slot] = s;
}

void rSimEngine::SiftDown(std::size_t slot) {
  const std::size_t n = heap_.size();
  const Slot s = heap_[slot];
  for (;;) {
    const std::size_t first = kArity * slot + 1;
    if (first >= n) break;
    const std::size_t end = first + kArity < n ? first + kArity : n;
    std::size_t best = first;
    for (std::size_t c = first + 1; c < end; ++c)
      if (Before(heap_[c].time, heap_[c].seq, heap_[best].time, heap_[best].seq)) best = c;
    const Slot& b = heap_[best];
    if (!Before(b.time, b.seq, s.time, s.seq)) break;
    heap_[slot] = b;
    slot = best;
  }
  heap_[slot] = s;
}
