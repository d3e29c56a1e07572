// The joint interpolator's profiles: trapezoid, triangle, standing joints,
// requested times with and without synchronisation, lag, speed scaling, the
// degenerate limits that used to divide by zero, marks, and foreign points.
// Sampled positions are compared with a plain model of a trapezoid move.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../control/jointfixture.h"
#include "simulation/kinetrainit.h"
#include "simulation/mechanism/rjointinterpolator.h"
#include "simulation/mechanism/rjointset.h"

using jointfx::Cell;

namespace {

// Distance covered after t by a move of dist accelerating at a to speed v,
// cruising and braking at d (a triangle when v is not reached).
double Model(double dist, double v, double a, double d, double t) {
  double ta = v / a, td = v / d;
  // The two ramps alone cover 20 units at speed 100 and rates of 500. A shorter move never reaches
  // v, so its peak follows from the distance: 10 units give ta = sqrt(20 / 1000) = 0.1414 s and a
  // peak of 70.7.
  if (v * v / (2 * a) + v * v / (2 * d) > dist) {
    ta = std::sqrt(2 * dist / ((a / d + 1) * a));
    td = ta * a / d;
    v = ta * a;
  }
  // Cruising covers what the ramps leave: (90 - 20) / 100 = 0.7 s for 90 units. For a triangle
  // nothing is left, apart from rounding.
  double tc = (dist - 0.5 * a * ta * ta - 0.5 * d * td * td) / v;
  if (t <= 0) return 0;
  if (t < ta) return 0.5 * a * t * t;
  if (t < ta + tc) return 0.5 * a * ta * ta + v * (t - ta);
  // Braking is measured back from the arrival time: r is the time still to go, so the position
  // falls short of dist by half of d times r squared.
  if (t < ta + tc + td) {
    double r = ta + tc + td - t;
    return dist - 0.5 * d * r * r;
  }
  return dist;
}

// A controller with joints of the given limits, and start and target sets.
struct Motion {
  struct Limits {
    double speed = 100, acc = 500, dec = 500, lag = 0, settle = 0;
  };
  // n joints with the default limits.
  explicit Motion(int n) : Motion(std::vector<Limits>(std::size_t(n))) {}
  // The size of the vector fixes the joint count. Only b gets an interpolator type, since the
  // tests set speed, force and synchronisation on the target point.
  explicit Motion(const std::vector<Limits>& joints) : cell(Descs(joints)) {
    KinetraInit();
    for (std::size_t i = 0; i < joints.size(); ++i) {
      rSimJointInfo* j = cell.controller->GetJoint(int(i));
      j->MaxSpeed = joints[i].speed;
      j->MaxAcceleration = joints[i].acc;
      j->MaxDeceleration = joints[i].dec;
      j->LagTime = joints[i].lag;
      j->SettleTime = joints[i].settle;
    }
    a = std::make_unique<rJointSet>(cell.controller);
    b = std::make_unique<rJointSet>(cell.controller);
    out = std::make_unique<rJointSet>(cell.controller);
    b->SetInterpolatorType("Joint");
    interpolator = std::make_unique<rJointInterpolator>(cell.controller);
  }
  static std::vector<jointfx::JointDesc> Descs(const std::vector<Limits>& joints) {
    // At most three joints, because the names come from this table of three.
    static const char* names[] = {"J1", "J2", "J3"};
    std::vector<jointfx::JointDesc> descs;
    for (std::size_t i = 0; i < joints.size(); ++i) descs.push_back({names[i], "", ""});
    return descs;
  }
  // Writes the pose at t into out and reads one joint back, so each call overwrites the values of
  // the one before.
  double At(int i, double t) {
    interpolator->InterpolateAB(out.get(), t);
    return out->GetValue(i);
  }

  // Declared first, so it is built before and destroyed after the joint sets and the interpolator,
  // which are made from its controller.
  Cell cell;
  std::unique_ptr<rJointSet> a, b, out;
  std::unique_ptr<rJointInterpolator> interpolator;
};

}  // namespace

// Each row is checked twice: the planned times and peak against the table, and the sampled path
// against Model. Starting at 5 shows that the profile is added to the start value.
TEST(JointInterpolatorTest, ProfilesOfOneJoint) {
  struct Case {
    double dist;
    double accTime, cruiseTime, decTime, peak, cycle;
  } cases[] = {
      {90.0, 0.2, 0.7, 0.2, 100.0, 1.1},                                                  // trapezoid
      {-90.0, 0.2, 0.7, 0.2, 100.0, 1.1},                                                 // backwards
      {10.0, std::sqrt(0.02), 0.0, std::sqrt(0.02), 100.0 * std::sqrt(2.0) / 2.0 * 1.0,  // triangle
       2 * std::sqrt(0.02)},
      {20.0, 0.2, 0.0, 0.2, 100.0, 0.4},  // exactly reaches the speed
  };
  for (const Case& c : cases) {
    Motion m(1);
    m.a->SetValue(0, 5.0);
    m.b->SetValue(0, 5.0 + c.dist);
    ASSERT_TRUE(m.interpolator->InitializeAB(m.a.get(), m.b.get(), 0.0));
    const rJointInterpolator::Plan& p = m.interpolator->GetPlan(0);
    EXPECT_NEAR(p.accTime, c.accTime, 1e-12) << c.dist;
    EXPECT_NEAR(p.cruiseTime, c.cruiseTime, 1e-12) << c.dist;
    EXPECT_NEAR(p.decTime, c.decTime, 1e-12) << c.dist;
    EXPECT_NEAR(p.peakSpeed, c.dist == 10.0 ? 70.71067811865476 : c.peak, 1e-9) << c.dist;
    EXPECT_NEAR(m.interpolator->GetCycleTime(), c.cycle, 1e-12) << c.dist;
    const double sign = c.dist > 0 ? 1.0 : -1.0;
    for (double t = 0.0; t <= c.cycle + 0.2; t += 0.01)
      EXPECT_NEAR(m.At(0, t), 5.0 + sign * Model(std::fabs(c.dist), 100, 500, 500, t), 1e-9) << c.dist << " t=" << t;
  }
  Motion m(1);
  m.b->SetValue(0, 90.0);
  m.interpolator->InitializeAB(m.a.get(), m.b.get(), 0.0);
  EXPECT_DOUBLE_EQ(m.At(0, 0.1), 2.5);
}

// A move of 5e-7 counts as standing: its plan takes no time and the joint has its end value from t
// = 0. The cycle of 1.1 s comes from joint 1 alone.
TEST(JointInterpolatorTest, AStandingJointDoesNotLengthenTheMotion) {
  Motion m(2);
  m.a->SetValue(0, 1.0);
  m.b->SetValue(0, 1.0 + 5e-7);
  m.b->SetValue(1, 90.0);
  ASSERT_TRUE(m.interpolator->InitializeAB(m.a.get(), m.b.get(), 0.0));
  EXPECT_NEAR(m.interpolator->GetCycleTime(), 1.1, 1e-12);
  EXPECT_EQ(m.interpolator->GetPlan(0).totalTime, 0.0);
  for (double t : {0.0, 0.3, 2.0}) EXPECT_EQ(m.At(0, t), 1.0 + 5e-7);
}

// Alone the move takes 1.1 s. The cycle becomes the requested 2 s either way, but only a
// synchronised joint spreads its move over it; the other arrives at 1.1 s and waits.
TEST(JointInterpolatorTest, RequestedTimeStretchesSynchronisedJointsOnly) {
  for (bool sync : {true, false}) {
    Motion m(1);
    m.b->SetValue(0, 90.0);
    m.b->SetParameter("Synchronize", sync ? 1.0 : 0.0);
    ASSERT_TRUE(m.interpolator->InitializeAB(m.a.get(), m.b.get(), 2.0));
    EXPECT_DOUBLE_EQ(m.interpolator->GetCycleTime(), 2.0);
    const rJointInterpolator::Plan& p = m.interpolator->GetPlan(0);
    if (sync) {
      // Same accelerations, slower cruise, arrives at 2.
      EXPECT_DOUBLE_EQ(p.acc, 500.0);
      // With the ramps still at 500, v * (2 - v / 500) = 90 gives a cruise speed of about 47.2.
      EXPECT_LT(p.peakSpeed, 100.0);
      EXPECT_NEAR(p.accTime + p.cruiseTime + p.decTime, 2.0, 1e-9);
      EXPECT_LT(m.At(0, 1.5), 90.0);
      EXPECT_NEAR(m.At(0, 2.0), 90.0, 1e-9);
      EXPECT_NEAR(m.At(0, 1.0), 45.0, 1e-9);  // symmetric profile: half way at half time
    } else {
      EXPECT_DOUBLE_EQ(m.At(0, 1.1), 90.0);
      EXPECT_DOUBLE_EQ(m.At(0, 1.5), 90.0);
    }
  }
}

// Joint 0 needs 1.1 s and sets the pace; joint 1 could do its 20 units in two ramps of 0.2 s but
// is stretched to match.
TEST(JointInterpolatorTest, SynchronisedJointsArriveTogether) {
  Motion m(2);
  m.b->SetValue(0, 90.0);
  m.b->SetValue(1, 20.0);  // 0.4 s alone
  ASSERT_TRUE(m.interpolator->InitializeAB(m.a.get(), m.b.get(), 0.0));
  EXPECT_NEAR(m.interpolator->GetCycleTime(), 1.1, 1e-12);
  EXPECT_NEAR(m.interpolator->GetPlan(1).totalTime, 1.1, 1e-12);
  EXPECT_LT(m.At(1, 1.0), 20.0);
  for (double t = 0.0; t < 1.1; t += 0.05) EXPECT_LE(m.At(1, t), 20.0 + 1e-9);
  EXPECT_NEAR(m.At(1, 1.1), 20.0, 1e-9);
  EXPECT_NEAR(m.At(0, 1.1), 90.0, 1e-9);

  m.b->SetParameter("Synchronize", 0.0);
  ASSERT_TRUE(m.interpolator->InitializeAB(m.a.get(), m.b.get(), 0.0));
  EXPECT_NEAR(m.At(1, 0.4), 20.0, 1e-9);
}

// The cycle is lag, move and settling in turn: 0.5 + 1.1 + 0.25 = 1.85 s. The joint holds its
// start value through the lag, so t = 0.6 is 0.1 s into the move, and settling adds time after
// arrival without moving the joint.
TEST(JointInterpolatorTest, LagAndSettleTimes) {
  Motion m({{100, 500, 500, 0.5, 0.25}});
  m.a->SetValue(0, 3.0);
  m.b->SetValue(0, 93.0);
  ASSERT_TRUE(m.interpolator->InitializeAB(m.a.get(), m.b.get(), 0.0));
  EXPECT_NEAR(m.interpolator->GetCycleTime(), 1.85, 1e-12);
  EXPECT_EQ(m.At(0, 0.49), 3.0);
  EXPECT_NEAR(m.At(0, 0.6), 3.0 + 2.5, 1e-9);
  EXPECT_EQ(m.At(0, 1.6), 93.0);
  EXPECT_EQ(m.At(0, 1.85), 93.0);
}

// A negative lag or settle time (stored as typed) counts as none: the move
// takes the time of one without them, starts where it stood and ends at its
// target, alone or synchronised with a partner.
TEST(JointInterpolatorTest, NegativeLagAndSettleTimesCountAsNone) {
  // The settle time of -1.1 would bring the 1.1 s move to a total of zero if it were simply added.
  struct Case {
    const char* what;
    double lag, settle;
  } cases[] = {
      {"negative settle", 0.0, -1.0},
      {"negative lag", -0.5, 0.0},
      {"both negative", -2.0, -3.0},
      {"settle cancelling the move", 0.0, -1.1},
  };
  for (const Case& c : cases) {
    for (bool sync : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (sync ? ", synchronised" : ""));
      Motion m({{100, 500, 500, c.lag, c.settle}, {}});
      m.b->SetValue(0, 90.0);
      // 45 units take 0.65 s, less than the 1.1 s of joint 0, so the expected cycle is the same
      // with and without synchronisation.
      m.b->SetValue(1, 45.0);
      m.b->SetParameter("Synchronize", sync ? 1.0 : 0.0);
      ASSERT_TRUE(m.interpolator->InitializeAB(m.a.get(), m.b.get(), 0.0));
      EXPECT_NEAR(m.interpolator->GetCycleTime(), 1.1, 1e-12);
      EXPECT_EQ(m.At(0, 0.0), 0.0);
      EXPECT_NEAR(m.At(0, 0.1), Model(90, 100, 500, 500, 0.1), 1e-9);
      EXPECT_NEAR(m.At(0, 0.6), Model(90, 100, 500, 500, 0.6), 1e-9);
      EXPECT_EQ(m.At(0, 1.1), 90.0);
      EXPECT_NEAR(m.At(1, 1.1), 45.0, 1e-9);
    }
  }
}

// At half speed the ramps last 0.1 s and cover 2.5 units each, leaving 85 units at 50 for 1.7 s of
// cruise. Half force halves the acceleration from 500 to 250.
TEST(JointInterpolatorTest, SpeedAndForcePercentagesScaleTheLimits) {
  Motion m(1);
  m.b->SetValue(0, 90.0);
  m.b->SetParameter("JointSpeed", 50.0);
  ASSERT_TRUE(m.interpolator->InitializeAB(m.a.get(), m.b.get(), 0.0));
  EXPECT_DOUBLE_EQ(m.interpolator->GetPlan(0).peakSpeed, 50.0);
  EXPECT_NEAR(m.interpolator->GetCycleTime(), 0.1 + 1.7 + 0.1, 1e-12);
  m.b->SetParameter("JointSpeed", 100.0);
  m.b->SetParameter("JointForce", 50.0);
  ASSERT_TRUE(m.interpolator->InitializeAB(m.a.get(), m.b.get(), 0.0));
  EXPECT_DOUBLE_EQ(m.interpolator->GetPlan(0).acc, 250.0);
  // A point without parameters moves at full speed and force, synchronised.
  m.b->SetInterpolatorType(static_cast<rMotionInterpolator::Creator*>(nullptr));
  ASSERT_TRUE(m.interpolator->InitializeAB(m.a.get(), m.b.get(), 0.0));
  EXPECT_NEAR(m.interpolator->GetCycleTime(), 1.1, 1e-12);
}

// However slow, a joint's speed is its own: half a millionth of a unit a
// second takes two million seconds for one unit.
TEST(JointInterpolatorTest, AVerySlowJointKeepsItsSpeed) {
  // The ramps last only 1e-9 s at these rates, so distance over speed is practically the whole
  // time.
  Motion m({{5e-7, 500, 500, 0, 0}});
  m.b->SetValue(0, 1.0);
  ASSERT_TRUE(m.interpolator->InitializeAB(m.a.get(), m.b.get(), 0.0));
  EXPECT_NEAR(m.interpolator->GetCycleTime(), 2e6, 2e6 * 1e-9);
  EXPECT_DOUBLE_EQ(m.interpolator->GetPlan(0).peakSpeed, 5e-7);
}

TEST(JointInterpolatorTest, DegenerateLimitsStillEndAtTheTarget) {
  // Each row makes a limit zero or extreme. In the short move, reaching 1000 at 500 would take
  // 1000 units, so 10 units never get there. With 1e-310 the cruise time of 10 / 1e-310 s
  // overflows a double to infinity.
  struct Case {
    const char* what;
    Motion::Limits limits;
    double speedPercent;
  } cases[] = {
      {"speed 0 %", {}, 0.0},
      {"MaxSpeed 0", {0, 500, 500, 0, 0}, 100.0},
      {"no deceleration", {100, 500, 0, 0, 0}, 100.0},
      {"tiny deceleration", {100, 500, 1e-9, 0, 0}, 100.0},
      {"no acceleration", {100, 0, 500, 0, 0}, 100.0},
      {"neither", {100, 0, 0, 0, 0}, 100.0},
      {"neither, with a lag", {100, 0, 0, 0.5, 0}, 100.0},
      {"no limit at all", {0, 0, 0, 0, 0}, 100.0},
      {"short move without deceleration", {1000, 500, 0, 0, 0}, 100.0},
      {"a speed whose cruise would never end", {1e-310, 500, 500, 0, 0}, 100.0},
  };
  for (const Case& c : cases) {
    for (bool sync : {false, true}) {
      Motion m({c.limits, {}});
      m.b->SetValue(0, 10.0);
      m.b->SetValue(1, 90.0);  // a partner, so synchronisation stretches joint 0
      m.b->SetParameter("JointSpeed", c.speedPercent);
      m.b->SetParameter("Synchronize", sync ? 1.0 : 0.0);
      ASSERT_TRUE(m.interpolator->InitializeAB(m.a.get(), m.b.get(), 0.0)) << c.what;
      // No exact time is expected here, only a finite, positive cycle, samples between start and
      // target, and an end at 10.
      const double cycle = m.interpolator->GetCycleTime();
      EXPECT_TRUE(std::isfinite(cycle)) << c.what;
      EXPECT_GT(cycle, 0.0) << c.what;
      for (double f : {0.0, 0.25, 0.5, 0.75}) {
        double v = m.At(0, f * cycle);
        EXPECT_TRUE(std::isfinite(v)) << c.what;
        EXPECT_GE(v, -1e-9) << c.what;
        EXPECT_LE(v, 10.0 + 1e-9) << c.what;
      }
      EXPECT_NEAR(m.At(0, cycle), 10.0, 1e-6) << c.what << (sync ? " synchronised" : "");
    }
  }
}

// A mark on the target keeps InitializeAB from planning that joint anew; a mark on the output
// keeps InterpolateAB from writing it.
TEST(JointInterpolatorTest, MarkedJointsKeepTheirPlanAndAreNotWritten) {
  Motion m(2);
  m.b->SetValue(0, 90.0);
  m.b->SetValue(1, 90.0);
  ASSERT_TRUE(m.interpolator->InitializeAB(m.a.get(), m.b.get(), 0.0));
  m.b->SetValue(1, 10.0);
  m.b->SetMark(1, true);
  ASSERT_TRUE(m.interpolator->InitializeAB(m.a.get(), m.b.get(), 0.0));
  // Still the 90 of the first call, although b now holds 10.
  EXPECT_EQ(m.interpolator->GetPlan(1).end, 90.0);
  m.out->SetValue(1, -7.0);
  m.out->SetMark(1, true);
  m.interpolator->InterpolateAB(m.out.get(), 0.5);
  EXPECT_EQ(m.out->GetValue(1), -7.0);
}

// InitializeAB returns false for a null start or target, and for a joint set made for another
// controller, even one with equal joints and limits.
TEST(JointInterpolatorTest, PointsOfAnotherControllerAreRefused) {
  Motion m(1);
  Motion other(1);
  EXPECT_FALSE(m.interpolator->InitializeAB(nullptr, m.b.get(), 0.0));
  EXPECT_FALSE(m.interpolator->InitializeAB(m.a.get(), nullptr, 0.0));
  EXPECT_FALSE(m.interpolator->InitializeAB(m.a.get(), other.b.get(), 0.0));
  EXPECT_FALSE(m.interpolator->UsesKinematics());
}
