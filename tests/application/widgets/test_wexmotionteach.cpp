// Motion teaching in the teach window, inside a real main window (offscreen)
// on the sample robot cell: the teach point and who moves it, a controller
// that discards its points, a click on a motion, touch-up, the motion panel's
// frames and interpolator, edits of the point's variables, the advanced
// settings dialog and the commands the window owns.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/rcommander.h"
#include "commandwidgets/rcommandtoolbutton.h"
#include "editors/rpropertypanel.h"
#include "editors/rvariableedit.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/ruri.h"
#include "mainwindow/unitmain.h"
#include "rt/rtcommand.h"
#include "rt/rtvariable.h"
#include "scene/rproxyvariable.h"
#include "scene/rvariablespace.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rjointjogcommand.h"
#include "simulation/commands/rsimconnectabstractinterface.h"
#include "simulation/commands/rsimtoolselection.h"
#include "simulation/commands/rtcprotatecommand.h"
#include "simulation/commands/rtcptranslatecommand.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/mechanism/rjointset.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "startup/rparameterinfo.h"
#include "teach/rwexstatementgrid.h"
#include "teach/unitwex.h"
#include "teachtestsupport.h"
#include "testsupport.h"

namespace {

// Drives the teach window the way a user would, through its actions, grid cells, combo boxes and
// buttons, and then reads the result from the robot's controller, the teach point, the commands
// and the property panels. The teach window and the main window come from the fixture and are
// shared by the helpers and each test. A test binds a robot first, which makes the teach point,
// and picks a sequence before it adds or clicks motions. Tests that loop over cases either restart
// the fixture for each case or let each case build on the state the one before it left.
class TeachMotionTest : public zsapptest::TeachWindowFixture {
 protected:
  // Answers null when the component has no executor, or when the executor's controller is of
  // another class.
  rSimRobotController* Robot(const char* component) {
    rWexExecutor* executor = Executor(component);
    return executor ? dynamic_cast<rSimRobotController*>(executor->GetController()) : nullptr;
  }
  // Adds a motion to the current sequence with its action; answers it.
  rWexMotionStatement* AddMotion(const char* action) {
    // The new motion is read back as the grid's current statement, so this relies on the action
    // making its statement current. The cast gives null when that statement is no motion, which
    // the tests assert on.
    teach->Action(action)->trigger();
    return dynamic_cast<rWexMotionStatement*>(teach->Grid()->GetStatement());
  }
  // A click on the cell of the statement at index, as the user gives it.
  void ClickCell(int index) {
    // The index runs row by row: with 4 columns, index 6 is column 6 % 4 = 2 and row 6 / 4 = 1.
    // CellRect takes the column first. The click goes to the viewport, because that is the widget
    // the cells are drawn in.
    rWexStatementGrid* grid = teach->Grid();
    const QRect cell = grid->CellRect(index % grid->ColumnCount(), index / grid->ColumnCount());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  }
  // Chooses an item of a combo box with the arrow keys, as the user does.
  static void Choose(QComboBox* combo, const QString& text) {
    // A text that is not in the list gives -1 and ends this helper only; the calling test runs on
    // with the failure recorded.
    const int index = combo->findText(text, Qt::MatchExactly);
    ASSERT_GE(index, 0) << text.toStdString();
    // A key has to make the change, so a combo that already shows the item is first moved one
    // away: from item 0 to item 1, otherwise to the item before. One of the two loops then steps
    // back with a real key press, which Qt reports as a user's choice, unlike setCurrentIndex. The
    // combo must accept keys, as the loops run until the index is reached.
    if (combo->currentIndex() == index) combo->setCurrentIndex(index == 0 ? 1 : index - 1);
    while (combo->currentIndex() < index) QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > index) QTest::keyClick(combo, Qt::Key_Up);
  }
  // A copy, so a list taken before a move can still be compared after it.
  static std::vector<double> JointsOf(rSimController* controller) {
    std::vector<double> out;
    for (int i = 0; i < controller->JointCount(); ++i) out.push_back(controller->GetJoint(i)->GetJointValue());
    return out;
  }
  // Uses the same joint order by index as JointsOf, which lets ExpectNear pair the two lists entry
  // by entry.
  static std::vector<double> ValuesOf(rJointSet* set) {
    std::vector<double> out;
    for (int i = 0; i < set->GetJointCount(); ++i) out.push_back(set->GetValue(i));
    return out;
  }
  // The sizes are asserted first because the loop indexes both lists by the length of the first.
  // Joints are compared within 1e-6, since values that went through a solve or a copy need not
  // match to the last bit.
  static void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << what << " joint " << i;
  }
  // Searches the whole widget tree below the teach window for both the object name and the class.
  // A miss is recorded but does not stop the test, so the caller gets null and asserts where it
  // goes on to use several widgets.
  template <class T>
  T* Child(const char* name) {
    T* found = teach->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // The labels of the rows a property panel shows.
  static std::vector<std::string> ShownRows(rPropertyPanel* panel) {
    std::vector<std::string> out;
    // isHidden reads the editor's own state and not whether it is on screen, so the answer does
    // not depend on the panel's parents being visible.
    for (int i = 0; i < panel->EditorCount(); ++i)
      if (!panel->EditorAt(i)->isHidden()) out.push_back(panel->EditorAt(i)->GetEditLabel().c_str());
    return out;
  }
  // Looks the command up anew on each call. Null means that no such command is registered or that
  // it has another class, which lets a test use the same call to show that a command is gone.
  template <class T>
  T* Command(const char* name) {
    return dynamic_cast<T*>(window->GetCommandManager()->GetCommand(name));
  }
  // The "Configuration" row of the jog rows: its variable (of two steps or
  // more) and its drop-down.
  void FindConfiguration(rTStepVariable<rString>*& configuration, QComboBox*& drop) {
    // The results go out through references because the ASSERT macros need a function that returns
    // void. A failed one leaves only this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE before they use the two pointers.
    auto* panel = Child<rPropertyPanel>("ParamPanel");
    ASSERT_NE(panel, nullptr);
    rVariableEdit* row = nullptr;
    for (int i = 0; i < panel->EditorCount(); ++i)
      if (panel->EditorAt(i)->GetEditLabel() == "Configuration") row = panel->EditorAt(i);
    ASSERT_NE(row, nullptr);
    configuration = dynamic_cast<rTStepVariable<rString>*>(row->GetVariable());
    drop = row->findChild<QComboBox*>();
    ASSERT_TRUE(configuration && drop);
    // With a single step an arrow key could change nothing, and the tests that expect no change
    // would prove nothing.
    ASSERT_GE(configuration->GetStepCount(), 2);
  }
  // The picture of a motion cell below its target's name.
  QImage CellPicture(int index) {
    rWexStatementGrid* grid = teach->Grid();
    const QRect cell = grid->CellRect(index % grid->ColumnCount(), index / grid->ColumnCount());
    // QRect's bottom is the last row inside the rectangle, so starting 10 above it takes a height
    // of 11 to include it: a cell with top 0 and height 60 has bottom 59 and gives rows 49 to 59.
    // The name above the strip differs from motion to motion and would spoil a comparison.
    return grid->viewport()->grab(QRect(cell.left(), cell.bottom() - 10, cell.width(), 11)).toImage();
  }
};

TEST_F(TeachMotionTest, BindingMakesATeachPointThatTheGridAndTheJogCommandsShareAndUnbindingDropsIt) {
  // The buttons and commands are fetched once, before binding, and the same pointers are read
  // after binding and after unbinding. They exist all along; only their enabled state and the
  // point they refer to change.
  auto* trn = Child<rCommandToolButton>("rCommandToolButtonTrnTool");
  auto* rot = Child<rCommandToolButton>("rCommandToolButtonRotTool");
  auto* translate = Command<rTcpTranslateCommand>("wexTcpTranslate");
  auto* rotate = Command<rTcpRotateCommand>("wexTcpRotate");
  auto* jog = Command<rJointJogCommand>("wexJogJoint");
  ASSERT_TRUE(trn && rot && translate && rotate && jog);
  EXPECT_EQ(teach->GetTeachPoint(), nullptr);
  EXPECT_FALSE(trn->isEnabled());
  EXPECT_FALSE(rot->isEnabled());

  Bind("Robot1");
  rKinChain* chain = teach->GetTeachChain();
  ASSERT_NE(chain, nullptr);
  // These checks compare pointers: the window, the grid and the three commands hold the very same
  // object, not copies of it. That is why each of them has to be cleared when the point goes.
  EXPECT_EQ(teach->GetTeachPoint(), chain);
  EXPECT_EQ(chain->GetController(), Robot("Robot1"));
  // The point stands where the robot stands.
  ExpectNear(ValuesOf(chain), JointsOf(Robot("Robot1")), "point");
  EXPECT_EQ(teach->Grid()->GetPoint(), chain);
  EXPECT_EQ(translate->GetChain(), chain);
  EXPECT_EQ(rotate->GetChain(), chain);
  EXPECT_EQ(jog->GetJointSet(), chain);
  EXPECT_TRUE(trn->isEnabled());
  EXPECT_TRUE(rot->isEnabled());
  // The panel shows only what is shown in the tabs and reconfigures: the
  // robot's configuration, not the interpolator or its speeds.
  EXPECT_EQ(ShownRows(Child<rPropertyPanel>("ParamPanel")), std::vector<std::string>{"Configuration"});

  // A second pick of the bound program unbinds it.
  teach->BindExecutor(Executor("Robot1"), false);
  EXPECT_EQ(teach->GetTeachPoint(), nullptr);
  EXPECT_EQ(teach->Grid()->GetPoint(), nullptr);
  EXPECT_EQ(translate->GetChain(), nullptr);
  EXPECT_EQ(rotate->GetChain(), nullptr);
  EXPECT_EQ(jog->GetJointSet(), nullptr);
  EXPECT_FALSE(trn->isEnabled());
  EXPECT_FALSE(rot->isEnabled());
  // No editors at all, which is stronger than having them hidden: a row left behind would still
  // refer to a variable of the dropped point.
  EXPECT_EQ(Child<rPropertyPanel>("ParamPanel")->EditorCount(), 0);
}

TEST_F(TeachMotionTest, AControllerThatDiscardsItsPointsMakesTheWindowDropItsOwnUntilTheNextValidEvent) {
  Bind("Robot1");
  auto* trn = Child<rCommandToolButton>("rCommandToolButtonTrnTool");
  rSimRobotController* robot = Robot("Robot1");
  ASSERT_NE(teach->GetTeachPoint(), nullptr);

  // Another robot's controller is none of the window's business.
  Robot("Robot2")->ClearPoint();
  EXPECT_NE(teach->GetTeachPoint(), nullptr);

  // No events are processed between this call and the checks, so the window has to drop its point
  // within the call itself.
  robot->ClearPoint();
  EXPECT_EQ(teach->GetTeachPoint(), nullptr);
  EXPECT_EQ(teach->Grid()->GetPoint(), nullptr);
  EXPECT_EQ(Command<rTcpTranslateCommand>("wexTcpTranslate")->GetChain(), nullptr);
  EXPECT_EQ(Child<rPropertyPanel>("ParamPanel")->EditorCount(), 0);
  EXPECT_FALSE(trn->isEnabled());

  // The robot has stayed bound all the while, so the valid event alone must make a point and hand
  // it out again, without a new Bind.
  robot->SetPointValid();
  rJointSet* fresh = teach->GetTeachPoint();
  ASSERT_NE(fresh, nullptr);
  // The new point is judged by its controller and by who shares it, not by being different from
  // the old pointer.
  EXPECT_EQ(fresh->GetController(), robot);
  EXPECT_EQ(teach->Grid()->GetPoint(), fresh);
  EXPECT_EQ(Command<rTcpTranslateCommand>("wexTcpTranslate")->GetChain(), fresh);
  EXPECT_TRUE(trn->isEnabled());
  // A second valid event keeps the point.
  robot->SetPointValid();
  EXPECT_EQ(teach->GetTeachPoint(), fresh);
}

TEST_F(TeachMotionTest, TheRobotsControllerTakenAwayTakesThePointWithItAndUnbindsTheWindow) {
  Bind("Robot1");
  ASSERT_NE(teach->GetTeachPoint(), nullptr);
  ASSERT_FALSE(ShownRows(Child<rPropertyPanel>("ParamPanel")).empty());
  rSimNode* node = Find(window->GetSimContext()->Simulation.GetWorld(), "Robot1");
  ASSERT_NE(node, nullptr);
  rFunctionality* controller = Robot("Robot1");
  ASSERT_NE(controller, nullptr);
  // The controller is taken off its node before it is deleted, so the node is not left holding a
  // dead pointer. From here on the test owns the object, and it reads nothing more through it.
  node->RemoveFunctionality(controller);
  delete controller;
  EXPECT_EQ(teach->GetTeachPoint(), nullptr);
  EXPECT_EQ(teach->Grid()->GetPoint(), nullptr);
  EXPECT_EQ(Command<rTcpTranslateCommand>("wexTcpTranslate")->GetChain(), nullptr);
  EXPECT_EQ(Command<rJointJogCommand>("wexJogJoint")->GetJointSet(), nullptr);
  EXPECT_FALSE(Child<rCommandToolButton>("rCommandToolButtonTrnTool")->isEnabled());
  // Without its controller the robot cannot be taught: the window lets go
  // of it, and of the program, and shows no point's rows.
  EXPECT_EQ(teach->GetExecutor(), nullptr);
  EXPECT_EQ(teach->GetProgram(), nullptr);
  EXPECT_TRUE(ShownRows(Child<rPropertyPanel>("ParamPanel")).empty());
  EXPECT_FALSE(Child<rCommandToolButton>("rCommandToolButtonJogJoints")->isEnabled());
  EXPECT_FALSE(teach->Action("wexStatementAddPtp")->isEnabled());
}

// The clicks build on each other. Cell 1 is visited twice, so the robot arrives there once from
// its start and once from cell 0. It therefore stands at 0, 25, 30, 0, 35, 0 when cell 2, the
// grasp, is clicked, and must still stand there afterwards.
TEST_F(TeachMotionTest, AClickOnAMotionMovesTheRobotToItsTargetAndAClickOnAnythingElseDoesNot) {
  Bind("Robot1");
  Pick("Pick");
  rSimRobotController* robot = Robot("Robot1");
  struct Case {
    int cell;
    std::vector<double> joints;  // empty: the robot stays where it was
  };
  // Pick: AbovePick, Pick, a grasp, AbovePick.
  const Case cases[] = {
      {1, {0, 25, 30, 0, 35, 0}},
      {0, {0, 10, 20, 0, 60, 0}},
      {1, {0, 25, 30, 0, 35, 0}},
      {2, {}},
  };
  for (const Case& c : cases) {
    // Taken before the click, because for a case without joints this is the pose the robot must
    // keep.
    const std::vector<double> before = JointsOf(robot);
    ClickCell(c.cell);
    // The click makes the statement current in every case, whether or not the robot moves.
    EXPECT_EQ(teach->Grid()->GetStatement(), teach->GetRoutine()->GetStatement(c.cell));
    ExpectNear(JointsOf(robot), c.joints.empty() ? before : c.joints, ("cell " + std::to_string(c.cell)).c_str());
  }
}

TEST_F(TeachMotionTest, TouchUpCopiesTheRobotsJointsIntoTheTargetAndKeepsNameKindAndFrames) {
  struct Case {
    const char* name;
    const char* action;
    int kind;
    bool otherExecutedLast;  // the point last took the other motion
  };
  const Case cases[] = {
      {"PTP just clicked", "wexStatementAddPtp", rWexStatementGrid::StatementPtp, false},
      {"LIN just clicked", "wexStatementAddLinear", rWexStatementGrid::StatementLinear, false},
      {"PTP after a LIN", "wexStatementAddPtp", rWexStatementGrid::StatementPtp, true},
      {"LIN after a PTP", "wexStatementAddLinear", rWexStatementGrid::StatementLinear, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with a fresh window and cell, so motions added in one case cannot affect
    // the next. Pointers from an earlier round are dead after this, which is why everything below
    // is fetched again.
    TearDown();
    SetUp();
    Bind("Robot1");
    Pick("Main");
    rWexMotionStatement* motion = AddMotion(c.action);
    ASSERT_NE(motion, nullptr);
    const bool linear = c.kind == rWexStatementGrid::StatementLinear;
    // A motion of the opposite kind is added second, so the point was last concerned with it. Only
    // the cases that want the point on the tested motion click that one again.
    rWexMotionStatement* other = AddMotion(linear ? "wexStatementAddPtp" : "wexStatementAddLinear");
    ASSERT_NE(other, nullptr);
    if (!c.otherExecutedLast) ClickCell(teach->Grid()->IndexOfStatement(motion));
    // Selected the way the 3D view or the executor selects: no move.
    teach->Grid()->SetStatement(motion);
    // Copied into a string, so that the later comparison is with the old text and not with
    // whatever the marker holds by then.
    const std::string name = motion->GetMarker().GetName().c_str();
    auto* target = dynamic_cast<rKinChain*>(motion->GetTarget());
    ASSERT_NE(target, nullptr);
    rSimBaseFrame* base = target->GetBase();
    // The two kinds carry their speed under different names, so the kind decides which one has to
    // survive the touch-up.
    const double speed = target->GetParameter(linear ? "MaxSpeed" : "JointSpeed", -1);

    rSimRobotController* robot = Robot("Robot1");
    // Moves the robot away from the stored target by 15 on the first joint and 5 on the second.
    // Without a difference, a touch-up that copied nothing would pass as well.
    robot->UpdateJointValue(0, JointsOf(robot)[0] + 15.0);
    robot->UpdateJointValue(1, JointsOf(robot)[1] + 5.0);
    const std::vector<double> present = JointsOf(robot);
    // Adding the motions has already changed the world. The flag is cleared here so that the check
    // at the end speaks for the touch-up alone.
    Manager().ClearWorldModified();
    Child<QToolButton>("SpeedButtonReteach")->click();

    ExpectNear(ValuesOf(motion->GetTarget()), present, "target");
    // The copy goes from robot to target only; the robot must not be driven back to the old
    // target.
    ExpectNear(JointsOf(robot), present, "robot");
    EXPECT_EQ(motion->GetMarker().GetName().c_str(), name);
    EXPECT_EQ(rWexStatementGrid::GetStatementType(motion), c.kind);
    EXPECT_EQ(target->GetBase(), base);
    EXPECT_EQ(target->GetParameter(linear ? "MaxSpeed" : "JointSpeed", -1), speed);
    EXPECT_TRUE(Manager().IsWorldModified());
  }
}

// Touch-Up with the robot's wrist centre on its first axis: the position
// takes the robot's J1, not its "Joint1" value with the wrist turned to
// match, and the robot stays where it stands.
TEST_F(TeachMotionTest, TouchUpOnTheFirstAxisKeepsTheRobotsFirstJoint) {
  Bind("Robot1");
  Pick("Main");
  rWexMotionStatement* motion = AddMotion("wexStatementAddPtp");
  ASSERT_NE(motion, nullptr);
  rJointSet* target = motion->GetTarget();
  ASSERT_NE(target, nullptr);
  // The variable space holds proxies whose names carry a prefix, so the search goes by the ending
  // "::Joint1" and then takes the double variable behind the proxy. The loop stops at the first
  // match.
  rTVariable<double>* joint1 = nullptr;
  rVariableSpace& space = target->GetVariables();
  for (int i = 0; i < space.Count() && !joint1; ++i)
    if (auto* proxy = dynamic_cast<rProxyVariable*>(space[i]); proxy && proxy->GetName().EndsWith("::Joint1"))
      joint1 = dynamic_cast<rTVariable<double>*>(proxy->GetTarget());
  ASSERT_NE(joint1, nullptr);
  // Far from the 40 given to the robot's first joint below, so the result shows which of the two
  // values the touch-up used.
  joint1->SetValue(-25.0);
  // The sample arm's wrist centre lies on the first axis when J2 + J3 is a
  // quarter turn and cos J2 = -60 / 315.
  const double j2 = std::acos(-60.0 / 315.0) * 180.0 / 3.14159265358979323846;
  const std::vector<double> on = {40, j2, 90 - j2, 10, 30, 20};
  rSimRobotController* robot = Robot("Robot1");
  for (int i = 0; i < 6; ++i) robot->UpdateJointValue(i, on[i]);
  Child<QToolButton>("SpeedButtonReteach")->click();
  ExpectNear(ValuesOf(target), on, "target");
  ExpectNear(JointsOf(robot), on, "robot");
  // The variable keeps its own value while the target's first joint is now 40: the two are
  // separate, and the touch-up writes only the joints.
  EXPECT_EQ(joint1->GetValue(), -25.0);
}

TEST_F(TeachMotionTest, TheMotionPanelShowsTheTargetsFramesAndChangesThemByName) {
  Bind("Robot1");
  Pick("Main");
  rWexMotionStatement* motion = AddMotion("wexStatementAddPtp");
  ASSERT_NE(motion, nullptr);
  auto* target = dynamic_cast<rKinChain*>(motion->GetTarget());
  ASSERT_NE(target, nullptr);
  rSimRobotController* robot = Robot("Robot1");
  auto* base = Child<QComboBox>("ComboBoxBase");
  auto* tool = Child<QComboBox>("ComboBoxTool");
  ASSERT_TRUE(base && tool);
  EXPECT_FALSE(Child<QWidget>("PanelMotion")->isHidden());
  EXPECT_EQ(Child<QLabel>("LabelPositionName")->text().toStdString(), motion->GetMarker().GetName().c_str());
  EXPECT_EQ(Child<QComboBox>("ComboBoxInterpolator")->currentText(), "PTP");
  // Reads the whole list in order, so the comparisons below also fix that "*NULL*" comes first and
  // that no other entries are offered.
  auto items = [](QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
  };
  EXPECT_EQ(items(base), (QStringList{"*NULL*", "Base"}));
  EXPECT_EQ(items(tool), (QStringList{"*NULL*", "Tool"}));
  EXPECT_EQ(base->currentText(), "Base");
  EXPECT_EQ(tool->currentText(), "Tool");
  EXPECT_TRUE(base->isEnabled());

  // Each case starts from the frames the one before it left, so their order matters. The base goes
  // from "Base" to none, stays none after the unknown name, and comes back in the third case; only
  // then does the tool go and return.
  struct Case {
    const char* name;
    std::function<void()> act;
    rSimBaseFrame* wantBase;
    rSimBaseFrame* wantTool;
    bool modified;
  };
  const Case cases[] = {
      {"*NULL* removes the base", [&] { Choose(base, "*NULL*"); }, nullptr, robot->GetToolAt(0), true},
      {"a typed name that is no item changes nothing",
       [&] {
         // A name is typed into the combo's own line edit and confirmed with Return, which is a
         // path the arrow keys do not take.
         base->lineEdit()->setText("Nowhere");
         QTest::keyClick(base->lineEdit(), Qt::Key_Return);
       },
       nullptr, robot->GetToolAt(0), false},
      {"a name chooses the robot's base", [&] { Choose(base, "Base"); }, robot->GetBaseAt(0), robot->GetToolAt(0),
       true},
      {"*NULL* removes the tool", [&] { Choose(tool, "*NULL*"); }, robot->GetBaseAt(0), nullptr, true},
      {"a name chooses the robot's tool", [&] { Choose(tool, "Tool"); }, robot->GetBaseAt(0), robot->GetToolAt(0),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared before each act, so the flag tells whether this very choice changed the world. The
    // unknown name must leave it unset.
    Manager().ClearWorldModified();
    c.act();
    EXPECT_EQ(target->GetBase(), c.wantBase);
    EXPECT_EQ(target->GetTool(), c.wantTool);
    EXPECT_EQ(Manager().IsWorldModified(), c.modified);
  }
}

TEST_F(TeachMotionTest, SwitchingTheInterpolatorChangesTheStatementsKindAndItsPicture) {
  // The text in the combo differs from the interpolator's own name: choosing "PTP" must give
  // "Joint", and "LIN" must give "Linear". The twin is added in the kind that the tested motion
  // should end up with.
  struct Case {
    const char* add;
    const char* choose;
    const char* interpolator;
    int kind;
    const char* twin;  // a statement of the resulting kind to compare pictures with
  };
  const Case cases[] = {
      {"wexStatementAddLinear", "PTP", "Joint", rWexStatementGrid::StatementPtp, "wexStatementAddPtp"},
      {"wexStatementAddPtp", "LIN", "Linear", rWexStatementGrid::StatementLinear, "wexStatementAddLinear"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choose);
    TearDown();
    SetUp();
    Bind("Robot1");
    Pick("Main");
    rWexMotionStatement* motion = AddMotion(c.add);
    rWexMotionStatement* twin = AddMotion(c.twin);
    // A third motion gives the grid something else to have as current. The current cell may be
    // drawn differently, so neither compared cell may be the current one when its picture is
    // taken.
    rWexMotionStatement* last = AddMotion("wexStatementAddPtp");
    ASSERT_TRUE(motion && twin && last);
    rWexStatementGrid* grid = teach->Grid();
    // The positions are taken once and used again after the switch, since changing a motion's kind
    // must not move it in the sequence.
    const int at = grid->IndexOfStatement(motion);
    const int twinAt = grid->IndexOfStatement(twin);
    // The pictures differ while the kinds do.
    EXPECT_NE(CellPicture(at), CellPicture(twinAt));
    grid->SetStatement(motion);
    Manager().ClearWorldModified();
    Choose(Child<QComboBox>("ComboBoxInterpolator"), c.choose);
    EXPECT_EQ(motion->GetTarget()->GetInterpolatorType()->GetName(), c.interpolator);
    EXPECT_EQ(rWexStatementGrid::GetStatementType(motion), c.kind);
    EXPECT_TRUE(Manager().IsWorldModified());
    // Neither of the two is current now: the cells must look alike.
    grid->SetStatement(last);
    EXPECT_EQ(CellPicture(at), CellPicture(twinAt));
  }
}

// Both cases make the same edit and differ only in where the point's target lies. In reach, the
// point is solved for the new configuration and the robot follows it; out of reach, the robot
// keeps its joints and the status bar names it.
TEST_F(TeachMotionTest, AnEditedVariableThatRebuildsMovesTheRobotByInverseKinematicsWhenTheTargetIsReachable) {
  struct Case {
    const char* name;
    double shift;     // of the point's target along X before the edit, mm
    bool moves;
  };
  const Case cases[] = {
      {"reachable", 0.0, true},
      {"out of reach", 100000.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    rSimRobotController* robot = Robot("Robot1");
    // Out of the wrist's singularity, so that another configuration is
    // another set of joints.
    const double start[] = {10, 20, 30, 20, 40, 30};
    // The joints are set before Bind, because the point takes the robot's pose when it is made.
    // The limit of 6 keeps the index inside the start values.
    for (int i = 0; i < robot->JointCount() && i < 6; ++i) robot->UpdateJointValue(i, start[i]);
    Bind("Robot1");
    rKinChain* chain = teach->GetTeachChain();
    ASSERT_NE(chain, nullptr);
    auto* panel = Child<rPropertyPanel>("ParamPanel");
    rVariableEdit* row = nullptr;
    for (int i = 0; i < panel->EditorCount(); ++i)
      if (panel->EditorAt(i)->GetEditLabel() == "Configuration") row = panel->EditorAt(i);
    ASSERT_NE(row, nullptr);
    auto* configuration = dynamic_cast<rTStepVariable<rString>*>(row->GetVariable());
    ASSERT_NE(configuration, nullptr);
    // This flag is what separates this test from the next one, whose variable must not have it. It
    // is asserted so that a change to the variable fails here and not as a puzzling missing move.
    ASSERT_TRUE(configuration->GetFlags() & 64);
    if (c.shift != 0.0) {
      // GetTarget's result is changed in a local matrix and takes effect only when it is handed
      // back with SetTarget. A shift of 100000 mm is 100 m, far beyond the arm.
      rMatrix far = chain->GetTarget();
      far.TranslateRel(c.shift, 0, 0);
      chain->SetTarget(far);
    }
    // Another configuration the robot reaches its present place in.
    int other = -1;
    // Takes the first step that is not the current one: step 1 when the current step is 0,
    // otherwise step 0.
    for (int i = 0; i < configuration->GetStepCount() && other < 0; ++i)
      if (i != configuration->GetCurrentStep()) other = i;
    ASSERT_GE(other, 0);
    const std::vector<double> before = JointsOf(robot);
    // The step is chosen in code, not through the row's drop-down, so the test itself tells the
    // panel about the edit. That call is what leads to the solve and the robot's move.
    configuration->SelectStep(other);
    panel->OnPropertyEdit(panel, configuration);
    // Searched from the main window, because the status label is not part of the teach window.
    auto* status = window->findChild<QLabel*>("LabelStatus");
    ASSERT_NE(status, nullptr);
    if (c.moves) {
      // The lists are compared exactly, so one changed joint is enough. The next check then shows
      // that the robot went to the point's solution and not just anywhere.
      EXPECT_NE(JointsOf(robot), before);
      ExpectNear(JointsOf(robot), ValuesOf(chain), "robot follows the point");
      EXPECT_FALSE(status->text().contains("cannot reach")) << status->text().toStdString();
    } else {
      ExpectNear(JointsOf(robot), before, "robot stays");
      // The value put back is no silent refusal: the status bar says why.
      EXPECT_TRUE(status->text().contains("Robot1 cannot reach that target")) << status->text().toStdString();
    }
  }
}

TEST_F(TeachMotionTest, AnEditedVariableThatDoesNotRebuildLeavesTheRobot) {
  Bind("Robot1");
  rKinChain* chain = teach->GetTeachChain();
  ASSERT_NE(chain, nullptr);
  rSimRobotController* robot = Robot("Robot1");
  rVariable* speed = chain->FindParameter("JointSpeed");
  ASSERT_NE(speed, nullptr);
  ASSERT_FALSE(speed->GetFlags() & 64);
  // The point's joints differ from the robot's: a solve would move it.
  chain->SetValue(0, chain->GetValue(0) + 30.0);
  const std::vector<double> before = JointsOf(robot);
  auto* panel = Child<rPropertyPanel>("ParamPanel");
  // The value is not changed at all. Reporting the edit is enough to show that the panel does not
  // solve for a variable without the flag.
  panel->OnPropertyEdit(panel, speed);
  ExpectNear(JointsOf(robot), before, "robot");
}

TEST_F(TeachMotionTest, WhileTheSimulationRunsNoMotionIsEditedAndAfterwardsThePointStandsWhereTheRobotStands) {
  Bind("Robot1");
  Pick("Main");
  rWexMotionStatement* motion = AddMotion("wexStatementAddPtp");
  ASSERT_NE(motion, nullptr);
  rKinChain* chain = teach->GetTeachChain();
  ASSERT_NE(chain, nullptr);
  auto* panel = Child<QWidget>("PanelMotion");
  EXPECT_TRUE(panel->isEnabled());
  // The point left behind the robot.
  chain->SetValue(0, chain->GetValue(0) + 30.0);

  // The run state is set directly on the context here; the test after this one goes through the
  // menu actions instead.
  window->GetSimContext()->SetRunning(true);
  EXPECT_FALSE(panel->isEnabled());
  // Recorded before the robot is moved, so a touch-up that went through would show as a first
  // joint that differs.
  const std::vector<double> target = ValuesOf(motion->GetTarget());
  rSimRobotController* robot = Robot("Robot1");
  // Stands in for the motion of a real run and puts the robot 20 away from where it was.
  robot->UpdateJointValue(0, JointsOf(robot)[0] + 20.0);
  // A click on the motion moves nothing; a touch-up changes nothing.
  const std::vector<double> running = JointsOf(robot);
  ClickCell(teach->Grid()->IndexOfStatement(motion));
  ExpectNear(JointsOf(robot), running, "robot");
  Child<QToolButton>("SpeedButtonReteach")->click();
  ExpectNear(ValuesOf(motion->GetTarget()), target, "target");

  window->GetSimContext()->SetRunning(false);
  EXPECT_TRUE(panel->isEnabled());
  // The point had been pushed 30 on its first joint and the robot has since moved by 20, so the
  // two can agree only if stopping the run brings the point back to the robot.
  ExpectNear(ValuesOf(chain), JointsOf(robot), "point");
}

// Started from the Simulation menu, a run leaves every control of the
// window without an action disabled: the jog rows (the "Configuration"
// drop-down takes no key and the teach point keeps its configuration), the
// "Sequences" list and the statement grid. Paused, they take input again.
TEST_F(TeachMotionTest, WhileTheSimulationRunsTheJogRowsTheSequencesAndTheGridTakeNoInput) {
  Bind("Robot1");
  Pick("Main");
  ASSERT_NE(AddMotion("wexStatementAddPtp"), nullptr);
  rTStepVariable<rString>* configuration = nullptr;
  QComboBox* drop = nullptr;
  ASSERT_NO_FATAL_FAILURE(FindConfiguration(configuration, drop));
  // Not on the last step, so that Down would choose another one.
  if (configuration->GetCurrentStep() == configuration->GetStepCount() - 1) {
    // Moves up one step when the last one is chosen. On the last step Down would have no effect
    // even in an enabled drop-down, and the check during the run would pass for the wrong reason.
    drop->setFocus();
    QTest::keyClick(drop, Qt::Key_Up);
  }
  // The pointers are collected once and checked before, during and after the run, so the same
  // widgets must lose their input and get it back.
  QWidget* const controls[] = {Child<QWidget>("ScrollBoxJogRows"), teach->Sequences(), teach->Grid()};
  for (QWidget* control : controls) EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();

  QAction* run = window->findChild<QAction*>("miRun");
  QAction* pause = window->findChild<QAction*>("miPause");
  ASSERT_TRUE(run && pause);
  run->trigger();
  // Asserted, since the disabled controls below mean something only if the run really started.
  ASSERT_TRUE(window->GetSimContext()->Simulation.IsRunning());
  for (QWidget* control : controls) EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  const int step = configuration->GetCurrentStep();
  const rString before = configuration->GetValue();
  // The key is sent straight to the drop-down without regard to focus; a disabled widget ignores
  // it. Step and value are both checked afterwards.
  QTest::keyClick(drop, Qt::Key_Down);
  EXPECT_EQ(configuration->GetCurrentStep(), step);
  EXPECT_EQ(configuration->GetValue(), before);

  pause->trigger();
  ASSERT_FALSE(window->GetSimContext()->Simulation.IsRunning());
  for (QWidget* control : controls) EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
}

// The export, started from its button while the "Configuration" drop-down
// of the jog rows has the keys, leaves the keys with the routine panel: a
// Down pressed afterwards changes no configuration.
TEST_F(TeachMotionTest, AfterAnExportTheKeysGoToTheRoutinePanelNotBackToTheJogRow) {
  Bind("Robot1");
  Pick("Main");
  ASSERT_NE(AddMotion("wexStatementAddPtp"), nullptr);
  const std::string chosen = tmp / "cell.src";
  // Answers the question for a file name in place of a dialog that would wait for a user. The
  // lambda refers to locals of this test, which live as long as the export it serves.
  teach->AskFile = [&](bool save, const rString&, int, QString& file) {
    EXPECT_TRUE(save);
    file = QString::fromStdString(chosen);
    return true;
  };
  rTStepVariable<rString>* configuration = nullptr;
  QComboBox* drop = nullptr;
  ASSERT_NO_FATAL_FAILURE(FindConfiguration(configuration, drop));
  window->activateWindow();
  // Qt reports a focus widget only for an active window, so the focus checks below would fail if
  // the window were not yet active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  drop->setFocus(Qt::MouseFocusReason);
  if (configuration->GetCurrentStep() == configuration->GetStepCount() - 1) QTest::keyClick(drop, Qt::Key_Up);
  ASSERT_EQ(QApplication::focusWidget(), drop);

  auto* button = Child<QToolButton>("ToolButtonWexToNex");
  ASSERT_TRUE(button && button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  // The data file appears beside the chosen cell.src. Finding it shows that the export ran
  // through, so the focus is not being judged after one that did nothing.
  ASSERT_TRUE(std::filesystem::exists(tmp / "cell.dat"));
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "PanelRoutine");
  const rString before = configuration->GetValue();
  // Sent to whatever widget has the focus, as a real key would be. Had the focus gone back to the
  // drop-down, this would choose its next step.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(configuration->GetValue(), before);
}

TEST_F(TeachMotionTest, TheAdvancedDialogShowsTheTargetsVisibleVariablesUnderThePositionsName) {
  Bind("Robot1");
  Pick("Main");
  rWexMotionStatement* motion = AddMotion("wexStatementAddLinear");
  ASSERT_NE(motion, nullptr);
  // The hook fills these while the dialog is open. Their start values make the checks fail if it
  // is never called: the height would be -1 against -1 + 30 = 29.
  QString title;
  std::vector<std::string> rows;
  int height = -1;
  int panelHeight = -1;
  QPoint close(-1, -1);
  // Takes the place of running the dialog modally, so the test can look at it and close it without
  // a user. What the later checks need is copied out, since the dialog itself is used only in
  // here.
  teach->ExecAdvancedDialog = [&](QDialog* dialog) {
    title = dialog->windowTitle();
    auto* panel = dialog->findChild<rPropertyPanel*>();
    EXPECT_NE(panel, nullptr);
    if (panel) {
      rows = ShownRows(panel);
      panelHeight = panel->GetTotalHeight();
      // Every shown row is shown in the tabs; no hidden one is.
      for (int i = 0; i < panel->EditorCount(); ++i) {
        rVariableEdit* e = panel->EditorAt(i);
        // Tested in both directions: a row with the flag must be shown, and a row without it must
        // be hidden.
        EXPECT_EQ(!e->isHidden(), (e->GetVariable()->GetFlags() & 4) != 0) << e->GetEditLabel().c_str();
      }
    }
    height = dialog->height();
    auto* button = dialog->findChild<QPushButton*>("ButtonClose");
    EXPECT_NE(button, nullptr);
    // The lambda answers an int, so ASSERT cannot be used in here. The conversion gives this
    // return the same type as the dialog's result below.
    if (!button) return int(QDialog::Rejected);
    EXPECT_EQ(button->text(), "Close");
    close = button->pos();
    button->click();
    return dialog->result();
  };
  Child<QToolButton>("SpeedButtonAdvanced")->click();
  EXPECT_EQ(title.toStdString(), std::string("Position ") + motion->GetMarker().GetName().c_str());
  EXPECT_FALSE(rows.empty());
  EXPECT_EQ(height, panelHeight + 30);
  EXPECT_EQ(close, QPoint(4, 4));
}

TEST_F(TeachMotionTest, TheBaseAndToolSelectionsGiveTheBoundRobotsFramesToThePoint) {
  Bind("Robot1");
  rKinChain* chain = teach->GetTeachChain();
  ASSERT_NE(chain, nullptr);
  // The selections belong to the world's manager and not to the teach window, so setting them here
  // acts like a pick made elsewhere in the program. The window has to notice it and decide whether
  // the frame is the bound robot's.
  rSelectionPool* pool = Manager().GetSelectionPool();
  auto* bases = dynamic_cast<rSimBaseSelection*>(pool->GetSelectionClass(rSimBaseSelection::ClassID));
  auto* tools = dynamic_cast<rSimToolSelection*>(pool->GetSelectionClass(rSimToolSelection::ClassID));
  ASSERT_TRUE(bases && tools);
  rSimRobotController* own = Robot("Robot1");
  rSimRobotController* other = Robot("Robot2");
  struct Case {
    const char* name;
    std::function<void()> pick;
    rSimBaseFrame* wantBase;
    rSimBaseFrame* wantTool;
  };
  const Case cases[] = {
      {"another robot's base is refused", [&] { bases->SetCurrentBase(other->GetBaseAt(0)); }, nullptr, nullptr},
      {"the own base", [&] { bases->SetCurrentBase(own->GetBaseAt(0)); }, own->GetBaseAt(0), nullptr},
      {"another robot's tool is refused", [&] { tools->SetCurrentTool(other->GetToolAt(0)); }, own->GetBaseAt(0),
       nullptr},
      {"the own tool", [&] { tools->SetCurrentTool(own->GetToolAt(0)); }, own->GetBaseAt(0), own->GetToolAt(0)},
  };
  // Both frames are emptied first, so an accepted pick shows as a change from null and a refused
  // one as no change. The cases add up: the base taken in the second must still be there after
  // both tool picks.
  chain->SetBase(nullptr);
  chain->SetTool(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.pick();
    EXPECT_EQ(chain->GetBase(), c.wantBase);
    EXPECT_EQ(chain->GetTool(), c.wantTool);
  }
}

TEST_F(TeachMotionTest, TheWindowsOwnCommandsAreRegisteredWhileItLivesAndGoneAfter) {
  const char* names[] = {"wexTcpTranslate", "wexTcpRotate", "wexConnectComponents"};
  EXPECT_NE(Command<rTcpTranslateCommand>("wexTcpTranslate"), nullptr);
  EXPECT_NE(Command<rTcpRotateCommand>("wexTcpRotate"), nullptr);
  EXPECT_NE(Command<rSimConnectAbstractInterface>("wexConnectComponents"), nullptr);
  Bind("Robot1");
  // One of them running when the window goes.
  Manager().Execute("wexTcpTranslate");
  // The whole stack is searched and not just its top, because other commands may lie on it as
  // well.
  bool running = false;
  for (int i = 0; i < Manager().GetStackDepth(); ++i)
    running = running || Manager().GetStackCommand(i) == Command<rTcpTranslateCommand>("wexTcpTranslate");
  EXPECT_TRUE(running);
  // The window is deleted while its command is still running, so it has to end and unregister the
  // command itself. The pointer is set to null because the fixture would otherwise keep the
  // address of a deleted window.
  delete teach;
  teach = nullptr;
  for (const char* name : names) EXPECT_EQ(window->GetCommandManager()->GetCommand(name), nullptr) << name;
  // The jog command no longer refers to a point.
  EXPECT_EQ(Command<rJointJogCommand>("wexJogJoint")->GetJointSet(), nullptr);
}

}  // namespace
