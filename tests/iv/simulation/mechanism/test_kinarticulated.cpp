// The six-axis solver: forward then inverse gives the joints back, every
// configuration reproduces the pose, the nearest configuration keeps the
// robot's own branch, and the singular and boundary poses (wrist centre on
// the first axis, J5 at 0 or 180 and close to 0, arm fully stretched or
// folded) are solved as a robot needs them. Each runs on a large and a small
// arm.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "foundation/rvector.h"
#include "kinsupport.h"
#include "rt/rtvariable.h"
#include "scene/rmessage.h"
#include "scene/rvariablespace.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/mechanism/rkinarticulated.h"
#include "simulation/mechanism/rkinmath.h"

using namespace kintest;

namespace {

constexpr double kPosTol = 1e-10;  // length unit (metres here)
constexpr double kRotTol = 2e-11;  // radians

class Articulated : public ::testing::TestWithParam<SixAxis> {
protected:
  void SetUp() override {
    Configure(robot, GetParam());
    object.reset(robot.CreateKinObject());
    data = dynamic_cast<rKinArticulated::ArticulatedData*>(object->GetCustomData());
    ASSERT_NE(data, nullptr);
  }

  rMatrix Pose(const double j[6]) const { return robot.ForwardPose(j); }
  void SetJoints(const double j[6]) {
    for (int i = 0; i < 6; ++i) object->GetJoints()[i] = j[i];
  }
  rTStepVariable<rString>* Config() {
    return dynamic_cast<rTStepVariable<rString>*>(object->GetVarSpace()->Find("Configuration"));
  }
  rTLimitVariable<double>* Var(const char* name) {
    return dynamic_cast<rTLimitVariable<double>*>(object->GetVarSpace()->Find(name));
  }
  // Every solution that is not unreachable reproduces the target; answers
  // the index of the one nearest to joints and its joint gap.
  int CheckAllSolutions(const rMatrix& target, const double* joints, double* gap) {
    int nearest = -1;
    *gap = 1e300;
    for (int i = 0; i < 8; ++i) {
      if (data->status[i] == rKinArticulated::Unreachable) continue;
      const double* sol = data->solutions[i];
      for (int k = 0; k < 6; ++k) {
        EXPECT_TRUE(std::isfinite(sol[k])) << "config " << i;
        EXPECT_GE(sol[k], -180.0);
        EXPECT_LT(sol[k], 180.0);
      }
      const PoseError e = Distance(Pose(sol), target);
      EXPECT_LT(e.position, kPosTol) << "config " << i;
      EXPECT_LT(e.rotation, kRotTol) << "config " << i;
      const double g = JointGap(sol, joints);
      if (g < *gap) {
        *gap = g;
        nearest = i;
      }
    }
    return nearest;
  }

  rKinArticulated robot;
  std::unique_ptr<rKinObject> object;
  rKinArticulated::ArticulatedData* data = nullptr;
};

// Joint sets in every configuration: front and back, elbow above and below
// the forearm line, J5 on both sides.
const double kTable[][6] = {
    {0, 0, 0, 0, 30, 0},          {10, -20, 30, 40, 50, 60},     {-150, 45, -60, 120, -35, -170},
    {90, -100, 120, -45, 80, 15}, {-30, -140, 20, 10, -60, 100}, {170, 160, -170, -160, 150, -150},
    {45, -80, -150, 5, 5, 5},     {-100, 60, 3, -90, -120, 80},  {20, -170, 160, 100, 100, -100},
};

TEST_P(Articulated, ForwardThenInverseInTheNamedConfigurationGivesTheJointsBack) {
  for (const auto& j : kTable) {
    SCOPED_TRACE(::testing::Message() << j[0] << " " << j[1] << " " << j[2] << " " << j[3] << " " << j[4] << " "
                                      << j[5]);
    SetJoints(j);
    ASSERT_TRUE(object->Forward());
    const rMatrix target = object->GetTarget();
    for (int i = 0; i < 6; ++i) object->GetJoints()[i] = 0;
    ASSERT_TRUE(object->Inverse()) << Config()->GetValue().c_str();
    EXPECT_LT(JointGap(object->GetJoints(), j), 1e-9);
    const PoseError e = Distance(Pose(object->GetJoints()), target);
    EXPECT_LT(e.position, kPosTol);
    EXPECT_LT(e.rotation, kRotTol);
  }
}

TEST_P(Articulated, RandomPosesAllConfigurationsReproduceThePoseAndTheNearestIsTheRobotsOwn) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> u(-170.0, 170.0);
  for (int n = 0; n < 3000; ++n) {
    double j[6];
    for (double& v : j) v = u(rng);
    const rMatrix target = Pose(j);
    object->SetTarget(target);
    robot.Solve(object.get());
    double gap;
    const int own = CheckAllSolutions(target, j, &gap);
    ASSERT_GE(own, 0);
    EXPECT_LT(gap, 1e-9) << "pose " << n;

    SetJoints(j);
    ASSERT_TRUE(object->NearestConfig());
    EXPECT_LT(JointGap(object->GetJoints(), j), 1e-9) << "pose " << n;
    EXPECT_EQ(data->currentConfig, own);
  }
}

TEST_P(Articulated, NearestConfigurationFollowsTheCurrentJointsWhenTheyAreOff) {
  std::mt19937_64 rng(4);
  std::uniform_real_distribution<double> u(-170.0, 170.0), off(-2.0, 2.0);
  int done = 0;
  for (int n = 0; n < 500; ++n) {
    double j[6], moved[6];
    for (double& v : j) v = u(rng);
    if (std::fabs(j[4]) < 5) continue;  // keep the two wrist branches apart
    object->SetTarget(Pose(j));
    robot.Solve(object.get());
    // Only poses whose other arm solutions lie clearly farther than the
    // offsets below can move the joints.
    bool apart = true;
    for (int i = 0; i < 8; ++i) {
      if (data->status[i] == rKinArticulated::Unreachable || JointGap(data->solutions[i], j) < 1e-6) continue;
      if (JointGap(data->solutions[i], j, 3) < 15 && JointGap(data->solutions[i], j, 3) > 1e-6) apart = false;
    }
    if (!apart) continue;
    ++done;
    for (int i = 0; i < 6; ++i) moved[i] = j[i] + off(rng);
    SetJoints(moved);
    ASSERT_TRUE(object->NearestConfig());
    EXPECT_LT(JointGap(object->GetJoints(), j), 1e-9) << "pose " << n;
  }
  EXPECT_GT(done, 300);
}

// J5 within a hundred-thousandth of a radian of 0 is taken as 0: the wrist
// is singular, J4 and J6 share the turn about the common axis. Beyond that
// J5 keeps its branch and its sign, and J4 and J6 stay where they were.
TEST_P(Articulated, WristCloseToZeroIsSingularWithinItsSnapOnly) {
  const struct {
    double lo, hi;  // |J5| in radians
    bool singular;
  } bands[] = {{1e-7, 9e-6, true}, {2e-5, 1e-4, false}};
  const double phi = ForearmAngle(GetParam());
  for (const auto& band : bands) {
    SCOPED_TRACE(band.singular ? "within the snap" : "beyond it");
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> u(-170.0, 170.0), small(band.lo, band.hi), sign(-1, 1);
    for (int n = 0; n < 1000; ++n) {
      double j[6];
      for (double& v : j) v = u(rng);
      j[4] = (sign(rng) < 0 ? -1 : 1) * small(rng) * rKinMath::kDeg;
      const rMatrix target = Pose(j);
      object->SetTarget(target);
      SetJoints(j);
      ASSERT_TRUE(object->NearestConfig());
      const double* got = object->GetJoints();
      for (int i = 0; i < 6; ++i) ASSERT_TRUE(std::isfinite(got[i]));
      EXPECT_EQ(data->wrist[data->currentConfig] != 0, band.singular) << "pose " << n;
      // Close to a stretched or folded arm the arm joints themselves carry
      // more rounding, and close to the first axis J1 does.
      const double l5 = robot.LinkLength5.GetValue();
      const double axisDistance = std::hypot(target(0, 3) - l5 * target(0, 2), target(1, 3) - l5 * target(1, 2));
      const bool nearBoundary =
          AngleGap(j[2], phi) < 5 || AngleGap(j[2], phi + 180) < 5 || axisDistance < 1e-3;
      const double tight = nearBoundary ? 1e-6 : 1e-9;
      for (int i : {0, 1, 2}) EXPECT_LT(AngleGap(got[i], j[i]), tight) << "pose " << n << " J" << i + 1;
      if (band.singular) {
        EXPECT_EQ(data->status[data->currentConfig], rKinArticulated::Singular);
        EXPECT_EQ(got[4], 0.0) << "pose " << n;
        // The turn about the common axis is the pose's, to within J5.
        EXPECT_LT(AngleGap(got[3] + got[5], j[3] + j[5]), 2 * std::fabs(j[4])) << "pose " << n;
      } else {
        EXPECT_EQ(std::signbit(got[4]), std::signbit(j[4])) << "pose " << n;
        EXPECT_LT(JointGap(got, j), nearBoundary ? 0.1 : 1e-5) << "pose " << n;
        EXPECT_LT(AngleGap(got[3] + got[5], j[3] + j[5]), tight) << "pose " << n;
        double gap;
        CheckAllSolutions(target, j, &gap);
      }
    }
  }
}

TEST_P(Articulated, WristAtZeroIsSingularWithJoint4TheUsersOrShared) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-170.0, 170.0);
  for (int n = 0; n < 300; ++n) {
    double j[6];
    for (double& v : j) v = u(rng);
    j[4] = 0.0;
    const rMatrix target = Pose(j);
    object->SetTarget(target);
    SetJoints(j);
    ASSERT_TRUE(object->NearestConfig());
    EXPECT_LT(JointGap(object->GetJoints(), j), 1e-9) << "pose " << n;
    EXPECT_TRUE(data->wrist[data->currentConfig]);
    EXPECT_EQ(data->status[data->currentConfig], rKinArticulated::Singular);
    EXPECT_TRUE(Var("Joint4")->GetFlags() & rVariable::Visible);
    double gap;
    CheckAllSolutions(target, j, &gap);

    // Inverse takes J4 from "Joint4" and turns J6 to match.
    Var("Joint4")->SetValue(-77.5);
    ASSERT_TRUE(object->Inverse());
    EXPECT_DOUBLE_EQ(object->GetJoints()[3], -77.5);
    const PoseError e = Distance(Pose(object->GetJoints()), target);
    EXPECT_LT(e.position, kPosTol);
    EXPECT_LT(e.rotation, kRotTol);
  }
}

TEST_P(Articulated, WristAt180IsSingularAndEverySolutionIsRight) {
  std::mt19937_64 rng(6);
  std::uniform_real_distribution<double> u(-170.0, 170.0);
  for (int n = 0; n < 300; ++n) {
    double j[6];
    for (double& v : j) v = u(rng);
    j[4] = n % 2 ? 180.0 : -180.0;
    const rMatrix target = Pose(j);
    object->SetTarget(target);
    robot.Solve(object.get());
    // The configurations of the same arm have the wrist at 180.
    for (int i = 0; i < 8; ++i) {
      if (data->status[i] == rKinArticulated::Unreachable || JointGap(data->solutions[i], j, 3) > 1e-9) continue;
      EXPECT_TRUE(data->wrist[i]) << "config " << i;
      EXPECT_EQ(data->status[i], rKinArticulated::Singular);
    }
    double gap;
    CheckAllSolutions(target, j, &gap);

    SetJoints(j);
    ASSERT_TRUE(object->NearestConfig());
    EXPECT_LT(JointGap(object->GetJoints(), j), 1e-9) << "pose " << n;

    Var("Joint4")->SetValue(12.25);
    ASSERT_TRUE(object->Inverse());
    EXPECT_DOUBLE_EQ(object->GetJoints()[3], 12.25);
    const PoseError e = Distance(Pose(object->GetJoints()), target);
    EXPECT_LT(e.position, kPosTol);
    EXPECT_LT(e.rotation, kRotTol);
  }
}

// Joints that put the wrist centre on the first axis: J3 is chosen so that
// the arm ends above or below the first axis.
bool OnAxisJoints(const SixAxis& g, double j2, bool up, double j[6]) {
  const double reach = std::hypot(g.c3, g.a2);
  const double phi = std::atan2(-g.a2, g.c3);
  const double c = (-g.a1 - g.c2 * std::cos(j2 * rKinMath::kRad)) / reach;
  if (std::fabs(c) > 1) return false;
  const double t23 = phi + (up ? -1 : 1) * std::acos(c);
  j[1] = j2;
  j[2] = rKinMath::WrapDeg(t23 * rKinMath::kDeg - j2);
  return true;
}

TEST_P(Articulated, WristCentreOnTheFirstAxisKeepsJoint1AndSolvesTheWristForIt) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-170.0, 170.0), arm(-120.0, 60.0);
  int done = 0;
  for (int n = 0; n < 400; ++n) {
    double j[6];
    for (double& v : j) v = u(rng);
    if (!OnAxisJoints(GetParam(), arm(rng), n % 2, j)) continue;
    ++done;
    const rMatrix target = Pose(j);
    ASSERT_LT(std::hypot(target(0, 3) - robot.LinkLength5.GetValue() * target(0, 2),
                         target(1, 3) - robot.LinkLength5.GetValue() * target(1, 2)),
              1e-14);
    object->SetTarget(target);
    SetJoints(j);
    ASSERT_TRUE(object->NearestConfig());
    EXPECT_LT(JointGap(object->GetJoints(), j), 1e-7) << "pose " << n;
    // The first configuration of each reach is the marked one; every
    // configuration keeps the given J1.
    for (int i = 0; i < 8; ++i) {
      if (data->status[i] == rKinArticulated::Unreachable) continue;
      EXPECT_EQ(data->shoulder[i] != 0, i == 0 || i == 4) << "config " << i;
      if (i == 0 || i == 4) EXPECT_EQ(data->status[i], rKinArticulated::Singular);
      EXPECT_NEAR(data->solutions[i][0], rKinMath::WrapDeg(j[0]), 1e-12);
    }
    double gap;
    CheckAllSolutions(target, j, &gap);
    const bool marked = data->shoulder[data->currentConfig];
    if (marked) EXPECT_DOUBLE_EQ(Var("Joint1")->GetValue(), object->GetJoints()[0]);
    EXPECT_EQ((Var("Joint1")->GetFlags() & rVariable::Visible) != 0, marked);
    // A J1 a turn away stays that J1, exactly so in a marked configuration.
    double turned[6] = {j[0] + 360, j[1], j[2], j[3], j[4], j[5]};
    SetJoints(turned);
    ASSERT_TRUE(object->NearestConfig());
    EXPECT_LT(AngleGap(object->GetJoints()[0], j[0]), 1e-12);
    if (data->shoulder[data->currentConfig]) EXPECT_EQ(object->GetJoints()[0], j[0] + 360);

    // Any J1 the user gives: the flange need not point up for the wrist to
    // follow.
    Var("Joint1")->SetValue(37.0);
    for (int c = 0; c < 8; ++c) {
      Config()->SetValue(robot.GetConfigName(c));
      if (!object->Inverse()) continue;
      EXPECT_DOUBLE_EQ(object->GetJoints()[0], 37.0);
      const PoseError e = Distance(Pose(object->GetJoints()), target);
      EXPECT_LT(e.position, kPosTol) << "config " << c;
      EXPECT_LT(e.rotation, kRotTol) << "config " << c;
    }
  }
  EXPECT_GT(done, 100);
}

// The wrist centre of a joint set: the flange less LinkLength5 along its
// approach axis (it does not depend on J4..J6).
rVector WristCentre(const rKinArticulated& robot, const double j[6]) {
  const rMatrix p = robot.ForwardPose(j);
  const double l5 = robot.LinkLength5.GetValue();
  return rVector(p(0, 3) - l5 * p(0, 2), p(1, 3) - l5 * p(1, 2), p(2, 3) - l5 * p(2, 2));
}

// A wrist centre a little off the first axis, though within a ten-thousandth
// of it in both coordinates across the axis, has its own heading. Taken as
// on the axis, the arm would turn to a J1 not its own ("Joint1" for the
// first configuration of each reach, 0 for the others) and, with J2 and J3
// solved for the distance alone, put the wrist centre up to twice that
// distance off the target, which on an arm measured in metres is far beyond
// the solver's accuracy: every configuration the solver answers reaches the
// target itself, none is marked, and the backward reach, whose shoulder lies
// on the far side of the axis, is not answered as the forward one.
TEST_P(Articulated, WristCentreNearTheFirstAxisTakesItsOwnHeading) {
  const double a1 = robot.JointOffset1.GetValue();
  for (double r : {1e-6, 5e-5, 1.3e-4}) {
    SCOPED_TRACE(::testing::Message() << "wrist centre " << r << " from the axis");
    // Heading 135: both coordinates across the axis within 1e-4.
    double j[6] = {0, 0, 0, 30, 40, 50};
    ASSERT_TRUE(OnAxisJoints(GetParam(), -60, true, j));
    rMatrix target = Pose(j);
    const double c = std::cos(135 * rKinMath::kRad), s = std::sin(135 * rKinMath::kRad);
    target(0, 3) += r * c;
    target(1, 3) -= r * s;
    const double l5 = robot.LinkLength5.GetValue();
    ASSERT_LE(std::fabs(target(0, 3) - l5 * target(0, 2)), 1e-4);
    ASSERT_LE(std::fabs(target(1, 3) - l5 * target(1, 2)), 1e-4);
    const rVector wc(target(0, 3) - l5 * target(0, 2), target(1, 3) - l5 * target(1, 2),
                     target(2, 3) - l5 * target(2, 2));
    object->SetTarget(target);
    // The robot facing the wrist centre: the nearest is its forward reach.
    j[0] = 130;
    SetJoints(j);
    ASSERT_TRUE(object->NearestConfig());
    EXPECT_NEAR(AngleGap(object->GetJoints()[0], 135), 0, 1e-6);
    const PoseError reached = Distance(Pose(object->GetJoints()), target);
    EXPECT_LT(reached.position, kPosTol);
    EXPECT_LT(reached.rotation, kRotTol);
    double gap;
    CheckAllSolutions(target, j, &gap);
    for (int i = 0; i < 8; ++i) {
      EXPECT_FALSE(data->shoulder[i]) << "config " << i;
      if (data->status[i] == rKinArticulated::Unreachable) continue;
      // J1 of the forward reach is 135, of the backward one -45.
      EXPECT_NEAR(AngleGap(data->solutions[i][0], i < 4 ? 135 : -45), 0, 1e-6) << "config " << i;
      // The on-axis answer: the same arm turned to J1 = 0 or to "Joint1"
      // (37), missing the target's wrist centre.
      if (i < 4) {
        for (double partJ1 : {0.0, 37.0}) {
          double part[6];
          for (int k = 0; k < 6; ++k) part[k] = data->solutions[i][k];
          part[0] = partJ1;
          const rVector miss = WristCentre(robot, part) - wc;
          EXPECT_GT(miss.Length(), r) << "config " << i << " J1 " << partJ1;
        }
      }
      Var("Joint1")->SetValue(37.0);
      Config()->SetValue(robot.GetConfigName(i));
      ASSERT_TRUE(object->Inverse()) << "config " << i;
      EXPECT_FALSE(Var("Joint1")->GetFlags() & rVariable::Visible);
      const PoseError e = Distance(Pose(object->GetJoints()), target);
      EXPECT_LT(e.position, kPosTol) << "config " << i;
      EXPECT_LT(e.rotation, kRotTol) << "config " << i;
    }
  }

  // A fully stretched arm whose wrist centre lies r in front of the axis,
  // the shoulder behind it: the backward reach would need the arm r + a1
  // across, beyond full stretch.
  const double hi = robot.LinkLength2.GetValue() +
                    std::hypot(robot.LinkLength3.GetValue() + robot.LinkLength4.GetValue(),
                               robot.JointOffset3.GetValue());
  for (double r : {1e-6, 5e-5}) {
    SCOPED_TRACE(::testing::Message() << "stretched, " << r << " from the axis");
    const double j[6] = {20, -30, 40, 10, 50, 60};
    rMatrix target = Pose(j);
    const double l5 = robot.LinkLength5.GetValue();
    const double pz = std::sqrt(hi * hi - (a1 - r) * (a1 - r));
    target(0, 3) = r + l5 * target(0, 2);
    target(1, 3) = l5 * target(1, 2);
    target(2, 3) = pz + robot.LinkLength1.GetValue() + l5 * target(2, 2);
    object->SetTarget(target);
    robot.Solve(object.get());
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(data->status[i] == rKinArticulated::Unreachable, i >= 4) << "config " << i;
    double gap;
    CheckAllSolutions(target, j, &gap);
  }
}

TEST_P(Articulated, FullyStretchedAndFoldedArmsAreReachable) {
  std::mt19937_64 rng(8);
  std::uniform_real_distribution<double> u(-170.0, 170.0);
  const double phi = ForearmAngle(GetParam());
  for (int n = 0; n < 2000; ++n) {
    double j[6];
    for (double& v : j) v = u(rng);
    if (std::fabs(j[4]) < 1) continue;
    j[2] = rKinMath::WrapDeg(phi + (n % 4 == 3 ? 180.0 : 0.0));
    const rMatrix target = Pose(j);
    object->SetTarget(target);
    SetJoints(j);
    ASSERT_TRUE(object->NearestConfig()) << "pose " << n;
    // The elbow angle itself is fixed only to the square root of the
    // rounding at the boundary (and J4, J6 that over sin J5); the pose is
    // reproduced exactly.
    EXPECT_LT(JointGap(object->GetJoints(), j), 1e-3) << "pose " << n;
    const PoseError e = Distance(Pose(object->GetJoints()), target);
    EXPECT_LT(e.position, kPosTol);
    EXPECT_LT(e.rotation, kRotTol);
    double gap;
    CheckAllSolutions(target, j, &gap);
  }
}

INSTANTIATE_TEST_SUITE_P(Geometries, Articulated, ::testing::Values(kLarge, kSmall),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the configuration parameters ---------------------------------------------------

TEST(ArticulatedParams, UnreachableTargetsFailAndConstrainListsOnlyTheReachableConfigurations) {
  rKinArticulated robot;
  Configure(robot, kLarge);
  std::unique_ptr<rKinObject> object(robot.CreateKinObject());
  auto* config = dynamic_cast<rTStepVariable<rString>*>(object->GetVarSpace()->Find("Configuration"));
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->GetStepCount(), 8);

  // Far out: nothing reaches; the joints stay.
  rMatrix far;
  far.SetPosition(5, 0, 0.5);
  object->SetTarget(far);
  for (int i = 0; i < 6; ++i) object->GetJoints()[i] = 1.5;
  EXPECT_FALSE(object->Inverse());
  EXPECT_FALSE(object->NearestConfig());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(object->GetJoints()[i], 1.5);

  // Reachable in front only: the backward configurations drop out of the
  // steps and a backward name is replaced by the first step.
  const double j[6] = {0, -10, 10, 0, 30, 0};
  object->SetTarget(robot.ForwardPose(j));
  config->SetValue("011");
  EXPECT_TRUE(object->ConstrainParams());
  EXPECT_EQ(config->GetStepCount(), 4);
  EXPECT_STREQ(config->GetValue().c_str(), "000");
  config->SetValue("001");
  EXPECT_FALSE(object->Inverse());
  EXPECT_TRUE(object->RelaxParams());
  EXPECT_EQ(config->GetStepCount(), 8);
}

// The arm joints and the wrist bend measure their travel as it is: the
// elbow at -151 reaches 83 (the target's own branch) only by turning 234
// degrees, however near the two angles are the short way round, so the
// nearest configuration is the other elbow branch (J2 81.4, J3 -62.7), with
// the wrist on its nearer side (J5 -88.6 from -34).
TEST(ArticulatedParams, NearestConfigurationCountsTheArmJointsTravelNotTheirAngle) {
  rKinArticulated robot;
  Configure(robot, kLarge);
  std::unique_ptr<rKinObject> object(robot.CreateKinObject());
  const double pose[6] = {86, 5, 83, -97, 104, -10};
  const double current[6] = {77, 16, -151, 113, -34, 50};
  object->SetTarget(robot.ForwardPose(pose));
  for (int i = 0; i < 6; ++i) object->GetJoints()[i] = current[i];
  ASSERT_TRUE(object->NearestConfig());
  auto* config = dynamic_cast<rTStepVariable<rString>*>(object->GetVarSpace()->Find("Configuration"));
  ASSERT_NE(config, nullptr);
  EXPECT_STREQ(config->GetValue().c_str(), "110");
  EXPECT_NEAR(object->GetJoints()[1], 81.4221, 1e-3);
  EXPECT_NEAR(object->GetJoints()[2], -62.7244, 1e-3);
  EXPECT_NEAR(object->GetJoints()[4], -88.561, 1e-3);
  const PoseError e = Distance(robot.ForwardPose(object->GetJoints()), object->GetTarget());
  EXPECT_LT(e.position, kPosTol);
  EXPECT_LT(e.rotation, kRotTol);
}

// The arm distance decides, however small the gap; the wrist decides only
// between arms less than 0.00001 apart that are not nearer. The current arm
// lies between the arms of configurations 0 and 2 of the same target, a
// little nearer to one of them, and the current wrist is one of theirs.
TEST(ArticulatedParams, NearestConfigurationTakesTheNearerArmAndTheWristOnlyInATie) {
  rKinArticulated robot;
  Configure(robot, kLarge);
  std::unique_ptr<rKinObject> object(robot.CreateKinObject());
  auto* data = dynamic_cast<rKinArticulated::ArticulatedData*>(object->GetCustomData());
  ASSERT_NE(data, nullptr);
  const double pose[6] = {10, -20, 30, 5, 40, 10};
  object->SetTarget(robot.ForwardPose(pose));
  robot.Solve(object.get());
  ASSERT_NE(data->status[0], rKinArticulated::Unreachable);
  ASSERT_NE(data->status[2], rKinArticulated::Unreachable);
  double s0[6], s2[6];
  for (int k = 0; k < 6; ++k) {
    s0[k] = data->solutions[0][k];
    s2[k] = data->solutions[2][k];
  }
  const double span = std::fabs(s2[1] - s0[1]) + std::fabs(s2[2] - s0[2]);
  const struct {
    double lead;  // how much nearer the arm of configuration 2 is
    int wristOf;  // the configuration whose wrist the robot has
    int chosen;
  } cases[] = {
      {5e-6, 0, 2},   // nearer arm, other wrist: the arm decides
      {-5e-6, 2, 2},  // farther arm within the tie band, own wrist: the wrist decides
      {-5e-6, 0, 0},  // farther arm, other wrist
      {-2e-5, 2, 0},  // farther arm beyond the tie band: the arm decides
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "lead " << c.lead << ", wrist of " << c.wristOf);
    // Along the straight line from arm 0 to arm 2 the two distances add up
    // to the span; a fraction t there makes arm 2 nearer by (2t - 1) span.
    const double t = 0.5 + c.lead / (2 * span);
    double* j = object->GetJoints();
    j[0] = s0[0];
    for (int k : {1, 2}) j[k] = s0[k] + t * (s2[k] - s0[k]);
    for (int k : {3, 4, 5}) j[k] = (c.wristOf == 0 ? s0 : s2)[k];
    ASSERT_TRUE(object->NearestConfig());
    EXPECT_EQ(data->currentConfig, c.chosen);
  }
}

TEST(ArticulatedParams, RenamedConfigurationsAreFoundByTheirNewName) {
  rKinArticulated robot;
  Configure(robot, kSmall);
  robot.ConfigName[2].SetValue("elbow down");
  EXPECT_EQ(robot.GetConfigIndex("elbow down"), 2);
  EXPECT_EQ(robot.GetConfigIndex("010"), -1);
  EXPECT_STREQ(robot.GetConfigName(2).c_str(), "elbow down");
  EXPECT_STREQ(robot.GetConfigName(8).c_str(), "");

  std::unique_ptr<rKinObject> object(robot.CreateKinObject());
  const double j[6] = {10, -20, 30, 40, 50, 60};
  object->SetTarget(robot.ForwardPose(j));
  auto* config = dynamic_cast<rTStepVariable<rString>*>(object->GetVarSpace()->Find("Configuration"));
  config->SetValue("nothing of the kind");
  EXPECT_FALSE(object->Inverse());
  EXPECT_FALSE(object->ResolveJoints());
}

TEST(ArticulatedParams, ResolveJointsAppliesANewJoint1OnTheAxis) {
  rKinArticulated robot;
  Configure(robot, kLarge);
  std::unique_ptr<rKinObject> object(robot.CreateKinObject());
  double j[6] = {25, 0, 0, 30, 40, 50};
  ASSERT_TRUE(OnAxisJoints(kLarge, -60, true, j));
  const rMatrix target = robot.ForwardPose(j);
  object->SetTarget(target);
  ASSERT_TRUE(object->Inverse());
  auto* joint1 = dynamic_cast<rTLimitVariable<double>*>(object->GetVarSpace()->Find("Joint1"));
  joint1->SetValue(-140.0);
  ASSERT_TRUE(object->ResolveJoints());
  EXPECT_DOUBLE_EQ(object->GetJoints()[0], -140.0);
  const PoseError e = Distance(robot.ForwardPose(object->GetJoints()), target);
  EXPECT_LT(e.position, kPosTol);
  EXPECT_LT(e.rotation, kRotTol);
}

// The singular wrist as the solver marks it: a J5 within a
// hundred-thousandth of a radian of 0 marks the robot's own configuration and
// takes J4 from "Joint4", J6 carrying the rest of the turn.
TEST(ArticulatedParams, PosesWithinTheSingularSnapsAreMarked) {
  rKinArticulated robot;
  Configure(robot, kLarge);
  std::unique_ptr<rKinObject> object(robot.CreateKinObject());
  auto* data = dynamic_cast<rKinArticulated::ArticulatedData*>(object->GetCustomData());
  auto* joint4 = dynamic_cast<rTLimitVariable<double>*>(object->GetVarSpace()->Find("Joint4"));
  ASSERT_TRUE(data && joint4);
  {
    SCOPED_TRACE("J5 at a ten-thousandth of a degree");
    const double j[6] = {10, -20, 30, 20, 0.0001, 30};
    const rMatrix target = robot.ForwardPose(j);
    object->SetTarget(target);
    for (int i = 0; i < 6; ++i) object->GetJoints()[i] = j[i];
    ASSERT_TRUE(object->NearestConfig());
    const int own = data->currentConfig;
    EXPECT_TRUE(data->wrist[own]);
    EXPECT_EQ(data->status[own], rKinArticulated::Singular);
    EXPECT_EQ(object->GetJoints()[4], 0.0);
    joint4->SetValue(5);
    ASSERT_TRUE(object->Inverse());
    EXPECT_EQ(object->GetJoints()[3], 5.0);
    EXPECT_NEAR(object->GetJoints()[5], 45.0, 1e-3);
    EXPECT_TRUE(joint4->GetFlags() & rVariable::Visible);
  }
}

// An arm whose forearm points down and back with its elbow at the height
// test's balance (LinkLength1 + LinkLength2 cos J2 - JointOffset3 sin(J2 +
// J3) = 0) is nowhere near the first axis: its configuration is not marked,
// and the inverse gives back its own J1, not the value of "Joint1".
TEST(ArticulatedParams, AnArmAtTheHeightBalanceKeepsItsOwnFirstJoint) {
  rKinArticulated robot;
  Configure(robot, kLarge);
  std::unique_ptr<rKinObject> object(robot.CreateKinObject());
  auto* data = dynamic_cast<rKinArticulated::ArticulatedData*>(object->GetCustomData());
  ASSERT_NE(data, nullptr);
  const double l1 = robot.LinkLength1.GetValue(), l2 = robot.LinkLength2.GetValue();
  const double c3 = robot.JointOffset3.GetValue();
  const double sum = 200.0;  // J2 + J3: cos(J2 + J3) < 0
  const double j2 = std::acos((c3 * std::sin(sum * rKinMath::kRad) - l1) / l2) * rKinMath::kDeg;
  const double j[6] = {40, j2, sum - j2, 10, 50, 20};
  ASSERT_LT(std::fabs(l1 + l2 * std::cos(j[1] * rKinMath::kRad) - c3 * std::sin(sum * rKinMath::kRad)), 1e-12);
  const rMatrix target = robot.ForwardPose(j);
  object->SetTarget(target);
  for (int i = 0; i < 6; ++i) object->GetJoints()[i] = 0;
  auto* config = dynamic_cast<rTStepVariable<rString>*>(object->GetVarSpace()->Find("Configuration"));
  int index = 0;
  robot.ForwardPose(j, &index);
  config->SetValue(robot.GetConfigName(index));
  ASSERT_TRUE(object->Inverse());
  EXPECT_FALSE(data->shoulder[index]);
  EXPECT_LT(JointGap(object->GetJoints(), j), 1e-9);
}

// Turning angles are compared the short way round: a robot whose J4 and J6
// stand at 179.9 and whose target has them at -179.9 keeps its wrist, a
// fifth of a degree away on each, instead of flipping it over to J5 -30.
TEST(ArticulatedWrap, TheNearestConfigurationAcrossTheHalfTurnIsTheRobotsOwn) {
  rKinArticulated robot;
  Configure(robot, kLarge);
  std::unique_ptr<rKinObject> object(robot.CreateKinObject());
  const double current[6] = {10, -20, 30, 179.9, 30, 179.9};
  const double pose[6] = {10, -20, 30, -179.9, 30, -179.9};
  object->SetTarget(robot.ForwardPose(pose));
  for (int i = 0; i < 6; ++i) object->GetJoints()[i] = current[i];
  ASSERT_TRUE(object->NearestConfig());
  EXPECT_LT(JointGap(object->GetJoints(), pose), 1e-9);
}

TEST(ArticulatedParams, ObjectVariablesCarryTheirFlagsAndLimits) {
  rKinArticulated robot;
  std::unique_ptr<rKinObject> object(robot.CreateKinObject());
  rVariableSpace* space = object->GetVarSpace();
  ASSERT_EQ(space->Count(), 3);
  EXPECT_STREQ((*space)[0]->GetName().c_str(), "Configuration");
  EXPECT_EQ((*space)[0]->GetFlags(), unsigned(4 | 192));
  for (int i : {1, 2}) {
    auto* v = dynamic_cast<rTLimitVariable<double>*>((*space)[i]);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetMin(), -180.0);
    EXPECT_EQ(v->GetMax(), 180.0);
    EXPECT_FALSE(v->GetFlags() & rVariable::Visible);
    EXPECT_TRUE(v->GetFlags() & 192);
  }
  // A copied object solves on its own.
  rKinObject copy(*object);
  EXPECT_NE(copy.GetCustomData(), object->GetCustomData());
  EXPECT_EQ(copy.GetVarSpace()->Count(), 3);
}

TEST(ArticulatedParams, TokenBlockRoundTripsAndDropsTheMountOffset) {
  rKinArticulated robot;
  Configure(robot, kLarge);
  robot.ConfigName[7].SetValue("back flip");
  rMemoryStream out;
  ASSERT_TRUE(robot.Write(&out));
  const std::string text = out.GetText();
  EXPECT_NE(text.find("JointOffset3 0.135"), std::string::npos) << text;
  EXPECT_EQ(text.find("MountOffset"), std::string::npos);

  rMemoryStream in(text.substr(text.find('{')));
  rKinArticulated back;
  ASSERT_TRUE(back.Read(&in));
  EXPECT_EQ(back.LinkLength2.GetValue(), 0.705);
  EXPECT_EQ(back.JointOffset1.GetValue(), 0.1);
  EXPECT_STREQ(back.GetConfigName(7).c_str(), "back flip");

  rMemoryStream withMount(std::string("{\nMountOffset 1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1\nLinkLength5 0.25\n}\n"));
  rKinArticulated third;
  ASSERT_TRUE(third.Read(&withMount));
  EXPECT_EQ(third.LinkLength5.GetValue(), 0.25);
}

TEST(ArticulatedParams, FactoryMakesItByName) {
  rFunctionalityFactory factory;
  std::unique_ptr<rFunctionality> f(factory.NewInstance("rKinArticulated"));
  ASSERT_NE(dynamic_cast<rKinArticulated*>(f.get()), nullptr);
  EXPECT_STREQ(f->GetTypeName(), "rKinArticulated");
  std::unique_ptr<rFunctionality> copy(f->Clone());
  EXPECT_NE(dynamic_cast<rKinArticulated*>(copy.get()), nullptr);
}

TEST(ArticulatedParams, InverseUsesTheLengthsOfTheLastFinalize) {
  rKinArticulated robot;
  Configure(robot, kLarge);
  std::unique_ptr<rKinObject> object(robot.CreateKinObject());
  const double j[6] = {10, -20, 30, 40, 50, 60};
  const rMatrix before = robot.ForwardPose(j);
  robot.LinkLength5.SetValue(0.2);
  const rMatrix longer = robot.ForwardPose(j);
  EXPECT_GT(Distance(longer, before).position, 0.1);
  // Until the next Finalize the solver still has the old flange distance.
  object->SetTarget(before);
  ASSERT_TRUE(object->Inverse());
  EXPECT_LT(JointGap(object->GetJoints(), j), 1e-9);
  robot.Finalize();
  object->SetTarget(longer);
  ASSERT_TRUE(object->Inverse());
  EXPECT_LT(JointGap(object->GetJoints(), j), 1e-9);
}

TEST(ArticulatedParams, ArithmeticFaultsAreReportedAsMessages) {
  rKinArticulated robot;
  Configure(robot, kSmall);
  std::unique_ptr<rKinObject> object(robot.CreateKinObject());
  // A target that is not finite reaches the solver, which says it cannot
  // solve it.
  rMatrix bad;
  bad(0, 3) = std::nan("");
  object->SetTarget(bad);
  EXPECT_THROW(object->Inverse(), rMessage);
  EXPECT_THROW(object->NearestConfig(), rMessage);
  robot.LinkLength2.SetValue(HUGE_VAL);
  EXPECT_THROW(robot.Finalize(), rMessage);
}

TEST(ArticulatedWrap, EveryAngleLandsInOneHalfOpenRange) {
  const double cases[][2] = {{-360, 0}, {360, 0}, {180, -180}, {-180, -180}, {-304.2, 55.8},
                             {-540, -180}, {539, 179}, {720.5, 0.5}, {-0.0, 0}, {179.5, 179.5}};
  for (const auto& c : cases) EXPECT_NEAR(rKinMath::WrapDeg(c[0]), c[1], 1e-12) << c[0];
}

}  // namespace
