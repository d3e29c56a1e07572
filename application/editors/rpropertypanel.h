#pragma once
// A borderless panel that shows the variables of one variable space as a
// column of editors, one row per variable: a label column and a value
// column, the same widths for every row. Editors come only from
// rVariableEdit::CreateVarEdit; the panel owns them, they never own their
// variable.
//
// Name spaces: a variable "Gripper::Force" belongs to the name space
// "Gripper". With a name space N the rows of N are labelled without the
// "N::" prefix; with SameNamespaceOnly (the default) every other variable
// is left out, without it the others keep their full names. With no name
// space and SameNamespaceOnly, names holding "::" are left out.
//
// Order: the rows are kept in an rTMap keyed by (name, group). Two grouped
// keys order by group; otherwise (a group of -1, or equal groups) by name.
// That comparison is no strict weak order once -1 and real groups mix, so
// the order is the one the map's binary insertion gives, in the order the
// variables arrive: never a std::map or a sort over the same keys.
//
// Widths: the name column is the largest MinNameWidth of the shown rows,
// held between 100 and 400; the value column the largest MinValueWidth, at
// least 100 and at most 800 minus the name column.
//
// Following the space: the panel listens to the space's add/remove event.
// A new variable gets its row at once; a removed (or dying) one loses it
// before the variable goes. Editors the panel lets go of are unbound and
// hidden at once and deleted from the event loop, so an owner may
// re-associate the panel or take a variable away from inside any of the
// panel's events, also while the editor's own edit is still on the stack.
//
// Events are std::function members, as the editors' are; an unassigned one
// is skipped. OnPropertyShow lets the owner show, disable or hide a row.
//
// GUI thread only. The owner associates the panel anew (or with none)
// before the space dies.
#include <QFrame>
#include <functional>

#include "foundation/rstring.h"
#include "rt/rtsorted.h"
#include "scene/rcmdevent.h"

class QObject;
class QResizeEvent;
class rCommander;
class rFilterVarSpace;
class rVariable;
class rVariableEdit;
class rVariableSpace;

// What the owner wants of a row (OnPropertyShow). Any other value leaves a
// new editor hidden but enabled and an existing one as it is.
enum rPropAction : unsigned char { paShow = 0, paDisable = 1, paHide = 2 };

class rPropertyPanel : public QFrame {
  Q_OBJECT
public:
  // The key of a row.
  struct Entry {
    rString name;
    int group = -1;  // -1: none
    // Equal names, and either group -1 or equal groups.
    bool operator==(const Entry& o) const;
    // By group when both are set and differ, else by name.
    bool operator<(const Entry& o) const;
  };

  using NotifyEvent = std::function<void(QObject* sender)>;
  using VariableEvent = std::function<void(QObject* sender, rVariable* variable)>;
  using ShowEvent = std::function<void(QObject* sender, rVariable* variable, rPropAction& action)>;

  // Layout limits, in pixels.
  static constexpr int MinColumnWidth = 100;
  static constexpr int MaxNameWidth = 400;
  static constexpr int MaxTotalWidth = 800;

  explicit rPropertyPanel(QWidget* owner = nullptr);
  ~rPropertyPanel() override;

  // Shows the variables of space (none empties the panel and raises
  // nothing), filtered by nameSpace (null or "" for none). Every call starts
  // from an empty panel.
  void Associate(rVariableSpace* space, const char* nameSpace = nullptr);
  // The same over a filtered space's own entries.
  void AssociateLocal(rFilterVarSpace* space, const char* nameSpace = nullptr);

  // Creates and files the editor of one variable (not laid out); null when
  // the name space leaves it out or no editor fits.
  rVariableEdit* AddVar(rVariable* variable);

  // Stacks the shown rows in key order and sets the panel's height.
  void Layout();
  // Gives the shown rows the common column widths.
  void Justify();
  // Asks OnPropertyShow again for the shown rows and refiles renamed ones.
  void Refresh();

  // The space's add/remove event.
  void OnVarSpaceVarEvent(rVariableSpace* space, rVariable* variable, bool added);

  // Installed on every editor.
  void VarChanged(QObject* sender);
  void VarEdited(QObject* sender);
  void VarChangeRequest(QObject* sender);
  void VarSetupChanged(QObject* sender);

  bool GetUseApplyCancel() const { return useApplyCancel_; }
  // Passed to every editor; switching it off writes their pending edits.
  void SetUseApplyCancel(bool on);
  bool GetSameNamespaceOnly() const { return sameNamespaceOnly_; }
  // A change associates the same space and name space again.
  void SetSameNamespaceOnly(bool on);
  rCommander* GetCommandManager() const { return commandManager_; }
  // Given to editors created from now on.
  void SetCommandManager(rCommander* commander) { commandManager_ = commander; }

  rVariableSpace* GetVarSpace() const { return space_; }
  const rString& GetNameSpace() const { return nameSpace_; }
  // The common column widths and the height last computed.
  int GetNameWidth() const { return nameWidth_; }
  int GetValueWidth() const { return valueWidth_; }
  int GetTotalHeight() const { return totalHeight_; }

  // The editors in row order (hidden ones included).
  int EditorCount() const { return editors_.Count(); }
  rVariableEdit* EditorAt(int i) const;
  // The editor whose row stands for variable as the space lists it (its
  // Tag), or null.
  rVariableEdit* FindEditor(const rVariable* variable) const;
  // The variable as the space lists it, for one of the panel's editors.
  rVariable* GetTag(const rVariableEdit* editor) const;

  VariableEvent OnPropertyChange;  // a row's variable changed
  VariableEvent OnPropertyEdit;    // a row wrote an edit to its variable
  ShowEvent OnPropertyShow;        // asked before a row is shown
  NotifyEvent OnSetupChange;       // the rows or their layout changed
  NotifyEvent OnChangeRequest;     // a row holds a pending edit

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  struct Row {
    rVariableEdit* editor = nullptr;
    rVariable* tag = nullptr;  // the variable as the space lists it
  };
  using EditorMap = rTMap<Row, Entry>;

  void AssociateSpace(rVariableSpace* space, const char* nameSpace, bool local);
  // The label of a name under the current name space; false when the name
  // is left out.
  bool LabelFor(const rString& name, rString& label) const;
  int IndexOfEditor(const rVariableEdit* editor) const;
  // Unbinds and hides an editor at once; deletes it from the event loop.
  void Dispose(rVariableEdit* editor);
  void ClampWidths();
  static bool IsShown(const rVariableEdit* editor);
  void SetPanelHeight(int height);
  void Raise(const NotifyEvent& event);

  rVariableSpace* space_ = nullptr;
  rString nameSpace_;
  bool local_ = false;
  bool inLayout_ = false;
  rCommander* commandManager_ = nullptr;
  EditorMap editors_;
  int nameWidth_ = 0;
  int valueWidth_ = 0;
  rEventClient links_;
  bool useApplyCancel_ = false;
  bool sameNamespaceOnly_ = true;
  int totalHeight_ = 0;
};
