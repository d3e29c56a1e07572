/*
 * Seeds the generator and compares sequences of 2000 draws: the same seed must repeat the
 * sequence, another must change it, and the values must spread evenly over [0, 1).
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/rrandom.h"

namespace {
std::vector<double> Draw(int n) {
  std::vector<double> v;
  for (int k = 0; k < n; ++k) v.push_back(rRandom::Random());
  return v;
}
}  // namespace

TEST(rRandom, SameSeedSameSequenceInUnitInterval) {
  rRandom::Seed(42);
  const auto a = Draw(2000);
  rRandom::Seed(42);
  EXPECT_EQ(Draw(2000), a);
  rRandom::Seed(43);
  EXPECT_NE(Draw(2000), a);

  rRandom::Seed(rRandom::kDefaultSeed);
  const auto d = Draw(2000);
  double sum = 0;
  for (const auto* seq : {&a, &d})
    for (double x : *seq) {
      EXPECT_GE(x, 0.0);
      EXPECT_LT(x, 1.0);
      sum += x;
    }
  // Uniform on [0, 1): the mean of 4000 draws lies near 0.5 (sd about 0.005).
  EXPECT_NEAR(sum / 4000, 0.5, 0.03);
  // Leaves the generator at its default seed for whatever test runs next.
  rRandom::Seed(rRandom::kDefaultSeed);
}
