#pragma once
// Selection groups and the selection controller (docs/selections.md).
//
// A group (rSelectionGroup) names selection classes that the user picks
// into together ("Geometric primitives": points, lines, edges, polygons).
// The controller registers groups under their order names, holds the
// context (the groups a working area offers, set with a ContextSession) and
// the focus: one registered group, and for each selection class of it a
// focus state. The selected classes of the focus group receive view picks;
// the controller keeps the pool's current class on one of them.
//
// A command that changes the focus for its run brackets the run with Push
// (in Open) and Pop (in Close), so the focus the user had comes back when the
// command ends, however it ends.
#include <memory>
#include <vector>

#include "foundation/rstring.h"
#include "rt/rtcmdevent.h"

class rCommandManager;
class rCommandEvent;
class rSelection;
class rSelectionController;
class rSelectionPool;
class rWindowData;

class rSelectionGroup {
public:
  // description: the text the group shows in lists; it is also the group's
  // name until a controller registers it under an order name.
  explicit rSelectionGroup(const char* description = nullptr);
  // Leaves every controller that has it registered.
  virtual ~rSelectionGroup();
  rSelectionGroup(const rSelectionGroup&) = delete;
  rSelectionGroup& operator=(const rSelectionGroup&) = delete;

  const rString& GetName() const { return name_; }
  const rString& GetDescription() const { return description_; }

  // Appends a selection class name; false (nothing changes) for an empty
  // name or one the group already has. Signals the changed event.
  bool AddSelection(const char* className);
  int GetSelectionCount() const { return int(classes_.size()); }
  const rString& GetSelection(int index) const { return classes_[std::size_t(index)]; }
  // Position of the class name, -1 when the group does not have it.
  int FindSelection(const char* className) const;

  // A new group is enabled; a change signals the enabled event.
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool on);
  rTCmdEvent2<rSelectionGroup*, bool>& GetEnabledEvent() { return enabledEvent_; }
  // The list of selection classes changed.
  rTCmdEvent1<rSelectionGroup*>& GetSelectionChangedEvent() { return changed_; }

private:
  friend class rSelectionController;
  rString name_;
  rString description_;
  std::vector<rString> classes_;
  bool enabled_ = true;
  std::vector<rSelectionController*> controllers_;  // that have it registered
  rTCmdEvent2<rSelectionGroup*, bool> enabledEvent_;
  rTCmdEvent1<rSelectionGroup*> changed_;
};

class rSelectionController : public rEventClient {
public:
  // Focus states of the focus group's classes, and the actions of the focus
  // event: FocusGroup announces that the focus moved to a group (or to none).
  enum FocusAction { FocusGroup = 0, Selected = 1, NotSelected = 2, Unavailable = 3 };

  // Opened on a controller, given group names one by one; closing it (Close
  // or the end of its scope) makes the named groups the controller's
  // context, in order. Names the controller does not know are left out.
  class ContextSession {
  public:
    explicit ContextSession(rSelectionController* controller) : controller_(controller) {}
    ~ContextSession() { Close(); }
    ContextSession(const ContextSession&) = delete;
    ContextSession& operator=(const ContextSession&) = delete;
    void AddGroup(const char* name);
    // Applies the context; later calls do nothing.
    void Close();

  private:
    rSelectionController* controller_;
    std::vector<rString> names_;
    bool closed_ = false;
  };

  rSelectionController();
  // A manager that has this controller set goes back to its own.
  ~rSelectionController() override;
  rSelectionController(const rSelectionController&) = delete;
  rSelectionController& operator=(const rSelectionController&) = delete;

  // The manager whose commands the controller serves; null unbinds. A manager
  // left behind that has this controller set goes back to its own. The focus
  // works on the manager's selection pool.
  void SetCommandManager(rCommandManager* manager);
  rCommandManager* GetCommandManager() const { return manager_; }
  rSelectionPool* GetSelectionPool() const;

  // --- registered groups, in the order of their names -----------------------------
  // Registers group (not owned) under name, which becomes the group's name.
  // False for null, an empty or taken name, or a group already registered
  // here. Signals the group event (name, group, true).
  bool AddGroup(const char* name, rSelectionGroup* group);
  // Registers a new group, owned by the controller, holding one selection
  // class (its description is the class name); null when name is taken.
  rSelectionGroup* AddGroup(const char* name, const char* selectionClass);
  // Unregisters (the group leaves the context and the focus first); signals
  // the group event (name, group, false); an owned group is then deleted.
  bool RemoveGroup(const char* name);
  rSelectionGroup* GetGroup(const char* name) const;
  int GetGroupCount() const { return int(groups_.size()); }
  rSelectionGroup* GetGroupAt(int index) const;
  // Enables or disables the named group; false when it is not registered.
  bool SetGroupEnabled(const char* name, bool on);
  // (name, group, registered)
  rTCmdEvent3<const char*, rSelectionGroup*, bool>& GetGroupEvent() { return groupEvent_; }

  // --- context ------------------------------------------------------------------------
  int GetContextCount() const { return int(context_.size()); }
  rSelectionGroup* GetContextGroup(int index) const;
  // Signalled when a session closes and when a registered group of the
  // context is removed.
  rTCmdEvent1<rSelectionController*>& GetContextEvent() { return contextEvent_; }

  // --- focus ------------------------------------------------------------------------------
  // Gives a registered group the focus (null: no focus). Its classes get
  // their states: Unavailable for a class the pool lacks, Selected for the
  // pool's current class when the group has it, else for its first
  // available class, NotSelected for the rest. Signals the focus event
  // (group, FocusGroup, -1) and moves the pool's current class (below).
  // False for a group that is not registered here; giving the focus group
  // the focus again changes nothing.
  bool SetFocus(rSelectionGroup* group);
  bool SetFocus(const char* name) { return SetCurrentFocusGroup(name); }
  bool SetCurrentFocusGroup(const char* name);
  rSelectionGroup* GetCurrentFocus() const { return focus_; }
  rSelectionGroup* GetCurrentFocusGroup() const { return focus_; }
  // Number of selection classes of the focus group (0 without a focus).
  int CurrentFocusCount() const { return int(states_.size()); }
  // Focus state of the class at index; 0 outside the focus group.
  int GetCurrentFocusState(int index) const;
  // Sets the state of the focus group's class at index and signals the focus
  // event (group, state, index). False (nothing changes) without a focus,
  // for an index out of range, for a state that is not 1, 2 or 3, and for
  // Selected on a class the pool lacks. Selecting a class makes it the
  // pool's current class; deselecting the current class moves the current
  // class to the first class still selected, or to none.
  bool SetCurrentFocusState(int index, FocusAction state);
  // The pool's selection of the focus group's class at index, or null.
  rSelection* GetFocusSelection(int index) const;
  // (group, action, index)
  rTCmdEvent3<rSelectionGroup*, FocusAction, int>& GetFocusEvent() { return focusEvent_; }

  // --- input ----------------------------------------------------------------------------------
  // With shortcuts on (the default), a shortcut event of the Tab key moves the
  // focus to the next group of the context (with Shift: the previous one,
  // round the ends) and sets handled. Other events pass untouched.
  void ProcessEvent(rCommandEvent* event, rWindowData* window, bool& handled);
  void SetShortcutsEnabled(bool on) { shortcuts_ = on; }
  bool GetShortcutsEnabled() const { return shortcuts_; }
  static constexpr int TabKey = 9;

  // --- save stack ------------------------------------------------------------------------------
  // Saves the focus (group and states) on the controller's stack.
  void Push();
  // Restores the focus saved by the matching Push; false (and nothing changes)
  // when nothing is saved, so an unbalanced Pop is harmless. A saved group
  // that has gone meanwhile restores no focus.
  bool Pop();
  // The number of saved states.
  int GetStackDepth() const { return int(stack_.size()); }

private:
  struct Registered {
    rString name;
    rSelectionGroup* group = nullptr;
    std::unique_ptr<rSelectionGroup> owned;
  };
  struct State {
    rString group;  // empty: no focus
    std::vector<int> states;
  };
  friend class rSelectionGroup;

  int IndexOf(const rSelectionGroup* group) const;
  void ApplyContext(const std::vector<rString>& names);
  void GroupDying(rSelectionGroup* group);
  void OnGroupChanged(rSelectionGroup* group);
  void OnTypeChanged(rSelection* current);
  void ComputeStates();
  // Moves the pool's current class to the first selected class of the focus
  // (keeping it when it is selected), or to none.
  void SyncPool();
  void BindPool();

  rCommandManager* manager_ = nullptr;
  rSelectionPool* boundPool_ = nullptr;
  std::vector<Registered> groups_;
  std::vector<rSelectionGroup*> context_;
  rSelectionGroup* focus_ = nullptr;
  std::vector<int> states_;
  std::vector<State> stack_;
  bool shortcuts_ = true;
  bool syncing_ = false;
  rEventClient poolLinks_;
  rTCmdEvent3<const char*, rSelectionGroup*, bool> groupEvent_;
  rTCmdEvent1<rSelectionController*> contextEvent_;
  rTCmdEvent3<rSelectionGroup*, FocusAction, int> focusEvent_;
};
