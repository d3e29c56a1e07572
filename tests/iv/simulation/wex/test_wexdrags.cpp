// Dragging robot positions, routines, programs and the robot's world frame
// through the drag utilities, as the 3D view's handles do: the moves each
// drag makes, one undo step per drag with its redo, undo after the dragged
// thing was deleted, the refusals, and held positions.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/interface/rbasenoderesolver.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexsignalstatements.h"
#include "foundation/rxmltree.h"
#include "testsupport.h"
#include "wexeditfixture.h"
#include "wexfixture.h"
#include "../control/jointfixture.h"

using wexeditfx::EditCell;
using wexeditfx::SamePlace;

namespace {

// One move of a drag utility: a shift of the handle's position, or a turn
// of its orientation about a world axis.
struct WexDragMove {
  const char* name;
  bool turn;
  rVector shift;
  rVector axis;
  double degrees;
};

const WexDragMove kWexMoves[] = {
    {"up by 100", false, {0.0, 0.0, 100.0}, {0.0, 0.0, 1.0}, 0.0},
    {"across", false, {40.0, -25.0, 10.0}, {0.0, 0.0, 1.0}, 0.0},
    {"about world Z", true, {0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, 30.0},
    {"about world X", true, {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, -20.0},
};

rMatrix WexTurn(const rVector& axis, double degrees) {
  rMatrix r;
  r.SetAxisAngle(axis.x, axis.y, axis.z, degrees);
  return r;
}

rMatrix WexWithoutPosition(rMatrix m) {
  m.SetPosition(0.0, 0.0, 0.0);
  return m;
}

// The robot with three positions in its main routine (a wait between the
// first and the second) and one in the subroutine "Sub".
struct WexDragScene {
  WexDragScene() {
    for (double degrees : {10.0, 25.0, 40.0}) main.push_back(cell.AddMotion(cell.main, degrees));
    // A statement that is no motion keeps its place among the positions.
    cell.main->InsertStatement(new rWexWaitBinStatement(cell.main, 0, true), 1);
    sub = cell.program->AddRoutine("Sub");
    subMotion = cell.AddMotion(sub, -15.0);
  }
  std::vector<rWexMotionStatement*> All() {
    std::vector<rWexMotionStatement*> all = main;
    all.push_back(subMotion);
    return all;
  }
  std::vector<rMatrix> Places(const std::vector<rWexMotionStatement*>& positions) {
    std::vector<rMatrix> out;
    for (rWexMotionStatement* s : positions) out.push_back(EditCell::WorldOf(s));
    return out;
  }
  rApplicationData& App() { return cell.desk.application; }
  // Undo puts every position back where it stood before the drag, redo
  // where the drag left it; a last undo leaves the positions as before.
  void ExpectUndoRedoOfAll(const std::vector<rMatrix>& before, const std::vector<rMatrix>& after) {
    cell.Manager().Undo();
    const std::vector<rMatrix> undone = Places(All());
    for (std::size_t i = 0; i < undone.size(); ++i) EXPECT_TRUE(SamePlace(undone[i], before[i])) << "undo " << i;
    cell.Manager().Redo();
    const std::vector<rMatrix> redone = Places(All());
    for (std::size_t i = 0; i < redone.size(); ++i) EXPECT_TRUE(SamePlace(redone[i], after[i])) << "redo " << i;
    cell.Manager().Undo();
  }
  std::string Reports() {
    std::string text;
    for (const auto& w : cell.warnings) text += "\n  warning: " + w;
    for (const auto& e : cell.errors) text += "\n  error: " + e;
    return text;
  }
  // Runs the command by name, applies the move to the running utility and
  // ends the drag as the user's Escape does. Answers the handle's pose
  // before the move.
  rMatrix Drag(const char* command, const WexDragMove& move) {
    EXPECT_TRUE(cell.Manager().Execute(command)) << command;
    rMatrix before = App().GetObjectMatrix();
    if (move.turn) {
      EXPECT_TRUE(cell.rotate.IsActive()) << command << Reports();
      rMatrix turned = WexTurn(move.axis, move.degrees) * before;
      cell.rotate.UpdateAbsoluteRotation(turned);
    } else {
      EXPECT_TRUE(cell.translate.IsActive()) << command << Reports();
      cell.translate.UpdateWorldPosition(before.GetP() + move.shift);
    }
    cell.Manager().Abort(true);
    return before;
  }

  EditCell cell;
  std::vector<rWexMotionStatement*> main;
  rWexRoutine* sub = nullptr;
  rWexMotionStatement* subMotion = nullptr;
};

struct WexDrags : ::testing::Test, WexDragScene {
  void SetUp() override {
    ASSERT_NE(cell.ctrl, nullptr);
    for (rWexMotionStatement* s : All()) ASSERT_NE(dynamic_cast<rKinChain*>(s->GetTarget())->GetBase(), nullptr);
  }
};

// Expected place of a position after a routine or statement move in world
// coordinates: shifted in the world, or turned in place.
rMatrix WexMovedInPlace(const rMatrix& w, const WexDragMove& move) {
  if (!move.turn) {
    rMatrix m = w;
    m.TranslateAbs(move.shift);
    return m;
  }
  rMatrix m = WexTurn(move.axis, move.degrees) * WexWithoutPosition(w);
  m.SetPosition(w.GetP());
  return m;
}

}  // namespace

TEST_F(WexDrags, StatementDragsMoveOnePositionAndUndoAndRedoAsOneStep) {
  for (const WexDragMove& move : kWexMoves) {
    SCOPED_TRACE(move.name);
    rWexMotionStatement* s = main[1];
    cell.statements.SetCurrentStatement(s);
    const std::vector<rMatrix> before = Places(All());
    const int steps = cell.Manager().GetUndoCount();
    Drag(move.turn ? "SimRotateStatement" : "SimTranslateStatement", move);
    const rMatrix expected = WexMovedInPlace(before[1], move);
    EXPECT_TRUE(SamePlace(EditCell::WorldOf(s), expected));
    EXPECT_TRUE(SamePlace(EditCell::WorldOf(main[0]), before[0]));  // only the one position moves
    EXPECT_EQ(cell.Manager().GetUndoCount(), steps + 1);

    cell.Manager().Undo();
    EXPECT_TRUE(SamePlace(EditCell::WorldOf(s), before[1]));
    // The marker follows the target through the statement's own handler.
    EXPECT_TRUE(SamePlace(s->GetMarker().GetMatrix(), dynamic_cast<rKinChain*>(s->GetTarget())->GetTarget()));
    cell.Manager().Redo();
    EXPECT_TRUE(SamePlace(EditCell::WorldOf(s), expected));
    cell.Manager().Undo();
  }
  EXPECT_TRUE(cell.errors.empty()) << cell.errors.front();
}

TEST_F(WexDrags, RoutineDragsMoveEveryPositionOfTheRoutine) {
  for (int system : {rApplicationData::World, rApplicationData::Local}) {
    for (const WexDragMove& move : kWexMoves) {
      SCOPED_TRACE(std::string(move.name) + (system ? " local" : " world"));
      App().SetRefCoordSystem(system);
      cell.routines.SetCurrentRoutine(cell.main);
      const std::vector<rMatrix> before = Places(All());
      const rMatrix handle = Drag(move.turn ? "SimRotateRoutine" : "SimTranslateRoutine", move);
      const std::vector<rMatrix> after = Places(All());
      // The handle sat on the first position.
      EXPECT_TRUE(SamePlace(handle, before[0]));
      if (system == rApplicationData::World) {
        for (std::size_t i = 0; i < main.size(); ++i)
          EXPECT_TRUE(SamePlace(after[i], WexMovedInPlace(before[i], move))) << i;
      } else {
        // Every position moves by the reference's displacement taken in its
        // own frame.
        const rMatrix step = rMatrix::AtoB(before[0], after[0]);
        EXPECT_TRUE(SamePlace(after[0], WexMovedInPlace(handle, move)));
        for (std::size_t i = 1; i < main.size(); ++i)
          EXPECT_TRUE(SamePlace(rMatrix::AtoB(before[i], after[i]), step)) << i;
      }
      EXPECT_TRUE(SamePlace(after[3], before[3]));  // another routine's position stays
      EXPECT_EQ(cell.main->GetStatementCount(), 4);

      ExpectUndoRedoOfAll(before, after);
    }
  }
  EXPECT_TRUE(cell.errors.empty()) << cell.errors.front();
}

// The drag utility itself puts the handle on the dragged point; the routine
// drag keeps it on the first position, so that a turned handle dragged in
// several steps stays under the pointer and so do the positions.
TEST_F(WexDrags, ATurnedRoutineHandleStaysOnTheFirstPositionStepAfterStep) {
  const rVector shift(40.0, -25.0, 10.0);
  for (int system : {rApplicationData::World, rApplicationData::Local}) {
    SCOPED_TRACE(system ? "local" : "world");
    App().SetRefCoordSystem(system);
    cell.routines.SetCurrentRoutine(cell.main);
    ASSERT_TRUE(cell.Manager().Execute("SimTranslateRoutine"));
    const rMatrix start = App().GetObjectMatrix();
    ASSERT_GT((start.GetN() - rVector(1.0, 0.0, 0.0)).Square(), 1e-3);  // the handle is turned
    for (int step = 1; step <= 3; ++step) {
      cell.translate.UpdateWorldPosition(start.GetP() + shift * double(step));
      rMatrix expected = start;
      expected.TranslateAbs(shift * double(step));
      EXPECT_TRUE(SamePlace(App().GetObjectMatrix(), expected)) << "handle, step " << step;
      EXPECT_TRUE(SamePlace(EditCell::WorldOf(main[0]), expected)) << "first position, step " << step;
    }
    cell.Manager().Abort(true);
    cell.Manager().Undo();
  }
  EXPECT_TRUE(cell.errors.empty()) << cell.errors.front();
}

TEST_F(WexDrags, ProgramDragsMoveEveryPositionOfEveryRoutineAsOne) {
  for (const WexDragMove& move : kWexMoves) {
    SCOPED_TRACE(move.name);
    cell.programs.SetCurrentProgram(cell.program);
    const std::vector<rMatrix> before = Places(All());
    const rMatrix handle = Drag(move.turn ? "SimRotateProgram" : "SimTranslateProgram", move);
    const std::vector<rMatrix> after = Places(All());
    // The handle's change in the world, applied to every position: they
    // keep their shape and move as one.
    const rMatrix change = WexMovedInPlace(handle, move) * ~handle;
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(SamePlace(after[i], change * before[i])) << i;
    ExpectUndoRedoOfAll(before, after);
  }
  EXPECT_TRUE(cell.errors.empty()) << cell.errors.front();
}

// Two turns about different axes in one drag: the positions follow the
// handle's own turn at each step, about the axes the user turned it about.
TEST_F(WexDrags, RotateDragsFollowTheHandleThroughTurnsAboutDifferentAxes) {
  App().SetRefCoordSystem(rApplicationData::World);
  cell.routines.SetCurrentRoutine(cell.main);
  cell.programs.SetCurrentProgram(cell.program);
  for (const char* command : {"SimRotateRoutine", "SimRotateProgram"}) {
    SCOPED_TRACE(command);
    const bool program = std::string(command) == "SimRotateProgram";
    const std::vector<rMatrix> before = Places(All());
    ASSERT_TRUE(cell.Manager().Execute(command));
    ASSERT_TRUE(cell.rotate.IsActive()) << Reports();
    const rMatrix start = App().GetObjectMatrix();
    const rMatrix first = WexMovedInPlace(start, kWexMoves[2]);
    cell.rotate.UpdateAbsoluteRotation(first);
    const rMatrix second = WexMovedInPlace(first, kWexMoves[3]);
    cell.rotate.UpdateAbsoluteRotation(second);
    EXPECT_TRUE(SamePlace(App().GetObjectMatrix(), second));
    cell.Manager().Abort(true);
    const std::vector<rMatrix> after = Places(All());
    const rMatrix change = second * ~start;
    for (std::size_t i = 0; i < main.size(); ++i) {
      if (program) {
        EXPECT_TRUE(SamePlace(after[i], change * before[i])) << i;
      } else {
        // Turned in place by the handle's turn in the world.
        rMatrix turned = WexWithoutPosition(change) * WexWithoutPosition(before[i]);
        turned.SetPosition(before[i].GetP());
        EXPECT_TRUE(SamePlace(after[i], turned)) << i;
      }
    }
    cell.Manager().Undo();
  }
  EXPECT_TRUE(cell.errors.empty()) << cell.errors.front();
}

TEST_F(WexDrags, RedoPutsBackTheDraggedTargetNotTheCurrentOne) {
  // Two drags of different positions; undoing both and redoing the first
  // moves the first position again, whatever the command would drag now.
  const WexDragMove& up = kWexMoves[0];
  const std::vector<rMatrix> before = Places(All());
  cell.statements.SetCurrentStatement(main[0]);
  Drag("SimTranslateStatement", up);
  cell.statements.SetCurrentStatement(main[2]);
  Drag("SimTranslateStatement", up);
  cell.Manager().Undo();
  cell.Manager().Undo();
  cell.Manager().Redo();
  EXPECT_TRUE(SamePlace(EditCell::WorldOf(main[0]), WexMovedInPlace(before[0], up)));
  EXPECT_TRUE(SamePlace(EditCell::WorldOf(main[2]), before[2]));
  cell.Manager().Redo();
  EXPECT_TRUE(SamePlace(EditCell::WorldOf(main[2]), WexMovedInPlace(before[2], up)));
}

TEST(WexDragUndo, AfterTheDraggedThingWasDeletedChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(WexDragScene&)> select;
    const char* command;
    const WexDragMove& move;
    std::function<void(WexDragScene&)> remove;
  };
  const Case cases[] = {
      {"statement", [](WexDragScene& t) { t.cell.statements.SetCurrentStatement(t.subMotion); },
       "SimTranslateStatement", kWexMoves[0], [](WexDragScene& t) { delete t.subMotion; }},
      {"routine", [](WexDragScene& t) { t.cell.routines.SetCurrentRoutine(t.sub); }, "SimRotateRoutine", kWexMoves[2],
       [](WexDragScene& t) { t.cell.program->DeleteRoutine("Sub"); }},
      {"program", [](WexDragScene& t) { t.cell.programs.SetCurrentProgram(t.cell.program); }, "SimTranslateProgram",
       kWexMoves[1], [](WexDragScene& t) { t.cell.exec->DeleteProgram(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WexDragScene t;
    c.select(t);
    t.Drag(c.command, c.move);
    ASSERT_EQ(t.cell.Manager().GetUndoCount(), 1);
    c.remove(t);
    t.cell.errors.clear();
    t.cell.Manager().Undo();
    // Nothing was put back: the manager reports it and drops the history.
    ASSERT_EQ(t.cell.errors.size(), 1u);
    EXPECT_NE(t.cell.errors[0].find("Undo failed"), std::string::npos) << t.cell.errors[0];
    EXPECT_FALSE(t.cell.Manager().IsUndoValid());
    EXPECT_FALSE(t.cell.Manager().IsRedoValid());
  }
}

TEST_F(WexDrags, RefusedStartsWarnAndLeaveNoUndoStep) {
  auto* comment = new rWexCommentStatement(cell.main, "note", false);
  cell.main->AddStatement(comment);
  rWexRoutine* waits = cell.program->AddRoutine("Waits");
  waits->AddStatement(new rWexWaitBinStatement(waits, 1, true));
  // A program whose executor has no controller cannot be dragged.
  wexfx::Runtime bare;
  rWexProgram lone(&bare);
  cell.programTranslate.SetProgram(&lone);
  EXPECT_EQ(cell.programTranslate.GetProgram(), nullptr);
  // A program run by a controller that is no robot has no world frame.
  jointfx::Cell plain{{{"J1", "-10", "10", 1.0}}};
  wexfx::Runtime plainRuntime;
  plainRuntime.controller = plain.controller;
  plainRuntime.component = plain.component;
  rWexProgram plainProgram(&plainRuntime);
  struct Case {
    std::function<void(EditCell&)> select;
    const char* command;
    const char* warning;
  };
  const Case cases[] = {
      {[](EditCell& c) { c.statements.SetCurrentStatement(nullptr); }, "SimTranslateStatement",
       "No Statement Selected"},
      {[](EditCell& c) { c.statements.SetCurrentStatement(nullptr); }, "SimRotateStatement", "No Statement Selected"},
      {[comment](EditCell& c) { c.statements.SetCurrentStatement(comment); }, "SimTranslateStatement",
       "Only Motion Statements can be translated"},
      {[comment](EditCell& c) { c.statements.SetCurrentStatement(comment); }, "SimRotateStatement",
       "Only Motion Statements can be rotated"},
      {[](EditCell& c) { c.routines.SetCurrentRoutine(nullptr); }, "SimTranslateRoutine", "No sequence selected"},
      {[waits](EditCell& c) { c.routines.SetCurrentRoutine(waits); }, "SimRotateRoutine",
       "No motion statements in sequence"},
      {[](EditCell& c) { c.programs.SetCurrentProgram(nullptr); }, "SimTranslateProgram", "No Sequence Selected"},
      {[&lone](EditCell& c) { c.programs.SetCurrentProgram(&lone); }, "SimRotateProgram", "No Sequence Selected"},
      {[](EditCell& c) { c.programs.SetCurrentProgram(nullptr); }, "wexTranslateRobotWorld", "Nothing Selected"},
      {[](EditCell& c) { c.programs.SetCurrentProgram(nullptr); }, "wexRotateRobotWorld", "Nothing Selected"},
      {[&plainProgram](EditCell& c) { c.programs.SetCurrentProgram(&plainProgram); }, "wexTranslateRobotWorld",
       "Must be robot controller to translate world"},
      {[&plainProgram](EditCell& c) { c.programs.SetCurrentProgram(&plainProgram); }, "wexRotateRobotWorld",
       "Must be robot controller to rotate world"},
      {[&plainProgram](EditCell& c) { c.routines.SetCurrentRoutine(plainProgram.GetMainRoutine()); },
       "SimTranslateRoutine", "No robot selected"},
  };
  const std::vector<rMatrix> before = Places(All());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    c.select(cell);
    cell.TakeWarnings();
    cell.Manager().Execute(c.command);
    EXPECT_FALSE(cell.translate.IsActive());
    EXPECT_FALSE(cell.rotate.IsActive());
    const std::vector<std::string> warnings = cell.TakeWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], c.warning);
    cell.Manager().Abort();
  }
  EXPECT_EQ(cell.Manager().GetUndoCount(), 0);
  const std::vector<rMatrix> after = Places(All());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(SamePlace(after[i], before[i])) << i;
}

TEST_F(WexDrags, PositionsWithoutABaseAreLeftWhereTheyAre) {
  // A robot position whose chain lost its base frame cannot be placed in the
  // world: the statement drag refuses it, the routine drag moves the others.
  rWexMotionStatement* loose = main[2];
  auto* chain = dynamic_cast<rKinChain*>(loose->GetTarget());
  chain->SetBase(nullptr);
  const rMatrix target = chain->GetTarget();

  cell.statements.SetCurrentStatement(loose);
  cell.TakeWarnings();
  cell.Manager().Execute("SimTranslateStatement");
  EXPECT_EQ(cell.TakeWarnings(), std::vector<std::string>{"No Base defined for position statement"});
  EXPECT_FALSE(cell.translate.IsActive());

  for (const char* command : {"SimTranslateRoutine", "SimRotateProgram"}) {
    SCOPED_TRACE(command);
    cell.routines.SetCurrentRoutine(cell.main);
    cell.programs.SetCurrentProgram(cell.program);
    const rMatrix first = EditCell::WorldOf(main[0]);
    Drag(command, command[3] == 'T' ? kWexMoves[0] : kWexMoves[2]);
    const std::vector<std::string> warnings = cell.TakeWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "No Base defined for position statement: #3 :Move ");
    EXPECT_FALSE(SamePlace(EditCell::WorldOf(main[0]), first));
    EXPECT_TRUE(SamePlace(chain->GetTarget(), target));
    cell.Manager().Undo();
    EXPECT_TRUE(SamePlace(EditCell::WorldOf(main[0]), first));
  }
  EXPECT_TRUE(cell.errors.empty()) << cell.errors.front();
}

TEST_F(WexDrags, UtilitySettingsAreTheDragsOnlyWhileItRuns) {
  cell.statements.SetCurrentStatement(main[0]);
  cell.translate.SetFreeFormDragging(true);
  ASSERT_TRUE(cell.Manager().Execute("SimTranslateStatement"));
  EXPECT_FALSE(cell.translate.GetFreeFormDragging());
  cell.Manager().Abort(true);
  EXPECT_TRUE(cell.translate.GetFreeFormDragging());

  cell.orient.SetNormalAxisDirection(rOrientSnapCommand::ComponentZ);
  ASSERT_TRUE(cell.Manager().Execute("SimRotateStatement"));
  EXPECT_EQ(cell.orient.GetNormalAxisDirection(), rOrientSnapCommand::RobotZ);
  cell.Manager().Abort(true);
  EXPECT_EQ(cell.orient.GetNormalAxisDirection(), rOrientSnapCommand::ComponentZ);

  // After the drag, the utility serves others without moving the position.
  const rMatrix place = EditCell::WorldOf(main[0]);
  ASSERT_TRUE(cell.Manager().Execute(&cell.translate));
  cell.translate.UpdateWorldPosition(rVector(1.0, 2.0, 3.0));
  cell.Manager().Abort(true);
  EXPECT_TRUE(SamePlace(EditCell::WorldOf(main[0]), place));

  cell.programs.SetCurrentProgram(cell.program);
  ASSERT_TRUE(cell.Manager().Execute("wexRotateRobotWorld"));
  EXPECT_EQ(cell.orient.GetNormalAxisDirection(), rOrientSnapCommand::ComponentZ);
  cell.Manager().Abort(true);
}

TEST_F(WexDrags, RobotWorldDragsMoveTheWorldFrameAndUndo) {
  auto* world = dynamic_cast<dIzuzNode*>(cell.ctrl->GetWorldBaseNode());
  ASSERT_NE(world, nullptr);
  cell.programs.SetCurrentProgram(cell.program);
  for (const WexDragMove& move : kWexMoves) {
    SCOPED_TRACE(move.name);
    const rMatrix before = world->GetOffset();
    cell.Manager().ClearWorldModified();
    const rMatrix handle = Drag(move.turn ? "wexRotateRobotWorld" : "wexTranslateRobotWorld", move);
    EXPECT_TRUE(cell.Manager().IsWorldModified()) << "a drag ended by Escape left the world unmodified";
    const rMatrix parent = world->GetParent()->Transform()->GetWorldMatrix();
    EXPECT_TRUE(SamePlace(handle, parent * before));
    const rMatrix after = world->GetOffset();
    // Translating keeps the orientation, turning the position.
    EXPECT_TRUE(SamePlace(parent * after, WexMovedInPlace(parent * before, move)));
    cell.Manager().Undo();
    EXPECT_TRUE(SamePlace(world->GetOffset(), before));
    cell.Manager().Redo();
    EXPECT_TRUE(SamePlace(world->GetOffset(), after));
    cell.Manager().Undo();
  }
  EXPECT_TRUE(cell.errors.empty()) << cell.errors.front();

  Drag("wexTranslateRobotWorld", kWexMoves[0]);
  delete cell.robot;
  cell.robot = nullptr;
  cell.Manager().Undo();
  ASSERT_EQ(cell.errors.size(), 1u);
  EXPECT_NE(cell.errors[0].find("Undo failed"), std::string::npos);
}

// The redo of a world drag moves the robot that drag moved, whatever the
// command would drag now: another robot's program made current and dragged
// since, or a start refused since (which leaves the command no robot).
TEST_F(WexDrags, RedoOfAWorldDragMovesTheRobotItDragged) {
  // A second robot beside the first, with a program of its own.
  ASSERT_TRUE(cell.desk.Load("file://" + zstest::SamplePath("robot6.rsc"))) << cell.desk.lastError;
  rSimResource* other = nullptr;
  for (rSimNode* n = cell.desk.World()->GetFirstChild(); n; n = n->GetNextSibling())
    if (n != cell.robot) other = dynamic_cast<rSimResource*>(n);
  ASSERT_NE(other, nullptr);
  auto* otherCtrl = dynamic_cast<rSimRobotController*>(other->FindFunctionality("Controller"));
  ASSERT_NE(otherCtrl, nullptr);
  other->EvaluateNodeTree(true);
  auto* otherExec = new rWexExecutor;
  otherExec->SetName("Executor");
  other->AddFunctionality(otherExec);
  otherExec->ControllerVar().Set(otherCtrl);
  rWexProgram* otherProgram = otherExec->NewProgram("Q");
  otherExec->Finalize();
  auto* first = dynamic_cast<dIzuzNode*>(cell.ctrl->GetWorldBaseNode());
  auto* second = dynamic_cast<dIzuzNode*>(otherCtrl->GetWorldBaseNode());
  ASSERT_TRUE(first && second && first != second);

  const rMatrix first0 = first->GetOffset(), second0 = second->GetOffset();
  cell.programs.SetCurrentProgram(cell.program);
  Drag("wexTranslateRobotWorld", kWexMoves[0]);
  const rMatrix first1 = first->GetOffset();
  ASSERT_FALSE(SamePlace(first1, first0));

  // Another robot dragged after it.
  cell.programs.SetCurrentProgram(otherProgram);
  Drag("wexTranslateRobotWorld", kWexMoves[1]);
  const rMatrix second1 = second->GetOffset();
  cell.Manager().Undo();
  cell.Manager().Undo();
  EXPECT_TRUE(SamePlace(first->GetOffset(), first0));
  EXPECT_TRUE(SamePlace(second->GetOffset(), second0));
  cell.Manager().Redo();
  EXPECT_TRUE(SamePlace(first->GetOffset(), first1)) << "the redo moved another robot";
  EXPECT_TRUE(SamePlace(second->GetOffset(), second0));
  cell.Manager().Redo();
  EXPECT_TRUE(SamePlace(second->GetOffset(), second1));
  cell.Manager().Undo();
  cell.Manager().Undo();

  // A start refused after the drag.
  cell.programs.SetCurrentProgram(cell.program);
  Drag("wexTranslateRobotWorld", kWexMoves[0]);
  cell.programs.SetCurrentProgram(nullptr);
  cell.TakeWarnings();
  cell.Manager().Execute("wexTranslateRobotWorld");
  EXPECT_EQ(cell.TakeWarnings(), std::vector<std::string>{"Nothing Selected"});
  cell.Manager().Undo();
  EXPECT_TRUE(SamePlace(first->GetOffset(), first0));
  EXPECT_TRUE(cell.Manager().IsRedoValid()) << "the undo left nothing to redo";
  cell.Manager().Redo();
  EXPECT_TRUE(SamePlace(first->GetOffset(), first1));
  EXPECT_TRUE(cell.errors.empty()) << cell.errors.front();
}

TEST_F(WexDrags, HeldPositionsKeepTheirWorldPlaceWhenTheirBaseMoves) {
  cell.programs.SetCurrentProgram(cell.program);
  const std::vector<rMatrix> before = Places(All());

  ASSERT_TRUE(cell.Manager().Execute("simHoldPoints"));
  EXPECT_TRUE(cell.hold.IsChecked());
  EXPECT_TRUE(cell.program->IsHeld());
  Drag("wexTranslateRobotWorld", kWexMoves[1]);
  const std::vector<rMatrix> held = Places(All());
  for (std::size_t i = 0; i < held.size(); ++i) EXPECT_TRUE(SamePlace(held[i], before[i])) << i;

  ASSERT_TRUE(cell.Manager().Execute("simHoldPoints"));
  EXPECT_FALSE(cell.hold.IsChecked());
  EXPECT_FALSE(cell.program->IsHeld());
  // Released, they follow the base: their targets stay, so their world
  // places move with the frame.
  std::vector<rMatrix> targets;
  for (rWexMotionStatement* s : All()) targets.push_back(dynamic_cast<rKinChain*>(s->GetTarget())->GetTarget());
  Drag("wexTranslateRobotWorld", kWexMoves[0]);
  const std::vector<rWexMotionStatement*> all = All();
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_TRUE(SamePlace(dynamic_cast<rKinChain*>(all[i]->GetTarget())->GetTarget(), targets[i])) << i;
    EXPECT_TRUE(SamePlace(EditCell::WorldOf(all[i]), WexMovedInPlace(held[i], kWexMoves[0]))) << i;
  }
}

// An unheld position moves with its robot's world frame, and the robot
// goes where its marker now stands: the joints are solved for the moved
// place, so the tool reached from them is the target. The sample robot's
// positions lie at full stretch, so a world frame raised under them puts
// them out of reach, and their markers say so. Either way the position
// written then reads back at its marker's place.
TEST_F(WexDrags, UnheldPositionsAreSolvedAgainWhenTheWorldFrameMoves) {
  cell.programs.SetCurrentProgram(cell.program);
  ASSERT_FALSE(cell.program->IsHeld());
  const std::vector<rMatrix> before = Places(All());
  std::vector<rMatrix> targets;
  for (rWexMotionStatement* s : All()) targets.push_back(dynamic_cast<rKinChain*>(s->GetTarget())->GetTarget());

  struct Case {
    WexDragMove move;
    bool reachable;
  };
  const Case cases[] = {
      {{"towards the robot", false, {-100.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, 0.0}, true},
      {kWexMoves[2], true},
      {kWexMoves[0], false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move.name);
    Drag(c.move.turn ? "wexRotateRobotWorld" : "wexTranslateRobotWorld", c.move);
    const std::vector<rWexMotionStatement*> all = All();
    for (std::size_t i = 0; i < all.size(); ++i) {
      SCOPED_TRACE(i);
      auto* chain = dynamic_cast<rKinChain*>(all[i]->GetTarget());
      ASSERT_NE(chain, nullptr);
      EXPECT_TRUE(SamePlace(chain->GetTarget(), targets[i]));
      EXPECT_FALSE(SamePlace(EditCell::WorldOf(all[i]), before[i]));
      EXPECT_EQ(all[i]->IsReachable(), c.reachable);
      if (c.reachable) {
        // Where the joints take the tool, seen from the moved base.
        std::unique_ptr<rKinChain> reached(static_cast<rKinChain*>(chain->Clone()));
        reached->ForceState(rKinChain::JointsValid);
        ASSERT_TRUE(reached->Forward());
        EXPECT_TRUE(SamePlace(reached->GetTarget(), targets[i]));
      }

      std::unique_ptr<rXMLTree::Element> saved(all[i]->Serialize());
      rWexMotionStatement read(saved.get(), all[i]->GetRoutine());
      EXPECT_TRUE(SamePlace(EditCell::WorldOf(&read), EditCell::WorldOf(all[i])));
    }
    cell.Manager().Undo();
    for (rWexMotionStatement* s : All()) EXPECT_TRUE(s->IsReachable());
  }
}

// Positions that join a held program later (a pasted copy, a position read
// from a file) are held where they stand: a move of the robot's world frame
// leaves them in their world place instead of throwing them to the origin.
TEST_F(WexDrags, PastedAndReadPositionsKeepTheirWorldPlaceWhileHeld) {
  cell.programs.SetCurrentProgram(cell.program);
  ASSERT_TRUE(cell.Manager().Execute("simHoldPoints"));
  ASSERT_TRUE(cell.program->IsHeld());
  rWexRoutine* pasted = cell.program->AddRoutine("Pasted");
  auto* copy = static_cast<rWexMotionStatement*>(main[0]->Clone(pasted));
  ASSERT_NE(copy, nullptr);
  pasted->AddStatement(copy);
  std::unique_ptr<rXMLTree::Element> saved(main[1]->Serialize());
  auto* read = new rWexMotionStatement(saved.get(), pasted);
  pasted->AddStatement(read);
  cell.program->BindPositions();
  const std::vector<rWexMotionStatement*> added = {copy, read};
  const std::vector<rMatrix> before = Places({main[0], main[1]});

  Drag("wexTranslateRobotWorld", kWexMoves[1]);
  const std::vector<rMatrix> after = Places(added);
  for (std::size_t i = 0; i < added.size(); ++i) EXPECT_TRUE(SamePlace(after[i], before[i])) << i;
}

// A position follows the base its chain is given, however it is set: its
// marker moves into the new base's group and the old base is no longer
// heard.
TEST_F(WexDrags, APositionFollowsTheBaseItsChainIsGiven) {
  rWexMotionStatement* s = main[1];
  auto* chain = dynamic_cast<rKinChain*>(s->GetTarget());
  ASSERT_NE(chain, nullptr);
  rSimBaseFrame* old = chain->GetBase();
  auto* base = new rSimBaseFrame;
  base->SetName("Table");
  base->Node().SetValue(old->GetNode());
  rMatrix offset;
  offset.SetPosition(0, 10, 20);
  base->SetPosition(offset);
  cell.ctrl->Bases().Add(base);
  cell.ctrl->Resolve();

  chain->SetBase(base);
  EXPECT_EQ(s->GetMarkerSet().GetContainer(), base->GetElement().GetGeoContainer());
  EXPECT_NE(s->GetMarkerSet().GetContainer(), old->GetElement().GetGeoContainer());
}

TEST_F(WexDrags, HoldingSkipsComponentsWithoutAProgram) {
  cell.exec->DeleteProgram();
  ASSERT_TRUE(cell.Manager().Execute("simHoldPoints"));
  EXPECT_TRUE(cell.hold.IsChecked());
  EXPECT_TRUE(cell.errors.empty());
}
