#pragma once
// Widgets bound to a command group ("Select", "Translate", "Copy", ...)
// rather than a command: each selection class offers its own command for a
// group, and these widgets bind to whatever command the pool's current
// selection class offers, again at every change of the current class.
//
// rSelCmdToolButton (a command button, rcommandtoolbutton.h) follows the
// bound command's enabled, pre-execute and post-execute events: it shows
// pressed while its command runs, and a change of command found meanwhile
// waits for the end of that run. A change of the current selection class
// raises the button first, so it binds the new command at once. A class that
// offers no command for the group disables the button; without a current
// class the button keeps its last command and state.
//
// rSelCmdAction follows only the enabled event and binds at once.
// OverrideDisabled keeps it disabled and inert whatever its command says.
//
// Both run their command through rCommander::Execute (type 0, group -1, no
// parameter), which also runs the pending callbacks. GUI thread only; a
// command that dies while bound leaves the widget disabled.
#include <QAction>
#include <QPointer>

#include "foundation/rstring.h"
#include "commandwidgets/rcommandtoolbutton.h"
#include "rt/rtcmdevent.h"

class rSelection;

class rSelCmdToolButton : public rCommandButton {
  Q_OBJECT
public:
  explicit rSelCmdToolButton(QWidget* owner = nullptr);
  ~rSelCmdToolButton() override;

  rCommander* GetCommandManager() const;
  // When different: links to the new commander's selection-type changes and
  // resolves.
  void SetCommandManager(rCommander* commander);
  const rString& GetCommandGroup() const { return commandGroup_; }
  // When different: stores and resolves.
  void SetCommandGroup(const rString& group);

  void Resolve();
  rCommand* GetCurrentCommand() override { return command_; }
  rCommand* GetPendingCommand() const { return pending_; }
  // Enabled exactly when allowed and the command reports itself enabled;
  // disabled without a command.
  void UpdateButtonStatus(bool allowed) override;

  void OnSelectionTypeChanged(rSelection* selection);
  void OnPreExecuteEvent(rCommand* command);
  void OnPostExecuteEvent(rCommand* command);
  void OnEnabledEvent(rCommand* command, bool enabled);
  void Click();

signals:
  // The hosting window's own click handler; emitted before the command runs.
  void OnClick(QObject* sender);

private:
  void Link(rCommand* command);

  QPointer<rCommander> commander_;
  rCommand* command_ = nullptr;
  rCommand* pending_ = nullptr;
  rEventClient commandLinks_;
  rEventClient pendingLinks_;  // watches the pending command's life
  rEventClient selectionLinks_;
  rString commandGroup_;
};

class rSelCmdAction : public QAction {
  Q_OBJECT
public:
  explicit rSelCmdAction(QObject* owner = nullptr);
  ~rSelCmdAction() override;

  const rString& GetCommandGroup() const { return commandGroup_; }
  void SetCommandGroup(const rString& group);
  rCommander* GetCommandManager() const;
  void SetCommandManager(rCommander* commander);
  bool GetOverrideDisabled() const { return overrideDisabled_; }
  // Stores the flag; enabled = a command exists, it is enabled, and the flag
  // is false.
  void SetOverrideDisabled(bool on);
  void SetShortCutText(const rString& text);
  rString GetShortCutText() const;

  void ResolveCommand();
  rCommand* GetCurrentCommand() const { return command_; }
  void OnSelectionChanged(rSelection* selection);
  void OnCommandEnabled(rCommand* command, bool enabled);
  void OnExecuteEvent();

private:
  rString commandGroup_;
  QPointer<rCommander> commander_;
  rEventClient commandLinks_;
  rEventClient selectionLinks_;
  rCommand* command_ = nullptr;
  bool overrideDisabled_ = false;
};
