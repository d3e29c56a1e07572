// The 3D view as a new user meets it, on a real display, with the sample
// conveyor line: zooming out in every standard view keeps the world in
// sight, a selected component shows in every shading mode, both reset paths
// bring the line back to its first frame, centring moves the camera onto the
// pick, and the camera and light commands leave the layout unmodified (the
// centring and the light are undone; filling the view is no undo step).
// Screenshots: "view3d-<test>-<case>".
#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "apptestsupport.h"
#include "view3d/rcgraphicsframe.h"
#include "commands/rcommander.h"
#include "ropenglpanel.h"
#include "ropengltraverser.h"
#include "simcontext/rsimcontext.h"
#include "scene/rdsglight.h"
#include "service/rcommandmanager.h"
#include "service/rnavigationcommands.h"
#include "service/rselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "mainwindow/unitmain.h"

namespace {

// The default background, (0, 0.384314, 0.768627).
const QColor kBackground(0, 98, 196);

bool Differs(QRgb p, QRgb q, int tolerance) {
  for (int shift : {16, 8, 0}) {
    const int d = int(p >> shift & 0xff) - int(q >> shift & 0xff);
    if (d > tolerance || -d > tolerance) return true;
  }
  return false;
}

// The pixels of img as QImage::pixel gives them, read a row at a time (the
// censuses below look at every pixel of many grabs).
QImage Pixels(const QImage& img) { return img.convertToFormat(QImage::Format_ARGB32); }
const QRgb* Row(const QImage& pixels, int y) { return reinterpret_cast<const QRgb*>(pixels.constScanLine(y)); }

// Pixels that are not the background, and those that look like the floor
// (light and grey).
struct Census {
  int total = 0, notBackground = 0, floor = 0;
};

Census Count(const QImage& img) {
  const QImage pixels = Pixels(img);
  const QRgb background = kBackground.rgb();
  Census c;
  for (int y = 0; y < pixels.height(); ++y) {
    const QRgb* row = Row(pixels, y);
    for (int x = 0; x < pixels.width(); ++x) {
      const QRgb p = row[x];
      ++c.total;
      c.notBackground += Differs(p, background, 12);
      // Plain arithmetic: this runs for every pixel of every grab.
      const int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
      const int hi = r > g ? (r > b ? r : b) : (g > b ? g : b), lo = r < g ? (r < b ? r : b) : (g < b ? g : b);
      c.floor += lo > 110 && hi - lo < 30;
    }
  }
  return c;
}

int Changed(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  const QImage pa = Pixels(a), pb = Pixels(b);
  int n = 0;
  for (int y = 0; y < pa.height(); ++y) {
    const QRgb *ra = Row(pa, y), *rb = Row(pb, y);
    for (int x = 0; x < pa.width(); ++x) n += Differs(ra[x], rb[x], 8);
  }
  return n;
}

// The main window on the sample line, with the clock, the loop switch and
// the Fill button on its tool bar.
class View3D : public zsapptest::SampleWindowTest {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Open("flowline.rsc", "ShowClock=1\nShowLoop=1\nMainToolButton1=Fill\n"));
    frame = window->GetGraphicsFrame();
    sim = window->GetSimContext();
    component = sim->Simulation.GetWorld()->GetFirstChild();
    panel = frame->GetPanel();
    manager = &window->GetCommandManager()->GetManager();
  }
  QImage Grab() { return panel->grabFramebuffer(); }
  void Trigger(const char* action) {
    auto* a = window->findChild<QAction*>(action);
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
  }
  // A quick click (the view counts a release within 0.2 s as a click).
  void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(panel, button, {}, at);
    QTest::mouseRelease(panel, button, {}, at, 10);
  }
  // A point of the panel where the pick ray hits the component.
  QPoint PointOnComponent() {
    r3dWindowData& wd = frame->GetWindowData();
    for (int y = panel->height() / 2, step = 0; step < 40; ++step)
      for (int x = 10; x < panel->width(); x += 10) {
        const int yy = y + ((step & 1) ? -1 : 1) * (step / 2) * 10;
        if (wd.UpdateRay(x, yy, r3dWindowData::UpdateRayOnly | r3dWindowData::PickFirstHit) && wd.GetFirstHit()) {
          return QPoint(x, yy);
        }
      }
    ADD_FAILURE() << "nothing of the component under the view";
    return QPoint(panel->width() / 2, panel->height() / 2);
  }
  QString StatusText() { return window->findChild<QLabel*>("LabelStatus")->text(); }

  TCGraphicsFrame* frame = nullptr;
  rOpenGLPanel* panel = nullptr;
  rSimContext* sim = nullptr;
  rSimNode* component = nullptr;
  rCommandManager* manager = nullptr;
};

TEST_F(View3D, ZoomingOutKeepsTheWorldInSightInEveryStandardView) {
  struct Case {
    const char* action;
    bool floorSeen;  // the side views see the floor edge on
  } const cases[] = {
      {"ActionViewDefault", true}, {"ActionViewTop", true},    {"ActionViewBottom", true}, {"ActionViewFront", false},
      {"ActionViewBack", false},   {"ActionViewLeft", false},  {"ActionViewRight", false},
  };
  r3dWindowData& wd = frame->GetWindowData();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    Trigger(c.action);
    Grab();
    // A zoom drag of 80 pixels down: the camera goes more than twice as far.
    const double fitted = wd.GetDistance();
    zsapptest::ZoomDrag(panel, 80);
    EXPECT_GT(wd.GetDistance(), 2.0 * fitted);
    const QImage out = Grab();
    zsapptest::Screenshot(panel, QString("view3d-zoomout-") + c.action);
    const Census seen = Count(out);
    EXPECT_GT(seen.notBackground, seen.total / 50);
    if (c.floorSeen) {
      EXPECT_GT(seen.floor, seen.total / 100);
    }

    // Far out the zoom stops while the world is still there. Each drag is
    // as long as the panel lets it be (a longer one is several drags, each
    // held a quarter of a second), so the drags stop at the first that
    // reaches the bound; 16 000 pixels in all at most.
    const int drag = std::max(20, panel->height() - 40);
    for (int moved = 0; moved < 16000 && wd.GetDistance() < wd.GetMaxDistance(); moved += drag)
      zsapptest::ZoomDrag(panel, drag);
    EXPECT_DOUBLE_EQ(wd.GetDistance(), wd.GetMaxDistance());
    const Census far = Count(Grab());
    zsapptest::Screenshot(panel, QString("view3d-zoomfar-") + c.action);
    EXPECT_GT(far.notBackground, 50);
    // And it stops short of the look-at point going in (40 000 pixels at
    // most).
    for (int moved = 0; moved < 40000 && wd.GetDistance() > wd.GetMinDistance(); moved += drag)
      zsapptest::ZoomDrag(panel, -drag);
    EXPECT_DOUBLE_EQ(wd.GetDistance(), wd.GetMinDistance());
    EXPECT_GT(wd.GetMinDistance(), 0.0);
  }
  zsapptest::Screenshot(window.get(), "view3d-zoomout-window");
}

TEST_F(View3D, TheSelectedComponentShowsInEveryShadingMode) {
  Trigger("ActionViewDefault");
  auto* resources = dynamic_cast<rSimResourceSelection*>(sim->FindSelection(rSimResourceSelection::ClassID));
  ASSERT_NE(resources, nullptr);
  // Loading selected the component: nothing is selected to begin with.
  resources->Clear();
  ASSERT_EQ(resources->Count(), 0);
  const QImage before = Grab();
  zsapptest::Screenshot(window.get(), "view3d-unselected-window");
  // Selected as the selection commands do it.
  resources->SetActiveNode(component);
  ASSERT_EQ(resources->Count(), 1);
  EXPECT_EQ(resources->GetNode(0), component);
  const QImage selected = Grab();
  zsapptest::Screenshot(window.get(), "view3d-selected-window");
  EXPECT_GT(Changed(before, selected), 500);

  for (const char* mode : {"ShadingWireframe", "ShadingWireframeVisibleFaces", "ShadingHiddenLine",
                           "ShadedHiddenLine1", "SmoothwithEdges1", "Smooth1", "SmoothwithAnalyzeEdges1"}) {
    SCOPED_TRACE(mode);
    Trigger(mode);
    resources->SetActiveNode(component);
    const QImage on = Grab();
    zsapptest::Screenshot(panel, QString("view3d-selected-") + mode);
    resources->Clear();
    const QImage off = Grab();
    zsapptest::Screenshot(panel, QString("view3d-unselected-") + mode);
    EXPECT_GT(Changed(on, off), 300);
  }
  Trigger("Smooth1");
}

TEST_F(View3D, BothResetPathsBringTheLineBackToItsFirstFrame) {
  const QImage first = Grab();
  zsapptest::Screenshot(panel, "view3d-reset-first");
  auto* clock = window->findChild<QLabel*>("SimulationClock");
  ASSERT_NE(clock, nullptr);
  rSimEngine* engine = sim->Simulation.GetEngine();
  QWidget* resetUp = window->findChild<QWidget*>("imgResetUp");
  QWidget* resetDown = window->findChild<QWidget*>("imgResetDown");
  struct Case {
    const char* what;
    std::function<void()> reset;
  } const cases[] = {
      {"toolbar",
       [&] {
         QTest::mousePress(resetUp, Qt::LeftButton);
         EXPECT_TRUE(resetDown->isVisible());
         QTest::mouseRelease(resetUp, Qt::LeftButton, {}, QPoint(), 20);
       }},
      // Simulation > Reset puts the line back and leaves the run going: it
      // is paused at once, before the next step.
      {"menu",
       [&] {
         Trigger("miReset");
         EXPECT_EQ(engine->GetTime(), 0.0);
         EXPECT_TRUE(sim->GetRunning());
         Trigger("miPause");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTest::mousePress(window->findChild<QWidget*>("imgPlayUp"), Qt::LeftButton);
    QTest::mouseRelease(window->findChild<QWidget*>("imgPlayUp"), Qt::LeftButton);
    ASSERT_TRUE(sim->GetRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->GetTime() >= 7.0; }, 60000)) << engine->GetTime();
    EXPECT_NE(clock->text(), "00:00:00");
    const QImage running = Grab();
    zsapptest::Screenshot(window.get(), QString("view3d-reset-running-") + c.what);
    EXPECT_GT(Changed(first, running), 100);

    c.reset();
    // The reset has run once the clock shows zero again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine->GetTime() == 0.0 && clock->text() == "00:00:00"; }, 10000));
    EXPECT_FALSE(sim->GetRunning());
    // A step timer the reset left armed ticks over the emptied engine and
    // moves nothing; a paused one ends.
    int ticks = 0;
    const QMetaObject::Connection counting =
        QObject::connect(sim->GetStepTimer(), &QTimer::timeout, window.get(), [&] { ++ticks; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sim->GetStepTimer()->isActive() || ticks >= 10; }, 10000));
    QObject::disconnect(counting);
    EXPECT_EQ(engine->GetTime(), 0.0);
    EXPECT_EQ(clock->text(), "00:00:00");
    EXPECT_TRUE(resetUp->isVisible());
    EXPECT_FALSE(resetDown->isVisible());
    EXPECT_TRUE(window->findChild<QWidget*>("imgPlayUp")->isVisible());
    const QImage back = Grab();
    zsapptest::Screenshot(window.get(), QString("view3d-reset-back-") + c.what);
    EXPECT_LT(Changed(first, back), 20);
  }
}

TEST_F(View3D, CenterViewMovesTheCentreOntoThePick) {
  Trigger("ActionViewDefault");
  r3dWindowData& wd = frame->GetWindowData();
  struct Case {
    const char* what;
    std::function<QPoint()> where;
  } const cases[] = {
      {"on the component", [&] { return PointOnComponent(); }},
      {"on the floor", [&] { return QPoint(panel->width() / 5, panel->height() * 4 / 5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString status = StatusText();
    const rVector before = wd.GetLookAt();
    const QPoint at = c.where();
    rVector target;
    ASSERT_TRUE(rCenterViewCommand::FindCenter(wd, at.x(), at.y(), target));
    Trigger("CenterViewAction");
    // The status bar says what to do while the command waits.
    EXPECT_TRUE(StatusText().contains("Click")) << StatusText().toStdString();
    zsapptest::Screenshot(window.get(), QString("view3d-center-waiting-") + c.what);
    Click(at);
    EXPECT_NEAR((wd.GetLookAt() - target).Length(), 0.0, 1e-6);
    EXPECT_GT((wd.GetLookAt() - before).Length(), 1.0);
    EXPECT_EQ(StatusText(), status);
    EXPECT_EQ(manager->GetStackDepth(), 0);
    EXPECT_FALSE(manager->IsWorldModified());
    zsapptest::Screenshot(window.get(), QString("view3d-center-done-") + c.what);
  }
}

// The space bar before any navigation mode was used starts the orbit tool
// once: one drag turns the camera and ends it, and the next space bar starts
// it again.
TEST_F(View3D, SpaceBeforeAnyNavigationRunsOneOrbitDrag) {
  r3dWindowData& wd = frame->GetWindowData();
  rCommand* orbit = manager->ResolveCommand("simOrbit");
  ASSERT_NE(orbit, nullptr);
  const QPoint mid(panel->width() / 2, panel->height() / 2);
  manager->ClearWorldModified();
  panel->setFocus();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    QTest::keyClick(panel, Qt::Key_Space);
    ASSERT_EQ(manager->GetStackDepth(), 1);
    EXPECT_EQ(manager->GetStackCommand(0), orbit);
    EXPECT_NE(manager->GetNonToolType(), rCommand::NavigationMode);
    const double h = wd.GetHorizontalAngle();
    QTest::mousePress(panel, Qt::LeftButton, {}, mid, 300);
    for (int dx = 10; dx <= 80; dx += 10) QTest::mouseMove(panel, mid + QPoint(dx, 0), 20);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, mid + QPoint(80, 0), 20);
    EXPECT_NE(wd.GetHorizontalAngle(), h) << "the drag orbits";
    EXPECT_EQ(manager->GetStackDepth(), 0) << "and ends the tool";
    zsapptest::Screenshot(window.get(), round ? "view3d-space-orbit-again" : "view3d-space-orbit");
  }
  EXPECT_FALSE(manager->IsWorldModified());
}

TEST_F(View3D, CameraAndLightCommandsLeaveTheWorldUnmodifiedAndUndo) {
  r3dWindowData& wd = frame->GetWindowData();
  rDsgLight& sun = sim->SunLight;
  // Everything the commands may move.
  struct Camera {
    rVector lookAt, light;
    double h, v, d;
  };
  auto now = [&] {
    return Camera{wd.GetLookAt(), sun.GetDirection(), wd.GetHorizontalAngle(), wd.GetVerticalAngle(),
                  wd.GetDistance()};
  };
  auto same = [](const Camera& a, const Camera& b) {
    return (a.lookAt - b.lookAt).Length() < 1e-6 && (a.light - b.light).Length() < 1e-6 &&
           std::fabs(a.h - b.h) < 1e-9 && std::fabs(a.v - b.v) < 1e-9 && std::fabs(a.d - b.d) < 1e-6 * a.d;
  };
  const QPoint mid(panel->width() / 2, panel->height() / 2);
  // Fitting the view to the world ("grfFillWorld", also run by the standard
  // views) is no undo step; the others are.
  struct Case {
    const char* what;
    std::function<void()> run;
    bool undoable = true;
  };
  std::vector<Case> cases = {
      {"fill", [&] { QTest::mouseClick(window->findChild<QWidget*>("ButtonFill"), Qt::LeftButton); }, false},
      {"center view",
       [&] {
         Trigger("CenterViewAction");
         Click(QPoint(panel->width() / 4, panel->height() * 3 / 4));
       }},
      {"rotate light",
       [&] {
         Trigger("miRotateLight");
         EXPECT_TRUE(StatusText().contains("light")) << StatusText().toStdString();
         QTest::mousePress(panel, Qt::LeftButton, {}, mid);
         for (int dx = 10; dx <= 60; dx += 10) QTest::mouseMove(panel, mid + QPoint(dx, dx / 2), 20);
         QTest::mouseRelease(panel, Qt::LeftButton, {}, mid + QPoint(60, 30), 20);
         // A right press ends it (released slowly: a right click would open
         // the view's menu).
         QTest::mousePress(panel, Qt::RightButton, {}, mid);
         QTest::mouseRelease(panel, Qt::RightButton, {}, mid, 300);
       }},
  };
  for (const char* view : {"ActionViewTop", "ActionViewFront", "ActionViewBack", "ActionViewLeft",
                           "ActionViewRight", "ActionViewBottom", "ActionViewDefault"})
    cases.push_back({view, [this, view] { Trigger(view); }, false});
  // Start from a view no preset gives.
  wd.SetAngles(12.0, -17.0);
  wd.SetLookAt(rVector(100.0, 200.0, 0.0));
  manager->ClearWorldModified();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Camera before = now();
    const int steps = manager->GetUndoCount();
    c.run();
    EXPECT_TRUE(QTest::qWaitFor([&] { return manager->GetStackDepth() == 0 && !same(before, now()); }, 10000));
    EXPECT_EQ(manager->GetStackDepth(), 0);
    EXPECT_FALSE(same(before, now()));
    EXPECT_FALSE(manager->IsWorldModified());
    if (!c.undoable) {
      EXPECT_EQ(manager->GetUndoCount(), steps);
      zsapptest::Screenshot(window.get(), QString("view3d-camera-filled-") + c.what);
      // Back to a view no preset gives for the next case.
      wd.SetAngles(12.0, -17.0);
      wd.SetLookAt(rVector(100.0, 200.0, 0.0));
      continue;
    }
    ASSERT_TRUE(manager->IsUndoValid());
    manager->Undo();
    EXPECT_TRUE(same(before, now()));
    EXPECT_FALSE(manager->IsWorldModified());
    manager->Redo();
    EXPECT_FALSE(same(before, now()));
    EXPECT_FALSE(manager->IsWorldModified());
  }
  zsapptest::Screenshot(window.get(), "view3d-camera-commands");
}

}  // namespace
