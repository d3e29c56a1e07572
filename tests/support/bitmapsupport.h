#pragma once
// A test picture for the bitmap readers and writers: its channels run along
// different directions, so a swapped channel or a flipped row shows, and odd
// sizes show row padding (bmp pads rows to 4 bytes); smooth enough for jpg to
// keep it close.
#include "service/rbitmapreader.h"

namespace zstest {

inline rBitmap GradientPicture(int w, int h, int components) {
  rBitmap b(w, h, components);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int values[4] = {x * 240 / w, y * 240 / h, (x + y) * 120 / (w + h) + 60, 255 - x * 100 / w};
      for (int k = 0; k < components; ++k) b.GetRow(y)[x * components + k] = static_cast<unsigned char>(values[k]);
    }
  return b;
}

}  // namespace zstest
