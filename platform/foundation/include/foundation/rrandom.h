#pragma once
// The shared random generator of the simulation: one 64-bit Mersenne twister
// with a fixed default seed, so that a run repeats unless it is seeded.
// Simulation thread only.
#include <cstdint>

class rRandom {
public:
  // The seed the generator starts with.
  static constexpr std::uint64_t kDefaultSeed = 5489u;

  // A uniform value in [0, 1) with 53 random bits.
  static double Random();
  // Restarts the sequence.
  static void Seed(std::uint64_t n);
};
