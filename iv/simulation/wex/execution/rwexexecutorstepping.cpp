// The executor's stepping: one statement per step, motions batched into one
// interpolated movement, the schedule operations that statements call to go
// on, and the signal notifications that end a wait.
#include "simulation/wex/execution/rwexexecutor.h"

#include <cmath>
#include <cstddef>

#include "foundation/rassert.h"
#include "foundation/rexception.h"
#include "foundation/rstring.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/engine/rsimwait.h"
#include "simulation/functionality/rsimevent.h"
#include "simulation/functionality/rsimsignal.h"
#include "simulation/functionality/rsimsignalmap.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/mechanism/rjointset.h"
#include "simulation/mechanism/rmotioninterpolator.h"
#include "simulation/wex/language/rwexexpressionstatements.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexstatement.h"
#include "simulation/wex/publisher/rwexpublisher.h"

// --- stepping -------------------------------------------------------------

namespace {
// Names the statement being executed for as long as its Execute runs, also
// when it throws.
struct Executing {
  Executing(rWexStatement*& slot, rWexStatement* statement) : slot_(slot), outer_(slot) { slot_ = statement; }
  ~Executing() { slot_ = outer_; }
  rWexStatement*& slot_;
  rWexStatement* outer_;
};
}  // namespace

void rWexExecutor::ResetExecution(rWexRoutine* routine) {
  state_ = ScheduleContinue;
  index_ = 0;
  routines_.Pop(routines_.Count());
  indices_.Pop(indices_.Count());
  waitStatement_ = nullptr;
  if (!program_) {
    routine_ = nullptr;
    return;
  }
  routine_ = routine ? routine : program_->GetMainRoutine();
  FireRoutine();
  FireStatement(0);
}

namespace {
// "robot program statement N of routine 'R'" for the statement a step ran:
// the index has moved past it by then (a motion's target is read before).
rString StatementWhere(const rWexRoutine* routine, int index) { return rWexStatementWhere(routine, index); }
}  // namespace

double rWexExecutor::ProcessEvent(rSimEvent* event, rSimEvent::Type* type) {
  // What a statement throws is reported by the engine, which halts the run;
  // the statement is only known here, so it is named here.
  try {
    return ExecuteOneStep(type, event ? event->GetTime() : Now());
  } catch (const rAssertFailure&) {
    throw;
  } catch (const rException& e) {
    throw rMessage(StatementWhere(routine_, index_) + ": " + e.GetError());
  }
}

double rWexExecutor::ExecuteOneStep(rSimEvent::Type* type, double time) {
  rSimEvent::Type scratch = rSimEvent::Idle;
  if (!type) type = &scratch;
  *type = rSimEvent::Idle;
  if (!program_ || !routine_) return 0.0;

  // A program that steps for ever without simulated time passing (a
  // routine calling itself, a repeating call of an empty routine) would
  // freeze the simulation.
  if (time != stepTime_) {
    stepTime_ = time;
    stepsAtTime_ = 0;
  }
  if (++stepsAtTime_ > kMaxStepsPerInstant) {
    Abort(rString(rxlt("%1: the robot program ran %2 steps without simulated time passing and was stopped",
                       ComponentName().c_str(), Format("%d", kMaxStepsPerInstant).c_str())));
    return 0.0;
  }

  if (batchActive_ && !entries_.empty()) return BatchPointStep(type, time);
  EndBatch();

  // Leave the routines that have ended.
  bool popped = false;
  while (index_ >= routine_->GetStatementCount()) {
    if (routines_.IsEmpty()) {
      if (looping_.GetValue() && !actionMode_.GetValue()) {
        ResetExecution(nullptr);
        // A pass that took no simulated time is not repeated at the same
        // instant: the program runs once and stops.
        if (time > lastRestart_) {
          *type = rSimEvent::Processing;
          lastRestart_ = time;
        }
        state_ = ScheduleContinue;
        return 0.0;
      }
      state_ = ScheduleContinue;
      routine_ = nullptr;
      index_ = 0;
      *type = rSimEvent::Idle;
      // Whoever waits on this executor goes on, in action mode or not: out
      // of action mode a waiter awaits the executor as a whole, and nothing
      // else would resume it.
      PublishedActionCompleted();
      AutoHalt(false);
      return 0.0;
    }
    routine_ = routines_.Top();
    index_ = indices_.Top();
    routines_.Pop();
    indices_.Pop();
    popped = true;
  }
  if (popped) {
    FireRoutine();
    if (index_ < routine_->GetStatementCount()) FireStatement(index_);
  }

  state_ = ScheduleNone;
  rWexStatement* statement = routine_->GetStatement(index_);
  if (dynamic_cast<rWexDriveStatement*>(statement)) {
    if (!GetController()) {
      ++index_;
      GetMessageContext()->AddMessage(rString(rxlt("Can't execute motion statements without controller.")));
      *type = rSimEvent::Processing;
      return 0.0;
    }
    return BuildBatch(type, time);
  }
  if (dynamic_cast<rWexSimpleStatement*>(statement)) {
    ++index_;
    statement->Execute();
    *type = rSimEvent::Processing;
    return 0.0;
  }
  FireStatement(index_);
  ++index_;
  {
    Executing now(executing_, statement);
    statement->Execute();
  }
  switch (state_) {
    case ScheduleContinue: *type = rSimEvent::Processing; return 0.0;
    case ScheduleDelay: *type = rSimEvent::Processing; return scheduledTime_;
    default: *type = rSimEvent::Idle; return 0.0;
  }
}

double rWexExecutor::BuildBatch(rSimEvent::Type* type, double time) {
  rSimController* controller = GetController();
  entries_.clear();
  for (int i = index_; i < routine_->GetStatementCount(); ++i) {
    rWexStatement* statement = routine_->GetStatement(i);
    if (auto* drive = dynamic_cast<rWexDriveStatement*>(statement)) {
      rJointSet* target = drive->GetTarget();
      rMotionInterpolator::Creator* kind = target ? target->GetInterpolatorType() : nullptr;
      if (!target || !kind) break;
      if (!batchActive_) {
        if (!EnsurePoints()) break;
        interpolator_ = kind->Create(controller);
        if (!interpolator_) break;
        start_->ReadFromController();
        interpolator_->PushTail(start_, time);
        batchActive_ = true;
      } else if (!kind->IsInstance(interpolator_)) {
        // A change of motion type ends the batch.
        break;
      }
      target->InitCalcs();
      interpolator_->PushTail(target, time);
      if (!entries_.empty()) entries_.back().segmentFollows = true;
      PointEntry entry;
      entry.drive = drive;
      entries_.push_back(entry);
    } else if (auto* frame = dynamic_cast<rWexSimpleStatement*>(statement)) {
      if (entries_.empty() || entries_.back().frame) {
        PointEntry entry;
        entry.frame = frame;
        entries_.push_back(entry);
      } else {
        entries_.back().frame = frame;
      }
    } else {
      break;
    }
  }
  // Frame statements after the last motion run as ordinary steps.
  while (!entries_.empty() && !entries_.back().drive) entries_.pop_back();
  if (!entries_.empty()) entries_.back().frame = nullptr;
  if (!batchActive_ || entries_.empty()) {
    // No motion could be prepared (a target without interpolator type):
    // skip the statement rather than stepping on it for ever.
    EndBatch();
    entries_.clear();
    ++index_;
    *type = rSimEvent::Processing;
    return 0.0;
  }

  double delay = 0.0;
  try {
    interpolator_->Initialize(current_);
    delay = interpolator_->GetCycleTime();
  } catch (const rMotionInterpolator::UnreachableException&) {
    HaltSimulation();
    GetMessageContext()->AddError(rString(rxlt("%1: Point unreachable", FirstMarkerName(0).c_str())));
  } catch (const rMessage& m) {
    GetMessageContext()->AddMessage(rMessage(rString(rxlt("Error initializing interpolator")), m));
  } catch (const rException& e) {
    GetMessageContext()->AddMessage(rString(rxlt("Error initializing interpolator")) + ": " + e.GetError());
  }
  if (index_ < routine_->GetStatementCount()) FireStatement(index_);
  *type = rSimEvent::Processing;
  return delay;
}

double rWexExecutor::BatchPointStep(rSimEvent::Type* type, double time) {
  double delay = 0.0;
  PointEntry front = entries_.front();
  if (front.drive) ++index_;
  if (index_ < routine_->GetStatementCount()) FireStatement(index_);
  if (front.frame) {
    ++index_;
    front.frame->Execute();
  }
  if (front.segmentFollows && interpolator_ && interpolator_->PointsToGo() > 0) {
    try {
      bool done = false;
      interpolator_->Interpolate(current_, time, done);
      interpolator_->Advance(current_);
      if (interpolator_->EntryCount() > 0) interpolator_->GetEntry(0).point->WriteToController(true);
      delay = interpolator_->GetCycleTime();
    } catch (const rMotionInterpolator::UnreachableException&) {
      HaltSimulation();
      GetMessageContext()->AddError(
          rString(rxlt("%1: Point <%2> unreachable", ComponentName().c_str(), FirstMarkerName(1).c_str())));
    } catch (const rMessage& m) {
      GetMessageContext()->AddMessage(rMessage(rString(rxlt("Error initializing interpolator")), m));
    } catch (const rException& e) {
      GetMessageContext()->AddMessage(rString(rxlt("Error initializing interpolator")) + ": " + e.GetError());
    }
  }
  if (entries_.size() == 1 && interpolator_ && current_) {
    bool done = false;
    try {
      if (interpolator_->Interpolate(current_, time, done)) current_->WriteToController(true);
    } catch (const rException& e) {
      GetMessageContext()->AddMessage(rString(rxlt("Interpolation error")) + ": " + e.GetError());
    }
  }
  entries_.pop_front();
  *type = rSimEvent::Processing;
  return delay;
}

void rWexExecutor::Update(double time) {
  if (!batchActive_ || halted_ || !interpolator_ || !EnsurePoints()) return;
  try {
    bool done = false;
    if (!interpolator_->Interpolate(current_, time, done)) return;
    if (current_->MakeComplete()) {
      current_->WriteToController(false);
    } else {
      HaltSimulation();
      GetMessageContext()->AddError(rString(rxlt("%1: Motion out of reach", ComponentName().c_str())));
    }
  } catch (const rMessage& m) {
    GetMessageContext()->AddMessage(rMessage(rString(rxlt("Interpolation error")), m));
  } catch (const rException& e) {
    GetMessageContext()->AddMessage(rString(rxlt("Interpolation error")) + ": " + e.GetError());
  }
}

// --- schedule operations ----------------------------------------------------

void rWexExecutor::ScheduleNoOper() { state_ = ScheduleContinue; }

void rWexExecutor::ScheduleTime(double seconds) {
  // A delay of 0 or less is no wait; a tiny one is raised to the shortest
  // wait; NaN or infinity stops the program (the run is halted).
  if (std::isfinite(seconds) && seconds < 0.0) seconds = 0.0;
  const rString what(rxlt("Delay of %1", StatementWhere(routine_, index_).c_str()));
  const double wait = rCheckWait(this, what.c_str(), seconds, step_.GetEngine(), rWaitKind::Delay);
  if (wait < 0.0) {
    state_ = ScheduleNone;
    return;
  }
  state_ = ScheduleDelay;
  scheduledTime_ = wait;
}

void rWexExecutor::RepeatStatement() {
  if (index_ > 0) --index_;
}

void rWexExecutor::ScheduleSubRoutineCall(rWexRoutine* routine) {
  if (!routine) {
    state_ = ScheduleContinue;
    return;
  }
  if (routines_.Count() >= kMaxCallDepth) {
    Abort(rString(rxlt("%1: robot program calls nested deeper than %2 routines (at %3); the program was stopped",
                       ComponentName().c_str(), Format("%d", kMaxCallDepth).c_str(), routine->name.c_str())));
    return;
  }
  state_ = ScheduleContinue;
  routines_.Push(routine_);
  indices_.Push(index_);
  routine_ = routine;
  index_ = 0;
  FireRoutine();
  FireStatement(0);
}

void rWexExecutor::ScheduleWaitInput(int port, bool value, double) {
  rTSimSignalMap<bool>* in = inVar_.Get();
  if (!in) {
    // Nothing could ever end this wait: the program goes on, and the user
    // hears of it once per statement and run, not at every loop pass.
    WarnWaitWithoutInputs(port);
    state_ = ScheduleContinue;
    return;
  }
  if (port >= 0 && port < in->GetPortCount()) {
    state_ = ScheduleInput;
    waitPort_ = port;
    waitValue_ = value ? 1 : 0;
    return;
  }
  // This program cannot go on past this wait: it stops at the faulty
  // statement, and the user sees why. The rest of the cell runs on.
  GetMessageContext()->AddError(
      rString(rxlt("Waiting signal input at undefined port %1 (port out of signal map range or unconnected) ",
                   Format("%d", port).c_str())) +
      PortMessageWhere());
  state_ = ScheduleNone;
}

bool rWexExecutor::Warned(rWexStatement* statement) {
  if (!statement) return false;
  for (const auto& warned : warnedWaits_)
    if (warned.Get() == statement) return true;
  warnedWaits_.emplace_back(statement);
  return false;
}

void rWexExecutor::WarnWaitWithoutInputs(int port) {
  rWexStatement* statement = executing_;
  if (Warned(statement)) return;
  rWexRoutine* routine = statement ? statement->GetRoutine() : nullptr;
  const int index = routine ? routine->GetIndex(statement) : -1;
  const char* routineName = routine && !routine->name.IsEmpty() ? routine->name.c_str() : "Main";
  GetMessageContext()->AddWarning(
      rString(rxlt("Wait for input port %1 skipped: the executor has no input signal map (program '%2', routine "
                   "'%3', statement %4) ",
                   Format("%d", port).c_str(), program_ ? program_->programName.c_str() : "", routineName,
                   index >= 0 ? Format("%d", index + 1).c_str() : "?")) +
      PortMessageWhere());
}

void rWexExecutor::SignalOutput(int port, bool value) {
  rTSimSignalMap<bool>* out = outVar_.Get();
  if (!out) {
    state_ = ScheduleContinue;
    return;
  }
  if (port >= 0 && port < out->GetPortCount()) {
    rString error;
    if (auto* signal = dynamic_cast<rTSimSignal<bool>*>(out->GetPortSignal(port, error))) {
      signal->SetValue(value);
      signal->ScheduleTrigger();
    }
    return;
  }
  GetMessageContext()->AddDebug(
      rString(rxlt("Setting signal output for undefined port %1 (port out of signal map range or unconnected) ",
                   Format("%d", port).c_str())) +
      PortMessageWhere());
}

bool rWexExecutor::GetInputValue(int port) const {
  rTSimSignalMap<bool>* in = const_cast<MapVariable&>(inVar_).Get();
  if (!in || port < 0 || port >= in->GetPortCount()) return false;
  rString error;
  auto* signal = dynamic_cast<rTSimSignal<bool>*>(in->GetPortSignal(port, error));
  return signal && signal->GetValue();
}

void rWexExecutor::ScheduleWaitCondition(rWexStatement* statement, double timeout) {
  auto* expression = dynamic_cast<rWexExpressionStatement*>(statement);
  if (expression && !expression->HasTree() && timeout <= 0.0 && !Warned(statement)) {
    // A condition that cannot be evaluated is never true: without a
    // time-out the program waits here for ever. It waits, as any wait
    // does, but not without a word (once per statement and run).
    GetMessageContext()->AddError(
        rString(rxlt("%1: the wait condition '%2' cannot be evaluated and has no time-out; the program waits here",
                     ComponentName().c_str(), expression->GetExpression().c_str())));
  }
  state_ = ScheduleCondition;
  waitStatement_ = statement;
  scheduledTime_ = timeout;
  if (!StepPending() && timeout > 0.0) QueueStep(Now() + timeout);
}

void rWexExecutor::ScheduleRemoteActionCall(const char* route) {
  state_ = ScheduleContinue;
  rWexPublisherInterface::ExecutePublishedAction(route);
}

void rWexExecutor::ScheduleRemoteActionWait(const char* route) {
  state_ = ScheduleContinue;
  bool completed = false;
  // A route that reaches no action (the publisher has warned) has nothing
  // to report a completion: the program waits until the executor is next
  // signalled.
  if (rWexPublisherInterface::IsActionCompleted(route, completed) && completed) return;
  state_ = ScheduleRemote;
  waitRoute_ = route ? route : "";
}

void rWexExecutor::ExecuteImmediate(rWexStatement* statement) {
  if (!rASSERT(statement)) return;
  Executing now(executing_, statement);
  statement->Execute();
}

bool rWexExecutor::ExecuteActionRoutine(rWexRoutine* routine) {
  if (!program_) return false;
  if (!actionMode_.GetValue()) {
    GetMessageContext()->AddWarning(
        rString(rxlt("%1: the robot program is not in action mode; the routine %2 was not started",
                     ComponentName().c_str(), routine && !routine->name.IsEmpty() ? routine->name.c_str() : "Main")));
    return false;
  }
  ResetExecution(routine);
  if (!StepPending()) {
    QueueStep(Now());
    lastRestart_ = Now();
  }
  return true;
}

bool rWexExecutor::IsCompleted() const { return !StepPending() && state_ == ScheduleContinue; }

void rWexExecutor::ProcessSignal(rSimSignal* signal) {
  switch (state_) {
    case ScheduleInput: {
      rTSimSignalMap<bool>* in = inVar_.Get();
      if (!in || !signal) return;
      rString error;
      if (signal != in->GetPortSignal(waitPort_, error)) return;
      auto* typed = dynamic_cast<rTSimSignal<bool>*>(signal);
      if (typed && (typed->GetValue() ? 1 : 0) == waitValue_) QueueStep(Now());
      return;
    }
    case ScheduleRemote:
      // Any signal of the maps ends the wait, the awaited completion among
      // them.
      state_ = ScheduleContinue;
      QueueStep(Now());
      return;
    case ScheduleCondition: {
      if (rWexStatement* statement = waitStatement_.Get()) statement->Execute();
      if (state_ != ScheduleCondition) {
        if (step_.IsScheduled() && step_.GetEngine()) step_.GetEngine()->RemoveEvent(&step_);
        QueueStep(Now());
      }
      return;
    }
    default: return;
  }
}
