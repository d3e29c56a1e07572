#pragma once
// The registry and runner of commands. Commands are registered by name (the
// manager does not own them), run with Execute and kept on a stack while they
// run or wait for input. Output of the commands (messages, render requests,
// the world-modified flag) leaves through the manager's events, which the
// program turns into its own notifications.
//
// Runtime rules: docs/commands.md.
#include <initializer_list>
#include <memory>
#include <vector>

#include "foundation/rstring.h"
#include "rt/rtcmdevent.h"
#include "rt/rtsorted.h"
#include "service/rcommandevent.h"

class rCommand;
class rEventParam;
class rWindowData;
class rHandleController;
class rInteractiveHandler;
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
  // Runs cmd with the given type (0: the command's own type; a view tool
  // with option bit 1 then runs as NavigationMode). param, the argument
  // record, is taken over: the command sees it as its command data while it
  // runs, and it is freed exactly once when the run ends, fails or is
  // aborted. Answers false when the manager is disabled (quietly), or the
  // command could not run or its run ended with an error (the error event
  // has the text).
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
  // The type and the command group of the run at stack position i (-1 when
  // there is none).
  int GetStackType(int i) const;
  int GetStackGroup(int i) const;
  // The type of the topmost run that is not a view tool (type 4); 0 when
  // there is none. NavigationMode (1) while the user navigates.
  int GetNonToolType() const;
  // Ends every command on the stack, top first: Close, Deactivate, the
  // post-execute and command-closed events; their argument records are
  // freed and their pending callbacks dropped. userAbort true (Escape) also
  // drops a press the default command was holding.
  void Abort(bool userAbort = false);
  // Signals (command) each time a command starts, once it is on the stack.
  rTCmdEvent1<rCommand*>& GetCommandEvent() { return commandStarted_; }

  // Runs cmd as Execute does; group names the command group a selection-bound
  // caller asked for (-1: none). The command reads it with GetRunGroup; a
  // run with a group re-tests the current selection's entries when it ends.
  bool ExecuteTypedAndGrouped(rCommand* cmd, int type, int group, rEventParam* param);
  // The command the user is working in: with concrete true the top of the
  // stack, otherwise the interactive command under any view tool or sub-step.
  rCommand* GetConcreteCommand(bool concrete) const;
  // The user confirmed the running command's input (Enter): the top
  // command's enter state runs; without one, a command that waits for input
  // gets notification 32 (CompletionAsked) and ends.
  void CommandEnter();
  // Runs the oldest callback a command left pending (rCommand::SetCallback),
  // once; nothing when none is pending or the manager is disabled. A
  // callback that asks again stays pending.
  void Callback();
  // True while a command has a callback pending.
  bool GetUseCallback() const { return useCallback_; }
  // A disabled manager runs no command and no callback.
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool on);
  rTCmdEvent2<rCommandManager*, bool>& GetEnabledEvent() { return enabledEvent_; }
  // While off (a window lets its queued input through in the middle of long
  // work), view input reaches no command, handle or selection: ProcessEvent
  // and OfferInteractive take nothing, and the views drop what they get.
  void SetEventProcessing(bool on) { eventProcessing_ = on; }
  bool IsEventProcessing() const { return eventProcessing_; }

  // --- input ----------------------------------------------------------------------
  // View input of a window: the click rules (when HandleClickEvent has not
  // seen the event yet), the handles, then the input handler of the command
  // on top of the stack; with no command on the stack, the default command's
  // rules. Nothing while disabled or while a state runs.
  void ProcessEvent(rCommandEvent* event, rWindowData* window);
  // The click rules, applied to event in place: the release after a press
  // with the double bit becomes a double click (64 set, 128 cleared); a
  // cancelled click or an inactive single click clears 128. Views call it
  // before they match shortcuts against the event.
  void HandleClickEvent(rCommandEvent* event);
  // The next release carries no click bit (a command that finished on a
  // press keeps its release from selecting). A press drops a stale cancel.
  void CancelNextClick();
  bool IsClickCancelled() const { return cancelClick_; }
  // While false, no release carries the click bit.
  void SetSingleClickActive(bool on) { singleClick_ = on; }
  bool IsSingleClickActive() const { return singleClick_; }
  // A view tells the manager that event started a shortcut command: the
  // default command leaves that event alone. Commands may read it.
  void SetShortcutEvent(rCommandEvent* event);
  const rCommandEvent& GetShortcutEvent() const { return shortcut_; }
  // A drag starts once the pointer is this many pixels from the press.
  static constexpr int DragThreshold = 5;

  // --- undo -----------------------------------------------------------------------
  // Each run started from outside every command is one undo step: the
  // mementos of it and of the commands it runs nested. A memento a command
  // takes itself while it runs (rCommand::CreateUndoStateNow: a drag, a
  // typed value, a snap) is a step of its own on the history at once, after
  // what the run gathered before it: an interactive run that goes on for
  // many drags gives one step per drag, each undoable while the run still
  // waits for input. Undo puts the last
  // step back (newest memento first) and makes it redoable; a new step
  // drops the redo history. A memento that cannot be put back empties both
  // histories (reported as an error). Nothing while disabled or inside a
  // state. Both mark the world modified unless every command of the step
  // leaves the world alone (camera and light moves), or when a step failed.
  void Undo();
  void Redo();
  void ClearUndoBuffer();
  bool IsUndoValid() const { return !undo_.empty(); }
  bool IsRedoValid() const { return !redo_.empty(); }
  int GetUndoCount() const { return int(undo_.size()); }
  // The oldest steps go beyond this many (at least 1).
  void SetUndoLimit(int steps);
  int GetUndoLimit() const { return undoLimit_; }
  // Signals (valid) whenever IsUndoValid changes, and at every
  // ClearUndoBuffer.
  rTCmdEvent1<bool>& GetUndoValidityEvent() { return undoValidity_; }

  // --- default command --------------------------------------------------------------
  // What view input does when no command is on the stack: a list of names;
  // "::Group" names the command the current selection class offers for the
  // group and runs on a click (type 5), a plain name a registered command
  // that runs on a drag (view tool, type 4). The first one of each kind that
  // exists and is enabled counts. "::Select simOrbit": a click selects, a
  // drag orbits.
  void SetDefaultCommand(const rString& text);
  const rString& GetDefaultCommand() const { return defaultCommand_; }
  // The commands the text names now (null when none).
  rCommand* GetDefaultClickCommand() const;
  rCommand* GetDefaultDragCommand() const;
  // Back to the default command: ends the commands on the stack and drops
  // a held press. Nothing while disabled or inside a state.
  void ExecuteDefaultCommand();
  // Back to a manager with nothing in progress (the simulation's reset):
  // every command on the stack ends as by Abort(true), and the input state
  // of a gesture (a held press, a click cancel, a double press) is dropped.
  // Registrations, the undo history and the interactive mode stay. Nothing
  // while a state runs.
  void Reset();
  // Signals (command) when a command has ended, however it ended.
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

  // --- interactive mode ------------------------------------------------------------
  // While the mode is on (the program turns it on for a running
  // simulation), every mouse event of a view is first offered to the
  // interactive handler (OfferInteractive); an event it takes reaches
  // nothing else. The mode signals its event (on) on each change; turning
  // it off ends the handler's gesture.
  void SetInteractiveMode(bool on);
  bool IsInteractiveMode() const { return interactive_; }
  rTCmdEvent1<bool>& GetInteractiveModeEvent() { return interactiveEvent_; }
  // While locked the editing commands stay out of the way: a run of type 2
  // (Interactive) or 5 (SelectionDriven) started from outside every command
  // is refused (Execute answers false, with no error message) unless its
  // command leaves the world alone, and locking ends such runs on the stack.
  // Each refusal fires the kept-out event (the refused command), so the
  // program can say why nothing happened. Camera commands and selection
  // picks go on working. The lock does not hold the mode:
  // SetInteractiveMode works either way.
  void LockInteractiveMode(bool on);
  bool IsInteractiveModeLocked() const { return locked_; }
  rTCmdEvent1<rCommand*>& GetKeptOutEvent() { return keptOut_; }
  // The taker of view input in the mode (not owned; null: none). A handler
  // that dies while installed takes itself out.
  void SetInteractiveHandler(rInteractiveHandler* handler);
  rInteractiveHandler* GetInteractiveHandler() const { return handler_; }
  // Offers a view event to the handler: true when the mode is on and the
  // handler took it, after which the view hands the event to nothing else;
  // a taken event asks for a redraw (BatchRender). Views call it first,
  // before their shortcuts; ProcessEvent offers an event itself unless it
  // was offered just before. Nothing while disabled or inside a state.
  bool OfferInteractive(rCommandEvent* event, rWindowData* window);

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
  // The error text of a run that ran out of memory: a failed run, said like
  // any other and unwound.
  rString OutOfMemory(rCommand* cmd) const;
  friend class rCommand;
  struct Frame;
  struct UndoStep;
  using FramePtr = std::shared_ptr<Frame>;
  using UndoList = std::vector<std::unique_ptr<UndoStep>>;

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
  int EffectiveType(const rCommand* cmd, int type) const;
  // Runs call (a state, an input handler) for the frame with the frame
  // marked running; false when it raised an rException, which is reported
  // and ends the frame and those above it. Other exceptions end them too and
  // pass on.
  template <class Call>
  bool RunState(const FramePtr& frame, Call call);
  // Runs call (an input handler, an enter state) for the waiting frame like
  // a state, then the states it asked for.
  template <class Call>
  void Deliver(const FramePtr& frame, Call call);
  void DefaultInput(rCommandEvent* event, rWindowData* window);
  // Hands the events, in order, to the frame on top while it waits (as its
  // input); false when it stopped waiting or another frame came on top. The
  // frame is held by value: the input may run nested commands, which grow
  // the stack the caller took it from.
  bool Feed(FramePtr frame, std::initializer_list<rCommandEvent*> events, rWindowData* window);
  // A run of type 5 that a click started (the default click command or a
  // shortcut row on the release) takes the whole click: the press that
  // began it, then the release; it runs once, so it ends if it still waits.
  void TakeClick(FramePtr frame, rCommandEvent* release, rWindowData* window);
  // Whether release lies DragThreshold or more away from the last press.
  bool MovedFromPress(const rCommandEvent& release) const;
  // From rCommand: its callback was set or dropped.
  void NoteCallback(rCommand* cmd);
  // From rCommand::CreateUndoStateNow: a memento of cmd, a step of its own
  // on the history at once.
  void AddMemento(rCommand* cmd);
  // The run whose undo step a memento joins: the nearest frame at or below
  // the top that was started from outside; null with none.
  Frame* UndoRun() const;
  void CloseUndoStep(Frame& frame);
  // Applies every memento of from, newest first, collecting mementos of the
  // state it replaces into to. False (and the failure reported) when one
  // could not be put back.
  bool ApplyStep(UndoStep& from, UndoStep& to, const char* what);
  static bool ChangesWorld(const UndoStep& step);
  void TrimUndo();
  void NoteUndoValidity(bool before);

  rTMap<rCommand*, rString> registry_;  // name -> command
  std::vector<rCommand*> known_;        // commands that point back to this manager
  std::vector<FramePtr> stack_;
  int inside_ = 0;
  bool worldModified_ = false;
  bool useCallback_ = false;
  bool enabled_ = true;
  bool eventProcessing_ = true;
  rString defaultCommand_;
  std::vector<rCommand*> callbacks_;  // pending, oldest first
  UndoList undo_;                     // oldest first
  UndoList redo_;                     // the last undone last
  int undoLimit_ = 100;
  // Input state.
  bool cancelClick_ = false;
  bool singleClick_ = true;
  bool doublePress_ = false;
  const rCommandEvent* clickSeen_ = nullptr;  // the event HandleClickEvent last handled
  rCommandEvent clickSeenValue_;
  rCommandEvent shortcut_;
  bool shortcutPending_ = false;
  bool armed_ = false;  // the default command holds a press
  rCommandEvent press_;
  rCommandEvent lastPress_;  // the press of the gesture in progress (type 0: none)
  std::unique_ptr<rSelectionPool> pool_;
  std::unique_ptr<rSelectionController> ownController_;
  rSelectionController* controller_ = nullptr;  // set from outside, or null
  std::unique_ptr<rHandleController> ownHandles_;
  rHandleController* handles_ = nullptr;  // set from outside, or null
  // Interactive mode.
  bool interactive_ = false;
  bool locked_ = false;
  rInteractiveHandler* handler_ = nullptr;
  const rCommandEvent* offered_ = nullptr;  // the event OfferInteractive last saw
  rCommandEvent offeredValue_;
  bool offeredTaken_ = false;
  // A run the lock keeps out: the editing kinds started from outside.
  bool KeptOutByLock(const rCommand* cmd, int effectiveType, bool userRun) const;

  rTCmdEvent2<const rString&, rCommand*> registered_;
  rTCmdEvent1<bool> worldModifiedEvent_;
  rTCmdEvent2<rCommandManager*, bool> enabledEvent_;
  rTCmdEvent1<bool> undoValidity_;
  rTCmdEvent1<rCommand*> commandClosed_;
  rTCmdEvent1<rCommand*> commandStarted_;
  rTCmdEvent1<bool> interactiveEvent_;
  rTCmdEvent1<rCommand*> keptOut_;
  rTCmdEvent2<int, const rString&> message_;
  rTCmdEvent2<int, const rString&> warning_;
  rTCmdEvent2<int, const rString&> error_;
  rCmdEvent0 render_;
  rCmdEvent0 directRender_;
  rCmdEvent0 update_;
};
