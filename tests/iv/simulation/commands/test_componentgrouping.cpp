// Group, ungroup, reparent and unparent: where components hang afterwards,
// and that every one keeps its world placement.
#include <gtest/gtest.h>

#include <vector>

#include "componentdesk.h"
#include "cubemesh.h"
#include "rt/rtsmartptr.h"
#include "scene/rbound.h"
#include "scene/rdsggraph.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rdsgnode.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandevent.h"
#include "simulation/commands/rreparentresourcecommand.h"
#include "simulation/commands/rsimgroupcommand.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimresource.h"

namespace {

using componentfx::WorldOf;
using layoutfx::AddComponent;

// Adds the four hierarchy commands to the selection desk. The tests start them by the names
// registered here, but keep them as members so that they can also read a command's own state, such
// as GetGroup or GetHoveredNode, after the manager has run it.
struct GroupDesk : componentfx::SelectionDesk {
  GroupDesk() {
    manager.RegisterCommand("simResourceGroup", &group);
    manager.RegisterCommand("simResourceUnGroup", &ungroup);
    manager.RegisterCommand("simReparentResource", &reparent);
    manager.RegisterCommand("simUnparentResource", &unparent);
  }
  // The manager belongs to the base and outlives the command members, which are destroyed right
  // after this body. Aborting here ends a command that is still running while its object exists.
  ~GroupDesk() { manager.Abort(); }
  // A component under parent at a placement of its own (turned and moved).
  rSimResource* Place(rSimNode* parent, const char* name, double x, double turn) {
    rSimResource* r = AddComponent(parent, name);
    rMatrix m;
    // For example Place(parent, "A", 100.0, 30.0) puts A at (100, 200, 10), turned 30 degrees
    // about Z and then 15 about X. With both a shift and two turns, a command that loses part of
    // the matrix gives a different placement. A turn of 0 leaves the axes straight.
    m.SetPosition(x, 2.0 * x, 10.0);
    m.RotateRelZ(turn);
    m.RotateRelX(turn / 2.0);
    // The matrix is local, so the numbers count in the parent's frame: "Inner" at x = 5 lies at
    // (5, 10, 10) as seen from A, not from the world.
    r->Transform()->SetLocalMatrix(m);
    return r;
  }

  rSimGroupCommand group;
  rSimUnGroupCommand ungroup;
  rReparentResourceCommand reparent;
  rUnparentResourceCommand unparent;
};

// Compares world matrices, because a command that changes the parent has to rewrite the local
// matrix to keep the component where it was.
void ExpectSamePlacement(rSimNode* n, const rMatrix& want, const char* what) {
  componentfx::ExpectMatrix(WorldOf(n), want, what);
}

}  // namespace

TEST(GroupCommands, GroupKeepsEveryPlacementAndBecomesTheSelection) {
  GroupDesk d;
  rSimResource* a = d.Place(d.World(), "A", 100.0, 30.0);
  rSimResource* b = d.Place(d.World(), "B", -50.0, 60.0);
  rSimResource* c = d.Place(d.World(), "C", 0.0, 0.0);
  rSimResource* inner = d.Place(a, "Inner", 5.0, 10.0);  // under a selected one
  // The placements are recorded before the command runs, as the comparisons afterwards need the
  // state from before the move.
  const rMatrix wa = WorldOf(a), wb = WorldOf(b), wc = WorldOf(c), wi = WorldOf(inner);
  // The order counts: A comes first, and the new group is expected at A's placement. Inner is
  // selected along with its ancestor A to show that it is not pulled out of A.
  d.Select({a, b, c, inner});
  ASSERT_TRUE(d.manager.Execute("simResourceGroup"));
  rSimNode* g = d.group.GetGroup();
  // The cast also yields null for a null pointer, so this one check covers both no group and a
  // node of another kind.
  ASSERT_NE(dynamic_cast<rSimGroup*>(g), nullptr);
  EXPECT_EQ(g->GetParent(), d.World());
  // With the group exactly at A, A needs no offset inside it, while B and C need new local
  // matrices to stay where they were.
  ExpectSamePlacement(g, wa, "the group at the first component");
  for (rSimNode* n : {static_cast<rSimNode*>(a), static_cast<rSimNode*>(b), static_cast<rSimNode*>(c)})
    EXPECT_EQ(n->GetParent(), g) << n->GetName(nullptr);
  // Inner reaches the group through A. Hung directly in the group it would lose its place in A's
  // hierarchy.
  EXPECT_EQ(inner->GetParent(), a);
  ExpectSamePlacement(a, wa, "A");
  ExpectSamePlacement(b, wb, "B");
  ExpectSamePlacement(c, wc, "C");
  ExpectSamePlacement(inner, wi, "Inner");
  ASSERT_EQ(d.resourceSelection.Count(), 1);
  EXPECT_EQ(d.resourceSelection.GetNode(0), g);
  EXPECT_FALSE(a->GetNodeSelected());

  // Nothing selected: no group.
  d.resourceSelection.SetActiveNode(nullptr);
  // The command succeeds on an empty selection, and GetGroup must then answer null and not the
  // group made by the run before.
  ASSERT_TRUE(d.manager.Execute("simResourceGroup"));
  EXPECT_EQ(d.group.GetGroup(), nullptr);
}

// Ungrouping a group that lies in a moved, turned outer group hangs the
// children under the outer group where they were.
TEST(GroupCommands, UngroupKeepsPlacementsUnderAMovedParent) {
  GroupDesk d;
  auto* outer = new rSimGroup;
  rMatrix m;
  m.SetPosition(300.0, -40.0, 20.0);
  // Outer and inner are both moved and turned, about different axes. A child's world placement is
  // outer * inner * local, so lifting it by one level keeps the placement only if inner's matrix
  // is folded into the child's.
  m.RotateRelZ(35.0);
  outer->Transform()->SetLocalMatrix(m);
  d.World()->AddLastChild(outer);
  auto* inner = new rSimGroup;
  rMatrix n;
  n.SetPosition(-10.0, 70.0, 0.0);
  n.RotateRelY(20.0);
  inner->Transform()->SetLocalMatrix(n);
  outer->AddLastChild(inner);
  rSimResource* a = d.Place(inner, "A", 10.0, 15.0);
  rSimResource* b = d.Place(inner, "B", -20.0, 45.0);
  const rMatrix wa = WorldOf(a), wb = WorldOf(b);

  d.resourceSelection.SetActiveNode(inner);
  // Checks the starting point: the nested group itself is the selected item here, not the outer
  // group around it. Otherwise the command would dissolve the wrong one.
  ASSERT_EQ(d.resourceSelection.GetNode(0), inner);
  // The reference does not keep the group alive. It turns null when the node is destroyed, which a
  // plain pointer such as inner could not tell.
  rTSmartPtr<rSimNode> innerRef(inner);
  ASSERT_TRUE(d.manager.Execute("simResourceUnGroup"));
  EXPECT_TRUE(innerRef.IsNull());
  EXPECT_EQ(a->GetParent(), outer);
  EXPECT_EQ(b->GetParent(), outer);
  ExpectSamePlacement(a, wa, "A");
  ExpectSamePlacement(b, wb, "B");
  // The children join the selection; inside the outer group they stand for it.
  EXPECT_EQ(d.resourceSelection.Count(), 1);
  EXPECT_EQ(d.resourceSelection.GetNode(0), outer);
}

// No selection is made between the two commands: ungrouping works on what grouping left selected,
// the new group.
TEST(GroupCommands, GroupThenUngroupGivesBackTheTree) {
  GroupDesk d;
  rSimResource* a = d.Place(d.World(), "A", 100.0, 30.0);
  rSimResource* b = d.Place(d.World(), "B", -50.0, 60.0);
  const rMatrix wa = WorldOf(a), wb = WorldOf(b);
  d.Select({a, b});
  ASSERT_TRUE(d.manager.Execute("simResourceGroup"));
  ASSERT_TRUE(d.manager.Execute("simResourceUnGroup"));
  EXPECT_EQ(a->GetParent(), d.World());
  EXPECT_EQ(b->GetParent(), d.World());
  // A and B alone are left at the top, so the dissolved group has not stayed behind as an empty
  // node.
  EXPECT_EQ(d.TopCount(), 2);
  ExpectSamePlacement(a, wa, "A");
  ExpectSamePlacement(b, wb, "B");
  // Directly under the world there is no enclosing group to stand for the children, so both are
  // items of their own.
  EXPECT_EQ(d.resourceSelection.Count(), 2);
}

// An empty group that hung in the dissolved group goes with it; a group that
// still holds something stays.
TEST(GroupCommands, UngroupDestroysAnEmptyGroupThatHungInTheGroup) {
  GroupDesk d;
  auto* outer = new rSimGroup;
  d.World()->AddLastChild(outer);
  auto* empty = new rSimGroup;
  outer->AddLastChild(empty);
  auto* full = new rSimGroup;
  outer->AddLastChild(full);
  // This component is what makes the group "full" differ from "empty", and so decides that it
  // survives.
  rSimResource* inFull = d.Place(full, "InFull", 5.0, 0.0);
  rSimResource* b = d.Place(outer, "B", 10.0, 15.0);
  // After the command, empty and outer may point at destroyed nodes, so their fate is read through
  // these references.
  rTSmartPtr<rSimNode> emptyRef(empty), outerRef(outer);

  d.resourceSelection.SetActiveNode(outer);
  ASSERT_TRUE(d.manager.Execute("simResourceUnGroup"));
  EXPECT_TRUE(outerRef.IsNull());
  EXPECT_TRUE(emptyRef.IsNull()) << "the empty group stayed in the world";
  EXPECT_EQ(b->GetParent(), d.World());
  EXPECT_EQ(full->GetParent(), d.World());
  // Ungrouping dissolves one level: "full" moves up as a whole and keeps its own child.
  EXPECT_EQ(inFull->GetParent(), full);
  std::vector<rSimNode*> selected;
  for (int i = 0; i < d.resourceSelection.Count(); ++i) selected.push_back(d.resourceSelection.GetNode(i));
  // The expected order is that of the children in the dissolved group, where "full" was added
  // before B. The destroyed empty group must not appear, nor InFull, which is still inside "full".
  EXPECT_EQ(selected, (std::vector<rSimNode*>{full, b}));
}

// The selection mixes a nested component, whose local matrix must change, with one that already
// hangs under the world and must come through unchanged.
TEST(ReparentCommands, UnparentHangsUnderTheWorldKeepingPlacements) {
  GroupDesk d;
  rSimResource* table = d.Place(d.World(), "Table", 100.0, 40.0);
  rSimResource* box = d.Place(table, "Box", 20.0, 10.0);
  rSimResource* top = d.Place(d.World(), "Top", 5.0, 5.0);
  const rMatrix wb = WorldOf(box), wt = WorldOf(top);
  d.Select({box, top});
  ASSERT_TRUE(d.manager.Execute("simUnparentResource"));
  EXPECT_EQ(box->GetParent(), d.World());
  EXPECT_EQ(top->GetParent(), d.World());
  ExpectSamePlacement(box, wb, "Box");
  ExpectSamePlacement(top, wt, "Top, already under the world");
}

// Hanging the table under itself or under its own leg would close a loop in the tree, so
// AdjustTarget turns both into the world. Null means the world too, while the unselected shelf is
// passed through as it is.
TEST(ReparentCommands, TargetsInsideTheSelectionMeanTheWorld) {
  GroupDesk d;
  rSimResource* table = d.Place(d.World(), "Table", 100.0, 40.0);
  rSimResource* leg = d.Place(table, "Leg", 20.0, 10.0);
  rSimResource* shelf = d.Place(d.World(), "Shelf", -70.0, 0.0);
  d.Select({table});
  ASSERT_TRUE(d.manager.Execute("simReparentResource"));
  EXPECT_EQ(d.reparent.AdjustTarget(leg), d.World());
  EXPECT_EQ(d.reparent.AdjustTarget(table), d.World());
  EXPECT_EQ(d.reparent.AdjustTarget(nullptr), d.World());
  EXPECT_EQ(d.reparent.AdjustTarget(shelf), shelf);

  // Input from a view without 3D window data ends the command.
  rWindowData plain;
  rCommandEvent press(rCommandEvent::Press, rCommandEvent::LeftButton, 0, 10, 10);
  d.manager.ProcessEvent(&press, &plain);
  EXPECT_EQ(d.lastError, "r3dWindowData not defined");
  // The command has been taken off the manager, not merely been refused one event.
  EXPECT_EQ(d.manager.GetConcreteCommand(true), nullptr);
}

// In a top view: the pointer highlights the component it would hang the
// selection under, a click hangs it there keeping its placement, and a
// click on nothing hangs it under the world and ends the command.
TEST(ReparentCommands, PointerHighlightsAndClicksHangTheSelection) {
  GroupDesk d;
  rSimResource* shelf = d.Place(d.World(), "Shelf", 0.0, 0.0);
  rSimResource* box = d.Place(d.World(), "Box", 0.0, 0.0);
  rMatrix at;
  at.SetPosition(3.0, 0.0, 0.0);
  shelf->Transform()->SetLocalMatrix(at);
  at.SetPosition(-3.0, 0.0, 0.0);
  // The turn comes after the shelf has taken its matrix, so it applies to the box alone. It makes
  // the later placement checks cover rotation as well as position.
  at.RotateRelZ(30.0);
  box->Transform()->SetLocalMatrix(at);
  for (rSimNode* n : {static_cast<rSimNode*>(shelf), static_cast<rSimNode*>(box)})
    n->GetGeometry()->AllocContainer()->AddSet(zstest::TriangulatedCube(1.0));
  d.World()->UpdateGraph(false);
  rDsgGraph graph;
  // The world's own display node is the root of the picked graph, so a hit leads back to the nodes
  // of this desk.
  graph.SetRootNode(d.World()->Visualization());
  r3dWindowData view;
  componentfx::LookDown(view, graph);
  d.application.SetDisplayRoot(&graph);
  auto send = [&](int type, int x, int y) {
    rCommandEvent e(type, type == rCommandEvent::Press ? rCommandEvent::LeftButton : 0, 0, x, y);
    d.manager.ProcessEvent(&e, &view);
  };
  // The middle of the view is (400, 300). Three units at 33.3 pixels make 100, which gives 500 for
  // the shelf and 300 for the box. Row 100 is 200 pixels off the middle, about 6 units, well past
  // cubes that reach 1 unit from their centre.
  const int shelfX = 500, boxX = 300, emptyY = 100, y = 300;  // 33.3 pixels a unit at the boxes' tops
  const rMatrix wb = WorldOf(box);

  d.Select({box});
  ASSERT_TRUE(d.manager.Execute("simReparentResource"));
  send(rCommandEvent::Move, shelfX, y);
  EXPECT_EQ(d.reparent.GetHoveredNode(), shelf);
  EXPECT_TRUE(shelf->Visualization()->TestFlag(rSimNodeSelection::HilightFlag));
  send(rCommandEvent::Move, boxX, y);  // the selection itself: the world, no highlight
  EXPECT_EQ(d.reparent.GetHoveredNode(), nullptr);
  EXPECT_FALSE(shelf->Visualization()->TestFlag(rSimNodeSelection::HilightFlag));
  send(rCommandEvent::Move, 400, emptyY);
  EXPECT_EQ(d.reparent.GetHoveredNode(), nullptr);

  // Clears the flag so that finding it set after the click can be due to that click alone.
  d.manager.ClearWorldModified();
  send(rCommandEvent::Press, shelfX, y);
  EXPECT_EQ(box->GetParent(), shelf);
  ExpectSamePlacement(box, wb, "under the shelf");
  // A click on a component leaves the command running for further clicks, unlike the click on
  // nothing below, which ends it.
  EXPECT_EQ(d.manager.GetConcreteCommand(true), &d.reparent);
  // The command goes on; an Escape now must not lose the change.
  EXPECT_TRUE(d.manager.IsWorldModified());

  send(rCommandEvent::Move, shelfX, y);
  send(rCommandEvent::Press, 400, emptyY);
  EXPECT_EQ(box->GetParent(), d.World());
  ExpectSamePlacement(box, wb, "back under the world");
  EXPECT_EQ(d.manager.GetConcreteCommand(true), nullptr);
  EXPECT_FALSE(shelf->Visualization()->TestFlag(rSimNodeSelection::HilightFlag));
  // The graph is a local declared after the desk and dies before it, so the application must drop
  // its pointer first.
  d.application.SetDisplayRoot(nullptr);
}
