#include "service/rbitmapreader.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "foundation/ruri.h"
#include "scene/rbitmap.h"
#include "scene/rmessage.h"

// stb's image readers of the four formats, compiled into this unit alone as
// well; pictures are decoded from memory only.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
// stb's JPEG decoder goes on taking bits after the entropy data of a scan
// ends early (a damaged or cut file met a marker): it means to feed zeros
// from there, but its count of bits held goes below zero, and its next
// refill then shifts by 32 bits or more, which is undefined. Every refill
// goes through ZsStbFromZero first, which sets such a count back to zero:
// the buffer holds only zeros then, and the refill feeds the same zeros
// well defined. The macros keep stb's refill under another name and route
// its calls (on "j" and "z") through the guard.
template <class Jpeg>
Jpeg* ZsStbFromZero(Jpeg* j) {
  if (j->nomore && j->code_bits < 0) j->code_bits = 0;
  return j;
}
#define stbi__grow_buffer_unsafe(x) ZS_STB_REFILL_##x)
#define ZS_STB_REFILL_stbi__jpeg stbi__refill_with_zeros_after_marker(stbi__jpeg
#define ZS_STB_REFILL_j stbi__refill_with_zeros_after_marker(ZsStbFromZero(j)
#define ZS_STB_REFILL_z stbi__refill_with_zeros_after_marker(ZsStbFromZero(z)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop
#undef stbi__grow_buffer_unsafe
#undef ZS_STB_REFILL_stbi__jpeg
#undef ZS_STB_REFILL_j
#undef ZS_STB_REFILL_z

// stb's image writers, compiled into this unit alone: their functions are
// static here. Writing goes through callbacks into memory, never to a path.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// Targa pictures are written uncompressed, with the TGA 2.0 footer: a
// run-length encoded file is the same picture, but many readers (Qt's among
// them) take only the plain form. Set once, before anything is written.
[[maybe_unused]] const bool kPlainTarga = (stbi_write_tga_with_rle = 0, true);

enum class StbFormat { Tga, Bmp, Png, Jpg };

// A Targa header's image descriptor byte, and its bit for rows stored top
// row first.
constexpr std::size_t kTargaDescriptor = 17;
constexpr char kTargaTopLeft = 0x20;

void AppendToString(void* context, void* data, int size) {
  if (size > 0) static_cast<std::string*>(context)->append(static_cast<const char*>(data), std::size_t(size));
}

static_assert(STBI_MAX_DIMENSIONS == rBitmapReader::MaxSide, "the reader's bound is the documented one");

class rStbBitmapWriter final : public rBitmapReader {
public:
  rStbBitmapWriter(const char* name, const char* extension, const char* filter, StbFormat format)
      : name_(name), extension_(extension), filter_(filter), format_(format) {}
  const char* GetName() const override { return name_; }
  const char* GetExtension() const override { return extension_; }
  const char* GetFilter() const override { return filter_; }
  bool KeepsComponents(int components) const override { return format_ != StbFormat::Jpg || components != 4; }

  bool Encode(const rBitmap& bitmap, std::string& bytes, rString* error) const override {
    bytes.clear();
    auto fail = [&](const rString& reason) {
      if (error) *error = reason;
      bytes.clear();
      return false;
    };
    const int w = bitmap.GetWidth(), h = bitmap.GetHeight(), c = bitmap.GetComponents();
    if (bitmap.IsEmpty())
      return fail(rLocalText("Image writer \"%1\": the picture is empty (%2)", name_, Format("%dx%d", w, h).c_str()));
    // stb takes the row size and the whole size as int.
    if (std::size_t(w) * std::size_t(c) * std::size_t(h) > std::size_t(INT_MAX) / 2)
      return fail(
          rLocalText("Image writer \"%1\": the picture is too large (%2)", name_, Format("%dx%d", w, h).c_str()));
    const void* pixels = bitmap.GetData();
    int ok = 0;
    try {
      switch (format_) {
        case StbFormat::Tga: {
          // Stored top row first, with the header's top-left origin bit: a
          // bottom-up file (the format's default) is as correct, but some
          // readers ignore the origin and show it upside down, while every
          // reader shows a top-down one upright. The writer stores the rows
          // it is given last row first, so it gets them reversed.
          const std::size_t row = std::size_t(w) * std::size_t(c);
          std::vector<unsigned char> reversed(row * std::size_t(h));
          for (int y = 0; y < h; ++y)
            std::memcpy(reversed.data() + std::size_t(h - 1 - y) * row,
                        static_cast<const unsigned char*>(pixels) + std::size_t(y) * row, row);
          ok = stbi_write_tga_to_func(&AppendToString, &bytes, w, h, c, reversed.data());
          if (ok && bytes.size() > kTargaDescriptor) bytes[kTargaDescriptor] |= kTargaTopLeft;
          break;
        }
        case StbFormat::Bmp: ok = stbi_write_bmp_to_func(&AppendToString, &bytes, w, h, c, pixels); break;
        case StbFormat::Png: ok = stbi_write_png_to_func(&AppendToString, &bytes, w, h, c, pixels, w * c); break;
        case StbFormat::Jpg: ok = stbi_write_jpg_to_func(&AppendToString, &bytes, w, h, c, pixels, 90); break;
      }
    } catch (const std::bad_alloc&) {
      ok = 0;  // the encoded picture does not fit in the memory left
    }
    if (!ok || bytes.empty())
      return fail(rLocalText("Image writer \"%1\": the picture could not be encoded (%2)", name_,
                             Format("%dx%d", w, h).c_str()));
    // The TGA 2.0 footer (no extension area, no developer directory): some
    // readers, Qt's among them, take only files that carry it.
    if (format_ == StbFormat::Tga) bytes.append("\0\0\0\0\0\0\0\0TRUEVISION-XFILE.\0", 26);
    return true;
  }

private:
  const char* name_;
  const char* extension_;
  const char* filter_;
  StbFormat format_;
};

// Built on first use and never destroyed: writers are looked up from other
// libraries' static objects too.
const std::vector<rBitmapReader*>& Writers() {
  static const std::vector<rBitmapReader*>* writers = new std::vector<rBitmapReader*>{
      new rStbBitmapWriter("rtargareader", "tga", "Targa Image (*.tga)|*.tga", StbFormat::Tga),
      new rStbBitmapWriter("rbmp", "bmp", "Windows Bitmap (*.bmp)|*.bmp", StbFormat::Bmp),
      new rStbBitmapWriter("rpngreader", "png", "PNG Image (*.png)|*.png", StbFormat::Png),
      new rStbBitmapWriter("rjpgreader", "jpg", "JPEG Image (*.jpg)|*.jpg;*.jpeg", StbFormat::Jpg),
  };
  return *writers;
}

// The last name of the address: the fragment's when it names an archive
// entry, else the path's.
rString LastName(const rUri& uri) {
  const rString& whole = uri.HasFragment() ? uri.GetFragment() : uri.GetPath();
  return whole.Substring(whole.LastPos('/') + 1);
}

struct StbFree {
  void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

}  // namespace

rBitmapReader::~rBitmapReader() = default;

rBitmapReader* rBitmapReader::FindWriter(const char* name) {
  if (!name) return nullptr;
  for (rBitmapReader* w : Writers())
    if (rString(w->GetName()).Equals(name)) return w;
  return nullptr;
}

rBitmapReader* rBitmapReader::FindWriter(rBitmapReader* preferred, const char* name) {
  return preferred ? preferred : FindWriter(name);
}

rBitmapReader* rBitmapReader::FindWriterForUri(const rUri& uri) {
  const rString name = LastName(uri);
  const int dot = name.LastPos('.');
  if (dot < 0) return nullptr;
  const rString ext = name.Substring(dot + 1);
  for (rBitmapReader* w : Writers())
    if (ext.EqualsIC(w->GetExtension())) return w;
  // The usual long form of the jpg extension.
  if (ext.EqualsIC("jpeg")) return FindWriter("rjpgreader");
  return nullptr;
}

void rBitmapReader::SetBitmapUriExtension(rUri& uri) const {
  const bool inEntry = uri.HasFragment();
  rString whole = inEntry ? uri.GetFragment() : uri.GetPath();
  const int slash = whole.LastPos('/');
  const int dot = whole.LastPos('.');
  if (dot > slash + 1) whole = whole.Substring(0, dot);  // a leading dot names a hidden file, not an extension
  whole += ".";
  whole += GetExtension();
  if (inEntry) {
    uri.SetFragment(whole.c_str());
    return;
  }
  // Without a fragment the address's text ends in its path.
  const rString text = uri.GetString();
  uri.SetString((text.Substring(0, text.Length() - uri.GetPath().Length()) + whole).c_str());
}

bool rBitmapReader::WriteBitmap(const rUri& uri, const rBitmap& bitmap, const rBitmapReader* writer, rString* error) {
  auto fail = [&](const rString& reason) {
    if (error) *error = reason;
    return false;
  };
  const rString address = uri.GetString();
  if (!writer) writer = FindWriterForUri(uri);
  if (!writer) return fail(rLocalText("No image writer for %1", address.c_str()));
  // A folder, a device or a FIFO would take the bytes somewhere no one can
  // open them as a picture (or block): only regular files are written.
  const rString local = uri.GetLocalPath();
  struct stat st;
  if (!local.IsEmpty() && ::stat(local.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return fail(rLocalText("Image writer: \"%1\" is not a regular file", local.c_str()));
  // Encode first, so a picture that cannot be encoded leaves the file as it was.
  std::string bytes;
  rString reason;
  if (!writer->Encode(bitmap, bytes, &reason)) return fail(reason);
  std::unique_ptr<rStream> s(uri.Open(rUri::Write | rUri::Create | rUri::Truncate));
  if (!s || !s->Assert())
    return fail(rLocalText("Image writer: cannot open %1: %2", address.c_str(), s ? s->GetErrorText().c_str() : ""));
  s->WriteBytes(bytes.data(), bytes.size());
  s->Flush();
  if (s->Assert()) s->Close();
  if (s->GetError() != rStream::NoError)
    return fail(rLocalText("Image writer: cannot write %1: %2", address.c_str(), s->GetErrorText().c_str()));
  return true;
}

namespace {

// Where a JPEG file's segments begin (just past its start marker), or 0 when
// the bytes do not open as JPEG. The decoder takes fill bytes (0xFF) before
// the start marker too.
std::size_t JpegStart(const std::string& bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (n < 2 || b[0] != 0xFF) return 0;
  std::size_t p = 0;
  while (p < n && b[p] == 0xFF) ++p;
  return p < n && b[p] == 0xD8 ? p + 1 : 0;
}

// JPEG's huffman tables are checked before the decoder sees them: a table
// declares its codes as sixteen counts, and a sum above 256 (more codes than
// 8-bit symbols) or counts and symbols that run past their segment would
// make the decoder write past its tables. The markers are walked from the
// start of the file to its end, across the entropy-coded data of every scan
// (progressive files hold tables between scans). Empty when the tables are
// sound (or the bytes are not a JPEG file at all), else the reason.
rString JpegTableFault(const std::string& bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t p = JpegStart(bytes);
  if (p == 0) return rString();
  while (p < n) {
    // The next marker: 0xFF, any fill bytes 0xFF, then its code. The decoder
    // skips stray bytes between segments to the next marker, so the check
    // does too.
    if (b[p] != 0xFF) {
      ++p;
      continue;
    }
    while (p < n && b[p] == 0xFF) ++p;
    if (p >= n) break;
    const unsigned char code = b[p++];
    if (code == 0xD9) break;                                               // end of image
    if (code == 0x01 || code == 0xD8 || (code >= 0xD0 && code <= 0xD7)) continue;  // no length
    if (p + 2 > n) break;
    const std::size_t length = std::size_t(b[p]) << 8 | b[p + 1];
    if (length < 2) return rLocalText("Image reader: a JPEG segment of length %1", Format("%zu", length).c_str());
    const std::size_t end = p + length;
    if (code == 0xC4) {
      std::size_t q = p + 2;
      const std::size_t last = std::min(end, n);
      while (q < end) {
        if (q + 17 > last) return rLocalText("Image reader: a JPEG huffman table is cut short");
        std::size_t codes = 0;
        for (int i = 1; i <= 16; ++i) codes += b[q + std::size_t(i)];
        if (codes > 256)
          return rLocalText("Image reader: a JPEG huffman table declares %1 codes (at most 256)",
                            Format("%zu", codes).c_str());
        q += 17 + codes;
        if (q > last) return rLocalText("Image reader: a JPEG huffman table is cut short");
      }
    }
    p = end;
    if (code == 0xDA) {
      // The scan's entropy-coded data runs to the next marker that is not
      // a stuffed 0xFF (0xFF00) or a restart marker.
      while (p + 1 < n && !(b[p] == 0xFF && b[p + 1] != 0x00 && !(b[p + 1] >= 0xD0 && b[p + 1] <= 0xD7))) ++p;
      if (p + 1 >= n) break;
    }
  }
  return rString();
}

// Targa and BMP decoders take the whole picture's memory first and fill what
// the file lacks with nothing, so a header of a few bytes naming tens of
// millions of pixels costs hundreds of megabytes. The bytes must be able to
// hold the pixels at the format's best packing: a Targa run packet holds at
// most 128 pixels behind one byte, and the BMP rows read here are never
// compressed (at least one bit per pixel). Empty when they can, else the
// reason.
rString PixelDataShortfall(const std::string& bytes, int w, int h) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  const auto pixels = std::uint64_t(w) * std::uint64_t(h);
  std::uint64_t needed = 0;
  if (n >= 2 && b[0] == 'B' && b[1] == 'M') {
    needed = (pixels + 7) / 8;
  } else if (n >= 3 && b[0] != 0x89 && JpegStart(bytes) == 0) {
    // Not PNG, JPEG or BMP: stb's fourth reader, Targa (type at 2, bits per
    // pixel or colour index at 16; a header cut before it reads as 0).
    const std::uint64_t bits = n > 16 ? b[16] : 0;
    const std::uint64_t pixelBytes = std::max<std::uint64_t>(1, (bits + 7) / 8);
    const bool runLength = b[2] >= 8;
    needed = runLength ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
  }
  if (std::uint64_t(n) >= needed) return rString();
  return rLocalText("Image reader: %1 bytes cannot hold a picture of %2 pixels", Format("%zu", n).c_str(),
                    Format("%dx%d", w, h).c_str());
}

// Decode's work, answering a ReadResult.
int DecodePicture(const std::string& bytes, rBitmap& bitmap, rString* error) {
  using R = rBitmapReader;
  auto fail = [&](const rString& reason, int result = R::CannotDecode) {
    if (error) *error = reason;
    return result;
  };
  if (bytes.empty() || bytes.size() > std::size_t(INT_MAX))
    return fail(rLocalText("Image reader: %1 bytes are no picture", Format("%zu", bytes.size()).c_str()));
  if (const rString fault = JpegTableFault(bytes); !fault.IsEmpty()) return fail(fault);
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = int(bytes.size());
  int w = 0, h = 0, c = 0;
  // The size the header names is checked before any pixel memory is taken.
  if (!stbi_info_from_memory(data, length, &w, &h, &c))
    return fail(rLocalText("Image reader: not a picture of a known format (%1)", stbi_failure_reason()));
  if (w <= 0 || h <= 0 || w > R::MaxSide || h > R::MaxSide || (long long)w * h > R::MaxPixels)
    return fail(rLocalText("Image reader: a picture of %1 pixels is larger than allowed (%2)",
                           Format("%dx%d", w, h).c_str(), Format("%d per side, %lld in all", R::MaxSide, R::MaxPixels).c_str()),
                R::TooLarge);
  if (const rString shortfall = PixelDataShortfall(bytes, w, h); !shortfall.IsEmpty()) return fail(shortfall);
  // Grey stays grey; grey with alpha becomes RGBA, as the bitmap has no two-component form.
  const int wanted = c == 1 ? 1 : c == 3 ? 3 : 4;
  int rw = 0, rh = 0, rc = 0;
  std::unique_ptr<stbi_uc, StbFree> pixels;
  try {
    pixels.reset(stbi_load_from_memory(data, length, &rw, &rh, &rc, wanted));
  } catch (const std::bad_alloc&) {
    pixels.reset();
  }
  if (!pixels || rw != w || rh != h)
    return fail(rLocalText("Image reader: the picture could not be decoded (%1)", stbi_failure_reason()));
  rBitmap out(w, h, wanted);
  const std::size_t row = std::size_t(w) * std::size_t(wanted);
  for (int y = 0; y < h; ++y) std::copy_n(pixels.get() + row * std::size_t(y), row, out.GetRow(y));
  out.Changed();
  bitmap = std::move(out);
  return R::ReadOk;
}

}  // namespace

bool rBitmapReader::Decode(const std::string& bytes, rBitmap& bitmap, rString* error) {
  return DecodePicture(bytes, bitmap, error) == ReadOk;
}

int rBitmapReader::ReadBitmap(const rUri& uri, rBitmap& bitmap, rString* error) {
  const rString address = uri.GetString();
  auto fail = [&](int result, const rString& reason) {
    if (error) *error = reason;
    return result;
  };
  if (!FindWriterForUri(uri)) return fail(NoReader, rLocalText("No image reader for %1", address.c_str()));
  std::string bytes;
  try {
    std::unique_ptr<rStream> s(uri.OpenNamed(rUri::Binary));
    if (!s || !s->Assert())
      return fail(CannotOpen, rLocalText("Image reader: cannot open %1: %2", address.c_str(),
                                         s ? s->GetErrorText().c_str() : ""));
    const rString all = s->ReadAll();
    if (s->GetError() != rStream::NoError)
      return fail(CannotOpen,
                  rLocalText("Image reader: cannot read %1: %2", address.c_str(), s->GetErrorText().c_str()));
    bytes.assign(all.c_str(), std::size_t(all.Length()));
  } catch (const std::exception& e) {
    return fail(CannotOpen, rLocalText("Image reader: cannot read %1: %2", address.c_str(), e.what()));
  }
  rBitmap read;
  rString reason;
  if (const int result = DecodePicture(bytes, read, &reason); result != ReadOk)
    return fail(result, reason + " (" + address + ")");
  read.SetSourceUri(address);
  bitmap = std::move(read);
  return ReadOk;
}

namespace {

// The frame size of a JPEG, read where the format puts it: its segments are
// walked from the start of the file to the frame header (SOF), each segment
// passed over by its length, so that what comes before (profiles, pictures
// in the metadata) is never held. False when the file ends first, a scan
// begins before any frame, or the frame names no size.
bool JpegFrameSize(rStream& s, const std::string& head, std::size_t got, int* width, int* height) {
  std::size_t at = 2;  // past the start of image
  // The bytes read past the head, from offset base on; offsets are asked
  // for in rising order (at most a few bytes back), so what lies before is
  // let go.
  std::string more;
  std::size_t base = got;
  char buffer[1 << 12];
  // The byte at offset i of the file, or -1 past its end.
  auto byte = [&](std::size_t i) -> int {
    if (i < got) return static_cast<unsigned char>(head[i]);
    while (i >= base + more.size()) {
      base += more.size();
      more.clear();
      const std::size_t n = s.ReadBytes(buffer, sizeof buffer);
      if (n == 0) return -1;
      if (i >= base + n) {
        base += n;  // passed over
        continue;
      }
      more.assign(buffer, n);
    }
    if (i < base) return -1;  // let go already: not asked for
    return static_cast<unsigned char>(more[i - base]);
  };
  for (;;) {
    int c = byte(at);
    if (c != 0xFF) return false;
    while (c == 0xFF) c = byte(++at);  // fill bytes
    if (c < 0) return false;
    const int marker = c;
    ++at;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA) return false;                  // end, or a scan before the frame
    const int hi = byte(at), lo = byte(at + 1);
    if (hi < 0 || lo < 0) return false;
    const std::size_t length = std::size_t(hi) << 8 | std::size_t(lo);
    if (length < 2) return false;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      const int h1 = byte(at + 3), h0 = byte(at + 4), w1 = byte(at + 5), w0 = byte(at + 6);
      if (length < 8 || h1 < 0 || h0 < 0 || w1 < 0 || w0 < 0) return false;
      const int w = w1 << 8 | w0, h = h1 << 8 | h0;
      if (w == 0 || h == 0) return false;
      if (width) *width = w;
      if (height) *height = h;
      return true;
    }
    at += length;
  }
}

}  // namespace

bool rBitmapReader::ReadSize(const rUri& uri, int* width, int* height) {
  std::string head(std::size_t(HeadBytes), '\0');
  std::size_t got = 0;
  try {
    std::unique_ptr<rStream> s(uri.OpenNamed(rUri::Binary));
    if (!s || !s->Assert()) return false;
    while (got < head.size()) {
      const std::size_t n = s->ReadBytes(head.data() + got, head.size() - got);
      if (n == 0) break;
      got += n;
    }
    // A JPEG's frame may come after more than the head of other segments.
    if (got >= 2 && static_cast<unsigned char>(head[0]) == 0xFF && static_cast<unsigned char>(head[1]) == 0xD8)
      return JpegFrameSize(*s, head, got, width, height);
  } catch (const std::exception&) {
    return false;
  }
  int w = 0, h = 0, c = 0;
  if (got == 0 || !stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(head.data()), int(got), &w, &h, &c))
    return false;
  if (width) *width = w;
  if (height) *height = h;
  return true;
}

int rBitmapReader::ReadBitmap(const rUri& uri, rBitmap** bitmap, ShareMode, rMessageContext* messages) {
  if (!bitmap) return CannotOpen;
  *bitmap = nullptr;
  auto read = std::make_unique<rBitmap>();
  rString reason;
  const int result = ReadBitmap(uri, *read, &reason);
  if (result != ReadOk) {
    if (messages) messages->AddError(reason);
    return result;
  }
  *bitmap = read.release();
  return ReadOk;
}

namespace {

// A texture's file as it is now: its resolved path (with the entry name for
// an archive entry), and what tells a changed file.
struct TextureFile {
  std::string key;
  long long size = -1;
  long long mtime = 0;
};

// The entry name with its folder separators and "." parts made plain.
std::string PlainEntry(const rString& entry) {
  std::string out;
  std::size_t start = 0;
  const std::string text(entry.c_str());
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    if (!part.empty() && part != ".") out += (out.empty() ? "" : "/") + part;
    start = end + 1;
  }
  return out;
}

bool ResolveTextureFile(const rUri& uri, TextureFile& file) {
  const rString local = uri.GetLocalPath();
  if (local.IsEmpty()) return false;
  char* real = ::realpath(local.c_str(), nullptr);
  if (!real) return false;
  file.key = real;
  std::free(real);
  struct stat st;
  if (::stat(file.key.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  file.size = (long long)st.st_size;
  file.mtime = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  if (uri.HasFragment()) file.key += "#" + PlainEntry(uri.GetFragment());
  return true;
}

struct TextureCache {
  struct Entry {
    std::weak_ptr<rBitmap> bitmap;
    long long size;
    long long mtime;
  };
  std::mutex lock;
  std::map<std::string, Entry> entries;

  void DropExpired() {
    for (auto it = entries.begin(); it != entries.end();) it = it->second.bitmap.expired() ? entries.erase(it) : ++it;
  }
};

TextureCache& Textures() {
  static TextureCache* cache = new TextureCache;  // used from other libraries' static objects too
  return *cache;
}

}  // namespace

std::shared_ptr<rBitmap> rBitmapReader::ReadTexture(const rUri& uri, rString* error) {
  TextureFile file;
  const bool known = ResolveTextureFile(uri, file);
  TextureCache& cache = Textures();
  if (known) {
    std::lock_guard<std::mutex> hold(cache.lock);
    auto it = cache.entries.find(file.key);
    if (it != cache.entries.end() && it->second.size == file.size && it->second.mtime == file.mtime)
      if (std::shared_ptr<rBitmap> kept = it->second.bitmap.lock()) return kept;
  }
  auto read = std::make_shared<rBitmap>();
  if (ReadBitmap(uri, *read, error) != ReadOk) return nullptr;
  if (!known) return read;
  std::lock_guard<std::mutex> hold(cache.lock);
  cache.DropExpired();
  // Another thread may have read the same file meanwhile: the first stays.
  auto it = cache.entries.find(file.key);
  if (it != cache.entries.end() && it->second.size == file.size && it->second.mtime == file.mtime)
    if (std::shared_ptr<rBitmap> kept = it->second.bitmap.lock()) return kept;
  cache.entries[file.key] = TextureCache::Entry{read, file.size, file.mtime};
  return read;
}

namespace {

struct BitmapLibrary {
  std::mutex lock;
  rString folder;
};

BitmapLibrary& Library() {
  static BitmapLibrary* library = new BitmapLibrary;  // asked from the catalogue listeners' jobs too
  return *library;
}

}  // namespace

void rBitmapReader::InitLibrary(const char* address) {
  rString folder;
  if (address && *address) {
    const rUri as(address);
    const bool isAddress = as.GetParseState() == rUri::Absolute && !as.GetScheme().IsEmpty();
    folder = isAddress ? as.GetString() : rUri::FromLocalPath(address).GetString();
    if (!folder.IsEmpty() && folder[folder.Length() - 1] != '/') folder += "/";
  }
  BitmapLibrary& library = Library();
  std::lock_guard<std::mutex> hold(library.lock);
  library.folder = folder;
}

rString rBitmapReader::GetLibrary() {
  BitmapLibrary& library = Library();
  std::lock_guard<std::mutex> hold(library.lock);
  return library.folder;
}

std::shared_ptr<rBitmap> rBitmapReader::ReadLibraryTexture(const rString& name, rString* error) {
  const rString folder = GetLibrary();
  if (folder.IsEmpty() || name.IsEmpty()) {
    if (error) *error = "No bitmap library";
    return nullptr;
  }
  // As for the names a material file gives: a library never reaches the
  // network.
  const rUri library(folder.c_str());
  if (library.GetScheme() != "file") {
    if (error) *error = rString("Not a local bitmap library: ") + folder;
    return nullptr;
  }
  const rUri uri(library, name.c_str());
  if (uri.GetParseState() != rUri::Absolute && uri.GetParseState() != rUri::AbsoluteWithFragment) {
    if (error) *error = rString("Not a picture name: ") + name;
    return nullptr;
  }
  return ReadTexture(uri, error);
}

rString rBitmapReader::GetAllFilters() { return GetAllWriterFilters(nullptr); }

rString rBitmapReader::GetAllWriterFilters(const rBitmap* bitmap) {
  rString text;
  for (rBitmapReader* w : Writers()) {
    if (bitmap && !w->KeepsComponents(bitmap->GetComponents())) continue;
    if (!text.IsEmpty()) text += "|";
    text += w->GetFilter();
  }
  return text;
}

rBitmapReader* rBitmapReader::FindWriterForFilter(const char* filter) {
  if (!filter || !*filter) return nullptr;
  const rString f(filter);
  for (rBitmapReader* w : Writers()) {
    const rString full(w->GetFilter());
    const int bar = full.Pos('|');
    if (full == f || (bar > 0 && full.Substring(0, bar) == f)) return w;
  }
  return nullptr;
}
