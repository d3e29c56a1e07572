// Command-group widgets: they bind to the command the current selection class
// offers for their group, and bind again when the current class changes.
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>
#include <memory>

#include "commandwidgetfixture.h"
#include "commandwidgets/rselcmdtoolbutton.h"
#include "service/rselection.h"

using zscmdtest::ProbeCommand;
using zscmdtest::WaitingCommand;

namespace {

// Checks how an action and a tool button find their command: the commander's current selection
// class is asked for the command stored under the widget's group name. The fixture registers three
// classes, two with their own "Copy" and "Select" and one with none, and makes the first current.
// Each test then moves the current class, the group or a command's enabled flag and reads back
// what ran, what is bound and whether the widget is enabled. Run counters on the probe commands
// show which class's command was reached.
struct SelCmdTest : ::testing::Test {
  SelCmdTest() {
    components.SetCommand("Copy", &componentCopy, 0);
    components.SetCommand("Select", &componentSelect, 0);
    features.SetCommand("Copy", &featureCopy, 0);
    features.SetCommand("Select", &featureSelect, 0);
    commander.RegisterSelection(&components);
    commander.RegisterSelection(&features);
    commander.RegisterSelection(&bare);
    MakeCurrent(&components);
  }
  ~SelCmdTest() override {
    // The destructor body runs before the members are destroyed, so the commander lets go of the
    // selections while they and their commands still exist.
    for (rSelection* s : {&components, &features, &bare}) commander.UnRegisterSelection(s);
  }
  void MakeCurrent(rSelection* s) { commander.GetManager().GetSelectionPool()->SetCurrent(s); }

  // Declared first and therefore destroyed last, after the selections and commands below.
  rCommander commander;
  rSelection components{"SimResourceSelection"};
  rSelection features{"FeatureSelection"};
  rSelection bare{"PointSelection"};  // offers nothing
  ProbeCommand componentCopy, componentSelect, featureCopy, featureSelect;
};

TEST_F(SelCmdTest, TheActionRunsWhatTheCurrentClassOffersAndFollowsOnlyThatCommand) {
  rSelCmdAction copy;
  copy.SetCommandManager(&commander);
  copy.SetCommandGroup("Copy");
  copy.trigger();
  EXPECT_EQ(componentCopy.runs, 1);
  // The probe sees group -1 for a run started from the widget, although the command was stored
  // with 0.
  EXPECT_EQ(componentCopy.group, -1);

  MakeCurrent(&features);
  copy.trigger();
  EXPECT_EQ(featureCopy.runs, 1);
  EXPECT_EQ(componentCopy.runs, 1);
  // The old command's events must be cut off by the class change. Disabling it leaves the action
  // enabled, while the same change on featureCopy switches the action off and on.
  componentCopy.SetEnabled(false);
  EXPECT_TRUE(copy.isEnabled());
  featureCopy.SetEnabled(false);
  EXPECT_FALSE(copy.isEnabled());
  featureCopy.SetEnabled(true);
  EXPECT_TRUE(copy.isEnabled());

  // A class without a "Copy" disables it; no current class keeps the last.
  MakeCurrent(&bare);
  EXPECT_FALSE(copy.isEnabled());
  copy.trigger();
  EXPECT_EQ(featureCopy.runs, 1);
  // Binds featureCopy again first, so that there is a command to keep when the current class
  // becomes null.
  MakeCurrent(&features);
  MakeCurrent(nullptr);
  EXPECT_EQ(copy.GetCurrentCommand(), &featureCopy);
  EXPECT_TRUE(copy.isEnabled());
}

TEST_F(SelCmdTest, OverrideDisabledKeepsTheActionDisabledAndInert) {
  rSelCmdAction copy;
  // Group first and commander second, the reverse of the test above: binding must work whichever
  // setter comes last.
  copy.SetCommandGroup("Copy");
  copy.SetCommandManager(&commander);
  copy.SetOverrideDisabled(true);
  EXPECT_FALSE(copy.isEnabled());
  // The command ends up enabled again, so only the override can still hold the action down.
  componentCopy.SetEnabled(false);
  componentCopy.SetEnabled(true);
  EXPECT_FALSE(copy.isEnabled());
  copy.OnExecuteEvent();  // a disabled action is not triggered; the call stands for one
  EXPECT_EQ(componentCopy.runs, 0);
  copy.SetOverrideDisabled(false);
  EXPECT_TRUE(copy.isEnabled());
  componentCopy.SetEnabled(false);
  // Lifting the override must take the command's own state and not simply enable the action: with
  // componentCopy disabled it stays off.
  copy.SetOverrideDisabled(false);
  EXPECT_FALSE(copy.isEnabled());
}

// Adds a shown tool bar with the button in it, so that clicks go through real mouse events. The
// bar owns the button and is destroyed before the base fixture's commander and commands.
struct SelCmdButtonTest : SelCmdTest {
  SelCmdButtonTest() {
    bar.addWidget(button);
    bar.show();
  }
  void Click() { QTest::mouseClick(button, Qt::LeftButton); }
  QToolBar bar;
  // Needs bar as its parent, so it has to stay declared after it.
  rSelCmdToolButton* button = new rSelCmdToolButton(&bar);
};

TEST_F(SelCmdButtonTest, AClickRunsTheCurrentClassesCommandAndAClassChangeRebindsAtOnce) {
  EXPECT_FALSE(button->isEnabled());  // new, and without a group
  button->SetCommandManager(&commander);
  EXPECT_FALSE(button->isEnabled());  // an empty group resolves nothing
  button->SetCommandGroup("Select");
  ASSERT_TRUE(button->isEnabled());
  Click();
  EXPECT_EQ(componentSelect.runs, 1);
  EXPECT_EQ(componentSelect.group, -1);

  // No setter is called on the button here; the class change alone must move the next click from
  // componentSelect to featureSelect.
  MakeCurrent(&features);
  Click();
  EXPECT_EQ(featureSelect.runs, 1);
  featureSelect.SetEnabled(false);
  EXPECT_FALSE(button->isEnabled());
  featureSelect.SetEnabled(true);

  MakeCurrent(&bare);
  EXPECT_FALSE(button->isEnabled());
}

// A click on a waiting command leaves the button down until the run ends. A new group set
// meanwhile is resolved at once but only stored as pending, and the end of the run makes it
// current and clears the pending slot.
TEST_F(SelCmdButtonTest, AGroupChangeWhileTheCommandRunsWaitsForItsEnd) {
  WaitingCommand translate;
  components.SetCommand("Translate", &translate, 0);
  button->SetCommandManager(&commander);
  button->SetCommandGroup("Translate");
  Click();
  ASSERT_TRUE(button->Down());

  button->SetCommandGroup("Copy");
  EXPECT_EQ(button->GetCurrentCommand(), &translate);
  EXPECT_EQ(button->GetPendingCommand(), &componentCopy);
  commander.Abort(true);
  EXPECT_FALSE(button->Down());
  EXPECT_EQ(button->GetCurrentCommand(), &componentCopy);
  EXPECT_EQ(button->GetPendingCommand(), nullptr);
  // The old command's events no longer reach the button.
  translate.SetEnabled(false);
  EXPECT_TRUE(button->isEnabled());
}

TEST_F(SelCmdButtonTest, APendingCommandThatDiesBeforeTheRunEndsIsNotTakenOver) {
  WaitingCommand translate;
  // Held on the heap so that the test can destroy it in the middle of the run.
  auto doomed = std::make_unique<ProbeCommand>();
  components.SetCommand("Translate", &translate, 0);
  components.SetCommand("Paste", doomed.get(), 0);
  button->SetCommandManager(&commander);
  button->SetCommandGroup("Translate");
  Click();
  button->SetCommandGroup("Paste");
  ASSERT_EQ(button->GetPendingCommand(), doomed.get());
  // The button must notice the destruction itself; a pending pointer left behind would be taken
  // over when the run ends.
  doomed.reset();
  EXPECT_EQ(button->GetPendingCommand(), nullptr);
  commander.Abort(true);
  EXPECT_EQ(button->GetCurrentCommand(), &translate);
}

// Unlike a group change, a class change does not wait for the end of the run: the button comes up
// and the new command is current before Abort is called.
TEST_F(SelCmdButtonTest, AClassChangeWhileTheCommandRunsRaisesTheButtonAndBindsAtOnce) {
  WaitingCommand translate;
  components.SetCommand("Translate", &translate, 0);
  // Stores a different command under the same group name, so the check can tell the new binding
  // from the old one.
  features.SetCommand("Translate", &featureCopy, 0);
  button->SetCommandManager(&commander);
  button->SetCommandGroup("Translate");
  Click();
  ASSERT_TRUE(button->Down());
  MakeCurrent(&features);
  EXPECT_FALSE(button->Down());
  EXPECT_EQ(button->GetCurrentCommand(), &featureCopy);
  commander.Abort(true);
}

// The button is enabled only when the window allows it, a command is bound and that command is
// enabled. The test takes away each of the three in turn.
TEST_F(SelCmdButtonTest, TheHostingWindowGatesTheEnabledState) {
  button->SetCommandManager(&commander);
  button->UpdateButtonStatus(true);
  EXPECT_FALSE(button->isEnabled());  // no command yet
  button->SetCommandGroup("Copy");
  button->UpdateButtonStatus(false);
  EXPECT_FALSE(button->isEnabled());
  button->UpdateButtonStatus(true);
  EXPECT_TRUE(button->isEnabled());
  componentCopy.SetEnabled(false);
  button->UpdateButtonStatus(true);
  EXPECT_FALSE(button->isEnabled());
}

// A class that offers nothing for the group disables the button and keeps
// its command stored; the hosting window may enable the button for it
// again. A kept command destroyed meanwhile is forgotten, never run.
TEST_F(SelCmdButtonTest, AClassWithoutTheGroupsCommandKeepsTheCommandBehindADisabledButton) {
  auto doomed = std::make_unique<ProbeCommand>();
  components.SetCommand("Paste", doomed.get(), 0);
  button->SetCommandManager(&commander);
  button->SetCommandGroup("Paste");
  ASSERT_EQ(button->GetCurrentCommand(), doomed.get());
  MakeCurrent(&bare);
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(button->GetCurrentCommand(), doomed.get());
  // Its events no longer steer the button.
  doomed->SetEnabled(false);
  // The last event says enabled, so a button still listening would come on here.
  doomed->SetEnabled(true);
  EXPECT_FALSE(button->isEnabled());
  button->UpdateButtonStatus(true);
  EXPECT_TRUE(button->isEnabled());
  // The current class is still the one without commands, so this run comes from the kept command.
  Click();
  EXPECT_EQ(doomed->runs, 1);

  MakeCurrent(&bare);
  // Takes the entry out of the class first, so that the selection holds no pointer to the command
  // destroyed next.
  components.SetCommand("Paste", nullptr, 0);
  doomed.reset();
  EXPECT_EQ(button->GetCurrentCommand(), nullptr);
  // The same call enabled the button above; with the kept command gone it has nothing to enable it
  // for.
  button->UpdateButtonStatus(true);
  EXPECT_FALSE(button->isEnabled());
  Click();  // runs nothing
  EXPECT_EQ(button->GetCurrentCommand(), nullptr);
}

}  // namespace
