// The first cell a new user builds from the starter catalogue, in the real
// main window on a real display, driven only through the program's own
// windows: entries dragged from the catalogue to screen points of the 3D
// view, clicks on tool bar, strip and teach window buttons, values typed
// into the translate bar and the teach window's fields, the run button.
// Helpers only look (screen points of world points, interface sections).
//
// Besides the whole road of the user guide's "Your first cell", the parts
// of it on their own: a drop over a component's interface connects there;
// Connect Abstract Interface says what it connected and draws the relation
// over everything; typed tool turns beyond ±90 and out of reach; the teach
// point's rows under Jog Joints; the parameter window's first showing.
// Screenshots: "firstcell-<n>-<stage>", "firstcell-drop-<n>", "firstcell-param",
// "firstcell-relation-<n>", "firstcell-turn-<n>", "firstcell-joints".
#include <QAction>
#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QString>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "commands/rcommander.h"
#include "editors/rmaterialpicker.h"
#include "editors/rpropertypanel.h"
#include "editors/rpropertytabcontrol.h"
#include "foundation/rdialog.h"
#include "editors/rvariableedit.h"
#include "scene/rbound.h"
#include "scene/rdsgnode.h"
#include "service/rcommand.h"
#include "simulation/commands/rsimconnectabstractinterface.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/interface/rplugplaycommand.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexroutine.h"
#include "startercell.h"
#include "teach/rwexbillboards.h"
#include "teach/unitwex.h"
#include "toolwindows/unitdynabar.h"
#include "toolwindows/unitproperties.h"
#include "nex/unitnex.h"
#include "nextestsupport.h"
#include "simulation/nex/rnex1connection.h"

namespace {

class FirstCell : public zsapptest::StarterCellFixture {
 protected:
  // Trans on the main tool bar, X, Y and Z typed into the translate bar,
  // Escape: the selected component stands there.
  void TypePosition(double x, double y, double z) {
    auto* trans = w->findChild<QToolButton*>("ButtonTranslate");
    ASSERT_NE(trans, nullptr);
    ASSERT_TRUE(trans->isEnabled());
    QTest::mouseClick(trans, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return BarField("TransX") && BarField("TransX")->isVisible(); }, 5000));
    ASSERT_NO_FATAL_FAILURE(Type(BarField("TransX"), QString::number(x)));
    ASSERT_NO_FATAL_FAILURE(Type(BarField("TransY"), QString::number(y)));
    ASSERT_NO_FATAL_FAILURE(Type(BarField("TransZ"), QString::number(z)));
    EndPlacing();
  }
  // Zoom drags (Shift and the left button) until the floor from a to b is
  // in view.
  void ZoomOutUntil(const rVector& a, const rVector& b) {
    int drag = 40;
    auto inView = [&](const rVector& p) { return panel->rect().adjusted(20, 20, -20, -20).contains(Screen(p)); };
    for (int tries = 0; tries < 40 && !(inView(a) && inView(b)); ++tries) {
      r3dWindowData& view = w->GetGraphicsFrame()->GetWindowData();
      const double distance = view.GetDistance();
      zsapptest::ZoomDrag(panel, drag);
      view.UpdateCamera();
      if (view.GetDistance() < distance) drag = -drag;
    }
    EXPECT_TRUE(inView(a) && inView(b)) << "the zoom drags did not take the view back";
  }
  // A point of the view where the component is in front, by plug-and-play's
  // own pick (which answers the outermost component under the cursor).
  QPoint PointOn(rSimNode* component) {
    auto* plug = dynamic_cast<rPlugPlayCommand*>(manager->ResolveCommand("simPlugPlay"));
    r3dWindowData& wd = w->GetGraphicsFrame()->GetWindowData();
    for (int y = 10; plug && y < panel->height(); y += 8)
      for (int x = 10; x < panel->width(); x += 8) {
        wd.UpdateCursor(x, y);
        rSimNode* picked = plug->PickResource(&wd);
        if (picked && (picked == component || picked->GetResource() == component)) return QPoint(x, y);
      }
    ADD_FAILURE() << component->GetName() << " is nowhere in the view";
    return QPoint(-1, -1);
  }
  // The share of near-white pixels of the view on the way from a to b.
  double WhiteOnTheWay(const QPoint& a, const QPoint& b) {
    EXPECT_TRUE(zsapptest::WaitForFrame(panel));
    const QImage picture = panel->grabFramebuffer();
    int white = 0, all = 0;
    for (int i = 5; i <= 95; i += 5) {
      const QPoint p = a + (b - a) * i / 100;
      if (!picture.rect().contains(p)) continue;
      ++all;
      // A one-pixel neighbourhood: the line may pass half a pixel aside.
      bool hit = false;
      for (int dy = -1; dy <= 1 && !hit; ++dy)
        for (int dx = -1; dx <= 1 && !hit; ++dx) {
          const QRgb c = picture.pixel(picture.rect().contains(p + QPoint(dx, dy)) ? p + QPoint(dx, dy) : p);
          hit = qRed(c) > 235 && qGreen(c) > 235 && qBlue(c) > 235;
        }
      if (hit) ++white;
    }
    return all ? double(white) / all : 0.0;
  }
  // The world points of the relation line's ends: the bounding box centres
  // of the two components.
  static rVector BoundCentre(rSimNode* n) {
    return n->Transform()->GetWorldMatrix().Transform(n->GetBound()->GetCenter());
  }
  // A drag in the view with the left button, in steps of a few pixels as a
  // hand moves.
  void DragInView(QPoint from, QPoint by) {
    QTest::mousePress(panel, Qt::LeftButton, {}, from);
    const int steps = std::max(4, int(std::hypot(by.x(), by.y()) / 8));
    for (int i = 1; i <= steps; ++i) QTest::mouseMove(panel, from + by * i / steps, 15);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, from + by, 15);
    EXPECT_TRUE(zsapptest::WaitForFrame(panel));
  }
  // Edit > Undo (greyed: nothing happens).
  void Undo() {
    QAction* undo = zsapptest::MenuBarItem(*w, {"Edit", "Undo"});
    ASSERT_NE(undo, nullptr);
    undo->trigger();
  }
  static double Apart(const rVector& a, const rVector& b) { return (a - b).Length(); }
  TFormWEX* Teach() { return w->findChild<TFormWEX*>("FormWEX"); }
  // The robot's program sign in the view, clicked: the teach window binds
  // that program.
  void BindRobotProgram(rSimResource* robot) {
    TFormWEX* teach = Teach();
    ASSERT_NE(teach, nullptr);
    auto* program = dynamic_cast<rWexExecutor*>(robot->FindFunctionality("Program"));
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return teach->Billboards() && teach->Billboards()->IndexOf(program) >= 0; }, 5000));
    ASSERT_NO_FATAL_FAILURE(ClickSign(teach->Billboards()->GetBillboard(teach->Billboards()->IndexOf(program))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return teach->GetExecutor() == program; }, 5000)) << "the program is not bound";
  }
  // A click on a sign in the view, once the view is drawn as it stands (a
  // tab switch that changes the width of the tool windows changes the
  // view's).
  void ClickSign(rDsgGroup* sign) {
    ASSERT_NE(sign, nullptr);
    w->RequestRender(false);
    ASSERT_TRUE(zsapptest::WaitForFrame(panel));
    World()->UpdateGraph(false);
    QTest::mouseClick(panel, Qt::LeftButton, {}, Screen(sign->GetTransforms()->GetWorldMatrix().GetP()), 600);
  }
  QToolButton* TeachButton(const char* name) {
    TFormWEX* teach = Teach();
    return teach ? teach->findChild<QToolButton*>(name) : nullptr;
  }
  // The button of a statement action on the teach window's strip.
  QWidget* StatementButton(const char* action) {
    TFormWEX* teach = Teach();
    auto* strip = teach ? teach->findChild<QWidget*>("ToolBar2") : nullptr;
    QAction* wanted = teach ? teach->Action(action) : nullptr;
    if (!strip || !wanted) return nullptr;
    for (QToolButton* button : strip->findChildren<QToolButton*>())
      if (button->defaultAction() == wanted && button->isVisible()) return button;
    return nullptr;
  }
  void ClickStatement(const char* action) {
    QWidget* button = StatementButton(action);
    ASSERT_NE(button, nullptr) << action;
    ASSERT_TRUE(button->isEnabled()) << action;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The row of the teach window's panel labelled label; null when none
  // shows.
  QLineEdit* PanelField(const char* label) {
    TFormWEX* teach = Teach();
    auto* panel = teach ? teach->findChild<rPropertyPanel*>("ParamPanel") : nullptr;
    for (int i = 0; panel && i < panel->EditorCount(); ++i)
      if (panel->EditorAt(i)->GetEditLabel() == rString(label) && !panel->EditorAt(i)->isHidden())
        return panel->EditorAt(i)->findChild<QLineEdit*>();
    return nullptr;
  }
  // Trn Tool, each field of the tool point typed in the order given (each a
  // move the robot makes at once), Escape. None is refused.
  void TypeToolPoint(const std::vector<std::pair<const char*, const char*>>& fields) {
    QToolButton* trn = TeachButton("rCommandToolButtonTrnTool");
    ASSERT_NE(trn, nullptr);
    ASSERT_TRUE(trn->isEnabled());
    QTest::mouseClick(trn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return BarField("TransX") && BarField("TransX")->isVisible(); }, 5000));
    for (const auto& [field, value] : fields) {
      ASSERT_NO_FATAL_FAILURE(Type(BarField(field), value));
      ASSERT_FALSE(Status().contains("cannot reach")) << field << " " << value << ": " << Status().toStdString();
    }
    EndPlacing();
  }
  // Rot Tool, B typed, Escape.
  void TypeToolTurnB(const char* value) {
    QToolButton* rot = TeachButton("rCommandToolButtonRotTool");
    ASSERT_NE(rot, nullptr);
    ASSERT_TRUE(rot->isEnabled());
    QTest::mouseClick(rot, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return BarField("RotB") && BarField("RotB")->isVisible(); }, 5000));
    ASSERT_NO_FATAL_FAILURE(Type(BarField("RotB"), value));
    ASSERT_FALSE(Status().contains("cannot reach")) << "B " << value << ": " << Status().toStdString();
    EndPlacing();
  }
  rSimRobotController* ControllerOf(rSimResource* robot) {
    return dynamic_cast<rSimRobotController*>(robot->FindFunctionality("Controller"));
  }
  std::vector<double> JointsOf(rSimResource* robot) {
    std::vector<double> joints;
    rSimRobotController* c = ControllerOf(robot);
    for (int j = 0; c && j < c->JointCount(); ++j) joints.push_back(c->GetJoint(j)->GetJointVar().GetValue());
    return joints;
  }
  // The robot and its gripper dropped as the guide says: the robot at the
  // world's origin, the gripper over its flange. dropped sees the robot as
  // it lands.
  void RobotWithGripper(rSimResource*& robot, rSimResource*& gripper,
                        const std::function<void(rSimResource*)>& dropped = {}) {
    ASSERT_NO_FATAL_FAILURE(OpenStarterFolder());
    robot = DropAt("Six-Axis Robot", QPoint(panel->width() / 2, panel->height() / 2));
    ASSERT_NE(robot, nullptr);
    if (dropped) {
      ASSERT_NO_FATAL_FAILURE(dropped(robot));
    }
    ASSERT_NO_FATAL_FAILURE(TypePosition(0, 0, 0));
    // The view stays where it was when the robot lands: View > Fill looks
    // at it.
    ASSERT_NO_FATAL_FAILURE(Fill());
    World()->UpdateGraph(false);
    QString label;
    gripper = DropAt("Gripper", Screen(SectionAt(Section(robot, "ToolFlange"))), &label);
    ASSERT_NE(gripper, nullptr);
    EXPECT_EQ(label.toStdString(), "ToolFlange of Robot6");
    EXPECT_EQ(Section(gripper, "ToRobot")->GetConnectedSection(), Section(robot, "ToolFlange"));
    EndPlacing();
  }
};

// A catalogue entry dropped onto the start or the end of a conveyor standing
// on the floor: while dragging, the view names the conveyor's interface
// under the pointer; the drop connects there (the feeder's outlet on the
// belt's start, the sink's entry on its end). An entry without an interface
// that fits, dropped over one, stays where it fell and the message panel
// says why.
TEST_F(FirstCell, AnEntryDroppedOverAConveyorsInterfaceConnectsThere) {
  ASSERT_NO_FATAL_FAILURE(OpenStarterFolder());
  rSimResource* conveyor = DropAt("Conveyor", QPoint(panel->width() / 2, panel->height() / 2 + 100));
  ASSERT_NE(conveyor, nullptr);
  EndPlacing();
  ASSERT_NO_FATAL_FAILURE(Fill());
  World()->UpdateGraph(false);
  rSimInterfaceSection* start = Section(conveyor, "In");
  rSimInterfaceSection* end = Section(conveyor, "Out");
  ASSERT_TRUE(start && end);
  const rMatrix conveyorAt = conveyor->Transform()->GetWorldMatrix();

  struct Case {
    const char* entry;
    rSimInterfaceSection* onto;
    const char* label;
    const char* own;
  } cases[] = {{"Feeder", start, "In of Conveyor", "Out"}, {"Sink", end, "Out of Conveyor", "In"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    QString label;
    // The label over the interface, just before the release.
    rSimResource* placed = DropAt(c.entry, Screen(SectionAt(c.onto)), &label,
                                  [&] { Shot(QString("firstcell-drop-0-dragging-") + c.entry); });
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(label.toStdString(), c.label);
    rSimInterfaceSection* own = Section(placed, c.own);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetConnectedSection(), c.onto) << c.entry << " did not connect";
    World()->UpdateGraph(false);
    const rVector gap = SectionAt(own) - SectionAt(c.onto);
    EXPECT_LT(std::sqrt(gap.Dot(gap)), 1e-6) << c.entry << " landed " << std::sqrt(gap.Dot(gap)) << " away";
    EndPlacing();
    EXPECT_TRUE(DropLabel().isEmpty()) << "the label stayed after the drop";
  }
  EXPECT_TRUE(conveyor->Transform()->GetWorldMatrix().Equals(conveyorAt, 1e-9, 1e-12)) << "the conveyor moved";
  Shot("firstcell-drop-1-feeder-and-sink");

  // The table has no interface: dropped over the conveyor's sensor place it
  // stays on the floor under the pointer, and the message panel says why.
  rSimInterfaceSection* sensorPlace = Section(conveyor, "SensorMount");
  ASSERT_NE(sensorPlace, nullptr);
  const QPoint over = Screen(SectionAt(sensorPlace));
  const std::size_t before = warnings.size();
  QString label;
  rSimResource* table = DropAt("Table", over, &label);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(label.toStdString(), "SensorMount of Conveyor");
  ASSERT_GT(warnings.size(), before);
  EXPECT_EQ(warnings.back().toStdString(),
            "Table has no interface that fits SensorMount of Conveyor: it stays where it "
            "was dropped");
  EXPECT_NEAR(At(table).z, 0.0, 1e-6) << "the table left the floor";
  EndPlacing();
  Shot("firstcell-drop-2-table-refused");
}

// A conveyor dropped on a fresh start, then the "Param" tab clicked: the
// parameter window, shown for the first time, holds every row of the
// conveyor's first page (its name, material and length) inside itself,
// though its dock window was never laid out while the component was chosen.
TEST_F(FirstCell, TheParamWindowsFirstShowingHoldsEveryRowOfThePage) {
  ASSERT_NO_FATAL_FAILURE(OpenStarterFolder());
  rSimResource* conveyor = DropAt("Conveyor", QPoint(panel->width() / 2, panel->height() / 2 + 100));
  ASSERT_NE(conveyor, nullptr);
  ClickTab("Param");
  auto* form = qobject_cast<TFormProperties*>(GetFormByName("FormProperties"));
  ASSERT_NE(form, nullptr);
  rPropertyTabControl* tabs = form->PropertyTabControl();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->isVisible() && tabs->GetResource() == conveyor; }, 5000))
      << "the window does not show the dropped conveyor";
  rVariable* length = conveyor->GetVariableSpace()->Find("ConveyorLength");
  ASSERT_NE(length, nullptr);
  ASSERT_EQ(tabs->GetTabBar()->tabText(tabs->GetTabBar()->currentIndex()), "General");
  // The rows as the tabs hold them now (showing the window builds them anew).
  auto rows = [&] {
    return std::vector<std::pair<const char*, QWidget*>>{{"Name", tabs->GetNameEdit()},
                                                         {"Material", tabs->GetMaterialPicker()},
                                                         {"ConveyorLength", tabs->FindEditor(length)}};
  };
  // Inside the window and not cut off by it, once the window has settled.
  auto inside = [&](QWidget* row) {
    const QRect at(row->mapTo(form, QPoint(0, 0)), row->size());
    return row->isVisible() && form->rect().contains(at) && Shown(row);
  };
  // Each row is judged below, with what it shows.
  static_cast<void>(QTest::qWaitFor(
      [&] {
        const auto now = rows();
        return std::all_of(now.begin(), now.end(), [&](const auto& r) { return r.second && inside(r.second); });
      },
      3000));
  Shot("firstcell-param");
  for (const auto& [name, row] : rows()) {
    ASSERT_NE(row, nullptr) << name;
    EXPECT_TRUE(inside(row)) << "the row " << name << " is not shown inside the window (window " << form->width() << " x "
                             << form->height() << ", row at " << row->mapTo(form, QPoint(0, 0)).y() << ")";
  }
  EndPlacing();
}

// A component file dropped from a file manager lands at the floor point
// under the drop and leaves plug-and-play waiting for the user: dropped
// next to a conveyor's free end, where its entry would snap onto it, the
// sink stays where it fell and connects nothing.
TEST_F(FirstCell, AComponentFileDroppedFromAFileManagerConnectsNothingByItself) {
  ASSERT_NO_FATAL_FAILURE(OpenStarterFolder());
  rSimResource* conveyor = DropAt("Conveyor", QPoint(panel->width() / 2, panel->height() / 2 + 100));
  ASSERT_NE(conveyor, nullptr);
  EndPlacing();
  ASSERT_NO_FATAL_FAILURE(Fill());
  World()->UpdateGraph(false);
  rSimInterfaceSection* end = Section(conveyor, "Out");
  ASSERT_NE(end, nullptr);
  const QString sinkFile =
      QString::fromStdString((ComponentFolder() / "Moxel" / "Starter" / "Sink.nwm").string());
  auto dropFile = [&](QPoint at) -> rSimResource* {
    World()->UpdateGraph(false);
    const std::vector<rSimNode*> before = AllComponents();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(sinkFile)});
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &drop);
    EXPECT_TRUE(drop.isAccepted());
    World()->UpdateGraph(false);
    for (rSimNode* n : AllComponents())
      if (std::find(before.begin(), before.end(), n) == before.end()) return dynamic_cast<rSimResource*>(n);
    return nullptr;
  };
  // A first sink away from the belt tells where a sink's entry lies from
  // its origin.
  rSimResource* probe = dropFile(QPoint(panel->width() / 8, panel->height() * 7 / 8));
  ASSERT_NE(probe, nullptr);
  ASSERT_NE(Section(probe, "In"), nullptr);
  const rVector entry = SectionAt(Section(probe, "In")) - At(probe);
  EndPlacing();

  // 40 beyond the floor point that puts the entry on the belt's end.
  const rVector target = SectionAt(end) - entry + rVector(40.0, 0.0, 0.0);
  const QPoint at = Screen(rVector(target.x, target.y, 0.0));
  const rVector floor = w->GetGraphicsFrame()->FloorPointAt(at);
  ASSERT_LT(std::hypot(floor.x - target.x, floor.y - target.y), 30.0) << "the drop point misses the floor point";
  rSimResource* sink = dropFile(at);
  ASSERT_NE(sink, nullptr);
  Shot("firstcell-file-drop-at-a-free-end");
  EXPECT_EQ(Section(sink, "In")->GetConnectedSection(), nullptr) << "the dropped file connected by itself";
  EXPECT_EQ(end->GetConnectedSection(), nullptr);
  EXPECT_NEAR(At(sink).x, floor.x, 1e-6);
  EXPECT_NEAR(At(sink).y, floor.y, 1e-6);
  rCommand* plug = manager->ResolveCommand("simPlugPlay");
  ASSERT_NE(plug, nullptr);
  EXPECT_TRUE(plug->IsActive()) << "plug-and-play does not wait for the user";
  EndPlacing();
}

// The sensor over the belt, its signal wired to the robot with Connect
// Abstract Interface: the message panel names what was connected, and the
// white relation line runs from the sensor's bounding box centre to the
// robot's over everything (the belt and the robot's own body stand in its
// way); started again on the robot, the command draws it at once; a second
// pick of the sensor takes the relation back, says so, and the line goes.
TEST_F(FirstCell, ConnectAbstractInterfaceSaysWhatItConnectedAndDrawsTheRelation) {
  rSimResource* robot = nullptr;
  rSimResource* gripper = nullptr;
  ASSERT_NO_FATAL_FAILURE(RobotWithGripper(robot, gripper));
  ZoomOutUntil(rVector(-1300.0, -900.0, 0.0), rVector(900.0, 700.0, 0.0));
  rSimResource* conveyor = DropAt("Conveyor", Screen(rVector(-1250.0, -500.0, 0.0)));
  ASSERT_NE(conveyor, nullptr);
  ASSERT_NO_FATAL_FAILURE(TypePosition(-1250, -500, 0));
  World()->UpdateGraph(false);
  rSimResource* sensor = DropAt("Sensor", Screen(SectionAt(Section(conveyor, "SensorMount"))));
  ASSERT_NE(sensor, nullptr);
  auto* hitOut = dynamic_cast<rSimInterface*>(sensor->FindFunctionality("HitOut"));
  auto* sensorIn = dynamic_cast<rSimInterface*>(robot->FindFunctionality("SensorIn"));
  ASSERT_TRUE(hitOut && sensorIn);

  ASSERT_NO_FATAL_FAILURE(zsapptest::ClickChild(Bar(), "rCommandToolButtonPnpAbstractInterface"));
  const QPoint onRobot = PointOn(robot);
  messages.clear();
  QTest::mouseClick(panel, Qt::LeftButton, {}, onRobot);
  ASSERT_TRUE(QTest::qWaitFor([&] { return hitOut->IsConnected(); }, 5000)) << "the sensor's signal is not wired";
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Connected HitOut of Sensor to SensorIn of Robot6"),
            messages.end());
  World()->UpdateGraph(false);
  const QPoint fromSensor = Screen(BoundCentre(sensor)), toRobot = Screen(BoundCentre(robot));
  EXPECT_GT(WhiteOnTheWay(fromSensor, toRobot), 0.9) << "no white line from the sensor to the robot";
  Shot("firstcell-relation-1-made");
  EndPlacing();
  EXPECT_LT(WhiteOnTheWay(fromSensor, toRobot), 0.5) << "the line stayed after the command ended";

  // Started on the robot, which has the relation: the line shows at once.
  auto* select = w->findChild<QToolButton*>("ButtonSelect");
  ASSERT_NE(select, nullptr);
  QTest::mouseClick(select, Qt::LeftButton);
  QTest::mouseClick(panel, Qt::LeftButton, {}, onRobot);
  EndPlacing();
  auto* plugPlay = w->findChild<QToolButton*>("ButtonPnP");
  ASSERT_NE(plugPlay, nullptr);
  QTest::mouseClick(plugPlay, Qt::LeftButton);
  ASSERT_NO_FATAL_FAILURE(zsapptest::ClickChild(Bar(), "rCommandToolButtonPnpAbstractInterface"));
  EXPECT_GT(WhiteOnTheWay(toRobot, fromSensor), 0.9) << "the relation is not drawn when the command starts";
  Shot("firstcell-relation-2-started-on-the-robot");
  // The sensor picked again: the relation goes, and its line.
  messages.clear();
  QTest::mouseClick(panel, Qt::LeftButton, {}, PointOn(sensor), 600);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !hitOut->IsConnected(); }, 5000)) << "the relation was not taken back";
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Disconnected SensorIn of Robot6 from HitOut of Sensor"),
            messages.end());
  EXPECT_LT(WhiteOnTheWay(toRobot, fromSensor), 0.5) << "the line of a relation taken back stayed";
  Shot("firstcell-relation-3-taken-back");
  EndPlacing();
}

// Rot Tool with the angles typed into the rotation bar: a turn beyond ±90
// the robot reaches is taken and shows as typed; a turn out of reach puts
// the angles back as they were and the status bar says so; the tool turned
// straight down over the belt is taken.
TEST_F(FirstCell, TypedToolTurnsBeyondNinetyAreTakenAndOutOfReachIsSaid) {
  rSimResource* robot = nullptr;
  rSimResource* gripper = nullptr;
  ASSERT_NO_FATAL_FAILURE(RobotWithGripper(robot, gripper));
  ClickTab("Teach");
  ASSERT_NO_FATAL_FAILURE(BindRobotProgram(robot));
  // The tool point brought in from the stretched arm: Trn Tool, X and Z.
  QToolButton* trn = TeachButton("rCommandToolButtonTrnTool");
  ASSERT_TRUE(trn && trn->isEnabled());
  QTest::mouseClick(trn, Qt::LeftButton);
  ASSERT_NO_FATAL_FAILURE(Type(BarField("TransX"), "600"));
  ASSERT_NO_FATAL_FAILURE(Type(BarField("TransZ"), "900"));
  QToolButton* rot = TeachButton("rCommandToolButtonRotTool");
  ASSERT_TRUE(rot && rot->isEnabled());
  QTest::mouseClick(rot, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return BarField("RotB") && BarField("RotB")->isVisible(); }, 5000));
  auto angles = [&] {
    return BarField("RotA")->text().toStdString() + " " + BarField("RotB")->text().toStdString() + " " +
           BarField("RotC")->text().toStdString();
  };
  ASSERT_EQ(angles(), "0 90 0") << "the tool does not point along the arm";
  const struct {
    const char* field;
    const char* value;
    const char* shown;  // the angles A B C afterwards
    bool refused;
  } steps[] = {
      {"RotB", "135", "0 135 0", false}, {"RotB", "-135", "0 135 0", true}, {"RotB", "0", "0 0 0", false},
      {"RotC", "135", "0 0 135", false}, {"RotC", "-179", "0 0 135", true}, {"RotC", "-135", "0 0 -135", false},
      {"RotC", "0", "0 0 0", false},     {"RotB", "90", "0 90 0", false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.field) + " = " + s.value);
    const std::vector<double> before = JointsOf(robot);
    ASSERT_NO_FATAL_FAILURE(Type(BarField(s.field), s.value));
    EXPECT_EQ(angles(), s.shown);
    EXPECT_EQ(Status().contains("Robot6 cannot reach that target: the robot stays where it was"), s.refused)
        << Status().toStdString();
    EXPECT_EQ(JointsOf(robot) == before, s.refused) << "the robot moved on a refused turn, or not on a taken one";
  }
  Shot("firstcell-turn-1-typed");
  EXPECT_FALSE(warnings.empty());

  // Over the belt's pick place with the tool straight down: the tool point
  // moved there, then B 180.
  QTest::mouseClick(trn, Qt::LeftButton);
  for (const auto& [field, value] : {std::pair{"TransY", "-500"}, {"TransX", "0"}, {"TransZ", "790"}}) {
    ASSERT_NO_FATAL_FAILURE(Type(BarField(field), value));
    EXPECT_FALSE(Status().contains("cannot reach")) << field << " " << value;
  }
  QTest::mouseClick(rot, Qt::LeftButton);
  ASSERT_NO_FATAL_FAILURE(Type(BarField("RotB"), "180"));
  EXPECT_FALSE(Status().contains("cannot reach"));
  EXPECT_EQ(angles(), "0 180 0");
  World()->UpdateGraph(false);
  EXPECT_LT(gripper->Transform()->GetWorldMatrix()(2, 2), -0.999) << "the tool does not point down";
  Shot("firstcell-turn-2-tool-down");
  EndPlacing();
}

// Jog Joints keeps the teach window's panel as it is: the teach point's
// own rows, and no row of a joint to type.
TEST_F(FirstCell, JogJointsKeepsTheTeachPointsRows) {
  rSimResource* robot = nullptr;
  rSimResource* gripper = nullptr;
  ASSERT_NO_FATAL_FAILURE(RobotWithGripper(robot, gripper));
  ClickTab("Teach");
  ASSERT_NO_FATAL_FAILURE(BindRobotProgram(robot));
  QToolButton* jog = TeachButton("rCommandToolButtonJogJoints");
  ASSERT_TRUE(jog && jog->isEnabled());
  auto* rows = Teach()->findChild<rPropertyPanel*>("ParamPanel");
  ASSERT_NE(rows, nullptr);
  auto shownRows = [&] {
    std::string shown;
    for (int i = 0; i < rows->EditorCount(); ++i)
      if (!rows->EditorAt(i)->isHidden()) shown += std::string(rows->EditorAt(i)->GetEditLabel().c_str()) + " ";
    return shown;
  };
  const std::string pointRows = shownRows();
  EXPECT_EQ(pointRows, "Configuration ");
  QTest::mouseClick(jog, Qt::LeftButton);
  rCommand* jogging = w->GetCommandManager()->GetCommand("wexJogJoint");
  ASSERT_TRUE(jogging && jogging->IsActive()) << "Jog Joints did not start";
  EXPECT_EQ(shownRows(), pointRows);
  EXPECT_EQ(PanelField("J1"), nullptr) << "a joint row shows under Jog Joints";
  Shot("firstcell-joints");
  EndPlacing();
  EXPECT_EQ(shownRows(), pointRows);
}

// A drop from the catalogue gives the view the keyboard and cannot be
// undone: Edit > Undo stays greyed. Each plug-and-play drag after it, each
// value typed into the translate bar and each drag of Translate is one step
// of Edit > Undo, shown as soon as it is made (while the command still
// runs), and each Edit > Undo takes back one, newest first.
TEST_F(FirstCell, EachDragAndTypedMoveIsOneStepOfUndo) {
  ASSERT_NO_FATAL_FAILURE(OpenStarterFolder());
  QAction* undo = zsapptest::MenuBarItem(*w, {"Edit", "Undo"});
  ASSERT_NE(undo, nullptr);
  rSimResource* table = DropAt("Table", QPoint(panel->width() / 2, panel->height() / 2));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(Keyboard(), panel) << "the keyboard stayed where the drag began";
  EXPECT_FALSE(undo->isEnabled()) << "a drop shows as a step of Undo";
  World()->UpdateGraph(false);
  const rVector dropped = At(table);

  // Placing goes on after the drop: two drags of the table.
  std::vector<rVector> at{dropped};
  for (const QPoint by : {QPoint(90, 0), QPoint(0, 60)}) {
    DragInView(PointOn(table), by);
    World()->UpdateGraph(false);
    ASSERT_GT(Apart(At(table), at.back()), 1.0) << "the drag did not move the table";
    at.push_back(At(table));
    EXPECT_TRUE(undo->isEnabled()) << "the plug-and-play drag shows no step of Undo";
  }
  ASSERT_GT(manager->GetStackDepth(), 0) << "placing ended";
  for (int back = 1; back >= 0; --back) {
    SCOPED_TRACE(back);
    ASSERT_NO_FATAL_FAILURE(Undo());
    World()->UpdateGraph(false);
    EXPECT_LT(Apart(At(table), at[std::size_t(back)]), 1e-6) << "Undo did not take back one drag";
  }
  EXPECT_FALSE(undo->isEnabled());
  EndPlacing();

  // Translate: X typed, then the table dragged; the typed value shows as a
  // step at once, and Edit > Undo takes back the drag, then the typed value.
  auto* trans = w->findChild<QToolButton*>("ButtonTranslate");
  ASSERT_NE(trans, nullptr);
  QTest::mouseClick(trans, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return BarField("TransX") && BarField("TransX")->isVisible(); }, 5000));
  // The value as a user types it: a number of a few decimals.
  const QString typedX = QString::number(dropped.x + 400, 'f', 2);
  ASSERT_NO_FATAL_FAILURE(Type(BarField("TransX"), typedX));
  World()->UpdateGraph(false);
  const rVector typed = At(table);
  ASSERT_NEAR(typed.x, typedX.toDouble(), 1e-6) << "the typed X did not move the table";
  EXPECT_TRUE(undo->isEnabled()) << "the typed move shows no step of Undo";
  DragInView(PointOn(table), QPoint(-70, 40));
  World()->UpdateGraph(false);
  const rVector dragged = At(table);
  ASSERT_GT(Apart(dragged, typed), 1.0) << "the drag did not move the table";
  EndPlacing();
  ASSERT_NO_FATAL_FAILURE(Undo());
  World()->UpdateGraph(false);
  EXPECT_LT(Apart(At(table), typed), 1e-6) << "one Undo took back more than the drag";
  ASSERT_NO_FATAL_FAILURE(Undo());
  World()->UpdateGraph(false);
  EXPECT_LT(Apart(At(table), dropped), 1e-6) << "the second Undo did not take back the typed X";
  Shot("firstcell-undo");

  // What a drop brought is taken back with Delete, in the view that has
  // the keyboard.
  ASSERT_EQ(Keyboard(), panel);
  QTest::keyClick(Keyboard(), Qt::Key_Delete);
  EXPECT_TRUE(QTest::qWaitFor([&] { return AllComponents().empty(); }, 5000)) << "Delete left the table";
}

// The user guide's "Your first cell", step by step as it is written, with
// nothing but the program's windows: the components dragged from the
// catalogue (the robot, conveyor and table given their places in the
// translate bar, the gripper, feeder, sink and sensor dropped over the
// interfaces they belong on), the sensor wired to the robot with Connect
// Abstract Interface, the program taught in the teach window with the joint
// values typed under Jog Joints, the speed knob pulled right and Run. After
// 60 simulated seconds parts stand on the table and nothing but the robot
// and the parts moved. Screenshots: "firstcell-<n>-<stage>".
TEST_F(FirstCell, TheUserGuidesFirstCellCarriesPartsOntoTheTable) {
  // 1-2. The robot, at the world's origin, and the gripper on its flange.
  rSimResource* robot = nullptr;
  rSimResource* gripper = nullptr;
  ASSERT_NO_FATAL_FAILURE(RobotWithGripper(robot, gripper));
  ZoomOutUntil(rVector(-1500.0, -900.0, 0.0), rVector(1500.0, 900.0, 0.0));
  Shot("firstcell-1-robot");

  // 3. The conveyor in front of the robot, its start at (-1250, -500).
  rSimResource* conveyor = DropAt("Conveyor", Screen(rVector(-1250.0, -500.0, 0.0)));
  ASSERT_NE(conveyor, nullptr);
  ASSERT_NO_FATAL_FAILURE(TypePosition(-1250, -500, 0));
  World()->UpdateGraph(false);

  // 4-6. Feeder on the belt's start, sink on its end, sensor over its
  // middle: each drop names the interface and connects there.
  struct Drop {
    const char* entry;
    const char* onto;
    const char* label;
    const char* own;
  } drops[] = {{"Feeder", "In", "In of Conveyor", "Out"},
               {"Sink", "Out", "Out of Conveyor", "In"},
               {"Sensor", "SensorMount", "SensorMount of Conveyor", "Mount"}};
  std::map<std::string, rSimResource*> placed;
  for (const Drop& d : drops) {
    SCOPED_TRACE(d.entry);
    World()->UpdateGraph(false);
    rSimInterfaceSection* onto = Section(conveyor, d.onto);
    ASSERT_NE(onto, nullptr);
    QString label;
    rSimResource* c = DropAt(d.entry, Screen(SectionAt(onto)), &label);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(label.toStdString(), d.label);
    EXPECT_EQ(Section(c, d.own)->GetConnectedSection(), onto) << d.entry << " did not connect";
    placed[d.entry] = c;
    if (std::string(d.entry) != "Sensor") EndPlacing();
  }
  rSimResource* sensor = placed["Sensor"];

  // 7. The sensor still selected: Connect Abstract Interface, the robot
  // clicked.
  ASSERT_NO_FATAL_FAILURE(zsapptest::ClickChild(Bar(), "rCommandToolButtonPnpAbstractInterface"));
  QTest::mouseClick(panel, Qt::LeftButton, {}, PointOn(robot));
  auto* hitOut = dynamic_cast<rSimInterface*>(sensor->FindFunctionality("HitOut"));
  ASSERT_NE(hitOut, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return hitOut->IsConnected(); }, 5000)) << "the sensor is not wired";
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Connected HitOut of Sensor to SensorIn of Robot6"),
            messages.end());
  Shot("firstcell-2-wired");
  EndPlacing();

  // 8. The table behind the robot, at (0, 500); View > Fill.
  rSimResource* table = DropAt("Table", Screen(rVector(0.0, 900.0, 0.0)));
  ASSERT_NE(table, nullptr);
  ASSERT_NO_FATAL_FAILURE(TypePosition(0, 500, 0));
  ASSERT_NO_FATAL_FAILURE(Fill());
  Shot("firstcell-3-cell");

  // 9-13. The teach window, the robot's program sign clicked; wait for
  // input 1, Pick, grasp, Up, Place, release: each pose by its tool point
  // typed under Trn Tool (for the pick the tool then turned straight down
  // with Rot Tool), then PTP.
  ClickTab("Teach");
  ASSERT_NO_FATAL_FAILURE(BindRobotProgram(robot));
  ASSERT_NO_FATAL_FAILURE(ClickStatement("wexStatementAddWaitBin"));
  ASSERT_NO_FATAL_FAILURE(TypeToolPoint(
      {{"TransX", "600"}, {"TransZ", "900"}, {"TransY", "-500"}, {"TransX", "0"}, {"TransZ", "790"}}));
  ASSERT_NO_FATAL_FAILURE(TypeToolTurnB("180"));
  ASSERT_NO_FATAL_FAILURE(ClickStatement("wexStatementAddPtp"));
  ASSERT_NO_FATAL_FAILURE(ClickStatement("wexStatementAddGrasp"));
  ASSERT_NO_FATAL_FAILURE(TypeToolPoint({{"TransZ", "950"}}));
  ASSERT_NO_FATAL_FAILURE(ClickStatement("wexStatementAddPtp"));
  ASSERT_NO_FATAL_FAILURE(TypeToolPoint({{"TransY", "-400"},
                                         {"TransX", "300"},
                                         {"TransY", "400"},
                                         {"TransX", "0"},
                                         {"TransY", "500"},
                                         {"TransZ", "850"}}));
  ASSERT_NO_FATAL_FAILURE(ClickStatement("wexStatementAddPtp"));
  ASSERT_NO_FATAL_FAILURE(ClickStatement("wexStatementAddRelease"));
  ASSERT_NE(Teach()->GetRoutine(), nullptr);
  EXPECT_EQ(Teach()->GetRoutine()->GetStatementCount(), 6);
  Shot("firstcell-4-taught");

  // 14. The speed knob pulled a little to the right, Run; stopped as soon
  // as the clock passes 60 simulated seconds.
  std::map<rSimNode*, rMatrix> still;
  for (rSimResource* c : {conveyor, placed["Feeder"], placed["Sink"], sensor, table})
    still[c] = c->Transform()->GetWorldMatrix();
  const rMatrix robotAt = robot->Transform()->GetWorldMatrix();
  // Ten pixels: about twenty times as fast as the clock on the wall, and the
  // clock read often enough to stop close after the minute.
  const int kKnobPull = 10;
  auto* knob = w->findChild<QWidget*>("imgSpeedAdjuster");
  ASSERT_NE(knob, nullptr);
  {
    const QPoint grip(knob->width() / 2, knob->height() / 2);
    QTest::mousePress(knob, Qt::LeftButton, {}, grip);
    QMouseEvent drag(QEvent::MouseMove, QPointF(grip + QPoint(kKnobPull, 0)),
                     QPointF(knob->mapToGlobal(grip + QPoint(kKnobPull, 0))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(knob, &drag);
    QTest::mouseRelease(knob, Qt::LeftButton, {}, grip);
  }
  ASSERT_NO_FATAL_FAILURE(zsapptest::ClickChild(w.get(), "imgPlayUp"));
  auto now = [&] { return sim->Simulation.GetEngine()->GetTime(); };
  // Parts standing on the table: not held, their base on the top (760)
  // within the top's outline.
  const rMatrix tableWorld = table->Transform()->GetWorldMatrix();
  int onTable = 0, parts = 0;
  std::function<void(rSimNode*)> count = [&](rSimNode* node) {
    for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
      if (c == gripper) continue;
      if (c->GetName() && std::string(c->GetName()) == "Part") {
        ++parts;
        const rVector p = (~tableWorld).Transform(At(c));
        if (std::fabs(p.x) < 500 && std::fabs(p.y) < 300 && p.z > 755 && p.z < 1000) ++onTable;
        continue;
      }
      count(c);
    }
  };
  auto countNow = [&] {
    onTable = parts = 0;
    World()->UpdateGraph(false);
    count(World());
    return onTable;
  };
  const auto wallStart = std::chrono::steady_clock::now();
  EXPECT_TRUE(QTest::qWaitFor([&] { return now() >= 30.0; }, 300000));
  Shot("firstcell-5-running");
  // The count the table had last while the clock had not passed a minute.
  int withinAMinute = 0;
  double seenAt = 0.0;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (now() >= 60.0) return true;
        withinAMinute = countNow();
        seenAt = now();
        return false;
      },
      600000))
      << "the run stands at " << now() << " s";
  ASSERT_NO_FATAL_FAILURE(zsapptest::ClickChild(w.get(), "imgPlayDown"));
  std::printf("[ first cell ] 60 simulated seconds took %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !sim->GetRunning(); }, 5000));
  const double stoppedAt = now();
  Shot("firstcell-6-after-a-minute");
  countNow();
  std::printf(
      "[ first cell ] %d parts on the table at %.2f simulated seconds; %d after %.2f s, when the run was "
      "stopped (%d parts in the world)\n",
      withinAMinute, seenAt, onTable, stoppedAt, parts);
  // The guide says fourteen parts stand on the table after the minute; the
  // count is read while the clock runs, a part or two before it may be the
  // last one read.
  EXPECT_GE(withinAMinute, 12) << "at " << seenAt << " s";
  for (const auto& [c, m] : still)
    EXPECT_TRUE(c->Transform()->GetWorldMatrix().Equals(m, 1e-6, 1e-9)) << c->GetName() << " moved";
  EXPECT_TRUE(robot->Transform()->GetWorldMatrix().Equals(robotAt, 1e-6, 1e-9)) << "the robot's base moved";
  for (const QString& text : warnings) ADD_FAILURE() << "warning: " << text.toStdString();

  // File > Exit: the new cell was never saved, so the program asks to save
  // it; answered No, the window closes.
  QAction* exit = zsapptest::MenuBarItem(*w, {"File", "Exit"});
  ASSERT_NE(exit, nullptr);
  dLogDialog::Default().ClearLog();
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerNo);
  exit->trigger();
  const auto asked = dLogDialog::Default().Log();
  ASSERT_EQ(asked.size(), 1u) << "File > Exit closed without asking to save";
  EXPECT_EQ(asked[0].text, rString("Save the changes to the layout before exiting?"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 5000)) << "the window stayed after No";
}

// The robot carries a controller link (as one added in the create window).
// With the controller window in front, the link's billboard shows on the
// robot and a click on it connects the controller; with the teach window
// in front, a click on the robot's program sign binds the teach window to
// the robot's program, and the controller stays connected as it was.
TEST_F(FirstCell, TheProgramSignBindsARobotThatHasAControllerLink) {
  auto* nex = w->findChild<TFormNex*>("FormNex");
  ASSERT_NE(nex, nullptr);
  zsapptest::NexScript script;
  nex->MakeLink = [&script](rNex1Connection*) { return std::make_unique<zsapptest::ScriptedNexLink>(script); };
  rSimResource* robot = nullptr;
  rSimResource* gripper = nullptr;
  ASSERT_NO_FATAL_FAILURE(RobotWithGripper(robot, gripper, [&](rSimResource* dropped) {
    script.controller = ControllerOf(dropped);
    ASSERT_NE(script.controller, nullptr);
    auto* link = new rNex1Connection;
    ASSERT_TRUE(dropped->AddFunctionality(link));
    link->ControllerVar().Set(script.controller);
  }));

  ClickTab("NEX");
  ASSERT_TRUE(QTest::qWaitFor([&] { return nex->Billboards()->HasBillboard(robot); }, 5000))
      << "the link shows no billboard";
  rDsgGroup* linkSign = nex->Billboards()->GetBillboard(robot);
  ASSERT_NO_FATAL_FAILURE(ClickSign(linkSign));
  ASSERT_TRUE(QTest::qWaitFor([&] { return nex->GetBoundResource() == robot; }, 5000)) << "the controller is not bound";
  ASSERT_EQ(script.connects, 1);
  Shot("firstcell-link-1-controller-bound");

  ClickTab("Teach");
  ASSERT_NO_FATAL_FAILURE(BindRobotProgram(robot));
  EXPECT_EQ(nex->GetBoundResource(), robot) << "the click reached the controller window";
  EXPECT_EQ(script.connects, 1);
  EXPECT_EQ(script.disconnects, 0);
  Shot("firstcell-link-2-program-bound");
}

}  // namespace

