#pragma once
// rSimLogicAdapter: runs a piece of sequential logic as a coroutine inside
// the event-driven simulation. The logic is a straight sequence of steps
// (wait for a signal, wait ten seconds, turn a path off) running on a thread
// of its own; the simulation thread and the logic thread hand control to
// each other through two events, so exactly one of them runs at any time and
// the logic may call behaviours, signals and variables without locks. The
// logic yields back to the simulation to wait: for simulated time (Delay,
// resumed by the adapter's own event) or for a signal (WaitSignal, resumed by
// the next signal that reaches the adapter).
//
// Open starts the thread and runs the logic to its first yield; Close
// cancels the thread cooperatively (its wait unwinds) and joins it, so the
// next Open starts the sequence from its beginning. A routine that returns
// hands control back for good: later signals and events find nothing to
// resume and never block the simulation.
//
// The adapter names a logic library by its location, which the loader reads
// after the type (only from the trusted plug-in folders) and the adapter
// writes back the same way.
#include <atomic>
#include <memory>

#include "foundation/rthread.h"
#include "scene/rsaveable.h"
#include "simulation/functionality/rsimevent.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rfunctionalityfactory.h"

class rSimLogicAdapter : public rFunctionality, public rLogicLibraryUser {
public:
  using Routine = void (*)(rSimLogicAdapter* adapter);

  rSimLogicAdapter();
  // A fresh adapter: nothing of o's run state or library is taken but the
  // base behaviour and the library location.
  rSimLogicAdapter(const rSimLogicAdapter& o);
  // Ends a thread still running, as Close does.
  ~rSimLogicAdapter() override;

  const char* GetTypeName() const override { return "rSimLogicAdapter"; }
  void Open(rSimEngine* engine) override;
  void Halt(rSimEngine*) override {}
  void Continue(rSimEngine*) override {}
  void Close(rSimEngine* engine) override;
  void Turn(bool) override {}
  void ProcessSignal(rSimSignal* signal) override;
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  rFunctionality* Clone() override { return new rSimLogicAdapter(*this); }
  bool Write(rStream* s) override;
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  void Run() {}

  // --- the logic side (called by the routine on the logic thread) ---
  // Waits the given seconds of simulated time.
  void Delay(double seconds);
  // Whether the next signals resume the logic.
  void WaitSignal(bool wait) { waitingForSignal_ = wait; }
  // Yields to the simulation until it resumes the logic.
  void SwitchToMain();

  // --- the simulation side ---
  // Runs the logic until it yields (or has returned); returns at once when
  // there is no logic to run.
  void SwitchToLogic();

  // The routine the next Open runs, once; every other Open runs the
  // built-in sequence.
  void SetRoutine(Routine routine) { routine_ = routine ? routine : &BuiltInSequence; }
  static void BuiltInSequence(rSimLogicAdapter* adapter);

  bool HasThread() const { return thread_ != nullptr; }
  bool IsWaitingForSignal() const { return waitingForSignal_; }
  bool RoutineEnded() const { return ended_.load(); }
  rSimEvent& GetEvent() { return event_; }

  void SetLibraryLocation(const rString& location, const rString& saveName) override;
  const rPersistantUri& GetLibraryUri() const { return library_; }
  void SetLibraryUri(const rUri& uri) { library_.SetUri(uri); }

private:
  static void ThreadMain(void* arg);
  // Asks the own event back after the delay the logic requested, if any.
  void ScheduleRequestedDelay();
  // Cancels the logic thread (its waits unwind) and joins it.
  void StopThread();

  bool delayRequested_ = false;
  double delay_ = 0.0;
  rEvent mainEvent_{true, false};
  rEvent logicEvent_{true, false};
  rSimEvent event_;
  rPersistantUri library_;
  Routine routine_ = &BuiltInSequence;
  Routine running_ = &BuiltInSequence;  // what the open run's thread runs
  std::unique_ptr<rThread> thread_;
  bool waitingForSignal_ = false;
  // Set by the logic thread when the routine has returned (or unwound).
  std::atomic<bool> ended_{true};
};
