#pragma once
// rWexExecutor: the behaviour that owns one robot program and runs it on the
// joint controller of its component while the simulation runs.
//
// Stepping: the executor's own event steps through the program. Each step
// executes one statement, starts a batch of consecutive motions (one
// interpolator, one chain of steps, one step per reached point), or moves on
// to the next point of a running batch. A statement says how to continue
// through one schedule operation (rWexRuntime): at once, after a time, on an
// input, on a published action's completion or on a condition. Between
// steps, Update writes the interpolated joints to the controller.
//
// Parameters (token keys in brackets): "Program" (Program), "Looping"
// (Looping), "ActionMode" (ActionMode), "Controller" (Controller),
// "DigitalMapIn" (SignalMapBoolIn), "DigitalMapOut" (SignalMapBoolOut); the
// older keys InSignals and OutSignals are read, never written.
//
// Safety limits: more than kMaxStepsPerInstant steps without simulated time
// passing (a routine calling itself at one instant) would freeze the
// simulation, and a call stack beyond its memory budget (kMaxCallDepth
// levels: a routine calling itself once per timed cycle, without end) would
// take memory without bound; either posts an error, halts the simulation
// and stops the program.
//
// The executor owns its program. A copy holds its source's program (not
// owned) until Finalize, on the copy's component, makes a deep copy of it
// for the copy. GUI thread only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "foundation/rxmltree.h"
#include "rt/rtpointervariable.h"
#include "rt/rtsmartptr.h"
#include "rt/rtstack.h"
#include "rt/rtvariable.h"
#include "scene/rcmdevent.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/functionality/rsimevent.h"
#include "simulation/functionality/rsimsignalmap.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/wex/language/rwexruntime.h"
#include "simulation/wex/publisher/rwexpublisher.h"

class rJointSet;
class rMotionInterpolator;
class rSimSignal;
class rUri;
class rWexDriveStatement;
class rWexProgram;
class rWexRoutine;
class rWexSimpleStatement;
class rWexStatement;

class rWexExecutor : public rWexPublisher, public rWexRuntime {
public:
  using MapVariable = rTPointerVariable<rTSimSignalMap<bool>, rFunctionality>;
  using ControllerVariable = rTPointerVariable<rSimController, rFunctionality>;
  using ControllerPtr = rTSmartCallback<rSimController, rWexExecutor>;
  using ProgramPtr = rTSmartCallback<rWexProgram, rWexExecutor>;

  // How the last executed statement asked to continue.
  enum ScheduleState : std::uint8_t {
    ScheduleNone = 0,
    ScheduleContinue = 1,
    ScheduleDelay = 2,
    ScheduleInput = 3,
    ScheduleRemote = 4,
    ScheduleCondition = 5,
  };

  // One queued point of a running motion batch: the drive statement whose
  // target it is (null for a frame statement standing alone), the frame
  // statement run on arrival, and whether a further segment follows.
  struct PointEntry {
    rWexSimpleStatement* frame = nullptr;
    bool segmentFollows = false;
    rWexDriveStatement* drive = nullptr;
  };

  // The call stack's memory budget, in bytes, and the depth it allows: a
  // level holds the calling routine and its statement index.
  static constexpr std::size_t kCallStackBudget = std::size_t(64) << 20;
  static constexpr int kMaxCallDepth = int(kCallStackBudget / (sizeof(rWexRoutine*) + sizeof(int)));
  static constexpr int kMaxStepsPerInstant = 100000;

  rWexExecutor();
  // Parameters and references of o; a deep copy of o's program (one owner
  // each); nothing of o's run.
  rWexExecutor(const rWexExecutor& o);
  rWexExecutor& operator=(const rWexExecutor&) = delete;
  ~rWexExecutor() override;

  // --- rFunctionality ---
  const char* GetTypeName() const override { return "rWexExecutor"; }
  void Resolve() override;
  void Evaluate() override {}
  void Finalize() override;
  void Configure(rSimEngine* engine) override;
  void Open(rSimEngine* engine) override;
  void Halt(rSimEngine* engine) override;
  void Continue(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;
  void Turn(bool) override {}
  void ProcessSignal(rSimSignal* signal) override;
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* type) override;
  void Update(double time) override;
  rFunctionality* Clone() override;
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  // --- published actions ---
  int GetPublishedActionCount(rWexRouteTrace& trace) override;
  rString GetPublishedAction(int index, int& base, rWexRouteTrace& trace) override;
  bool ExecutePublishedAction(const char* route, rWexRouteTrace& trace) override;
  bool IsActionCompleted(const char* route, bool& completed, rWexRouteTrace& trace) override;
  // The reachable action whose name ends in "%" + name, with the fewest
  // "::" (the first of equals); empty when none.
  rString FindPublishedStandardAction(const char* name) const override;
  using rWexPublisher::ExecutePublishedAction;
  using rWexPublisher::GetPublishedAction;
  using rWexPublisher::GetPublishedActionCount;
  using rWexPublisher::IsActionCompleted;

  // --- the program ---
  rWexProgram* NewProgram(const char* name);
  void DeleteProgram();
  // Takes ownership of program (the one held before is deleted); a non-empty
  // uri becomes "Program".
  void SetProgram(rWexProgram* program, const char* uri);
  rWexProgram* GetProgram() const { return program_; }
  rWexProgram* GetCurrentProgram() const { return program_; }
  void SetProgramUri(const char* uri);
  rString GetProgramUri() const;
  // The program document; false without a program (nothing written).
  bool WriteProgram(rStream* stream);
  // Replaces the program by the document's; false when it holds none.
  bool ReadProgram(rStream* stream);

  bool GetActionMode() const { return actionMode_.GetValue(); }
  rTVariable<bool>* GetActionModeVariable() { return &actionMode_; }
  bool GetLooping() const { return looping_.GetValue(); }
  rTVariable<bool>* GetLoopingVariable() { return &looping_; }
  rTVariable<rUri>* GetProgramVariable() { return &programVar_; }
  ControllerVariable& ControllerVar() { return controllerVar_; }
  MapVariable& DigitalMapIn() { return inVar_; }
  MapVariable& DigitalMapOut() { return outVar_; }

  // --- controller and points ---
  rSimController* GetController() const override;
  // Null drops the controller.
  void SetController(rSimController* controller);
  int ControllerPointReset(rSimController* controller, bool valid);
  int ControllerDeleted(rSmartPtrTarget* dead, ControllerPtr* self);
  // The source's program that a copy holds was deleted before Finalize.
  int LentProgramDeleted(rSmartPtrTarget* dead, ProgramPtr* self);
  void ClearPoints();
  bool EnsurePoints();

  // --- events ---
  rTCmdEvent1<rWexRoutine*>& GetRoutineEvent() { return routineEvent_; }
  rTCmdEvent1<int>& GetStatementEvent() { return statementEvent_; }
  rTCmdEvent1<rWexExecutor*>& GetDestroyEvent() { return destroyEvent_; }

  // --- stepping ---
  double ExecuteOneStep(rSimEvent::Type* type, double time);
  // Back to the start of routine (the main routine for null).
  void ResetExecution(rWexRoutine* routine);
  // Runs routine as a published action (action mode only); false when it
  // cannot: no program, action mode off (a warning says so).
  bool ExecuteActionRoutine(rWexRoutine* routine);
  void ExecuteImmediate(rWexStatement* statement);
  // Not running and nothing pending: the program (or action) has ended.
  bool IsCompleted() const;

  // --- rWexRuntime ---
  rSimResource* GetResource() const override { return rFunctionality::GetResource(); }
  void ScheduleNoOper() override;
  void ScheduleTime(double seconds) override;
  void ScheduleWaitInput(int port, bool value, double timeout) override;
  void SignalOutput(int port, bool value) override;
  void ScheduleSubRoutineCall(rWexRoutine* routine) override;
  void RepeatStatement() override;
  void ScheduleWaitCondition(rWexStatement* statement, double timeout) override;
  void ScheduleRemoteActionCall(const char* route) override;
  void ScheduleRemoteActionWait(const char* route) override;
  void HaltSimulation() override;
  bool GetInputValue(int port) const override;
  rSmartTarget* FindRobotFrame(bool tool, const char* name) const override;
  void PlaceRobotFrame(rSmartTarget* frame, const rMatrix& position) override;
  // The statement the program runs next in routine, here and in every
  // caller it returns to, stays the same one: a statement put in at or
  // before it raises the position, one taken out before it lowers it.
  void StatementsShifted(const rWexRoutine* routine, int index, int delta) override;

  // --- state, for the programming window and tests ---
  rWexRoutine* GetCurrentRoutine() const { return routine_; }
  int GetStatementIndex() const { return index_; }
  int GetCallDepth() const { return routines_.Count(); }
  // Whether routine is the one running or one of the callers it returns
  // to: deleting such a routine would leave the executor on freed memory.
  bool IsRoutineActive(const rWexRoutine* routine);
  // Whether the executor holds statement: the one it runs or waits in, the
  // motions and frames of the batch under way (the interpolator holds
  // their targets). Deleting such a statement would leave it on freed
  // memory; the positions it goes on from follow an edit instead.
  bool IsStatementActive(rWexStatement* statement);
  ScheduleState GetScheduleState() const { return state_; }
  bool IsBatchActive() const { return batchActive_; }
  bool IsHalted() const { return halted_; }
  rSimEvent& GetStepEvent() { return step_; }
  int GetPointEntryCount() const { return int(entries_.size()); }
  rJointSet* GetCurrentPoint() const { return current_; }

private:
  // Nothing goes on pointing into the program's routines.
  void ForgetRoutines();
  // Drops the program: deleted when it is this executor's own, let go when
  // it is a source's that a copy holds.
  void DropProgram();
  void AddVariables();
  double Now() const;
  // The step event is queued for processing (an idle event on its way out
  // does not count).
  bool StepPending() const;
  void QueueStep(double time);
  void FireRoutine();
  void FireStatement(int index);
  rString ComponentName() const;
  // Where a message about a bad port stands: the component, this
  // behaviour and the simulation time.
  rString PortMessageWhere() const;
  // Posts text as an error, halts the simulation and stops the program.
  void Abort(const rString& text);
  double BuildBatch(rSimEvent::Type* type, double time);
  double BatchPointStep(rSimEvent::Type* type, double time);
  void EndBatch();
  rString FirstMarkerName(std::size_t from) const;
  void ListenTo(rTSimSignalMap<bool>* map);
  // A wait for an input without an input map is skipped: posts a warning
  // naming the program, the component and the statement being executed,
  // once per statement and run.
  void WarnWaitWithoutInputs(int port);
  // Whether the statement's wait was warned about in this run; notes it as
  // warned when it was not.
  bool Warned(rWexStatement* statement);
  void WaitOnRoute(const char* route);

  rSimEvent step_;
  rTVariable<rUri> programVar_;
  rWexProgram* program_ = nullptr;
  rTVariable<bool> actionMode_;
  rTVariable<bool> looping_;
  rWexRoutine* routine_ = nullptr;
  int index_ = 0;
  rTStack<rWexRoutine*> routines_;
  rTStack<int> indices_;
  double lastRestart_ = 0.0;
  rMotionInterpolator* interpolator_ = nullptr;
  rJointSet* current_ = nullptr;
  rJointSet* start_ = nullptr;
  bool batchActive_ = false;
  bool halted_ = false;
  std::deque<PointEntry> entries_;
  ScheduleState state_ = ScheduleContinue;
  double scheduledTime_ = 0.0;
  int waitPort_ = 0;
  int waitValue_ = 0;
  rTSmartPtr<rWexStatement> waitStatement_;
  // The statement whose Execute runs now (null between statements).
  rWexStatement* executing_ = nullptr;
  // The waits warned about in this run (cleared at Open): waits without
  // input map, and conditions that cannot be evaluated.
  std::vector<rTSmartPtr<rWexStatement>> warnedWaits_;
  rString waitRoute_;
  rTSmartPtr<rTSimSignalMap<bool>> inMap_;
  rTSmartPtr<rTSimSignalMap<bool>> outMap_;
  MapVariable inVar_;
  MapVariable outVar_;
  ControllerPtr controller_;
  rTSmartPtr<rSimController> controllerRef_;
  ControllerVariable controllerVar_;
  rTCmdEvent1<rWexRoutine*> routineEvent_;
  rTCmdEvent1<int> statementEvent_;
  rTCmdEvent1<rWexExecutor*> destroyEvent_;
  rEventClient client_;
  // Steps taken at stepTime_ (the per-instant budget).
  double stepTime_ = -1.0;
  int stepsAtTime_ = 0;
  bool deleting_ = false;
  bool configuring_ = false;
  // A copy's program until Finalize: the source's (lent_, not owned, null
  // once deleted) and its stored form when the copy was made, from which
  // Finalize makes the copy's own when the source's has gone by then.
  bool lending_ = false;
  ProgramPtr lent_;
  std::unique_ptr<rXMLTree::Element> lentForm_;
};
