/*
 * Spans a box between two frames, draws it and tests it for collisions with other geometry.
 * Evaluate and Update keep the drawn box in step with the frames, and ProcessVolume, reached
 * through Sample, collides that box, so a test depends on the last placement. Both constructors
 * register the properties first and then build the box that Resolve gives its material. ReadToken
 * and WriteContent carry the settings under matching keys, so a change to one needs the same
 * change in the other.
 */
#include "simulation/functionality/rsimcollisionsensor.h"

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "local/rxlt.h"
#include "scene/rframe.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "service/rmatreader.h"
#include "simulation/resource/rsimnode.h"

namespace {
// Lower case, because ReadToken lowers the word before the lookup; the order is that of the steps
// in AddVariables.
constexpr const char kMethodWords[] = "intersect:center_inside:fully_inside";
}  // namespace

rSimCollisionSensor::rSimCollisionSensor() : rBoxSensor("RangeContainer", "ResourceSignal") {
  AddVariables(nullptr);
  BuildBoxVisualization();
}

rSimCollisionSensor::rSimCollisionSensor(const rSimCollisionSensor& o) : rBoxSensor(o), material_(o.material_) {
  AddVariables(&o);
  BuildBoxVisualization();
}

rSimCollisionSensor::~rSimCollisionSensor() = default;

void rSimCollisionSensor::AddVariables(const rSimCollisionSensor* o) {
  methodVar_.AddNamedStep(0, rxlt("BBox Intersect"));
  methodVar_.AddNamedStep(1, rxlt("BBox Center Inside"));
  methodVar_.AddNamedStep(2, rxlt("BBox Fully Inside"));
  AddBoxVariables(nullptr, o);
}

void rSimCollisionSensor::Resolve() {
  rBoxSensor::Resolve();
  box_->SetMaterial(material_.IsEmpty() ? nullptr : rMatReader::FindMaterial(material_.c_str(), true));
}

void rSimCollisionSensor::Evaluate() {
  rFunctionality::Evaluate();
  rASSERT(GetResource());
  UpdateVolumeVisualization();
}

void rSimCollisionSensor::Update(double) { UpdateVolumeVisualization(); }

void rSimCollisionSensor::UpdateVolumeVisualization() {
  rFrame* a = GetFrame1();
  rFrame* b = GetFrame2();
  // Without both frames there are no corners, so the box keeps its place and its shown or hidden
  // state.
  if (!a || !b) return;
  drawing_.SetGroupShown(show_);
  if (!show_) return;
  rVector min, max;
  GetBoundVectors(a->GetMatrix().GetP(), b->GetMatrix().GetP(), min, max);
  PlaceBox(min, max);
}

void rSimCollisionSensor::ProcessVolume() {
  if (!GetFrame1() || !GetFrame2()) return;
  UpdateTree(true);
  // The tree update comes first, so that the collision works on current frame positions.
  rSimResource* found = CollideBox(testParent_);
  // With allHits_ on, the single result is not passed to Report.
  if (allHits_) return;
  Report(found);
}

bool rSimCollisionSensor::ReadToken(rStream* s, rString& key) {
  // KeyIndex counts from 1 and gives 0 for an unknown key, so the case numbers follow the order of
  // this string: FrameUpper is the tenth word and thus case 10. Append new keys at the end, or
  // renumber the cases.
  switch (key.KeyIndex("FrameLower:ResourceSignal:TransformUpdate:ShowVolume:Sampling:SampleFrequency:"
                       "RangeFunctionality:VolumeMaterial:ResourceBoolSignal:FrameUpper:TestMethod:AllHits:"
                       "TestOnlyContained:TestSiblings:TestParent:AnswerMiss")) {
    case 1: return lower_.ReadValue(s) && s->Assert();
    case 2: return componentVar_.ReadValue(s) && s->Assert();
    case 3: return ReadFlag(s, updateScene_);
    case 4: return ReadFlag(s, show_);
    case 5: return ReadFlag(s, useSampling_);
    case 6: return ReadSampleTime(s);
    case 7: return containerVar_.ReadValue(s) && s->Assert();
    case 8: return material_.Read(*s) && s->Assert();
    case 9: return boolVar_.ReadValue(s) && s->Assert();
    case 10: return upper_.ReadValue(s) && s->Assert();
    case 11: {
      rString word;
      *s >> word;
      if (!s->Assert()) return false;
      const int k = word.Lower().KeyIndex(kMethodWords);
      // The word index is one above the step value: "Center_inside" is word 2 and becomes step 1.
      // An unknown word gives 0 and falls back to step 0, the intersect test, without failing the
      // read.
      methodVar_.SetValue(k > 0 ? k - 1 : 0);
      return true;
    }
    case 12: return ReadFlag(s, allHits_);
    case 13: return ReadFlag(s, onlyContained_);
    case 14: return ReadFlag(s, testSiblings_);
    case 15: return ReadFlag(s, testParent_);
    case 16: return ReadFlag(s, answerMiss_);
    default: return rFunctionality::ReadToken(s, key);
  }
}

bool rSimCollisionSensor::WriteContent(rStream* s) {
  // Calls rFunctionality directly, as the default case of ReadToken does; the box settings are
  // written here under this sensor's own keys.
  if (!rFunctionality::WriteContent(s)) return false;
  WriteRef(s, "FrameLower", lower_);
  WriteRef(s, "FrameUpper", upper_);
  WriteRef(s, "ResourceSignal", componentVar_);
  WriteRef(s, "ResourceBoolSignal", boolVar_);
  WriteRef(s, "RangeFunctionality", containerVar_);
  *s << "TransformUpdate " << (updateScene_ ? 1 : 0) << "\n";
  *s << "ShowVolume " << (show_ ? 1 : 0) << "\n";
  *s << "Sampling " << (useSampling_ ? 1 : 0) << "\n";
  WriteAnswerMiss(s);
  *s << "SampleFrequency " << sampleTime_ << "\n";
  *s << "VolumeMaterial ";
  material_.Write(*s);
  *s << "\n";
  // Step 0 is left out of the file; a newly built sensor that meets no TestMethod key keeps its
  // initial step.
  if (const int m = methodVar_.GetValue(); m != 0)
    *s << "TestMethod " << (m == 1 ? "Center_inside" : m == 2 ? "Fully_inside" : "Intersect") << "\n";
  *s << "AllHits " << (allHits_ ? 1 : 0) << "\n";
  *s << "TestOnlyContained " << (onlyContained_ ? 1 : 0) << "\n";
  *s << "TestSiblings " << (testSiblings_ ? 1 : 0) << "\n";
  // Kept with the component: a sensor set to see its own component keeps
  // doing so after a save and a load.
  *s << "TestParent " << (testParent_ ? 1 : 0) << "\n";
  return s->Assert();
}
