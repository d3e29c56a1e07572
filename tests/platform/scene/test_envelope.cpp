// The speed envelope: trapezoid and triangle profiles, stretching to a
// minimum duration, the limits it keeps, and settings it cannot move with.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/renvelopeinterpolator.h"

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

rEnvelopeInterpolator Make(double v, double a, double d, double end, double minDuration = 0) {
  rEnvelopeInterpolator e;
  e.SetMaxSpeed(v);
  e.SetAcceleration(a);
  e.SetDeceleration(d);
  e.SetEndValue(end);
  e.SetMinDuration(minDuration);
  return e;
}

// Samples the envelope finely: the value never turns back, speed and the
// change of speed stay within the limits (a small tolerance for sampling),
// and it starts at 0 and holds the end value from the duration on.
void ExpectWithinLimits(const rEnvelopeInterpolator& e) {
  const double T = e.GetDuration(), end = e.GetEndValue();
  const double sign = end < 0 ? -1 : 1;
  const int n = 4000;
  const double h = T / n;
  EXPECT_EQ(e.Interpolate(0), T == 0 ? end : 0);
  EXPECT_EQ(e.Interpolate(-1), 0);
  EXPECT_EQ(e.Interpolate(T), end);
  EXPECT_EQ(e.Interpolate(T + 10), end);
  if (T == 0) return;
  double last = 0, lastSpeed = 0;
  for (int i = 1; i <= n; ++i) {
    const double v = sign * e.Interpolate(i * h);
    const double speed = (v - last) / h;
    ASSERT_GE(v, last) << "t = " << i * h;
    ASSERT_LE(speed, e.GetMaxSpeed() * (1 + 1e-9)) << "t = " << i * h;
    if (i > 1) {
      const double change = (speed - lastSpeed) / h;
      ASSERT_LE(change, e.GetAcceleration() * 1.01 + 1e-9) << "t = " << i * h;
      ASSERT_GE(change, -e.GetDeceleration() * 1.01 - 1e-9) << "t = " << i * h;
    }
    last = v;
    lastSpeed = speed;
  }
}
}  // namespace

TEST(EnvelopeInterpolator, Profiles) {
  struct Case {
    const char* what;
    double v, a, d, end, minDuration;
    double duration;
    struct {
      double t, value;
    } at[4];
  };
  const double r2 = std::sqrt(2.0);
  const Case cases[] = {
      // Ramps of 2 s (covers 2) and 1 s (covers 1), cruise 7 at speed 2.
      {"trapezoid", 2, 1, 2, 10, 0, 6.5, {{1, 0.5}, {2, 2}, {4, 6}, {6, 9.75}}},
      {"trapezoid falling", 2, 1, 2, -10, 0, 6.5, {{1, -0.5}, {2, -2}, {4, -6}, {6, -9.75}}},
      // Exactly long enough for the top speed: ramps meet at it.
      {"ramps only", 2, 4, 4, 1, 0, 1, {{0.25, 0.125}, {0.5, 0.5}, {0.75, 0.875}, {1, 1}}},
      // Too short for the top speed: peak √2 after √2/2 s.
      {"triangle", 10, 2, 2, 1, 0, r2, {{r2 / 2, 0.5}, {0.5, 0.25}, {r2 - 0.5, 0.75}, {r2, 1}}},
      // Uneven ramps (a = 1, d = 3) over 3: peak √(2·3·1·3/4) = 1.5·√2 after
      // 1.5·√2 s, then 0.5·√2 s down.
      {"uneven triangle", 100, 1, 3, 3, 0, 2 * r2,
       {{1, 0.5}, {r2 * 1.5, 2.25}, {2 * r2, 3}, {0, 0}}},
      // Instant speed changes: straight at the top speed.
      {"no ramps", 4, kInf, kInf, 8, 0, 2, {{0.5, 2}, {1, 4}, {1.5, 6}, {2, 8}}},
      // Nothing to cover: the end value at once, or after the minimum duration.
      {"no way", 2, 1, 1, 0, 0, 0, {{0, 0}, {1, 0}, {0, 0}, {0, 0}}},
      {"no way, min duration", 2, 1, 1, 0, 3, 3, {{1, 0}, {3, 0}, {0, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rEnvelopeInterpolator e = Make(c.v, c.a, c.d, c.end, c.minDuration);
    EXPECT_TRUE(e.Initialize());
    EXPECT_NEAR(e.GetDuration(), c.duration, 1e-12);
    for (const auto& p : c.at) EXPECT_NEAR(e.Interpolate(p.t), p.value, 1e-12) << "t = " << p.t;
    ExpectWithinLimits(e);
  }
}

TEST(EnvelopeInterpolator, MinimumDurationStretchesTheCruise) {
  // Natural 6.5 s (see above) stretched to 10 s: the same ramps, a slower
  // cruise speed u: D/u + k·u = T with k = 1/2a + 1/2d, so
  // u = 2D/(T + √(T² − 4kD)).
  rEnvelopeInterpolator e = Make(2, 1, 2, 10, 10);
  ASSERT_TRUE(e.Initialize());
  EXPECT_DOUBLE_EQ(e.GetDuration(), 10);
  const double u = 20 / (10 + std::sqrt(100 - 30));
  EXPECT_NEAR(e.Interpolate(u), 0.5 * u * u, 1e-12);  // the end of speeding up
  EXPECT_NEAR(e.Interpolate(9.999), 10, 1e-5);
  EXPECT_LT(e.Interpolate(9.999), 10);
  ExpectWithinLimits(e);

  // A triangle stretched, and a minimum duration shorter than the profile
  // that changes nothing.
  rEnvelopeInterpolator t = Make(10, 2, 2, 1, 5);
  ASSERT_TRUE(t.Initialize());
  EXPECT_DOUBLE_EQ(t.GetDuration(), 5);
  ExpectWithinLimits(t);
  rEnvelopeInterpolator shortMin = Make(2, 1, 2, 10, 3);
  ASSERT_TRUE(shortMin.Initialize());
  EXPECT_DOUBLE_EQ(shortMin.GetDuration(), 6.5);

  // Instant ramps and an endless top speed move straight through the
  // minimum duration; without a minimum duration they jump at once.
  rEnvelopeInterpolator jump = Make(kInf, kInf, kInf, 4, 2);
  ASSERT_TRUE(jump.Initialize());
  EXPECT_DOUBLE_EQ(jump.GetDuration(), 2);
  EXPECT_NEAR(jump.Interpolate(0.5), 1, 1e-12);
  jump.SetMinDuration(0);
  ASSERT_TRUE(jump.Initialize());
  EXPECT_EQ(jump.GetDuration(), 0);
  EXPECT_EQ(jump.Interpolate(0), 4);

  // A NaN or negative minimum duration counts as none.
  for (double m : {kNaN, -5.0}) {
    rEnvelopeInterpolator none = Make(2, 1, 2, 10, m);
    ASSERT_TRUE(none.Initialize());
    EXPECT_DOUBLE_EQ(none.GetDuration(), 6.5);
  }

  // Settings take effect at the next Initialize.
  e.SetMinDuration(0);
  EXPECT_DOUBLE_EQ(e.GetDuration(), 10);
  ASSERT_TRUE(e.Initialize());
  EXPECT_DOUBLE_EQ(e.GetDuration(), 6.5);
}

TEST(EnvelopeInterpolator, SettingsItCannotMoveWith) {
  struct Case {
    const char* what;
    double v, a, d, end, minDuration, duration;
  };
  const Case cases[] = {
      {"no speed", 0, 1, 1, 1, 2, 2},          {"negative speed", -1, 1, 1, 1, 0, 0},
      {"no acceleration", 1, 0, 1, 1, 0, 0},   {"no deceleration", 1, 1, 0, 1, 0, 0},
      {"NaN speed", kNaN, 1, 1, 1, 0, 0},      {"NaN end", 1, 1, 1, kNaN, 0, 0},
      {"endless end", 1, 1, 1, kInf, 0, 0},    {"endless minimum", 1, 1, 1, 1, kInf, kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rEnvelopeInterpolator e = Make(c.v, c.a, c.d, c.end, c.minDuration);
    EXPECT_FALSE(e.Initialize());
    EXPECT_EQ(e.GetDuration(), c.duration);
    for (double t : {-1.0, 0.0, 1.0, 100.0, kInf}) EXPECT_EQ(e.Interpolate(t), 0) << "t = " << t;
  }
  // Never initialized: still at rest.
  EXPECT_EQ(rEnvelopeInterpolator().Interpolate(1), 0);
  EXPECT_EQ(rEnvelopeInterpolator().GetDuration(), 0);
}
