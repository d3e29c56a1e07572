// The snapshot icons of saved layouts and components, drawn by the real
// OpenGL renderer away from the window: the sample cell saved from the
// program carries a 128 x 128 "layout_icon.tga" that shows its components on
// the grey background, a component saved alone its own "component_icon.tga",
// and the view goes on drawing afterwards with its handles.
// Screenshots: "snapshot-layout-icon" and "snapshot-component-icon" (both
// scaled up to 256 x 256).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "mainwindow/unitmain.h"
#include "notes/rtgapicture.h"
#include "ropenglpanel.h"
#include "rt/rtcmdevent.h"
#include "service/rcommandmanager.h"
#include "service/rhandlecontroller.h"
#include "simcontext/rsimcontext.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "view3d/rcgraphicsframe.h"

namespace {

// The icon entry of the package at path, decoded; null when missing.
QImage IconOfPackage(const std::string& path, const char* entry) {
  rUri u = rUri::FromLocalPath(path.c_str());
  u.SetFragment(entry);
  std::unique_ptr<rStream> in(u.Open(rUri::Binary));
  if (!in || !in->Assert()) return QImage();
  const std::string bytes = in->ReadAll().Str();
  return rDecodeTga(QByteArray(bytes.data(), int(bytes.size())));
}

// The share of pixels that are not the icon's grey background (192, 192,
// 192), the number of colours, and the width of the columns those pixels
// span.
double SnapshotCoverage(const QImage& image, int* colours, int* span = nullptr) {
  QSet<QRgb> seen;
  int other = 0, left = image.width(), right = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y) & 0xFFFFFF;
      seen.insert(p);
      if (std::abs(qRed(p) - 192) > 3 || std::abs(qGreen(p) - 192) > 3 || std::abs(qBlue(p) - 192) > 3) {
        ++other;
        left = std::min(left, x), right = std::max(right, x);
      }
    }
  *colours = int(seen.size());
  if (span) *span = right - left + 1;
  return double(other) / double(image.width() * image.height());
}

class SnapshotDisplay : public zsapptest::SampleWindowTest {
protected:
  rCommandManager& Manager() { return window->GetCommandManager()->GetManager(); }
};

TEST_F(SnapshotDisplay, SavedLayoutsAndComponentsCarryAPictureOfWhatTheyHold) {
  ASSERT_NO_FATAL_FAILURE(Open("cell.nwm", nullptr));
  TCGraphicsFrame* frame = window->GetGraphicsFrame();
  ASSERT_NE(frame->GetPanel(), nullptr);
  ASSERT_TRUE(zsapptest::WaitForFrame(frame->GetPanel()));

  const std::string layout = tmp / "cell copy.nwm";
  ASSERT_TRUE(Manager().Execute("simSaveLayout", 0,
                                new rTEventParam2<const rUri&, bool>(rUri::FromLocalPath(layout.c_str()), false)));
  const QImage icon = IconOfPackage(layout, "layout_icon.tga");
  ASSERT_FALSE(icon.isNull()) << "no layout icon";
  EXPECT_EQ(icon.size(), QSize(128, 128));
  zsapptest::SaveScreenshot(icon.scaled(256, 256), "snapshot-layout-icon");
  int colours = 0, span = 0;
  const double covered = SnapshotCoverage(icon, &colours, &span);
  EXPECT_GT(covered, 0.05) << "the icon shows little but the background";
  EXPECT_LT(covered, 0.95) << "the icon shows no background";
  EXPECT_GT(colours, 10);
  EXPECT_GT(span, 128 * 7 / 10) << "the components do not fill the icon";
  // The corners are the grey background.
  EXPECT_EQ(icon.pixel(0, 0) & 0xFFFFFF, qRgb(192, 192, 192) & 0xFFFFFF);

  // The first component alone.
  auto* component = dynamic_cast<rSimResource*>(window->GetSimContext()->Simulation.GetWorld()->GetFirstChild());
  ASSERT_NE(component, nullptr);
  const std::string part = tmp / "part.nwm";
  ASSERT_TRUE(Manager().Execute("simSaveComponent", 0,
                                new rTEventParam3<const rUri&, rSimResource*, bool>(rUri::FromLocalPath(part.c_str()),
                                                                                    component, false)));
  const QImage own = IconOfPackage(part, "component_icon.tga");
  ASSERT_FALSE(own.isNull()) << "no component icon";
  EXPECT_EQ(own.size(), QSize(128, 128));
  zsapptest::SaveScreenshot(own.scaled(256, 256), "snapshot-component-icon");
  EXPECT_GT(SnapshotCoverage(own, &colours), 0.05);
  EXPECT_NE(own, icon);

  // The window draws on, with its handles.
  EXPECT_TRUE(Manager().GetHandleController()->GetHandleVisibility());
  EXPECT_TRUE(zsapptest::WaitForFrame(frame->GetPanel()));
}

}  // namespace
