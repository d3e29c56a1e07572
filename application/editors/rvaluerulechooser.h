#pragma once
// The value rule chooser and the value rule dialog.
//
// rValueRuleResultEdit edits a double process value in place: a number, or a
// nested value rule (a distribution, or a table keyed by a part variable)
// that produces the number part by part. It is the editor of an
// rTSimValueVariable<double> in a property panel, and lies over the result
// cell of a row inside a value rule dialog. The list is editable: item 0 is
// the present number (written in the shortest text that reads back to the
// same number, so choosing it again keeps every digit), then the separator
// "------ Rules ---------" and the six value rule kinds. Typing a number and
// Enter stores it at once; the Enter goes no further, so a properties
// dialog that holds the chooser stays open. Choosing a rule kind makes the rule (or takes the
// one held) and opens the chooser's own TDlgValueRule on it, one nesting
// level deeper. Replacing a nested rule asks first, as the route chooser
// does.
//
// TDlgValueRule is a tool window that stays on top and edits one value rule
// in place: the bounds of a uniform distribution, the average and deviation
// of a normal one, or the rows of a value table (key and result). The four
// numbers are stored as typed, a Min above Max and a negative Deviation
// too (the draws take both); only a value that is no finite number is
// refused: the field shows the old value again and the reason is posted to
// the message panel.
//
// GUI thread only.
#include <QString>
#include <QWidget>
#include <vector>

#include "editors/rruledialogbase.h"
#include "editors/rvariableedit.h"
#include "foundation/rstring.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;
class TDlgValueRule;
class rRuleListView;
class rSimRule;
class rValueEdit;
template <class T>
class rTSimValueRuleResult;
template <class T>
class rTSimValueVariable;
template <class T>
class rTSimValueRule;

class rValueRuleResultEdit : public rRuleChooserBase {
  Q_OBJECT
public:
  explicit rValueRuleResultEdit(QWidget* owner = nullptr);
  ~rValueRuleResultEdit() override;

  // Stores the result and refills the list; the text is not consulted.
  void SetRuleResult(rTSimValueRuleResult<double>* result, const char* text = nullptr);
  rTSimValueRuleResult<double>* GetRuleResult() const { return ruleResult_; }
  void SetOwnerValueDialog(TDlgValueRule* dialog) { ownerDialog_ = dialog; }

  // Stores a typed number (after the question when a rule is held); false
  // without a result or when the user keeps the rule.
  bool SetDirectValue(const char* text);
  // Handlers, public so that tests drive them as the controls do.
  void ComboBoxChange() override;
  void ComboBoxOnExit() { typing_ = false; }
  // Enter hands the text to SetDirectValue; other keys mark typing. Answers
  // whether the key was taken.
  bool EditFieldKeyDown(int key);
  bool CanDestroyPreviousRule();

  TDlgValueRule* GetRuleDialog() const { return ruleDialog_; }

protected:
  void Initialize(rVariable* variable) override;
  void Enable(bool on) override;
  void OnChanged(rVariable*) override {}
  void UpdateVariable() override {}
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void AddComboContent();

  TDlgValueRule* ownerDialog_ = nullptr;
  TDlgValueRule* ruleDialog_ = nullptr;
  bool typing_ = false;
  rTSimValueRuleResult<double>* ruleResult_ = nullptr;
};

class TDlgValueRule : public QWidget {
  Q_OBJECT
public:
  enum Kind { Uniform, Normal, IntTable, BoolTable, RealTable, StringTable, Undefined };

  explicit TDlgValueRule(rValueRuleResultEdit* owner);
  ~TDlgValueRule() override;

  void SetCommandManager(rCommander* commander) { commandManager_ = commander; }
  void SetVariable(rTSimValueVariable<double>* variable) { variable_ = variable; }
  void SetLevel(int level) { level_ = level; }
  int GetLevel() const { return level_; }
  void SetRule(rSimRule* rule);
  rSimRule* GetRule() const { return rule_; }
  void SetParentDialog(TDlgValueRule* parent) { parentDialog_ = parent; }
  TDlgValueRule* GetParentDialog() const { return parentDialog_; }
  Kind GetKind() const { return kind_; }

  void RefreshList();

  // Handlers, public so that tests drive them as the controls do.
  void ValueEditMinValueChange();
  void ValueEditMaxValueChange();
  void ValueEditAverageValueChange();
  void ValueEditDeviationValueChange();
  void ButtonAddClick();
  void ButtonRemoveClick();
  void BitBtnUpClick();
  void BitBtnDownClick();
  void ButtonDoneClick();
  void ListViewRulesSelectItem(QTreeWidgetItem* item);
  void ListViewRulesMouseDown(int x, int y);
  void ListViewRulesExit();
  bool EditFieldKeyDown(int key);
  bool EditVariableKeyDown(int key);
  void ClickCell(int row, int column);

  rRuleListView* GetList() const { return list_; }
  QLineEdit* GetEditField() const { return editField_; }
  QLineEdit* GetEditVariable() const { return editVariable_; }
  QWidget* GetPanel(Kind kind) const;
  rValueEdit* GetValueEdit(const char* name) const;
  rValueRuleResultEdit* GetChooser() const { return chooser_; }
  int GetSelectedRow() const { return selectedRow_; }
  int GetEditedColumn() const { return editedColumn_; }

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  rTSimValueRule<double>* ValueRule() const;
  QString KeyText(int row) const;
  void StoreKeyText(const QString& text);
  // Swaps the selected row with the one step away (-1 up, 1 down).
  void MoveSelectedRow(int step);

  TDlgValueRule* parentDialog_ = nullptr;
  rValueRuleResultEdit* chooser_ = nullptr;
  rValueRuleResultEdit* owner_;
  rCommander* commandManager_ = nullptr;
  rTSimValueVariable<double>* variable_ = nullptr;
  int level_ = 0;
  Kind kind_ = Undefined;
  int selectedRow_ = -1;
  int editedColumn_ = -1;
  rSimRule* rule_ = nullptr;
  bool filling_ = false;

  QWidget* panelUniform_;
  QWidget* panelNormal_;
  QWidget* panelTable_;
  rValueEdit* valueEditMin_;
  rValueEdit* valueEditMax_;
  rValueEdit* valueEditAverage_;
  rValueEdit* valueEditDeviation_;
  QWidget* panelVariable_;
  QLabel* labelVariable_;
  QLineEdit* editVariable_;
  rRuleListView* list_;
  QLineEdit* editField_;
};
