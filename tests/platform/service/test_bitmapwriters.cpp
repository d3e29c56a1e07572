// The named image writers: each format written and read back pixel for
// pixel (jpg within its loss), the choice of a writer by name and by the
// address's extension, the extension an address is given, and the refusals
// that must come back with a reason instead of a silent false.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "scene/rbitmap.h"
#include "service/rbitmapreader.h"
#include "bitmapsupport.h"
#include "testsupport.h"

namespace {

// The pixel buffer is allocated by stb, so the pointer carries stbi_image_free as its deleter;
// plain delete would not match. The deleter has to be given in the initialiser because a function
// pointer type has no usable default. The struct can be moved but not copied.
struct StbPixels {
  int w = 0, h = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> data{nullptr, &stbi_image_free};
};

// Decodes straight through stb_image rather than through ReadBitmap, so the writers are not
// checked against their own reading side. Bytes that stb cannot decode leave data null, and
// callers must test for that before they touch the pixels.
StbPixels DecodeWithStb(const std::string& bytes, int wanted) {
  StbPixels p;
  // With wanted nonzero stb converts the pixels to that many components, while channels still
  // receives the count stored in the file. The buffer's stride therefore follows wanted, not
  // channels.
  p.data.reset(stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &p.w, &p.h,
                                     &p.channels, wanted));
  return p;
}

// The largest difference of any byte between the picture and what was read.
int LargestDifference(const rBitmap& b, const StbPixels& p) {
  // Expects p to hold pixels of the same width and height, decoded with b's component count;
  // otherwise the index below would run past the buffer or compare unrelated bytes.
  int worst = 0;
  const int c = b.GetComponents();
  // The stb buffer has no padding between rows, so byte i of row y lies at y * width * components
  // + i: for a picture 13 wide with 3 components, row 2 starts at byte 78. The bitmap's rows are
  // reached through GetRow, which makes no such assumption about its layout.
  for (int y = 0; y < b.GetHeight(); ++y)
    for (int i = 0; i < b.GetWidth() * c; ++i)
      worst = std::max(worst, std::abs(int(b.GetRow(y)[i]) - int(p.data.get()[std::size_t(y) * b.GetWidth() * c + i])));
  return worst;
}

TEST(BitmapWriters, EachFormatReadsBackAsWritten) {
  const struct {
    const char* name;
    const char* extension;
    int components;
    int tolerance;  // jpg loses detail; the others are exact
  } cases[] = {
      {"rtargareader", "tga", 3, 0}, {"rtargareader", "tga", 4, 0}, {"rbmp", "bmp", 3, 0},
      {"rpngreader", "png", 3, 0},   {"rpngreader", "png", 4, 0},   {"rpngreader", "png", 1, 0},
      {"rjpgreader", "jpg", 3, 24},
  };
  zstest::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.components) + " components");
    rBitmapReader* writer = rBitmapReader::FindWriter(c.name);
    ASSERT_NE(writer, nullptr);
    EXPECT_STREQ(writer->GetName(), c.name);
    EXPECT_STREQ(writer->GetExtension(), c.extension);
    const rBitmap picture = zstest::GradientPicture(13, 7, c.components);
    // The writer is handed to WriteBitmap explicitly below, so this test does not depend on the
    // choice by extension.
    const std::string path = dir / (std::string("picture.") + c.extension);
    rString error;
    ASSERT_TRUE(rBitmapReader::WriteBitmap(rUri::FromLocalPath(path.c_str()), picture, writer, &error))
        << error.c_str();
    // Asking for the picture's own component count gives both sides the same stride for
    // LargestDifference.
    const StbPixels read = DecodeWithStb(zstest::ReadFile(path), c.components);
    // This has to be a fatal assertion, since LargestDifference would dereference a null buffer.
    ASSERT_NE(read.data, nullptr) << stbi_failure_reason();
    EXPECT_EQ(read.w, 13);
    EXPECT_EQ(read.h, 7);
    EXPECT_LE(LargestDifference(picture, read), c.tolerance);
  }
}

// A Targa file stores its top row first and says so in its header (the
// top-left origin bit), so that readers which ignore the origin show it
// upright too. Read here from the file's bytes, apart from any decoder.
TEST(BitmapWriters, ATargaFileStoresItsTopRowFirst) {
  for (const int c : {3, 4}) {
    SCOPED_TRACE(std::to_string(c) + " components");
    const rBitmap picture = zstest::GradientPicture(13, 7, c);
    std::string bytes;
    rString error;
    ASSERT_TRUE(rBitmapReader::FindWriter("rtargareader")->Encode(picture, bytes, &error)) << error.c_str();
    // 18 is the size of the fixed Targa header, whose fields are read by offset below.
    ASSERT_GT(bytes.size(), 18u);
    // Goes through unsigned char so that bytes above 127 do not turn negative when they are
    // widened and combined. Width and height are stored low byte first: 13 is the bytes 13 and 0,
    // giving 13 | 0 << 8.
    const auto at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    EXPECT_EQ(at(2), 2) << "uncompressed true colour";
    EXPECT_EQ(at(12) | at(13) << 8, 13);
    EXPECT_EQ(at(14) | at(15) << 8, 7);
    // The mask covers both origin bits: 0x20 set means the top row comes first, 0x10 clear means
    // columns run from the left.
    EXPECT_EQ(at(17) & 0x30, 0x20) << "top-left origin";
    // The low four bits give the number of alpha bits per pixel, 8 with four components and 0 with
    // three.
    EXPECT_EQ(at(17) & 0x0f, c == 4 ? 8 : 0) << "alpha bits";
    // Byte 0 is the length of an optional ID field between header and pixels, so the pixels start
    // that much later.
    const std::size_t pixels = 18 + at(0);
    ASSERT_GE(bytes.size(), pixels + std::size_t(13 * 7 * c));
    // The first and the last row are enough to tell the order: in a file stored bottom-up these
    // two would have changed places.
    for (const int y : {0, 6}) {
      for (int x = 0; x < 13; ++x) {
        // The pixel at row 6, column 2 with 3 components is (6 * 13 + 2) * 3 = 240 bytes after the
        // start of the pixels.
        const unsigned char* stored = reinterpret_cast<const unsigned char*>(bytes.data()) + pixels + (y * 13 + x) * c;
        const unsigned char* shown = picture.GetRow(y) + x * c;
        // Stored blue, green, red (, alpha).
        ASSERT_EQ(stored[0], shown[2]) << "row " << y << ", column " << x;
        ASSERT_EQ(stored[1], shown[1]) << "row " << y << ", column " << x;
        ASSERT_EQ(stored[2], shown[0]) << "row " << y << ", column " << x;
        if (c == 4) {
          ASSERT_EQ(stored[3], shown[3]) << "row " << y << ", column " << x;
        }
      }
    }
  }
}

TEST(BitmapWriters, EncodeRefusesAnEmptyPictureWithAReason) {
  rString error;
  // Starts out filled, so that the check for emptiness shows a refused Encode clears its output
  // and leaves no stale bytes behind.
  std::string bytes = "old";
  EXPECT_FALSE(rBitmapReader::FindWriter("rpngreader")->Encode(rBitmap(0, 5, 3), bytes, &error));
  EXPECT_TRUE(bytes.empty());
  EXPECT_NE(error.Str().find("rpngreader"), std::string::npos) << error.c_str();
}

TEST(BitmapWriters, FoundByNameOrPreferred) {
  EXPECT_EQ(rBitmapReader::FindWriter("gif"), nullptr);
  EXPECT_EQ(rBitmapReader::FindWriter(nullptr), nullptr);
  rBitmapReader* png = rBitmapReader::FindWriter("rpngreader");
  // In the two-argument form a given writer wins and the name is ignored; with a null writer the
  // name decides, and an unknown name still yields null.
  EXPECT_EQ(rBitmapReader::FindWriter(png, "rbmp"), png);
  EXPECT_EQ(rBitmapReader::FindWriter(nullptr, "rbmp"), rBitmapReader::FindWriter("rbmp"));
  EXPECT_EQ(rBitmapReader::FindWriter(nullptr, "nothing"), nullptr);
}

TEST(BitmapWriters, AddressGetsTheWritersExtension) {
  // What follows the last dot of the final name is replaced, so my.shot.tga becomes my.shot.jpg. A
  // dot that begins the name starts no extension, so .hidden gains one. In an archive address the
  // final name is the entry after the '#', and the archive's own extension stays as it is.
  const struct {
    const char* writer;
    const char* before;
    const char* after;
  } cases[] = {
      {"rbmp", "file:///tmp/shot.png", "file:///tmp/shot.bmp"},
      {"rbmp", "file:///tmp/shot", "file:///tmp/shot.bmp"},
      {"rpngreader", "file:///tmp/a.b/shot", "file:///tmp/a.b/shot.png"},  // a dot in a folder name is no extension
      {"rjpgreader", "file:///tmp/my.shot.tga", "file:///tmp/my.shot.jpg"},
      {"rtargareader", "file:///tmp/.hidden", "file:///tmp/.hidden.tga"},
      {"rtargareader", "file:///tmp/cell.vcmx#layout_icon", "file:///tmp/cell.vcmx#layout_icon.tga"},
      {"rpngreader", "file:///tmp/cell.vcmx#icons/x.bmp", "file:///tmp/cell.vcmx#icons/x.png"},
      {"rbmp", "shots/view", "shots/view.bmp"},
  };
  for (const auto& c : cases) {
    rUri uri(c.before);
    rBitmapReader::FindWriter(c.writer)->SetBitmapUriExtension(uri);
    EXPECT_EQ(uri.GetString(), rString(c.after)) << c.before;
  }
}

TEST(BitmapWriters, NullWriterIsChosenByTheExtension) {
  zstest::TempDir dir;
  const rBitmap picture = zstest::GradientPicture(4, 3, 3);
  rString error;
  // The capitals matter: the extension has to match a writer whatever its case.
  const std::string path = dir / "by extension.PNG";
  ASSERT_TRUE(rBitmapReader::WriteBitmap(rUri::FromLocalPath(path.c_str()), picture, nullptr, &error)) << error.c_str();
  const std::string bytes = zstest::ReadFile(path);
  ASSERT_GE(bytes.size(), 8u);
  // A PNG signature starts with a byte that is not a letter, so the readable "PNG" sits at offsets
  // 1 to 3.
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  // The longer spelling leads to the same writer, although that writer's own extension is jpg.
  EXPECT_EQ(rBitmapReader::FindWriterForUri(rUri("file:///x/y.jpeg")), rBitmapReader::FindWriter("rjpgreader"));
}

TEST(BitmapWriters, RefusalsComeWithAReason) {
  zstest::TempDir dir;
  std::filesystem::create_directory(dir.Path() / "folder.bmp");
  const std::string fifo = dir / "pipe.bmp";
  // A plain blocking open of a FIFO for writing waits until something reads from it, and nothing
  // does here. The refusal must come before such an open, or the test would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const rBitmap picture = zstest::GradientPicture(4, 3, 3);
  // The address is a std::string, so the table keeps its own copy after the temporary rString is
  // gone. A null writer name makes FindWriter return null, which leaves the choice to the
  // extension.
  const struct {
    std::string address;
    const char* writer;
    const char* reasonHas;
  } cases[] = {
      {rUri::FromLocalPath((dir / "picture.xyz").c_str()).GetString().c_str(), nullptr, "No image writer for"},
      {rUri::FromLocalPath((dir / "noextension").c_str()).GetString().c_str(), nullptr, "No image writer for"},
      {rUri::FromLocalPath((dir / "folder.bmp").c_str()).GetString().c_str(), "rbmp", "not a regular file"},
      {rUri::FromLocalPath(fifo.c_str()).GetString().c_str(), "rbmp", "not a regular file"},
      {rUri::FromLocalPath((dir / "missing/sub/picture.bmp").c_str()).GetString().c_str(), "rbmp", "cannot open"},
  };
  for (const auto& c : cases) {
    rString error;
    EXPECT_FALSE(
        rBitmapReader::WriteBitmap(rUri(c.address.c_str()), picture, rBitmapReader::FindWriter(c.writer), &error))
        << c.address;
    EXPECT_NE(error.Str().find(c.reasonHas), std::string::npos) << c.address << ": " << error.c_str();
  }
  // The folder is still a folder and nothing was written for the failed ones.
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "folder.bmp"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "picture.xyz"));
  // An empty picture leaves an existing file as it was.
  const std::string kept = dir / "kept.bmp";
  // The error pointer may be null when the caller does not want the reason.
  ASSERT_TRUE(rBitmapReader::WriteBitmap(rUri::FromLocalPath(kept.c_str()), picture, nullptr, nullptr));
  const std::string before = zstest::ReadFile(kept);
  rString error;
  EXPECT_FALSE(rBitmapReader::WriteBitmap(rUri::FromLocalPath(kept.c_str()), rBitmap(), nullptr, &error));
  EXPECT_FALSE(error.IsEmpty());
  EXPECT_EQ(zstest::ReadFile(kept), before);
}

TEST(BitmapWriters, WritesIntoAnArchiveEntry) {
  zstest::TempDir dir;
  const rBitmap picture = zstest::GradientPicture(5, 5, 3);
  rUri entry(rUri::FromLocalPath((dir / "pack.zip").c_str()).GetString() + "#shots/view");
  // The entry name becomes shots/view.png. This must happen before the write, because WriteBitmap
  // gets no writer and picks one by the extension.
  rBitmapReader::FindWriter("rpngreader")->SetBitmapUriExtension(entry);
  rString error;
  ASSERT_TRUE(rBitmapReader::WriteBitmap(entry, picture, nullptr, &error)) << error.c_str();
  // The test owns the opened stream and has to check it with Assert before reading.
  std::unique_ptr<rStream> in(entry.Open(rUri::Binary));
  ASSERT_TRUE(in->Assert()) << in->GetErrorText().c_str();
  // The temporary holding the bytes lives until this statement ends, which is long enough: stb
  // decodes into a buffer of its own that read keeps.
  const StbPixels read = DecodeWithStb(in->ReadAll().Str(), 3);
  ASSERT_NE(read.data, nullptr);
  EXPECT_EQ(LargestDifference(picture, read), 0);
}

}  // namespace
