// The program executor as a publisher of actions (a gripper's grasp awaited
// by a robot), its text form, its program files and its copies.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../layoutfixture.h"
#include "execfixture.h"
#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "foundation/ruri.h"
#include "rt/rtcmdevent.h"
#include "rt/rtvariable.h"
#include "scene/rmessage.h"
#include "scene/rproxyvariable.h"
#include "scene/rtransforms.h"
#include "scene/rvariablespace.h"
#include "simulation/commands/rclearworldcommand.h"
#include "simulation/commands/rsavelayoutcommand.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/functionality/rsimgrabber.h"
#include "simulation/functionality/rsimsignalmap.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/mechanism/rjointset.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/language/rwexactionstatements.h"
#include "simulation/wex/language/rwexexpressionstatements.h"
#include "simulation/wex/language/rwexframestatements.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexsignalstatements.h"
#include "testsupport.h"

namespace {

using Trace = std::vector<std::string>;

std::string Document(const rWexProgram* program) {
  if (!program) return "(none)";
  std::unique_ptr<rXMLTree::Element> element(program->Serialize());
  return element->ToString().c_str();
}

std::string Written(rFunctionality& f) {
  rMemoryStream s;
  f.Write(&s);
  return s.GetText();
}

struct Actions : ::testing::Test {
  execfx::Cell cell;
  rSimResource* gripper = nullptr;
  rWexExecutor* gexec = nullptr;
  rTSimSignal<bool>* grab = nullptr;
  rSimGrabber* grabber = nullptr;

  // A gripper component whose program, in action mode, offers a grasp that
  // takes 0.5 s and then asks its grabber to grab.
  void SetUp() override {
    ASSERT_NE(cell.exec, nullptr);
    gripper = layoutfx::AddComponent(cell.desk.World(), "Gripper");
    gexec = new rWexExecutor;
    gexec->SetName("GripperProgram");
    gripper->AddFunctionality(gexec);
    gexec->GetActionModeVariable()->SetValue(true);
    grab = new rTSimSignal<bool>;
    grab->SetName("Grab");
    gripper->AddFunctionality(grab);
    auto* outputs = new rTSimSignalMap<bool>;
    gripper->AddFunctionality(outputs);
    *outputs->GetFieldSignal(outputs->AddField(0)) = grab;
    gexec->DigitalMapOut().Set(outputs);
    grabber = new rSimGrabber;
    grabber->SetFlag(rFunctionality::FlagOn);
    gripper->AddFunctionality(grabber);
    grabber->GrabReleaseSignalIn().Set(grab);
    grab->AddSignalListener(grabber);
    rWexProgram* program = gexec->NewProgram("Gripper");
    rWexRoutine* grip = program->AddRoutine("Grip%GRIPPER_GRASP");
    grip->AddStatement(new rWexDelayStatement(grip, 0.5));
    grip->AddStatement(new rWexSetBinStatement(grip, 0, true));
    program->AddRoutine("Grip%GRIPPER_GRASP_SLOW");
    gexec->Finalize();
    cell.exec->AddPublisher(gexec);
  }
  int Count(const std::string& text) {
    int n = 0;
    for (const auto& m : cell.messages)
      if (m.find(text) != std::string::npos) ++n;
    return n;
  }
};

TEST_F(Actions, TheRobotListsTheGrippersRoutinesButNotItsOwn) {
  cell.program->AddRoutine("Pick");
  rWexPublisherInterface& robot = *cell.exec;
  ASSERT_EQ(robot.GetPublishedActionCount(), 3);
  const Trace expected = {"Gripper::Main", "Gripper::Grip%GRIPPER_GRASP", "Gripper::Grip%GRIPPER_GRASP_SLOW"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(robot.GetPublishedAction(i).Str(), expected[std::size_t(i)]) << i;
  EXPECT_EQ(robot.GetPublishedAction(3).Str(), "");
  // The suffix must end the name: "_SLOW" does not match.
  EXPECT_EQ(cell.exec->FindPublishedStandardAction("GRIPPER_GRASP").Str(), "Gripper::Grip%GRIPPER_GRASP");
  EXPECT_EQ(cell.exec->FindPublishedStandardAction("GRIPPER_RELEASE").Str(), "");
}

// A remote wait ends at any signal of the robot's maps, not only at the
// awaited completion: an input triggered while the gripper's half-second
// grasp runs takes the program on at that instant, and the grasp goes on
// to its end on its own.
TEST_F(Actions, AGraspWaitEndsAtAnySignalOfTheRobotsMaps) {
  rWexRoutine* main = cell.main;
  auto* grasp = new rWexGraspStatement(main, "");
  main->AddStatement(grasp);
  grasp->RemapStatement();
  EXPECT_EQ(grasp->route.Str(), "Gripper::Grip%GRIPPER_GRASP");
  main->AddStatement(new rWexCommentStatement(main, "gripped", false));
  cell.Start();

  cell.RunTo(0.2);
  EXPECT_EQ(cell.exec->GetScheduleState(), rWexExecutor::ScheduleRemote);
  EXPECT_FALSE(gexec->IsCompleted());
  // An input change reaches the waiting robot while the action runs.
  cell.TriggerInput(true);
  cell.RunTo(0.4);
  EXPECT_EQ(Count("gripped"), 1);
  EXPECT_EQ(cell.exec->GetScheduleState(), rWexExecutor::ScheduleContinue);
  EXPECT_FALSE(gexec->IsCompleted());
  EXPECT_EQ(grabber->GetState(), rSimGrabber::Idle);
  cell.RunTo(2.0);
  // The comment after the grasp ran at the signal, once.
  EXPECT_EQ(cell.trace, (Trace{"0.000 #0", "0.000 #0", "0.200 #1"}));
  EXPECT_EQ(Count("gripped"), 1);
  EXPECT_TRUE(grab->GetValue());
  EXPECT_EQ(grabber->GetState(), rSimGrabber::GrabRequested);
  EXPECT_TRUE(gexec->IsCompleted());
}

// An executor out of action mode runs its own program and starts no action
// it is asked for; whoever waits on one of its actions waits for that
// executor as a whole, here its main routine's second of delay. The end of
// that routine resumes the waiting robot: no other signal reaches it here,
// and left unresumed it would wait for ever on an executor that is done.
TEST_F(Actions, AnActionOfAnExecutorOutOfActionModeIsRefusedAndAwaitsThatExecutor) {
  gexec->GetActionModeVariable()->SetValue(false);
  rWexRoutine* own = gexec->GetProgram()->GetMainRoutine();
  own->AddStatement(new rWexDelayStatement(own, 1.0));
  rWexRoutine* main = cell.main;
  main->AddStatement(new rWexGraspStatement(main, "Gripper::Grip%GRIPPER_GRASP"));
  main->AddStatement(new rWexCommentStatement(main, "went on", false));
  cell.Start();
  cell.RunTo(0.5);
  EXPECT_EQ(Count("went on"), 0);
  EXPECT_EQ(cell.exec->GetScheduleState(), rWexExecutor::ScheduleRemote);
  EXPECT_FALSE(gexec->IsCompleted());
  cell.RunTo(2.0);
  EXPECT_EQ(Count("went on"), 1);
  ASSERT_FALSE(cell.trace.empty());
  EXPECT_EQ(cell.trace.back(), "1.000 #1");
  EXPECT_EQ(Count("W: "), 1);
  EXPECT_EQ(Count("not in action mode"), 1);
  EXPECT_EQ(Count("Route reaches no published action"), 0) << "the route did reach the action";
  rWexPublisherInterface& robot = *cell.exec;
  EXPECT_TRUE(robot.ExecutePublishedAction("Gripper::Grip%GRIPPER_GRASP")) << "reached, though nothing started";
  EXPECT_FALSE(grab->GetValue());
}

// Nothing reports the completion of a route that reaches no action: the
// program waits (with a warning naming the route) until the executor is
// next signalled.
TEST_F(Actions, AWaitOnARouteThatReachesNothingEndsAtTheNextSignal) {
  rWexRoutine* main = cell.main;
  main->AddStatement(new rWexRemoteWaitStatement(main, "Nowhere::Main"));
  main->AddStatement(new rWexCommentStatement(main, "went on", false));
  cell.Start();
  cell.RunTo(1.0);
  EXPECT_EQ(Count("went on"), 0);
  EXPECT_EQ(cell.exec->GetScheduleState(), rWexExecutor::ScheduleRemote);
  EXPECT_FALSE(cell.exec->IsCompleted());
  EXPECT_EQ(Count("Route reaches no published action"), 1);
  EXPECT_EQ(Count("Nowhere::Main"), 1);
  cell.TriggerInput(true);
  cell.RunTo(1.5);
  EXPECT_EQ(Count("went on"), 1);
  EXPECT_EQ(Count("Route reaches no published action"), 1) << "one warning per wait";
}

TEST_F(Actions, AnExecutorStartsItsOwnRoutineByBareName) {
  rWexPublisherInterface& self = *gexec;
  EXPECT_EQ(self.GetPublishedActionCount(), 0);
  cell.desk.sim.Run(0.0);
  EXPECT_TRUE(self.ExecutePublishedAction("Grip%GRIPPER_GRASP"));
  EXPECT_FALSE(gexec->IsCompleted());
  EXPECT_FALSE(self.ExecutePublishedAction("NoSuchRoutine"));
}

// --- text form, files and copies ----------------------------------------

TEST_F(Actions, WrittenReadAndWrittenAgainGivesTheSameText) {
  cell.exec->GetLoopingVariable()->SetValue(true);
  cell.exec->SetProgramUri("file:///tmp/wexexec-none/cell.wex");
  const std::string first = Written(*cell.exec);
  EXPECT_NE(first.find("Controller "), std::string::npos);
  EXPECT_NE(first.find("Looping 1\nActionMode 0\n"), std::string::npos);
  EXPECT_NE(first.find("SignalMapBoolIn "), std::string::npos);

  auto* again = new rWexExecutor;
  cell.robot->AddFunctionality(again);
  rMemoryStream in(first.substr(first.find('{')));
  ASSERT_TRUE(again->Read(&in));
  again->Resolve();
  EXPECT_EQ(Written(*again), first);
  // The references hold before Finalize binds them.
  EXPECT_EQ(again->GetController(), nullptr);
  EXPECT_EQ(again->ControllerVar().Get(), cell.ctrl);
  again->Finalize();
  EXPECT_EQ(again->GetController(), cell.ctrl);
  EXPECT_EQ(Written(*again), first);
}

TEST_F(Actions, AnExecutorWithoutReferencesWritesThreeLinesOfItsOwn) {
  rWexExecutor bare;
  const std::string text = Written(bare);
  EXPECT_NE(text.find("Program \"\"\nLooping 0\nActionMode 0\n}"), std::string::npos) << text;
  for (const char* value : {"7", "0"}) {
    rMemoryStream s(value);
    rString key("ActionMode");
    ASSERT_TRUE(bare.ReadToken(&s, key));
    EXPECT_EQ(bare.GetActionMode(), std::string(value) == "7");
  }
}

TEST_F(Actions, TheOlderSignalFormMakesAMapOnTheNode) {
  const int before = cell.robot->Functionalities().count;
  rMemoryStream s("{ Signal 0 12\nSignal 3 13\n}");
  rString key("InSignals");
  ASSERT_TRUE(cell.exec->ReadToken(&s, key));
  EXPECT_EQ(cell.robot->Functionalities().count, before + 1);
  rTSimSignalMap<bool>* map = cell.exec->DigitalMapIn().Get();
  ASSERT_NE(map, nullptr);
  EXPECT_STREQ(map->GetName(), "InSignalMap");
  EXPECT_EQ(map->GetPortCount(), 4);
  rMemoryStream bad("Signal 0 12");
  rString out("OutSignals");
  EXPECT_FALSE(cell.exec->ReadToken(&bad, out));
}

TEST_F(Actions, ProgramFilesRoundTripAndAnEmptyExecutorWritesNothing) {
  rWexRoutine* main = cell.main;
  cell.AddMotion(main, 30);
  main->AddStatement(new rWexDelayStatement(main, 0.25));
  rMemoryStream file;
  ASSERT_TRUE(cell.exec->WriteProgram(&file));
  const std::string text = file.GetText();

  rMemoryStream back(text);
  ASSERT_TRUE(gexec->ReadProgram(&back));
  EXPECT_EQ(Document(gexec->GetProgram()), Document(cell.program));

  rWexExecutor empty;
  rMemoryStream none;
  EXPECT_FALSE(empty.WriteProgram(&none));
  EXPECT_EQ(none.GetText(), "");
  rMemoryStream nothing("<!-- no element -->");
  EXPECT_FALSE(empty.ReadProgram(&nothing));
  EXPECT_EQ(empty.GetProgram(), nullptr);
}

TEST_F(Actions, CopiesOwnTheirProgramsAndSetProgramTakesOwnership) {
  rWexRoutine* main = cell.main;
  cell.AddMotion(main, 30);
  main->AddStatement(new rWexDelayStatement(main, 0.25));
  cell.program->AddRoutine("Sub")->AddStatement(new rWexHaltStatement(cell.program->GetRoutine("Sub")));
  const std::string document = Document(cell.program);

  auto* copy = dynamic_cast<rWexExecutor*>(cell.exec->Clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->GetName(), "Executor");
  cell.robot->AddFunctionality(copy);
  copy->Resolve();
  copy->Finalize();
  ASSERT_NE(copy->GetProgram(), nullptr);
  EXPECT_NE(copy->GetProgram(), cell.program);
  EXPECT_EQ(copy->GetController(), cell.ctrl);
  EXPECT_EQ(Document(copy->GetProgram()), document);

  delete cell.exec;
  cell.exec = copy;
  EXPECT_EQ(Document(copy->GetProgram()), document);

  // The program held before goes with the replacement (no leak, no second
  // owner).
  auto* next = new rWexProgram(copy);
  copy->SetProgram(next, "file:///tmp/wexexec-none/next.wex");
  EXPECT_EQ(copy->GetProgram(), next);
  EXPECT_EQ(copy->GetProgramUri().Str(), "file:///tmp/wexexec-none/next.wex");
  copy->SetProgram(next, "");
  EXPECT_EQ(copy->GetProgram(), next);
  EXPECT_EQ(copy->GetProgramUri().Str(), "file:///tmp/wexexec-none/next.wex");
}

// A copied executor holds its source's program until Finalize, on the
// copy's component, makes one of its own, also without a controller: its
// conditions are built on the copy's variables, every position is there,
// and nothing fails to parse on the way.
TEST_F(Actions, ACopysProgramIsMadeOnItsOwnComponent) {
  auto* speed = new rTVariable<double>("Speed");
  speed->SetValue(2.0);
  gripper->GetVariableSpace()->Add(speed);
  rWexRoutine* own = gexec->GetProgram()->GetMainRoutine();
  own->AddStatement(new rWexWaitExpressionStatement(own, "Speed > 1", 0.0));
  // A position in its stored form, as read from a file: the gripper's
  // executor has no controller to bind it to.
  std::unique_ptr<rXMLTree::Element> position(cell.AddMotion(cell.main, 10.0)->Serialize());
  own->AddStatement(new rWexMotionStatement(position.get(), own));
  const std::string document = Document(gexec->GetProgram());
  cell.messages.clear();

  std::unique_ptr<rSimNode> copy(gripper->CloneTree(nullptr));
  ASSERT_NE(copy, nullptr);
  auto* copyExec = dynamic_cast<rWexExecutor*>(copy->FindFunctionality("GripperProgram"));
  ASSERT_NE(copyExec, nullptr);
  copyExec->Resolve();
  copyExec->Finalize();
  rWexProgram* program = copyExec->GetProgram();
  ASSERT_NE(program, nullptr);
  EXPECT_NE(program, gexec->GetProgram());
  EXPECT_EQ(Document(program), document);
  auto* wait = dynamic_cast<rWexWaitExpressionStatement*>(program->GetMainRoutine()->GetStatement(0));
  ASSERT_NE(wait, nullptr);
  EXPECT_TRUE(wait->HasTree());
  EXPECT_EQ(copyExec->GetResource(), copy.get());
  EXPECT_EQ(Count("Could not parse"), 0);
  EXPECT_TRUE(cell.messages.empty()) << cell.messages.front();
}

// A copy whose source goes before the copy is finalized (a component cut,
// its original deleted before the paste) still makes the program the
// source had when it was copied.
TEST_F(Actions, ACopyKeepsItsProgramWhenItsSourceGoesFirst) {
  cell.AddMotion(cell.main, 30.0);
  const std::string document = Document(cell.program);
  auto* copy = dynamic_cast<rWexExecutor*>(cell.exec->Clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetProgram(), cell.program);
  cell.robot->RemoveFunctionality(cell.exec);
  delete cell.exec;
  cell.exec = copy;
  EXPECT_EQ(copy->GetProgram(), nullptr);
  cell.robot->AddFunctionality(copy);
  copy->Resolve();
  copy->Finalize();
  ASSERT_NE(copy->GetProgram(), nullptr);
  EXPECT_EQ(Document(copy->GetProgram()), document);
}

// A base placed by a program carries its positions along: each keeps its
// target relative to the base, and its joints are solved again for it, in
// the configuration it was taught in (here the two wrists of one place).
TEST_F(Actions, PositionsFollowTheBaseThatAProgramPlaces) {
  rWexRoutine* main = cell.main;
  // Poses away from every singularity.
  const double poses[][6] = {{20, -30, 25, 40, 35, -60}, {20, -30, 25, -140, -35, 120}};
  struct Taught {
    rWexMotionStatement* motion;
    rKinChain* chain;
    rMatrix target;
    double j1;
  };
  std::vector<Taught> taught;
  for (const auto& pose : poses) {
    rWexMotionStatement* motion = cell.AddMotionAt(main, pose);
    auto* chain = dynamic_cast<rKinChain*>(motion->GetTarget());
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(chain->GetBase(), nullptr);
    taught.push_back({motion, chain, chain->GetTarget(), chain->GetValue(0)});
  }
  ASSERT_TRUE(taught[0].target.Equals(taught[1].target, 1e-6, 1e-6));

  auto* place = new rWexSetBaseStatement(main, taught[0].chain->GetBase()->GetName().c_str());
  rMatrix moved = taught[0].chain->GetBase()->GetPosition();
  moved.SetPosition(moved(0, 3) + 5, moved(1, 3) - 5, moved(2, 3));
  place->SetPosition(moved);
  main->InsertStatement(place, 0);
  cell.Start();
  cell.exec->ExecuteImmediate(place);
  ASSERT_EQ(place->GetFrame(), taught[0].chain->GetBase());

  for (std::size_t k = 0; k < taught.size(); ++k) {
    SCOPED_TRACE(k);
    const Taught& t = taught[k];
    // Same target relative to the base, other joints that reach it.
    EXPECT_TRUE(t.chain->GetTarget().Equals(t.target, 1e-9, 1e-9));
    EXPECT_GT(std::abs(t.chain->GetValue(0) - t.j1), 1e-3);
    std::unique_ptr<rKinChain> reached(static_cast<rKinChain*>(t.chain->Clone()));
    reached->ForceState(rKinChain::JointsValid);
    ASSERT_TRUE(reached->Forward());
    EXPECT_TRUE(reached->GetTarget().Equals(t.target, 1e-6, 1e-6));
    EXPECT_EQ(t.chain->GetValue(4) > 0, poses[k][4] > 0);
    EXPECT_TRUE(t.motion->IsReachable());
  }
}

}  // namespace

namespace {

TEST_F(Actions, AProgramFileThatCannotBeOpenedIsReported) {
  auto* lost = new rWexExecutor;
  cell.robot->AddFunctionality(lost);
  lost->SetProgramUri("file:///tmp/wexexec-none/missing.wex");
  lost->Finalize();
  EXPECT_EQ(lost->GetProgram(), nullptr);
  EXPECT_EQ(Count("E: Could not open program file /tmp/wexexec-none/missing.wex"), 1);
  // The address stays, so the layout still names the program.
  EXPECT_EQ(lost->GetProgramUri().Str(), "file:///tmp/wexexec-none/missing.wex");
}

TEST_F(Actions, AnExecutorInActionModeWaitsToBeCalled) {
  // The gripper's program has a main routine; in action mode nothing runs
  // until an action is asked for.
  rWexRoutine* main = gexec->GetProgram()->GetMainRoutine();
  main->AddStatement(new rWexCommentStatement(main, "gripper main", false));
  cell.Start();
  cell.RunTo(1.0);
  EXPECT_EQ(Count("gripper main"), 0);
  EXPECT_FALSE(gexec->GetStepEvent().IsScheduled() && gexec->GetStepEvent().GetType() != rSimEvent::Idle);
  rWexPublisherInterface& robot = *cell.exec;
  EXPECT_TRUE(robot.ExecutePublishedAction("Gripper::Main"));
  cell.RunTo(2.0);
  EXPECT_EQ(Count("gripper main"), 1);
}

}  // namespace

namespace {

TEST_F(Actions, AHeldPositionKeepsItsWorldPlaceWhenTheRobotMoves) {
  rWexMotionStatement* loose = cell.AddMotionAt(cell.main, {20, -30, 25, 40, 35, -60});
  rWexMotionStatement* held = cell.AddMotionAt(cell.main, {25, -30, 25, 40, 35, -60});
  cell.Start();
  held->Hold();
  auto* looseChain = dynamic_cast<rKinChain*>(loose->GetTarget());
  auto* heldChain = dynamic_cast<rKinChain*>(held->GetTarget());
  ASSERT_NE(looseChain, nullptr);
  ASSERT_NE(heldChain, nullptr);
  ASSERT_NE(heldChain->GetBase(), nullptr);
  auto world = [](rKinChain* chain) {
    rMatrix base;
    chain->GetBase()->GetPosInWorld(base);
    return base * chain->GetTarget();
  };
  const rMatrix looseTarget = looseChain->GetTarget();
  const double looseJoint = looseChain->GetValue(0);
  const rMatrix heldWorld = world(heldChain);
  const rMatrix heldTarget = heldChain->GetTarget();

  rMatrix& local = cell.robot->Transform()->EditLocalMatrix();
  local.SetPosition(local(0, 3) + 5, local(1, 3) - 5, local(2, 3));
  cell.desk.sim.Update();

  for (int r = 0; r < 3; ++r) {
    EXPECT_NEAR(looseChain->GetTarget()(r, 3), looseTarget(r, 3), 1e-9) << r;
    EXPECT_NEAR(world(heldChain)(r, 3), heldWorld(r, 3), 1e-6) << r;
  }
  EXPECT_NEAR(looseChain->GetValue(0), looseJoint, 1e-9);
  EXPECT_GT(std::abs(heldChain->GetTarget()(0, 3) - heldTarget(0, 3)) +
                std::abs(heldChain->GetTarget()(1, 3) - heldTarget(1, 3)),
            1.0);
  EXPECT_TRUE(held->IsReachable());
}

// A position's target is the tool in the base frame: it does not depend on
// where the flange (the tool frame's node) stands. Jogging or running the
// robot therefore leaves every taught position as taught, held or not. A
// wrist wound past half a turn (J6 at 300, the place of -60) stays wound:
// solving the positions again at each move of the flange would unwind it,
// so that moving the robot rewrote the program and the run ended a turn
// away from where it was taught.
TEST_F(Actions, MovingTheRobotLeavesTheTaughtJointsAsTaught) {
  rWexMotionStatement* loose = cell.AddMotionAt(cell.main, {20, -30, 25, 40, 35, 300});
  rWexMotionStatement* held = cell.AddMotionAt(cell.main, {-10, -30, 25, 40, 35, 300});
  held->Hold();
  struct Taught {
    rWexMotionStatement* motion;
    rKinChain* chain;
    std::vector<double> joints;
    rMatrix target;
  };
  std::vector<Taught> taught;
  for (rWexMotionStatement* m : {loose, held}) {
    auto* chain = dynamic_cast<rKinChain*>(m->GetTarget());
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(chain->GetTool(), nullptr);
    ASSERT_TRUE(m->IsReachable());
    taught.push_back({m, chain, {chain->GetValues(), chain->GetValues() + 6}, chain->GetTarget()});
  }
  auto expectTaught = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const Taught& t : taught) {
      SCOPED_TRACE(t.motion == held ? "held" : "not held");
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(t.chain->GetValue(i), t.joints[std::size_t(i)], 1e-9) << "J" << i + 1;
      EXPECT_TRUE(t.chain->GetTarget().Equals(t.target, 1e-9, 1e-9));
      EXPECT_TRUE(t.motion->IsReachable());
    }
  };

  // Jogged: the controller takes other joints and the flange moves.
  rSimNode* flange = cell.ctrl->GetToolAt(0)->GetNode();
  ASSERT_NE(flange, nullptr);
  const rMatrix flangeBefore = flange->Transform()->GetWorldMatrix();
  std::unique_ptr<rJointSet> jog(cell.ctrl->CreatePoint());
  jog->ReadInitValues();
  jog->SetValue(0, cell.home + 15);
  jog->SetValue(5, 90);
  jog->WriteToController(true);
  cell.desk.sim.Update();
  ASSERT_FALSE(flange->Transform()->GetWorldMatrix().Equals(flangeBefore, 1e-3, 1e-3));
  expectTaught("jogged");

  // Run: the robot goes to each position and stops at the last one.
  cell.Start();
  cell.RunTo(20.0);
  expectTaught("run");
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(cell.Joint(i), taught[1].joints[std::size_t(i)], 1e-6) << "J" << i + 1;
}

}  // namespace

namespace {

// A wrist wound past half a turn (J6 at 300 stands where -60 does) stays
// wound whenever its position is solved again, held or not: across a run
// and its reset (which puts every base and tool frame back), a move of the
// robot component, and an edit of the tool frame that the position then
// reaches with other joints. Solved from the target alone it came back a
// turn away, and the program saved then ran the wrist the other way round.
TEST(WoundWrists, StayWoundWhenTheirPositionsAreSolvedAgain) {
  struct Road {
    const char* name;
    std::function<void(execfx::Cell&)> take;
    // The position then needs another wrist: a straight one bends a little.
    bool bends;
  };
  const Road roads[] = {
      {"a run and its reset",
       [](execfx::Cell& c) {
         c.RunTo(20.0);
         c.desk.sim.Reset();
       },
       false},
      {"the robot component moved",
       [](execfx::Cell& c) {
         rMatrix& local = c.robot->Transform()->EditLocalMatrix();
         local.SetPosition(local(0, 3) + 5, local(1, 3) - 5, local(2, 3));
         c.desk.sim.Update();
       },
       false},
      {"the tool frame edited",
       [](execfx::Cell& c) {
         rMatrix m = c.ctrl->Tools().GetFrameMatrix(0);
         m(2, 3) += 10;
         c.ctrl->Tools().SetFrameTransformation(0, m);
         c.desk.sim.Update();
       },
       true},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    execfx::Cell cell;
    ASSERT_NE(cell.exec, nullptr);
    rWexMotionStatement* loose = cell.AddMotionAt(cell.main, {20, -30, 25, 40, 35, 300});
    rWexMotionStatement* held = cell.AddMotionAt(cell.main, {-10, -30, 25, 40, 35, 300});
    held->Hold();
    // A straight wrist leaves the split between J4 and J6 to the position.
    rWexMotionStatement* straight = cell.AddMotionAt(cell.main, {20, -30, 25, 40, 0, -40});
    cell.Start();
    road.take(cell);
    {
      SCOPED_TRACE("straight wrist");
      auto* chain = dynamic_cast<rKinChain*>(straight->GetTarget());
      ASSERT_NE(chain, nullptr);
      const double taught[3] = {40.0, 0.0, -40.0};
      if (road.bends) {
        // The wrist is no longer straight: J4 and J6 are the pose's, their
        // sum near the taught one.
        EXPECT_LT(std::fabs(std::remainder(chain->GetValue(3) + chain->GetValue(5), 360.0)), 10.0);
        EXPECT_LT(std::fabs(chain->GetValue(4)), 10.0);
      } else {
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(chain->GetValue(3 + i), taught[i], 1e-6) << "J" << i + 4;
      }
      EXPECT_TRUE(straight->IsReachable());
      std::unique_ptr<rKinChain> reached(static_cast<rKinChain*>(chain->Clone()));
      reached->ForceState(rKinChain::JointsValid);
      ASSERT_TRUE(reached->Forward());
      EXPECT_TRUE(reached->GetTarget().Equals(chain->GetTarget(), 1e-6, 1e-6));
      std::unique_ptr<rXMLTree::Element> saved(straight->Serialize());
      rWexMotionStatement read(saved.get(), straight->GetRoutine());
      auto* again = dynamic_cast<rKinChain*>(read.GetTarget());
      ASSERT_NE(again, nullptr);
      for (int i = 3; i < 6; ++i) EXPECT_NEAR(again->GetValue(i), chain->GetValue(i), 1e-6) << "J" << i + 1;
    }
    for (rWexMotionStatement* m : {loose, held}) {
      SCOPED_TRACE(m == held ? "held" : "not held");
      auto* chain = dynamic_cast<rKinChain*>(m->GetTarget());
      ASSERT_NE(chain, nullptr);
      // Near the turn it was taught in (a moved tool asks for a little
      // more or less wrist), and the joints reach the position's target.
      EXPECT_NEAR(chain->GetValue(5), 300.0, 10.0);
      EXPECT_TRUE(m->IsReachable());
      std::unique_ptr<rKinChain> reached(static_cast<rKinChain*>(chain->Clone()));
      reached->ForceState(rKinChain::JointsValid);
      ASSERT_TRUE(reached->Forward());
      EXPECT_TRUE(reached->GetTarget().Equals(chain->GetTarget(), 1e-6, 1e-6));
      // Written and read back, the position is as wound.
      std::unique_ptr<rXMLTree::Element> saved(m->Serialize());
      rWexMotionStatement read(saved.get(), m->GetRoutine());
      auto* again = dynamic_cast<rKinChain*>(read.GetTarget());
      ASSERT_NE(again, nullptr);
      EXPECT_NEAR(again->GetValue(5), chain->GetValue(5), 1e-9);
    }
  }
}

// The user's J1 for a wrist centre on the first axis, as a position shows
// it among its parameters ("<robot>::Joint1", standing for the solver's
// "Joint1"), or null.
rTVariable<double>* FirstJointValue(rJointSet* point) {
  rVariableSpace* space = point ? &point->GetVariables() : nullptr;
  for (int i = 0; space && i < space->Count(); ++i) {
    auto* proxy = dynamic_cast<rProxyVariable*>((*space)[i]);
    if (proxy && proxy->GetName().EndsWith("::Joint1")) return dynamic_cast<rTVariable<double>*>(proxy->GetTarget());
  }
  return nullptr;
}

// The sample arm's J2 that puts the wrist centre on the first axis when J2 +
// J3 is a quarter turn: it lies JointOffset1 (25) + LinkLength2 (315) cos J2
// + JointOffset3 (35) from the axis.
const double kAxisJ2 = std::acos(-60.0 / 315.0) * 180.0 / 3.14159265358979323846;

// A position of the cell's main routine at joints, its user's "Joint1" -25.
struct UserJoint1Position {
  rWexMotionStatement* motion = nullptr;
  rKinChain* chain = nullptr;
  rTVariable<double>* joint1 = nullptr;
};
void AddUserJoint1Position(execfx::Cell& cell, const double (&joints)[6], UserJoint1Position& p) {
  p.motion = cell.AddMotionAt(cell.main, joints);
  p.chain = dynamic_cast<rKinChain*>(p.motion->GetTarget());
  ASSERT_NE(p.chain, nullptr);
  p.joint1 = FirstJointValue(p.chain);
  ASSERT_NE(p.joint1, nullptr);
  p.joint1->SetValue(-25.0);
}

// Where joints put the chain's tool.
rMatrix TargetOfJoints(const rKinChain& chain, const double* joints) {
  std::unique_ptr<rKinChain> probe(static_cast<rKinChain*>(chain.Clone()));
  for (int i = 0; i < 6; ++i) probe->SetValue(i, joints[i]);
  probe->ForceState(rKinChain::JointsValid);
  EXPECT_TRUE(probe->Forward());
  return probe->GetTarget();
}

// Whether the chain's own joints put its tool at target.
bool JointsReach(const rKinChain& chain, const rMatrix& target) {
  std::unique_ptr<rKinChain> reached(static_cast<rKinChain*>(chain.Clone()));
  reached->ForceState(rKinChain::JointsValid);
  return reached->Forward() && reached->GetTarget().Equals(target, 1e-6, 1e-6);
}

// A position whose wrist centre lies on the first axis leaves J1 free: the
// solver turns J1 as it is given and the wrist makes up the rest. Solved
// again for its target (a run's reset, the robot moved) it keeps the J1 it
// was taught, and the wrist with it; given the solver's own free value
// instead, the arm came back at another J1 and the program saved then ran
// the robot to joints never taught. The position's own "Joint1" (the
// user's value, which a linear motion through the axis turns J1 to) stays
// what the user set: the taught J1 serves that one solve only. So it is
// with a straight wrist as well (J4 free too), and for a linear position,
// whose joints are solved again from its marker when it is read back.
TEST(FirstAxisPositions, KeepTheirTaughtFirstJointWhenSolvedAgain) {
  struct Road {
    const char* name;
    std::function<void(execfx::Cell&)> take;
  };
  const Road roads[] = {
      {"a run and its reset",
       [](execfx::Cell& c) {
         c.RunTo(20.0);
         c.desk.sim.Reset();
       }},
      {"the robot component moved",
       [](execfx::Cell& c) {
         rMatrix& local = c.robot->Transform()->EditLocalMatrix();
         local.SetPosition(local(0, 3) + 5, local(1, 3) - 5, local(2, 3));
         c.desk.sim.Update();
       }},
  };
  const double j2 = kAxisJ2;
  struct Pose {
    const char* name;
    double joints[6];
    const char* interpolator;
  };
  const Pose poses[] = {
      {"bent wrist", {40, j2, 90 - j2, 10, 30, 20}, "Joint"},
      {"straight wrist, linear", {40, j2, 90 - j2, 10, 0, 20}, "Linear"},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    execfx::Cell cell;
    ASSERT_NE(cell.exec, nullptr);
    std::vector<rWexMotionStatement*> motions;
    std::vector<rTVariable<double>*> values;
    for (const Pose& pose : poses) {
      rWexMotionStatement* motion = cell.AddMotionAt(cell.main, pose.joints);
      motion->GetTarget()->SetInterpolatorType(pose.interpolator);
      rTVariable<double>* joint1 = FirstJointValue(motion->GetTarget());
      ASSERT_NE(joint1, nullptr);
      joint1->SetValue(-25.0);
      motions.push_back(motion);
      values.push_back(joint1);
    }
    cell.Start();
    road.take(cell);
    for (std::size_t p = 0; p < motions.size(); ++p) {
      SCOPED_TRACE(poses[p].name);
      const double* taught = poses[p].joints;
      auto* chain = dynamic_cast<rKinChain*>(motions[p]->GetTarget());
      ASSERT_NE(chain, nullptr);
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(chain->GetValue(i), taught[i], 1e-6) << "J" << i + 1;
      EXPECT_EQ(FirstJointValue(chain), values[p]);
      EXPECT_EQ(values[p]->GetValue(), -25.0);
      EXPECT_TRUE(motions[p]->IsReachable());
      EXPECT_TRUE(JointsReach(*chain, chain->GetTarget()));
      // Written and read back (a linear one is solved again from its
      // marker), the position has the same joints and "Joint1".
      std::unique_ptr<rXMLTree::Element> saved(motions[p]->Serialize());
      rWexMotionStatement read(saved.get(), motions[p]->GetRoutine());
      auto* again = dynamic_cast<rKinChain*>(read.GetTarget());
      ASSERT_NE(again, nullptr);
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(again->GetValue(i), taught[i], 1e-6) << "read back, J" << i + 1;
      ASSERT_NE(FirstJointValue(again), nullptr);
      EXPECT_EQ(FirstJointValue(again)->GetValue(), -25.0);
    }
  }
}

// A solve that raises (a target that is not a number) leaves the position's
// "Joint1" at the user's value, not at the taught J1 handed to the solver
// for that solve, which a save would then write as the user's; and the
// position goes on following its target (left busy, it and its chain
// ignored every target set afterwards).
TEST(FirstAxisPositions, KeepTheirFirstJointValueWhenASolveRaises) {
  const double j2 = kAxisJ2;
  const double taught[6] = {40, j2, 90 - j2, 10, 30, 20};
  execfx::Cell cell;
  ASSERT_NE(cell.exec, nullptr);
  UserJoint1Position p;
  ASSERT_NO_FATAL_FAILURE(AddUserJoint1Position(cell, taught, p));
  rWexMotionStatement* motion = p.motion;
  rKinChain* chain = p.chain;
  rTVariable<double>* joint1 = p.joint1;
  cell.Start();
  rMatrix target = chain->GetTarget();
  target(0, 3) = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(chain->SetTarget(target), rMessage);
  EXPECT_EQ(joint1->GetValue(), -25.0);
  // The position still follows a target set afterwards: its marker moves
  // there and its joints are solved for it.
  const double moved[6] = {10, j2 - 20, 90 - j2, 10, 30, 20};
  const rMatrix next = TargetOfJoints(*chain, moved);
  chain->SetTarget(next);
  EXPECT_TRUE(motion->GetMarker().GetMatrix() == next);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(chain->GetValue(i), moved[i], 1e-6) << "J" << i + 1;
  EXPECT_TRUE(motion->IsReachable());
}

// A position the user moves onto the first axis (a drag or a translation
// sets its target) is solved as the solver has it: J1 is the user's
// "Joint1", the wrist makes up the rest. Only a target solved again as it
// stood keeps the J1 it had.
TEST(FirstAxisPositions, AMovedOntoTheAxisTakeTheUsersFirstJoint) {
  const double j2 = kAxisJ2;
  const double off[6] = {40, j2 - 20, 90 - j2, 10, 30, 20};
  const double on[6] = {40, j2, 90 - j2, 10, 30, 20};
  execfx::Cell cell;
  ASSERT_NE(cell.exec, nullptr);
  UserJoint1Position p;
  ASSERT_NO_FATAL_FAILURE(AddUserJoint1Position(cell, off, p));
  cell.Start();
  // The target on the axis, where the joints "on" put the tool.
  const rMatrix target = TargetOfJoints(*p.chain, on);
  p.chain->SetTarget(target);
  EXPECT_NEAR(p.chain->GetValue(0), -25.0, 1e-6);
  EXPECT_EQ(p.joint1->GetValue(), -25.0);
  EXPECT_TRUE(p.motion->IsReachable());
  EXPECT_TRUE(JointsReach(*p.chain, target));
}


// A position given joints with their own target keeps them, on the first
// axis too: Touch-Up (the teach window's point takes the robot's joints and
// the position takes the point) stores the robot's J1, not the user's
// "Joint1" with the wrist turned to match, which Touch-Up then also wrote to
// the robot. So too a position given another base by name, the same target
// there: solved again as when its base frame moves, it keeps its J1.
TEST(FirstAxisPositions, TouchedUpOrGivenAnotherBaseKeepTheirFirstJoint) {
  const double j2 = kAxisJ2;
  const double off[6] = {10, j2 - 20, 90 - j2, 10, 30, 20};
  const double on[6] = {40, j2, 90 - j2, 10, 30, 20};
  {
    SCOPED_TRACE("touch-up");
    execfx::Cell cell;
    ASSERT_NE(cell.exec, nullptr);
    UserJoint1Position p;
    ASSERT_NO_FATAL_FAILURE(AddUserJoint1Position(cell, off, p));
    rKinChain* chain = p.chain;
    cell.Start();
    for (int i = 0; i < 6; ++i) cell.ctrl->SetJointValue(i, on[i]);
    std::unique_ptr<rJointSet> point(cell.ctrl->CreatePoint());
    ASSERT_NE(point, nullptr);
    ASSERT_TRUE(point->Assign(chain));
    point->ReadFromController();
    ASSERT_TRUE(point->MakeComplete());
    ASSERT_TRUE(chain->Assign(point.get()));
    chain->WriteToController(true);
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(chain->GetValue(i), on[i], 1e-6) << "J" << i + 1;
      EXPECT_NEAR(cell.Joint(i), on[i], 1e-6) << "robot J" << i + 1;
    }
    EXPECT_EQ(p.joint1->GetValue(), -25.0);
    EXPECT_TRUE(p.motion->IsReachable());
  }
  {
    SCOPED_TRACE("another base");
    execfx::Cell cell;
    ASSERT_NE(cell.exec, nullptr);
    // Above the robot's base: the same target there still lies on the axis.
    auto* raised = new rSimBaseFrame;
    raised->SetName("Raised");
    rMatrix place;
    place.SetPosition(0, 0, 50);
    raised->SetPosition(place);
    cell.ctrl->Bases().Add(raised);
    cell.ctrl->Resolve();
    UserJoint1Position p;
    ASSERT_NO_FATAL_FAILURE(AddUserJoint1Position(cell, on, p));
    rKinChain* chain = p.chain;
    cell.Start();
    const rMatrix target = chain->GetTarget();
    p.motion->SetBaseName("Raised");
    ASSERT_EQ(chain->GetBase(), raised);
    EXPECT_TRUE(chain->GetTarget() == target);
    EXPECT_NEAR(chain->GetValue(0), 40.0, 1e-6);
    EXPECT_EQ(p.joint1->GetValue(), -25.0);
    EXPECT_TRUE(p.motion->IsReachable());
    EXPECT_TRUE(JointsReach(*chain, target));
  }
}

// The position "Turn" of Robot2's program in the sample cell, or null.
rKinChain* TurnOf(layoutfx::Desk& desk) {
  for (rSimNode* c = desk.World()->GetFirstChild(); c; c = c->GetNextSibling()) {
    if (std::string(c->GetName(nullptr)) != "Robot2") continue;
    auto* exec = dynamic_cast<rWexExecutor*>(c->FindFunctionality("Program"));
    rWexRoutine* main = exec && exec->GetProgram() ? exec->GetProgram()->GetMainRoutine() : nullptr;
    for (int i = 0; main && i < main->GetStatementCount(); ++i) {
      auto* motion = dynamic_cast<rWexMotionStatement*>(main->GetStatement(i));
      if (motion && motion->GetMarker().GetName() == rString("Turn")) return dynamic_cast<rKinChain*>(motion->GetTarget());
    }
  }
  return nullptr;
}

// The sample cell with Robot2's "Turn" taught with its wrist centre on the
// first axis at J1 40 and its "Joint1" at -25: opened (which solves the
// position again for its target), saved under another name and opened
// again, the position keeps both, its J1 and the user's "Joint1".
TEST(FirstAxisPositions, KeepTheirFirstJointValueWhenALayoutIsOpenedAndSaved) {
  zstest::TempDir tmp;
  const std::string layout = zstest::SampleCopy(tmp, "robotcell.nwm");
  const std::string programFile = zstest::SampleCopy(tmp, "robotcell_robot2.xml");
  std::string text = zstest::ReadFile(programFile);
  const auto frame = text.find("<Frame NAME=\"Turn\"");
  ASSERT_NE(frame, std::string::npos);
  const auto begin = text.rfind("<Target>", frame);
  const auto end = text.rfind("</Target>", frame);
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  ASSERT_LT(begin, end);
  // The sample arm's wrist centre on the first axis (as in the test above).
  const double j2 = std::acos(-60.0 / 315.0) * 180.0 / 3.14159265358979323846;
  const double taught[6] = {40, j2, 90 - j2, 10, 30, 20};
  std::string target = "<Target>\n<Joints>\n";
  for (double v : taught) target += Format("<DOUBLE>%.17g</DOUBLE>\n", v).c_str();
  target +=
      "</Joints>\n<Parameters>\n<VALUE name=\"Interpolator\">Joint</VALUE>\n"
      "<VALUE name=\"Interpolator::JointSpeed\">60</VALUE>\n<VALUE name=\"Robot2::Joint1\">-25</VALUE>\n"
      "</Parameters>\n";
  text.replace(begin, end - begin, target);
  zstest::WriteFile(programFile, text);

  auto expectTaught = [&](layoutfx::Desk& desk) {
    rKinChain* chain = TurnOf(desk);
    ASSERT_NE(chain, nullptr);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(chain->GetValue(i), taught[i], 1e-6) << "J" << i + 1;
    rTVariable<double>* joint1 = FirstJointValue(chain);
    ASSERT_NE(joint1, nullptr);
    EXPECT_EQ(joint1->GetValue(), -25.0);
  };
  layoutfx::Desk desk;
  rSaveLayoutCommand save;
  rClearWorldCommand clear;
  desk.manager.RegisterCommand("simSaveLayout", &save);
  desk.manager.RegisterCommand("simClearWorld", &clear);
  ASSERT_TRUE(desk.Load(layout)) << desk.lastError;
  desk.sim.Update();
  {
    SCOPED_TRACE("opened");
    expectTaught(desk);
  }
  const rUri saved(("file:///" + (tmp / "saved.nwm")).c_str());
  desk.lastError.clear();
  desk.manager.Execute("simSaveLayout", 3, new rTEventParam2<const rUri&, bool>(saved, false));
  ASSERT_TRUE(desk.lastError.empty()) << desk.lastError;
  ASSERT_TRUE(desk.manager.Execute("simClearWorld"));
  ASSERT_TRUE(desk.Load(tmp / "saved.nwm")) << desk.lastError;
  desk.sim.Update();
  {
    SCOPED_TRACE("saved and opened again");
    expectTaught(desk);
  }
}

// Opens the sample cell with Robot2's "Turn" taught with the wrist joints
// given (J4, J5 and J6 as the file holds them), saves it under another name
// and opens that: each time the position has J4 and J6 as taught.
void OpenAndSaveKeepsTurn(const std::string& wrist, double j4, double j6) {
  zstest::TempDir tmp;
  const std::string layout = zstest::SampleCopy(tmp, "robotcell.nwm");
  const std::string programFile = zstest::SampleCopy(tmp, "robotcell_robot2.xml");
  std::string text = zstest::ReadFile(programFile);
  const auto frame = text.find("<Frame NAME=\"Turn\"");
  ASSERT_NE(frame, std::string::npos);
  const std::string sample = "<DOUBLE>0</DOUBLE>\n<DOUBLE>50</DOUBLE>\n<DOUBLE>90</DOUBLE>\n</Joints>";
  const auto at = text.rfind(sample, frame);
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, sample.size(), wrist);
  zstest::WriteFile(programFile, text);

  auto turn = [](layoutfx::Desk& desk, int joint) {
    rKinChain* chain = TurnOf(desk);
    return chain ? chain->GetValue(joint) : -1e9;
  };

  layoutfx::Desk desk;
  rSaveLayoutCommand save;
  rClearWorldCommand clear;
  desk.manager.RegisterCommand("simSaveLayout", &save);
  desk.manager.RegisterCommand("simClearWorld", &clear);
  ASSERT_TRUE(desk.Load(layout)) << desk.lastError;
  desk.sim.Update();
  EXPECT_NEAR(turn(desk, 3), j4, 1e-9);
  EXPECT_NEAR(turn(desk, 5), j6, 1e-9);
  const rUri target(("file:///" + (tmp / "saved.nwm")).c_str());
  desk.lastError.clear();
  desk.manager.Execute("simSaveLayout", 3, new rTEventParam2<const rUri&, bool>(target, false));
  ASSERT_TRUE(desk.lastError.empty()) << desk.lastError;
  ASSERT_TRUE(desk.manager.Execute("simClearWorld"));
  ASSERT_TRUE(desk.Load(tmp / "saved.nwm")) << desk.lastError;
  desk.sim.Update();
  EXPECT_NEAR(turn(desk, 3), j4, 1e-9);
  EXPECT_NEAR(turn(desk, 5), j6, 1e-9);
}

// A layout whose robot program file lacks its main routine does not open:
// the world stays as it was, and the failure names the program file and the
// part it lacks. Opened without the program, the layout's next save would
// name a program file it no longer holds.
TEST(WexLayouts, ALayoutWhoseProgramCannotBeReadFailsAndLeavesTheWorldAsItWas) {
  zstest::TempDir tmp;
  const std::string layout = zstest::SampleCopy(tmp, "robotcell.nwm");
  for (const char* name : {"robotcell_robot2.xml", "robotcell_gripper.xml"}) zstest::SampleCopy(tmp, name);
  const std::string programFile = zstest::SampleCopy(tmp, "robotcell_robot1.xml");
  std::string text = zstest::ReadFile(programFile);
  for (const std::string tag : {"<wxf2_MainRoutine>", "</wxf2_MainRoutine>"}) {
    const auto at = text.find(tag);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, tag.size(), tag[1] == '/' ? "</wxf2_Routine>" : "<wxf2_Routine>");
  }
  zstest::WriteFile(programFile, text);

  layoutfx::Desk desk;
  const std::string cell = "file://" + zstest::SamplePath("cell.nwm");
  ASSERT_TRUE(desk.Load(cell)) << desk.lastError;
  const std::string before = desk.LayoutText();
  const int top = desk.TopCount();
  desk.lastError.clear();
  EXPECT_FALSE(desk.Load(layout));
  EXPECT_NE(desk.lastError.find("Could not read program file"), std::string::npos) << desk.lastError;
  EXPECT_NE(desk.lastError.find("robotcell_robot1.xml"), std::string::npos) << desk.lastError;
  EXPECT_NE(desk.lastError.find("wxf2_MainRoutine"), std::string::npos) << desk.lastError;
  EXPECT_EQ(desk.LayoutText(), before);
  EXPECT_EQ(desk.TopCount(), top);
  EXPECT_EQ(desk.worldSelection.GetLayoutUri().GetValue().GetString(), rString(cell));
}

// The sample cell with Robot2's "Turn" taught with its wrist wound to J6 =
// 270 (its limits are +-360), or straight with J4 at 40 and J6 at -40:
// opened, shown and saved under another name, the saved layout holds the
// position as taught.
TEST(WoundWrists, ALayoutOpenedAndSavedKeepsThemWound) {
  const struct {
    const char* name;
    const char* wrist;
    double j4, j6;
  } wrists[] = {
      {"wound", "<DOUBLE>0</DOUBLE>\n<DOUBLE>50</DOUBLE>\n<DOUBLE>270</DOUBLE>\n</Joints>", 0, 270},
      {"straight", "<DOUBLE>40</DOUBLE>\n<DOUBLE>0</DOUBLE>\n<DOUBLE>-40</DOUBLE>\n</Joints>", 40, -40},
  };
  for (const auto& wrist : wrists) {
    SCOPED_TRACE(wrist.name);
    OpenAndSaveKeepsTurn(wrist.wrist, wrist.j4, wrist.j6);
  }
}

}  // namespace
