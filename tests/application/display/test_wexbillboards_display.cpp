// The program billboards in the main window on the sample robot cell, on a
// real display: every executor's square shows in the 3D view, the bound
// one in the active picture, and a click on another square binds that one.
// Screenshots: "wexbillboards-1-shown", "wexbillboards-2-clicked".
#include <QImage>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "mainwindow/unitmain.h"
#include "ropenglpanel.h"
#include "scene/rlayer.h"
#include "scene/rlayercontrol.h"
#include "simcontext/rsimcontext.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "teach/rwexbillboards.h"
#include "testsupport.h"
#include "view3d/rcgraphicsframe.h"

namespace {

constexpr QRgb kBillboardNormal = qRgb(230, 20, 230);
constexpr QRgb kBillboardActive = qRgb(20, 220, 230);

QImage SolidBillboardPicture(QRgb colour) {
  QImage image(24, 24, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

// The box around the pixels near colour; empty when none shows.
QRect BillboardPixels(const QImage& image, QRgb colour) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) +
              std::abs(qBlue(p) - qBlue(colour)) <
          30)
        box |= QRect(x, y, 1, 1);
    }
  return box;
}

class WexBillboardsDisplay : public zsapptest::SampleWindowTest {
protected:
  void TearDown() override {
    billboards.reset();
    // The layer lives in the class-wide register: leave it as it was made.
    if (rLayer* layer = rLayerControl::FindLayer("ProgramBillboards")) layer->SetVisibility(false);
    SampleWindowTest::TearDown();
  }
  rOpenGLPanel* Panel() { return window->GetGraphicsFrame()->GetPanel(); }
  QImage Frame() {
    window->RequestRender(false);
    EXPECT_TRUE(zsapptest::WaitForFrame(Panel()));
    return Panel()->grabFramebuffer();
  }
  rWexExecutor* Executor(const char* component) {
    for (rSimNode* c = window->GetSimContext()->Simulation.GetWorld()->GetFirstChild(); c; c = c->GetNextSibling())
      if (std::string(c->GetName(nullptr)) == component)
        return dynamic_cast<rWexExecutor*>(c->FindFunctionality("Program"));
    return nullptr;
  }
  std::unique_ptr<rWexBillboards> billboards;
};

}  // namespace

TEST_F(WexBillboardsDisplay, EveryProgramShowsASquareAndAClickBindsIt) {
  ASSERT_NO_FATAL_FAILURE(Open("robotcell.nwm", nullptr));
  rCommandManager& manager = window->GetCommandManager()->GetManager();
  rWexExecutor* robot1 = Executor("Robot1");
  ASSERT_NE(robot1, nullptr);
  billboards = std::make_unique<rWexBillboards>(&manager, SolidBillboardPicture(kBillboardNormal),
                                                SolidBillboardPicture(kBillboardActive));
  rWexExecutor* bound = robot1;
  billboards->SetBindHandler([&](rWexExecutor* e) {
    billboards->SetActive(bound, false);
    bound = e;
    billboards->SetActive(bound, true);
  });
  // Made invisible; the window's owner turns the layer on to show them.
  ASSERT_FALSE(billboards->GetLayer()->GetVisibility());
  billboards->Show(window->GetSimContext()->Simulation.GetWorld(), robot1);
  EXPECT_TRUE(BillboardPixels(Frame(), kBillboardActive).isEmpty());
  billboards->GetLayer()->SetVisibility(true);

  const QImage shown = Frame();
  const QRect active = BillboardPixels(shown, kBillboardActive);
  const QRect normal = BillboardPixels(shown, kBillboardNormal);
  EXPECT_FALSE(active.isEmpty());
  ASSERT_FALSE(normal.isEmpty());
  zsapptest::Screenshot(window.get(), "wexbillboards-1-shown");

  // A click on a normal square binds its executor, which turns active.
  // The normal squares' box may span several: find the top left corner of
  // one and click its middle (a square is hit within the circle inside it).
  QPoint at;
  for (int y = normal.top(); y <= normal.bottom() && at.isNull(); ++y)
    for (int x = normal.left(); x <= normal.right() && at.isNull(); ++x)
      if (BillboardPixels(shown.copy(x, y, 16, 16), kBillboardNormal).size() == QSize(16, 16)) at = QPoint(x, y);
  ASSERT_FALSE(at.isNull());
  at += QPoint(10, 10);
  const qreal ratio = Panel()->devicePixelRatioF();
  const QPoint logical(int(at.x() / ratio), int(at.y() / ratio));
  zsapptest::Hover(Panel(), logical);
  QTest::mouseClick(Panel(), Qt::LeftButton, Qt::NoModifier, logical);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bound != robot1; }, 5000));
  ASSERT_NE(bound, nullptr);
  const QImage clicked = Frame();
  const QRgb under = clicked.pixel(at);
  EXPECT_LT(std::abs(qRed(under) - qRed(kBillboardActive)) + std::abs(qBlue(under) - qBlue(kBillboardActive)), 30);
  zsapptest::Screenshot(window.get(), "wexbillboards-2-clicked");
}
