/*
 * Binds a tool button and an action to the command the pool's current selection class offers for
 * their group name. In the button, Resolve fetches that command and either makes it current or
 * parks it in pending_ while the button is down, until OnPostExecuteEvent promotes it. The action
 * has no waiting step: OnSelectionChanged replaces its command directly. Both hold plain command
 * pointers, so a stored command is paired with a death watch that clears the pointer.
 */
#include "commandwidgets/rselcmdtoolbutton.h"

#include <exception>

#include "foundation/rdialog.h"
#include "mainwindow/rcaptionloader.h"
#include "commandwidgets/rcommandaction.h"
#include "commands/rcommander.h"
#include "commandwidgets/rcommandwatch.h"
#include "service/rcommand.h"
#include "service/rselection.h"

namespace {

// Gives null alike for a missing commander, pool or current class; the callers then leave their
// present binding as it is.
rSelection* CurrentSelection(rCommander* commander) {
  if (!commander) return nullptr;
  rSelectionPool* pool = commander->GetManager().GetSelectionPool();
  return pool ? pool->GetCurrent() : nullptr;
}

}  // namespace

// --- rSelCmdToolButton ------------------------------------------------------------

rSelCmdToolButton::rSelCmdToolButton(QWidget* owner) : rCommandButton(owner) {
  setEnabled(false);
  connect(this, &QAbstractButton::clicked, this, &rSelCmdToolButton::Click);
}

rSelCmdToolButton::~rSelCmdToolButton() = default;

void rSelCmdToolButton::SetCommandManager(rCommander* commander) {
  if (commander == commander_) return;
  selectionLinks_.DisconnectAll();
  commander_ = commander;
  if (commander)
    if (rSelectionPool* pool = commander->GetManager().GetSelectionPool())
      Connect(pool->GetSelectionTypeChangedEvent(), this, &rSelCmdToolButton::OnSelectionTypeChanged,
              &selectionLinks_);
  Resolve();
}

void rSelCmdToolButton::SetCommandGroup(const rString& group) {
  if (group == commandGroup_) return;
  commandGroup_ = group;
  Resolve();
}

// Only adds links, so callers empty commandLinks_ first; otherwise the former command would go on
// driving the button, or the same one would call each handler twice.
void rSelCmdToolButton::Link(rCommand* command) {
  Connect(command->GetPreExecuteEvent(), this, &rSelCmdToolButton::OnPreExecuteEvent, &commandLinks_);
  Connect(command->GetPostExecuteEvent(), this, &rSelCmdToolButton::OnPostExecuteEvent, &commandLinks_);
  Connect(command->GetEnabledEvent(), this, &rSelCmdToolButton::OnEnabledEvent, &commandLinks_);
  rCommandDeathWatch::Watch(command->GetPreExecuteEvent(), &commandLinks_, [this, command] {
    // One command can be both current and pending, when a resolve during its run finds it again,
    // so its end has to clear both pointers.
    if (pending_ == command) pending_ = nullptr;
    if (command_ != command) return;
    command_ = nullptr;
    setEnabled(false);
    SetDown(false);
  });
}

// Example: A runs and the button is down when SetCommandGroup finds B. pending_ becomes B while
// command_ stays A, and A's post-execute event then makes B current. With the button up, B is
// bound here at once. An empty group or no current class changes nothing and only repaints.
void rSelCmdToolButton::Resolve() {
  rSelection* current = CurrentSelection(commander_);
  if (!commandGroup_.IsEmpty() && current) {
    try {
      pending_ = current->GetCommand(commandGroup_.c_str());
      // The old watch goes only after GetCommand has returned: if that throws, pending_ keeps its
      // former value and still needs the watch.
      pendingLinks_.DisconnectAll();
      if (!pending_) {
        commandLinks_.DisconnectAll();
        // The command stays stored behind the disabled button; only its
        // end is still watched, so that a command destroyed meanwhile is
        // forgotten rather than run.
        if (rCommand* kept = command_)
          rCommandDeathWatch::Watch(kept->GetPreExecuteEvent(), &commandLinks_, [this, kept] {
            if (command_ != kept) return;
            command_ = nullptr;
            setEnabled(false);
            SetDown(false);
          });
        setEnabled(false);
      } else if (!Down()) {
        command_ = pending_;
        pending_ = nullptr;
        commandLinks_.DisconnectAll();
        setEnabled(command_->IsEnabled());
        Link(command_);
      }
      // Down: the running command stays current until its post-execute.
      if (pending_ && Down()) {
        rCommand* pending = pending_;
        rCommandDeathWatch::Watch(pending->GetPreExecuteEvent(), &pendingLinks_, [this, pending] {
          if (pending_ == pending) pending_ = nullptr;
        });
      }
    } catch (const std::exception&) {
      dIzuzDialog::GetGlobal()->Message(rCaptionLoader::Translate("Error Resolving Command").toUtf8().constData(),
                                        nullptr, dIzuzDialog::Error, dIzuzDialog::ButtonsOK);
    }
  }
  update();
}

void rSelCmdToolButton::OnSelectionTypeChanged(rSelection*) {
  SetDown(false);
  Resolve();
  update();
}

void rSelCmdToolButton::OnPreExecuteEvent(rCommand*) {
  SetDown(true);
  update();
}

void rSelCmdToolButton::OnPostExecuteEvent(rCommand*) {
  SetDown(false);
  if (pending_) {
    pendingLinks_.DisconnectAll();
    commandLinks_.DisconnectAll();
    command_ = pending_;
    pending_ = nullptr;
    Link(command_);
  }
  update();
}

void rSelCmdToolButton::OnEnabledEvent(rCommand*, bool enabled) {
  setEnabled(enabled);
  update();
}

void rSelCmdToolButton::Click() {
  emit OnClick(this);
  // Both pointers are read after the emit because a handler of OnClick may have changed the
  // binding; what runs is the command bound by then.
  if (commander_ && command_) commander_->Execute(command_, -1, nullptr);
}

void rSelCmdToolButton::UpdateButtonStatus(bool allowed) {
  setEnabled(command_ && allowed && command_->IsEnabled());
  update();
}

// --- rSelCmdAction ------------------------------------------------------------------

rSelCmdAction::rSelCmdAction(QObject* owner) : QAction(owner) {
  connect(this, &QAction::triggered, this, &rSelCmdAction::OnExecuteEvent);
}

rSelCmdAction::~rSelCmdAction() = default;

void rSelCmdAction::SetCommandGroup(const rString& group) {
  if (group == commandGroup_) return;
  commandGroup_ = group;
  ResolveCommand();
}

void rSelCmdAction::SetCommandManager(rCommander* commander) {
  if (commander == commander_) return;
  selectionLinks_.DisconnectAll();
  commander_ = commander;
  if (commander)
    if (rSelectionPool* pool = commander->GetManager().GetSelectionPool())
      Connect(pool->GetSelectionTypeChangedEvent(), this, &rSelCmdAction::OnSelectionChanged, &selectionLinks_);
  ResolveCommand();
}

void rSelCmdAction::ResolveCommand() {
  if (commander_) OnSelectionChanged(CurrentSelection(commander_));
}

// A null selection keeps the present command and its links. Otherwise the old links, death watch
// included, go before the new command is linked.
void rSelCmdAction::OnSelectionChanged(rSelection* selection) {
  if (!selection) return;
  command_ = selection->GetCommand(commandGroup_.c_str());
  commandLinks_.DisconnectAll();
  if (command_) {
    rCommand* command = command_;
    Connect(command->GetEnabledEvent(), this, &rSelCmdAction::OnCommandEnabled, &commandLinks_);
    rCommandDeathWatch::Watch(command->GetPreExecuteEvent(), &commandLinks_, [this, command] {
      if (command_ != command) return;
      command_ = nullptr;
      setEnabled(false);
    });
    setEnabled(!overrideDisabled_ && command->IsEnabled());
  } else {
    setEnabled(false);
  }
}

void rSelCmdAction::OnCommandEnabled(rCommand*, bool enabled) { setEnabled(enabled && !overrideDisabled_); }

void rSelCmdAction::SetOverrideDisabled(bool on) {
  overrideDisabled_ = on;
  // Clearing the flag does not simply enable the action: the command's state is read again, since
  // OnCommandEnabled held back what it reported meanwhile.
  setEnabled(command_ && command_->IsEnabled() && !on);
}

void rSelCmdAction::OnExecuteEvent() {
  // The flag is tested here as well because this handler is public and can be called without the
  // triggered signal.
  if (!command_ || overrideDisabled_ || !commander_) return;
  commander_->Execute(command_, -1, nullptr);
}

void rSelCmdAction::SetShortCutText(const rString& text) { rSetShortCutText(this, text); }

rString rSelCmdAction::GetShortCutText() const { return rGetShortCutText(this); }

rCommander* rSelCmdToolButton::GetCommandManager() const { return commander_; }

rCommander* rSelCmdAction::GetCommandManager() const { return commander_; }
