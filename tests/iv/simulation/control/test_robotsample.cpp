// The six-axis robot of the samples: loaded from its component file, it
// moves its tool to Cartesian targets in joint and in linear mode.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../layoutfixture.h"
#include "../mechanism/kinsupport.h"
#include "../nodefixture.h"
#include "scene/rtransforms.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/mechanism/rkinarticulated.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/mechanism/rmotioninterpolator.h"
#include "simulation/resource/rsimresource.h"
#include "testsupport.h"

namespace {

struct Robot6 : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(desk.Load("file://" + zstest::SamplePath("robot6.rsc"))) << desk.lastError;
    robot = dynamic_cast<rSimResource*>(desk.World()->GetFirstChild());
    ASSERT_NE(robot, nullptr);
    ctrl = dynamic_cast<rSimRobotController*>(robot->FindFunctionality("Controller"));
    ASSERT_NE(ctrl, nullptr);
    robot->EvaluateNodeTree(true);
    robot->FinalizeFunctions();
    ctrl->Open(nullptr);
  }
  // The tool centre point in the world, as the scene places it.
  rMatrix Tcp() {
    desk.sim.Update();
    rMatrix m;
    ctrl->Tools().GetToolAt(0)->GetPosInWorld(m);
    return m;
  }

  layoutfx::Desk desk;
  rSimResource* robot = nullptr;
  rSimRobotController* ctrl = nullptr;
};

double Gap(const rVector& a, const rVector& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

}  // namespace

TEST_F(Robot6, LoadsWithItsSolverFramesAndAgreeingKinematics) {
  EXPECT_TRUE(ctrl->HasExternalKinematics());
  EXPECT_NE(dynamic_cast<rKinArticulated*>(ctrl->GetContainer().GetKinematics()), nullptr);
  EXPECT_EQ(ctrl->JointCount(), 6);
  EXPECT_EQ(ctrl->GetToolIndexByName("Tool"), 0);
  EXPECT_EQ(ctrl->GetBaseIndexByName("Base"), 0);
  // The solver's forward pose is what the scene shows at the flange, for
  // a pose away from every singularity.
  const double joints[] = {20, -30, 25, 40, 35, -60};
  for (int i = 0; i < 6; ++i) ctrl->GetJoint(i)->SetJointValue(joints[i]);
  rKinChain* point = ctrl->GetTargetChain();
  ASSERT_NE(point, nullptr);
  point->ReadFromController();
  ASSERT_TRUE(point->Forward());
  const auto e = kintest::Distance(point->GetTarget(), Tcp());
  EXPECT_LT(e.position, 1e-6);
  EXPECT_LT(e.rotation, 1e-9);
}

TEST_F(Robot6, MovesInJointAndLinearMode) {
  const rMatrix home = Tcp();
  rMatrix goal = home;
  goal.SetPosition(home(0, 3) - 120, home(1, 3) + 150, home(2, 3) - 80);

  ctrl->SetMotionMode(rSimController::JointMotion);
  double time = ctrl->MoveTo(goal);
  ASSERT_GT(time, 0.0);
  ctrl->Update(time);
  EXPECT_LT(Gap(Tcp().GetPosition(), goal.GetPosition()), 1e-6);

  // Back in a straight line. Tolerance: 1e-6 length units off the line
  // (the solver's round trip is far below it).
  ctrl->SetMotionMode(rSimController::LinearMotion);
  const rVector a = Tcp().GetPosition(), b = home.GetPosition();
  time = ctrl->MoveTo(home);
  ASSERT_GT(time, 0.0);
  const double length = Gap(a, b);
  for (int i = 1; i <= 25; ++i) {
    ctrl->Update(time * i / 25.0);
    const rVector p = Tcp().GetPosition();
    const double along = ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y) + (p.z - a.z) * (b.z - a.z)) / length;
    const rVector foot(a.x + (b.x - a.x) * along / length, a.y + (b.y - a.y) * along / length,
                       a.z + (b.z - a.z) * along / length);
    EXPECT_LT(Gap(p, foot), 1e-6) << i;
  }
  EXPECT_LT(kintest::Distance(Tcp(), home).position, 1e-6);

  // Closing the run restores the joints it started with.
  ctrl->Close(nullptr);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(ctrl->GetJoint(i)->GetJointValue(), 0.0, 1e-12) << i;
}

// Nothing moves towards a target out of reach: the move throws to its
// caller.
TEST_F(Robot6, AnUnreachableTargetThrowsAndNothingMoves) {
  const rMatrix home = Tcp();
  rMatrix far = home;
  far.SetPosition(5000, 0, 0);
  EXPECT_THROW(ctrl->MoveTo(far), rMotionInterpolator::UnreachableException);
  EXPECT_LT(kintest::Distance(Tcp(), home).position, 1e-9);
}

// Written to a component file and loaded again, the robot keeps its joints,
// solver and frames, and a joint move played in small runs takes every joint
// steadily to its target.
TEST_F(Robot6, WrittenAndLoadedAgainItMovesInSmallRuns) {
  const double joints[] = {20, -30, 25, 40, 35, -60};
  for (int i = 0; i < 6; ++i) ctrl->GetJoint(i)->InitialValue = joints[i];
  zstest::TempDir dir;
  const std::string path = dir / "robot6b.rsc";
  zstest::WriteFile(path, "#!COMPONENT\n" + nodefx::WriteTree(robot));
  layoutfx::Desk desk2;
  ASSERT_TRUE(desk2.Load("file://" + path)) << desk2.lastError;
  auto* robot2 = dynamic_cast<rSimResource*>(desk2.World()->GetFirstChild());
  ASSERT_NE(robot2, nullptr);
  auto* ctrl2 = dynamic_cast<rSimRobotController*>(robot2->FindFunctionality("Controller"));
  ASSERT_NE(ctrl2, nullptr);
  robot2->EvaluateNodeTree(true);
  robot2->FinalizeFunctions();
  ctrl2->Open(nullptr);
  ASSERT_EQ(ctrl2->JointCount(), 6);
  for (int i = 0; i < 6; ++i) {
    auto* a = ctrl->GetJoint(i);
    auto* b = ctrl2->GetJoint(i);
    EXPECT_EQ(a->Name, b->Name);
    EXPECT_EQ(a->MaxSpeed, b->MaxSpeed);
    EXPECT_EQ(a->MaxAcceleration, b->MaxAcceleration);
    EXPECT_EQ(a->GetMinValue(), b->GetMinValue());
    EXPECT_EQ(a->GetMaxValue(), b->GetMaxValue());
    EXPECT_NEAR(b->GetJointValue(), joints[i], 1e-12) << i;
  }
  auto* k1 = dynamic_cast<rKinArticulated*>(ctrl->GetContainer().GetKinematics());
  auto* k2 = dynamic_cast<rKinArticulated*>(ctrl2->GetContainer().GetKinematics());
  ASSERT_NE(k2, nullptr);
  EXPECT_EQ(k1->LinkLength2.GetValue(), k2->LinkLength2.GetValue());
  EXPECT_EQ(ctrl2->GetBaseIndexByName("Base"), 0);
  EXPECT_EQ(ctrl2->GetToolIndexByName("Tool"), 0);
  // A joint move in 50 small runs: each joint moves monotonically and ends at its target.
  ctrl2->SetMotionMode(rSimController::SynchronizedMotion);
  const double target[] = {-10, 10, 40, -20, 60, 30};
  for (int i = 0; i < 6; ++i) ctrl2->SetJointTarget(i, target[i]);
  const double time = ctrl2->Move();
  // J6 travels 90 degrees at 100 degrees/s with ramps of 500: 0.2 + 0.7 + 0.2 s.
  EXPECT_NEAR(time, 1.1, 1e-12);
  double last[6];
  for (int i = 0; i < 6; ++i) last[i] = ctrl2->GetJoint(i)->GetJointValue();
  for (int s = 1; s <= 50; ++s) {
    ctrl2->Update(time * s / 50.0);
    for (int i = 0; i < 6; ++i) {
      const double v = ctrl2->GetJoint(i)->GetJointValue();
      const double dir = target[i] > joints[i] ? 1 : -1;
      EXPECT_GE(dir * (v - last[i]), -1e-9) << "joint " << i << " step " << s;
      last[i] = v;
    }
  }
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(ctrl2->GetJoint(i)->GetJointValue(), target[i], 1e-9) << i;
  // The reached pose solved again from its own target gives the joints back.
  rKinChain* point = ctrl2->GetTargetChain();
  point->ReadFromController();
  ASSERT_TRUE(point->Forward());
  ASSERT_TRUE(point->NearestConfig());
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(point->GetValue(i), target[i], 1e-7) << i;
}
