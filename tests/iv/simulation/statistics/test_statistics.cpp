// Component statistics: time credited to the state that was current until a
// report, part counts, percentages, the statistics-changed event and its
// codes, custom states as a table (mappings checked and clamped, copied with
// the behaviour, written and read), and reports refused before Open.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../specialfixture.h"
#include "foundation/rassert.h"
#include "scene/rcmdevent.h"
#include "simulation/engine/rsimbaseevent.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/statistics/rsimstatistics.h"

namespace {

using States = rSimStatistics::States;

// A statistics behaviour on a component, opened on an engine whose clock
// the test moves.
struct Meter {
  Meter() {
    stats = cell.Add(new rSimStatistics);
    stats->Open(&engine);
    Connect(stats->GetStatisticsChangedEvent(), this, &Meter::On, &client);
  }
  // Moves the clock to t through a stop event.
  void At(double t) {
    rSimBaseEvent tick;
    tick.SetTime(t);
    engine.AddEvent(&tick);
    engine.Simulate();
  }
  void On(rSimStatistics*, double time, int code, rSimNode*) { events.push_back({time, code}); }

  specialfx::Cell cell;
  rSimEngine engine;
  rSimStatistics* stats = nullptr;
  rEventClient client;
  std::vector<std::pair<double, int>> events;
};

}  // namespace

TEST(StatisticsTest, TimeGoesToTheStateThatWasCurrent) {
  Meter m;
  EXPECT_EQ(m.stats->GetStatePercentage(rSimStatistics::Idle), 0);  // no time yet
  m.At(10);
  m.stats->SetSystemState(rSimStatistics::Busy, nullptr);
  m.At(15);
  m.stats->SetSystemState(rSimStatistics::Blocked, m.cell.component);
  EXPECT_EQ(m.stats->GetStateTotalTime(rSimStatistics::Idle), 10);
  EXPECT_EQ(m.stats->GetStateTotalTime(rSimStatistics::Busy), 5);
  EXPECT_NEAR(m.stats->GetStatePercentage(rSimStatistics::Idle), 66.7, 0.05);

  // A part event adds to the total only and becomes the current state.
  m.At(20);
  m.stats->SetSystemState(rSimStatistics::PartEntered, nullptr);
  EXPECT_EQ(m.stats->GetStateTotalTime(rSimStatistics::Blocked), 0);
  EXPECT_EQ(m.stats->GetTotalTime(), 20);
  EXPECT_EQ(m.stats->GetCurrentState(), rSimStatistics::PartEntered);
  m.At(22);
  m.stats->SetSystemState(rSimStatistics::Busy, nullptr);
  EXPECT_EQ(m.stats->GetStateTotalTime(rSimStatistics::PartEntered), 2);

  m.stats->SetSystemState(rSimStatistics::PartEntered, nullptr);
  m.stats->SetSystemState(rSimStatistics::PartEntered, nullptr);
  m.stats->SetSystemState(rSimStatistics::PartLeft, nullptr);
  EXPECT_EQ(m.stats->GetPartsEntered(), 3);
  EXPECT_EQ(m.stats->GetPartsLeaved(), 1);
  EXPECT_EQ(m.stats->GetPartsCurrent(), 2);
  EXPECT_EQ(m.events[0], (std::pair<double, int>{10, -14}));
  EXPECT_EQ(m.events[1], (std::pair<double, int>{15, -15}));

  // A state outside the slots adds to the total and changes no slot.
  m.At(30);
  m.stats->SetSystemState(40, nullptr);
  EXPECT_EQ(m.stats->GetStateTotalTime(States(40)), 0);
  EXPECT_EQ(m.stats->GetTotalTime(), 30);

  // Open again: fresh figures from the engine's time.
  m.stats->Open(&m.engine);
  EXPECT_EQ(m.stats->GetTotalTime(), 0);
  EXPECT_EQ(m.stats->GetPartsEntered(), 0);
  EXPECT_EQ(m.stats->GetCurrentState(), rSimStatistics::Idle);
  m.At(31);
  m.stats->SetSystemState(rSimStatistics::Fail, nullptr);
  EXPECT_EQ(m.stats->GetStateTotalTime(rSimStatistics::Idle), 1);
}

TEST(StatisticsTest, CustomStatesAsATable) {
  Meter m;
  struct Case {
    const char* name;
    int mapping;
    bool added;
  };
  const Case cases[] = {
      {"Setup", 11, true}, {"Run", 14, true}, {"Wait", 0, true}, {"Late", 20, false}, {"Early", -1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(m.stats->AddCustomState(c.name, States(c.mapping)), c.added) << c.name;
  ASSERT_EQ(m.stats->GetCustomStateCount(), 3);
  EXPECT_STREQ(m.stats->GetCustomStateName(1), "Run");
  EXPECT_EQ(m.stats->GetCustomStateMapping(1), rSimStatistics::Busy);
  EXPECT_EQ(m.stats->GetCustomStateId(2), 2);

  // A custom state reports through its mapping, with its index as code.
  m.At(4);
  m.stats->SetCustomState(1, nullptr);  // Run, as Busy: 4 to Idle
  m.At(10);
  m.stats->SetCustomState(0, nullptr);  // Setup, as Warmup: 6 to Busy
  EXPECT_EQ(m.stats->GetStateTotalTime(rSimStatistics::Busy), 6);
  EXPECT_EQ(m.stats->GetLastCustomState(), 0);
  EXPECT_EQ(m.events.back(), (std::pair<double, int>{10, 0}));
  // An index out of range is refused and changes nothing.
  EXPECT_THROW(m.stats->SetCustomState(3, nullptr), rAssertFailure);
  EXPECT_THROW(m.stats->GetCustomStateName(-1), rAssertFailure);
  EXPECT_EQ(m.stats->GetTotalTime(), 10);

  // Written in order, read back with fresh ids; a copy keeps them.
  const std::string block = specialfx::Write(*m.stats);
  EXPECT_NE(block.find("CustomStates\n{\n11\n\"Setup\"\n14\n\"Run\"\n0\n\"Wait\"\n}\n"), std::string::npos);
  std::unique_ptr<rFunctionality> read = specialfx::Load(block, m.cell.component);
  auto* back = dynamic_cast<rSimStatistics*>(read.get());
  ASSERT_TRUE(back);
  ASSERT_EQ(back->GetCustomStateCount(), 3);
  EXPECT_EQ(back->GetCustomStateId(1), 1);
  EXPECT_EQ(specialfx::Write(*back), block);
  std::unique_ptr<rFunctionality> copy(m.stats->Clone());
  EXPECT_EQ(dynamic_cast<rSimStatistics*>(copy.get())->GetCustomStateCount(), 3);

  // A mapping read from a file is the low byte of its number: 20 has its
  // slot, 270 and 256 are 14 and 0, and written back so; only one outside
  // the slots is clamped into them (300 gives 44, -5 stays -5).
  std::unique_ptr<rFunctionality> odd = specialfx::Load(
      "Functionality \"rSimStatistics\"\n{\nId 4\nCustomStates\n{\n20\n\"A\"\n270\n\"B\"\n256\n\"C\"\n"
      "300\n\"High\"\n-5\n\"Low\"\nx\n\"Word\"\n}\n}\n",
      m.cell.component);
  auto* clamped = dynamic_cast<rSimStatistics*>(odd.get());
  ASSERT_TRUE(clamped);
  ASSERT_EQ(clamped->GetCustomStateCount(), 6);
  const int mappings[] = {20, 14, 0, 19, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(clamped->GetCustomStateMapping(i), mappings[i]) << i;
  EXPECT_NE(specialfx::Write(*clamped).find("CustomStates\n{\n20\n\"A\"\n14\n\"B\"\n0\n\"C\"\n"), std::string::npos)
      << specialfx::Write(*clamped);

  // No custom states: no block.
  rSimStatistics plain;
  EXPECT_EQ(specialfx::Write(plain).find("CustomStates"), std::string::npos);
}

TEST(StatisticsTest, FiguresExistBeforeOpenButReportsNeedIt) {
  rSimStatistics stats;
  EXPECT_EQ(stats.GetTotalTime(), 0);
  EXPECT_EQ(stats.GetPartsCurrent(), 0);
  EXPECT_EQ(stats.GetStatePercentage(rSimStatistics::Busy), 0);
  EXPECT_EQ(stats.GetCurrentState(), rSimStatistics::Idle);
  EXPECT_THROW(stats.SetSystemState(rSimStatistics::Busy, nullptr), rAssertFailure);
  EXPECT_EQ(stats.GetTotalTime(), 0);
}

// Run by the simulation: statistics opened with the tree follow the clock.
TEST(StatisticsTest, OpenedWithTheRun) {
  specialfx::Cell cell;
  auto* stats = cell.Add(new rSimStatistics);
  cell.RunTo(3);
  stats->SetSystemState(rSimStatistics::Busy, nullptr);
  cell.RunTo(9);
  stats->SetSystemState(rSimStatistics::Idle, nullptr);
  EXPECT_EQ(stats->GetStateTotalTime(rSimStatistics::Idle), 3);
  EXPECT_EQ(stats->GetStateTotalTime(rSimStatistics::Busy), 6);
  cell.sim.Reset();
  EXPECT_EQ(stats->GetTotalTime(), 9);  // readable until the next run
}
