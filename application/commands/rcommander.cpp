/*
 * Passes requests down to one command manager and turns what the manager reports back into Qt
 * signals. The handlers store a text or flag first and then emit, because a signal carries only
 * its sender and a receiver reads the value from there. Execute, ProcessEvent and Abort run
 * pending callbacks before they return, while Enter, Undo and Redo pass straight through without
 * that step. The camera commands at the end are owned by a separate object, which registers them
 * on whichever commander it is given.
 */
#include "commands/rcommander.h"

#include <string>

#include "service/rcommand.h"
#include "service/rnavigationcommands.h"
#include "service/rselection.h"

// --- rCommander ---------------------------------------------------------------

rCommander::rCommander(QWidget* owner) : QWidget(owner) {
  resize(16, 16);
  // The connections belong to the manager's own client: they end with it.
  Connect(manager_.GetDirectRenderEvent(), this, &rCommander::OnDirectRenderCommand, &manager_);
  Connect(manager_.GetRenderEvent(), this, &rCommander::OnRenderCommand, &manager_);
  Connect(manager_.GetUpdateEvent(), this, &rCommander::OnUpdateCommand, &manager_);
  Connect(manager_.GetMessageEvent(), this, &rCommander::OnMessageCommand, &manager_);
  Connect(manager_.GetWarningEvent(), this, &rCommander::OnWarningMessageCommand, &manager_);
  Connect(manager_.GetErrorEvent(), this, &rCommander::OnErrorMessageCommand, &manager_);
  Connect(manager_.GetUndoValidityEvent(), this, &rCommander::OnUndoValidityCommand, &manager_);
}

rCommander::~rCommander() = default;

void rCommander::RegisterCommand(const rString& name, rCommand* command) {
  // The table stores the bare pointer and this class never deletes a command, so ownership stays
  // with the caller.
  table_.Insert(name, command);
  manager_.RegisterCommand(name.c_str(), command);
}

void rCommander::UnRegisterCommand(const rString& name) { manager_.UnRegisterCommand(name.c_str()); }

void rCommander::RegisterSelection(rSelection* selection) { manager_.GetSelectionPool()->Register(selection); }

void rCommander::UnRegisterSelection(rSelection* selection) { manager_.GetSelectionPool()->UnRegister(selection); }

rTCmdEvent2<const rString&, rCommand*>& rCommander::GetCommandRegisteredEvent() {
  return manager_.GetCommandRegisteredEvent();
}

// Lookup asks the manager and not table_, which can still hold pairs whose name was unregistered.
rCommand* rCommander::GetCommand(const rString& name) const { return manager_.ResolveCommand(name.c_str()); }

rCommand* rCommander::GetCommand(bool concrete) const { return manager_.GetConcreteCommand(concrete); }

rCommand* rCommander::GetCommand(int index) const {
  int count = CommandCount();
  // Must come before the clamping: with no registrations, count - 1 would turn the index into -1.
  // With three, -2 becomes 0 and 7 becomes 2.
  if (count == 0) return nullptr;
  if (index < 0) index = 0;
  if (index > count - 1) index = count - 1;
  return manager_.GetRegisteredCmd(index);
}

int rCommander::CommandCount() const { return manager_.GetRegisteredCount(); }

void rCommander::SetDefaultCommand(const rString& text) { manager_.SetDefaultCommand(text); }

void rCommander::Execute(const rString& name) {
  rCommand* command = GetCommand(name);
  // An unknown name returns before ExecuteCallback, so callbacks already pending stay pending.
  if (!command) return;
  manager_.Execute(command, 0, nullptr);
  ExecuteCallback();
}

void rCommander::Execute(rCommand* command, int group, rEventParam* parameter) {
  manager_.ExecuteTypedAndGrouped(command, 0, group, parameter);
  ExecuteCallback();
}

void rCommander::ProcessEvent(rCommandEvent* event, rWindowData* window) {
  manager_.ProcessEvent(event, window);
  ExecuteCallback();
}

void rCommander::Abort(bool flag) {
  manager_.Abort(flag);
  ExecuteCallback();
}

void rCommander::Enter() { manager_.CommandEnter(); }
void rCommander::Undo() { manager_.Undo(); }
void rCommander::Redo() { manager_.Redo(); }
void rCommander::ClearUndoBuffer() { manager_.ClearUndoBuffer(); }
void rCommander::Callback() { manager_.Callback(); }
void rCommander::RenderScene() { manager_.Render(); }
bool rCommander::GetUseCallback() const { return manager_.GetUseCallback(); }

void rCommander::ExecuteCallback() {
  // A callback may switch the manager off; a disabled manager runs none, so
  // a callback still pending then would never clear.
  while (manager_.IsEnabled() && manager_.GetUseCallback()) manager_.Callback();
}

// The first callback runs without asking whether the manager is enabled or has one pending; only
// the further ones go through the tests in ExecuteCallback.
void rCommander::CommandCallback() {
  manager_.Callback();
  if (manager_.GetUseCallback()) ExecuteCallback();
}

// --- handlers of the manager's events ---------------------------------------------

namespace {
// An indent of 2 turns "ok" into "ok" with two blanks in front; zero or a negative indent leaves
// the text as it is. The test also keeps a negative value from becoming a huge size_t.
rString Indented(int indent, const rString& text) {
  return indent > 0 ? rString(std::string(std::size_t(indent), ' ') + text.c_str()) : text;
}
}  // namespace

void rCommander::OnRenderCommand() { emit OnRenderRequest(this); }
void rCommander::OnDirectRenderCommand() { emit OnDirectRenderRequest(this); }
void rCommander::OnUpdateCommand() { emit OnUpdateRequest(this); }

// Only the latest text is kept, so a receiver that needs a history has to copy Message() while it
// handles the signal. Warnings and errors work the same way in their own fields.
void rCommander::OnMessageCommand(int indent, const rString& text) {
  message_ = Indented(indent, text);
  emit OnMessage(this);
}

void rCommander::OnWarningMessageCommand(int indent, const rString& text) {
  warning_ = Indented(indent, text);
  emit OnWarning(this);
}

void rCommander::OnErrorMessageCommand(int indent, const rString& text) {
  error_ = Indented(indent, text);
  emit OnError(this);
}

void rCommander::OnUndoValidityCommand(bool valid) {
  undoValid_ = valid;
  emit OnUndoValidity(this);
}

// --- rCommonCommands ---------------------------------------------------------------

namespace {
// Both arrays share their index with the commands array in SetCommander: pan, orbit, zoom. A
// change of order has to be made in all three.
const char* const kNames[3] = {"actCmdPan", "actCmdOrbit", "actCmdZoom"};
const char* const kCaptions[3] = {"Pan Camera", "Orbit Camera", "Zoom Camera"};
}  // namespace

rCommonCommands::rCommonCommands(QObject* owner)
    : QObject(owner),
      pan_(std::make_unique<rPanCommand>()),
      orbit_(std::make_unique<rOrbitCommand>()),
      zoom_(std::make_unique<rZoomCommand>()) {}

rCommonCommands::~rCommonCommands() {
  // Takes the names off the commander while the command objects still exist; resetting them first
  // would leave the manager with dangling pointers.
  SetCommander(nullptr);
  zoom_.reset();
  orbit_.reset();
  pan_.reset();
}

void rCommonCommands::SetCommander(rCommander* commander) {
  // commander_ is a QPointer and turns null when its commander is destroyed, so this loop never
  // touches a dead one. Passing the current commander again unregisters the names and registers
  // them anew.
  if (commander_)
    for (const char* name : kNames) commander_->UnRegisterCommand(name);
  commander_ = commander;
  if (!commander) return;
  rCommand* commands[3] = {pan_.get(), orbit_.get(), zoom_.get()};
  for (int i = 0; i < 3; ++i) {
    commands[i]->SetName(kCaptions[i]);
    commander->RegisterCommand(kNames[i], commands[i]);
    commands[i]->SetOption(1);
  }
}
