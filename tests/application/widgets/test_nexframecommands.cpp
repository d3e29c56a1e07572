// The controller frames and their commands: picks lead back to the
// controller frame only for the kind asked, the selections' current frame,
// and drags injected through the drag utilities: a base's editMatrix moves
// while its shown frame stays, a change under 0.01 is no edit, the first
// real change signals once however long the drag goes on, a turned tool
// keeps its position, and undo after the frame died does nothing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/rmatrix.h"
#include "nex/rnexframecommands.h"
#include "nex/rnexframes.h"
#include "rt/rtcmdevent.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rraypicker.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"

namespace {

// Tests here drive the frame commands without a window: the desk wires a command manager, a view,
// the selections and the drag utilities together. A test puts a frame into one of the selections,
// sets the matching frame kind on frameTranslate or frameRotate and executes it. That starts
// translate or rotate, through which the test injects positions or rotations. Results are read
// from the frame's matrices and from the signals collected in changed. Abort is how a drag ends
// here, and the edits made so far stay.
struct NexFrameDesk : rEventClient {
  rDsgGraph graph;
  rDsgGroup world;
  rApplicationData app;
  rCommandManager manager;
  r3dWindowData view;
  rTranslateCommand translate;
  rRotateCommand rotate;
  rOrientSnapCommand orientSnap;
  rNexFrameSelection frames;
  rNexBaseSelection bases;
  rNexToolSelection tools;
  rNexPositionSelection positions;
  rNexFrameTranslateCommand frameTranslate;
  rNexFrameRotateCommand frameRotate;
  // One entry per frameChanged signal from either frame command, repeats kept, so the size counts
  // signals and not distinct frames.
  std::vector<rNexFrame*> changed;

  NexFrameDesk() {
    graph.SetRootNode(&world);
    manager.GetSelectionPool()->Register(&app);
    // The frame commands are told only a frame kind, so the selections must be in the pool for a
    // command to find its current frame.
    for (rSelection* s : Selections()) manager.GetSelectionPool()->Register(s);
    app.SetDisplayRoot(&graph);
    app.SetActiveWindowData(&view);
    view.SetDisplayGraph(&graph);
    view.SetViewport(0, 0, 800, 600);
    view.SetPerspective(90.0, 0.1, 1000.0);
    view.SetLookAt(rVector(0.0), false);
    view.SetDistance(10.0);
    // The frame commands are handed no pointer to these utilities, so they depend on the
    // registered names.
    manager.RegisterCommand("simTranslate", &translate);
    manager.RegisterCommand("simRotate", &rotate);
    manager.RegisterCommand("simOrientSnap", &orientSnap);
    Connect(frameTranslate.frameChanged, this, &NexFrameDesk::OnChanged, this);
    Connect(frameRotate.frameChanged, this, &NexFrameDesk::OnChanged, this);
  }
  // Members die in reverse order, the selections before the manager, so they are unregistered by
  // hand or the pool would outlive what it points to. Abort comes first, so that a drag still
  // running ends while its selection is registered.
  ~NexFrameDesk() override {
    manager.Abort();
    for (rSelection* s : Selections()) manager.GetSelectionPool()->UnRegister(s);
    manager.GetSelectionPool()->UnRegister(&app);
  }
  std::vector<rSelection*> Selections() { return {&frames, &bases, &tools, &positions}; }
  void OnChanged(rNexFrame* frame) { changed.push_back(frame); }
};

// Only the position is set. Comparing a dragged frame with such a matrix therefore also checks
// that the drag did not turn it.
rMatrix NexAt(double x, double y, double z) {
  rMatrix m;
  m.SetPosition(x, y, z);
  return m;
}

}  // namespace

TEST(NexFrameSelections, CurrentFrameFollowsSetCurrentFrameWithOneChangeEach) {
  NexFrameDesk d;
  struct Counter : rEventClient {
    int changing = 0, changed = 0;
    void Changing(rSelection*) { ++changing; }
    void Changed(rSelection*) { ++changed; }
  } count;
  Connect(d.bases.GetSelectionChangingEvent(), &count, &Counter::Changing, &count);
  Connect(d.bases.GetSelectionChangedEvent(), &count, &Counter::Changed, &count);

  EXPECT_EQ(d.bases.GetCurrentFrame(), nullptr);
  rNexBase base;
  d.bases.SetCurrentFrame(&base);
  EXPECT_EQ(d.bases.GetCurrentFrame(), &base);
  EXPECT_EQ(count.changing, 1);
  EXPECT_EQ(count.changed, 1);
  // Null empties, and the window still hears of it.
  d.bases.SetCurrentFrame(nullptr);
  EXPECT_EQ(d.bases.GetCurrentFrame(), nullptr);
  EXPECT_EQ(d.bases.Count(), 0);
  // The counts run on from the first change: one pair for setting the base and one for emptying
  // the selection.
  EXPECT_EQ(count.changing, 2);
  EXPECT_EQ(count.changed, 2);
  EXPECT_STREQ(d.bases.GetClass(), "NexBaseSelection");
}

TEST(NexFrameSelections, OnlyControllerFramesOfTheKindArePicked) {
  rNexBase base;
  rNexTool tool;
  rNexPosition position;
  // A robot frame whose user data is something else is never taken for a
  // controller frame.
  int other = 0;
  rFrame foreign;
  foreign.SetUserData(&other);
  EXPECT_EQ(rNexFrame::Of(&foreign), nullptr);
  EXPECT_EQ(rNexFrame::Of(&tool.frame), &tool);

  struct Case {
    int kind;
    rFrame* frame;
    bool accepted;
  };
  // The last row shows that NexAnyFrame drops the check of the kind only: a frame that belongs to
  // no controller frame is still refused.
  const Case cases[] = {
      {NexToolFrame, &base.frame, false},
      {NexToolFrame, &tool.frame, true},
      {NexBaseFrame, &base.frame, true},
      {NexPositionFrame, &tool.frame, false},
      {NexPositionFrame, &position.frame, true},
      {NexAnyFrame, &position.frame, true},
      {NexAnyFrame, &foreign, false},
  };
  rNexFrameSelectCommand select;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " frame " << c.frame->GetName().c_str());
    select.SetFrameKind(c.kind);
    // Entry and hit are new for each case, so a frame stored by an earlier accepted case cannot
    // satisfy a later one.
    rHitEntry entry;
    entry.frame = c.frame;
    rHitInfo hit;
    EXPECT_EQ(select.Filter(entry, hit), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(hit.GetFrame(), c.frame);
    }
  }
  select.SetFrameKind(NexToolFrame);
  EXPECT_EQ(select.GetName(), rString("SelectNexTool"));
}

TEST(NexFrameCommands, AnInjectedDragOfABaseEditsItsBaseValueAndSignalsOnceBeyondTheTolerance) {
  NexFrameDesk d;
  rNexBase base;
  // The edited value and the shown matrix start equal at x = 100, so the comparisons at the end
  // tell which of the two the drag moved.
  base.baseMatrix = NexAt(100.0, 0.0, 0.0);
  base.frame.SetMatrix(NexAt(100.0, 0.0, 0.0));
  d.frameTranslate.SetFrameKind(NexBaseFrame);
  d.bases.SetCurrentFrame(&base);

  ASSERT_TRUE(d.manager.Execute(&d.frameTranslate));
  ASSERT_TRUE(d.translate.IsActive());
  // Under the tolerance: a click on the handle, not an edit.
  d.translate.UpdateWorldPosition(rVector(100.005, 0.0, 0.0));
  // The step was 100.005 - 100 = 0.005, half the tolerance.
  EXPECT_TRUE(d.changed.empty());
  d.translate.UpdateWorldPosition(rVector(120.0, 5.0, 0.0));
  d.translate.UpdateWorldPosition(rVector(140.0, 5.0, 0.0));
  // Back at the start: the signal was already given at x = 120, and returning neither takes it
  // back nor adds another.
  d.translate.UpdateWorldPosition(rVector(100.0, 0.0, 0.0));
  ASSERT_EQ(d.changed.size(), 1u);
  EXPECT_EQ(d.changed[0], &base);
  d.translate.UpdateWorldPosition(rVector(130.0, -5.0, 2.0));
  d.manager.Abort();
  EXPECT_EQ(d.changed.size(), 1u);
  // The base value moved; what the view shows waits for the window.
  EXPECT_TRUE(base.baseMatrix.Equals(NexAt(130.0, -5.0, 2.0), 1e-9, 1e-9));
  EXPECT_TRUE(base.frame.GetMatrix().Equals(NexAt(100.0, 0.0, 0.0), 1e-9, 1e-9));

  // A second run signals again.
  ASSERT_TRUE(d.manager.Execute(&d.frameTranslate));
  // The base value was left at (130, -5, 2), so the origin is well beyond the tolerance and one
  // update is enough to signal.
  d.translate.UpdateWorldPosition(rVector(0.0, 0.0, 0.0));
  d.manager.Abort();
  EXPECT_EQ(d.changed.size(), 2u);
}

TEST(NexFrameCommands, ATurnedToolKeepsItsPositionAndTakesTheOrientation) {
  NexFrameDesk d;
  rNexTool tool;
  tool.frame.SetMatrix(NexAt(10.0, 20.0, 30.0));
  d.frameRotate.SetFrameKind(NexToolFrame);
  d.tools.SetCurrentFrame(&tool);
  ASSERT_TRUE(d.manager.Execute(&d.frameRotate));
  ASSERT_TRUE(d.rotate.IsActive());
  EXPECT_EQ(d.orientSnap.GetNormalAxisDirection(), rOrientSnapCommand::RobotZ);
  rMatrix turned;
  turned.RotateRelZ(30.0);
  // A position far from the tool's own: if the command copied the whole matrix, the tool would end
  // up at 500 and the comparison would fail.
  turned.SetPosition(500.0, 500.0, 500.0);
  d.rotate.UpdateAbsoluteRotation(turned);
  d.manager.Abort();
  rMatrix expected = turned;
  expected.SetPosition(10.0, 20.0, 30.0);
  EXPECT_TRUE(tool.frame.GetMatrix().Equals(expected, 1e-6, 1e-6));
  EXPECT_EQ(d.changed.size(), 1u);
  // The orient snap gets its direction back.
  EXPECT_EQ(d.orientSnap.GetNormalAxisDirection(), rOrientSnapCommand::ComponentZ);
}

TEST(NexFrameCommands, NoDragWithoutOneFrameAndUndoAfterTheFrameDiedDoesNothing) {
  NexFrameDesk d;
  d.frameTranslate.SetFrameKind(NexToolFrame);
  // Execute succeeds even with nothing selected, so only IsActive on the utility tells whether a
  // drag began.
  ASSERT_TRUE(d.manager.Execute(&d.frameTranslate));
  EXPECT_FALSE(d.translate.IsActive()) << "nothing selected: the drag must not start";
  d.manager.Abort();

  auto tool = std::make_unique<rNexTool>();
  rNexTool second;
  d.tools.SetCurrentFrame(tool.get());
  rHitInfo more(nullptr, nullptr);
  more.SetFrame(&second.frame);
  // AddItem puts the second tool beside the first, where SetCurrentFrame would have replaced it.
  d.tools.AddItem(more);
  ASSERT_EQ(d.tools.Count(), 2);
  ASSERT_TRUE(d.manager.Execute(&d.frameTranslate));
  EXPECT_FALSE(d.translate.IsActive()) << "two frames selected: the drag must not start";
  d.manager.Abort();

  d.tools.SetCurrentFrame(tool.get());
  // Two separate drags leave two undo steps, 0 to 50 and 50 to 80. The first Undo therefore gives
  // 50, and the older step is still waiting when the tool is destroyed.
  for (double x : {50.0, 80.0}) {
    ASSERT_TRUE(d.manager.Execute(&d.frameTranslate));
    d.translate.UpdateWorldPosition(rVector(x, 0.0, 0.0));
    d.manager.Abort();
  }
  EXPECT_TRUE(tool->frame.GetMatrix().Equals(NexAt(80.0, 0.0, 0.0), 1e-9, 1e-9));
  ASSERT_TRUE(d.manager.IsUndoValid());
  d.manager.Undo();
  EXPECT_TRUE(tool->frame.GetMatrix().Equals(NexAt(50.0, 0.0, 0.0), 1e-9, 1e-9));
  // The frame goes (the window dropped it with its selection entry): the
  // older step finds nothing to put back and must not reach it.
  d.tools.SetCurrentFrame(nullptr);
  tool.reset();
  d.manager.Undo();
  // The older step is used up although it had nothing to restore, so the undo list is empty.
  EXPECT_FALSE(d.manager.IsUndoValid());
}

TEST(NexFrameCommands, AFrameThatLeavesTheSelectionMidDragEndsTheDrag) {
  NexFrameDesk d;
  rNexTool tool;
  d.frameTranslate.SetFrameKind(NexToolFrame);
  d.tools.SetCurrentFrame(&tool);
  ASSERT_TRUE(d.manager.Execute(&d.frameTranslate));
  ASSERT_TRUE(d.translate.IsActive());
  d.tools.SetCurrentFrame(nullptr);
  d.translate.UpdateWorldPosition(rVector(50.0, 0.0, 0.0));
  // This is checked after the update, so the test leaves open whether the selection change or the
  // update ends the drag.
  EXPECT_FALSE(d.translate.IsActive());
  // The tool's matrix was never set, so equality with a default matrix means the injected x = 50
  // was not applied.
  EXPECT_TRUE(tool.frame.GetMatrix().Equals(rMatrix(), 1e-9, 1e-9));
  EXPECT_TRUE(d.changed.empty());
}

TEST(NexFrameSelections, TheConnectionSelectionHoldsOnlyWhatTheWindowSets) {
  NexFrameDesk d;
  rNex1ConnectionSelection connections;
  d.manager.GetSelectionPool()->Register(&connections);
  EXPECT_EQ(connections.Count(), 0);
  EXPECT_EQ(connections.GetItemName(0), rString());

  // A click with the connection select command selects nothing, even on a
  // controller frame.
  rNexBase base;
  rNex1ConnectionSelectCommand select;
  d.manager.RegisterCommand("SelectNexConnection", &select);
  rHitEntry entry;
  entry.frame = &base.frame;
  rHitInfo hit;
  EXPECT_FALSE(select.Filter(entry, hit));
  hit.SetFrame(&base.frame);
  // The selection itself refuses a hit that already carries a frame, so the refusal does not rest
  // on the command's filter alone.
  EXPECT_FALSE(connections.AddItem(hit));
  EXPECT_EQ(connections.Count(), 0);
  // The command was never given this selection; it finds it through the manager it is registered
  // with.
  EXPECT_EQ(select.GetSelection(), &connections);
  // The desk's destructor unregisters only its own four selections, and this local one dies before
  // the desk does.
  d.manager.GetSelectionPool()->UnRegister(&connections);
}
