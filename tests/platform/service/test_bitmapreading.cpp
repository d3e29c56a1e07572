// Reading pictures: each format written by its writer reads back with its
// component count and pixels, from a file and from an archive entry; files
// that are no picture, too large, missing or not regular come back as a
// result with a reason naming the address; the dialog filter lists; rIcon.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
  // Headers within the bounds whose files are far too short for their
  // pixels: the decoders would take the whole picture's memory first.
  auto targa = [](int w, int h, char type, std::size_t size) {
    std::string t(18, '\0');
    t[2] = type;
    t[12] = char(w & 0xff), t[13] = char(w >> 8), t[14] = char(h & 0xff), t[15] = char(h >> 8);
    t[16] = 24;
    t.resize(size, '\0');
    return t;
  };
  zstest::WriteFile(dir / "cut-header.tga", targa(4168, 8232, 2, 17));
  zstest::WriteFile(dir / "short-runs.tga", targa(4000, 4000, 10, 1000));
  std::string bmp(54, '\0');
  bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54, bmp[14] = 40;
  bmp[18] = char(4000 & 0xff), bmp[19] = char(4000 >> 8), bmp[22] = char(4000 & 0xff), bmp[23] = char(4000 >> 8);
  bmp[26] = 1, bmp[28] = 24;
  zstest::WriteFile(dir / "short.bmp", bmp);
  std::filesystem::create_directory(dir / "folder.png");
  const struct {
    std::string file;
    int result;
  } cases[] = {{"picture.gif", rBitmapReader::NoReader},   {"missing.png", rBitmapReader::CannotOpen},
               {"folder.png", rBitmapReader::CannotOpen},  {"text.png", rBitmapReader::CannotDecode},
               {"cut.png", rBitmapReader::CannotDecode},   {"huge.tga", rBitmapReader::TooLarge},
               {"cut-header.tga", rBitmapReader::CannotDecode}, {"short-runs.tga", rBitmapReader::CannotDecode},
               {"short.bmp", rBitmapReader::CannotDecode}};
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

namespace {

// A baseline JPEG of one grey pixel whose one huffman table has the sixteen
// counts given and holds `symbols` symbol bytes, padded to `size` bytes in
// all with symbol bytes (size 0: no padding).
std::string CraftedJpeg(const std::vector<int>& counts, std::size_t symbols, std::size_t size = 0) {
  std::string j("\xFF\xD8", 2);
  auto seg = [&](unsigned char code, const std::string& body) {
    j += char(0xFF);
    j += char(code);
    j += char((body.size() + 2) >> 8);
    j += char((body.size() + 2) & 0xFF);
    j += body;
  };
  seg(0xDB, std::string(1, '\0') + std::string(64, '\1'));                              // one quantisation table
  seg(0xC0, std::string("\x08\x00\x01\x00\x01\x01\x01\x11\x00", 9));                     // 1 x 1, one component
  const std::size_t tail = 10 + 2 + 2;                                                   // scan header, data, end
  if (size) symbols = size - j.size() - 4 - 17 - tail;
  std::string table(1, '\0');
  for (int c : counts) table += char(c);
  table += std::string(symbols, '\0');
  seg(0xC4, table);
  seg(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
  j += std::string("\x00\x00", 2);
  j += std::string("\xFF\xD9", 2);
  return j;
}

}  // namespace

// A huffman table that declares more codes than there are symbols, or whose
// counts or symbols run past their segment, is refused before the decoder
// reads it (it would write past its tables); a sound one still decodes.
TEST(BitmapReading, JpegHuffmanTablesThatDeclareTooMuchAreRefusedBeforeDecoding) {
  std::vector<int> over(16, 0), full(16, 0), one(16, 0);
  over[7] = 200;
  over[8] = 100;  // 300 codes
  full[7] = 255;
  full[8] = 2;    // 257 codes
  one[0] = 1;
  struct Case {
    const char* title;
    std::string bytes;
    const char* reason;  // in the refusal; null: decodes or fails in the decoder, but never crashes
  };
  const Case cases[] = {
      {"187 bytes declaring 300 codes", CraftedJpeg(over, 0, 187), "declares 300 codes (at most 256)"},
      {"257 codes, all present", CraftedJpeg(full, 257), "declares 257 codes"},
      {"fill bytes before the start marker", std::string(6, char(0xFF)) + CraftedJpeg(over, 0, 187).substr(1),
       "declares 300 codes"},
      {"symbols past the segment", CraftedJpeg(one, 1).replace(87, 1, 1, char(19)), "cut short"},
      {"a sound table", CraftedJpeg(one, 1), nullptr},
  };
  ASSERT_EQ(cases[0].bytes.size(), 187u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    rBitmap bitmap;
    rString error;
    const bool decoded = rBitmapReader::Decode(c.bytes, bitmap, &error);
    if (c.reason) {
      EXPECT_FALSE(decoded);
      EXPECT_NE(std::string(error.c_str()).find(c.reason), std::string::npos) << error.c_str();
      EXPECT_TRUE(bitmap.IsEmpty());
    } else {
      EXPECT_EQ(std::string(error.c_str()).find("huffman"), std::string::npos) << error.c_str();
    }
  }
  // Pictures the writer makes (tables between scans included) still read.
  rBitmap picture(17, 9, 3);
  for (int y = 0; y < 9; ++y)
    for (int i = 0; i < picture.GetRowSize(); ++i) picture.GetRow(y)[i] = static_cast<unsigned char>(i * 7 + y * 13);
  std::string encoded;
  ASSERT_TRUE(rBitmapReader::FindWriter("rjpgreader")->Encode(picture, encoded, nullptr));
  rBitmap back;
  rString error;
  EXPECT_TRUE(rBitmapReader::Decode(encoded, back, &error)) << error.c_str();
  EXPECT_EQ(back.GetWidth(), 17);
}

namespace {

// A picture that is noise, so its scan data is long.
rBitmap ReadingNoise(int w, int h) {
  rBitmap picture(w, h, 3);
  unsigned state = 12345;
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < picture.GetRowSize(); ++i) {
      state = state * 1103515245u + 12345u;
      picture.GetRow(y)[i] = static_cast<unsigned char>(state >> 16);
    }
  return picture;
}

}  // namespace

// JPEG scan data that ends before the picture does (a damaged segment that
// meets a marker, as a fuzzer found it; a file cut short) is decoded on with
// zeros, as the decoder means, or refused by it with its reason: never with
// the decoder's count of bits gone below zero (a shift by 36 bits, undefined
// behaviour that the sanitizer build stops at).
TEST(BitmapReading, JpegScanDataThatEndsEarlyIsDecodedOnWithZerosOrRefused) {
  const std::string damaged = zstest::ReadFile(zstest::DataPath("fuzz/picture/jpeg-damaged-entropy-segment"));
  rBitmap bitmap;
  rString error;
  EXPECT_FALSE(rBitmapReader::Decode(damaged, bitmap, &error));
  EXPECT_NE(std::string(error.c_str()).find("could not be decoded"), std::string::npos) << error.c_str();
  EXPECT_TRUE(bitmap.IsEmpty());

  std::string encoded;
  ASSERT_TRUE(rBitmapReader::FindWriter("rjpgreader")->Encode(ReadingNoise(96, 64), encoded, nullptr));
  for (const std::size_t keep : {encoded.size() / 2, encoded.size() - 200}) {
    SCOPED_TRACE(keep);
    const std::string cut = encoded.substr(0, keep) + std::string("\xFF\xD9", 2);
    rBitmap back;
    EXPECT_TRUE(rBitmapReader::Decode(cut, back, &error)) << error.c_str();
    EXPECT_EQ(back.GetWidth(), 96);
    EXPECT_EQ(back.GetHeight(), 64);
  }
}
