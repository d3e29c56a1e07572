// A robot program with bad times or targets: a looping delay too short to
// move the clock is raised to the shortest wait (one that moves it, however
// short, is taken), a delay that is not a finite
// number stops the program and halts the run with an error naming the
// statement, and a motion to a target that is not a finite number never
// throws out of the run or the reset. Bad delays and places in a program
// file, and bad places and joints taught, are refused where they come in.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "execfixture.h"
#include "foundation/rmatrix.h"
#include "foundation/rxmltree.h"
#include "scene/rmessage.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/mechanism/rjointset.h"
#include "simulation/mechanism/rkinchain.h"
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
    double before;       // a delay statement ahead of the tested one (0: none)
    double delay;
    double end;          // the run's end
    bool halts;          // the run halts with an error instead of ending
    const char* message; // a part of the message
    const char* where;   // the statement it names
  };
  const Case cases[] = {
      // At 1 s a delay of 1e-300 is lost in the time's rounding.
      {"1e-300 at 1 s", 1.0, 1e-300, 2.5, false, "W: ", "statement 2 of routine"},
      {"nan", 0.0, nan, 0.002, true, "E: ", "statement 1 of routine"},
      {"inf", 0.0, std::numeric_limits<double>::infinity(), 0.002, true, "E: ", "statement 1 of routine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    execfx::Cell cell;
    ASSERT_NE(cell.exec, nullptr);
    cell.exec->GetLoopingVariable()->SetValue(true);
    if (c.before > 0.0) cell.main->AddStatement(new rWexDelayStatement(cell.main, c.before));
    cell.main->AddStatement(new rWexDelayStatement(cell.main, c.delay));
    cell.Start();
    bool stopped = false;
    EXPECT_NO_THROW(stopped = RunBounded(cell, c.end, 300));
    EXPECT_TRUE(stopped) << "the clock stood still";
    if (c.halts) {
      EXPECT_EQ(cell.desk.sim.GetStopState(), Kinetra::StopHalt);
      EXPECT_EQ(cell.Now(), 0.0);
    } else {
      EXPECT_EQ(cell.desk.sim.GetStopState(), Kinetra::StopEnd);
      EXPECT_EQ(cell.Now(), c.end);
    }
    EXPECT_TRUE(Has(cell.messages, c.message, c.where)) << "the message names the statement";
    EXPECT_TRUE(Has(cell.messages, c.message, "'Executor'"));
    EXPECT_NO_THROW(cell.desk.sim.Reset());
  }
}

// From time 0 a delay of 1e-300 moves the clock: the program waits exactly
// that long each time round, and nothing is said about it.
TEST(WexFaultsTest, ATinyDelayThatMovesTheClockIsTakenAsItStands) {
  execfx::Cell cell;
  ASSERT_NE(cell.exec, nullptr);
  cell.exec->GetLoopingVariable()->SetValue(true);
  cell.main->AddStatement(new rWexDelayStatement(cell.main, 1e-300));
  cell.Start();
  cell.desk.sim.Run(1.0);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(cell.desk.sim.Simulate());
  EXPECT_GT(cell.Now(), 0.0);
  EXPECT_LT(cell.Now(), 1e-290) << "the delay was raised";
  EXPECT_FALSE(Has(cell.messages, "W: ", "")) << "a delay that moves the clock is no fault";
  EXPECT_NO_THROW(cell.desk.sim.Reset());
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

// Values a program file brings are checked where they are read: a target
// place that is not a finite number keeps the place the position had, with
// an error naming the statement and the value. A delay is taken as written
// (the run itself stops at one that is not finite) and written back so.
TEST(WexFaultsTest, AProgramFileWithBadDelaysOrPlacesIsRefusedWhereItIsRead) {
  struct Case {
    const char* name;
    const char* statement;  // the second statement of the routine
    double delay;           // the delay read (second statement a delay)
    const char* message;    // a part of the error ("" for none)
  };
  const Case cases[] = {
      {"delay 0", "<wxf2_Delay><wxf2_DelayDuration>0</wxf2_DelayDuration></wxf2_Delay>", 0.0, ""},
      {"delay 2.5", "<wxf2_Delay><wxf2_DelayDuration>2.5</wxf2_DelayDuration></wxf2_Delay>", 2.5, ""},
      {"delay nan", "<wxf2_Delay><wxf2_DelayDuration>nan</wxf2_DelayDuration></wxf2_Delay>",
       std::numeric_limits<double>::quiet_NaN(), ""},
      {"delay inf", "<wxf2_Delay><wxf2_DelayDuration>inf</wxf2_DelayDuration></wxf2_Delay>",
       std::numeric_limits<double>::infinity(), ""},
      {"delay -1", "<wxf2_Delay><wxf2_DelayDuration>-1</wxf2_DelayDuration></wxf2_Delay>", -1.0, ""},
      {"place", "<wxf2_PureMotionStatement><Target/><Frame><MATRIX>1 0 0 0 0 1 0 0 0 0 1 0 7 8 9 1</MATRIX></Frame>"
                "</wxf2_PureMotionStatement>", -1.0, ""},
      {"place nan", "<wxf2_PureMotionStatement><Target/><Frame><MATRIX>1 0 0 0 0 1 0 0 0 0 1 0 nan 8 9 1</MATRIX>"
                    "</Frame></wxf2_PureMotionStatement>", -1.0,
       "Target position of robot program statement 2 of routine 'Main' nan"},
      {"place inf", "<wxf2_PureMotionStatement><Target/><Frame><MATRIX>1 0 0 0 0 inf 0 0 0 0 1 0 7 8 9 1</MATRIX>"
                    "</Frame></wxf2_PureMotionStatement>", -1.0,
       "Target position of robot program statement 2 of routine 'Main' inf"},
      {"old place nan", "<wxf2_PureMotionStatement><wxf2_TargetParameter><wxf2_Target><MATRIX>1 0 0 0 0 1 0 0 0 0 1 0 "
                        "7 nan 9 1</MATRIX></wxf2_Target></wxf2_TargetParameter></wxf2_PureMotionStatement>", -1.0,
       "Target position of robot program statement 2 of routine 'Main' nan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    execfx::Cell cell;
    ASSERT_NE(cell.program, nullptr);
    const std::string text = std::string("<R><wxf2_RoutineBody><wxf2_Comment><wxf2_CommentString>a</wxf2_CommentString>"
                                         "</wxf2_Comment>") + c.statement + "</wxf2_RoutineBody></R>";
    rXMLTree parsed;
    ASSERT_TRUE(parsed.ReadText(text.c_str())) << parsed.LastError();
    std::unique_ptr<rWexRoutine> routine;
    ASSERT_NO_THROW(routine.reset(new rWexRoutine(parsed.GetRoot(), cell.program)));
    ASSERT_EQ(routine->GetStatementCount(), 2);
    if (std::string(c.name).rfind("delay", 0) == 0) {
      auto* delay = dynamic_cast<rWexDelayStatement*>(routine->GetStatement(1));
      ASSERT_NE(delay, nullptr);
      auto same = [&c](double v) { return std::isnan(c.delay) ? std::isnan(v) : v == c.delay; };
      EXPECT_TRUE(same(delay->duration.value)) << delay->duration.value;
      std::unique_ptr<rXMLTree::Element> saved(delay->Serialize());
      rWexDelayStatement back(saved.get(), routine.get());
      EXPECT_TRUE(same(back.duration.value)) << back.duration.value;
    } else {
      auto* motion = dynamic_cast<rWexMotionStatement*>(routine->GetStatement(1));
      ASSERT_NE(motion, nullptr);
      const rMatrix& m = motion->GetMarker().GetMatrix();
      for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(m.Data()[i])) << i;
      if (!*c.message) {
        EXPECT_EQ(m(0, 3), 7.0);
      }
    }
    if (*c.message) {
      EXPECT_TRUE(Has(cell.messages, "E: ", c.message)) << "the error names the statement and the value";
    } else {
      EXPECT_FALSE(Has(cell.messages, "E: ", "")) << "a good value is read without a word";
    }
  }
}

// Teaching the robot a joint value that is not a finite number is refused:
// false, an error naming the controller and the value, the target as it
// was. A place that is not finite is one the robot cannot reach: the target
// point's state says so and its joints stay as they were.
TEST(WexFaultsTest, TeachingAPlaceOrJointThatIsNotFiniteIsRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    int cell;      // matrix element to spoil (-1: a joint value instead)
    double value;
    bool taken;
  };
  const Case cases[] = {
      {"place", 12, 0.5, true},      {"place nan", 12, nan, false}, {"place inf", 5, -inf, false},
      {"joint", -1, 12.0, true},     {"joint nan", -1, nan, false}, {"joint inf", -1, inf, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    execfx::Cell cell;
    ASSERT_NE(cell.ctrl, nullptr);
    cell.Start();
    const rMatrix before = cell.ctrl->GetTarget();
    const double joint = cell.ctrl->GetJointTarget(0);
    if (c.cell >= 0) {
      rMatrix place = before;
      place.Data()[c.cell] += c.value;
      if (c.taken) {
        cell.ctrl->SetTarget(place);
        EXPECT_FALSE(Has(cell.messages, "E: ", ""));
        continue;
      }
      // A place that is not a finite number reaches the solver, which says
      // it cannot solve it; the joints stay.
      EXPECT_THROW(cell.ctrl->SetTarget(place), rMessage);
      EXPECT_EQ(cell.ctrl->GetJointTarget(0), joint);
      continue;
    }
    const bool taken = cell.ctrl->SetJointTarget(0, c.value);
    EXPECT_EQ(taken, c.taken);
    if (c.taken) continue;
    EXPECT_TRUE(Has(cell.messages, "E: ", "Joint 1 of a target"));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(cell.ctrl->GetTarget().Data()[i], before.Data()[i]) << i;
    EXPECT_EQ(cell.ctrl->GetJointTarget(0), joint);
  }
}
