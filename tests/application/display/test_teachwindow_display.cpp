// The teach window docked in the main window beside the 3D view of the
// sample robot cell: bound to the first robot it lists the robot's
// sequences, shows the picked one as statement icons, and adds a motion.
// Screenshots: "teach-1-bound", "teach-2-sequence", "teach-3-added".
// Jogging from the window: the status bar says what the jog waits for, a
// drag on the robot's arm turns its joint and a second pose is taught.
// Screenshots: "teachjog-1-waiting", "teachjog-2-jogged".
#include <QDockWidget>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "service/rcommandmanager.h"
#include "foundation/renvironment.h"
#include "mainwindow/unitmain.h"
#include "ropenglpanel.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rjointjogcommand.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/mechanism/rjointset.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "startup/rqthooks.h"
#include "teach/rwexstatementgrid.h"
#include "teach/unitwex.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "view3d/rcgraphicsframe.h"

namespace {

// Each stage builds on the one before: binding the executor fills the sequence list, picking an
// item gives the window a routine, and the add action grows that routine. The grid is compared
// with the routine at every stage, so a grid that missed an update shows up at once.
TEST(TeachDisplay, DockedBesideTheViewItShowsTheBoundRobotsSequencesAndStatements) {
  // Declared before the window and therefore destroyed after it, so the copied sample outlives the
  // window even when an ASSERT leaves the test early.
  zstest::TempDir tmp;
  // Real boxes for this test only: a later test of the process must not meet
  // a modal box nobody answers.
  struct QtHooksScope {
    QtHooksScope() { InstallQtHooks(); }
    // As a destructor this also runs when an ASSERT returns from the middle of the test. The
    // window is declared later, so on such a return it goes first, while the hooks are still
    // installed.
    ~QtHooksScope() { RemoveQtHooks(); }
  } hooks;
  std::unique_ptr<TFormMain> window = zsapptest::MakeMainWindow(
      tmp, "TabPanel1=FormWEX\n", {QString::fromStdString(zstest::SampleCopy(tmp, "robotcell.nwm"))});
  TFormMain& w = *window;
  w.resize(1400, 900);
  w.showMaximized();
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(w, true));
  auto* teach = qobject_cast<TFormWEX*>(GetFormByName("FormWEX"));
  ASSERT_NE(teach, nullptr);
  auto* dock = w.findChild<QDockWidget*>("DockFormWEX");
  ASSERT_NE(dock, nullptr);
  // The dock gets its final size only as events are processed, so both visibility and width are
  // polled. A page squeezed below 200 pixels counts as a failure even though it is visible.
  EXPECT_TRUE(QTest::qWaitFor([&] { return teach->isVisible() && teach->width() >= 200; }, 10000));

  rSimNode* robot = zsapptest::FindNode(w.GetSimContext()->Simulation.GetWorld(), "Robot1");
  ASSERT_NE(robot, nullptr);
  // A dynamic_cast of null is null, so the one check below covers a missing "Program" as well as
  // one of another type.
  auto* executor = dynamic_cast<rWexExecutor*>(robot->FindFunctionality("Program"));
  ASSERT_NE(executor, nullptr);
  teach->BindExecutor(executor, false);
  // Fatal on a wrong count, because item(1) is taken from this list further down. The three
  // belongs to the sample, so editing the sample's sequences means changing it here.
  ASSERT_EQ(teach->Sequences()->count(), 3);
  EXPECT_EQ(teach->findChild<QLabel*>("ResourceLabel")->text(), "Robot1");
  EXPECT_FALSE(zsapptest::Screenshot(&w, "teach-1-bound").isEmpty());

  teach->ListViewSequencesSelectItem(teach->Sequences()->item(1));
  ASSERT_NE(teach->GetRoutine(), nullptr);
  EXPECT_EQ(teach->Grid()->GetStatementCount(), teach->GetRoutine()->GetStatementCount());
  EXPECT_GT(teach->Grid()->GetStatementCount(), 0);
  EXPECT_TRUE(teach->Grid()->isVisible());
  EXPECT_FALSE(zsapptest::Screenshot(&w, "teach-2-sequence").isEmpty());

  // Read before the trigger, so the test asks for exactly one more statement and doesn't depend on
  // how many the sample holds.
  const int before = teach->GetRoutine()->GetStatementCount();
  teach->Action("wexStatementAddPtp")->trigger();
  EXPECT_EQ(teach->GetRoutine()->GetStatementCount(), before + 1);
  EXPECT_EQ(teach->Grid()->GetStatementCount(), before + 1);
  EXPECT_FALSE(zsapptest::Screenshot(&w, "teach-3-added").isEmpty());
  // Ends what the action may have left running while the window and its command manager still
  // exist.
  w.GetCommandManager()->GetManager().Abort(true);
  window.reset();
  // The global environment outlasts the window, so the language entry is cleared for the tests
  // that follow in this process.
  rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
}

// Teaches one pose, jogs the first joint by dragging in the 3D view, then teaches another and
// compares the two targets. The drag needs a pixel that really lies on the arm, so the test
// searches the view for one instead of assuming a position.
TEST(TeachDisplay, JogJointsFromTheWindowWithoutAPromptAndADragOnTheArmTeachesASecondPose) {
  zstest::TempDir tmp;
  struct QtHooksScope {
    QtHooksScope() { InstallQtHooks(); }
    ~QtHooksScope() { RemoveQtHooks(); }
  } hooks;
  std::unique_ptr<TFormMain> window = zsapptest::MakeMainWindow(
      tmp, "TabPanel1=FormWEX\n", {QString::fromStdString(zstest::SamplePath("robotcell.nwm"))});
  TFormMain& w = *window;
  w.resize(1400, 900);
  w.showMaximized();
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(w, true));
  auto* teach = qobject_cast<TFormWEX*>(GetFormByName("FormWEX"));
  ASSERT_NE(teach, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return teach->isVisible(); }, 10000));
  rSimNode* robot = zsapptest::FindNode(w.GetSimContext()->Simulation.GetWorld(), "Robot1");
  ASSERT_NE(robot, nullptr);
  auto* executor = dynamic_cast<rWexExecutor*>(robot->FindFunctionality("Program"));
  ASSERT_NE(executor, nullptr);
  teach->BindExecutor(executor, false);
  teach->ListViewSequencesSelectItem(teach->Sequences()->item(0));
  ASSERT_NE(teach->GetRoutine(), nullptr);

  // The first pose.
  teach->Action("wexStatementAddPtp")->trigger();
  // Adding a statement makes it the grid's current one. The pointer is kept as the pose before the
  // jog, for the comparison at the end.
  auto* first = dynamic_cast<rWexMotionStatement*>(teach->Grid()->GetStatement());
  ASSERT_NE(first, nullptr);

  // Jog Joints: the command puts no prompt of its own into the status bar.
  rCommandManager& m = w.GetCommandManager()->GetManager();
  // Resolved by name before the click, so that the wait below can watch this very object become
  // active.
  auto* jog = dynamic_cast<rJointJogCommand*>(m.ResolveCommand("wexJogJoint"));
  ASSERT_NE(jog, nullptr);
  auto* button = teach->findChild<QToolButton*>("rCommandToolButtonJogJoints");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return jog->IsActive(); }, 5000));
  auto* status = w.findChild<QLabel*>("LabelStatus");
  ASSERT_NE(status, nullptr);
  EXPECT_FALSE(status->text().contains("Drag a part of the robot")) << status->text().toStdString();

  // The turning base of the arm carries the sample's jog description of
  // joint 1.
  rSimNode* arm = zsapptest::FindNode(robot, "Base");
  ASSERT_NE(arm, nullptr);
  TCGraphicsFrame* frame = w.GetGraphicsFrame();
  rOpenGLPanel* panel = frame->GetPanel();
  frame->RequestFillWorld();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  r3dWindowData& wd = frame->GetWindowData();
  // A negative x means nothing was found yet. It keeps both loops running and is what the
  // assertion after them tests.
  QPoint on(-1, -1);
  // Tries every sixth pixel, row by row: x = 10, 16, 22 and so on, then the same 6 pixels lower.
  // Both conditions look at the found point, so the first hit ends both loops.
  for (int y = 10; y < panel->height() && on.x() < 0; y += 6)
    for (int x = 10; x < panel->width() && on.x() < 0; x += 6) {
      // The cursor has to be set first, since PickNode gets its position through this window data.
      wd.UpdateCursor(x, y);
      if (jog->PickNode(&wd) == arm) on = QPoint(x, y);
    }
  ASSERT_GE(on.x(), 0) << "the arm's base is nowhere in the view";
  // The hover is sent again at each poll until the command itself reports the arm as picked; only
  // then does the press below start on it.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        zsapptest::Hover(panel, on);
        return jog->GetPickedNode() == arm;
      },
      5000));
  EXPECT_FALSE(zsapptest::Screenshot(&w, "teachjog-1-waiting").isEmpty());
  rSimController* controller = executor->GetController();
  ASSERT_NE(controller, nullptr);
  const double j1 = controller->GetJoint(0)->GetJointValue();
  QTest::mousePress(panel, Qt::LeftButton, {}, on);
  // Six moves of 15 pixels end at 90, the point where the button is released, so the release adds
  // no movement of its own.
  for (int step = 1; step <= 6; ++step) QTest::mouseMove(panel, on + QPoint(15 * step, 0), 20);
  QTest::mouseRelease(panel, Qt::LeftButton, {}, on + QPoint(90, 0), 20);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !jog->IsDragging(); }, 10000));
  // Only the size of the turn counts; its direction depends on how the view looks at the arm.
  EXPECT_GT(std::fabs(controller->GetJoint(0)->GetJointValue() - j1), 5.0);
  // The teach point follows the robot.
  ASSERT_NE(teach->GetTeachPoint(), nullptr);
  EXPECT_NEAR(teach->GetTeachPoint()->GetValue(0), controller->GetJoint(0)->GetJointValue(), 1e-6);
  m.Abort();
  EXPECT_FALSE(status->text().contains("Drag a part of the robot"));

  // The second pose is the jogged one.
  teach->Action("wexStatementAddPtp")->trigger();
  auto* second = dynamic_cast<rWexMotionStatement*>(teach->Grid()->GetStatement());
  ASSERT_NE(second, nullptr);
  // Were the grid still on the first statement, the next line would compare a target with itself.
  ASSERT_NE(second, first);
  // Also shows that the first target kept its value: had it followed the jog, the difference would
  // be zero.
  EXPECT_GT(std::fabs(second->GetTarget()->GetValue(0) - first->GetTarget()->GetValue(0)), 5.0);
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  EXPECT_FALSE(zsapptest::Screenshot(&w, "teachjog-2-jogged").isEmpty());
  window.reset();
  rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
}

}  // namespace
