// A headless cell: one part rides a belt past a ray sensor, a volume sensor
// and a collision sensor, is stopped at a process point on the way, lands on
// a table at the end and is carried into a bin by a gripper's signal
// hand-shake. Every sensor must see the part exactly while it is where the
// sensor looks, at the simulated times the belt's speed and the stop give.
#include <gtest/gtest.h>

#include "sensorfixture.h"
#include "simulation/functionality/rprocesspoint.h"
#include "simulation/functionality/rraycastsensor.h"
#include "simulation/functionality/rsimcollisionsensor.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/functionality/rsimgrabber.h"
#include "simulation/functionality/rsimvolumesensor.h"

using sensorfx::FrameAt;
using sensorfx::Grid;
using sensorfx::Listener;

namespace {

const char* const kStation =
    "Functionality \"rSimBoolSignal\"\n{\nId 3\nName \"Processing\"\n}\n"
    "Functionality \"rProcessPoint\"\n{\nId 2\nName \"Station\"\nFrame \"F1\"\nResult 2\nRuleComponent Processed\n"
    "BoolSignal \"Processing\"\n}\n";

const char* const kSignals =
    "Functionality \"rSimResourcePtrSignal\"\n{\nId 1\nName \"Seen\"\n}\n"
    "Functionality \"rSimBoolSignal\"\n{\nId 2\nName \"Hit\"\n}\n";

// Hands the part or the bin to the gripper when it asks.
class Cell : public rFunctionality {
public:
  rTSimSignal<bool>* grabTrigger = nullptr;
  rTSimSignal<bool>* releaseTrigger = nullptr;
  rTSimSignal<rSimResource*>* deliver = nullptr;
  rSimResource* part = nullptr;
  rSimResource* bin = nullptr;
  void ProcessSignal(rSimSignal* s) override {
    if (s == grabTrigger && grabTrigger->GetValue()) deliver->SetAndTrigger(part);
    if (s == releaseTrigger && releaseTrigger->GetValue()) deliver->SetAndTrigger(bin);
  }
};

template <class T>
T* Get(rSimResource* c, const char* name) {
  return dynamic_cast<T*>(sensorfx::Find(c, name));
}

}  // namespace

TEST(SensorCellTest, APartPassesEverySensorAndIsCarriedIntoTheBin) {
  sensorfx::BeltLine line(kStation, "Func \"Station\"");
  Kinetra& sim = line.sim;

  rSimResource* rayEye = sensorfx::Place(
      sim, line.dir, "RayEye",
      sensorfx::ComponentText("RayEye", {{"Eye", "Tx(250).Ty(200).Rx(90)"}},
                              std::string(kSignals) +
                                  "Functionality \"rSimDoubleSignal\"\n{\nId 3\nName \"Range\"\n}\n"
                                  "Functionality \"rRayCastSensor\"\n{\nId 4\nName \"Ray\"\nFrame \"Eye\"\n"
                                  "RangeSignal \"Range\"\nResourceSignal \"Seen\"\nResourceBoolSignal \"Hit\"\n"
                                  "MaxRange 1000\nRangeThreshold 500\n}\n"));
  rSimResource* gate = sensorfx::Place(
      sim, line.dir, "Gate",
      sensorfx::ComponentText("Gate", {{"Lo", "Tx(600).Ty(-100).Tz(-100)"}, {"Hi", "Tx(800).Ty(100).Tz(100)"}},
                              std::string(kSignals) +
                                  "Functionality \"rSimVolumeSensor\"\n{\nId 3\nName \"Volume\"\nFrameLower \"Lo\"\n"
                                  "FrameUpper \"Hi\"\nResourceSignal \"Seen\"\nResourceBoolSignal \"Hit\"\n"
                                  "TestMethod Fully_inside\nTestSiblings 1\n}\n"));
  rSimResource* touch = sensorfx::Place(
      sim, line.dir, "Touch",
      sensorfx::ComponentText("Touch", {{"Lo", "Tx(850).Ty(-30).Tz(-30)"}, {"Hi", "Tx(870).Ty(30).Tz(30)"}},
                              std::string(kSignals) +
                                  "Functionality \"rSimCollisionSensor\"\n{\nId 3\nName \"Collision\"\n"
                                  "FrameLower \"Lo\"\nFrameUpper \"Hi\"\nResourceSignal \"Seen\"\n"
                                  "ResourceBoolSignal \"Hit\"\n}\n"));
  rSimResource* gripper = sensorfx::Place(
      sim, line.dir, "Gripper",
      sensorfx::ComponentText(
          "Gripper", {},
          "Functionality \"rSimContainer\"\n{\nId 1\nName \"Hand\"\n}\n"
          "Functionality \"rSimBoolSignal\"\n{\nId 2\nName \"Request\"\nConnections\n{\n\"Grip\"\n}\n}\n"
          "Functionality \"rSimResourcePtrSignal\"\n{\nId 3\nName \"Deliver\"\nConnections\n{\n\"Grip\"\n}\n}\n"
          "Functionality \"rSimBoolSignal\"\n{\nId 4\nName \"Done\"\n}\n"
          "Functionality \"rSimBoolSignal\"\n{\nId 5\nName \"GrabTrigger\"\n}\n"
          "Functionality \"rSimBoolSignal\"\n{\nId 6\nName \"ReleaseTrigger\"\n}\n"
          "Functionality \"rSimGrabber\"\n{\nId 7\nName \"Grip\"\nFlags 2\nContainerFunctionality \"Hand\"\n"
          "GrabReleaseSignalIn \"Request\"\nComponentSignalIn \"Deliver\"\nDoneSignal \"Done\"\n"
          "GrabTriggerSignal \"GrabTrigger\"\nReleaseTriggerSignal \"ReleaseTrigger\"\nReleaseMode TRIGGER\n}\n"));
  rSimResource* bin = sensorfx::Place(sim, line.dir, "Bin",
                                      sensorfx::ComponentText("Bin", {}, "Functionality \"rSimContainer\"\n{\nId 1\nName \"Store\"\n}\n"));
  ASSERT_TRUE(rayEye && gate && touch && gripper && bin);

  Listener rayHit(sim.GetEngine()), rayRange(sim.GetEngine()), gateHit(sim.GetEngine()), touchHit(sim.GetEngine()),
      processing(sim.GetEngine()), done(sim.GetEngine());
  Get<rTSimSignal<bool>>(rayEye, "Hit")->AddSignalListener(&rayHit);
  Get<rTSimSignal<double>>(rayEye, "Range")->AddSignalListener(&rayRange);
  Get<rTSimSignal<bool>>(gate, "Hit")->AddSignalListener(&gateHit);
  Get<rTSimSignal<bool>>(touch, "Hit")->AddSignalListener(&touchHit);
  Get<rTSimSignal<bool>>(line.conveyor, "Processing")->AddSignalListener(&processing);
  Get<rTSimSignal<bool>>(gripper, "Done")->AddSignalListener(&done);

  line.RunTo(14.5);
  ASSERT_EQ(line.table->Count(), 1);
  rSimResource* part = line.table->GetPart(0);

  // The ray looks down at x = 250: the part's 100-unit body covers it while
  // its centre runs from 200 to 300, at 2 to 3 s; its near face is 25 from
  // the belt's line, 175 from the ray's start.
  ASSERT_FALSE(rayHit.times.empty());
  EXPECT_NEAR(Grid(rayHit.times.front()), 2.0, 0.011);
  EXPECT_NEAR(Grid(rayHit.times.back()), 3.0, 0.011);
  ASSERT_FALSE(rayRange.values.empty());
  EXPECT_NEAR(rayRange.values.front(), 175.0, 1e-9);
  EXPECT_EQ(rayRange.times.size(), rayHit.times.size()) << "only measured distances are triggered";

  // The station holds the part from 5 to 7.
  EXPECT_EQ(processing.TimesOf(true), (std::vector<double>{5}));
  EXPECT_EQ(processing.TimesOf(false), (std::vector<double>{7}));

  // Fully inside x 600..800 while the centre is within 650..750: 1.5 to 2.5 s
  // after the stop ended.
  ASSERT_FALSE(gateHit.times.empty());
  EXPECT_NEAR(Grid(gateHit.times.front()), 8.5, 0.011);
  EXPECT_NEAR(Grid(gateHit.times.back()), 9.5, 0.011);

  // The collision box x 850..870 is touched from centre 800 to 920.
  ASSERT_FALSE(touchHit.times.empty());
  EXPECT_NEAR(Grid(touchHit.times.front()), 10.0, 0.011);
  EXPECT_NEAR(Grid(touchHit.times.back()), 11.2, 0.011);
  EXPECT_FALSE(Get<rTSimSignal<bool>>(touch, "Hit")->GetValue()) << "a miss clears the signal";

  // 1200 units at 100/s plus the 2 s stop.
  EXPECT_EQ(line.table->entries, (std::vector<double>{14}));

  // The gripper asks for the part, grabs it, and then puts it into the bin.
  Cell cell;
  cell.grabTrigger = Get<rTSimSignal<bool>>(gripper, "GrabTrigger");
  cell.releaseTrigger = Get<rTSimSignal<bool>>(gripper, "ReleaseTrigger");
  cell.deliver = Get<rTSimSignal<rSimResource*>>(gripper, "Deliver");
  cell.part = part;
  cell.bin = bin;
  cell.grabTrigger->AddSignalListener(&cell);
  cell.releaseTrigger->AddSignalListener(&cell);
  auto* request = Get<rTSimSignal<bool>>(gripper, "Request");
  auto* hand = Get<rSimContainer>(gripper, "Hand");
  auto* store = Get<rSimContainer>(bin, "Store");

  request->SetAndTrigger(true);
  line.RunTo(15);
  EXPECT_EQ(hand->Count(), 1);
  EXPECT_EQ(line.table->Count(), 0);
  EXPECT_EQ(done.TimesOf(true), (std::vector<double>{14.5}));

  request->SetAndTrigger(false);
  line.RunTo(16);
  EXPECT_EQ(hand->Count(), 0);
  ASSERT_EQ(store->Count(), 1);
  EXPECT_EQ(store->GetPart(0), part);
  EXPECT_EQ(done.TimesOf(true), (std::vector<double>{14.5, 15}));
  EXPECT_EQ(Get<rSimGrabber>(gripper, "Grip")->GetState(), rSimGrabber::Idle);
}
