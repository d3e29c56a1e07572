// The route and value rule choosers: what their lists offer, the question
// before a nested rule goes, the dialogs they open one level deeper, the
// output picked by a click on an interface, and the number typed or chosen.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "editors/rrouterulechooser.h"
#include "editors/rvaluerulechooser.h"
#include "editortestsupport.h"
#include "foundation/rdialog.h"
#include "simcontext/rsimcontext.h"
#include "simulation/interface/rselectinterfacecommand.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/rules/rsimdistributionrules.h"
#include "simulation/rules/rsimrouterule.h"
#include "simulation/rules/rsimrulevariables.h"

namespace {

const std::vector<std::string> kRouteChooserKinds = {
    "Capacity Rule",      "Cyclic Rule",        "Fixed Input Rule", "Percentage Rule",
    "Boolean Table Rule", "Integer Table Rule", "Real Table Rule",  "String Table Rule"};

std::vector<std::string> RuleChooserItems(QComboBox* list) {
  std::vector<std::string> items;
  for (int i = 0; i < list->count(); ++i) items.push_back(list->itemText(i).toStdString());
  return items;
}

int RuleChooserIndexOf(QComboBox* list, const char* text) { return list->findText(QString::fromUtf8(text)); }

rSimRule* RuleChooserMake(const char* className) {
  rRuleFactory factory;
  return factory.NewInstance(className);
}

// A shown host with a command manager, a route variable of n outputs
// ("Out0" ...) and a double process value.
struct RuleChooserTest : zsapptest::EditorHost {
  // The editors go before the command manager they were given.
  ~RuleChooserTest() override { qDeleteAll(host.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)); }
  void Outputs(int n) {
    route.GetChoices().Clear();
    for (int i = 0; i < n; ++i) route.GetChoices().Add(rString(("Out" + std::to_string(i)).c_str()));
  }
  rRuleResultComboBox* MakeRoute() {
    auto* c = Make<rRuleResultComboBox>(&route, "Route");
    c->SetCommandManager(&commander);
    return c;
  }
  rValueRuleResultEdit* MakeValue() {
    auto* c = Make<rValueRuleResultEdit>(&value, "Time");
    c->SetCommandManager(&commander);
    return c;
  }
  std::vector<dLogDialog::Record> Boxes() { return dLogDialog::Default().Log(); }
  void Answer(int a) { dLogDialog::Default().PushAnswer(a); }

  rCommander commander;
  rSimRouteVariable route{"Route"};
  rTSimValueVariable<double> value;
};

}  // namespace

// Outputs in port order, the separator, the eight kinds; the result's port
// or nested rule is selected, nothing for a port that is no output.
TEST_F(RuleChooserTest, RouteChooserListsTheOutputsThenTheRuleKinds) {
  struct Case {
    const char* what;
    int outputs;
    int port;
    const char* rule;
    bool options;
    int count;
    int selected;
  } cases[] = {
      {"an output", 2, 1, nullptr, true, 11, 1},
      {"no output", 2, -1, nullptr, true, 11, -1},
      {"a port past the outputs", 2, 2, nullptr, true, 11, -1},
      {"a nested rule", 2, 0, "rSimRoutePercentageRule", true, 11, 6},
      {"no outputs at all", 0, -1, nullptr, true, 9, -1},
      {"rule options hidden", 3, 2, nullptr, false, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outputs(c.outputs);
    route.GetResult().SetPort(c.port);
    route.GetResult().SetRule(c.rule ? RuleChooserMake(c.rule) : nullptr);
    auto* chooser = new rRuleResultComboBox(&host);
    chooser->SetShowRuleOptions(c.options);
    chooser->Associate(&route);
    std::vector<std::string> items = RuleChooserItems(chooser->GetList());
    ASSERT_EQ(int(items.size()), c.count);
    EXPECT_EQ(chooser->GetList()->currentIndex(), c.selected);
    EXPECT_EQ(chooser->GetPreviousIndex(), c.selected);
    if (c.options) {
      EXPECT_EQ(items[size_t(c.outputs)], "------ Rules ---------");
      EXPECT_EQ(std::vector<std::string>(items.begin() + c.outputs + 1, items.end()), kRouteChooserKinds);
      EXPECT_EQ(chooser->GetFirstRuleIndex(), c.outputs + 1);
    }
    for (int i = 0; i < c.outputs; ++i) EXPECT_EQ(items[size_t(i)], "Out" + std::to_string(i));
    delete chooser;
  }
  route.GetResult().SetRule(nullptr);
}

// An output or another kind chosen while a rule is held asks first: No keeps
// the rule and the selection, Yes deletes it. The kind shown chosen again
// reopens its dialog on the same rule without a question; the separator
// changes nothing.
TEST_F(RuleChooserTest, RouteChooserAsksBeforeANestedRuleGoes) {
  Outputs(2);
  rSimRule* held = RuleChooserMake("rSimRoutePercentageRule");
  static_cast<rSimRouteRule*>(held)->AddRow();
  route.GetResult().SetRule(held);
  route.GetResult().SetPort(0);
  rRuleResultComboBox* chooser = MakeRoute();
  QComboBox* list = chooser->GetList();
  const int percentage = RuleChooserIndexOf(list, "Percentage Rule");
  const int cyclic = RuleChooserIndexOf(list, "Cyclic Rule");
  ASSERT_EQ(list->currentIndex(), percentage);

  Answer(dIzuzDialog::AnswerNo);
  chooser->Choose(1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text.Str(), "Previous rule and all of its content will be deleted. Do you want to proceed ?");
  EXPECT_EQ(Boxes()[0].caption.Str(), "Confirm");
  EXPECT_EQ(Boxes()[0].type, 2);
  EXPECT_EQ(Boxes()[0].buttons, 4);
  EXPECT_EQ(route.GetResult().GetRule(), held);
  EXPECT_EQ(route.GetResult().GetPort(), 0);
  EXPECT_EQ(list->currentIndex(), percentage);

  chooser->Choose(percentage);
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(route.GetResult().GetRule(), held);
  EXPECT_TRUE(chooser->GetRuleDialog()->isVisible());
  EXPECT_EQ(chooser->GetRuleDialog()->GetRule(), held);
  chooser->GetRuleDialog()->close();

  Answer(dIzuzDialog::AnswerYes);
  chooser->Choose(cyclic);
  EXPECT_EQ(Boxes().size(), 2u);
  ASSERT_TRUE(route.GetResult().HasRule());
  EXPECT_STREQ(route.GetResult().GetRule()->GetTypeName(), "rSimRouteCyclicRule");
  EXPECT_EQ(chooser->GetRuleDialog()->windowTitle().toStdString(), "Cyclic Rule   -   Level 1");
  chooser->GetRuleDialog()->close();
  EXPECT_TRUE(chooser->GetEnabled());

  chooser->Choose(chooser->GetSeparatorIndex());
  EXPECT_EQ(list->currentIndex(), cyclic);
  EXPECT_EQ(Boxes().size(), 2u);

  Answer(dIzuzDialog::AnswerYes);
  chooser->Choose(1);
  EXPECT_FALSE(route.GetResult().HasRule());
  EXPECT_EQ(route.GetResult().GetPort(), 1);
  EXPECT_EQ(Boxes().size(), 3u);
}

// A chooser in a property panel opens level 1 and disables itself; the
// chooser in that dialog's route cell opens level 2, which disables level 1
// until it closes; closing level 1 gives the panel's chooser back.
TEST_F(RuleChooserTest, ANestedRuleAtLevelTwoDisablesItsParent) {
  Outputs(2);
  rRuleResultComboBox* chooser = MakeRoute();
  chooser->Choose(RuleChooserIndexOf(chooser->GetList(), "Percentage Rule"));
  TDlgRouteRule* first = chooser->GetRuleDialog();
  ASSERT_TRUE(first->isVisible());
  EXPECT_EQ(first->GetLevel(), 1);
  EXPECT_EQ(first->GetParentDialog(), nullptr);
  EXPECT_FALSE(chooser->GetEnabled());

  first->ButtonAddClick();
  first->ClickCell(0, 1);
  rRuleResultComboBox* cell = first->GetChooser();
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(cell->isVisible());
  EXPECT_FALSE(cell->GetLabel()->isVisible());
  cell->Choose(RuleChooserIndexOf(cell->GetList(), "Cyclic Rule"));
  TDlgRouteRule* second = cell->GetRuleDialog();
  ASSERT_TRUE(second->isVisible());
  EXPECT_EQ(second->GetLevel(), 2);
  EXPECT_EQ(second->windowTitle().toStdString(), "Cyclic Rule   -   Level 2");
  EXPECT_EQ(second->GetParentDialog(), first);
  EXPECT_FALSE(first->isEnabled());
  EXPECT_FALSE(cell->isVisible());
  auto* percentage = dynamic_cast<rSimRoutePercentageRule*>(route.GetResult().GetRule());
  ASSERT_NE(percentage, nullptr);
  ASSERT_TRUE(percentage->GetRowResult(0)->HasRule());
  EXPECT_EQ(first->GetList()->topLevelItem(0)->text(1).toStdString(), "Cyclic Rule");

  second->ButtonAddClick();
  EXPECT_EQ(second->GetList()->topLevelItem(0)->text(0).toStdString(), "Out0");
  second->ButtonDoneClick();
  EXPECT_FALSE(second->isVisible());
  EXPECT_TRUE(first->isEnabled());
  EXPECT_EQ(second->GetParentDialog(), nullptr);

  Answer(dIzuzDialog::AnswerOK);  // 10 percent equalized to 100
  first->ButtonDoneClick();
  EXPECT_FALSE(first->isVisible());
  EXPECT_TRUE(chooser->GetEnabled());
  EXPECT_DOUBLE_EQ(percentage->GetPercentage(0), 100.0);
}

// The "->" button starts the interface pick; the picked interface's marker
// text chooses the output of that name, once per click. A text that is no
// output, the output already chosen, or a hidden chooser change nothing; a
// held rule is asked about first.
TEST_F(RuleChooserTest, AnOutputIsPickedByItsInterface) {
  rSimContext context;
  context.SetCommandManager(&commander);
  auto* pick = dynamic_cast<rSelectInterfaceCommand*>(commander.GetManager().ResolveCommand("simSelectSimInterface"));
  ASSERT_NE(pick, nullptr);
  Outputs(3);
  route.GetResult().SetPort(0);
  rRuleResultComboBox* chooser = MakeRoute();
  rSimInterface out2, stranger, out1;
  out2.SetName("Out2");
  stranger.SetName("Elsewhere");
  out1.SetName("Out1");

  QTest::mouseClick(chooser->GetPickButton(), Qt::LeftButton);
  EXPECT_EQ(commander.GetManager().GetActiveCommand(), pick);
  EXPECT_FALSE(commander.GetManager().IsSingleClickActive());
  pick->GetPickedEvent().Signal(&out2);
  EXPECT_EQ(route.GetResult().GetPort(), 2);
  EXPECT_EQ(chooser->GetList()->currentIndex(), 2);
  pick->GetPickedEvent().Signal(&out1);  // the click reported once already
  EXPECT_EQ(route.GetResult().GetPort(), 2);
  commander.GetManager().Abort();

  struct Case {
    const char* what;
    rSimInterface* picked;
    bool hidden;
    const char* heldRule;
    int answer;
    int port;
  } cases[] = {
      {"no output of that name", &stranger, false, nullptr, 0, 2},
      {"the output chosen already", &out2, false, nullptr, 0, 2},
      {"a hidden chooser", &out1, true, nullptr, 0, 2},
      {"a held rule kept", &out1, false, "rSimRouteCyclicRule", dIzuzDialog::AnswerNo, 2},
      {"a held rule given up", &out1, false, "rSimRouteCyclicRule", dIzuzDialog::AnswerYes, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    route.GetResult().SetPort(2);
    route.GetResult().SetRule(c.heldRule ? RuleChooserMake(c.heldRule) : nullptr);
    chooser->Associate(&route);
    chooser->setVisible(!c.hidden);
    if (c.answer) Answer(c.answer);
    chooser->ButtonOnClick();
    pick->GetPickedEvent().Signal(c.picked);
    commander.GetManager().Abort();
    EXPECT_EQ(route.GetResult().GetPort(), c.port);
    EXPECT_EQ(route.GetResult().HasRule(), c.answer == dIzuzDialog::AnswerNo);
  }
}

// A chooser that goes turns single clicks on again, whether or not its own
// "->" button was used: here another chooser's pick is still running (the
// panel of the first one rebuilt meanwhile), and the pick cancels the click
// of each press it takes itself.
TEST_F(RuleChooserTest, AChooserThatGoesTurnsSingleClicksOnAgain) {
  rSimContext context;
  context.SetCommandManager(&commander);
  Outputs(2);
  rRuleResultComboBox* picking = MakeRoute();
  rRuleResultComboBox* other = MakeRoute();
  QTest::mouseClick(picking->GetPickButton(), Qt::LeftButton);
  ASSERT_NE(commander.GetManager().GetActiveCommand(), nullptr);
  ASSERT_FALSE(commander.GetManager().IsSingleClickActive());
  delete other;
  EXPECT_TRUE(commander.GetManager().IsSingleClickActive());
  commander.GetManager().Abort();
}

// Item 0 is the number in the shortest text that reads back; a held rule is
// selected by its name. Choosing item 0 again keeps every digit.
TEST_F(RuleChooserTest, ValueChooserListsTheNumberThenTheRuleKinds) {
  struct Case {
    const char* what;
    double number;
    const char* rule;
    const char* item0;
    const char* selected;
  } cases[] = {
      {"a number", 2.5, nullptr, "2.5", "2.5"},
      {"a normal distribution", 3.0, "rSimNormalValueRule", "3", "Normal Distribution Rule"},
      {"a number that six digits would round", 0.1 + 0.2, nullptr, "0.30000000000000004", "0.30000000000000004"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    value.GetResult().SetValue(c.number);
    value.GetResult().SetRule(c.rule ? RuleChooserMake(c.rule) : nullptr);
    auto* chooser = MakeValue();
    const std::vector<std::string> items = RuleChooserItems(chooser->GetList());
    EXPECT_EQ(items, (std::vector<std::string>{c.item0, "------ Rules ---------", "Uniform Distribution Rule",
                                               "Normal Distribution Rule", "Boolean Table Rule", "Integer Table Rule",
                                               "Real Table Rule", "String Table Rule"}));
    EXPECT_EQ(chooser->GetList()->currentText().toStdString(), c.selected);
    if (c.rule) Answer(dIzuzDialog::AnswerYes);
    chooser->Choose(0);
    EXPECT_FALSE(value.GetResult().HasRule());
    EXPECT_EQ(value.GetResult().GetValue(), c.number);
    delete chooser;
  }
}

// A typed number is stored on Enter, the keys pressed as the user's arrive;
// with a rule held the question comes first and No keeps the rule. A choice
// after Enter is handled.
TEST_F(RuleChooserTest, ValueChooserTakesATypedNumber) {
  value.GetResult().SetValue(2.5);
  rValueRuleResultEdit* chooser = MakeValue();
  host.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  auto typeAndEnter = [&](const char* text) {
    QTest::mouseClick(chooser->GetList()->lineEdit(), Qt::LeftButton);
    zsapptest::KeyAtFocus(Qt::Key_A, Qt::ControlModifier);
    zsapptest::TypeAtFocus(QString::fromUtf8(text));
    zsapptest::KeyAtFocus(Qt::Key_Return);
  };
  ASSERT_NO_FATAL_FAILURE(typeAndEnter("7"));
  EXPECT_EQ(value.GetResult().GetValue(), 7.0);
  EXPECT_TRUE(Boxes().empty());

  chooser->Choose(RuleChooserIndexOf(chooser->GetList(), "Normal Distribution Rule"));
  ASSERT_TRUE(value.GetResult().HasRule());
  EXPECT_TRUE(chooser->GetRuleDialog()->isVisible());
  chooser->GetRuleDialog()->close();
  const int normal = chooser->GetList()->currentIndex();
  rSimRule* held = value.GetResult().GetRule();
  chooser->Choose(normal);  // the rule shown: its dialog again, no question
  EXPECT_EQ(value.GetResult().GetRule(), held);
  EXPECT_TRUE(chooser->GetRuleDialog()->isVisible());
  EXPECT_EQ(chooser->GetRuleDialog()->GetRule(), held);
  EXPECT_TRUE(Boxes().empty());
  chooser->GetRuleDialog()->close();

  Answer(dIzuzDialog::AnswerNo);
  ASSERT_NO_FATAL_FAILURE(typeAndEnter("9"));
  EXPECT_TRUE(value.GetResult().HasRule());
  EXPECT_EQ(value.GetResult().GetValue(), 7.0);
  EXPECT_EQ(chooser->GetList()->currentIndex(), normal);

  Answer(dIzuzDialog::AnswerYes);
  ASSERT_NO_FATAL_FAILURE(typeAndEnter("9"));
  EXPECT_FALSE(value.GetResult().HasRule());
  EXPECT_EQ(value.GetResult().GetValue(), 9.0);
  EXPECT_EQ(Boxes().size(), 2u);

  // Typed without Enter: leaving the field ends the typing, so a choice
  // from the list is handled and the typed text is not stored.
  QTest::mouseClick(chooser->GetList()->lineEdit(), Qt::LeftButton);
  ASSERT_NO_FATAL_FAILURE(zsapptest::TypeAtFocus("8"));
  auto* other = new QLineEdit(&host);
  other->setGeometry(0, 30, 100, 21);
  other->show();
  QTest::mouseClick(other, Qt::LeftButton);
  ASSERT_EQ(QApplication::focusWidget(), other);
  ASSERT_NO_FATAL_FAILURE(zsapptest::ClickFromList(chooser->GetList(), "Uniform Distribution Rule"));
  EXPECT_NE(dynamic_cast<rSimUniformValueRule*>(value.GetResult().GetRule()), nullptr);
  EXPECT_EQ(value.GetResult().GetValue(), 9.0);
  chooser->GetRuleDialog()->close();
}

// Every key in the value chooser's field but Enter is typing, the keys that
// walk or open the list too: the list's changes are ignored until Enter or
// until the list is left. Up and Down on a held rule ask nothing and keep
// it; a choice opened with F4 after typing is ignored too, and once the
// list is left a choice is handled again.
TEST_F(RuleChooserTest, KeysInTheValueChoosersFieldAreTypingUntilEnterOrLeaving) {
  value.GetResult().SetValue(3.0);
  value.GetResult().SetRule(RuleChooserMake("rSimNormalValueRule"));
  rSimRule* held = value.GetResult().GetRule();
  rValueRuleResultEdit* chooser = MakeValue();
  host.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  QTest::mouseClick(chooser->GetList()->lineEdit(), Qt::LeftButton);
  for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down})
    ASSERT_NO_FATAL_FAILURE(zsapptest::KeyAtFocus(key));
  ASSERT_NO_FATAL_FAILURE(zsapptest::PickFromList(chooser->GetList(), "Real Table Rule"));
  EXPECT_TRUE(Boxes().empty()) << "a key was taken as a choice";
  EXPECT_EQ(value.GetResult().GetRule(), held);
  EXPECT_FALSE(chooser->GetRuleDialog()->isVisible());

  auto* other = new QLineEdit(&host);
  other->setGeometry(0, 30, 100, 21);
  other->show();
  QTest::mouseClick(other, Qt::LeftButton);
  ASSERT_EQ(QApplication::focusWidget(), other);
  Answer(dIzuzDialog::AnswerYes);
  ASSERT_NO_FATAL_FAILURE(zsapptest::ClickFromList(chooser->GetList(), "Uniform Distribution Rule"));
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_NE(dynamic_cast<rSimUniformValueRule*>(value.GetResult().GetRule()), nullptr);
  chooser->GetRuleDialog()->close();
}

// A chooser hosted in a modal window (as a behaviour's properties dialog
// runs): the rule dialog each chooser opens takes clicks, where a window
// outside the modal one would take none.
TEST_F(RuleChooserTest, TheRuleDialogsOfChoosersInAModalWindowTakeClicks) {
  host.hide();
  host.setWindowModality(Qt::ApplicationModal);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  ASSERT_EQ(QApplication::activeModalWidget(), &host);
  struct Restore {
    QWidget& host;
    ~Restore() {
      host.hide();
      host.setWindowModality(Qt::NonModal);
    }
  } restore{host};

  // The route chooser: Add adds a row, Done closes.
  Outputs(2);
  rRuleResultComboBox* route = MakeRoute();
  ASSERT_NO_FATAL_FAILURE(zsapptest::PickFromList(route->GetList(), "Cyclic Rule"));
  TDlgRouteRule* routeDialog = route->GetRuleDialog();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(routeDialog));
  const int rows = routeDialog->GetList()->topLevelItemCount();
  zsapptest::SystemClick(routeDialog->findChild<QPushButton*>("ButtonAdd"));
  EXPECT_EQ(routeDialog->GetList()->topLevelItemCount(), rows + 1) << "Add took no click";
  zsapptest::SystemClick(routeDialog->findChild<QPushButton*>("ButtonDone"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !routeDialog->isVisible(); }, 5000)) << "Done took no click";
  routeDialog->hide();

  // The value chooser: the distribution's Close closes.
  rValueRuleResultEdit* time = MakeValue();
  ASSERT_NO_FATAL_FAILURE(zsapptest::ClickFromList(time->GetList(), "Uniform Distribution Rule"));
  TDlgValueRule* valueDialog = time->GetRuleDialog();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(valueDialog));
  auto* uniform = valueDialog->findChild<QWidget*>("PanelUniformRule");
  ASSERT_NE(uniform, nullptr);
  zsapptest::SystemClick(uniform->findChild<QPushButton*>("Button1"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !valueDialog->isVisible(); }, 5000)) << "Close took no click";
  valueDialog->hide();
}
