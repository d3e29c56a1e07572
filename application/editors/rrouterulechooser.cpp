/*
 * Lets the user lead a route to an output port or to a rule, and edits the rows of such a rule in
 * a dialog. A chooser lists the variable's outputs and then the rule kinds; a rule kind is built
 * by the factory and opened in the chooser's own dialog. That dialog lays a chooser of its own
 * over the clicked cell, so rules can nest. A chooser writes its result first and then calls
 * NotifyRouteSelect, which updates the row and rebuilds the list. The dialog needs its rule and
 * command manager before it is shown.
 */
#include "editors/rrouterulechooser.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "commands/rcommander.h"
#include "editors/rruledialogbase.h"
#include "foundation/rdialog.h"
#include "foundation/rassert.h"
#include "local/rxlt.h"
#include "service/rselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/interface/rselectinterfacecommand.h"
#include "simulation/rules/rsimrouterule.h"
#include "simulation/rules/rsimrulevariables.h"
#include "simulation/rules/rtsimroutevariabletablerule.h"

// ---------------------------------------------------------------------------
// Shared texts and number reading.

namespace rRuleEditText {

rString Shortest(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return rString(std::string(buffer, result.ptr));
}

// %g keeps six significant digits, so 33.33333333 is shown as 33.3333.
QString G(double value) { return QString::fromUtf8(Format("%g", value).c_str()); }

// Reads as far as the text looks like a number: "12abc" gives 12, and empty or unreadable text
// gives 0. strtod also accepts "nan" and "inf", so callers with a range have to test for them.
double ReadReal(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::strtod(bytes.constData(), nullptr);
}

// Reads through long long, since long has only 32 bits on some platforms, and clamps to the int
// range: "3000000000" becomes 2147483647. Text without a leading number gives 0, and "7.9" gives
// 7.
int ReadInt(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  const long long v = std::strtoll(bytes.constData(), nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int(v);
}

QString Xlt(const char* key) { return QString::fromUtf8(rxlt(key)); }

}  // namespace rRuleEditText

namespace {

using namespace rRuleEditText;

QString RouteRuleQ(const rString& s) { return QString::fromUtf8(s.c_str()); }

// Translated when it is added to the list. A click on it is recognised by its index, not by this
// text, so a translation may change it freely.
const char* const kRouteRuleSeparator = "------ Rules ---------";

// The display name is what the list shows; the class name has to be one the rule factory can
// create.
struct RouteRuleKindInfo {
  const char* display;
  const char* className;
};

// The kinds the chooser offers, in list order.
constexpr RouteRuleKindInfo kRouteRuleKinds[] = {
    {"Capacity Rule", "rSimRouteCapacityRule"},
    {"Cyclic Rule", "rSimRouteCyclicRule"},
    {"Fixed Input Rule", "rSimRouteFixedRule"},
    {"Percentage Rule", "rSimRoutePercentageRule"},
    {"Boolean Table Rule", "rSimRouteBoolVariableTableRule"},
    {"Integer Table Rule", "rSimRouteIntVariableTableRule"},
    {"Real Table Rule", "rSimRouteDoubleVariableTableRule"},
    {"String Table Rule", "rSimRouteStringVariableTableRule"},
};

// The dialog's kinds by class name: title and whether the rule has a
// variable name.
struct RouteDialogKindInfo {
  const char* className;
  TDlgRouteRule::Kind kind;
  const char* title;
};

// SetRule compares these class names with the rule's GetTypeName(). A class that is missing here
// opens as Undefined, without columns or rows, so a kind added to the chooser needs an entry here
// too.
constexpr RouteDialogKindInfo kRouteDialogKinds[] = {
    {"rSimRouteFixedRule", TDlgRouteRule::Fixed, "Fixed Input Rule"},
    {"rSimRouteCapacityRule", TDlgRouteRule::Capacity, "Capacity Rule"},
    {"rSimRouteCyclicRule", TDlgRouteRule::Cyclic, "Cyclic Rule"},
    {"rSimRoutePercentageRule", TDlgRouteRule::Percentage, "Percentage Rule"},
    {"rSimRouteBoolVariableTableRule", TDlgRouteRule::BoolTable, "Boolean Table Rule"},
    {"rSimRouteIntVariableTableRule", TDlgRouteRule::IntTable, "Integer Table Rule"},
    {"rSimRouteDoubleVariableTableRule", TDlgRouteRule::RealTable, "Real Table Rule"},
    {"rSimRouteStringVariableTableRule", TDlgRouteRule::StringTable, "String Table Rule"},
};

// The shares must make 100 exactly: a sum short of it leaves part of the
// draws without a row. Only the rounding of the sum itself passes, a few
// units in the last place per share (decimal shares such as 0.1 + 64.1 +
// 35.8 add up to 99.99999999999999, and shares equalized here are rounded
// once more).
double PercentageSumTolerance(int shares) { return 4.0 * shares * 100.0 * std::numeric_limits<double>::epsilon(); }

// The table kinds share one layout: a variable name above the list, a typed key in column 0 and a
// route in column 1.
bool RouteKindIsTable(TDlgRouteRule::Kind k) {
  return k == TDlgRouteRule::BoolTable || k == TDlgRouteRule::IntTable || k == TDlgRouteRule::RealTable ||
         k == TDlgRouteRule::StringTable;
}

// Both texts are translation keys. The return value is the dialog's answer code, which callers
// compare with the Answer constants.
int RouteAsk(const char* text, const char* caption, int type, int buttons) {
  return dIzuzDialog::GetGlobal()->Message(rxlt(text), rxlt(caption), type, buttons);
}

}  // namespace

// ---------------------------------------------------------------------------
// rRuleResultComboBox

rRuleResultComboBox::rRuleResultComboBox(QWidget* owner) : rRuleChooserBase(owner) {
  // Without free text the current index is either a list item or -1, which the index arithmetic in
  // ComboBoxChange relies on.
  list_->setEditable(false);
  pickButton_ = new QPushButton(QStringLiteral("->"), this);
  pickButton_->setFixedWidth(21);
  pickButton_->setToolTip(Xlt("Pick Routing"));
  layout()->addWidget(pickButton_);
  connect(pickButton_, &QPushButton::clicked, this, [this] { ButtonOnClick(); });
  for (const RouteRuleKindInfo& k : kRouteRuleKinds) AddRuleKind(k.display, k.className);
  // The dialog makes its own chooser only when it is first shown. Were it made in the dialog's
  // constructor, chooser and dialog would create each other without end.
  ruleDialog_ = new TDlgRouteRule(this);
}

rRuleResultComboBox::~rRuleResultComboBox() {
  // The pick command can outlive this widget, so its event must be cut off before the members go.
  pickClient_.DisconnectAll();
  // Single clicks are on again: the pick turned them off, and a pick still
  // running cancels the click of each press it takes itself.
  if (rCommander* c = GetCommandManager()) c->GetManager().SetSingleClickActive(true);
  // The dialog is a top-level window without a Qt parent, so nothing else deletes it. Deleting it
  // takes along its nested chooser, which in turn deletes the dialog below.
  delete ruleDialog_;
}

// Null when there is no variable or it is of another type; callers test for that.
rSimRouteVariable* rRuleResultComboBox::RouteVariable() const { return dynamic_cast<rSimRouteVariable*>(GetVariable()); }

int rRuleResultComboBox::OutputCount() const {
  rSimRouteVariable* v = RouteVariable();
  return v ? v->GetChoices().Count() : 0;
}

// The outputs take the indices from 0, so the separator's index equals their count: with 3 outputs
// they are 0 to 2, the separator is 3 and the first rule is 4. Without rule options there is no
// separator and the result is -1.
int rRuleResultComboBox::GetSeparatorIndex() const { return showRuleOptions_ ? OutputCount() : -1; }

void rRuleResultComboBox::Initialize(rVariable* variable) {
  list_->clear();
  if (auto* route = dynamic_cast<rSimRouteVariable*>(variable)) {
    SetRuleResult(&route->GetResult(), "");
    CalcWidths();
  } else {
    // Drops the pointer into the previous variable, so that a later choice cannot write there.
    ruleResult_ = nullptr;
  }
}

// Keeps only a pointer, so the result must outlive its use here. With a null result the text picks
// the item shown, and a choice is not written by the chooser but only passed to the owner dialog.
// Rebuilds the list, so SetShowRuleOptions has to come before it.
void rRuleResultComboBox::SetRuleResult(rSimRouteRuleResult* result, const char* text) {
  ruleResult_ = result;
  fallbackText_ = text ? text : "";
  list_->clear();
  if (rSimRouteVariable* v = RouteVariable()) AddComboContent(v);
}

void rRuleResultComboBox::AddComboContent(rSimRouteVariable* variable) {
  // Filling the list would otherwise count as choices of the user.
  const QSignalBlocker block(list_);
  rTQTable<rString>& names = variable->GetChoices();
  const int n = names.Count();
  // The item to select is found by name: the given text without a result, the kind's display name
  // for a rule, else the name of the port. A port outside the outputs, such as 5 of 3, leaves the
  // name empty.
  rString current;
  if (!ruleResult_)
    current = fallbackText_;
  else if (ruleResult_->HasRule())
    current = GetRuleNameByClass(ruleResult_->GetRule()->GetTypeName());
  else if (ruleResult_->GetPort() >= 0 && ruleResult_->GetPort() < n)
    current = names[ruleResult_->GetPort()];
  int selected = -1;
  for (int i = 0; i < n; ++i) {
    list_->addItem(RouteRuleQ(names[i]));
    if (names[i] == current) selected = i;
  }
  if (showRuleOptions_) {
    list_->addItem(Xlt(kRouteRuleSeparator));
    // Taken after the separator was added, so it is the index of the first rule kind.
    // ComboBoxChange subtracts it to find the class name.
    firstRuleIndex_ = list_->count();
    for (const rString& name : displayNames_) {
      list_->addItem(RouteRuleQ(name));
      if (name == current) selected = list_->count() - 1;
    }
  }
  list_->setCurrentIndex(selected);
  // The index to return to when a new choice is refused; it also tells a repeated choice from a
  // new one.
  previousIndex_ = list_->currentIndex();
}

void rRuleResultComboBox::Enable(bool on) {
  label_->setEnabled(on);
  list_->setEnabled(on);
  pickButton_->setEnabled(on);
}

bool rRuleResultComboBox::CanDestroyPreviousRule() {
  const int answer = RouteAsk("Previous rule and all of its content will be deleted. Do you want to proceed ?",
                              "Confirm", dIzuzDialog::Warning, dIzuzDialog::ButtonsYesNo);
  // Any answer other than No or Cancel counts as consent.
  return answer != dIzuzDialog::AnswerNo && answer != dIzuzDialog::AnswerCancel;
}

// Handles a choice in the list. The order matters: the separator is turned away first, then the
// loss of an existing rule is confirmed, and only then is the new port or rule written.
void rRuleResultComboBox::ComboBoxChange() {
  // A choice made by hand ends a pick that is still waiting for its click.
  pickClient_.DisconnectAll();
  // Lives until the method returns, so every change below falls within its scope.
  const rRuleDialogKit::EditWatch watch(GetCommandManager(), GetVariable());
  const int selected = list_->currentIndex();
  const int separator = GetSeparatorIndex();
  if (separator >= 0 && selected == separator) {
    SelectSilently(previousIndex_);
    return;
  }
  rSimRouteVariable* variable = RouteVariable();
  if (!variable) return;
  // Choosing the same rule again destroys nothing, so it asks nothing and goes on to reopen its
  // dialog.
  if (selected != previousIndex_ && ruleResult_ && ruleResult_->HasRule()) {
    if (!CanDestroyPreviousRule()) {
      SelectSilently(previousIndex_);
      return;
    }
    ruleResult_->SetRule(nullptr);
  }
  const int outputs = OutputCount();
  if (selected >= 0 && selected < outputs) {
    // Without a result, as over a key cell, only the owner dialog learns of the choice and stores
    // it.
    if (ruleResult_) ruleResult_->SetPort(selected);
    if (ownerDialog_) ownerDialog_->NotifyRouteSelect(selected);
  } else if (showRuleOptions_ && selected >= firstRuleIndex_ && ruleResult_) {
    rSimRouteRule* rule = nullptr;
    if (selected == previousIndex_) {
      // The same item again means the rule with its rows is kept and only shown for editing.
      rule = dynamic_cast<rSimRouteRule*>(ruleResult_->GetRule());
    } else {
      rRuleFactory factory;
      // The position behind the separator selects the class: with 3 outputs, list index 6 is 6 - 4
      // = 2, the third kind, "Fixed Input Rule".
      rule = dynamic_cast<rSimRouteRule*>(factory.NewInstance(classNames_[size_t(selected - firstRuleIndex_)]));
      ruleResult_->SetRule(rule);
    }
    OpenRuleDialog(ruleDialog_, ownerDialog_, variable, rule);
  }
  previousIndex_ = selected;
}

// Starts a pick in which the user clicks an interface instead of using the list. The answer comes
// later, through NotifyInterfaceSelect; nothing is written here.
void rRuleResultComboBox::ButtonOnClick() {
  rCommander* commander = GetCommandManager();
  if (!rGlobalAssert(commander != nullptr, "rruleresultcombobox", __LINE__)) return;
  pickCommand_ = dynamic_cast<rSelectInterfaceCommand*>(commander->GetManager().ResolveCommand("simSelectSimInterface"));
  if (!rGlobalAssert(pickCommand_ != nullptr, "rruleresultcombobox", __LINE__)) return;
  rSelectionPool* pool = commander->GetManager().GetSelectionPool();
  resourceSelection_ =
      pool ? dynamic_cast<rSimResourceSelection*>(pool->GetSelectionClass(rSimResourceSelection::ClassID)) : nullptr;
  if (!rGlobalAssert(resourceSelection_ != nullptr, "rruleresultcombobox", __LINE__)) return;
  // A second press of the button must not leave two connections, or one pick would be handled
  // twice.
  pickClient_.DisconnectAll();
  Connect(pickCommand_->GetPickedEvent(), this, &rRuleResultComboBox::NotifyInterfaceSelect, &pickClient_);
  // One interface answers the request, so the command is not to start over after it. The event is
  // connected before Execute, so that no pick can be missed.
  pickCommand_->SetRepeat(false);
  commander->GetManager().SetSingleClickActive(false);
  // A command that is already running just gets the new connection.
  if (!pickCommand_->IsActive()) commander->GetManager().Execute(pickCommand_, 0, nullptr);
}

// Receives the picked interface and stores it as a port if it is one of the variable's outputs.
// Another interface, or the output already chosen, changes nothing.
void rRuleResultComboBox::NotifyInterfaceSelect(rSimInterface* interface) {
  // The connection serves one pick; later ones, perhaps meant for another chooser, must not arrive
  // here.
  pickClient_.DisconnectAll();
  if (!isVisible() || !interface) return;
  const rRuleDialogKit::EditWatch watch(GetCommandManager(), GetVariable());
  // The interface is matched by its marker text, so this text and the variable's choices have to
  // be formed alike. The first match wins.
  const rString text = rSimResourceSelection::GetInterfaceMarkerText(interface);
  rSimRouteVariable* variable = RouteVariable();
  int index = -1;
  if (variable) {
    rTQTable<rString>& names = variable->GetChoices();
    for (int i = 0; i < names.Count() && index < 0; ++i)
      if (names[i] == text) index = i;
  }
  if (index == -1 || index == previousIndex_) return;
  if (ruleResult_) {
    if (ruleResult_->HasRule()) {
      if (!CanDestroyPreviousRule()) return;
      ruleResult_->SetRule(nullptr);
    }
    ruleResult_->SetPort(index);
  }
  // The result is already written and the user has already been asked, so the list only has to
  // follow, without passing through ComboBoxChange.
  SelectSilently(index);
  if (ownerDialog_) ownerDialog_->NotifyRouteSelect(index);
  previousIndex_ = index;
}

// ---------------------------------------------------------------------------
// rRuleListView

rRuleListView::rRuleListView(QWidget* parent) : QTreeWidget(parent) {}

// The base class goes first: it changes the current item, which sets selectedRow_ through
// currentItemChanged. OnMouseDown then already sees the row that was clicked. The coordinates are
// those of the viewport, where the cell editors also live.
void rRuleListView::mousePressEvent(QMouseEvent* event) {
  QTreeWidget::mousePressEvent(event);
  if (OnMouseDown) OnMouseDown(event->position().toPoint().x(), event->position().toPoint().y());
}

// ---------------------------------------------------------------------------
// TDlgRouteRule

TDlgRouteRule::TDlgRouteRule(rRuleResultComboBox* owner)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), owner_(owner) {
  setObjectName("DlgRouteRule");
  // Closing this window must not end the application, even if it is the last one visible.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(400, 260);

  panelVariable_ = new QWidget(this);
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

  // The list fills a panel of its own between the variable row and the
  // button row.
  auto* panelField = new QWidget(this);
  panelField->setObjectName("PanelField");
  panelField->setMinimumWidth(200);
  list_ = new rRuleListView(panelField);
  rRuleDialogKit::StyleRuleList(list_);
  list_->header()->setSectionResizeMode(QHeaderView::Interactive);
  auto* fieldLayout = new QVBoxLayout(panelField);
  fieldLayout->setContentsMargins(0, 0, 0, 0);
  fieldLayout->addWidget(list_);
  list_->OnMouseDown = [this](int x, int y) { ListViewRulesMouseDown(x, y); };
  // Selection changes made while RefreshList rebuilds the list are not the user's and must not
  // alter selectedRow_.
  connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
    if (!filling_ && item) ListViewRulesSelectItem(item);
  });
  connect(list_->header(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
    // A column is never narrower than its kind's minimum.
    if (column >= 0 && column < int(columnMinimums_.size()) && size < columnMinimums_[size_t(column)]) {
      // Setting the size raises sectionResized again, now with the minimum: a column dragged to 60
      // with a minimum of 80 comes back here with 80, passes the test and then fits the open
      // editor to it.
      list_->header()->resizeSection(column, columnMinimums_[size_t(column)]);
      return;
    }
    ListViewRulesColumnDragged();
  });
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    // The chooser and the key field are children of the viewport, so focus moving into them still
    // counts as inside the list.
    auto inside = [this](QWidget* w) { return w && (w == list_ || list_->isAncestorOf(w)); };
    // Focus that goes to another window (the 3D view while an output is
    // picked) does not leave the list.
    if (inside(old) && !inside(now) && now && now->window() == window()) ListViewRulesExit();
  });

  // Lies in the viewport so that it can cover a cell; its key presses reach this dialog's
  // eventFilter.
  editField_ = rRuleDialogKit::MakeKeyField(list_->viewport(), this);

  auto makeButton = [this](const char* caption, const char* name) {
    auto* b = new QPushButton(Xlt(caption), this);
    // GetButton finds the buttons by these names.
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
  };
  buttonAdd_ = makeButton("Add", "ButtonAdd");
  buttonRemove_ = makeButton("Remove", "ButtonRemove");
  buttonUp_ = makeButton("Up", "BitBtnUp");
  buttonDown_ = makeButton("Down", "BitBtnDown");
  buttonDone_ = makeButton("Done", "ButtonDone");
  connect(buttonAdd_, &QPushButton::clicked, this, [this] { ButtonAddClick(); });
  connect(buttonRemove_, &QPushButton::clicked, this, [this] { ButtonRemoveClick(); });
  connect(buttonUp_, &QPushButton::clicked, this, [this] { BitBtnUpClick(); });
  connect(buttonDown_, &QPushButton::clicked, this, [this] { BitBtnDownClick(); });
  connect(buttonDone_, &QPushButton::clicked, this, [this] { ButtonDoneClick(); });

  auto* panelButtons = new QWidget(this);
  panelButtons->setObjectName("PanelButtons");
  panelButtons->setMinimumHeight(38);
  auto* buttons = new QHBoxLayout(panelButtons);
  buttons->setContentsMargins(4, 6, 4, 6);
  for (QPushButton* b : {buttonAdd_, buttonRemove_, buttonUp_, buttonDown_, buttonDone_}) {
    b->setParent(panelButtons);
    buttons->addWidget(b);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(panelVariable_);
  layout->addWidget(panelField, 1);
  layout->addWidget(panelButtons);
}

TDlgRouteRule::~TDlgRouteRule() {
  // The base destructor deletes the child widgets, which can move the focus. Without this the
  // focus handler would then run on a dialog whose members are already gone.
  disconnect(qApp, nullptr, this, nullptr);
  list_->OnMouseDown = nullptr;
}

QPushButton* TDlgRouteRule::GetButton(const char* name) const { return findChild<QPushButton*>(name); }

int TDlgRouteRule::OutputCount() const { return variable_ ? variable_->GetChoices().Count() : 0; }

// Gives an empty text for an index outside the outputs or when no variable is set.
QString TDlgRouteRule::OutputName(int index) const {
  if (!variable_ || index < 0 || index >= variable_->GetChoices().Count()) return QString();
  return RouteRuleQ(variable_->GetChoices()[index]);
}

// A rule takes precedence over the port. A negative port is shown as UNDEFINED, and one beyond the
// outputs as ERROR, for example port 4 when the variable has 3.
QString TDlgRouteRule::GetRouteText(const rSimRouteRuleResult* result) const {
  if (!result) return QString();
  if (result->HasRule()) {
    rString name;
    if (chooser_)
      name = chooser_->GetRuleNameByClass(result->GetRule()->GetTypeName());
    else if (owner_)
      name = owner_->GetRuleNameByClass(result->GetRule()->GetTypeName());
    return RouteRuleQ(name);
  }
  if (result->GetPort() < 0) return Xlt("UNDEFINED");
  if (result->GetPort() < OutputCount()) return OutputName(result->GetPort());
  return Xlt("ERROR");
}

// Adapts the dialog to a rule's kind: columns, variable row and title. The rows are not filled
// here but by RefreshList when the dialog is shown. The title contains level_, so the level has to
// be set before.
void TDlgRouteRule::SetRule(rSimRouteRule* rule) {
  labelVariable_->setVisible(true);
  editVariable_->setVisible(true);
  kind_ = Undefined;
  const char* title = "Undefined";
  const char* className = rule ? rule->GetTypeName() : "";
  for (const RouteDialogKindInfo& k : kRouteDialogKinds)
    if (rString(className) == k.className) {
      kind_ = k.kind;
      title = k.title;
    }
  list_->clear();
  struct Column {
    const char* caption;
    int minimum;
    int width;
  };
  std::vector<Column> columns;
  switch (kind_) {
    case Fixed: columns = {{"Input Port", 100, 100}, {"Route", 80, 100}}; break;
    case Capacity: columns = {{"Route If Capacity", 100, 100}}; break;
    case Cyclic: columns = {{"Cyclic Route", 100, 100}}; break;
    case Percentage: columns = {{"Percent", 80, 80}, {"Route", 80, 100}}; break;
    case Undefined: break;
    // The remaining kinds are the four tables.
    default: columns = {{"Value", 100, 100}, {"Route", 80, 100}}; break;
  }
  // Has to hold the new minimums before the sections are resized below, since the sectionResized
  // handler compares each new size with them.
  columnMinimums_.clear();
  for (const Column& c : columns) columnMinimums_.push_back(c.minimum);
  // An undefined kind has no columns; the list then keeps one, with its header hidden.
  list_->setColumnCount(std::max<int>(1, int(columns.size())));
  QStringList captions;
  for (const Column& c : columns) captions << Xlt(c.caption);
  list_->setHeaderLabels(captions);
  list_->setHeaderHidden(columns.empty());
  for (int i = 0; i < int(columns.size()); ++i) list_->header()->resizeSection(i, columns[size_t(i)].width);
  if (kind_ != Undefined) {
    const bool table = RouteKindIsTable(kind_);
    panelVariable_->setVisible(table);
    panelVariable_->setFixedHeight(table ? 32 : 0);
  }
  // A cast that does not fit gives null and is passed over, so the field takes the name from the
  // table class the rule really has. For other rules it keeps its old text, hidden with its panel.
  if (auto* t = dynamic_cast<rSimRouteBoolVariableTableRule*>(rule)) editVariable_->setText(t->GetVariableName());
  if (auto* t = dynamic_cast<rSimRouteIntVariableTableRule*>(rule)) editVariable_->setText(t->GetVariableName());
  if (auto* t = dynamic_cast<rSimRouteDoubleVariableTableRule*>(rule)) editVariable_->setText(t->GetVariableName());
  if (auto* t = dynamic_cast<rSimRouteStringVariableTableRule*>(rule)) editVariable_->setText(t->GetVariableName());
  setWindowTitle(Xlt(title) + QString::fromUtf8(Format("   -   Level %d", level_).c_str()));
  rule_ = rule;
}

// The key of a row as the list and the key field show it. Callers make sure that rule_ is set.
// Cyclic rows have no key to show and give an empty text.
QString TDlgRouteRule::KeyText(int row) const {
  switch (kind_) {
    case Fixed:
    case Capacity:
      if (auto* r = dynamic_cast<rSimRoutePortRow*>(rule_->GetRow(row))) return OutputName(r->GetKey());
      break;
    case Percentage:
      if (auto* r = dynamic_cast<rSimRoutePercentageRow*>(rule_->GetRow(row))) return G(r->GetKey());
      break;
    case BoolTable:
      if (auto* t = dynamic_cast<rSimRouteBoolVariableTableRule*>(rule_)) return t->GetKey(row) ? "1" : "0";
      break;
    case IntTable:
      if (auto* t = dynamic_cast<rSimRouteIntVariableTableRule*>(rule_)) return QString::number(t->GetKey(row));
      break;
    case RealTable:
      if (auto* t = dynamic_cast<rSimRouteDoubleVariableTableRule*>(rule_)) return G(t->GetKey(row));
      break;
    case StringTable:
      if (auto* t = dynamic_cast<rSimRouteStringVariableTableRule*>(rule_)) return RouteRuleQ(t->GetKey(row));
      break;
    default: break;
  }
  return QString();
}

// Rebuilds all rows from the rule, which alone holds the data; the list is just a view of it.
// selectedRow_ survives the rebuild and its row is made current again.
void TDlgRouteRule::RefreshList() {
  filling_ = true;
  list_->clear();
  if (rule_ && kind_ != Undefined) {
    for (int i = 0; i < rule_->GetRowCount(); ++i) {
      auto* item = new QTreeWidgetItem(list_);
      // The row number travels with the item, and ListViewRulesSelectItem reads it back.
      item->setData(0, Qt::UserRole, i);
      const QString route = GetRouteText(rule_->GetRowResult(i));
      if (kind_ == Cyclic) {
        item->setText(0, route);
      } else if (kind_ == Capacity) {
        item->setText(0, KeyText(i));
      } else {
        item->setText(0, KeyText(i));
        item->setText(1, route);
      }
      if (i == selectedRow_) {
        list_->setCurrentItem(item);
      }
    }
  }
  filling_ = false;
}

void TDlgRouteRule::ListViewRulesSelectItem(QTreeWidgetItem* item) {
  if (item) selectedRow_ = item->data(0, Qt::UserRole).toInt();
}

// Adds a row with usable starting values, so that it can be shown at once and edited afterwards.
// The list is rebuilt on failure too.
void TDlgRouteRule::ButtonAddClick() {
  const rRuleDialogKit::EditWatch watch(commandManager_, variable_);
  editField_->hide();
  if (!rule_ || kind_ == Undefined) {
    RefreshList();
    return;
  }
  const int i = rule_->AddRow();
  if (i < 0) {
    RefreshList();
    return;
  }
  const int n = OutputCount();
  // Each new row takes the next output, and rows beyond the last one repeat it: with 3 outputs,
  // rows 0 to 4 get 0, 1, 2, 2, 2. Without outputs this is -1, shown as UNDEFINED.
  const int m = i < n ? i : n - 1;
  if (rSimRouteRuleResult* result = rule_->GetRowResult(i)) result->SetPort(m);
  switch (kind_) {
    case Fixed:
    case Capacity:
    case Cyclic:
      if (auto* r = dynamic_cast<rSimRoutePortRow*>(rule_->GetRow(i))) r->SetKey(m);
      break;
    case Percentage:
      if (auto* r = dynamic_cast<rSimRoutePercentageRow*>(rule_->GetRow(i))) r->SetKey(10.0);
      break;
    case BoolTable:
      // Alternates the keys, so the first two rows cover 0 and 1.
      if (auto* t = dynamic_cast<rSimRouteBoolVariableTableRule*>(rule_)) t->SetKey(i, i % 2 == 1);
      break;
    case IntTable:
      if (auto* t = dynamic_cast<rSimRouteIntVariableTableRule*>(rule_)) t->SetKey(i, i);
      break;
    case RealTable:
      if (auto* t = dynamic_cast<rSimRouteDoubleVariableTableRule*>(rule_)) t->SetKey(i, double(i));
      break;
    case StringTable:
      if (auto* t = dynamic_cast<rSimRouteStringVariableTableRule*>(rule_)) t->SetKey(i, rString("Text"));
      break;
    default: break;
  }
  RefreshList();
}

void TDlgRouteRule::HideChooser() {
  if (chooser_) chooser_->hide();
}

void TDlgRouteRule::ButtonRemoveClick() {
  const rRuleDialogKit::EditWatch watch(commandManager_, variable_);
  if (selectedRow_ < 0 || !rule_) return;
  // The rule deletes the row it removes, with its nested rule.
  rule_->RemoveRow(selectedRow_);
  editField_->hide();
  HideChooser();
  // The rows behind the removed one have moved up, so the old number would now mean a different
  // row.
  selectedRow_ = -1;
  RefreshList();
}

void TDlgRouteRule::BitBtnUpClick() { MoveSelectedRow(-1); }

void TDlgRouteRule::BitBtnDownClick() { MoveSelectedRow(1); }

// A step of -1 moves the row up and 1 moves it down. A move that is not possible returns before
// the open editors are hidden.
void TDlgRouteRule::MoveSelectedRow(int step) {
  const rRuleDialogKit::EditWatch watch(commandManager_, variable_);
  if (!rRuleDialogKit::CanMoveRow(rule_, selectedRow_, step)) return;
  editField_->hide();
  HideChooser();
  rRuleDialogKit::MoveRow(rule_, selectedRow_, step);
  RefreshList();
}

void TDlgRouteRule::ClickCell(int row, int column) { rRuleDialogKit::ClickCell(list_, row, column); }

// Opens the editor that suits the clicked cell: the chooser for ports and routes, the key field
// for typed keys. The row was selected by the same press; the column comes from x.
void TDlgRouteRule::ListViewRulesMouseDown(int x, int) {
  const rRuleDialogKit::Cell cell =
      list_->isHeaderHidden() ? rRuleDialogKit::Cell() : rRuleDialogKit::CellAt(list_, selectedRow_, x);
  // Remembered for later: NotifyRouteSelect and EditFieldKeyDown use it to decide what the value
  // belongs to.
  editedColumn_ = cell.column;
  if (selectedRow_ < 0 || editedColumn_ < 0 || !rule_ || !chooser_) return;
  rSimRouteRuleResult* result = rule_->GetRowResult(selectedRow_);
  chooser_->SetLevel(level_);
  chooser_->Associate(variable_);
  chooser_->SetRuleResult(result, nullptr);
  chooser_->SetCommandManager(commandManager_);
  chooser_->SetOwnerRouteDialog(this);
  // Leaves one pixel free on each side of the cell. The list gets what the 21 pixel pick button
  // leaves: a cell 100 wide gives a chooser of 98 and a list of 77.
  chooser_->setGeometry(cell.left + 1, cell.top, std::max(0, cell.width - 2), 21);
  chooser_->SetNameWidth(0);
  chooser_->SetValueWidth(std::max(0, cell.width - 2 - 21));
  editField_->hide();

  auto showChooser = [this] {
    chooser_->SetEnabled(true);
    chooser_->show();
    chooser_->raise();
  };
  const QString keyText = KeyText(selectedRow_);
  const QString routeText = GetRouteText(result);
  // A key column holding an output: rules make no sense there, and the chooser gets no result to
  // write to. NotifyRouteSelect stores the choice as the row's key.
  if ((kind_ == Fixed || kind_ == Capacity) && editedColumn_ == 0) {
    chooser_->SetShowRuleOptions(false);
    auto* port = dynamic_cast<rSimRoutePortRow*>(rule_->GetRow(selectedRow_));
    chooser_->SetRuleResult(nullptr, port ? OutputName(port->GetKey()).toUtf8().constData() : "");
    showChooser();
  } else if ((kind_ == Fixed && editedColumn_ == 1) || (kind_ == Cyclic && editedColumn_ == 0)) {
    // A route cell offers rules as well. The chooser works directly on the row's result, so a
    // chosen rule is stored without help from this dialog.
    chooser_->SetShowRuleOptions(true);
    chooser_->SetRuleResult(result, routeText.toUtf8().constData());
    showChooser();
  } else if ((kind_ == Percentage || RouteKindIsTable(kind_)) && editedColumn_ == 1) {
    chooser_->SetShowRuleOptions(true);
    chooser_->Associate(variable_);
    chooser_->SetRuleResult(result, routeText.toUtf8().constData());
    showChooser();
  } else if ((kind_ == Percentage || RouteKindIsTable(kind_)) && editedColumn_ == 0) {
    rRuleDialogKit::ShowKeyField(editField_, keyText, cell);
  }
}

// Called by the chooser after an output was chosen or picked. What is stored depends on the kind
// and on the column that was clicked.
void TDlgRouteRule::NotifyRouteSelect(int index) {
  const rRuleDialogKit::EditWatch watch(commandManager_, variable_);
  if (index != -1 && selectedRow_ != -1 && editedColumn_ != -1 && rule_) {
    rSimRouteRuleResult* result = rule_->GetRowResult(selectedRow_);
    auto* port = dynamic_cast<rSimRoutePortRow*>(rule_->GetRow(selectedRow_));
    if (kind_ == Fixed && editedColumn_ == 0) {
      // The chooser had no result for this cell, so this is the only place where the key is
      // written.
      if (port) port->SetKey(index);
    } else if ((kind_ == Fixed || kind_ == Percentage || RouteKindIsTable(kind_)) && editedColumn_ == 1) {
      if (result) {
        // A row leads either to a rule or to a port, so the rule is cleared before the port is
        // set.
        result->SetRule(nullptr);
        result->SetPort(index);
      }
    } else if (kind_ == Capacity && editedColumn_ == 0) {
      // A capacity row shows a single column, so its key and its port are kept the same here.
      if (port) port->SetKey(index);
      if (result) result->SetPort(index);
    }
    RefreshList();
  }
  ListViewRulesExit();
}

// Stores nothing: the chooser has written its choice by now, and the rebuilt list shows it.
void TDlgRouteRule::ListViewRulesExit() {
  HideChooser();
  RefreshList();
}

// Keeps an open editor as wide as the column it covers. Widths are held at 0 or more, because the
// margins could otherwise make them negative.
void TDlgRouteRule::ListViewRulesColumnDragged() {
  if (selectedRow_ < 0 || editedColumn_ < 0) return;
  QHeaderView* header = list_->header();
  const int width = header->sectionSize(header->logicalIndex(editedColumn_));
  if (chooser_ && chooser_->isVisible()) chooser_->resize(std::max(0, width - 2), chooser_->height());
  if (editField_->isVisible()) editField_->resize(std::max(0, width - 4), editField_->height());
}

// Turns the typed text into the key type of the rule's kind. A refused value is reported and
// leaves the key as it was.
void TDlgRouteRule::StoreKeyText(const QString& text) {
  const rRuleDialogKit::EditWatch watch(commandManager_, variable_);
  if (!rule_ || selectedRow_ < 0 || selectedRow_ >= rule_->GetRowCount()) return;
  switch (kind_) {
    case Percentage: {
      const double v = ReadReal(text);
      // Written as a negated range, so that NaN, for which every comparison is false, is refused
      // as well.
      if (!(v >= 0.0 && v <= 100.0)) {
        RouteAsk("Percentage value must be in range 0-100!", "Information", dIzuzDialog::Information,
                 dIzuzDialog::ButtonsOK);
        return;
      }
      if (auto* r = dynamic_cast<rSimRoutePercentageRow*>(rule_->GetRow(selectedRow_))) r->SetKey(v);
      break;
    }
    case BoolTable: {
      const double v = ReadReal(text);
      // Fractions are cut off before the test: 1.9 counts as 1 and -0.5 as 0, while 2 is refused.
      // Infinity and NaN become -1 and so fail too. Empty text reads as 0.
      const double whole = std::isfinite(v) ? std::trunc(v) : -1.0;
      if (whole != 0.0 && whole != 1.0) {
        RouteAsk("Boolean value can be either 0 or 1!", "Information", dIzuzDialog::Information,
                 dIzuzDialog::ButtonsOK);
        return;
      }
      if (auto* t = dynamic_cast<rSimRouteBoolVariableTableRule*>(rule_)) t->SetKey(selectedRow_, whole == 1.0);
      break;
    }
    case IntTable:
      if (auto* t = dynamic_cast<rSimRouteIntVariableTableRule*>(rule_)) t->SetKey(selectedRow_, ReadInt(text));
      break;
    case RealTable:
      if (auto* t = dynamic_cast<rSimRouteDoubleVariableTableRule*>(rule_)) t->SetKey(selectedRow_, ReadReal(text));
      break;
    case StringTable:
      if (auto* t = dynamic_cast<rSimRouteStringVariableTableRule*>(rule_))
        t->SetKey(selectedRow_, rString(text.toUtf8().constData()));
      break;
    default: break;
  }
}

// The callback rebuilds the list after storing, so a refused value gives way to the key the rule
// still has.
bool TDlgRouteRule::EditFieldKeyDown(int key) {
  return rRuleDialogKit::KeyFieldKeyDown(editField_, key, [this] {
    if (editedColumn_ == 0) StoreKeyText(editField_->text());
    RefreshList();
  });
}

// Writes the variable name on Return or Enter and reports the key as handled. Other keys return
// false and go on to the field as normal typing.
bool TDlgRouteRule::EditVariableKeyDown(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  const rRuleDialogKit::EditWatch watch(commandManager_, variable_);
  const QByteArray name = editVariable_->text().toUtf8();
  if (auto* t = dynamic_cast<rSimRouteBoolVariableTableRule*>(rule_)) t->SetVariableName(name.constData());
  if (auto* t = dynamic_cast<rSimRouteIntVariableTableRule*>(rule_)) t->SetVariableName(name.constData());
  if (auto* t = dynamic_cast<rSimRouteDoubleVariableTableRule*>(rule_)) t->SetVariableName(name.constData());
  if (auto* t = dynamic_cast<rSimRouteStringVariableTableRule*>(rule_)) t->SetVariableName(name.constData());
  return true;
}

bool TDlgRouteRule::eventFilter(QObject* watched, QEvent* event) {
  // A zero key means the event is no key press of interest, and it goes to the base class.
  if (const int key = rRuleDialogKit::PressedKey(event)) {
    if (watched == editField_) return EditFieldKeyDown(key);
    if (watched == editVariable_) return EditVariableKeyDown(key);
  }
  return QWidget::eventFilter(watched, event);
}

// Finishes editing. For a percentage rule with rows it first checks that the shares add up, and
// offers to scale them if they do not.
void TDlgRouteRule::ButtonDoneClick() {
  const rRuleDialogKit::EditWatch watch(commandManager_, variable_);
  // Stores a key still being typed, so that the sum below includes it.
  if (editField_->isVisible()) EditFieldKeyDown(Qt::Key_Return);
  if (kind_ == Percentage && rule_ && rule_->GetRowCount() > 0) {
    const int n = rule_->GetRowCount();
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
      if (auto* r = dynamic_cast<rSimRoutePercentageRow*>(rule_->GetRow(i))) sum += r->GetKey();
    // For 3 shares the tolerance is about 2.7e-13. A sum of 99.99999999999999 is off by about
    // 1.4e-14 and passes; 99.9 does not.
    if (std::fabs(sum - 100.0) > PercentageSumTolerance(n)) {
      const int answer = RouteAsk("Percentage Sum does not equal 100%%. Do you want to Equalize percentages ?",
                                  "Confirm", dIzuzDialog::Confirmation, dIzuzDialog::ButtonsOKCancel);
      // Cancel leaves the dialog open with the shares unchanged, so the user can correct them.
      if (answer == dIzuzDialog::AnswerCancel) return;
      if (answer == dIzuzDialog::AnswerOK) {
        // Scaling keeps the proportions: 20 and 30 add up to 50 and become 40 and 60. If all
        // shares are 0 there is no proportion to keep, and each of n rows gets 100 / n, so 25 for
        // four rows.
        for (int i = 0; i < n; ++i)
          if (auto* r = dynamic_cast<rSimRoutePercentageRow*>(rule_->GetRow(i)))
            r->SetKey(sum > 0.0 ? r->GetKey() * 100.0 / sum : 100.0 / n);
      }
    }
  }
  close();
}

void TDlgRouteRule::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous show comes from the window system, for example when the window is restored. The
  // selection and any open editor are then left alone.
  if (event->spontaneous()) return;
  rGlobalAssert(commandManager_ != nullptr, "rdlgrouterule", __LINE__);
  // Made once, at the first show, and kept. As a child of the viewport it is placed in cell
  // coordinates and is deleted together with the list.
  if (!chooser_) chooser_ = new rRuleResultComboBox(list_->viewport());
  chooser_->SetLevel(level_);
  chooser_->hide();
  chooser_->SetCommandManager(commandManager_);
  // The dialog is reused for different rules, so a row number from the last time must not carry
  // over.
  selectedRow_ = -1;
  RefreshList();
}

// Runs for every close of the window, whether it comes from Done or from the window frame.
void TDlgRouteRule::closeEvent(QCloseEvent* event) {
  rRuleDialogKit::ReleaseOnClose(parentDialog_, level_, owner_);
  event->accept();
}
