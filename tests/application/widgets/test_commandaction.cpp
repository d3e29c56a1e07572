// Command actions: resolution by command string, states that follow the
// command's enabled and checked events, execution with and without a
// parameter, short-cut texts, and the command kept in an action's data.
#include <QMenu>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#include "commandwidgetfixture.h"
#include "commandwidgets/rcommandaction.h"

using zscmdtest::ProbeCommand;

namespace {

struct ActionTest : ::testing::Test {
  rCommander commander;
  ProbeCommand cmd;
  rCommandAction action;
};

TEST_F(ActionTest, ResolvesWhenTheLastOfNameAndCommanderIsSetAndFollowsEnabledAndChecked) {
  commander.RegisterCommand("simCollisionTest", &cmd);
  action.SetCommandName("simCollisionTest");
  EXPECT_EQ(action.GetCurrentCommand(), nullptr);  // no commander yet
  action.SetCommandManager(&commander);
  ASSERT_EQ(action.GetCurrentCommand(), &cmd);
  EXPECT_TRUE(action.isEnabled());
  EXPECT_FALSE(action.isChecked());

  cmd.SetEnabled(false);
  EXPECT_FALSE(action.isEnabled());
  cmd.SetEnabled(true);
  cmd.SetChecked(true);
  EXPECT_TRUE(action.isCheckable());
  EXPECT_TRUE(action.isChecked());
  cmd.SetChecked(false);
  EXPECT_FALSE(action.isChecked());

  // The other order resolves too.
  rCommandAction other;
  other.SetCommandManager(&commander);
  other.SetCommandName("simCollisionTest");
  EXPECT_EQ(other.GetCurrentCommand(), &cmd);
}

TEST_F(ActionTest, TriggeringRunsTheCommandAndHandsOverTheParameterOnlyWhenThereIsOne) {
  commander.RegisterCommand("simCreateFunctionality", &cmd);
  action.SetCommandManager(&commander);
  action.SetCommandName("simCreateFunctionality(rSimGrabber)=13");
  action.trigger();
  EXPECT_EQ(cmd.runs, 1);
  EXPECT_TRUE(cmd.hadRecord);
  EXPECT_EQ(cmd.parameter, "rSimGrabber");
  EXPECT_EQ(cmd.group, -1);  // actions pass no execution group

  action.SetCommandName("simCreateFunctionality");
  cmd.parameter.clear();
  action.trigger();
  EXPECT_EQ(cmd.runs, 2);
  EXPECT_FALSE(cmd.hadRecord);
}

TEST_F(ActionTest, AMarkOnlyShowsWhatTheCommandReportsAfterTheRun) {
  commander.RegisterCommand("simLimitTest", &cmd);
  action.SetCommandManager(&commander);
  action.SetCommandName("simLimitTest");
  cmd.SetChecked(true);
  cmd.SetChecked(false);
  ASSERT_TRUE(action.isCheckable());
  // Qt would toggle a checkable action on trigger; the command did not
  // change its flag, so neither does the mark.
  action.trigger();
  EXPECT_EQ(cmd.runs, 1);
  EXPECT_FALSE(action.isChecked());
}

TEST_F(ActionTest, AnUnknownNameDisablesUntilTheNameIsRegistered) {
  action.SetCommandManager(&commander);
  action.SetCommandName("simMeasure");
  EXPECT_FALSE(action.isEnabled());
  action.trigger();
  EXPECT_EQ(cmd.runs, 0);

  cmd.SetChecked(true);
  commander.RegisterCommand("simMeasure", &cmd);
  EXPECT_TRUE(action.isEnabled());
  EXPECT_TRUE(action.isChecked());
  action.trigger();
  EXPECT_EQ(cmd.runs, 1);
  // A registration of another name leaves the action alone.
  ProbeCommand stranger;
  commander.RegisterCommand("simPan", &stranger);
  EXPECT_EQ(action.GetCurrentCommand(), &cmd);
}

TEST_F(ActionTest, TheSameNameOrCommanderAgainDoesNotResolveAndAnEmptyNameKeepsTheCommand) {
  commander.RegisterCommand("actCmdNew", &cmd);
  action.SetCommandManager(&commander);
  action.SetCommandName("actCmdNew");
  // The manager forgets the name without an event; a new resolution would
  // find nothing and disable the action.
  commander.UnRegisterCommand("actCmdNew");
  action.SetCommandName("actCmdNew");
  action.SetCommandManager(&commander);
  EXPECT_EQ(action.GetCurrentCommand(), &cmd);
  EXPECT_TRUE(action.isEnabled());

  action.SetCommandName("");
  action.trigger();
  EXPECT_EQ(cmd.runs, 1);
}

TEST_F(ActionTest, ACommandRegisteredAnewUnderTheNameTakesOverTheAction) {
  ProbeCommand replacement;
  commander.RegisterCommand("simZoom", &cmd);
  action.SetCommandManager(&commander);
  action.SetCommandName("simZoom");
  commander.RegisterCommand("simZoom", &replacement);
  ASSERT_EQ(action.GetCurrentCommand(), &replacement);
  // The command the name stood for before no longer steers the action.
  cmd.SetEnabled(false);
  EXPECT_TRUE(action.isEnabled());
  replacement.SetEnabled(false);
  EXPECT_FALSE(action.isEnabled());
}

TEST_F(ActionTest, ACommandThatDiesLeavesTheActionDisabledAndHarmless) {
  auto doomed = std::make_unique<ProbeCommand>();
  commander.RegisterCommand("simPlugPlay", doomed.get());
  action.SetCommandManager(&commander);
  action.SetCommandName("simPlugPlay");
  ASSERT_TRUE(action.isEnabled());
  doomed.reset();
  EXPECT_EQ(action.GetCurrentCommand(), nullptr);
  EXPECT_FALSE(action.isEnabled());
  action.trigger();  // nothing to run (and nothing freed is touched)
}

TEST(CommandActionShortCut, TextsConvertToKeysAndBack) {
  struct Case {
    const char* text;
    const char* back;
  } cases[] = {{"Ctrl+S", "Ctrl+S"}, {"Ctrl+O", "Ctrl+O"}, {"Ctrl+N", "Ctrl+N"}, {"Shift+F5", "Shift+F5"},
               {"", ""},             {"NoSuchKey", ""},     {"Ctrl+Bogus", ""}};
  for (const Case& c : cases) {
    rCommandAction action;
    action.SetShortCutText(c.text);
    EXPECT_EQ(action.GetShortCutText(), rString(c.back)) << c.text;
  }
}

TEST(CommandActionShortCut, TheKeyRunsTheCommandInAWindow) {
  rCommander commander;
  ProbeCommand cmd;
  commander.RegisterCommand("actCmdGenericSave", &cmd);
  QWidget window;
  auto* action = new rCommandAction(&window);
  action->SetCommandManager(&commander);
  action->SetCommandName("actCmdGenericSave");
  action->SetShortCutText("Ctrl+S");
  window.addAction(action);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(cmd.runs, 1);
  cmd.SetEnabled(false);
  QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(cmd.runs, 1);
}

TEST(ActionCommandData, AMenuEntryKeepsItsCommandInItsData) {
  ProbeCommand cmd;
  QMenu menu;
  QAction* entry = menu.addAction("Copy");
  EXPECT_EQ(rGetActionCommand(entry), nullptr);
  rSetActionCommand(entry, &cmd);
  EXPECT_EQ(rGetActionCommand(entry), &cmd);
  // A text that happens to look like an address is not a command.
  QAction* texted = menu.addAction("Paste");
  texted->setData(QString::number(reinterpret_cast<quintptr>(&cmd), 16));
  EXPECT_EQ(rGetActionCommand(texted), nullptr);
}

}  // namespace
