// Reading pictures: each format written by its writer reads back with its
// component count and pixels, from a file and from an archive entry; files
// that are no picture, too large, missing or not regular come back as a
// result with a reason naming the address; the dialog filter lists; rIcon.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/ruri.h"
#include "messagecollector.h"
#include "scene/rbitmap.h"
#include "scene/rmessage.h"
#include "service/rbitmapreader.h"
#include "service/ricon.h"
#include "bitmapsupport.h"
#include "testsupport.h"
#include "zipfixture.h"

namespace {

int ReadingLargestDifference(const rBitmap& a, const rBitmap& b) {
  int worst = 0;
  for (int y = 0; y < a.GetHeight(); ++y)
    for (int i = 0; i < a.GetRowSize(); ++i) worst = std::max(worst, std::abs(int(a.GetRow(y)[i]) - int(b.GetRow(y)[i])));
  return worst;
}

rUri ReadingUri(const std::string& text) { return rUri(rString(text.c_str())); }

TEST(BitmapReading, EachFormatReadsBackWithItsComponentsFromFilesAndArchiveEntries) {
  const struct {
    const char* extension;
    int components;
    int tolerance;  // jpg loses detail; the others are exact
  } cases[] = {{"tga", 1, 0}, {"tga", 3, 0}, {"tga", 4, 0}, {"bmp", 3, 0},
               {"png", 1, 0}, {"png", 4, 0}, {"PNG", 3, 0}, {"jpg", 3, 24}};
  zstest::TempDir dir;
  const std::string zip = dir / "pictures.zip";
  for (const auto& c : cases) {
    const rBitmap picture = zstest::GradientPicture(13, 7, c.components);
    const std::string name = "p" + std::to_string(c.components) + "." + c.extension;
    for (const std::string& address : {"file:///" + (dir / name), "file:///" + zip + "#" + name}) {
      SCOPED_TRACE(address);
      rString error;
      ASSERT_TRUE(rBitmapReader::WriteBitmap(ReadingUri(address), picture, nullptr, &error)) << error.c_str();
      rBitmap* read = nullptr;
      ASSERT_EQ(rBitmapReader::ReadBitmap(ReadingUri(address), &read), rBitmapReader::ReadOk);
      std::unique_ptr<rBitmap> owned(read);
      ASSERT_EQ(read->GetWidth(), 13);
      ASSERT_EQ(read->GetHeight(), 7);
      ASSERT_EQ(read->GetComponents(), c.components);
      EXPECT_LE(ReadingLargestDifference(picture, *read), c.tolerance);
      EXPECT_EQ(read->GetSourceUri(), ReadingUri(address).GetString());
    }
  }
}

TEST(BitmapReading, RefusalsLeaveNoBitmapAndNameTheAddress) {
  zstest::TempDir dir;
  zstest::WriteFile(dir / "text.png", "this is no picture");
  std::string png;
  {
    rString error;
    ASSERT_TRUE(rBitmapReader::FindWriter("rpngreader")->Encode(zstest::GradientPicture(20, 20, 3), png, &error));
  }
  zstest::WriteFile(dir / "cut.png", png.substr(0, png.size() / 2));
  // A Targa header that promises 16000 x 16000 pixels (over the pixel bound,
  // within the side bound) and holds none.
  std::string header(18, '\0');
  header[2] = 2;
  header[12] = char(16000 & 0xff), header[13] = char(16000 >> 8);
  header[14] = char(16000 & 0xff), header[15] = char(16000 >> 8);
  header[16] = 24;
  zstest::WriteFile(dir / "huge.tga", header);
  std::filesystem::create_directory(dir / "folder.png");
  const struct {
    std::string file;
    int result;
  } cases[] = {{"picture.gif", rBitmapReader::NoReader},   {"missing.png", rBitmapReader::CannotOpen},
               {"folder.png", rBitmapReader::CannotOpen},  {"text.png", rBitmapReader::CannotDecode},
               {"cut.png", rBitmapReader::CannotDecode},   {"huge.tga", rBitmapReader::TooLarge}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    zstest::MessageCollector messages;
    const rUri uri = rUri::FromLocalPath((dir / c.file).c_str());
    rBitmap sentinel;
    rBitmap* read = &sentinel;  // must be cleared
    EXPECT_EQ(rBitmapReader::ReadBitmap(uri, &read, rBitmapReader::NoShare, &messages.context), c.result);
    EXPECT_EQ(read, nullptr);
    ASSERT_EQ(messages.texts.size(), 1u) << messages.All();
    EXPECT_TRUE(messages.Has(c.file)) << messages.All();

    rBitmap kept(2, 2, 3);
    rString error;
    EXPECT_EQ(rBitmapReader::ReadBitmap(uri, kept, &error), c.result);
    EXPECT_EQ(kept.GetWidth(), 2);
    EXPECT_NE(error.Pos(c.file.c_str()), -1) << error.c_str();
  }
}

TEST(BitmapReading, FilterListsNameEveryFormatAndLeadBackToIt) {
  const rString all = rBitmapReader::GetAllFilters();
  EXPECT_EQ(all, rString("Targa Image (*.tga)|*.tga|Windows Bitmap (*.bmp)|*.bmp|PNG Image (*.png)|*.png|"
                         "JPEG Image (*.jpg)|*.jpg;*.jpeg"));
  EXPECT_EQ(rBitmapReader::GetAllWriterFilters(), all);
  // jpg has no alpha: a picture with one is not offered as jpg.
  const rBitmap rgba(1, 1, 4), rgb(1, 1, 3);
  EXPECT_EQ(rBitmapReader::GetAllWriterFilters(&rgba).Pos("*.jpg"), -1);
  EXPECT_EQ(rBitmapReader::GetAllWriterFilters(&rgb), all);

  const struct {
    const char* filter;
    const char* writer;
  } cases[] = {{"PNG Image (*.png)|*.png", "rpngreader"}, {"PNG Image (*.png)", "rpngreader"},
               {"Windows Bitmap (*.bmp)", "rbmp"},        {"JPEG Image (*.jpg)|*.jpg;*.jpeg", "rjpgreader"},
               {"*.png", nullptr},                        {"", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    rBitmapReader* w = rBitmapReader::FindWriterForFilter(c.filter);
    if (c.writer) {
      ASSERT_NE(w, nullptr);
      EXPECT_STREQ(w->GetName(), c.writer);
    } else {
      EXPECT_EQ(w, nullptr);
    }
  }
  EXPECT_EQ(rBitmapReader::FindWriterForFilter(nullptr), nullptr);
}

TEST(BitmapReading, AnIconHoldsItsPictureOrThrowsAMessageNamingTheAddress) {
  zstest::TempDir dir;
  const std::string path = dir / "icon.png";
  rString error;
  ASSERT_TRUE(rBitmapReader::WriteBitmap(rUri::FromLocalPath(path.c_str()), zstest::GradientPicture(5, 4, 4), nullptr,
                                         &error));
  rIcon icon(rUri::FromLocalPath(path.c_str()));
  ASSERT_NE(icon.GetBitmap(), nullptr);
  EXPECT_EQ(icon.GetBitmap()->GetWidth(), 5);
  EXPECT_EQ(icon.GetBitmap()->GetComponents(), 4);

  try {
    rIcon missing(rUri::FromLocalPath((dir / "none.png").c_str()));
    ADD_FAILURE() << "a missing icon reads";
  } catch (const rMessage& m) {
    EXPECT_NE(m.GetText().Pos("none.png"), -1) << m.GetText().c_str();
    EXPECT_FALSE(m.GetDetail().IsEmpty());
  }
}

}  // namespace
