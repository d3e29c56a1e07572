#pragma once
// A command: a small state machine that the command manager runs.
//
// A command adds its states in its constructor (AddState; the first one
// added runs first). A state picks the state that follows with SetNextState;
// the manager runs it at once. When a state ends without a next state the
// command ends, unless it waits for input (ProcessEventMethod installed and
// not ended with SetNextState(nullptr)): then it stays on the manager's stack.
//
// The runtime (types, nesting, Abort, input, callbacks, undo) is described
// in docs/commands.md.
#include <cstddef>
#include <vector>

#include "foundation/rstring.h"
#include "rt/rtcmdevent.h"
#include "service/rcommandexception.h"

class rCommandManager;
class rCommandEvent;
class rEventParam;
class rSelection;
class rWindowData;

// What a command saves of the world so that it can put it back (undo and
// redo); each command derives its own.
class rCommandMemento {
public:
  rCommandMemento() = default;
  rCommandMemento(const rCommandMemento&) = delete;
  rCommandMemento& operator=(const rCommandMemento&) = delete;
  virtual ~rCommandMemento();
};

class rCommand : public rEventClient {
public:
  // How the manager runs a command (its own type, or the type passed to
  // rCommandManager::Execute).
  enum Type : unsigned char {
    RunOnce = 0,          // runs its states and ends
    // A view tool run on its own with option bit 1: it stays and serves
    // every drag until it is aborted (never a command's own type).
    NavigationMode = 1,
    Interactive = 2,      // receives input; starting one ends the interactive command in progress
    SubStep = 3,          // runs on top of the command in progress, which resumes afterwards
    ViewTool = 4,         // interactive, returns to the command in progress
    SelectionDriven = 5,  // runs once; the current selection's entries are re-tested afterwards
  };
  // Notification bits (they combine).
  enum NotificationType {
    Initialised = 1,     // value set or initialised
    DragChanged = 8,     // changed by a drag step
    TypedChanged = 16,   // changed by a typed value
    CompletionAsked = 32 // the user asked to finish ("Done")
  };

  using StateMethod = void (rCommand::*)();
  using EventMethod = void (rCommand::*)(rCommandEvent*, rWindowData*);

  explicit rCommand(Type type = RunOnce);
  rCommand(const rCommand&) = delete;
  rCommand& operator=(const rCommand&) = delete;

  // --- virtual operations, in slot order ---------------------------------
  // Called when the command starts (before Open) and ends (after Close).
  virtual void Activate();
  virtual void Deactivate();
  virtual ~rCommand();
  // A text that explains the command to the user: its description.
  virtual rString Explain();
  // True: a run of the command that ends normally clears the undo history
  // (what it did cannot be undone, and older steps would no longer fit).
  virtual bool UndoInvalidate();
  // True: the manager asks CreateMemento before the command's first state.
  virtual bool UndoSupported();
  // A new memento of what the command is about to change (the caller owns
  // it), or null.
  virtual rCommandMemento* CreateMemento();
  // Puts back what memento saved: Restored (0x60) when done, else 0.
  static constexpr int Restored = 0x60;
  virtual int Undo(rCommandMemento& memento);
  virtual bool StateUndoSupported();
  virtual bool StateUndo();
  virtual void SetStateDescription(const rString& text);
  virtual rString GetStateDescription();
  // Bracket each run.
  virtual void Open();
  virtual void Close();
  // The argument record of the run (not owned by the command).
  virtual void SetCommandData(void* data);
  virtual void* GetCommandData();
  virtual void ActivateHandles();
  virtual void DeactivateHandles();
  virtual bool SupportsOverrideActivation();

  // --- states ---------------------------------------------------------------
  template <class D>
  int AddState(void (D::*state)()) {
    return AddStateEntry(rString(), rString(), static_cast<StateMethod>(state));
  }
  // A state with the selection class it works on and a name.
  template <class D>
  int AddState(const char* selectionClass, const char* name, void (D::*state)()) {
    return AddStateEntry(rString(selectionClass), rString(name), static_cast<StateMethod>(state));
  }
  template <class D>
  void SetNextState(void (D::*state)()) {
    SetNextStateMethod(static_cast<StateMethod>(state));
  }
  // Ends the command when the running state (or input handler) returns.
  void SetNextState(std::nullptr_t) { SetNextStateMethod(nullptr); }
  // Routes view input to handler; the command then waits for input after a
  // state that set no next state.
  template <class D>
  void ProcessEventMethod(void (D::*handler)(rCommandEvent*, rWindowData*)) {
    eventMethod_ = static_cast<EventMethod>(handler);
  }
  void ProcessEventMethod(std::nullptr_t) { eventMethod_ = nullptr; }
  EventMethod GetEventMethod() const { return eventMethod_; }
  // The state that runs when the user confirms the command's input (Enter,
  // rCommandManager::CommandEnter). Without one, confirming ends a command
  // that waits for input.
  template <class D>
  void EnterMethod(void (D::*handler)()) {
    enterMethod_ = static_cast<StateMethod>(handler);
  }
  void EnterMethod(std::nullptr_t) { enterMethod_ = nullptr; }
  StateMethod GetEnterMethod() const { return enterMethod_; }
  // Leaves a callback pending with the manager: state runs once, outside
  // every run, when the program next lets the manager run its callbacks
  // (rCommandManager::Callback). Asking again from the callback keeps it
  // pending. One callback per command: a second request replaces the first.
  template <class D>
  void SetCallback(void (D::*state)()) {
    SetCallbackMethod(static_cast<StateMethod>(state));
  }
  // Drops the callback this command left pending.
  void SetCallback(std::nullptr_t) { SetCallbackMethod(nullptr); }
  bool HasCallback() const { return callback_ != nullptr; }
  int GetStateCount() const { return int(states_.size()); }
  const rString& GetStateName(int i) const;
  const rString& GetStateSelectionClass(int i) const;

  // --- execution --------------------------------------------------------------
  // Runs cmd nested: this command is suspended until cmd ends. False when
  // there is no manager or cmd could not run (reported as an error).
  bool Execute(rCommand* cmd);
  // The same for a registered name; param is taken over and freed.
  bool Execute(const char* name, rEventParam* param = nullptr);
  // Records a memento, taken now, as an undo step of its own (for a command
  // that only knows its target after some input, and for each drag or typed
  // value of an interactive command).
  void CreateUndoStateNow();
  // The run has changed the world: the manager's world-modified flag is set
  // now, however the run ends later. A normal end marks the world anyway,
  // but an interactive command is mostly ended by Escape or by the next tool
  // (an abort, which marks nothing), and some changes record no undo step,
  // so a command that changes the world while it waits for input says so at
  // each change.
  void WorldChanged();
  // The handler through which a command follows the notifications of a drag
  // utility (rFollowDragUtility): a value change (DragChanged, TypedChanged)
  // is one the command writes into the world, so it calls WorldChanged,
  // unless the command has the does-not-change-world flag.
  void FollowedUtilityChanged(rCommand* utility, NotificationType type);
  // While the command is on the manager's stack: the type it runs with, and
  // the command group it was started for (-1: none). Both -1 otherwise.
  int GetRunType() const;
  int GetRunGroup() const;

  // --- output: through the manager's events, indented by nesting depth -----
  void Message(const rString& text);
  void WarningMessage(const rString& text);
  void ErrorMessage(const rString& text);
  void Render();
  void BatchRender();
  void BatchUpdate();

  // --- access ---------------------------------------------------------------
  rSelection* GetSelectionClass(const char* classId) const;
  rCommandManager* GetCommandManager() const { return manager_; }
  void SetCommandManager(rCommandManager* manager) { manager_ = manager; }

  // --- identity and state ---------------------------------------------------
  Type GetType() const { return type_; }
  void SetName(const rString& name) { name_ = name; }
  const rString& GetName() const { return name_; }
  void SetDescription(const rString& text) { description_ = text; }
  const rString& GetDescription() const { return description_; }
  // Signals the enabled event when the state changes.
  void SetEnabled(bool on);
  bool IsEnabled() const { return enabled_; }
  // Signals the checked event when the state changes.
  void SetChecked(bool on);
  bool IsChecked() const { return checked_; }
  // True while the command is on the manager's stack.
  bool IsActive() const { return active_; }
  void SetPrompt(const rString& text) { prompt_ = text; }
  const rString& GetPrompt() const { return prompt_; }
  void SetOption(unsigned char option) { option_ = option; }
  unsigned char GetOption() const { return option_; }
  // A command with this flag leaves the manager's world-modified flag alone.
  void SetDoesNotChangeWorld(bool on) { noWorldChange_ = on; }
  bool DoesNotChangeWorld() const { return noWorldChange_; }

  // --- events ---------------------------------------------------------------
  rTCmdEvent1<rCommand*>& GetPreExecuteEvent() { return preExecute_; }
  rTCmdEvent1<rCommand*>& GetPostExecuteEvent() { return postExecute_; }
  rTCmdEvent2<rCommand*, bool>& GetEnabledEvent() { return enabledEvent_; }
  rTCmdEvent2<rCommand*, bool>& GetCheckedEvent() { return checkedEvent_; }
  rTCmdEvent2<rCommand*, NotificationType>& GetNotificationEvent() { return notification_; }
  rTCmdEvent3<rCommand*, rCommandEvent*, rWindowData*>& GetInputEvent() { return input_; }
  // Signals the notification event with this command and the bits.
  void SendNotification(NotificationType bits) { notification_.Signal(this, bits); }

private:
  friend class rCommandManager;
  struct StateEntry {
    rString selectionClass;
    rString name;
    StateMethod method;
  };
  enum class Next { None, State, End };

  int AddStateEntry(const rString& selectionClass, const rString& name, StateMethod method);
  void SetNextStateMethod(StateMethod method);
  void SetCallbackMethod(StateMethod method);
  // Manager side: prepares a run and hands out the states one by one.
  void BeginRun();
  StateMethod TakeNextState();
  bool EndRequested() const { return endRequested_; }
  int Indent() const;

  Type type_;
  rString name_;
  rString description_;
  rString prompt_;
  rString stateDescription_;
  bool enabled_ = true;
  bool checked_ = false;
  bool active_ = false;
  bool noWorldChange_ = false;
  unsigned char option_ = 0;
  rCommandManager* manager_ = nullptr;
  // Every manager that holds this command (registered or run there); each is
  // told when the command dies, and each takes itself off when it dies.
  std::vector<rCommandManager*> knownBy_;
  void* data_ = nullptr;

  std::vector<StateEntry> states_;
  StateMethod next_ = nullptr;
  Next nextKind_ = Next::None;
  bool endRequested_ = false;
  EventMethod eventMethod_ = nullptr;
  StateMethod enterMethod_ = nullptr;
  StateMethod callback_ = nullptr;

  rTCmdEvent1<rCommand*> preExecute_;
  rTCmdEvent1<rCommand*> postExecute_;
  rTCmdEvent2<rCommand*, bool> enabledEvent_;
  rTCmdEvent2<rCommand*, bool> checkedEvent_;
  rTCmdEvent2<rCommand*, NotificationType> notification_;
  rTCmdEvent3<rCommand*, rCommandEvent*, rWindowData*> input_;
};
