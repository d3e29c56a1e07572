// Moving components with the translate, rotate and snap drags: how a drag
// step reaches every selected component, undo and redo of a drag, and the
// ancestor rule (a component under a selected ancestor moves once).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "componentdesk.h"
#include "cubemesh.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandevent.h"
#include "service/rdragcommands.h"
#include "simulation/commands/rresourcerotatecommand.h"
#include "simulation/commands/rresourceselectcommand.h"
#include "simulation/commands/rresourcesnapcommand.h"
#include "simulation/commands/rresourcetranslatecommand.h"
#include "simulation/resource/rsimresource.h"

namespace {

using componentfx::ExpectMatrix;
using componentfx::WorldOf;
using layoutfx::AddComponent;

// The desk with the component drags and the utilities they drive,
// registered as the program registers them.
struct DragDesk : componentfx::SelectionDesk {
  DragDesk() {
    manager.RegisterCommand("simTranslate", &translate);
    manager.RegisterCommand("simRotate", &rotate);
    manager.RegisterCommand("simOrientSnap", &orientSnap);
    manager.RegisterCommand("simOsnap", &osnap);
    manager.RegisterCommand("simComponentSelect", &select);
    manager.RegisterCommand("simResourceTranslate", &resTranslate);
    manager.RegisterCommand("simResourceRotate", &resRotate);
    manager.RegisterCommand("SimResourceSnap", &resSnap);
  }
  ~DragDesk() { manager.Abort(); }
  // A component at (x, y, 0) under parent.
  rSimResource* Place(rSimNode* parent, const char* name, double x, double y) {
    rSimResource* r = AddComponent(parent, name);
    rMatrix m;
    m.SetPosition(x, y, 0.0);
    r->Transform()->SetLocalMatrix(m);
    return r;
  }
  // Places "A" at (x, 0, 0), selects it alone and starts the translate
  // drag, moved to the world point to; null when the drag did not start.
  rSimResource* TranslateOne(double x, const rVector& to) {
    rSimResource* a = Place(World(), "A", x, 0.0);
    Select({a});
    if (!manager.Execute("simResourceTranslate")) return nullptr;
    translate.UpdateWorldPosition(to);
    return a;
  }

  rTranslateCommand translate;
  rRotateCommand rotate;
  rOrientSnapCommand orientSnap;
  rOsnapCommand osnap;
  rResourceSelectCommand select;
  rResourceTranslateCommand resTranslate;
  rResourceRotateCommand resRotate;
  rResourceSnapCommand resSnap;
};

rMatrix TurnedZ(const rMatrix& m, double degrees) {
  rMatrix t = m;
  t.RotateRelZ(degrees);
  return t;
}

}  // namespace

// Each drag moves the components as its utility reports, and undo and redo
// put back both ends of the drag. Ended by an abort (Escape, the next
// tool), the drag leaves a modified world all the same.
TEST(ComponentDrags, MovesThenUndoAndRedoPutBackBothEnds) {
  struct Case {
    const char* what;
    const char* command;
    // The utility's step, given the world matrix of the last selected one.
    std::function<void(DragDesk&, const rMatrix&)> step;
    // The expected world of a component at w, for that handle at h.
    std::function<rMatrix(const rMatrix& w, const rMatrix& h)> expect;
  };
  const Case cases[] = {
      {"position only", "simResourceTranslate",
       [](DragDesk& d, const rMatrix& h) { d.translate.UpdateWorldPosition(h.GetP() + rVector(100.0, -20.0, 5.0)); },
       [](const rMatrix& w, const rMatrix&) {
         rMatrix m = w;
         m.SetPosition(w.GetP() + rVector(100.0, -20.0, 5.0));
         return m;
       }},
      {"rotation only", "simResourceRotate",
       [](DragDesk& d, const rMatrix& h) { d.rotate.UpdateAbsoluteRotation(TurnedZ(h, 90.0)); },
       [](const rMatrix& w, const rMatrix& h) { return TurnedZ(h, 90.0) * ~h * w; }},
      {"snapped onto a slanted face", "simResourceRotate",
       [](DragDesk& d, const rMatrix& h) {
         d.rotate.UpdateAbsoluteRotation(d.orientSnap.Orient(h, rVector(0.0, 1.0, 1.0)));
       },
       [](const rMatrix& w, const rMatrix& h) {
         rOrientSnapCommand snap;
         return snap.Orient(h, rVector(0.0, 1.0, 1.0)) * ~h * w;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DragDesk d;
    rSimResource* a = d.Place(d.World(), "A", 1000.0, 0.0);
    rSimResource* b = d.Place(d.World(), "B", 0.0, 500.0);
    rSimResource* still = d.Place(d.World(), "Still", -300.0, 0.0);
    const rMatrix wa = WorldOf(a), wb = WorldOf(b), ws = WorldOf(still);
    d.Select({a, b});
    ASSERT_TRUE(d.manager.Execute(c.command));
    c.step(d, wb);
    d.manager.Abort(true);
    EXPECT_TRUE(d.manager.IsWorldModified()) << "a drag ended by Escape left the world unmodified";
    const rMatrix movedA = WorldOf(a), movedB = WorldOf(b);
    ExpectMatrix(movedA, c.expect(wa, wb), "A after the drag");
    ExpectMatrix(movedB, c.expect(wb, wb), "B after the drag");
    ExpectMatrix(WorldOf(still), ws, "an unselected component");

    d.manager.Undo();
    ExpectMatrix(WorldOf(a), wa, "A after undo");
    ExpectMatrix(WorldOf(b), wb, "B after undo");
    ASSERT_TRUE(d.manager.IsRedoValid());
    d.manager.Redo();
    ExpectMatrix(WorldOf(a), movedA, "A after redo");
    ExpectMatrix(WorldOf(b), movedB, "B after redo");
  }
}

// A notification without the drag or typed bit moves nothing.
TEST(ComponentDrags, OtherNotificationsMoveNothing) {
  DragDesk d;
  rSimResource* a = d.TranslateOne(10.0, rVector(50.0, 0.0, 0.0));
  ASSERT_NE(a, nullptr);
  const rMatrix moved = WorldOf(a);
  d.translate.SendNotification(rCommand::CompletionAsked);
  d.translate.SendNotification(rCommand::Initialised);
  ExpectMatrix(WorldOf(a), moved, "after other bits");
}

// A component whose ancestor is selected moves with it, once; the same
// holds when that component is the last selected one, whose handle the
// rotate drag turns.
TEST(ComponentDrags, ComponentUnderASelectedAncestorMovesOnce) {
  struct Case {
    const char* what;
    const char* command;
    bool childLast;
  };
  for (const Case& c : {Case{"translate", "simResourceTranslate", false}, Case{"rotate", "simResourceRotate", false},
                        Case{"rotate about the child's handle", "simResourceRotate", true}}) {
    SCOPED_TRACE(c.what);
    DragDesk d;
    rSimResource* parent = d.Place(d.World(), "Table", 200.0, 0.0);
    rSimResource* child = d.Place(parent, "Box", 50.0, 50.0);
    const rMatrix wp = WorldOf(parent), wc = WorldOf(child);
    if (c.childLast)
      d.Select({parent, child});
    else
      d.Select({child, parent});
    const rMatrix handle = c.childLast ? wc : wp;
    ASSERT_TRUE(d.manager.Execute(c.command));
    rMatrix motion;
    if (std::string(c.command) == "simResourceTranslate") {
      d.translate.UpdateWorldPosition(handle.GetP() + rVector(0.0, 100.0, 0.0));
      motion.SetPosition(0.0, 100.0, 0.0);
    } else {
      d.rotate.UpdateAbsoluteRotation(TurnedZ(handle, 45.0));
      motion = TurnedZ(handle, 45.0) * ~handle;
    }
    d.manager.Abort();
    ExpectMatrix(WorldOf(parent), motion * wp, "the ancestor");
    ExpectMatrix(WorldOf(child), motion * wc, "the child, moved once");
  }
}

// Three components turn rigidly about the handle of the last one: the
// placement of each relative to the others stays.
TEST(ComponentDrags, RotationTurnsThreeComponentsRigidlyAboutTheLastHandle) {
  DragDesk d;
  rSimResource* a = d.Place(d.World(), "A", 100.0, 0.0);
  rSimResource* b = d.Place(d.World(), "B", 0.0, 300.0);
  rSimResource* c = d.Place(d.World(), "C", -200.0, -100.0);
  c->Transform()->EditLocalMatrix().RotateRelX(30.0);
  const rMatrix wa = WorldOf(a), wb = WorldOf(b), wc = WorldOf(c);
  d.Select({a, b, c});
  ASSERT_TRUE(d.manager.Execute("simResourceRotate"));
  for (double step : {20.0, 50.0, 90.0}) d.rotate.UpdateAbsoluteRotation(TurnedZ(wc, step));
  d.manager.Abort();
  const rMatrix motion = TurnedZ(wc, 90.0) * ~wc;
  ExpectMatrix(WorldOf(a), motion * wa, "A");
  ExpectMatrix(WorldOf(b), motion * wb, "B");
  ExpectMatrix(WorldOf(c), TurnedZ(wc, 90.0), "C, the handle");
  ExpectMatrix(rMatrix::AtoB(WorldOf(a), WorldOf(b)), rMatrix::AtoB(wa, wb), "A to B");
}

// Undo after the dragged component was deleted puts back nothing and
// touches no dead node; the failed step leaves the history.
TEST(ComponentDrags, UndoAfterTheComponentDiedDoesNothing) {
  DragDesk d;
  rSimResource* a = d.TranslateOne(0.0, rVector(10.0, 0.0, 0.0));
  ASSERT_NE(a, nullptr);
  d.manager.Abort();
  ASSERT_TRUE(d.manager.IsUndoValid());
  delete a;
  d.manager.Undo();
  EXPECT_FALSE(d.manager.IsUndoValid());
  EXPECT_FALSE(d.manager.IsRedoValid());
  EXPECT_EQ(d.TopCount(), 0);
}

// The rotate drag needs a selection; the translate drag asks for one first.
TEST(ComponentDrags, EmptySelection) {
  DragDesk d;
  d.Place(d.World(), "A", 0.0, 0.0);
  EXPECT_FALSE(d.manager.Execute("simResourceRotate"));
  EXPECT_EQ(d.lastError, "No items selected");
  EXPECT_EQ(d.manager.GetConcreteCommand(true), nullptr);

  d.lastError.clear();
  ASSERT_TRUE(d.manager.Execute("simResourceTranslate"));
  EXPECT_EQ(d.manager.GetConcreteCommand(true), &d.select);
  EXPECT_TRUE(d.lastError.empty());
}

// The rotate drag turns the orient snap's normal axis to the component's Z
// while it runs and gives it back afterwards.
TEST(ComponentDrags, RotateSetsTheOrientSnapDirectionWhileItRuns) {
  DragDesk d;
  rSimResource* a = d.Place(d.World(), "A", 0.0, 0.0);
  d.orientSnap.SetNormalAxisDirection(rOrientSnapCommand::RobotZ);
  d.Select({a});
  ASSERT_TRUE(d.manager.Execute("simResourceRotate"));
  EXPECT_EQ(d.orientSnap.GetNormalAxisDirection(), rOrientSnapCommand::ComponentZ);
  // The rotate utility waits as a step of the drag: the command in
  // progress is the drag itself.
  const int top = d.manager.GetStackDepth() - 1;
  ASSERT_GE(top, 0);
  EXPECT_EQ(d.manager.GetStackCommand(top), &d.rotate);
  EXPECT_EQ(d.manager.GetStackType(top), rCommand::SubStep);
  EXPECT_EQ(d.manager.GetConcreteCommand(false), &d.resRotate);
  d.manager.Abort();
  EXPECT_EQ(d.orientSnap.GetNormalAxisDirection(), rOrientSnapCommand::RobotZ);
}

// The snap drag puts the component on the clicked face: at the point, its Z
// axis along the face's normal; undo and redo put back both ends.
TEST(ComponentDrags, SnapPutsTheComponentOnTheClickedFace) {
  DragDesk d;
  // A box whose top face is the floor plane z = 0, seen from 10 above.
  rDsgGroup root("root");
  root.SetLevel(rDsgGroup::WorldLevel);
  rDsgGraph graph;
  graph.SetRootNode(&root);
  auto* box = new rDsgElement("box");
  box->AllocTransform();
  rMatrix below;
  below.SetPosition(0.0, 0.0, -5.0);
  box->GetTransforms()->SetLocalMatrix(below);
  box->AllocGeometry();
  box->GetGeoContainer()->AddSet(zstest::TriangulatedCube(5.0));
  root.AddChild(box);
  r3dWindowData view;
  componentfx::LookDown(view, graph);
  d.application.SetDisplayRoot(&graph);
  d.application.SetActiveWindowData(&view);
  for (int flag = 0; flag < rApplicationData::SnapFlagCount; ++flag)
    d.application.SetSnapFlag(flag, flag == rApplicationData::SnapFaces);

  rSimResource* a = d.Place(d.World(), "A", 300.0, 200.0);
  a->Transform()->EditLocalMatrix().RotateRelX(40.0);
  const rMatrix before = WorldOf(a);
  d.Select({a});
  ASSERT_TRUE(d.manager.Execute("SimResourceSnap"));
  // A click a world unit right of the middle: (1, 0, 0) on the top face.
  for (int type : {rCommandEvent::Move, rCommandEvent::Press, rCommandEvent::Release}) {
    rCommandEvent e(type, type == rCommandEvent::Move ? 0 : rCommandEvent::LeftButton, 0, 430, 300);
    d.manager.ProcessEvent(&e, &view);
  }
  ASSERT_EQ(d.resSnap.GetSnappedNode(), a);
  d.manager.Abort(true);
  EXPECT_TRUE(d.manager.IsWorldModified()) << "a snap ended by Escape left the world unmodified";
  d.application.SetActiveWindowData(nullptr);
  d.application.SetDisplayRoot(nullptr);
  const rMatrix snapped = WorldOf(a);
  EXPECT_NEAR(snapped.GetP().x, 1.0, 1e-6);
  EXPECT_NEAR(snapped.GetP().y, 0.0, 1e-6);
  EXPECT_NEAR(snapped.GetP().z, 0.0, 1e-6);
  EXPECT_NEAR(snapped.GetA().z, 1.0, 1e-9);

  d.manager.Undo();
  ExpectMatrix(WorldOf(a), before, "after undo");
  ASSERT_TRUE(d.manager.IsRedoValid());
  d.manager.Redo();
  ExpectMatrix(WorldOf(a), snapped, "after redo");
}
