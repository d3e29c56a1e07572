// Periods, intervals, sample times and speeds read from component files that
// would stop simulated time (NaN, 0, 1e-300 as a sample time) or plan with
// NaN: each is kept as read and checked where it is used, raised to the
// shortest wait, standing the path still or halting the run, with a message
// naming the behaviour and the value, and the run ends or halts in a bounded
// number of host calls. An interval that moves the clock, however short, is
// taken as it stands.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "flowfixture.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rmovementpath.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "../nodefixture.h"
#include "../specialfixture.h"

namespace {

const char* const kBelt =
    "Functionality \"rMovementPath\"\n{\nId 3\nName \"Belt\"\nSpeed %s\nPath\n{\nFrames\n{\n"
    "Frame { Name \"F0\" }\nFrame { Name \"F1\" }\n}\n}\n}\n";
const char* const kCreator = "Functionality \"rResourceCreator\"\n{\nId 2\nName \"Maker\"\nInterval %s\nLimit 5\n}\n";
const char* const kSensor = "Functionality \"rRayCastSensor\"\n{\nId 4\nName \"Eye\"\nSampleFrequency %s\n}\n";

std::string Fill(const char* block, const char* value) {
  char text[512];
  std::snprintf(text, sizeof text, block, value);
  return text;
}

using nodefx::OwnBehaviour;

}  // namespace

TEST(BadPeriodsTest, TheClockAdvancesOrTheValueIsRefusedWithAMessage) {
  struct Case {
    const char* name;
    std::string blocks;   // the behaviour blocks of the component file
    double end;           // the run's end time
    const char* message;  // a part of the message that names the value, or none for no message
    const char* who;      // the behaviour it names
    bool halts = false;   // the run halts at the value instead of reaching its end
  };
  const Case cases[] = {
      {"creator interval nan", Fill(kCreator, "nan"), 3.0, "Interval nan is not a usable time", "'Maker'", true},
      {"creator interval 0", Fill(kCreator, "0"), 1.0, "Interval 0 ", "'Maker'"},
      // Kept as read; the wait is raised when the sensor re-arms (a sample
      // time that is no time at all halts the run: SensorSampleTimeTest).
      {"sensor sample time 0", Fill(kSensor, "0"), 0.0001, "SampleTime 0 is below the shortest wait", "'Eye'"},
      // Kept as read and waited as given, as it moves the clock: the run
      // reaches its end a hundred samples on, without a word.
      {"sensor sample time 1e-300", Fill(kSensor, "1e-300"), 1e-298, nullptr, "'Eye'"},
      {"belt speed nan", Fill(kCreator, "1") + Fill(kBelt, "nan"), 30.0, "Speed nan", "'Belt'"},
      {"belt speed inf", Fill(kCreator, "1") + Fill(kBelt, "inf"), 30.0, "Speed inf", "'Belt'"},
      // Kept as read and used never below 1e-07: a part's wait, its way over
      // the speed, stays a time the queue takes, and the run reaches its end.
      {"belt speed 0", Fill(kCreator, "1") + Fill(kBelt, "0"), 30.0, nullptr, "'Belt'"},
      {"belt speed -5", Fill(kCreator, "1") + Fill(kBelt, "-5"), 30.0, nullptr, "'Belt'"},
      {"creator interval inf", Fill(kCreator, "inf"), 3.0, "Interval inf is not a usable time", "'Maker'", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    specialfx::Messages messages;
    zstest::TempDir dir;
    Kinetra sim;
    zstest::WriteFile(dir / "cell.rsc", flowfx::ConveyorText({{0, 0}, {1000, 0}}, c.blocks));
    rSimResource* component = rReadComponentTemplate((dir / "cell.rsc").c_str());
    ASSERT_TRUE(component);
    sim.GetWorld()->AddLastChild(component);
    auto* sink = new flowfx::Recorder(sim.GetEngine());
    sink->SetName("Sink");
    component->AddFunctionality(sink);
    if (auto* creator = dynamic_cast<rResourceCreator*>(OwnBehaviour(component, "Maker"))) {
      creator->SetTemplate(flowfx::WriteTemplate(dir).c_str());
      if (auto* belt = dynamic_cast<rMovementPath*>(OwnBehaviour(component, "Belt"))) {
        creator->SetConnection(0, belt, 0);
        belt->SetConnection(0, creator, 0);
        belt->SetConnection(1, sink, 0);
      } else {
        creator->SetConnection(0, sink, 0);
      }
    }

    sim.Run(c.end);
    bool again = true;
    EXPECT_NO_THROW({
      for (int i = 0; i < 300 && again; ++i) again = sim.Simulate();
    });
    EXPECT_FALSE(again) << "the run did not end in 300 host calls";
    EXPECT_EQ(sim.GetStopState(), c.halts ? Kinetra::StopHalt : Kinetra::StopEnd);
    EXPECT_EQ(sim.GetEngine()->GetTime(), c.halts ? 0.0 : c.end);

    bool named = false;
    for (const std::string& t : messages.texts) {
      if (c.message) {
        named = named || (t.find(c.message) != std::string::npos && t.find(c.who) != std::string::npos);
      } else {
        EXPECT_EQ(t.find(c.who), std::string::npos) << t;
      }
      EXPECT_EQ(t.find("Assertion failed"), std::string::npos) << t;
    }
    if (c.message) {
      EXPECT_TRUE(named) << "no message names " << c.who << " and " << c.message;
    }
    sim.Reset();
  }
}

// A creator's interval of 1e-300 s moves the clock: the parts leave that far
// apart, and nothing is said about it.
TEST(BadPeriodsTest, ATinyIntervalThatMovesTheClockIsTakenAsItStands) {
  specialfx::Messages messages;
  zstest::TempDir dir;
  Kinetra sim;
  zstest::WriteFile(dir / "cell.rsc", flowfx::ConveyorText({{0, 0}, {1000, 0}}, Fill(kCreator, "1e-300")));
  rSimResource* component = rReadComponentTemplate((dir / "cell.rsc").c_str());
  ASSERT_TRUE(component);
  sim.GetWorld()->AddLastChild(component);
  auto* sink = new flowfx::Recorder(sim.GetEngine());
  sink->SetName("Sink");
  component->AddFunctionality(sink);
  auto* creator = dynamic_cast<rResourceCreator*>(OwnBehaviour(component, "Maker"));
  ASSERT_NE(creator, nullptr);
  creator->SetTemplate(flowfx::WriteTemplate(dir).c_str());
  creator->SetConnection(0, sink, 0);

  sim.Run(1.0);
  bool again = true;
  for (int i = 0; i < 300 && again; ++i) again = sim.Simulate();
  EXPECT_FALSE(again) << "the run did not end in 300 host calls";
  ASSERT_EQ(sink->entries.size(), 5u);  // "Limit 5"
  for (std::size_t i = 1; i < sink->entries.size(); ++i)
    EXPECT_NEAR(sink->entries[i] - sink->entries[i - 1], 1e-300, 1e-310) << "part " << i;
  for (const std::string& t : messages.texts) EXPECT_EQ(t.find("Interval"), std::string::npos) << t;
  sim.Reset();
}
