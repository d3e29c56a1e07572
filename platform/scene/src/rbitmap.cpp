#include "scene/rbitmap.h"

#include <atomic>

rBitmap::rBitmap(int width, int height, int components)
    : width_(width < 0 ? 0 : width),
      height_(height < 0 ? 0 : height),
      components_(components == 1 || components == 3 ? components : 4),
      serial_(NextSerial()) {
  data_.assign(std::size_t(width_) * std::size_t(height_) * std::size_t(components_), 0);
}

std::uint64_t rBitmap::NextSerial() {
  // Bitmaps are made on loader threads too.
  static std::atomic<std::uint64_t> next{0};
  return ++next;
}
