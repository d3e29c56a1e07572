// The TCP jog commands, driven headless on the cartesian robot of the chain
// tests (x, y, z of its flange are its joints J1 to J3; targets farther
// than 5 from its root are out of reach; its tool "Tcp" sits 0.1 above the
// flange, its base "World" on the world). The utilities are moved through
// their typed input while a jog command runs them nested.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../dragfixture.h"
#include "../mechanism/kinchainfixture.h"
#include "rt/rtcmdevent.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "service/rselectioncontroller.h"
#include "simulation/commands/rlimittestcommand.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rtcprotatecommand.h"
#include "simulation/commands/rtcptranslatecommand.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/kinetraapplicationdata.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/resource/rsimresource.h"

namespace {

struct TcpJogDesk : dragfx::Utilities {
  TcpJogDesk() {
    ctrl = static_cast<rSimRobotController*>(cell.robotCtrl);
    point.reset(ctrl->CreatePoint());
    chain = dynamic_cast<rKinChain*>(point.get());
    rSelectionPool* pool = manager.GetSelectionPool();
    pool->Register(&app);
    pool->Register(&components);
    Install(manager);
    manager.RegisterCommand("simLimitTest", &limit);
    manager.RegisterCommand("wexTcpTranslate", &jogTranslate);
    manager.RegisterCommand("wexTcpRotate", &jogRotate);
    jogTranslate.SetChain(chain);
    jogRotate.SetChain(chain);
  }
  ~TcpJogDesk() {
    manager.Abort();
    jogTranslate.SetChain(nullptr);
    jogRotate.SetChain(nullptr);
    manager.GetSelectionPool()->UnRegister(&components);
    manager.GetSelectionPool()->UnRegister(&app);
  }
  // The robot's joints J1 to J3: where its flange is.
  rVector Joints() const {
    return rVector(ctrl->GetJoint(0)->GetJointValue(), ctrl->GetJoint(1)->GetJointValue(),
                   ctrl->GetJoint(2)->GetJointValue());
  }
  void SetJoints(double x, double y, double z) {
    cell.Set("J1", x);
    cell.Set("J2", y);
    cell.Set("J3", z);
    cell.sim.Update();
  }
  void LimitJ2(const char* max) {
    ctrl->GetJoint(1)->MaxValueExpression = max;
    ctrl->GetJoint(1)->RecalculateLimits();
  }

  chainfx::Cell cell{new rSimRobotController};
  rSimRobotController* ctrl = nullptr;
  std::unique_ptr<rJointSet> point;
  rKinChain* chain = nullptr;
  rCommandManager manager;
  KinetraApplicationData app;
  rSimResourceSelection components;
  rLimitTestCommand limit;
  rTcpTranslateCommand jogTranslate;
  rTcpRotateCommand jogRotate;
};

bool TcpNearlyAt(const rVector& a, const rVector& b) {
  return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9 && std::fabs(a.z - b.z) < 1e-9;
}

}  // namespace

TEST(TcpJog, TheJogPointEnablesTheCommands) {
  TcpJogDesk d;
  ASSERT_NE(d.chain, nullptr);
  ASSERT_NE(d.chain->GetBase(), nullptr);
  EXPECT_TRUE(d.jogTranslate.IsEnabled());
  EXPECT_TRUE(d.jogRotate.IsEnabled());
  d.jogTranslate.SetChain(nullptr);
  d.jogRotate.SetChain(nullptr);
  EXPECT_FALSE(d.jogTranslate.IsEnabled());
  EXPECT_FALSE(d.jogRotate.IsEnabled());
  d.chain->SetBase(nullptr);
  d.jogTranslate.SetChain(d.chain);
  EXPECT_FALSE(d.jogTranslate.IsEnabled());
}

// Refused starts warn and run no utility.
TEST(TcpJog, WarnsWithoutARobotOrFrames) {
  struct Row {
    const char* command;
    const char* setup;  // "no chain", "no tool", "no base"
    const char* warning;
  };
  const Row rows[] = {
      {"wexTcpTranslate", "no chain", "Only Robots can be Jogged"},
      {"wexTcpRotate", "no chain", "Only Robots can be Jogged"},
      {"wexTcpTranslate", "no tool", "Tool and/or Base not specified."},
      {"wexTcpRotate", "no base", "Tool and/or Base not specified."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.command) + ", " + r.setup);
    TcpJogDesk d;
    const std::string setup = r.setup;
    if (setup == "no chain") {
      d.jogTranslate.SetChain(nullptr);
      d.jogRotate.SetChain(nullptr);
    }
    if (setup == "no tool") d.chain->SetTool(nullptr);
    if (setup == "no base") d.chain->SetBase(nullptr);
    d.manager.Execute(r.command);
    EXPECT_FALSE(d.translate.IsActive());
    EXPECT_FALSE(d.rotate.IsActive());
    ASSERT_EQ(d.warnings.size(), 1u);
    EXPECT_EQ(d.warnings[0], r.warning);
  }
}

// A run of steps; a refused step leaves the robot, the jog point and the
// handle at the last accepted place, and the next step goes on from there.
TEST(TcpJog, TranslationFollowsReachableStepsOnly) {
  struct Step {
    rVector tcp;    // where the handle is dragged (world)
    bool accepted;  // the robot follows
  };
  const Step steps[] = {
      {rVector(1.0, 2.0, 0.1), true},   {rVector(10.0, 0.0, 0.1), false},  // out of reach
      {rVector(0.0, 3.0, 1.1), true},   {rVector(0.0, 3.0, 4.9), false},   // out of reach
      {rVector(-2.0, -1.0, 0.6), true},
  };
  TcpJogDesk d;
  ASSERT_TRUE(d.manager.Execute("wexTcpTranslate"));
  ASSERT_TRUE(d.translate.IsActive());
  // The handle starts at the robot's TCP; relative positions are in the base.
  EXPECT_TRUE(TcpNearlyAt(d.app.GetObjectMatrix().GetP(), rVector(0.0, 0.0, 0.1)));
  rVector last(0.0, 0.0, 0.1);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.tcp.x);
    d.translate.UpdateWorldPosition(s.tcp);
    if (s.accepted) last = s.tcp;
    EXPECT_TRUE(TcpNearlyAt(d.Joints(), rVector(last.x, last.y, last.z - 0.1)));
    EXPECT_TRUE(TcpNearlyAt(d.app.GetObjectMatrix().GetP(), last));
    EXPECT_TRUE(TcpNearlyAt(d.chain->GetTarget().GetP(), last));
    EXPECT_TRUE(TcpNearlyAt(rVector(d.chain->GetValue(0), d.chain->GetValue(1), d.chain->GetValue(2)),
                         rVector(last.x, last.y, last.z - 0.1)));
  }
  d.manager.Abort();
  // The next run starts from where the robot stands now.
  d.SetJoints(0.5, 0.5, 0.5);
  ASSERT_TRUE(d.manager.Execute("wexTcpTranslate"));
  EXPECT_TRUE(TcpNearlyAt(d.app.GetObjectMatrix().GetP(), rVector(0.5, 0.5, 0.6)));
}

// With the limit test on (as the program starts) a step outside the joint
// limits is refused; switched off by "simLimitTest" it is taken. A robot
// that stands outside its limits when the drag starts stays there and the
// refused step ends.
TEST(TcpJog, TheLimitTestDecidesStepsOutsideTheJointLimits) {
  struct Row {
    const char* what;
    bool testOn;
    double startY;
    bool accepted;
  };
  const Row rows[] = {
      {"test on", true, 0.0, false},
      {"test off", false, 0.0, true},
      {"test on, starting outside", true, 2.5, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TcpJogDesk d;
    d.SetJoints(0.0, r.startY, 0.0);
    d.LimitJ2("1.5");
    if (!r.testOn) d.manager.Execute("simLimitTest");
    ASSERT_EQ(d.app.GetLimitTest(), r.testOn);
    ASSERT_TRUE(d.manager.Execute("wexTcpTranslate"));
    d.translate.UpdateWorldPosition(rVector(0.5, 2.0, 0.1));
    const rVector expected = r.accepted ? rVector(0.5, 2.0, 0.0) : rVector(0.0, r.startY, 0.0);
    EXPECT_TRUE(TcpNearlyAt(d.Joints(), expected)) << d.Joints().x << " " << d.Joints().y;
    EXPECT_TRUE(TcpNearlyAt(d.app.GetObjectMatrix().GetP(), rVector(expected.x, expected.y, 0.1)));
    // The jog point keeps the joints the robot has, not the refused ones.
    EXPECT_TRUE(TcpNearlyAt(rVector(d.chain->GetValue(0), d.chain->GetValue(1), d.chain->GetValue(2)), expected));
  }
}

// A turn about the TCP moves the flange under it: one the robot can reach,
// one beyond its reach. The robot, the jog point and the handle keep the
// last reachable pose.
TEST(TcpJog, RotationFollowsReachableTurnsOnly) {
  TcpJogDesk d;
  d.SetJoints(4.92, 0.0, 0.0);
  ASSERT_TRUE(d.manager.Execute("wexTcpRotate"));
  ASSERT_TRUE(d.rotate.IsActive());
  const rVector tcp(4.92, 0.0, 0.1);
  EXPECT_TRUE(TcpNearlyAt(d.app.GetObjectMatrix().GetP(), tcp));
  rMatrix toward;  // the tool's z along +x: the flange moves back toward the root
  toward.SetWPR(0.0, 90.0, 0.0);
  d.rotate.UpdateAbsoluteRotation(toward);
  EXPECT_TRUE(TcpNearlyAt(d.Joints(), rVector(4.82, 0.0, 0.1)));
  rMatrix away;  // the tool's z along -x: the flange would stand 5.02 out
  away.SetWPR(0.0, -90.0, 0.0);
  d.rotate.UpdateAbsoluteRotation(away);
  EXPECT_TRUE(TcpNearlyAt(d.Joints(), rVector(4.82, 0.0, 0.1)));
  toward.SetPosition(tcp);
  EXPECT_TRUE(d.app.GetObjectMatrix().Equals(toward, 1e-9, 1e-9));
  EXPECT_TRUE(d.chain->GetTarget().Equals(toward, 1e-9, 1e-9));
}

// A typed target the robot cannot reach is said: a warning naming the
// robot and the refused event with its text; a typed target taken after it
// signals the event with an empty text, and says nothing.
TEST(TcpJog, ATypedTargetOutOfReachIsSaid) {
  TcpJogDesk d;
  struct Listener {
    void OnRefused(const rString& text) { heard.push_back(text.Str()); }
    std::vector<std::string> heard;
  } listener;
  rEventClient client;
  Connect(d.jogTranslate.GetRefusedEvent(), &listener, &Listener::OnRefused, &client);
  ASSERT_TRUE(d.manager.Execute("wexTcpTranslate"));
  const std::string robot =
      d.ctrl->GetResource() && d.ctrl->GetResource()->GetName() ? d.ctrl->GetResource()->GetName() : "";
  const std::string said = robot + " cannot reach that target: the robot stays where it was";
  d.translate.UpdateWorldPosition(rVector(10.0, 0.0, 0.1));
  ASSERT_EQ(d.warnings.size(), 1u);
  EXPECT_EQ(d.warnings[0], said);
  EXPECT_EQ(listener.heard, std::vector<std::string>{said});
  d.translate.UpdateWorldPosition(rVector(1.0, 2.0, 0.1));
  EXPECT_EQ(d.warnings.size(), 1u);
  EXPECT_EQ(listener.heard, (std::vector<std::string>{said, ""}));
  d.manager.Abort();
}

// Bit 4 alone: the translate command solves and takes the step, the rotate
// command only constrains the configuration.
TEST(TcpJog, BitFourAloneMovesOnlyTheTranslatedTcp) {
  for (bool rotation : {false, true}) {
    SCOPED_TRACE(rotation ? "rotate" : "translate");
    TcpJogDesk d;
    ASSERT_TRUE(d.manager.Execute(rotation ? "wexTcpRotate" : "wexTcpTranslate"));
    rMatrix moved = d.app.GetObjectMatrix();
    moved.SetPosition(1.0, 1.0, 1.1);
    moved.RotateRelZ(30.0);
    d.app.SetObjectMatrix(moved);
    rCommand& utility = rotation ? static_cast<rCommand&>(d.rotate) : d.translate;
    utility.SendNotification(static_cast<rCommand::NotificationType>(4));
    EXPECT_TRUE(TcpNearlyAt(d.Joints(), rotation ? rVector(0.0, 0.0, 0.0) : rVector(1.0, 1.0, 1.0)));
  }
}

// The utilities' free-form dragging, the orient-snap direction and the
// selection controller's stack are as before once a jog ends.
TEST(TcpJog, PutsBackWhatItChangesForTheRun) {
  for (const char* command : {"wexTcpTranslate", "wexTcpRotate"}) {
    SCOPED_TRACE(command);
    TcpJogDesk d;
    d.translate.SetFreeFormDragging(true);
    d.rotate.SetFreeFormDragging(true);
    d.orient.SetNormalAxisDirection(rOrientSnapCommand::ComponentZ);
    const int depth = d.manager.GetSelectionController()->GetStackDepth();
    ASSERT_TRUE(d.manager.Execute(command));
    const bool rotation = std::string(command) == "wexTcpRotate";
    rDragUtilityCommand& utility = rotation ? static_cast<rDragUtilityCommand&>(d.rotate) : d.translate;
    ASSERT_TRUE(utility.IsActive());
    EXPECT_FALSE(utility.GetFreeFormDragging());
    EXPECT_EQ(d.manager.GetSelectionController()->GetStackDepth(), depth + 1);
    if (rotation) {
      EXPECT_EQ(d.orient.GetNormalAxisDirection(), rOrientSnapCommand::RobotZ);
    }
    d.manager.Abort();
    EXPECT_TRUE(utility.GetFreeFormDragging());
    EXPECT_EQ(d.orient.GetNormalAxisDirection(), rOrientSnapCommand::ComponentZ);
    EXPECT_EQ(d.manager.GetSelectionController()->GetStackDepth(), depth);
  }
}

// The jog point loses its base frame while the drag runs: the step moves
// nothing, the drag ends and the command goes back to its checks, which warn.
TEST(TcpJog, LosingTheBaseFrameEndsTheDrag) {
  for (const char* command : {"wexTcpTranslate", "wexTcpRotate"}) {
    SCOPED_TRACE(command);
    TcpJogDesk d;
    ASSERT_TRUE(d.manager.Execute(command));
    const bool rotation = std::string(command) == "wexTcpRotate";
    d.chain->SetBase(nullptr);
    if (rotation) {
      rMatrix turn;
      turn.SetWPR(0.0, 90.0, 0.0);
      d.rotate.UpdateAbsoluteRotation(turn);
    } else {
      d.translate.UpdateWorldPosition(rVector(1.0, 1.0, 1.0));
    }
    EXPECT_TRUE(TcpNearlyAt(d.Joints(), rVector(0.0, 0.0, 0.0)));
    EXPECT_FALSE(d.translate.IsActive());
    EXPECT_FALSE(d.rotate.IsActive());
    EXPECT_EQ(d.warnings, std::vector<std::string>{"Tool and/or Base not specified."});
  }
}
