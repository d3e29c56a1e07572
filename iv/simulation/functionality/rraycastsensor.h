#pragma once
// rRayCastSensor: measures along one ray fixed to a frame of its component.
// Every sample casts the ray (the frame's +Z axis, "MaxRange" long) into the
// scene and reports the nearest geometry hit: the distance on the range
// signal (triggered for every hit), and, when the hit lies within
// "DetectionThreshold", the hit component on the component signal and true
// on the bool signal. The ray is drawn as a line of the measured length.
//
// Token keys that differ from the property names: TransformUpdate
// (UpdateScene), TestItself (TestParent), Sampling (UseSampling),
// SampleFrequency (SampleTime, a period in seconds), RangeThreshold
// (DetectionThreshold), ResourceSignal (ComponentSignal), ResourceBoolSignal
// (BoolSignal), RangeFunctionality (DetectionContainer); RayMaterial has no
// property.
//
// "PartsOnly" (token PartsOnly, written only when set) makes the ray see
// parts alone: components that a container behaviour holds (on a conveyor,
// in a gripper, let go into the world). It passes through everything else
// (the conveyor under a part, a robot reaching into the ray), so a sensor
// over a belt answers a passing part and nothing but a part.
#include "scene/rraypicker.h"
#include "service/rfeatures.h"
#include "simulation/functionality/rsampledsensor.h"

class rFrame;
class rLineSet;

class rRayCastSensor : public rSampledSensor {
public:
  using FrameVariable = rTPointerVariable<rFrameFeature, rFeatureNode>;
  using RangeSignalVariable = rTPointerVariable<rTSimSignal<double>, rFunctionality>;

  rRayCastSensor();
  rRayCastSensor(const rRayCastSensor& o);
  ~rRayCastSensor() override;

  const char* GetTypeName() const override { return "rRayCastSensor"; }
  void Resolve() override;
  void Evaluate() override;
  void Open(rSimEngine* engine) override;
  void Update(double time) override;
  rFunctionality* Clone() override { return new rRayCastSensor(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;
  void Sample() override { ProcessRay(); }

  // One cast.
  void ProcessRay();
  // The frame's frame, or null.
  rFrame* GetFrame();
  void UpdateRayVisualization();

  rTVariable<bool>& TestParent() { return testParentVar_; }
  rTVariable<bool>& PartsOnly() { return partsOnlyVar_; }
  rTVariable<bool>& ShowRay() { return showRayVar_; }
  rTVariable<double>& MaxRange() { return maxRangeVar_; }
  rTVariable<double>& DetectionThreshold() { return thresholdVar_; }
  FrameVariable& Frame() { return frame_; }
  RangeSignalVariable& RangeSignal() { return rangeVar_; }
  const rString& GetRayMaterial() const { return material_; }
  double GetCurrentRange() const { return currentRange_; }
  rLineSet* GetRaySet() const { return line_; }

private:
  void BuildRayVisualization();
  void RegisterVariables();
  // Reads a length of the block as written, infinities and NaN included.
  bool ReadLength(rStream* s, double& value);

  bool testParent_ = false;
  bool partsOnly_ = false;
  bool showRay_ = true;
  double maxRange_ = 1000.0;
  double threshold_ = 1000.0;
  rTVariable<bool> testParentVar_;
  rTVariable<bool> partsOnlyVar_;
  rTVariable<bool> showRayVar_;
  rTVariable<double> maxRangeVar_;
  rTVariable<double> thresholdVar_;
  rTSmartPtr<rFrameFeature> frameHolder_;
  FrameVariable frame_;
  rTSmartPtr<rTSimSignal<double>> range_;
  RangeSignalVariable rangeVar_;
  rString material_ = "red";
  rRayPicker picker_;
  rLineSet* line_ = nullptr;  // owned by the drawing's geometry
  double currentRange_ = 1000.0;
};
