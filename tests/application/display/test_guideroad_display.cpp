// Keys and clicks on the road of the user guide's "Your first cell" that
// go past what the road itself asks, in the real main window on a real
// display, driven only through the program's own windows (catalogue drags
// to screen points of the view, tool buttons, typed fields, keys where the
// keyboard is) and ended with File > Exit:
//
// - Ctrl+Z with the keyboard still in the translate bar after a typed
//   value: the move is taken back, and the bar and the handle show where
//   the component went back to;
// - the Delete key on the teach window's statement grid, which deletes
//   nothing, and the statement bar's Delete, for every kind of statement
//   the guide teaches;
// - a click on empty floor with the teach window in front keeps the bound
//   program;
// - Delete of a dropped component leaves no outline on the others;
// - a click on empty floor after a save, or after the view's popup menu
//   was closed with Escape, leaves no outline on what was selected;
// - a plain click after Shift+Ctrl clicks selects without an error.
// Screenshots: "guideroad-<stage>".
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QString>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/rdialog.h"
#include "scene/rdsgnode.h"
#include "service/rapplicationdata.h"
#include "service/rdragcommands.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexstatement.h"
#include "startercell.h"
#include "teach/rwexbillboards.h"
#include "teach/rwexstatementgrid.h"
#include "teach/unitwex.h"
#include "toolwindows/unitdynabar.h"

namespace {

class GuideRoad : public zsapptest::StarterCellFixture {
 protected:
  // Trans on the main tool bar: the translate bar shows.
  void StartTranslate() {
    auto* trans = w->findChild<QToolButton*>("ButtonTranslate");
    ASSERT_NE(trans, nullptr);
    ASSERT_TRUE(trans->isEnabled());
    QTest::mouseClick(trans, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return BarField("TransX") && BarField("TransX")->isVisible(); }, 5000));
  }
  // The number a bar field shows.
  double BarValue(const char* field) { return BarField(field) ? BarField(field)->text().toDouble() : -1e300; }
  // Where the translate handle stands (it is drawn at the dragged frame).
  rVector HandleAt() {
    auto* translate = dynamic_cast<rTranslateCommand*>(manager->ResolveCommand("simTranslate"));
    return translate ? translate->GetWorldPosition() : rVector(-1e300);
  }
  TFormWEX* Teach() { return w->findChild<TFormWEX*>("FormWEX"); }
  // The robot dropped in the middle of the view and the gripper dropped
  // over its flange, where it connects.
  rSimResource* RobotWithGripper() {
    rSimResource* robot = DropAt("Six-Axis Robot", QPoint(panel->width() / 2, panel->height() / 2));
    if (!robot) return nullptr;
    EndPlacing();
    World()->UpdateGraph(false);
    rSimResource* gripper = DropAt("Gripper", Screen(SectionAt(Section(robot, "ToolFlange"))));
    EXPECT_TRUE(gripper && Section(gripper, "ToRobot")->GetConnectedSection() == Section(robot, "ToolFlange"))
        << "the gripper is not on the flange";
    EndPlacing();
    return robot;
  }
  // The teach window in front, bound to the robot's program (its sign in
  // the view clicked unless the window bound it as it showed).
  void BindRobotProgram(rSimResource* robot) {
    ClickTab("Teach");
    TFormWEX* teach = Teach();
    ASSERT_NE(teach, nullptr);
    auto* program = dynamic_cast<rWexExecutor*>(robot->FindFunctionality("Program"));
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return teach->Billboards() && teach->Billboards()->IndexOf(program) >= 0; }, 5000));
    // The window binds the only robot of the world as it shows: a click
    // on the sign then would let it go.
    if (teach->GetExecutor() != program) {
      ASSERT_NO_FATAL_FAILURE(ClickSign(program));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return teach->GetExecutor() == program; }, 5000)) << "the program is not bound";
  }
  void ClickSign(rWexExecutor* program) {
    rDsgGroup* sign = Teach()->Billboards()->GetBillboard(Teach()->Billboards()->IndexOf(program));
    ASSERT_NE(sign, nullptr);
    w->RequestRender(false);
    ASSERT_TRUE(zsapptest::WaitForFrame(panel));
    World()->UpdateGraph(false);
    QTest::mouseClick(panel, Qt::LeftButton, {}, Screen(sign->GetTransforms()->GetWorldMatrix().GetP()), 600);
  }
  // The button of a statement action on the teach window's strip, clicked.
  void ClickStatement(const char* action) {
    TFormWEX* teach = Teach();
    auto* strip = teach ? teach->findChild<QWidget*>("ToolBar2") : nullptr;
    QAction* wanted = teach ? teach->Action(action) : nullptr;
    ASSERT_TRUE(strip && wanted) << action;
    for (QToolButton* button : strip->findChildren<QToolButton*>())
      if (button->defaultAction() == wanted && button->isVisible()) {
        ASSERT_TRUE(button->isEnabled()) << action;
        QTest::mouseClick(button, Qt::LeftButton);
        return;
      }
    ADD_FAILURE() << "no button shows " << action;
  }
  // A click on the statement's cell of the grid.
  void ClickCell(rWexStatement* statement) {
    rWexStatementGrid* grid = Teach()->Grid();
    const int index = grid->IndexOfStatement(statement);
    ASSERT_GE(index, 0);
    const QRect cell = grid->CellRect(index % grid->ColumnCount(), index / grid->ColumnCount());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center(), 600);
  }
  // File > Exit; the program asks to save the layout, answered No.
  // A key pressed where the keyboard is, with the window active (as a
  // user's keys arrive: window shortcuts need the active window).
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    ASSERT_TRUE(zsapptest::WaitWhileActive(*w, [&] { return Keyboard() != nullptr; }));
    QTest::keyClick(Keyboard(), key, modifiers);
  }
  void ExitWithoutSaving() {
    QAction* exit = zsapptest::MenuBarItem(*w, {"File", "Exit"});
    ASSERT_NE(exit, nullptr);
    dLogDialog::Default().ClearLog();
    dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerNo);
    exit->trigger();
    EXPECT_EQ(dLogDialog::Default().Log().size(), 1u) << "File > Exit did not ask to save the changed layout";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 5000)) << "the window stayed after No";
  }
  static double Apart(const rVector& a, const rVector& b) { return (a - b).Length(); }

  // Whether the display node lies at or below top.
  static bool Below(rDsgNode* node, rDsgNode* top) {
    for (; node; node = node->parent)
      if (node == top) return true;
    return false;
  }
  // The component the pick ray through the view point meets first; null
  // when it meets none (the floor, the sky).
  rSimNode* ComponentAt(QPoint p) {
    r3dWindowData& wd = w->GetGraphicsFrame()->GetWindowData();
    if (!wd.UpdateRay(p.x(), p.y(), r3dWindowData::UpdateRayOnly | r3dWindowData::PickFirstHit) || !wd.GetFirstHit())
      return nullptr;
    for (rSimNode* c : AllComponents())
      if (Below(wd.GetFirstHit()->element, c->Visualization())) return c;
    return nullptr;
  }
  // A view point on the component, nearest its origin's point.
  QPoint PointOn(rSimNode* component) {
    // As drawn: a paint may fit the camera to what the world holds now.
    w->RequestRender(false);
    EXPECT_TRUE(zsapptest::WaitForFrame(panel));
    World()->UpdateGraph(false);
    const QPoint centre = Screen(At(component));
    for (int r = 0; r < 300; r += 3)
      for (int dy = -r; dy <= r; dy += 3)
        for (int dx = -r; dx <= r; dx += 3) {
          if (std::max(std::abs(dx), std::abs(dy)) != r) continue;
          const QPoint p = centre + QPoint(dx, dy);
          if (panel->rect().adjusted(5, 5, -5, -5).contains(p) && ComponentAt(p) == component) return p;
        }
    ADD_FAILURE() << "no point of the view shows " << component->GetName();
    return centre;
  }
  // A view point low in the view where no component is: empty floor.
  QPoint EmptyFloor() {
    w->RequestRender(false);
    EXPECT_TRUE(zsapptest::WaitForFrame(panel));
    World()->UpdateGraph(false);
    for (int y = panel->height() - 20; y > panel->height() / 2; y -= 10)
      for (int x = 20; x < panel->width() - 20; x += 10)
        if (!ComponentAt(QPoint(x, y))) return QPoint(x, y);
    ADD_FAILURE() << "no empty floor in the view";
    return QPoint(panel->width() / 2, panel->height() - 15);
  }
  // A click of the left button as a user makes it, apart from the last one
  // (no double click), with the modifiers held; then the view draws.
  void ClickView(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(panel, Qt::LeftButton, modifiers, at, 600);
    w->RequestRender(false);
    ASSERT_TRUE(zsapptest::WaitForFrame(panel));
    QCoreApplication::processEvents();
  }
  // The selection the status bar names.
  QString StatusSelection() {
    auto* label = w->findChild<QLabel*>("SelItemLabel");
    return label ? label->text() : QString();
  }
  rSimResourceSelection* Components() {
    return dynamic_cast<rSimResourceSelection*>(sim->FindSelection(rSimResourceSelection::ClassID));
  }
};

// Trans, a value typed into X and Enter, then Ctrl+Z with the keyboard
// still in the field: the table goes back, and the bar and the handle go
// back with it; a value typed into Y then moves the table along Y only (the
// X the bar shows is where the table stands). A second Ctrl+Z takes back
// the Y, a third does nothing more.
TEST_F(GuideRoad, CtrlZInTheTranslateBarTakesTheMoveBackAndTheBarFollows) {
  ASSERT_NO_FATAL_FAILURE(OpenStarterFolder());
  rSimResource* table = DropAt("Table", QPoint(panel->width() / 2, panel->height() / 2));
  ASSERT_NE(table, nullptr);
  World()->UpdateGraph(false);
  const rVector dropped = At(table);
  ASSERT_NO_FATAL_FAILURE(StartTranslate());
  // The value as a user types it: a number of a few decimals.
  const QString typedX = QString::number(dropped.x + 400, 'f', 2);
  ASSERT_NO_FATAL_FAILURE(Type(BarField("TransX"), typedX));
  World()->UpdateGraph(false);
  ASSERT_NEAR(At(table).x, typedX.toDouble(), 1e-6) << "the typed X did not move the table";
  ASSERT_EQ(Keyboard(), BarField("TransX")) << "Enter took the keyboard out of the field";

  ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_Z, Qt::ControlModifier));
  World()->UpdateGraph(false);
  EXPECT_LT(Apart(At(table), dropped), 1e-6) << "Ctrl+Z in the field did not take the move back";
  EXPECT_NEAR(BarValue("TransX"), dropped.x, 0.01) << "the bar shows the undone X";
  EXPECT_LT(Apart(HandleAt(), dropped), 1e-6) << "the handle stayed where the undone move put it";
  Shot("guideroad-undo-1-in-the-field");

  ASSERT_NO_FATAL_FAILURE(Type(BarField("TransY"), QString::number(dropped.y + 250)));
  World()->UpdateGraph(false);
  EXPECT_NEAR(At(table).x, dropped.x, 0.01) << "Enter in Y moved the table back to the undone X";
  EXPECT_NEAR(At(table).y, dropped.y + 250, 0.01);
  EXPECT_LT(Apart(HandleAt(), At(table)), 1e-6);

  ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_Z, Qt::ControlModifier));
  World()->UpdateGraph(false);
  EXPECT_LT(Apart(At(table), dropped), 0.01) << "the second Ctrl+Z did not take back the Y";
  EXPECT_NEAR(BarValue("TransY"), dropped.y, 0.01);
  ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_Z, Qt::ControlModifier));
  World()->UpdateGraph(false);
  EXPECT_LT(Apart(At(table), dropped), 0.01) << "Ctrl+Z with nothing left to undo moved the table";
  EXPECT_EQ(AllComponents().size(), 1u) << "Ctrl+Z took back the drop";
  EndPlacing();
  ASSERT_NO_FATAL_FAILURE(ExitWithoutSaving());
}

// The robot moved by a typed X and the move taken back with Ctrl+Z: every
// node of it, links and frames included, is back where it stood, not only
// the component's own node.
TEST_F(GuideRoad, CtrlZTakesBackATypedMoveOfTheWholeRobot) {
  ASSERT_NO_FATAL_FAILURE(OpenStarterFolder());
  rSimResource* robot = DropAt("Six-Axis Robot", QPoint(panel->width() / 2, panel->height() / 2));
  ASSERT_NE(robot, nullptr);
  EndPlacing();
  World()->UpdateGraph(false);
  std::vector<std::pair<rSimNode*, rVector>> nodes;
  std::function<void(rSimNode*)> collect = [&](rSimNode* n) {
    nodes.push_back({n, At(n)});
    for (rSimNode* c = n->GetFirstChild(); c; c = c->GetNextSibling()) collect(c);
  };
  collect(robot);
  ASSERT_GT(nodes.size(), 3u) << "the robot has links";
  const rVector dropped = At(robot);
  ASSERT_NO_FATAL_FAILURE(StartTranslate());
  ASSERT_NO_FATAL_FAILURE(Type(BarField("TransX"), QString::number(dropped.x + 700, 'f', 2)));
  World()->UpdateGraph(false);
  for (const auto& [node, before] : nodes)
    ASSERT_NEAR(At(node).x, before.x + 700, 0.01) << node->GetName() << " did not move with the robot";

  ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_Z, Qt::ControlModifier));
  // As the view draws it.
  w->RequestRender(false);
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  Shot("guideroad-undo-robot");
  for (const auto& [node, before] : nodes)
    EXPECT_LT(Apart(At(node), before), 1e-6) << node->GetName() << " stayed where the undone move put it";
  EndPlacing();
  ASSERT_NO_FATAL_FAILURE(ExitWithoutSaving());
}

// The guide's program taught (wait for input, points, grasp and release)
// with a delay and an output among them: each statement, whatever its
// kind, clicked in the grid stays when the Delete key is pressed where the
// keyboard is (the grid has no key of its own), and goes with the
// statement bar's Delete; the one before it becomes current.
TEST_F(GuideRoad, TheStatementBarsDeleteDeletesEveryKindOfStatementAndTheKeyNone) {
  ASSERT_NO_FATAL_FAILURE(OpenStarterFolder());
  rSimResource* robot = RobotWithGripper();
  ASSERT_NE(robot, nullptr);
  ASSERT_NO_FATAL_FAILURE(BindRobotProgram(robot));
  for (const char* action : {"wexStatementAddWaitBin", "wexStatementAddPtp", "wexStatementAddGrasp",
                             "wexStatementAddPtp", "wexStatementAddDelay", "wexStatementAddSetBin",
                             "wexStatementAddPtp", "wexStatementAddRelease"})
    ASSERT_NO_FATAL_FAILURE(ClickStatement(action));
  rWexRoutine* routine = Teach()->GetRoutine();
  ASSERT_NE(routine, nullptr);
  ASSERT_EQ(routine->GetStatementCount(), 8);
  rWexStatementGrid* grid = Teach()->Grid();
  // Deleted in this order: P2, the delay, P3, the output, P1, grasp, the
  // wait, the release (by index in the routine as it stands then).
  const struct {
    int index;
    const char* kind;
  } steps[] = {{3, "P2"}, {3, "delay"}, {4, "P3"}, {3, "output"}, {1, "P1"}, {1, "grasp"}, {0, "wait"}, {0, "release"}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.kind);
    rWexStatement* doomed = routine->GetStatement(s.index);
    ASSERT_NE(doomed, nullptr);
    const int count = routine->GetStatementCount();
    rWexStatement* before = s.index > 0 ? routine->GetStatement(s.index - 1) : nullptr;
    ASSERT_NO_FATAL_FAILURE(ClickCell(doomed));
    ASSERT_EQ(grid->GetStatement(), doomed);
    ASSERT_NE(Keyboard(), nullptr);
    ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_Delete));
    QApplication::processEvents();
    ASSERT_EQ(routine->GetStatementCount(), count) << "the Delete key deleted the statement";
    ASSERT_NO_FATAL_FAILURE(ClickStatement("wexStatementDelete"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return routine->GetStatementCount() == count - 1; }, 2000))
        << "the statement bar's Delete left the statement";
    EXPECT_EQ(routine->GetIndex(doomed), -1);
    if (before) {
      EXPECT_EQ(grid->GetStatement(), before);
    }
  }
  EXPECT_EQ(AllComponents().size(), 2u) << "a Delete meant for a statement deleted a component";
  Shot("guideroad-delete-statements");
  ASSERT_NO_FATAL_FAILURE(ExitWithoutSaving());
}

// With the teach window in front and the robot's program bound, clicks on
// empty floor and on empty sky bind nothing else and keep the program; a
// click on the program's sign still lets it go.
TEST_F(GuideRoad, AClickOnNothingKeepsTheBoundProgram) {
  ASSERT_NO_FATAL_FAILURE(OpenStarterFolder());
  rSimResource* robot = DropAt("Six-Axis Robot", QPoint(panel->width() / 2, panel->height() / 2));
  ASSERT_NE(robot, nullptr);
  EndPlacing();
  ASSERT_NO_FATAL_FAILURE(BindRobotProgram(robot));
  auto* program = dynamic_cast<rWexExecutor*>(robot->FindFunctionality("Program"));
  for (const QPoint nothing : {QPoint(panel->width() / 2, panel->height() - 15), QPoint(15, 15)}) {
    SCOPED_TRACE(nothing.y());
    QTest::mouseClick(panel, Qt::LeftButton, {}, nothing, 600);
    w->RequestRender(false);
    ASSERT_TRUE(zsapptest::WaitForFrame(panel));
    QCoreApplication::processEvents();
    EXPECT_EQ(Teach()->GetExecutor(), program) << "a click on nothing let the program go";
  }
  Shot("guideroad-click-on-nothing");
  ASSERT_NO_FATAL_FAILURE(ClickSign(program));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Teach()->GetExecutor() == nullptr; }, 5000))
      << "the sign no longer lets the program go";
  ASSERT_NO_FATAL_FAILURE(ExitWithoutSaving());
}


// The number of the view's pixels in the colour selected components are
// outlined in (a light yellow: full red and green, half blue).
long Outlined(const QImage& picture) {
  long yellow = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb c = picture.pixel(x, y);
      if (qRed(c) > 235 && qGreen(c) > 235 && qBlue(c) > 100 && qBlue(c) < 160) ++yellow;
    }
  return yellow;
}

// A table and a conveyor dropped, then a second table dropped and taken
// back with Delete in the view: nothing is selected, nothing is drawn
// outlined (the view shows no yellow) and no element keeps a selection or
// indication mark. The same for a gripper dropped onto a robot's flange.
TEST_F(GuideRoad, DeleteAfterADropLeavesNoOutlines) {
  ASSERT_NO_FATAL_FAILURE(OpenStarterFolder());
  rSimResource* table = DropAt("Table", QPoint(panel->width() / 3, panel->height() / 2));
  ASSERT_NE(table, nullptr);
  EndPlacing();
  rSimResource* conveyor = DropAt("Conveyor", QPoint(panel->width() * 2 / 3, panel->height() / 2));
  ASSERT_NE(conveyor, nullptr);
  EndPlacing();
  ASSERT_NO_FATAL_FAILURE(Fill());
  rSimResource* second = DropAt("Table", QPoint(panel->width() / 2, panel->height() * 3 / 4));
  ASSERT_NE(second, nullptr);
  Shot("guideroad-outline-1-dropped");
  ASSERT_GT(Outlined(panel->grabFramebuffer()), 200) << "the dropped table is not drawn outlined";
  ASSERT_EQ(Keyboard(), panel);
  ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_Delete));
  ASSERT_TRUE(QTest::qWaitFor([&] { return AllComponents().size() == 2; }, 5000)) << "Delete left the table";
  EndPlacing();
  w->RequestRender(false);
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  const QImage picture = panel->grabFramebuffer();
  const QString path = zsapptest::SaveScreenshot(picture, "guideroad-outline-2-deleted");
  EXPECT_EQ(Outlined(picture), 0) << "components are drawn outlined after Delete: " << path.toStdString();
  for (rSimNode* left : AllComponents())
    EXPECT_EQ(zsapptest::MarkedElements(left->Visualization()), "") << left->GetName() << " keeps a mark after Delete";

  // A gripper dropped onto the robot's flange, where it connects, and
  // taken back with Delete: the robot shows no mark either.
  rSimResource* robot = DropAt("Six-Axis Robot", QPoint(panel->width() / 2, panel->height() / 3));
  ASSERT_NE(robot, nullptr);
  EndPlacing();
  World()->UpdateGraph(false);
  rSimResource* gripper = DropAt("Gripper", Screen(SectionAt(Section(robot, "ToolFlange"))));
  ASSERT_NE(gripper, nullptr);
  ASSERT_EQ(Section(gripper, "ToRobot")->GetConnectedSection(), Section(robot, "ToolFlange"));
  ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_Delete));
  ASSERT_TRUE(QTest::qWaitFor([&] { return AllComponents().size() == 3; }, 5000)) << "Delete left the gripper";
  EndPlacing();
  w->RequestRender(false);
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  const QImage withRobot = panel->grabFramebuffer();
  const QString robotPath = zsapptest::SaveScreenshot(withRobot, "guideroad-outline-3-gripper-deleted");
  EXPECT_EQ(Outlined(withRobot), 0) << "components are drawn outlined after Delete: " << robotPath.toStdString();
  for (rSimNode* left : AllComponents())
    EXPECT_EQ(zsapptest::MarkedElements(left->Visualization()), "") << left->GetName() << " keeps a mark after Delete";
  ASSERT_NO_FATAL_FAILURE(ExitWithoutSaving());
}

// A table dropped and placed (Escape), the layout saved with Ctrl+S into a
// file typed into the save dialog (the credits answered OK), then a click
// on empty floor: nothing is selected, the status bar names nothing, and
// the table is drawn without its outline and keeps no mark.
TEST_F(GuideRoad, AClickOnEmptyFloorAfterASaveLeavesNoOutline) {
  ASSERT_NO_FATAL_FAILURE(OpenStarterFolder());
  rSimResource* table = DropAt("Table", QPoint(panel->width() / 3, panel->height() / 2));
  ASSERT_NE(table, nullptr);
  EndPlacing();
  const QString file = QString::fromStdString((tmp.Path() / "road.nwm").string());
  bool asked = false;
  auto* timer = new QTimer(w.get());
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    timer->stop();
    asked = true;
    zsapptest::TypeIntoFileDialog(*dialog, file);
  });
  timer->start(20);
  ASSERT_NO_FATAL_FAILURE(Press(Qt::Key_S, Qt::ControlModifier));
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(file.toStdString()); }, 30000))
      << "Ctrl+S saved nothing (asked: " << asked << ")";
  timer->stop();
  Shot("guideroad-save-1-saved");

  ASSERT_NO_FATAL_FAILURE(ClickView(EmptyFloor()));
  const QImage picture = panel->grabFramebuffer();
  const QString path = zsapptest::SaveScreenshot(picture, "guideroad-save-2-floor-clicked");
  Shot("guideroad-save-3-window");
  EXPECT_EQ(Components()->Count(), 0);
  EXPECT_FALSE(StatusSelection().contains("Table")) << StatusSelection().toStdString();
  EXPECT_EQ(Outlined(picture), 0) << "the table is drawn outlined: " << path.toStdString();
  EXPECT_EQ(zsapptest::MarkedElements(table->Visualization()), "") << "the table keeps a mark";
}

// The table clicked, the view's popup menu opened with a right click on it
// and closed with Escape, then a click on empty floor: nothing is selected
// and the table is drawn without its outline.
TEST_F(GuideRoad, AClickOnEmptyFloorAfterThePopupMenuClosedWithEscapeLeavesNoOutline) {
  ASSERT_NO_FATAL_FAILURE(OpenStarterFolder());
  rSimResource* table = DropAt("Table", QPoint(panel->width() / 3, panel->height() / 2));
  ASSERT_NE(table, nullptr);
  EndPlacing();
  const QPoint onTable = PointOn(table);
  ASSERT_NO_FATAL_FAILURE(ClickView(EmptyFloor()));
  ASSERT_NO_FATAL_FAILURE(ClickView(onTable));
  Shot("guideroad-popup-0-selected");
  ASSERT_EQ(Components()->Count(), 1);
  ASSERT_EQ(Components()->GetNode(0), table);

  auto* menu = w->findChild<QMenu*>("popViews");
  ASSERT_NE(menu, nullptr);
  QTest::mouseClick(panel, Qt::RightButton, {}, onTable, 600);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000)) << "the right click opened no popup menu";
  zsapptest::ScreenshotWith(w.get(), menu, "guideroad-popup-1-open");
  QTest::keyClick(menu, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 5000)) << "Escape left the popup menu open";

  ASSERT_NO_FATAL_FAILURE(ClickView(EmptyFloor()));
  const QImage picture = panel->grabFramebuffer();
  const QString path = zsapptest::SaveScreenshot(picture, "guideroad-popup-2-floor-clicked");
  EXPECT_EQ(Components()->Count(), 0);
  EXPECT_FALSE(StatusSelection().contains("Table")) << StatusSelection().toStdString();
  EXPECT_EQ(Outlined(picture), 0) << "the table is drawn outlined: " << path.toStdString();
  EXPECT_EQ(zsapptest::MarkedElements(table->Visualization()), "") << "the table keeps a mark";
  ASSERT_NO_FATAL_FAILURE(ExitWithoutSaving());
}

// Two components selected with Shift+Ctrl clicks in the view, then a plain
// click on one of them: it alone is selected, and no error says a command
// is already running.
TEST_F(GuideRoad, APlainClickAfterShiftCtrlClicksSelectsWithoutAnError) {
  ASSERT_NO_FATAL_FAILURE(OpenStarterFolder());
  rSimResource* table = DropAt("Table", QPoint(panel->width() / 3, panel->height() / 2));
  ASSERT_NE(table, nullptr);
  EndPlacing();
  rSimResource* conveyor = DropAt("Conveyor", QPoint(panel->width() * 2 / 3, panel->height() / 2));
  ASSERT_NE(conveyor, nullptr);
  EndPlacing();
  ASSERT_NO_FATAL_FAILURE(Fill());
  std::vector<QString> errors;
  QObject::connect(w->GetCommandManager(), &rCommander::OnError, w.get(),
                   [&] { errors.push_back(QString::fromUtf8(w->GetCommandManager()->Error().c_str())); });
  const QPoint onTable = PointOn(table);
  const QPoint onConveyor = PointOn(conveyor);
  ASSERT_NO_FATAL_FAILURE(ClickView(EmptyFloor()));
  ASSERT_EQ(Components()->Count(), 0);
  dLogDialog::Default().ClearLog();

  ASSERT_NO_FATAL_FAILURE(ClickView(onTable, Qt::ShiftModifier | Qt::ControlModifier));
  ASSERT_NO_FATAL_FAILURE(ClickView(onConveyor, Qt::ShiftModifier | Qt::ControlModifier));
  EXPECT_EQ(Components()->Count(), 2);
  Shot("guideroad-multiselect-1-two");

  ASSERT_NO_FATAL_FAILURE(ClickView(onTable));
  Shot("guideroad-multiselect-2-plain-click");
  std::string said;
  for (const QString& e : errors) said += e.toStdString() + "\n";
  for (const auto& box : dLogDialog::Default().Log()) said += std::string(box.text.c_str()) + "\n";
  EXPECT_EQ(said, "") << "an error after the plain click";
  ASSERT_EQ(Components()->Count(), 1);
  EXPECT_EQ(Components()->GetNode(0), table);
  ASSERT_NO_FATAL_FAILURE(ExitWithoutSaving());
}

}  // namespace
