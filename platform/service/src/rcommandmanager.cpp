#include "service/rcommandmanager.h"

#include <algorithm>

#include "foundation/rexception.h"
#include "foundation/rtexthook.h"
#include "service/rcommand.h"
#include "service/rhandlecontroller.h"
#include "service/rselection.h"
#include "service/rselectioncontroller.h"

// One run of a command on the stack.
struct rCommandManager::Frame {
  rCommand* cmd = nullptr;
  int type = 0;                        // the type the command runs with
  std::unique_ptr<rEventParam> param;  // the argument record, freed when the run ends
  bool setData = false;                // the command's data was set to param
  bool running = false;                // one of its states is running
  bool suspended = false;              // a state returned while a nested command waits
  bool waiting = false;                // waits for input
  bool ended = false;
};

rCommandManager::rCommandManager()
    : pool_(std::make_unique<rSelectionPool>()),
      ownController_(std::make_unique<rSelectionController>()),
      ownHandles_(std::make_unique<rHandleController>()) {
  ownController_->SetCommandManager(this);
  ownHandles_->SetCommandManager(this);
}

rCommandManager::~rCommandManager() {
  Abort(false);
  // Neither controller may reach back into a manager that is going away.
  if (controller_ && controller_->GetCommandManager() == this) controller_->SetCommandManager(nullptr);
  ownController_->SetCommandManager(nullptr);
  if (handles_ && handles_->GetCommandManager() == this) handles_->SetCommandManager(nullptr);
  ownHandles_->SetCommandManager(nullptr);
  for (rCommand* c : known_)
    if (c->manager_ == this) c->manager_ = nullptr;
}

namespace {

// Puts ctrl into the manager's slot for a controller of its kind (null, or
// the manager's own, empties the slot): the controller that leaves is
// unbound from this manager, the one that comes is bound to it.
template <class Controller>
void Rebind(rCommandManager* manager, Controller*& slot, Controller* own, Controller* ctrl) {
  if (ctrl == own) ctrl = nullptr;
  if (ctrl == slot) return;
  Controller* old = slot;
  slot = ctrl;
  if (old && old->GetCommandManager() == manager) old->SetCommandManager(nullptr);
  if (ctrl) ctrl->SetCommandManager(manager);
}

}  // namespace

rSelectionController* rCommandManager::GetSelectionController() const {
  return controller_ ? controller_ : ownController_.get();
}

void rCommandManager::SetSelectionController(rSelectionController* ctrl) {
  Rebind(this, controller_, ownController_.get(), ctrl);
}

rHandleController* rCommandManager::GetHandleController() const {
  return handles_ ? handles_ : ownHandles_.get();
}

void rCommandManager::SetHandleController(rHandleController* ctrl) {
  Rebind(this, handles_, ownHandles_.get(), ctrl);
}

// --- registry ---------------------------------------------------------------

void rCommandManager::Know(rCommand* cmd) {
  if (std::find(known_.begin(), known_.end(), cmd) == known_.end()) known_.push_back(cmd);
  cmd->manager_ = this;
}

bool rCommandManager::RegisterCommand(const char* name, rCommand* cmd) {
  if (!cmd || !name || !*name) return false;
  rString key(name);
  registry_.Insert(key, cmd);
  Know(cmd);
  registered_.Signal(key, cmd);
  return true;
}

bool rCommandManager::UnRegisterCommand(const char* name) {
  return name && registry_.Remove(rString(name));
}

rCommand* rCommandManager::ResolveCommand(const char* name) const {
  if (!name) return nullptr;
  rCommand* const* c = registry_.Lookup(rString(name));
  return c ? *c : nullptr;
}

rCommand* rCommandManager::GetRegisteredCmd(int index) const {
  return index >= 0 && index < registry_.Count() ? registry_.At(index).value : nullptr;
}

rString rCommandManager::GetCommandName(const rCommand* cmd) const {
  for (int i = 0; i < registry_.Count(); ++i)
    if (registry_.At(i).value == cmd) return registry_.At(i).key;
  return rString();
}

void rCommandManager::Forget(rCommand* cmd) {
  for (int i = registry_.Count() - 1; i >= 0; --i)
    if (registry_.At(i).value == cmd) registry_.RemoveAt(i);
  known_.erase(std::remove(known_.begin(), known_.end(), cmd), known_.end());
  // A command that dies on the stack leaves it without its virtual
  // operations being called (its derived part is gone already).
  for (std::size_t i = stack_.size(); i-- > 0;) {
    if (stack_[i]->cmd != cmd) continue;
    stack_[i]->ended = true;
    stack_[i]->param.reset();
    stack_.erase(stack_.begin() + std::ptrdiff_t(i));
  }
  for (int i = 0; i < pool_->Count(); ++i) pool_->Get(i)->RemoveCommand(cmd);
}

// --- execution ----------------------------------------------------------------

rCommand* rCommandManager::GetActiveCommand() const { return stack_.empty() ? nullptr : stack_.back()->cmd; }

rCommand* rCommandManager::GetStackCommand(int i) const {
  return i >= 0 && i < int(stack_.size()) ? stack_[std::size_t(i)]->cmd : nullptr;
}

bool rCommandManager::OnStack(const rCommand* cmd) const {
  for (const FramePtr& f : stack_)
    if (f->cmd == cmd) return true;
  return false;
}

int rCommandManager::DepthOf(const Frame* frame) const {
  for (std::size_t i = 0; i < stack_.size(); ++i)
    if (stack_[i].get() == frame) return int(i);
  return int(stack_.size());
}

bool rCommandManager::Execute(const char* name, int type, rEventParam* param) {
  std::unique_ptr<rEventParam> owned(param);
  rCommand* cmd = ResolveCommand(name);
  if (!cmd) {
    ErrorMessage(rLocalText("Unknown command: %1", name ? name : ""), int(stack_.size()));
    return false;
  }
  return Execute(cmd, type, owned.release());
}

bool rCommandManager::Execute(rCommand* cmd, int type, rEventParam* param) {
  std::unique_ptr<rEventParam> owned(param);
  if (!cmd) {
    ErrorMessage(rLocalText("No command to execute"), int(stack_.size()));
    return false;
  }
  if (OnStack(cmd)) {
    rString name = GetCommandName(cmd);
    ErrorMessage(rLocalText("Command already running: %1", name.IsEmpty() ? cmd->GetName().c_str() : name.c_str()),
                 int(stack_.size()));
    return false;
  }
  int effective = type ? type : int(cmd->GetType());
  // A new interactive command started by the user replaces the one in
  // progress; every other kind runs on top of it and returns to it.
  if (effective == rCommand::Interactive && !IsInsideCommand() && !stack_.empty()) Abort(false);

  auto frame = std::make_shared<Frame>();
  frame->cmd = cmd;
  frame->type = effective;
  frame->param = std::move(owned);
  Know(cmd);
  return Run(frame);
}

bool rCommandManager::Run(const FramePtr& f) {
  rCommand* cmd = f->cmd;
  stack_.push_back(f);
  cmd->active_ = true;
  if (f->param) {
    cmd->SetCommandData(static_cast<void*>(f->param.get()));
    f->setData = true;
  }
  cmd->BeginRun();
  try {
    cmd->preExecute_.Signal(cmd);
    if (!f->ended) cmd->Activate();
    if (!f->ended) cmd->Open();
  } catch (const rException& e) {
    ErrorMessage(e.GetError(), DepthOf(f.get()));
    if (!f->ended) Unwind(f, false);
    return false;
  } catch (...) {
    if (!f->ended) Unwind(f, false);
    throw;
  }
  if (f->ended) return true;
  return Step(f);
}

bool rCommandManager::Step(const FramePtr& f) {
  rCommand* cmd = f->cmd;
  for (;;) {
    if (f->ended) return true;
    if (stack_.empty() || stack_.back() != f) {
      // A nested command waits above this one: go on when it ends.
      f->suspended = true;
      return true;
    }
    rCommand::StateMethod state = cmd->TakeNextState();
    if (!state) break;
    f->running = true;
    ++inside_;
    try {
      (cmd->*state)();
    } catch (const rException& e) {
      --inside_;
      f->running = false;
      ErrorMessage(e.GetError(), DepthOf(f.get()));
      if (!f->ended) {
        Unwind(f, false);
        ResumeTop();
      }
      return false;
    } catch (...) {
      --inside_;
      f->running = false;
      if (!f->ended) Unwind(f, false);
      throw;
    }
    --inside_;
    f->running = false;
  }
  if (f->ended) return true;
  if (!cmd->EndRequested() && cmd->GetEventMethod()) {
    f->waiting = true;
    return true;
  }
  EndFrame(f, true);
  return true;
}

void rCommandManager::Unwind(FramePtr f, bool normal) {
  while (!stack_.empty()) {
    FramePtr top = stack_.back();
    EndFrame(top, normal);
    if (top == f) break;
  }
}

void rCommandManager::EndFrame(FramePtr f, bool normal) {
  if (f->ended) return;
  f->ended = true;
  auto it = std::find(stack_.begin(), stack_.end(), f);
  if (it != stack_.end()) stack_.erase(it);
  rCommand* cmd = f->cmd;
  try {
    cmd->Close();
    cmd->Deactivate();
  } catch (const rException& e) {
    ErrorMessage(e.GetError(), int(stack_.size()));
  }
  cmd->active_ = false;
  if (f->setData) cmd->SetCommandData(nullptr);
  f->param.reset();
  cmd->postExecute_.Signal(cmd);
  if (!normal) return;
  if (!cmd->noWorldChange_) SetWorldModified();
  if (f->type == rCommand::SelectionDriven && pool_->GetCurrent()) pool_->GetCurrent()->UpdateCommands();
  ResumeTop();
}

void rCommandManager::ResumeTop() {
  if (stack_.empty()) return;
  FramePtr top = stack_.back();
  if (top->suspended && !top->running) {
    top->suspended = false;
    Step(top);
  }
}

void rCommandManager::Abort(bool) {
  while (!stack_.empty()) EndFrame(stack_.back(), false);
}

// --- world-modified flag ------------------------------------------------------

void rCommandManager::SetWorldModified() {
  if (worldModified_) return;
  worldModified_ = true;
  worldModifiedEvent_.Signal(true);
}

void rCommandManager::ClearWorldModified() {
  if (!worldModified_) return;
  worldModified_ = false;
  worldModifiedEvent_.Signal(false);
}

// --- output ---------------------------------------------------------------------

void rCommandManager::Message(const rString& text, int indent) { message_.Signal(indent, text); }
void rCommandManager::WarningMessage(const rString& text, int indent) { warning_.Signal(indent, text); }
void rCommandManager::ErrorMessage(const rString& text, int indent) { error_.Signal(indent, text); }

// --- program-facing operations -------------------------------------------------
// First forms; the input routing, undo history and default command are built
// on them.

bool rCommandManager::ExecuteTypedAndGrouped(rCommand* cmd, int type, int, rEventParam* param) {
  return Execute(cmd, type, param);
}

rCommand* rCommandManager::GetConcreteCommand(bool) const { return GetActiveCommand(); }

void rCommandManager::CommandEnter() {}

void rCommandManager::Callback() { useCallback_ = false; }

void rCommandManager::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  enabledEvent_.Signal(this, on);
}

void rCommandManager::ProcessEvent(rCommandEvent*, rWindowData*) {}

void rCommandManager::Undo() {}
void rCommandManager::Redo() {}
void rCommandManager::ClearUndoBuffer() { undoValidity_.Signal(false); }
bool rCommandManager::IsUndoValid() const { return false; }

void rCommandManager::SetDefaultCommand(const rString& text) { defaultCommand_ = text; }
void rCommandManager::ExecuteDefaultCommand() {}
