// A robot program with bad times or targets: a looping delay too short to
// move the clock is raised to the shortest wait, a delay that is not a finite
// number stops the program and halts the run with an error naming the
// statement, and a motion to a target that is not a finite number never
// throws out of the run or the reset.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "execfixture.h"
#include "foundation/rxmltree.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/mechanism/rjointset.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexsignalstatements.h"

namespace {

bool Has(const std::vector<std::string>& messages, const std::string& a, const std::string& b) {
  for (const std::string& m : messages)
    if (m.find(a) != std::string::npos && m.find(b) != std::string::npos) return true;
  return false;
}

// Runs to end with at most `calls` host calls; answers whether the run
// stopped (ended or halted) within them.
bool RunBounded(execfx::Cell& cell, double end, int calls) {
  cell.desk.sim.Run(end);
  bool again = true;
  for (int i = 0; i < calls && again; ++i) again = cell.desk.sim.Simulate();
  return !again;
}

}  // namespace

TEST(WexFaultsTest, LoopingDelaysAlwaysMoveTheClockOrStopTheProgram) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double delay;
    bool halts;          // the run halts with an error instead of ending
    const char* message; // a part of the message ("" for none expected)
  };
  const Case cases[] = {
      {"1e-300", 1e-300, false, "W: "},
      {"nan", nan, true, "E: "},
      {"inf", std::numeric_limits<double>::infinity(), true, "E: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    execfx::Cell cell;
    ASSERT_NE(cell.exec, nullptr);
    cell.exec->GetLoopingVariable()->SetValue(true);
    cell.main->AddStatement(new rWexDelayStatement(cell.main, c.delay));
    cell.Start();
    bool stopped = false;
    EXPECT_NO_THROW(stopped = RunBounded(cell, 0.002, 300));
    EXPECT_TRUE(stopped) << "the clock stood still";
    if (c.halts) {
      EXPECT_EQ(cell.desk.sim.GetStopState(), Kinetra::StopHalt);
      EXPECT_EQ(cell.Now(), 0.0);
    } else {
      EXPECT_EQ(cell.desk.sim.GetStopState(), Kinetra::StopEnd);
      EXPECT_EQ(cell.Now(), 0.002);
    }
    EXPECT_TRUE(Has(cell.messages, c.message, "statement 1 of routine")) << "the message names the statement";
    EXPECT_TRUE(Has(cell.messages, c.message, "'Executor'"));
    EXPECT_NO_THROW(cell.desk.sim.Reset());
  }
}

TEST(WexFaultsTest, AMotionToATargetThatIsNotFiniteNeverLeavesTheRunOrTheReset) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double bad : {nan, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(bad);
    execfx::Cell cell;
    ASSERT_NE(cell.exec, nullptr);
    cell.AddMotion(cell.main, 10.0);
    cell.AddMotion(cell.main, bad);
    cell.AddMotion(cell.main, 20.0);
    cell.Start();
    EXPECT_NO_THROW(RunBounded(cell, 5.0, 1000));
    EXPECT_NO_THROW(cell.desk.sim.Reset());
    EXPECT_TRUE(cell.desk.sim.SimulationAtBegin());
    // The layout can still be cleared and run again.
    EXPECT_NO_THROW(cell.desk.sim.ClearWorld());
    EXPECT_EQ(cell.desk.sim.GetWorld()->GetFirstChild(), nullptr);
  }
}

TEST(WexFaultsTest, ATargetReadWithJointsThatAreNotFiniteKeepsItsOldValues) {
  execfx::Cell cell;
  ASSERT_NE(cell.ctrl, nullptr);
  rJointSet* point = cell.ctrl->CreatePoint();
  point->SetValue(0, 5.0);
  point->SetValue(1, 6.0);
  rXMLTree parsed;
  ASSERT_TRUE(parsed.ReadText("<Target><Joints><DOUBLE>nan</DOUBLE><DOUBLE>7</DOUBLE></Joints></Target>"))
      << parsed.LastError();
  std::unique_ptr<rXMLTree::Element> root(parsed.DetachRoot());
  EXPECT_TRUE(point->Read(root.get()));
  EXPECT_EQ(point->GetValue(0), 5.0);
  EXPECT_EQ(point->GetValue(1), 7.0);
  EXPECT_TRUE(Has(cell.messages, "E: ", "Joint 1 of a target nan"));
  delete point;
}
