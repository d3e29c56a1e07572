// The blocks of the sensors, the grabber and the process point: each writes,
// reads and writes again (and copies) to the same text, with every reference
// set; keys that differ from the property names, written-only-when rules
// and the words that unknown values read as.
#include <gtest/gtest.h>

#include <memory>

#include "../specialfixture.h"
#include "sensorfixture.h"
#include "simulation/functionality/rprocesspoint.h"
#include "simulation/functionality/rraycastsensor.h"
#include "simulation/functionality/rsimcollisionsensor.h"
#include "simulation/functionality/rsimgrabber.h"
#include "simulation/functionality/rsimvolumesensor.h"

namespace {

// Everything the blocks below refer to.
const char* const kTargets =
    "Functionality \"rSimResourcePtrSignal\"\n{\nId 1\nName \"Seen\"\n}\n"
    "Functionality \"rSimBoolSignal\"\n{\nId 2\nName \"Hit\"\n}\n"
    "Functionality \"rSimDoubleSignal\"\n{\nId 3\nName \"Range\"\n}\n"
    "Functionality \"rSimContainer\"\n{\nId 4\nName \"Store\"\n}\n"
    "Functionality \"rSimContainer\"\n{\nId 5\nName \"Hand\"\n}\n"
    "Functionality \"rSimInterface\"\n{\nId 6\nName \"Plug\"\n}\n"
    "Functionality \"rSimBoolSignal\"\n{\nId 7\nName \"Request\"\n}\n"
    "Functionality \"rSimResourcePtrSignal\"\n{\nId 8\nName \"Deliver\"\n}\n"
    "Functionality \"rSimBoolSignal\"\n{\nId 9\nName \"Done\"\n}\n"
    "Functionality \"rSimBoolSignal\"\n{\nId 10\nName \"GrabTrigger\"\n}\n"
    "Functionality \"rSimBoolSignal\"\n{\nId 11\nName \"ReleaseTrigger\"\n}\n"
    "Functionality \"rSimFunctionalityPtrSignal\"\n{\nId 12\nName \"Which\"\n}\n";

// One row of the round-trip table. The body is appended to kTargets, whose behaviours use Ids 1 to
// 12, so Id 20 stays clear of them, and the name "Tested" is what the test looks up.
struct Block {
  const char* what;
  const char* body;      // the block of the behaviour "Tested" (Id 20)
  // Looked up as one plain substring, so it may span several lines; the lines must then follow
  // each other in exactly this order in the written text.
  const char* mustHave;  // a line the written text holds
  // Also a plain substring, so it must not occur anywhere in the text, not even inside a longer
  // key or a value.
  const char* mustLack;  // a key the written text leaves out (or "")
};

// The bodies spell some words differently from the writer on purpose: "precise" must come back as
// Precise, the quoted "world" as WORLD and OWNER as Owner. That is why a body is never compared
// with the output directly. A new row may refer only to names in kTargets and to the frames Eye,
// Lo, Hi and F1.
const Block kBlocks[] = {
    {"ray sensor, every reference set",
     "Functionality \"rRayCastSensor\"\n{\nId 20\nName \"Tested\"\nFrame \"Eye\"\nRangeSignal \"Range\"\n"
     "ResourceSignal \"Seen\"\nResourceBoolSignal \"Hit\"\nRangeFunctionality \"Store\"\nTransformUpdate 0\n"
     "TestItself 1\nShowRay 0\nSampling 0\nAnswerMiss 1\nSampleFrequency 0.05\nMaxRange 800\nRangeThreshold 300\n"
     "RayMaterial \"blue\"\n}\n",
     "Sampling 0\nAnswerMiss 1\nSampleFrequency 0.05\n", ""},
    {"ray sensor, nothing set",
     "Functionality \"rRayCastSensor\"\n{\nId 20\nName \"Tested\"\n}\n", "RayMaterial \"red\"\n", "Frame"},
    {"volume sensor, precise",
     "Functionality \"rSimVolumeSensor\"\n{\nId 20\nName \"Tested\"\nFrameLower \"Lo\"\nFrameUpper \"Hi\"\n"
     "ResourceSignal \"Seen\"\nResourceBoolSignal \"Hit\"\nRangeFunctionality \"Store\"\nTransformUpdate 1\n"
     "ShowVolume 0\nSampling 1\nSampleFrequency 0.02\nVolumeMaterial \"green\"\nTestMethod precise\nAllHits 1\n"
     "TestOnlyContained 1\nTestSiblings 1\nTestParent 1\nAnswerMiss 1\n}\n",
     "TestMethod Precise\n", ""},
    {"volume sensor, intersect is not written",
     "Functionality \"rSimVolumeSensor\"\n{\nId 20\nName \"Tested\"\nTestMethod Intersect\n}\n", "TestParent 0\n",
     "TestMethod"},
    {"collision sensor keeps TestParent",
     "Functionality \"rSimCollisionSensor\"\n{\nId 20\nName \"Tested\"\nFrameLower \"Lo\"\nFrameUpper \"Hi\"\n"
     "ResourceSignal \"Seen\"\nResourceBoolSignal \"Hit\"\nRangeFunctionality \"Store\"\nShowVolume 0\n"
     "VolumeMaterial \"green\"\nTestMethod CENTER_INSIDE\nAllHits 1\nTestSiblings 1\nTestParent 1\nAnswerMiss 1\n}\n",
     "TestParent 1\n", ""},
    {"collision sensor, AnswerMiss is written only when set",
     "Functionality \"rSimCollisionSensor\"\n{\nId 20\nName \"Tested\"\nAnswerMiss 0\n}\n", "TestParent 0\n",
     "AnswerMiss"},
    {"grabber, every reference set",
     "Functionality \"rSimGrabber\"\n{\nId 20\nName \"Tested\"\nContainerFunctionality \"Hand\"\n"
     "InterfaceFunctionality \"Plug\"\nGrabReleaseSignalIn \"Request\"\nComponentSignalIn \"Deliver\"\n"
     "DoneSignal \"Done\"\nGrabTriggerSignal \"GrabTrigger\"\nReleaseTriggerSignal \"ReleaseTrigger\"\n"
     "FunctionalitySignalIn \"Which\"\nGrabMode \"world\"\nReleaseMode physical\n}\n",
     "GrabMode WORLD\nReleaseMode PHYSICAL\n", ""},
    {"grabber, nothing set",
     "Functionality \"rSimGrabber\"\n{\nId 20\nName \"Tested\"\n}\n", "GrabMode TRIGGER\nReleaseMode WORLD\n",
     "ContainerFunctionality"},
    {"process point with a constant time",
     "Functionality \"rProcessPoint\"\n{\nId 20\nName \"Tested\"\nFrame \"F1\"\nResult 2.5\nRuleComponent OWNER\n"
     "BoolSignal \"Hit\"\n}\n",
     "Result 2.5\nRuleComponent Owner\n", ""},
    {"process point with a rule",
     "Functionality \"rProcessPoint\"\n{\nId 20\nName \"Tested\"\nSimRule \"rSimUniformValueRule\"\n{\nMin 1\nMax 3\n"
     "DefaultField\n{\n}\nErrorField\n{\n}\n}\nResult 0\n}\n",
     "SimRule \"rSimUniformValueRule\"", "BoolSignal"},
};

}  // namespace

// The first written text is the reference. The behaviour read back from it and the clone of the
// original must both write exactly that text, so a key that is written but not read, or a member
// that Clone drops, shows up as a difference. mustHave and mustLack check the reference itself,
// since a key lost on the very first read would otherwise go unnoticed.
TEST(SensorBlockTest, EachBlockWritesReadsCopiesAndWritesTheSame) {
  for (const Block& b : kBlocks) {
    SCOPED_TRACE(b.what);
    // Each row gets its own directory and simulation, so the component "Holder" can be placed
    // again under the same name. Locals are destroyed in reverse order, so the directory object
    // outlives the simulation.
    zstest::TempDir dir;
    Kinetra sim;
    // All four frames are present for every row, whichever of them the body names, and the targets
    // stand before the tested block in the component's text.
    rSimResource* c = sensorfx::Place(
        sim, dir, "Holder",
        sensorfx::ComponentText("Holder", {{"Eye", "Tx(1)"}, {"Lo", "Tx(2)"}, {"Hi", "Tx(3)"}, {"F1", "Tx(4)"}},
                                std::string(kTargets) + b.body));
    // A failed ASSERT leaves the whole test, so the rows after it do not run; a failed EXPECT lets
    // the loop go on.
    ASSERT_TRUE(c);
    rFunctionality* tested = sensorfx::Find(c, "Tested");
    ASSERT_TRUE(tested);
    const std::string text = specialfx::Write(*tested);
    EXPECT_NE(text.find(b.mustHave), std::string::npos) << text;
    // The guard is needed because find("") returns 0 and not npos, so an empty mustLack would fail
    // on any text.
    if (*b.mustLack) {
      EXPECT_EQ(text.find(b.mustLack), std::string::npos) << text;
    }

    // The pointer owns the loaded behaviour and, being declared after the simulation, releases it
    // while the component it was given still exists.
    std::unique_ptr<rFunctionality> back(specialfx::Load(text, c));
    ASSERT_TRUE(back);
    // The component must be set before Resolve: a process point that belongs to none asserts
    // there. The references are then looked up by name in the same component as the original's,
    // which holds every target.
    back->SetNode(c, false);
    back->Resolve();
    EXPECT_EQ(specialfx::Write(*back), text);

    // The clone goes through the same two steps as the loaded behaviour, so the two comparisons
    // differ only in where the behaviour came from.
    std::unique_ptr<rFunctionality> copy(tested->Clone());
    ASSERT_TRUE(copy);
    copy->SetNode(c, false);
    copy->Resolve();
    EXPECT_EQ(specialfx::Write(*copy), text);
  }
}

// A word the reader does not know must not make loading fail: the component still loads and each
// setting falls back to a fixed value. The behaviours here name no frames or signals, so only the
// words themselves are tested.
TEST(SensorBlockTest, UnknownWordsReadAsTheirDefaults) {
  zstest::TempDir dir;
  Kinetra sim;
  rSimResource* c = sensorfx::Place(
      sim, dir, "Holder",
      sensorfx::ComponentText(
          "Holder", {},
          "Functionality \"rSimVolumeSensor\"\n{\nId 1\nName \"V\"\nTestMethod Sideways\n}\n"
          "Functionality \"rSimCollisionSensor\"\n{\nId 2\nName \"C\"\nTestMethod Precise\n}\n"
          "Functionality \"rSimGrabber\"\n{\nId 3\nName \"G\"\nGrabMode Sideways\nReleaseMode Sideways\n}\n"
          "Functionality \"rSimGrabber\"\n{\nId 4\nName \"T\"\nGrabMode Physical\nReleaseMode \"Trigger\"\n}\n"
          "Functionality \"rProcessPoint\"\n{\nId 5\nName \"P\"\nRuleComponent sideways\nProcessTime 4\n}\n"
          "Functionality \"rProcessPoint\"\n{\nId 6\nName \"Q\"\nRuleComponent oWnEr\n}\n"));
  ASSERT_TRUE(c);
  EXPECT_EQ(dynamic_cast<rSimVolumeSensor*>(sensorfx::Find(c, "V"))->TestMethod().GetValue(), 0);
  // The same word gives Precise on a volume sensor, as the table above shows, so the set of known
  // words depends on the sensor type.
  EXPECT_EQ(dynamic_cast<rSimCollisionSensor*>(sensorfx::Find(c, "C"))->TestMethod().GetValue(), 0)
      << "the collision sensor knows no precise test";
  auto* g = dynamic_cast<rSimGrabber*>(sensorfx::Find(c, "G"));
  // The two fallbacks differ: the same unknown word leaves the grab mode at Trigger but the
  // release mode at World.
  EXPECT_EQ(g->GetGrabMode(), rSimGrabber::Trigger);
  EXPECT_EQ(g->ReleaseMode().GetValue(), rSimGrabber::World);
  // Known words in mixed case, one bare and one quoted; both forms are read, although the writer
  // puts these modes in capitals without quotes.
  auto* t = dynamic_cast<rSimGrabber*>(sensorfx::Find(c, "T"));
  EXPECT_EQ(t->GetGrabMode(), rSimGrabber::Physical);
  EXPECT_EQ(t->ReleaseMode().GetValue(), rSimGrabber::Trigger);
  auto* p = dynamic_cast<rProcessPoint*>(sensorfx::Find(c, "P"));
  EXPECT_EQ(p->RuleComponent().GetValue(), rProcessPoint::RuleProcessed);
  EXPECT_EQ(p->ProcessingTimeFor(nullptr, p), 0.0) << "\"ProcessTime\" sets no time";
  // Only the case is odd here, so "oWnEr" must still match, unlike "sideways" on P.
  EXPECT_EQ(dynamic_cast<rProcessPoint*>(sensorfx::Find(c, "Q"))->RuleComponent().GetValue(), rProcessPoint::RuleOwner);
}

// Comparing whole vectors fixes the number of properties as well as their order. These names are
// not the file's keys: SampleTime is stored as SampleFrequency and DetectionThreshold as
// RangeThreshold, so renaming one does not rename the other.
TEST(SensorBlockTest, PropertyNamesAndChoiceOrders) {
  rRayCastSensor ray;
  std::vector<std::string> names;
  for (int i = 0; i < ray.VariableCount(); ++i) names.push_back(ray.GetVariable(i)->GetName().c_str());
  EXPECT_EQ(names, (std::vector<std::string>{"UpdateScene", "TestParent", "ShowRay", "UseSampling", "SampleTime",
                                             "MaxRange", "DetectionThreshold", "DetectionContainer", "RangeSignal",
                                             "ComponentSignal", "BoolSignal", "Frame", "PartsOnly",
                                             "AnswerMiss"}));
  rSimVolumeSensor volume;
  rSimCollisionSensor collision;
  // The casts give both pointers one common type, which the braced list needs for its element type
  // to be deduced. AnswerMiss is looked up as the last property, so one appended after it breaks
  // this check.
  for (rFunctionality* box : {static_cast<rFunctionality*>(&volume), static_cast<rFunctionality*>(&collision)})
    EXPECT_EQ(box->GetVariable(box->VariableCount() - 1)->GetName(), rString("AnswerMiss"));
  EXPECT_EQ(volume.TestMethod().GetStepCount(), 4);
  EXPECT_EQ(volume.TestMethod().GetStep(0), rSimVolumeSensor::Precise) << "the precise test is offered first";
  rSimGrabber grabber;
  EXPECT_EQ(grabber.ReleaseMode().GetValue(), rSimGrabber::World);
  // The offered steps are narrower than what a file may hold: the grabber row above reads and
  // writes PHYSICAL as a release mode, though it is not among these two.
  EXPECT_EQ(grabber.ReleaseMode().GetStepCount(), 2) << "only Trigger and World are offered";
  rProcessPoint point;
  // Emptied for reuse; otherwise the ray sensor's 14 names would stand before the process point's
  // four.
  names.clear();
  for (int i = 0; i < point.VariableCount(); ++i) names.push_back(point.GetVariable(i)->GetName().c_str());
  EXPECT_EQ(names, (std::vector<std::string>{"Frame", "BoolSignal", "RuleComponent", "ProcessingTime"}));
  EXPECT_EQ(point.ProcessingTime().GetFlags(), 31u);
}
