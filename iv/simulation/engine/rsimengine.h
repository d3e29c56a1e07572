#pragma once
// rSimEngine: the discrete-event kernel. It keeps the queued events of one
// top object (Kinetra) in due order, hands them out one at a time, advances
// the simulated clock and runs a bounded batch of events per Simulate call.
//
// Queue order. The queue behaves exactly like one list that is
//   - filled by AddEvent walking from the tail toward the head and linking
//     the event after the first one whose time is less than or equal to its
//     own (at the head when there is none): equal times run in the order
//     added, and an event dated before the clock is not refused but runs
//     before every later event, without moving the clock back;
//   - filled at the head by AddImmediateEvent, whatever the event's time;
//   - emptied from the head.
// The order is kept by the engine's rSimEventQueue (rsimeventqueue.h), which
// costs O(log n) per add, removal or pop and allocates nothing per event;
// CheckQueue walks its invariants.
//
// Threads. The simulation runs on the GUI thread; other threads may add and
// remove events. Every queue operation checks the event's scheduled bit and
// links or unlinks it under the engine's queue lock. The lock is never held
// while an event is processed or destroyed, so Process may add, remove or
// move any event, itself included. The synchronized table is not guarded:
// it belongs to the GUI thread.
//
// Misuse (adding a queued event, removing one that is not queued) is posted
// on the debug channel of the main message context; the queue is unchanged.
//
// Times. Only finite times are queued (a time before the clock still runs
// first without moving the clock back, see above). An event handed in with a
// NaN or infinite time, or moved to one while queued, is left out of the
// queue: the engine posts an error naming the event's component and
// the time, and marks the run faulted. So is an exception that leaves an
// event's Process or Destroy. A faulted engine ends its Simulate batch after
// the event at hand; the top object halts the run (see Kinetra::Simulate).
// Behaviours check the waits they compute before queuing (rCheckWait,
// rsimwait.h), so that simulated time always moves on.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rt/rtqtable.h"
#include "simulation/engine/rsimbaseevent.h"
#include "simulation/engine/rsimeventqueue.h"

class Kinetra;

// What the synchronization tick calls. The behaviour base (rFunctionality)
// derives from this class and overrides ProcessSyncronized (spelled so); the
// engine's synchronized table holds behaviours through it, so that the
// engine does not depend on the behaviour classes. The answer tells whether
// the behaviour changed anything; the engine does not use it.
class rSimSyncronized {
public:
  virtual ~rSimSyncronized() = default;
  virtual bool ProcessSyncronized() = 0;
};

// What the engine's reports call a behaviour (rsimwait.h, the tick's
// fault reports): the name of its component and its own. The behaviour base
// (rFunctionality) implements it, so that the engine names a behaviour
// without depending on the behaviour classes. Either name may be null.
class rSimNamed {
public:
  virtual ~rSimNamed() = default;
  virtual void GetReportNames(const char*& component, const char*& behaviour) const = 0;
};

class rSimEngine {
public:
  // At begin, time 0, no events, 5000 events per Simulate call.
  rSimEngine();
  // Events still queued are taken out (left unscheduled), so none of them
  // points at a dead engine.
  ~rSimEngine();
  rSimEngine(const rSimEngine&) = delete;
  rSimEngine& operator=(const rSimEngine&) = delete;

  // Queues the event at its own time (order above). An event that is
  // already queued stays where it is; this is reported on the debug channel.
  void AddEvent(rSimBaseEvent* event);
  // Queues the event in front of every other one; its time is not changed
  // (callers usually set it to the current time first). An event that is
  // already queued stays where it is; reported.
  void AddImmediateEvent(rSimBaseEvent* event);
  // Takes a queued event out. Removing one that is not queued is reported.
  void RemoveEvent(rSimBaseEvent* event);
  // Takes the event out when it is queued and adds it again at its time, in
  // one step under the queue lock.
  void RescheduleEvent(rSimBaseEvent* event);
  // Pops the next due event (unscheduled, flags 0), or null when empty. The
  // clock is not changed.
  rSimBaseEvent* GetNextEvent();
  // Runs events until one asks to stop (its Process answers true) and
  // answers it; null when the queue ran empty or the budget of max sim steps
  // events or of max sim duration was spent (at least one event runs even
  // when that is 0 or less).
  // The clock moves to each event's time, never backwards.
  rSimBaseEvent* Simulate();
  // Empties the queue without processing or destroying anything; clock 0,
  // at begin, no fault, nothing reported yet. The synchronized table and max
  // sim steps stay.
  void Reset();

  // The shortest period, interval, sample time or delay a behaviour may wait
  // between two of its events (seconds). Shorter waits are raised to it, so
  // that a repeating event always moves simulated time on.
  static constexpr double MinWait = 1e-6;
  // Posts the text as an error on the current message context and marks the
  // run faulted: Simulate returns after the event at hand, and the top
  // object halts the run. Any thread.
  void ReportFault(const rString& text);
  // Whether the run is faulted; Take also clears the mark.
  bool GetFault() const { return fault_.load(); }
  bool TakeFault() { return fault_.exchange(false); }
  // True the first time the pair is seen since construction or Reset: lets
  // a repeating check report once per run instead of at every event. GUI
  // thread only.
  bool FirstReport(const void* owner, const char* what);

  // The synchronization tick's registry: Add appends (duplicates allowed),
  // Remove takes the first equal entry out and answers whether there was
  // one, Process calls every entry in registration order, re-reading the
  // count at every step.
  void AddSyncronized(rSimSyncronized* functionality);
  bool RemoveSyncronized(rSimSyncronized* functionality);
  void ProcessSyncronized();

  void SetSimulation(Kinetra* simulation) { simulation_ = simulation; }
  Kinetra* GetSimulation() const { return simulation_; }
  void SetMaxSimSteps(int steps) { maxSimSteps_ = steps; }
  int GetMaxSimSteps() const { return maxSimSteps_; }
  // The longest a Simulate call runs before it returns as if its budget were
  // spent (null, the next event still queued), so that a host calling it on
  // its user interface thread gets back to its own events in time however
  // much each event costs. At least one event runs. Zero (the default): no
  // bound by time.
  void SetMaxSimDuration(std::chrono::nanoseconds duration) { maxSimDuration_ = duration; }
  std::chrono::nanoseconds GetMaxSimDuration() const { return maxSimDuration_; }
  // Whether the time bound is set and more of it than it allows has passed
  // since start (the top object's ticks between engine calls use it).
  bool OutOfTime(std::chrono::steady_clock::time_point start) const {
    return maxSimDuration_.count() > 0 && std::chrono::steady_clock::now() - start >= maxSimDuration_;
  }

  // The current simulated time in seconds; while an event is processed, its
  // time (or the clock's, for an event dated in the past).
  double GetTime() const { return time_; }
  // The number of queued events.
  int GetCount() const;
  // Empty when the queue's invariants hold, else the first broken one
  // (rSimEventQueue::Check); under the queue lock.
  rString CheckQueue() const;
  // True after construction and Reset until the top object starts a run.
  bool GetAtBegin() const { return atBegin_; }
  void SetAtBegin(bool atBegin) { atBegin_ = atBegin; }

private:
  friend class rSimBaseEvent;

  enum class Enqueued { Queued, WasQueued, Refused };
  // Takes the queue lock itself. Inline, as Queueable: defined in the
  // source, which alone uses them.
  inline Enqueued Enqueue(rSimBaseEvent* event, bool atHead, double& time);
  // Whether the event may be queued at that time (a finite one).
  inline bool Queueable(const rSimBaseEvent* event, double time) const;
  // Posts the refusal of a time and marks the run faulted. Outside the lock.
  void RefuseTime(const rSimBaseEvent* event, double time);
  // Reports an exception that left an event's Process or Destroy.
  void ReportThrow(const rSimBaseEvent* event, const rString& text);

  // Sets the time of an event; moves it when it is queued here (a time that
  // cannot be queued takes it out and is refused). Answers false when the
  // event is queued in another engine.
  bool Retime(rSimBaseEvent* event, double time);

  bool atBegin_ = true;
  std::atomic<bool> fault_{false};
  std::set<std::pair<const void*, std::string>> reported_;
  rTQTable<rSimSyncronized*> syncronized_;
  // The queue's lock. Every hold is a short queue operation that never
  // nests, so a spin lock serves: taking and leaving it is one atomic
  // exchange and one store, where a recursive mutex pays more atomic work
  // and owner bookkeeping, twice per event. A thread that finds it taken
  // spins on plain reads and soon yields, so a holder that lost its
  // processor is not starved.
  class QueueLock {
  public:
    void lock() {
      while (taken_.exchange(true, std::memory_order_acquire)) Wait();
    }
    void unlock() { taken_.store(false, std::memory_order_release); }

  private:
    void Wait();
    std::atomic<bool> taken_{false};
  };
  using QueueGuard = std::lock_guard<QueueLock>;
  mutable QueueLock queueLock_;
  Kinetra* simulation_ = nullptr;
  std::int32_t maxSimSteps_ = 5000;
  std::int32_t budget_ = 5000;
  std::chrono::nanoseconds maxSimDuration_{0};
  double time_ = 0.0;
  rSimEventQueue events_{this};  // under the queue lock
};
