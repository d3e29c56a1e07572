// Accumulating path: the same 1000-unit line at speed 100 without sensors;
// timing of one part, the queue behind a refusing receiver, placed parts
// entering at the start, the wait of a blocked part, and
// the block as written and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "flowfixture.h"
#include "foundation/rassert.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/raccumovementpath.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "../specialfixture.h"

using flowfx::Recorder;

namespace {

struct AccuLine {
  AccuLine() {
    zstest::WriteFile(dir / "accu.rsc",
                      flowfx::ConveyorText({{0, 0}, {500, 0}, {1000, 0}},
                                           "Functionality \"rAccuMovementPath\"\n{\nId 1\nName \"Accu\"\nSpeed 100\nPath\n"
                                           "{\nFrames\n{\nFrame { Name \"F0\" }\nFrame { Name \"F1\" }\nFrame { Name \"F2\" }\n}\n}\n}\n"));
    conveyor = rReadComponentTemplate(dir / "accu.rsc");
    sim.GetWorld()->AddLastChild(conveyor);
    accu = dynamic_cast<rAccuMovementPath*>(conveyor->Functionalities().head);
    creator = new rResourceCreator;
    conveyor->AddFunctionality(creator);
    creator->SetTemplate(flowfx::WriteTemplate(dir).c_str());
    sink = new Recorder(sim.GetEngine());
    conveyor->AddFunctionality(sink);
    creator->SetConnection(0, accu, 0);
    accu->SetConnection(1, sink, 0);
  }
  void RunTo(double t) {
    sim.Run(t);
    for (int i = 0; i < 1000000 && sim.Simulate(); ++i) {
    }
  }
  std::vector<double> Positions(double t) {
    accu->Update(t);
    std::vector<double> xs;
    for (rSimEvent* e = accu->Parts().head; e; e = rTDLinkList<rSimEvent>::Next(e))
      xs.push_back(std::round(e->GetPart()->Transform()->GetLocalMatrix().GetPosition().x * 1000) / 1000);
    return xs;
  }
  zstest::TempDir dir;
  Kinetra sim;
  rSimResource* conveyor = nullptr;
  rAccuMovementPath* accu = nullptr;
  rResourceCreator* creator = nullptr;
  Recorder* sink = nullptr;
};

}  // namespace

TEST(AccuPathTest, OnePartAndAQueueBehindARefusingReceiver) {
  AccuLine one;
  ASSERT_TRUE(one.accu);
  one.creator->Limit().SetValue(1);
  one.RunTo(20);
  EXPECT_EQ(one.sink->entries, (std::vector<double>{10}));

  AccuLine queue;
  queue.sink->Capacity().SetValue(0);
  queue.creator->Limit().SetValue(4);
  queue.RunTo(30);
  EXPECT_EQ(queue.Positions(30), (std::vector<double>{950, 850, 750, 650}));
  ASSERT_GE(queue.sink->refused.size(), 3u);
  EXPECT_EQ(std::vector<double>(queue.sink->refused.begin(), queue.sink->refused.begin() + 3),
            (std::vector<double>{9.5, 9.75, 10}));
  queue.sink->Capacity().SetValue(10);
  queue.RunTo(45);
  EXPECT_EQ(queue.sink->Count(), 4);
  EXPECT_EQ(queue.accu->GetPartCount(), 0);
}

// A receiver that refuses its first ten offers asking to be tried again at
// once (a retry of 0): the part at the stop asks again after the engine's
// least wait each time, never at the same instant.
TEST(AccuPathTest, AReceiverThatSaysAtOnceIsAskedAgainAfterTheLeastWait) {
  struct AccuAtOnceReceiver : Recorder {
    using Recorder::Recorder;
    bool CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) override {
      if (refused.size() >= 10) return Recorder::CheckCapacity(part, port, retry);
      offers.push_back(engine->GetTime());
      refused.push_back(engine->GetTime());
      if (retry) *retry = 0.0;
      return false;
    }
  };
  AccuLine line;
  auto* sink = new AccuAtOnceReceiver(line.sim.GetEngine());
  line.conveyor->AddFunctionality(sink);
  line.accu->SetConnection(1, sink, 0);
  line.creator->Limit().SetValue(1);
  line.RunTo(20);
  ASSERT_EQ(sink->refused.size(), 10u);
  EXPECT_NEAR(sink->refused[1] - sink->refused[0], rSimEngine::MinWait, 1e-9);
  // The taking offer is asked twice: by the path, then by the hand-off.
  ASSERT_EQ(sink->offers.size(), 12u);
  EXPECT_NEAR(sink->offers[10], sink->refused[0] + 10 * rSimEngine::MinWait, 1e-9);
  ASSERT_EQ(sink->entries.size(), 1u);
}

TEST(AccuPathTest, PlacedPartsEnterAtTheStart) {
  AccuLine line;
  line.creator->Limit().SetValue(0);
  line.RunTo(1);
  auto* part = rReadComponentTemplate(flowfx::WriteTemplate(line.dir));
  part->SetEngine(line.sim.GetEngine());
  rMatrix far;
  far.SetPosition(800, 0, 0);
  part->MoveToFunctionality(line.accu, &far);
  EXPECT_EQ(line.Positions(1), (std::vector<double>{0}));
  part->Schedule(rSimEvent::Processing, 1);
  line.RunTo(20);
  EXPECT_EQ(line.sink->entries, (std::vector<double>{11}));
}

// A blocked part keeps its event and is looked at again when the part ahead
// is due, at the same instant (a wait of 0, after the part ahead) when that
// is now. A part ahead due before now would end the
// blocked part's segment before it starts: that fails a check instead of
// being corrected.
TEST(AccuPathTest, ABlockedPartWaitsUntilThePartAheadIsDue) {
  struct Case {
    double aheadDue;
    double delay;  // negative: the check fails
  };
  for (const Case& c : {Case{5, 0.0}, Case{7.5, 2.5}, Case{4, -1}}) {
    SCOPED_TRACE(c.aheadDue);
    AccuLine line;
    line.creator->Limit().SetValue(0);
    line.RunTo(1);
    rSimResource* parts[2];
    for (rSimResource*& p : parts) {
      p = rReadComponentTemplate(flowfx::WriteTemplate(line.dir));
      p->SetEngine(line.sim.GetEngine());
      p->MoveToFunctionality(line.accu, std::uint16_t(0));
    }
    // The first part stands at 100; the second right behind it, due at 5.
    auto* first = rAccuMovementPath::Record(parts[0]);
    first->endPos = 100;
    parts[0]->SetTime(c.aheadDue);
    auto* second = rAccuMovementPath::Record(parts[1]);
    second->endPos = 0;
    parts[1]->SetTime(5);
    rSimEvent::Type type = rSimEvent::Idle;
    if (c.delay < 0) {
      EXPECT_THROW(line.accu->ProcessEvent(parts[1], &type), rAssertFailure);
      continue;
    }
    const double delay = line.accu->ProcessEvent(parts[1], &type);
    EXPECT_DOUBLE_EQ(delay, c.delay);
    EXPECT_EQ(type, rSimEvent::Processing) << "the blocked part keeps its event";
  }
}

// A part that comes to stand behind a part due at the very instant it is
// due waits no moment longer: when the head is taken at 10, the queue
// behind moves off at 10 and each part reaches the receiver a whole second
// after the one before.
TEST(AccuPathTest, APartBehindAPartDueNowMovesOffWithIt) {
  AccuLine line;
  line.sink->Capacity().SetValue(0);
  line.creator->Interval().SetValue(1.25);
  line.creator->Limit().SetValue(3);
  line.RunTo(9.9);
  line.sink->Capacity().SetValue(10);
  line.RunTo(30);
  EXPECT_EQ(line.sink->entries, (std::vector<double>{10.5, 11.5, 12.5}));
}

TEST(AccuPathTest, BlockWritesReadsAndWritesTheSame) {
  AccuLine line;
  const std::string text = specialfx::Write(*line.accu);
  std::unique_ptr<rFunctionality> back(specialfx::Load(text, line.conveyor));
  ASSERT_TRUE(back) << text;
  back->SetNode(line.conveyor, false);
  back->Resolve();
  EXPECT_EQ(specialfx::Write(*back), text);
  EXPECT_NE(text.find("Speed 100\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Sensors"), std::string::npos) << text;
}

// The velocity a part takes when it leaves, with the behaviour's velocity
// flag set: the movement path gives its speed along the path, the
// accumulating path records none.
TEST(AccuPathTest, ALeavingPartTakesNoVelocityUnlikeOnTheMovementPath) {
  AccuLine line;
  line.accu->SetFlag(rFunctionality::FlagPathSpeed);
  line.creator->Limit().SetValue(1);
  line.RunTo(20);
  ASSERT_EQ(line.sink->Count(), 1);
  const rVector v = static_cast<rSimEvent*>(line.sink->GetPart(0))->GetSpeed();
  EXPECT_EQ(v.x, 0.0);

  // The same line with a movement path: 100 along x.
  zstest::TempDir dir;
  zstest::WriteFile(dir / "belt.rsc",
                    flowfx::ConveyorText({{0, 0}, {1000, 0}},
                                         "Functionality \"rMovementPath\"\n{\nId 1\nName \"Belt\"\nSpeed 100\nPath\n"
                                         "{\nFrames\n{\nFrame { Name \"F0\" }\nFrame { Name \"F1\" }\n}\n}\n}\n"));
  Kinetra sim;
  rSimResource* conveyor = rReadComponentTemplate(dir / "belt.rsc");
  sim.GetWorld()->AddLastChild(conveyor);
  rFunctionality* belt = conveyor->Functionalities().head;
  belt->SetFlag(rFunctionality::FlagPathSpeed);
  auto* creator = new rResourceCreator;
  conveyor->AddFunctionality(creator);
  creator->SetTemplate(flowfx::WriteTemplate(dir).c_str());
  creator->Limit().SetValue(1);
  auto* sink = new Recorder(sim.GetEngine());
  conveyor->AddFunctionality(sink);
  creator->SetConnection(0, belt, 0);
  belt->SetConnection(1, sink, 0);
  sim.Run(20);
  for (int i = 0; i < 100000 && sim.Simulate(); ++i) {
  }
  ASSERT_EQ(sink->Count(), 1);
  const rVector w = static_cast<rSimEvent*>(sink->GetPart(0))->GetSpeed();
  EXPECT_NEAR(w.x, 100.0, 1e-9);
  EXPECT_NEAR(w.y, 0.0, 1e-9);
}

// Parts standing in the queue wait on the part ahead; when the head is taken
// out by something other than the receiver, those behind it close the gap,
// at once when the belt runs and only once it runs again when it is off.
TEST(AccuPathTest, PartsBehindAPartTakenFromTheQueueCloseTheGap) {
  for (const bool off : {false, true}) {
    SCOPED_TRACE(off ? "belt off" : "belt on");
    AccuLine line;
    line.sink->Capacity().SetValue(0);
    line.creator->Limit().SetValue(4);
    line.RunTo(30);
    ASSERT_EQ(line.Positions(30), (std::vector<double>{950, 850, 750, 650}));
    auto* other = new flowfx::Recorder(line.sim.GetEngine());
    line.conveyor->AddFunctionality(other);
    if (off) line.accu->Turn(false);
    line.accu->Parts().head->MoveToFunctionality(other, std::uint16_t(0));
    line.RunTo(40);
    EXPECT_EQ(line.Positions(40), off ? (std::vector<double>{850, 750, 650}) : (std::vector<double>{950, 850, 750}));
    if (!off) continue;
    line.accu->Turn(true);
    line.RunTo(50);
    EXPECT_EQ(line.Positions(50), (std::vector<double>{950, 850, 750}));
  }
}
