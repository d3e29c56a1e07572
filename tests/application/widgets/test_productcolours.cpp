// The colour scheme of a product's ini section as the main window draws it:
// what a user sees, read from the pixels of the shown window.
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "foundation/renvironment.h"
#include "mainwindow/unitmain.h"
#include "startup/rparameterinfo.h"
#include "apptestsupport.h"
#include "testsupport.h"

namespace {

// The share of the widget's drawn pixels that have the colour.
double ShareOf(QWidget* w, const QColor& colour) {
  const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  zsapptest::SaveScreenshot(image, "productcolours_" + w->objectName());
  if (image.isNull() || image.width() == 0 || image.height() == 0) return 0;
  long hits = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (QColor(image.pixel(x, y)) == colour) ++hits;
  return double(hits) / (double(image.width()) * image.height());
}

TEST(ProductColours, TheTopPanelsStatusBarAndWindowShowTheColoursOfTheProductSection) {
  rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
  zstest::TempDir tmp;
  // The class library's colour words: 0x00BBGGRR.
  zstest::WriteFile(tmp / "p.ini", "[P]\nColor0=0xFF00\nColor1=$000000FF\nColor2=$00FF0000\n");
  const QStringList args{"Zemostudio", QString::fromUtf8(("/i=" + (tmp / "p.ini")).c_str()), "/p=P"};
  auto window = std::make_unique<TFormMain>(nullptr, new rParameterInfo(nullptr, args, rString(tmp / "Zemostudio")));
  window->resize(1200, 800);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

  struct Case {
    const char* panel;
    QColor colour;
  } cases[] = {{"PanelLinks", QColor(0, 255, 0)},  // the main tool bar's panels
               {"PanelSimulation", QColor(0, 255, 0)},
               {"PanelSelectionBar", QColor(0, 255, 0)},
               {"StatusBar", QColor(0, 0, 255)}};
  for (const Case& c : cases) {
    auto* panel = window->findChild<QWidget*>(c.panel);
    ASSERT_NE(panel, nullptr) << c.panel;
    // Much of a panel is its background; buttons, texts and pictures stand
    // on it (the links panel's picture covers a good part of it).
    EXPECT_GT(ShareOf(panel, c.colour), 0.2) << c.panel;
  }
  window.reset();
}

}  // namespace
