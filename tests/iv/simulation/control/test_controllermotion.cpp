// Moves of the joint controller: a move sampled through Update at fixed steps
// against a plain model of the planned profile, start times from the engine,
// time scaling to a requested time, updates that must do nothing, moves that
// interrupt moves, speed and motion mode reaching the interpolator, a target
// that names no interpolator, the limit modes with highlighting, and the
// initial values around runs.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "jointfixture.h"
#include "scene/rdsgnode.h"
#include "simulation/control/rjoginfo.h"
#include "simulation/engine/rsimbaseevent.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/kinetrainit.h"
#include "simulation/mechanism/rjointset.h"
#include "simulation/mechanism/rmotioninterpolator.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimworld.h"

using jointfx::Cell;

namespace {

// Distance covered after t by a move of dist with speed 100 and
// accelerations 500 (the joint defaults): trapezoid, or triangle when short.
double Model(double dist, double t) {
  const double a = 500.0;
  double v = 100.0, ta = v / a;
  if (v * ta > dist) {
    ta = std::sqrt(dist / a);
    v = ta * a;
  }
  const double tc = (dist - v * ta) / v;
  if (t <= 0) return 0;
  if (t < ta) return 0.5 * a * t * t;
  if (t < ta + tc) return 0.5 * a * ta * ta + v * (t - ta);
  if (t < 2 * ta + tc) {
    const double r = 2 * ta + tc - t;
    return dist - 0.5 * a * r * r;
  }
  return dist;
}

struct MotionCell : Cell {
  explicit MotionCell(const std::vector<jointfx::JointDesc>& joints = {{"J1", "", ""}, {"J2", "", ""}})
      : Cell(joints) {
    KinetraInit();
  }
};

// An engine of its own whose clock stands at a given time.
struct Clock {
  explicit Clock(double t) {
    stop.SetTime(t);
    engine.AddEvent(&stop);
    engine.Simulate();
  }
  struct Stop : rSimBaseEvent {
    bool Process() override { return true; }
  } stop;
  rSimEngine engine;
};

// A link under the component with a jog description on the joint's value.
rSimLink* JogNode(Cell& c, int joint) {
  auto* link = new rSimLink;
  c.component->AddLastChild(link);
  auto* jog = new rJogInfo;
  link->AddFunctionality(jog);
  jog->GetVariable().Set(&c.controller->GetJoint(joint)->GetJointVar());
  return link;
}

}  // namespace

TEST(ControllerMotionTest, AMoveSampledAtFixedStepsFollowsThePlan) {
  for (double dist : {90.0, 10.0, -45.0}) {
    MotionCell c;
    c.controller->SetJointValue(0, 5.0);
    const double time = c.controller->MoveJoint(0, 5.0 + dist);
    EXPECT_NEAR(time, std::fabs(dist) >= 20 ? 0.4 + (std::fabs(dist) - 20) / 100 : 2 * std::sqrt(std::fabs(dist) / 500),
                1e-9);
    EXPECT_FALSE(c.controller->IsFinished());
    const double sign = dist > 0 ? 1.0 : -1.0;
    for (int step = 1; step * 0.02 < time + 0.1; ++step) {
      const double t = step * 0.02;
      c.controller->Update(t);
      EXPECT_NEAR(c.Value(0), 5.0 + sign * Model(std::fabs(dist), t), 1e-9) << dist << " t=" << t;
      EXPECT_EQ(c.Value(1), 0.0);
    }
    EXPECT_TRUE(c.controller->IsFinished());
    EXPECT_EQ(c.Value(0), 5.0 + dist);
  }
}

// A speed, acceleration or deceleration stored as 0 is no limit: a joint
// move with any of them at 0 takes no longer than with the defaults, passes
// only values between its ends and finishes at its target.
TEST(ControllerMotionTest, AJointMoveWithAZeroLimitEndsAtItsTarget) {
  struct Case {
    const char* what;
    double speed, acc, dec;
  };
  const Case cases[] = {
      {"MaxSpeed 0", 0, 500, 500},
      {"MaxAcceleration 0", 100, 0, 500},
      {"MaxDeceleration 0", 100, 500, 0},
  };
  for (const Case& limits : cases) {
    SCOPED_TRACE(limits.what);
    MotionCell c;
    rSimJointInfo* joint = c.controller->GetJoint(0);
    joint->MaxSpeed = limits.speed;
    joint->MaxAcceleration = limits.acc;
    joint->MaxDeceleration = limits.dec;
    const double time = c.controller->MoveJoint(0, 90.0);
    ASSERT_TRUE(std::isfinite(time));
    EXPECT_GT(time, 0.0);
    ASSERT_LE(time, 1.1 + 1e-9) << "slower than with every limit set";
    double last = 0.0;
    for (int step = 1; step * 0.01 < time; ++step) {
      c.controller->Update(step * 0.01);
      const double v = c.Value(0);
      ASSERT_TRUE(std::isfinite(v)) << "t=" << step * 0.01;
      EXPECT_GE(v, last - 1e-9) << "t=" << step * 0.01;
      EXPECT_LE(v, 90.0 + 1e-9) << "t=" << step * 0.01;
      last = v;
    }
    c.controller->Update(time + 0.01);
    EXPECT_TRUE(c.controller->IsFinished());
    EXPECT_EQ(c.Value(0), 90.0);
  }
}

TEST(ControllerMotionTest, AMoveStartsAtTheEnginesTime) {
  MotionCell c;
  Clock clock(5.0);
  c.controller->Open(&clock.engine);
  EXPECT_NEAR(c.controller->MoveJoint(0, 90.0), 1.1, 1e-12);
  EXPECT_EQ(c.controller->GetStartTime(), 5.0);
  EXPECT_NEAR(c.controller->GetEndTime(), 6.1, 1e-12);
  c.controller->Update(5.55);
  EXPECT_NEAR(c.Value(0), Model(90.0, 0.55), 1e-9);
  c.controller->Update(6.2);
  EXPECT_EQ(c.Value(0), 90.0);
  EXPECT_TRUE(c.controller->IsFinished());
}

TEST(ControllerMotionTest, MotionTimeScalesTheMoveToTheRequestedTime) {
  MotionCell c;
  c.controller->SetJointTarget(0, 90.0);
  c.controller->SetMotionTime(0.5);
  EXPECT_EQ(c.controller->GetMotionTime(), 0.5);
  EXPECT_NEAR(c.controller->GetTimeScale(), 2.2, 1e-12);
  EXPECT_EQ(c.controller->Move(), 0.5);
  c.controller->Update(0.25);
  EXPECT_NEAR(c.Value(0), Model(90.0, 0.55), 1e-9);
  c.controller->Update(0.5);
  EXPECT_EQ(c.Value(0), 90.0);

  // A longer time stretches the motion itself.
  c.controller->SetJointTarget(0, 0.0);
  c.controller->SetMotionTime(3.0);
  EXPECT_EQ(c.controller->GetMotionTime(), 3.0);
  EXPECT_EQ(c.controller->GetTimeScale(), 1.0);
  c.controller->Move();
  c.controller->Update(1.5);
  EXPECT_NEAR(c.Value(0), 45.0, 1e-9);
  c.controller->Update(2.9);
  EXPECT_GT(c.Value(0), 0.0);
  c.controller->Update(3.0);
  EXPECT_EQ(c.Value(0), 0.0);

  // Zero asks for the natural duration.
  c.controller->SetJointTarget(0, 90.0);
  c.controller->SetMotionTime(0.0);
  EXPECT_NEAR(c.controller->GetMotionTime(), 1.1, 1e-12);
  EXPECT_NEAR(c.controller->CalcJointMotionTime(), 1.1, 1e-12);
  EXPECT_NEAR(c.controller->CalcMotionTime(), 1.1, 1e-12);
}

TEST(ControllerMotionTest, UpdatesThatDoNothing) {
  MotionCell c;
  c.sim.Run(100.0);  // opens the controller on the simulation's engine
  c.controller->MoveJoint(0, 90.0);
  for (double t : {0.0, -1.0}) {
    c.controller->Update(t);
    EXPECT_EQ(c.Value(0), 0.0);
  }
  c.sim.Halt();
  c.controller->Update(0.5);
  EXPECT_EQ(c.Value(0), 0.0);
  c.sim.Continue(100.0);
  c.controller->Update(0.5);
  EXPECT_NEAR(c.Value(0), Model(90.0, 0.5), 1e-9);
  EXPECT_FALSE(c.controller->IsFinished());
}

TEST(ControllerMotionTest, AMoveInProgressEndsWhereItWouldHaveEnded) {
  MotionCell c;
  c.controller->MoveJoint(0, 90.0);
  c.controller->Update(0.3);
  // The next move finishes the first: the joint jumps to 90 and goes back.
  const double back = c.controller->MoveJoint(0, 0.0);
  EXPECT_EQ(c.Value(0), 90.0);
  EXPECT_NEAR(back, 1.1, 1e-12);
  c.controller->Update(0.1);
  EXPECT_NEAR(c.Value(0), 90.0 - 2.5, 1e-9);

  c.controller->SetJointTarget(1, 30.0);
  c.controller->MoveImmediate();
  EXPECT_EQ(c.Value(1), 30.0);
  EXPECT_TRUE(c.controller->IsFinished());
}

// An interpolator that never finds a plan.
class NoPlan : public r2PtMotionInterpolator {
public:
  explicit NoPlan(rSimController*) {}
  bool InitializeAB(rJointSet*, rJointSet*, double) override { return false; }
  bool InterpolateAB(rJointSet*, double) override { return false; }
  double GetCycleTime() const override { return 0.0; }
  bool UsesKinematics() const override { return false; }
  static void CreateVars(rVariableSpace*) {}
};

// Finishing a move writes the current point to the joints, also when the
// move found no plan: the joints go to where the current point stands (the
// start of the move), not left where something else put them.
TEST(ControllerMotionTest, FinishingAnUnplannedMoveWritesTheCurrentPoint) {
  rMotionInterpolator::TCreator<NoPlan> noPlan("NoPlan");
  MotionCell c;
  ASSERT_TRUE(c.controller->EnsurePoint());
  c.controller->GetTargetPoint()->SetInterpolatorType(&noPlan);
  c.controller->SetJointTarget(0, 50.0);
  c.controller->Move();
  ASSERT_FALSE(c.controller->IsFinished());
  ASSERT_TRUE(c.controller->SetJointValue(0, 7.0));
  c.controller->SetJointTarget(0, 1.0);
  EXPECT_TRUE(c.controller->IsFinished());
  EXPECT_EQ(c.Value(0), 0.0);
}

TEST(ControllerMotionTest, TargetsOutsideTheListChangeNothing) {
  MotionCell c;
  EXPECT_GT(c.controller->CalcJointMotionTime(), -1.0);
  EXPECT_TRUE(c.controller->IsCalculated());
  c.controller->SetJointTarget(7, 1.0);
  c.controller->SetJointTarget(-1, 1.0);
  EXPECT_TRUE(c.controller->IsCalculated());
  EXPECT_EQ(c.controller->GetJointTarget(7), 0.0);
  EXPECT_FALSE(c.controller->SetJointValue(7, 1.0));
  c.controller->UpdateJointValue(-1, 1.0);
  c.controller->SetJointTarget(1, 4.0);
  EXPECT_FALSE(c.controller->IsCalculated());
  EXPECT_EQ(c.controller->GetJointTarget(1), 4.0);
}

TEST(ControllerMotionTest, SpeedAndModeReachTheJointInterpolator) {
  {
    MotionCell c;
    EXPECT_EQ(c.controller->GetSpeed(), 100.0);
    c.controller->SetSpeed(50.0);
    EXPECT_EQ(c.controller->GetSpeed(), 50.0);
    EXPECT_NEAR(c.controller->MoveJoint(0, 90.0), 1.9, 1e-12);
    // A mode change keeps the speed.
    c.controller->SetMotionMode(rSimController::JointMotion);
    EXPECT_EQ(c.controller->GetSpeed(), 50.0);
  }
  struct Case {
    rSimController::MotionModes mode;
    bool secondArrivesEarly;
  } cases[] = {{rSimController::JointMotion, true}, {rSimController::SynchronizedMotion, false}};
  for (const Case& k : cases) {
    MotionCell c;
    c.controller->SetMotionMode(k.mode);
    EXPECT_EQ(c.controller->GetMotionMode(), k.mode);
    c.controller->SetJointTarget(0, 90.0);
    c.controller->SetJointTarget(1, 20.0);
    EXPECT_NEAR(c.controller->Move(), 1.1, 1e-12);
    c.controller->Update(0.4);
    EXPECT_EQ(c.Value(1) == 20.0, k.secondArrivesEarly) << int(k.mode);
    c.controller->Update(1.2);
    EXPECT_EQ(c.Value(1), 20.0);
  }
}

TEST(ControllerMotionTest, WithoutAnInterpolatorMovesFailCleanly) {
  MotionCell c;
  ASSERT_TRUE(c.controller->EnsurePoint());
  c.controller->GetTargetPoint()->SetInterpolatorType(static_cast<rMotionInterpolator::Creator*>(nullptr));
  c.controller->SetJointTarget(0, 50.0);
  EXPECT_EQ(c.controller->Move(), -1.0);
  EXPECT_TRUE(c.controller->IsFinished());
  c.controller->Update(0.5);
  EXPECT_EQ(c.Value(0), 0.0);
  EXPECT_EQ(c.controller->CalcJointMotionTime(), -1.0);
  c.controller->SetMotionTime(1.0);
  EXPECT_EQ(c.controller->GetInterpolator(), nullptr);
  // Choosing a type again makes moves possible.
  c.controller->SetMotionMode(rSimController::SynchronizedMotion);
  EXPECT_NEAR(c.controller->Move(), 0.7, 1e-9);
}

TEST(ControllerMotionTest, LimitModesHighlightOrClamp) {
  MotionCell c({{"J1", "0", "90"}});
  rSimLink* node = JogNode(c, 0);
  rSimLink* other = JogNode(c, 0);
  c.controller->FindJointNodes();
  ASSERT_EQ(c.controller->GetJointNodes(0).size(), 2u);
  rMaterial* unreachable = c.controller->GetHighlightMaterial();
  ASSERT_NE(unreachable, nullptr);

  EXPECT_FALSE(c.controller->SetJointValue(0, 100.0));
  EXPECT_EQ(c.Value(0), 100.0);
  EXPECT_EQ(node->Visualization()->GetMaterial(), unreachable);
  EXPECT_EQ(node->Visualization()->GetInheritance(), 5);
  EXPECT_TRUE(c.controller->SetJointValue(0, 50.0));
  EXPECT_EQ(c.Value(0), 50.0);
  EXPECT_EQ(node->Visualization()->GetMaterial(), nullptr);
  EXPECT_EQ(node->Visualization()->GetInheritance(), 0);

  // A node that went away: the next paint looks the nodes up again.
  other->Detach();
  delete other;
  EXPECT_EQ(c.controller->HilightNodes(0), 1);
  c.controller->DeHilightNodes(0);

  c.controller->SetLimitMode(rSimController::LimitClamp);
  EXPECT_FALSE(c.controller->SetJointValue(0, 100.0));
  EXPECT_EQ(c.Value(0), 90.0);
  EXPECT_EQ(node->Visualization()->GetMaterial(), nullptr);

  c.controller->SetLimitMode(0);
  EXPECT_FALSE(c.controller->SetJointValue(0, -5.0));
  EXPECT_EQ(c.Value(0), -5.0);
  EXPECT_EQ(node->Visualization()->GetMaterial(), nullptr);
  EXPECT_FALSE(c.controller->TestLimits());
  c.controller->SetJointValue(0, 90.0);
  EXPECT_TRUE(c.controller->TestLimits());
}

TEST(ControllerMotionTest, InitialValuesAroundRuns) {
  MotionCell c({{"J1", "", "", 10.0}, {"J2", "", "", -3.0}});
  c.controller->SetJointValue(0, 50.0);
  c.controller->Open(c.sim.GetEngine());
  EXPECT_EQ(c.Value(0), 10.0);
  c.controller->SetJointValue(0, 30.0);
  c.controller->SetInitialState();
  EXPECT_EQ(c.controller->GetJoint(0)->InitialValue, 30.0);
  EXPECT_EQ(c.controller->GetJoint(0)->LoadedInitialValue, 10.0);
  c.controller->SetJointValue(0, 70.0);
  c.controller->Close(c.sim.GetEngine());
  EXPECT_EQ(c.Value(0), 30.0);
  EXPECT_EQ(c.Value(1), -3.0);
  // The points follow the restored joints; the target keeps its values.
  c.controller->SetJointTarget(1, 8.0);
  c.controller->SetJointValue(0, 1.0);
  c.controller->RestoreInitialState();
  EXPECT_EQ(c.controller->GetCurrentPoint()->GetValue(0), 30.0);
  EXPECT_EQ(c.controller->GetJointTarget(1), 8.0);
  // While driven from outside the joints are left alone.
  c.controller->SetDrivenFromOutside(true);
  c.controller->SetJointValue(0, 1.0);
  c.controller->RestoreInitialState();
  EXPECT_EQ(c.Value(0), 1.0);
}

TEST(ControllerMotionTest, ThePointEventFollowsThePoints) {
  MotionCell c;
  struct Listener {
    int On(rSimController*, bool valid) {
      seen.push_back(valid);
      return 0;
    }
    std::vector<bool> seen;
    rEventClient client;
  } l;
  Connect(c.controller->GetPointEvent(), &l, &Listener::On, &l.client);
  ASSERT_TRUE(c.controller->EnsurePoint());
  EXPECT_EQ(c.controller->GetTargetPoint()->GetInterpolatorType()->GetName(), "Joint");
  c.controller->ClearPoint();
  EXPECT_EQ(c.controller->GetStartPoint(), nullptr);
  c.controller->SetPointValid();
  EXPECT_EQ(l.seen, (std::vector<bool>{false, true}));
}

TEST(ControllerMotionTest, ARunningSimulationCarriesTheMoveToItsEnd) {
  MotionCell c({{"J1", "", "", 15.0}});
  // Loaded trees are finalized; only finalized nodes take part in updates.
  c.sim.GetWorld()->SetFinalized(true);
  c.component->SetFinalized(true);
  c.sim.Run(2.0);
  EXPECT_EQ(c.Value(0), 15.0);
  EXPECT_NEAR(c.controller->MoveJoint(0, 105.0), 1.1, 1e-12);
  // The host loop: the end of the run updates the component tree.
  for (int i = 0; i < 1000 && c.sim.Simulate(); ++i) {
  }
  EXPECT_EQ(c.Value(0), 105.0);
  EXPECT_TRUE(c.controller->IsFinished());
  // A reset restores the initial value.
  c.sim.Reset();
  EXPECT_EQ(c.Value(0), 15.0);
}
