#include "simulation/wex/execution/rwexexecutor.h"

#include <cstring>
#include <memory>

#include "foundation/rassert.h"
#include "foundation/rexception.h"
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
#include "simulation/functionality/rsimsignal.h"
#include "simulation/functionality/rsimsignalmap.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/kinetra.h"
#include "simulation/mechanism/rjointset.h"
#include "simulation/mechanism/rmotioninterpolator.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"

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
      controllerVar_("Controller", &controllerRef_, nullptr),
      lent_(nullptr, this, &rWexExecutor::LentProgramDeleted) {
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
      controllerVar_("Controller", &controllerRef_, nullptr),
      lent_(nullptr, this, &rWexExecutor::LentProgramDeleted) {
  AddVariables();
  programVar_.SetValue(o.programVar_.GetValue());
  actionMode_.SetValue(o.actionMode_.GetValue());
  looping_.SetValue(o.looping_.GetValue());
  auto& src = const_cast<rWexExecutor&>(o);
  controllerVar_.CopyFromPtrVar(&src.controllerVar_);
  inVar_.CopyFromPtrVar(&src.inVar_);
  outVar_.CopyFromPtrVar(&src.outVar_);
  // The copy holds the source's program until Finalize, on the copy's
  // component, copies it for the copy: made here, away from any component,
  // its expressions would find none of the component's variables. The
  // program's stored form is kept beside the pointer, so that a copy whose
  // source's program goes first (a cut whose original is deleted before
  // the paste) still has it to copy.
  if (o.program_ || o.lentForm_) {
    lending_ = true;
    program_ = o.program_;
    lent_ = o.program_;
    try {
      if (o.program_) lentForm_.reset(o.program_->Serialize());
      else lentForm_.reset(o.lentForm_->Clone());
    } catch (const rException& e) {
      GetMessageContext()->AddError(rString(rxlt("Could not copy the robot program: %1", e.GetError().c_str())));
    }
  }
}

rWexExecutor::~rWexExecutor() {
  deleting_ = true;
  destroyEvent_.Signal(this);
  Close(nullptr);
  DropProgram();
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

void rWexExecutor::ForgetRoutines() {
  routine_ = nullptr;
  routines_.Pop(routines_.Count());
  indices_.Pop(indices_.Count());
  waitStatement_ = nullptr;
  entries_.clear();
}

void rWexExecutor::DropProgram() {
  rWexProgram* program = program_;
  const bool owned = !lending_;
  program_ = nullptr;
  lending_ = false;
  lent_ = nullptr;
  lentForm_.reset();
  if (owned) delete program;
}

int rWexExecutor::LentProgramDeleted(rSmartPtrTarget*, ProgramPtr*) {
  // The copy makes its program from the stored form at Finalize.
  if (lending_ && program_) {
    ForgetRoutines();
    program_ = nullptr;
  }
  return 0;
}

void rWexExecutor::DeleteProgram() {
  ForgetRoutines();
  DropProgram();
  if (!deleting_) PublishNotification(this);
}

void rWexExecutor::SetProgram(rWexProgram* program, const char* uri) {
  // The executor owns its program: the one held before goes, so that it
  // neither leaks nor is referred to any more.
  if (program != program_) {
    ForgetRoutines();
    DropProgram();
    ResetExecution(nullptr);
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

bool rWexExecutor::IsRoutineActive(const rWexRoutine* routine) {
  if (!routine) return false;
  if (routine_ == routine) return true;
  for (int i = 0; i < routines_.Count(); ++i)
    if (routines_[i] == routine) return true;
  return false;
}

bool rWexExecutor::IsStatementActive(rWexStatement* statement) {
  if (!statement) return false;
  if (statement == executing_ || statement == waitStatement_.Get()) return true;
  for (const PointEntry& entry : entries_)
    if (entry.drive == statement || entry.frame == statement) return true;
  if (batchActive_ && interpolator_)
    if (auto* drive = dynamic_cast<rWexDriveStatement*>(statement))
      for (int i = 0; i < interpolator_->EntryCount(); ++i)
        if (interpolator_->GetEntry(i).point == drive->GetTarget()) return true;
  // The positions the program goes on from follow an edit of their sequence
  // (StatementsShifted), so a statement it has done with may go.
  return false;
}

void rWexExecutor::StatementsShifted(const rWexRoutine* routine, int index, int delta) {
  if (!routine) return;
  const auto follow = [&](const rWexRoutine* at, int& position) {
    if (at != routine) return;
    if (delta > 0 ? index <= position : index < position) position += delta;
  };
  follow(routine_, index_);
  for (int i = 0; i < routines_.Count(); ++i) follow(routines_[i], indices_[i]);
}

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
    // A signal that names the executor among its listeners reaches it
    // through the map from now on; one that does not is not heard.
    signal->ChangeSignal(this, map);
  }
}

void rWexExecutor::Finalize() {
  if (rSimController* c = controllerVar_.Get()) SetController(c);
  if (lending_) {
    // A copy's program, on the copy's component now, becomes a copy of its
    // own, with or without a controller.
    rWexProgram* source = program_;
    std::unique_ptr<rXMLTree::Element> form(std::move(lentForm_));
    lending_ = false;
    lent_ = nullptr;
    program_ = nullptr;
    try {
      if (source && GetController()) {
        program_ = new rWexProgram(*source, this);
      } else {
        // Positions are copied statement by statement only for a controller
        // (without one they would be left out): the stored form keeps them
        // all, to be bound once the controller is known.
        if (source) form.reset(source->Serialize());
        if (form) program_ = new rWexProgram(form.get(), this);
      }
    } catch (const rException& e) {
      GetMessageContext()->AddError(rString(rxlt("Could not copy the robot program: %1", e.GetError().c_str())));
      program_ = nullptr;
    }
  }
  if (!program_ && programVar_.GetValue().GetParseState() != rUri::Empty) {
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
  // An executor runs on its component: opened outside one, it is a fault of
  // whoever opened it.
  if (!rASSERT(GetResource())) return;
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
    if (routine) {
      // The executor as a whole: one out of action mode that still runs its
      // own program is not done, and wakes its waiters when its main
      // routine ends.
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
