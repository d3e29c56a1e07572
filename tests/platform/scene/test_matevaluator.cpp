// The triangle angle the kinematic solvers use: ordinary triangles, the
// stretched and folded arm (sides that close only up to rounding, or not at
// all) and degenerate sides.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "scene/rmatevaluator.h"

namespace {

TEST(MatEvaluator, AngleOppositeTheFirstSide) {
  constexpr double pi = std::numbers::pi;
  struct Case {
    double a, b, c;
    double angle;
  };
  const Case cases[] = {
      {1.0, 1.0, 1.0, pi / 3},                 // equilateral
      {5.0, 3.0, 4.0, pi / 2},                 // right angle opposite the hypotenuse
      {3.0, 4.0, 5.0, std::asin(3.0 / 5.0)},   //
      {std::sqrt(2.0), 1.0, 1.0, pi / 2},      //
      {0.3 + 0.6, 0.3, 0.6, pi},               // stretched: a = b + c up to rounding
      {0.7 - 0.4, 0.4, 0.7, 0.0},              // folded: a = c - b
      {0.0, 0.5, 0.5, 0.0},                    // folded with equal links
      {3.0, 1.0, 1.0, pi},                     // too long for any triangle
      {0.1, 1.0, 3.0, 0.0},                    // too short for any triangle
      {1.0, 0.0, 1.0, 0.0},                    // a side of length zero
      {0.0, 0.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << " " << c.b << " " << c.c);
    const double angle = rMatEvaluator::sssa(c.a, c.b, c.c);
    EXPECT_FALSE(std::isnan(angle));
    EXPECT_NEAR(angle, c.angle, 1e-7);
  }
}

TEST(MatEvaluator, AnglesOfATriangleAddUpToPi) {
  const double a = 2.0, b = 3.0, c = 4.0;
  const double sum = rMatEvaluator::sssa(a, b, c) + rMatEvaluator::sssa(b, c, a) + rMatEvaluator::sssa(c, a, b);
  EXPECT_NEAR(sum, std::numbers::pi, 1e-12);
}

}  // namespace
