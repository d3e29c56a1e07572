// The handles of the drag utilities drawn by the OpenGL traverser in a real
// view: the translate arrows in red (x) and green (y) from the object's
// origin, the rotate rings round it, and nothing left once the run ends.
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "glviewer.h"
#include "ropenglpanel.h"
#include "ropengltraverser.h"
#include "scene/rdsgcamera.h"
#include "scene/rdsggraph.h"
#include "scene/rdsglight.h"
#include "scene/rdsgnode.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"

namespace {

// A view from 8000 units above the origin, screen up +Y; the utilities size
// their handles for a window record of the same camera (0.15 * 8000 units).
struct HandleView : ::testing::Test, zsapptest::TestViewer {
  rApplicationData app;
  rCommandManager manager;
  r3dWindowData windowData;

  HandleView() {
    windowData.SetViewport(0, 0, 400, 300);
    windowData.SetAngles(0.0, -90.0, false);
    windowData.SetDistance(8000.0);
    manager.GetSelectionPool()->Register(&app);
    app.SetDisplayRoot(&graph);
    app.SetActiveWindowData(&windowData);
  }
  ~HandleView() override {
    manager.Abort();
    manager.GetSelectionPool()->UnRegister(&app);
  }
  QImage Show() { return TestViewer::Show().convertToFormat(QImage::Format_RGB32); }
  static int Count(const QImage& img, const QRect& r, const std::function<bool(QRgb)>& want) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (img.valid(x, y) && want(img.pixel(x, y))) ++n;
    return n;
  }
  // The handles' colours (members: other display tests name their own).
  static bool Red(QRgb px) { return qRed(px) > 180 && qGreen(px) < 80 && qBlue(px) < 80; }
  static bool Green(QRgb px) { return qGreen(px) > 150 && qRed(px) < 80 && qBlue(px) < 80; }
  static bool Blue(QRgb px) { return qBlue(px) > 180 && qRed(px) < 80 && qGreen(px) < 80; }
};

}  // namespace

TEST_F(HandleView, TranslateArrowsShowInTheirColoursAndGoWithTheRun) {
  rTranslateCommand translate;
  ASSERT_TRUE(manager.Execute(&translate));
  ASSERT_NE(translate.GetHandleElement(), nullptr);
  QImage img = Show();
  // Half way along each arrow (0.5 * 1200 units).
  const QPoint x = Pixel(rVector(600.0, 0.0, 0.0));
  const QPoint y = Pixel(rVector(0.0, 600.0, 0.0));
  EXPECT_GT(Count(img, QRect(x - QPoint(3, 3), QSize(7, 7)), Red), 0);
  EXPECT_GT(Count(img, QRect(y - QPoint(3, 3), QSize(7, 7)), Green), 0);
  EXPECT_EQ(Count(img, QRect(Pixel(rVector(-600.0, 0.0, 0.0)) - QPoint(3, 3), QSize(7, 7)), Red), 0);
  manager.Abort(true);
  img = Show();
  EXPECT_EQ(Count(img, img.rect(), [](QRgb px) { return Red(px) || Green(px); }), 0);
}

TEST_F(HandleView, RotateRingShowsRoundTheOrigin) {
  rRotateCommand rotate;
  ASSERT_TRUE(manager.Execute(&rotate));
  const QImage img = Show();
  // The z ring lies in the view plane: radius 0.8 * 1200 units.
  for (double degrees : {30.0, 150.0, 250.0}) {
    const double a = degrees * 3.14159265358979323846 / 180.0;
    const QPoint p = Pixel(rVector(960.0 * std::cos(a), 960.0 * std::sin(a), 0.0));
    EXPECT_GT(Count(img, QRect(p - QPoint(3, 3), QSize(7, 7)), Blue), 0) << degrees;
  }
}
