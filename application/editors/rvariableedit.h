#pragma once
// The base of every variable editor: a borderless panel with a label column
// (NameWidth wide) and a value column (ValueWidth wide) that shows one
// variable of the scene library and writes edits back to it.
//
// Binding: Associate connects the variable's change and setup-change events
// to varcbOnChanged and varcbOnSetupChanged through the editor's own event
// client; rebinding drops the old connections first. The editor never owns
// the variable and holds no weak reference to it: its owner rebinds or
// destroys the editor before the variable dies.
//
// Write-back: a concrete editor calls NotifyChange when the user finished an
// edit (Enter, focus left, a list choice, a click). With UseApplyCancel off
// that writes at once (ApplyChanges); with it on the edit waits: only
// OnChangeRequest is raised, changes of the variable are not shown (only
// OnValueChanged / OnSetupChanged are raised), and the owner later either
// calls ApplyChanges or rebinds the editor (cancel).
//
// Widths: each editor computes MinNameWidth and MinValueWidth when its label
// is set and when a variable is bound; the owner gives every row the same
// NameWidth and ValueWidth, which lay the editor out through DimChange.
//
// The layout changed: an edit that changes what a save writes marks the
// world modified through the editor's command manager (an editor without
// one, as in a wizard's page, edits nothing of the layout). A written value
// counts when its text, or the object a pointer names, differs from before;
// writing the same value again, or a refresh, marks nothing.
//
// Notify events are plain std::function members called with the editor as
// sender; an unassigned one is skipped.
//
// GUI thread only.
#include <QFrame>
#include <functional>
#include <optional>
#include <string>

#include "foundation/rstring.h"
#include "scene/rcmdevent.h"

class QObject;
class rCommander;
class rSimNode;
class rVariable;

class rVariableEdit : public QFrame {
  Q_OBJECT
public:
  using NotifyEvent = std::function<void(QObject* sender)>;

  explicit rVariableEdit(QWidget* owner = nullptr);
  ~rVariableEdit() override;

  // A new, unbound editor of the class that fits the variable's run-time
  // class, created as a child of owner; null when no class fits (the caller
  // then shows no editor). The caller sets the parent, calls Associate and
  // sets the label, in that order.
  static rVariableEdit* CreateVarEdit(rVariable* variable, QWidget* owner);
  // The row of the editor table (1 to 24) that the variable's run-time
  // class takes, or 0 when none does. The rows are tested in order and the
  // first that matches decides: an enumeration is also a step variable, a
  // memo also a string variable. A reference to a behaviour (row 17) counts
  // only when it refers to a behaviour with material-flow ports.
  static int EditorRow(const rVariable* variable);

  // Binds the editor (null unbinds) and shows the variable; answers whether
  // a variable is bound.
  bool Associate(rVariable* variable);
  rVariable* GetVariable() const { return variable_; }

  // The user finished an edit.
  void NotifyChange();
  // Writes what the editor shows to the variable, then raises OnEdited.
  void ApplyChanges();

  bool GetUseApplyCancel() const { return useApplyCancel_; }
  // Switching it off writes a pending edit first.
  void SetUseApplyCancel(bool on);
  const rString& GetEditLabel() const { return editLabel_; }
  void SetEditLabel(const rString& text);

  int GetMinNameWidth() const { return minNameWidth_; }
  int GetMinValueWidth() const { return minValueWidth_; }
  int GetNameWidth() const { return nameWidth_; }
  int GetValueWidth() const { return valueWidth_; }
  // Relayout only when the width changes.
  void SetNameWidth(int width);
  void SetValueWidth(int width);

  // The panel's own enabled state, then the child controls.
  void SetEnabled(bool on);
  bool GetEnabled() const { return isEnabled(); }

  // The command manager of the layout the editor edits; null for none.
  rCommander* GetCommandManager() const { return commandManager_; }
  void SetCommandManager(rCommander* commander) { commandManager_ = commander; }

  // Targets of the bound variable's events.
  void varcbOnChanged(rVariable* variable);
  void varcbOnSetupChanged(rVariable* variable);

  NotifyEvent OnValueChanged;   // the variable's value changed
  NotifyEvent OnSetupChanged;   // its steps, limits or choices changed
  NotifyEvent OnEdited;         // an edit has been written to the variable
  NotifyEvent OnChangeRequest;  // an edit finished while UseApplyCancel is on

protected:
  // Shows a newly bound variable (or the editor's error text when it is not
  // of the editor's class, or null) and computes MinValueWidth.
  virtual void Initialize(rVariable* variable) = 0;
  // Enables or disables the child controls.
  virtual void Enable(bool on) = 0;
  // Lays the child controls out for NameWidth and ValueWidth.
  virtual void DimChange() = 0;
  // Shows the variable's current value.
  virtual void OnChanged(rVariable* variable) = 0;
  // Shows the label text and recomputes MinNameWidth.
  virtual void SetLabelText(const char* text) = 0;
  // Parses what is shown and writes it to the bound variable.
  virtual void UpdateVariable() = 0;
  // A setup change: Initialize with the bound variable, then DimChange.
  virtual void OnSetup(rVariable* variable);

  // True only while ApplyChanges runs.
  bool IsApplying() const { return applying_; }
  void SetMinNameWidth(int width) { minNameWidth_ = width; }
  void SetMinValueWidth(int width) { minValueWidth_ = width; }
  // What a save writes of one component (its block, with the components
  // it holds); nothing for none or when it cannot be written. Editors whose
  // windows change a component's objects in place compare it before and
  // after.
  static std::optional<std::string> ComponentImage(rSimNode* component);
  // Marks the world modified; nothing without a command manager.
  static void MarkLayoutChanged(rCommander* commander);
  // By value: a handler may reassign the member it was called through.
  void Raise(NotifyEvent event) {
    if (event) event(this);
  }

private:
  rEventClient links_;
  bool useApplyCancel_ = false;
  bool applying_ = false;
  rCommander* commandManager_ = nullptr;
  int minNameWidth_ = 0;
  int minValueWidth_ = 0;
  int nameWidth_ = 0;
  int valueWidth_ = 0;
  rVariable* variable_ = nullptr;
  rString editLabel_;
};
