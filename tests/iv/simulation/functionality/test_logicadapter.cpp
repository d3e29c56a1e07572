// The logic adapter: the built-in sequence running as a coroutine in step
// with simulated time, starting over after a reset, and the hand-off when a
// routine ends, fails or is cut off by Close.
#include <gtest/gtest.h>

#include <memory>

#include "../specialfixture.h"
#include "foundation/rassert.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rsimlogicadapter.h"
#include "simulation/functionality/rtsimsignal.h"

using specialfx::Cell;

namespace {

// Stands for a conveying path: remembers whether it was last turned on.
class Switch : public rFunctionality {
public:
  Switch() { SetName("Path1"); }
  void Turn(bool on) override {
    this->on = on;
    ++turns;
  }
  bool on = true;
  int turns = 0;
};

// A cell with the component signal "Signal1", the path "Path1", the adapter
// listening to the signal, and a part with a joint value "J1".
struct LogicCell : Cell {
  LogicCell() {
    signal = Add(new rTSimSignal<rSimResource*>);
    signal->SetName("Signal1");
    path = Add(new Switch);
    adapter = Add(new rSimLogicAdapter);
    signal->AddSignalListener(adapter);
    part.SetName("Part");
    part.GetVariableSpace()->Add(j1);
  }
  // Hands the part over on the signal at time t.
  void Deliver(double t) {
    RunTo(t);
    signal->SetAndTrigger(&part);
    RunTo(t + 0.001);
  }

  rTSimSignal<rSimResource*>* signal;
  Switch* path;
  rSimLogicAdapter* adapter;
  rSimResource part;
  rTVariable<double>* j1 = new rTVariable<double>("J1");
};

}  // namespace

TEST(LogicAdapter, TheSequenceStopsThePathForTenSecondsPerPartAndStartsOverAfterAReset) {
  LogicCell c;
  c.RunTo(1.0);
  ASSERT_TRUE(c.adapter->HasThread());
  EXPECT_TRUE(c.adapter->IsWaitingForSignal());

  // A signal without a part resumes the logic, which yields again at once.
  c.signal->SetAndTrigger(nullptr);
  c.RunTo(1.5);
  EXPECT_TRUE(c.adapter->IsWaitingForSignal());
  EXPECT_FALSE(c.adapter->GetEvent().IsScheduled()) << "no delay asked";
  EXPECT_EQ(c.path->turns, 0);

  c.Deliver(2.0);
  EXPECT_FALSE(c.path->on);
  EXPECT_EQ(c.j1->GetValue(), 45.0);
  EXPECT_EQ(c.signal->GetValue(), nullptr) << "the part was taken";
  EXPECT_FALSE(c.adapter->IsWaitingForSignal()) << "waiting for time";
  EXPECT_EQ(c.adapter->GetEvent().GetTime(), 12.0);

  // A signal while the logic waits for time does not resume it; the logic
  // finds the part on the signal when it next looks.
  c.signal->SetAndTrigger(&c.part);
  c.RunTo(11.9);
  EXPECT_FALSE(c.path->on);
  EXPECT_EQ(c.path->turns, 1);
  c.RunTo(12.5);
  EXPECT_EQ(c.path->turns, 3) << "on at 12, and off at once for the waiting part";
  EXPECT_FALSE(c.path->on);
  EXPECT_EQ(c.adapter->GetEvent().GetTime(), 22.0);
  c.RunTo(22.5);
  EXPECT_TRUE(c.path->on) << "ten seconds later";
  EXPECT_EQ(c.path->turns, 4);
  EXPECT_TRUE(c.adapter->IsWaitingForSignal());

  // A reset ends the logic; the next run starts the sequence from its first
  // step, which empties the signal.
  c.sim.Reset();
  EXPECT_FALSE(c.adapter->HasThread());
  c.j1->SetValue(0.0);
  c.signal->SetValue(&c.part);
  c.RunTo(1.0);
  EXPECT_EQ(c.signal->GetValue(), nullptr);
  EXPECT_EQ(c.path->turns, 4) << "nothing was taken at the start";
  c.Deliver(3.0);
  EXPECT_FALSE(c.path->on);
  EXPECT_EQ(c.j1->GetValue(), 45.0);
  c.RunTo(13.5);
  EXPECT_TRUE(c.path->on);
}

TEST(LogicAdapter, ARoutineThatEndsNeverBlocksTheSimulation) {
  // Without "Signal1" the built-in sequence ends at once.
  {
    Cell c;
    auto* adapter = c.Add(new rSimLogicAdapter);
    c.RunTo(1.0);
    EXPECT_TRUE(adapter->RoutineEnded());
    EXPECT_FALSE(adapter->IsWaitingForSignal());
    rSimEvent::Type next = rSimEvent::Processing;
    EXPECT_EQ(adapter->ProcessEvent(&adapter->GetEvent(), &next), 0.0);
    EXPECT_EQ(next, rSimEvent::Idle);
    c.RunTo(5.0);
  }
  // A routine that returns after a delay, and one that fails, hand control
  // back for good.
  for (rSimLogicAdapter::Routine routine :
       {+[](rSimLogicAdapter* a) { a->Delay(2.0); },
        +[](rSimLogicAdapter* a) {
          a->Delay(2.0);
          rASSERT(false);
        }}) {
    LogicCell c;
    c.adapter->SetRoutine(routine);
    c.RunTo(1.0);
    EXPECT_TRUE(c.adapter->GetEvent().IsScheduled());
    c.RunTo(3.0);
    EXPECT_TRUE(c.adapter->RoutineEnded());
    EXPECT_FALSE(c.adapter->GetEvent().IsScheduled());
    c.signal->SetAndTrigger(&c.part);
    c.RunTo(4.0);
    c.sim.Reset();
    EXPECT_FALSE(c.adapter->HasThread());
  }
}

// Every run starts with the built-in sequence: a routine set for one run
// is not run again after a reset.
TEST(LogicAdapter, EachRunStartsTheBuiltInSequence) {
  static int runs = 0;
  runs = 0;
  LogicCell c;
  c.adapter->SetRoutine(+[](rSimLogicAdapter*) { ++runs; });
  c.RunTo(1.0);
  EXPECT_EQ(runs, 1);
  c.sim.Reset();
  c.RunTo(1.0);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(c.adapter->RoutineEnded()) << "the built-in sequence waits for its part";
}

// A copy keeps the library its original names: a copied or pasted
// component is saved with the library its logic comes from.
TEST(LogicAdapter, ACopyKeepsItsLibrary) {
  rSimLogicAdapter original;
  original.SetLibraryUri(rUri("file:///plugins/liblogic.so"));
  std::unique_ptr<rFunctionality> copy(original.Clone());
  auto* adapter = dynamic_cast<rSimLogicAdapter*>(copy.get());
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(adapter->GetLibraryUri().GetUri().GetString(), original.GetLibraryUri().GetUri().GetString());
  EXPECT_FALSE(adapter->GetLibraryUri().IsEmpty());
}

TEST(LogicAdapter, CloseAndDestructionEndALogicThatWaits) {
  {
    LogicCell c;
    c.Deliver(1.0);  // waits for time
    ASSERT_TRUE(c.adapter->HasThread());
    c.sim.Reset();
    EXPECT_FALSE(c.adapter->HasThread());
    EXPECT_FALSE(c.adapter->GetEvent().IsScheduled());
  }
  {
    LogicCell c;
    c.RunTo(1.0);  // waits for a signal; the cell goes with the thread alive
    ASSERT_TRUE(c.adapter->HasThread());
  }
  rSimLogicAdapter lone;
  Cell c;
  EXPECT_THROW(lone.Open(c.sim.GetEngine()), rAssertFailure);
  EXPECT_FALSE(lone.HasThread());
}
