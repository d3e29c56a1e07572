// The view commands: the navigation tool's dispatch, centring the view and
// turning the light.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "boxscene.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "matrixsupport.h"
#include "rt/rtcmdevent.h"
#include "scene/rdsglight.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rnavigationcommands.h"
#include "service/rshortcuttable.h"

namespace {

// Drives the navigate, orbit, pan, zoom, centring and light-turning commands and checks what they
// do to a view or a light. Mouse input goes through View::Send, which builds an event and hands it
// to the command manager together with the view; the result is then read back from the view, the
// light, the command's active state or the manager's stack depth. Dispatch, CenterAt and Turn are
// also called directly, without a manager. The expected view angles and distances start from what
// the View constructor sets, so a change there shifts them.
constexpr int Shift = rCommandEvent::Shift, Alt = rCommandEvent::Alt, Ctrl = rCommandEvent::Ctrl;
constexpr int L = rCommandEvent::LeftButton, M = rCommandEvent::MiddleButton, R = rCommandEvent::RightButton;

// One view with its own manager, fresh for each test. The viewport is 200 by 100, so pixel (100,
// 50) is its middle, and the distance of 10 is the base of the zoom results.
struct View {
  View() {
    view.SetViewport(0, 0, 200, 100);
    view.SetPerspective(90.0, 1.0, 1000.0);
    view.SetLookAt(rVector(0.0, 0.0, 0.0), false);
    view.SetAngles(0.0, 0.0, false);
    view.SetDistance(10.0);
  }
  // The event lives on the stack for this one call. The state has to carry the button and
  // modifiers on moves and releases too, as each event is built from its arguments alone and
  // nothing is remembered from the press.
  void Send(int type, int x, int y, int state) {
    rCommandEvent e(type, state, 0, x, y);
    manager.ProcessEvent(&e, &view);
  }
  r3dWindowData view;
  rCommandManager manager;
};

}  // namespace

TEST(ViewCommands, NavigateDispatchesAPressByItsModifiers) {
  rNavigateCommand nav;
  using E = rCommandEvent;
  // A null command means that the event must start no tool. The rows cover the event type as well
  // as the modifiers: Ctrl with the left button orbits on a press but gives nothing on a move.
  struct Case {
    int type, state;
    const char* command;
  } const cases[] = {
      {E::Press, L, "simOrbit"},          {E::Press, Ctrl | L, "simOrbit"}, {E::Press, Alt | L, "simPan"},
      {E::Press, Shift | L, "simZoom"},   {E::Press, M, nullptr},           {E::Press, Ctrl | Alt | L, nullptr},
      {E::Move, Ctrl | L, nullptr},       {E::Release, Alt | L, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    const char* got = nav.Dispatch(E(c.type, c.state, 0, 0, 0));
    if (!c.command)
      EXPECT_EQ(got, nullptr);
    else
      EXPECT_STREQ(got, c.command);
  }
  // A view's own table decides: Zoom on the right button.
  rEnvironment env;
  // The binding in the table replaces the built-in one for Zoom instead of adding to it: below,
  // Shift with the right button zooms, and Shift with the left, which zoomed in the cases above,
  // now gives null.
  rEnvironment::SetValue(&env, "ShortCut.All.ZS.Zoom", rStoreString("S_SHIFT | M_RIGHT | DOWN"), rEnvironment::Persisted);
  rShortcutTable table(&env);
  table.SelectProduct("ZS");
  nav.SetShortcutTable(&table);
  EXPECT_STREQ(nav.Dispatch(E(E::Press, Shift | R, 0, 0, 0)), "simZoom");
  EXPECT_EQ(nav.Dispatch(E(E::Press, Shift | L, 0, 0, 0)), nullptr);
}

TEST(ViewCommands, NavigationModeHandsEachDragToItsTool) {
  View v;
  rNavigateCommand nav;
  // With this option the run by name is a navigation mode, which stays active after each drag. The
  // next test runs the command as a view tool instead, and there it ends with its first drag.
  nav.SetOption(1);
  rOrbitCommand orbit;
  rPanCommand pan;
  rZoomCommand zoom;
  v.manager.RegisterCommand("simNavigate", &nav);
  // Dispatch answers with a command name, so each tool has to be registered under exactly the name
  // it returns.
  v.manager.RegisterCommand("simOrbit", &orbit);
  v.manager.RegisterCommand("simPan", &pan);
  v.manager.RegisterCommand("simZoom", &zoom);
  ASSERT_TRUE(v.manager.Execute("simNavigate"));
  EXPECT_EQ(v.manager.GetNonToolType(), rCommand::NavigationMode);

  // A plain drag orbits, then the tool returns to navigate.
  v.Send(rCommandEvent::Press, 100, 50, L);
  EXPECT_TRUE(orbit.IsActive());
  v.Send(rCommandEvent::Move, 110, 56, L);
  v.Send(rCommandEvent::Release, 110, 56, L);
  // Half a degree per pixel, against the drag: 10 pixels right give -5 degrees and 6 pixels down
  // give -3.
  EXPECT_NEAR(v.view.GetHorizontalAngle(), -5.0, 1e-9);
  EXPECT_NEAR(v.view.GetVerticalAngle(), -3.0, 1e-9);
  EXPECT_FALSE(orbit.IsActive());
  EXPECT_TRUE(nav.IsActive());

  // Shift zooms: 1.01 per pixel.
  v.Send(rCommandEvent::Press, 100, 50, Shift | L);
  EXPECT_TRUE(zoom.IsActive());
  v.Send(rCommandEvent::Move, 100, 60, Shift | L);
  v.Send(rCommandEvent::Release, 100, 60, Shift | L);
  // Dragging down moves away: 10 pixels make the distance 10 * 1.01^10, about 11.05.
  EXPECT_NEAR(v.view.GetDistance(), 10.0 * std::pow(1.01, 10), 1e-9);

  // Alt pans.
  const rVector before = v.view.GetLookAt();
  // The look-at was read after the zoom, so a difference found below comes from the pan alone.
  v.Send(rCommandEvent::Press, 100, 50, Alt | L);
  EXPECT_TRUE(pan.IsActive());
  v.Send(rCommandEvent::Move, 120, 50, Alt | L);
  v.Send(rCommandEvent::Release, 120, 50, Alt | L);
  EXPECT_FALSE(v.view.GetLookAt() == before);

  // A middle press starts nothing; a right press alone ends navigate.
  v.Send(rCommandEvent::Press, 100, 50, M);
  // Depth 1 is navigate by itself, with no tool stacked on it.
  EXPECT_EQ(v.manager.GetStackDepth(), 1);
  v.Send(rCommandEvent::Press, 100, 50, R);
  EXPECT_EQ(v.manager.GetStackDepth(), 0);
}

TEST(ViewCommands, NavigateAsAViewToolEndsWithItsDrag) {
  View v;
  rNavigateCommand nav;
  rZoomCommand zoom;
  v.manager.RegisterCommand("simZoom", &zoom);
  // Navigate is passed by pointer and needs no name here; zoom is registered because the Shift
  // press looks it up by name.
  ASSERT_TRUE(v.manager.Execute(&nav, rCommand::ViewTool));
  v.Send(rCommandEvent::Press, 100, 50, Shift | L);
  EXPECT_TRUE(zoom.IsActive());
  v.Send(rCommandEvent::Move, 100, 40, Shift | L);
  v.Send(rCommandEvent::Release, 100, 40, Shift | L);
  // Dragging up is the inverse of dragging down: 10 * 1.01^-10, about 9.05.
  EXPECT_NEAR(v.view.GetDistance(), 10.0 * std::pow(1.01, -10), 1e-9);
  EXPECT_FALSE(zoom.IsActive());
  EXPECT_FALSE(nav.IsActive());
  EXPECT_EQ(v.manager.GetStackDepth(), 0);
}

// The view looks along +Y from (0, -10, 0) at the origin; a box of half size
// 1 sits at the origin.
TEST(ViewCommands, CenterMovesTheLookAtToTheHitOrTheFloor) {
  View v;
  v.view.SetAngles(0.0, -30.0);
  boxscene::Scene scene;
  scene.AddBox("box", 0, 0, 0);
  v.view.SetDisplayGraph(&scene.graph);

  // On the box: the first hit. Beside it, below the horizon: the floor.
  ASSERT_TRUE(v.view.UpdateRay(100, 50, 3));
  ASSERT_NE(v.view.GetFirstHit(), nullptr);
  // A copy of the point, so the comparison after the run does not depend on what the view's hit
  // record holds by then. The middle ray aims at the origin and meets the box on its -Y face, at
  // about (0, -1, 0.58).
  const rVector hit = v.view.GetFirstHit()->point;
  rCenterViewCommand center;
  center.SetWindowData(&v.view);
  v.manager.RegisterCommand("simCenterView", &center);
  // The command gets no mouse input of its own in this run; the pixel to centre on comes from the
  // shortcut event set on the manager.
  rCommandEvent click(rCommandEvent::Release, Ctrl | L | rCommandEvent::Click, 0, 100, 50);
  v.manager.SetShortcutEvent(&click);
  ASSERT_TRUE(v.manager.Execute(&center, rCommand::SubStep, nullptr));
  zstest::ExpectVectorNear(v.view.GetLookAt(), hit, 1e-9);
  EXPECT_NEAR(v.view.GetDistance(), 10.0, 1e-12);
  EXPECT_FALSE(center.IsActive());

  rVector floor;
  // Mapped before the run, because centring moves the view and the same pixel would then fall on
  // another floor point.
  ASSERT_TRUE(v.view.MapXYToFloor(20, 95, floor));
  rCommandEvent away(rCommandEvent::Release, Ctrl | L | rCommandEvent::Click, 0, 20, 95);
  v.manager.SetShortcutEvent(&away);
  // The view handed over with the run wins over the command's own.
  r3dWindowData other;
  // A decoy: if the command used its own view here, v.view would keep the box hit as its look-at
  // and the floor check would fail.
  center.SetWindowData(&other);
  ASSERT_TRUE(v.manager.Execute(&center, rCommand::SubStep, new rTEventParam1<r3dWindowData*>(&v.view)));
  zstest::ExpectVectorNear(v.view.GetLookAt(), floor, 1e-9);
  EXPECT_NEAR(v.view.GetLookAt().z, 0.0, 1e-9);

  // Above the horizon there is neither: nothing moves.
  const rVector kept = v.view.GetLookAt();
  // Row 0 is the top of the viewport. Even with the view tilted 30 degrees down, the ray there
  // misses both box and floor, so the call returns false.
  EXPECT_FALSE(rCenterViewCommand::CenterAt(v.view, 100, 0));
  zstest::ExpectVectorNear(v.view.GetLookAt(), kept, 1e-9);
}

TEST(ViewCommands, CenterPickWaitsForAClick) {
  View v;
  v.view.SetAngles(0.0, -30.0);
  rCenterViewPickCommand pick;
  ASSERT_TRUE(v.manager.Execute(&pick));
  EXPECT_TRUE(pick.IsActive());
  v.Send(rCommandEvent::Press, 20, 95, L);
  // The Click flag on the release decides, not the press and release pair, so the command goes on
  // waiting.
  v.Send(rCommandEvent::Release, 20, 95, L);  // a slow release: no click
  EXPECT_TRUE(pick.IsActive());
  rVector floor;
  ASSERT_TRUE(v.view.MapXYToFloor(20, 95, floor));
  v.Send(rCommandEvent::Press, 20, 95, L);
  v.Send(rCommandEvent::Release, 20, 95, L | rCommandEvent::Click);
  EXPECT_FALSE(pick.IsActive());
  zstest::ExpectVectorNear(v.view.GetLookAt(), floor, 1e-9);

  // The same object can run again after it has ended; this time a right press ends it without a
  // pick.
  ASSERT_TRUE(v.manager.Execute(&pick));
  v.Send(rCommandEvent::Press, 20, 95, R);
  EXPECT_FALSE(pick.IsActive());
}

// Turn works at half a degree per pixel: 20 pixels right take the azimuth from 0 to -10, and 30
// pixels down take the elevation of (1, 0, 1) from 45 to 30. 400 pixels up would add 200 degrees
// but stop at 89, since at the pole x and y vanish and the azimuth would be lost.
TEST(ViewCommands, LightDragsTurnTheSun) {
  constexpr double deg = std::numbers::pi / 180.0;
  struct Case {
    const char* what;
    rVector start;
    int dx, dy;
    double azimuth, elevation;  // degrees, after the drag
  } const cases[] = {
      {"right turns clockwise seen from above", rVector(1, 0, 0), 20, 0, -10.0, 0.0},
      {"left turns back", rVector(0, 1, 0), -20, 0, 100.0, 0.0},
      {"down lowers", rVector(1, 0, 1), 0, 30, 0.0, 30.0},
      {"up raises, short of the pole", rVector(1, 0, 0), 0, -400, 0.0, 89.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rDsgLight light;
    light.SetType(rDsgLight::Directional);
    // Scaled by 3 so that the direction is not of unit length: a turn has to keep the length,
    // which the expected vector is built from.
    light.SetDirection(c.start * 3.0);
    const double length = std::sqrt(c.start.x * c.start.x + c.start.y * c.start.y + c.start.z * c.start.z) * 3.0;
    ASSERT_TRUE(rLightRotateCommand::Turn(light, c.dx, c.dy));
    const rVector want(length * std::cos(c.elevation * deg) * std::cos(c.azimuth * deg),
                       length * std::cos(c.elevation * deg) * std::sin(c.azimuth * deg),
                       length * std::sin(c.elevation * deg));
    zstest::ExpectVectorNear(light.GetDirection(), want, 1e-9);
  }
  rDsgLight ambient;
  ambient.SetType(rDsgLight::Ambient);
  // An ambient light has no direction to turn, so Turn reports false.
  EXPECT_FALSE(rLightRotateCommand::Turn(ambient, 5, 5));
}

TEST(ViewCommands, LightCommandDragsAndEndsOnDone) {
  View v;
  rDsgLight sun;
  sun.SetType(rDsgLight::Directional);
  sun.SetDirection(rVector(10, 0, 0));
  rLightRotateCommand cmd;
  cmd.SetLight(&sun);
  EXPECT_EQ(cmd.GetLight(), &sun);
  int ends = 0;
  struct Counter : rEventClient {
    void On(rCommand*) { ++*n; }
    int* n;
  } counter;
  // The declaration leaves n unset, so it has to point at the count before the first event
  // arrives.
  counter.n = &ends;
  Connect(cmd.GetPostExecuteEvent(), &counter, &Counter::On, &counter);

  ASSERT_TRUE(v.manager.Execute(&cmd));
  v.Send(rCommandEvent::Press, 100, 50, L);
  v.Send(rCommandEvent::Move, 110, 50, L);
  v.Send(rCommandEvent::Release, 110, 50, L);
  // 10 pixels right turn the light by -5 degrees, from (10, 0, 0) to about (9.96, -0.87, 0). The
  // release ends the drag but not the command, which stays ready for another.
  zstest::ExpectVectorNear(sun.GetDirection(), rVector(10 * std::cos(5 * std::numbers::pi / 180), -10 * std::sin(5 * std::numbers::pi / 180), 0), 1e-9);
  EXPECT_TRUE(cmd.IsActive());
  // A move without a press turns nothing.
  const rVector kept = sun.GetDirection();
  v.Send(rCommandEvent::Move, 150, 80, 0);
  zstest::ExpectVectorNear(sun.GetDirection(), kept, 1e-9);

  cmd.SendNotification(rCommand::CompletionAsked);
  EXPECT_FALSE(cmd.IsActive());
  // Counted through the post-execute event: one run gives one event, and asking for completion
  // again after the end adds none.
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(v.manager.GetStackDepth(), 0);
  // "Done" while it does not run does nothing.
  cmd.SendNotification(rCommand::CompletionAsked);
  EXPECT_EQ(ends, 1);
}

// Centring and turning the light are camera and light moves: a run leaves
// the world unmodified, is one undo step, and its undo (and redo) leaves the
// world unmodified as well.
TEST(ViewCommands, CenteringAndTheLightAreUndoableWithoutModifyingTheWorld) {
  View v;
  v.view.SetAngles(0.0, -30.0);
  rDsgLight sun, ambient;
  sun.SetType(rDsgLight::Directional);
  sun.SetDirection(rVector(10, 0, 5));
  ambient.SetType(rDsgLight::Ambient);
  ambient.SetIntensity(0.3);
  rCenterViewPickCommand pick;
  rLightRotateCommand light;
  light.SetLight(&sun);
  light.SetAmbientLight(&ambient);
  const rVector lookAt = v.view.GetLookAt();
  const rVector direction = sun.GetDirection();
  rVector floor;
  ASSERT_TRUE(v.view.MapXYToFloor(20, 95, floor));

  // The lambdas capture by reference, so moved() reads the view or light as it is at each call and
  // can be asked again after the run, the undo and the redo.
  struct Case {
    const char* what;
    rCommand* command;
    std::function<void()> gesture;
    std::function<bool()> moved;
  } const cases[] = {
      {"centre on a click", &pick,
       [&] {
         v.Send(rCommandEvent::Press, 20, 95, L);
         v.Send(rCommandEvent::Release, 20, 95, L | rCommandEvent::Click);
       },
       [&] { return (v.view.GetLookAt() - floor).Length() < 1e-9; }},
      {"turn the light", &light,
       [&] {
         v.Send(rCommandEvent::Press, 100, 50, L);
         // 40 pixels right and 20 down: the azimuth goes from 0 to -20 degrees and the elevation
         // from about 26.6 to 16.6.
         v.Send(rCommandEvent::Move, 140, 70, L);
         v.Send(rCommandEvent::Release, 140, 70, L);
         v.Send(rCommandEvent::Press, 100, 50, R);  // ends it
       },
       [&] { return (sun.GetDirection() - direction).Length() > 1e-6; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.command->GetPrompt().IsEmpty());
    ASSERT_TRUE(v.manager.Execute(c.command));
    c.gesture();
    // Each gesture must end its command by itself, the pick with its click and the light with the
    // right press, before undo is tried.
    EXPECT_FALSE(c.command->IsActive());
    EXPECT_TRUE(c.moved());
    EXPECT_FALSE(v.manager.IsWorldModified());
    ASSERT_TRUE(v.manager.IsUndoValid());
    v.manager.Undo();
    EXPECT_FALSE(c.moved());
    EXPECT_FALSE(v.manager.IsWorldModified());
    ASSERT_TRUE(v.manager.IsRedoValid());
    v.manager.Redo();
    EXPECT_TRUE(c.moved());
    EXPECT_FALSE(v.manager.IsWorldModified());
    // Takes the redone step back, so the next case starts from the original state and the checks
    // after the loop can compare with the values read at the top.
    v.manager.Undo();
  }
  zstest::ExpectVectorNear(v.view.GetLookAt(), lookAt, 1e-9);
  zstest::ExpectVectorNear(sun.GetDirection(), direction, 1e-9);
  EXPECT_DOUBLE_EQ(ambient.GetIntensity(), 0.3);
}
