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
#include "simulation/functionality/rboxsensor.h"

class rSimCollisionSensor : public rBoxSensor {
public:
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
  void UpdateVolumeVisualization();

  const rString& GetMaterialName() const { return material_; }
  rPolyMesh* GetBox() const { return box_; }

private:
  // The method's steps and the properties; o: the sensor copied, or null.
  void AddVariables(const rSimCollisionSensor* o);

  rString material_;
};
