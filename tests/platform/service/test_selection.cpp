// Selection classes, their command entries and the pool.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rt/rtcmdevent.h"
#include "service/rapplicationdata.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"

namespace {

// Checks how a selection's item count, its entry flags and its query listeners decide which
// commands are enabled, and how the pool forwards changes and tracks the current class. Stub
// selections let a test set the count, stub commands run a callback, and stub listeners answer
// queries or record events. The count passes through TestFlags or UpdateCommands into each
// command's enabled state, which the tests read back. A count written straight into a stub signals
// nothing, so that state is stale until UpdateCommands, a closing bracket, becoming current or a
// selection-driven command re-tests it.
const char* const kItemClass = "ItemSelection";

// A selection whose item count the test sets.
class ItemSelection : public rSelection {
public:
  ItemSelection() : rSelection(kItemClass, "Items") {}
  int Count() const override { return count; }
  // Zeroes the count inside a change bracket, so that clearing signals like other changes. The
  // pool's ClearAllSelections ends up here.
  void Clear() override {
    BeginSelection();
    count = 0;
    EndSelection();
  }
  // Public so that a test can change it without a bracket and then check what triggers the
  // re-test.
  int count = 0;
};

class NopCommand : public rCommand {
public:
  // Run is the command's state, so executing the command calls it. The type matters to the
  // manager: SelectionDriven makes it re-test the current selection's entries after the run.
  explicit NopCommand(Type t = RunOnce) : rCommand(t) { AddState(&NopCommand::Run); }
  std::function<void()> run;

private:
  void Run() {
    // An empty std::function throws when called, and most commands here are given no callback.
    if (run) run();
  }
};

// Answers the enable query with "exactly two items".
struct TwoItemsQuery : rEventClient {
  // The answer goes back through the reference. The count is read at the moment of the question,
  // so one connection serves a whole loop over counts.
  void On(rSelection* sel, rCommand* cmd, bool& enabled) {
    lastSel = sel;
    lastCmd = cmd;
    enabled = sel->Count() == 2;
  }
  rSelection* lastSel = nullptr;
  rCommand* lastCmd = nullptr;
};

}  // namespace

TEST(Selection, TestFlagsOverItemCounts) {
  struct Case {
    const char* name;
    int flags;
    // The index is the item count itself, so the loop below uses one variable for both.
    bool enabled[3];  // with 0, 1 and 2 items
  };
  const Case cases[] = {
      {"no flags: always", 0, {true, true, true}},
      {"0x7: any count", 0x7, {true, true, true}},
      {"0x38: one or more", 0x38, {false, true, true}},
      {"24: exactly one", 24, {false, true, false}},
      {"40: more than one", 40, {false, false, true}},
      {"bit 8 alone: needs a count bit too", 8, {false, false, false}},
      {"1|8: bit 8 vetoes the empty selection", 1 | 8, {false, false, false}},
      {"2: one item", 2, {false, true, false}},
      {"0x1C0: the query decides", 0x1C0, {false, false, true}},
      {"0x40 with count bits: the query still decides", 0x40 | 0x7, {false, false, true}},
  };
  ItemSelection sel;
  NopCommand cmd;
  TwoItemsQuery query;
  // Connected to the selection's own event, since cmd has no entry in sel that could be asked
  // instead.
  Connect(sel.GetEnableQueryEvent(), &query, &TwoItemsQuery::On, &query);
  for (const Case& tc : cases) {
    for (int c = 0; c < 3; ++c) {
      SCOPED_TRACE(std::string(tc.name) + ", count " + std::to_string(c));
      sel.count = c;
      // Cleared so that a pointer left from the previous count cannot pass the check below.
      query.lastCmd = nullptr;
      // For 0x40 | 0x7 with one item the count bits alone would say yes, but the query answers 1
      // == 2, so the result is false.
      EXPECT_EQ(sel.TestFlags(tc.flags, &cmd), tc.enabled[c]);
      if (tc.flags & rSelection::QueryMask) {
        EXPECT_EQ(query.lastSel, &sel);
        EXPECT_EQ(query.lastCmd, &cmd);
      }
    }
  }
}

TEST(Selection, CommandEntriesFollowTheSelection) {
  ItemSelection sel;
  NopCommand open, remove, extra;
  sel.SetCommand("Open", &open, 0x7);
  sel.SetCommand("Delete", &remove, 0x7);
  // The replacement keeps its place at index 1 and takes the new flags 0x38, so the total after
  // "Extra" is 3 and not 4.
  sel.SetCommand("Delete", &remove, 0x38);  // same name: the entry is replaced
  sel.AddEntry("Extra", &extra, 0x1C0);
  ASSERT_EQ(sel.GetCommandCount(), 3);
  EXPECT_EQ(sel.GetCommand(1), &remove);
  // Dividers are never replaced: each "-" is a line of its own.
  {
    ItemSelection menu;
    NopCommand divider;
    menu.SetCommand("Open", &open, 0);
    // Both dividers share name and command, which for another name would replace the first one and
    // leave four entries instead of five.
    menu.SetCommand("-", &divider, 0);
    menu.SetCommand("Delete", &remove, 0x38);
    menu.SetCommand("-", &divider, 0);
    menu.SetCommand("Paste", &extra, 0x7);
    std::vector<std::string> names;
    for (int i = 0; i < menu.GetCommandCount(); ++i) names.push_back(menu.GetEntry(i)->name.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"Open", "-", "Delete", "-", "Paste"}));
  }
  EXPECT_EQ(sel.GetCommand("Extra"), &extra);
  EXPECT_EQ(sel.GetCommand(7), nullptr);
  EXPECT_EQ(sel.GetCommandFlags(&remove), 0x38);
  NopCommand stranger;
  // -1 means the command has no entry. Zero could not say that, as it is a valid flags value for
  // "always enabled".
  EXPECT_EQ(sel.GetCommandFlags(&stranger), -1);

  // No query listener: a query entry stays enabled.
  sel.count = 0;
  // With no items 0x7 passes and 0x38 fails.
  sel.UpdateCommands();
  EXPECT_TRUE(open.IsEnabled());
  EXPECT_FALSE(remove.IsEnabled());
  EXPECT_TRUE(extra.IsEnabled());
  TwoItemsQuery query;
  Connect(sel.GetEnableQueryEvent(), &query, &TwoItemsQuery::On, &query);
  sel.count = 1;
  // Now the query has a listener: one item gives 1 == 2, so "Extra" goes off while "Delete" (0x38)
  // comes on.
  sel.UpdateCommands();
  EXPECT_TRUE(remove.IsEnabled());
  EXPECT_FALSE(extra.IsEnabled());
  EXPECT_TRUE(sel.TestCommandEnableStatus(&remove));
  stranger.SetEnabled(false);
  EXPECT_FALSE(sel.TestCommandEnableStatus(&stranger));
}

TEST(Selection, ChangeBracketsSignalOnceAtTheOutermostPair) {
  rSelectionPool pool;
  ItemSelection sel;
  pool.Register(&sel);
  struct Counter : rEventClient {
    void On(rSelection*) { ++n; }
    int n = 0;
  } changing, changed, any;
  // One counter for each event, so that a signal sent on the wrong event shows up in the counts.
  Connect(sel.GetSelectionChangingEvent(), &changing, &Counter::On, &changing);
  Connect(sel.GetSelectionChangedEvent(), &changed, &Counter::On, &changed);
  Connect(pool.GetAnySelectionChangedEvent(), &any, &Counter::On, &any);
  sel.BeginSelection();
  // The nesting depth goes 1, 2, 1, 0. The first End only brings it back to 1, so nothing has been
  // signalled as changed yet.
  sel.BeginSelection();
  sel.EndSelection();
  EXPECT_EQ(changed.n, 0);
  sel.EndSelection();
  sel.EndSelection();  // unmatched: ignored
  EXPECT_EQ(changing.n, 1);
  EXPECT_EQ(changed.n, 1);
  EXPECT_EQ(any.n, 1);
  pool.UnRegister(&sel);
  sel.BeginSelection();
  sel.EndSelection();
  EXPECT_EQ(any.n, 1);  // no longer forwarded
}

TEST(Selection, PoolFindsClassesAndTracksTheCurrentOne) {
  rCommandManager manager;
  // The manager's own pool is used, because the command executed below finds its selections by way
  // of the manager.
  rSelectionPool& pool = *manager.GetSelectionPool();
  rApplicationData app;
  ItemSelection items;
  EXPECT_TRUE(pool.Register(&app));
  EXPECT_TRUE(pool.Register(&items));
  // A second registration of the same object and a null pointer are both refused with false.
  EXPECT_FALSE(pool.Register(&items));
  EXPECT_FALSE(pool.Register(nullptr));
  EXPECT_EQ(pool.GetSelectionClass(rApplicationData::ClassID), &app);
  EXPECT_EQ(pool.GetSelectionClass(kItemClass), &items);
  EXPECT_EQ(pool.GetSelectionClass("Nothing"), nullptr);
  EXPECT_EQ(pool.GetSelection("Items"), &items);
  EXPECT_EQ(app.GetAliasName(), "ApplicationData");
  EXPECT_EQ(app.GetPickRadius(), 4);

  // Commands reach the pool's classes through their manager.
  NopCommand cmd;
  rSelection* found = nullptr;
  // The lookup has to happen during the run, and the captured reference carries the result out to
  // the check.
  cmd.run = [&] { found = cmd.GetSelectionClass(rApplicationData::ClassID); };
  manager.Execute(&cmd);
  EXPECT_EQ(found, &app);

  struct Type : rEventClient {
    void On(rSelection* s) { seen.push_back(s); }
    std::vector<rSelection*> seen;
  } type;
  Connect(pool.GetSelectionTypeChangedEvent(), &type, &Type::On, &type);
  ItemSelection outsider;
  // Only registered selections can become current. The refusal sends no event, as the list checked
  // below shows.
  EXPECT_FALSE(pool.SetCurrent(&outsider));
  EXPECT_TRUE(pool.SetCurrent(&items));
  EXPECT_TRUE(pool.SetCurrent(&items));  // no change, no event
  EXPECT_TRUE(items.IsActive());
  EXPECT_TRUE(pool.SetCurrent(&app));
  EXPECT_FALSE(items.IsActive());
  EXPECT_TRUE(app.IsActive());
  // Removing the current selection leaves the pool with no current one and signals that as a
  // change to null, the third item in the list below.
  pool.UnRegister(&app);
  EXPECT_EQ(pool.GetCurrent(), nullptr);
  EXPECT_EQ(type.seen, (std::vector<rSelection*>{&items, &app, nullptr}));

  items.count = 3;
  pool.ClearAllSelections();
  EXPECT_EQ(items.count, 0);
  pool.AddLayer("Selection");
  pool.AddLayer("Selection");
  EXPECT_EQ(pool.GetLayerCount(), 1);
  {
    ItemSelection temp;
    // A second object of class "ItemSelection" is accepted beside items: duplicates are told by
    // object, not by class name.
    pool.Register(&temp);
    EXPECT_EQ(pool.Count(), 2);
  }
  EXPECT_EQ(pool.Count(), 1);  // a dying selection leaves the pool
}

TEST(Selection, SelectionDrivenCommandRetestsTheCurrentEntries) {
  rCommandManager manager;
  ItemSelection sel;
  manager.GetSelectionPool()->Register(&sel);
  manager.GetSelectionPool()->SetCurrent(&sel);
  NopCommand del(rCommand::SelectionDriven), open;
  sel.SetCommand("Delete", &del, 0x38);
  sel.SetCommand("Open", &open, 24);
  sel.count = 1;
  sel.UpdateCommands();
  ASSERT_TRUE(del.IsEnabled());
  // Written without a bracket, so only the manager's re-test after the run can turn the commands
  // off.
  del.run = [&] { sel.count = 0; };  // deletes the selected item
  manager.Execute(&del);
  EXPECT_FALSE(del.IsEnabled());
  // "Open" (24, exactly one) goes off too: the re-test covers the other entries, not just the
  // command that ran.
  EXPECT_FALSE(open.IsEnabled());
  // A command that dies leaves the entries of the manager's selections.
  {
    NopCommand temp;
    manager.RegisterCommand("simTemp", &temp);
    sel.AddEntry("Temp", &temp, 0);
  }
  // Back from three to two. An entry left behind would point at a destroyed command.
  EXPECT_EQ(sel.GetCommandCount(), 2);
}

namespace {

// A selection whose count changes through its change brackets, as real
// selections change.
class CountedSelection : public ItemSelection {
public:
  // Closing the bracket is what sends the signals and re-tests the entries, so callers need no
  // UpdateCommands.
  void SetCount(int c) {
    BeginSelection();
    count = c;
    EndSelection();
  }
};

// Answers each entry's query with a fixed value and counts the questions.
struct FixedQuery : rEventClient {
  explicit FixedQuery(bool a) : answer(a) {}
  void On(rSelection*, rCommand* cmd, bool& enabled) {
    ++asked;
    lastCmd = cmd;
    enabled = answer;
  }
  bool answer;
  int asked = 0;
  rCommand* lastCmd = nullptr;
};

}  // namespace

TEST(Selection, EntryQueriesAnswerOnlyForTheirOwnEntry) {
  // The create entries of a set selection: each entry has its own handler.
  ItemSelection sel;
  NopCommand polygon, line;
  rSelection::CmdEntry* polyEntry = sel.AddEntry("Create Polygon", &polygon, 0x1C0);
  rSelection::CmdEntry* lineEntry = sel.AddEntry("Create Line/Polyline", &line, 0x1C0);
  ASSERT_NE(polyEntry, nullptr);
  ASSERT_NE(lineEntry, nullptr);
  // An entry must have a name; an empty one adds nothing and returns null.
  EXPECT_EQ(sel.AddEntry("", &line, 0), nullptr);
  FixedQuery yes(true), no(false);
  Connect(polyEntry->GetEnableQueryEvent(), &yes, &FixedQuery::On, &yes);
  Connect(lineEntry->GetEnableQueryEvent(), &no, &FixedQuery::On, &no);

  // Passing the entry asks that entry's handler and no other.
  EXPECT_TRUE(sel.TestFlags(0x1C0, polyEntry));
  EXPECT_EQ(yes.asked, 1);
  EXPECT_EQ(no.asked, 0);
  EXPECT_EQ(yes.lastCmd, &polygon);
  EXPECT_FALSE(sel.TestFlags(0x1C0, lineEntry));
  // By command: the command's entry is asked.
  EXPECT_FALSE(sel.TestFlags(0x1C0, &line));
  // Asked twice by now: once through the entry and once through its command.
  EXPECT_EQ(no.asked, 2);
  // Without an entry nobody answers: enabled.
  EXPECT_TRUE(sel.TestFlags(0x1C0));
  // The total is still 1 + 2, so the question without an entry reached neither handler.
  EXPECT_EQ(yes.asked + no.asked, 3);
  // Count flags never ask.
  sel.TestFlags(0x38, polyEntry);
  EXPECT_EQ(yes.asked, 1);
  // Entries keep their address while others are added.
  for (int i = 0; i < 20; ++i) sel.AddEntry("Filler", &polygon, 0);
  EXPECT_EQ(sel.GetCommandFlags(&line), 0x1C0);
  // The handler connected before the twenty additions still answers no, so its connection survived
  // the growth.
  EXPECT_FALSE(sel.TestCommandEnableStatus(&line));
}

TEST(Selection, TestFlagsWithAnEntryQueryOverCounts) {
  // The entry's query answers "exactly two items"; count flags ignore it.
  struct Case {
    int flags;
    bool enabled[3];  // with 0, 1 and 2 items
  };
  const Case cases[] = {
      {0, {true, true, true}},       {0x7, {true, true, true}},   {0x38, {false, true, true}},
      {24, {false, true, false}},    {40, {false, false, true}},  {0x1C0, {false, false, true}},
  };
  ItemSelection sel;
  NopCommand cmd;
  TwoItemsQuery query;
  for (const Case& tc : cases) {
    // Each round adds another entry for the same command. TestFlags is therefore given the entry,
    // as a lookup by command could land on one from an earlier round.
    rSelection::CmdEntry* entry = sel.AddEntry("Entry", &cmd, tc.flags);
    Connect(entry->GetEnableQueryEvent(), &query, &TwoItemsQuery::On, &query);
    for (int c = 0; c < 3; ++c) {
      SCOPED_TRACE("flags " + std::to_string(tc.flags) + ", count " + std::to_string(c));
      sel.count = c;
      EXPECT_EQ(sel.TestFlags(tc.flags, entry), tc.enabled[c]);
    }
  }
}

TEST(Selection, ChangesRetestTheEntryCommands) {
  CountedSelection sel;
  NopCommand paste, remove, one, several, create;
  sel.SetCommand("Paste", &paste, 0x7);
  sel.SetCommand("Delete", &remove, 0x38);
  sel.SetCommand("Open", &one, 24);
  sel.SetCommand("Group", &several, 40);
  rSelection::CmdEntry* entry = sel.AddEntry("Create", &create, 0x1C0);
  TwoItemsQuery query;
  Connect(entry->GetEnableQueryEvent(), &query, &TwoItemsQuery::On, &query);

  struct Expect {
    int count;
    bool paste, remove, one, several, create;
  };
  const Expect steps[] = {
      {0, true, false, false, false, false},
      {1, true, true, true, false, false},
      {2, true, true, false, true, true},
      {1, true, true, true, false, false},
      {0, true, false, false, false, false},
  };
  // The counts go up and down again, so commands are seen turning both on and off. At 2, "Open"
  // (24) goes off while "Group" (40) and "Create" (2 == 2) come on.
  for (const Expect& s : steps) {
    SCOPED_TRACE("count " + std::to_string(s.count));
    sel.SetCount(s.count);  // no explicit UpdateCommands
    EXPECT_EQ(paste.IsEnabled(), s.paste);
    EXPECT_EQ(remove.IsEnabled(), s.remove);
    EXPECT_EQ(one.IsEnabled(), s.one);
    EXPECT_EQ(several.IsEnabled(), s.several);
    EXPECT_EQ(create.IsEnabled(), s.create);
  }
  // Inside a bracket nothing is re-tested until the outermost End.
  sel.BeginSelection();
  sel.count = 2;
  // Still off from the last step, where the count was 0.
  EXPECT_FALSE(remove.IsEnabled());
  sel.EndSelection();
  EXPECT_TRUE(remove.IsEnabled());
}

TEST(Selection, AQueryHandlerThatRemovesEntriesDoesNotBreakTheUpdate) {
  ItemSelection sel;
  NopCommand a, b;
  // "A" stands before "B", so its removal happens with "B" still to be visited.
  rSelection::CmdEntry* entry = sel.AddEntry("A", &a, 0x1C0);
  sel.SetCommand("B", &b, 0x7);
  struct Remover : rEventClient {
    void On(rSelection* s, rCommand*, bool& enabled) {
      // Changes the entry list while UpdateCommands is going through it. The answer written
      // afterwards belongs to an entry that is already gone and must not reach the command.
      s->RemoveCommand(victim);
      enabled = false;
    }
    rCommand* victim = nullptr;
  } remover;
  remover.victim = &a;  // removes its own entry while being asked
  Connect(entry->GetEnableQueryEvent(), &remover, &Remover::On, &remover);
  // Turned off first, so that finding it on later proves the update went on to "B".
  b.SetEnabled(false);
  sel.UpdateCommands();
  EXPECT_TRUE(a.IsEnabled());  // its entry went during the question: left alone
  EXPECT_TRUE(b.IsEnabled());
  EXPECT_EQ(sel.GetCommandCount(), 1);
}

TEST(Selection, PoolSignalsChangesOfEveryRegisteredSelectionAndTypeChangesInOrder) {
  rSelectionPool pool;
  CountedSelection a, b, outsider;
  pool.Register(&a);
  pool.Register(&b);
  // One client takes all three events, so the single list also records their order relative to
  // each other.
  struct Log : rEventClient {
    void Any(rSelection* s) { seen.push_back("any:" + Name(s)); }
    void Changing(rSelection* s) { seen.push_back("changing:" + Name(s)); }
    void Changed(rSelection* s) { seen.push_back("changed:" + Name(s)); }
    std::string Name(rSelection* s) { return s == a ? "a" : s == b ? "b" : s ? "?" : "none"; }
    // A local class cannot use the automatic variables of the function around it, so the test
    // hands it the two addresses.
    rSelection* a = nullptr;
    rSelection* b = nullptr;
    std::vector<std::string> seen;
  } log;
  log.a = &a;
  log.b = &b;
  Connect(pool.GetAnySelectionChangedEvent(), &log, &Log::Any, &log);
  Connect(pool.GetSelectionTypeChangingEvent(), &log, &Log::Changing, &log);
  Connect(pool.GetSelectionTypeChangedEvent(), &log, &Log::Changed, &log);
  a.SetCount(1);
  b.SetCount(2);
  outsider.SetCount(1);  // not registered: not forwarded
  // The changing event names the selection being left and the changed event the new one: here
  // "changing:none", then "changed:a".
  pool.SetCurrent(&a);
  pool.SetCurrent(&b);
  pool.SetCurrent(nullptr);
  EXPECT_EQ(log.seen, (std::vector<std::string>{"any:a", "any:b", "changing:none", "changed:a", "changing:a", "changed:b",
                                                "changing:b", "changed:none"}));
}

TEST(Selection, PoolFindsByClassNameFirstAndLearnsTheSelectionsLayers) {
  rSelectionPool pool;
  ItemSelection items;  // class "ItemSelection", alias "Items"
  items.SetAliasName("Points");
  items.AddLayer("FrameFeatures");
  items.AddLayer("FrameFeatures");
  EXPECT_EQ(items.GetLayerCount(), 1);
  pool.Register(&items);
  // Layers added before registration are taken over by the pool when the selection registers.
  EXPECT_EQ(pool.GetLayerCount(), 1);
  items.AddLayer("ProgramBillboards");  // registered: the pool learns it at once
  ASSERT_EQ(pool.GetLayerCount(), 2);
  EXPECT_EQ(pool.GetLayer(1), "ProgramBillboards");
  EXPECT_EQ(pool.GetSelection(kItemClass), &items);
  EXPECT_EQ(pool.GetSelection("Points"), &items);
  // The alias given at construction was replaced by "Points" and no longer matches.
  EXPECT_EQ(pool.GetSelection("Items"), nullptr);
  EXPECT_EQ(pool.GetSelection(nullptr), nullptr);
}

TEST(Selection, BecomingCurrentRetestsTheEntries) {
  rSelectionPool pool;
  ItemSelection sel;
  NopCommand remove;
  sel.SetCommand("Delete", &remove, 0x38);
  pool.Register(&sel);
  sel.count = 1;
  remove.SetEnabled(false);
  // The count was set without a bracket and the command turned off by hand, so only becoming
  // current can turn it on.
  pool.SetCurrent(&sel);
  EXPECT_TRUE(remove.IsEnabled());
}

// The pool's HilightAll lights only the active selection (the current
// class), so that taking every highlight away and giving it back (around a
// snapshot, say) leaves an inactive class unlit, as its next Clear expects.
TEST(Selection, PoolHilightAllLightsOnlyTheActiveSelection) {
  // Records the last highlight call in a flag, so a test can tell which selections the pool
  // reached.
  struct Lit : ItemSelection {
    void HilightAll() override { lit = true; }
    void UnHilightAll() override { lit = false; }
    bool lit = false;
  };
  rCommandManager manager;
  rSelectionPool& pool = *manager.GetSelectionPool();
  Lit current, behind;
  ASSERT_TRUE(pool.Register(&current));
  ASSERT_TRUE(pool.Register(&behind));
  ASSERT_TRUE(pool.SetCurrent(&current));
  // Sets a known start, whatever registering and changing the current selection did to the flag.
  behind.lit = false;
  pool.UnHilightAll();
  EXPECT_FALSE(current.lit);
  pool.HilightAll();
  EXPECT_TRUE(current.lit);
  EXPECT_FALSE(behind.lit) << "an inactive selection was lit";
  pool.UnRegister(&current);
  pool.UnRegister(&behind);
}
