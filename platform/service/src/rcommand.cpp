/*
 * Gives commands their default behaviour and the small state machine that a manager drives. A run
 * starts with BeginRun; the manager then calls TakeNextState and runs what it returns until it
 * gets null, while the states choose their successors through SetNextStateMethod. After that the
 * run ends, or waits for input if an event method is set and no end was requested. Undo, messages,
 * rendering and nested runs are forwarded to manager_, and without one they do nothing or report
 * failure.
 */
#include "service/rcommand.h"

#include "foundation/rassert.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "service/rwindowdata.h"

rWindowData::~rWindowData() = default;
rCommandMemento::~rCommandMemento() = default;

rCommand::rCommand(Type type) : type_(type) {}

rCommand::~rCommand() {
  // Forget may not touch knownBy_ while it is walked: take the list first.
  std::vector<rCommandManager*> managers;
  managers.swap(knownBy_);
  // Forget drops this command from the registry, the stack and the callback queue, and clears the
  // undo history if a step there refers to it.
  for (rCommandManager* m : managers) m->Forget(this);
}

void rCommand::Activate() {}
void rCommand::Deactivate() {}
rString rCommand::Explain() { return description_; }
bool rCommand::UndoInvalidate() { return false; }
bool rCommand::UndoSupported() { return false; }
// With null the manager records nothing, so overriding UndoSupported alone gives no undo step.
rCommandMemento* rCommand::CreateMemento() { return nullptr; }
int rCommand::Undo(rCommandMemento&) { return 0; }
bool rCommand::StateUndoSupported() { return false; }
bool rCommand::StateUndo() { return false; }
void rCommand::SetStateDescription(const rString& text) { stateDescription_ = text; }
rString rCommand::GetStateDescription() { return stateDescription_; }
void rCommand::Open() {}
void rCommand::Close() {}
void rCommand::SetCommandData(void* data) { data_ = data; }
void* rCommand::GetCommandData() { return data_; }
void rCommand::ActivateHandles() {}
void rCommand::DeactivateHandles() {}
bool rCommand::SupportsOverrideActivation() { return false; }

// The entry at index 0 is where each run begins, so the order of these calls matters. A null
// method is refused with -1.
int rCommand::AddStateEntry(const rString& selectionClass, const rString& name, StateMethod method) {
  if (!rASSERT(method)) return -1;
  states_.push_back(StateEntry{selectionClass, name, method});
  return int(states_.size()) - 1;
}

const rString& rCommand::GetStateName(int i) const {
  static const rString empty;
  return i >= 0 && i < int(states_.size()) ? states_[std::size_t(i)].name : empty;
}

const rString& rCommand::GetStateSelectionClass(int i) const {
  static const rString empty;
  return i >= 0 && i < int(states_.size()) ? states_[std::size_t(i)].selectionClass : empty;
}

void rCommand::SetNextStateMethod(StateMethod method) {
  if (method) {
    next_ = method;
    nextKind_ = Next::State;
    endRequested_ = false;
  } else {
    // Null differs from setting no successor: the requested end makes the manager finish the run
    // even when an event method is set.
    next_ = nullptr;
    nextKind_ = Next::End;
    endRequested_ = true;
  }
}

// Runs before Activate and Open, so either of them may still replace the first state.
void rCommand::BeginRun() {
  eventMethod_ = nullptr;
  enterMethod_ = nullptr;
  endRequested_ = false;
  if (states_.empty()) {
    next_ = nullptr;
    nextKind_ = Next::None;
  } else {
    next_ = states_.front().method;
    nextKind_ = Next::State;
  }
}

void rCommand::SetCallbackMethod(StateMethod method) {
  callback_ = method;
  if (manager_) manager_->NoteCallback(this);
}

void rCommand::CreateUndoStateNow() {
  // The memento becomes a step of its own, after a step holding whatever the run had gathered
  // before.
  if (manager_) manager_->AddMemento(this);
}

void rCommand::WorldChanged() {
  if (manager_) manager_->SetWorldModified();
}

void rCommand::FollowedUtilityChanged(rCommand*, NotificationType type) {
  if (!noWorldChange_ && (type & (DragChanged | TypedChanged))) WorldChanged();
}

int rCommand::GetRunType() const {
  if (manager_)
    for (int i = manager_->GetStackDepth() - 1; i >= 0; --i)
      if (manager_->GetStackCommand(i) == this) return manager_->GetStackType(i);
  // Reached when the command is not on the stack.
  return -1;
}

int rCommand::GetRunGroup() const {
  if (manager_)
    for (int i = manager_->GetStackDepth() - 1; i >= 0; --i)
      if (manager_->GetStackCommand(i) == this) return manager_->GetStackGroup(i);
  return -1;
}

rCommand::StateMethod rCommand::TakeNextState() {
  if (nextKind_ != Next::State) return nullptr;
  StateMethod m = next_;
  // Cleared before the state runs, so each choice is used once: if A sets B and B sets nothing,
  // successive calls return A, B, null.
  next_ = nullptr;
  nextKind_ = Next::None;
  endRequested_ = false;
  return m;
}

int rCommand::Indent() const {
  if (!manager_) return 0;
  for (int i = 0; i < manager_->GetStackDepth(); ++i)
    if (manager_->GetStackCommand(i) == this) return i;
  return 0;
}

bool rCommand::Execute(rCommand* cmd) {
  if (!manager_) {
    return false;
  }
  return manager_->Execute(cmd, 0, nullptr);
}

bool rCommand::Execute(const char* name, rEventParam* param) {
  if (!manager_) {
    // The caller has handed param over, so it must be freed here too.
    delete param;
    return false;
  }
  return manager_->Execute(name, 0, param);
}

void rCommand::Message(const rString& text) {
  if (manager_) manager_->Message(text, Indent());
}

void rCommand::WarningMessage(const rString& text) {
  if (manager_) manager_->WarningMessage(text, Indent());
}

void rCommand::ErrorMessage(const rString& text) {
  if (manager_) manager_->ErrorMessage(text, Indent());
}

void rCommand::Render() {
  if (manager_) manager_->Render();
}

void rCommand::BatchRender() {
  if (manager_) manager_->BatchRender();
}

void rCommand::BatchUpdate() {
  if (manager_) manager_->BatchUpdate();
}

rSelection* rCommand::GetSelectionClass(const char* classId) const {
  if (!manager_ || !manager_->GetSelectionPool()) return nullptr;
  return manager_->GetSelectionPool()->GetSelectionClass(classId);
}

void rCommand::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  enabledEvent_.Signal(this, on);
}

void rCommand::SetChecked(bool on) {
  if (checked_ == on) return;
  // Stored before signalling, so a listener that sets the same value again returns early instead
  // of recursing.
  checked_ = on;
  checkedEvent_.Signal(this, on);
}
