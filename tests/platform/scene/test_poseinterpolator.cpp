// Keyframed poses and on/off states: values at and between keys per type,
// outside the key range, the output that Goto writes, and copies.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/rmatrix.h"
#include "scene/rboolinterpolator.h"
#include "scene/rpositioninterpolator.h"

namespace {
using I = rInterpolator;

rMatrix Pose(double x, double y, double z, double zDeg) {
  rMatrix m;
  m.SetAxisAngle(0, 0, 1, zDeg);
  m.SetPosition(x, y, z);
  return m;
}

// The rotation about Z of a pose whose rotation is about Z only.
double TurnZ(const rMatrix& m) { return std::atan2(m(1, 0), m(0, 0)) * 180.0 / std::acos(-1.0); }
}  // namespace

TEST(PositionInterpolator, PosesPerType) {
  // Keys 0 (step), 2 (linear), 4 (cubic), 6 (linear), 8; the rotation turns
  // about Z by 0, 30, 90, 120, 120 degrees at the keys.
  const double times[] = {0, 2, 4, 6, 8};
  const double xs[] = {0, 10, 30, 20, 0};
  const double turns[] = {0, 30, 90, 120, 120};
  const I::InterpolationTypes types[] = {I::Step, I::Linear, I::Cubic, I::Linear, I::Linear};
  rPositionInterpolator k;
  rDoubleInterpolator x;  // the same keys on X alone, for the cubic stretch
  for (int i = 4; i >= 0; --i) {  // unsorted on purpose
    rMatrix m = Pose(xs[i], -xs[i], 5, turns[i]);
    k.AddPosition(times[i], &m, types[i]);
    x.AddKey(times[i], xs[i], types[i]);
  }
  ASSERT_EQ(k.GetKeyCount(), 5);
  k.UpdateSplines();

  struct Case {
    double t, x, turn;
  };
  const Case cases[] = {
      {-5, 0, 0},   {0, 0, 0},     {1.999, 0, 0},  // before the keys; step holds key 0
      {2, 10, 30},  {3, 20, 60},   {3.5, 25, 75},  // linear: position and turn in proportion
      {4, 30, 90},  {5, 27.5, 105},                // cubic position, turn in proportion
      {6, 20, 120}, {7, 10, 120},  {8, 0, 120},    // no turn between equal rotations
      {100, 0, 120},                               // after the last key
  };
  for (const Case& c : cases) {
    const rMatrix m = k.GetValue(c.t);
    EXPECT_NEAR(m(0, 3), c.x, 1e-9) << "t = " << c.t;
    EXPECT_NEAR(m(0, 3), x.GetValue(c.t), 1e-9) << "t = " << c.t;
    EXPECT_NEAR(m(1, 3), -c.x, 1e-9) << "t = " << c.t;
    EXPECT_NEAR(m(2, 3), 5, 1e-12) << "t = " << c.t;
    EXPECT_NEAR(TurnZ(m), c.turn, 1e-9) << "t = " << c.t;
    EXPECT_NEAR(m(2, 2), 1, 1e-12) << "t = " << c.t;  // the Z axis stays
  }
  // A NaN time holds the first key.
  EXPECT_NEAR(k.GetValue(std::numeric_limits<double>::quiet_NaN())(0, 3), 0, 1e-12);
}

TEST(PositionInterpolator, KeyColumnsAreTheAxisAngleForm) {
  rPositionInterpolator k;
  EXPECT_EQ(k.GetKeyColumns(), 7);
  rMatrix m;
  m.SetWPR(10, 20, 30);
  m.SetPosition(1, 2, 3);
  ASSERT_EQ(k.AddPosition(1.5, &m, I::Step), 0);
  EXPECT_EQ(k.AddPosition(2, nullptr, I::Step), -1);
  ASSERT_EQ(k.GetKeyCount(), 1);
  EXPECT_EQ(k.GetKeyType(0), I::Step);

  // Rebuilding the pose from the columns as a copying caller does gives the
  // key's pose back.
  double c[7];
  for (int i = 0; i < 7; ++i) c[i] = k.GetKeyValue(0, i);
  EXPECT_DOUBLE_EQ(c[0], 1);
  EXPECT_DOUBLE_EQ(c[1], 2);
  EXPECT_DOUBLE_EQ(c[2], 3);
  rMatrix rebuilt;
  rebuilt.SetAxisAngle(c[3], c[4], c[5], c[6]);
  rebuilt.SetPosition(c[0], c[1], c[2]);
  EXPECT_TRUE(rebuilt.Equals(m, 1e-12, 1e-12));
  EXPECT_TRUE(k.GetKeyMatrix(0).Equals(m, 1e-12, 1e-12));
  EXPECT_TRUE(k.GetValue(9).Equals(m, 1e-12, 1e-12));

  EXPECT_EQ(k.GetKeyValue(0, 7), 0);
  EXPECT_EQ(k.GetKeyValue(1, 0), 0);
  EXPECT_EQ(k.GetKeyValue(-1, 0), 0);
}

TEST(PositionInterpolator, GotoWritesTheOutput) {
  rPositionInterpolator k;
  rMatrix out = Pose(7, 7, 7, 45);
  const rMatrix before = out;
  EXPECT_FALSE(k.Goto(1));  // neither output nor keys
  k.SetOutput(&out);
  EXPECT_FALSE(k.Goto(1));  // no keys: the output stays
  EXPECT_EQ(out, before);
  EXPECT_TRUE(k.GetValue(1) == rMatrix());

  rMatrix a = Pose(0, 0, 0, 0), b = Pose(10, 0, 0, 90);
  k.AddPosition(0, &a, I::Linear);
  k.AddPosition(2, &b, I::Linear);
  EXPECT_TRUE(k.Goto(1));
  EXPECT_NEAR(out(0, 3), 5, 1e-12);
  EXPECT_NEAR(TurnZ(out), 45, 1e-9);

  // A copy has the keys but writes nowhere; assignment keeps the own output.
  rPositionInterpolator copy(k);
  EXPECT_EQ(copy.GetKeyCount(), 2);
  EXPECT_EQ(copy.GetOutput(), nullptr);
  EXPECT_FALSE(copy.Goto(2));
  rMatrix other;
  rPositionInterpolator assigned;
  assigned.SetOutput(&other);
  assigned = k;
  EXPECT_EQ(assigned.GetOutput(), &other);
  EXPECT_TRUE(assigned.Goto(2));
  EXPECT_NEAR(other(0, 3), 10, 1e-12);
  EXPECT_NEAR(out(0, 3), 5, 1e-12);

  EXPECT_TRUE(k.RemoveKey(0));
  EXPECT_FALSE(k.RemoveKey(1));
  EXPECT_TRUE(k.GetValue(0).Equals(b, 1e-12, 1e-12));
  k.Clear();
  EXPECT_EQ(k.GetKeyCount(), 0);
  EXPECT_EQ(copy.GetKeyCount(), 2);
}

TEST(BoolInterpolator, StepsBetweenKeys) {
  rBoolInterpolator k;
  EXPECT_EQ(k.GetKeyColumns(), 1);
  EXPECT_FALSE(k.GetValue(0));  // no keys
  bool on = true, off = false;
  EXPECT_EQ(k.AddPosition(5, &off), 0);
  EXPECT_EQ(k.AddPosition(0, &on), 0);
  EXPECT_EQ(k.AddPosition(8, &on), 2);
  EXPECT_EQ(k.AddPosition(9, nullptr), -1);
  ASSERT_EQ(k.GetKeyCount(), 3);
  EXPECT_EQ(k.GetKeyType(1), I::Step);
  EXPECT_EQ(k.GetKeyValue(0, 0), 1);
  EXPECT_EQ(k.GetKeyValue(1, 0), 0);
  EXPECT_FALSE(k.GetKeyBool(1));

  struct Case {
    double t;
    bool value;
  };
  const Case cases[] = {{-1, true}, {0, true}, {4, true},  {4.999, true}, {5, false},
                        {6, false}, {7.9, false}, {8, true}, {100, true}};
  for (const Case& c : cases) EXPECT_EQ(k.GetValue(c.t), c.value) << "t = " << c.t;

  bool visible = false;
  EXPECT_FALSE(k.Goto(4));  // no output
  k.SetOutput(&visible);
  EXPECT_TRUE(k.Goto(4));
  EXPECT_TRUE(visible);
  EXPECT_TRUE(k.Goto(6));
  EXPECT_FALSE(visible);

  rBoolInterpolator copy(k);
  EXPECT_EQ(copy.GetOutput(), nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(copy.GetKeyTime(i), k.GetKeyTime(i));
    EXPECT_EQ(copy.GetKeyBool(i), k.GetKeyBool(i));
  }
  EXPECT_TRUE(k.RemoveKey(1));
  EXPECT_TRUE(k.GetValue(6));
  EXPECT_FALSE(copy.GetValue(6));
  k.Clear();
  visible = true;
  EXPECT_FALSE(k.Goto(6));
  EXPECT_TRUE(visible);
}
