// Every picture format the program writes (the image exports' writers:
// Targa, BMP, PNG, JPEG) read back by another reader than the program's own,
// Qt's, which honours the origin a Targa file names: a picture whose top
// row differs from its bottom row must come back the right way up, in RGB
// and in RGBA.
#include <QImage>
#include <QImageReader>
#include <QString>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/ruri.h"
#include "scene/rbitmap.h"
#include "service/rbitmapreader.h"
#include "testsupport.h"

namespace {

struct WrittenFormat {
  const char* writer;
  const char* extension;
  int tolerance;  // JPEG is lossy
};

const WrittenFormat kWrittenFormats[] = {
    {"rtargareader", "tga", 0}, {"rbmp", "bmp", 0}, {"rpngreader", "png", 0}, {"rjpgreader", "jpg", 40}};

// Red across the top row, blue across the bottom one, green in the left
// column between them, grey elsewhere.
rBitmap AsymmetricPicture(int components) {
  const int w = 24, h = 16;
  rBitmap b(w, h, components);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = b.GetRow(y) + x * components;
      int r = 128, g = 128, bl = 128;
      if (y < 3) r = 255, g = 0, bl = 0;
      else if (y >= h - 3) r = 0, g = 0, bl = 255;
      else if (x < 3) r = 0, g = 255, bl = 0;
      p[0] = static_cast<unsigned char>(r);
      p[1] = static_cast<unsigned char>(g);
      p[2] = static_cast<unsigned char>(bl);
      if (components == 4) p[3] = 255;
    }
  b.Changed();
  return b;
}

bool Near(QRgb p, int r, int g, int b, int tolerance) {
  return std::abs(qRed(p) - r) <= tolerance && std::abs(qGreen(p) - g) <= tolerance &&
         std::abs(qBlue(p) - b) <= tolerance;
}

}  // namespace

TEST(PictureWriters, EveryFormatReadsBackTheRightWayUpThroughAnotherReader) {
  ASSERT_TRUE(QImageReader::supportedImageFormats().contains("tga"))
      << "Qt reads no Targa here: the package qt6-image-formats-plugins is missing (scripts/deps)";
  zstest::TempDir tmp;
  for (const WrittenFormat& f : kWrittenFormats)
    for (int components : {3, 4}) {
      SCOPED_TRACE(std::string(f.extension) + " with " + std::to_string(components) + " components");
      rBitmapReader* writer = rBitmapReader::FindWriter(f.writer);
      ASSERT_NE(writer, nullptr);
      const std::string file = tmp / ("picture" + std::to_string(components) + "." + f.extension);
      rString error;
      ASSERT_TRUE(rBitmapReader::WriteBitmap(rUri::FromLocalPath(file.c_str()), AsymmetricPicture(components), writer,
                                             &error))
          << error.c_str();
      QImageReader reader(QString::fromStdString(file), f.extension);
      const QImage image = reader.read();
      ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
      ASSERT_EQ(image.size(), QSize(24, 16));
      const int t = f.tolerance;
      EXPECT_TRUE(Near(image.pixel(12, 0), 255, 0, 0, t)) << "the top row is not red: upside down?";
      EXPECT_TRUE(Near(image.pixel(12, 15), 0, 0, 255, t)) << "the bottom row is not blue";
      EXPECT_TRUE(Near(image.pixel(0, 8), 0, 255, 0, t)) << "the left column is not green: mirrored?";
      EXPECT_TRUE(Near(image.pixel(23, 8), 128, 128, 128, t));
    }
}
