// The route and value rule dialogs: the rows they add, the key cells typed,
// the percentages equalized on Done, rows moved and removed, the bounds of a
// distribution taken as typed, and a rule edited on the routed
// sample line written and read back unchanged.
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "editors/rrouterulechooser.h"
#include "editors/rvalueedit.h"
#include "editors/rvaluerulechooser.h"
#include "editortestsupport.h"
#include "foundation/rdialog.h"
#include "layoutreload.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/rules/rsimdistributionrules.h"
#include "simulation/rules/rsimrouterule.h"
#include "simulation/rules/rsimrouting.h"
#include "simulation/rules/rsimrulevariables.h"
#include "simulation/rules/rtsimroutevariabletablerule.h"
#include "simulation/rules/rtsimvaluetablerule.h"
#include "testsupport.h"

namespace {

// The list's rows, each "key|route" (a one-column list gives its one text).
std::vector<std::string> RuleDialogRows(QTreeWidget* list) {
  std::vector<std::string> rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    std::string row = list->topLevelItem(i)->text(0).toStdString();
    if (list->columnCount() > 1) row += "|" + list->topLevelItem(i)->text(1).toStdString();
    rows.push_back(row);
  }
  return rows;
}

struct RuleDialogTest : zsapptest::EditorHost {
  ~RuleDialogTest() override { qDeleteAll(host.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)); }
  void Outputs(int n) {
    route.GetChoices().Clear();
    for (int i = 0; i < n; ++i) route.GetChoices().Add(rString(("Out" + std::to_string(i)).c_str()));
  }
  // The route dialog opened by a property panel's chooser on a new rule of
  // the kind of that display name.
  TDlgRouteRule* OpenRoute(const char* kind) {
    routeChooser = Make<rRuleResultComboBox>(&route, "Route");
    routeChooser->SetCommandManager(&commander);
    routeChooser->Choose(routeChooser->GetList()->findText(kind));
    return routeChooser->GetRuleDialog();
  }
  TDlgValueRule* OpenValue(const char* kind) {
    valueChooser = Make<rValueRuleResultEdit>(&value, "Time");
    valueChooser->SetCommandManager(&commander);
    valueChooser->Choose(valueChooser->GetList()->findText(kind));
    return valueChooser->GetRuleDialog();
  }
  // Types into the key cell of row and presses Enter.
  template <class D>
  void TypeKey(D* dialog, int row, const char* text) {
    dialog->ClickCell(row, 0);
    QLineEdit* field = dialog->GetEditField();
    ASSERT_TRUE(field->isVisible());
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
  }
  std::vector<dLogDialog::Record> Boxes() { return dLogDialog::Default().Log(); }

  rCommander commander;
  rSimRouteVariable route{"Route"};
  rTSimValueVariable<double> value;
  rRuleResultComboBox* routeChooser = nullptr;
  rValueRuleResultEdit* valueChooser = nullptr;
};

}  // namespace

// Three rows added to each kind: keys and routes by the row's place, the
// last output for rows beyond the outputs, "UNDEFINED" without outputs.
TEST_F(RuleDialogTest, NewRowsOfEachRouteRuleKind) {
  struct Case {
    const char* kind;
    int outputs;
    std::vector<std::string> rows;
    bool variablePanel;
  } cases[] = {
      {"Fixed Input Rule", 2, {"Out0|Out0", "Out1|Out1", "Out1|Out1"}, false},
      {"Capacity Rule", 2, {"Out0", "Out1", "Out1"}, false},
      {"Cyclic Rule", 0, {"UNDEFINED", "UNDEFINED", "UNDEFINED"}, false},
      {"Percentage Rule", 2, {"10|Out0", "10|Out1", "10|Out1"}, false},
      {"Boolean Table Rule", 2, {"0|Out0", "1|Out1", "0|Out1"}, true},
      {"Integer Table Rule", 1, {"0|Out0", "1|Out0", "2|Out0"}, true},
      {"Real Table Rule", 2, {"0|Out0", "1|Out1", "2|Out1"}, true},
      {"String Table Rule", 2, {"Text|Out0", "Text|Out1", "Text|Out1"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Outputs(c.outputs);
    route.GetResult().SetRule(nullptr);
    TDlgRouteRule* dialog = OpenRoute(c.kind);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle().toStdString(), std::string(c.kind) + "   -   Level 1");
    EXPECT_EQ(dialog->GetPanelVariable()->isVisible(), c.variablePanel);
    for (int i = 0; i < 3; ++i) dialog->ButtonAddClick();
    EXPECT_EQ(RuleDialogRows(dialog->GetList()), c.rows);
    dialog->close();
    delete routeChooser;
  }
  route.GetResult().SetRule(nullptr);
}

// Each kind's columns open at their widths, and a column dragged narrower
// than its minimum width stops there.
TEST_F(RuleDialogTest, ColumnsOpenAtTheirWidthsAndKeepTheirMinimumWidths) {
  struct Column {
    int minimum, width;
  };
  const std::pair<const char*, std::vector<Column>> cases[] = {
      {"Fixed Input Rule", {{100, 100}, {80, 100}}},   {"Capacity Rule", {{100, 100}}},
      {"Cyclic Rule", {{100, 100}}},                   {"Percentage Rule", {{80, 80}, {80, 100}}},
      {"Boolean Table Rule", {{100, 100}, {80, 100}}}, {"String Table Rule", {{100, 100}, {80, 100}}},
  };
  Outputs(2);
  for (const auto& [kind, columns] : cases) {
    SCOPED_TRACE(kind);
    route.GetResult().SetRule(nullptr);
    TDlgRouteRule* dialog = OpenRoute(kind);
    QHeaderView* header = dialog->GetList()->header();
    ASSERT_EQ(header->count(), int(columns.size()));
    for (int i = 0; i < header->count(); ++i) {
      EXPECT_EQ(header->sectionSize(i), columns[size_t(i)].width) << "column " << i;
      header->resizeSection(i, 30);
      EXPECT_EQ(header->sectionSize(i), columns[size_t(i)].minimum) << "column " << i;
      header->resizeSection(i, 140);
      EXPECT_EQ(header->sectionSize(i), 140) << "column " << i;
    }
    dialog->close();
    delete routeChooser;
  }
  route.GetResult().SetRule(nullptr);
}

// A rule whose class the dialog does not know (a char table) is titled
// "Undefined" and shows no rows.
TEST_F(RuleDialogTest, AnUnknownRouteRuleIsUndefined) {
  Outputs(2);
  rRuleFactory factory;
  auto* chars = dynamic_cast<rSimRouteRule*>(factory.NewInstance("rSimRouteCharVariableTableRule"));
  ASSERT_NE(chars, nullptr);
  chars->AddRow();
  route.GetResult().SetRule(chars);
  TDlgRouteRule dialog(nullptr);
  dialog.SetCommandManager(&commander);
  dialog.SetVariable(&route);
  dialog.SetLevel(1);
  dialog.SetRule(chars);
  dialog.show();
  EXPECT_EQ(dialog.GetKind(), TDlgRouteRule::Undefined);
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Undefined   -   Level 1");
  EXPECT_EQ(dialog.GetList()->topLevelItemCount(), 0);
  dialog.ButtonAddClick();
  EXPECT_EQ(chars->GetRowCount(), 1);
}

// Both dialogs lay their controls on the named panels of their forms: the
// list on its field panel, the buttons on a bottom panel of at least 38
// pixels, the distribution fields beside their named labels.
TEST_F(RuleDialogTest, ControlsSitOnTheirNamedPanels) {
  struct Case {
    const char* panel;
    std::vector<const char*> children;
    int minWidth, minHeight;
  };
  auto check = [](QWidget* dialog, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.panel);
      auto* panel = dialog->findChild<QWidget*>(c.panel);
      ASSERT_NE(panel, nullptr);
      for (const char* name : c.children) {
        auto* child = dialog->findChild<QWidget*>(name);
        ASSERT_NE(child, nullptr) << name;
        EXPECT_TRUE(panel->isAncestorOf(child)) << name;
      }
      EXPECT_GE(panel->minimumWidth(), c.minWidth);
      EXPECT_GE(panel->minimumHeight(), c.minHeight);
    }
  };
  Outputs(2);
  TDlgRouteRule route(nullptr);
  check(&route, {{"PanelVariable", {"LabelVariable", "EditVariable"}, 0, 0},
                 {"PanelField", {"ListViewRules"}, 200, 0},
                 {"PanelButtons", {"ButtonAdd", "ButtonRemove", "BitBtnUp", "BitBtnDown", "ButtonDone"}, 0, 38}});
  TDlgValueRule value(nullptr);
  check(&value, {{"PanelUniformRule", {"Label1", "ValueEditMin", "Label2", "ValueEditMax", "Panel1", "Button1"}, 350, 0},
                 {"Panel1", {"Button1"}, 0, 38},
                 {"PanelNormalRule", {"Label3", "ValueEditAverage", "Label4", "ValueEditDeviation", "Panel4", "Button2"}, 350, 0},
                 {"Panel4", {"Button2"}, 0, 38},
                 {"PanelTableRule", {"PanelVariable", "PanelField", "Panel3"}, 350, 0},
                 {"PanelField", {"ListViewRules"}, 0, 0},
                 {"Panel3", {"ButtonDone", "ButtonAdd", "ButtonRemove", "BitBtnUp", "BitBtnDown"}, 0, 38}});
  auto* average = value.findChild<QLabel*>("Label3");
  auto* close = value.findChild<QPushButton*>("Button2");
  ASSERT_TRUE(average && close);
  EXPECT_EQ(average->text().toStdString(), "Average Value");
  EXPECT_EQ(close->text().toStdString(), "Close");
}

// Key cells typed and Enter: a percentage within 0..100, a bool of 0 or 1
// after truncation; anything else is refused with a message and stores
// nothing.
TEST_F(RuleDialogTest, TypedKeysAreCheckedByKind) {
  struct Case {
    const char* kind;
    const char* typed;
    const char* shown;
    const char* refusal;
  } cases[] = {
      {"Percentage Rule", "100", "100", nullptr},
      {"Percentage Rule", "100.5", "10", "Percentage value must be in range 0-100!"},
      {"Percentage Rule", "-1", "10", "Percentage value must be in range 0-100!"},
      {"Boolean Table Rule", "1.9", "1", nullptr},
      {"Boolean Table Rule", "2", "0", "Boolean value can be either 0 or 1!"},
      {"Integer Table Rule", "12abc", "12", nullptr},
      {"Real Table Rule", "2.5", "2.5", nullptr},
      {"String Table Rule", "Blue", "Blue", nullptr},
  };
  Outputs(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.typed);
    dLogDialog::Default().ClearLog();
    route.GetResult().SetRule(nullptr);
    TDlgRouteRule* dialog = OpenRoute(c.kind);
    dialog->ButtonAddClick();
    TypeKey(dialog, 0, c.typed);
    EXPECT_FALSE(dialog->GetEditField()->isVisible());
    EXPECT_EQ(dialog->GetList()->topLevelItem(0)->text(0).toStdString(), c.shown);
    if (c.refusal) {
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(Boxes()[0].text.Str(), c.refusal);
      EXPECT_EQ(Boxes()[0].caption.Str(), "Information");
    } else {
      EXPECT_TRUE(Boxes().empty());
    }
    dialog->close();
    delete routeChooser;
  }
  route.GetResult().SetRule(nullptr);
}

// Done on a percentage rule: a sum off 100 offers to equalize (OK scales,
// all-zero rows share equally, Cancel keeps the dialog open); three rounded
// thirds (99.9999) are off 100 too; 100 in decimal shares, or no rows,
// closes without a question.
TEST_F(RuleDialogTest, DoneEqualizesPercentages) {
  struct Case {
    const char* what;
    std::vector<double> shares;
    int answer;
    bool asked;
    std::vector<double> after;
    bool closed;
  } cases[] = {
      {"30 and 60", {30, 60}, dIzuzDialog::AnswerOK, true, {100.0 * 30 / 90, 100.0 * 60 / 90}, true},
      {"cancelled", {30, 60}, dIzuzDialog::AnswerCancel, true, {30, 60}, false},
      {"rounded shares", {33.3333, 66.6667}, 0, false, {33.3333, 66.6667}, true},
      {"three rounded thirds",
       {33.3333, 33.3333, 33.3333},
       dIzuzDialog::AnswerOK,
       true,
       {33.3333 * 100 / (33.3333 + 33.3333 + 33.3333), 33.3333 * 100 / (33.3333 + 33.3333 + 33.3333),
        33.3333 * 100 / (33.3333 + 33.3333 + 33.3333)},
       true},
      {"all zero", {0, 0}, dIzuzDialog::AnswerOK, true, {50, 50}, true},
      {"no rows", {}, 0, false, {}, true},
  };
  Outputs(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dLogDialog::Default().ClearLog();
    route.GetResult().SetRule(nullptr);
    TDlgRouteRule* dialog = OpenRoute("Percentage Rule");
    auto* rule = dynamic_cast<rSimRoutePercentageRule*>(route.GetResult().GetRule());
    ASSERT_NE(rule, nullptr);
    for (double share : c.shares) rule->SetPercentage(rule->AddRow(), share);
    if (c.answer) dLogDialog::Default().PushAnswer(c.answer);
    dialog->ButtonDoneClick();
    ASSERT_EQ(Boxes().size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(Boxes()[0].text.Str(), "Percentage Sum does not equal 100%. Do you want to Equalize percentages ?");
      EXPECT_EQ(Boxes()[0].buttons, 2);
    }
    for (size_t i = 0; i < c.after.size(); ++i) EXPECT_DOUBLE_EQ(rule->GetPercentage(int(i)), c.after[i]) << i;
    EXPECT_EQ(dialog->isVisible(), !c.closed);
    if (c.after.size() == 2 && c.answer == dIzuzDialog::AnswerOK && c.shares[0] == 30) {
      dialog->RefreshList();
      ASSERT_EQ(dialog->GetList()->topLevelItemCount(), 2);
      EXPECT_EQ(dialog->GetList()->topLevelItem(0)->text(0).toStdString(), "33.3333");
      EXPECT_EQ(dialog->GetList()->topLevelItem(1)->text(0).toStdString(), "66.6667");
    }
    dialog->close();
    delete routeChooser;
  }
  route.GetResult().SetRule(nullptr);
}

// The user adds rows with "Add", types the shares into the key cells and
// clicks "Done": shares that miss 100 by a hair still ask (a draw in the gap
// would reach no row), and once equalized the same rule closes quietly the
// next time it is opened.
TEST_F(RuleDialogTest, DoneAsksUnlessTheTypedSharesMake100) {
  struct Case {
    const char* what;
    std::vector<const char*> typed;
    bool asked;
  } cases[] = {
      {"three rounded thirds", {"33.3333", "33.3333", "33.3333"}, true},
      {"a hair short", {"50", "49.99995"}, true},
      {"a hair over", {"50", "50.00005"}, true},
      {"short by far less than a millionth", {"50", "49.99999995"}, true},
      {"decimal shares", {"0.1", "0.2", "99.7"}, false},
      {"decimal shares that sum to 99.99999999999999", {"0.1", "64.1", "35.8"}, false},
      {"quarters", {"25", "25", "50"}, false},
  };
  Outputs(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dLogDialog::Default().ClearLog();
    route.GetResult().SetRule(nullptr);
    TDlgRouteRule* dialog = OpenRoute("Percentage Rule");
    ASSERT_TRUE(dialog->isVisible());
    for (size_t i = 0; i < c.typed.size(); ++i) {
      QTest::mouseClick(dialog->GetButton("ButtonAdd"), Qt::LeftButton);
      TypeKey(dialog, int(i), c.typed[i]);
    }
    ASSERT_EQ(dialog->GetList()->topLevelItemCount(), int(c.typed.size()));
    if (c.asked) dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerOK);
    QTest::mouseClick(dialog->GetButton("ButtonDone"), Qt::LeftButton);
    ASSERT_EQ(Boxes().size(), c.asked ? 1u : 0u);
    EXPECT_FALSE(dialog->isVisible());
    auto* rule = dynamic_cast<rSimRoutePercentageRule*>(route.GetResult().GetRule());
    ASSERT_NE(rule, nullptr);
    double sum = 0;
    for (int i = 0; i < rule->GetRowCount(); ++i) sum += rule->GetPercentage(i);
    EXPECT_NEAR(sum, 100.0, 1e-9);
    // Chosen again, the kind opens the rule held; its equalized shares pass.
    dLogDialog::Default().ClearLog();
    routeChooser->Choose(routeChooser->GetList()->findText("Percentage Rule"));
    ASSERT_TRUE(dialog->isVisible());
    QTest::mouseClick(dialog->GetButton("ButtonDone"), Qt::LeftButton);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(dialog->isVisible());
    delete routeChooser;
  }
  route.GetResult().SetRule(nullptr);
}

// Up and Down swap the selected row with its neighbour and keep the selected
// index; at the ends, or without a selection, nothing moves. Remove deletes
// the row with its nested rule.
TEST_F(RuleDialogTest, RowsMoveAndGo) {
  Outputs(3);
  TDlgRouteRule* dialog = OpenRoute("Integer Table Rule");
  for (int i = 0; i < 3; ++i) dialog->ButtonAddClick();
  auto* rule = dynamic_cast<rSimRouteIntVariableTableRule*>(route.GetResult().GetRule());
  ASSERT_NE(rule, nullptr);
  rule->GetRowResult(2)->SetRule(new rSimRouteCyclicRule);
  dialog->RefreshList();
  struct Step {
    const char* what;
    int select;  // -1 keeps the selection
    void (TDlgRouteRule::*button)();
    std::vector<std::string> rows;
    int selected;
  } steps[] = {
      {"nothing selected", -1, &TDlgRouteRule::BitBtnDownClick, {"0|Out0", "1|Out1", "2|Cyclic Rule"}, -1},
      {"up from the top", 0, &TDlgRouteRule::BitBtnUpClick, {"0|Out0", "1|Out1", "2|Cyclic Rule"}, 0},
      {"down", -1, &TDlgRouteRule::BitBtnDownClick, {"1|Out1", "0|Out0", "2|Cyclic Rule"}, 0},
      {"down from the bottom", 2, &TDlgRouteRule::BitBtnDownClick, {"1|Out1", "0|Out0", "2|Cyclic Rule"}, 2},
      {"up", -1, &TDlgRouteRule::BitBtnUpClick, {"1|Out1", "2|Cyclic Rule", "0|Out0"}, 2},
      {"remove the row with a rule", 1, &TDlgRouteRule::ButtonRemoveClick, {"1|Out1", "0|Out0"}, -1},
      {"remove without a selection", -1, &TDlgRouteRule::ButtonRemoveClick, {"1|Out1", "0|Out0"}, -1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.select >= 0) dialog->ListViewRulesSelectItem(dialog->GetList()->topLevelItem(s.select));
    (dialog->*s.button)();
    EXPECT_EQ(RuleDialogRows(dialog->GetList()), s.rows);
    EXPECT_EQ(dialog->GetSelectedRow(), s.selected);
  }
  EXPECT_EQ(rule->GetRowCount(), 2);
}

// A route cell takes an output from the in-place chooser; a fixed rule's key
// cell offers the outputs only and sets the row's input port.
TEST_F(RuleDialogTest, CellsTakeOutputsFromTheInPlaceChooser) {
  Outputs(3);
  TDlgRouteRule* dialog = OpenRoute("Fixed Input Rule");
  dialog->ButtonAddClick();
  dialog->ClickCell(0, 0);
  rRuleResultComboBox* cell = dialog->GetChooser();
  ASSERT_TRUE(cell->isVisible());
  EXPECT_EQ(cell->GetList()->count(), 3);
  EXPECT_EQ(cell->GetList()->currentText().toStdString(), "Out0");
  cell->Choose(2);
  EXPECT_FALSE(cell->isVisible());
  dialog->ClickCell(0, 1);
  ASSERT_TRUE(cell->isVisible());
  EXPECT_EQ(cell->GetList()->count(), 3 + 1 + 8);
  cell->Choose(1);
  EXPECT_EQ(RuleDialogRows(dialog->GetList()), (std::vector<std::string>{"Out2|Out1"}));
  dialog->ClickCell(0, 5);  // past the last column
  EXPECT_FALSE(cell->isVisible());
  EXPECT_FALSE(dialog->GetEditField()->isVisible());
}

// The value dialog: the distributions' fields write the rule as typed, a Min
// above Max and a negative Deviation too, and the rule draws soundly from
// them, and a value that is not finite is stored as well, without a word.
// Table rows with their keys and results.
TEST_F(RuleDialogTest, ValueRuleFieldsAndRows) {
  TDlgValueRule* dialog = OpenValue("Uniform Distribution Rule");
  ASSERT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->GetPanel(TDlgValueRule::Uniform)->isVisible());
  EXPECT_FALSE(dialog->GetPanel(TDlgValueRule::IntTable)->isVisible());
  auto* uniform = dynamic_cast<rSimUniformValueRule*>(value.GetResult().GetRule());
  ASSERT_NE(uniform, nullptr);
  rValueEdit* min = dialog->GetValueEdit("ValueEditMin");
  rValueEdit* max = dialog->GetValueEdit("ValueEditMax");
  EXPECT_EQ(min->text().toStdString(), "10");
  EXPECT_EQ(max->text().toStdString(), "20");
  struct Entry {
    rValueEdit* field;
    const char* typed;
    double min, max;
    const char* shown;
    const char* posted;
  } entries[] = {
      {max, "15", 10, 15, "15", nullptr},
      {min, "30", 30, 15, "30", nullptr},
      {max, "5", 30, 5, "5", nullptr},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(std::string(e.field->objectName().toStdString()) + " " + e.typed);
    messages.texts.clear();
    Type(e.field, e.typed);
    Enter(e.field);
    EXPECT_EQ(uniform->GetMin(), e.min);
    EXPECT_EQ(uniform->GetMax(), e.max);
    EXPECT_EQ(e.field->text().toStdString(), e.shown);
    EXPECT_EQ(messages.Has(e.posted ? e.posted : "\x01"), e.posted != nullptr) << messages.All();
  }
  // Bounds in either order: every draw lies between them.
  for (int i = 0; i < 200; ++i) {
    const double drawn = uniform->GetValue(-1, nullptr, nullptr);
    ASSERT_GE(drawn, 5.0);
    ASSERT_LE(drawn, 30.0);
  }
  // A product beyond the doubles, and nothing times it, are taken as they
  // come.
  messages.texts.clear();
  Type(min, "1e308*10");
  Enter(min);
  EXPECT_EQ(uniform->GetMin(), std::numeric_limits<double>::infinity());
  Type(max, "0*(1e308*10)");
  Enter(max);
  EXPECT_TRUE(std::isnan(uniform->GetMax()));
  EXPECT_TRUE(messages.texts.empty()) << messages.All();
  dialog->close();
  delete valueChooser;

  value.GetResult().SetRule(nullptr);
  dialog = OpenValue("Normal Distribution Rule");
  auto* normal = dynamic_cast<rSimNormalValueRule*>(value.GetResult().GetRule());
  ASSERT_NE(normal, nullptr);
  rValueEdit* deviation = dialog->GetValueEdit("ValueEditDeviation");
  messages.texts.clear();
  Type(deviation, "-1");
  Enter(deviation);
  EXPECT_EQ(normal->GetDeviation(), -1.0);
  EXPECT_EQ(deviation->text().toStdString(), "-1");
  EXPECT_TRUE(messages.texts.empty()) << messages.All();
  // A negative deviation spreads the draws as its positive twin does.
  for (int i = 0; i < 200; ++i) {
    const double drawn = normal->GetValue(-1, nullptr, nullptr);
    ASSERT_TRUE(std::isfinite(drawn));
    ASSERT_LE(std::fabs(drawn - normal->GetAverage()), 4.3);
  }
  Type(deviation, "-1e308*10");
  Enter(deviation);
  EXPECT_EQ(normal->GetDeviation(), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(messages.texts.empty()) << messages.All();
  Type(deviation, "2.5");
  Enter(deviation);
  EXPECT_EQ(normal->GetDeviation(), 2.5);
  dialog->close();
  delete valueChooser;

  value.GetResult().SetRule(nullptr);
  dialog = OpenValue("Boolean Table Rule");
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Boolean Table Rule   -   Level 1");
  for (int i = 0; i < 3; ++i) dialog->ButtonAddClick();
  EXPECT_EQ(RuleDialogRows(dialog->GetList()), (std::vector<std::string>{"0|0", "1|0", "0|0"}));
  TypeKey(dialog, 0, "5");
  TypeKey(dialog, 1, "x");
  EXPECT_EQ(RuleDialogRows(dialog->GetList()), (std::vector<std::string>{"1|0", "0|0", "0|0"}));
  dialog->ClickCell(2, 1);
  rValueRuleResultEdit* cell = dialog->GetChooser();
  ASSERT_TRUE(cell->isVisible());
  cell->Choose(cell->GetList()->findText("Normal Distribution Rule"));
  TDlgValueRule* nested = cell->GetRuleDialog();
  ASSERT_TRUE(nested->isVisible());
  EXPECT_EQ(nested->GetLevel(), 2);
  EXPECT_FALSE(dialog->isEnabled());
  EXPECT_EQ(dialog->GetList()->topLevelItem(2)->text(1).toStdString(), "Normal Distribution Rule");
  nested->ButtonDoneClick();
  EXPECT_TRUE(dialog->isEnabled());
  dialog->ListViewRulesSelectItem(dialog->GetList()->topLevelItem(2));
  dialog->ButtonRemoveClick();  // the row goes with its nested rule
  EXPECT_EQ(RuleDialogRows(dialog->GetList()), (std::vector<std::string>{"1|0", "0|0"}));
  dialog->ButtonDoneClick();
  EXPECT_TRUE(valueChooser->GetEnabled());

  value.GetResult().SetRule(nullptr);
  delete valueChooser;
  dialog = OpenValue("String Table Rule");
  EXPECT_EQ(dialog->windowTitle().toStdString(), "String Table Rule   -   Level 1");
  dialog->ButtonAddClick();
  EXPECT_EQ(RuleDialogRows(dialog->GetList()), (std::vector<std::string>{"value|0"}));
  dialog->close();
  value.GetResult().SetRule(nullptr);
  delete valueChooser;
  dialog = OpenValue("Real Table Rule");
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Double Table Rule   -   Level 1");
  dialog->close();
}

// Each edit the rule windows offer changes what a save writes and marks the
// layout changed; a value entered again as it stands does not. Driven with
// the mouse and keys: the kind chosen with a key in the chooser, the buttons
// clicked, the key cell clicked and typed into.
TEST_F(RuleDialogTest, EveryEditOfARuleMarksTheLayoutChanged) {
  rCommandManager& manager = commander.GetManager();
  auto clickCell = [](QTreeWidget* list, int row, int column) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    QHeaderView* header = list->header();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    list->visualItemRect(item).center().y());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  };
  auto typeInto = [](QLineEdit* field, const char* text) {
    ASSERT_TRUE(field->isVisible());
    field->selectAll();
    QTest::keyClicks(field, QString::fromUtf8(text));
    QTest::keyClick(field, Qt::Key_Return);
  };
  auto click = [](QWidget* dialog, const char* button) {
    auto* b = dialog->findChild<QPushButton*>(button);
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  };

  // A value table: the last kind of the chooser's list, picked from its
  // popup with the mouse (a key in the chooser's field is typing, which
  // leaves the list's changes alone), opens its dialog.
  valueChooser = Make<rValueRuleResultEdit>(&value, "Time");
  valueChooser->SetCommandManager(&commander);
  host.show();
  manager.ClearWorldModified();
  ASSERT_NO_FATAL_FAILURE(zsapptest::ClickFromList(valueChooser->GetList(), "String Table Rule"));
  TDlgValueRule* dialog = valueChooser->GetRuleDialog();
  ASSERT_TRUE(dialog->isVisible());
  ASSERT_EQ(dialog->GetKind(), TDlgValueRule::StringTable);
  EXPECT_TRUE(manager.IsWorldModified()) << "a new rule chosen";
  struct Step {
    const char* what;
    std::function<void()> act;
    bool modified;
  } steps[] = {
      {"Add", [&] { click(dialog, "ButtonAdd"); }, true},
      {"a second row", [&] { click(dialog, "ButtonAdd"); }, true},
      {"a key typed", [&] { clickCell(dialog->GetList(), 0, 0); typeInto(dialog->GetEditField(), "red"); }, true},
      {"the same key again", [&] { clickCell(dialog->GetList(), 0, 0); typeInto(dialog->GetEditField(), "red"); },
       false},
      {"the variable named", [&] { typeInto(dialog->GetEditVariable(), "Colour"); }, true},
      {"Down", [&] { clickCell(dialog->GetList(), 0, 0); click(dialog, "BitBtnDown"); }, true},
      {"Remove", [&] { clickCell(dialog->GetList(), 1, 0); click(dialog, "ButtonRemove"); }, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    manager.ClearWorldModified();
    s.act();
    EXPECT_EQ(manager.IsWorldModified(), s.modified);
  }
  auto* table = dynamic_cast<rSimDoubleValueStringTableRule*>(value.GetResult().GetRule());
  ASSERT_NE(table, nullptr);
  EXPECT_STREQ(table->GetVariableName(), "Colour");
  EXPECT_EQ(table->GetRowCount(), 1);
  EXPECT_EQ(table->GetKey(0), rString("value"));
  click(dialog, "ButtonDone");
  value.GetResult().SetRule(nullptr);
  delete valueChooser;

  // The bounds of a distribution.
  dialog = OpenValue("Uniform Distribution Rule");
  rValueEdit* max = dialog->GetValueEdit("ValueEditMax");
  for (const auto& [typed, modified] : {std::pair{"15", true}, std::pair{"15", false}}) {
    SCOPED_TRACE(std::string("Max ") + typed + (modified ? "" : " again"));
    manager.ClearWorldModified();
    Type(max, typed);
    Enter(max);
    EXPECT_EQ(manager.IsWorldModified(), modified);
  }
  dialog->close();
  value.GetResult().SetRule(nullptr);
  delete valueChooser;

  // A route rule's rows and shares.
  Outputs(2);
  TDlgRouteRule* routeDialog = OpenRoute("Percentage Rule");
  ASSERT_TRUE(routeDialog->isVisible());
  manager.ClearWorldModified();
  click(routeDialog, "ButtonAdd");
  EXPECT_TRUE(manager.IsWorldModified()) << "a route row added";
  manager.ClearWorldModified();
  clickCell(routeDialog->GetList(), 0, 0);
  typeInto(routeDialog->GetEditField(), "60");
  EXPECT_TRUE(manager.IsWorldModified()) << "a share typed";
  click(routeDialog, "ButtonAdd");
  clickCell(routeDialog->GetList(), 1, 0);
  typeInto(routeDialog->GetEditField(), "40");
  manager.ClearWorldModified();
  click(routeDialog, "ButtonDone");
  EXPECT_FALSE(routeDialog->isVisible());
  EXPECT_FALSE(manager.IsWorldModified()) << "Done with shares that make 100";
  delete routeChooser;
  route.GetResult().SetRule(nullptr);
}

// The routing rule of the routed sample line replaced through the dialogs:
// the layout written, loaded again and written once more gives the same text.
TEST_F(RuleDialogTest, AnEditedRuleSurvivesSavingAndLoading) {
  zsapptest::OpenedLayout sample;
  ASSERT_TRUE(sample.Open(zstest::SamplePath("routedline.rsc")));
  rSimContext& context = sample.context;
  rSimNode* line = context.Simulation.GetWorld()->GetFirstChild();
  ASSERT_NE(line, nullptr);
  auto* router = dynamic_cast<rSimRouting*>(line->FindFunctionality("Switch"));
  ASSERT_NE(router, nullptr);
  router->InitChoices();

  auto* chooser = Make<rRuleResultComboBox>(&router->GetRouteVariable(), "Route");
  chooser->SetCommandManager(&sample.commander);
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerYes);
  chooser->Choose(chooser->GetList()->findText("Percentage Rule"));
  TDlgRouteRule* dialog = chooser->GetRuleDialog();
  for (int i = 0; i < 3; ++i) dialog->ButtonAddClick();
  TypeKey(dialog, 0, "50");
  TypeKey(dialog, 1, "25");
  TypeKey(dialog, 2, "25");
  dialog->ClickCell(2, 1);
  dialog->GetChooser()->Choose(dialog->GetChooser()->GetList()->findText("String Table Rule"));
  TDlgRouteRule* nested = dialog->GetChooser()->GetRuleDialog();
  nested->GetEditVariable()->setText("Colour");
  QTest::keyClick(nested->GetEditVariable(), Qt::Key_Return);
  nested->ButtonAddClick();
  TypeKey(nested, 0, "Blue");
  nested->ButtonDoneClick();
  dialog->ButtonDoneClick();
  EXPECT_FALSE(dialog->isVisible());
  delete chooser;

  const std::string written = zsapptest::SavedLayoutText(context);
  EXPECT_NE(written.find("rSimRoutePercentageRule"), std::string::npos);
  EXPECT_NE(written.find("\"Colour\""), std::string::npos) << written;
  EXPECT_NE(written.find("\"Blue\""), std::string::npos);
  zsapptest::OpenedLayout reloaded;
  ASSERT_TRUE(reloaded.OpenText(written));
  EXPECT_EQ(zsapptest::SavedLayoutText(reloaded.context), written);
}
