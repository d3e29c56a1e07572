// The ray, volume and collision sensors against a box 100 x 50 x 50 standing
// still at the world's origin: what each reports, triggers or leaves alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cubemesh.h"
#include "scene/rmaterial.h"
#include "scene/rvariable.h"
#include "sensorfixture.h"
#include "simulation/functionality/rsampledsensor.h"
#include "simulation/functionality/rraycastsensor.h"
#include "simulation/functionality/rsimcollisionsensor.h"
#include "simulation/functionality/rsimvolumesensor.h"
#include "../specialfixture.h"

using sensorfx::Listener;

namespace {

const char* const kBox = "Feature \"rPrimitiveBoxFeature\" { Name \"Shape\" Length \"100\" Width \"50\" Height \"50\" }\n";
const char* const kSignals =
    "Functionality \"rSimResourcePtrSignal\"\n{\nId 1\nName \"Seen\"\n}\n"
    "Functionality \"rSimBoolSignal\"\n{\nId 2\nName \"Hit\"\n}\n"
    "Functionality \"rSimDoubleSignal\"\n{\nId 3\nName \"Range\"\n}\n";

// A sensor component "Eye" (frames as given, its own box when asked) and,
// unless left out, a target box component "Target".
struct Scene {
  Scene(const std::vector<sensorfx::FrameAt>& frames, const std::string& sensor, bool target = true,
        bool ownBox = false)
      : hit(sim.GetEngine()), range(sim.GetEngine()) {
    eye = sensorfx::Place(sim, dir, "Eye",
                          sensorfx::ComponentText("Eye", frames, std::string(kSignals) + sensor, ownBox ? kBox : ""));
    if (target) this->target = sensorfx::Place(sim, dir, "Target", sensorfx::ComponentText("Target", {}, "", kBox));
    Signal<bool>("Hit")->AddSignalListener(&hit);
    Signal<double>("Range")->AddSignalListener(&range);
  }
  template <class T>
  rTSimSignal<T>* Signal(const char* name) {
    return dynamic_cast<rTSimSignal<T>*>(sensorfx::Find(eye, name));
  }
  rSimResource* Seen() { return Signal<rSimResource*>("Seen")->GetValue(); }
  bool Hit() { return Signal<bool>("Hit")->GetValue(); }
  void RunTo(double t) {
    sim.Run(t);
    for (int i = 0; i < 100000 && sim.Simulate(); ++i) {
    }
  }

  zstest::TempDir dir;
  Kinetra sim;
  rSimResource* eye = nullptr;
  rSimResource* target = nullptr;
  Listener hit, range;
};

const char* const kRayRefs =
    "RangeSignal \"Range\"\nResourceSignal \"Seen\"\nResourceBoolSignal \"Hit\"\nMaxRange 1000\n";

std::string Ray(const std::string& extra) {
  return "Functionality \"rRayCastSensor\"\n{\nId 4\nName \"Ray\"\n" + std::string(kRayRefs) + extra + "}\n";
}

}  // namespace

TEST(RayCastSensorTest, ReportsWhatTheRayMeets) {
  struct Case {
    const char* what;
    const char* frame;     // the ray runs along the frame's +Z
    const char* extra;     // more keys of the sensor
    bool target, ownBox;
    bool detected;         // component and bool signals triggered
    double range;          // the range signal's value (-1: never triggered)
  };
  // The box's near face is 25 from its centre line; the ray starts 200 away.
  const Case cases[] = {
      {"within the threshold", "Ty(200).Rx(90)", "Frame \"Eye\"\nRangeThreshold 500\n", true, false, true, 175},
      {"beyond the threshold: only the range", "Ty(200).Rx(90)", "Frame \"Eye\"\nRangeThreshold 100\n", true, false, false, 175},
      {"pointing away: nothing triggered", "Ty(200).Rx(-90)", "Frame \"Eye\"\n", true, false, false, -1},
      {"no frame: nothing measured", "Ty(200).Rx(90)", "", true, false, false, -1},
      {"its own box is left out", "Ty(200).Rx(90)", "Frame \"Eye\"\n", false, true, false, -1},
      {"TestItself lets it see its own box", "Ty(200).Rx(90)", "Frame \"Eye\"\nTestItself 1\n", false, true, true, 175},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s({{"Eye", c.frame}}, Ray(c.extra), c.target, c.ownBox);
    s.RunTo(0.05);
    auto* ray = dynamic_cast<rRayCastSensor*>(sensorfx::Find(s.eye, "Ray"));
    ASSERT_TRUE(ray);
    EXPECT_EQ(!s.hit.times.empty(), c.detected);
    EXPECT_EQ(s.Hit(), c.detected);
    EXPECT_EQ(s.Seen(), c.detected ? (c.target ? s.target : s.eye) : nullptr);
    if (c.range < 0) {
      EXPECT_TRUE(s.range.times.empty());
    } else {
      ASSERT_FALSE(s.range.values.empty());
      EXPECT_NEAR(s.range.values.back(), c.range, 1e-9);
      EXPECT_NEAR(ray->GetCurrentRange(), c.range, 1e-9);
    }
  }
}

TEST(RayCastSensorTest, AnInfiniteLengthIsKeptThroughASaveAndDetectsAsFarAsItSays) {
  // An infinite threshold, as a property expression like "1e308*10" gives,
  // means "report whatever the ray meets": the sensor keeps it, writes it and
  // reads it back, and the target 175 away is reported without a message.
  struct Case {
    const char* keys;
    double maxRange, threshold;
    bool run;  // the ray is cast (a ray of infinite length is only kept)
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case& c : {Case{"RangeThreshold inf\n", 1000.0, inf, true},
                        Case{"RangeThreshold 100\nRangeThreshold inf\n", 1000.0, inf, true},
                        Case{"MaxRange 2000\nRangeThreshold inf\n", 2000.0, inf, true},
                        Case{"MaxRange inf\nRangeThreshold inf\n", inf, inf, false}}) {
    SCOPED_TRACE(c.keys);
    specialfx::Messages messages;
    Scene s({{"Eye", "Ty(200).Rx(90)"}}, Ray(std::string("Frame \"Eye\"\n") + c.keys));
    auto* ray = dynamic_cast<rRayCastSensor*>(sensorfx::Find(s.eye, "Ray"));
    ASSERT_TRUE(ray);
    EXPECT_EQ(ray->MaxRange().GetValue(), c.maxRange);
    EXPECT_EQ(ray->DetectionThreshold().GetValue(), c.threshold);
    EXPECT_FALSE(messages.Has("not a finite number")) << messages.All();

    const std::string text = specialfx::Write(*ray);
    std::unique_ptr<rFunctionality> back(specialfx::Load(text, s.eye));
    ASSERT_TRUE(back);
    auto* backRay = dynamic_cast<rRayCastSensor*>(back.get());
    ASSERT_TRUE(backRay);
    EXPECT_EQ(backRay->MaxRange().GetValue(), c.maxRange) << text;
    EXPECT_EQ(backRay->DetectionThreshold().GetValue(), c.threshold) << text;
    EXPECT_FALSE(messages.Has("not a finite number")) << messages.All();
    if (!c.run) continue;

    s.RunTo(0.05);
    EXPECT_EQ(s.Seen(), s.target);
    ASSERT_FALSE(s.range.values.empty());
    EXPECT_NEAR(s.range.values.back(), 175, 1e-9);
  }
}

TEST(RayCastSensorTest, WithoutSamplingEachSwitchOnCastsOnce) {
  Scene s({{"Eye", "Ty(200).Rx(90)"}}, Ray("Frame \"Eye\"\nSampling 0\n"));
  auto* ray = dynamic_cast<rRayCastSensor*>(sensorfx::Find(s.eye, "Ray"));
  s.RunTo(1);
  EXPECT_TRUE(s.range.times.empty()) << "opening casts nothing";
  EXPECT_EQ(s.Signal<double>("Range")->GetValue(), 0.0) << "a run starts from 0";
  ray->Turn(true);
  ray->Turn(true);
  s.RunTo(2);
  EXPECT_EQ(s.range.times, (std::vector<double>{1}));
  EXPECT_FALSE(ray->TestFlag(rFunctionality::FlagOn)) << "off again after its cast";
  ray->Turn(true);
  s.RunTo(3);
  EXPECT_EQ(s.range.times, (std::vector<double>{1, 2}));
}

// A miss changes the signals silently, so a sensor that samples never
// floods its listeners with "nothing". A grasp asks its sensor for one look
// and waits for the answer: a sensor with "AnswerMiss" answers a single look
// that sees nothing with none on the component signal (the bool signal stays
// silent). Every sensor kind shares the rule; nothing is in reach of any.
TEST(SensorMissTest, OnlyASingleLookWithAnswerMissAnswersNone) {
  struct Kind {
    const char* name;
    std::string block;  // the sensor "Probe", its frames "Lo" and "Hi"
  };
  const std::string box = "FrameLower \"Lo\"\nFrameUpper \"Hi\"\nResourceSignal \"Seen\"\nResourceBoolSignal \"Hit\"\n";
  const Kind kinds[] = {
      {"ray", "Functionality \"rRayCastSensor\"\n{\nId 4\nName \"Probe\"\nFrame \"Lo\"\n" + std::string(kRayRefs)},
      {"volume", "Functionality \"rSimVolumeSensor\"\n{\nId 4\nName \"Probe\"\n" + box},
      {"collision", "Functionality \"rSimCollisionSensor\"\n{\nId 4\nName \"Probe\"\n" + box},
  };
  for (const Kind& k : kinds)
    for (bool sampling : {false, true})
      for (bool answer : {false, true}) {
        SCOPED_TRACE(std::string(k.name) + (sampling ? ", sampling" : ", one look") + (answer ? ", AnswerMiss 1" : ""));
        const std::string keys =
            std::string("Sampling ") + (sampling ? "1" : "0") + "\n" + (answer ? "AnswerMiss 1\n" : "") + "}\n";
        Scene s({{"Lo", "Tx(40).Ty(-10).Tz(-10)"}, {"Hi", "Tx(60).Ty(10).Tz(10)"}}, k.block + keys, false);
        Listener seen(s.sim.GetEngine());
        s.Signal<rSimResource*>("Seen")->AddSignalListener(&seen);
        auto* sensor = dynamic_cast<rSampledSensor*>(sensorfx::Find(s.eye, "Probe"));
        ASSERT_NE(sensor, nullptr);
        EXPECT_EQ(sensor->AnswerMiss().GetValue(), answer);
        s.RunTo(1);
        if (!sampling) sensor->Turn(true);
        s.RunTo(2);
        if (!sampling && answer) {
          EXPECT_EQ(seen.times, (std::vector<double>{1}));
          EXPECT_EQ(seen.components, (std::vector<rSimResource*>{nullptr}));
        } else {
          EXPECT_TRUE(seen.times.empty());
        }
        EXPECT_TRUE(s.hit.times.empty());
      }
}

// "PartsOnly": the ray looks through every component that no container
// holds (a wall of the layout between the eye and the part) and reports the
// part behind it; a layout component alone is never seen.
TEST(RayCastSensorTest, ASensorForPartsSeesOnlyWhatAContainerHolds) {
  struct Case {
    const char* what;
    const char* extra;
    bool part;          // the target is a part the world's container holds
    const char* seen;   // "Wall", "Target" or none
    double range;       // -1: never triggered
  };
  const Case cases[] = {
      {"any sensor: the wall in front", "", true, "Wall", 75},
      {"for parts: the part behind the wall", "PartsOnly 1\n", true, "Target", 175},
      {"for parts: a target of the layout is no part", "PartsOnly 1\n", false, nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s({{"Eye", "Ty(200).Rx(90)"}}, Ray("Frame \"Eye\"\n" + std::string(c.extra)));
    rSimResource* wall = sensorfx::Place(s.sim, s.dir, "Wall", sensorfx::ComponentText("Wall", {}, "", kBox));
    ASSERT_TRUE(wall && s.target);
    rMatrix at;
    at.SetPosition(0, 75 + 25, 0);
    wall->Transform()->SetLocalMatrix(at);
    // The target stays where it stands; as a part, the world's container
    // holds it there.
    if (c.part) {
      const rMatrix origin;
      static_cast<rSimEvent*>(s.target)->MoveToFunctionality(s.sim.GetWorldContainer(), &origin);
    }
    s.RunTo(0.05);
    if (c.seen) {
      ASSERT_NE(s.Seen(), nullptr);
      EXPECT_STREQ(s.Seen()->GetName(nullptr), c.seen);
    } else {
      EXPECT_EQ(s.Seen(), nullptr);
    }
    if (c.range < 0) {
      EXPECT_TRUE(s.range.times.empty());
    } else {
      ASSERT_FALSE(s.range.values.empty());
      EXPECT_NEAR(s.range.values.back(), c.range, 1e-9);
    }
  }
}

TEST(VolumeSensorTest, BoxTestsCompareTheBoxesAsTheirMethodSays) {
  std::unique_ptr<rPolyMesh> cube(zstest::TriangulatedCube(10));
  struct Case {
    int method;
    double cx, h;
    bool inside;
  };
  const Case cases[] = {
      {rSimVolumeSensor::Intersect, 19.5, 10, true},   {rSimVolumeSensor::Intersect, 20, 10, false},  // touching
      {rSimVolumeSensor::CenterInside, 10, 10, true},  {rSimVolumeSensor::CenterInside, 10.5, 10, false},
      {rSimVolumeSensor::FullyInside, 5, 15, true},    {rSimVolumeSensor::FullyInside, 5.5, 15, false},
      {rSimVolumeSensor::Precise, 0, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << " at " << c.cx);
    EXPECT_EQ(rSimVolumeSensor::PolyMeshBBoxTest(rVector(c.cx, 0, 0), rVector(c.h, c.h, c.h), cube.get(), c.method),
              c.inside);
  }
}

TEST(VolumeSensorTest, WhatItTestsAndThePreciseTest) {
  struct Case {
    const char* what;
    const char* extra;
    bool detected;
  };
  // The box x 0..100 holds the target's centre but not all of it.
  const Case cases[] = {
      {"others under the same parent are left out by default", "TestMethod Center_inside\n", false},
      {"siblings tested", "TestMethod Center_inside\nTestSiblings 1\n", true},
      {"fully inside fails", "TestMethod Fully_inside\nTestSiblings 1\n", false},
      {"the precise test falls back on a collision", "TestMethod Precise\nTestSiblings 1\n", true},
      {"only parts held by a behaviour", "TestMethod Center_inside\nTestSiblings 1\nTestOnlyContained 1\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s({{"Lo", "Ty(-100).Tz(-100)"}, {"Hi", "Tx(100).Ty(100).Tz(100)"}},
            std::string("Functionality \"rSimVolumeSensor\"\n{\nId 4\nName \"Volume\"\nFrameLower \"Hi\"\n"
                        "FrameUpper \"Lo\"\nResourceSignal \"Seen\"\nResourceBoolSignal \"Hit\"\n") +
                c.extra + "}\n");
    auto* volume = dynamic_cast<rSimVolumeSensor*>(sensorfx::Find(s.eye, "Volume"));
    ASSERT_TRUE(volume);
    const int method = volume->TestMethod().GetValue();
    // The precise test sets the method to fully inside, with notification,
    // for its first pass and sets it back after; the others leave it alone.
    std::vector<int> seen;
    rEventClient client;
    struct Recorder {
      std::vector<int>* values;
      rSimVolumeSensor* sensor;
      void On(rVariable*) { values->push_back(sensor->TestMethod().GetValue()); }
    } recorder{&seen, volume};
    Connect(volume->TestMethod().changeEvent, &recorder, &Recorder::On, &client);
    s.RunTo(0.05);
    EXPECT_EQ(s.Seen(), c.detected ? s.target : nullptr);
    EXPECT_EQ(!s.hit.times.empty(), c.detected);
    if (method == rSimVolumeSensor::Precise) {
      ASSERT_GE(seen.size(), 2u);
      ASSERT_EQ(seen.size() % 2, 0u);
      for (std::size_t i = 0; i < seen.size(); i += 2) {
        EXPECT_EQ(seen[i], int(rSimVolumeSensor::FullyInside)) << "sample " << i / 2;
        EXPECT_EQ(seen[i + 1], int(rSimVolumeSensor::Precise)) << "sample " << i / 2;
      }
    } else {
      EXPECT_TRUE(seen.empty());
    }
    EXPECT_EQ(volume->TestMethod().GetValue(), method);
  }
}

TEST(VolumeSensorTest, AllHitsCollectsAndLeavesTheSignalsAlone) {
  Scene s({{"Lo", "Tx(-100).Ty(-100).Tz(-100)"}, {"Hi", "Tx(100).Ty(100).Tz(100)"}},
          "Functionality \"rSimVolumeSensor\"\n{\nId 4\nName \"Volume\"\nFrameLower \"Lo\"\nFrameUpper \"Hi\"\n"
          "ResourceSignal \"Seen\"\nResourceBoolSignal \"Hit\"\nTestSiblings 1\nAllHits 1\n}\n");
  auto* volume = dynamic_cast<rSimVolumeSensor*>(sensorfx::Find(s.eye, "Volume"));
  s.RunTo(0.05);
  EXPECT_TRUE(s.hit.times.empty());
  ASSERT_GE(volume->GetHits().Count(), 1);
  EXPECT_EQ(volume->GetHits()[0]->GetResource(), s.target);
}

TEST(CollisionSensorTest, TestParentDecidesWhetherItsOwnComponentCounts) {
  for (bool own : {false, true}) {
    SCOPED_TRACE(own ? "TestParent 1" : "TestParent 0");
    Scene s({{"Lo", "Tx(40).Ty(-10).Tz(-10)"}, {"Hi", "Tx(60).Ty(10).Tz(10)"}},
            std::string("Functionality \"rSimCollisionSensor\"\n{\nId 4\nName \"Collision\"\nFrameLower \"Lo\"\n"
                        "FrameUpper \"Hi\"\nResourceSignal \"Seen\"\nResourceBoolSignal \"Hit\"\nTestParent ") +
                (own ? "1" : "0") + "\n}\n",
            false, true);
    s.RunTo(0.05);
    EXPECT_EQ(s.Seen(), own ? s.eye : nullptr);
    EXPECT_EQ(!s.hit.times.empty(), own);
  }
}

TEST(CollisionSensorTest, AHiddenBoxKeepsItsLastPlaceAndABoxMeetingNothingTriggersNothing) {
  // Never shown: the body stays the unit cube at the node's origin, inside
  // the target, whatever the frames say.
  Scene hidden({{"Lo", "Tx(500)"}, {"Hi", "Tx(600).Ty(10).Tz(10)"}},
               "Functionality \"rSimCollisionSensor\"\n{\nId 4\nName \"Collision\"\nFrameLower \"Lo\"\n"
               "FrameUpper \"Hi\"\nResourceSignal \"Seen\"\nResourceBoolSignal \"Hit\"\nShowVolume 0\n}\n");
  hidden.RunTo(0.05);
  EXPECT_EQ(hidden.Seen(), hidden.target);

  Scene shown({{"Lo", "Tx(500)"}, {"Hi", "Tx(600).Ty(10).Tz(10)"}},
              "Functionality \"rSimCollisionSensor\"\n{\nId 4\nName \"Collision\"\nFrameLower \"Lo\"\n"
              "FrameUpper \"Hi\"\nResourceSignal \"Seen\"\nResourceBoolSignal \"Hit\"\n}\n");
  shown.RunTo(0.05);
  EXPECT_EQ(shown.Seen(), nullptr);
  EXPECT_TRUE(shown.hit.times.empty());
}

// A sample time of 0, a negative one or one that is no number is refused
// where it is set, through the variable or from the file, naming the
// behaviour, and the old value stays; any positive one is kept as it is,
// however short. Every sensor shares the rule.
// Whatever sample time is set or read is kept as it is, without a word; a
// wait that does not move the clock is raised to the engine's least wait
// with a warning when the sensor re-arms, and one that is no time at all
// halts the run there.
TEST(SensorSampleTimeTest, IsKeptAsSetAndCheckedWhenTheSensorRearms) {
  struct Case {
    const char* text;
    const char* runMessage;  // a part of the message of the run, null: none
    bool runs;               // the run reaches its end
  };
  const Case cases[] = {
      {"0", "SampleTime 0 is below the shortest wait; 1e-06 s is used", true},
      {"-1", "SampleTime -1 is below the shortest wait; 1e-06 s is used", true},
      {"nan", "SampleTime nan is not a usable time; nothing is scheduled and the run is halted", false},
      {"inf", "SampleTime inf is not a usable time; nothing is scheduled and the run is halted", false},
      {"0.0005", nullptr, true},
  };
  const char* const types[] = {"rRayCastSensor", "rSimVolumeSensor", "rSimCollisionSensor"};
  for (const char* type : types) {
    for (const Case& c : cases) {
      const double value = std::strtod(c.text, nullptr);
      for (bool fromFile : {false, true}) {
        SCOPED_TRACE(testing::Message() << type << " " << c.text << (fromFile ? " read" : " set"));
        specialfx::Messages messages;
        zstest::TempDir dir;
        Kinetra sim;
        const std::string block = std::string("Functionality \"") + type + "\"\n{\nId 4\nName \"Watch\"\n" +
                                  "SampleFrequency " + (fromFile ? c.text : "0.05") + "\n}\n";
        rSimResource* eye = sensorfx::Place(sim, dir, "Eye", sensorfx::ComponentText("Eye", {}, block));
        auto* sensor = dynamic_cast<rSampledSensor*>(sensorfx::Find(eye, "Watch"));
        ASSERT_TRUE(sensor);
        if (!fromFile) sensor->SampleTime().SetValue(value);
        const double kept = sensor->SampleTime().GetValue();
        if (std::isnan(value))
          EXPECT_TRUE(std::isnan(kept)) << kept;
        else
          EXPECT_EQ(kept, value);
        EXPECT_EQ(messages.All().find("Sample"), std::string::npos) << messages.All();

        sim.Run(0.001);
        for (int i = 0; i < 100000 && sim.Simulate(); ++i) {
        }
        if (c.runs) EXPECT_EQ(sim.GetEngine()->GetTime(), 0.001);
        if (c.runMessage)
          EXPECT_TRUE(messages.Has(c.runMessage)) << messages.All();
        else
          EXPECT_EQ(messages.All().find("Sample"), std::string::npos) << messages.All();
      }
    }
  }
}

// A sample time under a millisecond is sampled at that period and saved as
// it is.
TEST(SensorSampleTimeTest, ASampleTimeUnderAMillisecondIsSampledAndSaved) {
  specialfx::Messages messages;
  Scene s({{"Eye", "Ty(200).Rx(90)"}}, Ray("Frame \"Eye\"\nSampleFrequency 0.0005\n"));
  s.RunTo(0.01);
  EXPECT_EQ(s.sim.GetEngine()->GetTime(), 0.01);
  // Samples at 0, 0.0005, ... 0.01: 21 (the last may fall on either side of
  // the end by rounding).
  EXPECT_GE(s.range.times.size(), 20u);
  EXPECT_LE(s.range.times.size(), 21u);
  for (std::size_t i = 1; i < s.range.times.size(); ++i)
    EXPECT_NEAR(s.range.times[i] - s.range.times[i - 1], 0.0005, 1e-12) << i;
  auto* sensor = dynamic_cast<rSampledSensor*>(sensorfx::Find(s.eye, "Ray"));
  ASSERT_TRUE(sensor);
  const std::string text = specialfx::Write(*sensor);
  const std::size_t at = text.find("SampleFrequency ");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(std::strtod(text.c_str() + at + 16, nullptr), 0.0005) << text;
  for (const std::string& t : messages.texts) EXPECT_EQ(t.find("Sample"), std::string::npos) << t;
}

// A single look (no sampling) answers the sample time as its delay, leaves
// its event idle and switches the sensor off, for every sensor kind.
TEST(SensorSampleTimeTest, ASingleLookAnswersTheSampleTimeAndGoesIdle) {
  for (const char* type : {"rRayCastSensor", "rSimVolumeSensor", "rSimCollisionSensor"}) {
    SCOPED_TRACE(type);
    zstest::TempDir dir;
    Kinetra sim;
    const std::string block = std::string("Functionality \"") + type +
                              "\"\n{\nId 4\nName \"Watch\"\nSampling 0\nSampleFrequency 0.25\n}\n";
    rSimResource* eye = sensorfx::Place(sim, dir, "Eye", sensorfx::ComponentText("Eye", {}, block));
    auto* sensor = dynamic_cast<rSampledSensor*>(sensorfx::Find(eye, "Watch"));
    ASSERT_TRUE(sensor);
    ASSERT_FALSE(sensor->UseSampling().GetValue());
    sim.Run(1.0);
    for (int i = 0; i < 100000 && sim.Simulate(); ++i) {
    }
    sensor->Turn(true);
    rSimEvent::Type next = rSimEvent::Processing;
    EXPECT_EQ(sensor->ProcessEvent(&sensor->GetSampleEvent(), &next), 0.25);
    EXPECT_EQ(next, rSimEvent::Idle);
    EXPECT_FALSE(sensor->TestFlag(rFunctionality::FlagOn));
  }
}
