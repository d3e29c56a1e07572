// The drag utilities: handle picking, axis, plane, free-form and ring drags
// by view input with their notifications and offsets, grid snap, typed
// values, and how a run ends.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "editscene.h"
#include "matrixsupport.h"
#include "scene/rgeocontainer.h"
#include "service/rdragcommands.h"

namespace {

using editscene::kLeft;
using rCE = rCommandEvent;

// Records the notifications of a drag utility and the translate offsets.
struct DragListener : rEventClient {
  void On(rCommand* cmd, rCommand::NotificationType bits) {
    seen.push_back(int(bits));
    if (auto* t = dynamic_cast<rTranslateCommand*>(cmd)) sum += t->GetWorldOffset();
  }
  int Count(int bits) const {
    int n = 0;
    for (int b : seen) n += b == bits;
    return n;
  }
  std::vector<int> seen;
  rVector sum{0.0};
};

struct DragUtilityFixture : editscene::Scene {
  rTranslateCommand translate;
  rRotateCommand rotate;
  DragListener listener;
  DragUtilityFixture() {
    manager.RegisterCommand("simTranslate", &translate);
    manager.RegisterCommand("simRotate", &rotate);
    Connect(translate.GetNotificationEvent(), &listener, &DragListener::On, &listener);
    Connect(rotate.GetNotificationEvent(), &listener, &DragListener::On, &listener);
  }
};

}  // namespace

// One world unit on the floor of the top view is 30 pixels; the handles are
// 0.15 * 10 = 1.5 units (45 pixels) long.
TEST(DragUtilities, TranslateDragsMoveAlongTheTakenHandle) {
  struct Case {
    const char* what;
    bool front;           // view from the front instead of from above
    int pressX, pressY;   // on the handle
    int handle;           // what the press must take (-1: free form)
    int toX, toY;         // the pointer's way ends here (two moves)
    rVector way;          // the expected displacement
    bool snap;
  };
  const Case cases[] = {
      {"x arrow keeps to x", false, 430, 300, 0, 490, 330, rVector(2.0, 0.0, 0.0), false},
      {"y arrow keeps to y", false, 400, 270, 1, 460, 210, rVector(0.0, 2.0, 0.0), false},
      {"xy square moves in the floor", false, 415, 285, 5, 445, 255, rVector(1.0, 1.0, 0.0), false},
      {"z arrow from the front", true, 400, 270, 2, 430, 210, rVector(0.0, 0.0, 2.0), false},
      {"free form in the view plane", true, 600, 500, -1, 630, 440, rVector(1.0, 0.0, 2.0), false},
      {"grid snap rounds the way to whole steps", false, 430, 300, 0, 477, 300, rVector(1.5, 0.0, 0.0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DragUtilityFixture f;
    if (c.front) f.LookFront();
    f.app.SetTranslationSnap(c.snap);
    f.app.SetTranslationStep(0.5);
    ASSERT_TRUE(f.manager.Execute(&f.translate));
    ASSERT_NE(f.translate.GetHandleElement(), nullptr);
    EXPECT_EQ(f.translate.PickHandle(&f.view, c.pressX, c.pressY), c.handle);
    f.Send(rCE::Press, c.pressX, c.pressY);
    EXPECT_TRUE(f.translate.IsDragging());
    f.Send(rCE::Move, (c.pressX + c.toX) / 2, (c.pressY + c.toY) / 2);
    f.Send(rCE::Move, c.toX, c.toY);
    f.Send(rCE::Release, c.toX, c.toY, kLeft | rCE::Click);
    EXPECT_FALSE(f.translate.IsDragging());
    EXPECT_TRUE(f.translate.IsActive());  // the release ends the step only
    zstest::ExpectVectorNear(f.translate.GetWorldPosition(), c.way, 1e-3);
    zstest::ExpectVectorNear(f.listener.sum, c.way, 1e-3);
    EXPECT_GE(f.listener.Count(rCommand::DragChanged), 1);
    EXPECT_EQ(f.listener.Count(rCommand::DragChanged), int(f.listener.seen.size()));
  }
}

TEST(DragUtilities, GridSnapStepsAndQuietMovesWithinAStep) {
  DragUtilityFixture f;
  f.app.SetTranslationSnap(true);
  f.app.SetTranslationStep(1.0);
  ASSERT_TRUE(f.manager.Execute(&f.translate));
  f.Send(rCE::Press, 430, 300);
  // 10 pixels = 1/3 unit rounds to 0: no step; 20 pixels rounds to 1.
  const int xs[] = {440, 450, 460, 475, 480};
  const double expected[] = {0.0, 1.0, 1.0, 2.0, 2.0};
  const int notes[] = {0, 1, 1, 2, 2};
  for (int i = 0; i < 5; ++i) {
    f.Send(rCE::Move, xs[i], 300);
    EXPECT_NEAR(f.translate.GetWorldPosition().x, expected[i], 1e-9) << i;
    EXPECT_EQ(f.listener.Count(rCommand::DragChanged), notes[i]) << i;
  }
}

TEST(DragUtilities, TypedPositionsAndCompletionNotify) {
  DragUtilityFixture f;
  rMatrix parent;
  parent.SetPosition(10.0, 0.0, 0.0);
  f.app.SetParentMatrix(parent);
  ASSERT_TRUE(f.manager.Execute(&f.translate));
  f.translate.UpdateWorldPosition(rVector(12.0, 1.0, 0.5));
  ASSERT_EQ(f.listener.seen, std::vector<int>{rCommand::TypedChanged});
  zstest::ExpectVectorNear(f.translate.GetWorldOffset(), rVector(12.0, 1.0, 0.5), 1e-6);
  zstest::ExpectVectorNear(f.translate.GetRelativePosition(), rVector(2.0, 1.0, 0.5), 1e-6);
  // A value that is not finite is refused.
  f.translate.UpdateWorldPosition(rVector(NAN, 0.0, 0.0));
  EXPECT_EQ(f.listener.seen.size(), 1u);
  zstest::ExpectVectorNear(f.translate.GetWorldPosition(), rVector(12.0, 1.0, 0.5), 1e-6);
  // Enter asks the caller to complete and ends the utility.
  f.manager.CommandEnter();
  EXPECT_EQ(f.listener.seen.back(), int(rCommand::CompletionAsked));
  EXPECT_FALSE(f.translate.IsActive());
}

TEST(DragUtilities, LocalReferenceTurnsTheHandlesWithTheObject) {
  DragUtilityFixture f;
  rMatrix turned;
  turned.SetAxisAngle(0.0, 0.0, 1.0, 90.0);  // local x is world y
  f.app.SetObjectMatrix(turned);
  f.translate.SetUseAbsolute(false);
  ASSERT_TRUE(f.manager.Execute(&f.translate));
  // The x arrow now points up the screen.
  EXPECT_EQ(f.translate.PickHandle(&f.view, 400, 270), 0);
  f.Send(rCE::Press, 400, 270);
  f.Send(rCE::Move, 420, 240);
  zstest::ExpectVectorNear(f.translate.GetWorldPosition(), rVector(0.0, 1.0, 0.0), 1e-3);
  // The object keeps its orientation.
  zstest::ExpectVectorNear(f.app.GetObjectMatrix().GetN(), rVector(0.0, 1.0, 0.0), 1e-9);
}

TEST(DragUtilities, HiddenHandlesDragFreelyFromAnyPress) {
  DragUtilityFixture f;
  f.translate.SetHandleVisibility(false);
  ASSERT_TRUE(f.translate.GetFreeFormDragging());
  ASSERT_TRUE(f.manager.Execute(&f.translate));
  EXPECT_EQ(f.translate.GetHandleElement(), nullptr);
  EXPECT_EQ(f.boxes.world.GetChildCount(), 0);
  // Right over where the x arrow would be: no axis, the view plane.
  EXPECT_EQ(f.translate.PickHandle(&f.view, 430, 300), -1);
  std::vector<rVector> steps;
  struct Input : rEventClient {
    void On(rCommand*, rCommandEvent*, rWindowData*) { ++n; }
    int n = 0;
  } input;
  Connect(f.translate.GetInputEvent(), &input, &Input::On, &input);
  f.Send(rCE::Press, 430, 300);
  f.Send(rCE::Move, 460, 270);
  steps.push_back(f.translate.GetWorldOffset());
  f.Send(rCE::Move, 490, 300);
  steps.push_back(f.translate.GetWorldOffset());
  zstest::ExpectVectorNear(steps[0], rVector(1.0, 1.0, 0.0), 1e-3);
  zstest::ExpectVectorNear(steps[1], rVector(1.0, -1.0, 0.0), 1e-3);
  EXPECT_EQ(input.n, 3);
  // Without free-form dragging a press off the handles does nothing.
  f.translate.SetFreeFormDragging(false);
  f.Send(rCE::Release, 490, 300);
  const rVector before = f.translate.GetWorldPosition();
  f.Send(rCE::Press, 430, 300);
  f.Send(rCE::Move, 460, 270);
  zstest::ExpectVectorNear(f.translate.GetWorldPosition(), before, 1e-6);
}

TEST(DragUtilities, RotateRingDragTurnsAboutTheAxisWithSnap) {
  struct Case {
    const char* what;
    bool snap;
    double toDegrees;  // where the pointer ends on the ring
    double angle;      // the expected turn
  };
  const Case cases[] = {
      {"a quarter turn", false, 135.0, 90.0},
      {"snap to 15 degrees", true, 97.0, 45.0},
      {"past half a turn the angle goes on", false, 45.0 + 200.0, 200.0},
  };
  // The z ring lies in the floor: radius 0.8 * 1.5 = 1.2 units, 36 pixels.
  const auto onRing = [](double degrees, int& x, int& y) {
    x = int(std::lround(400.0 + 36.0 * std::cos(degrees * M_PI / 180.0)));
    y = int(std::lround(300.0 - 36.0 * std::sin(degrees * M_PI / 180.0)));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DragUtilityFixture f;
    rMatrix start;
    start.SetPosition(0.0, 0.0, 0.0);
    f.app.SetObjectMatrix(start);
    f.app.SetRotationSnap(c.snap);
    f.app.SetRotationStep(15.0);
    ASSERT_TRUE(f.manager.Execute(&f.rotate));
    int x = 0, y = 0;
    onRing(45.0, x, y);
    ASSERT_EQ(f.rotate.PickHandle(&f.view, x, y), 2);
    f.Send(rCE::Press, x, y);
    for (double d = 45.0 + 10.0; d < c.toDegrees; d += 10.0) {
      onRing(d, x, y);
      f.Send(rCE::Move, x, y);
    }
    onRing(c.toDegrees, x, y);
    f.Send(rCE::Move, x, y);
    EXPECT_NEAR(f.rotate.GetDragAngle(), c.angle, c.snap ? 1e-9 : 1.5);
    const double a = f.rotate.GetDragAngle() * M_PI / 180.0;
    zstest::ExpectVectorNear(f.rotate.GetAbsolutePosition().GetN(), rVector(std::cos(a), std::sin(a), 0.0), 1e-9);
    zstest::ExpectVectorNear(f.rotate.GetAbsolutePosition().GetP(), rVector(0.0), 1e-12);
    EXPECT_GE(f.listener.Count(rCommand::DragChanged), 1);
  }
}

TEST(DragUtilities, TypedRotationKeepsThePosition) {
  DragUtilityFixture f;
  rMatrix at;
  at.SetPosition(1.0, 2.0, 3.0);
  f.app.SetObjectMatrix(at);
  ASSERT_TRUE(f.manager.Execute(&f.rotate));
  rMatrix m;
  m.SetAxisAngle(1.0, 0.0, 0.0, 90.0);
  m.SetPosition(7.0, 7.0, 7.0);
  f.rotate.UpdateAbsoluteRotation(m);
  EXPECT_EQ(f.listener.seen, std::vector<int>{rCommand::TypedChanged});
  zstest::ExpectVectorNear(f.rotate.GetAbsolutePosition().GetP(), rVector(1.0, 2.0, 3.0), 1e-6);
  zstest::ExpectVectorNear(f.rotate.GetAbsolutePosition().GetA(), rVector(0.0, -1.0, 0.0), 1e-12);
}

TEST(DragUtilities, HandlesShowAtTheObjectSizedForTheViewAndGoAtTheEnd) {
  struct Case {
    const char* what;
    bool rotate;
    int ending;  // 0 Escape, 1 right press, 2 StopCommand, 3 abort
  };
  const Case cases[] = {{"translate, Escape", false, 0},
                        {"rotate, right press", true, 1},
                        {"translate, stop", false, 2},
                        {"rotate, abort", true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DragUtilityFixture f;
    rDragUtilityCommand& cmd = c.rotate ? static_cast<rDragUtilityCommand&>(f.rotate) : f.translate;
    rMatrix at;
    at.SetPosition(0.0, 0.0, 5.0);  // half way to the eye
    f.app.SetObjectMatrix(at);
    ASSERT_TRUE(f.manager.Execute(&cmd));
    rDsgElement* handles = cmd.GetHandleElement();
    ASSERT_NE(handles, nullptr);
    EXPECT_EQ(handles->parent, &f.boxes.world);
    ASSERT_NE(handles->AsGroup(), nullptr);
    EXPECT_EQ(handles->AsGroup()->GetLevel(), int(rDsgGroup::OverlayLevel));
    EXPECT_EQ(handles->GetGeoContainer()->Count(), c.rotate ? 3 : 6);
    EXPECT_EQ(cmd.HandleOfSet(handles->GetGeoContainer()->GetSet(1)), 1);
    EXPECT_NEAR(cmd.GetHandleSize(), 0.15 * 5.0, 1e-9);
    // Zooming out grows them with the next input.
    f.view.SetDistance(20.0);
    f.Send(rCE::Move, 10, 10, 0);
    EXPECT_NEAR(cmd.GetHandleSize(), 0.15 * 15.0, 1e-9);
    switch (c.ending) {
      case 0: f.Key(27); break;
      case 1: f.Send(rCE::Press, 10, 10, rCE::RightButton); break;
      case 2: cmd.StopCommand(); break;
      default: f.manager.Abort(true); break;
    }
    EXPECT_FALSE(cmd.IsActive());
    EXPECT_EQ(cmd.GetHandleElement(), nullptr);
    EXPECT_EQ(f.boxes.world.GetChildCount(), 0);
  }
}

TEST(DragUtilities, StopCommandEndsOnlyTheUtility) {
  DragUtilityFixture f;
  struct Outer : rCommand {
    Outer() : rCommand(Interactive) { AddState(&Outer::Run); }
    void Run() { Execute(utility); ProcessEventMethod(&Outer::Wait); SetNextState(&Outer::After); }
    void After() { ++resumed; ProcessEventMethod(&Outer::Wait); }
    void Wait(rCommandEvent*, rWindowData*) {}
    rCommand* utility = nullptr;
    int resumed = 0;
  } outer;
  outer.utility = &f.translate;
  ASSERT_TRUE(f.manager.Execute(&outer));
  ASSERT_TRUE(f.translate.IsActive());
  f.translate.StopCommand();
  EXPECT_FALSE(f.translate.IsActive());
  EXPECT_TRUE(outer.IsActive());
  EXPECT_EQ(outer.resumed, 1);
  EXPECT_TRUE(f.listener.seen.empty());  // no completion asked of the caller
}

TEST(DragUtilities, HandleCommandsDriveTheUtilityForOneGesture) {
  DragUtilityFixture f;
  rTranslateHandle handle;
  f.manager.RegisterCommand("simTranslateHandle", &handle);
  ASSERT_TRUE(f.manager.Execute(&f.translate));
  // A handle command started as the handle controller does: the handle's
  // set as data, then the press.
  rGeoSet* yArrow = f.translate.GetHandleElement()->GetGeoContainer()->GetSet(1);
  ASSERT_TRUE(f.manager.Execute(&handle, 0, nullptr));
  handle.SetCommandData(yArrow);
  // Pressing off the arrow still drags along y: the set decides.
  f.Send(rCE::Press, 500, 500);
  f.Send(rCE::Move, 530, 470);
  f.Send(rCE::Release, 530, 440, kLeft | rCE::Click);
  EXPECT_FALSE(handle.IsActive());
  EXPECT_TRUE(f.translate.IsActive());
  zstest::ExpectVectorNear(f.translate.GetWorldPosition(), rVector(0.0, 2.0, 0.0), 1e-3);
  EXPECT_EQ(f.listener.Count(rCommand::DragChanged), 2);
}

TEST(DragUtilities, HandlesThatDieWithTheirGraphAreNotTouched) {
  DragUtilityFixture f;
  auto* root = new rDsgGroup("other world");
  rDsgGraph graph;
  graph.SetRootNode(root);
  f.app.SetDisplayRoot(&graph);
  ASSERT_TRUE(f.manager.Execute(&f.translate));
  ASSERT_NE(f.translate.GetHandleElement(), nullptr);
  EXPECT_EQ(f.translate.GetHandleElement()->parent, root);
  delete root;  // the world goes (a new layout) while the utility runs
  graph.SetRootNode(nullptr);
  EXPECT_EQ(f.translate.GetHandleElement(), nullptr);
  f.Send(rCE::Move, 10, 10, 0);
  f.manager.Abort(true);
  EXPECT_FALSE(f.translate.IsActive());
}
