// The 3D view on a real display: the OpenGL traverser draws a lit box in its
// material's colour and the floor grid, the main window draws the sample cell,
// and a mouse drag on the view orbits the camera.
#include <QCoreApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QDropEvent>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QStringList>
#include <QUrl>
#include <QWheelEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "boxmesh.h"
#include "glviewer.h"
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <GL/gl.h>

#include "apptestsupport.h"
#include "foundation/renvironment.h"
#include "view3d/rcgraphicsframe.h"
#include "commands/rcommander.h"
#include "service/rcommandmanager.h"
#include "ropenglpanel.h"
#include "ropenglrenderer.h"
#include "ropengltraverser.h"
#include "startup/rparameterinfo.h"
#include "simcontext/rsimcontext.h"
#include "scene/rbitmap.h"
#include "scene/rdsgcamera.h"
#include "scene/rdsggraph.h"
#include "scene/rdsglight.h"
#include "scene/rdsgnode.h"
#include "scene/rmaterial.h"
#include "scene/rfloorset.h"
#include "scene/rgeocontainer.h"
#include "scene/rlineset.h"
#include "scene/rpolymesh.h"
#include "scene/rtransforms.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "mainwindow/unitmain.h"

namespace {

// A panel drawing its own small world, lit by a dim ambient light and a
// sun; each test points the camera.
struct Viewer : zsapptest::TestViewer {
  Viewer() : TestViewer(Lighting::AmbientAndSun) {}
};

TEST(TraverserDisplay, LitBoxShowsItsMaterialColourOverTheBackground) {
  Viewer v;
  rTSmartRefPtr<rMaterial> red(new rMaterial("red"));
  red->SetAmbient(0.3f, 0.0f, 0.0f);
  red->SetDiffuse(1.0f, 0.0f, 0.0f);
  red->SetSpecular(0.0f, 0.0f, 0.0f);
  rPolyMesh* box = zsapptest::QuadBox(500.0);
  box->SetMaterial(red.Get());
  v.root.GetGeoContainer()->AddSet(box);
  // Light and eye on the same side: the faces seen are lit.
  v.sun.SetDirection(rVector(0.3, -0.4, 1.0));
  v.camera.LookAt(rVector(0.0, -4000.0, 2000.0), rVector(0.0), rVector(0.0, 0.0, 1.0));
  QImage img = v.Show();
  ASSERT_FALSE(img.isNull());
  EXPECT_FALSE(zsapptest::SaveScreenshot(img, "traverser_litbox").isEmpty());
  ASSERT_NE(v.traverser, nullptr);
  // The mesh counts whole, the faces turned away included.
  EXPECT_EQ(v.traverser->GetDrawnPolygons(), 6);
  const QColor centre = img.pixelColor(img.width() / 2, img.height() / 2);
  EXPECT_GT(centre.red(), 120) << centre.name().toStdString();
  EXPECT_LT(centre.green(), 10);
  EXPECT_LT(centre.blue(), 10);
  const QColor corner = img.pixelColor(2, 2);
  EXPECT_NEAR(corner.red(), 51, 1);
  EXPECT_NEAR(corner.green(), 77, 1);
  EXPECT_NEAR(corner.blue(), 102, 1);

  // Without any light the ambient term is gone and the box is darker.
  const int lit = centre.red();
  v.graph.RemoveLight(&v.sun);
  EXPECT_TRUE(zsapptest::WaitForFrame(&v.panel));
  img = v.panel.grabFramebuffer();
  EXPECT_LT(img.pixelColor(img.width() / 2, img.height() / 2).red(), lit);
  v.graph.AddLight(&v.sun);

  // An orthographic camera shows the box as well; its volume is sized from
  // the field of view at the near distance (half height atan(fov / 2) ·
  // near · 10 / 3, about 1850 here).
  v.camera.SetOrthographic(true);
  v.camera.SetNear(1500.0);
  EXPECT_TRUE(zsapptest::WaitForFrame(&v.panel));
  img = v.panel.grabFramebuffer();
  EXPECT_GT(img.pixelColor(img.width() / 2, img.height() / 2).red(), 60);
  EXPECT_NEAR(img.pixelColor(2, 2).red(), 51, 1);
  EXPECT_NEAR(v.camera.GetTop(), std::atan(45.0 * M_PI / 360.0) * 1500.0 * 10.0 / 3.0, 1e-9);
  EXPECT_GT(v.traverser->GetDrawnPolygons(), 0);
  EXPECT_FALSE(zsapptest::SaveScreenshot(img, "traverser_litbox_ortho").isEmpty());
  v.camera.SetOrthographic(false);
  v.camera.SetNear(100.0);

  // A box behind the camera is culled whole.
  v.camera.LookAt(rVector(0.0, -4000.0, 2000.0), rVector(0.0, -8000.0, 4000.0), rVector(0.0, 0.0, 1.0));
  EXPECT_TRUE(zsapptest::WaitForFrame(&v.panel));
  img = v.panel.grabFramebuffer();
  EXPECT_EQ(v.traverser->GetDrawnPolygons(), 0);
}

TEST(TraverserDisplay, FloorGridIsDrawnAndCoveredByWhatComesAfter) {
  Viewer v;
  rFloorSet floor;
  floor.SetSizeX(4000.0);
  floor.SetSizeY(4000.0);
  floor.SetSpacingX(1000.0);
  floor.SetSpacingY(1000.0);
  floor.SetMajorStyle(1);  // the centre lines major, two pixels wide
  floor.SetFloorEnabled(false);
  rTSmartRefPtr<rMaterial> white(new rMaterial("grid"));
  white->SetDiffuse(1.0f, 1.0f, 1.0f);
  floor.SetMajorGridMaterial(white.Get());
  floor.SetMinorGridMaterial(white.Get());
  floor.Update();
  v.root.GetGeoContainer()->AddSet(&floor, false);
  v.camera.LookAt(rVector(0.0, 0.0, 8000.0), rVector(0.0), rVector(0.0, 1.0, 0.0));
  QImage img = v.Show();
  EXPECT_FALSE(zsapptest::SaveScreenshot(img, "traverser_floorgrid").isEmpty());
  int bright = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) bright += qGray(img.pixel(x, y)) > 200;
  EXPECT_GT(bright, 500);
  EXPECT_LT(bright, img.width() * img.height() / 4);
  // The middle grid line crosses the centre of the view.
  EXPECT_GT(qGray(img.pixel(img.width() / 2, img.height() / 2 + 20)), 200);
  v.root.GetGeoContainer()->RemoveSet(&floor);
}

TEST(TraverserDisplay, LightsTakeOneGLLightEachAndMaterialsSetTheirState) {
  Viewer v;
  rDsgLight second{"second"};
  second.SetType(rDsgLight::Directional);
  second.SetIntensity(0.5);
  v.graph.AddLight(&second);
  rTSmartRefPtr<rMaterial> glass(new rMaterial("glass"));
  glass->SetTransparent(true);
  glass->SetStipple(2, 0x0F0F);
  glass->SetDiffuse(0.0f, 1.0f, 0.0f, 0.5f);
  glass->SetAmbient(0.0f, 0.2f, 0.0f);
  rPolyMesh* box = zsapptest::QuadBox(300.0);
  box->SetMaterial(glass.Get());
  v.root.GetGeoContainer()->AddSet(box);
  v.camera.LookAt(rVector(0.0, -4000.0, 2000.0), rVector(0.0), rVector(0.0, 0.0, 1.0));
  struct State {
    bool light0, light1, light2, blend, stipple;
    float diffuse1;
  } st{};
  v.afterRender = [&] {
    st.light0 = glIsEnabled(GL_LIGHT0);
    st.light1 = glIsEnabled(GL_LIGHT1);
    st.light2 = glIsEnabled(GL_LIGHT2);
    st.blend = glIsEnabled(GL_BLEND);
    st.stipple = glIsEnabled(GL_LINE_STIPPLE);
    GLfloat d[4];
    glGetLightfv(GL_LIGHT1, GL_DIFFUSE, d);
    st.diffuse1 = d[0];
  };
  QImage img = v.Show();
  EXPECT_FALSE(zsapptest::SaveScreenshot(img, "traverser_transparent").isEmpty());
  // The ambient light is no GL light: the two directional ones are 0 and 1.
  EXPECT_TRUE(st.light0);
  EXPECT_TRUE(st.light1);
  EXPECT_FALSE(st.light2);
  EXPECT_FLOAT_EQ(st.diffuse1, 0.5f);
  // The last set drawn was transparent and stippled.
  EXPECT_TRUE(st.blend);
  EXPECT_TRUE(st.stipple);
  // The box (alpha 0.5, no red or blue) is blended half and half with the
  // background (51, 77, 102).
  const QColor c = img.pixelColor(img.width() / 2, img.height() / 2);
  EXPECT_NEAR(c.red(), 26, 2);
  EXPECT_NEAR(c.blue(), 51, 2);
  EXPECT_GT(c.green(), 38);

  // With the transparency option off a transparent material is drawn opaque.
  v.traverser->SetTransparencyOption(false);
  EXPECT_TRUE(zsapptest::WaitForFrame(&v.panel));
  EXPECT_FALSE(st.blend);
  const QColor opaque = v.panel.grabFramebuffer().pixelColor(img.width() / 2, img.height() / 2);
  EXPECT_EQ(opaque.red(), 0);
  EXPECT_EQ(opaque.blue(), 0);
  v.graph.RemoveLight(&second);
}

// Files dropped from the desktop onto a panel: the drop list holds them in
// the drag's order, with the drop point, and OnDropFiles fires once. While
// shell drops are switched off, or for anything but local files, the panel
// takes nothing; a resize switches shell drops on again.
// The screen export's road: the view's last picture, top row first, and no
// context left current (a caller drawing elsewhere makes its own again).
TEST(TraverserDisplay, CaptureImageReadsTheViewTopRowFirstAndLeavesNoContextCurrent) {
  Viewer v;
  v.panel.resize(640, 480);
  rTSmartRefPtr<rMaterial> red(new rMaterial("red"));
  red->SetAmbient(1.0f, 0.0f, 0.0f);
  red->SetDiffuse(1.0f, 0.0f, 0.0f);
  rPolyMesh* box = zsapptest::QuadBox(500.0);
  box->SetMaterial(red.Get());
  v.root.GetGeoContainer()->AddSet(box);
  // The eye below the box: the box shows in the upper half of the view.
  v.camera.LookAt(rVector(0.0, -1500.0, 8000.0), rVector(0.0, -1500.0, 0.0), rVector(0.0, 1.0, 0.0));
  const QImage shown = v.Show().convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(shown.size(), QSize(640, 480));
  ASSERT_NE(v.traverser, nullptr);

  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext other;
  ASSERT_TRUE(other.create());
  ASSERT_TRUE(other.makeCurrent(&surface));
  std::unique_ptr<rBitmap> picture(v.traverser->CaptureImage());
  EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->GetWidth(), 640);
  ASSERT_EQ(picture->GetHeight(), 480);
  ASSERT_EQ(picture->GetComponents(), 3);

  int mismatches = 0, redRows = 0, redRowsAbove = 0;
  for (int y = 0; y < 480; ++y) {
    const unsigned char* row = picture->GetRow(y);
    bool redRow = false;
    for (int x = 0; x < 640; ++x) {
      const QColor c = shown.pixelColor(x, y);
      if (row[3 * x] != c.red() || row[3 * x + 1] != c.green() || row[3 * x + 2] != c.blue()) ++mismatches;
      if (row[3 * x] > 80 && row[3 * x + 1] < 30 && row[3 * x + 2] < 30) redRow = true;
    }
    redRows += redRow;
    redRowsAbove += redRow && y < 240;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(redRows, 10);
  EXPECT_EQ(redRowsAbove, redRows);
  EXPECT_FALSE(zsapptest::SaveScreenshot(shown, "traverser_capture_view").isEmpty());
}

TEST(PanelDisplay, ShellDropsFillTheDropListAndFireOnDropFilesOnce) {
  Viewer v;
  v.Show();
  // Nobody listens: the drop is taken all the same and fills the list.
  {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/c.nwm")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&v.panel, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(6, 7), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&v.panel, &dropped);
    EXPECT_TRUE(dropped.isAccepted());
    EXPECT_EQ(v.panel.GetDropList(), QStringList({"/tmp/c.nwm"}));
    EXPECT_EQ(v.panel.GetDropPoint(), QPoint(6, 7));
  }
  int fired = 0;
  QStringList seen;
  v.panel.OnDropFiles = [&] {
    ++fired;
    seen = v.panel.GetDropList();
    return true;
  };
  auto drop = [&](const QList<QUrl>& urls, QPoint at) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&v.panel, &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&v.panel, &dropped);
    return enter.isAccepted() && dropped.isAccepted();
  };
  const QList<QUrl> three = {QUrl::fromLocalFile("/tmp/c.nwm"), QUrl::fromLocalFile("/tmp/a.stl"),
                             QUrl::fromLocalFile("/tmp/b.3ds")};
  EXPECT_TRUE(drop(three, QPoint(30, 40)));
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(seen, QStringList({"/tmp/c.nwm", "/tmp/a.stl", "/tmp/b.3ds"}));
  EXPECT_EQ(v.panel.GetDropPoint(), QPoint(30, 40));

  EXPECT_FALSE(drop({QUrl("http://example.com/c.nwm")}, QPoint(5, 5)));
  v.panel.SetAllowFileDrops(false);
  EXPECT_FALSE(drop(three, QPoint(5, 5)));
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(v.panel.GetDropPoint(), QPoint(30, 40));

  v.panel.resize(420, 300);
  EXPECT_TRUE(QTest::qWaitFor([&] { return v.panel.IsAcceptingFiles(); }, 5000));
  EXPECT_TRUE(drop(three, QPoint(7, 8)));
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(v.panel.GetDropPoint(), QPoint(7, 8));
}

// The last mouse move the panel received, in panel coordinates.
struct MoveWatch : QObject {
  QPoint last{-1, -1};
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseMove) last = static_cast<QMouseEvent*>(e)->position().toPoint();
    return false;
  }
};

TEST(PointerDisplay, AMouseRestingOnThePanelReportsTheStallOnceAtItsPoint) {
  Viewer v;
  v.Show();
  rOpenGLPanel& panel = v.panel;
  EXPECT_EQ(panel.GetMouseStalledTimeOut(), 1000);
  EXPECT_EQ(panel.GetMouseTolerance(), 3);
  const int timeOut = 500;
  panel.SetMouseTimeOut(timeOut);
  std::vector<QPoint> stalls;
  panel.OnMouseStalled = [&](int x, int y) { stalls.emplace_back(x, y); };
  MoveWatch watch;
  panel.installEventFilter(&watch);
  // The real pointer moves (as a user's does), and the panel hears of it.
  // It runs alone (tests/application/CMakeLists.txt), yet a window another
  // test left may cover the panel for a while: the panel is raised and the
  // move made again.
  auto moveTo = [&](QPoint p) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      QTest::mouseMove(&panel, p);
      if (QTest::qWaitFor([&] { return watch.last == p; }, 1000)) return true;
      panel.raise();
      // A pointer already there makes no move: one pixel aside first.
      QCursor::setPos(panel.mapToGlobal(p - QPoint(1, 0)));
    }
    return false;
  };

  // Resting: one stall, at the resting point, and the timer is not armed again.
  ASSERT_TRUE(moveTo(QPoint(120, 90)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !stalls.empty(); }, 10000));
  EXPECT_EQ(stalls.front(), QPoint(120, 90));
  EXPECT_FALSE(panel.IsMouseStallArmed());
  EXPECT_EQ(stalls.size(), 1u);

  // A tremble within the tolerance does not re-arm; a move past it does.
  ASSERT_TRUE(moveTo(QPoint(123, 87)));
  EXPECT_FALSE(panel.IsMouseStallArmed());
  ASSERT_TRUE(moveTo(QPoint(124, 90)));
  EXPECT_TRUE(panel.IsMouseStallArmed() || stalls.size() == 2);  // a loaded machine may be late to look
  ASSERT_TRUE(QTest::qWaitFor([&] { return stalls.size() == 2; }, 10000));
  EXPECT_EQ(stalls.back(), QPoint(124, 90));

  // Moving on: no stall while every move comes well within the time-out.
  stalls.clear();
  QElapsedTimer clock;
  qint64 longestGap = 0;
  for (int i = 0; i < 12; ++i) {
    clock.start();
    ASSERT_TRUE(moveTo(QPoint(40 + 20 * i, 60 + 10 * i)));
    // The pace of the moves: a sixth of the time-out apart.
    (void)QTest::qWaitFor([&] { return clock.elapsed() >= timeOut / 6; }, timeOut);
    longestGap = std::max(longestGap, clock.elapsed());
  }
  if (longestGap < timeOut * 3 / 4) {
    EXPECT_TRUE(stalls.empty()) << "longest gap " << longestGap << " ms";
  }
  // Then at rest: the stall at the last point.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !stalls.empty() && stalls.back() == QPoint(260, 170); }, 10000));
  ASSERT_FALSE(panel.IsMouseStallArmed());

  // A move with a button down does not arm the timer.
  stalls.clear();
  QTest::mousePress(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
  QTest::mouseMove(&panel, QPoint(220, 160));
  EXPECT_EQ(watch.last, QPoint(220, 160));
  EXPECT_FALSE(panel.IsMouseStallArmed());
  QTest::mouseRelease(&panel, Qt::LeftButton, Qt::NoModifier, QPoint(220, 160));

  // Armed, then the pointer leaves the panel: the timer runs out silently.
  // (Time enough to leave before it runs out, however loaded the machine.)
  panel.SetMouseTimeOut(3000);
  ASSERT_TRUE(moveTo(QPoint(300, 200)));
  EXPECT_TRUE(panel.IsMouseStallArmed());
  QCursor::setPos(panel.mapToGlobal(QPoint(panel.width() + 60, panel.height() + 60)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.IsMouseStallArmed(); }, 10000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(stalls.empty());
  panel.removeEventFilter(&watch);
}

struct MainWindowView : ::testing::Test {
  void TearDown() override { rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0); }
  // The window opens a copy: its file dialogs then offer a temporary folder.
  std::string Cell() { return zstest::SampleCopy(tmp, "cell.nwm"); }
  zstest::TempDir tmp;
};

TEST_F(MainWindowView, DrawsTheCellAndADragOrbitsTheCamera) {
  const std::string cell = Cell();
  TFormMain w(nullptr, new rParameterInfo(nullptr, {"Zemostudio", cell.c_str()}, "/nonexistent/Zemostudio"));
  w.resize(1400, 900);
  w.show();
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(w, true, false));
  TCGraphicsFrame* frame = w.GetGraphicsFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->objectName(), "GraphicsFrame1");
  rSimContext* sim = w.GetSimContext();
  ASSERT_NE(sim->Simulation.GetWorld()->GetFirstChild(), nullptr);
  ASSERT_TRUE(frame->IsContextReady());
  EXPECT_EQ(sim->GetDsgTraverser(), frame->GetTraverser());
  EXPECT_EQ(sim->AppData.GetActiveWindowData(), &frame->GetWindowData());
  rOpenGLPanel* panel = frame->GetPanel();
  EXPECT_TRUE(zsapptest::WaitForFrame(panel));
  QImage img = panel->grabFramebuffer();
  EXPECT_FALSE(zsapptest::SaveScreenshot(img, "mainwindow_cell").isEmpty());
  EXPECT_FALSE(zsapptest::Screenshot(&w, "mainwindow_cell_window").isEmpty());
  // Painting the loaded layout leaves the camera where it was: the view
  // still looks at the origin from 15000 (fitting is the user's Fill). The
  // layout (two conveyors of 2000 x 500 at y 0, a table of 800 x 800 at
  // y 1500) lies near the middle; the floor grid shows around it and the
  // conveyors' yellow rails and the green table top are lit in their
  // colours, not black (the background is blue).
  r3dWindowData& wd = frame->GetWindowData();
  EXPECT_NEAR(wd.GetLookAt().x, 0.0, 1e-6);
  EXPECT_NEAR(wd.GetLookAt().y, 0.0, 1e-6);
  EXPECT_NEAR(wd.GetDistance(), 15000.0, 1e-6);
  int grid = 0, lit = 0;
  for (int y = img.height() / 3; y < 2 * img.height() / 3; ++y)
    for (int x = img.width() / 3; x < 2 * img.width() / 3; ++x) {
      const QRgb p = img.pixel(x, y);
      grid += qGray(p) > 100;
      lit += std::max(qRed(p), qGreen(p)) > qBlue(p) + 60;
    }
  EXPECT_GT(grid, 500);
  EXPECT_GT(lit, 500);

  // A drag of 40 pixels to the right turns the camera by 20 degrees.
  const double h0 = wd.GetHorizontalAngle();
  const double v0 = wd.GetVerticalAngle();
  const QPoint start(panel->width() / 2, panel->height() / 2);
  QTest::mousePress(panel, Qt::LeftButton, {}, start);
  for (int dx = 10; dx <= 40; dx += 10) QTest::mouseMove(panel, start + QPoint(dx, 0), 20);
  QTest::mouseRelease(panel, Qt::LeftButton, {}, start + QPoint(40, 0), 20);
  EXPECT_TRUE(zsapptest::WaitForFrame(panel));
  double turned = std::remainder(wd.GetHorizontalAngle() - h0, 360.0);
  EXPECT_NEAR(std::fabs(turned), 20.0, 1e-6) << turned;
  EXPECT_NEAR(wd.GetVerticalAngle(), v0, 1e-9);
  EXPECT_TRUE(zsapptest::WaitForFrame(panel));
  EXPECT_FALSE(zsapptest::SaveScreenshot(panel->grabFramebuffer(), "mainwindow_cell_orbited").isEmpty());
}

TEST_F(MainWindowView, BackgroundFromTheEnvironmentKeysSpaceEscapeAndAWheelThatDoesNothing) {
  rEnvironment* env = rEnvironment::GetGlobal();
  rEnvironment::SetValue(env, "World.Background.Color", rStoreVector(rVector(0.2, 0.6, 0.4)), rEnvironment::Persisted);
  rEnvironment::SetValue(env, "World.Texture.Enabled", rStoreInt(0), rEnvironment::Persisted);
  env->SetEntry("World.Transparancy.Enabled", nullptr, 0);
  const std::string cell = Cell();
  TFormMain w(nullptr, new rParameterInfo(nullptr, {"Zemostudio", cell.c_str()}, "/nonexistent/Zemostudio"));
  w.resize(1400, 900);
  w.show();
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(w, true));
  TCGraphicsFrame* frame = w.GetGraphicsFrame();
  ASSERT_TRUE(frame->IsContextReady());
  rOpenGLTraverser* t = frame->GetTraverser();
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->GetTextureOption());
  EXPECT_TRUE(t->GetTransparencyOption());
  EXPECT_EQ(rEnvironment::GetValue<rStoreInt>(env, "World.Transparancy.Enabled").value, 1);
  rOpenGLPanel* panel = frame->GetPanel();
  EXPECT_TRUE(zsapptest::WaitForFrame(panel));
  QImage img = panel->grabFramebuffer();
  EXPECT_FALSE(zsapptest::Screenshot(&w, "mainwindow_background_window").isEmpty());
  EXPECT_FALSE(zsapptest::SaveScreenshot(img, "mainwindow_background").isEmpty());
  // The sky above the floor, at the top of the view.
  const QColor sky = img.pixelColor(img.width() / 2, 3);
  EXPECT_NEAR(sky.red(), 51, 2) << sky.name().toStdString();
  EXPECT_NEAR(sky.green(), 153, 2);
  EXPECT_NEAR(sky.blue(), 102, 2);

  // Space starts the orbit tool (no navigation mode ran yet), Escape ends it.
  rCommandManager& m = w.GetSimContext()->GetCommandManager()->GetManager();
  // (Keys go to the panel directly: without a window manager the window
  // never becomes active.)
  const int before = m.GetNonToolType();
  QTest::keyClick(panel, Qt::Key_Space);
  ASSERT_EQ(m.GetStackDepth(), 1);
  EXPECT_EQ(m.GetStackCommand(0), m.ResolveCommand("simOrbit"));
  QTest::keyClick(panel, Qt::Key_Escape);
  EXPECT_EQ(m.GetStackDepth(), 0);
  EXPECT_EQ(m.GetNonToolType(), before);

  // The wheel makes no view input: turned either way over the view, it
  // leaves the camera and the picture as they were.
  r3dWindowData& wd = frame->GetWindowData();
  const double d0 = wd.GetDistance();
  const rVector eye0 = wd.GetEye();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  const QImage still = panel->grabFramebuffer();
  const QPoint c(panel->width() / 2, panel->height() / 2);
  for (const int delta : {120, -120, 360}) {
    QWheelEvent wheel(c, panel->mapToGlobal(c), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(panel, &wheel);
  }
  EXPECT_EQ(wd.GetDistance(), d0);
  EXPECT_EQ((wd.GetEye() - eye0).Length(), 0.0);
  EXPECT_EQ(m.GetStackDepth(), 0) << "the wheel started a command";
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  const QImage wheeled = panel->grabFramebuffer();
  EXPECT_FALSE(zsapptest::SaveScreenshot(wheeled, "mainwindow_wheel_turned").isEmpty());
  EXPECT_TRUE(wheeled == still) << "the picture changed under the wheel";
  // The program zooms with a drag: Shift and the left button held, 20
  // pixels down take the camera 1.01^20 as far.
  QTest::mousePress(panel, Qt::LeftButton, Qt::ShiftModifier, c);
  for (int dy = 5; dy <= 20; dy += 5) QTest::mouseMove(panel, c + QPoint(0, dy), 20);
  QTest::mouseRelease(panel, Qt::LeftButton, Qt::ShiftModifier, c + QPoint(0, 20), 20);
  EXPECT_NEAR(wd.GetDistance(), d0 * std::pow(1.01, 20), 1e-6 * d0);

  env->SetEntry("World.Background.Color", nullptr, 0);
  env->SetEntry("World.Texture.Enabled", nullptr, 0);
  env->SetEntry("World.Transparancy.Enabled", nullptr, 0);
}


// A panel error before the context is ready shows the panel's error box,
// its caption naming the error, with an information icon.
TEST(PanelErrorDisplay, AnErrorBeforeTheContextIsReadyShowsTheErrorBox) {
  rEnvironment::SetValue(rEnvironment::GetGlobal(), "Render.Platform.Choose.Mode", rStoreString("xyz"), 0);
  TCGraphicsFrame frame;
  rEnvironment::GetGlobal()->SetEntry("Render.Platform.Choose.Mode", nullptr, 0);
  rOpenGLPanel* panel = frame.GetPanel();
  ASSERT_NE(panel, nullptr);
  const QString error = "Unknown token 'xyz' assigned for Render.Platform.Choose.Mode";
  ASSERT_EQ(panel->GetErrorText(), error);
  ASSERT_TRUE(panel->OnError);
  panel->OnError();
  auto* box = frame.findChild<QMessageBox*>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), "OpenGL Context Error in : " + error);
  EXPECT_EQ(box->icon(), QMessageBox::Information);
  EXPECT_TRUE(box->text().contains("Unable to initialize OpenGL context.")) << box->text().toStdString();
  box->close();
}

}  // namespace
