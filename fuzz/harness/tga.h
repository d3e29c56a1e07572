#pragma once
// TGA pictures of skins: the data is decoded as the program decodes a skin's
// picture (its header checks, then stb_image's TGA reader). A picture that
// decoded keeps to the size its header names and to the side bound, and
// written again as a plain 32-bit TGA from the top it decodes to the same
// pixels.
#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <string>
#include <string_view>

#include "notes/rtgapicture.h"
#include "support.h"

namespace zsfuzz {

namespace detail {

// A plain (type 2) 32-bit TGA of the picture, rows from the top.
inline QByteArray PlainTga(const QImage& picture) {
  QByteArray out(18, '\0');
  out[2] = 2;
  out[12] = char(picture.width() & 0xFF);
  out[13] = char(picture.width() >> 8);
  out[14] = char(picture.height() & 0xFF);
  out[15] = char(picture.height() >> 8);
  out[16] = 32;
  out[17] = 0x28;  // eight bits of alpha, rows from the top
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb c = picture.pixel(x, y);
      const char bgra[4] = {char(qBlue(c)), char(qGreen(c)), char(qRed(c)), char(qAlpha(c))};
      out.append(bgra, 4);
    }
  return out;
}

}  // namespace detail

inline void ReadTga(std::string_view data) {
  const QByteArray bytes(data.data(), qsizetype(data.size()));
  const QImage picture = rDecodeTga(bytes);
  if (picture.isNull()) return;
  const auto u = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
  const int width = u(12) | u(13) << 8, height = u(14) | u(15) << 8;
  if (picture.width() != width || picture.height() != height || width > MaxTgaSide || height > MaxTgaSide)
    RoundTripFailed("a decoded picture does not have the size of its header", data.substr(0, 18),
                    std::to_string(picture.width()) + "x" + std::to_string(picture.height()));
  const QByteArray plain = detail::PlainTga(picture);
  const QImage again = rDecodeTga(plain);
  if (again != picture)
    RoundTripFailed("a picture written as plain TGA decodes to other pixels", data.substr(0, 18),
                    std::string_view(plain.constData(), std::size_t(std::min<qsizetype>(plain.size(), 64))));
}

}  // namespace zsfuzz
