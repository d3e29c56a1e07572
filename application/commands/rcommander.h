#pragma once
// The command manager component of the program: a small widget that carries
// the one rCommandManager of the program, keeps a table of the names
// registered through it, turns the manager's render, message and undo
// notifications into Qt signals, and after every execution lets the manager
// run the callbacks that the executed command left pending.
//
// Every button, action, menu item and key of the program reaches a command by
// name through this component (or through GetManager()).
#include <QPointer>
#include <QWidget>
#include <memory>

#include "rt/rtsorted.h"
#include "scene/rcmdevent.h"
#include "service/rcommandmanager.h"

class rCommand;
class rCommandEvent;
class rEventParam;
class rSelection;
class rWindowData;

class rCommander : public QWidget {
  Q_OBJECT
public:
  explicit rCommander(QWidget* owner = nullptr);
  ~rCommander() override;

  // --- registration ---
  // Puts (name, command) into the own table (replacing the pair of that name)
  // and registers the command with the manager.
  void RegisterCommand(const rString& name, rCommand* command);
  // Removes the name from the manager; the own table keeps the pair.
  void UnRegisterCommand(const rString& name);
  void RegisterSelection(rSelection* selection);
  void UnRegisterSelection(rSelection* selection);
  // The own table: (name, command) pairs in name order.
  const rTMap<rCommand*, rString>& GetAvailableCommands() const { return table_; }
  rTCmdEvent2<const rString&, rCommand*>& GetCommandRegisteredEvent();
  rCommandManager& GetManager() { return manager_; }

  // --- lookup and execution ---
  // What the manager resolves for the name, or null.
  rCommand* GetCommand(const rString& name) const;
  // A literal name would otherwise pick the bool overload.
  rCommand* GetCommand(const char* name) const { return GetCommand(rString(name)); }
  rCommand* GetCommand(bool concrete) const;
  // The manager's registration at index, clamped to the registrations; null
  // when there are none.
  rCommand* GetCommand(int index) const;
  // The number of the manager's registrations (what GetCommand(int) walks).
  int CommandCount() const;
  void SetDefaultCommand(const rString& text);
  // Runs the named command (type 0, no parameter), then the pending
  // callbacks. An unknown name does nothing.
  void Execute(const rString& name);
  void Execute(rCommand* command, int group, rEventParam* parameter);
  void ProcessEvent(rCommandEvent* event, rWindowData* window);
  void Abort(bool flag);
  void Enter();
  void Undo();
  void Redo();
  void ClearUndoBuffer();
  void Callback();
  void RenderScene();
  bool GetUseCallback() const;
  // While the manager is enabled, runs its callback as long as one is pending.
  void ExecuteCallback();
  // One callback, then ExecuteCallback when another one is pending.
  void CommandCallback();

  // --- last texts ---
  const rString& Message() const { return message_; }
  const rString& Warning() const { return warning_; }
  const rString& Error() const { return error_; }
  bool UndoValid() const { return undoValid_; }

signals:
  // The component's events; each carries the component as its sender. A
  // signal without a receiver is harmless: the text or flag behind it is set
  // all the same. In the program the message panel receives OnMessage,
  // OnWarning and OnError. OnPreExecute and OnPostExecute are offered for receivers
  // and never emitted by the component.
  void OnDirectRenderRequest(QObject* sender);
  void OnRenderRequest(QObject* sender);
  void OnUpdateRequest(QObject* sender);
  void OnMessage(QObject* sender);
  void OnWarning(QObject* sender);
  void OnError(QObject* sender);
  void OnUndoValidity(QObject* sender);
  void OnPreExecute(QObject* sender);
  void OnPostExecute(QObject* sender);

private:
  void OnRenderCommand();
  void OnDirectRenderCommand();
  void OnUpdateCommand();
  void OnMessageCommand(int indent, const rString& text);
  void OnWarningMessageCommand(int indent, const rString& text);
  void OnErrorMessageCommand(int indent, const rString& text);
  void OnUndoValidityCommand(bool valid);

  rCommandManager manager_;
  rTMap<rCommand*, rString> table_;
  rString message_;
  rString warning_;
  rString error_;
  bool undoValid_ = false;
};

class rOrbitCommand;
class rPanCommand;
class rZoomCommand;

// Owns the three camera navigation commands and registers them on a
// commander as "actCmdPan", "actCmdOrbit" and "actCmdZoom", named "Pan
// Camera", "Orbit Camera" and "Zoom Camera", with option flag 1. A commander
// that dies first is forgotten (nothing is unregistered from it later).
class rCommonCommands : public QObject {
  Q_OBJECT
public:
  explicit rCommonCommands(QObject* owner = nullptr);
  ~rCommonCommands() override;
  // Unregisters the three names from the commander set before, then
  // registers them on commander (nothing for null).
  void SetCommander(rCommander* commander);
  rCommander* GetCommander() const { return commander_.data(); }

private:
  std::unique_ptr<rPanCommand> pan_;
  std::unique_ptr<rOrbitCommand> orbit_;
  std::unique_ptr<rZoomCommand> zoom_;
  QPointer<rCommander> commander_;
};
