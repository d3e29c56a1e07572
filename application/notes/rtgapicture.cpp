#include "notes/rtgapicture.h"

#include <algorithm>
#include <cstring>
#include <memory>

// The TGA reader of stb_image, compiled into this unit alone: its functions
// are static here, and no other format's reader is built.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS MaxTgaSide
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

// The bytes as stb reads them through its callbacks. The reader asks for
// more bytes only when it needs one: a request at the end means the file
// was cut short (from memory it would read zeros instead).
struct Source {
  const QByteArray& bytes;
  qsizetype at = 0;
  bool overrun = false;

  static int Read(void* user, char* data, int size) {
    auto* s = static_cast<Source*>(user);
    const qsizetype left = s->bytes.size() - s->at;
    if (left <= 0) {
      s->overrun = true;
      return 0;
    }
    const int n = int(std::min<qsizetype>(left, size));
    std::memcpy(data, s->bytes.constData() + s->at, std::size_t(n));
    s->at += n;
    return n;
  }
  static void Skip(void* user, int n) {
    auto* s = static_cast<Source*>(user);
    s->at = std::clamp<qsizetype>(s->at + n, 0, s->bytes.size());
  }
  static int Eof(void* user) {
    auto* s = static_cast<Source*>(user);
    return s->at >= s->bytes.size();
  }
};

struct StbFree {
  void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

// Whether the header names a kind of picture skins carry, within the bound,
// and whether the bytes after it can hold the picture: a plain one takes its
// pixel size in bytes a pixel, a coded one at least a packet of one byte and
// one pixel for every 128 pixels.
bool HeaderAccepted(const QByteArray& bytes) {
  auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() < 18) return false;
  const int idLength = byte(0), colourMapType = byte(1), type = byte(2);
  const int width = byte(12) | byte(13) << 8, height = byte(14) | byte(15) << 8;
  const int bits = byte(16);
  const bool grey = type == 3 || type == 11;
  if (colourMapType != 0 || (type != 2 && type != 10 && !grey) || width == 0 || height == 0) return false;
  if ((grey && bits != 8) || (!grey && bits != 24 && bits != 32)) return false;
  if (width > MaxTgaSide || height > MaxTgaSide) return false;
  const int size = bits / 8;
  const qsizetype pixels = qsizetype(width) * height;
  const qsizetype least = type >= 9 ? (pixels + 127) / 128 * (1 + size) : pixels * size;
  return bytes.size() - 18 - idLength >= least;
}

}  // namespace

QImage rDecodeTga(const QByteArray& bytes) {
  if (!HeaderAccepted(bytes)) return {};
  Source source{bytes};
  const stbi_io_callbacks callbacks{&Source::Read, &Source::Skip, &Source::Eof};
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<stbi_uc, StbFree> pixels(
      stbi_load_from_callbacks(&callbacks, &source, &width, &height, &channels, STBI_rgb_alpha));
  if (!pixels || source.overrun || width <= 0 || height <= 0) return {};
  // Qt converts the byte order; the copy owns its pixels once stb's are freed.
  return QImage(pixels.get(), width, height, 4 * width, QImage::Format_RGBA8888).convertToFormat(QImage::Format_ARGB32);
}
