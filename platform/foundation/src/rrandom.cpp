#include "foundation/rrandom.h"

#include <random>

namespace {
std::mt19937_64& generator() {
  static std::mt19937_64 g(rRandom::kDefaultSeed);
  return g;
}
}  // namespace

double rRandom::Random() {
  // The top 53 bits scaled by 2^-53: every value is a multiple of 2^-53 below 1.
  // (std::uniform_real_distribution may round up to 1 and differs between
  // standard libraries.)
  return double(generator()() >> 11) * 0x1.0p-53;
}

void rRandom::Seed(std::uint64_t n) { generator().seed(n); }
