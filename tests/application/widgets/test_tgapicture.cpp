// Skin pictures in the TGA format: the kinds skins carry decode to the same
// pixels in either row order, plain or run-length coded; other kinds,
// pictures over the side bound and files cut short give no picture.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <string>
#include <vector>

#include "notes/rtgapicture.h"

namespace {

// An 18-byte header: picture type, size, bits a pixel and descriptor.
QByteArray Header(int type, int width, int height, int bits, int descriptor, int colourMap = 0) {
  QByteArray h(18, '\0');
  h[1] = char(colourMap);
  h[2] = char(type);
  h[12] = char(width & 0xFF);
  h[13] = char(width >> 8);
  h[14] = char(height & 0xFF);
  h[15] = char(height >> 8);
  h[16] = char(bits);
  h[17] = char(descriptor);
  return h;
}

QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray b;
  for (int v : values) b.append(char(v));
  return b;
}

struct Case {
  const char* what;
  QByteArray file;
  // Expected pixels, rows from the top; empty: no picture.
  std::vector<std::vector<QRgb>> rows;
};

const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255);

}  // namespace

TEST(TgaPicture, DecodesTheKindsSkinsCarryAndRefusesTheRest) {
  const std::vector<Case> cases = {
      // Rows from the bottom: the first row in the file is the last on screen.
      {"24 bits, plain, from the bottom",
       Header(2, 2, 2, 24, 0) + Bytes({0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255}),
       {{kBlue, qRgb(255, 255, 255)}, {kRed, kGreen}}},
      {"32 bits with alpha, plain, from the top",
       Header(2, 2, 1, 32, 0x28) + Bytes({0, 0, 255, 128, 255, 0, 0, 255}),
       {{qRgba(255, 0, 0, 128), kBlue}}},
      {"grey, plain", Header(3, 2, 1, 8, 0x20) + Bytes({0, 200}), {{qRgb(0, 0, 0), qRgb(200, 200, 200)}}},
      {"24 bits, coded: a run then raw pixels across rows",
       Header(10, 3, 2, 24, 0x20) + Bytes({0x82, 0, 0, 255, 0x02, 0, 255, 0, 255, 0, 0, 0, 0, 255}),
       {{kRed, kRed, kRed}, {kGreen, kBlue, kRed}}},
      {"grey, coded", Header(11, 2, 1, 8, 0x20) + Bytes({0x81, 7}), {{qRgb(7, 7, 7), qRgb(7, 7, 7)}}},
      {"an identification field is skipped",
       [] {
         QByteArray f = Header(2, 1, 1, 24, 0x20) + Bytes({'i', 'd', 0, 0, 255});
         f[0] = 2;
         return f;
       }(),
       {{kRed}}},
      {"colour-mapped", Header(1, 1, 1, 8, 0, 1) + Bytes({0, 0, 0, 0}), {}},
      {"16 bits", Header(2, 1, 1, 16, 0) + Bytes({0, 0}), {}},
      {"no pixels", Header(2, 0, 1, 24, 0), {}},
      {"wider than the bound", Header(2, MaxTgaSide + 1, 1, 24, 0) + QByteArray(3 * (MaxTgaSide + 1), '\0'), {}},
      {"header cut short", Header(2, 1, 1, 24, 0).left(17), {}},
      {"plain pixels cut short", Header(2, 2, 1, 24, 0) + Bytes({0, 0, 255, 0, 255}), {}},
      // Enough bytes for the least a coded picture takes, but its raw packet
      // runs past the end.
      {"coded pixels cut short", Header(10, 3, 1, 24, 0) + Bytes({0x02, 0, 0, 255}), {}},
      {"a claim of a large coded picture over few bytes", Header(10, MaxTgaSide, MaxTgaSide, 32, 0) + Bytes({0xFF, 1, 2, 3, 4}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QImage picture = rDecodeTga(c.file);
    if (c.rows.empty()) {
      EXPECT_TRUE(picture.isNull());
      continue;
    }
    ASSERT_FALSE(picture.isNull());
    ASSERT_EQ(picture.height(), int(c.rows.size()));
    ASSERT_EQ(picture.width(), int(c.rows[0].size()));
    EXPECT_EQ(picture.format(), QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        EXPECT_EQ(picture.pixel(x, y), c.rows[std::size_t(y)][std::size_t(x)]) << "at " << x << ", " << y;
  }
}
