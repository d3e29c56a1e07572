// The teach window's statement actions and parameter panels inside a real
// main window (offscreen) on the sample robot cell: what each action adds
// and which panel it shows, the edits of each panel, the gripper route a
// grasp takes, the selection of statements from the 3D view and the
// position dialog of a frame statement.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "commands/rcommander.h"
#include "editors/rpropertypanel.h"
#include "editors/rvalueedit.h"
#include "editors/rvectoredits.h"
#include "filedialogstubs.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/ruri.h"
#include "foundation/rxmltree.h"
#include "mainwindow/unitmain.h"
#include "rt/rtcommand.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "simcontext/rsimcontext.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/control/rsimkincontroller.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/wex/commands/rwexselection.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexactionstatements.h"
#include "simulation/wex/language/rwexframestatements.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexsignalstatements.h"
#include "startup/rparameterinfo.h"
#include "teach/rwexstatementgrid.h"
#include "teach/unitwex.h"
#include "teachtestsupport.h"
#include "testsupport.h"

namespace {

// Tests here drive the teach window by object name, much as a user would: one helper binds a
// program and selects a sequence, another triggers an action, others find a widget and enter a
// value in it. Outcomes are then read from the grid's current statement, from the names of the
// panels not hidden and from the manager's world-modified flag. Adding a statement raises that
// flag too, so a test clears it between the adding and the edit it wants to judge. A sequence has
// to be opened before an action is run, since new statements go into the current routine.
class StatementPanelsTest : public zsapptest::TeachWindowFixture {
 protected:
  // Binds the component's program and makes its sequence current.
  void Open(const char* component, const char* sequence) {
    rWexExecutor* executor = Executor(component);
    // A failed ASSERT leaves only this helper; the calling test records the failure and runs on,
    // so callers still check the pointers they use.
    ASSERT_NE(executor, nullptr) << component;
    // Binding is skipped when the executor is already bound, so a second Open on the same
    // component only switches the sequence. A test that changes something the window reads while
    // binding has to unbind first.
    if (teach->GetExecutor() != executor) teach->BindExecutor(executor, false);
    ASSERT_EQ(teach->GetExecutor(), executor);
    // The exact match keeps a name that is merely part of another from counting, and the size
    // check below makes sure that front() exists and is unambiguous.
    const QList<QListWidgetItem*> found = teach->Sequences()->findItems(sequence, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << sequence;
    teach->ListViewSequencesSelectItem(found.front());
  }
  void Run(const char* action) {
    QAction* a = teach->Action(action);
    ASSERT_NE(a, nullptr) << action;
    // Qt ignores trigger() on a disabled action. Without this check the step would do nothing, and
    // the failure would show up later in some unrelated expectation.
    ASSERT_TRUE(a->isEnabled()) << action;
    a->trigger();
  }
  // Finds a child of the window by object name and type. It returns a value, so it can't use
  // ASSERT: a missing widget is recorded as a failure and null is returned to the caller.
  template <class T>
  T* Control(const char* name) {
    T* found = teach->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // The panels of the strip that are not hidden.
  std::vector<std::string> ShownPanels() {
    std::vector<std::string> out;
    auto* strip = teach->findChild<QWidget*>("PanelStatementParameters");
    // The marker can't equal a real expectation. An empty list would pass for "no panel shown"
    // where none is expected.
    if (!strip) return {"<no strip>"};
    // Only direct children are panels; a recursive search would also return the edits and labels
    // inside them. isHidden() asks for the panel's own state, whereas isVisible() would also be
    // false whenever a parent isn't shown.
    for (QWidget* child : strip->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (!child->isHidden()) out.push_back(child->objectName().toStdString());
    return out;
  }
  // Types text into a value edit and confirms it with Enter.
  void Type(rValueEdit* edit, const char* text) {
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
    // The key goes straight to the edit, so the commit doesn't depend on which widget has the
    // focus.
    QTest::keyClick(edit, Qt::Key_Return);
  }
  // Picks the item of that text as the user does.
  void Pick(QComboBox* box, const char* text) {
    ASSERT_NE(box, nullptr);
    const int at = box->findText(text);
    ASSERT_GE(at, 0) << text;
    box->setCurrentIndex(at);
    // setCurrentIndex() never emits activated(), which Qt keeps for a choice made by the user. It
    // is emitted by hand so that handlers tied to it run, even if the item was already the current
    // one.
    emit box->activated(at);
  }
  QStringList Items(QComboBox* box) {
    QStringList out;
    // A null box gives an empty list, so a missing widget ends in a failed comparison and not in a
    // crash.
    for (int i = 0; box && i < box->count(); ++i) out << box->itemText(i);
    return out;
  }
  rWexStatement* Current() { return teach->Grid()->GetStatement(); }
};

TEST_F(StatementPanelsTest, EachActionAppendsItsKindShowsOnlyItsPanelAndChangesTheWorld) {
  struct Case {
    const char* action;
    int kind;
    const char* panel;  // null: none shown
  };
  // The order matters. Home and Halt directly follow entries that have a panel, so "none" proves
  // that the earlier panel was hidden. Halt comes last, right after the remote wait, which is why
  // deleting it must bring back PanelWaitRemote.
  const Case cases[] = {
      {"wexStatementAddPtp", rWexStatementGrid::StatementPtp, "PanelMotion"},
      {"wexStatementAddLinear", rWexStatementGrid::StatementLinear, "PanelMotion"},
      {"wexStatementAddHome", rWexStatementGrid::StatementHome, nullptr},
      {"wexStatementAddGrasp", rWexStatementGrid::StatementGrasp, nullptr},
      {"wexStatementAddRelease", rWexStatementGrid::StatementRelease, nullptr},
      {"wexStatementAddSetBase", rWexStatementGrid::StatementSetBase, "SetToolBasePanel"},
      {"wexStatementAddSetTool", rWexStatementGrid::StatementSetTool, "SetToolBasePanel"},
      {"wexStatementAddSetBin", rWexStatementGrid::StatementSetOutput, "PanelOutput"},
      {"wexStatementAddWaitBin", rWexStatementGrid::StatementWaitInput, "PanelInput"},
      {"wexStatementAddCallRoutine", rWexStatementGrid::StatementCall, "PanelCallRoutine"},
      {"wexStatementAddDelay", rWexStatementGrid::StatementDelay, "PanelDelay"},
      {"wexStatementAddComment", rWexStatementGrid::StatementComment, "PanelComment"},
      {"wexStatementAddStartRemoteRoutine", rWexStatementGrid::StatementRemoteCall, "PanelStartRemote"},
      {"wexStatementAddWaitRemoteRoutine", rWexStatementGrid::StatementRemoteWait, "PanelWaitRemote"},
      {"wexStatementAddHalt", rWexStatementGrid::StatementHalt, nullptr},
  };
  Open("Robot1", "Main");
  // Start from a statement with a panel, so that "none" means hidden.
  Run("wexStatementAddDelay");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    rWexRoutine* main = teach->GetRoutine();
    const int before = main->GetStatementCount();
    // Cleared on each pass, because the flag left by the previous action would otherwise satisfy
    // the check at the end of the loop.
    Manager().ClearWorldModified();
    Run(c.action);
    ASSERT_EQ(main->GetStatementCount(), before + 1);
    // The old count is the index of the appended statement: with 3 statements at 0 to 2, the new
    // one stands at 3.
    rWexStatement* added = main->GetStatement(before);
    EXPECT_EQ(Current(), added);
    EXPECT_EQ(rWexStatementGrid::GetStatementType(added), c.kind);
    // Comparing whole lists also catches a second panel left open beside the right one. A null
    // panel turns into an empty list.
    EXPECT_EQ(ShownPanels(), c.panel ? std::vector<std::string>{c.panel} : std::vector<std::string>{});
    EXPECT_TRUE(Manager().IsWorldModified());
  }
  // Deleting the last one shows the panel of the one before it; deleting
  // the only one of a sequence leaves no panel.
  Run("wexStatementDelete");
  EXPECT_EQ(ShownPanels(), std::vector<std::string>{"PanelWaitRemote"});
  // The routine is added to the program behind the window's back, so the sequence list has to be
  // refreshed before Open can find "Empty" in it.
  ASSERT_NE(teach->GetProgram()->AddRoutine("Empty"), nullptr);
  teach->RefreshRoutineList();
  Open("Robot1", "Empty");
  Run("wexStatementAddDelay");
  EXPECT_EQ(ShownPanels(), std::vector<std::string>{"PanelDelay"});
  Run("wexStatementDelete");
  EXPECT_EQ(teach->GetRoutine()->GetStatementCount(), 0);
  EXPECT_EQ(ShownPanels(), std::vector<std::string>{});
}

TEST_F(StatementPanelsTest, PanelEditsChangeTheStatementOrKeepAValueItRefuses) {
  // The edit acts on the panel and the check looks at the statement it was made on. The last field
  // says whether the edit must raise the world-modified flag; a refused value must leave it down.
  struct Case {
    const char* what;
    const char* action;
    std::function<void()> edit;
    std::function<void(rWexStatement*)> check;
    bool modified;
  };
  // These edits are fetched once and captured by reference in the table below, so they must stay
  // in scope until the loop has run.
  auto* outputPort = Control<rValueEdit>("rValueEditOutput");
  auto* inputPort = Control<rValueEdit>("rValueEditInput");
  auto* delay = Control<rValueEdit>("ValueEditDelay");
  // Reads the port of either signal statement. -100 stands for any other kind; no case expects it,
  // so a wrong statement type fails the comparison.
  auto portOf = [](rWexStatement* s) {
    if (auto* o = dynamic_cast<rWexSetBinStatement*>(s)) return int(o->port);
    if (auto* i = dynamic_cast<rWexWaitBinStatement*>(s)) return int(i->port);
    return -100;
  };
  auto valueOf = [](rWexStatement* s) {
    if (auto* o = dynamic_cast<rWexSetBinStatement*>(s)) return int(o->value);
    if (auto* i = dynamic_cast<rWexWaitBinStatement*>(s)) return int(i->value);
    return -100;
  };
  // Works like the readers above: a statement that is no delay gives -100, which can't be mistaken
  // for an accepted duration.
  auto secondsOf = [](rWexStatement* s) {
    auto* d = dynamic_cast<rWexDelayStatement*>(s);
    return d ? double(d->duration) : -100.0;
  };
  auto routeOf = [](rWexStatement* s) {
    auto* r = dynamic_cast<rWexRouteStatement*>(s);
    return r ? std::string(r->GetRoute().c_str()) : std::string("<none>");
  };
  // Each case runs on a newly added statement, so the refusals are measured against the starting
  // values: port 1 and a delay of 1 second. The combo box cases pick index 0 and expect a change,
  // so a new statement must not start with the value 0.
  const Case cases[] = {
      {"an output port is truncated", "wexStatementAddSetBin", [&] { Type(outputPort, "3.7"); },
       [&](rWexStatement* s) {
         // 3.7 becomes 3, where rounding would give 4. The edit is rewritten as well, so that it
         // shows the stored port and not the typed text.
         EXPECT_EQ(portOf(s), 3);
         EXPECT_EQ(outputPort->text(), "3");
       },
       true},
      {"a negative output port is ignored", "wexStatementAddSetBin", [&] { Type(outputPort, "-2"); },
       [&](rWexStatement* s) {
         // The refused -2 leaves the port at 1, and the text falls back to that value.
         EXPECT_EQ(portOf(s), 1);
         EXPECT_EQ(outputPort->text(), "1");
       },
       false},
      {"the output value follows the combo box", "wexStatementAddSetBin",
       [&] { Control<QComboBox>("ComboBoxOutputValue")->setCurrentIndex(0); },
       [&](rWexStatement* s) { EXPECT_EQ(valueOf(s), 0); }, true},
      {"an input port", "wexStatementAddWaitBin", [&] { Type(inputPort, "2*3"); },
       [&](rWexStatement* s) { EXPECT_EQ(portOf(s), 6); }, true},
      {"a negative input port is ignored", "wexStatementAddWaitBin", [&] { Type(inputPort, "-1"); },
       [&](rWexStatement* s) { EXPECT_EQ(portOf(s), 1); }, false},
      {"the input value follows the combo box", "wexStatementAddWaitBin",
       [&] { Control<QComboBox>("ComboBoxInputValue")->setCurrentIndex(0); },
       [&](rWexStatement* s) { EXPECT_EQ(valueOf(s), 0); }, true},
      {"a delay", "wexStatementAddDelay", [&] { Type(delay, "2.5"); },
       [&](rWexStatement* s) { EXPECT_DOUBLE_EQ(secondsOf(s), 2.5); }, true},
      {"a negative delay keeps the old one", "wexStatementAddDelay", [&] { Type(delay, "-1"); },
       [&](rWexStatement* s) {
         // The statement keeps its 1.0 and the edit goes back to showing "1", so panel and
         // statement agree again after the refusal.
         EXPECT_DOUBLE_EQ(secondsOf(s), 1.0);
         EXPECT_EQ(delay->text(), "1");
       },
       false},
      {"an endless delay is taken as typed and saved so", "wexStatementAddDelay", [&] { Type(delay, "1e308*10"); },
       [&](rWexStatement* s) {
         // The edit evaluates expressions, as 2*3 giving 6 shows. Here 1e308*10 exceeds the
         // largest double, about 1.8e308, and overflows to infinity. That isn't negative, so it is
         // accepted.
         EXPECT_EQ(secondsOf(s), std::numeric_limits<double>::infinity());
         auto* d = dynamic_cast<rWexDelayStatement*>(s);
         ASSERT_NE(d, nullptr);
         // The serialized element is owned here and must outlive the constructor call that reads
         // it. The round trip shows that infinity survives being written out and read back.
         std::unique_ptr<rXMLTree::Element> saved(d->Serialize());
         rWexDelayStatement back(saved.get(), nullptr);
         EXPECT_EQ(double(back.duration), std::numeric_limits<double>::infinity()) << "the saved delay reads back";
       },
       true},
      {"a comment", "wexStatementAddComment",
       [&] {
         QLineEdit* edit = Control<QLineEdit>("EditComment");
         // Selecting the text first makes the typed characters replace the old comment. No Enter
         // follows, so the statement has to take the text while it is being typed.
         edit->selectAll();
         QTest::keyClicks(edit, "open the gripper");
       },
       [&](rWexStatement* s) {
         auto* c = dynamic_cast<rWexCommentStatement*>(s);
         ASSERT_NE(c, nullptr);
         EXPECT_EQ(std::string(c->text.c_str()), "open the gripper");
       },
       true},
      {"a call names the routine picked", "wexStatementAddCallRoutine",
       [&] { Pick(Control<QComboBox>("ComboBoxRoutine"), "Place"); },
       [&](rWexStatement* s) {
         auto* c = dynamic_cast<rWexCallStatement*>(s);
         ASSERT_NE(c, nullptr);
         // The name and the routine it leads to are checked separately: a call could carry the
         // right name and still point to another routine or to none.
         EXPECT_EQ(std::string(c->GetRoutineName().c_str()), "Place");
         EXPECT_EQ(c->GetCalledRoutine(), teach->GetProgram()->GetRoutine("Place"));
       },
       true},
      {"a remote start takes the route picked", "wexStatementAddStartRemoteRoutine",
       [&] { Pick(Control<QComboBox>("WexRemoteRoutineComboboxStart"), "Robot2::Main"); },
       [&](rWexStatement* s) { EXPECT_EQ(routeOf(s), "Robot2::Main"); }, true},
      {"a remote wait takes the route picked", "wexStatementAddWaitRemoteRoutine",
       [&] { Pick(Control<QComboBox>("WexRemoteRoutineComboboxWait"), "Gripper::Main"); },
       [&](rWexStatement* s) { EXPECT_EQ(routeOf(s), "Gripper::Main"); }, true},
  };
  // The table only stores the lambdas; they run in the loop below, once a sequence is current.
  Open("Robot1", "Main");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run(c.action);
    rWexStatement* added = Current();
    ASSERT_NE(added, nullptr);
    // Cleared after the statement is added, since adding raises the flag by itself. From here on
    // only the edit can set it.
    Manager().ClearWorldModified();
    c.edit();
    c.check(added);
    EXPECT_EQ(Manager().IsWorldModified(), c.modified);
  }
}

TEST_F(StatementPanelsTest, ACallStartsAtTheFirstOtherSubroutineAndListsNoneOfItsOwnSequence) {
  struct Case {
    const char* sequence;
    QStringList listed;
    const char* called;
  };
  // Main lists Pick and Place and calls the first. Pick lists Place alone: its own name is left
  // out, and so is Main. The new call and the combo box must name the same routine from the start,
  // without a pick by the user.
  for (const Case& c : {Case{"Main", {"Pick", "Place"}, "Pick"}, Case{"Pick", {"Place"}, "Place"}}) {
    SCOPED_TRACE(c.sequence);
    Open("Robot1", c.sequence);
    Run("wexStatementAddCallRoutine");
    auto* call = dynamic_cast<rWexCallStatement*>(Current());
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(std::string(call->GetRoutineName().c_str()), c.called);
    EXPECT_EQ(call->GetCalledRoutine(), teach->GetProgram()->GetRoutine(c.called));
    auto* box = Control<QComboBox>("ComboBoxRoutine");
    EXPECT_EQ(Items(box), c.listed);
    EXPECT_EQ(box->currentText(), c.called);
  }
}

TEST_F(StatementPanelsTest, ANewFrameNameDropsTheFrameFoundForTheOldOne) {
  Open("Robot1", "Main");
  Run("wexStatementAddSetTool");
  auto* tool = dynamic_cast<rWexSetToolStatement*>(Current());
  ASSERT_NE(tool, nullptr);
  // Tool and base statements share this combo box and its label, so both have to be refilled when
  // the current statement changes kind.
  auto* frames = Control<QComboBox>("cbToolBase");
  EXPECT_EQ(Control<QLabel>("TBLabel")->text(), "Tool");
  EXPECT_EQ(Items(frames), QStringList{"Tool"});
  // A new statement names no frame: none is selected.
  EXPECT_EQ(frames->currentIndex(), -1);
  // Found by name once executed.
  tool->SetName("Tool");
  tool->Execute();
  // The frame must be found at this point; otherwise the null expected after the pick would prove
  // nothing.
  ASSERT_NE(tool->GetFrame(), nullptr);
  Manager().ClearWorldModified();
  // The same name is picked again on purpose. Even then the found frame is dropped, to be looked
  // up anew, and the world counts as modified.
  Pick(frames, "Tool");
  EXPECT_EQ(std::string(tool->GetName().c_str()), "Tool");
  EXPECT_EQ(tool->GetFrame(), nullptr);
  EXPECT_TRUE(Manager().IsWorldModified());

  // A base statement lists the bases and selects the one it names.
  Run("wexStatementAddSetBase");
  auto* base = dynamic_cast<rWexSetBaseStatement*>(Current());
  ASSERT_NE(base, nullptr);
  base->SetName("Base");
  // The name was set on the statement directly, which the panel isn't relied on to notice.
  // Switching to the tool statement and back makes it load the base statement again.
  teach->Grid()->SetStatement(tool);
  teach->Grid()->SetStatement(base);
  EXPECT_EQ(Control<QLabel>("TBLabel")->text(), "Base");
  EXPECT_EQ(frames->currentText(), "Base");
}

TEST_F(StatementPanelsTest, AFrameStatementWithoutARobotControllerShowsNoPanel) {
  rWexExecutor* gripper = Executor("Gripper");
  ASSERT_NE(gripper, nullptr);
  // The gripper's program runs without a controller; then it is given one
  // that moves joints but has no base or tool frames.
  ASSERT_EQ(gripper->GetController(), nullptr);
  struct Case {
    const char* what;
    std::function<void()> give;
  };
  // The cases build on each other: the controller given in the second one stays with the gripper,
  // so the case without a controller has to come first.
  const Case cases[] = {
      {"no controller", [] {}},
      {"a controller that is no robot's",
       [&] {
         auto* kin = new rSimKinController(false);
         gripper->GetNode()->AddFunctionality(kin);
         gripper->SetController(kin);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Open skips a program that is already bound. Unbinding first makes it bind again, so the
    // window meets the executor with the controller it has after give().
    teach->BindExecutor(nullptr, false);
    c.give();
    Open("Gripper", "Main");
    rWexStatementGrid* grid = teach->Grid();
    // The statement goes in through the grid and not through its action, so the test doesn't
    // depend on the action being enabled for this component.
    grid->AddLast(grid->CreateStatement(rWexStatementGrid::StatementSetTool));
    ASSERT_NE(dynamic_cast<rWexSetToolStatement*>(Current()), nullptr);
    EXPECT_EQ(ShownPanels(), std::vector<std::string>{});
    EXPECT_FALSE(Control<QComboBox>("cbToolBase")->isEnabled());
  }
}

TEST_F(StatementPanelsTest, AGraspTakesThePublishedRouteOfLeastDepth) {
  rWexExecutor* robot1 = Executor("Robot1");
  rWexExecutor* robot2 = Executor("Robot2");
  rWexExecutor* gripper = Executor("Gripper");
  ASSERT_TRUE(robot1 && robot2 && gripper);
  struct Case {
    const char* what;
    std::function<void()> link;
    const char* grasp;
  };
  // Each link step changes what the previous one left behind, so the order is fixed. In the last
  // case the gripper can be reached only through Robot2, over two links where the direct route has
  // one.
  const Case cases[] = {
      {"the sample: the gripper is listed by the robot", [] {}, "Gripper::Grasp%GRIPPER_GRASP"},
      // Robot1 lists Robot2 (which lists the gripper), then the gripper:
      // the deeper route comes first and loses.
      {"a deeper route listed first",
       [&] {
         // Removing the gripper and adding it again moves it behind Robot2 in the list. A search
         // that took the first route it met would now return the longer one.
         robot1->RemovePublisher(gripper);
         robot2->AddPublisher(gripper);
         robot1->AddPublisher(gripper);
       },
       "Gripper::Grasp%GRIPPER_GRASP"},
      {"only the deeper route", [&] { robot1->RemovePublisher(gripper); }, "Robot2::Gripper::Grasp%GRIPPER_GRASP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.link();
    Open("Robot1", "Main");
    // The route is asked for directly and then read from the statement that the action adds; both
    // have to agree.
    EXPECT_EQ(std::string(teach->FindGripperActionRoute("GRIPPER_GRASP").c_str()), c.grasp);
    Run("wexStatementAddGrasp");
    auto* grasp = dynamic_cast<rWexGraspStatement*>(Current());
    ASSERT_NE(grasp, nullptr);
    EXPECT_EQ(std::string(grasp->GetRoute().c_str()), c.grasp);
  }
  // Without a route the action is off.
  robot2->RemovePublisher(gripper);
  // The publishers were changed outside the window, so its actions are brought up to date by hand.
  // Robot1 had already lost its direct link, so cutting Robot2's removes the last way to the
  // gripper.
  teach->RefreshItemStates();
  EXPECT_TRUE(teach->FindGripperActionRoute("GRIPPER_GRASP").IsEmpty());
  EXPECT_FALSE(teach->Action("wexStatementAddGrasp")->isEnabled());
}

// Counts how often the selection reports a change, which tells a single pick from a pick that is
// answered by another.
struct StatementSelectionCounter {
  int changes = 0;
  int On(rSelection*) {
    ++changes;
    return 0;
  }
};

TEST_F(StatementPanelsTest, AStatementPickedInTheViewShowsItsPanelWithoutBeingPickedBack) {
  Open("Robot1", "Main");
  Run("wexStatementAddDelay");
  rWexStatement* delay = Current();
  Run("wexStatementAddComment");
  rWexStatement* comment = Current();
  // The selection comes from the manager's pool, so this is the same object the window works with
  // and not a private copy.
  auto* selection = dynamic_cast<rWexStatementSelection*>(
      Manager().GetSelectionPool()->GetSelectionClass(rWexStatementSelection::ClassID));
  ASSERT_NE(selection, nullptr);
  // The window's own picks reach the selection.
  EXPECT_EQ(selection->GetCurrentStatement(), comment);

  StatementSelectionCounter counter;
  rEventClient links;
  Connect(selection->GetSelectionChangedEvent(), &counter, &StatementSelectionCounter::On, &links);
  // Sets the statement on the selection itself, leaving the window to follow. If the window
  // answered by selecting the statement again and that raised the event, the count below would be
  // 2.
  selection->SetCurrentStatement(delay);
  EXPECT_EQ(counter.changes, 1);
  EXPECT_EQ(Current(), delay);
  EXPECT_EQ(ShownPanels(), std::vector<std::string>{"PanelDelay"});
  // The counter is a local variable, so the link is cut while the counter still exists.
  links.DisconnectAll();
}

TEST_F(StatementPanelsTest, NothingIsEditedWhileTheSimulationRuns) {
  Open("Robot1", "Main");
  Run("wexStatementAddDelay");
  auto* delay = dynamic_cast<rWexDelayStatement*>(Current());
  ASSERT_NE(delay, nullptr);
  // Only the running state is switched. The panel has to react to that alone, with no new
  // statement selected.
  window->GetSimContext()->SetRunning(true);
  EXPECT_FALSE(Control<QWidget>("PanelDelay")->isEnabled());
  // Even a value that reaches the handler changes nothing.
  auto* edit = Control<rValueEdit>("ValueEditDelay");
  edit->setText("7");
  // A disabled panel gets no key input, so the handler is called directly. This shows that it
  // refuses the 7 by itself: the delay stays at 1.0.
  edit->DoOnValueChange();
  EXPECT_DOUBLE_EQ(double(delay->duration), 1.0);
  // The state is put back, and the panel must become usable again without the statement being
  // selected anew.
  window->GetSimContext()->SetRunning(false);
  EXPECT_TRUE(Control<QWidget>("PanelDelay")->isEnabled());
}

TEST_F(StatementPanelsTest, ThePositionDialogEditsTheFrameStatementsPosition) {
  Open("Robot1", "Main");
  Run("wexStatementAddSetBase");
  auto* base = dynamic_cast<rWexSetBaseStatement*>(Current());
  ASSERT_NE(base, nullptr);
  Manager().ClearWorldModified();
  std::string caption;
  std::vector<std::string> labels;
  // The window passes its dialog to this hook, so the test can work the dialog without getting
  // stuck in a modal loop. The lambda captures locals of the test by reference and is called
  // during the click further down.
  teach->ExecPositionDialog = [&](QDialog* dialog) {
    caption = dialog->windowTitle().toStdString();
    dialog->show();
    auto* panel = dialog->findChild<rPropertyPanel*>();
    EXPECT_NE(panel, nullptr);
    // The lambda returns an int, so ASSERT isn't available. The missing panel is recorded and the
    // hook leaves as if the dialog had been cancelled.
    if (!panel) return int(QDialog::Rejected);
    for (int i = 0; i < panel->EditorCount(); ++i) labels.push_back(panel->EditorAt(i)->GetEditLabel().c_str());
    auto* position = panel->EditorCount() ? dynamic_cast<rStackedFieldsVarEdit*>(panel->EditorAt(0)) : nullptr;
    EXPECT_NE(position, nullptr);
    if (position) {
      QLineEdit* x = position->GetField(0);
      x->setFocus();
      // The old number is selected first; otherwise 250 would be inserted into it. Enter then
      // commits the value before the dialog is closed.
      x->selectAll();
      QTest::keyClicks(x, "250");
      QTest::keyClick(x, Qt::Key_Return);
    }
    QPushButton* close = nullptr;
    // The button is found by its caption, so a changed text ends in the failed expectation below,
    // with the dialog left unclosed.
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->text() == "Close") close = b;
    EXPECT_NE(close, nullptr);
    if (close) close->click();
    return dialog->result();
  };
  // The click returns only after the hook has run, so the caption, the labels and the new position
  // can be checked right away.
  QTest::mouseClick(Control<QPushButton>("btnTBMatrix"), Qt::LeftButton);
  EXPECT_EQ(caption, "Position");
  EXPECT_EQ(labels, std::vector<std::string>{"Position"});
  EXPECT_DOUBLE_EQ(base->GetPosition().GetP().x, 250.0);
  EXPECT_TRUE(Manager().IsWorldModified());
}

// A position taught after a Set Base statement on the robot's second base,
// the layout saved through File > Save As, closed with File > New and opened
// again with File > Open: the position stands on that base, at the same place
// in the world.
TEST_F(StatementPanelsTest, APositionTaughtOnASecondBaseStandsOnItAfterTheLayoutIsOpenedAgain) {
  auto* robot = dynamic_cast<rSimRobotController*>(Executor("Robot1")->GetController());
  ASSERT_NE(robot, nullptr);
  auto* second = new rSimBaseFrame;
  second->SetName("Conveyor");
  // The shift differs from zero on all three axes, which helps the world comparison at the end to
  // tell this base from the robot's first one.
  rMatrix shift;
  shift.SetPosition(400.0, -300.0, 50.0);
  second->SetPosition(shift);
  robot->Bases().Add(second);
  // The new base must be found at index 1, behind the one the robot already has, before the window
  // is opened on the program.
  robot->Resolve();
  ASSERT_EQ(robot->GetBaseIndexByName("Conveyor"), 1);

  Open("Robot1", "Main");
  Run("wexStatementAddSetBase");
  auto* setBase = dynamic_cast<rWexSetBaseStatement*>(Current());
  ASSERT_NE(setBase, nullptr);
  Pick(Control<QComboBox>("cbToolBase"), "Conveyor");
  EXPECT_EQ(std::string(setBase->GetName().c_str()), "Conveyor");

  Run("wexStatementAddPtp");
  auto* motion = dynamic_cast<rWexMotionStatement*>(Current());
  ASSERT_NE(motion, nullptr);
  // The motion panel's base list answers the chosen text, as a click on the
  // item gives it.
  auto* bases = Control<QComboBox>("ComboBoxBase");
  ASSERT_NE(bases, nullptr);
  const int conveyor = bases->findText("Conveyor");
  ASSERT_GE(conveyor, 0) << Items(bases).join(",").toStdString();
  // setCurrentIndex() emits neither of the two user signals, so both are sent by hand: one carries
  // the index, the other the text that this list acts on.
  bases->setCurrentIndex(conveyor);
  emit bases->activated(conveyor);
  emit bases->textActivated(bases->itemText(conveyor));
  auto* chain = dynamic_cast<rKinChain*>(motion->GetTarget());
  ASSERT_NE(chain, nullptr);
  ASSERT_NE(chain->GetBase(), nullptr);
  ASSERT_EQ(std::string(chain->GetBase()->GetName().c_str()), "Conveyor");
  // The taught target is relative to its base, so the base's world matrix goes on the left.
  // Without rotation, a base at (400, -300, 50) and a target at (100, 0, 0) give (500, -300, 50).
  rMatrix world;
  chain->GetBase()->GetPosInWorld(world);
  world = world * chain->GetTarget();
  // Index of the motion just appended. It finds the statement again after loading, when pointers
  // from before no longer help; the Set Base statement stands one place earlier.
  const int at = teach->GetRoutine()->GetStatementCount() - 1;

  zsapptest::SaveDialogStub save;
  zsapptest::OpenDialogStub open;
  rCommander* commander = window->GetCommandManager();
  // The stubs are registered by address under the names of the file dialogs and answer with a
  // path, so no real dialog opens. They are locals and have to be unregistered before the test
  // ends.
  commander->RegisterCommand("dlgFileSave", &save);
  commander->RegisterCommand("dlgFileOpen", &open);
  const std::string path = tmp / "taught.nwm";
  save.answer = path;
  window->RunCommand("actCmdGenericSaveAs");
  ASSERT_EQ(save.shown, 1);

  // Closing the layout ends the use of the robot, statement and chain pointers taken above. Only
  // values are carried over: the path, the index and the world matrix.
  window->RunCommand("actCmdNew");
  ASSERT_EQ(Executor("Robot1"), nullptr) << "the layout is closed";
  open.answer = path;
  window->RunCommand("actCmdGenericOpen");
  commander->UnRegisterCommand("dlgFileSave");
  commander->UnRegisterCommand("dlgFileOpen");

  rWexExecutor* executor = Executor("Robot1");
  ASSERT_NE(executor, nullptr) << "the layout opened again";
  rWexRoutine* main = executor->GetProgram() ? executor->GetProgram()->GetMainRoutine() : nullptr;
  ASSERT_NE(main, nullptr);
  // Fails cleanly if statements were lost on the way, before the index is used to fetch one.
  ASSERT_GT(main->GetStatementCount(), at);
  auto* read = dynamic_cast<rWexMotionStatement*>(main->GetStatement(at));
  ASSERT_NE(read, nullptr);
  auto* readChain = dynamic_cast<rKinChain*>(read->GetTarget());
  ASSERT_NE(readChain, nullptr);
  ASSERT_NE(readChain->GetBase(), nullptr);
  EXPECT_EQ(std::string(readChain->GetBase()->GetName().c_str()), "Conveyor");
  rMatrix readWorld;
  readChain->GetBase()->GetPosInWorld(readWorld);
  readWorld = readWorld * readChain->GetTarget();
  // The comparison allows small differences, since writing numbers to a file and multiplying
  // matrices can change the last digits.
  EXPECT_TRUE(readWorld.Equals(world, 1e-6, 1e-6));
  auto* readSetBase = dynamic_cast<rWexSetBaseStatement*>(main->GetStatement(at - 1));
  ASSERT_NE(readSetBase, nullptr);
  EXPECT_EQ(std::string(readSetBase->GetName().c_str()), "Conveyor");
}

}  // namespace
