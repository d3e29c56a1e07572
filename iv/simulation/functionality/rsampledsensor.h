#pragma once
// rSampledSensor: what the ray, volume and collision sensors share. Each
// keeps one timer event of its own in the engine: Open arms it at time 0
// while the sensor is on and samples, every sample re-arms it after
// "SampleTime", and without sampling every switch-on gives one sample at the
// current time, after which the sensor is off again. The sample time is kept
// as set or read ("SampleFrequency"); when the sensor re-arms it goes
// through the engine's check of waits (rCheckWait): one that does not move
// the clock is raised to the least wait, one that is no time halts the run.
// A detection sets and
// triggers the component signal and then the bool signal; a miss sets them
// to none and false without triggering. With "AnswerMiss" (token AnswerMiss,
// written only when set) a single look (no sampling) that sees nothing
// triggers the component signal with none, so that whoever asked for the
// look (a grasp) hears that nothing is there. The drawing of a sensor is a
// display group of level 32000 that hangs first under the scene group of
// the node holding the sensor.
#include <memory>
#include <vector>

#include "rt/rtpointervariable.h"
#include "rt/rtvariable.h"
#include "scene/rcmdevent.h"
#include "scene/rdsgnode.h"
#include "simulation/functionality/rsimevent.h"
#include "simulation/functionality/rcontainerfunctionality.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rtsimsignal.h"

class rCollisionTraverser;
class rPolyMesh;
class rPolyPoint;

class rSampledSensor : public rFunctionality {
public:
  using ComponentSignalVariable = rTPointerVariable<rTSimSignal<rSimResource*>, rFunctionality>;
  using BoolSignalVariable = rTPointerVariable<rTSimSignal<bool>, rFunctionality>;
  using ContainerVariable = rTPointerVariable<rContainerFunctionality, rFunctionality>;

  // containerName and componentName are the property names of the
  // detection container and of the component signal.
  rSampledSensor(const char* containerName, const char* componentName);
  rSampledSensor(const rSampledSensor& o);
  ~rSampledSensor() override;

  void Resolve() override;
  void Associate() override;
  void UnAssociate() override;
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;
  void Turn(bool on) override;
  // A bool signal that notifies the sensor switches it on or off.
  void ProcessSignal(rSimSignal* signal) override;
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;

  // One measurement.
  virtual void Sample() = 0;

  rTVariable<bool>& UpdateScene() { return updateSceneVar_; }
  rTVariable<bool>& UseSampling() { return useSamplingVar_; }
  rTVariable<double>& SampleTime() { return sampleTimeVar_; }
  rTVariable<bool>& AnswerMiss() { return answerMissVar_; }
  ComponentSignalVariable& ComponentSignal() { return componentVar_; }
  BoolSignalVariable& BoolSignal() { return boolVar_; }
  ContainerVariable& DetectionContainer() { return containerVar_; }
  rSimEvent& GetSampleEvent() { return event_; }
  rDsgGroup& GetDrawing() { return drawing_; }

  // Whether node lies inside the drawing of a behaviour (a sensor's ray or
  // box): such geometry is no part of the cell and is never detected.
  static bool IsBehaviourDrawing(rDsgNode* node);

protected:
  // Sets and triggers the component signal and the bool signal for a hit;
  // sets none and false without triggering for null (a single look with
  // AnswerMiss triggers the component signal with none).
  void Report(rSimResource* hit);
  // Writes "AnswerMiss 1\n" when the setting is on.
  void WriteAnswerMiss(rStream* s) const;
  // The tree brought to the engine's time before a sample (last option of
  // the update as given).
  void UpdateTree(bool force);
  double Now() const;
  // Writes "<key> <reference>\n" when the variable is set.
  // Per axis, min takes the smaller and max the larger coordinate.
  static void GetBoundVectors(const rVector& lower, const rVector& upper, rVector& min, rVector& max);
  // The box drawing: a unit cube of eight corners and six quads, placed by
  // PlaceBox between min and max in the coordinates of the sensor's node.
  void BuildBoxVisualization();
  void PlaceBox(const rVector& min, const rVector& max);
  // The component whose geometry the box drawing collides with first, or
  // null. The sensor's own component counts only with testParent.
  rSimResource* CollideBox(bool testParent);
  static void WriteRef(rStream* s, const char* key, rPointerVariable& v);
  static bool ReadFlag(rStream* s, bool& value);
  // Reads "SampleFrequency" (the sample time): a value that is not a finite
  // number is reported and the old one kept.
  bool ReadSampleTime(rStream* s);

  rSimEvent event_;
  bool updateScene_ = true;
  bool useSampling_ = true;
  double sampleTime_ = 0.01;
  bool answerMiss_ = false;
  rTVariable<bool> updateSceneVar_;
  rTVariable<bool> useSamplingVar_;
  rTVariable<double> sampleTimeVar_;
  rTVariable<bool> answerMissVar_;  // each sensor lists it last among its properties
  rTSmartPtr<rContainerFunctionality> container_;
  ContainerVariable containerVar_;
  rTSmartPtr<rTSimSignal<rSimResource*>> component_;
  ComponentSignalVariable componentVar_;
  rTSmartPtr<rTSimSignal<bool>> bool_;
  BoolSignalVariable boolVar_;
  rDsgGroup drawing_;
  rPolyMesh* box_ = nullptr;  // owned by the drawing's geometry
  std::vector<rPolyPoint*> corners_;
  std::unique_ptr<rCollisionTraverser> traverser_;

private:
  void Init();
};
