// The program model: routines, statements, names, the clipboard and calls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rt/rtsmartptr.h"
#include "simulation/wex/language/rwexexpressionstatements.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexsignalstatements.h"
#include "wexfixture.h"

namespace {

// Exercises the program model on a fresh rWexProgram per test, bound to the fixture's runtime as
// its executor. The tests build statement lists, name and rename routines, pass them through the
// clipboard, copy a whole program and tear a long one down. The main routine stands apart: it is
// there from the start and is not counted among the routines reached by index, so Names() leaves
// it out. Weak pointers show when an object has really been deleted. The runtime is declared
// before the program, so it outlives it.
struct WexProgram : ::testing::Test {
  wexfx::Runtime runtime;
  rWexProgram program{&runtime};

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < program.GetRoutineCount(); ++i) names.push_back(program.GetRoutine(i)->name.c_str());
    return names;
  }
};

TEST_F(WexProgram, StatementsByIndexAndTheirRoutine) {
  rWexRoutine* main = program.GetMainRoutine();
  for (int i : {-1, 0, 1}) EXPECT_EQ(main->GetStatement(i), nullptr) << i;

  auto* a = new rWexDelayStatement(main, 1.0);
  auto* b = new rWexDelayStatement(main, 2.0);
  auto* c = new rWexDelayStatement(main, 3.0);
  // The result is the index of the statement behind the new one, or -1 when nothing follows.
  // Putting b at 0 pushes a to 1, hence 1; putting c at 2 lands behind b and a, hence -1. A null
  // statement also gives -1, so the result alone does not tell a refusal from an append.
  EXPECT_EQ(main->InsertStatement(nullptr, -1), -1);
  EXPECT_EQ(main->AddStatement(a), -1);  // now the last one
  EXPECT_EQ(main->InsertStatement(b, 0), 1);
  EXPECT_EQ(main->InsertStatement(c, 2), -1);
  ASSERT_EQ(main->GetStatementCount(), 3);
  EXPECT_EQ(main->GetStatement(0), b);
  EXPECT_EQ(main->GetStatement(1), a);
  // An index equal to the count is already out of range and reads as null.
  EXPECT_EQ(main->GetStatement(3), nullptr);
  EXPECT_EQ(main->GetIndex(c), 2);
  EXPECT_EQ(main->GetIndex(nullptr), -1);

  // Removing keeps the statement alive; deleting takes it out.
  EXPECT_TRUE(main->RemoveStatement(a));
  // The second removal finds nothing in the list and reports that, without touching the statement.
  EXPECT_FALSE(main->RemoveStatement(a));
  EXPECT_EQ(main->GetIndex(a), -1);
  // The removed statement can be added again and goes to the end: b c becomes b c a. Deleting b
  // then leaves c a, without a RemoveStatement call.
  main->AddStatement(a);
  delete b;
  ASSERT_EQ(main->GetStatementCount(), 2);
  EXPECT_EQ(main->GetStatement(0), c);
  EXPECT_EQ(main->GetStatement(1), a);

  // A statement in the routine twice: its first occurrence goes, the order
  // of the rest stays (c a c leaves a c).
  main->AddStatement(c);
  EXPECT_TRUE(main->RemoveStatement(c));
  ASSERT_EQ(main->GetStatementCount(), 2);
  EXPECT_EQ(main->GetStatement(0), a);
  EXPECT_EQ(main->GetStatement(1), c);
}

TEST_F(WexProgram, DeletingARoutineDeletesItsStatementsAndClearsCalls) {
  rWexRoutine* pick = program.AddRoutine("Pick");
  auto* delay = new rWexDelayStatement(pick, 1.0);
  pick->AddStatement(delay);
  // The weak pointer turns null when the delay is deleted, which shows that the routine took its
  // statement with it.
  rTSmartPtr<rWexStatement> weak(delay);
  auto* call = new rWexCallStatement(program.GetMainRoutine(), pick);
  program.GetMainRoutine()->AddStatement(call);
  ASSERT_EQ(call->GetCalledRoutine(), pick);

  program.DeleteRoutine("Pick");
  EXPECT_TRUE(weak.IsNull());
  // The call stands in the main routine and survives; only its link to the deleted routine is
  // cleared.
  EXPECT_EQ(call->GetCalledRoutine(), nullptr);
  EXPECT_EQ(program.GetRoutineCount(), 0);
  program.DeleteRoutine("");  // the main routine is never deleted
  // The cast picks the overload taking a routine; null is ignored.
  program.DeleteRoutine(static_cast<rWexRoutine*>(nullptr));
  EXPECT_NE(program.GetMainRoutine(), nullptr);
}

TEST_F(WexProgram, RoutinesByNameAreExactAndNeverTheMainRoutine) {
  rWexRoutine* pick = program.AddRoutine("Pick");
  ASSERT_NE(pick, nullptr);
  // A taken name gives null and adds nothing, so the caller must check the result before using it.
  EXPECT_EQ(program.AddRoutine("Pick"), nullptr);
  EXPECT_EQ(program.GetRoutineCount(), 1);
  EXPECT_EQ(program.GetRoutine("Pick"), pick);
  EXPECT_EQ(program.GetRoutine("pick"), nullptr);
  // An empty name is accepted but never found; nor is the main routine.
  ASSERT_NE(program.AddRoutine(""), nullptr);
  EXPECT_EQ(program.GetRoutine(""), nullptr);
  EXPECT_EQ(program.GetRoutine(static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(program.GetRoutine("Main"), nullptr);
}

TEST_F(WexProgram, UniqueNamesTakeTheFirstFreeNumber) {
  // The search starts at 1 and takes the first gap, so with only "Sequence_2" present the answer
  // is "Sequence_1". A null prefix stands for "Sequence_", while a given prefix is used as it is,
  // without an underscore: "Pick" beside "Pick1" gives "Pick2".
  struct Case {
    std::vector<const char*> present;
    const char* prefix;
    const char* expected;
  } cases[] = {
      {{}, nullptr, "Sequence_1"},
      {{"Sequence_1", "Sequence_2"}, nullptr, "Sequence_3"},
      {{"Sequence_2"}, nullptr, "Sequence_1"},
      {{"Pick1"}, "Pick", "Pick2"},
  };
  for (const Case& c : cases) {
    wexfx::Runtime r;
    rWexProgram p(&r);
    for (const char* n : c.present) p.AddRoutine(n);
    EXPECT_STREQ(p.GetUniqueName(c.prefix).c_str(), c.expected);
  }
}

TEST_F(WexProgram, RenameRefusesMainAndTakenNames) {
  rWexRoutine* a = program.AddRoutine("A");
  program.AddRoutine("B");
  // "Main" is refused in any letter case, as are a name held by another routine, an empty one and
  // null.
  for (const char* name : {"Main", "MAIN", "main", "B", "", static_cast<const char*>(nullptr)})
    EXPECT_FALSE(program.RenameRoutine(a, name)) << (name ? name : "(null)");
  EXPECT_FALSE(program.RenameRoutine(program.GetMainRoutine(), "X"));
  EXPECT_FALSE(program.RenameRoutine(nullptr, "X"));
  EXPECT_STREQ(a->name.c_str(), "A");
  // "Main" is reserved only when renaming; the lookup itself is exact.
  EXPECT_TRUE(program.RenameRoutine(a, "Mains"));
}

TEST_F(WexProgram, RenameFollowsEveryCallAndConditionalCall) {
  rWexRoutine* a = program.AddRoutine("A");
  rWexRoutine* other = program.AddRoutine("Other");
  rWexRoutine* main = program.GetMainRoutine();
  // The two calls stand in different routines, one of them the main routine, so a rename has to go
  // through the main routine as well as the named ones.
  auto* call = new rWexCallStatement(main, "A");
  auto* cond = new rWexConditionalCallStatement(other, "1", nullptr);
  cond->SetRoutineName("A");
  auto* unrelated = new rWexCallStatement(other, "Other");
  main->AddStatement(call);
  other->AddStatement(cond);
  other->AddStatement(unrelated);

  ASSERT_TRUE(program.RenameRoutine(a, "B"));
  EXPECT_EQ(program.GetRoutine("B"), a);
  EXPECT_STREQ(call->GetRoutineName().c_str(), "B");
  // The calls lead to the renamed routine without a separate ResolveSubRoutineCalls.
  EXPECT_EQ(call->GetCalledRoutine(), a);
  EXPECT_STREQ(cond->GetRoutineName().c_str(), "B");
  EXPECT_EQ(cond->GetCalledRoutine(), a);
  EXPECT_STREQ(unrelated->GetRoutineName().c_str(), "Other");
}

TEST_F(WexProgram, PastedRoutinesAreNumberedFromTwo) {
  // The first paste carries no number and the second gets (2). The main routine is not in the
  // list, so its case holds the copies alone, while "Pick" comes before its own copies.
  struct Case {
    const char* source;  // null: the main routine
    int pastes;
    std::vector<std::string> names;
  } cases[] = {
      {nullptr, 2, {"Copy of Main", "Copy (2) of Main"}},
      {"Pick", 3, {"Pick", "Copy of Pick", "Copy (2) of Pick", "Copy (3) of Pick"}},
  };
  for (const Case& c : cases) {
    wexfx::Runtime r;
    rWexProgram p(&r);
    rWexRoutine* source = c.source ? p.AddRoutine(c.source) : p.GetMainRoutine();
    source->AddStatement(new rWexDelayStatement(source, 0.5));
    EXPECT_EQ(p.PasteRoutine(), nullptr);  // empty clipboard
    ASSERT_NE(p.CopyRoutine(source), nullptr);
    // Pasting does not use up the clipboard: one copy serves several pastes, each giving a routine
    // of its own.
    for (int i = 0; i < c.pastes; ++i) {
      rWexRoutine* pasted = p.PasteRoutine();
      ASSERT_NE(pasted, nullptr);
      EXPECT_EQ(pasted->GetStatementCount(), 1);
      // The pasted statement must name the new routine as its owner, not the one it was copied
      // from.
      EXPECT_EQ(pasted->GetStatement(0)->GetRoutine(), pasted);
    }
    std::vector<std::string> names;
    for (int i = 0; i < p.GetRoutineCount(); ++i) names.push_back(p.GetRoutine(i)->name.c_str());
    EXPECT_EQ(names, c.names);
  }
}

TEST_F(WexProgram, CutKeepsTheMainRoutineAndRemovesASubroutine) {
  rWexRoutine* main = program.GetMainRoutine();
  // Cutting the main routine fills the clipboard but leaves the routine in place, since a program
  // needs one.
  ASSERT_NE(program.CutRoutine(main), nullptr);
  EXPECT_EQ(program.GetMainRoutine(), main);
  EXPECT_NE(program.GetClipboardRoutine(), nullptr);

  program.AddRoutine("Pick");
  rWexRoutine* clip = program.CutRoutine(program.GetRoutine("Pick"));
  ASSERT_NE(clip, nullptr);
  // The clipboard keeps the plain name. The prefix comes with pasting, even though "Pick" is free
  // again by then.
  EXPECT_STREQ(clip->name.c_str(), "Pick");
  EXPECT_EQ(program.GetRoutineCount(), 0);
  ASSERT_NE(program.PasteRoutine(), nullptr);
  EXPECT_EQ(Names(), std::vector<std::string>{"Copy of Pick"});
}

TEST_F(WexProgram, CopiedProgramResolvesItsOwnCalls) {
  rWexRoutine* pick = program.AddRoutine("Pick");
  program.GetMainRoutine()->AddStatement(new rWexCallStatement(program.GetMainRoutine(), pick));
  program.programName = rStoreString("Cell");

  // With null as the second argument the copy takes over the executor of its source.
  rWexProgram copy(program, nullptr);
  EXPECT_EQ(copy.GetExecutor(), &runtime);
  EXPECT_STREQ(copy.programName.c_str(), "Cell");
  auto* call = dynamic_cast<rWexCallStatement*>(copy.GetMainRoutine()->GetStatement(0));
  ASSERT_NE(call, nullptr);
  // The copied call must lead to the copy's own "Pick"; a link to the source's routine would tie
  // the two programs together.
  EXPECT_EQ(call->GetCalledRoutine(), copy.GetRoutine("Pick"));
  EXPECT_NE(call->GetCalledRoutine(), pick);
  EXPECT_TRUE(copy.HasChanged());
  EXPECT_STREQ(copy.GetSaveName().c_str(), "Cell");
}

TEST_F(WexProgram, HoldAndReleaseSetTheFlag) {
  program.Hold();
  EXPECT_TRUE(program.IsHeld());
  EXPECT_TRUE(program.GetMainRoutine()->IsHeld());
  program.Release();
  EXPECT_FALSE(program.IsHeld());
}

TEST_F(WexProgram, ALongProgramIsDeletedWithEveryStatementAndCall) {
  // A long main routine calling a long subroutine; watched statements at
  // both ends and in the middle of each.
  constexpr int kStatements = 50000;
  auto made = std::make_unique<rWexProgram>(&runtime);
  rWexRoutine* main = made->GetMainRoutine();
  rWexRoutine* pick = made->AddRoutine("Pick");
  std::vector<rTSmartPtr<rWexStatement>> watched;
  // Even indexes are delays and odd ones calls to pick, so each routine holds 25000 calls and pick
  // also calls itself. The watched indexes are 0, 25000 and 49999: two delays and a call per
  // routine.
  for (rWexRoutine* routine : {main, pick}) {
    for (int i = 0; i < kStatements; ++i) {
      rWexStatement* s = i % 2 ? static_cast<rWexStatement*>(new rWexCallStatement(routine, pick))
                               : new rWexDelayStatement(routine, 0.5);
      routine->AddStatement(s);
      if (i == 0 || i == kStatements / 2 || i == kStatements - 1) watched.emplace_back(s);
    }
  }
  rTSmartPtr<rWexRoutine> routine(pick);
  made.reset();
  EXPECT_TRUE(routine.IsNull());
  for (const auto& w : watched) EXPECT_TRUE(w.IsNull());

  // A statement deleted on its own still leaves from wherever it stands.
  for (int i = 0; i < 4; ++i) program.GetMainRoutine()->AddStatement(new rWexDelayStatement(program.GetMainRoutine(), i));
  // Both pointers are fetched before anything is deleted, as indexes shift afterwards. Of the
  // durations 0 1 2 3, deleting the last and the second leaves 0 2, so index 1 holds 2.0.
  rWexStatement* last = program.GetMainRoutine()->GetStatement(3);
  rWexStatement* second = program.GetMainRoutine()->GetStatement(1);
  delete last;
  delete second;
  ASSERT_EQ(program.GetMainRoutine()->GetStatementCount(), 2);
  EXPECT_DOUBLE_EQ(dynamic_cast<rWexDelayStatement*>(program.GetMainRoutine()->GetStatement(1))->duration.value, 2.0);
}

}  // namespace
