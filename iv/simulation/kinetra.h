#pragma once
// Kinetra: the top simulation object. A host creates one to hold and run a
// simulated cell: it owns the event engine and the world (the root of the
// component tree) and turns the engine's event stream into a run that the
// host drives from a timer:
//
//   sim.Run(10.0);                        // or Continue(dt)
//   while (timer tick) {
//     bool again = sim.Simulate();        // a bounded batch of events
//     if (sim.GetStopState() == 3) redraw();
//     if (!again) break;                  // ended (1), halted (2) or stopped (0)
//   }
//
// Four system events structure a run: the end event (the run reached its end
// time), the animation event (a frame is due), the halt event (a stop was
// asked for) and the synchronization event (a fixed-interval tick for the
// behaviours registered with the engine). The synchronization tick is
// handled inside Simulate and never reaches the host.
//
// The object also keeps the initial state of the tree so that Reset can put
// the model back where the run started, and keeps static components that
// left the model during a run until that reset.
#include <memory>

#include "foundation/rbuildbudget.h"
#include "rt/rtcmdevent.h"
#include "rt/rtqtable.h"
#include "simulation/engine/rsimbaseevent.h"
#include "simulation/engine/rsimengine.h"

class rSimWorld;
class rSimResource;
class rSimContainer;

class Kinetra {
public:
  // Why the last Simulate call returned.
  enum StopState : unsigned char {
    StopNone = 0,       // stopped at a non-system event, or no call yet
    StopEnd = 1,        // the end event was reached; the run is over
    StopHalt = 2,       // the halt event was reached; the run is halted
    StopAnimation = 3,  // a frame is due: redraw and call again
    StopBudget = 5,     // no stopping event (queue empty or budget spent): call again
  };

  Kinetra();
  // Empties the world's behaviour list (the world container is ours, not the
  // world's), deletes the static components still kept, then the members.
  ~Kinetra();
  Kinetra(const Kinetra&) = delete;
  Kinetra& operator=(const Kinetra&) = delete;

  // Run control.
  // Starts or resumes a run up to the absolute simulated time `end`.
  void Run(double end);
  // Starts or resumes a run for `dt` simulated seconds from now.
  void Continue(double dt);
  // One timer tick of work; true asks the host to call again. A behaviour
  // that throws, or a time that cannot be queued, never leaves the call: the
  // error is posted to the message context and the run halts (stop state 2).
  bool Simulate();
  // Stops the run; the next Simulate completes the halt (stop state 2).
  void Halt();
  // Stops, closes the tree, restores the initial state and the static
  // components that left the model, and empties the engine. Always
  // completes: a behaviour that throws is reported and the others go on.
  void Reset();
  // Called by behaviours that may have run out of work: when only system
  // events are queued, ends the run (or, looping, resets and runs again to
  // the same end time) and answers true; otherwise false.
  bool AutoHalt();
  // First-run initialisation: saves the initial state and opens the tree,
  // once per run from the beginning.
  void Init();
  // Resets and deletes every component of the tree.
  void ClearWorld();
  // Brings the whole tree to the current time, then Refresh.
  void Update();
  void Refresh() {}
  // Makes the next Simulate stop at once with stop state 3 (while running).
  // While not running it only raises the animate-now pending flag, which the
  // host's idle timer reads and clears (one update and redraw for however
  // many requests came in since).
  void AnimateNow();
  bool GetAnimateNowPending() const { return animateNowPending_; }
  void SetAnimateNowPending(bool on) { animateNowPending_ = on; }
  // Keeps a static component that left the model until Reset.
  void AddDestroyedStaticComponent(rSimResource* component);

  // Tree operations on the world with the engine. The arguments beyond the
  // time carry no meaning; they keep the operations' usual shape.
  void OpenResources(double t, bool flag);
  void HaltResources(double t, bool flag);
  void ContinueResources(double t, bool flag);
  void ResetResources(bool flag);
  void UpdateResources(double t, bool flag);
  // Takes the animation, halt, end and synchronization events out of the
  // engine, those that are queued.
  void RemoveSystemEvents();
  void QueueRun(double end, bool relative);

  // Settings.
  void SetAnimation(bool on) { animation_ = on; }
  bool GetAnimation() const { return animation_; }
  void SetAnimationInterval(double dt) { animationInterval_ = dt; }
  double GetAnimationInterval() const { return animationInterval_; }
  void SetSyncronized(bool on);
  bool GetSyncronized() const { return syncronized_; }
  void SetSyncronizedInterval(double dt) { syncronizedInterval_ = dt; }
  double GetSyncronizedInterval() const { return syncronizedInterval_; }
  void SetLooping(bool on);
  bool GetLooping() const { return looping_; }
  void SetAutoInitialStateManagement(bool on) { autoInitialState_ = on; }
  bool GetAutoInitialStateManagement() const { return autoInitialState_; }
  void SetInitialState();
  void RestoreInitialState();

  // Queries.
  bool AnimationRunning() const { return running_ && animation_; }
  bool SimulationAtBegin() const { return engine_.GetAtBegin(); }
  // Nothing but system events left in the engine (never at begin).
  bool SimulationAtEnd() const;
  // True when some robot-program executor of the tree holds a program and
  // `force` is set or the executor is not in action mode.
  bool WexProgramExecutionAvailable(bool force) const;

  rSimEngine* GetEngine() { return &engine_; }
  rSimWorld* GetWorld() const { return world_.get(); }
  rSimContainer* GetWorldContainer() const { return worldContainer_.get(); }
  bool IsRunning() const { return running_; }
  unsigned char GetStopState() const { return stopState_; }
  bool GetAutoHalted() const { return autoHalted_; }
  rTCmdEvent2<Kinetra*, bool>& GetRunStateEvent() { return runStateEvent_; }
  rTCmdEvent1<Kinetra*>& GetStepEvent() { return stepEvent_; }
  rTCmdEvent2<Kinetra*, bool>& GetLoopingEvent() { return loopingEvent_; }

  // The system events, for hosts and tests that look at the queue.
  rSimBaseEvent* GetEndEvent() { return &endEvent_; }
  rSimBaseEvent* GetAnimationEvent() { return &animationEvent_; }
  rSimBaseEvent* GetHaltEvent() { return &haltEvent_; }
  rSimBaseEvent* GetSyncronizedEvent() { return &syncronizedEvent_; }
  const rTQTable<rSimResource*>& GetDestroyedStaticComponents() const { return destroyedStatic_; }

private:
  // The number of system events now queued.
  int ScheduledSystemEvents() const;
  // Stops the run at the halt or end event reached by Simulate.
  void StopAt(unsigned char state);
  // Halts the run after a fault the engine reported (stop state 2).
  void HaltOnFault();

  rSimEngine engine_;
  std::unique_ptr<rSimWorld> world_;
  bool running_ = false;
  unsigned char stopState_ = StopNone;
  bool looping_ = false;
  bool autoHalted_ = false;
  bool animateNowPending_ = false;
  rSimBaseEvent endEvent_;
  rSimBaseEvent animationEvent_;
  rSimBaseEvent haltEvent_;
  bool animation_ = true;
  double animationInterval_ = 1.0;
  bool syncronized_ = false;
  double syncronizedInterval_ = 0.01;
  rSimBaseEvent syncronizedEvent_;
  rTCmdEvent2<Kinetra*, bool> runStateEvent_;
  rTCmdEvent1<Kinetra*> stepEvent_;
  rTCmdEvent2<Kinetra*, bool> loopingEvent_;
  std::unique_ptr<rSimContainer> worldContainer_;
  bool autoInitialState_ = true;
  rTQTable<rSimResource*> destroyedStatic_;
  // Held from the run's start (the tree opened) to its Reset: what the run
  // builds (fills, copies, drawn buckets) shares one memory budget.
  std::unique_ptr<rBuildBudget::Scope> runBudget_;
};
