#pragma once
// Pictures (TGA, BMP, PNG, JPEG: the textures, icons and skins a component
// names): the data is decoded as the bitmap reader decodes a file, the bytes
// deciding the format. A picture that decoded keeps to the reader's bounds
// and to the components it promises, and one of up to a million pixels,
// written as PNG (which keeps every pixel), decodes to the same pixels.
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/rstring.h"
#include "scene/rbitmap.h"
#include "service/rbitmapreader.h"
#include "support.h"

namespace zsfuzz {

inline void ReadPicture(std::string_view data) {
  const std::string bytes(data);
  rBitmap picture;
  rString error;
  if (!rBitmapReader::Decode(bytes, picture, &error)) return;
  const int w = picture.GetWidth(), h = picture.GetHeight(), c = picture.GetComponents();
  const std::string size = std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(c);
  if (w <= 0 || h <= 0 || w > rBitmapReader::MaxSide || h > rBitmapReader::MaxSide ||
      static_cast<long long>(w) * h > rBitmapReader::MaxPixels || (c != 1 && c != 3 && c != 4))
    RoundTripFailed("a decoded picture is beyond the reader's bounds", data.substr(0, 32), size);

  // The round trip is about pixels, not size: a large picture (which a
  // truncated file may name) is only decoded.
  if (static_cast<long long>(w) * h > 1024 * 1024) return;
  const rBitmapReader* png = rBitmapReader::FindWriter("rpngreader");
  std::string encoded;
  if (!png || !png->Encode(picture, encoded, &error))
    RoundTripFailed("a decoded picture does not encode as PNG", size, error.c_str());
  rBitmap again;
  if (!rBitmapReader::Decode(encoded, again, &error))
    RoundTripFailed("a picture written as PNG does not decode", size, error.c_str());
  const std::size_t length = std::size_t(picture.GetRowSize()) * std::size_t(h);
  if (again.GetWidth() != w || again.GetHeight() != h || again.GetComponents() != c ||
      std::memcmp(again.GetData(), picture.GetData(), length) != 0)
    RoundTripFailed("a picture written as PNG decodes to other pixels", size,
                    std::to_string(again.GetWidth()) + "x" + std::to_string(again.GetHeight()) + "x" +
                        std::to_string(again.GetComponents()));
}

}  // namespace zsfuzz
