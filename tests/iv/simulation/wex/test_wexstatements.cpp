// What each statement asks of its executor when it runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "simulation/wex/language/rwexactionstatements.h"
#include "simulation/wex/language/rwexexpressionstatements.h"
#include "simulation/wex/language/rwexframestatements.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexsignalstatements.h"
#include "wexfixture.h"
#include "../control/jointfixture.h"

namespace {

using Calls = std::vector<std::string>;

// Runs single statements and compares what they ask of their executor with an expected list. The
// runtime writes each request down as text, such as "Output 2 0", and collects posted notes
// separately. Add puts a statement into the main routine and Run executes it directly, so no
// program has to be started. A test changes inputs, bases or actions on the runtime between runs
// to steer the next result.
struct WexStatements : ::testing::Test {
  jointfx::Cell cell{{{"J1", "-10", "10"}}};
  wexfx::Runtime runtime;
  std::unique_ptr<rWexProgram> program;
  rWexRoutine* main = nullptr;

  void SetUp() override {
    // The posted notes begin with this component's name, as in "Robot: hello".
    runtime.component = cell.component;
    program = std::make_unique<rWexProgram>(&runtime);
    main = program->GetMainRoutine();
  }
  // Builds the statement with the main routine as its first argument and appends it there. The
  // routine deletes it, so tests keep plain pointers.
  template <class T, class... A>
  T* Add(A&&... args) {
    auto* s = new T(main, std::forward<A>(args)...);
    main->AddStatement(s);
    return s;
  }
  // Clears the request log first, so the result covers this run alone. Posted notes are not
  // cleared and add up over a test, which the counts of texts rely on.
  Calls Run(rWexStatement* s) {
    runtime.calls.clear();
    s->Execute();
    return runtime.calls;
  }
};

TEST_F(WexStatements, SignalDelayCommentAndHalt) {
  // Setting an output, a comment and a halt end with "NoOper" after their effect; waiting and
  // delays make a single request instead. A delay of 0 still goes through "Time".
  struct Case {
    rWexStatement* statement;
    Calls calls;
  } cases[] = {
      {Add<rWexWaitBinStatement>(3, true), {"WaitInput 3 1 -1"}},
      {Add<rWexSetBinStatement>(2, false), {"Output 2 0", "NoOper"}},
      {Add<rWexDelayStatement>(0.0), {"Time 0"}},
      {Add<rWexDelayStatement>(1.5), {"Time 1.5"}},
      {Add<rWexCommentStatement>("hello", false), {"NoOper"}},
      {Add<rWexHaltStatement>(), {"Halt", "NoOper"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.statement), c.calls);
  // Notes carry the component's name, untranslated.
  ASSERT_EQ(runtime.posted.texts.size(), 1u);
  EXPECT_EQ(runtime.posted.texts[0], "Robot: hello");
}

TEST_F(WexStatements, CommentWithoutTextPostsTheComponentName) {
  // An empty text does not suppress the note; the prefix is posted alone.
  Run(Add<rWexCommentStatement>("", true));
  ASSERT_EQ(runtime.posted.texts.size(), 1u);
  EXPECT_EQ(runtime.posted.texts[0], "Robot: ");
}

TEST_F(WexStatements, CallsReachTheirRoutineOnceResolved) {
  auto* call = Add<rWexCallStatement>("Pick");
  // A call without a routine does not stop the program: it posts a note and passes as "NoOper".
  EXPECT_EQ(Run(call), (Calls{"NoOper"}));
  ASSERT_EQ(runtime.posted.texts.size(), 1u);
  EXPECT_EQ(runtime.posted.texts[0], "Robot: CALL TO NON-EXISTING SEQUENCE <Pick>");

  program->AddRoutine("Pick");
  // Binds calls to routines by their stored name; the call was made before "Pick" existed.
  program->ResolveSubRoutineCalls();
  EXPECT_EQ(Run(call), (Calls{"Call Pick"}));
  program->DeleteRoutine("Pick");
  EXPECT_EQ(Run(call), (Calls{"NoOper"}));
  // The first and third runs each posted a note, the resolved one in between none, hence 2.
  EXPECT_EQ(runtime.posted.texts.size(), 2u);

  // A copy into another program calls that program's routine of the name.
  wexfx::Runtime other;
  rWexProgram second(&other);
  rWexRoutine* target = second.AddRoutine("Pick");
  // Clone only makes the statement for the given routine. Adding it and resolving its call are
  // separate steps, so the called routine stays null until the second program resolves, although
  // "Pick" is already there.
  rWexStatement* copy = call->Clone(second.GetMainRoutine());
  second.GetMainRoutine()->AddStatement(copy);
  EXPECT_EQ(static_cast<rWexCallStatement*>(copy)->GetCalledRoutine(), nullptr);
  second.ResolveSubRoutineCalls();
  EXPECT_EQ(static_cast<rWexCallStatement*>(copy)->GetCalledRoutine(), target);
}

TEST_F(WexStatements, RemoteAndGripperStatementsUseTheirRoute) {
  EXPECT_EQ(Run(Add<rWexRemoteCallStatement>("Robot2::Main")), (Calls{"RemoteCall Robot2::Main"}));
  EXPECT_EQ(Run(Add<rWexRemoteWaitStatement>("Robot2::Main")), (Calls{"RemoteWait Robot2::Main"}));
  // A grasp is a remote call and the wait for it on the same route, in that order.
  EXPECT_EQ(Run(Add<rWexGraspStatement>("G::Grasp%GRIPPER_GRASP")),
            (Calls{"RemoteCall G::Grasp%GRIPPER_GRASP", "RemoteWait G::Grasp%GRIPPER_GRASP"}));

  // Only a release action is registered. Remapping therefore empties the grasp's old route instead
  // of keeping it, while the release gets the registered one.
  runtime.actions["GRIPPER_RELEASE"] = "Hub::G::Let%GRIPPER_RELEASE";
  auto* grasp = Add<rWexGraspStatement>("stale");
  auto* release = Add<rWexReleaseStatement>("");
  grasp->RemapStatement();
  release->RemapStatement();
  EXPECT_STREQ(grasp->GetRoute().c_str(), "");  // no grasp action reachable
  EXPECT_STREQ(release->GetRoute().c_str(), "Hub::G::Let%GRIPPER_RELEASE");
  // Remote statements keep their route.
  auto* remote = Add<rWexRemoteCallStatement>("A::B");
  remote->RemapStatement();
  EXPECT_STREQ(remote->GetRoute().c_str(), "A::B");
}

TEST_F(WexStatements, FrameStatementsResolveOnceAndAgainWhenTheFrameDies) {
  auto frame = std::make_unique<rSmartTarget>();
  runtime.bases["Table"] = frame.get();
  auto* setBase = Add<rWexSetBaseStatement>("Table");
  rMatrix m;
  m.TranslateRelX(5);
  setBase->SetPosition(m);
  EXPECT_EQ(Run(setBase), (Calls{"FindBase Table", "Place Table 5 0 0"}));
  // The frame found by the first run is remembered, so the second run places it without another
  // lookup.
  EXPECT_EQ(Run(setBase), (Calls{"Place Table 5 0 0"}));

  // A copy resolves on its own first execution.
  rWexStatement* copy = setBase->Clone(main);
  main->AddStatement(copy);
  EXPECT_EQ(Run(copy), (Calls{"FindBase Table", "Place Table 5 0 0"}));

  // The statement holds its frame weakly and reads null once it dies. The entry in bases goes too,
  // so the next run looks the name up again, finds nothing and places nothing.
  frame.reset();
  runtime.bases.erase("Table");
  EXPECT_EQ(setBase->GetFrame(), nullptr);
  EXPECT_EQ(Run(setBase), (Calls{"FindBase Table"}));

  EXPECT_EQ(Run(Add<rWexSetToolStatement>("Nothing")), (Calls{"FindTool Nothing"}));
}

TEST_F(WexStatements, WaitExpressionGoesOnOrWaits) {
  auto* wait = Add<rWexWaitExpressionStatement>("INPUT(1) && !INPUT(2)", 2.5);
  ASSERT_TRUE(wait->HasTree());
  EXPECT_EQ(Run(wait), (Calls{"WaitCondition 2.5"}));
  // The statement hands itself over as the one waiting. With both inputs off the condition is
  // false; input 1 alone makes it true, and input 2 makes it false again.
  EXPECT_EQ(runtime.waiting, wait);
  runtime.inputs[1] = true;
  EXPECT_EQ(Run(wait), (Calls{"NoOper"}));
  runtime.inputs[2] = true;
  EXPECT_EQ(Run(wait), (Calls{"WaitCondition 2.5"}));
  EXPECT_TRUE(runtime.posted.texts.empty());
}

TEST_F(WexStatements, ExpressionsAreCastToBoolAndReadComponentVariables) {
  struct Case {
    const char* text;
    bool tree;
    bool value;
  } cases[] = {
      {"1", true, true},
      {"0", true, false},
      {"2.5 * 0", true, false},
      {"INPUT(7)", true, false},  // a port without a signal
      {"Tx(1)", false, false},    // a matrix has no truth value
  };
  // Without a tree the condition counts as false, so "Tx(1)" waits just as "0" does.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto* wait = Add<rWexWaitExpressionStatement>(c.text, 0.0);
    EXPECT_EQ(wait->HasTree(), c.tree);
    EXPECT_EQ(Run(wait), (Calls{c.value ? "NoOper" : "WaitCondition 0"}));
  }
}

TEST_F(WexStatements, ExpressionsThatDoNotParseAreReported) {
  auto* wait = Add<rWexWaitExpressionStatement>("INPUT(1) &&", 0.0);
  EXPECT_FALSE(wait->HasTree());
  ASSERT_EQ(runtime.posted.texts.size(), 1u);
  EXPECT_NE(runtime.posted.texts[0].find("INPUT(1) &&"), std::string::npos);
  runtime.inputs[1] = true;
  // Input 1 is on, yet the statement waits: the part before "&&" is not evaluated on its own.
  EXPECT_EQ(Run(wait), (Calls{"WaitCondition 0"}));
  EXPECT_EQ(runtime.posted.texts.size(), 1u);  // reported when set, not at every run

  // A new expression replaces the failed one, and as input 1 is still on, the next run goes on at
  // once.
  wait->SetExpression("INPUT(1)");
  EXPECT_TRUE(wait->HasTree());
  EXPECT_EQ(Run(wait), (Calls{"NoOper"}));
}

TEST_F(WexStatements, ConditionalCallRepeatsWhileTrue) {
  rWexRoutine* sub = program->AddRoutine("Sub");
  // Both statements share condition and routine and differ only in repeat, so the extra "Repeat"
  // ahead of the call comes from that field.
  auto* once = Add<rWexConditionalCallStatement>("INPUT(0)", sub);
  auto* loop = Add<rWexConditionalCallStatement>("INPUT(0)", sub);
  loop->repeat = rStoreInt(1);
  EXPECT_EQ(Run(once), (Calls{"NoOper"}));
  runtime.inputs[0] = true;
  EXPECT_EQ(Run(once), (Calls{"Call Sub"}));
  EXPECT_EQ(Run(loop), (Calls{"Repeat", "Call Sub"}));
  EXPECT_TRUE(runtime.posted.texts.empty());
}

TEST_F(WexStatements, ConditionalCallToAMissingRoutinePostsANoteOnlyWhenTrue) {
  auto* cond = Add<rWexConditionalCallStatement>("INPUT(0)", nullptr);
  cond->SetRoutineName("Gone");
  EXPECT_EQ(Run(cond), (Calls{"NoOper"}));
  EXPECT_TRUE(runtime.posted.texts.empty());
  // The routine is looked at only once the condition holds. From then on every run posts a note,
  // so two runs give two, unlike a parse error, which is reported once.
  runtime.inputs[0] = true;
  EXPECT_EQ(Run(cond), (Calls{"NoOper"}));
  EXPECT_EQ(Run(cond), (Calls{"NoOper"}));
  ASSERT_EQ(runtime.posted.texts.size(), 2u);
  EXPECT_EQ(runtime.posted.texts[0], "Robot: CALL TO NON-EXISTING SEQUENCE <Gone>");
}

TEST_F(WexStatements, CopiedExpressionStatementsEvaluateForTheirOwnProgram) {
  rWexRoutine* sub = program->AddRoutine("Sub");
  auto* cond = Add<rWexConditionalCallStatement>("INPUT(4)", sub);
  wexfx::Runtime other;
  // Input 4 is on only in the second runtime, so the two statements must give different results if
  // each reads its own program's executor.
  other.inputs[4] = true;
  rWexProgram second(&other);
  rWexRoutine* sub2 = second.AddRoutine("Sub");
  rWexStatement* copy = cond->Clone(second.GetMainRoutine());
  second.GetMainRoutine()->AddStatement(copy);
  second.ResolveSubRoutineCalls();
  EXPECT_EQ(static_cast<rWexConditionalCallStatement*>(copy)->GetCalledRoutine(), sub2);
  // Executed directly, because Run clears and returns the log of the fixture's runtime, not this
  // one's.
  copy->Execute();
  EXPECT_EQ(other.calls, (Calls{"Call Sub"}));
  EXPECT_EQ(Run(cond), (Calls{"NoOper"}));  // the original reads its own inputs
}

}  // namespace
