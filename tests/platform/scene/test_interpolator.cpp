// Keyframe interpolation: values at and between keys for each type, outside
// the key range, unsorted and equal-time insertion, and key removal.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/rinterpolator.h"

namespace {
using I = rInterpolator;
}

TEST(DoubleInterpolator, ValuesPerType) {
  // Keys 0:0 (step), 2:10 (linear), 4:30 (cubic), 6:20 (linear), 8:0. A
  // key's type governs the stretch after it.
  rDoubleInterpolator k;
  k.AddKey(0, 0, I::Step);
  k.AddKey(2, 10, I::Linear);
  k.AddKey(4, 30, I::Cubic);
  k.AddKey(6, 20, I::Linear);
  k.AddKey(8, 0, I::Linear);

  // Catmull-Rom on [4, 6]: tangents (20-10)/(6-2) = 2.5 and (0-30)/(8-4) =
  // -7.5; Hermite at s = 0.5: 0.5·30 + 0.125·2·2.5 + 0.5·20 - 0.125·2·(-7.5).
  struct Case {
    double t, value;
  };
  const Case cases[] = {
      {-5, 0},       {0, 0},   {1.999, 0},  // step holds the key's value
      {2, 10},       {3, 20},  {3.5, 25},   // linear
      {4, 30},       {5, 27.5},           // cubic
      {6, 20},       {7, 10},  {8, 0},      // the last stretch is linear
      {100, 0},                             // after the last key: its value
  };
  for (const Case& c : cases) EXPECT_NEAR(k.GetValue(c.t), c.value, 1e-12) << "t = " << c.t;
  EXPECT_EQ(k.GetValue(std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(k.GetValue(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(DoubleInterpolator, CubicIsSmoothThroughTheKeys) {
  rDoubleInterpolator k;
  const double times[] = {0, 1, 2.5, 3};
  const double values[] = {0, 1, 0, 1};
  for (int i = 0; i < 4; ++i) k.AddKey(times[i], values[i], I::Cubic);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(k.GetValue(times[i]), values[i]);

  // First stretch with a one-sided start tangent 1 and the inner tangent
  // (0-0)/2.5 = 0: 0.125 + 0.5 = 0.625 half way.
  EXPECT_NEAR(k.GetValue(0.5), 0.625, 1e-12);
  // The slope is continuous at the inner keys, even with uneven spacing.
  const double h = 1e-6;
  for (double t : {1.0, 2.5}) {
    const double left = (k.GetValue(t) - k.GetValue(t - h)) / h;
    const double right = (k.GetValue(t + h) - k.GetValue(t)) / h;
    EXPECT_NEAR(left, right, 1e-4) << "t = " << t;
  }

  // Keys on a line give the line itself.
  rDoubleInterpolator line;
  for (double t : {0.0, 1.0, 3.0, 7.0}) line.AddKey(t, 2 * t + 1, I::Cubic);
  for (double t : {0.25, 2.0, 5.5}) EXPECT_NEAR(line.GetValue(t), 2 * t + 1, 1e-12);
}

TEST(DoubleInterpolator, UnsortedAndEqualTimes) {
  rDoubleInterpolator k;
  EXPECT_EQ(k.GetValue(1), 0);  // no keys
  EXPECT_EQ(k.GetEndTime(), 0);

  EXPECT_EQ(k.AddKey(2, 100), 0);
  EXPECT_EQ(k.GetValue(-1), 100);  // one key: its value everywhere
  EXPECT_EQ(k.GetValue(9), 100);
  EXPECT_EQ(k.AddKey(0, 0), 0);
  EXPECT_EQ(k.AddKey(1, 50, I::Step), 1);
  EXPECT_EQ(k.AddKey(1, 70), 2);  // after the key of the same time
  ASSERT_EQ(k.GetKeyCount(), 4);
  const double times[] = {0, 1, 1, 2};
  const double values[] = {0, 50, 70, 100};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(k.GetKeyTime(i), times[i]);
    EXPECT_EQ(k.GetKeyValue(i), values[i]);
  }
  EXPECT_EQ(k.GetKeyType(1), I::Step);
  EXPECT_EQ(k.GetKeyColumns(), 1);
  EXPECT_EQ(k.GetStartTime(), 0);
  EXPECT_EQ(k.GetEndTime(), 2);

  // Up to the shared time the first of the two keys is approached, from it
  // on the last one holds.
  EXPECT_NEAR(k.GetValue(0.5), 25, 1e-12);
  EXPECT_EQ(k.GetValue(1), 70);
  EXPECT_NEAR(k.GetValue(1.5), 85, 1e-12);

  // Removing a key keeps times and values together; copies are independent.
  rDoubleInterpolator copy(k);
  EXPECT_TRUE(k.RemoveKey(2));
  EXPECT_FALSE(k.RemoveKey(3));
  EXPECT_EQ(k.GetKeyValue(2), 100);
  EXPECT_EQ(k.GetValue(1.5), 50);  // the step key now reaches to 2
  EXPECT_EQ(copy.GetKeyCount(), 4);
  k.Clear();
  EXPECT_EQ(k.GetKeyCount(), 0);
  EXPECT_EQ(k.GetValue(1), 0);
}

TEST(DoubleInterpolator, TypesFromFiles) {
  EXPECT_EQ(I::ToType(1), I::Step);
  EXPECT_EQ(I::ToType(2), I::Linear);
  EXPECT_EQ(I::ToType(3), I::Cubic);
  EXPECT_EQ(I::ToType(0), I::Linear);
  EXPECT_EQ(I::ToType(200), I::Linear);
  rDoubleInterpolator k;
  k.AddKey(0, 0, static_cast<I::InterpolationTypes>(9));
  k.AddKey(2, 100);
  EXPECT_EQ(k.GetKeyType(0), I::Linear);
  EXPECT_NEAR(k.GetValue(0.5), 25, 1e-12);
}
