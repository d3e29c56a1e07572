// Conveyors: a 1000-unit path at speed 100 fed by a creator, with a sensor
// halfway. Golden event times for a single part, the gapless queue behind a
// refusing receiver, blocked waits, switching the path off and on, a speed
// change reaching each part at the end of its segment, the capacity test
// points, parts kept at the end, step / linear / cubic
// placement, and the path and sensor blocks as written and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "flowfixture.h"
#include "foundation/rstream.h"
#include "scene/rframe.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rmovementpath.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rresourcesensor.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "../nodefixture.h"
#include "../specialfixture.h"

using flowfx::Place;
using flowfx::Recorder;
using flowfx::Watch;

namespace {

const char* const kSensor =
    "Functionality \"rSimResourcePtrSignal\"\n{\nId 2\nName \"Seen\"\n}\n"
    "Functionality \"rSimBoolSignal\"\n{\nId 3\nName \"Passed\"\n}\n"
    "Functionality \"rResourceSensor\"\n{\nId 4\nName \"Eye\"\nFrame \"F1\"\nResourceSignal \"Seen\"\n"
    "BoolSignal \"Passed\"\nBoolSignalValue 1\n}\n";

std::string BeltBlock(const char* extra = "", int frames = 3, const char* sensors = "Func \"Eye\"") {
  std::string text = "Functionality \"rMovementPath\"\n{\nId 1\nName \"Belt\"\nSpeed 100\nPath\n{\nFrames\n{\n";
  for (int i = 0; i < frames; ++i) text += "Frame { Name \"F" + std::to_string(i) + "\" }\n";
  return text + "}\n}\nSensors\n{\n" + sensors + "\n}\n" + extra + "}\n";
}

// Creator -> belt (0, 500, 1000 along x, sensor at 500) -> recorder.
struct Line {
  explicit Line(const char* beltExtra = "", std::vector<Place> frames = {{0, 0}, {500, 0}, {1000, 0}}) {
    zstest::WriteFile(dir / "belt.rsc", flowfx::ConveyorText(frames, std::string(kSensor) + BeltBlock(beltExtra, int(frames.size()))));
    conveyor = rReadComponentTemplate(dir / "belt.rsc");
    EXPECT_TRUE(conveyor);
    sim.GetWorld()->AddLastChild(conveyor);
    belt = dynamic_cast<rMovementPath*>(conveyor->GetNodeResolver() ? Find("Belt") : nullptr);
    seen = dynamic_cast<rTSimSignal<rSimResource*>*>(Find("Seen"));
    passed = dynamic_cast<rTSimSignal<bool>*>(Find("Passed"));
    creator = new rResourceCreator;
    conveyor->AddFunctionality(creator);
    creator->SetTemplate(flowfx::WriteTemplate(dir).c_str());
    sink = new Recorder(sim.GetEngine());
    conveyor->AddFunctionality(sink);
    watch = new Watch(sim.GetEngine());
    conveyor->AddFunctionality(watch);
    if (seen) seen->AddSignalListener(watch);
    creator->SetConnection(0, belt, 0);
    belt->SetConnection(0, creator, 0);
    belt->SetConnection(1, sink, 0);
  }
  rFunctionality* Find(const char* name) { return nodefx::OwnBehaviour(conveyor, name); }
  void RunTo(double t) {
    sim.Run(t);
    for (int i = 0; i < 1000000 && sim.Simulate(); ++i) {
    }
  }
  // Centre positions (x) of the parts on the belt at time t, head first.
  std::vector<double> Positions(double t) {
    belt->Update(t);
    std::vector<double> xs;
    for (rSimEvent* e = belt->Parts().head; e; e = rTDLinkList<rSimEvent>::Next(e))
      xs.push_back(std::round(e->GetPart()->Transform()->GetLocalMatrix().GetPosition().x * 1000) / 1000);
    return xs;
  }

  zstest::TempDir dir;
  Kinetra sim;
  rSimResource* conveyor = nullptr;
  rMovementPath* belt = nullptr;
  rTSimSignal<rSimResource*>* seen = nullptr;
  rTSimSignal<bool>* passed = nullptr;
  rResourceCreator* creator = nullptr;
  Recorder* sink = nullptr;
  Watch* watch = nullptr;
};

// Times to the microsecond, so that sums of steps compare as written.
std::vector<double> Rounded(std::vector<double> v) {
  for (double& x : v) x = std::round(x * 1e6) / 1e6;
  return v;
}

}  // namespace

TEST(PathTest, FrameDistancesAndLength) {
  Line line("", {{0, 0}, {300, 400}, {300, 400}, {300, 1000}});
  rSimPath& path = line.belt->Path();
  EXPECT_EQ(path.GetLength(), 1100);
  EXPECT_EQ(path.GetFrameDist(1), 500);
  EXPECT_EQ(path.GetFrameDist(2), 500);
  EXPECT_EQ(path.GetFrameDist(3), 1100);
  EXPECT_EQ(path.GetFrameDist(9), 1100) << "past the last key: the length";
  rMatrix m;
  rMatrix at;
  at.SetPosition(150, 200, 0);
  EXPECT_DOUBLE_EQ(line.belt->CalcRelPos(at), 250);
}

TEST(PathTest, SinglePartPassesTheSensorAndIsHandedOnAtTheEnd) {
  Line line;
  line.creator->Limit().SetValue(1);
  line.RunTo(20);
  // 500 units to the sensor at 100/s, then its centre reaches 1000 at 10.
  EXPECT_EQ(line.watch->times, (std::vector<double>{5}));
  EXPECT_EQ(line.sink->entries, (std::vector<double>{10}));
  EXPECT_TRUE(line.passed->GetValue());
  EXPECT_EQ(line.seen->GetValue(), line.sink->GetPart(0));
}

TEST(PathTest, PartsQueueWithoutGapsBehindARefusingReceiver) {
  Line line;
  line.sink->Capacity().SetValue(0);
  line.creator->Limit().SetValue(4);
  line.RunTo(30);
  // Front of the head at the end, each follower's front at the rear ahead.
  EXPECT_EQ(line.Positions(30), (std::vector<double>{950, 850, 750, 650}));
  // Each follower first plans up to the rear of the part ahead as that part
  // stands at its next event, is blocked there for one instant step (the
  // part ahead is due at the same time) and then moves on to the sensor.
  EXPECT_EQ(Rounded(line.watch->times), (std::vector<double>{5, 6.001, 7.002, 8.003}));
  // The head asks again every 0.25 s.
  ASSERT_GE(line.sink->refused.size(), 3u);
  EXPECT_EQ(std::vector<double>(line.sink->refused.begin(), line.sink->refused.begin() + 3),
            (std::vector<double>{9.5, 9.75, 10}));
  // Room again: the queue drains one part length apart.
  line.sink->Capacity().SetValue(10);
  line.RunTo(40);
  EXPECT_EQ(line.sink->Count(), 4);
}

// A receiver that refuses until a given time and names a retry time. It
// gives in after 100 refusals, so that a sender asking again and again at
// one instant ends the run (and fails the test) instead of holding it up.
class LateReceiver : public Recorder {
public:
  LateReceiver(rSimEngine* engine, double from, double wait) : Recorder(engine), from(from), wait(wait) {}
  bool CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) override {
    if (engine->GetTime() >= from || refused.size() >= 100) return Recorder::CheckCapacity(part, port, retry);
    offers.push_back(engine->GetTime());
    refused.push_back(engine->GetTime());
    if (retry) *retry = wait;
    return false;
  }
  double from, wait;
};

TEST(PathTest, APartAtItsStopAsksARefusingReceiverAgainAfterTheRetryTime) {
  Line line;
  auto* late = new LateReceiver(line.sim.GetEngine(), 12.0, 2.0);
  line.conveyor->AddFunctionality(late);
  line.belt->SetConnection(1, late, 0);
  line.creator->Limit().SetValue(1);
  line.RunTo(30);
  // At its stop the part has no way left to go: asked again at the same
  // instant, it would be refused there for ever and the run stand still.
  EXPECT_EQ(Rounded(late->refused), (std::vector<double>{9.5, 11.5}));
  ASSERT_EQ(late->entries.size(), 1u);
  EXPECT_EQ(Rounded(late->entries), (std::vector<double>{14}));
}

// A receiver that asks to be tried again at once (a retry of 0) is asked
// again after the engine's least wait, not at the same instant and not a
// quarter second later: it takes the part at its 101st question, 100 least
// waits after the first.
TEST(PathTest, APartAtItsStopAsksAReceiverThatSaysAtOnceAgainAfterTheLeastWait) {
  Line line;
  auto* late = new LateReceiver(line.sim.GetEngine(), 12.0, 0.0);
  line.conveyor->AddFunctionality(late);
  line.belt->SetConnection(1, late, 0);
  line.creator->Limit().SetValue(1);
  line.RunTo(30);
  ASSERT_EQ(late->refused.size(), 100u);
  EXPECT_NEAR(late->refused[1] - late->refused[0], rSimEngine::MinWait, 1e-9);
  // The taking offer is asked twice: by the conveyor, then by the hand-off.
  ASSERT_EQ(late->offers.size(), 102u);
  EXPECT_NEAR(late->offers[100], 9.5 + 100 * rSimEngine::MinWait, 1e-9);
  ASSERT_EQ(late->entries.size(), 1u);
}

TEST(PathTest, AFollowerCloseBehindWaitsForThePartAhead) {
  Line line;
  line.creator->Interval().SetValue(0.5);
  line.creator->Limit().SetValue(2);
  line.RunTo(30);
  // The second part plans up to the first one's rear at its next event (the
  // sensor at 5); it waits there and goes on after the first part moves on.
  EXPECT_EQ(line.sink->entries.size(), 2u);
  EXPECT_EQ(line.sink->entries[0], 10);
  EXPECT_EQ(line.watch->times.size(), 2u);
  EXPECT_EQ(line.watch->times[0], 5);
  EXPECT_GT(line.watch->times[1], 5.5) << "held back by the first part's plan";
  EXPECT_GE(line.sink->entries[1] - line.sink->entries[0], 1.0) << "never closer than one part length";
}

TEST(PathTest, SwitchingOffAndOnDelaysEveryPartByTheTimeOff) {
  Line line;
  line.creator->Limit().SetValue(1);
  line.RunTo(2);
  line.belt->Turn(false);
  EXPECT_EQ(line.Positions(2), (std::vector<double>{200}));
  line.RunTo(5);
  EXPECT_EQ(line.Positions(5), (std::vector<double>{200})) << "nothing moves while off";
  line.belt->Turn(true);
  line.RunTo(20);
  EXPECT_EQ(line.watch->times, (std::vector<double>{8}));
  EXPECT_EQ(line.sink->entries, (std::vector<double>{13}));
}

TEST(PathTest, ASpeedChangeReachesEachPartAtTheEndOfItsSegment) {
  // Parts 100 long every 1.5 s. The head plans to the sensor at 500; the
  // second part, entering at 1.5 s, plans to 400 (one part length behind
  // that planned stop) and the third, at 3 s, to 300. A change to 50 units/s
  // at 4 s reaches the head at 5 s (500), the second part at 5.5 s (400) and
  // the third at 6 s (300): until then each goes on at 100 units/s.
  Line line;
  line.creator->Interval().SetValue(1.5);
  line.creator->Limit().SetValue(3);
  line.RunTo(4.0);
  EXPECT_EQ(line.Positions(4.0), (std::vector<double>{400, 250, 100}));
  line.belt->Speed().SetValue(50.0);
  line.RunTo(5.5);
  EXPECT_EQ(line.Positions(5.5), (std::vector<double>{525, 400, 250}));
  line.RunTo(8.0);
  EXPECT_EQ(line.Positions(8.0), (std::vector<double>{650, 525, 400}));
  line.RunTo(30.0);
  // From their switch on every part runs at 50 units/s: 500 to the sensor
  // and on to the end.
  EXPECT_EQ(Rounded(line.watch->times), (std::vector<double>{5, 7.5, 10}));
  EXPECT_EQ(Rounded(line.sink->entries), (std::vector<double>{15, 17.5, 20}));
}

TEST(PathTest, CapacityTestPoints) {
  struct Case {
    const char* what;
    int bits;
    double tail;         // the tail part's planned centre
    bool accepted;
    double retry;
  };
  // Parts are 100 long (half 50); speed 100.
  const Case cases[] = {
      {"leading edge: the tail's rear has cleared 0", 8, 50, true, 0},
      {"leading edge: not yet", 0, 30, false, -1},
      {"origin: half of the new part as well", 16, 80, false, -1},
      {"origin: clear", 16, 100, true, 0},
      {"trailing edge: the whole new part", 32, 130, false, -1},
      {"trailing edge: clear", 32, 150, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Line line;
    line.belt->Input().SetType(std::uint8_t(rSimConnection::Input | c.bits));
    line.RunTo(0.0001);
    std::unique_ptr<rSimResource> part(rReadComponentTemplate(flowfx::WriteTemplate(line.dir)));
    part->UpdateGraph(false);
    rSimEvent* tail = line.belt->Parts().tail;
    ASSERT_TRUE(tail);
    rMovementPath::rMoveInfo* r = rMovementPath::Record(tail);
    r->startPos = r->endPos = c.tail;
    r->startTime = r->endTime = tail->GetTime();
    double retry = -5;
    EXPECT_EQ(line.belt->CheckCapacity(part.get(), std::uint16_t(0), &retry), c.accepted);
    EXPECT_NEAR(retry, c.retry, 1e-9);
  }
}

TEST(PathTest, OutputWithoutTypeKeepsPartsWithTheirFrontAtTheEnd) {
  Line line;
  line.belt->Output().SetType(0);
  line.creator->Limit().SetValue(2);
  line.RunTo(30);
  EXPECT_TRUE(line.sink->entries.empty());
  EXPECT_EQ(line.Positions(30), (std::vector<double>{950, 850}));
}

TEST(PathTest, ASensorOnTheFirstFrameSeesPartsEnteringThroughThePort) {
  Line line;
  line.Find("Eye")->SetName("Eye");
  static_cast<rResourceSensor*>(line.Find("Eye"))->Frame().Set(line.belt->Path().GetFrameFeature(0));
  line.belt->Evaluate();
  line.creator->Limit().SetValue(1);
  line.RunTo(20);
  EXPECT_EQ(line.watch->times, (std::vector<double>{0}));

  // Placed by a pose at position 0, the part starts past frame 0's sensor.
  Line placed;
  static_cast<rResourceSensor*>(placed.Find("Eye"))->Frame().Set(placed.belt->Path().GetFrameFeature(0));
  placed.belt->Evaluate();
  placed.creator->Limit().SetValue(0);
  placed.RunTo(1);
  auto* part = rReadComponentTemplate(flowfx::WriteTemplate(placed.dir));
  part->SetEngine(placed.sim.GetEngine());
  rMatrix origin;
  part->SetTime(1);
  part->MoveToFunctionality(placed.belt, &origin);
  part->Schedule(rSimEvent::Processing, 1);
  placed.RunTo(20);
  EXPECT_TRUE(placed.watch->times.empty());
  EXPECT_EQ(placed.sink->entries, (std::vector<double>{11})) << "from 0 to 1000 at 100/s, placed at 1";
}

TEST(PathTest, StepLinearAndCubicPlacement) {
  struct Case {
    const char* interpolation;
    double d;
    double x, y;  // the expected place; NAN: off the straight line
  };
  const Case cases[] = {
      {"", 750, 500, 250},                    // linear
      {"Interpolation Step\n", 750, 500, 0},  // holds frame 1
      {"Interpolation Cubic\n", 250, NAN, NAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interpolation);
    Line line(c.interpolation, {{0, 0}, {500, 0}, {500, 500}});
    rMatrix m;
    line.belt->Path().Interpolate(c.d, &m);
    if (std::isnan(c.x)) {
      EXPECT_GT(std::fabs(m.GetPosition().y), 1.0) << "a curve, not the straight segment";
    } else {
      EXPECT_NEAR(m.GetPosition().x, c.x, 1e-6);
      EXPECT_NEAR(m.GetPosition().y, c.y, 1e-6);
    }
  }
  specialfx::Messages messages;
  Line twice("Interpolation Cubic\n", {{0, 0}, {500, 0}, {500, 0}, {1000, 0}});
  EXPECT_TRUE(messages.Has("Cubic interpolation not supported when path positions at identical places"));
}

TEST(PathTest, PathAndSensorBlocksWriteReadAndWriteTheSame) {
  for (const char* extra : {"", "RetainOffset 1\nInterpolation Step\n", "Interpolation Cubic\n"}) {
    SCOPED_TRACE(extra);
    Line line(extra);
    for (const char* name : {"Belt", "Eye"}) {
      rFunctionality* f = line.Find(name);
      const std::string text = specialfx::Write(*f);
      std::unique_ptr<rFunctionality> back(specialfx::Load(text, line.conveyor));
      ASSERT_TRUE(back) << text;
      back->SetNode(line.conveyor, false);
      back->Resolve();
      EXPECT_EQ(specialfx::Write(*back), text);
    }
  }
  Line line;
  const std::string text = specialfx::Write(*line.belt);
  EXPECT_NE(text.find("Path\n{\nFrames\n{\nFrame { Name \"F0\" }\nFrame { Name \"F1\" }\nFrame { Name \"F2\" }\n}\n}\n"
                      "Sensors\n{\nFunc \"Eye\"\n}\nRetainOffset 0\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Interpolation"), std::string::npos) << "linear is not written";
  const std::string eye = specialfx::Write(*line.Find("Eye"));
  EXPECT_NE(eye.find("Frame \"F1\"\nResourceSignal \"Seen\"\nBoolSignal \"Passed\"\nBoolSignalValue 1\n"), std::string::npos)
      << eye;
}

// A path entry whose frame feature's scene frame has no name is written by
// the feature's name all the same: left out, the path read back would lose
// that frame and run straight from its neighbour to the next.
TEST(PathTest, AnEntryWhoseSceneFrameHasNoNameIsWrittenAndReadBack) {
  std::string text = flowfx::ConveyorText({{0, 0}, {500, 500}, {1000, 0}}, std::string(kSensor) + BeltBlock());
  const std::string named = "Frame \"F1\" }";
  const std::size_t at = text.find(named);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, named.size(), "}");
  zstest::TempDir dir;
  zstest::WriteFile(dir / "belt.rsc", text);
  Kinetra sim;
  rSimResource* conveyor = rReadComponentTemplate(dir / "belt.rsc");
  ASSERT_TRUE(conveyor);
  sim.GetWorld()->AddLastChild(conveyor);
  auto* belt = dynamic_cast<rMovementPath*>(nodefx::OwnBehaviour(conveyor, "Belt"));
  ASSERT_NE(belt, nullptr);
  ASSERT_EQ(belt->Path().GetFrameCount(), 3);
  ASSERT_TRUE(belt->Path().GetFrame(1)->GetName().IsEmpty());

  const std::string written = specialfx::Write(*belt);
  EXPECT_NE(written.find("Frame { Name \"F1\" }"), std::string::npos) << written;
  std::unique_ptr<rFunctionality> back(specialfx::Load(written, conveyor));
  ASSERT_TRUE(back) << written;
  back->SetNode(conveyor, false);
  back->Resolve();
  auto* read = dynamic_cast<rMovementPath*>(back.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Path().GetFrameCount(), 3);
  EXPECT_EQ(specialfx::Write(*back), written);
}

TEST(PathTest, ReadingPathBlocks) {
  struct Case {
    const char* block;
    bool ok;
    int frames;
    const char* name;
  };
  const Case cases[] = {
      {"{ Name \"P\" Size 3.5 Type 2 Display 1 Frames { Frame { Name \"F0\" } } }", true, 1, "P"},
      {"{ Frames { Frame { Name \"F0\" Interpolate 2 } Frame { Name \"F2\" } } }", true, 2, ""},
      {"{ Frames { Node { Name \"F0\" } } }", false, 0, ""},
      {"{ Colour 3 }", false, 0, ""},
      {"Frames { }", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    Line line;
    rSimPath path;
    path.SetResolver(line.conveyor->GetFeatureResolver());
    rMemoryStream s(c.block);
    EXPECT_EQ(path.ReadReference(s), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(path.GetFrameCount(), c.frames);
    EXPECT_EQ(path.GetName(), c.name);
    rMemoryStream out;
    path.WriteReference(out);
    EXPECT_EQ(out.GetText().find("Size"), std::string::npos);
  }
}

TEST(PathTest, InterpolationWordsAndBadTestPoints) {
  struct Case {
    const char* line;
    int value;
  };
  for (const Case& c : {Case{"Interpolation STEP\n", 1}, Case{"Interpolation cubic\n", 3}, Case{"Interpolation Wavy\n", 2}}) {
    Line line(c.line);
    EXPECT_EQ(line.belt->Interpolation().GetValue(), c.value) << c.line;
  }
  specialfx::Messages messages;
  Line odd("Connection \"Input\"\n{\nId 0\nType 25\nName \"Input\"\n}\n");
  EXPECT_EQ(odd.belt->Input().GetType() & 56, 0) << "mixed test points fall back to the leading edge";
  EXPECT_TRUE(messages.Has("capacity test point"));
  zstest::TempDir dir;
  zstest::WriteFile(dir / "bad.rsc", flowfx::ConveyorText({{0, 0}, {10, 0}}, BeltBlock("Connection \"Sideways\"\n{\n}\n", 2, "")));
  std::unique_ptr<rSimResource> bad(rReadComponentTemplate(dir / "bad.rsc"));
  EXPECT_FALSE(bad && bad->Functionalities().head) << "an unknown port fails the block";
}

TEST(PathTest, PositionsSampledMidFlowFollowThePlannedMotion) {
  // Parts 100 long offered every 1.5 s run with gaps between them; the
  // receiver refuses until 20 s, so a queue forms at the end and drains
  // again, and the belt stands still from 4.2 s to 5.7 s. The positions are
  // those the conveyor showed when every follower replanned at the end of
  // each of its steps behind the part ahead.
  Line line;
  line.creator->Interval().SetValue(1.5);
  line.creator->Limit().SetValue(8);
  line.sink->Capacity().SetValue(0);
  const double times[] = {3.3, 4.2, 5.7, 7.7, 9.05, 12.1, 16.5, 20.0, 21.25, 24.9, 30.0};
  std::vector<std::vector<double>> seen;
  for (double t : times) {
    line.RunTo(t);
    if (t == 4.2) line.belt->Turn(false);
    if (t == 5.7) line.belt->Turn(true);
    if (t == 20.0) line.sink->Capacity().SetValue(10);
    seen.push_back(line.Positions(t));
  }
  const std::vector<std::vector<double>> expected = {
      {330, 180, 30},
      {420, 270, 120},
      {420, 270, 120},
      {620, 470, 320, 195, 45},
      {755, 605, 455, 330, 180, 30},
      {950, 850, 750, 635, 485, 335, 185, 35},
      {950, 850, 750, 650, 550, 450, 350, 250},
      {950, 850, 750, 650, 550, 450, 350, 250},
      {975, 875, 775, 675, 575, 474.9, 374.9},
      {940, 839.9, 739.8},
      {},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(Rounded(line.watch->times), (std::vector<double>{6.5, 8, 9.5, 10.75, 12.25, 20.5, 21.501, 22.502}));
  EXPECT_EQ(Rounded(line.sink->entries), (std::vector<double>{20.5, 21.5, 22.5, 23.5, 24.5, 25.5, 26.501, 27.502}));
  ASSERT_EQ(line.sink->refused.size(), 36u) << "every 0.25 s from 11 s until there is room";
  EXPECT_EQ(line.sink->refused.front(), 11);
  EXPECT_EQ(line.sink->refused.back(), 19.75);
}
