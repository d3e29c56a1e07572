// The robot language's selections and pick commands: what a picked
// position marker makes current in each selection, the item names, the
// weak hold on statements, routines and programs, and the marker filter.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/rassert.h"
#include "scene/rdsggraph.h"
#include "scene/rframe.h"
#include "scene/rraypicker.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexactionstatements.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexsignalstatements.h"
#include "wexeditfixture.h"

using wexeditfx::EditCell;

namespace {

// The pick record a click on the position's marker gives.
rHitEntry WexMarkerEntry(rWexMotionStatement* s) {
  rHitEntry entry;
  auto* chain = dynamic_cast<rKinChain*>(s->GetTarget());
  entry.element = chain && chain->GetBase() ? &chain->GetBase()->GetElement() : nullptr;
  entry.set = &s->GetMarkerSet();
  entry.frame = &s->GetMarker();
  return entry;
}

struct WexSelections : ::testing::Test {
  void SetUp() override { ASSERT_NE(cell.ctrl, nullptr); }
  EditCell cell;
};

}  // namespace

TEST_F(WexSelections, ItemNamesGiveTheIndexAndTheKind) {
  rWexRoutine* main = cell.main;
  rWexMotionStatement* move = cell.AddMotion(main, 5.0);
  move->GetMarker().SetName("P1");
  main->AddStatement(new rWexHaltStatement(main));
  main->AddStatement(new rWexWaitBinStatement(main, 2, true));
  main->AddStatement(new rWexCommentStatement(main, "note", false));
  rWexRoutine* pick = cell.program->AddRoutine("Pick");
  main->AddStatement(new rWexCallStatement(main, pick));
  // A call whose routine is not there (yet) names the routine it stores.
  main->AddStatement(new rWexCallStatement(main, "Missing"));
  main->AddStatement(new rWexDelayStatement(main, 1.0));
  main->AddStatement(new rWexSetBinStatement(main, 1, false));
  main->AddStatement(new rWexGraspStatement(main, "Gripper"));
  main->AddStatement(new rWexReleaseStatement(main, "Gripper"));
  const char* const expected[] = {"#0 :Move P1",     "#1 :",          "#2 :Wait on input", "#3 :Comment",
                                  "#4 :Call Pick",   "#5 :Call Missing", "#6 :Delay",     "#7 :Set output",
                                  "#8 :Grasp",       "#9 :Release"};
  ASSERT_EQ(main->GetStatementCount(), 10);
  for (int i = 0; i < 10; ++i) {
    cell.statements.SetCurrentStatement(main->GetStatement(i));
    EXPECT_EQ(cell.statements.GetItemName(0).Str(), expected[i]) << i;
  }
  // Without a current object there is nothing to name: asking is a fault of
  // the caller.
  cell.statements.SetCurrentStatement(nullptr);
  EXPECT_EQ(cell.statements.Count(), 0);
  EXPECT_THROW(cell.statements.GetItemName(0), rAssertFailure);
  EXPECT_THROW(cell.routines.GetItemName(0), rAssertFailure);
  EXPECT_THROW(cell.programs.GetItemName(0), rAssertFailure);
}

TEST_F(WexSelections, APositionUnderABaseIsCurrentThroughItsPickRecord) {
  cell.desk.manager.GetSelectionPool()->SetCurrent(&cell.statements);
  rWexMotionStatement* move = cell.AddMotion(cell.main, 5.0);
  auto* comment = new rWexCommentStatement(cell.main, "note", false);
  cell.main->AddStatement(comment);

  cell.statements.SetCurrentStatement(move);
  EXPECT_EQ(cell.statements.GetCurrentStatement(), move);
  EXPECT_EQ(cell.statements.Count(), 1);
  ASSERT_EQ(cell.statements.rHitInfoSelection::Count(), 1);  // one pick record
  EXPECT_EQ(cell.statements.GetItem(0)->GetFrame(), &move->GetMarker());
  EXPECT_TRUE(move->GetMarker().TestFlag(2));  // highlighted while the selection is current

  // Any other statement is current without a record; the marker is let go.
  cell.statements.SetCurrentStatement(comment);
  EXPECT_EQ(cell.statements.GetCurrentStatement(), comment);
  EXPECT_EQ(cell.statements.Count(), 1);
  EXPECT_EQ(cell.statements.rHitInfoSelection::Count(), 0);
  EXPECT_FALSE(move->GetMarker().TestFlag(2));

  cell.statements.Clear();
  EXPECT_EQ(cell.statements.GetCurrentStatement(), nullptr);
  EXPECT_EQ(cell.statements.Count(), 0);
}

TEST_F(WexSelections, DeletedStatementsRoutinesAndProgramsReadAsNone) {
  rWexMotionStatement* move = cell.AddMotion(cell.main, 5.0);
  auto* comment = new rWexCommentStatement(cell.main, "note", false);
  cell.main->AddStatement(comment);
  rWexRoutine* sub = cell.program->AddRoutine("Sub");

  cell.statements.SetCurrentStatement(comment);
  delete comment;
  EXPECT_EQ(cell.statements.GetCurrentStatement(), nullptr);
  EXPECT_EQ(cell.statements.Count(), 0);

  cell.statements.SetCurrentStatement(move);
  delete move;  // its marker set leaves the selection with it
  EXPECT_EQ(cell.statements.GetCurrentStatement(), nullptr);
  EXPECT_EQ(cell.statements.Count(), 0);

  cell.routines.SetCurrentRoutine(sub);
  EXPECT_EQ(cell.routines.GetItemName(0).Str(), "Sub");
  cell.program->DeleteRoutine(sub);
  EXPECT_EQ(cell.routines.GetCurrentRoutine(), nullptr);
  EXPECT_EQ(cell.routines.Count(), 0);

  cell.programs.SetCurrentProgram(cell.program);
  EXPECT_EQ(cell.programs.Count(), 1);
  EXPECT_EQ(cell.programs.GetItemName(0).Str(), "P");
  cell.exec->DeleteProgram();
  EXPECT_EQ(cell.programs.GetCurrentProgram(), nullptr);
  EXPECT_EQ(cell.programs.Count(), 0);
}

TEST_F(WexSelections, PickedMarkersFillTheirSelections) {
  rWexMotionStatement* move = cell.AddMotion(cell.main, 5.0);
  rWexRoutine* sub = cell.program->AddRoutine("Sub");
  rWexMotionStatement* subMove = cell.AddMotion(sub, 8.0);

  // The statement pick command takes a marker and the selection makes its
  // statement current.
  rHitEntry entry = WexMarkerEntry(move);
  rHitInfo hit;
  ASSERT_TRUE(cell.selectStatement.Filter(entry, hit));
  EXPECT_EQ(hit.GetFrame(), &move->GetMarker());
  EXPECT_EQ(hit.GetGeoSet(), &move->GetMarkerSet());
  cell.selectStatement.ApplyPicks({hit}, rAutoSelectCommand::Replace, 0);
  EXPECT_EQ(cell.statements.GetCurrentStatement(), move);
  EXPECT_EQ(cell.statements.Count(), 1);

  // A marker of the main routine makes the (unnamed) main routine current;
  // clearing the records keeps it.
  cell.routines.AddItem(hit);
  EXPECT_EQ(cell.routines.GetCurrentRoutine(), cell.main);
  EXPECT_EQ(cell.routines.GetItemName(0).Str(), "");
  cell.routines.Clear();
  EXPECT_EQ(cell.routines.Count(), 1);
  EXPECT_EQ(cell.routines.GetCurrentRoutine(), cell.main);
  rHitEntry subEntry = WexMarkerEntry(subMove);
  rHitInfo subHit;
  ASSERT_TRUE(cell.selectRoutine.Filter(subEntry, subHit));
  cell.routines.AddItem(subHit);
  EXPECT_EQ(cell.routines.GetCurrentRoutine(), sub);

  // The program selection takes the statement's program; its own pick
  // command picks nothing.
  cell.programs.AddItem(subHit);
  EXPECT_EQ(cell.programs.GetCurrentProgram(), cell.program);
  rHitInfo refused;
  EXPECT_FALSE(cell.selectProgram.Filter(entry, refused));

  // Both keep the marker as their record; when it dies with its statement
  // the records go, whatever Count answers for the current objects.
  ASSERT_NE(cell.programs.GetItem(0), nullptr);
  ASSERT_NE(cell.routines.GetItem(0), nullptr);
  delete subMove;
  EXPECT_EQ(cell.programs.GetItem(0), nullptr);
  EXPECT_EQ(cell.routines.GetItem(0), nullptr);
  EXPECT_EQ(cell.programs.GetCurrentProgram(), cell.program);
  EXPECT_EQ(cell.routines.GetCurrentRoutine(), sub);
}

TEST_F(WexSelections, OnlyPositionMarkersPassTheFilter) {
  rWexMotionStatement* move = cell.AddMotion(cell.main, 5.0);
  rSimBaseFrame* base = cell.ctrl->GetBaseAt(0);
  rSimBaseFrame* tool = cell.ctrl->GetToolAt(0);
  rFrame bare;  // a frame of the positions layer without a statement
  move->GetMarkerSet().AddFrame(&bare);
  struct Case {
    const char* name;
    rHitEntry entry;
    bool accepted;
  };
  rHitEntry marker = WexMarkerEntry(move);
  rHitEntry baseFrame;
  baseFrame.element = &base->GetElement();
  baseFrame.set = &base->GetFrameSet();
  baseFrame.frame = &base->GetFrame();
  rHitEntry toolFrame;
  toolFrame.element = &tool->GetElement();
  toolFrame.set = &tool->GetFrameSet();
  toolFrame.frame = &tool->GetFrame();
  rHitEntry noData = marker;
  noData.frame = &bare;
  rHitEntry face = marker;  // a polygon of the same element: no frame
  face.frame = nullptr;
  face.polygon = 3;
  const Case cases[] = {
      {"position marker", marker, true}, {"robot base frame", baseFrame, false},
      {"robot tool frame", toolFrame, false}, {"frame without a statement", noData, false},
      {"a face", face, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rHitEntry entry = c.entry;
    rHitInfo hit;
    EXPECT_EQ(cell.selectStatement.Filter(entry, hit), c.accepted);
    entry = c.entry;
    EXPECT_EQ(cell.selectRoutine.Filter(entry, hit), c.accepted);
    rHitInfo asItem(c.entry.element, c.entry.set);
    asItem.SetFrame(c.entry.frame);
    EXPECT_EQ(cell.statements.TestItemAdd(&asItem), c.accepted);
  }
  move->GetMarkerSet().RemoveFrame(&bare);
  EXPECT_EQ(cell.selectStatement.GetPickFilter(), rAutoSelectCommand::PickFrames);
  EXPECT_EQ(cell.selectStatement.GetPickLevel(), 3);
  EXPECT_EQ(cell.selectProgram.GetPickFilter(), 0);
  EXPECT_STREQ(cell.selectStatement.GetName().c_str(), "SelectStatement");
  EXPECT_EQ(cell.selectStatement.GetSelection(), &cell.statements);
  EXPECT_EQ(cell.selectRoutine.GetSelection(), &cell.routines);
  EXPECT_EQ(cell.selectProgram.GetSelection(), &cell.programs);
}

TEST_F(WexSelections, AClickOnAPositionMarkerSelectsItsStatement) {
  rWexMotionStatement* move = cell.AddMotion(cell.main, 5.0);
  rDsgGraph graph;
  graph.SetRootNode(cell.desk.World()->Visualization());
  cell.desk.application.SetDisplayRoot(&graph);
  cell.desk.manager.GetSelectionPool()->SetCurrent(&cell.statements);
  // A view whose centre shows the marker from above and aside.
  const rVector at = EditCell::WorldOf(move).GetP();
  r3dWindowData view;
  view.SetViewport(0, 0, 800, 600);
  view.SetLookAt(at, false);
  view.SetAngles(30.0, -30.0, false);
  view.SetDistance(3000.0, false);
  view.UpdateCamera();
  auto click = [&](int x, int y) {
    rCommandEvent press(rCommandEvent::Press, rCommandEvent::LeftButton, 0, x, y);
    cell.desk.manager.ProcessEvent(&press, &view);
    rCommandEvent release(rCommandEvent::Release, rCommandEvent::LeftButton | rCommandEvent::Click, 0, x, y);
    cell.desk.manager.ProcessEvent(&release, &view);
  };

  ASSERT_TRUE(cell.desk.manager.Execute("SimSelectStatement"));
  click(400, 300);
  EXPECT_EQ(cell.statements.GetCurrentStatement(), move);
  EXPECT_TRUE(move->GetMarker().TestFlag(2));

  // The robot's base and tool frames are no positions: a click on one
  // selects nothing (a plain click on nothing clears).
  for (rSimBaseFrame* frame : {cell.ctrl->GetBaseAt(0), cell.ctrl->GetToolAt(0)}) {
    rMatrix place;
    frame->GetPosInWorld(place);
    view.SetLookAt(place.GetP());
    click(400, 300);
    EXPECT_EQ(cell.statements.GetCurrentStatement(), nullptr) << frame->GetName().c_str();
    EXPECT_FALSE(move->GetMarker().TestFlag(2));
  }
  cell.desk.manager.Abort();
  cell.desk.application.SetDisplayRoot(nullptr);
}

// A pick changes the routine selection only when its current routine
// changed: a click on nothing (a replacing pick of no marker) or a marker of
// the current routine picked again is no change; another one, or none, is.
// A marker picked sets the program as setting it does, and setting the
// current one signals a change every time, the same one set again included;
// a click on nothing leaves the program as it was.
TEST_F(WexSelections, ProgramAndRoutineSelectionsSignalRealChangesOnly) {
  rWexMotionStatement* move = cell.AddMotion(cell.main, 5.0);
  rWexRoutine* sub = cell.program->AddRoutine("Sub");
  rWexMotionStatement* subMove = cell.AddMotion(sub, 8.0);
  rHitInfo hit, subHit;
  rHitEntry entry = WexMarkerEntry(move), subEntry = WexMarkerEntry(subMove);
  ASSERT_TRUE(cell.selectRoutine.Filter(entry, hit));
  ASSERT_TRUE(cell.selectRoutine.Filter(subEntry, subHit));
  struct Counter : rEventClient {
    void On(rSelection*) { ++n; }
    int n = 0;
  };
  // A pick as the view's select command applies it: one bracket round the
  // replacing clear and the records added.
  auto pick = [](rHitInfoSelection& s, std::vector<rHitInfo> hits) {
    s.BeginSelection();
    s.Clear();
    for (rHitInfo& h : hits) s.AddItem(h);
    s.EndSelection();
  };
  cell.programs.SetCurrentProgram(cell.program);
  cell.routines.SetCurrentRoutine(cell.main);
  Counter programChanges, routineChanges;
  Connect(cell.programs.GetSelectionChangedEvent(), &programChanges, &Counter::On, &programChanges);
  Connect(cell.routines.GetSelectionChangedEvent(), &routineChanges, &Counter::On, &routineChanges);

  const struct {
    const char* step;
    std::function<void()> act;
    int programSignals, routineSignals;
  } steps[] = {
      {"nothing picked", [&] { pick(cell.programs, {}), pick(cell.routines, {}); }, 0, 0},
      {"the current ones set again",
       [&] { cell.programs.SetCurrentProgram(cell.program), cell.routines.SetCurrentRoutine(cell.main); }, 1, 1},
      {"a marker of the current ones picked", [&] { pick(cell.programs, {hit}), pick(cell.routines, {hit}); }, 1, 0},
      {"a marker of another routine picked", [&] { pick(cell.programs, {subHit}), pick(cell.routines, {subHit}); },
       1, 1},
      {"none set", [&] { cell.programs.SetCurrentProgram(nullptr), cell.routines.SetCurrentRoutine(nullptr); }, 1, 1},
      {"the program set again", [&] { cell.programs.SetCurrentProgram(cell.program); }, 1, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    programChanges.n = routineChanges.n = 0;
    s.act();
    EXPECT_EQ(programChanges.n, s.programSignals);
    EXPECT_EQ(routineChanges.n, s.routineSignals);
  }
  EXPECT_EQ(cell.programs.GetCurrentProgram(), cell.program);
}
