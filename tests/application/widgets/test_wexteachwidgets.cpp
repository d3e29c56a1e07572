// The teach window's WEX widgets on the sample robot cell: the statement
// grid (target names, inserting, deleting, clicking and dragging cells, the
// statements it makes) and the selector widgets (sequences, published
// routes, the program name, the label that follows the selected component).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <memory>
#include <string>
#include <vector>

#include "celldesk.h"
#include "commands/rcommander.h"
#include "foundation/ruri.h"
#include "rt/rtcommand.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/mechanism/rjointset.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexactionstatements.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexsignalstatements.h"
#include "teach/rwexselectors.h"
#include "teach/rwexstatementgrid.h"
#include "testsupport.h"

namespace {

using WexCellDesk = zsapptest::RobotCellDesk;

// Robot1's program with a grid on a new, empty sequence of it; the
// sequence is removed again at the end.
struct WexGridTest : ::testing::Test {
  // A failed ASSERT here skips the test body, but gtest still runs TearDown, which is why TearDown
  // uses nothing but the grid. The context is set before the sequence, and the last check makes
  // sure the grid found a controller from the two.
  void SetUp() override {
    ASSERT_TRUE(desk.loaded) << desk.commander.Error().c_str();
    executor = desk.Executor("Robot1");
    ASSERT_NE(executor, nullptr);
    program = executor->GetProgram();
    ASSERT_NE(program, nullptr);
    routine = program->AddRoutine("GridTrial");
    ASSERT_NE(routine, nullptr);
    grid.SetSimContext(&desk.context);
    grid.SetRoutine(routine);
    ASSERT_NE(grid.GetController(), nullptr);
  }
  // The grid is a fixture member and outlives the test body, so a teach point owned by the body is
  // already gone here. Clearing both pointers also covers a test that an ASSERT ended before its
  // own clean-up.
  void TearDown() override {
    grid.SetPoint(nullptr);
    grid.SetRoutine(nullptr);
  }
  // Appends new statements of the kinds; answers them in order.
  std::vector<rWexStatement*> Append(const std::vector<int>& kinds) {
    // A kind that makes nothing is reported and left out, so the result can be shorter than the
    // list asked for; callers that index into it check its size first.
    std::vector<rWexStatement*> made;
    for (int kind : kinds) {
      // CreateStatement does not put the statement into the sequence; AddLast does that and makes
      // it the current one. A statement that is not added has to be deleted by the test.
      rWexStatement* s = grid.CreateStatement(kind);
      EXPECT_NE(s, nullptr) << kind;
      if (!s) continue;
      grid.AddLast(s);
      made.push_back(s);
    }
    return made;
  }
  // Reads the order from the sequence itself rather than from the grid, so the checks show what
  // the program would hold and not just what is drawn.
  std::vector<rWexStatement*> Order() const {
    std::vector<rWexStatement*> out;
    for (int i = 0; i < routine->GetStatementCount(); ++i) out.push_back(routine->GetStatement(i));
    return out;
  }
  // Answers an empty name for a statement that is no motion, and for null as well, because
  // dynamic_cast of a null pointer gives null.
  static rString TargetName(rWexStatement* s) {
    auto* m = dynamic_cast<rWexMotionStatement*>(s);
    return m ? m->GetMarker().GetName() : rString("");
  }

  // Declared first and therefore destroyed last: the grid at the end of the members goes before
  // the world that holds its sequence.
  WexCellDesk desk;
  rWexExecutor* executor = nullptr;
  rWexProgram* program = nullptr;
  rWexRoutine* routine = nullptr;
  rWexStatementGrid grid;
};

// A mouse event sent to the grid's cells as the window system delivers it.
void SendGridMouse(rWexStatementGrid& grid, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
  // Qt keeps the button that caused an event apart from the buttons held during it. A move is
  // caused by no button, and at a release the released button no longer counts as held, so callers
  // pass NoButton as held there.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(at), grid.viewport()->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
  // sendEvent delivers at once and does not take ownership, so the event may live on the stack and
  // its effects can be checked on the next line.
  QApplication::sendEvent(grid.viewport(), &e);
}

// Cells are numbered row by row from 0, and CellRect takes the column first. With 4 columns, index
// 6 is column 6 % 4 = 2 in row 6 / 4 = 1.
QPoint WexGridCellCentre(rWexStatementGrid& grid, int index) {
  return grid.CellRect(index % grid.ColumnCount(), index / grid.ColumnCount()).center();
}

// --- target names -----------------------------------------------------------------

TEST_F(WexGridTest, ANewMotionTakesTheFirstFreeTargetNameOfItsOwnSequence) {
  // PTP and linear motions share one numbering, so the linear one in the middle takes P2 rather
  // than starting a count of its own.
  std::vector<rWexStatement*> made =
      Append({rWexStatementGrid::StatementPtp, rWexStatementGrid::StatementLinear, rWexStatementGrid::StatementPtp});
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(TargetName(made[0]), "P1");
  EXPECT_EQ(TargetName(made[1]), "P2");
  EXPECT_EQ(TargetName(made[2]), "P3");
  // With P1 and P3 left, the gap is filled.
  grid.DeleteStatement(made[1]);
  EXPECT_FALSE(grid.TargetNameExists("P2"));
  // The name is chosen when the statement is created, before it joins the sequence. The search
  // starts from the lowest number, so P2 comes before P4.
  rWexStatement* refill = grid.CreateStatement(rWexStatementGrid::StatementPtp);
  ASSERT_NE(refill, nullptr);
  EXPECT_EQ(TargetName(refill), "P2");
  grid.AddLast(refill);

  // Names are unique within one sequence only, and follow the prefix.
  rWexRoutine* other = program->AddRoutine("GridTrialOther");
  ASSERT_NE(other, nullptr);
  grid.SetRoutine(other);
  rWexStatement* first = grid.CreateStatement(rWexStatementGrid::StatementPtp);
  EXPECT_EQ(TargetName(first), "P1");
  // This statement was not added to the sequence, so it is still the test's to delete.
  delete first;
  // The prefix is read at the next creation, and the count for a new prefix starts again at 1.
  grid.TargetNamePrefix = "Weld";
  rWexStatement* prefixed = grid.CreateStatement(rWexStatementGrid::StatementLinear);
  EXPECT_EQ(TargetName(prefixed), "Weld1");
  delete prefixed;
}

// --- the statements the grid makes --------------------------------------------------

TEST_F(WexGridTest, EachKindMakesItsStatementWithTheDefaultsAndKnownIcon) {
  struct Case {
    int kind;
    int image;
  };
  // The kind numbers and the picture numbers are independent of each other. The highest picture
  // used is 16, for set tool, so a picture list needs at least 17 entries to cover the table.
  const Case cases[] = {
      {rWexStatementGrid::StatementPtp, 5},         {rWexStatementGrid::StatementLinear, 6},
      {rWexStatementGrid::StatementHome, 14},       {rWexStatementGrid::StatementGrasp, 2},
      {rWexStatementGrid::StatementRelease, 8},     {rWexStatementGrid::StatementSetBase, 15},
      {rWexStatementGrid::StatementSetTool, 16},    {rWexStatementGrid::StatementSetOutput, 7},
      {rWexStatementGrid::StatementWaitInput, 3},   {rWexStatementGrid::StatementCall, 0},
      {rWexStatementGrid::StatementDelay, 9},       {rWexStatementGrid::StatementComment, 1},
      {rWexStatementGrid::StatementRemoteCall, 12}, {rWexStatementGrid::StatementRemoteWait, 13},
      {rWexStatementGrid::StatementHalt, 10},
  };
  grid.DefaultPtpSpeed = 40.0;
  grid.DefaultLinearSpeed = 250.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The statements of this loop stay outside the sequence, so the unique_ptr frees them. They
    // still name the grid's sequence as their routine, which shows that the link is made at
    // creation and not when a statement is added.
    std::unique_ptr<rWexStatement> s(grid.CreateStatement(c.kind));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetRoutine(), routine);
    // Reads the kind back from the made object: GetStatementType has to be the inverse of
    // CreateStatement for the kinds in the table.
    EXPECT_EQ(rWexStatementGrid::GetStatementType(s.get()), c.kind);
    EXPECT_EQ(rWexStatementGrid::GetTypeImageIndex(c.kind), c.image);
  }
  // Kinds the grid does not make, and no routine at all.
  for (int kind : {0, 4, 17, -1}) EXPECT_EQ(grid.CreateStatement(kind), nullptr) << kind;

  // A new motion keeps the grid's speeds under its own interpolator.
  std::unique_ptr<rWexStatement> ptp(grid.CreateStatement(rWexStatementGrid::StatementPtp));
  std::unique_ptr<rWexStatement> lin(grid.CreateStatement(rWexStatementGrid::StatementLinear));
  rJointSet* ptpTarget = static_cast<rWexMotionStatement*>(ptp.get())->GetTarget();
  rJointSet* linTarget = static_cast<rWexMotionStatement*>(lin.get())->GetTarget();
  // The fallback of -1.0 equals none of the expected values, so a parameter that is missing cannot
  // pass as one that was set.
  EXPECT_DOUBLE_EQ(ptpTarget->GetParameter("JointSpeed", -1.0), 40.0);
  EXPECT_DOUBLE_EQ(ptpTarget->GetParameter("JointForce", -1.0), 40.0);
  EXPECT_DOUBLE_EQ(linTarget->GetParameter("MaxSpeed", -1.0), 250.0);
  // The acceleration follows from the linear speed: 5 * 250 = 1250. The angular speed takes the
  // same number as the linear speed, just as the joint force above takes the 40 of the joint
  // speed.
  EXPECT_DOUBLE_EQ(linTarget->GetParameter("Acceleration", -1.0), 1250.0);
  EXPECT_DOUBLE_EQ(linTarget->GetParameter("MaxAngularSpeed", -1.0), 250.0);

  // Set output, wait input, delay and comment carry the defaults.
  grid.DefaultOutputNumber = 7;
  // The statement stores its value as a number, so false is expected back as 0 below. The defaults
  // are set before the statements are created because they are read at that moment.
  grid.DefaultOutputValue = false;
  grid.DefaultDelay = 2.5;
  std::unique_ptr<rWexStatement> out(grid.CreateStatement(rWexStatementGrid::StatementSetOutput));
  std::unique_ptr<rWexStatement> delay(grid.CreateStatement(rWexStatementGrid::StatementDelay));
  EXPECT_EQ(static_cast<rWexSetBinStatement*>(out.get())->port.value, 7);
  EXPECT_EQ(static_cast<rWexSetBinStatement*>(out.get())->value.value, 0);
  EXPECT_DOUBLE_EQ(static_cast<rWexDelayStatement*>(delay.get())->duration.value, 2.5);

  // Without a sequence there is nothing to make a statement for: the same delay kind that worked
  // above now gives null, and the grid is disabled.
  grid.SetRoutine(nullptr);
  EXPECT_EQ(grid.CreateStatement(rWexStatementGrid::StatementDelay), nullptr);
  EXPECT_FALSE(grid.isEnabled());
}

// --- deleting -----------------------------------------------------------------------

TEST_F(WexGridTest, DeletingMakesTheStatementBeforeCurrentOrTheNewFirst) {
  struct Case {
    int count;
    int deleted;
    int current;  // index in the original order; -1: none
  };
  // Each row gives the count, the deleted index and the index expected to be current. Deleting 1
  // of 3 moves to 0 and deleting 2 moves to 1; deleting 0 has no predecessor, so the former 1, now
  // the first, is taken. The last row leaves nothing current.
  const Case cases[] = {{3, 0, 1}, {3, 1, 0}, {3, 2, 1}, {1, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " statements, deleting " << c.deleted);
    while (routine->GetStatementCount() > 0) grid.DeleteStatement(routine->GetStatement(0));
    std::vector<rWexStatement*> made;
    for (int i = 0; i < c.count; ++i)
      for (rWexStatement* s : Append({rWexStatementGrid::StatementDelay})) made.push_back(s);
    ASSERT_EQ(int(made.size()), c.count);
    // The last one added is current: every case changes the current one,
    // the only one's deletion to none.
    ASSERT_EQ(grid.GetStatement(), made.back());
    // Starts at 0 for each case, and the callback is set after the statements are added, so the
    // changes made while filling the grid are not counted.
    int changes = 0;
    grid.OnStatmentChanged = [&](QObject*) { ++changes; };
    // The deleted statement need not be the current one. With three statements the last is
    // current, and deleting the first still moves the current one from the last to the former
    // second.
    grid.DeleteStatement(made[std::size_t(c.deleted)]);
    // The callback refers to a counter of this round. The next round begins by deleting the
    // leftovers, which would call it after the counter is gone.
    grid.OnStatmentChanged = nullptr;
    EXPECT_EQ(changes, 1) << "the change of the current statement was not told";
    EXPECT_EQ(grid.GetStatementCount(), c.count - 1);
    EXPECT_EQ(grid.GetStatement(), c.current < 0 ? nullptr : made[std::size_t(c.current)]);
    // An empty grid has index 0 and a null statement, so an index of 0 alone does not tell that a
    // statement is there.
    EXPECT_EQ(grid.CurrentIndex(), c.current < 0 ? 0 : grid.IndexOfStatement(made[std::size_t(c.current)]));
  }
  grid.DeleteStatement(nullptr);  // nothing
}

// --- clicking and dragging ----------------------------------------------------------

TEST_F(WexGridTest, DraggingACellMovesItsStatementAndBehindTheLastMovesItToTheEnd) {
  // Four columns and a strip beside them.
  grid.show();
  // The difference between the grid's and the viewport's width is what the frame and scroll bar
  // take up. Adding it back leaves the viewport four columns of CellSize + 1 pixels and a strip of
  // 10 that belongs to no cell.
  grid.resize(grid.width() - grid.viewport()->width() + 4 * (rWexStatementGrid::CellSize + 1) + 10, 200);
  ASSERT_EQ(grid.ColumnCount(), 4);
  struct Case {
    const char* name;
    int from;
    int to;  // a cell index; -2: beside the columns
    std::vector<int> order;
    // Compared with GetStatement() after the release, so this is the index of the statement that
    // must end up current.
    int executed;  // the statement executed at the end
  };
  // The orders list original indexes. A dragged statement takes the place of the cell it is
  // dropped on and those between close up: 0 dropped on 2 turns 0,1,2,3 into 1,2,0,3. Four
  // statements fill the first row, so cells 5 and 6 are empty ones of the second row.
  const std::vector<Case> cases = {
      {"onto a later cell", 0, 2, {1, 2, 0, 3}, 0},
      {"onto the first cell", 3, 0, {3, 0, 1, 2}, 3},
      {"onto an empty cell behind the last", 0, 6, {1, 2, 3, 0}, 0},
      {"beside the columns", 1, -2, {0, 2, 3, 1}, 1},
      {"a plain click", 2, 2, {0, 1, 2, 3}, 2},
      {"a click behind the last", 5, 5, {0, 1, 2, 3}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    while (routine->GetStatementCount() > 0) grid.DeleteStatement(routine->GetStatement(0));
    std::vector<rWexStatement*> made =
        Append({rWexStatementGrid::StatementDelay, rWexStatementGrid::StatementComment,
                rWexStatementGrid::StatementSetOutput, rWexStatementGrid::StatementHalt});
    ASSERT_EQ(made.size(), 4u);
    const QPoint from = WexGridCellCentre(grid, c.from);
    // Two pixels from the right edge lies within the 10 pixel strip beside the columns, at the
    // height of the row the drag began in.
    const QPoint to = c.to == -2 ? QPoint(grid.viewport()->width() - 2, from.y()) : WexGridCellCentre(grid, c.to);
    SendGridMouse(grid, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // The pointer passes a point halfway before it reaches the target, as in a real drag. Where
    // both ends are the same cell, the moves stay on the spot and the gesture has to remain a
    // click.
    SendGridMouse(grid, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    SendGridMouse(grid, QEvent::MouseMove, to, Qt::LeftButton);
    SendGridMouse(grid, QEvent::MouseButtonRelease, to, Qt::NoButton);
    std::vector<rWexStatement*> expected;
    for (int i : c.order) expected.push_back(made[std::size_t(i)]);
    EXPECT_EQ(Order(), expected);
    EXPECT_EQ(grid.GetStatement(), made[std::size_t(c.executed)]);
    // The current index and the current statement are read separately, so this catches an index
    // left at the old place after the statement moved.
    EXPECT_EQ(grid.IndexOfStatement(grid.GetStatement()), grid.CurrentIndex());
  }
}

TEST_F(WexGridTest, AClickOnAMotionMovesTheTeachPointAndOtherStatementsOnlySelect) {
  rWexRoutine* pick = program->GetRoutine("Pick");
  ASSERT_NE(pick, nullptr);
  // The test owns the point and the grid is handed a bare pointer, so the point is taken from the
  // grid again before the test ends.
  std::unique_ptr<rJointSet> point(grid.GetController()->CreatePoint());
  grid.SetPoint(point.get());
  grid.SetRoutine(pick);
  grid.resize(4 * (rWexStatementGrid::CellSize + 1) + 40, 200);
  grid.show();
  int executed = 0;
  int selected = 0;
  grid.OnStatementExecute = [&](QObject*) { ++executed; };
  grid.OnStatementSelected = [&](QObject*) { ++selected; };

  struct Case {
    int index;
    bool motion;
  };
  // Setting the sequence makes statement 0 current. It is therefore clicked last, after the
  // current cell has moved away, so that this click changes the statement too.
  for (const Case& c : {Case{1, true}, Case{2, false}, Case{0, true}}) {
    SCOPED_TRACE(c.index);
    rWexStatement* s = pick->GetStatement(c.index);
    ASSERT_NE(s, nullptr);
    // Checks what the test assumes about the sample's Pick sequence: statements 0 and 1 are PTP
    // motions and 2 is something else.
    ASSERT_EQ(rWexStatementGrid::GetStatementType(s) == rWexStatementGrid::StatementPtp, c.motion);
    const int executedBefore = executed;
    const int selectedBefore = selected;
    const QPoint at = WexGridCellCentre(grid, c.index);
    SendGridMouse(grid, QEvent::MouseButtonPress, at, Qt::LeftButton);
    SendGridMouse(grid, QEvent::MouseButtonRelease, at, Qt::NoButton);
    EXPECT_EQ(grid.GetStatement(), s);
    EXPECT_EQ(selected, selectedBefore + 1);
    // Both kinds of statement report a selection, but the execute callback comes for motions
    // alone. Counting from the values before the click keeps the rounds independent.
    EXPECT_EQ(executed, executedBefore + (c.motion ? 1 : 0));
    if (c.motion) {
      rJointSet* target = static_cast<rWexMotionStatement*>(s)->GetTarget();
      // The teach point must take over the target's values joint by joint, exactly, since they are
      // copied and not computed.
      for (int j = 0; j < target->GetJointCount(); ++j) EXPECT_DOUBLE_EQ(point->GetValue(j), target->GetValue(j)) << j;
    }
  }
  grid.SetPoint(nullptr);
}

TEST_F(WexGridTest, TheCurrentCellIsDrawnWhiteAndTheOthersInButtonFace) {
  rWexRoutine* pick = program->GetRoutine("Pick");
  ASSERT_NE(pick, nullptr);
  QPixmap icon(16, 16);
  icon.fill(Qt::red);
  // The same red picture stands at all indexes from 0 to 16, so whichever kind a cell shows, its
  // icon is found by its colour.
  grid.Images = QVector<QPixmap>(17, icon);
  grid.SetRoutine(pick);
  grid.show();
  // Leaves the viewport exactly three columns wide, so the five cells checked below lie in two
  // rows.
  grid.resize(grid.width() - grid.viewport()->width() + 3 * (rWexStatementGrid::CellSize + 1), 120);
  grid.Goto(1);
  const QImage picture = grid.viewport()->grab().toImage();
  for (int index = 0; index < 5; ++index) {
    const QRect cell = grid.CellRect(index % grid.ColumnCount(), index / grid.ColumnCount());
    // A corner the icon leaves free, inside the focus frame.
    const QColor corner = picture.pixelColor(cell.left() + 1, cell.bottom() - 1);
    // Comparing two truth values checks both directions: cell 1 must be white, and the others must
    // not be.
    EXPECT_EQ(corner == QColor(Qt::white), index == 1) << index;
  }
  // A motion cell shows its icon lower, under its target name.
  const QRect motion = grid.CellRect(0, 0);
  EXPECT_EQ(picture.pixelColor(motion.left() + 4, motion.top() + 9), QColor(Qt::red));
}

TEST_F(WexGridTest, ANarrowGridKeepsOneColumnAndInsertsAroundTheCurrentCell) {
  // The width of the scroll bar is added so that about this many pixels remain for cells. The
  // column count must stay at 1 even then, because turning an index into a cell divides by it.
  for (int width : {1, 22, 23}) {
    grid.resize(width + grid.verticalScrollBar()->sizeHint().width(), 100);
    grid.show();
    EXPECT_EQ(grid.ColumnCount(), 1) << width;
  }
  std::vector<rWexStatement*> made = Append({rWexStatementGrid::StatementDelay, rWexStatementGrid::StatementComment});
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(grid.RowCount(), 3);  // one row per statement and one to drop behind the last
  grid.Goto(0);
  rWexStatement* before = grid.CreateStatement(rWexStatementGrid::StatementHalt);
  // An inserted statement becomes current, which decides where the next one goes. From delay,
  // comment with the delay current, halt goes in front and becomes current; home then lands behind
  // halt, not behind the delay; set output goes to the front of all.
  grid.InsertBeforeCurrent(before);
  rWexStatement* after = grid.CreateStatement(rWexStatementGrid::StatementHome);
  grid.AddAfterCurrent(after);
  rWexStatement* first = grid.CreateStatement(rWexStatementGrid::StatementSetOutput);
  grid.InsertFirst(first);
  EXPECT_EQ(Order(), (std::vector<rWexStatement*>{first, before, after, made[0], made[1]}));
  EXPECT_EQ(grid.GetStatement(), first);
  // An index out of range is clamped: with five statements 99 becomes 4, and -5 becomes 0.
  grid.Goto(99);
  EXPECT_EQ(grid.CurrentIndex(), 4);
  grid.Goto(-5);
  EXPECT_EQ(grid.CurrentIndex(), 0);
  // Another sequence starts at its first cell.
  grid.Goto(3);
  rWexRoutine* pick = program->GetRoutine("Pick");
  grid.SetRoutine(pick);
  EXPECT_EQ(grid.CurrentIndex(), 0);
  EXPECT_EQ(grid.GetStatement(), pick->GetStatement(0));
}

// --- the selector widgets -----------------------------------------------------------

struct WexSelectorTest : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(desk.loaded) << desk.commander.Error().c_str(); }
  WexCellDesk desk;
};

// Keeps the order of the entries, so one comparison covers both which entries are there and how
// they are sorted.
QStringList WexComboItems(const QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
  return items;
}

TEST_F(WexSelectorTest, TheRemoteRoutineBoxHidesGripperRoutesAndSelectsTheWantedOne) {
  rWexExecutor* robot1 = desk.Executor("Robot1");
  ASSERT_NE(robot1, nullptr);
  struct Case {
    const char* wanted;
    int selected;
  };
  // Gripper routes are listed before Robot2's in the published order.
  for (const Case& c : {Case{"Robot2::Main", 1}, Case{"Gripper::Main", 0}, Case{"Gripper::Grasp%GRIPPER_GRASP", -1},
                        Case{"robot2::main", -1}}) {
    SCOPED_TRACE(c.wanted);
    rWexRemoteRoutineCombobox box;
    int refreshed = 0;
    box.OnPublisherStatusChanged = [&](QObject*) { ++refreshed; };
    // The name is given while the box is still empty. It has to be remembered and applied once the
    // executor fills the list.
    box.SetRoutineName(c.wanted);
    box.SetExecutor(robot1);
    EXPECT_TRUE(box.isEnabled());
    // The box offers the routes of the other components, so Robot1's own sequences are missing.
    // The hidden grasp route cannot be selected by name either, and robot2::main finds nothing
    // because names are compared with their case.
    EXPECT_EQ(WexComboItems(box), (QStringList{"Gripper::Main", "Robot2::Main"}));
    EXPECT_EQ(box.currentIndex(), c.selected);
    EXPECT_EQ(refreshed, 1);
    // With the list already filled, a name selects its entry at once, whatever was selected
    // before.
    box.SetRoutineName(rString("Robot2::Main"));
    EXPECT_EQ(box.currentIndex(), 1);
    box.SetExecutor(nullptr);
    EXPECT_FALSE(box.isEnabled());
    EXPECT_EQ(box.count(), 0);
  }
}

TEST_F(WexSelectorTest, TheRoutineBoxListsSequencesAndKeepsACurrentSubroutine) {
  rWexProgram* program = desk.Executor("Robot1")->GetProgram();
  ASSERT_NE(program, nullptr);
  rWexStatementGrid grid;
  rWexRoutineCombobox box;
  // The grid is attached before the program, so it receives the sequence that SetProgram chooses.
  box.SetStatementGrid(&grid);
  int changed = 0;
  box.OnRoutineChanged = [&](QObject*) { ++changed; };
  box.SetProgram(program);
  EXPECT_EQ(WexComboItems(box), (QStringList{"Main", "Pick", "Place"}));
  EXPECT_EQ(box.GetRoutine(), program->GetMainRoutine());
  EXPECT_EQ(grid.GetRoutine(), program->GetMainRoutine());

  // The user picks Place: it becomes current with its path shown.
  box.setCurrentIndex(2);
  // Qt emits activated for a choice by the user but not for setCurrentIndex, so the test emits it
  // itself.
  emit box.activated(2);
  rWexRoutine* place = program->GetRoutine("Place");
  EXPECT_EQ(box.GetRoutine(), place);
  EXPECT_EQ(grid.GetRoutine(), place);
  EXPECT_TRUE(place->GetPathVisibility());
  EXPECT_FALSE(program->GetMainRoutine()->GetPathVisibility());
  // The same program again keeps a subroutine, but goes back to Main from
  // Main (and so from nothing else).
  changed = 0;
  // Setting the same program again must not disturb the user's work: Place stays current and no
  // change is reported.
  box.SetProgram(program);
  EXPECT_EQ(box.GetRoutine(), place);
  EXPECT_EQ(changed, 0);
  box.SetRoutine(program->GetMainRoutine());
  box.SetProgram(program);
  EXPECT_EQ(box.GetRoutine(), program->GetMainRoutine());
  EXPECT_EQ(box.currentText(), "Main");

  struct Case {
    const char* base;
    const char* unique;
  };
  // Added to the program directly, past the box, so the name search has to look at the program's
  // sequences and not at the entries listed earlier.
  ASSERT_NE(program->AddRoutine("Pick_2"), nullptr);
  // A free name comes back as it is. Otherwise a number is appended from 2 upwards: Place gives
  // Place_2, and Pick gives Pick_3 because Pick_2 was just taken. Main comes back unchanged
  // although the box lists it.
  for (const Case& c : {Case{"Weld", "Weld"}, Case{"Place", "Place_2"}, Case{"Pick", "Pick_3"}, Case{"Main", "Main"}}) {
    EXPECT_EQ(box.GetUniqueRoutineName(c.base), c.unique) << c.base;
    EXPECT_EQ(box.IsUniqueRoutineName(c.base), std::string(c.base) == c.unique) << c.base;
  }
  // Adding a name that is there makes it current; a new one is added.
  EXPECT_EQ(box.AddRoutine("Pick"), program->GetRoutine("Pick"));
  rWexRoutine* added = box.AddRoutine("Weld");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(program->GetRoutine("Weld"), added);
  EXPECT_EQ(box.currentText(), "Weld");
  box.SetStatementGrid(nullptr);
  box.SetProgram(nullptr);
  EXPECT_FALSE(box.isEnabled());
  EXPECT_EQ(box.count(), 0);
  // Without a program there is nowhere to add a sequence, so the answer is null rather than a
  // sequence without an owner.
  EXPECT_EQ(box.AddRoutine("Other"), nullptr);
}

TEST_F(WexSelectorTest, TheLabelFollowsOneSelectedComponentAndFeedsItsWidgets) {
  rCurrentResourceLabel label;
  rWexRemoteRoutineCombobox remote;
  rWexRoutineCombobox routines;
  rWexStatementGrid grid;
  QLabel programName;
  rWexProgramNameEdit nameEdit;
  label.SetRemoteRoutineCombobox(&remote);
  label.SetRoutineCombobox(&routines);
  label.SetStatementGrid(&grid);
  label.SetProgramNameLabel(&programName);
  label.SetProgramNameEdit(&nameEdit);
  int changed = 0;
  label.OnChanged = [&](QObject*) { ++changed; };
  // The widgets and the callback are connected before the manager, so nothing the label reports
  // from then on is missed.
  label.SetCommandManager(&desk.commander);

  rSimResourceSelection* resources = desk.Resources();
  ASSERT_NE(resources, nullptr);
  rSimNode* robot1 = desk.Component("Robot1");
  rSimNode* robot2 = desk.Component("Robot2");
  ASSERT_TRUE(robot1 && robot2);
  rWexExecutor* executor = desk.Executor("Robot1");
  resources->SetActiveNode(robot1);
  EXPECT_EQ(label.text(), "Robot1");
  // Exactly one change since the callback was set: connecting the manager with no component
  // selected reported none.
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(label.GetWexExecutor(), executor);
  EXPECT_EQ(label.GetWexProgram(), executor->GetProgram());
  // One selection passes down the whole chain: the label finds the component's executor and its
  // program, the sequence box takes the program and chooses Main, and the grid shows Main with its
  // first statement current.
  EXPECT_EQ(routines.GetRoutine(), executor->GetProgram()->GetMainRoutine());
  EXPECT_EQ(grid.GetStatement(), executor->GetProgram()->GetMainRoutine()->GetStatement(0));
  EXPECT_EQ(programName.text(), "PickPlace");
  EXPECT_EQ(nameEdit.text(), "PickPlace");
  EXPECT_TRUE(nameEdit.isEnabled());
  EXPECT_EQ(remote.count(), 2);

  // Typing a name renames the program.
  nameEdit.setText("Welding");
  // setText does not emit textEdited, which Qt keeps for edits by the user, so the typing is
  // completed by hand.
  emit nameEdit.textEdited("Welding");
  EXPECT_EQ(executor->GetProgram()->programName, "Welding");

  // Two components: everything empties.
  resources->AddNode(robot2);
  ASSERT_EQ(resources->Count(), 2);
  EXPECT_EQ(label.text(), "");
  // Going from one component to two is a single change, however many widgets are emptied by it.
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(label.GetResource(), nullptr);
  EXPECT_EQ(label.GetWexProgram(), nullptr);
  EXPECT_EQ(routines.GetProgram(), nullptr);
  EXPECT_EQ(grid.GetRoutine(), nullptr);
  EXPECT_FALSE(grid.isEnabled());
  EXPECT_EQ(remote.count(), 0);
  EXPECT_FALSE(remote.isEnabled());
  EXPECT_EQ(programName.text(), "No Program");
  EXPECT_EQ(nameEdit.text(), "");
  EXPECT_FALSE(nameEdit.isEnabled());
  // Going from two components to none leaves the label as empty as before, so no further change is
  // reported.
  resources->Clear();
  EXPECT_EQ(changed, 2);  // still no component
  // Detaches the label from the manager while the widgets it feeds still exist: they are declared
  // after it and so are destroyed before it.
  label.SetCommandManager(nullptr);
}

}  // namespace
