// Command tool buttons: resolution, states that follow the command's events,
// clicks with the mouse, and the enabled state gated by the hosting window.
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>
#include <memory>

#include "commandwidgetfixture.h"
#include "commandwidgets/rcommandtoolbutton.h"
#include "service/rselection.h"

using zscmdtest::ProbeCommand;
using zscmdtest::WaitingCommand;

namespace {

// Each test gets a shown button without a name or commander, and binds it after registering its
// commands, or before when late registration is the subject. The states are then read back through
// Down() and isEnabled().
struct ToolButtonTest : ::testing::Test {
  ToolButtonTest() {
    bar.addWidget(button);
    bar.show();
  }
  // The name alone resolves nothing; the lookup succeeds once the commander is set as well, so
  // tests that register first have their command when this returns.
  void Bind(const char* name) {
    button->SetCommandName(name);
    button->SetCommandManager(&commander);
  }
  // Goes through Qt's mouse events, so a disabled button ignores it. Tests that need the click
  // handling on a disabled button call the button's own Click() instead.
  void Click() { QTest::mouseClick(button, Qt::LeftButton); }

  rCommander commander;
  ProbeCommand cmd;
  QToolBar bar;
  // Owned by the bar, which deletes it. The bar is declared earlier because its address is needed
  // here, and it is destroyed before the command and the commander.
  rCommandToolButton* button = new rCommandToolButton(&bar);
};

TEST_F(ToolButtonTest, StatesFollowTheCommandsEvents) {
  commander.RegisterCommand("simCollisionTest", &cmd);
  Bind("simCollisionTest");
  ASSERT_EQ(button->GetCurrentCommand(), &cmd);

  // The steps build on one another and must stay in this order: "disabled" expects the button down
  // only because "checked" came before it, and "post-execute" lets it up because the command was
  // unchecked during the run.
  struct Step {
    const char* what;
    void (*apply)(rCommandToolButton&, rCommand&);
    bool down;
    bool enabled;
  } steps[] = {
      {"resolved", [](rCommandToolButton&, rCommand&) {}, false, true},
      {"checked", [](rCommandToolButton&, rCommand& c) { c.SetChecked(true); }, true, true},
      {"disabled", [](rCommandToolButton&, rCommand& c) { c.SetEnabled(false); }, true, false},
      {"enabled", [](rCommandToolButton&, rCommand& c) { c.SetEnabled(true); }, true, true},
      {"unchecked", [](rCommandToolButton&, rCommand& c) { c.SetChecked(false); }, false, true},
      {"pre-execute", [](rCommandToolButton& b, rCommand& c) { b.OnPreExecuteEvent(&c); }, true, true},
      // While executing, an unchecked report keeps it down.
      {"checked off while running", [](rCommandToolButton&, rCommand& c) { c.SetChecked(true), c.SetChecked(false); },
       true, true},
      {"post-execute", [](rCommandToolButton& b, rCommand& c) { b.OnPostExecuteEvent(&c); }, false, true},
  };
  for (const Step& s : steps) {
    s.apply(*button, cmd);
    EXPECT_EQ(button->Down(), s.down) << s.what;
    EXPECT_EQ(button->isEnabled(), s.enabled) << s.what;
  }
}

TEST_F(ToolButtonTest, AClickRunsTheFormsHandlerFirstThenTheCommandWithItsGroup) {
  commander.RegisterCommand("simPlugPlay", &cmd);
  Bind("simPlugPlay");
  button->SetCommandGroup(10);
  // Starts at -1 so that the 0 checked below proves two things: the handler was called, and the
  // command had not yet run at that moment.
  int runsSeenByHandler = -1;
  QObject::connect(button, &rCommandToolButton::OnClick, [&](QObject*) { runsSeenByHandler = cmd.runs; });
  Click();
  EXPECT_EQ(runsSeenByHandler, 0);
  EXPECT_EQ(cmd.runs, 1);
  EXPECT_EQ(cmd.group, 10);
  EXPECT_FALSE(cmd.hadRecord);
  // A command that does not report itself checked leaves the button up.
  EXPECT_FALSE(button->Down());
}

TEST_F(ToolButtonTest, AClickThatRunsNothingLeavesTheLookAlone) {
  commander.RegisterCommand("simPlugPlay", &cmd);
  Bind("simPlugPlay");
  commander.GetManager().SetEnabled(false);  // the manager refuses every run
  Click();
  EXPECT_EQ(cmd.runs, 0);
  EXPECT_FALSE(button->Down());
  // The second half starts from a pressed button: a refused click must not release it, just as the
  // first one must not press it.
  cmd.SetChecked(true);
  Click();
  EXPECT_TRUE(button->Down());
}

TEST_F(ToolButtonTest, AParameterReachesTheCommandAsARecord) {
  commander.RegisterCommand("simCreateFunctionality", &cmd);
  // The blanks inside the parentheses belong to the parameter and reach the command unchanged,
  // while the number after "=" is no part of it.
  Bind("simCreateFunctionality( rSimGrabber )=13");
  Click();
  EXPECT_EQ(cmd.runs, 1);
  EXPECT_EQ(cmd.parameter, " rSimGrabber ");
  EXPECT_EQ(button->GetParameter(), rString(" rSimGrabber "));
}

TEST_F(ToolButtonTest, AButtonIsShownPressedWhileItsCommandRuns) {
  // This command does not finish within the click, so the button can be observed during the run.
  // Abort ends the run, and only then does the button come up.
  WaitingCommand waiting;
  commander.RegisterCommand("simMeasure", &waiting);
  Bind("simMeasure");
  Click();
  EXPECT_TRUE(button->Down());
  EXPECT_TRUE(button->IsExecuting());
  commander.Abort(true);
  EXPECT_FALSE(button->Down());
  // A checked command keeps it pressed after the run.
  waiting.SetChecked(true);
  Click();
  commander.Abort(true);
  EXPECT_TRUE(button->Down());
}

TEST_F(ToolButtonTest, AnUnresolvedButtonIsDisabledUntilItsCommandIsRegistered) {
  QSignalSpy handler(button, &rCommandToolButton::OnClick);
  Bind("simSetNotesVisibility");
  EXPECT_FALSE(button->isEnabled());
  button->Click();  // a disabled button takes no mouse click; the call stands for one
  // The handler is called even though there is no command to run.
  EXPECT_EQ(handler.count(), 1);
  EXPECT_EQ(cmd.runs, 0);

  // Disabled before it is registered, so the button has to take over the command's present state
  // on resolving instead of simply becoming enabled.
  cmd.SetEnabled(false);
  commander.RegisterCommand("simSetNotesVisibility", &cmd);
  EXPECT_FALSE(button->isEnabled());  // the command says disabled
  cmd.SetEnabled(true);
  EXPECT_TRUE(button->isEnabled());
  Click();
  EXPECT_EQ(cmd.runs, 1);
}

TEST_F(ToolButtonTest, NoCommandWithoutACommanderOrWithAnUnclosedParenthesis) {
  commander.RegisterCommand("simPlugPlay", &cmd);
  button->SetCommandName("simPlugPlay");
  EXPECT_EQ(button->GetCurrentCommand(), nullptr);
  button->SetCommandManager(&commander);
  EXPECT_EQ(button->GetCurrentCommand(), &cmd);

  rCommandToolButton broken;
  broken.SetCommandManager(&commander);
  // An opening parenthesis without a closing one yields an empty name, so nothing is found
  // although "simPlugPlay" is registered.
  broken.SetCommandName("simPlugPlay(open");
  EXPECT_EQ(broken.GetCurrentCommand(), nullptr);
}

TEST_F(ToolButtonTest, AnEmptyNameForgetsTheCommandButKeepsTheLook) {
  commander.RegisterCommand("simLimitTest", &cmd);
  Bind("simLimitTest");
  cmd.SetChecked(true);
  // Forgetting the command does not reset the button: it stays enabled and pressed as the command
  // left it, and a click then has nothing to run.
  button->SetCommandName("");
  EXPECT_EQ(button->GetCurrentCommand(), nullptr);
  EXPECT_TRUE(button->isEnabled());
  EXPECT_TRUE(button->Down());
  Click();
  EXPECT_EQ(cmd.runs, 0);
}

TEST_F(ToolButtonTest, ACommandThatDiesLeavesTheButtonDisabledAndUp) {
  auto doomed = std::make_unique<ProbeCommand>();
  commander.RegisterCommand("simPlugPlay", doomed.get());
  Bind("simPlugPlay");
  // Pressed first, so that the button being up at the end shows that the command's death released
  // it.
  doomed->SetChecked(true);
  doomed.reset();
  EXPECT_EQ(button->GetCurrentCommand(), nullptr);
  EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(button->Down());
}

TEST_F(ToolButtonTest, TheHostingWindowGatesTheEnabledState) {
  commander.RegisterCommand("geoFeatureMerge", &cmd);
  Bind("geoFeatureMerge");
  button->UpdateButtonStatus(false);
  EXPECT_FALSE(button->isEnabled());
  // The window's consent is not enough by itself; the button comes back because its command is
  // enabled too.
  button->UpdateButtonStatus(true);
  EXPECT_TRUE(button->isEnabled());

  // With a current selection class, the class decides, not the command:
  // an entry that needs one item is disabled with none selected.
  rSelection features("FeatureSelection");
  features.SetCommand("Merge", &cmd, rSelection::NeedsItem | rSelection::OneItemAlt);
  commander.RegisterSelection(&features);
  commander.GetManager().GetSelectionPool()->SetCurrent(&features);
  // The command itself reports enabled, so the disabled button below can only be due to the
  // selection class.
  cmd.SetEnabled(true);
  button->UpdateButtonStatus(true);
  EXPECT_FALSE(button->isEnabled());
  // The selection goes out of scope before the commander does, so it is removed from it here.
  commander.UnRegisterSelection(&features);

  // A button without a command is disabled whatever the window says.
  rCommandToolButton empty;
  empty.UpdateButtonStatus(true);
  EXPECT_FALSE(empty.isEnabled());
}

}  // namespace
