/*
 * Binds a QAction to a command found by name and runs that command when the action triggers.
 * ResolveCommand splits the command string and passes the lookup result to OnCommandRegistered,
 * which also receives later registrations, so every binding is made or dropped in that one place.
 * From then on the command's events set the action's state. The free functions at the end serve
 * actions that carry a command pointer in their data instead of a name.
 */
#include "commandwidgets/rcommandaction.h"

#include <QKeySequence>
#include <QVariant>
#include <cstdint>

#include "commands/rcommander.h"
#include "commands/rcommandstring.h"
#include "commandwidgets/rcommandwatch.h"
#include "service/rcommand.h"

rCommandAction::rCommandAction(QObject* owner) : QAction(owner) {
  connect(this, &QAction::triggered, this, &rCommandAction::OnExecuteEvent);
}

rCommandAction::~rCommandAction() = default;

void rCommandAction::SetCommandName(const rString& text) {
  if (text == commandName_) return;
  commandName_ = text;
  ResolveCommand();
}

void rCommandAction::SetCommandManager(rCommander* commander) {
  if (commander == commander_) return;
  commanderLinks_.DisconnectAll();
  commander_ = commander;
  if (commander) Connect(commander->GetCommandRegisteredEvent(), this, &rCommandAction::OnCommandRegistered, &commanderLinks_);
  ResolveCommand();
}

void rCommandAction::ResolveCommand() {
  // Returning here keeps the earlier binding. With the commander gone, OnExecuteEvent still
  // refuses to run the command.
  if (!commander_ || commandName_.IsEmpty()) return;
  rString name;
  int number = -1;
  ExtractCommandInfo(commandName_, name, number, parameter_);
  OnCommandRegistered(name, commander_->GetCommand(name));
}

void rCommandAction::OnCommandRegistered(const rString& name, rCommand* command) {
  // Registrations of other names arrive here too, so the bare name is taken out of the command
  // string and compared first.
  if (name != ExtractCommandInfo(commandName_).name) return;
  // Links to a command the name no longer stands for would keep steering
  // the action.
  if (command != command_) commandLinks_.DisconnectAll();
  command_ = command;
  if (command) {
    Connect(command->GetEnabledEvent(), this, &rCommandAction::OnCommandEnabled, &commandLinks_);
    Connect(command->GetCheckedEvent(), this, &rCommandAction::OnCommandChecked, &commandLinks_);
    rCommandDeathWatch::Watch(command->GetPreExecuteEvent(), &commandLinks_, [this, command] {
      // After a rebind the action follows another command, and the death of the old one must not
      // disable it.
      if (command_ != command) return;
      command_ = nullptr;
      setEnabled(false);
      ShowChecked(false);
    });
    setEnabled(command->IsEnabled());
    ShowChecked(command->IsChecked());
  } else {
    commandLinks_.DisconnectAll();
    setEnabled(false);
    ShowChecked(false);
  }
}

void rCommandAction::OnCommandEnabled(rCommand*, bool enabled) { setEnabled(enabled); }

void rCommandAction::OnCommandChecked(rCommand*, bool checked) { ShowChecked(checked); }

void rCommandAction::ShowChecked(bool checked) {
  // QAction ignores setChecked(true) while it is not checkable. The property is set at the first
  // checked report and not taken back, so a command that never reports checked gets no check mark
  // column from here.
  if (checked && !isCheckable()) setCheckable(true);
  setChecked(checked);
}

void rCommandAction::OnExecuteEvent() {
  rCommand* command = command_;
  // A checkable action toggles itself before it triggers; the mark shows the
  // command's state, not the click.
  if (isCheckable()) setChecked(command && command->IsChecked());
  if (!command || !commander_) return;
  rCommandManager& manager = commander_->GetManager();
  if (!parameter_.IsEmpty())
    manager.Execute(command, 0, new rTEventParam1<const char*>(parameter_.c_str()));
  else
    manager.Execute(command, 0, nullptr);
  // commander_ is a QPointer and reads null if the run deleted the commander; the pending
  // callbacks are then skipped.
  if (commander_) commander_->ExecuteCallback();
}

void rCommandAction::SetShortCutText(const rString& text) { rSetShortCutText(this, text); }

rString rCommandAction::GetShortCutText() const { return rGetShortCutText(this); }

void rSetShortCutText(QAction* action, const rString& text) {
  // PortableText does not depend on the user's language, so a text from rGetShortCutText can be
  // given back here unchanged.
  const QKeySequence sequence = QKeySequence::fromString(QString::fromUtf8(text.c_str()), QKeySequence::PortableText);
  // An unknown key name parses as Key_unknown: that is no short-cut.
  if (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown)
    action->setShortcut(QKeySequence());
  else
    action->setShortcut(sequence);
}

rString rGetShortCutText(const QAction* action) {
  return rString(action->shortcut().toString(QKeySequence::PortableText).toStdString());
}

// Stores the bare address, which does not notice the command's death: whoever sets it must clear
// it in time, as the fly-out button does from its death watch. A null command is stored as 0 and
// reads back as null.
void rSetActionCommand(QAction* action, rCommand* command) {
  if (!action) return;
  action->setData(QVariant::fromValue<quintptr>(reinterpret_cast<std::uintptr_t>(command)));
}

rCommand* rGetActionCommand(const QAction* action) {
  if (!action) return nullptr;
  const QVariant data = action->data();
  // Data that was never set, or that holds another type, gives null instead of being taken for an
  // address.
  if (data.metaType() != QMetaType::fromType<quintptr>()) return nullptr;
  return reinterpret_cast<rCommand*>(std::uintptr_t(data.value<quintptr>()));
}

rCommander* rCommandAction::GetCommandManager() const { return commander_; }
