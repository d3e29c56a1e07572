#pragma once
// A command button that offers several commands: its drop-down arrow opens a
// menu with one entry per command string of Commands (captions by position
// from Captions, else the translated command name), and its main part repeats
// the entry chosen last. The number of an entry's command string is the
// entry's image index; unless FixedImage is set the button shows the image of
// its current entry.
//
// The menu is rebuilt when the commander is set and at every command
// registration (Resolve); setting Commands or Captions does not rebuild. After
// a rebuild the current entry is the first whose command is registered and
// enabled. Each entry keeps its command in its action's data
// (rGetActionCommand), null when the name did not resolve; such an entry is
// shown disabled and choosing it does nothing.
//
// Choosing an entry runs its command (with the string's parameter as an
// rTEventParam1<const char*> record when there is one), then the pending
// callbacks, and makes it current. The main part runs the current entry the
// same way, without the callbacks and without changing the current entry.
//
// A disabled event of any listed command leaves the button without a current
// entry (the main part does nothing) until an enabled event or a rebuild
// picks one again. The button's own enabled state follows only rebuilds.
//
// GUI thread only. The parameter text handed to a command stays valid until
// the next choice of this button.
#include <QStringList>

#include "commandwidgets/rcommandtoolbutton.h"

class QMenu;

class rCmdFlyOutButton : public rCommandButton {
  Q_OBJECT
public:
  explicit rCmdFlyOutButton(QWidget* owner = nullptr);
  ~rCmdFlyOutButton() override;

  const QStringList& GetCommands() const { return commands_; }
  void SetCommands(const QStringList& lines) { commands_ = lines; }
  const QStringList& GetCaptions() const { return captions_; }
  void SetCaptions(const QStringList& lines) { captions_ = lines; }
  rCommander* GetCommandManager() const;
  // When different: links to the new commander's registrations and resolves.
  void SetCommandManager(rCommander* commander);
  bool GetFixedImage() const { return fixedImage_; }
  void SetFixedImage(bool on) { fixedImage_ = on; }

  // Rebuilds the menu and the current entry.
  void Resolve();
  QMenu* GetMenu() const { return menu_; }
  QAction* GetCurrentEntry() const { return current_; }
  rCommand* GetCurrentCommand() override;
  // Each entry with a command: allowed and the current selection class's
  // verdict when the class has an entry for the command, else allowed and
  // the command's own enabled state. The button itself is left alone.
  void UpdateButtonStatus(bool allowed) override;

  void OnCommandReg(const rString& name, rCommand* command);
  void OnCmdEnabled(rCommand* command, bool enabled);
  void MenuClick(QAction* entry);
  void BtnClick();

private:
  void Run(QAction* entry);
  void MakeCurrent(QAction* entry);

  QStringList commands_;
  QStringList captions_;
  QPointer<rCommander> commander_;
  bool fixedImage_ = false;
  QMenu* menu_ = nullptr;
  QAction* current_ = nullptr;
  rEventClient commanderLinks_;
  rEventClient commandLinks_;
  rString runParameter_;
};
