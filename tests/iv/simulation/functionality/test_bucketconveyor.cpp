// Bucket conveyor: pulse-driven parts move one bucket pitch per pulse and
// stand still without one, a continuous drive carries them to the out frame,
// the buckets are drawn from the plate feature (one copy shared by them all,
// as many as the memory budget holds) and wrap round the path, and the block
// (with "PulseDriven") is written and read back the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "flowfixture.h"
#include "foundation/rassert.h"
#include "foundation/rbuildbudget.h"
#include "foundation/rmemdebug.h"
#include "rt/rttreeiterator.h"
#include "scene/rbound.h"
#include "scene/rgeocontainer.h"
#include "scene/rdsgnode.h"
#include "scene/rtransforms.h"
#include "simulation/functionality/rbucketmoverpath.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "../layoutfixture.h"
#include "../specialfixture.h"

using flowfx::Recorder;

namespace {

// The block of a component "Elevator" whose bucket conveyor has extra for
// more keys and plate for its plate feature's block (a box 10 x 100 x 50
// without one).
std::string ElevatorNode(const char* extra = "", const char* plate = nullptr) {
  return "Node \"rSimResource\"\n{\nName \"Elevator\"\nId 1\nNodeClass\n{\nId 1\n"
         "Feature \"rTransformFeature\" { Name \"Root\" Transform \"Tx(0)\"\n"
         "  " + std::string(plate ? plate : "Feature \"rPrimitiveBoxFeature\" { Name \"Plate\" Length \"10\" Width \"100\" Height \"50\" }") + "\n"
         "  Feature \"rTransformFeature\" { Name \"T0\" Transform \"Tx(0)\" Feature \"rFrameFeature\" { Name \"F0\" Frame \"F0\" } }\n"
         "  Feature \"rTransformFeature\" { Name \"T1\" Transform \"Tx(600)\" Feature \"rFrameFeature\" { Name \"F1\" Frame \"F1\" } }\n"
         "  Feature \"rTransformFeature\" { Name \"T2\" Transform \"Tx(1000)\" Feature \"rFrameFeature\" { Name \"F2\" Frame \"F2\" } }\n"
         "}\n}\n"
         "Functionality \"rSimBoolSignal\"\n{\nId 2\nName \"Status\"\n}\n"
         "Functionality \"rBucketMoverPath\"\n{\nId 1\nName \"Elevator\"\nSpeed 100\nStatusSignal \"Status\"\n"
         "BucketSize 100\nBucketCount 5\nBucketFront \"Plate\"\nBucketBack \"Plate\"\n" +
         std::string(extra) +
         "Path\n{\nFrames\n{\nFrame { Name \"F0\" }\nFrame { Name \"F1\" }\nFrame { Name \"F2\" }\n}\n}\n}\n}\n";
}

struct Buckets {
  // extra: more keys of the conveyor's block; plate: the plate feature's
  // block (a box 10 x 100 x 50 without one).
  explicit Buckets(const char* extra = "", const char* plate = nullptr) {
    const std::string text = "#!COMPONENT\n" + ElevatorNode(extra, plate);
    zstest::WriteFile(dir / "elevator.rsc", text);
    conveyor = rReadComponentTemplate(dir / "elevator.rsc");
    EXPECT_TRUE(conveyor);
    sim.GetWorld()->AddLastChild(conveyor);
    for (rFunctionality* f = conveyor->Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f)) {
      if (auto* b = dynamic_cast<rBucketMoverPath*>(f)) belt = b;
      if (auto* s = dynamic_cast<rTSimSignal<bool>*>(f)) status = s;
    }
    sink = new Recorder(sim.GetEngine());
    conveyor->AddFunctionality(sink);
    belt->SetConnection(1, sink, 0);
  }
  // A part placed at the start of the path.
  rSimResource* Place(double t) {
    auto* part = rReadComponentTemplate(flowfx::WriteTemplate(dir, "box.rsc", 100));
    part->UpdateGraph(false);
    part->SetEngine(sim.GetEngine());
    rMatrix start;
    part->SetTime(t);
    part->MoveToFunctionality(belt, &start);
    return part;
  }
  double X(rSimResource* part, double t) {
    belt->Update(t);
    return std::round(part->Transform()->GetLocalMatrix().GetPosition().x * 1000) / 1000;
  }
  void RunTo(double t) {
    sim.Run(t);
    for (int i = 0; i < 1000000 && sim.Simulate(); ++i) {
    }
  }
  zstest::TempDir dir;
  Kinetra sim;
  rSimResource* conveyor = nullptr;
  rBucketMoverPath* belt = nullptr;
  rTSimSignal<bool>* status = nullptr;
  Recorder* sink = nullptr;
};

}  // namespace

TEST(BucketConveyorTest, EachPulseMovesPartsOneBucketPitch) {
  Buckets b;
  ASSERT_TRUE(b.belt);
  EXPECT_EQ(b.belt->GetPitch(), 200);
  b.RunTo(1);
  EXPECT_FALSE(b.belt->TestFlag(rFunctionality::FlagOn)) << "pulse driven: off until a pulse";
  rSimResource* part = b.Place(1);
  b.RunTo(3);
  EXPECT_EQ(b.X(part, 3), 0) << "no pulse, no motion";
  b.belt->ProcessSignal(b.status);
  b.RunTo(6);
  EXPECT_EQ(b.X(part, 6), 200);
  EXPECT_EQ(b.belt->DriveDistanceAt(6), 200);
  EXPECT_FALSE(b.status->GetValue());
  b.belt->DrivePulses(2);
  b.RunTo(12);
  EXPECT_EQ(b.X(part, 12), 600);
  EXPECT_EQ(b.belt->DriveDistanceAt(12), 600);
  EXPECT_TRUE(b.sink->entries.empty());
}

TEST(BucketConveyorTest, AContinuousDriveHandsPartsOverAtTheOutFrame) {
  Buckets b("PulseDriven 0\nOutFrame \"F1\"\n");
  EXPECT_EQ(b.belt->GetOutPosition(), 600);
  b.RunTo(1);
  EXPECT_TRUE(b.belt->TestFlag(rFunctionality::FlagOn));
  b.Place(1);
  b.RunTo(20);
  EXPECT_EQ(b.sink->entries, (std::vector<double>{7})) << "600 units at 100/s";
}

TEST(BucketConveyorTest, BucketsAreDrawnFromThePlateAndWrapRoundThePath) {
  Buckets b;
  ASSERT_EQ(b.belt->GetBucketElementCount(), 10);
  b.belt->Update(0);
  auto x = [](rDsgElement* e) { return std::round(e->GetTransforms()->GetLocalMatrix().GetPosition().x); };
  EXPECT_EQ(x(b.belt->GetFrontBucket(0)), 100) << "the front plates run BucketSize ahead";
  EXPECT_EQ(x(b.belt->GetBackBucket(4)), 800);
  b.RunTo(1);
  b.belt->DrivePulses(3);
  b.RunTo(10);
  b.belt->Update(10);
  EXPECT_EQ(x(b.belt->GetFrontBucket(4)), 500) << "1500 is drawn at 500";
  EXPECT_EQ(x(b.belt->GetBackBucket(2)), 1000) << "exactly at the end stays there";
}

// A blocked part waits until the part ahead is due: going forward at least
// 0.01 s, going backward not at all when that part is due now (it looks
// again at the same instant, after it). A part ahead due before now would
// end the blocked part's segment before it starts: that fails a check,
// either way, instead of being corrected.
TEST(BucketConveyorTest, ABlockedPartWaitsUntilThePartAheadIsDue) {
  struct Case {
    const char* direction;
    double aheadDue;
    double delay;  // negative: the check fails
  };
  for (const Case& c :
       {Case{"Direction 2\n", 5, 0.0}, Case{"Direction 2\n", 4, -1}, Case{"", 5, 0.01}, Case{"", 4, -1}}) {
    SCOPED_TRACE(testing::Message() << c.direction << "ahead due at " << c.aheadDue);
    Buckets line(c.direction);
    const bool forward = *c.direction == 0;
    rSimResource* parts[2];
    // Entered where the direction takes them in; the second lands right
    // behind the first, which stands 100 further on.
    for (rSimResource*& p : parts) {
      p = rReadComponentTemplate(flowfx::WriteTemplate(line.dir, "box.rsc", 100));
      p->UpdateGraph(false);
      p->SetEngine(line.sim.GetEngine());
      p->MoveToFunctionality(line.belt, std::uint16_t(forward ? 0 : 1));
    }
    const double at = forward ? 0.0 : 1000.0;
    auto* first = rBucketMoverPath::Record(parts[0]);
    first->startPos = first->endPos = at + (forward ? 100.0 : -100.0);
    parts[0]->SetTime(c.aheadDue);
    auto* second = rBucketMoverPath::Record(parts[1]);
    second->startPos = second->endPos = at;
    parts[1]->SetTime(5);
    rSimEvent::Type type = rSimEvent::Idle;
    if (c.delay < 0) {
      EXPECT_THROW(line.belt->ProcessEvent(parts[1], &type), rAssertFailure);
      continue;
    }
    const double delay = line.belt->ProcessEvent(parts[1], &type);
    EXPECT_DOUBLE_EQ(delay, c.delay);
    EXPECT_EQ(type, rSimEvent::Processing);
  }
}

TEST(BucketConveyorTest, BlockWritesReadsAndWritesTheSameWithItsDrive) {
  Buckets b("PulseDriven 0\nSpeed 0\n");
  EXPECT_GT(b.belt->GetSpeed(), 0.0) << "a speed of 0 is floored";
  const std::string text = specialfx::Write(*b.belt);
  EXPECT_NE(text.find("BucketCount 5\nPulseDriven 0\nBucketFront \"Plate\"\nBucketBack \"Plate\"\n"), std::string::npos)
      << text;
  std::unique_ptr<rFunctionality> back(specialfx::Load(text, b.conveyor));
  ASSERT_TRUE(back);
  back->SetNode(b.conveyor, false);
  back->Resolve();
  EXPECT_EQ(specialfx::Write(*back), text);
  EXPECT_FALSE(static_cast<rBucketMoverPath*>(back.get())->PulseDriven().GetValue());
}

// Sets the one memory budget for the test's span.
struct BucketBuildLimit {
  explicit BucketBuildLimit(std::int64_t bytes) { rBuildBudget::SetLimit(bytes); }
  ~BucketBuildLimit() { rBuildBudget::SetLimit(0); }
};

// A bucket count is kept as the file has it, below one too (the pitch is
// taken over at least one bucket, and no plates are drawn), and written back
// unchanged, however large.
TEST(BucketConveyorTest, ABucketCountIsKeptAsRead) {
  const BucketBuildLimit limit(std::int64_t(16) << 20);
  for (long long count : {0LL, -3LL, 2000LL, 2147483647LL}) {
    SCOPED_TRACE(count);
    specialfx::Messages msgs;
    Buckets b(("BucketCount " + std::to_string(count) + "\n").c_str());
    EXPECT_EQ(b.belt->Buckets().GetValue(), count);
    EXPECT_NE(specialfx::Write(*b.belt).find("BucketCount " + std::to_string(count) + "\n"), std::string::npos);
    EXPECT_FALSE(msgs.Has("refused")) << msgs.All();
  }
}

// Every bucket shares one copy of its plate's geometry, so a bucket costs
// its element whatever the plate: twenty buckets of a sphere of 128
// sections are all drawn.
TEST(BucketConveyorTest, EveryBucketSharesOneCopyOfItsPlate) {
  specialfx::Messages msgs;
  Buckets b("BucketCount 20\n", "Feature \"rPrimitiveSphereFeature\" { Name \"Plate\" Radius \"50\" Sections \"128\" }");
  ASSERT_EQ(b.belt->GetBucketElementCount(), 40);
  rGeoContainer* front = b.belt->GetFrontBucket(0)->GetGeometry()->GetContainer();
  rGeoContainer* back = b.belt->GetBackBucket(0)->GetGeometry()->GetContainer();
  ASSERT_NE(front, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_GT(front->Count(), 0);
  EXPECT_NE(front, back) << "each plate its own copy";
  for (int i = 1; i < 20; ++i) {
    EXPECT_EQ(b.belt->GetFrontBucket(i)->GetGeometry()->GetContainer(), front) << i;
    EXPECT_EQ(b.belt->GetBackBucket(i)->GetGeometry()->GetContainer(), back) << i;
  }
  EXPECT_FALSE(msgs.Has("not all drawn")) << msgs.All();
}

// A hundred bucket conveyors of 2 147 483 647 buckets each in one small
// file: what they draw stops at the one memory budget of the load, each
// conveyor cut short says so and keeps its count, and the memory the load
// holds stays near that budget.
TEST(BucketConveyorTest, TheBucketsOfALoadStopAtItsMemoryBudget) {
  const std::int64_t budget = std::int64_t(32) << 20;
  const BucketBuildLimit limit(budget);
  zstest::TempDir dir;
  std::string text = "#!COMPONENT\nNode \"rSimGroup\"\n{\nName \"Hall\"\n";
  for (int i = 0; i < 100; ++i) text += ElevatorNode("BucketCount 2147483647\n");
  text += "}\n";
  zstest::WriteFile(dir / "hall.rsc", text);
  layoutfx::Desk desk;
  specialfx::Messages msgs;
  const std::int64_t base = std::int64_t(rMemDebug::BytesInUse());
  ASSERT_TRUE(desk.Load("file://" + std::string(dir / "hall.rsc"))) << desk.lastError;
  EXPECT_LT(std::int64_t(rMemDebug::BytesInUse()) - base, 2 * budget);
  int conveyors = 0;
  long long elements = 0;
  for (rTTreeIterator<rSimNode, rTStdTreeAdapter<rSimNode>> it(desk.World()); !it.AtEnd(); ++it) {
    auto* component = dynamic_cast<rSimResource*>(&*it);
    if (!component) continue;
    for (rFunctionality* f = component->Functionalities().head; f; f = rTDLinkList<rFunctionality>::Next(f)) {
      if (auto* belt = dynamic_cast<rBucketMoverPath*>(f)) {
        ++conveyors;
        elements += belt->GetBucketElementCount();
        EXPECT_EQ(belt->Buckets().GetValue(), 2147483647);
      }
    }
  }
  EXPECT_EQ(conveyors, 100);
  EXPECT_GT(elements, 0);
  EXPECT_LT(elements, 2LL * 2147483647);
  EXPECT_TRUE(msgs.Has("Elevator::Elevator: 2147483647 buckets are not all drawn, " +
                       std::string(rBuildBudget::Reason().c_str())))
      << msgs.All();
}

// A continuously driven conveyor whose path has no length has no drive
// cycle: its drive event goes idle rather than fire again at the same
// instant without end, and the run reaches its end.
TEST(BucketConveyorTest, AContinuousDriveOnAPathOfNoLengthGoesIdle) {
  zstest::TempDir dir;
  zstest::WriteFile(dir / "flat.rsc",
                    flowfx::ConveyorText({{0, 0}, {0, 0}},
                                         "Functionality \"rBucketMoverPath\"\n{\nId 1\nName \"Flat\"\nSpeed 100\n"
                                         "BucketCount 5\nPulseDriven 0\nPath\n{\nFrames\n{\nFrame { Name \"F0\" }\n"
                                         "Frame { Name \"F1\" }\n}\n}\n}\n"));
  Kinetra sim;
  rSimResource* conveyor = rReadComponentTemplate(dir / "flat.rsc");
  ASSERT_NE(conveyor, nullptr);
  sim.GetWorld()->AddLastChild(conveyor);
  sim.Run(5);
  bool again = true;
  for (int i = 0; i < 10000 && again; ++i) again = sim.Simulate();
  EXPECT_FALSE(again) << "the run stood at one instant";
  EXPECT_EQ(sim.GetStopState(), Kinetra::StopEnd);
  EXPECT_DOUBLE_EQ(sim.GetEngine()->GetTime(), 5.0);
}
