#pragma once
// What the route and value rule choosers share, and the list editing that
// the route rule dialog and the value rule dialog share.
//
// rRuleChooserBase is a label and a drop-down list in one row: the list ends
// with a separator and the rule kinds, and a choice of a kind opens the
// chooser's own rule dialog one nesting level deeper.
//
// The dialogs both show one list row per rule row, edit a key cell in a text
// field laid over it, and move or swap rows in place. The rule types have no
// common base with row access, so the row moves are templates over the rule.
//
// GUI thread only.
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "editors/rvariableedit.h"
#include "foundation/rstring.h"

class QComboBox;
class QEvent;
class QLabel;
class QLineEdit;
class QObject;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class rCommander;

class rRuleChooserBase : public rVariableEdit {
public:
  // Takes effect at the next filling.
  void SetShowRuleOptions(bool on) { showRuleOptions_ = on; }
  // The label shows at level 0 or below only.
  void SetLevel(int level);
  int GetLevel() const { return level_; }
  // The display name of a rule class name; empty when it is no rule kind
  // the chooser offers.
  rString GetRuleNameByClass(const char* className) const;
  // Selects the list index and handles it as a choice of the user.
  void Choose(int index);
  virtual void ComboBoxChange() = 0;

  QLabel* GetLabel() const { return label_; }
  QComboBox* GetList() const { return list_; }
  int GetPreviousIndex() const { return previousIndex_; }
  int GetFirstRuleIndex() const { return firstRuleIndex_; }

protected:
  // The label and the list, in one row.
  explicit rRuleChooserBase(QWidget* owner);

  void DimChange() override;
  void SetLabelText(const char* text) override;
  void CalcWidths();
  void SelectSilently(int index);
  void AddRuleKind(const char* display, const char* className);
  // Shows a rule dialog (a tool window of its own) so that it takes input
  // from every window that hosts the chooser: over a modal window (a
  // behaviour's properties dialog) it is application-modal itself, since a
  // window outside the modal one takes no input.
  static void ShowRuleDialog(QWidget* dialog);
  // Loads the rule into the nested dialog and shows it; the owner dialog is
  // disabled until it closes, and a chooser in a dialog's cell hides while a
  // chooser in a panel is disabled.
  template <class Dialog, class Variable, class Rule>
  void OpenRuleDialog(Dialog* dialog, Dialog* ownerDialog, Variable* variable, Rule* rule) {
    dialog->SetCommandManager(GetCommandManager());
    dialog->SetVariable(variable);
    dialog->SetLevel(level_ + 1);
    dialog->SetRule(rule);
    if (ownerDialog) ownerDialog->setEnabled(false);
    dialog->SetParentDialog(ownerDialog);
    ShowRuleDialog(dialog);
    if (ownerDialog) ownerDialog->RefreshList();
    if (level_ <= 0)
      SetEnabled(false);
    else
      hide();
  }

  std::vector<rString> displayNames_;
  std::vector<rString> classNames_;
  QLabel* label_;
  QComboBox* list_;
  int level_ = 0;
  int previousIndex_ = -1;
  int firstRuleIndex_ = -1;
  bool showRuleOptions_ = true;
};

namespace rRuleDialogKit {

// The rule windows edit the rules of a variable in place, outside any
// command: a watch held over one edit marks the layout changed when what a
// save writes of the variable (its value and its whole rule tree) differs
// afterwards. Nothing without a command manager or a variable.
class EditWatch {
public:
  EditWatch(rCommander* commander, rVariable* variable);
  ~EditWatch();
  EditWatch(const EditWatch&) = delete;
  EditWatch& operator=(const EditWatch&) = delete;

private:
  rCommander* commander_;
  rVariable* variable_;
  std::string before_;
};

// Gives the dialog's rule list its look: one selectable row at a time, no
// tree decoration, no editing by the view itself, the window colour as base.
void StyleRuleList(QTreeWidget* list);
// The in-place text field of a key cell, hidden, inside the list's viewport;
// its key presses go to the filter.
QLineEdit* MakeKeyField(QWidget* viewport, QObject* filter);

// The list item that shows a rule row (the row is stored in the item's
// data); null when none does.
QTreeWidgetItem* ItemOfRow(QTreeWidget* list, int row);
// Selects the row's item, then presses and releases at the column's middle
// as the user does. A column past the last one stands for the empty space
// right of them.
void ClickCell(QTreeWidget* list, int row, int column);

// The cell under a viewport x in a row's item.
struct Cell {
  int column = -1;  // visual column; -1 when none
  int left = 0;
  int width = 0;
  int top = 0;
};
Cell CellAt(QTreeWidget* list, int row, int x);
// Shows the text field over a cell with the text and gives it the focus.
void ShowKeyField(QLineEdit* field, const QString& text, const Cell& cell);
// Enter hides the field and calls store; Escape, Up and Down hide it.
// Answers whether the key was taken.
bool KeyFieldKeyDown(QLineEdit* field, int key, const std::function<void()>& store);
// The key of a key press; 0 for any other event.
int PressedKey(QEvent* event);

// Whether the row and the row step away from it both exist.
template <class Rule>
bool CanMoveRow(const Rule* rule, int row, int step) {
  const int to = row + step;
  return rule && row >= 0 && to >= 0 && row < rule->GetRowCount() && to < rule->GetRowCount();
}
// Swaps the row with the one step away; the rows keep their results.
template <class Rule>
void MoveRow(Rule* rule, int row, int step) {
  auto* a = rule->GetRow(row);
  auto* b = rule->GetRow(row + step);
  rule->SetRow(row + step, a);
  rule->SetRow(row, b);
}

// On closing a nested dialog: the parent dialog it disabled is enabled and
// forgotten, and a first level dialog enables the chooser that opened it.
template <class Dialog, class Chooser>
void ReleaseOnClose(Dialog*& parent, int level, Chooser* owner) {
  if (parent) {
    parent->setEnabled(true);
    parent = nullptr;
  }
  if (level == 1 && owner) owner->SetEnabled(true);
}

}  // namespace rRuleDialogKit
