// The signal adapter: its table read from and written to the block (with
// indexes outside the table refused), values written from outside reaching
// bool signals on the synchronization tick, signals reaching the table, and
// the start of a run.
#include <gtest/gtest.h>

#include <string>

#include "foundation/rstream.h"
#include "simulation/functionality/rsignaladapter.h"
#include "simulation/functionality/rtsimsignal.h"
#include "../specialfixture.h"

using specialfx::Cell;

namespace {

// Counts the signals it is told about.
class Listener : public rFunctionality {
public:
  void ProcessSignal(rSimSignal*) override { ++told; }
  int told = 0;
};

std::string Block(int tableSize, const std::string& pairs) {
  return "Functionality \"rSignalAdapter\"\n{\nId 9\nTableSize " + std::to_string(tableSize) + "\nSignals\n{\n" +
         pairs + "}\n}\n";
}

// Two bool signals, each with a listener, and an adapter read from a block
// that maps external index 10 to the first and 11 to the second.
struct AdapterCell : Cell {
  AdapterCell() {
    a = Add(new rSimBoolSignal);
    b = Add(new rSimBoolSignal);
    a->AddSignalListener(Add(&listenA));
    b->AddSignalListener(Add(&listenB));
    std::string pairs = "10 " + std::to_string(a->GetId()) + "\n11 " + std::to_string(b->GetId()) + "\n";
    loaded = specialfx::Load(Block(12, pairs), component);
    adapter = dynamic_cast<rSignalAdapter*>(loaded.release());
    component->AddFunctionality(adapter);
    adapter->SetId(9);
    component->ResolveFunctions();
    a->AddSignalListener(adapter);
    sim.SetSyncronized(true);
  }
  ~AdapterCell() {
    // The listeners are members: out of the component before they die.
    component->RemoveFunctionality(&listenA);
    component->RemoveFunctionality(&listenB);
  }
  Listener listenA, listenB;
  rSimBoolSignal* a;
  rSimBoolSignal* b;
  std::unique_ptr<rFunctionality> loaded;
  rSignalAdapter* adapter = nullptr;
};

}  // namespace

TEST(SignalAdapterTest, DefaultsAndCopy) {
  rSignalAdapter adapter;
  EXPECT_TRUE(adapter.TestFlag(rFunctionality::FlagOn));
  EXPECT_EQ(adapter.GetTableCapacity(), 16);
  EXPECT_EQ(adapter.GetSignalTableSize(), 0);
  EXPECT_FALSE(adapter.IsChanged());
  rSimBoolSignal s;
  ASSERT_TRUE(adapter.AddSignal(3, &s));
  ASSERT_TRUE(adapter.AddSignal(5, &s));
  std::unique_ptr<rFunctionality> copy(adapter.Clone());
  auto* c = static_cast<rSignalAdapter*>(copy.get());
  EXPECT_EQ(c->GetTableCapacity(), 2);  // room for the source's signals, none taken
  EXPECT_EQ(c->GetSignalTableSize(), 0);
}

TEST(SignalAdapterTest, IndexesMapToPositionsAndOutsideTheTableAreIgnored) {
  rSignalAdapter adapter;
  adapter.SetSignalTableSize(3);
  rSimBoolSignal s1, s2, s3, s4;
  EXPECT_TRUE(adapter.AddSignal(2, &s1));
  EXPECT_TRUE(adapter.AddSignal(0, &s2));
  EXPECT_FALSE(adapter.AddSignal(3, &s3));   // index outside
  EXPECT_FALSE(adapter.AddSignal(-1, &s3));  // index outside
  EXPECT_TRUE(adapter.AddSignal(1, &s3));
  EXPECT_FALSE(adapter.AddSignal(1, &s4));  // the table is full
  EXPECT_EQ(adapter.GetSignalTableSize(), 3);
  EXPECT_EQ(adapter.GetSignal(0), &s1);
  EXPECT_EQ(adapter.GetSignal(1), &s2);

  EXPECT_TRUE(adapter.SetSignalValue(2, true));
  EXPECT_TRUE(adapter.IsChanged());
  EXPECT_TRUE(adapter.GetSignalValue(2));
  EXPECT_FALSE(adapter.GetSignalValue(0));
  EXPECT_FALSE(adapter.SetSignalValue(3, true));
  EXPECT_FALSE(adapter.SetSignalValue(-7, true));
  EXPECT_FALSE(adapter.GetSignalValue(1000000));
}

TEST(SignalAdapterTest, ReadMapsIndexesToSignalsOfTheComponent) {
  AdapterCell c;
  ASSERT_NE(c.adapter, nullptr);
  EXPECT_EQ(c.adapter->GetTableCapacity(), 12);
  ASSERT_EQ(c.adapter->GetSignalTableSize(), 2);
  EXPECT_EQ(c.adapter->GetSignal(0), c.a);
  EXPECT_EQ(c.adapter->GetSignal(1), c.b);
}

TEST(SignalAdapterTest, WrittenValuesReachTheSignalsOnTheNextTick) {
  AdapterCell c;
  c.RunTo(0.005);
  c.adapter->SetSignalValue(11, true);
  EXPECT_FALSE(c.b->GetValue());  // not before the tick
  c.RunTo(0.015);
  EXPECT_TRUE(c.b->GetValue());
  EXPECT_EQ(c.listenB.told, 1);
  EXPECT_EQ(c.listenA.told, 0);  // equal to the table: not touched
  EXPECT_FALSE(c.adapter->IsChanged());

  // Ticks without a write set nothing.
  EXPECT_FALSE(c.adapter->ProcessSyncronized());
  c.RunTo(0.1);
  EXPECT_EQ(c.listenB.told, 1);
}

TEST(SignalAdapterTest, AListenedSignalSetsItsTableValueWithoutATrigger) {
  AdapterCell c;
  c.RunTo(0.005);
  c.a->SetAndTrigger(true);
  c.RunTo(0.006);
  EXPECT_TRUE(c.adapter->GetSignalValue(10));
  EXPECT_FALSE(c.adapter->IsChanged());
  EXPECT_EQ(c.listenA.told, 1);
  c.RunTo(0.1);
  EXPECT_EQ(c.listenA.told, 1);  // the tick wrote nothing back
}

TEST(SignalAdapterTest, OpenClearsSignalsWithoutTriggersAndCloseLeavesTheTick) {
  AdapterCell c;
  c.a->SetValue(true);
  c.b->SetValue(true);
  c.adapter->SetSignalValue(10, true);
  c.RunTo(0.005);
  EXPECT_FALSE(c.a->GetValue());
  EXPECT_FALSE(c.b->GetValue());
  EXPECT_FALSE(c.adapter->GetSignalValue(10));
  EXPECT_EQ(c.listenA.told + c.listenB.told, 0);

  c.sim.Reset();  // closed: no longer ticked
  c.adapter->SetSignalValue(11, true);
  c.sim.GetEngine()->ProcessSyncronized();
  EXPECT_FALSE(c.b->GetValue());
}

TEST(SignalAdapterTest, BlockRoundTripKeepsIdNameFlagsAndTable) {
  Cell c;
  auto* a = c.Add(new rSimBoolSignal);
  auto* b = c.Add(new rSimBoolSignal);
  auto* adapter = c.Add(new rSignalAdapter);
  adapter->SetName("Io");
  adapter->SetSignalTableSize(4);
  adapter->AddSignal(3, a);
  adapter->AddSignal(0, b);
  std::string text = specialfx::Write(*adapter);
  EXPECT_NE(text.find("Id 3\nName \"Io\"\nFlags 2\nTableSize 4\nSignals\n{\n3 1\n0 2\n}\n"), std::string::npos)
      << text;
  auto back = specialfx::Load(text, c.component);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetId(), 3);
  EXPECT_STREQ(back->GetName(), "Io");
  EXPECT_EQ(specialfx::Write(*back), text);  // stored Ids, before Resolve
  back->Resolve();
  EXPECT_EQ(specialfx::Write(*back), text);
  EXPECT_EQ(static_cast<rSignalAdapter*>(back.get())->GetSignal(0), a);
}

TEST(SignalAdapterTest, IndexesAndSizesOutsideTheTableAreRefusedWithAMessage) {
  struct Case {
    const char* what;
    int size;
    const char* pairs;
    int signals;
  };
  const Case cases[] = {
      {"index past the table", 3, "10 7\n11 8\n", 0},
      {"negative index", 3, "-1 7\n0 8\n", 1},
      {"more signals than room", 2, "0 7\n1 8\n0 9\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    specialfx::Messages messages;
    auto f = specialfx::Load(Block(c.size, c.pairs), nullptr);
    ASSERT_NE(f, nullptr);
    auto* adapter = static_cast<rSignalAdapter*>(f.get());
    EXPECT_EQ(adapter->GetTableCapacity(), c.size);
    EXPECT_EQ(adapter->GetSignalTableSize(), c.signals);
    EXPECT_TRUE(messages.Has("outside its table"));
  }

  specialfx::Messages messages;
  auto f = specialfx::Load(
      "Functionality \"rSignalAdapter\"\n{\nTableSize 2000000000\nSignals\n{\n5 1\n}\n}\n", nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(static_cast<rSignalAdapter*>(f.get())->GetTableCapacity(), 16);
  EXPECT_TRUE(messages.Has("Signal adapter table size 2000000000 is refused: the table would take more than 64 MiB"))
      << messages.All();
  EXPECT_EQ(static_cast<rSignalAdapter*>(f.get())->GetSignalTableSize(), 1);

  // A size past a round 65536 whose table fits the memory budget is taken.
  specialfx::Messages large;
  auto g = specialfx::Load("Functionality \"rSignalAdapter\"\n{\nTableSize 100000\n}\n", nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(static_cast<rSignalAdapter*>(g.get())->GetTableCapacity(), 100000);
  EXPECT_EQ(large.All(), "");

  // A Signals list without its brace fails the block.
  rSignalAdapter adapter;
  rMemoryStream s("{\nSignals\n5 1\n}\n");
  EXPECT_ANY_THROW(adapter.Read(&s));
}

// An entry writes the Id of the bool signal it holds when it is written: one
// that named another kind of behaviour or nothing, and one whose signal was
// deleted, write none, so that a save (which renumbers the behaviours first)
// cannot bind them to another signal on the next load.
TEST(SignalAdapterTest, AnEntryWithoutItsSignalWritesNoId) {
  Cell c;
  Listener notASignal;
  c.Add(&notASignal);
  auto* kept = c.Add(new rSimBoolSignal);
  auto* gone = c.Add(new rSimBoolSignal);
  ASSERT_EQ(notASignal.GetId(), 1);
  auto loaded = specialfx::Load(Block(4, "0 1\n1 9\n2 2\n3 3\n"), c.component);
  ASSERT_NE(loaded, nullptr);
  auto* adapter = static_cast<rSignalAdapter*>(loaded.get());
  adapter->Resolve();
  EXPECT_EQ(adapter->GetSignal(2), kept);
  EXPECT_EQ(adapter->GetSignal(3), gone);
  delete c.component->RemoveFunctionality(gone);
  c.component->RemoveFunctionality(&notASignal);
  c.component->RenumberNodes();  // as a save does: the kept signal takes Id 1
  ASSERT_EQ(kept->GetId(), 1);
  const std::string text = specialfx::Write(*adapter);
  c.component->ResetNodeNumbering();
  EXPECT_NE(text.find("Signals\n{\n0 0\n1 0\n2 1\n3 0\n}\n"), std::string::npos) << text;
}
