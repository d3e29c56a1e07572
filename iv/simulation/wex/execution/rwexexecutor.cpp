#include "simulation/wex/execution/rwexexecutor.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "foundation/ruri.h"
#include "foundation/rxmltree.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "scene/rsaveable.h"
#include "scene/rvariablespace.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/engine/rsimwait.h"
#include "simulation/functionality/rsimsignal.h"
#include "simulation/functionality/rsimsignalmap.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/kinetra.h"
#include "simulation/mechanism/rjointset.h"
#include "simulation/mechanism/rmotioninterpolator.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/wex/language/rwexexpressionstatements.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexstatement.h"

namespace {

// Sets the variable between the batch brackets of the component's variable
// space, so listeners see one change.
void SetInBatch(rTVariable<rUri>& variable, const rUri& uri, rSimResource* component) {
  rVariableSpace* space = component ? component->GetVariableSpace() : nullptr;
  if (space) space->BatchBegin();
  variable.SetValue(uri);
  if (space) space->BatchEnd();
}

// Written when the variable names a behaviour, also one not yet bound:
// an executor read and written again before it is finalized keeps its
// references.
void WriteRef(rStream* s, const char* key, rPointerVariable& v) {
  if (!v.GetRawTarget() && !v.IsPending()) return;
  *s << key << " ";
  v.WriteValue(s);
  *s << "\n";
}

int CountSeparators(const rString& text) {
  int n = 0;
  for (const char* p = std::strstr(text.c_str(), "::"); p; p = std::strstr(p + 2, "::")) ++n;
  return n;
}

}  // namespace

// --- construction ----------------------------------------------------------

rWexExecutor::rWexExecutor()
    : programVar_("Program"),
      actionMode_("ActionMode"),
      looping_("Looping"),
      inVar_("DigitalMapIn", &inMap_, nullptr),
      outVar_("DigitalMapOut", &outMap_, nullptr),
      controller_(nullptr, this, &rWexExecutor::ControllerDeleted),
      controllerVar_("Controller", &controllerRef_, nullptr) {
  AddVariables();
  SetFlags(FlagOn);
  looping_.SetValue(false);
  actionMode_.SetValue(false);
}

rWexExecutor::rWexExecutor(const rWexExecutor& o)
    : rWexPublisher(o),
      rWexRuntime(),
      programVar_("Program"),
      actionMode_("ActionMode"),
      looping_("Looping"),
      inVar_("DigitalMapIn", &inMap_, nullptr),
      outVar_("DigitalMapOut", &outMap_, nullptr),
      controller_(nullptr, this, &rWexExecutor::ControllerDeleted),
      controllerVar_("Controller", &controllerRef_, nullptr) {
  AddVariables();
  programVar_.SetValue(o.programVar_.GetValue());
  actionMode_.SetValue(o.actionMode_.GetValue());
  looping_.SetValue(o.looping_.GetValue());
  auto& src = const_cast<rWexExecutor&>(o);
  controllerVar_.CopyFromPtrVar(&src.controllerVar_);
  inVar_.CopyFromPtrVar(&src.inVar_);
  outVar_.CopyFromPtrVar(&src.outVar_);
  // The copy owns a program of its own. It goes through the stored form: a
  // copy has no controller yet, and taught positions can only be cloned
  // for a controller, while read positions wait unbound until they have
  // one. Finalize binds the copy to the copy's controller.
  if (o.program_) {
    std::unique_ptr<rXMLTree::Element> element(o.program_->Serialize());
    try {
      program_ = new rWexProgram(element.get(), this);
      programFromCopy_ = true;
    } catch (const rException& e) {
      GetMessageContext()->AddError(rString(rxlt("Could not copy the robot program: %1", e.GetError().c_str())));
      program_ = nullptr;
    }
  }
}

rWexExecutor::~rWexExecutor() {
  deleting_ = true;
  destroyEvent_.Signal(this);
  Close(nullptr);
  delete program_;
  program_ = nullptr;
  ClearPoints();
  client_.DisconnectAll();
}

void rWexExecutor::AddVariables() {
  step_.SetHolder(this);
  programVar_.SetFlags((programVar_.GetFlags() | 128u) & ~4u);
  actionMode_.SetFlags(actionMode_.GetFlags() | 56u);
  controllerVar_.SetFlags(controllerVar_.GetFlags() | 520u);
  AddVariable(&programVar_);
  AddVariable(&looping_);
  AddVariable(&actionMode_);
  AddVariable(&controllerVar_);
  AddVariable(&inVar_);
  AddVariable(&outVar_);
  for (rPointerVariable* p : {static_cast<rPointerVariable*>(&controllerVar_), static_cast<rPointerVariable*>(&inVar_),
                              static_cast<rPointerVariable*>(&outVar_)})
    p->SetSourceResolver(GetFunctionalityResolver());
}

rFunctionality* rWexExecutor::Clone() { return new rWexExecutor(*this); }

// --- program ownership ------------------------------------------------------

rWexProgram* rWexExecutor::NewProgram(const char* name) {
  DeleteProgram();
  program_ = new rWexProgram(this);
  if (name) program_->programName = rStoreString(name);
  PublishNotification(this);
  return program_;
}

void rWexExecutor::DeleteProgram() {
  // Nothing may go on pointing into the program's routines.
  routine_ = nullptr;
  routines_.Pop(routines_.Count());
  indices_.Pop(indices_.Count());
  waitStatement_ = nullptr;
  entries_.clear();
  delete program_;
  program_ = nullptr;
  if (!deleting_) PublishNotification(this);
}

void rWexExecutor::SetProgram(rWexProgram* program, const char* uri) {
  // The executor owns its program: the one held before goes, so that it
  // neither leaks nor is referred to any more.
  if (program != program_) {
    rWexProgram* old = program_;
    program_ = nullptr;
    ResetExecution(nullptr);
    delete old;
    program_ = program;
  }
  SetProgramUri(uri);
  PublishNotification(this);
}

void rWexExecutor::SetProgramUri(const char* uri) {
  if (!uri || !*uri) return;
  SetInBatch(programVar_, rUri(uri), GetResource());
}

rString rWexExecutor::GetProgramUri() const { return programVar_.GetValue().GetString(); }

bool rWexExecutor::WriteProgram(rStream* stream) {
  if (!program_ || !stream) return false;
  SetInBatch(programVar_, stream->GetUri(), GetResource());
  return program_->SaveToStream(stream) && stream->Assert();
}

bool rWexExecutor::ReadProgram(rStream* stream) {
  DeleteProgram();
  if (stream) SetInBatch(programVar_, stream->GetUri(), GetResource());
  program_ = rWexProgram::ReadDocument(stream, this);
  ResetExecution(nullptr);
  if (program_) PublishNotification(this);
  return program_ != nullptr;
}

// --- token form ------------------------------------------------------------

bool rWexExecutor::WriteContent(rStream* s) {
  if (!rWexPublisher::WriteContent(s)) return false;
  *s << "Program ";
  rPersistantUri(programVar_.GetValue()).Write(s, program_);
  *s << "\n";
  WriteRef(s, "Controller", controllerVar_);
  *s << (looping_.GetValue() ? "Looping 1\n" : "Looping 0\n");
  *s << (actionMode_.GetValue() ? "ActionMode 1\n" : "ActionMode 0\n");
  WriteRef(s, "SignalMapBoolIn", inVar_);
  WriteRef(s, "SignalMapBoolOut", outVar_);
  return s->Assert();
}

bool rWexExecutor::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("Program:Controller:InSignals:OutSignals:Looping:ActionMode:SignalMapBoolIn:SignalMapBoolOut",
                       ':')) {
    case 1: {
      rPersistantUri uri;
      if (uri.Read(s)) {
        if (GetResource())
          SetInBatch(programVar_, uri.GetUri(), GetResource());
        else
          programVar_.SetValue(uri.GetUri());
      }
      return s->Assert();
    }
    case 2: controllerVar_.ReadValue(s); return s->Assert();
    case 3:
    case 4: {
      const bool in = key == "InSignals";
      auto* map = new rTSimSignalMap<bool>();
      map->SetName(in ? "InSignalMap" : "OutSignalMap");
      if (rSimNode* node = GetNode()) node->AddFunctionality(map);
      (in ? inVar_ : outVar_).Set(map);
      // The older form is the fields block of a signal map under another key.
      rString fields("Fields");
      return map->ReadToken(s, fields) && s->Assert();
    }
    case 5:
    case 6: {
      long long value = 0;
      *s >> value;
      (key == "Looping" ? looping_ : actionMode_).SetValue(value != 0);
      return s->Assert();
    }
    case 7: return inVar_.ReadValue(s);
    case 8: return outVar_.ReadValue(s);
    default: return rWexPublisher::ReadToken(s, key);
  }
}

// --- life cycle --------------------------------------------------------------

void rWexExecutor::Resolve() {
  rWexPublisher::Resolve();
  for (rPointerVariable* p : {static_cast<rPointerVariable*>(&controllerVar_), static_cast<rPointerVariable*>(&inVar_),
                              static_cast<rPointerVariable*>(&outVar_)}) {
    p->SetSourceResolver(GetFunctionalityResolver());
    p->Validate();
  }
}

void rWexExecutor::ListenTo(rTSimSignalMap<bool>* map) {
  if (!map) return;
  auto* listeners = map->GetListeners();
  if (listeners->Find(this) >= 0) return;
  listeners->Add(this);
  for (int f = 0; f < map->GetFieldCount(); ++f) {
    rSimSignal* signal = map->GetFieldSignal(f)->Get();
    if (!rASSERT(signal)) continue;
    if (signal->ChangeSignal(this, map)) continue;
    // A signal that did not name the executor still has to reach the map,
    // or a wait on its port could never end.
    bool heard = false;
    for (int i = 0; i < signal->ListenerCount(); ++i)
      if (signal->GetListener(i) == map) heard = true;
    if (!heard) signal->AddSignalListener(map);
  }
}

void rWexExecutor::Finalize() {
  if (rSimController* c = controllerVar_.Get()) SetController(c);
  if (program_) {
    // A copy's program (read before the controller was known) is made
    // again for the controller, so its positions follow the controller's
    // point.
    if (programFromCopy_ && GetController()) {
      programFromCopy_ = false;
      rWexProgram* copy = new rWexProgram(*program_, this);
      delete program_;
      program_ = copy;
    }
  } else if (programVar_.GetValue().GetParseState() != rUri::Empty) {
    program_ = rWexProgram::ReadFile(programVar_.GetValue(), this);
  }
  // The positions show in the view as soon as the robot is known, not
  // only once the program first runs.
  if (program_) program_->BindPositions();
  ResetExecution(nullptr);
  ListenTo(inVar_.Get());
  ListenTo(outVar_.Get());
  rWexPublisher::Finalize();
}

void rWexExecutor::Configure(rSimEngine*) {
  // Setting "Program" makes the component configure its behaviours again,
  // this one included: once is enough.
  if (configuring_) return;
  configuring_ = true;
  SetProgramUri(GetProgramUri().c_str());
  configuring_ = false;
}

void rWexExecutor::Open(rSimEngine* engine) {
  rWexPublisher::Open(engine);
  // An executor outside a component has nothing to drive; one that holds a
  // program there is a fault of whoever placed it.
  if (!GetResource()) {
    rASSERT(!program_);
    return;
  }
  step_.SetHolder(this);
  step_.SetPart(GetResource());
  step_.SetEngine(engine);
  ResetExecution(nullptr);
  entries_.clear();
  warnedWaits_.clear();
  halted_ = false;
  stepTime_ = -1.0;
  stepsAtTime_ = 0;
  waitRoute_ = rString();
  if (program_ && !actionMode_.GetValue() && engine) {
    step_.SetTime(0.0);
    step_.Schedule(rSimEvent::Processing, 0.0);
    lastRestart_ = 0.0;
  }
  if (rTSimSignalMap<bool>* out = outVar_.Get()) {
    for (int f = 0; f < out->GetFieldCount(); ++f)
      if (auto* signal = dynamic_cast<rTSimSignal<bool>*>(out->GetFieldSignal(f)->Get())) signal->SetValue(false);
  }
  if (EnsurePoints()) current_->ReadFromController();
}

void rWexExecutor::Close(rSimEngine* engine) {
  rWexPublisher::Close(engine);
  if (step_.IsScheduled() && step_.GetEngine()) step_.GetEngine()->RemoveEvent(&step_);
  EndBatch();
  entries_.clear();
}

void rWexExecutor::Halt(rSimEngine*) { halted_ = true; }

void rWexExecutor::Continue(rSimEngine*) { halted_ = false; }

// --- controller and points ------------------------------------------------

rSimController* rWexExecutor::GetController() const { return controller_.Get(); }

void rWexExecutor::SetController(rSimController* controller) {
  client_.DisconnectAll();
  ClearPoints();
  controller_ = controller;
  if (controller) Connect(controller->GetPointEvent(), this, &rWexExecutor::ControllerPointReset, &client_);
}

int rWexExecutor::ControllerPointReset(rSimController*, bool valid) {
  if (!valid) ClearPoints();
  return 0;
}

int rWexExecutor::ControllerDeleted(rSmartPtrTarget*, ControllerPtr*) {
  ClearPoints();
  client_.DisconnectAll();
  return 0;
}

void rWexExecutor::ClearPoints() {
  delete current_;
  current_ = nullptr;
  delete start_;
  start_ = nullptr;
  entries_.clear();
  EndBatch();
}

bool rWexExecutor::EnsurePoints() {
  if (current_) return true;
  rSimController* controller = GetController();
  if (!controller) return false;
  current_ = controller->CreatePoint();
  start_ = controller->CreatePoint();
  if (!current_ || !start_) {
    delete current_;
    delete start_;
    current_ = start_ = nullptr;
    return false;
  }
  return true;
}

void rWexExecutor::EndBatch() {
  batchActive_ = false;
  delete interpolator_;
  interpolator_ = nullptr;
}

// --- helpers ------------------------------------------------------------

double rWexExecutor::Now() const {
  rSimEngine* engine = step_.GetEngine();
  return engine ? engine->GetTime() : 0.0;
}

bool rWexExecutor::StepPending() const { return step_.IsScheduled() && step_.GetType() != rSimEvent::Idle; }

void rWexExecutor::QueueStep(double time) {
  if (!step_.GetEngine()) return;
  step_.SetHolder(this);
  step_.Schedule(rSimEvent::Processing, time);
}

void rWexExecutor::FireRoutine() { routineEvent_.Signal(routine_); }

void rWexExecutor::FireStatement(int index) { statementEvent_.Signal(index); }

rString rWexExecutor::ComponentName() const {
  rSimResource* component = GetResource();
  const char* name = component ? component->GetName() : nullptr;
  return rString(name ? name : "");
}

rString rWexExecutor::PortMessageWhere() const {
  const char* name = GetName();
  return rString(rxlt("at component '%1' ", ComponentName().c_str())) + rxlt("at functionality '%1' ", name ? name : "") +
         Format("at simtime %g ", Now());
}

void rWexExecutor::HaltSimulation() {
  rSimEngine* engine = step_.GetEngine();
  if (Kinetra* simulation = engine ? engine->GetSimulation() : nullptr) simulation->Halt();
}

void rWexExecutor::Abort(const rString& text) {
  GetMessageContext()->AddError(text);
  HaltSimulation();
  // The program stops where it is; the next run starts it afresh.
  routine_ = nullptr;
  routines_.Pop(routines_.Count());
  indices_.Pop(indices_.Count());
  state_ = ScheduleNone;
  EndBatch();
  entries_.clear();
}

rString rWexExecutor::FirstMarkerName(std::size_t from) const {
  for (std::size_t i = from; i < entries_.size(); ++i)
    if (auto* motion = dynamic_cast<rWexMotionStatement*>(entries_[i].drive)) return motion->GetMarker().GetName();
  return rString();
}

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
      if (actionMode_.GetValue()) PublishedActionCompleted();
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
    case ScheduleRemote: {
      // The completion of the awaited action ends the wait. Another signal
      // of the maps asks again and keeps waiting while the action runs:
      // going on would take the program past an action that is not done
      // (a robot leaving before its gripper has gripped). A route that
      // reaches no action has nothing to wait for; any signal ends it. The
      // question is asked without a fresh warning: the wait gave one.
      bool completed = false;
      rWexRouteTrace trace;
      if (!IsActionCompleted(waitRoute_.c_str(), completed, trace) || completed) {
        state_ = ScheduleContinue;
        QueueStep(Now());
      }
      return;
    }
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

// --- robot frames ---------------------------------------------------------

rSmartTarget* rWexExecutor::FindRobotFrame(bool tool, const char* name) const {
  auto* robot = dynamic_cast<rSimRobotController*>(GetController());
  if (!robot || !name || !*name) return nullptr;
  const int index = tool ? robot->GetToolIndexByName(name) : robot->GetBaseIndexByName(name);
  if (index < 0) return nullptr;
  return tool ? robot->Tools().Get(index) : robot->Bases().Get(index);
}

void rWexExecutor::PlaceRobotFrame(rSmartTarget* target, const rMatrix& position) {
  auto* frame = dynamic_cast<rSimBaseFrame*>(target);
  if (!frame) return;
  frame->MoveTo(position);
  frame->GetChangeEvent().Signal(frame, true);
}

// --- published actions -------------------------------------------------------

int rWexExecutor::GetPublishedActionCount(rWexRouteTrace& trace) {
  if (BeginRoute(trace)) return 0;
  int count = 0;
  if (NotFirstRoute(trace) && program_) count = program_->GetRoutineCount() + 1;
  count += CountListedActions(trace);
  EndRoute(trace);
  return count;
}

rString rWexExecutor::GetPublishedAction(int index, int& base, rWexRouteTrace& trace) {
  if (BeginRoute(trace)) return rString();
  if (NotFirstRoute(trace) && program_) {
    const int own = program_->GetRoutineCount() + 1;
    if (index >= base && index < base + own) {
      const int k = index - base;
      rString name = GetFullRouteName(trace) + (k == 0 ? rString("Main") : rString(program_->GetRoutine(k - 1)->name));
      EndRoute(trace);
      return name;
    }
    base += own;
  }
  rString name = FindListedAction(index, base, trace);
  EndRoute(trace);
  return name;
}

bool rWexExecutor::ExecutePublishedAction(const char* route, rWexRouteTrace& trace) {
  if (BeginRoute(trace)) return false;
  rString head, rest;
  bool result = false;
  if (ExtractRoutePoint(route, head, rest)) {
    if (rWexPublisher* p = FindListedPublisher(head)) result = p->ExecutePublishedAction(rest.c_str(), trace);
  } else if (program_ && route) {
    rWexRoutine* routine = rString(route) == "Main" ? program_->GetMainRoutine() : program_->GetRoutine(route);
    // The route reached the action: an executor out of action mode starts
    // nothing (and says so), but the route was no wrong one.
    if (routine) {
      ExecuteActionRoutine(routine);
      result = true;
    }
  }
  EndRoute(trace);
  return result;
}

bool rWexExecutor::IsActionCompleted(const char* route, bool& completed, rWexRouteTrace& trace) {
  if (BeginRoute(trace)) return false;
  rString head, rest;
  bool result = false;
  if (ExtractRoutePoint(route, head, rest)) {
    if (rWexPublisher* p = FindListedPublisher(head)) result = p->IsActionCompleted(rest.c_str(), completed, trace);
  } else if (program_ && route) {
    rWexRoutine* routine = rString(route) == "Main" ? program_->GetMainRoutine() : program_->GetRoutine(route);
    if (routine && !actionMode_.GetValue()) {
      // Nothing of it was started: there is nothing to wait for.
      completed = true;
      result = true;
    } else if (routine) {
      completed = IsCompleted();
      if (!completed) {
        if (rWexPublisher* origin = GetRoutePendingExecutor(trace)) AddWaitingOrigin(origin);
      }
      result = true;
    }
  }
  EndRoute(trace);
  return result;
}

rString rWexExecutor::FindPublishedStandardAction(const char* name) const {
  auto* self = const_cast<rWexExecutor*>(this);
  const rString suffix = rString("%") + (name ? name : "");
  const int count = self->rWexPublisherInterface::GetPublishedActionCount();
  rString best;
  int bestSeparators = -1;
  for (int i = 0; i < count; ++i) {
    const rString action = self->rWexPublisherInterface::GetPublishedAction(i);
    const char* found = std::strstr(action.c_str(), suffix.c_str());
    if (!found || int(std::strlen(found)) != suffix.Length()) continue;
    const int separators = CountSeparators(action);
    if (bestSeparators < 0 || separators < bestSeparators) {
      best = action;
      bestSeparators = separators;
    }
  }
  return best;
}
