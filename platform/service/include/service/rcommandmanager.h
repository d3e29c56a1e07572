#pragma once
// The registry and runner of commands. Commands are registered by name (the
// manager does not own them), run with Execute and kept on a stack while they
// run or wait for input. Output of the commands (messages, render requests,
// the world-modified flag) leaves through the manager's events, which the
// program turns into its own notifications.
//
// Runtime rules: docs/formats-commands.md.
#include <memory>
#include <vector>

#include "foundation/rstring.h"
#include "rt/rtcmdevent.h"
#include "rt/rtsorted.h"

class rCommand;
class rCommandEvent;
class rEventParam;
class rWindowData;
class rHandleController;
class rSelectionPool;
class rSelectionController;

class rCommandManager : public rEventClient {
public:
  rCommandManager();
  ~rCommandManager() override;
  rCommandManager(const rCommandManager&) = delete;
  rCommandManager& operator=(const rCommandManager&) = delete;

  // --- registry ---------------------------------------------------------------
  // Registers cmd under name, replacing what the name held before, and
  // signals the registered event. False for a null command or an empty name.
  bool RegisterCommand(const char* name, rCommand* cmd);
  // False when the name is not registered.
  bool UnRegisterCommand(const char* name);
  // The command registered under name (exact, case-sensitive), or null.
  rCommand* ResolveCommand(const char* name) const;
  // Registrations in name order.
  int GetRegisteredCount() const { return registry_.Count(); }
  rCommand* GetRegisteredCmd(int index) const;
  // The first name cmd is registered under, or empty.
  rString GetCommandName(const rCommand* cmd) const;
  rTCmdEvent2<const rString&, rCommand*>& GetCommandRegisteredEvent() { return registered_; }

  // --- execution --------------------------------------------------------------
  // Runs cmd with the given type (0: the command's own type). param, the
  // argument record, is taken over: the command sees it as its command data
  // while it runs, and it is freed exactly once when the run ends, fails or
  // is aborted. Answers false when the command could not run or its run
  // ended with an error (the error event has the text).
  bool Execute(rCommand* cmd, int type = 0, rEventParam* param = nullptr);
  // The same by registered name; an unknown name is reported on the error
  // event ("Unknown command: <name>") and answers false.
  bool Execute(const char* name, int type = 0, rEventParam* param = nullptr);
  // True while a state of a command runs.
  bool IsInsideCommand() const { return inside_ > 0; }
  // The command on top of the stack, or null; the stack's depth.
  rCommand* GetActiveCommand() const;
  int GetStackDepth() const { return int(stack_.size()); }
  rCommand* GetStackCommand(int i) const;
  // Ends every command on the stack, top first: Close, Deactivate, the
  // post-execute event; their argument records are freed. The flag is kept
  // for callers that pass it and has no effect yet.
  void Abort(bool flag = false);

  // Runs cmd as Execute does; group names the command group a selection-bound
  // caller asked for (-1: none).
  bool ExecuteTypedAndGrouped(rCommand* cmd, int type, int group, rEventParam* param);
  // The command the user is working in: with concrete true the top of the
  // stack, otherwise the interactive command under any view tool or sub-step.
  rCommand* GetConcreteCommand(bool concrete) const;
  // The user confirmed the running command's input (Enter).
  void CommandEnter();
  // Runs the callback a command left pending (see GetUseCallback); nothing
  // when none is pending.
  void Callback();
  // True while a command has a callback pending.
  bool GetUseCallback() const { return useCallback_; }
  // A disabled manager runs no command and no callback.
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool on);
  rTCmdEvent2<rCommandManager*, bool>& GetEnabledEvent() { return enabledEvent_; }
  // View input of a 3D window: handles, then the running command's input.
  void ProcessEvent(rCommandEvent* event, rWindowData* window);

  // --- undo -----------------------------------------------------------------------
  void Undo();
  void Redo();
  void ClearUndoBuffer();
  bool IsUndoValid() const;
  // Signals (valid) whenever the undo history changes.
  rTCmdEvent1<bool>& GetUndoValidityEvent() { return undoValidity_; }

  // --- default command --------------------------------------------------------------
  // The command that runs when nothing else does (text form in docs/commands.md).
  void SetDefaultCommand(const rString& text);
  const rString& GetDefaultCommand() const { return defaultCommand_; }
  void ExecuteDefaultCommand();
  // Signals (command) when a command has ended.
  rTCmdEvent1<rCommand*>& GetCommandClosedEvent() { return commandClosed_; }

  // --- world-modified flag ------------------------------------------------------
  // Both signal the event (with the new value) when the flag changes.
  void SetWorldModified();
  void ClearWorldModified();
  bool IsWorldModified() const { return worldModified_; }
  rTCmdEvent1<bool>& GetWorldModifiedEvent() { return worldModifiedEvent_; }

  // --- output -------------------------------------------------------------------
  // Signal the message, warning and error events with (indent, text).
  void Message(const rString& text, int indent = 0);
  void WarningMessage(const rString& text, int indent = 0);
  void ErrorMessage(const rString& text, int indent = 0);
  rTCmdEvent2<int, const rString&>& GetMessageEvent() { return message_; }
  rTCmdEvent2<int, const rString&>& GetWarningEvent() { return warning_; }
  rTCmdEvent2<int, const rString&>& GetErrorEvent() { return error_; }
  // Render: a redraw now (direct-render event); BatchRender: a redraw when
  // the program next gets to it (render event); BatchUpdate: the update event.
  void Render() { directRender_.Signal(); }
  void BatchRender() { render_.Signal(); }
  void BatchUpdate() { update_.Signal(); }
  rCmdEvent0& GetRenderEvent() { return render_; }
  rCmdEvent0& GetDirectRenderEvent() { return directRender_; }
  rCmdEvent0& GetUpdateEvent() { return update_; }

  rSelectionPool* GetSelectionPool() { return pool_.get(); }
  // The selection controller of the commands: the one set with
  // SetSelectionController, else the manager's own; never null.
  rSelectionController* GetSelectionController() const;
  // Makes ctrl (not owned) the controller and binds it to this manager; null
  // goes back to the manager's own controller. A controller that dies while
  // set unsets itself.
  void SetSelectionController(rSelectionController* ctrl);
  // The handle controller of the commands, kept the same way: the one set
  // with SetHandleController, else the manager's own; never null.
  rHandleController* GetHandleController() const;
  void SetHandleController(rHandleController* ctrl);

private:
  friend class rCommand;
  struct Frame;
  using FramePtr = std::shared_ptr<Frame>;

  bool Run(const FramePtr& frame);
  // Runs the frame's pending states; false when a state failed.
  bool Step(const FramePtr& frame);
  // Ends frames from the top down to (and including) frame.
  void Unwind(FramePtr frame, bool normal);
  void EndFrame(FramePtr frame, bool normal);
  void ResumeTop();
  bool OnStack(const rCommand* cmd) const;
  void Know(rCommand* cmd);
  int DepthOf(const Frame* frame) const;
  // A command dies: forget its registrations and its place on the stack.
  void Forget(rCommand* cmd);

  rTMap<rCommand*, rString> registry_;  // name -> command
  std::vector<rCommand*> known_;        // commands that point back to this manager
  std::vector<FramePtr> stack_;
  int inside_ = 0;
  bool worldModified_ = false;
  bool useCallback_ = false;
  bool enabled_ = true;
  rString defaultCommand_;
  std::unique_ptr<rSelectionPool> pool_;
  std::unique_ptr<rSelectionController> ownController_;
  rSelectionController* controller_ = nullptr;  // set from outside, or null
  std::unique_ptr<rHandleController> ownHandles_;
  rHandleController* handles_ = nullptr;  // set from outside, or null

  rTCmdEvent2<const rString&, rCommand*> registered_;
  rTCmdEvent1<bool> worldModifiedEvent_;
  rTCmdEvent2<rCommandManager*, bool> enabledEvent_;
  rTCmdEvent1<bool> undoValidity_;
  rTCmdEvent1<rCommand*> commandClosed_;
  rTCmdEvent2<int, const rString&> message_;
  rTCmdEvent2<int, const rString&> warning_;
  rTCmdEvent2<int, const rString&> error_;
  rCmdEvent0 render_;
  rCmdEvent0 directRender_;
  rCmdEvent0 update_;
};
