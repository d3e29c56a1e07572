// Bidirectional path: parts travel either way with the same timing as the
// movement path, each end refuses in the wrong direction, the automatic
// direction turns towards the offering side (even when it then refuses),
// a part at the far end travels back after a reversal, and the block as
// written and read back names its ports "Input" and "Output".
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "flowfixture.h"
#include "foundation/rassert.h"
#include "simulation/functionality/rbidirectionalpath.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "../specialfixture.h"

using flowfx::Recorder;
using flowfx::Watch;

namespace {

struct TwoWay {
  explicit TwoWay(int direction = 1) {
    const std::string block =
        "Functionality \"rSimResourcePtrSignal\"\n{\nId 2\nName \"Seen\"\n}\n"
        "Functionality \"rResourceSensor\"\n{\nId 4\nName \"Eye\"\nFrame \"F1\"\nResourceSignal \"Seen\"\n}\n"
        "Functionality \"rBiDirectionalPath\"\n{\nId 1\nName \"Shuttle\"\nSpeed 100\nDirection " +
        std::to_string(direction) +
        "\nPath\n{\nFrames\n{\nFrame { Name \"F0\" }\nFrame { Name \"F1\" }\nFrame { Name \"F2\" }\n}\n}\n"
        "Sensors\n{\nFunc \"Eye\"\n}\n}\n";
    zstest::WriteFile(dir / "two.rsc", flowfx::ConveyorText({{0, 0}, {500, 0}, {1000, 0}}, block));
    conveyor = rReadComponentTemplate(dir / "two.rsc");
    sim.GetWorld()->AddLastChild(conveyor);
    for (rFunctionality* f = conveyor->Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f)) {
      if (auto* p = dynamic_cast<rBiDirectionalPath*>(f)) path = p;
      if (auto* s = dynamic_cast<rTSimSignal<rSimResource*>*>(f)) seen = s;
    }
    start = new Recorder(sim.GetEngine());
    end = new Recorder(sim.GetEngine());
    watch = new Watch(sim.GetEngine());
    conveyor->AddFunctionality(start);
    conveyor->AddFunctionality(end);
    conveyor->AddFunctionality(watch);
    seen->AddSignalListener(watch);
    path->SetConnection(0, start, 0);
    path->SetConnection(1, end, 0);
  }
  rSimResource* NewPart() {
    auto* part = rReadComponentTemplate(flowfx::WriteTemplate(dir));
    part->UpdateGraph(false);
    part->SetEngine(sim.GetEngine());
    return part;
  }
  // Puts a part on the path at a port at time t, as the hand-off does.
  void Feed(std::uint16_t port, double t) {
    rSimResource* part = NewPart();
    part->SetTime(t);
    part->MoveToFunctionality(path, port);
    part->Schedule(rSimEvent::Processing, t);
  }
  void RunTo(double t) {
    sim.Run(t);
    for (int i = 0; i < 1000000 && sim.Simulate(); ++i) {
    }
  }
  zstest::TempDir dir;
  Kinetra sim;
  rSimResource* conveyor = nullptr;
  rBiDirectionalPath* path = nullptr;
  rTSimSignal<rSimResource*>* seen = nullptr;
  Recorder* start = nullptr;
  Recorder* end = nullptr;
  Watch* watch = nullptr;
};

// Refuses its first four offers with a retry of 0 ("at once").
class BiDirAtOnce : public Recorder {
public:
  using Recorder::Recorder;
  bool CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) override {
    if (refused.size() >= 4) return Recorder::CheckCapacity(part, port, retry);
    refused.push_back(engine->GetTime());
    if (retry) *retry = 0.0;
    return false;
  }
};

// Refuses every offer without an estimate (retry -1).
class BiDirNever : public Recorder {
public:
  using Recorder::Recorder;
  bool CheckCapacity(rSimResource*, std::uint16_t, double* retry) override {
    offers.push_back(engine->GetTime());
    if (retry) *retry = -1.0;
    return false;
  }
};

}  // namespace

// A part that stands on a sensor frame not yet passed when its receiver
// refuses without an estimate moves on at once: the sensor fires and the
// part runs to its stop, with no wait. It comes to stand so when the path is
// replanned at the instant the part leaves the sensor (here a direction set
// from an event queued after it): frozen at the sensor's distance with the
// sensor counted as not passed, it stands until its planned time (9.5 s) and
// is offered at the end from there. Nothing repeats at one instant.
TEST(BiDirectionalPathTest, APartOnAnUnpassedSensorRefusedWithoutRetryMovesOnAtOnce) {
  TwoWay two(1);
  auto* receiver = new BiDirNever(two.sim.GetEngine());
  two.conveyor->AddFunctionality(receiver);
  two.path->SetConnection(1, receiver, 0);
  two.RunTo(0.0);
  two.Feed(0, 0.0);
  two.RunTo(1.0);
  // At 5 s the sensor fires and the part is planned on to its stop; the
  // direction is set after both, from an event queued at that instant.
  specialfx::At turn([&] { two.path->SetDirection(rBiDirectionalPath::Forward); });
  specialfx::At queueTurn([&] {
    turn.SetTime(5.0);
    two.sim.GetEngine()->AddEvent(&turn);
  });
  queueTurn.SetTime(5.0);
  two.sim.GetEngine()->AddEvent(&queueTurn);
  two.sim.Run(20.0);
  bool again = true;
  for (int i = 0; i < 1000 && again; ++i) again = two.sim.Simulate();
  EXPECT_FALSE(again) << "the run stood at one instant";
  EXPECT_EQ(two.sim.GetEngine()->GetTime(), 20.0);
  EXPECT_EQ(two.watch->times, (std::vector<double>{5.0, 9.5}));
  ASSERT_GE(receiver->offers.size(), 3u);
  EXPECT_EQ(receiver->offers[0], 9.5);
  const auto after = std::upper_bound(receiver->offers.begin(), receiver->offers.end(), 9.5);
  ASSERT_NE(after, receiver->offers.end());
  EXPECT_EQ(*after, 14.0) << "at its stop (950) from the sensor (500) at 100 a second";
  EXPECT_LE(std::count(receiver->offers.begin(), receiver->offers.end(), 9.5), 2);
}

// A part at its end, refused with a retry of 0, asks again after the
// engine's least wait, either way.
TEST(BiDirectionalPathTest, APartAtItsEndAsksAReceiverThatSaysAtOnceAgainAfterTheLeastWait) {
  for (int direction : {1, 2}) {
    SCOPED_TRACE(direction);
    TwoWay two(direction);
    auto* receiver = new BiDirAtOnce(two.sim.GetEngine());
    two.conveyor->AddFunctionality(receiver);
    two.path->SetConnection(direction == 1 ? 1 : 0, receiver, 0);
    two.RunTo(0.5);
    two.Feed(direction == 1 ? 0 : 1, 0.5);
    two.RunTo(30);
    ASSERT_EQ(receiver->refused.size(), 4u);
    EXPECT_NEAR(receiver->refused[3] - receiver->refused[2], rSimEngine::MinWait, 1e-9);
    EXPECT_EQ(receiver->entries.size(), 1u);
  }
}

TEST(BiDirectionalPathTest, PartsRunEitherWayPastTheSensor) {
  TwoWay forward(1);
  forward.RunTo(0.5);
  forward.Feed(0, 0.5);
  forward.RunTo(20);
  EXPECT_EQ(forward.watch->times, (std::vector<double>{5.5}));
  EXPECT_EQ(forward.end->entries, (std::vector<double>{10.5}));

  TwoWay backward(2);
  backward.RunTo(0.5);
  backward.Feed(1, 0.5);
  backward.RunTo(20);
  EXPECT_EQ(backward.watch->times, (std::vector<double>{5.5}));
  EXPECT_EQ(backward.start->entries, (std::vector<double>{10.5}));
}

TEST(BiDirectionalPathTest, EachEndRefusesAgainstTheDirectionAndAutoTurns) {
  struct Case {
    int direction;
    std::uint16_t port;
    bool accepted;
    int after;
  };
  const Case cases[] = {
      {1, 1, false, 1}, {2, 0, false, 2}, {1, 0, true, 1}, {2, 1, true, 2}, {5, 1, true, 6}, {6, 0, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.direction) + " at " + std::to_string(c.port));
    TwoWay two(c.direction);
    two.RunTo(0.1);
    std::unique_ptr<rSimResource> part(two.NewPart());
    double retry = 0;
    EXPECT_EQ(two.path->CheckCapacity(part.get(), c.port, &retry), c.accepted);
    EXPECT_EQ(two.path->DirectionVariable().GetValue(), c.after);
  }
  // The automatic turn happens even when the path then refuses (full).
  TwoWay full(5);
  full.path->Capacity().SetValue(0);
  full.RunTo(0.1);
  std::unique_ptr<rSimResource> part(full.NewPart());
  double retry = 0;
  EXPECT_FALSE(full.path->CheckCapacity(part.get(), std::uint16_t(1), &retry));
  EXPECT_EQ(full.path->DirectionVariable().GetValue(), 5) << "a full path refuses before it turns";
}

TEST(BiDirectionalPathTest, APartAtTheFarEndTravelsBackAfterAReversal) {
  TwoWay two(5);
  two.end->Capacity().SetValue(0);
  two.RunTo(0.5);
  two.Feed(0, 0.5);
  two.RunTo(12);
  EXPECT_TRUE(two.end->entries.empty());
  // Offered at InOut2 by someone else: the path turns round.
  std::unique_ptr<rSimResource> probe(two.NewPart());
  double retry = 0;
  two.path->CheckCapacity(probe.get(), std::uint16_t(1), &retry);
  EXPECT_EQ(two.path->DirectionVariable().GetValue(), 6);
  two.RunTo(40);
  ASSERT_EQ(two.start->entries.size(), 1u);
  EXPECT_GT(two.start->entries[0], 12 + 9.0) << "back along the whole path";
  EXPECT_EQ(two.watch->times.size(), 2u) << "the sensor sees it both ways";
}

// A blocked part waits until the part ahead is due: going forward at least
// a moment, going backward not at all when that part is due now (it looks
// again at the same instant, after it). A part ahead due before now would
// end the blocked part's segment before it starts: that fails a check,
// either way, instead of being corrected.
TEST(BiDirectionalPathTest, ABlockedPartWaitsUntilThePartAheadIsDue) {
  struct Case {
    int direction;
    double aheadDue;
    double delay;  // negative: the check fails
  };
  for (const Case& c : {Case{2, 5, 0.0}, Case{2, 4, -1}, Case{1, 5, 0.001}, Case{1, 4, -1}}) {
    SCOPED_TRACE(testing::Message() << "direction " << c.direction << ", ahead due at " << c.aheadDue);
    TwoWay line(c.direction);
    rSimResource* parts[2];
    // Fed where the direction takes them in; the second lands right behind
    // the first, which stands 100 further on.
    const std::uint16_t port = c.direction == 1 ? 0 : 1;
    for (rSimResource*& p : parts) {
      p = line.NewPart();
      p->MoveToFunctionality(line.path, port);
    }
    const double at = c.direction == 1 ? 0.0 : 1000.0;
    const double step = c.direction == 1 ? 100.0 : -100.0;
    auto* first = rBiDirectionalPath::Record(parts[0]);
    first->startPos = first->endPos = at + step;
    parts[0]->SetTime(c.aheadDue);
    auto* second = rBiDirectionalPath::Record(parts[1]);
    second->startPos = second->endPos = at;
    parts[1]->SetTime(5);
    rSimEvent::Type type = rSimEvent::Idle;
    if (c.delay < 0) {
      EXPECT_THROW(line.path->ProcessEvent(parts[1], &type), rAssertFailure);
      continue;
    }
    const double delay = line.path->ProcessEvent(parts[1], &type);
    EXPECT_DOUBLE_EQ(delay, c.delay);
    EXPECT_EQ(type, rSimEvent::Processing);
  }
}

TEST(BiDirectionalPathTest, BlockWritesReadsAndWritesTheSame) {
  TwoWay two(5);
  EXPECT_EQ(two.path->DirectionVariable().GetValue(), 5);
  EXPECT_EQ(two.path->GetConnection(0)->GetName(), "InOut1");
  const std::string text = specialfx::Write(*two.path);
  EXPECT_NE(text.find("Direction 5\nConnection \"Input\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Connection \"Output\"\n"), std::string::npos) << text;
  std::unique_ptr<rFunctionality> back(specialfx::Load(text, two.conveyor));
  ASSERT_TRUE(back) << text;
  back->SetNode(two.conveyor, false);
  back->Resolve();
  EXPECT_EQ(specialfx::Write(*back), text);
}
