/*
 * Keeps a menu of commands behind a button and repeats one of them from the button's main part.
 * Resolve builds one action per command string, in the same order, and ties it to its command; the
 * commands' events then switch entries on and off and move current_. Both ways of choosing end in
 * Run, which finds the command string again by the entry's menu position, so Resolve should follow
 * a change of the strings.
 */
#include "commandwidgets/rcmdflyoutbutton.h"

#include <QMenu>

#include "mainwindow/rcaptionloader.h"
#include "commandwidgets/rcommandaction.h"
#include "commands/rcommander.h"
#include "commands/rcommandstring.h"
#include "commandwidgets/rcommandwatch.h"
#include "service/rcommand.h"
#include "service/rselection.h"

namespace {
const char* const kImageIndex = "imageIndex";

int EntryImage(const QAction* entry) { return entry->property(kImageIndex).toInt(); }
}  // namespace

// MenuButtonPopup keeps the arrow apart from the main part: clicked comes from the main part only,
// while the arrow opens the menu.
rCmdFlyOutButton::rCmdFlyOutButton(QWidget* owner) : rCommandButton(owner), menu_(new QMenu(this)) {
  setCheckable(false);
  setMenu(menu_);
  setPopupMode(QToolButton::MenuButtonPopup);
  connect(this, &QAbstractButton::clicked, this, &rCmdFlyOutButton::BtnClick);
}

rCmdFlyOutButton::~rCmdFlyOutButton() = default;

void rCmdFlyOutButton::SetCommandManager(rCommander* commander) {
  if (commander == commander_) return;
  commanderLinks_.DisconnectAll();
  commander_ = commander;
  if (commander)
    Connect(commander->GetCommandRegisteredEvent(), this, &rCmdFlyOutButton::OnCommandReg, &commanderLinks_);
  Resolve();
}

// Places that set current_ to null directly leave the icon alone, so the button keeps showing the
// last current entry's image.
void rCmdFlyOutButton::MakeCurrent(QAction* entry) {
  current_ = entry;
  if (entry && !fixedImage_) SetImageIndex(EntryImage(entry));
}

void rCmdFlyOutButton::Resolve() {
  current_ = nullptr;
  const QList<QAction*> old = menu_->actions();
  // An entry may be the one whose choice is running (a command registered
  // during the run rebuilds the menu): it goes once control is back.
  for (QAction* entry : old) {
    menu_->removeAction(entry);
    // The old entry lives until the event loop runs again; cut off here, it can no longer reach
    // MenuClick.
    disconnect(entry, nullptr, this, nullptr);
    entry->deleteLater();
  }
  commandLinks_.DisconnectAll();
  for (int i = 0; i < commands_.size(); ++i) {
    auto* entry = new QAction(this);
    const rCommandInfo info = ExtractCommandInfo(rString(commands_[i].toStdString()));
    entry->setProperty(kImageIndex, info.number);
    const rImageList& images = GetImageList();
    if (info.number >= 0 && info.number < images.size()) entry->setIcon(images[info.number]);
    // Captions may be fewer than commands: with three commands and two captions, the third entry
    // shows its translated command name.
    const QString caption = i < captions_.size() ? captions_[i] : QString::fromUtf8(info.name.c_str());
    entry->setText(rCaptionLoader::Translate(caption));
    rCommand* command = commander_ ? commander_->GetCommand(info.name) : nullptr;
    if (command && command->IsEnabled()) {
      entry->setEnabled(true);
      // Only the first enabled entry is taken: with entries disabled, enabled, enabled, the second
      // becomes current.
      if (!current_) MakeCurrent(entry);
    } else {
      entry->setEnabled(false);
    }
    rSetActionCommand(entry, command);
    connect(entry, &QAction::triggered, this, [this, entry] { MenuClick(entry); });
    if (command) {
      Connect(command->GetEnabledEvent(), this, &rCmdFlyOutButton::OnCmdEnabled, &commandLinks_);
      rCommandDeathWatch::Watch(command->GetPreExecuteEvent(), &commandLinks_, [this, entry, command] {
        // The entry may hold another command by now; then this command's death does not concern
        // it.
        if (rGetActionCommand(entry) != command) return;
        rSetActionCommand(entry, nullptr);
        entry->setEnabled(false);
        if (current_ == entry) current_ = nullptr;
      });
    }
    menu_->addAction(entry);
  }
  setEnabled(current_ != nullptr);
  update();
}

void rCmdFlyOutButton::OnCommandReg(const rString&, rCommand*) { Resolve(); }

// An enabled event that finds no current entry takes the first one in menu order whose command is
// enabled, which need not be the sender's. On a disabled event the clearing step follows the pick,
// so an entry picked in this pass is dropped again at once and none stays current.
void rCmdFlyOutButton::OnCmdEnabled(rCommand* command, bool enabled) {
  const QList<QAction*> entries = menu_->actions();
  for (QAction* entry : entries) {
    rCommand* own = rGetActionCommand(entry);
    if (!current_ && own && own->IsEnabled()) MakeCurrent(entry);
    if (entry == current_ && !enabled) current_ = nullptr;
    if (own == command) entry->setEnabled(enabled);
  }
  update();
}

void rCmdFlyOutButton::Run(QAction* entry) {
  if (!commander_) return;
  const int i = int(menu_->actions().indexOf(entry));
  rCommandInfo info;
  if (i >= 0 && i < commands_.size()) info = ExtractCommandInfo(rString(commands_[i].toStdString()));
  rCommandManager& manager = commander_->GetManager();
  if (!info.parameter.IsEmpty()) {
    // By name, as the string says; a name nobody bears does nothing.
    rCommand* named = manager.ResolveCommand(info.name.c_str());
    if (!named) return;
    // The record carries only a pointer and info ends with this call, so the text is copied into a
    // member first.
    runParameter_ = info.parameter;
    manager.Execute(named, 0, new rTEventParam1<const char*>(runParameter_.c_str()));
  } else {
    manager.Execute(rGetActionCommand(entry), 0, nullptr);
  }
}

void rCmdFlyOutButton::MenuClick(QAction* entry) {
  if (!entry || !rGetActionCommand(entry)) return;
  // Tells after the run whether the entry still exists; a plain pointer could not.
  QPointer<QAction> guard(entry);
  Run(entry);
  if (commander_) commander_->ExecuteCallback();
  // A registration during the run rebuilds the menu and frees the entry.
  if (guard) MakeCurrent(entry);
}

void rCmdFlyOutButton::BtnClick() {
  if (current_ && rGetActionCommand(current_)) Run(current_);
}

rCommand* rCmdFlyOutButton::GetCurrentCommand() {
  // Without a current entry the first command string stands in, cut at its equals sign: for
  // "Zoom=4" Pos gives 4 and the name looked up is "Zoom".
  if (current_) return rGetActionCommand(current_);
  if (!commander_ || commands_.isEmpty()) return nullptr;
  rString first(commands_[0].toStdString());
  const int equals = first.Pos('=');
  if (equals >= 0) first = first.Substring(0, equals);
  first.Trim(kCommandTrimChars);
  return commander_->GetCommand(first);
}

void rCmdFlyOutButton::UpdateButtonStatus(bool allowed) {
  rSelection* current = nullptr;
  if (commander_)
    if (rSelectionPool* pool = commander_->GetManager().GetSelectionPool()) current = pool->GetCurrent();
  const QList<QAction*> entries = menu_->actions();
  for (QAction* entry : entries) {
    rCommand* command = rGetActionCommand(entry);
    // An entry without a command stays disabled, as Resolve left it.
    if (!command) continue;
    if (current && current->GetCommandFlags(command) != 0)
      entry->setEnabled(allowed && current->TestCommandEnableStatus(command));
    else
      entry->setEnabled(allowed && command->IsEnabled());
  }
  update();
}

rCommander* rCmdFlyOutButton::GetCommandManager() const { return commander_; }
