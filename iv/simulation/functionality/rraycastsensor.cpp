/*
 * Measures the distance from a frame to the nearest geometry along the frame's z axis and reports
 * the component found there. ProcessRay builds the ray in world coordinates, filters the picker's
 * hits and passes the result to Report and the range signal. It leaves the distance in
 * currentRange_, which UpdateRayVisualization uses as the length of the drawn line. References
 * have to be resolved first: without a frame or a node, ProcessRay returns and reports nothing.
 */
#include "simulation/functionality/rraycastsensor.h"

#include <cmath>

#include "foundation/rassert.h"
#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "scene/rframe.h"
#include "scene/rgeocontainer.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "service/rmatreader.h"
#include "simulation/engine/rsimwait.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {
constexpr unsigned kRayPickFlags = 520;
constexpr unsigned kTestParentFlags = 512;
constexpr int kComponentMask = 0x4000;
constexpr int kPickLevel = 16;
constexpr int kHitBuffer = 10;
constexpr std::uint32_t kDrawingSetFlag = 4;
}  // namespace

rRayCastSensor::rRayCastSensor()
    : rSampledSensor("DetectionContainer", "ComponentSignal"),
      testParentVar_("TestParent", &testParent_),
      partsOnlyVar_("PartsOnly", &partsOnly_),
      showRayVar_("ShowRay", &showRay_),
      maxRangeVar_("MaxRange", &maxRange_),
      thresholdVar_("DetectionThreshold", &threshold_),
      frame_("Frame", &frameHolder_, nullptr),
      rangeVar_("RangeSignal", &range_, nullptr) {
  BuildRayVisualization();
  RegisterVariables();
}

// The variables hold addresses of this object's own fields, so they are built anew here; copying
// them would tie the copy to the original's values. The ray drawing is also built anew, and the
// range starts at its maximum as if nothing had been hit.
rRayCastSensor::rRayCastSensor(const rRayCastSensor& o)
    : rSampledSensor(o),
      testParent_(o.testParent_),
      partsOnly_(o.partsOnly_),
      showRay_(o.showRay_),
      maxRange_(o.maxRange_),
      threshold_(o.threshold_),
      testParentVar_("TestParent", &testParent_),
      partsOnlyVar_("PartsOnly", &partsOnly_),
      showRayVar_("ShowRay", &showRay_),
      maxRangeVar_("MaxRange", &maxRange_),
      thresholdVar_("DetectionThreshold", &threshold_),
      frame_("Frame", &frameHolder_, nullptr),
      rangeVar_("RangeSignal", &range_, nullptr),
      material_(o.material_),
      currentRange_(o.maxRange_) {
  BuildRayVisualization();
  RegisterVariables();
  auto& src = const_cast<rRayCastSensor&>(o);
  frame_.CopyFromPtrVar(&src.frame_);
  rangeVar_.CopyFromPtrVar(&src.rangeVar_);
}

rRayCastSensor::~rRayCastSensor() = default;

void rRayCastSensor::RegisterVariables() {
  frame_.SetSourceResolver(GetFeatureResolver());
  rangeVar_.SetSourceResolver(GetFunctionalityResolver());
  // The list also takes in variables that the base class declares, so the properties of both are
  // registered here in one fixed order.
  rVariable* order[] = {&updateSceneVar_, &testParentVar_, &showRayVar_, &useSamplingVar_, &sampleTimeVar_,
                        &maxRangeVar_,    &thresholdVar_,  &containerVar_, &rangeVar_,    &componentVar_,
                        &boolVar_,        &frame_,         &partsOnlyVar_, &answerMissVar_};
  for (rVariable* v : order) {
    v->SetFlags(v == &testParentVar_ ? kTestParentFlags : kRayPickFlags);
    AddVariable(v);
  }
}

// Creates the line with both ends at the origin. UpdateRayVisualization later addresses the points
// as 0 and 1, so the order in which they are added matters: 0 is the frame end, 1 the far end.
void rRayCastSensor::BuildRayVisualization() {
  line_ = new rLineSet();
  line_->AddFlags(kDrawingSetFlag);
  rLinePoint* a = line_->AddPoint(rVector(0.0, 0.0, 0.0));
  rLinePoint* b = line_->AddPoint(rVector(0.0, 0.0, 0.0));
  line_->NewLine(a, b);
  drawing_.GetGeoContainer()->AddSet(line_);
}

void rRayCastSensor::Resolve() {
  rSampledSensor::Resolve();
  frame_.SetSourceResolver(GetFeatureResolver());
  frame_.Validate();
  rangeVar_.SetSourceResolver(GetFunctionalityResolver());
  rangeVar_.Validate();
  // Before a run the signal shows a free ray; Open then sets it to 0 until a ray is cast.
  if (auto* r = rangeVar_.Get()) r->SetValue(maxRange_);
  line_->SetMaterial(material_.IsEmpty() ? nullptr : rMatReader::FindMaterial(material_.c_str(), true));
}

void rRayCastSensor::Evaluate() {
  rFunctionality::Evaluate();
  rASSERT(GetResource());
  UpdateRayVisualization();
}

// Redraws only; no ray is cast here, so the line keeps the length of the last measurement.
void rRayCastSensor::Update(double) { UpdateRayVisualization(); }

void rRayCastSensor::Open(rSimEngine* engine) {
  // The sensor's own state is reset before the base class opens, so a range from an earlier run is
  // gone by then.
  currentRange_ = maxRange_;
  if (auto* r = rangeVar_.Get()) r->SetValue(0.0);
  rSampledSensor::Open(engine);
}

rFrame* rRayCastSensor::GetFrame() {
  rFrameFeature* feature = frame_.Get();
  return feature ? feature->GetFrame() : nullptr;
}

void rRayCastSensor::ProcessRay() {
  rFrame* frame = GetFrame();
  rSimNode* node = GetNode();
  if (!frame || !node) return;
  // Has to come before the matrices are read and the scene is traversed, since both depend on the
  // state of the tree.
  UpdateTree(false);
  rSimNode* world = node->GetWorldRootNode();
  if (!rASSERT(world)) return;

  // The frame's matrix is relative to the node, so the product takes frame coordinates to world.
  // With the origin at (100, 0, 500), no rotation and a range of 1000, the ray ends at (100, 0,
  // 1500).
  const rMatrix m = node->Transform()->GetWorldMatrix() * frame->GetMatrix();
  const rVector start = m.GetP();
  const rVector end = m.Transform(rVector(0.0, 0.0, maxRange_));

  picker_.Reset();
  picker_.SetFlag(0);
  picker_.SetMask(kComponentMask);
  picker_.SetLevel(kPickLevel);
  picker_.SetBufferSize(kHitBuffer);
  rSimResource* own = GetResource();
  // Unless testParent_ is set, the sensor's own component is left out, or the ray could hit the
  // housing it starts in.
  picker_.SetExcludedGroup(testParent_ || !own ? nullptr : own->Visualization());
  rRay ray;
  ray.SetSegment(start, end);
  picker_.SetRay(ray);
  // A container with a node narrows the search to what hangs below that node; otherwise the whole
  // world is searched.
  rSimNode* scope = world;
  if (rContainerFunctionality* c = containerVar_.Get())
    if (c->GetNode()) scope = c->GetNode();
  picker_.Traverse(scope->Visualization());

  // The nearest hit on cell geometry: the drawn rays and boxes of sensors
  // are not parts of the cell. A sensor for parts looks through whatever
  // no container holds.
  const rHitEntry* hit = nullptr;
  // The loop stops at the first hit that passes, so it relies on the picker returning the hits
  // nearest first.
  for (int i = 0; i < picker_.GetHitCount() && !hit; ++i) {
    const rHitEntry* h = picker_.GetHit(i);
    if (IsBehaviourDrawing(h->element)) continue;
    if (partsOnly_) {
      // The group data is an untyped pointer that is cast back to rSimNode, so groups reached by
      // this traversal must carry a node or null.
      void* node = h->group ? h->group->GetGroupData() : nullptr;
      rSimResource* component = node ? static_cast<rSimNode*>(node)->GetResource() : nullptr;
      if (!component || !component->IsContained()) continue;
    }
    hit = h;
  }
  if (!hit) {
    // A miss counts as the full range, so the line is drawn to its end and the signal reads
    // maxRange_.
    currentRange_ = maxRange_;
    if (auto* r = rangeVar_.Get()) r->SetValue(maxRange_);
    Report(nullptr);
    return;
  }
  void* data = hit->group ? hit->group->GetGroupData() : nullptr;
  if (!rASSERT(data)) return;
  rSimResource* component = static_cast<rSimNode*>(data)->GetResource();
  // The picker gives the squared distance: 250000 becomes 500. With a threshold of 400 that hit
  // reports no component, yet the range signal still receives 500.
  const double d = hit->distance2 > 0.0 ? std::sqrt(hit->distance2) : 0.0;
  Report(d <= threshold_ ? component : nullptr);
  currentRange_ = d;
  if (auto* r = rangeVar_.Get()) r->SetAndTrigger(d);
}

void rRayCastSensor::UpdateRayVisualization() {
  rFrame* frame = GetFrame();
  if (!frame) return;
  if (!showRay_) {
    // The points are left as they are while hidden; they are set again on the next update with the
    // ray shown.
    drawing_.SetGroupShown(false);
    return;
  }
  drawing_.SetGroupShown(true);
  // Only the frame's matrix is applied, without the node's world matrix as in ProcessRay, so the
  // line is in the node's coordinates.
  const rMatrix& m = frame->GetMatrix();
  line_->GetPoint(0)->position = m.GetP();
  line_->GetPoint(1)->position = m.Transform(rVector(0.0, 0.0, currentRange_));
  line_->SetChanged();
}

bool rRayCastSensor::ReadToken(rStream* s, rString& key) {
  // The cases follow the order of the names, counted from 1. Some keys differ from the property
  // names: "TestItself" sets testParent_, "RangeFunctionality" the container and "ResourceSignal"
  // the component signal.
  switch (key.KeyIndex("Frame:RangeSignal:ResourceSignal:TransformUpdate:ShowRay:Sampling:SampleFrequency:MaxRange:"
                       "RangeThreshold:RangeFunctionality:RayMaterial:ResourceBoolSignal:TestItself:PartsOnly:AnswerMiss")) {
    case 1: return frame_.ReadValue(s) && s->Assert();
    case 2: return rangeVar_.ReadValue(s) && s->Assert();
    case 3: return componentVar_.ReadValue(s) && s->Assert();
    case 4: return ReadFlag(s, updateScene_);
    case 5: return ReadFlag(s, showRay_);
    case 6: return ReadFlag(s, useSampling_);
    case 7: return ReadSampleTime(s);
    case 8:
      if (!ReadLength(s, maxRange_)) return false;
      // Keeps the drawn line in step with the new range until the next measurement.
      currentRange_ = maxRange_;
      break;
    case 9: return ReadLength(s, threshold_);
    case 10: return containerVar_.ReadValue(s) && s->Assert();
    case 11: return material_.Read(*s) && s->Assert();
    case 12: return boolVar_.ReadValue(s) && s->Assert();
    case 13: return ReadFlag(s, testParent_);
    case 14: return ReadFlag(s, partsOnly_);
    case 15: return ReadFlag(s, answerMiss_);
    default: return rFunctionality::ReadToken(s, key);
  }
  return s->Assert();
}

bool rRayCastSensor::ReadLength(rStream* s, double& value) {
  // Any number the writer writes, "inf" and "nan" among them, is taken as
  // read: the properties take such values too, and refusing them here would
  // lose them at the next open.
  double v = 0.0;
  *s >> v;
  // The value is stored only after the stream check, so a failed read leaves the old length in
  // place.
  if (!s->Assert()) return false;
  value = v;
  return true;
}

bool rRayCastSensor::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  WriteRef(s, "Frame", frame_);
  WriteRef(s, "RangeSignal", rangeVar_);
  WriteRef(s, "ResourceSignal", componentVar_);
  WriteRef(s, "ResourceBoolSignal", boolVar_);
  WriteRef(s, "RangeFunctionality", containerVar_);
  *s << "TransformUpdate " << (updateScene_ ? 1 : 0) << "\n";
  *s << "TestItself " << (testParent_ ? 1 : 0) << "\n";
  // Written only when set; without the key a loaded sensor keeps the value it was constructed
  // with.
  if (partsOnly_) *s << "PartsOnly 1\n";
  *s << "ShowRay " << (showRay_ ? 1 : 0) << "\n";
  *s << "Sampling " << (useSampling_ ? 1 : 0) << "\n";
  WriteAnswerMiss(s);
  *s << "SampleFrequency " << sampleTime_ << "\n";
  *s << "MaxRange " << maxRange_ << "\n";
  *s << "RangeThreshold " << threshold_ << "\n";
  *s << "RayMaterial ";
  material_.Write(*s);
  *s << "\n";
  return s->Assert();
}
