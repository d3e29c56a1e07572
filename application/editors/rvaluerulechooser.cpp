/*
 * Lets the user give a real-valued result either a plain number or a rule that produces it. The
 * chooser is a list with the number first and the rule kinds after it; picking a kind creates the
 * rule, hands it to the result and opens the chooser's own tool window. That window shows the
 * panel for the rule's class and writes each confirmed field straight into the rule. In a table
 * the result cells are edited by a further chooser with its own window, so rules can nest. Changes
 * are made under an EditWatch opened beforehand.
 */
#include "editors/rvaluerulechooser.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "editors/rrouterulechooser.h"
#include "editors/rruledialogbase.h"
#include "editors/rvalueedit.h"
#include "foundation/rassert.h"
#include "foundation/rdialog.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "simulation/rules/rsimdistributionrules.h"
#include "simulation/rules/rsimrulevariables.h"
#include "simulation/rules/rtsimvaluetablerule.h"

namespace {

using namespace rRuleEditText;

QString ValueRuleQ(const rString& s) { return QString::fromUtf8(s.c_str()); }

// className is both the factory's key and the name a rule reports as its type, so it must match
// the class exactly. The display text may differ from the dialog's title.
struct ValueRuleKindInfo {
  const char* display;
  const char* className;
};

// The kinds the chooser offers, in list order.
constexpr ValueRuleKindInfo kValueRuleKinds[] = {
    {"Uniform Distribution Rule", "rSimUniformValueRule"},
    {"Normal Distribution Rule", "rSimNormalValueRule"},
    {"Boolean Table Rule", "rSimDoubleValueBoolTableRule"},
    {"Integer Table Rule", "rSimDoubleValueIntTableRule"},
    {"Real Table Rule", "rSimDoubleValueDoubleTableRule"},
    {"String Table Rule", "rSimDoubleValueStringTableRule"},
};

// Maps a rule's reported class name to the panel and title of the dialog; a class outside the
// table leaves the dialog Undefined.
struct ValueDialogKindInfo {
  const char* className;
  TDlgValueRule::Kind kind;
  const char* title;
};

// The dialog titles the real-keyed table "Double Table Rule".
constexpr ValueDialogKindInfo kValueDialogKinds[] = {
    {"rSimUniformValueRule", TDlgValueRule::Uniform, "Uniform Distribution Rule"},
    {"rSimNormalValueRule", TDlgValueRule::Normal, "Normal Distribution Rule"},
    {"rSimDoubleValueIntTableRule", TDlgValueRule::IntTable, "Integer Table Rule"},
    {"rSimDoubleValueBoolTableRule", TDlgValueRule::BoolTable, "Boolean Table Rule"},
    {"rSimDoubleValueDoubleTableRule", TDlgValueRule::RealTable, "Double Table Rule"},
    {"rSimDoubleValueStringTableRule", TDlgValueRule::StringTable, "String Table Rule"},
};

bool ValueKindIsTable(TDlgValueRule::Kind k) {
  return k == TDlgValueRule::IntTable || k == TDlgValueRule::BoolTable || k == TDlgValueRule::RealTable ||
         k == TDlgValueRule::StringTable;
}

}  // namespace

// ---------------------------------------------------------------------------
// rValueRuleResultEdit

rValueRuleResultEdit::rValueRuleResultEdit(QWidget* owner) : rRuleChooserBase(owner) {
  list_->setEditable(true);
  // Typed text must not become an item: positions in the list stand for rule kinds, and an
  // inserted entry would shift them.
  list_->setInsertPolicy(QComboBox::NoInsert);
  // The list keeps the focus while the user types into its field and hands
  // the keys on to the field itself, past any filter of the field: the
  // keys are watched where they arrive.
  list_->installEventFilter(this);
  for (const ValueRuleKindInfo& k : kValueRuleKinds) AddRuleKind(k.display, k.className);
  ruleDialog_ = new TDlgValueRule(this);
}

rValueRuleResultEdit::~rValueRuleResultEdit() {
  // The list is a child widget and is destroyed after this body, so the filter goes first. The
  // dialog was created without a Qt parent and has to be deleted by hand.
  list_->removeEventFilter(this);
  delete ruleDialog_;
}

// The chooser edits a result that lives inside the variable and does not own it. For a variable of
// another type ruleResult_ becomes null and the list stays empty; SetDirectValue then refuses any
// text.
void rValueRuleResultEdit::Initialize(rVariable* variable) {
  list_->clear();
  if (auto* v = dynamic_cast<rTSimValueVariable<double>*>(variable)) {
    SetRuleResult(&v->GetResult());
    CalcWidths();
  } else {
    ruleResult_ = nullptr;
  }
}

void rValueRuleResultEdit::SetRuleResult(rTSimValueRuleResult<double>* result, const char*) {
  ruleResult_ = result;
  AddComboContent();
}

// Lays the list out as number, separator, kinds. With a result present the number is item 0, the
// separator item 1 and firstRuleIndex_ is 2, so a result with a normal distribution rule selects
// item 3. Without a result there is no number and everything moves up by one.
void rValueRuleResultEdit::AddComboContent() {
  // Refilling moves the current index; the blocker keeps that from being taken for the user's
  // choice.
  const QSignalBlocker block(list_);
  list_->clear();
  rString current;
  if (ruleResult_) {
    list_->addItem(ValueRuleQ(Shortest(ruleResult_->GetValue())));
    if (ruleResult_->HasRule()) current = GetRuleNameByClass(ruleResult_->GetRule()->GetTypeName());
  }
  list_->setCurrentIndex(0);
  if (showRuleOptions_) {
    list_->addItem(Xlt("------ Rules ---------"));
    firstRuleIndex_ = list_->count();
    for (const rString& name : displayNames_) {
      list_->addItem(ValueRuleQ(name));
      if (name == current) list_->setCurrentIndex(list_->count() - 1);
    }
  }
  // The entry to return to when the user turns down a change or picks the separator.
  previousIndex_ = list_->currentIndex();
}

void rValueRuleResultEdit::Enable(bool on) {
  label_->setEnabled(on);
  list_->setEnabled(on);
}

bool rValueRuleResultEdit::CanDestroyPreviousRule() {
  const int answer = dIzuzDialog::GetGlobal()->Message(
      rxlt("Previous rule and all of its content will be deleted. Do you want to proceed ?"), rxlt("Confirm"),
      dIzuzDialog::Warning, dIzuzDialog::ButtonsYesNo);
  // An answer other than No or Cancel counts as consent.
  return answer != dIzuzDialog::AnswerNo && answer != dIzuzDialog::AnswerCancel;
}

// Stores a number in place of whatever the result held. False means nothing was changed, either
// for want of a result or because the user kept the rule, and the callers then restore the old
// selection.
bool rValueRuleResultEdit::SetDirectValue(const char* text) {
  if (!ruleResult_) return false;
  const rRuleDialogKit::EditWatch watch(GetCommandManager(), GetVariable());
  if (ruleResult_->HasRule()) {
    if (!CanDestroyPreviousRule()) return false;
    // The rule goes before the number is stored, so the result ends as a plain value.
    ruleResult_->SetRule(nullptr);
  }
  ruleResult_->SetValue(ReadReal(QString::fromUtf8(text ? text : "")));
  // A chooser inside a table cell has the table redrawn, since the row's text comes from this
  // result.
  if (ownerDialog_) ownerDialog_->RefreshList();
  return true;
}

// Enter stores the text and is consumed; any other key raises typing_, which mutes ComboBoxChange,
// and goes on to the list. A refused text gives way to the previous entry.
bool rValueRuleResultEdit::EditFieldKeyDown(int key) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (!SetDirectValue(list_->currentText().toUtf8().constData())) SelectSilently(previousIndex_);
    typing_ = false;
    return true;
  }
  typing_ = true;
  return false;
}

bool rValueRuleResultEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_) {
    // Every key but Enter is typing, those that walk or open the list too:
    // the changes of the list they make wait for Enter or for leaving it.
    if (event->type() == QEvent::KeyPress) return EditFieldKeyDown(static_cast<QKeyEvent*>(event)->key());
    // The list's own drop-down taking the focus is no leaving of the list.
    if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
        !list_->view()->isVisible())
      ComboBoxOnExit();
  }
  return rVariableEdit::eventFilter(watched, event);
}

// Sorts a choice by its position: the number, the separator or a rule kind. previousIndex_ moves
// on after an accepted choice alone, so each refusal can go back to it.
void rValueRuleResultEdit::ComboBoxChange() {
  if (typing_) return;
  const rRuleDialogKit::EditWatch watch(GetCommandManager(), GetVariable());
  const int selected = list_->currentIndex();
  if (selected == 0 && ruleResult_) {
    // Choosing the number stores the value the result already has, which drops a rule, after the
    // question, without altering the number itself.
    if (SetDirectValue(Shortest(ruleResult_->GetValue()).c_str()))
      previousIndex_ = 0;
    else
      SelectSilently(previousIndex_);
    return;
  }
  // The separator is the entry right before the first kind and is no choice; the old selection
  // comes back.
  if (showRuleOptions_ && selected == firstRuleIndex_ - 1) {
    SelectSilently(previousIndex_);
    return;
  }
  if (!ruleResult_) return;
  // Another kind replaces the rule and asks first. Picking the same kind again keeps the rule and
  // its content, and just opens its dialog below.
  if (selected != previousIndex_ && ruleResult_->HasRule()) {
    if (!CanDestroyPreviousRule()) {
      SelectSilently(previousIndex_);
      return;
    }
    ruleResult_->SetRule(nullptr);
  }
  if (showRuleOptions_ && selected >= firstRuleIndex_) {
    rSimRule* rule = nullptr;
    if (selected == previousIndex_) {
      rule = ruleResult_->GetRule();
    } else {
      rRuleFactory factory;
      // The position after the separator is the index of the class: with firstRuleIndex_ at 2,
      // item 4 gives classNames_[2], the boolean table. Display and class names must therefore
      // stay in the same order.
      rule = factory.NewInstance(classNames_[size_t(selected - firstRuleIndex_)]);
      // The rule is attached to the result before its dialog opens, so edits there act on the rule
      // in use.
      ruleResult_->SetRule(rule);
    }
    OpenRuleDialog(ruleDialog_, ownerDialog_, dynamic_cast<rTSimValueVariable<double>*>(GetVariable()), rule);
  }
  previousIndex_ = selected;
}

// ---------------------------------------------------------------------------
// TDlgValueRule

TDlgValueRule::TDlgValueRule(rValueRuleResultEdit* owner)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), owner_(owner) {
  setObjectName("DlgValueRule");
  // Closing this window as the last visible one must not end the application.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(360, 240);

  auto makeButton = [](QWidget* parent, const char* caption, const char* name) {
    auto* b = new QPushButton(Xlt(caption), parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
  };
  auto makeField = [](QWidget* parent, const char* name) {
    auto* e = new rValueEdit(parent);
    // GetValueEdit finds the field by this name, so renaming it breaks that lookup.
    e->setObjectName(name);
    // With the field's default "%.2f" a bound of 0.001 would show as 0.00; "%g" shows 0.001.
    e->SetFormatString("%g");
    return e;
  };
  auto makeLabel = [](QWidget* parent, const char* caption, const char* name) {
    auto* l = new QLabel(Xlt(caption), parent);
    l->setObjectName(name);
    return l;
  };
  // A bottom panel that holds the dialog's buttons.
  auto makeButtonPanel = [](QWidget* parent, const char* name) {
    auto* p = new QWidget(parent);
    p->setObjectName(name);
    p->setMinimumHeight(38);
    return p;
  };
  struct Field {
    const char* label;
    const char* labelName;
    // A reference to the dialog's member pointer: building the panel fills in valueEditMin_ and
    // its siblings, so they are valid once both panels are made.
    rValueEdit*& edit;
    const char* editName;
  };
  // One panel of two labelled value fields and a "Close" button on a bottom
  // panel of its own.
  auto makeDistributionPanel = [&](const char* name, Field first, Field second, const char* buttonPanelName,
                                   const char* buttonName) {
    auto* panel = new QWidget(this);
    panel->setObjectName(name);
    panel->setMinimumWidth(350);
    auto* grid = new QGridLayout;
    int row = 0;
    for (Field* f : {&first, &second}) {
      f->edit = makeField(panel, f->editName);
      grid->addWidget(makeLabel(panel, f->label, f->labelName), row, 0);
      grid->addWidget(f->edit, row, 1);
      ++row;
    }
    QWidget* bottom = makeButtonPanel(panel, buttonPanelName);
    auto* close = makeButton(bottom, "Close", buttonName);
    connect(close, &QPushButton::clicked, this, [this] { ButtonDoneClick(); });
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(4, 6, 4, 6);
    bottomRow->addStretch(1);
    bottomRow->addWidget(close);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* fields = new QWidget(panel);
    // The labels and fields were created as children of the panel; setting the grid here moves
    // them into this inner widget, which keeps them above the buttons.
    fields->setLayout(grid);
    layout->addWidget(fields);
    layout->addStretch(1);
    layout->addWidget(bottom);
    // The panels start hidden; SetRule shows the one that fits the rule.
    panel->hide();
    return panel;
  };
  panelUniform_ = makeDistributionPanel("PanelUniformRule", {"Min Value", "Label1", valueEditMin_, "ValueEditMin"},
                                        {"Max Value", "Label2", valueEditMax_, "ValueEditMax"}, "Panel1", "Button1");
  panelNormal_ = makeDistributionPanel("PanelNormalRule",
                                       {"Average Value", "Label3", valueEditAverage_, "ValueEditAverage"},
                                       {"Deviation Value", "Label4", valueEditDeviation_, "ValueEditDeviation"},
                                       "Panel4", "Button2");
  // Hooked up for the user's input: SetRule fills these fields through SetValue, which raises no
  // event, so showing a rule does not write to it.
  valueEditMin_->OnValueChange = [this](QObject*) { ValueEditMinValueChange(); };
  valueEditMax_->OnValueChange = [this](QObject*) { ValueEditMaxValueChange(); };
  valueEditAverage_->OnValueChange = [this](QObject*) { ValueEditAverageValueChange(); };
  valueEditDeviation_->OnValueChange = [this](QObject*) { ValueEditDeviationValueChange(); };

  panelTable_ = new QWidget(this);
  panelTable_->setObjectName("PanelTableRule");
  panelTable_->setMinimumWidth(350);
  panelVariable_ = new QWidget(panelTable_);
  labelVariable_ = new QLabel(Xlt("Variable"), panelVariable_);
  panelVariable_->setObjectName("PanelVariable");
  labelVariable_->setObjectName("LabelVariable");
  editVariable_ = new QLineEdit(panelVariable_);
  editVariable_->setObjectName("EditVariable");
  editVariable_->installEventFilter(this);
  auto* variableRow = new QHBoxLayout(panelVariable_);
  variableRow->setContentsMargins(4, 2, 4, 2);
  variableRow->addWidget(labelVariable_);
  variableRow->addWidget(editVariable_, 1);
  auto* panelField = new QWidget(panelTable_);
  panelField->setObjectName("PanelField");
  list_ = new rRuleListView(panelField);
  rRuleDialogKit::StyleRuleList(list_);
  auto* fieldLayout = new QVBoxLayout(panelField);
  fieldLayout->setContentsMargins(0, 0, 0, 0);
  fieldLayout->addWidget(list_);
  list_->OnMouseDown = [this](int x, int y) { ListViewRulesMouseDown(x, y); };
  connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
    // RefreshList clears the list and restores the current item itself; filling_ keeps those steps
    // from changing selectedRow_ halfway.
    if (!filling_ && item) ListViewRulesSelectItem(item);
  });
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    // The key field and the cell chooser are children of the list's viewport and count as inside,
    // so moving from a row into its editor does not close that editor.
    auto inside = [this](QWidget* w) { return w && (w == list_ || list_->isAncestorOf(w)); };
    // Focus that goes to another window (the 3D view while an output is
    // picked) does not leave the list.
    if (inside(old) && !inside(now) && now && now->window() == window()) ListViewRulesExit();
  });
  editField_ = rRuleDialogKit::MakeKeyField(list_->viewport(), this);
  QWidget* tableButtons = makeButtonPanel(panelTable_, "Panel3");
  auto* done = makeButton(tableButtons, "Close", "ButtonDone");
  auto* add = makeButton(tableButtons, "Add", "ButtonAdd");
  auto* remove = makeButton(tableButtons, "Remove", "ButtonRemove");
  auto* up = makeButton(tableButtons, "Up", "BitBtnUp");
  auto* down = makeButton(tableButtons, "Down", "BitBtnDown");
  connect(done, &QPushButton::clicked, this, [this] { ButtonDoneClick(); });
  connect(add, &QPushButton::clicked, this, [this] { ButtonAddClick(); });
  connect(remove, &QPushButton::clicked, this, [this] { ButtonRemoveClick(); });
  connect(up, &QPushButton::clicked, this, [this] { BitBtnUpClick(); });
  connect(down, &QPushButton::clicked, this, [this] { BitBtnDownClick(); });
  auto* buttons = new QHBoxLayout(tableButtons);
  buttons->setContentsMargins(4, 6, 4, 6);
  buttons->addWidget(done);
  buttons->addStretch(1);
  for (QPushButton* b : {add, remove, up, down}) buttons->addWidget(b);
  auto* tableLayout = new QVBoxLayout(panelTable_);
  tableLayout->setContentsMargins(0, 0, 0, 0);
  tableLayout->setSpacing(0);
  tableLayout->addWidget(panelVariable_);
  tableLayout->addWidget(panelField, 1);
  tableLayout->addWidget(tableButtons);
  panelTable_->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  for (QWidget* p : {panelUniform_, panelNormal_, panelTable_}) layout->addWidget(p);
}

TDlgValueRule::~TDlgValueRule() {
  // Destroying the child widgets can move the focus, and the handler reads list_; the connection
  // is cut before that can happen.
  disconnect(qApp, nullptr, this, nullptr);
  list_->OnMouseDown = nullptr;
}

// The four table kinds share one panel; Undefined has none.
QWidget* TDlgValueRule::GetPanel(Kind kind) const {
  switch (kind) {
    case Uniform: return panelUniform_;
    case Normal: return panelNormal_;
    case Undefined: return nullptr;
    default: return panelTable_;
  }
}

rValueEdit* TDlgValueRule::GetValueEdit(const char* name) const { return findChild<rValueEdit*>(name); }

// The view of the rule used for its rows, whatever type the keys have; null without a rule or for
// one that yields no real value.
rTSimValueRule<double>* TDlgValueRule::ValueRule() const { return dynamic_cast<rTSimValueRule<double>*>(rule_); }

// Starts from nothing shown, then picks kind and title by class name and the panel by type. Table
// rows are not filled in here: the list gets its columns, and showEvent fills it through
// RefreshList.
void TDlgValueRule::SetRule(rSimRule* rule) {
  for (QWidget* p : {panelUniform_, panelNormal_, panelTable_}) p->hide();
  labelVariable_->setVisible(true);
  editVariable_->setVisible(true);
  kind_ = Undefined;
  list_->clear();
  const char* title = "Undefined";
  const char* className = rule ? rule->GetTypeName() : "";
  for (const ValueDialogKindInfo& k : kValueDialogKinds)
    if (rString(className) == k.className) {
      kind_ = k.kind;
      title = k.title;
    }
  if (auto* u = dynamic_cast<rSimUniformValueRule*>(rule)) {
    valueEditMin_->SetValue(u->GetMin());
    valueEditMax_->SetValue(u->GetMax());
    panelUniform_->show();
  } else if (auto* n = dynamic_cast<rSimNormalValueRule*>(rule)) {
    valueEditAverage_->SetValue(n->GetAverage());
    valueEditDeviation_->SetValue(n->GetDeviation());
    panelNormal_->show();
  } else if (ValueKindIsTable(kind_)) {
    const char* variable = "";
    if (auto* t = dynamic_cast<rSimDoubleValueBoolTableRule*>(rule)) variable = t->GetVariableName();
    if (auto* t = dynamic_cast<rSimDoubleValueIntTableRule*>(rule)) variable = t->GetVariableName();
    if (auto* t = dynamic_cast<rSimDoubleValueDoubleTableRule*>(rule)) variable = t->GetVariableName();
    if (auto* t = dynamic_cast<rSimDoubleValueStringTableRule*>(rule)) variable = t->GetVariableName();
    editVariable_->setText(QString::fromUtf8(variable));
    list_->setColumnCount(2);
    list_->setHeaderLabels({Xlt("Value"), Xlt("Result")});
    list_->header()->resizeSection(0, 100);
    list_->header()->resizeSection(1, 100);
    panelVariable_->setVisible(true);
    panelVariable_->setFixedHeight(32);
    panelTable_->show();
  }
  // level_ is read at this moment, so it has to be set before the rule for the title to show it.
  setWindowTitle(Xlt(title) +
                 QString::fromUtf8(rxlt("   -   Level %1", Format("%d", level_).c_str())));
  rule_ = rule;
}

// The key's type depends on the table class, so each class is tried in turn. A boolean key shows
// as 1 or 0, the form StoreKeyText reads back.
QString TDlgValueRule::KeyText(int row) const {
  if (auto* t = dynamic_cast<rSimDoubleValueBoolTableRule*>(rule_)) return t->GetKey(row) ? "1" : "0";
  if (auto* t = dynamic_cast<rSimDoubleValueIntTableRule*>(rule_)) return QString::number(t->GetKey(row));
  if (auto* t = dynamic_cast<rSimDoubleValueDoubleTableRule*>(rule_)) return G(t->GetKey(row));
  if (auto* t = dynamic_cast<rSimDoubleValueStringTableRule*>(rule_)) return ValueRuleQ(t->GetKey(row));
  return QString();
}

// Rebuilds all rows from the rule, which stays the sole source; items hold no data but their row
// number. A rule of another kind gives an empty list. A result with a rule shows the rule's
// display name, any other its number.
void TDlgValueRule::RefreshList() {
  filling_ = true;
  list_->clear();
  rTSimValueRule<double>* rule = ValueRule();
  const int n = rule && ValueKindIsTable(kind_) ? rule->GetRowCount() : 0;
  for (int i = 0; i < n; ++i) {
    auto* result = dynamic_cast<rTSimValueRuleResult<double>*>(rule->GetRow(i));
    auto* item = new QTreeWidgetItem(list_);
    // The row number travels with the item, so a selection can be turned back into a row of the
    // rule.
    item->setData(0, Qt::UserRole, i);
    item->setText(0, KeyText(i));
    const rValueRuleResultEdit* names = chooser_ ? chooser_ : owner_;
    if (result && result->HasRule())
      item->setText(1, names ? ValueRuleQ(names->GetRuleNameByClass(result->GetRule()->GetTypeName())) : QString());
    else if (result)
      item->setText(1, G(result->GetValue()));
    // Restores the highlight after the rebuild; with selectedRow_ at -1 no row matches.
    if (i == selectedRow_) list_->setCurrentItem(item);
  }
  filling_ = false;
}

// The bounds are stored as typed: a uniform draw takes them in either
// order, and a normal draw with a negative deviation is the same spread. A
// value that is not finite is stored too; the rule writes and reads it back.
void TDlgValueRule::ValueEditMinValueChange() {
  // Created ahead of the write and alive until the method returns, so it spans the whole change;
  // the other field handlers keep the same order.
  const rRuleDialogKit::EditWatch watch(commandManager_, variable_);
  auto* u = dynamic_cast<rSimUniformValueRule*>(rule_);
  if (u) u->SetMin(valueEditMin_->GetValue());
}

void TDlgValueRule::ValueEditMaxValueChange() {
  const rRuleDialogKit::EditWatch watch(commandManager_, variable_);
  auto* u = dynamic_cast<rSimUniformValueRule*>(rule_);
  if (u) u->SetMax(valueEditMax_->GetValue());
}

void TDlgValueRule::ValueEditAverageValueChange() {
  const rRuleDialogKit::EditWatch watch(commandManager_, variable_);
  auto* n = dynamic_cast<rSimNormalValueRule*>(rule_);
  if (n) n->SetAverage(valueEditAverage_->GetValue());
}

void TDlgValueRule::ValueEditDeviationValueChange() {
  const rRuleDialogKit::EditWatch watch(commandManager_, variable_);
  auto* n = dynamic_cast<rSimNormalValueRule*>(rule_);
  if (n) n->SetDeviation(valueEditDeviation_->GetValue());
}

void TDlgValueRule::ListViewRulesSelectItem(QTreeWidgetItem* item) {
  if (item) selectedRow_ = item->data(0, Qt::UserRole).toInt();
}

// Gives the new row a starting key by its index, so a fourth row in an integer table gets key 3
// and boolean rows alternate from false. Text keys all start as "value". The result starts as the
// number 0.
void TDlgValueRule::ButtonAddClick() {
  const rRuleDialogKit::EditWatch watch(commandManager_, variable_);
  editField_->hide();
  rTSimValueRule<double>* rule = ValueRule();
  if (rule && ValueKindIsTable(kind_)) {
    const int i = rule->AddRow();
    // A negative index means no row was added; keys and result are then left alone.
    if (i >= 0) {
      if (auto* t = dynamic_cast<rSimDoubleValueBoolTableRule*>(rule_)) t->SetKey(i, i % 2 == 1);
      if (auto* t = dynamic_cast<rSimDoubleValueIntTableRule*>(rule_)) t->SetKey(i, i);
      if (auto* t = dynamic_cast<rSimDoubleValueDoubleTableRule*>(rule_)) t->SetKey(i, double(i));
      if (auto* t = dynamic_cast<rSimDoubleValueStringTableRule*>(rule_)) t->SetKey(i, rString("value"));
      if (auto* result = dynamic_cast<rTSimValueRuleResult<double>*>(rule->GetRow(i))) result->SetValue(0.0);
    }
  }
  RefreshList();
}

void TDlgValueRule::ButtonRemoveClick() {
  const rRuleDialogKit::EditWatch watch(commandManager_, variable_);
  rTSimValueRule<double>* rule = ValueRule();
  if (selectedRow_ < 0 || !rule) return;
  // The rule deletes the row it removes, with its nested rule.
  rule->RemoveRow(selectedRow_);
  editField_->hide();
  if (chooser_) chooser_->hide();
  // Without this the old number would silently name the row that moved up: after removing row 1 of
  // three, the former row 2 stands at index 1.
  selectedRow_ = -1;
  RefreshList();
}

void TDlgValueRule::BitBtnUpClick() { MoveSelectedRow(-1); }

void TDlgValueRule::BitBtnDownClick() { MoveSelectedRow(1); }

// step is -1 for up and 1 for down; a move that CanMoveRow refuses changes nothing. Both cell
// editors are hidden before the rows change, because they stand at a fixed place in the list and
// would end up over another row.
void TDlgValueRule::MoveSelectedRow(int step) {
  const rRuleDialogKit::EditWatch watch(commandManager_, variable_);
  rTSimValueRule<double>* rule = ValueRule();
  if (!rRuleDialogKit::CanMoveRow(rule, selectedRow_, step)) return;
  editField_->hide();
  if (chooser_) chooser_->hide();
  rRuleDialogKit::MoveRow(rule, selectedRow_, step);
  RefreshList();
}

void TDlgValueRule::ClickCell(int row, int column) { rRuleDialogKit::ClickCell(list_, row, column); }

// Opens the editor for the clicked cell. The row comes from selectedRow_, not from the click's
// height, so the selection must have been updated before this runs; x decides the column.
void TDlgValueRule::ListViewRulesMouseDown(int x, int) {
  const rRuleDialogKit::Cell cell =
      ValueKindIsTable(kind_) ? rRuleDialogKit::CellAt(list_, selectedRow_, x) : rRuleDialogKit::Cell();
  editedColumn_ = cell.column;
  rTSimValueRule<double>* rule = ValueRule();
  if (selectedRow_ < 0 || editedColumn_ < 0 || !rule || !chooser_) return;
  auto* result = dynamic_cast<rTSimValueRuleResult<double>*>(rule->GetRow(selectedRow_));
  chooser_->SetLevel(level_);
  chooser_->Associate(variable_);
  chooser_->SetCommandManager(commandManager_);
  chooser_->SetOwnerValueDialog(this);
  // Leaves one pixel free on each side: a cell at 100 that is 100 wide gets a chooser from 101
  // with width 98. The name width of 0 below gives the whole cell to the list.
  chooser_->setGeometry(cell.left + 1, cell.top, std::max(0, cell.width - 2), 21);
  chooser_->SetNameWidth(0);
  chooser_->SetValueWidth(std::max(0, cell.width - 2));
  editField_->hide();
  if (editedColumn_ == 1) {
    // Set before SetRuleResult, which rebuilds the list and reads this flag to decide whether the
    // kinds appear.
    chooser_->SetShowRuleOptions(true);
    chooser_->Associate(variable_);
    // Comes after Associate because Initialize points a chooser at the variable's own result; this
    // call turns it to the row's result, so the edit lands in the table.
    chooser_->SetRuleResult(result);
    chooser_->SetEnabled(true);
    chooser_->show();
    chooser_->raise();
  } else if (editedColumn_ == 0) {
    rRuleDialogKit::ShowKeyField(editField_, KeyText(selectedRow_), cell);
  }
}

// Takes the chooser off the list and redraws the rows, so the cell shows the number or rule name
// now stored.
void TDlgValueRule::ListViewRulesExit() {
  if (chooser_) chooser_->hide();
  RefreshList();
}

// Converts the text to the key type of the table at hand. For a boolean table any nonzero number
// means true, so a typed 7 shows as 1 after the refresh.
void TDlgValueRule::StoreKeyText(const QString& text) {
  const rRuleDialogKit::EditWatch watch(commandManager_, variable_);
  rTSimValueRule<double>* rule = ValueRule();
  // The selection may be empty or lie beyond the rows by the time the text arrives; it is then
  // dropped.
  if (!rule || selectedRow_ < 0 || selectedRow_ >= rule->GetRowCount()) return;
  if (auto* t = dynamic_cast<rSimDoubleValueBoolTableRule*>(rule_)) t->SetKey(selectedRow_, ReadInt(text) != 0);
  if (auto* t = dynamic_cast<rSimDoubleValueIntTableRule*>(rule_)) t->SetKey(selectedRow_, ReadInt(text));
  if (auto* t = dynamic_cast<rSimDoubleValueDoubleTableRule*>(rule_)) t->SetKey(selectedRow_, ReadReal(text));
  if (auto* t = dynamic_cast<rSimDoubleValueStringTableRule*>(rule_))
    t->SetKey(selectedRow_, rString(text.toUtf8().constData()));
}

bool TDlgValueRule::EditFieldKeyDown(int key) {
  return rRuleDialogKit::KeyFieldKeyDown(editField_, key, [this] {
    // Column 0 holds the keys; the text is stored before the refresh, which rereads every key from
    // the rule.
    if (editedColumn_ == 0) StoreKeyText(editField_->text());
    RefreshList();
  });
}

// The name reaches the rule on Enter; until then the rule keeps its old one. Other keys return
// false and go on to the field.
bool TDlgValueRule::EditVariableKeyDown(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  const QByteArray name = editVariable_->text().toUtf8();
  const rRuleDialogKit::EditWatch watch(commandManager_, variable_);
  if (auto* t = dynamic_cast<rSimDoubleValueBoolTableRule*>(rule_)) t->SetVariableName(name.constData());
  if (auto* t = dynamic_cast<rSimDoubleValueIntTableRule*>(rule_)) t->SetVariableName(name.constData());
  if (auto* t = dynamic_cast<rSimDoubleValueDoubleTableRule*>(rule_)) t->SetVariableName(name.constData());
  if (auto* t = dynamic_cast<rSimDoubleValueStringTableRule*>(rule_)) t->SetVariableName(name.constData());
  return true;
}

bool TDlgValueRule::eventFilter(QObject* watched, QEvent* event) {
  // A key code of 0 stands for an event of no interest here and passes to the base class, as do
  // keys of other watched widgets.
  if (const int key = rRuleDialogKit::PressedKey(event)) {
    if (watched == editField_) return EditFieldKeyDown(key);
    if (watched == editVariable_) return EditVariableKeyDown(key);
  }
  return QWidget::eventFilter(watched, event);
}

void TDlgValueRule::ButtonDoneClick() {
  // Closing counts as confirming: a key still being typed goes through the same path as Enter
  // before the window goes away.
  if (editField_->isVisible()) EditFieldKeyDown(Qt::Key_Return);
  close();
}

void TDlgValueRule::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The window system also sends show events, for instance after minimising; those must not reset
  // the selection or hide an open cell editor.
  if (event->spontaneous()) return;
  rGlobalAssert(commandManager_ != nullptr, "rdlgvaluerule", __LINE__);
  // Created on first show and not in the constructor: every chooser builds a dialog of its own, so
  // building one there would recurse without end. Its parent, the viewport, deletes it.
  if (!chooser_) chooser_ = new rValueRuleResultEdit(list_->viewport());
  chooser_->SetLevel(level_);
  chooser_->hide();
  chooser_->SetCommandManager(commandManager_);
  // Each opening starts without a selected row, as the number left from the last rule means
  // nothing for this one.
  selectedRow_ = -1;
  RefreshList();
}

void TDlgValueRule::closeEvent(QCloseEvent* event) {
  rRuleDialogKit::ReleaseOnClose(parentDialog_, level_, owner_);
  // Accepting hides the window and keeps the object for the next rule; the chooser's destructor
  // deletes it.
  event->accept();
}
