/*
 * Gives tool bar buttons an icon from an image list and, in the derived button, a command bound by
 * name. Setting the commander or the name leads through ResolveCommand to OnCommandRegistered,
 * which links the button to the command's events. What the button shows comes from two flags:
 * checked_, the command's last reported state, and executing_, true between the pre- and
 * post-execute events. The button is down while either holds.
 */
#include "commandwidgets/rcommandtoolbutton.h"

#include <QToolBar>

#include "commands/rcommander.h"
#include "commands/rcommandstring.h"
#include "commandwidgets/rcommandwatch.h"
#include "service/rcommand.h"
#include "service/rselection.h"

// --- rCommandButton -------------------------------------------------------------

rCommandButton::rCommandButton(QWidget* owner) : QToolButton(owner) { setCheckable(true); }
rCommandButton::~rCommandButton() = default;
rCommand* rCommandButton::GetCurrentCommand() { return nullptr; }
void rCommandButton::UpdateButtonStatus(bool) {}

void rCommandButton::SetImageList(const rImageList& images) {
  images_ = images;
  // Applies the stored index again, so an index set before the list arrived gets its icon now.
  SetImageIndex(imageIndex_);
}

void rCommandButton::SetImageIndex(int index) {
  imageIndex_ = index;
  // An index outside the list gives an empty icon but is remembered: index 5 with three images
  // shows nothing until a list of at least six is set.
  setIcon(index >= 0 && index < images_.size() ? images_[index] : QIcon());
}

void rCommandButton::SetToolBar(QToolBar* bar) {
  // The bar takes ownership of the button; with a null bar the button stays where it is.
  if (bar) bar->addWidget(this);
}

// --- rCommandToolButton ---------------------------------------------------------

rCommandToolButton::rCommandToolButton(QWidget* owner) : rCommandButton(owner) {
  connect(this, &QAbstractButton::clicked, this, &rCommandToolButton::Click);
}

rCommandToolButton::~rCommandToolButton() = default;

void rCommandToolButton::SetCommandManager(rCommander* commander) {
  // One commander at a time: a link to an earlier one would bind the button
  // to that commander's registrations.
  commanderLinks_.DisconnectAll();
  commander_ = commander;
  if (commander)
    Connect(commander->GetCommandRegisteredEvent(), this, &rCommandToolButton::OnCommandRegistered, &commanderLinks_);
  // Together with the test in SetCommandName this lets the commander and the name be set in either
  // order: whichever comes second resolves.
  if (!commandName_.IsEmpty()) ResolveCommand();
}

void rCommandToolButton::SetCommandName(const rString& text) {
  commandName_ = text;
  if (commander_) ResolveCommand();
}

void rCommandToolButton::ResolveCommand() {
  // Cleared before the early return, so that an emptied name leaves Click with nothing to run.
  command_ = nullptr;
  if (!commander_ || commandName_.IsEmpty()) return;
  rString name;
  int number = -1;
  ExtractCommandInfo(commandName_, name, number, parameter_);
  OnCommandRegistered(name, commander_->GetCommand(name));
}

// executing_ is reset as well, because with the links gone no post-execute event will come to end
// the pressed look.
void rCommandToolButton::Unbind() {
  commandLinks_.DisconnectAll();
  command_ = nullptr;
  setEnabled(false);
  checked_ = false;
  executing_ = false;
  SetDown(false);
}

void rCommandToolButton::OnCommandRegistered(const rString& name, rCommand* command) {
  if (name != ExtractCommandInfo(commandName_).name) return;
  if (!command) {
    Unbind();
    update();
    return;
  }
  // Links to a command the name no longer stands for would keep steering
  // the button.
  commandLinks_.DisconnectAll();
  command_ = command;
  Connect(command->GetPreExecuteEvent(), this, &rCommandToolButton::OnPreExecuteEvent, &commandLinks_);
  Connect(command->GetPostExecuteEvent(), this, &rCommandToolButton::OnPostExecuteEvent, &commandLinks_);
  Connect(command->GetEnabledEvent(), this, &rCommandToolButton::OnCommandEnabled, &commandLinks_);
  Connect(command->GetCheckedEvent(), this, &rCommandToolButton::OnCommandChecked, &commandLinks_);
  rCommandDeathWatch::Watch(command->GetPreExecuteEvent(), &commandLinks_, [this, command] {
    // Only the command still bound may reset the button; the death of one replaced since then is
    // ignored.
    if (command_ != command) return;
    command_ = nullptr;
    setEnabled(false);
    checked_ = executing_ = false;
    SetDown(false);
  });
  setEnabled(command->IsEnabled());
  SetDown(command->IsChecked());
  // Remembered apart from the look, since a run presses the button and OnPostExecuteEvent needs
  // the state to return to.
  checked_ = Down();
  executing_ = false;
  update();
}

void rCommandToolButton::OnPreExecuteEvent(rCommand*) {
  executing_ = true;
  SetDown(true);
  update();
}

void rCommandToolButton::OnPostExecuteEvent(rCommand*) {
  executing_ = false;
  SetDown(checked_);
  update();
}

void rCommandToolButton::OnCommandEnabled(rCommand*, bool enabled) {
  setEnabled(enabled);
  update();
}

// A change during a run is stored but shows only afterwards. If a checked command unchecks itself
// while running, checked_ turns false, executing_ keeps the button down, and OnPostExecuteEvent
// then raises it.
void rCommandToolButton::OnCommandChecked(rCommand*, bool checked) {
  checked_ = checked;
  SetDown(executing_ || checked);
  update();
}

void rCommandToolButton::Click() {
  // Listeners are told first, even when no command is bound; the test below therefore sees any
  // binding they changed.
  emit OnClick(this);
  if (!commander_ || !command_) return;
  rCommandManager& manager = commander_->GetManager();
  if (!parameter_.IsEmpty())
    manager.Execute(command_, 0, new rTEventParam1<const char*>(parameter_.c_str()));
  else
    manager.ExecuteTypedAndGrouped(command_, 0, commandGroup_, nullptr);
  if (commander_) commander_->ExecuteCallback();
}

// With a current selection its verdict replaces the command's own enabled state; without a pool or
// a selection the command's state counts. In both cases allowed being false disables the button. A
// bound command whose commander is gone leaves the enabled state as it was.
void rCommandToolButton::UpdateButtonStatus(bool allowed) {
  if (!command_) {
    setEnabled(false);
  } else if (commander_) {
    rSelectionPool* pool = commander_->GetManager().GetSelectionPool();
    rSelection* current = pool ? pool->GetCurrent() : nullptr;
    setEnabled(allowed && (current ? current->TestCommandEnableStatus(command_) : command_->IsEnabled()));
  }
  update();
}

rCommander* rCommandToolButton::GetCommandManager() const { return commander_; }
