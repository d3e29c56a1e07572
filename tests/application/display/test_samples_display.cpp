// Each sample of samples/ opened in the program on a real display: the view,
// fitted onto its geometry (View > Fill), shows it in its own colours against
// the background and the floor, and still does after a few simulated seconds
// of running from the tool bar.
// Screenshots: "sample-<name>-1-opened", "sample-<name>-2-running".
#include <QApplication>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <gtest/gtest.h>
#include <string>

#include "apptestsupport.h"
#include "foundation/renvironment.h"
#include "view3d/rcgraphicsframe.h"
#include "ropenglpanel.h"
#include "startup/rqthooks.h"
#include "simcontext/rsimcontext.h"
#include "scene/rdsgtraverser.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "mainwindow/unitmain.h"

namespace {

struct Sample {
  const char* file;  // below samples/
  const char* name;  // of the screenshots
};
void PrintTo(const Sample& s, std::ostream* os) { *os << s.file; }

// The share of the picture's pixels that show a component: neither near the
// background colour nor a shade of grey (the floor, its grid and shadows).
double ComponentShare(const QImage& img, const float* background) {
  const int br = int(background[0] * 255), bg = int(background[1] * 255), bb = int(background[2] * 255);
  long shown = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      const int r = qRed(p), g = qGreen(p), b = qBlue(p);
      const int fromBackground = std::abs(r - br) + std::abs(g - bg) + std::abs(b - bb);
      const int saturation = std::max({r, g, b}) - std::min({r, g, b});
      shown += fromBackground > 90 && saturation > 50;
    }
  return double(shown) / (double(img.width()) * img.height());
}

class SampleDisplay : public ::testing::TestWithParam<Sample> {
protected:
  void TearDown() override { rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0); }
};

TEST_P(SampleDisplay, OpensFittedInItsColoursAndRuns) {
  const Sample& sample = GetParam();
  zstest::TempDir tmp;
  InstallQtHooks();
  {
    std::unique_ptr<TFormMain> window = zsapptest::MakeMainWindow(
        tmp, "ShowClock=1\nShowLoop=1\n", {QString::fromStdString(zstest::SampleCopy(tmp, sample.file))});
    TFormMain& w = *window;
    w.resize(1400, 900);
    w.showMaximized();
    ASSERT_TRUE(zsapptest::WaitUntilDrawn(w, true));
    rSimContext* sim = w.GetSimContext();
    TCGraphicsFrame* frame = w.GetGraphicsFrame();
    rOpenGLPanel* panel = frame->GetPanel();
    const float* background = sim->GetDsgTraverser()->GetBackgroundColor();

    // Fitted onto the geometry as a user does with View > Fill: the
    // components show in their colours (at least half a percent of the view).
    double share = 0.0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          if (!zsapptest::WaitForFrame(panel)) return false;
          share = ComponentShare(panel->grabFramebuffer(), background);
          return share > 0.005;
        },
        10000))
        << share;
    EXPECT_FALSE(zsapptest::Screenshot(&w, QString("sample-%1-1-opened").arg(sample.name)).isEmpty());

    ASSERT_NO_FATAL_FAILURE(zsapptest::ClickChild(&w, "imgPlayUp"));
    ASSERT_TRUE(sim->GetRunning());
    rSimEngine* engine = sim->Simulation.GetEngine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->GetTime() >= 4.0; }, 60000)) << engine->GetTime();
    ASSERT_NO_FATAL_FAILURE(zsapptest::ClickChild(&w, "imgPlayDown"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->GetRunning(); }, 10000));
    EXPECT_TRUE(zsapptest::WaitForFrame(panel));
    share = ComponentShare(panel->grabFramebuffer(), background);
    EXPECT_GT(share, 0.005);
    EXPECT_FALSE(zsapptest::Screenshot(&w, QString("sample-%1-2-running").arg(sample.name)).isEmpty());
  }
  RemoveQtHooks();
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleDisplay,
                         ::testing::Values(Sample{"cell.nwm", "cell"}, Sample{"arm.rsc", "arm"},
                                           Sample{"flowline.rsc", "flowline"}, Sample{"routedline.rsc", "routedline"},
                                           Sample{"robot6.rsc", "robot6"}, Sample{"container/gripper.rsc", "gripper"},
                                           Sample{"robotcell.nwm", "robotcell"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
