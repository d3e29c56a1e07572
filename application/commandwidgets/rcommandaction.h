#pragma once
// An action bound to one command of the command manager component by its
// command string (rcommandstring.h). Menu items, buttons and short-cut keys
// that use the action run the command; the action's enabled and checked
// states follow the command's enabled and checked events.
//
// Resolution happens when both the commander and the command string are set
// (whichever comes last), and again whenever a command is registered under
// the name later (a tool window created after the action). A name that no
// command bears leaves the action disabled and unchecked; triggering it then
// does nothing. Setting an empty command string keeps the command resolved
// before.
//
// The action runs the command through the manager's Execute with type 0;
// a parameter in the command string reaches the command as an
// rTEventParam1<const char*> record pointing at the action's copy of the
// text. Then the commander runs the callbacks the command left pending.
//
// A command that reports itself checked makes the action checkable, so its
// menu items show the mark; triggering never toggles the mark by itself: it
// shows what the command reports after the run.
//
// GUI thread only. The action does not own the command or the commander; a
// command that dies while bound leaves the action disabled.
#include <QAction>
#include <QPointer>

#include "foundation/rstring.h"
#include "rt/rtcmdevent.h"

class rCommand;
class rCommander;

class rCommandAction : public QAction {
  Q_OBJECT
public:
  explicit rCommandAction(QObject* owner = nullptr);
  ~rCommandAction() override;

  const rString& GetCommandName() const { return commandName_; }
  // Stores and resolves when the text differs from the stored one.
  void SetCommandName(const rString& text);
  rCommander* GetCommandManager() const;
  // When different: drops the link to the old commander's registrations,
  // links to the new one's and resolves.
  void SetCommandManager(rCommander* commander);
  // "Ctrl+S" and the like; a text that names no key gives no short-cut.
  void SetShortCutText(const rString& text);
  rString GetShortCutText() const;

  void ResolveCommand();
  rCommand* GetCurrentCommand() const { return command_; }
  const rString& GetParameter() const { return parameter_; }

  // Handlers of the commander's and the command's events.
  void OnCommandRegistered(const rString& name, rCommand* command);
  void OnCommandEnabled(rCommand* command, bool enabled);
  void OnCommandChecked(rCommand* command, bool checked);
  // The action's execute handler (connected to triggered).
  void OnExecuteEvent();

private:
  void ShowChecked(bool checked);

  rString commandName_;
  QPointer<rCommander> commander_;
  rEventClient commandLinks_;
  rEventClient commanderLinks_;
  rCommand* command_ = nullptr;
  rString parameter_;
};

// The short-cut of an action as text ("Ctrl+S"); a text that names no key
// gives none.
void rSetShortCutText(QAction* action, const rString& text);
rString rGetShortCutText(const QAction* action);

// Menu entries made at run time for commands that are not registered by name
// (the object commands of a selection) keep their command in the action's
// data, never in a text.
void rSetActionCommand(QAction* action, rCommand* command);
rCommand* rGetActionCommand(const QAction* action);
