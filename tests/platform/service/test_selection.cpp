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

const char* const kItemClass = "ItemSelection";

// A selection whose item count the test sets.
class ItemSelection : public rSelection {
public:
  ItemSelection() : rSelection(kItemClass, "Items") {}
  int Count() const override { return count; }
  void Clear() override {
    BeginSelection();
    count = 0;
    EndSelection();
  }
  int count = 0;
};

class NopCommand : public rCommand {
public:
  explicit NopCommand(Type t = RunOnce) : rCommand(t) { AddState(&NopCommand::Run); }
  std::function<void()> run;

private:
  void Run() {
    if (run) run();
  }
};

// Answers the enable query with "exactly two items".
struct TwoItemsQuery : rEventClient {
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
  Connect(sel.GetEnableQueryEvent(), &query, &TwoItemsQuery::On, &query);
  for (const Case& tc : cases) {
    for (int c = 0; c < 3; ++c) {
      SCOPED_TRACE(std::string(tc.name) + ", count " + std::to_string(c));
      sel.count = c;
      query.lastCmd = nullptr;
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
  sel.SetCommand("Delete", &remove, 0x38);  // same name: the entry is replaced
  sel.AddEntry("Extra", &extra, 0x1C0);
  ASSERT_EQ(sel.GetCommandCount(), 3);
  EXPECT_EQ(sel.GetCommand(1), &remove);
  EXPECT_EQ(sel.GetCommand("Extra"), &extra);
  EXPECT_EQ(sel.GetCommand(7), nullptr);
  EXPECT_EQ(sel.GetCommandFlags(&remove), 0x38);
  NopCommand stranger;
  EXPECT_EQ(sel.GetCommandFlags(&stranger), -1);

  // No query listener: a query entry stays enabled.
  sel.count = 0;
  sel.UpdateCommands();
  EXPECT_TRUE(open.IsEnabled());
  EXPECT_FALSE(remove.IsEnabled());
  EXPECT_TRUE(extra.IsEnabled());
  TwoItemsQuery query;
  Connect(sel.GetEnableQueryEvent(), &query, &TwoItemsQuery::On, &query);
  sel.count = 1;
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
  Connect(sel.GetSelectionChangingEvent(), &changing, &Counter::On, &changing);
  Connect(sel.GetSelectionChangedEvent(), &changed, &Counter::On, &changed);
  Connect(pool.GetAnySelectionChangedEvent(), &any, &Counter::On, &any);
  sel.BeginSelection();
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
  rSelectionPool& pool = *manager.GetSelectionPool();
  rApplicationData app;
  ItemSelection items;
  EXPECT_TRUE(pool.Register(&app));
  EXPECT_TRUE(pool.Register(&items));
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
  cmd.run = [&] { found = cmd.GetSelectionClass(rApplicationData::ClassID); };
  manager.Execute(&cmd);
  EXPECT_EQ(found, &app);

  struct Type : rEventClient {
    void On(rSelection* s) { seen.push_back(s); }
    std::vector<rSelection*> seen;
  } type;
  Connect(pool.GetSelectionTypeChangedEvent(), &type, &Type::On, &type);
  ItemSelection outsider;
  EXPECT_FALSE(pool.SetCurrent(&outsider));
  EXPECT_TRUE(pool.SetCurrent(&items));
  EXPECT_TRUE(pool.SetCurrent(&items));  // no change, no event
  EXPECT_TRUE(items.IsActive());
  EXPECT_TRUE(pool.SetCurrent(&app));
  EXPECT_FALSE(items.IsActive());
  EXPECT_TRUE(app.IsActive());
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
  del.run = [&] { sel.count = 0; };  // deletes the selected item
  manager.Execute(&del);
  EXPECT_FALSE(del.IsEnabled());
  EXPECT_FALSE(open.IsEnabled());
  // A command that dies leaves the entries of the manager's selections.
  {
    NopCommand temp;
    manager.RegisterCommand("simTemp", &temp);
    sel.AddEntry("Temp", &temp, 0);
  }
  EXPECT_EQ(sel.GetCommandCount(), 2);
}
