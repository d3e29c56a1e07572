#include "service/rcommandmanager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <new>
#include <string>

#include "foundation/rexception.h"
#include "foundation/rtexthook.h"
#include "service/rcommand.h"
#include "service/rhandlecontroller.h"
#include "service/rinteractivehandler.h"
#include "service/rselection.h"
#include "service/rselectioncontroller.h"
#include "service/rwindowdata.h"

// One undo step: the mementos of one run started from outside every
// command, oldest first.
struct rCommandManager::UndoStep {
  struct Entry {
    rCommand* cmd;
    std::unique_ptr<rCommandMemento> memento;
  };
  std::vector<Entry> entries;
  bool Holds(const rCommand* cmd) const {
    for (const Entry& e : entries)
      if (e.cmd == cmd) return true;
    return false;
  }
};

// One run of a command on the stack.
struct rCommandManager::Frame {
  rCommand* cmd = nullptr;
  int type = 0;                        // the type the command runs with
  int group = -1;                      // the command group it was started for
  std::unique_ptr<UndoStep> undo;      // set on runs started from outside every command
  std::unique_ptr<rEventParam> param;  // the argument record, freed when the run ends
  bool setData = false;                // the command's data was set to param
  bool running = false;                // one of its states is running
  bool suspended = false;              // a state returned while a nested command waits
  bool waiting = false;                // waits for input
  bool fed = false;                    // has had a view event as its input
  bool gesture = false;                // selection-driven, started by a shortcut's press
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
  SetInteractiveHandler(nullptr);
  // Neither controller may reach back into a manager that is going away.
  if (controller_ && controller_->GetCommandManager() == this) controller_->SetCommandManager(nullptr);
  ownController_->SetCommandManager(nullptr);
  if (handles_ && handles_->GetCommandManager() == this) handles_->SetCommandManager(nullptr);
  ownHandles_->SetCommandManager(nullptr);
  for (rCommand* c : known_) {
    std::erase(c->knownBy_, this);
    // A command also known to another manager goes on pointing at that one.
    if (c->manager_ == this) c->manager_ = c->knownBy_.empty() ? nullptr : c->knownBy_.back();
  }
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
  if (std::find(cmd->knownBy_.begin(), cmd->knownBy_.end(), this) == cmd->knownBy_.end())
    cmd->knownBy_.push_back(this);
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
  if (!name) return false;
  const rString key(name);
  rCommand* const* found = registry_.Lookup(key);
  if (!found) return false;
  rCommand* cmd = *found;
  registry_.Remove(key);
  // A command that is neither registered nor running here any more is
  // forgotten on both sides: it may be registered with another manager
  // next, and only that one hears of its death.
  if (!OnStack(cmd) && GetCommandName(cmd).IsEmpty()) {
    known_.erase(std::remove(known_.begin(), known_.end(), cmd), known_.end());
    std::erase(cmd->knownBy_, this);
    if (cmd->manager_ == this) cmd->manager_ = cmd->knownBy_.empty() ? nullptr : cmd->knownBy_.back();
  }
  return true;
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
  callbacks_.erase(std::remove(callbacks_.begin(), callbacks_.end(), cmd), callbacks_.end());
  useCallback_ = !callbacks_.empty();
  // Steps that would call the dead command cannot be undone; the steps
  // around them would no longer fit the world either.
  auto holds = [cmd](const UndoList& l) {
    return std::any_of(l.begin(), l.end(), [cmd](const auto& st) { return st->Holds(cmd); });
  };
  for (FramePtr& f : stack_)
    if (f->undo && f->undo->Holds(cmd)) f->undo->entries.clear();
  if (holds(undo_) || holds(redo_)) {
    const bool before = IsUndoValid();
    undo_.clear();
    redo_.clear();
    NoteUndoValidity(before);
  }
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

int rCommandManager::GetStackType(int i) const {
  return i >= 0 && i < int(stack_.size()) ? stack_[std::size_t(i)]->type : -1;
}

int rCommandManager::GetStackGroup(int i) const {
  return i >= 0 && i < int(stack_.size()) ? stack_[std::size_t(i)]->group : -1;
}

int rCommandManager::GetNonToolType() const {
  for (std::size_t i = stack_.size(); i-- > 0;)
    if (stack_[i]->type != rCommand::ViewTool) return stack_[i]->type;
  return 0;
}

int rCommandManager::EffectiveType(const rCommand* cmd, int type) const {
  if (type) return type;
  if (cmd->GetType() == rCommand::ViewTool && (cmd->GetOption() & 1)) return rCommand::NavigationMode;
  return int(cmd->GetType());
}

bool rCommandManager::Execute(rCommand* cmd, int type, rEventParam* param) {
  return ExecuteTypedAndGrouped(cmd, type, -1, param);
}

bool rCommandManager::ExecuteTypedAndGrouped(rCommand* cmd, int type, int group, rEventParam* param) {
  std::unique_ptr<rEventParam> owned(param);
  if (!enabled_) return false;
  if (!cmd) {
    ErrorMessage(rLocalText("No command to execute"), int(stack_.size()));
    return false;
  }
  const int effective = EffectiveType(cmd, type);
  const bool userRun = !IsInsideCommand();
  if (KeptOutByLock(cmd, effective, userRun)) {
    keptOut_.Signal(cmd);
    return false;
  }
  const bool replacing = (effective == rCommand::Interactive || effective == rCommand::NavigationMode) && userRun;
  // The user starting an interactive command that still waits for input
  // (plug-and-play after each of two drops, say) starts it afresh; only a
  // command re-entering itself from one of its own states is an error.
  if (replacing && OnStack(cmd)) Abort(false);
  if (OnStack(cmd)) {
    rString name = GetCommandName(cmd);
    ErrorMessage(rLocalText("Command already running: %1", name.IsEmpty() ? cmd->GetName().c_str() : name.c_str()),
                 int(stack_.size()));
    return false;
  }
  // A new interactive command (or navigation mode) started by the user
  // replaces the one in progress; every other kind runs on top of it and
  // returns to it.
  if (replacing && !stack_.empty()) Abort(false);
  armed_ = false;

  auto frame = std::make_shared<Frame>();
  frame->cmd = cmd;
  frame->type = effective;
  frame->group = group < 0 ? -1 : group;
  frame->param = std::move(owned);
  frame->gesture = effective == rCommand::SelectionDriven && userRun && shortcutPending_ &&
                   shortcut_.GetType() == rCommandEvent::Press;
  if (userRun || stack_.empty()) frame->undo = std::make_unique<UndoStep>();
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
    commandStarted_.Signal(cmd);
    if (!f->ended) cmd->preExecute_.Signal(cmd);
    if (!f->ended) cmd->Activate();
    if (!f->ended) cmd->Open();
    // What the command is about to change, taken before its first state,
    // joins the step of the run it belongs to.
    if (!f->ended && cmd->UndoSupported())
      if (Frame* run = UndoRun()) {
        std::unique_ptr<rCommandMemento> m(cmd->CreateMemento());
        if (m) run->undo->entries.push_back({cmd, std::move(m)});
      }
  } catch (const rException& e) {
    ErrorMessage(e.GetError(), DepthOf(f.get()));
    if (!f->ended) Unwind(f, false);
    return false;
  } catch (const std::bad_alloc&) {
    ErrorMessage(OutOfMemory(cmd), DepthOf(f.get()));
    if (!f->ended) Unwind(f, false);
    return false;
  } catch (...) {
    if (!f->ended) Unwind(f, false);
    throw;
  }
  if (f->ended) return true;
  return Step(f);
}

template <class Call>
bool rCommandManager::RunState(const FramePtr& f, Call call) {
  f->running = true;
  ++inside_;
  try {
    call();
  } catch (const rException& e) {
    --inside_;
    f->running = false;
    ErrorMessage(e.GetError(), DepthOf(f.get()));
    if (!f->ended) {
      Unwind(f, false);
      ResumeTop();
    }
    return false;
  } catch (const std::bad_alloc&) {
    // A run that ran out of memory is a failed run like any other: what it
    // held on the stack is given back as the exception passes, and it is
    // said, rather than left to the event loop.
    --inside_;
    f->running = false;
    ErrorMessage(OutOfMemory(f->cmd), DepthOf(f.get()));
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
  return true;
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
    if (!RunState(f, [cmd, state] { (cmd->*state)(); })) return false;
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
  if (!normal) {
    // A run that was cut off does not come back through its callback.
    cmd->callback_ = nullptr;
    NoteCallback(cmd);
  }
  // What the run changed stays undoable however it ended (interactive
  // commands usually end by an abort).
  if (f->undo) CloseUndoStep(*f);
  cmd->postExecute_.Signal(cmd);
  if (normal) {
    if (cmd->UndoInvalidate()) ClearUndoBuffer();
    if (!cmd->noWorldChange_) SetWorldModified();
    if ((f->type == rCommand::SelectionDriven || f->group >= 0) && pool_->GetCurrent())
      pool_->GetCurrent()->UpdateCommands();
  }
  commandClosed_.Signal(cmd);
  if (normal) ResumeTop();
}

void rCommandManager::ResumeTop() {
  if (stack_.empty()) return;
  FramePtr top = stack_.back();
  if (top->suspended && !top->running) {
    top->suspended = false;
    Step(top);
  }
}

void rCommandManager::Abort(bool userAbort) {
  while (!stack_.empty()) EndFrame(stack_.back(), false);
  if (userAbort) armed_ = false;
}

void rCommandManager::Reset() {
  if (IsInsideCommand()) return;
  Abort(true);
  armed_ = false;
  cancelClick_ = false;
  doublePress_ = false;
  lastPress_ = rCommandEvent();
  shortcutPending_ = false;
  clickSeen_ = nullptr;
  offered_ = nullptr;
}

// --- interactive mode ------------------------------------------------------------

rInteractiveHandler::~rInteractiveHandler() {
  if (manager_ && manager_->GetInteractiveHandler() == this) manager_->SetInteractiveHandler(nullptr);
}

void rCommandManager::SetInteractiveHandler(rInteractiveHandler* handler) {
  if (handler == handler_) return;
  rInteractiveHandler* old = handler_;
  handler_ = handler;
  offered_ = nullptr;
  if (old) {
    old->manager_ = nullptr;
    old->EndInteractive();
  }
  if (handler) {
    // A handler moves: the manager it leaves forgets it.
    if (handler->manager_ && handler->manager_ != this) handler->manager_->SetInteractiveHandler(nullptr);
    handler->manager_ = this;
  }
}

void rCommandManager::SetInteractiveMode(bool on) {
  if (on == interactive_) return;
  interactive_ = on;
  offered_ = nullptr;
  // A press held for the default command belongs to the other mode.
  armed_ = false;
  if (!on && handler_) handler_->EndInteractive();
  interactiveEvent_.Signal(on);
}

bool rCommandManager::KeptOutByLock(const rCommand* cmd, int effectiveType, bool userRun) const {
  if (!locked_ || !userRun || cmd->DoesNotChangeWorld()) return false;
  return effectiveType == rCommand::Interactive || effectiveType == rCommand::SelectionDriven;
}

void rCommandManager::LockInteractiveMode(bool on) {
  locked_ = on;
  if (!on || IsInsideCommand()) return;
  // An editing command in progress would go on editing a world that now
  // runs: it ends with everything above it.
  for (std::size_t i = 0; i < stack_.size(); ++i)
    if (KeptOutByLock(stack_[i]->cmd, stack_[i]->type, true)) {
      Unwind(stack_[i], false);
      break;
    }
}

bool rCommandManager::OfferInteractive(rCommandEvent* event, rWindowData* window) {
  offered_ = nullptr;
  if (!event || !enabled_ || !eventProcessing_ || IsInsideCommand() || !interactive_ || !handler_ ||
      !event->IsMouseEvent())
    return false;
  offeredTaken_ = handler_->ProcessInteractive(event, window);
  offered_ = event;
  offeredValue_ = *event;
  if (offeredTaken_) {
    // The gesture belongs to the behaviours: no press stays held for the
    // default command.
    armed_ = false;
    BatchRender();
  }
  return offeredTaken_;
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

rString rCommandManager::OutOfMemory(rCommand* cmd) const {
  const rString name = cmd ? GetCommandName(cmd) : rString();
  const rString shown = !name.IsEmpty() ? name : cmd ? cmd->GetName() : rString();
  return rLocalText("Not enough memory: %1 did not finish", shown.c_str());
}

// --- running commands from outside --------------------------------------------

rCommand* rCommandManager::GetConcreteCommand(bool concrete) const {
  if (concrete) return GetActiveCommand();
  for (std::size_t i = stack_.size(); i-- > 0;) {
    const int t = stack_[i]->type;
    if (t != rCommand::ViewTool && t != rCommand::SubStep) return stack_[i]->cmd;
  }
  return nullptr;
}

template <class Call>
void rCommandManager::Deliver(const FramePtr& f, Call call) {
  if (RunState(f, call) && !f->ended) Step(f);
}

void rCommandManager::CommandEnter() {
  if (!enabled_ || IsInsideCommand() || stack_.empty()) return;
  FramePtr f = stack_.back();
  rCommand* cmd = f->cmd;
  if (rCommand::StateMethod enter = cmd->GetEnterMethod()) {
    Deliver(f, [cmd, enter] { (cmd->*enter)(); });
    return;
  }
  if (!f->waiting) return;
  cmd->SendNotification(rCommand::CompletionAsked);
  if (!f->ended) EndFrame(f, true);
}

// --- callbacks ----------------------------------------------------------------------

void rCommandManager::NoteCallback(rCommand* cmd) {
  auto it = std::find(callbacks_.begin(), callbacks_.end(), cmd);
  if (cmd->callback_ && it == callbacks_.end()) callbacks_.push_back(cmd);
  if (!cmd->callback_ && it != callbacks_.end()) callbacks_.erase(it);
  useCallback_ = !callbacks_.empty();
}

void rCommandManager::Callback() {
  if (!enabled_ || callbacks_.empty()) return;
  rCommand* cmd = callbacks_.front();
  callbacks_.erase(callbacks_.begin());
  rCommand::StateMethod state = cmd->callback_;
  cmd->callback_ = nullptr;
  useCallback_ = !callbacks_.empty();
  if (!state) return;
  // A command that waits for input goes on with the states its callback
  // asks for, as after an input event.
  FramePtr waiting;
  if (!stack_.empty() && stack_.back()->cmd == cmd && stack_.back()->waiting && !stack_.back()->running)
    waiting = stack_.back();
  if (waiting) {
    Deliver(waiting, [cmd, state] { (cmd->*state)(); });
    return;
  }
  ++inside_;
  try {
    (cmd->*state)();
  } catch (const rException& e) {
    ErrorMessage(e.GetError(), int(stack_.size()));
  } catch (const std::bad_alloc&) {
    ErrorMessage(OutOfMemory(cmd), int(stack_.size()));
  } catch (...) {
    --inside_;
    throw;
  }
  --inside_;
}

void rCommandManager::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  if (!on) armed_ = false;
  enabledEvent_.Signal(this, on);
}

// --- input ----------------------------------------------------------------------------

void rCommandManager::HandleClickEvent(rCommandEvent* event) {
  if (!event) return;
  if (event->GetType() == rCommandEvent::Press) {
    // A cancel asked for while an earlier release was handled is stale.
    cancelClick_ = false;
    doublePress_ = event->TestState(rCommandEvent::DoubleClick);
    lastPress_ = *event;
  } else if (event->GetType() == rCommandEvent::Release) {
    int state = event->GetState();
    if (doublePress_) {
      // The release that ends a double click is not a single click too.
      state = (state | rCommandEvent::DoubleClick) & ~rCommandEvent::Click;
    } else if (cancelClick_ || !singleClick_ || MovedFromPress(*event)) {
      // A quick drag (the view sets 128 by time alone) is no click either.
      state &= ~rCommandEvent::Click;
    }
    event->SetState(state);
    doublePress_ = false;
    cancelClick_ = false;
  }
  clickSeen_ = event;
  clickSeenValue_ = *event;
}

bool rCommandManager::MovedFromPress(const rCommandEvent& release) const {
  if (lastPress_.GetType() != rCommandEvent::Press) return false;
  const double d = std::hypot(double(release.GetX() - lastPress_.GetX()), double(release.GetY() - lastPress_.GetY()));
  return int(d) >= DragThreshold;
}

void rCommandManager::CancelNextClick() { cancelClick_ = true; }

void rCommandManager::SetShortcutEvent(rCommandEvent* event) {
  shortcut_ = event ? *event : rCommandEvent();
  shortcutPending_ = event != nullptr;
}

void rCommandManager::ProcessEvent(rCommandEvent* event, rWindowData* window) {
  if (!event || !enabled_ || !eventProcessing_ || IsInsideCommand()) return;
  const bool offered = offered_ == event && offeredValue_ == *event;
  if (clickSeen_ != event || !(clickSeenValue_ == *event)) HandleClickEvent(event);
  clickSeen_ = nullptr;
  // A running cell's behaviours first (the view offered the event itself
  // before its shortcuts).
  const bool taken = offered ? offeredTaken_ : OfferInteractive(event, window);
  offered_ = nullptr;
  if (taken) {
    shortcutPending_ = false;
    return;
  }
  const bool byShortcut = shortcutPending_ && shortcut_ == *event;
  shortcutPending_ = false;

  // 1. The selection controller's own shortcuts (Tab moves the focus through
  // the groups of the current context); they reach no command.
  bool handled = false;
  if (event->GetType() == rCommandEvent::Shortcut) {
    GetSelectionController()->ProcessEvent(event, window, handled);
    if (handled) {
      armed_ = false;
      return;
    }
  }

  // 2. Handles: a press on one starts its command, which then gets the
  // press below like any running command.
  GetHandleController()->ProcessEvent(event, window, handled);
  if (!enabled_ || IsInsideCommand()) return;

  // 3. The command on top of the stack, when it waits for input.
  if (!stack_.empty()) {
    FramePtr top = stack_.back();
    rCommand* cmd = top->cmd;
    rCommand::EventMethod method = cmd->GetEventMethod();
    if (!top->waiting || top->running || !method) return;
    armed_ = false;
    if (byShortcut && top->type == rCommand::SelectionDriven && event->GetType() == rCommandEvent::Release &&
        event->TestState(rCommandEvent::Click) && !top->fed) {
      TakeClick(top, event, window);
      return;
    }
    top->fed = true;
    const bool release = event->GetType() == rCommandEvent::Release;
    cmd->input_.Signal(cmd, event, window);
    if (top->ended || stack_.empty() || stack_.back() != top) return;
    method = cmd->GetEventMethod();
    if (!method) return;
    Deliver(top, [cmd, method, event, window] { (cmd->*method)(event, window); });
    // A selection-driven run that a shortcut's press started (Shift+Ctrl on
    // a component) runs once, like one a click started: the release that
    // ends its gesture ends it, so it does not hold the view and the next
    // click's Select starts afresh.
    if (release && top->gesture && !top->ended && top->waiting && !top->running && !stack_.empty() &&
        stack_.back() == top)
      EndFrame(top, true);
    return;
  }

  // 4. Nothing runs: the default command.
  if (byShortcut || handled || event->GetType() == rCommandEvent::Shortcut) {
    armed_ = false;
    return;
  }
  DefaultInput(event, window);
}

// --- default command ----------------------------------------------------------------

namespace {

// The entries of a default-command text, in order; clickGroups says which
// kind is wanted ("::Group" entries or plain names).
std::vector<std::string> DefaultEntries(const rString& text, bool clickGroups) {
  std::vector<std::string> out;
  const std::string s = text.Str();
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    std::size_t j = i;
    while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
    if (j > i) {
      std::string word = s.substr(i, j - i);
      const bool group = word.rfind("::", 0) == 0;
      if (group && clickGroups && word.size() > 2) out.push_back(word.substr(2));
      if (!group && !clickGroups) out.push_back(word);
    }
    i = j;
  }
  return out;
}

}  // namespace

void rCommandManager::SetDefaultCommand(const rString& text) {
  defaultCommand_ = text;
  armed_ = false;
}

rCommand* rCommandManager::GetDefaultClickCommand() const {
  rSelection* current = pool_->GetCurrent();
  if (!current) return nullptr;
  for (const std::string& group : DefaultEntries(defaultCommand_, true)) {
    rCommand* cmd = current->GetCommand(group.c_str());
    if (cmd && cmd->IsEnabled()) return cmd;
  }
  return nullptr;
}

rCommand* rCommandManager::GetDefaultDragCommand() const {
  for (const std::string& name : DefaultEntries(defaultCommand_, false)) {
    rCommand* cmd = ResolveCommand(name.c_str());
    if (cmd && cmd->IsEnabled()) return cmd;
  }
  return nullptr;
}

void rCommandManager::ExecuteDefaultCommand() {
  if (!enabled_ || IsInsideCommand()) return;
  Abort(false);
  armed_ = false;
}

void rCommandManager::DefaultInput(rCommandEvent* event, rWindowData* window) {
  const int buttons = event->GetState() & rCommandEvent::ButtonMask;
  const int modifiers = event->GetState() & rCommandEvent::ModifierMask;
  switch (event->GetType()) {
  case rCommandEvent::Press:
    // Only a plain left press: the other gestures belong to the shortcuts.
    armed_ = buttons == rCommandEvent::LeftButton && modifiers == 0 && !event->TestState(rCommandEvent::DoubleClick);
    if (armed_) press_ = *event;
    break;
  case rCommandEvent::Move: {
    if (!armed_) break;
    const double d = std::hypot(double(event->GetX() - press_.GetX()), double(event->GetY() - press_.GetY()));
    if (int(d) < DragThreshold) break;
    armed_ = false;
    rCommand* drag = GetDefaultDragCommand();
    if (!drag || !Execute(drag, rCommand::ViewTool)) break;
    // The tool takes the drag over from its press on.
    if (stack_.empty() || stack_.back()->cmd != drag) break;
    rCommandEvent press = press_;
    Feed(stack_.back(), {&press, event}, window);
    break;
  }
  case rCommandEvent::Release: {
    if (!armed_) break;
    armed_ = false;
    if (!event->TestState(rCommandEvent::Click)) break;
    rCommand* click = GetDefaultClickCommand();
    if (!click || !Execute(click, rCommand::SelectionDriven)) break;
    if (!stack_.empty() && stack_.back()->cmd == click) TakeClick(stack_.back(), event, window);
    break;
  }
  default:
    break;
  }
}

bool rCommandManager::Feed(FramePtr top, std::initializer_list<rCommandEvent*> events, rWindowData* window) {
  rCommand* cmd = top->cmd;
  for (rCommandEvent* e : events) {
    rCommand::EventMethod method = cmd->GetEventMethod();
    if (top->ended || stack_.empty() || stack_.back() != top || !top->waiting || top->running || !method)
      return false;
    top->fed = true;
    cmd->input_.Signal(cmd, e, window);
    if (top->ended || stack_.empty() || stack_.back() != top || !(method = cmd->GetEventMethod())) return false;
    Deliver(top, [cmd, method, e, window] { (cmd->*method)(e, window); });
  }
  return true;
}

void rCommandManager::TakeClick(FramePtr top, rCommandEvent* release, rWindowData* window) {
  // The click began with a press the command has not seen (it started on the
  // release): commands that act on the press (the selection commands) pick
  // there, those that wait for the click get the release.
  rCommandEvent press = lastPress_;
  const bool pressed = press.GetType() == rCommandEvent::Press;
  const bool fed = pressed ? Feed(top, {&press, release}, window) : Feed(top, {release}, window);
  // It runs once: a command still waiting for more does not hold the view.
  if (fed && !top->ended && top->waiting && !top->running && !stack_.empty() && stack_.back() == top)
    EndFrame(top, true);
}

// --- undo -------------------------------------------------------------------------------

rCommandManager::Frame* rCommandManager::UndoRun() const {
  for (std::size_t i = stack_.size(); i-- > 0;)
    if (stack_[i]->undo) return stack_[i].get();
  return nullptr;
}

void rCommandManager::AddMemento(rCommand* cmd) {
  Frame* run = UndoRun();
  if (!run) return;
  std::unique_ptr<rCommandMemento> m(cmd->CreateMemento());
  if (!m) return;
  // What the run gathered so far is older than this memento: it goes on
  // the history first, so that Undo puts things back newest first.
  const bool before = IsUndoValid();
  if (!run->undo->entries.empty()) {
    undo_.push_back(std::move(run->undo));
    run->undo = std::make_unique<UndoStep>();
  }
  auto step = std::make_unique<UndoStep>();
  step->entries.push_back({cmd, std::move(m)});
  undo_.push_back(std::move(step));
  redo_.clear();
  TrimUndo();
  NoteUndoValidity(before);
}

void rCommandManager::CloseUndoStep(Frame& f) {
  std::unique_ptr<UndoStep> step = std::move(f.undo);
  if (!step || step->entries.empty()) return;
  const bool before = IsUndoValid();
  undo_.push_back(std::move(step));
  redo_.clear();
  TrimUndo();
  NoteUndoValidity(before);
}

void rCommandManager::TrimUndo() {
  if (int(undo_.size()) > undoLimit_) undo_.erase(undo_.begin(), undo_.end() - undoLimit_);
}

void rCommandManager::SetUndoLimit(int steps) {
  const bool before = IsUndoValid();
  undoLimit_ = std::max(1, steps);
  TrimUndo();
  NoteUndoValidity(before);
}

void rCommandManager::NoteUndoValidity(bool before) {
  if (IsUndoValid() != before) undoValidity_.Signal(IsUndoValid());
}

bool rCommandManager::ApplyStep(UndoStep& from, UndoStep& to, const char* what) {
  for (auto it = from.entries.rbegin(); it != from.entries.rend(); ++it) {
    rCommand* cmd = it->cmd;
    int result = 0;
    std::unique_ptr<rCommandMemento> now;
    ++inside_;
    try {
      now.reset(cmd->CreateMemento());
      result = cmd->Undo(*it->memento);
    } catch (const rException& e) {
      ErrorMessage(e.GetError(), 0);
      result = 0;
    } catch (...) {
      --inside_;
      throw;
    }
    --inside_;
    if (result != rCommand::Restored) {
      rString name = GetCommandName(cmd);
      ErrorMessage(rLocalText(what, name.IsEmpty() ? cmd->GetName().c_str() : name.c_str()), 0);
      return false;
    }
    // Without a memento of the replaced state the step cannot go back: the
    // caller sees it by to holding fewer entries than from.
    if (now) to.entries.push_back({cmd, std::move(now)});
  }
  return true;
}

// Whether putting a step back changes the world: a step made only of
// commands that leave the world alone (camera and light moves) does not.
bool rCommandManager::ChangesWorld(const UndoStep& step) {
  for (const auto& entry : step.entries)
    if (!entry.cmd->DoesNotChangeWorld()) return true;
  return false;
}

void rCommandManager::Undo() {
  if (!enabled_ || IsInsideCommand() || undo_.empty()) return;
  std::unique_ptr<UndoStep> step = std::move(undo_.back());
  undo_.pop_back();
  const bool world = ChangesWorld(*step);
  auto back = std::make_unique<UndoStep>();
  if (!ApplyStep(*step, *back, "Undo failed: %1")) {
    ClearUndoBuffer();
    SetWorldModified();
  } else {
    if (back->entries.size() == step->entries.size()) redo_.push_back(std::move(back));
    else redo_.clear();
    NoteUndoValidity(true);
    if (world) SetWorldModified();
  }
  BatchRender();
}

void rCommandManager::Redo() {
  if (!enabled_ || IsInsideCommand() || redo_.empty()) return;
  const bool before = IsUndoValid();
  std::unique_ptr<UndoStep> step = std::move(redo_.back());
  redo_.pop_back();
  const bool world = ChangesWorld(*step);
  auto back = std::make_unique<UndoStep>();
  if (!ApplyStep(*step, *back, "Redo failed: %1")) {
    ClearUndoBuffer();
    SetWorldModified();
  } else {
    if (back->entries.size() == step->entries.size()) {
      undo_.push_back(std::move(back));
      TrimUndo();
    }
    NoteUndoValidity(before);
    if (world) SetWorldModified();
  }
  BatchRender();
}

void rCommandManager::ClearUndoBuffer() {
  undo_.clear();
  redo_.clear();
  undoValidity_.Signal(false);
}
