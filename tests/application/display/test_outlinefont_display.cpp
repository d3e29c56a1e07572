// Outline (3D) fonts drawn in a real view: extruded glyphs show their sides,
// a font of lines shows outlines only, the chord deviation shapes the curves
// and the glyph metrics are kept; and a view's grab of what it shows.
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QRect>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "glviewer.h"
#include "ropenglfont.h"
#include "ropenglpanel.h"
#include "ropenglrenderer.h"
#include "ropengltraverser.h"
#include "scene/rbitmap.h"
#include "scene/rfont.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rtextset.h"

namespace outlinefonttest {

using zsapptest::FlatMaterial;

// The tests' background is (0.2, 0.3, 0.4).
bool IsBackground(QRgb c) {
  return std::abs(qRed(c) - 51) + std::abs(qGreen(c) - 77) + std::abs(qBlue(c) - 102) < 24;
}

bool IsYellow(QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 60; }

struct Viewer : ::testing::Test, zsapptest::TestViewer {
  Viewer() : TestViewer(Lighting::AmbientAndSun) { sun.SetDirection(rVector(0.3, -0.6, 1.0)); }

  // A text of height h (glyph units are that many millimetres) with its
  // baseline starting at (x, y, 0), in yellow.
  rText3DSet* AddText(rFont3D* font, const char* s, double h, double x, double y) {
    auto* text = new rText3DSet;
    text->SetHeight(h);
    text->AddText(s, rVector(x, y, 0.0));
    text->SetMaterial(yellow.Get());
    text->SetFont(font);
    root.GetGeoContainer()->AddSet(text);
    return text;
  }
  QImage Draw(const char* screenshot) {
    const QImage img = Show();
    EXPECT_FALSE(zsapptest::SaveScreenshot(img, screenshot).isEmpty());
    return img;
  }

  rTSmartRefPtr<rMaterial> yellow{FlatMaterial("yellow", 1.0f, 1.0f, 0.0f)};
};

}  // namespace outlinefonttest

using namespace outlinefonttest;
using OutlineFont = Viewer;

TEST_F(OutlineFont, AnExtrudedFontShowsItsSidesFromAnAngle) {
  camera.LookAt(rVector(0.0, -6000.0, 5000.0), rVector(0.0), rVector(0.0, 0.0, 1.0));
  rTSmartRefPtr<rFont3D> font(new rFont3D);
  rText3DSet* text = AddText(font.Get(), "HI", 1200.0, -700.0, -400.0);
  const QImage flat = Draw("text3d_flat_from_an_angle");
  ASSERT_NE(traverser, nullptr);

  const unsigned serial = font->GetSerial();
  font->SetExtrusion(0.6);
  EXPECT_NE(font->GetSerial(), serial) << "the glyphs are made again";
  text->SetFont(font.Get());
  const QImage deep = Draw("text3d_extruded_from_an_angle");
  int glyph = 0, onlyExtruded = 0, onlyFlat = 0;
  for (int y = 0; y < flat.height(); ++y)
    for (int x = 0; x < flat.width(); ++x) {
      const bool a = !IsBackground(flat.pixel(x, y)), b = !IsBackground(deep.pixel(x, y));
      glyph += a;
      onlyExtruded += b && !a;
      onlyFlat += a && !b;
    }
  ASSERT_GT(glyph, 500) << "the flat text shows";
  // The sides reach 0.6 of the text's height behind its face: seen from
  // the front and above they show below each glyph.
  EXPECT_GT(onlyExtruded, glyph / 4) << "flat " << glyph;
  EXPECT_LT(onlyFlat, 20) << "the face stays where it was";

  // Sides face outwards: the side under the first glyph's foot faces the
  // camera and the sun behind it, and is lit almost as the face is (with
  // its normal turned into the glyph it shows dimmer, about 190).
  const QPoint base = Pixel(rVector(-700.0 + 100.0, -400.0, -300.0));
  ASSERT_TRUE(deep.rect().contains(base));
  int litSide = 0;
  for (int dx = -40; dx <= 40; ++dx)
    if (deep.rect().contains(base + QPoint(dx, 0))) {
      const QRgb c = deep.pixel(base + QPoint(dx, 0));
      litSide += qRed(c) > 220 && qGreen(c) > 220 && qBlue(c) < 60;
    }
  EXPECT_GE(litSide, 5) << "a lit side under the first glyph's foot";

  // Values no length is made of are none at all: a flat glyph again. The
  // glyphs are built anew, and after other views in the same process a
  // rebuilt outline's edge may fall a pixel apart here and there (seven of
  // the text's pixels); the sides of an extrusion would be hundreds.
  for (const double bad : {-0.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(bad);
    font->SetExtrusion(bad);
    text->SetFont(font.Get());
    const QImage img = Show();
    ASSERT_EQ(img.size(), flat.size());
    int moved = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) moved += img.pixel(x, y) != flat.pixel(x, y);
    EXPECT_LT(moved, 20);
  }
}

TEST_F(OutlineFont, AFontOfLinesDrawsTheOutlinesOnly) {
  rTSmartRefPtr<rFont3D> filledFont(new rFont3D);
  rText3DSet* text = AddText(filledFont.Get(), "H", 2400.0, -900.0, -1200.0);
  const QImage filled = Draw("text3d_filled");
  ASSERT_NE(traverser, nullptr);
  // The left stem of the H: the first yellow run across its middle.
  const int row = Pixel(rVector(0.0, 0.0, 0.0)).y();
  int left = -1, right = -1;
  for (int x = 0; x < filled.width(); ++x) {
    const bool in = IsYellow(filled.pixel(x, row));
    if (in && left < 0) left = x;
    if (!in && left >= 0) {
      right = x - 1;
      break;
    }
  }
  ASSERT_GE(right - left, 8) << "a stem wide enough to have an inside";

  rTSmartRefPtr<rFont3D> lineFont(new rFont3D);
  lineFont->SetFormat(rFont3D::Lines);
  text->SetFont(lineFont.Get());
  const QImage lines = Draw("text3d_lines");
  // Inside the stem: background; on its edges: the outline.
  for (int x = left + 3; x <= right - 3; ++x) EXPECT_TRUE(IsBackground(lines.pixel(x, row))) << x;
  auto outlineNear = [&](int x) {
    for (int dx = -2; dx <= 2; ++dx)
      if (IsYellow(lines.pixel(x + dx, row))) return true;
    return false;
  };
  EXPECT_TRUE(outlineNear(left));
  EXPECT_TRUE(outlineNear(right));
  int drawn = 0, shown = 0;
  for (int y = 0; y < filled.height(); ++y)
    for (int x = 0; x < filled.width(); ++x) {
      shown += IsYellow(filled.pixel(x, y));
      drawn += IsYellow(lines.pixel(x, y));
    }
  EXPECT_GT(drawn, 100);
  EXPECT_LT(drawn, shown / 2) << "lines, not areas";
}

TEST_F(OutlineFont, TheChordDeviationShapesTheCurvesAndTheMetricsAreKept) {
  rTSmartRefPtr<rFont3D> font(new rFont3D);
  rText3DSet* text = AddText(font.Get(), "O", 2400.0, -900.0, -1200.0);
  const QImage fine = Draw("text3d_o_fine");
  ASSERT_NE(traverser, nullptr);
  auto differing = [&](const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += IsYellow(img.pixel(x, y)) != IsYellow(fine.pixel(x, y));
    return n;
  };
  // A coarse deviation cuts the round letter into a few chords; no
  // deviation, a negative one or no number at all gives the finest.
  const struct {
    double deviation;
    bool coarse;
  } cases[] = {{0.25, true}, {0.0, false}, {-1.0, false}, {std::numeric_limits<double>::quiet_NaN(), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deviation);
    font->SetDeviation(c.deviation);
    text->SetFont(font.Get());
    const QImage img = c.coarse ? Draw("text3d_o_coarse") : Show();
    if (c.coarse)
      EXPECT_GT(differing(img), 200);
    else
      EXPECT_EQ(differing(img), 0);
  }

  // The metrics of the glyphs last made, in glyph units (a capital is one
  // high).
  const rOpenGLGlyphMetrics* m = traverser->GetGlyphMetrics(font.Get());
  ASSERT_NE(m, nullptr);
  const rOpenGLGlyphMetrics& h = m[int('H')];
  EXPECT_NEAR(h.blackBoxY, 1.0, 0.05);
  EXPECT_NEAR(h.originY, 1.0, 0.05);
  EXPECT_GT(h.blackBoxX, 0.3f);
  EXPECT_GE(h.originX, 0.0f);
  EXPECT_GT(h.cellIncX, h.originX + h.blackBoxX);
  EXPECT_EQ(h.cellIncY, 0.0f);
  EXPECT_GT(m[int('g')].originY - m[int('g')].blackBoxY, -0.6f);
  EXPECT_LT(m[int('g')].originY - m[int('g')].blackBoxY, 0.0f) << "the descender reaches below the baseline";
  EXPECT_EQ(m[int(' ')].blackBoxX, 0.0f);
  EXPECT_GT(m[int(' ')].cellIncX, 0.0f) << "a space only advances";
  EXPECT_EQ(m[0].cellIncX, 0.0f);
  EXPECT_EQ(traverser->GetGlyphMetrics(nullptr), nullptr) << "no default font";
}

TEST_F(OutlineFont, TheViewGrabsWhatItShows) {
  rTSmartRefPtr<rMaterial> red(FlatMaterial("red", 1.0f, 0.0f, 0.0f));
  auto* square = new rPolyMesh;
  rPolygon* p = square->NewPolygon();
  for (const auto& [x, y] : {std::pair{-1500.0, 200.0}, {-500.0, 200.0}, {-500.0, 1200.0}, {-1500.0, 1200.0}})
    p->AddVertex(square->AddPoint(x, y, 0.0));
  square->Update(true);
  square->SetMaterial(red.Get());
  root.GetGeoContainer()->AddSet(square);
  sun.SetIntensity(0.0);
  ambient.SetIntensity(1.0);
  const QImage shown = Draw("view_grab");
  rOpenGLRenderView* view = panel.GetRenderView();
  ASSERT_NE(view, nullptr);

  // Another context is current: it is current again after the grab.
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext other;
  other.setShareContext(view->GetContext());
  ASSERT_TRUE(other.create());
  ASSERT_TRUE(other.makeCurrent(&surface));
  std::unique_ptr<rBitmap> grabbed(view->GrabImage());
  EXPECT_EQ(QOpenGLContext::currentContext(), &other);
  other.doneCurrent();
  ASSERT_NE(grabbed, nullptr);
  EXPECT_EQ(grabbed->GetWidth(), shown.width());
  EXPECT_EQ(grabbed->GetHeight(), shown.height());
  EXPECT_EQ(grabbed->GetComponents(), 3);
  // Rows top down: the square in the upper left shows there.
  const QPoint inside = Pixel(rVector(-1000.0, 700.0, 0.0));
  const unsigned char* px = grabbed->GetRow(inside.y()) + 3 * inside.x();
  EXPECT_GT(px[0], 240);
  EXPECT_LT(px[1], 20);
  EXPECT_LT(px[2], 20);
  int differing = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const unsigned char* g = grabbed->GetRow(y) + 3 * x;
      const QRgb s = shown.pixel(x, y);
      differing += g[0] != qRed(s) || g[1] != qGreen(s) || g[2] != qBlue(s);
    }
  EXPECT_EQ(differing, 0) << "the grab is the picture the view shows";
  const QImage asImage(grabbed->GetRow(0), grabbed->GetWidth(), grabbed->GetHeight(), grabbed->GetRowSize(),
                       QImage::Format_RGB888);
  EXPECT_FALSE(zsapptest::SaveScreenshot(asImage, "view_grab_bitmap").isEmpty());

  // A view whose panel has no context yet grabs nothing.
  rOpenGLPanel hidden;
  if (rOpenGLRenderView* none = hidden.GetRenderView()) {
    EXPECT_EQ(none->GrabImage(), nullptr);
  }
}
