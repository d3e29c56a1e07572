/*
 * Holds what sensors with a box-shaped test volume share: setting up and listing their properties,
 * and finding the two frames that span the box. A derived constructor first gives the test method
 * its steps and then calls AddBoxVariables, which selects a value and fixes the order of the
 * property list. Resolve validates the two frames, and GetFrame1 and GetFrame2 read them.
 */
#include "simulation/functionality/rboxsensor.h"

#include <vector>

namespace {
constexpr unsigned kFlags = 520;
constexpr unsigned kShowFlags = 264;
constexpr unsigned kTestFlags = 8;
}  // namespace

rBoxSensor::rBoxSensor(const char* containerName, const char* componentName)
    : rSampledSensor(containerName, componentName) {}

// Only the plain switches are copied here. The variables are built by their initialisers in the
// class, so they refer to this object's own switches and frame holders, not to those of o.
rBoxSensor::rBoxSensor(const rBoxSensor& o)
    : rSampledSensor(o),
      show_(o.show_),
      testParent_(o.testParent_),
      testSiblings_(o.testSiblings_),
      onlyContained_(o.onlyContained_),
      allHits_(o.allHits_) {}

rBoxSensor::~rBoxSensor() = default;

void rBoxSensor::AddBoxVariables(rVariable* material, const rBoxSensor* o) {
  methodVar_.SetValue(0);
  lower_.SetSourceResolver(GetFeatureResolver());
  upper_.SetSourceResolver(GetFeatureResolver());
  for (rVariable* v : {static_cast<rVariable*>(&containerVar_), static_cast<rVariable*>(&componentVar_),
                       static_cast<rVariable*>(&boolVar_), static_cast<rVariable*>(&lower_),
                       static_cast<rVariable*>(&upper_), static_cast<rVariable*>(&updateSceneVar_),
                       static_cast<rVariable*>(&useSamplingVar_), static_cast<rVariable*>(&sampleTimeVar_),
                       static_cast<rVariable*>(&onlyContainedVar_)})
    v->SetFlags(kFlags);
  testParentVar_.SetFlags(kTestFlags);
  testSiblingsVar_.SetFlags(kTestFlags);
  std::vector<rVariable*> order = {&updateSceneVar_, &testParentVar_, &testSiblingsVar_, &onlyContainedVar_,
                                   &showVar_,        &methodVar_,     &useSamplingVar_,  &sampleTimeVar_,
                                   &containerVar_,   &componentVar_,  &boolVar_,         &lower_,
                                   &upper_,          &answerMissVar_};
  if (o) {
    // A copy lists the method after the sampling period.
    order.erase(order.begin() + 5);
    // With the method gone from index 5, the sampling period stands at 6, so index 7 puts the
    // method right after it and before the container.
    order.insert(order.begin() + 7, &methodVar_);
  }
  // Index 5 is right after showVar_ in both orders, since the move above changed nothing before
  // that place.
  if (material) order.insert(order.begin() + 5, material);
  for (rVariable* v : order) AddVariable(v);
  if (!o) {
    showVar_.SetFlags(kShowFlags);
    return;
  }
  showVar_.SetFlags(kFlags);
  methodVar_.SetValue(o->methodVar_.GetValue());
  auto& src = const_cast<rBoxSensor&>(*o);
  lower_.CopyFromPtrVar(&src.lower_);
  upper_.CopyFromPtrVar(&src.upper_);
}

void rBoxSensor::Resolve() {
  rSampledSensor::Resolve();
  for (FrameVariable* f : {&lower_, &upper_}) {
    f->SetSourceResolver(GetFeatureResolver());
    f->Validate();
  }
}

rFrame* rBoxSensor::GetFrame1() {
  rFrameFeature* f = lower_.Get();
  return f ? f->GetFrame() : nullptr;
}

rFrame* rBoxSensor::GetFrame2() {
  rFrameFeature* f = upper_.Get();
  return f ? f->GetFrame() : nullptr;
}
