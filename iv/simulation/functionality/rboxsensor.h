#pragma once
// rBoxSensor: what the volume and collision sensors share, a box spanned by
// two frames of the sensor's component with the switches of what it tests.
// The sensors add their own test methods and, the volume sensor, a material
// property; each lists its properties through AddBoxVariables.
#include "service/rfeatures.h"
#include "simulation/functionality/rsampledsensor.h"

class rFrame;

class rBoxSensor : public rSampledSensor {
public:
  using FrameVariable = rTPointerVariable<rFrameFeature, rFeatureNode>;

  // Validates the two frames against the component's features.
  void Resolve() override;

  rFrame* GetFrame1();
  rFrame* GetFrame2();

  rTVariable<bool>& ShowVolume() { return showVar_; }
  rTVariable<bool>& TestParent() { return testParentVar_; }
  rTVariable<bool>& TestSiblings() { return testSiblingsVar_; }
  rTVariable<bool>& TestOnlyContained() { return onlyContainedVar_; }
  rTEnumVariable<int>& TestMethod() { return methodVar_; }
  FrameVariable& LowerFrame() { return lower_; }
  FrameVariable& UpperFrame() { return upper_; }
  bool GetAllHits() const { return allHits_; }
  void SetAllHits(bool on) { allHits_ = on; }

protected:
  rBoxSensor(const char* containerName, const char* componentName);
  // Takes the switches and AllHits; the method and the frames are taken by
  // AddBoxVariables, once the sensor has given the method its steps.
  rBoxSensor(const rBoxSensor& o);
  ~rBoxSensor() override;

  // Called from the sensor's constructors after the method's steps are
  // added: sets the method to its first value (that of o for a copy), the
  // flags and resolvers of the shared properties, takes o's frames, and adds
  // the properties in the order the property list shows them. material (may
  // be null) stands after "ShowVolume"; a copy lists the method after the
  // sample time.
  void AddBoxVariables(rVariable* material, const rBoxSensor* o);

  bool show_ = true;
  bool testParent_ = false;
  bool testSiblings_ = false;
  bool onlyContained_ = false;
  rTVariable<bool> showVar_{"ShowVolume", &show_};
  rTVariable<bool> testParentVar_{"TestParent", &testParent_};
  rTVariable<bool> testSiblingsVar_{"TestSiblings", &testSiblings_};
  rTVariable<bool> onlyContainedVar_{"TestOnlyContained", &onlyContained_};
  rTEnumVariable<int> methodVar_{"TestMethod"};
  rTSmartPtr<rFrameFeature> lowerHolder_;
  rTSmartPtr<rFrameFeature> upperHolder_;
  FrameVariable lower_{"LowerFrame", &lowerHolder_, nullptr};
  FrameVariable upper_{"UpperFrame", &upperHolder_, nullptr};
  bool allHits_ = false;
};
