// Resampling a bitmap (rBitmap::Scale) and the renderer table the offscreen
// pictures are drawn through.
#include <gtest/gtest.h>

#include "scene/rbitmap.h"
#include "scene/rrenderer.h"

namespace {

// A picture whose pixel (x, y) holds x * 10 + y in every component, so a
// misplaced sample shows as a wrong value.
rBitmap CoordinateBitmap(int w, int h, int components) {
  rBitmap b(w, h, components);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < components; ++k) b.GetRow(y)[x * components + k] = static_cast<unsigned char>(x * 10 + y);
  return b;
}

TEST(BitmapScale, KeepsComponentsAndGivesTheNewSize) {
  for (int components : {1, 3, 4}) {
    rBitmap b = CoordinateBitmap(16, 8, components);
    const auto serial = b.GetSerial();
    b.Scale(7, 3);
    EXPECT_EQ(b.GetWidth(), 7);
    EXPECT_EQ(b.GetHeight(), 3);
    EXPECT_EQ(b.GetComponents(), components);
    EXPECT_NE(b.GetSerial(), serial) << "a scaled picture must not be drawn from a stale texture";
  }
}

TEST(BitmapScale, DoublingKeepsCornersAndInterpolatesBetween) {
  rBitmap b = CoordinateBitmap(2, 2, 1);  // 0 10 / 1 11
  b.Scale(4, 4);
  // Corners keep their source value, inner pixels lie between their neighbours.
  EXPECT_EQ(b.GetRow(0)[0], 0);
  EXPECT_EQ(b.GetRow(0)[3], 10);
  EXPECT_EQ(b.GetRow(3)[0], 1);
  EXPECT_EQ(b.GetRow(3)[3], 11);
  // Pixel 1 of 4 maps onto source x 0.25: a quarter of the way from 0 to 10.
  EXPECT_NEAR(b.GetRow(0)[1], 2.5, 0.51);
  EXPECT_NEAR(b.GetRow(0)[2], 7.5, 0.51);
}

TEST(BitmapScale, SqueezingOneColumnKeepsRowsInPlace) {
  // The screen export cuts 1001 pixels to 1000: rows stay rows, and the
  // left and right edges stay at the edges.
  rBitmap b(1001, 3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 1001; ++x) {
      unsigned char* p = b.GetRow(y) + x * 3;
      p[0] = static_cast<unsigned char>(y * 100);
      p[1] = x < 500 ? 0 : 255;
      p[2] = 7;
    }
  b.Scale(1000, 3);
  ASSERT_EQ(b.GetWidth(), 1000);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(b.GetRow(y)[0], y * 100);
    EXPECT_EQ(b.GetRow(y)[1], 0);
    EXPECT_EQ(b.GetRow(y)[999 * 3 + 1], 255);
    EXPECT_EQ(b.GetRow(y)[999 * 3 + 2], 7);
  }
}

TEST(BitmapScale, SameSizeChangesNothing) {
  rBitmap b = CoordinateBitmap(5, 4, 3);
  const std::vector<unsigned char> before(b.GetData(), b.GetData() + 5 * 4 * 3);
  b.Scale(5, 4);
  EXPECT_EQ(std::vector<unsigned char>(b.GetData(), b.GetData() + 5 * 4 * 3), before);
}

TEST(BitmapScale, NoSizeOrNoPictureGivesAnEmptyBitmap) {
  const struct {
    int fromW, fromH, toW, toH;
  } cases[] = {{4, 4, 0, 4}, {4, 4, 4, 0}, {4, 4, -3, 2}, {4, 4, 2, -1}, {0, 0, 8, 8}, {5, 0, 8, 8}};
  for (const auto& c : cases) {
    rBitmap b(c.fromW, c.fromH, 3);
    b.Scale(c.toW, c.toH);
    EXPECT_TRUE(b.IsEmpty()) << c.fromW << "x" << c.fromH << " -> " << c.toW << "x" << c.toH;
    EXPECT_EQ(b.GetWidth() * b.GetHeight(), 0);
    EXPECT_EQ(b.GetComponents(), 3);
  }
}

class NullRendererForTable : public rRenderer {
public:
  rOffscreenTarget* CreateOffscreenTarget(int, int) override { return nullptr; }
};

TEST(RendererTable, KeepsRegistrationOrderOnceEach) {
  NullRendererForTable a, b;
  ASSERT_EQ(rRenderer::First(), nullptr);
  rRenderer::Register(&a);
  rRenderer::Register(&b);
  rRenderer::Register(&a);
  rRenderer::Register(nullptr);
  ASSERT_EQ(rRenderer::renderers().size(), 2u);
  EXPECT_EQ(rRenderer::renderers()[0], &a);
  EXPECT_EQ(rRenderer::First(), &a);
  rRenderer::Unregister(&a);
  EXPECT_EQ(rRenderer::First(), &b);
  rRenderer::Unregister(&a);  // not registered: nothing happens
  rRenderer::Unregister(&b);
  EXPECT_EQ(rRenderer::First(), nullptr);
  EXPECT_TRUE(rRenderer::renderers().empty());
}

}  // namespace
