// The robot tool and base selections, their pick commands and the four
// robot frame drag commands, driven headless: the drag utilities are moved
// through their typed input (UpdateWorldPosition, UpdateAbsoluteRotation)
// while the frame command runs them nested, then the run is aborted and its
// undo step taken back and forth through the command manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../dragfixture.h"
#include "../mechanism/kinchainfixture.h"
#include "matrixsupport.h"
#include "rt/rtcmdevent.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rframe.h"
#include "scene/rlayercontrol.h"
#include "scene/rraypicker.h"
#include "scene/rrayhit.h"
#include "scene/rtransforms.h"
#include "service/r3dwindowdata.h"
#include "service/rautoselectcommand.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "simulation/commands/rrobotframedragcommands.h"
#include "simulation/commands/rsimtoolselection.h"
#include "simulation/commands/rtoolselectcommand.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/interface/rsimbaseframelist.h"
#include "simulation/kinetraapplicationdata.h"

namespace {

// The cartesian robot of the chain tests as a robot controller with its
// tool "Tcp" on the flange and its base "World", hung here on the
// positioner's tilting link so that its node's world matrix turns. The
// joints stand away from zero so neither node's matrix is the identity.
struct FrameDragCell : chainfx::Cell {
  FrameDragCell() : Cell(new rSimRobotController, chainfx::SolverOn::Link) {
    ctrl = static_cast<rSimRobotController*>(robotCtrl);
    ctrl->Bases().SetBaseNode(0, tilt);
    Set("T1", 0.5);
    Set("J1", 1.0);
    Set("J2", 2.0);
    Set("A1", 30.0);
    Set("A2", 20.0);
    sim.Update();
  }
  rSimBaseFrame* Tool() { return ctrl->Tools().GetToolAt(0); }
  rSimBaseFrame* Base() { return ctrl->Bases().GetBaseAt(0); }
  rSimRobotController* ctrl;
};

// A command manager with the application data, both frame selections, the
// drag utilities and the four frame commands registered as the program
// registers them.
struct FrameDragDesk : dragfx::Utilities {
  FrameDragDesk() {
    rSelectionPool* pool = manager.GetSelectionPool();
    pool->Register(&app);
    pool->Register(&tools);
    pool->Register(&bases);
    Install(manager);
    manager.RegisterCommand("simTranslateRobotTool", &toolTranslate);
    manager.RegisterCommand("simRotateRobotTool", &toolRotate);
    manager.RegisterCommand("simTranslateRobotBase", &baseTranslate);
    manager.RegisterCommand("simRotateRobotBase", &baseRotate);
  }
  ~FrameDragDesk() {
    manager.Abort();
    rSelectionPool* pool = manager.GetSelectionPool();
    pool->UnRegister(&bases);
    pool->UnRegister(&tools);
    pool->UnRegister(&app);
  }
  // The world matrix of the frame's reference node.
  static rMatrix NodeWorld(rSimBaseFrame* frame) { return frame->GetNode()->Transform()->GetWorldMatrix(); }

  FrameDragCell cell;
  rCommandManager manager;
  KinetraApplicationData app;
  rSimToolSelection tools;
  rSimBaseSelection bases;
  rToolTranslateCommand toolTranslate;
  rToolRotateCommand toolRotate;
  dIzuzTranslateCommand baseTranslate;
  dIzuzRotateCommand baseRotate;
};

// A pick record as the frame picker reports a scene frame: the element that
// holds the frame's set, the set, the frame.
rHitEntry FrameDragEntry(rDsgElement* element, rFrame* frame) {
  rHitEntry e;
  e.element = element;
  e.set = frame->GetSet();
  e.frame = frame;
  return e;
}

struct FrameChangeCounter {
  int changes = 0;
  void On(rSimBaseFrame*, bool) { ++changes; }
};

}  // namespace

TEST(RobotFrameSelection, HoldsOneFrameOfItsKind) {
  FrameDragDesk d;
  rSimBaseFrame* tool = d.cell.Tool();
  auto* second = new rSimBaseFrame;
  second->SetName("Gripper");
  d.cell.ctrl->Tools().Add(second);

  d.tools.SetCurrentTool(tool);
  EXPECT_EQ(d.tools.Count(), 1);
  EXPECT_EQ(d.tools.GetCurrentTool(), tool);
  EXPECT_EQ(d.tools.GetItemName(5).Str(), "Tcp");
  EXPECT_FALSE(d.tools.CanMultiSelect());
  // A second tool replaces the first.
  d.tools.SetCurrentTool(second);
  EXPECT_EQ(d.tools.Count(), 1);
  EXPECT_EQ(d.tools.GetCurrentTool(), second);
  EXPECT_EQ(d.tools.GetItemName(0).Str(), "Gripper");

  // Frames of the other kind, and the robot's world frame (drawn on the
  // bases' layer, its user data the controller), are no items.
  d.tools.SetCurrentTool(d.cell.Base());
  EXPECT_EQ(d.tools.Count(), 0);
  EXPECT_EQ(d.tools.GetCurrentTool(), nullptr);
  rHitInfo world(d.cell.ctrl->GetWorldBaseNode()->Visualization(), &d.cell.ctrl->GetWorldFrameSet());
  world.SetFrame(&d.cell.ctrl->GetWorldFrame());
  EXPECT_FALSE(d.bases.AddItem(world));
  EXPECT_EQ(d.bases.GetCurrentBase(), nullptr);
  d.bases.SetCurrentBase(d.cell.Base());
  EXPECT_EQ(d.bases.GetCurrentBase(), d.cell.Base());
  EXPECT_EQ(d.bases.GetItemName(0).Str(), "World");

  // Highlight and indication are the scene frame's flags 2 and 4.
  rHitInfo hit(&tool->GetElement(), &tool->GetFrameSet());
  hit.SetFrame(&tool->GetFrame());
  d.tools.HilightElement(hit);
  d.tools.IndicateElement(hit);
  EXPECT_TRUE(tool->GetFrame().TestFlag(rFrame::Highlight));
  EXPECT_TRUE(tool->GetFrame().TestFlag(rFrame::Marked));
  d.tools.UnHilightElement(hit);
  d.tools.UnIndicateElement(hit);
  EXPECT_FALSE(tool->GetFrame().TestFlag(rFrame::Highlight));
  EXPECT_FALSE(tool->GetFrame().TestFlag(rFrame::Marked));

  // The frame goes with its robot, and the selections forget it.
  d.tools.SetCurrentTool(tool);
  delete d.cell.robot;
  EXPECT_EQ(d.tools.Count(), 0);
  EXPECT_EQ(d.tools.GetCurrentTool(), nullptr);
  EXPECT_EQ(d.bases.Count(), 0);
  EXPECT_EQ(d.bases.GetCurrentBase(), nullptr);
}

TEST(RobotFrameSelectCommands, AcceptOnlyFramesOfTheirKind) {
  FrameDragDesk d;
  rToolSelectCommand toolSelect;
  dIzuzSelectCommand baseSelect;
  toolSelect.SetCommandManager(&d.manager);
  baseSelect.SetCommandManager(&d.manager);
  rSimBaseFrame* tool = d.cell.Tool();
  rSimBaseFrame* base = d.cell.Base();
  struct Row {
    const char* what;
    rAutoSelectCommand* command;
    rHitEntry entry;
    bool accepted;
  };
  const Row rows[] = {
      {"tool picker, tool", &toolSelect, FrameDragEntry(&tool->GetElement(), &tool->GetFrame()), true},
      {"tool picker, base", &toolSelect, FrameDragEntry(&base->GetElement(), &base->GetFrame()), false},
      {"base picker, base", &baseSelect, FrameDragEntry(&base->GetElement(), &base->GetFrame()), true},
      {"base picker, tool", &baseSelect, FrameDragEntry(&tool->GetElement(), &tool->GetFrame()), false},
      {"base picker, the robot's world frame", &baseSelect,
       FrameDragEntry(d.cell.ctrl->GetWorldBaseNode()->Visualization(), &d.cell.ctrl->GetWorldFrame()), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    rHitEntry entry = r.entry;
    rHitInfo hit;
    EXPECT_EQ(r.command->Filter(entry, hit), r.accepted);
    if (r.accepted) {
      EXPECT_EQ(hit.GetFrame(), entry.frame);
      EXPECT_EQ(hit.GetElement(), entry.element);
      EXPECT_EQ(hit.GetGeoSet(), entry.set);
    }
  }
  EXPECT_EQ(toolSelect.GetSelection(), &d.tools);
  EXPECT_EQ(baseSelect.GetSelection(), &d.bases);
  EXPECT_EQ(toolSelect.GetPickFilter(), 64);
  EXPECT_EQ(toolSelect.GetPickLevel(), 3);
  EXPECT_EQ(toolSelect.GetSelectTypeCommand(0).Str(), "selClickSelect");
  EXPECT_EQ(toolSelect.GetSelectTypeMode(0), 1);
}

// Clicks in a view: each picker takes the frames of its kind and nothing
// else on its layer.
TEST(RobotFrameSelectCommands, AClickSelectsTheFrameUnderThePointer) {
  FrameDragDesk d;
  rClickSelectCommand click;
  rToolSelectCommand toolSelect;
  dIzuzSelectCommand baseSelect;
  d.manager.RegisterCommand("selClickSelect", &click);
  rDsgGraph graph;
  graph.SetRootNode(d.cell.sim.GetWorld()->Visualization());
  d.app.SetDisplayRoot(&graph);
  r3dWindowData view;
  view.SetViewport(0, 0, 800, 600);
  view.SetAngles(30.0, -30.0, false);
  view.SetDistance(30.0, false);
  // A click at the middle of a view that looks at place.
  auto clickAt = [&](const rMatrix& place) {
    view.SetLookAt(place.GetP());
    view.UpdateCamera();
    rCommandEvent press(rCommandEvent::Press, rCommandEvent::LeftButton, 0, 400, 300);
    d.manager.ProcessEvent(&press, &view);
    rCommandEvent release(rCommandEvent::Release, rCommandEvent::LeftButton | rCommandEvent::Click, 0, 400, 300);
    d.manager.ProcessEvent(&release, &view);
  };
  rMatrix tool, base, world;
  d.cell.Tool()->GetPosInWorld(tool);
  d.cell.Base()->GetPosInWorld(base);
  world = d.cell.ctrl->GetWorldBaseNode()->Transform()->GetWorldMatrix() * d.cell.ctrl->GetWorldFrame().GetMatrix();

  ASSERT_TRUE(d.manager.Execute(&toolSelect));
  clickAt(base);
  EXPECT_EQ(d.tools.Count(), 0);
  clickAt(tool);
  EXPECT_EQ(d.tools.GetCurrentTool(), d.cell.Tool());
  d.manager.Abort();

  ASSERT_TRUE(d.manager.Execute(&baseSelect));
  clickAt(base);
  EXPECT_EQ(d.bases.GetCurrentBase(), d.cell.Base());
  // The robot's world frame is drawn on the bases' layer but is no base: a
  // click on it is a click on nothing, which clears.
  clickAt(world);
  EXPECT_EQ(d.bases.Count(), 0);
  clickAt(tool);
  EXPECT_EQ(d.bases.Count(), 0);
  EXPECT_EQ(d.tools.GetCurrentTool(), d.cell.Tool());
  d.manager.Abort();
  d.app.SetDisplayRoot(nullptr);
}

// Each drag takes two steps; the frame ends where the last one put it,
// changed only in the part the utility moves, and one undo puts back the
// matrix from before the drag, one redo the dragged one.
TEST(RobotFrameDrag, MovesTheFrameAndUndoesTheWholeDrag) {
  rMatrix turned;
  turned.SetWPR(10.0, -20.0, 35.0);
  rMatrix turnedMore;
  turnedMore.SetWPR(-5.0, 40.0, 120.0);
  struct Row {
    const char* command;
    bool tool;
    bool rotation;
    rMatrix first;
    rMatrix last;
  };
  const Row rows[] = {
      {"simTranslateRobotTool", true, false, zstest::At(0.3, 0.2, 0.1), zstest::At(2.5, -1.0, 0.75)},
      {"simRotateRobotTool", true, true, turned, turnedMore},
      {"simTranslateRobotBase", false, false, zstest::At(1.0, 1.0, 1.0), zstest::At(-0.5, 3.0, 2.25)},
      {"simRotateRobotBase", false, true, turned, turnedMore},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    FrameDragDesk d;
    rSimBaseFrame* frame = r.tool ? d.cell.Tool() : d.cell.Base();
    if (r.tool)
      d.tools.SetCurrentTool(frame);
    else
      d.bases.SetCurrentBase(frame);
    FrameChangeCounter changes;
    rEventClient listen;
    Connect(frame->GetChangeEvent(), &changes, &FrameChangeCounter::On, &listen);
    const rMatrix before = frame->GetPosition();
    const rMatrix w = FrameDragDesk::NodeWorld(frame);

    ASSERT_TRUE(d.manager.Execute(r.command));
    // The handles sit on the frame, relative positions in its node.
    EXPECT_TRUE(d.app.GetObjectMatrix().Equals(w * before, 1e-12, 1e-12));
    EXPECT_TRUE(d.app.GetParentMatrix() == w);
    if (r.rotation) {
      ASSERT_TRUE(d.rotate.IsActive());
      d.rotate.UpdateAbsoluteRotation(r.first);
      d.rotate.UpdateAbsoluteRotation(r.last);
    } else {
      ASSERT_TRUE(d.translate.IsActive());
      d.translate.UpdateWorldPosition(r.first.GetP());
      d.translate.UpdateWorldPosition(r.last.GetP());
    }
    d.manager.Abort();
    const rMatrix dragged = frame->GetPosition();
    EXPECT_EQ(changes.changes, 2);
    if (r.rotation) {
      // The position stays; the rotation is the utility's, seen from the node.
      EXPECT_TRUE(dragged.GetP() == before.GetP());
      rMatrix expected = ~w * r.last;
      expected.SetPosition(before.GetP());
      EXPECT_TRUE(dragged.Equals(expected, 1e-9, 1e-9));
    } else {
      rMatrix expected = before;
      expected.SetPosition((~w).Transform(r.last.GetP()));
      EXPECT_TRUE(dragged.Equals(expected, 1e-9, 0.0));
      EXPECT_TRUE(d.app.GetObjectMatrix().Equals(w * dragged, 1e-9, 1e-9));
    }

    ASSERT_TRUE(d.manager.IsUndoValid());
    d.manager.Undo();
    EXPECT_TRUE(frame->GetPosition() == before);
    EXPECT_FALSE(d.manager.IsUndoValid());
    d.manager.Redo();
    EXPECT_TRUE(frame->GetPosition() == dragged);
    d.manager.Undo();
    EXPECT_TRUE(frame->GetPosition() == before);
    EXPECT_TRUE(d.errors.empty());
  }
}

// Refused runs warn, move nothing and leave no undo step.
TEST(RobotFrameDrag, RefusesWhatCannotBeDragged) {
  struct Row {
    const char* command;
    const char* setup;  // "none", "parametric" or "unassociated"
    bool tool;
    const char* warning;
  };
  const Row rows[] = {
      {"simTranslateRobotTool", "none", true, "Nothing Selected"},
      {"simRotateRobotBase", "none", false, "Nothing Selected"},
      {"simRotateRobotTool", "parametric", true, "Parametric Tool cannot be manipulated. Command aborted!"},
      {"simTranslateRobotBase", "parametric", false, "Parametric Base cannot be manipulated. Command aborted!"},
      {"simTranslateRobotTool", "unassociated", true, "Unassociated Tool cannot be manipulated. Command aborted!"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.command) + ", " + r.setup);
    FrameDragDesk d;
    rSimToolList loose;  // a list that belongs to no behaviour
    rSimBaseFrame* frame = r.tool ? d.cell.Tool() : d.cell.Base();
    const std::string setup = r.setup;
    if (setup == "parametric") frame->SetExpression("Tz(0.25)");
    if (setup == "unassociated") {
      frame = new rSimBaseFrame;
      frame->SetName("Loose");
      loose.Add(frame);
      frame->Resolve(d.cell.ctrl, nullptr, &loose, d.cell.flange);
    }
    if (setup != "none") {
      if (r.tool)
        d.tools.SetCurrentTool(frame);
      else
        d.bases.SetCurrentBase(frame);
      ASSERT_EQ((r.tool ? static_cast<rSelection&>(d.tools) : d.bases).Count(), 1);
    }
    const rMatrix before = frame->GetPosition();
    const rString expression = frame->GetExpression();

    d.manager.Execute(r.command);
    EXPECT_FALSE(d.translate.IsActive());
    EXPECT_FALSE(d.rotate.IsActive());
    ASSERT_EQ(d.warnings.size(), 1u);
    EXPECT_EQ(d.warnings[0], r.warning);
    EXPECT_FALSE(d.manager.IsUndoValid());
    EXPECT_TRUE(frame->GetPosition() == before);
    EXPECT_EQ(frame->GetExpression(), expression);
  }
}

TEST(RobotFrameDrag, UndoAfterTheRobotWasDeletedChangesNothing) {
  FrameDragDesk d;
  d.tools.SetCurrentTool(d.cell.Tool());
  ASSERT_TRUE(d.manager.Execute("simTranslateRobotTool"));
  d.translate.UpdateWorldPosition(rVector(4.0, 0.0, 1.0));
  d.manager.Abort();
  ASSERT_TRUE(d.manager.IsUndoValid());
  rSimResource* track = d.cell.track;
  delete d.cell.robot;
  d.manager.Undo();
  // Nothing left to put back: the step is reported as not undone and the
  // histories go, as for any step that cannot be put back.
  EXPECT_EQ(d.errors.size(), 1u);
  EXPECT_FALSE(d.manager.IsUndoValid());
  EXPECT_FALSE(d.manager.IsRedoValid());
  EXPECT_EQ(d.tools.GetCurrentTool(), nullptr);
  EXPECT_EQ(track->GetFirstChild()->GetFirstChild(), nullptr);  // the carriage is empty
}

TEST(RobotFrameDrag, RotateCommandsTurnTheOrientSnapToRobotFramesWhileTheyRun) {
  for (const char* command : {"simRotateRobotTool", "simRotateRobotBase"}) {
    for (bool selected : {true, false}) {
      SCOPED_TRACE(std::string(command) + (selected ? ", selected" : ", nothing selected"));
      FrameDragDesk d;
      if (selected) {
        d.tools.SetCurrentTool(d.cell.Tool());
        d.bases.SetCurrentBase(d.cell.Base());
      }
      d.orient.SetNormalAxisDirection(rOrientSnapCommand::ComponentZ);
      d.manager.Execute(command);
      if (selected) {
        ASSERT_TRUE(d.rotate.IsActive());
        EXPECT_EQ(d.orient.GetNormalAxisDirection(), rOrientSnapCommand::RobotZ);
      }
      d.manager.Abort();
      EXPECT_EQ(d.orient.GetNormalAxisDirection(), rOrientSnapCommand::ComponentZ);
    }
  }
}
