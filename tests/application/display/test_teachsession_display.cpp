// A teach session as a user has it, on a real display, with the sample
// robot given a WEX executor: the teach window docked beside the view binds
// to the only robot and makes its program, statements are added from the
// tool bar and one is dragged to the front, a joint is jogged by dragging,
// a click on a motion moves the robot back to its target, touch-up takes
// the robot's pose into it, LIN becomes PTP with a new picture, and clicks
// on the program billboard (the skin's pictures) bind and then unbind. Screenshots:
// "teachsession-<stage>".
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "mainwindow/unitmain.h"
#include "ropenglpanel.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rjointjogcommand.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/control/rjoginfo.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexstatement.h"
#include "teach/rwexbillboards.h"
#include "teach/rwexstatementgrid.h"
#include "teach/unitwex.h"
#include "testsupport.h"
#include "zipfixture.h"
#include "scene/rtransforms.h"
#include "view3d/rcgraphicsframe.h"

namespace {

// Colours of the billboard pictures of the session's skin.
const QColor kSessionActiveTile(235, 130, 20);
const QColor kSessionNormalTile(80, 100, 130);

// A 64 x 64 picture of one colour in the TGA format, as a skin holds it.
std::string SessionSolidTga(const QColor& c) {
  std::string tga("\0\0\x02\0\0\0\0\0\0\0\0\0\x40\0\x40\0\x20\x28", 18);
  const char pixel[4] = {char(c.blue()), char(c.green()), char(c.red()), char(0xff)};
  for (int i = 0; i < 64 * 64; ++i) tga.append(pixel, 4);
  return tga;
}

bool SessionNear(QRgb p, const QColor& c, int tolerance = 30) {
  return std::abs(qRed(p) - c.red()) <= tolerance && std::abs(qGreen(p) - c.green()) <= tolerance &&
         std::abs(qBlue(p) - c.blue()) <= tolerance;
}

// The centre of the pixels near colour, and how many there are.
QPoint SessionCentreOf(const QImage& image, const QColor& colour, int& count) {
  long sx = 0, sy = 0;
  count = 0;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if (SessionNear(image.pixel(x, y), colour)) sx += x, sy += y, ++count;
  return count ? QPoint(int(sx / count), int(sy / count)) : QPoint(-1, -1);
}

class TeachSession : public zsapptest::SampleWindowTest {
protected:
  void SetUp() override {
    // The billboards' pictures come from the product's skin.
    zstest::WriteZip(tmp / "skin.zip", {{"imgWexProgramBillboard.tga", SessionSolidTga(kSessionNormalTile)},
                                        {"imgWexProgramActiveBillboard.tga", SessionSolidTga(kSessionActiveTile)}});
    const std::string ini = "ShowClock=1\nSkinFile=" + (tmp / "skin.zip") + "\n";
    ASSERT_NO_FATAL_FAILURE(Open("robot6.rsc", ini.c_str(), true));
    manager = &window->GetCommandManager()->GetManager();
    robot = dynamic_cast<rSimResource*>(window->GetSimContext()->Simulation.GetWorld()->GetFirstChild());
    ASSERT_NE(robot, nullptr);
    controller = dynamic_cast<rSimRobotController*>(robot->FindFunctionality("Controller"));
    ASSERT_NE(controller, nullptr);
    executor = new rWexExecutor;
    ASSERT_TRUE(robot->AddFunctionality(executor));
    executor->ControllerVar().Set(controller);
    executor->Finalize();
    ASSERT_EQ(executor->GetController(), controller);
    // The base link turns J1 when dragged.
    base = robot->GetFirstChild();
    while (base && !(base->GetName() && std::string(base->GetName()) == "Base")) base = base->GetNextSibling();
    ASSERT_NE(base, nullptr);
    auto* jog = new rJogInfo;
    jog->GetDof().SetValue("RZ");
    jog->GetVariable().Set(&controller->GetJoint(0)->GetJointVar());
    base->AddFunctionality(jog);
    frame = window->GetGraphicsFrame();
    panel = frame->GetPanel();
  }
  double J1() { return controller->GetJoint(0)->GetJointVar().GetValue(); }
  void Shot(const char* stage) {
    EXPECT_TRUE(zsapptest::WaitForFrame(panel));
    EXPECT_FALSE(zsapptest::Screenshot(window.get(), QString("teachsession-") + stage).isEmpty());
  }
  void Trigger(const char* action) {
    QAction* a = teach->Action(action);
    ASSERT_NE(a, nullptr) << action;
    ASSERT_TRUE(a->isEnabled()) << action;
    a->trigger();
  }
  // A press and release on the grid's cell of index.
  void ClickCell(int index) {
    rWexStatementGrid* grid = teach->Grid();
    const QPoint at = grid->CellRect(index % grid->ColumnCount(), index / grid->ColumnCount()).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
  }
  // Drags the base link sideways with the jog command (started from the
  // teach window's button); answers whether J1 moved.
  bool JogByDragging(int dx) {
    auto* command = dynamic_cast<rJointJogCommand*>(manager->ResolveCommand("wexJogJoint"));
    if (!command) return false;
    auto* button = teach->findChild<QToolButton*>("rCommandToolButtonJogJoints");
    if (!button || !button->isEnabled()) return false;
    QTest::mouseClick(button, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return command->IsActive(); }, 5000)) return false;
    r3dWindowData& wd = frame->GetWindowData();
    QPoint on(-1, -1);
    for (int y = 10; y < panel->height() && on.x() < 0; y += 8)
      for (int x = 10; x < panel->width() && on.x() < 0; x += 8) {
        wd.UpdateCursor(x, y);
        if (command->PickNode(&wd) == base) on = QPoint(x, y);
      }
    if (on.x() < 0) return false;
    if (!QTest::qWaitFor(
            [&] {
              zsapptest::Hover(panel, on);
              return command->GetPickedNode() == base;
            },
            5000))
      return false;
    const double start = J1();
    QTest::mousePress(panel, Qt::LeftButton, {}, on);
    for (int step = 1; step <= 6; ++step) QTest::mouseMove(panel, on + QPoint(dx * step / 6, 0), 20);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, on + QPoint(dx, 0), 20);
    const bool released = QTest::qWaitFor([&] { return !command->IsDragging(); }, 10000);
    manager->Abort();
    window->GetSimContext()->Simulation.Update();
    return released && std::fabs(J1() - start) > 5.0;
  }

  rCommandManager* manager = nullptr;
  rSimResource* robot = nullptr;
  rSimRobotController* controller = nullptr;
  rWexExecutor* executor = nullptr;
  rSimNode* base = nullptr;
  TCGraphicsFrame* frame = nullptr;
  rOpenGLPanel* panel = nullptr;
  TFormWEX* teach = nullptr;
};

TEST_F(TeachSession, BindAddDragJogMoveTouchUpSwitchAndBillboards) {
  // Shown for the first time, the window binds the only robot and gives it
  // a program named after it.
  QWidget* form = window->OpenToolForm("FormWEX");
  teach = qobject_cast<TFormWEX*>(form);
  ASSERT_NE(teach, nullptr);
  window->DockToolForm(teach);
  ASSERT_TRUE(QTest::qWaitFor([&] { return teach->isVisible(); }, 10000));
  ASSERT_EQ(teach->GetExecutor(), executor);
  ASSERT_NE(executor->GetProgram(), nullptr);
  EXPECT_STREQ(rString(executor->GetProgram()->programName).c_str(), "Robot6_Program");
  EXPECT_TRUE(manager->IsWorldModified());
  ASSERT_NE(teach->GetRoutine(), nullptr);
  ASSERT_EQ(teach->Billboards()->GetCount(), 1);
  Shot("1-bound");
  int orange = 0;
  SessionCentreOf(panel->grabFramebuffer(), kSessionActiveTile, orange);
  EXPECT_GT(orange, 50) << "the bound program's billboard is not in the view";

  // PTP at the robot's pose, a jog, LIN at the new pose, a delay; grasp
  // needs a gripper, which this robot has not.
  rWexRoutine* routine = teach->GetRoutine();
  Trigger("wexStatementAddPtp");
  const double atFirst = J1();
  ASSERT_TRUE(JogByDragging(90));
  const double atSecond = J1();
  Trigger("wexStatementAddLinear");
  EXPECT_FALSE(teach->Action("wexStatementAddGrasp")->isEnabled());
  Trigger("wexStatementAddDelay");
  ASSERT_EQ(routine->GetStatementCount(), 3);
  Shot("2-added");

  // The delay dragged onto the first cell goes to the front.
  rWexStatement* delay = routine->GetStatement(2);
  rWexStatementGrid* grid = teach->Grid();
  const QPoint from = grid->CellRect(2, 0).center(), to = grid->CellRect(0, 0).center();
  QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, from);
  for (int step = 1; step <= 5; ++step)
    QTest::mouseMove(grid->viewport(), from + (to - from) * step / 5, 20);
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, to, 20);
  EXPECT_TRUE(QTest::qWaitFor([&] { return routine->GetStatement(0) == delay; }, 5000));
  Shot("3-dragged");

  // A click on the PTP (now second) moves the robot back to its target.
  ClickCell(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::fabs(J1() - atFirst) < 0.5; }, 5000))
      << J1() << " against " << atFirst;
  Shot("4-moved");

  // Jogged away, touch-up takes the new pose into the PTP; jogged once
  // more, a click on it brings the robot to the touched-up pose.
  ASSERT_TRUE(JogByDragging(-90));
  const double touched = J1();
  EXPECT_GT(std::fabs(touched - atFirst), 5.0);
  auto* reteach = teach->findChild<QToolButton*>("SpeedButtonReteach");
  ASSERT_NE(reteach, nullptr);
  ASSERT_EQ(teach->Grid()->GetStatement(), routine->GetStatement(1));
  QTest::mouseClick(reteach, Qt::LeftButton);
  ASSERT_TRUE(JogByDragging(90));
  ClickCell(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::fabs(J1() - touched) < 0.5; }, 5000))
      << J1() << " against " << touched;
  Shot("5-touched-up");

  // LIN (third) becomes PTP: the picture of its cell changes.
  ClickCell(2);
  auto* interpolator = teach->findChild<QComboBox*>("ComboBoxInterpolator");
  ASSERT_NE(interpolator, nullptr);
  EXPECT_EQ(interpolator->currentText(), "LIN");
  const QImage before = grid->viewport()->grab().toImage();
  const int linear = rWexStatementGrid::GetStatementType(routine->GetStatement(2));
  // As a user does it: the key above takes the item above ("PTP").
  interpolator->setFocus();
  QTest::keyClick(interpolator, Qt::Key_Up);
  EXPECT_EQ(interpolator->currentText(), "PTP");
  EXPECT_NE(rWexStatementGrid::GetStatementType(routine->GetStatement(2)), linear);
  const QRect cell = grid->CellRect(2, 0);
  EXPECT_NE(grid->viewport()->grab().toImage().copy(cell), before.copy(cell));
  Shot("6-switched");
  EXPECT_NE(atSecond, atFirst);

  // The billboard, at the centre of the robot's own geometry: a click on
  // the bound program's square (program level) unbinds it, the next binds
  // it again, and the next unbinds it once more. Its picture follows.
  rDsgGroup* billboard = teach->Billboards()->GetBillboard(0);
  ASSERT_NE(billboard, nullptr);
  double bx = 0, by = 0;
  ASSERT_TRUE(frame->GetWindowData().WorldToWindow(billboard->GetTransforms()->GetWorldMatrix().GetP(), bx, by));
  const QPoint square{int(bx), int(by)};
  const QRect around(square - QPoint(30, 30), QSize(61, 61));
  auto tileShows = [&](const QColor& tile) {
    if (!zsapptest::WaitForFrame(panel)) return false;
    int count = 0;
    SessionCentreOf(panel->grabFramebuffer().copy(around), tile, count);
    return count > 20;
  };
  EXPECT_TRUE(tileShows(kSessionActiveTile));
  ASSERT_EQ(teach->GetSelectionLevel(), 1);
  const struct {
    const char* stage;
    bool bound;
  } clicks[] = {{"7-billboard-unbound", false}, {"8-billboard-bound", true}, {"9-billboard-unbound", false}};
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.stage);
    // Well apart, so that two clicks are no double click.
    QTest::mouseClick(panel, Qt::LeftButton, {}, square, 600);
    EXPECT_TRUE(QTest::qWaitFor([&] { return (teach->GetExecutor() == executor) == c.bound; }, 5000));
    EXPECT_TRUE(tileShows(c.bound ? kSessionActiveTile : kSessionNormalTile));
    Shot(c.stage);
  }
  manager->Abort(true);
}


// Unbound, the window shows its greyed controls where they were, with no
// line of its own above them (its program panel stays hidden); a click on
// the billboard binds again and nothing moves. The statement grid has no
// key of its own: Delete there leaves the statements (the statement bar's
// Delete deletes one). Screenshots: "teachsession-10-unbound",
// "teachsession-11-delete-key".
TEST_F(TeachSession, UnboundTheControlsStayInPlaceAndTheGridHasNoDeleteKey) {
  teach = qobject_cast<TFormWEX*>(window->OpenToolForm("FormWEX"));
  ASSERT_NE(teach, nullptr);
  window->DockToolForm(teach);
  ASSERT_TRUE(QTest::qWaitFor([&] { return teach->isVisible(); }, 10000));
  ASSERT_EQ(teach->GetExecutor(), executor);
  auto* jog = teach->findChild<QWidget*>("PanelJog");
  auto* program = teach->findChild<QWidget*>("PanelProgram");
  ASSERT_NE(jog, nullptr);
  ASSERT_NE(program, nullptr);
  QApplication::processEvents();  // the layout as shown
  const QPoint boundAt = jog->mapTo(teach, QPoint(0, 0));
  EXPECT_TRUE(program->isHidden());

  // A click on the bound program's billboard lets the robot go.
  rDsgGroup* billboard = teach->Billboards()->GetBillboard(0);
  ASSERT_NE(billboard, nullptr);
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  double bx = 0, by = 0;
  ASSERT_TRUE(frame->GetWindowData().WorldToWindow(billboard->GetTransforms()->GetWorldMatrix().GetP(), bx, by));
  const QPoint square{int(bx), int(by)};
  QTest::mouseClick(panel, Qt::LeftButton, {}, square);
  ASSERT_TRUE(QTest::qWaitFor([&] { return teach->GetExecutor() == nullptr; }, 5000));
  EXPECT_FALSE(teach->Action("wexStatementAddPtp")->isEnabled());
  // Nothing of the window's own comes in above the jog bar.
  QApplication::processEvents();
  EXPECT_TRUE(program->isHidden());
  EXPECT_EQ(jog->mapTo(teach, QPoint(0, 0)), boundAt) << "the jog bar moved when the robot was let go";
  for (QLabel* label : teach->findChildren<QLabel*>())
    if (label->isVisibleTo(teach)) {
      EXPECT_GE(label->mapTo(teach, QPoint(0, 0)).y(), boundAt.y()) << label->objectName().toStdString();
    }
  Shot("10-unbound");

  QTest::mouseClick(panel, Qt::LeftButton, {}, square, 600);
  ASSERT_TRUE(QTest::qWaitFor([&] { return teach->GetExecutor() == executor; }, 5000));
  QApplication::processEvents();
  EXPECT_EQ(jog->mapTo(teach, QPoint(0, 0)), boundAt);

  rWexRoutine* routine = teach->GetRoutine();
  ASSERT_NE(routine, nullptr);
  Trigger("wexStatementAddPtp");
  Trigger("wexStatementAddDelay");
  Trigger("wexStatementAddHalt");
  ASSERT_EQ(routine->GetStatementCount(), 3);
  rWexStatement* first = routine->GetStatement(0);
  rWexStatement* last = routine->GetStatement(2);
  // Keys go to the active window's focus.
  ASSERT_TRUE(zsapptest::WaitWhileActive(*window, [] { return true; }));
  ClickCell(1);
  rWexStatementGrid* grid = teach->Grid();
  ASSERT_EQ(grid->GetStatement(), routine->GetStatement(1));
  ASSERT_TRUE(zsapptest::WaitWhileActive(*window, [&] { return grid->hasFocus(); }))
      << "the click leaves the grid without focus";
  QTest::keyClick(grid, Qt::Key_Delete);
  QApplication::processEvents();
  ASSERT_EQ(teach->GetRoutine(), routine);
  ASSERT_EQ(routine->GetStatementCount(), 3);
  EXPECT_EQ(routine->GetStatement(0), first);
  EXPECT_EQ(routine->GetStatement(2), last);
  Shot("11-delete-key");
  manager->Abort(true);
}

}  // namespace
