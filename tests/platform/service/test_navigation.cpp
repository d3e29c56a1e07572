// The camera navigation commands: what a drag does to the camera of the
// view that sends it, render requests, and how the commands end.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "matrixsupport.h"
#include "rt/rtcmdevent.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rnavigationcommands.h"

namespace {

constexpr int L = rCommandEvent::LeftButton;

struct NavFixture {
  NavFixture() {
    view.SetViewport(0, 0, 200, 100);
    view.SetPerspective(90.0, 1.0, 1000.0);
    view.SetLookAt(rVector(1.0, 2.0, 3.0), false);
    view.SetAngles(30.0, -20.0, false);
    view.SetDistance(10.0);
    Connect(manager.GetDirectRenderEvent(), &renders, &Counter::On, &renders);
  }
  void Send(int type, int x, int y, int state = L) {
    rCommandEvent e(type, state, 0, x, y);
    manager.ProcessEvent(&e, &view);
  }
  // Press at (100, 50), move to (100 + dx, 50 + dy) in two steps, release.
  void Drag(int dx, int dy) {
    Send(rCommandEvent::Press, 100, 50);
    Send(rCommandEvent::Move, 100 + dx / 2, 50 + dy / 2);
    Send(rCommandEvent::Move, 100 + dx, 50 + dy);
    Send(rCommandEvent::Release, 100 + dx, 50 + dy);
  }
  struct Counter : rEventClient {
    void On() { ++count; }
    int count = 0;
  } renders;
  r3dWindowData view;
  rCommandManager manager;
};

}  // namespace

TEST(Navigation, DragsChangeTheCameraByTheStatedAmounts) {
  // One pixel at the look-at point: 2 · 10 · tan(45°) / 100 = 0.2.
  const double px = 0.2;
  struct Case {
    const char* what;
    std::function<rCommand*()> make;
    int dx, dy;
    double h, v, distance;
    std::function<rVector(const r3dWindowData&)> lookAt;  // from the view before the drag
  };
  const auto same = [](const r3dWindowData& v) { return v.GetLookAt(); };
  const Case cases[] = {
      {"orbit right and down", [] { return new rOrbitCommand; }, 10, 6, 30.0 - 5.0, -20.0 - 3.0, 10.0, same},
      {"orbit left and up", [] { return new rOrbitCommand; }, -8, -4, 30.0 + 4.0, -20.0 + 2.0, 10.0, same},
      {"orbit stops looking straight down", [] { return new rOrbitCommand; }, 0, 400, 30.0, -90.0, 10.0, same},
      {"zoom down moves away", [] { return new rZoomCommand; }, 7, 10, 30.0, -20.0, 10.0 * std::pow(1.01, 10), same},
      {"zoom up comes closer", [] { return new rZoomCommand; }, 0, -20, 30.0, -20.0, 10.0 * std::pow(1.01, -20),
       same},
      {"pan: the look-at point moves against the pointer in the view plane",
       [] { return new rPanCommand; },
       10,
       4,
       30.0,
       -20.0,
       10.0,
       [px](const r3dWindowData& v) {
         return v.GetLookAt() - (10 * px) * v.GetViewMatrix().GetN() + (4 * px) * v.GetViewMatrix().GetO();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NavFixture f;
    std::unique_ptr<rCommand> cmd(c.make());
    const rVector expectedLookAt = c.lookAt(f.view);
    ASSERT_TRUE(f.manager.Execute(cmd.get(), rCommand::ViewTool));
    f.Drag(c.dx, c.dy);
    EXPECT_NEAR(f.view.GetHorizontalAngle(), c.h, 1e-9);
    EXPECT_NEAR(f.view.GetVerticalAngle(), c.v, 1e-9);
    EXPECT_NEAR(f.view.GetDistance(), c.distance, 1e-9);
    zstest::ExpectVectorNear(f.view.GetLookAt(), expectedLookAt, 1e-9);
    // The pose follows: the eye sits distance back along the line of sight.
    zstest::ExpectVectorNear(f.view.GetEye(), f.view.GetLookAt() - f.view.GetDistance() * f.view.GetViewDirection(), 1e-9);
    EXPECT_EQ(f.renders.count, 2);  // one per move
    // The release ended the view tool; moving the camera is no change of the world.
    EXPECT_EQ(f.manager.GetStackDepth(), 0);
    EXPECT_FALSE(f.manager.IsWorldModified());
  }
}

TEST(Navigation, AsViewToolItReturnsToTheCommandBelow) {
  NavFixture f;
  class Tool : public rCommand {
  public:
    Tool() : rCommand(Interactive) { AddState(&Tool::Start); }
    int inputs = 0;

  private:
    void Start() { ProcessEventMethod(&Tool::Input); }
    void Input(rCommandEvent*, rWindowData*) { ++inputs; }
  } tool;
  rOrbitCommand orbit;
  ASSERT_TRUE(f.manager.Execute(&tool));
  ASSERT_TRUE(f.manager.Execute(&orbit, rCommand::ViewTool));
  f.Drag(4, 0);
  EXPECT_EQ(f.manager.GetActiveCommand(), &tool);
  EXPECT_EQ(tool.inputs, 0);
  EXPECT_NEAR(f.view.GetHorizontalAngle(), 28.0, 1e-9);
}

TEST(Navigation, NavigationModeServesEveryDragUntilEnded) {
  NavFixture f;
  rPanCommand pan;
  rZoomCommand zoom;
  zoom.SetOption(1);
  ASSERT_TRUE(f.manager.Execute(&zoom));
  EXPECT_EQ(f.manager.GetNonToolType(), rCommand::NavigationMode);
  f.Drag(0, 10);
  f.Drag(0, 10);
  EXPECT_EQ(f.manager.GetActiveCommand(), &zoom);
  EXPECT_NEAR(f.view.GetDistance(), 10.0 * std::pow(1.01, 20), 1e-9);

  // Moves without a press, and input of a window without a camera, change nothing.
  const double before = f.view.GetDistance();
  f.Send(rCommandEvent::Move, 100, 90, 0);
  rWindowData flat;
  rCommandEvent press(rCommandEvent::Press, L, 0, 100, 50), move(rCommandEvent::Move, L, 0, 100, 80);
  f.manager.ProcessEvent(&press, &flat);
  f.manager.ProcessEvent(&move, &flat);
  EXPECT_EQ(f.view.GetDistance(), before);

  // A right press ends it.
  f.Send(rCommandEvent::Press, 100, 50, rCommandEvent::RightButton);
  EXPECT_EQ(f.manager.GetStackDepth(), 0);

  // Without option 1, run on its own it is a view tool for one drag.
  ASSERT_TRUE(f.manager.Execute(&pan));
  EXPECT_EQ(pan.GetRunType(), rCommand::ViewTool);
  f.Drag(2, 2);
  EXPECT_EQ(f.manager.GetStackDepth(), 0);
}
