// The gantry, SCARA, delta, parallelogram and tricept solvers: forward then
// inverse gives the joints back, their boundary cases (stretched and folded
// arms, the first axis, unreachable targets) and their token blocks.
#include <gtest/gtest.h>

#include <random>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "kinsupport.h"
#include "rt/rtvariable.h"
#include "scene/rmessage.h"
#include "scene/rvariablespace.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/mechanism/rkincartesian.h"
#include "simulation/mechanism/rkindelta.h"
#include "simulation/mechanism/rkinparallellogram.h"
#include "simulation/mechanism/rkinscara.h"
#include "simulation/mechanism/rkintricept.h"
#include "simulation/resource/rsimresource.h"

using namespace kintest;

namespace {

std::unique_ptr<rKinObject> ObjectOf(rKinematics& k) { return std::unique_ptr<rKinObject>(k.CreateKinObject()); }

void SetJoints(rKinObject& o, std::initializer_list<double> values) {
  int i = 0;
  for (double v : values) o.GetJoints()[i++] = v;
}

template <class T>
T* Var(rKinObject& o, const char* name) {
  return dynamic_cast<T*>(o.GetVarSpace()->Find(name));
}

std::string Written(rFunctionality& f) {
  rMemoryStream s;
  EXPECT_TRUE(f.Write(&s));
  return s.GetText();
}

// --- cartesian ----------------------------------------------------------------------

TEST(KinCartesian, InverseGivesThePositionLessTheOffsetAndAnEquivalentOrientation) {
  rKinCartesian k;
  k.ZeroOffsetX.SetValue(100);
  k.ZeroOffsetY.SetValue(-20);
  k.ZeroOffsetZ.SetValue(5);
  auto o = ObjectOf(k);
  const double table[][6] = {{0, 0, 0, 0, 0, 0}, {10, 20, 30, 40, 50, 60}, {-5, 1e4, -3, 170, -80, -100},
                             {1, 2, 3, 30, 90, 20}, {0, 0, 0, -179, 10, 179}};
  for (const auto& j : table) {
    SetJoints(*o, {j[0], j[1], j[2], j[3], j[4], j[5]});
    ASSERT_TRUE(o->Forward());
    const rMatrix target = o->GetTarget();
    EXPECT_DOUBLE_EQ(target(0, 3), j[0] + 100);
    SetJoints(*o, {0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(o->Inverse());
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(o->GetJoints()[i], j[i], 1e-9);
    // At 90 degrees of J5 only a sum of J4 and J6 is fixed: compare poses.
    ASSERT_TRUE(o->Forward());
    const PoseError e = Distance(o->GetTarget(), target);
    EXPECT_LT(e.position, 1e-9);
    EXPECT_LT(e.rotation, 1e-9);
  }
  EXPECT_FALSE(o->ConstrainParams());
  EXPECT_FALSE(o->ResolveJoints());
}

TEST(KinCartesian, TokenBlockReadsTheOffsetsAndDropsTheJointCount) {
  rKinCartesian k;
  rMemoryStream in(std::string("{\nZeroOffsetX 1.5\nJointCount 6\nZeroOffsetZ -2\n}\n"));
  ASSERT_TRUE(k.Read(&in));
  EXPECT_EQ(k.ZeroOffsetX.GetValue(), 1.5);
  EXPECT_EQ(k.ZeroOffsetZ.GetValue(), -2.0);
  EXPECT_EQ(k.ZeroOffsetX.GetFlags(), 1536u);
  const std::string text = Written(k);
  EXPECT_NE(text.find("ZeroOffsetX 1.5\nZeroOffsetY 0\nZeroOffsetZ -2\n"), std::string::npos) << text;
}

// --- SCARA --------------------------------------------------------------------------

class KinScara : public ::testing::Test {
protected:
  void SetUp() override {
    k.LinkLength1.SetValue(0.4);
    k.LinkLength2.SetValue(0.25);
    k.WristHeight.SetValue(0.3);
    o = ObjectOf(k);
  }
  rMatrix Pose(std::initializer_list<double> j) {
    SetJoints(*o, j);
    EXPECT_TRUE(o->Forward());
    return o->GetTarget();
  }
  void ExpectJoints(std::initializer_list<double> j, double tol = 1e-9) {
    int i = 0;
    for (double v : j) {
      EXPECT_LT(AngleGap(o->GetJoints()[i], v), tol) << "J" << i + 1 << " " << o->GetJoints()[i];
      ++i;
    }
  }
  rKinScara k;
  std::unique_ptr<rKinObject> o;
};

TEST_F(KinScara, BothArmConfigurationsGiveTheJointsBack) {
  const double table[][4] = {{10, 30, 0.05, 20}, {-120, 150, 0.1, -45}, {60, -40, 0, 170}, {170, -170, 0.2, 0}};
  for (const auto& j : table) {
    o->SetTarget(Pose({j[0], j[1], j[2], j[3]}));
    Var<rTVariable<bool>>(*o, "ElbowRight")->SetValue(j[1] <= 0);
    SetJoints(*o, {0, 0, 0, 0});
    ASSERT_TRUE(o->Inverse());
    ExpectJoints({j[0], j[1], j[2], j[3]});
    // From joints near the other configuration's the nearest one is chosen.
    SetJoints(*o, {j[0] + 3, j[1] - 2, 0, 0});
    ASSERT_TRUE(o->NearestConfig());
    ExpectJoints({j[0], j[1], j[2], j[3]});
    EXPECT_EQ(Var<rTVariable<bool>>(*o, "ElbowRight")->GetValue(), j[1] <= 0);
  }
}

TEST_F(KinScara, StretchedAndFoldedArmsAreReachable) {
  // Stretched: both configurations give J2 = 0, also when rounding puts
  // the target a step beyond the reach.
  for (double j1 : {0.0, 33.3, -71.7, 123.456}) {
    o->SetTarget(Pose({j1, 0, 0.1, 10}));
    for (bool right : {true, false}) {
      Var<rTVariable<bool>>(*o, "ElbowRight")->SetValue(right);
      ASSERT_TRUE(o->Inverse()) << j1;
      ExpectJoints({j1, 0, 0.1, 10}, 1e-6);
    }
  }
  // Folded: J2 = -180 (right) or 180 (left).
  o->SetTarget(Pose({40, 180, 0, 0}));
  Var<rTVariable<bool>>(*o, "ElbowRight")->SetValue(false);
  ASSERT_TRUE(o->Inverse());
  EXPECT_NEAR(o->GetJoints()[1], 180.0, 1e-6);
  Var<rTVariable<bool>>(*o, "ElbowRight")->SetValue(true);
  ASSERT_TRUE(o->Inverse());
  EXPECT_NEAR(o->GetJoints()[1], -180.0, 1e-6);
}

// The reach holds within the rounding of the computation, no farther: a
// target a unit or two in the last place beyond the stretched arm is taken,
// one 16 or 60 units beyond is not; every stretched or folded pose of
// Forward, taken through a base and a tool frame and back as a chain hands
// it over, is reachable.
TEST_F(KinScara, TheReachHoldsWithinTheRoundingOfThePose) {
  const double eps = std::numeric_limits<double>::epsilon();
  const double l1 = 400, l2 = 250;
  k.LinkLength1.SetValue(l1);
  k.LinkLength2.SetValue(l2);
  k.Finalize();
  const struct {
    double units;
    bool reachable;
  } beyond[] = {{1, true}, {2, true}, {16, false}, {60, false}};
  for (const auto& b : beyond) {
    SCOPED_TRACE(b.units);
    rMatrix t;
    t.SetPosition(l1 + l2 + b.units * eps * (l1 + l2 + l1 + l2), 0, 0);
    o->SetTarget(t);
    for (bool right : {true, false}) {
      Var<rTVariable<bool>>(*o, "ElbowRight")->SetValue(right);
      EXPECT_EQ(o->Inverse(), b.reachable) << (right ? "right" : "left");
    }
  }

  rMatrix base, tool;
  base.TranslateAbs(1234.5, -678.9, 321.0);
  base.RotateRelZ(37.3);
  base.RotateRelX(0.7);
  tool.TranslateAbs(3.3, -7.1, 125.0);
  tool.RotateRelZ(-61.0);
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-170.0, 170.0), lift(-100.0, 100.0);
  int solved = 0, poses = 0;
  for (int n = 0; n < 500; ++n) {
    for (double j2 : {0.0, 180.0, -180.0}) {
      const rMatrix pose = Pose({u(rng), j2, lift(rng), u(rng)});
      // Into the world through the base and the tool, and back.
      const rMatrix world = base * pose * tool;
      o->SetTarget(~base * world * ~tool);
      Var<rTVariable<bool>>(*o, "ElbowRight")->SetValue(j2 <= 0);
      ++poses;
      if (o->Inverse()) ++solved;
    }
  }
  EXPECT_EQ(solved, poses);
}

TEST_F(KinScara, InsideTheInnerLimitOnlyTheNearestConfigurationSolves) {
  rMatrix inner;
  inner.SetPosition(0.1, 0.02, 0.1);  // closer than 0.4 - 0.25 to the axis
  o->SetTarget(inner);
  SetJoints(*o, {1, 2, 3, 4});
  EXPECT_FALSE(o->Inverse());
  ExpectJoints({1, 2, 3, 4});
  EXPECT_TRUE(o->NearestConfig());
  rMatrix far;
  far.SetPosition(0.7, 0, 0);
  o->SetTarget(far);
  EXPECT_FALSE(o->Inverse());
  EXPECT_FALSE(o->NearestConfig());
}

TEST_F(KinScara, OnTheFirstAxisJ1ComesFromTheArmAngle) {
  k.LinkLength2.SetValue(0.4);  // equal arms reach the axis
  rMatrix axis;
  axis.SetPosition(0, 0, 0.25);
  axis.SetWPR(0, 0, 30);
  o->SetTarget(axis);
  Var<rTLimitVariable<double>>(*o, "ArmAngle")->SetValue(25);
  Var<rTVariable<bool>>(*o, "ElbowRight")->SetValue(true);
  ASSERT_TRUE(o->Inverse());
  ExpectJoints({25, -180, 0.05, 30 - (25 - 180)});
  Var<rTVariable<bool>>(*o, "ElbowRight")->SetValue(false);
  ASSERT_TRUE(o->Inverse());
  ExpectJoints({-25, 180});
  // Nearest keeps J1 and J2 and records them.
  SetJoints(*o, {70, -180, 0, 0});
  ASSERT_TRUE(o->NearestConfig());
  ExpectJoints({70, -180, 0.05, 30 - (70 - 180)});
  EXPECT_EQ(Var<rTLimitVariable<double>>(*o, "ArmAngle")->GetValue(), 70);
  EXPECT_TRUE(Var<rTVariable<bool>>(*o, "ElbowRight")->GetValue());

  EXPECT_TRUE(o->ConstrainParams());
  EXPECT_TRUE(Var<rVariable>(*o, "ArmAngle")->GetFlags() & rVariable::Visible);
  EXPECT_TRUE(o->RelaxParams());
  EXPECT_FALSE(Var<rVariable>(*o, "ArmAngle")->GetFlags() & rVariable::Visible);
}

TEST_F(KinScara, JointOffset1ChangesNoPoseAndIsStored) {
  const rMatrix before = Pose({10, 20, 0.1, 30});
  k.JointOffset1.SetValue(0.5);
  EXPECT_EQ(Pose({10, 20, 0.1, 30}), before);
  const std::string text = Written(k);
  EXPECT_NE(text.find("LinkLength1 0.4\nLinkLength2 0.25\nJointOffset1 0.5\nWristHeight 0.3\n"), std::string::npos)
      << text;
  rKinScara back;
  rMemoryStream in(text.substr(text.find('{')) );
  ASSERT_TRUE(back.Read(&in));
  EXPECT_EQ(back.JointOffset1.GetValue(), 0.5);
  rMemoryStream old(std::string("{\nArmConfiguration \"Right\"\nJointCount 4\nWristHeight 1\n}\n"));
  ASSERT_TRUE(back.Read(&old));
  EXPECT_EQ(back.WristHeight.GetValue(), 1.0);
}

// --- delta --------------------------------------------------------------------------

class KinDelta : public ::testing::Test {
protected:
  void SetUp() override {
    k.LinkLength1.SetValue(0.35);
    k.LinkLength2.SetValue(0.8);
    k.Height1.SetValue(0.1);
    k.Height2.SetValue(0.05);
    k.ShoulderOffset.SetValue(0.2);
    k.WristOffset.SetValue(0.05);
    k.Resolve();
    o = ObjectOf(k);
  }
  rKinDelta k;
  std::unique_ptr<rKinObject> o;
};

TEST_F(KinDelta, ForwardThenInverseGivesTheArmsAndTheToolBack) {
  const double table[][4] = {{0, 0, 0, 0}, {10, 20, 30, 45}, {-20, 5, 40, -120}, {35, -10, -15, 179}};
  for (const auto& j : table) {
    SetJoints(*o, {j[0], j[1], j[2], j[3]});
    ASSERT_TRUE(o->Forward());
    const rMatrix target = o->GetTarget();
    ASSERT_GE(target(2, 3) - 0.15, 0.1);
    // The orientation is a pure turn about Z.
    EXPECT_NEAR(target(2, 2), 1.0, 1e-12);
    SetJoints(*o, {0, 0, 0, 0});
    ASSERT_TRUE(o->Inverse());
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(o->GetJoints()[i], j[i], 1e-9) << "J" << i + 1;
  }
}

TEST_F(KinDelta, SymmetricArmsPutTheShaftOnTheAxis) {
  SetJoints(*o, {25, 25, 25, 0});
  ASSERT_TRUE(o->Forward());
  const double* sec = o->GetSecondaryJoints();
  EXPECT_NEAR(sec[0], 0, 1e-9);
  EXPECT_NEAR(sec[1], 0, 1e-9);
  EXPECT_NEAR(sec[2], o->GetTarget()(2, 3) - 0.1, 1e-12);  // Wz + Height2
  EXPECT_NEAR(o->GetTarget()(0, 3), 0, 1e-12);
  // Each arm's parallelogram then stands in its own plane.
  for (int k3 = 0; k3 < 3; ++k3) EXPECT_NEAR(sec[3 + 2 * k3], 0, 1e-9);
}

TEST_F(KinDelta, AFailedInverseKeepsTheArmsItSolvedBeforeTheFailingTest) {
  // The arms that reach the plate point above the centre, from a tool that
  // is not vertical.
  rMatrix level;
  level.SetPosition(0, 0, 0.9);
  o->SetTarget(level);
  ASSERT_TRUE(o->Inverse());
  const double arms[3] = {o->GetJoints()[0], o->GetJoints()[1], o->GetJoints()[2]};

  // Tool axis vertical (N = Z): the three arms are solved and stored, then J4
  // has no direction and the inverse fails with J4 as it was.
  SetJoints(*o, {1, 2, 3, 4});
  rMatrix up;
  up.SetPosition(0, 0, 0.9);
  up.SetN(rVector(0, 0, 1));
  up.SetA(rVector(1, 0, 0));
  up.SetO(rVector(0, 1, 0));
  o->SetTarget(up);
  EXPECT_FALSE(o->Inverse());
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(o->GetJoints()[i], arms[i], 1e-12) << "J" << i + 1;
  EXPECT_EQ(o->GetJoints()[3], 4.0);

  // Failures before the first arm is solved store nothing.
  struct Case {
    const char* what;
    double x, y, z;
  };
  const Case cases[] = {
      {"less than 0.1 above the shoulder plane plus Height2", 0, 0, 0.2},
      {"the first arm cannot reach", 0.3, 0.9, 0.9},
  };
  for (const Case& c : cases) {
    SetJoints(*o, {1, 2, 3, 4});
    rMatrix t;
    t.SetPosition(c.x, c.y, c.z);
    o->SetTarget(t);
    EXPECT_FALSE(o->Inverse()) << c.what;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(o->GetJoints()[i], i + 1.0) << c.what;
  }

  // A later arm that cannot reach leaves the earlier arms solved: a point far
  // out along -X is within the first arm's plane but beyond the others'.
  SetJoints(*o, {1, 2, 3, 4});
  rMatrix side;
  side.SetPosition(-0.95, 0, 0.4);
  o->SetTarget(side);
  EXPECT_FALSE(o->Inverse());
  EXPECT_NE(o->GetJoints()[0], 1.0);
  EXPECT_EQ(o->GetJoints()[1], 2.0);
  EXPECT_EQ(o->GetJoints()[2], 3.0);
  EXPECT_EQ(o->GetJoints()[3], 4.0);
}

TEST_F(KinDelta, DerivedValuesFollowResolve) {
  // A longer lower arm shows only after the next Resolve.
  SetJoints(*o, {10, 10, 10, 0});
  ASSERT_TRUE(o->Forward());
  const double before = o->GetTarget()(2, 3);
  k.LinkLength2.SetValue(0.9);
  ASSERT_TRUE(o->Forward());
  EXPECT_EQ(o->GetTarget()(2, 3), before);
  k.Resolve();
  ASSERT_TRUE(o->Forward());
  EXPECT_GT(o->GetTarget()(2, 3), before + 0.05);

  k.ShoulderOffset.SetValue(std::nan(""));
  try {
    k.Resolve();
    ADD_FAILURE() << "no message";
  } catch (const rMessage& m) {
    EXPECT_STREQ(m.GetText().c_str(), "Error Reolving rKinDelta");
  }
}

TEST_F(KinDelta, SecondaryJointsAreNamedAndStreamed) {
  const char* names[] = {"phi", "psi", "delta", "rz1", "ry1", "rz2", "ry2", "rz3", "ry3"};
  for (int i = 0; i < 9; ++i) EXPECT_STREQ(k.GetSecondaryJointName(i), names[i]);
  EXPECT_EQ(k.GetSecondaryJointName(9), nullptr);
  EXPECT_EQ(k.GetSecondaryJointName(-1), nullptr);
  EXPECT_EQ(o->GetSecondaryJointCount(), 9);

  rMemoryStream in(std::string("{\nLinkLength1 0.5\nMountOffset 3\nWristOffset 0.07\n}\n"));
  ASSERT_TRUE(k.Read(&in));
  EXPECT_EQ(k.LinkLength1.GetValue(), 0.5);
  EXPECT_EQ(k.WristOffset.GetValue(), 0.07);
  EXPECT_EQ(Written(k).find("MountOffset"), std::string::npos);
}

// --- parallelogram ------------------------------------------------------------------

class KinParallellogram : public ::testing::Test {
protected:
  void SetUp() override {
    k.LinkLength1.SetValue(0.7);
    k.LinkLength2.SetValue(1.0);
    k.LinkLength3.SetValue(1.1);
    k.LinkLength4.SetValue(0.2);
    k.LinkLength5.SetValue(0.25);
    k.JointOffset1.SetValue(0.25);
    o = ObjectOf(k);
  }
  rKinParallellogram k;
  std::unique_ptr<rKinObject> o;
};

TEST_F(KinParallellogram, ForwardThenInverseGivesTheDrivenJointsBack) {
  const double table[][4] = {{0, -30, 60, 0}, {45, -60, 100, 30}, {-120, 10, 40, -170}, {170, -80, 150, 90}};
  for (const auto& j : table) {
    SetJoints(*o, {j[0], j[1], j[2], 0, 0, j[3]});
    ASSERT_TRUE(o->Forward());
    SetJoints(*o, {9, 9, 9, 9, 9, 9});
    ASSERT_TRUE(o->Inverse());
    const double* got = o->GetJoints();
    EXPECT_NEAR(got[0], j[0], 1e-9);
    EXPECT_NEAR(got[1], j[1], 1e-9);
    EXPECT_NEAR(got[2], j[2], 1e-9);
    EXPECT_EQ(got[3], 0.0);
    EXPECT_NEAR(got[4], 90 - j[1] - j[2], 1e-9);
    EXPECT_LT(AngleGap(got[5], j[3]), 1e-9);
    EXPECT_GE(got[5], -180.0);
    EXPECT_LE(got[5], 180.0);
  }
}

TEST_F(KinParallellogram, TiltAndElbowOffsetAreIgnoredByTheInverse) {
  SetJoints(*o, {30, -40, 80, 0, 0, 20});
  ASSERT_TRUE(o->Forward());
  rMatrix tilted = o->GetTarget();
  const rMatrix level = tilted;
  tilted.RotateRelX(15);
  o->SetTarget(tilted);
  ASSERT_TRUE(o->Inverse());
  EXPECT_NEAR(o->GetJoints()[5], 20, 1e-6);
  ASSERT_TRUE(o->Forward());
  EXPECT_LT(Distance(o->GetTarget(), level).position, 1e-9);

  // A non-zero elbow offset moves the forward pose only.
  k.JointOffset3.SetValue(0.1);
  SetJoints(*o, {30, -40, 80, 0, 0, 20});
  ASSERT_TRUE(o->Forward());
  EXPECT_GT(Distance(o->GetTarget(), level).position, 0.05);
  o->SetTarget(level);
  ASSERT_TRUE(o->Inverse());
  EXPECT_NEAR(o->GetJoints()[1], -40, 1e-9);
}

TEST_F(KinParallellogram, VerticalFirstColumnAndReach) {
  rMatrix down;  // N along -Z: levelled with N = X, so J6 follows from J1
  down.SetN(rVector(0, 0, -1));
  down.SetO(rVector(0, 1, 0));
  down.SetA(rVector(1, 0, 0));
  down.SetPosition(0, 1.5, 1.0);
  o->SetTarget(down);
  ASSERT_TRUE(o->Inverse());
  EXPECT_NEAR(o->GetJoints()[0], -90, 1e-9);
  EXPECT_NEAR(o->GetJoints()[5], 90, 1e-9);

  // Fully stretched is reachable; beyond is not, and the joints stay.
  SetJoints(*o, {10, -20, 0, 0, 0, 5});
  ASSERT_TRUE(o->Forward());
  ASSERT_TRUE(o->Inverse());
  EXPECT_NEAR(o->GetJoints()[2], 0, 1e-5);
  rMatrix far;
  far.SetPosition(3, 0, 0.7);
  o->SetTarget(far);
  SetJoints(*o, {1, 2, 3, 4, 5, 6});
  EXPECT_FALSE(o->Inverse());
  EXPECT_EQ(o->GetJoints()[0], 1.0);
}

// The links 1.0 and 1.1 fold to 0.1 at the least: a target nearer than that
// to the second joint is out of reach and the joints stay; the folded arm
// itself is reached.
TEST_F(KinParallellogram, ATargetTheArmCannotFoldToIsOutOfReach) {
  rMatrix near;
  near.SetPosition(0.47, 0, 0.45);  // 0.02 from the second joint
  o->SetTarget(near);
  SetJoints(*o, {1, 2, 3, 4, 5, 6});
  EXPECT_FALSE(o->Inverse());
  EXPECT_EQ(o->GetJoints()[1], 2.0);

  SetJoints(*o, {10, -20, 180, 0, 0, 5});
  ASSERT_TRUE(o->Forward());
  const rMatrix folded = o->GetTarget();
  SetJoints(*o, {1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(o->Inverse());
  EXPECT_NEAR(o->GetJoints()[2], 180, 1e-5);
  ASSERT_TRUE(o->Forward());
  // Near the fold a rounding step of the position moves the angle by about
  // its square root.
  EXPECT_LT(Distance(o->GetTarget(), folded).position, 1e-6);
}

// Every stretched or folded pose Forward makes in front of the first axis is
// reached again, on arms of ordinary size and on arms whose other links dwarf
// the two arm links; a pose a hair beyond the stretched arm is not.
TEST(KinParallellogramReach, StretchedAndFoldedPosesOfForwardAreReachedOnEveryScale) {
  struct Arm {
    double l1, l2, l3, l4, l5, a1;
  } const arms[] = {{0.7, 1.0, 1.1, 0.2, 0.25, 0.25},
                    {1e6, 1000, 400, 100, 1e6, 150},
                    {700, 1000, 400, 1e6, 250, 1e6},
                    {0.0, 2e-3, 5e-4, 0.0, 1e-3, 0.0}};
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-170.0, 170.0);
  for (const Arm& a : arms) {
    SCOPED_TRACE(::testing::Message() << a.l1 << " " << a.l2 << " " << a.l3 << " " << a.l4 << " " << a.l5 << " "
                                      << a.a1);
    rKinParallellogram k;
    k.LinkLength1.SetValue(a.l1);
    k.LinkLength2.SetValue(a.l2);
    k.LinkLength3.SetValue(a.l3);
    k.LinkLength4.SetValue(a.l4);
    k.LinkLength5.SetValue(a.l5);
    k.JointOffset1.SetValue(a.a1);
    std::unique_ptr<rKinObject> o = ObjectOf(k);
    int refused = 0;
    for (int n = 0; n < 4000; ++n) {
      SetJoints(*o, {u(rng), u(rng) / 2, n % 2 ? 180.0 : 0.0, 0, 0, u(rng)});
      ASSERT_TRUE(o->Forward());
      if (!o->Inverse()) ++refused;
    }
    EXPECT_EQ(refused, 0);
    // Stretched along X, then a millionth of the arm further.
    SetJoints(*o, {0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(o->Forward());
    rMatrix beyond = o->GetTarget();
    beyond(0, 3) += (a.l2 + a.l3) * 1e-6;
    o->SetTarget(beyond);
    EXPECT_FALSE(o->Inverse());
  }
}

TEST_F(KinParallellogram, TokenBlockDropsMountOffsetAndConfigurations) {
  rMemoryStream in(std::string(
      "{\nLinkLength3 2\nMountOffset 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\nConfig1 \"000\"\nJointOffset3 0.5\n}\n"));
  ASSERT_TRUE(k.Read(&in));
  EXPECT_EQ(k.LinkLength3.GetValue(), 2.0);
  EXPECT_EQ(k.JointOffset3.GetValue(), 0.5);
  const std::string text = Written(k);
  EXPECT_NE(text.find("JointOffset1 0.25\nJointOffset3 0.5\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Config1"), std::string::npos);
}

// --- tricept ------------------------------------------------------------------------

TEST(KinTricept, CarriesItsParametersAndSolvesNothing) {
  rKinTricept k;
  EXPECT_EQ(k.AA.GetFlags(), 259u | 56u);  // 259 set, Visible cleared, the write bits kept
  auto o = ObjectOf(k);
  EXPECT_EQ(o->GetJointCount(), 6);
  EXPECT_EQ(o->GetSecondaryJointCount(), 18);
  EXPECT_EQ(k.GetSecondaryJointName(0), nullptr);
  ASSERT_NE(Var<rTVariable<bool>>(*o, "WristFlipped"), nullptr);
  auto* rotate = Var<rTLimitVariable<double>>(*o, "WristRotate");
  ASSERT_NE(rotate, nullptr);
  EXPECT_EQ(rotate->GetMax(), 180.0);

  SetJoints(*o, {1, 2, 3, 4, 5, 6});
  rMatrix t;
  t.SetPosition(1, 2, 3);
  o->SetTarget(t);
  EXPECT_FALSE(o->Forward());
  EXPECT_FALSE(o->Inverse());
  EXPECT_FALSE(o->NearestConfig());
  EXPECT_FALSE(o->ConstrainParams());
  EXPECT_FALSE(o->ResolveJoints());
  EXPECT_TRUE(o->UpdateSecondaryJoints());
  EXPECT_EQ(o->GetTarget(), t);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(o->GetJoints()[i], i + 1.0);
  rotate->SetFlag(rVariable::Visible);
  EXPECT_TRUE(o->RelaxParams());
  EXPECT_FALSE(rotate->GetFlags() & rVariable::Visible);

  rMemoryStream in(std::string("{\nAA 1.25\nMountOffset 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\nInfluenceFactor 3\n}\n"));
  ASSERT_TRUE(k.Read(&in));
  EXPECT_EQ(k.AA.GetValue(), 1.25);
  EXPECT_EQ(k.InfluenceFactor.GetValue(), 3.0);
  std::unique_ptr<rFunctionality> copy(k.Clone());
  EXPECT_EQ(static_cast<rKinTricept*>(copy.get())->AA.GetValue(), 1.25);
  EXPECT_EQ(Written(*copy).substr(Written(*copy).find("AA")), "AA 1.25\nBB 0\nD35 0\nOffset 0\nInfluenceFactor 3\n}\n");
}

// --- factory ------------------------------------------------------------------------

TEST(KinFactory, EverySolverIsMadeByItsName) {
  rFunctionalityFactory factory;
  for (const char* name :
       {"rKinCartesian", "rKinScara", "rKinArticulated", "rKinDelta", "rKinParallellogram", "rKinTricept"}) {
    std::unique_ptr<rFunctionality> f(factory.NewInstance(name));
    ASSERT_NE(dynamic_cast<rKinematics*>(f.get()), nullptr) << name;
    EXPECT_STREQ(f->GetTypeName(), name);
    std::unique_ptr<rFunctionality> copy(f->Clone());
    EXPECT_STREQ(copy->GetTypeName(), name);
  }
}

}  // namespace

// --- solvers inside a component -----------------------------------------------------

// In a component the solver's variables are published as "<behaviour>::<name>";
// the block must still carry the plain keys, or a saved robot loses its
// geometry when the layout is read back.
TEST(KinSolvers, APublishedSolverWritesTheKeysItsReaderKnows) {
  const struct {
    const char* type;
    const char* key;
  } cases[] = {
      {"rKinArticulated", "LinkLength2"}, {"rKinCartesian", "ZeroOffsetY"}, {"rKinScara", "WristHeight"},
      {"rKinDelta", "Height1"},           {"rKinParallellogram", "LinkLength3"}, {"rKinTricept", "D35"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    rSimResource component;
    rFunctionality* solver = rFunctionalityFactory().NewInstance(c.type);
    ASSERT_NE(solver, nullptr);
    solver->SetName("Kinematics");
    component.AddFunctionality(solver);
    auto* published =
        dynamic_cast<rTVariable<double>*>(component.GetVariableSpace()->Find(rString("Kinematics::") + c.key));
    ASSERT_NE(published, nullptr);
    published->SetValue(0.625);

    const std::string text = Written(*solver);
    EXPECT_EQ(text.find("::"), std::string::npos) << text;
    std::unique_ptr<rFunctionality> back(rFunctionalityFactory().NewInstance(c.type));
    rMemoryStream in(text.substr(text.find('{')));
    ASSERT_TRUE(back->Read(&in));
    EXPECT_EQ(Written(*back), text);
  }
}

// --- non-finite inputs ----------------------------------------------------------------

// A parameter (or a joint handed to Forward) that is NaN or infinite either
// makes the call fail in the solver's own words or, where the solver can
// tell the target is out of reach, answers false; never NaN joints or a NaN
// frame, and in both cases the object keeps the joints and target it had.
TEST(KinSolvers, NonFiniteInputsFailWithoutTouchingTheObject) {
  struct Setup {
    const char* type;
    std::vector<std::pair<const char*, double>> params;
    std::vector<double> joints;  // a pose whose target every solver reaches
  };
  const Setup setups[] = {
      {"rKinCartesian", {{"ZeroOffsetX", 100}, {"ZeroOffsetY", -20}, {"ZeroOffsetZ", 5}}, {10, 20, 30, 40, 50, 60}},
      {"rKinScara", {{"LinkLength1", 0.4}, {"LinkLength2", 0.25}, {"WristHeight", 0.3}}, {30, -60, 0.1, 10}},
      {"rKinDelta",
       {{"LinkLength1", 0.35},
        {"LinkLength2", 0.8},
        {"Height1", 0.1},
        {"Height2", 0.05},
        {"ShoulderOffset", 0.2},
        {"WristOffset", 0.05}},
       {10, 20, 30, 45}},
      {"rKinParallellogram",
       {{"LinkLength1", 0.7},
        {"LinkLength2", 1.0},
        {"LinkLength3", 1.1},
        {"LinkLength4", 0.2},
        {"LinkLength5", 0.25},
        {"JointOffset1", 0.25}},
       {30, -40, 80, 0, 0, 20}},
  };
  enum Op { Forward, Inverse, Nearest, Secondary, Finalize };
  const double nan = std::nan(""), inf = HUGE_VAL;
  const struct {
    const char* type;
    const char* key;  // a parameter, or "J<n>" for a joint of the object
    double value;
    Op op;
    const char* message;  // null: the call answers false
  } cases[] = {
      {"rKinCartesian", "ZeroOffsetX", nan, Forward, "Error calculating KinCartesian Forward"},
      {"rKinCartesian", "J5", inf, Forward, "Error calculating KinCartesian Forward"},
      {"rKinCartesian", "ZeroOffsetY", -inf, Inverse, "Error calculating KinCartesian Inverse"},
      {"rKinScara", "LinkLength1", nan, Forward, "Error Calculating Forward in rKinScara"},
      {"rKinScara", "LinkLength2", nan, Inverse, "Error Calculating Inverse in rKinScara"},
      {"rKinScara", "WristHeight", inf, Nearest, "Error Calculating Nearest Inverse in rKinScara"},
      {"rKinScara", "JointOffset1", nan, Finalize, "Error Finalizing rKinScara"},
      {"rKinDelta", "Height1", nan, Forward, "Error Calculating Forward in rKinDelta"},
      {"rKinDelta", "LinkLength1", nan, Forward, nullptr},
      {"rKinDelta", "LinkLength1", nan, Inverse, "Error Calculating Inverse in rKinDelta"},
      {"rKinDelta", "Height2", inf, Inverse, nullptr},
      {"rKinDelta", "Height2", nan, Secondary, "Error Calculating Secondary Joints in rKinDelta"},
      {"rKinParallellogram", "LinkLength5", nan, Inverse, "Error Calculating Inverse in rKinParallellogram"},
      {"rKinParallellogram", "JointOffset1", inf, Inverse, "Error Calculating Inverse in rKinParallellogram"},
      {"rKinParallellogram", "JointOffset3", nan, Forward, nullptr},
      {"rKinParallellogram", "LinkLength4", -inf, Finalize, "Error Finalizing rKinParallellogram"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.key + " " + std::to_string(c.value) + " op " + std::to_string(c.op));
    const Setup* setup = nullptr;
    for (const Setup& s : setups)
      if (std::string(s.type) == c.type) setup = &s;
    ASSERT_NE(setup, nullptr);
    rSimResource component;
    rFunctionality* solver = rFunctionalityFactory().NewInstance(c.type);
    ASSERT_NE(solver, nullptr);
    solver->SetName("Kinematics");
    component.AddFunctionality(solver);
    auto param = [&](const char* key) {
      return dynamic_cast<rTVariable<double>*>(component.GetVariableSpace()->Find(rString("Kinematics::") + key));
    };
    for (const auto& [key, value] : setup->params) {
      ASSERT_NE(param(key), nullptr) << key;
      param(key)->SetValue(value);
    }
    solver->Resolve();
    auto* kinematics = dynamic_cast<rKinematics*>(solver);
    ASSERT_NE(kinematics, nullptr);
    auto o = ObjectOf(*kinematics);
    for (std::size_t i = 0; i < setup->joints.size(); ++i) o->GetJoints()[i] = setup->joints[i];
    ASSERT_TRUE(o->Forward());
    ASSERT_TRUE(o->Inverse());

    if (c.key[0] == 'J' && c.key[1] >= '1' && c.key[1] <= '9') {
      o->GetJoints()[c.key[1] - '1'] = c.value;
    } else {
      ASSERT_NE(param(c.key), nullptr);
      param(c.key)->SetValue(c.value);
    }
    const std::vector<double> joints(o->GetJoints(), o->GetJoints() + o->GetJointCount());
    const rMatrix target = o->GetTarget();

    bool answer = true;
    try {
      switch (c.op) {
        case Forward: answer = o->Forward(); break;
        case Inverse: answer = o->Inverse(); break;
        case Nearest: answer = o->NearestConfig(); break;
        case Secondary: answer = o->UpdateSecondaryJoints(); break;
        case Finalize: solver->Finalize(); break;
      }
      EXPECT_EQ(c.message, nullptr) << "no message";
      EXPECT_FALSE(answer);
    } catch (const rMessage& m) {
      ASSERT_NE(c.message, nullptr) << m.GetText().c_str();
      EXPECT_STREQ(m.GetText().c_str(), c.message);
    }
    EXPECT_EQ(std::vector<double>(o->GetJoints(), o->GetJoints() + o->GetJointCount()), joints);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(o->GetTarget().Data()[i], target.Data()[i]) << i;
  }
}
