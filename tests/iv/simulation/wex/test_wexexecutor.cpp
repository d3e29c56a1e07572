// The program executor in a running simulation: its timing, its motion
// batches and waits, its safety limits, its text form and its copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "execfixture.h"
#include "foundation/rassert.h"
#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "foundation/rxmltree.h"
#include "scene/rmaterial.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/functionality/rsimsignalmap.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/mechanism/rjointset.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexexpressionstatements.h"
#include "simulation/wex/language/rwexframestatements.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexsignalstatements.h"

namespace {

using Trace = std::vector<std::string>;

struct Executor : ::testing::Test {
  execfx::Cell cell;
  void SetUp() override {
    ASSERT_NE(cell.ctrl, nullptr);
    ASSERT_NE(cell.exec, nullptr);
  }
  // Messages that contain text.
  int Count(const std::string& text) {
    int n = 0;
    for (const auto& m : cell.messages)
      if (m.find(text) != std::string::npos) ++n;
    return n;
  }
};

TEST_F(Executor, StepsDelaysMotionsBatchesAndInputWaitsOnTime) {
  // delay 1, motion +45 (0.5 s), delay 0.5, motion +90 (0.5 s) and back to
  // home (1 s) as one batch, then a wait for the input.
  rWexRoutine* main = cell.main;
  main->AddStatement(new rWexDelayStatement(main, 1.0));
  cell.AddMotion(main, 45);
  main->AddStatement(new rWexDelayStatement(main, 0.5));
  cell.AddMotion(main, 90);
  cell.AddMotion(main, 0);
  main->AddStatement(new rWexWaitBinStatement(main, 0, true));
  cell.exec->GetLoopingVariable()->SetValue(true);
  cell.Start();

  cell.RunTo(1.75);
  // Mid-way through the 1.5 s ... 2.0 s delay the robot stands at +45.
  EXPECT_NEAR(cell.Joint(0), cell.home + 45, 1e-9);
  cell.RunTo(3.0);
  EXPECT_TRUE(cell.exec->IsBatchActive());
  cell.RunTo(5.0);
  EXPECT_NEAR(cell.Joint(0), cell.home, 1e-9);
  EXPECT_EQ(cell.exec->GetScheduleState(), rWexExecutor::ScheduleInput);
  // Opening points at the first statement; a batch fires once at its start
  // and once per reached point; the statement after a batch fires again
  // when it runs.
  const Trace firstPass = {"0.000 #0", "0.000 #0", "1.000 #1", "1.500 #2", "1.500 #2",
                           "2.000 #3", "2.500 #4", "3.500 #5", "3.500 #5"};
  EXPECT_EQ(cell.trace, firstPass);

  // A wrong value does not end the wait; the right one does, and the
  // program loops.
  cell.TriggerInput(false);
  cell.RunTo(6.0);
  EXPECT_EQ(cell.trace.size(), firstPass.size());
  cell.TriggerInput(true);
  cell.trace.clear();
  cell.RunTo(10.0);
  const Trace secondPass = {"6.000 #0", "6.000 #0", "7.000 #1", "7.500 #2", "7.500 #2",
                            "8.000 #3", "8.500 #4", "9.500 #5", "9.500 #5"};
  EXPECT_EQ(cell.trace, secondPass);

  // The input already holds true: the wait still needs a fresh trigger.
  cell.RunTo(12.0);
  EXPECT_EQ(cell.trace, secondPass);
  EXPECT_FALSE(cell.exec->IsCompleted());
  cell.TriggerInput(true);
  cell.RunTo(12.5);
  ASSERT_GE(cell.trace.size(), 11u);
  EXPECT_EQ(cell.trace[9], "12.000 #0");
}

TEST_F(Executor, FrameStatementsBetweenMotionsRunOnArrival) {
  // D1, F1, F2, D2, comment: F1 and F2 run at D1, then the motion to D2.
  rWexRoutine* main = cell.main;
  cell.AddMotion(main, 45);
  main->AddStatement(new rWexSetToolStatement(main, "NoSuchTool"));
  main->AddStatement(new rWexSetBaseStatement(main, "NoSuchBase"));
  cell.AddMotion(main, 0);
  main->AddStatement(new rWexCommentStatement(main, "done", false));
  cell.Start();
  cell.RunTo(5.0);
  // At D1 the index passes D1 (#1, F1 runs), then F2's own entry (#2, F2
  // runs and the segment to D2 starts).
  const Trace expected = {"0.000 #0", "0.000 #0", "0.500 #1", "0.500 #2", "1.000 #4", "1.000 #4"};
  EXPECT_EQ(cell.trace, expected);
  EXPECT_EQ(Count("done"), 1);
  EXPECT_TRUE(cell.exec->IsCompleted());
}

TEST_F(Executor, ConditionWaitsGoOnAtTheirTimeOutOrWhenTheConditionHolds) {
  rWexRoutine* main = cell.main;
  main->AddStatement(new rWexWaitExpressionStatement(main, "INPUT(0)", 2.5));
  main->AddStatement(new rWexWaitExpressionStatement(main, "INPUT(0)", 0.0));
  main->AddStatement(new rWexCommentStatement(main, "through", false));
  cell.Start();
  cell.RunTo(2.0);
  EXPECT_EQ(cell.exec->GetScheduleState(), rWexExecutor::ScheduleCondition);
  EXPECT_FALSE(cell.exec->IsCompleted());
  cell.RunTo(10.0);
  // The first wait times out at 2.5; the second has no time limit.
  EXPECT_EQ(cell.trace, (Trace{"0.000 #0", "0.000 #0", "2.500 #1"}));
  cell.TriggerInput(true);
  cell.RunTo(11.0);
  EXPECT_EQ(cell.trace.back(), "10.000 #2");
  EXPECT_EQ(Count("through"), 1);
}

// Such a condition is false every time: the program waits there as any
// wait without time-out does, and says so once, however often it is
// signalled.
TEST_F(Executor, AConditionThatCannotBeEvaluatedWaitsButNotSilently) {
  rWexRoutine* main = cell.main;
  main->AddStatement(new rWexWaitExpressionStatement(main, "INPUT(0) &&& )", 0.0));
  main->AddStatement(new rWexCommentStatement(main, "never", false));
  cell.Start();
  cell.RunTo(3.0);
  cell.TriggerInput(true);
  cell.RunTo(4.0);
  EXPECT_EQ(Count("E: "), 1);
  EXPECT_EQ(Count("cannot be evaluated"), 1);
  EXPECT_EQ(Count("never"), 0);
  EXPECT_EQ(cell.exec->GetCurrentRoutine(), main) << "the program waits, it is not stopped";
  EXPECT_EQ(cell.exec->GetScheduleState(), rWexExecutor::ScheduleCondition);
}

TEST_F(Executor, AZeroTimeLoopRunsOnceAndATimedOneRepeats) {
  rWexRoutine* main = cell.main;
  main->AddStatement(new rWexCommentStatement(main, "pass", false));
  cell.exec->GetLoopingVariable()->SetValue(true);
  cell.Start();
  cell.RunTo(5.0);
  EXPECT_EQ(Count("pass"), 1);

  cell.desk.sim.Reset();
  cell.messages.clear();
  main->AddStatement(new rWexDelayStatement(main, 1.0));
  cell.RunTo(4.5);
  // Passes start at 0, 1, 2, 3 and 4.
  EXPECT_EQ(Count("pass"), 5);
}

TEST_F(Executor, EndlessRecursionAndZeroTimeRepeatsAreStopped) {
  rWexRoutine* self = cell.program->AddRoutine("Self");
  self->AddStatement(new rWexCallStatement(self, self));
  rWexRoutine* empty = cell.program->AddRoutine("Empty");
  rWexRoutine* main = cell.main;
  main->AddStatement(new rWexCallStatement(main, self));
  cell.Start();
  cell.RunTo(1.0);
  // A routine calling itself at one instant never lets time pass.
  EXPECT_EQ(Count("without simulated time passing"), 1);
  EXPECT_EQ(cell.exec->GetCallDepth(), 0);
  EXPECT_EQ(cell.exec->GetCurrentRoutine(), nullptr);

  // A repeating conditional call of an empty routine never lets time pass.
  cell.desk.sim.Reset();
  cell.messages.clear();
  delete main->GetStatement(0);
  auto* loop = new rWexConditionalCallStatement(main, "1", empty);
  loop->repeat.value = 1;
  main->AddStatement(loop);
  cell.RunTo(1.0);
  EXPECT_EQ(Count("without simulated time passing"), 1);
  EXPECT_EQ(cell.exec->GetCurrentRoutine(), nullptr);
}

// A cycle written as a routine that calls itself after its timed work
// nests one level per cycle: it runs on for as many cycles as it is given,
// far past any small count of levels.
TEST_F(Executor, ARoutineCallingItselfOncePerTimedCycleRunsOn) {
  rWexRoutine* cycle = cell.program->AddRoutine("Cycle");
  cycle->AddStatement(new rWexDelayStatement(cycle, 0.01));
  cycle->AddStatement(new rWexCallStatement(cycle, cycle));
  rWexRoutine* main = cell.main;
  main->AddStatement(new rWexCallStatement(main, cycle));
  cell.Start();
  cell.RunTo(10.0);
  EXPECT_EQ(Count("E: "), 0);
  EXPECT_GE(cell.exec->GetCallDepth(), 900);
  EXPECT_EQ(cell.exec->GetCurrentRoutine(), cycle);
}

TEST_F(Executor, AnUndefinedInputPortIsAnErrorAndStopsTheProgramButNotTheSimulation) {
  rWexRoutine* main = cell.main;
  main->AddStatement(new rWexWaitBinStatement(main, 7, true));
  main->AddStatement(new rWexSetBinStatement(main, 0, true));
  cell.Start();
  cell.RunTo(1.0);
  EXPECT_EQ(Count("E: Waiting signal input at undefined port 7"), 1);
  EXPECT_FALSE(cell.out->GetValue());
  // Only this program stops: the run goes on to its end.
  EXPECT_NE(cell.desk.sim.GetStopState(), 2);
  EXPECT_NEAR(cell.Now(), 1.0, 1e-9);
}

TEST_F(Executor, AWaitWithoutInputMapIsSkippedWithOneWarningPerStatementAndRun) {
  rWexRoutine* main = cell.main;
  cell.exec->DigitalMapIn().Set(nullptr);
  main->AddStatement(new rWexWaitBinStatement(main, 0, true));
  main->AddStatement(new rWexSetBinStatement(main, 0, true));
  main->AddStatement(new rWexWaitBinStatement(main, 3, false));
  main->AddStatement(new rWexDelayStatement(main, 0.25));  // each pass takes time: the loop repeats
  cell.exec->GetLoopingVariable()->SetValue(true);
  cell.Start();
  const std::string component = cell.robot->GetName();
  struct Warned {
    const char* statement;
    const char* port;
  } waits[] = {{"statement 1)", "input port 0 "}, {"statement 3)", "input port 3 "}};

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    cell.messages.clear();
    cell.trace.clear();
    cell.RunTo(1.6);
    // Both waits were passed on every pass, and the loop ran several times.
    EXPECT_TRUE(cell.out->GetValue());
    EXPECT_GE(std::count_if(cell.trace.begin(), cell.trace.end(),
                            [](const std::string& t) { return t.ends_with(" #0"); }),
              5);
    EXPECT_EQ(Count("W: Wait for input port"), 2);
    for (const Warned& w : waits) {
      int named = 0;
      for (const auto& m : cell.messages)
        if (m.find(w.port) != std::string::npos && m.find(w.statement) != std::string::npos &&
            m.find("program 'P'") != std::string::npos && m.find("routine 'Main'") != std::string::npos &&
            m.find("at component '" + component + "'") != std::string::npos)
          ++named;
      EXPECT_EQ(named, 1) << w.statement;
    }
    EXPECT_EQ(Count("E: "), 0);
    // The next run warns afresh.
    cell.desk.sim.Reset();
  }
}

TEST_F(Executor, OutputsAreClearedAtOpenAndSetByPort) {
  rWexRoutine* main = cell.main;
  main->AddStatement(new rWexSetBinStatement(main, 0, true));
  main->AddStatement(new rWexSetBinStatement(main, 5, true));  // outside the map: ignored
  main->AddStatement(new rWexCommentStatement(main, "after", false));
  cell.out->SetValue(true);
  cell.Start();
  cell.desk.sim.Run(0.0);
  cell.exec->Open(cell.desk.sim.GetEngine());
  EXPECT_FALSE(cell.out->GetValue());
  cell.desk.sim.Reset();
  cell.RunTo(1.0);
  EXPECT_TRUE(cell.out->GetValue());
  EXPECT_EQ(Count("after"), 1);
}

TEST_F(Executor, AnUnreachableTargetHaltsWithItsPositionNamed) {
  rWexRoutine* main = cell.main;
  rWexMotionStatement* motion = cell.AddMotion(main, 10);
  motion->GetMarker().SetName("Far");
  main->AddStatement(new rWexCommentStatement(main, "after", false));
  EXPECT_TRUE(motion->IsReachable());
  auto* chain = dynamic_cast<rKinChain*>(motion->GetTarget());
  ASSERT_NE(chain, nullptr);
  rMatrix far = chain->GetTarget();
  far.SetPosition(1e6, 0, 0);
  chain->SetTarget(far);
  EXPECT_FALSE(motion->IsReachable());
  ASSERT_NE(motion->GetMarker().GetMaterial(), nullptr);
  EXPECT_EQ(motion->GetMarker().GetMaterial()->GetName(), "#UNREACHABLE");
  cell.Start();
  cell.RunTo(5.0);
  EXPECT_EQ(Count("E: Far: Point unreachable"), 1);
  EXPECT_NE(cell.desk.sim.GetStopState(), Kinetra::StopEnd);
}

TEST_F(Executor, MotionsWithoutControllerAreSkippedWithAMessage) {
  cell.AddMotion(cell.main, 45);
  cell.main->AddStatement(new rWexCommentStatement(cell.main, "after", false));
  cell.exec->ControllerVar().Set(nullptr);
  cell.Start();
  cell.exec->SetController(nullptr);
  cell.RunTo(1.0);
  EXPECT_EQ(Count("Can't execute motion statements without controller."), 1);
  EXPECT_EQ(Count("after"), 1);
}

}  // namespace

namespace {

// A taught position at joints, with the given interpolator type.
rWexMotionStatement* AddPose(execfx::Cell& cell, rWexRoutine* routine, double j0, const char* type) {
  rJointSet* point = cell.ctrl->CreatePoint();
  const double joints[] = {j0, -30, 25, 40, 35, -60};
  for (int i = 0; i < 6; ++i) point->SetValue(i, joints[i]);
  point->JointsUpdated();
  point->SetInterpolatorType(type);
  auto* motion = new rWexMotionStatement(point, routine);
  routine->AddStatement(motion);
  return motion;
}

TEST_F(Executor, UpdateWritesTheInterpolatedJointsUnlessHalted) {
  cell.AddMotion(cell.main, 90);  // 1 s
  cell.Start();
  cell.RunTo(0.5);
  cell.desk.sim.Update();
  EXPECT_NEAR(cell.Joint(0), cell.home + 45, 1e-6);
  cell.exec->Halt(nullptr);
  cell.exec->Update(0.75);
  EXPECT_NEAR(cell.Joint(0), cell.home + 45, 1e-6);
  cell.exec->Continue(nullptr);
  cell.exec->Update(0.75);
  EXPECT_NEAR(cell.Joint(0), cell.home + 67.5, 1e-6);

  // Dropping the controller's point drops the batch; the next motion
  // builds new points.
  cell.ctrl->ClearPoint();
  EXPECT_FALSE(cell.exec->IsBatchActive());
  EXPECT_EQ(cell.exec->GetCurrentPoint(), nullptr);
  EXPECT_EQ(cell.exec->GetPointEntryCount(), 0);
}

TEST_F(Executor, AChangeOfMotionTypeEndsTheBatch) {
  AddPose(cell, cell.main, 20, "Joint");
  AddPose(cell, cell.main, 30, "Linear");
  cell.main->AddStatement(new rWexCommentStatement(cell.main, "done", false));
  cell.Start();
  cell.RunTo(30.0);
  EXPECT_EQ(Count("E: "), 0);
  ASSERT_EQ(cell.trace.size(), 6u);
  // The joint batch ends at the first pose; the linear one starts there.
  auto index = [&](int i) { return cell.trace[std::size_t(i)].substr(cell.trace[std::size_t(i)].find('#')); };
  auto time = [&](int i) { return cell.trace[std::size_t(i)].substr(0, cell.trace[std::size_t(i)].find(' ')); };
  EXPECT_EQ(index(2), "#1");
  EXPECT_EQ(index(3), "#1");
  EXPECT_EQ(time(2), time(3));
  EXPECT_EQ(index(5), "#2");
  EXPECT_NE(time(3), time(4));
  EXPECT_NEAR(cell.Joint(0), 30, 1e-6);
  EXPECT_EQ(Count("done"), 1);
}

TEST_F(Executor, ACallAtTheEndOfASubroutineReturnsBothLevelsInOneStep) {
  rWexRoutine* inner = cell.program->AddRoutine("Inner");
  inner->AddStatement(new rWexDelayStatement(inner, 1.0));
  rWexRoutine* outer = cell.program->AddRoutine("Outer");
  outer->AddStatement(new rWexCommentStatement(outer, "outer", false));
  outer->AddStatement(new rWexCallStatement(outer, inner));
  cell.main->AddStatement(new rWexCallStatement(cell.main, outer));
  cell.exec->GetLoopingVariable()->SetValue(true);
  std::vector<rWexRoutine*> routines;
  struct Watch {
    std::vector<rWexRoutine*>* seen;
    int On(rWexRoutine* r) {
      seen->push_back(r);
      return 0;
    }
  } watch{&routines};
  rEventClient client;
  Connect(cell.exec->GetRoutineEvent(), &watch, &Watch::On, &client);
  cell.Start();
  cell.RunTo(2.5);
  EXPECT_EQ(Count("outer"), 3);  // passes at 0, 1 and 2
  EXPECT_FALSE(cell.exec->IsCompleted());  // during a delay
  // main -> outer -> inner; the end of inner pops both levels in one step
  // and the loop restarts at main, without passing through Outer again.
  std::size_t k = 0;
  while (k < routines.size() && routines[k] != outer) ++k;
  ASSERT_LT(k + 3, routines.size());
  EXPECT_EQ(routines[k + 1], inner);
  EXPECT_EQ(routines[k + 2], cell.main);
  EXPECT_EQ(routines[k + 3], outer);
}

// Statements taken out of or put into a routine while the program waits in
// it, before where it stands and before where it returns to in its caller:
// the program goes on with the statements it would have run next, each once.
TEST_F(Executor, EditsBeforeWhereTheProgramStandsKeepItOnTheSameStatements) {
  rWexRoutine* sub = cell.program->AddRoutine("Sub");
  auto* gone = new rWexCommentStatement(sub, "note-gone", false);
  sub->AddStatement(gone);
  sub->AddStatement(new rWexDelayStatement(sub, 1.0));
  sub->AddStatement(new rWexCommentStatement(sub, "note-b", false));
  sub->AddStatement(new rWexCommentStatement(sub, "note-c", false));
  cell.main->AddStatement(new rWexCommentStatement(cell.main, "note-start", false));
  cell.main->AddStatement(new rWexCallStatement(cell.main, sub));
  cell.main->AddStatement(new rWexCommentStatement(cell.main, "note-after", false));
  cell.Start();
  cell.RunTo(0.5);
  ASSERT_EQ(cell.exec->GetCurrentRoutine(), sub);
  ASSERT_EQ(cell.exec->GetStatementIndex(), 2);

  // Out before the delay, in before the delay, in before the caller's call,
  // and a statement moved from before the delay to the end.
  sub->RemoveStatement(gone);
  delete gone;
  EXPECT_EQ(cell.exec->GetStatementIndex(), 1);
  sub->InsertStatement(new rWexCommentStatement(sub, "note-in", false), 0);
  cell.main->InsertStatement(new rWexCommentStatement(cell.main, "note-main", false), 0);
  rWexStatement* moved = sub->GetStatement(0);
  sub->RemoveStatement(moved);
  sub->AddStatement(moved);
  EXPECT_EQ(cell.exec->GetStatementIndex(), 1);
  cell.RunTo(3.0);
  EXPECT_TRUE(cell.exec->IsCompleted());
  for (const char* text : {"note-b", "note-c", "note-after", "note-in"}) EXPECT_EQ(Count(text), 1) << text;
  EXPECT_EQ(Count("note-start"), 1);
  EXPECT_EQ(Count("note-main"), 0);
  EXPECT_EQ(Count("note-gone"), 1);
}

// A saved position says when its joints are not to be trusted, so reading
// it back solves them again from its marker: a linear (or untyped) motion
// and a target the robot cannot reach; a reachable joint motion keeps them.
TEST_F(Executor, SavedPositionsMarkJointsThatMustBeSolvedAgain) {
  const struct {
    const char* interpolator;  // null: no interpolator type
    bool unreachable;
    const char* incomplete;  // the attribute written, or null
  } cases[] = {
      {"Joint", false, nullptr},
      {"Linear", false, "1"},
      {nullptr, false, "1"},
      {"Joint", true, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.interpolator ? c.interpolator : "none") + (c.unreachable ? " unreachable" : ""));
    rWexMotionStatement* motion = cell.AddMotion(cell.main, 10);
    auto* chain = dynamic_cast<rKinChain*>(motion->GetTarget());
    ASSERT_NE(chain, nullptr);
    if (c.interpolator)
      chain->SetInterpolatorType(c.interpolator);
    else
      chain->SetInterpolatorType(static_cast<rMotionInterpolator::Creator*>(nullptr));
    if (c.unreachable) {
      rMatrix far;
      far.SetPosition(1e6, 0, 0);
      chain->SetTarget(far);
    }
    std::unique_ptr<rXMLTree::Element> saved(motion->Serialize());
    const rXMLTree::Element* target = saved->FirstSubElementWithName("Target");
    ASSERT_NE(target, nullptr);
    if (c.incomplete)
      EXPECT_STREQ(target->GetAttribute("incomplete"), c.incomplete);
    else
      EXPECT_FALSE(target->HasAttribute("incomplete"));
  }
}

}  // namespace

namespace {

// A signal of the input map that does not name the executor among its
// listeners is not made to reach the map: a wait on its port goes on
// waiting when it changes, and the signal keeps the listeners it had.
TEST_F(Executor, AnInputThatDoesNotNameTheExecutorIsNotHeard) {
  ASSERT_GE(cell.in->RemoveSignal(cell.exec), 0);
  ASSERT_EQ(cell.in->ListenerCount(), 0);
  rWexRoutine* main = cell.main;
  main->AddStatement(new rWexWaitBinStatement(main, 0, true));
  main->AddStatement(new rWexCommentStatement(main, "went on", false));
  cell.Start();
  EXPECT_EQ(cell.in->ListenerCount(), 0);
  cell.RunTo(0.5);
  cell.TriggerInput(true);
  cell.RunTo(1.0);
  EXPECT_EQ(Count("went on"), 0);
  EXPECT_EQ(cell.exec->GetScheduleState(), rWexExecutor::ScheduleInput);
}

// An executor runs on its component: opening one outside any component is
// an internal fault, with or without a program.
TEST_F(Executor, AnExecutorOpenedOutsideAComponentIsAFault) {
  rWexExecutor loose;
  EXPECT_THROW(loose.Open(cell.desk.sim.GetEngine()), rAssertFailure);
  loose.NewProgram("Loose");
  EXPECT_THROW(loose.Open(cell.desk.sim.GetEngine()), rAssertFailure);
}

}  // namespace
