/*
 * Builds zero-filled pixel buffers and resizes them by blending neighbouring pixels. Each bitmap
 * draws a serial number from one counter when it is constructed. Scale fills a separate buffer
 * from the old pixels, then swaps it in and calls Changed.
 */
#include "scene/rbitmap.h"

#include <algorithm>
#include <atomic>
#include <cmath>

// Negative sizes become 0, and a component count other than 1 or 3 becomes 4. The factors are
// widened before multiplying, so a large bitmap does not overflow int.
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

void rBitmap::Scale(int width, int height) {
  // A target without area, or an empty source, leaves a 0 by 0 bitmap.
  if (width <= 0 || height <= 0 || IsEmpty()) {
    width_ = height_ = 0;
    data_.clear();
    Changed();
    return;
  }
  if (width == width_ && height == height_) return;
  const int c = components_;
  std::vector<unsigned char> out(std::size_t(width) * std::size_t(height) * std::size_t(c));
  // Where a target pixel's centre falls in the source, as the two source
  // pixels on each side and the weight of the second.
  struct Tap {
    int a, b;
    double w;
  };
  auto taps = [](int from, int to) {
    std::vector<Tap> t(static_cast<std::size_t>(to));
    const double ratio = double(from) / double(to);
    for (int i = 0; i < to; ++i) {
      // Halving 4 pixels to 2 gives ratio 2, so target 0 falls at 0.5: pixels 0 and 1, weight 0.5.
      // The clamp keeps border targets inside the source when enlarging.
      const double x = std::clamp((i + 0.5) * ratio - 0.5, 0.0, double(from - 1));
      const int a = int(std::floor(x));
      t[std::size_t(i)] = {a, std::min(a + 1, from - 1), x - a};
    }
    return t;
  };
  const std::vector<Tap> tx = taps(width_, width), ty = taps(height_, height);
  const std::size_t row = std::size_t(GetRowSize());
  for (int y = 0; y < height; ++y) {
    const Tap& v = ty[std::size_t(y)];
    const unsigned char* r0 = data_.data() + std::size_t(v.a) * row;
    const unsigned char* r1 = data_.data() + std::size_t(v.b) * row;
    unsigned char* dst = out.data() + std::size_t(y) * std::size_t(width) * std::size_t(c);
    for (int x = 0; x < width; ++x) {
      const Tap& h = tx[std::size_t(x)];
      for (int k = 0; k < c; ++k) {
        const double top = r0[std::size_t(h.a * c + k)] * (1.0 - h.w) + r0[std::size_t(h.b * c + k)] * h.w;
        const double bottom = r1[std::size_t(h.a * c + k)] * (1.0 - h.w) + r1[std::size_t(h.b * c + k)] * h.w;
        *dst++ = static_cast<unsigned char>(std::lround(top * (1.0 - v.w) + bottom * v.w));
      }
    }
  }
  width_ = width;
  height_ = height;
  data_.swap(out);
  Changed();
}
