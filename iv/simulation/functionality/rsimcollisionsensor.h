#pragma once
// rSimCollisionSensor: reports the first component whose geometry collides
// with a box spanned by two frames of its component: the drawn box is the
// body of a collision test against the whole world. While "ShowVolume" is
// off the box is not placed again, so the test keeps the last shown box.
// "TestParent" lets the sensor's own component collide with its box; it is
// written and read with the other settings. TestMethod, TestSiblings and
// TestOnlyContained are kept but change nothing here.
//
// Token keys that differ from the property names: FrameLower, FrameUpper,
// ResourceSignal, ResourceBoolSignal, RangeFunctionality (RangeContainer),
// TransformUpdate, Sampling, SampleFrequency (SampleTime, a period);
// VolumeMaterial has no property.
#include "service/rfeatures.h"
#include "simulation/functionality/rsampledsensor.h"

class rFrame;

class rSimCollisionSensor : public rSampledSensor {
public:
  using FrameVariable = rTPointerVariable<rFrameFeature, rFeatureNode>;

  rSimCollisionSensor();
  rSimCollisionSensor(const rSimCollisionSensor& o);
  ~rSimCollisionSensor() override;

  const char* GetTypeName() const override { return "rSimCollisionSensor"; }
  void Resolve() override;
  void Evaluate() override;
  void Update(double time) override;
  rFunctionality* Clone() override { return new rSimCollisionSensor(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;
  void Sample() override { ProcessVolume(); }

  void ProcessVolume();
  rFrame* GetFrame1();
  rFrame* GetFrame2();
  void UpdateVolumeVisualization();

  rTVariable<bool>& ShowVolume() { return showVar_; }
  rTVariable<bool>& TestParent() { return testParentVar_; }
  rTVariable<bool>& TestSiblings() { return testSiblingsVar_; }
  rTVariable<bool>& TestOnlyContained() { return onlyContainedVar_; }
  rTEnumVariable<int>& TestMethod() { return methodVar_; }
  FrameVariable& LowerFrame() { return lower_; }
  FrameVariable& UpperFrame() { return upper_; }
  const rString& GetMaterialName() const { return material_; }
  bool GetAllHits() const { return allHits_; }
  void SetAllHits(bool on) { allHits_ = on; }
  rPolyMesh* GetBox() const { return box_; }

private:
  void AddVariables(bool clone);

  bool show_ = true;
  bool testParent_ = false;
  bool testSiblings_ = false;
  bool onlyContained_ = false;
  rTVariable<bool> showVar_;
  rTVariable<bool> testParentVar_;
  rTVariable<bool> testSiblingsVar_;
  rTVariable<bool> onlyContainedVar_;
  rTEnumVariable<int> methodVar_;
  rString material_;
  rTSmartPtr<rFrameFeature> lowerHolder_;
  rTSmartPtr<rFrameFeature> upperHolder_;
  FrameVariable lower_;
  FrameVariable upper_;
  bool allHits_ = false;
};
