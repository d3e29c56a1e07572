#pragma once
// rSimVolumeSensor: watches an axis-aligned box spanned by two frames of its
// component and reports the first component found in it. Three tests
// compare bounding boxes (intersect, centre inside, fully inside); the
// precise test takes a part fully inside the box and otherwise asks a
// collision test of the drawn box against the world. "AllHits" (token only)
// collects every node found and leaves the signals alone.
//
// What is tested: never the sensor's own component unless "TestParent"
// (and then never the sensor's node or its ancestors themselves), nothing
// under the parent of the sensor's component unless "TestSiblings", and
// only parts held by a behaviour with "TestOnlyContained".
//
// Token keys that differ from the property names: FrameLower, FrameUpper,
// ResourceSignal, ResourceBoolSignal, RangeFunctionality, TransformUpdate,
// Sampling, SampleFrequency (SampleTime, a period). TestMethod is written as
// a word and only when not 0.
#include "rt/rtqtable.h"
#include "scene/rbound.h"
#include "service/rmatreader.h"
#include "simulation/functionality/rboxsensor.h"

class rSimNode;

class rSimVolumeSensor : public rBoxSensor {
public:
  enum Method { Intersect = 0, CenterInside = 1, FullyInside = 2, Precise = 3 };

  rSimVolumeSensor();
  rSimVolumeSensor(const rSimVolumeSensor& o);
  ~rSimVolumeSensor() override;

  const char* GetTypeName() const override { return "rSimVolumeSensor"; }
  void Evaluate() override;
  void Update(double time) override;
  rFunctionality* Clone() override { return new rSimVolumeSensor(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;
  void Sample() override { ProcessVolume(); }

  void ProcessVolume();
  void UpdateVolumeVisualization();
  // True stops the traversal: a node found by the given test (AllHits off).
  bool TraverseNode(rSimNode* node, int method);
  // The box (centre c, half diagonal h) against the mesh's own box.
  static bool PolyMeshBBoxTest(const rVector& c, const rVector& h, rPolyMesh* mesh, int method);

  rMaterialVariable& VolumeMaterial() { return materialVar_; }
  const rTQTable<rSimNode*>& GetHits() const { return hits_; }
  const rBound& GetBoxBound() const { return boxBound_; }

private:
  // The method's steps and the properties; o: the sensor copied, or null.
  void AddVariables(const rSimVolumeSensor* o);
  bool Box(rVector& min, rVector& max);

  rMaterialVariable materialVar_;
  rBound boxBound_;
  rTQTable<rSimNode*> hits_;
};
