#include "foundation/runiqueid.h"

#include <cstdint>
#include <random>

rString rUniqueID::Generate() {
  // One engine per thread: seeded from several words of the device, so that
  // processes started together do not share a sequence.
  thread_local std::mt19937_64 engine = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  const std::uint64_t words[2] = {engine(), engine()};
  static const char digits[] = "0123456789abcdef";
  char text[37];
  int at = 0;
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) text[at++] = '-';
    const std::uint64_t word = words[i / 16];
    text[at++] = digits[(word >> (4 * (15 - i % 16))) & 0xF];
  }
  text[at] = '\0';
  return rString(text);
}
