#include "notes/rtgapicture.h"

QImage rDecodeTga(const QByteArray& bytes) {
  auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() < 18) return {};
  const int idLength = byte(0), colourMapType = byte(1), type = byte(2);
  const int width = byte(12) | byte(13) << 8, height = byte(14) | byte(15) << 8;
  const int bits = byte(16), descriptor = byte(17);
  const bool grey = type == 3 || type == 11;
  if (colourMapType != 0 || (type != 2 && type != 10 && !grey) || width == 0 || height == 0) return {};
  if ((grey && bits != 8) || (!grey && bits != 24 && bits != 32)) return {};
  // Pictures of skins are small; a header claiming more is damaged.
  if (width > 4096 || height > 4096) return {};
  const int size = bits / 8;
  const bool coded = type >= 9;
  qsizetype at = 18 + idLength;
  // Room for the picture is made only when the bytes can hold it: a plain
  // one takes size bytes a pixel, a coded one at least a packet of 1 + size
  // bytes for every 128 pixels.
  const qsizetype pixels = qsizetype(width) * height;
  const qsizetype least = coded ? (pixels + 127) / 128 * (1 + size) : pixels * size;
  if (bytes.size() - at < least) return {};
  QImage image(width, height, QImage::Format_ARGB32);
  if (image.isNull()) return {};
  auto pixel = [&](qsizetype i) -> QRgb {
    if (grey) return qRgb(byte(i), byte(i), byte(i));
    return qRgba(byte(i + 2), byte(i + 1), byte(i), size == 4 ? byte(i + 3) : 255);
  };
  const bool topDown = (descriptor & 0x20) != 0;
  int done = 0;
  const int total = width * height;
  auto put = [&](QRgb c) {
    const int x = done % width, row = done / width;
    image.setPixel(x, topDown ? row : height - 1 - row, c);
    ++done;
  };
  while (done < total) {
    int count = 1;
    bool run = false;
    if (coded) {
      if (at >= bytes.size()) return {};
      run = (byte(at) & 0x80) != 0;
      count = (byte(at) & 0x7F) + 1;
      ++at;
    }
    if (run) {
      if (at + size > bytes.size()) return {};
      const QRgb c = pixel(at);
      at += size;
      for (int k = 0; k < count && done < total; ++k) put(c);
    } else {
      for (int k = 0; k < count && done < total; ++k) {
        if (at + size > bytes.size()) return {};
        put(pixel(at));
        at += size;
      }
    }
  }
  return image;
}
