// Pictures drawn away from the window on a real display: the OpenGL
// renderer's offscreen target draws what the view draws, refuses sizes it
// cannot hold and leaves the caller's context current; in the main window
// "simSaveBitmap" writes the sample cell at 4000 x 1000 and "simSaveScreen"
// the view at its width cut to a multiple of 8.
// Screenshots: "imageexport-wide" (the 4000 x 1000 picture at a quarter of
// its size) and "imageexport-screen".
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QImageReader>
#include <QOpenGLContext>
#include <QSet>
#include <QTest>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "filedialogstubs.h"
#include "boxmesh.h"
#include "commands/rcommander.h"
#include "foundation/ruri.h"
#include "glviewer.h"
#include "mainwindow/unitmain.h"
#include "ropenglpanel.h"
#include "ropenglrenderer.h"
#include "ropengltraverser.h"
#include "rt/rtcmdevent.h"
#include "rt/rtcommand.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rbitmap.h"
#include "scene/rfont.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rrenderer.h"
#include "service/rbitmapreader.h"
#include "service/rcommandmanager.h"
#include "view3d/rcgraphicsframe.h"

namespace {

QImage ImageOfBitmap(const rBitmap& b) {
  QImage image(b.GetWidth(), b.GetHeight(), QImage::Format_RGB888);
  for (int y = 0; y < b.GetHeight(); ++y) std::memcpy(image.scanLine(y), b.GetRow(y), std::size_t(b.GetRowSize()));
  return image;
}

// Whether the picture holds more than n different colours (a blank one
// holds one); the search stops at the (n + 1)th.
bool MoreColoursThan(const QImage& image, int n) {
  QSet<QRgb> colours;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); y += 2)
    for (int x = 0; x < rgb.width(); x += 2) {
      colours.insert(rgb.pixel(x, y));
      if (int(colours.size()) > n) return true;
    }
  return false;
}

TEST(OffscreenDisplay, TargetDrawsWhatTheViewDraws) {
  zsapptest::TestViewer v;
  rTSmartRefPtr<rMaterial> red(new rMaterial("red"));
  red->SetAmbient(1.0f, 0.0f, 0.0f);
  red->SetDiffuse(1.0f, 0.0f, 0.0f);
  rPolyMesh* box = zsapptest::QuadBox(1500.0);
  box->SetMaterial(red.Get());
  v.root.GetGeoContainer()->AddSet(box);
  // Off centre (lower left), so that flipped rows or columns would show.
  v.camera.LookAt(rVector(1200.0, 900.0, 8000.0), rVector(1200.0, 900.0, 0.0), rVector(0.0, 1.0, 0.0));
  const QImage onScreen = v.Show().convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(onScreen.size(), QSize(400, 300));

  rRenderer* renderer = rRenderer::First();
  ASSERT_NE(renderer, nullptr) << "the first panel's context registers the renderer";
  ASSERT_EQ(renderer, rOpenGLPanel::GetRenderer());
  // What was current before comes back after every step.
  v.panel.makeCurrent();
  QOpenGLContext* before = QOpenGLContext::currentContext();
  std::unique_ptr<rOffscreenTarget> target(renderer->CreateOffscreenTarget(400, 300));
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(QOpenGLContext::currentContext(), before);
  std::unique_ptr<rDsgTraverser> t(target->CreateTraverser());
  t->SetBackgroundColor(0.2f, 0.3f, 0.4f);
  v.camera.SetAspect(400.0 / 300.0);
  ASSERT_TRUE(t->RenderBegin(&v.graph, &v.camera, nullptr));
  EXPECT_EQ(QOpenGLContext::currentContext(), before);
  std::unique_ptr<rBitmap> picture(target->GetBitmap());
  EXPECT_EQ(QOpenGLContext::currentContext(), before);
  t.reset();
  target.reset();
  EXPECT_EQ(QOpenGLContext::currentContext(), before);
  v.panel.doneCurrent();
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->GetComponents(), 3);
  const QImage offscreen = ImageOfBitmap(*picture);
  zsapptest::SaveScreenshot(offscreen, "imageexport-offscreen-box");
  // Same graph, camera and size: the same picture, rows top down.
  int differing = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x)
      if (offscreen.pixel(x, y) != onScreen.pixel(x, y)) ++differing;
  EXPECT_LT(differing, 400 * 300 / 100) << "offscreen and on-screen pictures differ";
  EXPECT_EQ(offscreen.pixel(100, 250), qRgb(255, 0, 0)) << "the box shows at the lower left";
  EXPECT_EQ(offscreen.pixel(300, 50), qRgb(51, 76, 102)) << "the upper right is background";
  EXPECT_EQ(offscreen.pixel(2, 2), qRgb(51, 76, 102)) << "the traverser's background colour";
}

TEST(OffscreenDisplay, SizesBeyondTheLimitsAreRefused) {
  zsapptest::TestViewer v;
  v.Show();
  rRenderer* renderer = rRenderer::First();
  ASSERT_NE(renderer, nullptr);
  for (const QSize s : {QSize(0, 10), QSize(10, 0), QSize(-4, 10), QSize(1 << 20, 16), QSize(16, 1 << 20)}) {
    std::unique_ptr<rOffscreenTarget> target(renderer->CreateOffscreenTarget(s.width(), s.height()));
    EXPECT_EQ(target, nullptr) << s.width() << "x" << s.height();
  }
  std::unique_ptr<rOffscreenTarget> odd(renderer->CreateOffscreenTarget(33, 7));
  ASSERT_NE(odd, nullptr);
  std::unique_ptr<rBitmap> b(odd->GetBitmap());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetWidth(), 33);
  EXPECT_EQ(b->GetHeight(), 7);
}

TEST(OffscreenDisplay, GlyphListsGoWithTheTraverser) {
  // The target's context shares the views' objects: what a snapshot's
  // traverser made must not pile up in the views at every save.
  zsapptest::TestViewer v;
  v.Show();
  std::unique_ptr<rOffscreenTarget> target(rRenderer::First()->CreateOffscreenTarget(64, 64));
  ASSERT_NE(target, nullptr);
  auto* t = dynamic_cast<rOpenGLTraverser*>(target->CreateTraverser());
  ASSERT_NE(t, nullptr);
  rTSmartRefPtr<rFont2D> font(new rFont2D("Arial", 16, true));
  ASSERT_TRUE(t->GetOwner()->MakeCurrent());
  const unsigned base = t->FindFont2D(font.Get());
  t->GetOwner()->DoneCurrent();
  ASSERT_NE(base, 0u);
  v.panel.makeCurrent();
  EXPECT_TRUE(glIsList(base)) << "the lists are shared with the view";
  v.panel.doneCurrent();
  delete t;
  v.panel.makeCurrent();
  EXPECT_FALSE(glIsList(base));
  v.panel.doneCurrent();
}


// The mean brightness of each row, scaled to rows of the same count.
std::vector<double> RowProfile(const QImage& image, int rows) {
  const QImage scaled = image.convertToFormat(QImage::Format_RGB32).scaled(64, rows);
  std::vector<double> profile(std::size_t(rows), 0.0);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < 64; ++x) profile[std::size_t(y)] += qGray(scaled.pixel(x, y)) / 64.0;
  return profile;
}

double ProfileDistance(const std::vector<double>& a, const std::vector<double>& b, bool flipped) {
  double d = 0;
  for (std::size_t i = 0; i < a.size(); ++i) d += std::abs(a[i] - b[flipped ? b.size() - 1 - i : i]);
  return d;
}

class ImageExportDisplay : public zsapptest::SampleWindowTest {
protected:
  rCommandManager& Manager() { return window->GetCommandManager()->GetManager(); }
};

TEST_F(ImageExportDisplay, BitmapAndScreenOfTheSampleCell) {
  ASSERT_NO_FATAL_FAILURE(Open("cell.nwm", nullptr));
  TCGraphicsFrame* frame = window->GetGraphicsFrame();
  ASSERT_NE(frame->GetPanel(), nullptr);
  ASSERT_TRUE(zsapptest::WaitForFrame(frame->GetPanel()));
  const std::string wide = tmp / "wide";
  const rUri wideUri = rUri::FromLocalPath(wide.c_str());
  ASSERT_TRUE(Manager().Execute("simSaveBitmap", 0,
                                new rTEventParam4<const rUri&, rBitmapReader*, int, int>(
                                    wideUri, rBitmapReader::FindWriter("rpngreader"), 4000, 1000)));
  QImage picture(QString::fromStdString(wide + ".png"));
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(4000, 1000));
  EXPECT_TRUE(MoreColoursThan(picture, 20)) << "the picture is blank";
  zsapptest::SaveScreenshot(picture.scaled(1000, 250, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                            "imageexport-wide");

  const std::string screen = tmp / "screen.bmp";
  ASSERT_TRUE(
      Manager().Execute("simSaveScreen", 0,
                        new rTEventParam2<const rUri&, rBitmapReader*>(rUri::FromLocalPath(screen.c_str()), nullptr)));
  QImage shot(QString::fromStdString(screen));
  ASSERT_FALSE(shot.isNull());
  const qreal ratio = frame->GetPanel()->devicePixelRatioF();
  const int width = int(frame->GetPanel()->width() * ratio + 0.5);
  EXPECT_EQ(shot.width(), width - width % 8);
  EXPECT_EQ(shot.height(), int(frame->GetPanel()->height() * ratio + 0.5));
  EXPECT_TRUE(MoreColoursThan(shot, 20)) << "the picture is blank";
  zsapptest::SaveScreenshot(shot, "imageexport-screen");
  // The view goes on drawing.
  EXPECT_TRUE(zsapptest::WaitForFrame(frame->GetPanel()));
}


// File > Export > Screen Bitmap in every format the program writes: each
// picture, read back by Qt's readers (which honour a Targa file's origin),
// stands the way the view does, not upside down.
TEST_F(ImageExportDisplay, ScreenBitmapsOfEveryFormatStandTheWayTheViewDoes) {
  ASSERT_NO_FATAL_FAILURE(Open("cell.nwm", nullptr));
  ASSERT_TRUE(QImageReader::supportedImageFormats().contains("tga"))
      << "Qt reads no Targa here: the package qt6-image-formats-plugins is missing (scripts/deps)";
  TCGraphicsFrame* frame = window->GetGraphicsFrame();
  ASSERT_TRUE(zsapptest::WaitForFrame(frame->GetPanel()));
  const std::vector<double> view = RowProfile(frame->GetPanel()->grabFramebuffer(), 32);
  ASSERT_GT(ProfileDistance(view, view, true), 32.0) << "the view looks the same upside down: no test";
  zsapptest::FileAndFilterAnswer answer;
  window->GetCommandManager()->RegisterCommand("dlgGenericFileSave", &answer);
  auto* item = window->findChild<QAction*>("miSaveScreen");
  ASSERT_NE(item, nullptr);
  for (const char* extension : {"tga", "bmp", "png", "jpg"}) {
    SCOPED_TRACE(extension);
    answer.file = tmp / (std::string("screen.") + extension);
    answer.entry.clear();
    const QStringList parts = QString::fromUtf8(rBitmapReader::GetAllWriterFilters(nullptr).c_str()).split('|');
    for (int i = 0; i + 1 < parts.size(); i += 2)
      if (parts[i + 1].contains(QString("*.") + extension)) answer.entry = (parts[i] + "|" + parts[i + 1]).toStdString();
    ASSERT_FALSE(answer.entry.empty());
    item->trigger();
    QImageReader reader(QString::fromStdString(answer.file), extension);
    const QImage picture = reader.read();
    ASSERT_FALSE(picture.isNull()) << reader.errorString().toStdString();
    const std::vector<double> written = RowProfile(picture, 32);
    EXPECT_LT(ProfileDistance(view, written, false), ProfileDistance(view, written, true))
        << "the picture stands upside down";
    zsapptest::SaveScreenshot(picture, QString("imageexport-screen-") + extension);
  }
  window->GetCommandManager()->UnRegisterCommand("dlgGenericFileSave");
}

}  // namespace
