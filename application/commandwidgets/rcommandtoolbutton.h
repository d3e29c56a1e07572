#pragma once
// Tool buttons that start commands of the command manager component.
//
// rCommandButton is the common base of every command-bound tool button
// (rCommandToolButton, rSelCmdToolButton, rCmdFlyOutButton): windows that
// host several kinds treat them through it, asking which command a button
// would run and gating its enabled state with a condition of their own.
//
// rCommandToolButton names one command by its command string
// (rcommandstring.h) and lets the command decide its state:
//
//   event of the command   | down                   | enabled
//   resolved to a command  | command's checked flag | IsEnabled()
//   resolved to nothing    | up                     | disabled
//   pre-execute            | down                   | unchanged
//   post-execute           | the checked flag       | unchanged
//   enabled (e)            | unchanged              | e
//   checked (c)            | executing or c         | unchanged
//
// So the button shows pressed while its command runs and, after that, as
// long as the command reports itself checked. Whichever of CommandName and
// CommandManager is set last resolves; a command registered later under the
// name binds the button then. A click first emits OnClick (the hosting
// window's own handler), then runs the command: with a parameter through the
// manager's Execute (type 0, an rTEventParam1<const char*> record pointing at
// the button's copy of the text), else through ExecuteTypedAndGrouped with
// CommandGroup; then the commander's pending callbacks.
//
// "Down" is shown as the checked look of a checkable button that never
// toggles itself (a click runs the command; the command says what the button
// shows), so disabling the button or taking its focus keeps it. GUI thread
// only. The
// button owns neither the command nor the commander; a command that dies
// while bound leaves the button disabled and up.
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QToolButton>

#include "foundation/rstring.h"
#include "rt/rtcmdevent.h"

class QToolBar;
class rCommand;
class rCommander;

// Icons by index, as a tool bar hands them to its buttons.
using rImageList = QList<QIcon>;

class rCommandButton : public QToolButton {
  Q_OBJECT
public:
  explicit rCommandButton(QWidget* owner = nullptr);
  ~rCommandButton() override;
  // The command the button would run now; the base has none.
  virtual rCommand* GetCurrentCommand();
  // Recomputes the enabled state with an extra condition of the hosting
  // window; the base does nothing.
  virtual void UpdateButtonStatus(bool allowed);
  // Places the button at the end of the tool bar.
  void SetToolBar(QToolBar* bar);
  // The image list the button's image index points into, and the index
  // (-1: no image). An index outside the list shows no image.
  void SetImageList(const rImageList& images);
  const rImageList& GetImageList() const { return images_; }
  void SetImageIndex(int index);
  int GetImageIndex() const { return imageIndex_; }
  // The pressed look the command decides.
  bool Down() const { return isChecked(); }
  void SetDown(bool down) { setChecked(down); }

protected:
  // A click never toggles the pressed look by itself.
  void nextCheckState() override {}

private:
  rImageList images_;
  int imageIndex_ = -1;
};

class rCommandToolButton : public rCommandButton {
  Q_OBJECT
public:
  explicit rCommandToolButton(QWidget* owner = nullptr);
  ~rCommandToolButton() override;

  rCommander* GetCommandManager() const;
  // Stores the commander, links to its registrations (none for null) and
  // resolves when a command string is set.
  void SetCommandManager(rCommander* commander);
  const rString& GetCommandName() const { return commandName_; }
  // Stores the text and resolves when a commander is set. An empty text
  // forgets the command but leaves the enabled and down states as they are.
  void SetCommandName(const rString& text);
  int GetCommandGroup() const { return commandGroup_; }
  void SetCommandGroup(int group) { commandGroup_ = group; }

  void ResolveCommand();
  rCommand* GetCurrentCommand() override { return command_; }
  // Without a command: disabled. With one: allowed and, when the selection
  // pool has a current class, that class's verdict on the command, else the
  // command's own enabled state.
  void UpdateButtonStatus(bool allowed) override;
  const rString& GetParameter() const { return parameter_; }
  bool IsExecuting() const { return executing_; }
  bool IsCommandChecked() const { return checked_; }

  // Handlers of the commander's and the command's events.
  void OnCommandRegistered(const rString& name, rCommand* command);
  void OnPreExecuteEvent(rCommand* command);
  void OnPostExecuteEvent(rCommand* command);
  void OnCommandEnabled(rCommand* command, bool enabled);
  void OnCommandChecked(rCommand* command, bool checked);
  // The click: OnClick, then the command.
  void Click();

signals:
  // The hosting window's own click handler; emitted before the command runs.
  void OnClick(QObject* sender);

private:
  void Unbind();

  rString commandName_;
  QPointer<rCommander> commander_;
  rCommand* command_ = nullptr;
  int commandGroup_ = -1;
  rEventClient commanderLinks_;
  rEventClient commandLinks_;
  rString parameter_;
  bool executing_ = false;
  bool checked_ = false;
};
