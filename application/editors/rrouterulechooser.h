#pragma once
// The route rule chooser and the route rule dialog.
//
// rRuleResultComboBox edits a route result in place: the output port it
// names, or a nested route rule that decides part by part. It is the editor
// of a routing behaviour's rSimRouteVariable in a property panel, and the
// same control lies over the route cell of a row inside a route rule dialog.
// One row of three controls: the variable's name, a drop-down list of the
// output names followed by the separator "------ Rules ---------" and the
// eight route rule kinds, and a "->" button that picks the output by a click
// on an interface marker in the 3D view (the command "simSelectSimInterface").
//
// Choosing an output stores its number; choosing a rule kind makes that rule
// (or takes the one held when the kind is chosen again), makes it the nested
// rule of the result and opens the chooser's own TDlgRouteRule on it, one
// nesting level deeper. Replacing a nested rule asks first ("Previous rule
// and all of its content will be deleted. Do you want to proceed ?"); a No
// puts the previous choice back and changes nothing.
//
// TDlgRouteRule is a tool window that stays on top and edits one route rule
// in place: one list row per rule row, a key column and a route column. A
// click on a route cell lays the dialog's own chooser over it; a click on a
// key cell of a percentage or table rule a text field (Enter stores, Escape
// drops). Add, Remove, Up, Down and Done act on the rule at once. A dialog
// opened from a dialog's chooser disables its parent until it closes; the
// dialog is only hidden on closing and serves the next opening.
//
// Neither fires a change notification: the result and the rule change in
// place (OnChanged and UpdateVariable do nothing).
//
// The dialogs are top-level windows that their chooser owns and deletes, not
// Qt children of it: disabling a parent dialog must not disable the child
// dialog it opened.
//
// GUI thread only.
#include <QPushButton>
#include <QString>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <vector>

#include "editors/rruledialogbase.h"
#include "editors/rvariableedit.h"
#include "foundation/rstring.h"
#include "scene/rcmdevent.h"

class QComboBox;
class QLabel;
class QLineEdit;
class TDlgRouteRule;
class rSelectInterfaceCommand;
class rSimInterface;
class rSimResourceSelection;
class rSimRouteRule;
class rSimRouteRuleResult;
class rSimRouteVariable;

class rRuleResultComboBox : public rRuleChooserBase {
  Q_OBJECT
public:
  explicit rRuleResultComboBox(QWidget* owner = nullptr);
  ~rRuleResultComboBox() override;

  // The result edited (null: none, the fallback text is shown) and the text
  // to select when there is none; refills the list.
  void SetRuleResult(rSimRouteRuleResult* result, const char* text);
  rSimRouteRuleResult* GetRuleResult() const { return ruleResult_; }
  void SetOwnerRouteDialog(TDlgRouteRule* dialog) { ownerDialog_ = dialog; }
  TDlgRouteRule* GetOwnerRouteDialog() const { return ownerDialog_; }

  // Handlers, public so that tests drive them as the controls do.
  void ComboBoxChange() override;
  void ButtonOnClick();
  void NotifyInterfaceSelect(rSimInterface* interface);
  // Asks before a nested rule is deleted; true when the user agrees.
  bool CanDestroyPreviousRule();

  QPushButton* GetPickButton() const { return pickButton_; }
  TDlgRouteRule* GetRuleDialog() const { return ruleDialog_; }
  int GetSeparatorIndex() const;

protected:
  void Initialize(rVariable* variable) override;
  void Enable(bool on) override;
  void OnChanged(rVariable*) override {}
  void UpdateVariable() override {}

private:
  void AddComboContent(rSimRouteVariable* variable);
  rSimRouteVariable* RouteVariable() const;
  int OutputCount() const;

  TDlgRouteRule* ownerDialog_ = nullptr;
  TDlgRouteRule* ruleDialog_ = nullptr;
  QPushButton* pickButton_;
  rEventClient pickClient_;
  rSimResourceSelection* resourceSelection_ = nullptr;
  rSelectInterfaceCommand* pickCommand_ = nullptr;
  rSimRouteRuleResult* ruleResult_ = nullptr;
  rString fallbackText_;
};

// The list view of the rule dialogs: it reports a press after the view has
// handled it (the selection is then up to date), with the press's position
// in the viewport.
class rRuleListView : public QTreeWidget {
  Q_OBJECT
public:
  explicit rRuleListView(QWidget* parent = nullptr);
  std::function<void(int x, int y)> OnMouseDown;

protected:
  void mousePressEvent(QMouseEvent* event) override;
};

class TDlgRouteRule : public QWidget {
  Q_OBJECT
public:
  enum Kind { Fixed, Capacity, Cyclic, Percentage, BoolTable, IntTable, RealTable, StringTable, Undefined };

  // The chooser that owns the dialog (may be null); it deletes the dialog.
  explicit TDlgRouteRule(rRuleResultComboBox* owner);
  ~TDlgRouteRule() override;

  void SetCommandManager(rCommander* commander) { commandManager_ = commander; }
  void SetVariable(rSimRouteVariable* variable) { variable_ = variable; }
  void SetLevel(int level) { level_ = level; }
  int GetLevel() const { return level_; }
  // Loads a rule: kind, title, columns and the variable field.
  void SetRule(rSimRouteRule* rule);
  rSimRouteRule* GetRule() const { return rule_; }
  void SetParentDialog(TDlgRouteRule* parent) { parentDialog_ = parent; }
  TDlgRouteRule* GetParentDialog() const { return parentDialog_; }
  rRuleResultComboBox* GetOwnerChooser() const { return owner_; }
  Kind GetKind() const { return kind_; }

  // One list item per rule row.
  void RefreshList();
  // An output chosen in the in-place chooser, for the edited cell.
  void NotifyRouteSelect(int index);
  // The route column's text of a row's result.
  QString GetRouteText(const rSimRouteRuleResult* result) const;
  // The output name of a number; empty outside the outputs.
  QString OutputName(int index) const;

  // Handlers, public so that tests drive them as the controls do.
  void ButtonAddClick();
  void ButtonRemoveClick();
  void BitBtnUpClick();
  void BitBtnDownClick();
  void ButtonDoneClick();
  void ListViewRulesSelectItem(QTreeWidgetItem* item);
  void ListViewRulesMouseDown(int x, int y);
  void ListViewRulesExit();
  void ListViewRulesColumnDragged();
  // Enter (13) stores the key cell, Escape, Up and Down drop it; answers
  // whether the key was taken.
  bool EditFieldKeyDown(int key);
  bool EditVariableKeyDown(int key);
  // Clicks the cell at (row, column) of the list as the user does: selects
  // the row, then the press at the column's middle.
  void ClickCell(int row, int column);

  rRuleListView* GetList() const { return list_; }
  QLineEdit* GetEditField() const { return editField_; }
  QLineEdit* GetEditVariable() const { return editVariable_; }
  QWidget* GetPanelVariable() const { return panelVariable_; }
  rRuleResultComboBox* GetChooser() const { return chooser_; }
  int GetSelectedRow() const { return selectedRow_; }
  int GetEditedColumn() const { return editedColumn_; }
  QPushButton* GetButton(const char* name) const;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  int OutputCount() const;
  QString KeyText(int row) const;
  void StoreKeyText(const QString& text);
  void HideChooser();
  // Swaps the selected row with the one step away (-1 up, 1 down).
  void MoveSelectedRow(int step);

  TDlgRouteRule* parentDialog_ = nullptr;
  rRuleResultComboBox* chooser_ = nullptr;
  rRuleResultComboBox* owner_;
  rCommander* commandManager_ = nullptr;
  rSimRouteVariable* variable_ = nullptr;
  int level_ = 0;
  Kind kind_ = Undefined;
  int selectedRow_ = -1;
  int editedColumn_ = -1;
  rSimRouteRule* rule_ = nullptr;
  bool filling_ = false;
  // The kind's minimum width of each column, by logical index.
  std::vector<int> columnMinimums_;

  QWidget* panelVariable_;
  QLabel* labelVariable_;
  QLineEdit* editVariable_;
  rRuleListView* list_;
  QLineEdit* editField_;
  QPushButton* buttonAdd_;
  QPushButton* buttonRemove_;
  QPushButton* buttonUp_;
  QPushButton* buttonDown_;
  QPushButton* buttonDone_;
};

// Texts the rule editors share.
namespace rRuleEditText {
// The number in the shortest text that reads back to the same double.
rString Shortest(double value);
// "%g" of the number.
QString G(double value);
// The leading decimal number of the text; 0 when it does not begin with one.
double ReadReal(const QString& text);
// The leading decimal integer of the text, saturated to the int range; 0
// when it does not begin with one.
int ReadInt(const QString& text);
// The translated text as a QString.
QString Xlt(const char* key);
}  // namespace rRuleEditText
