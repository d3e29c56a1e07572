#pragma once
// rBucketMoverPath: a two-way conveyor of equally spaced buckets. A drive
// either runs continuously or advances one bucket pitch for every signal it
// receives ("PulseDriven"); parts move only while the conveyor is on, so in
// pulse mode each pulse carries them one pitch. Parts are handed over at
// the out frame (the path end without one). The buckets are drawn as copies
// of a front and a back plate feature, placed along the path by the drive.
// Ports and directions are those of the bidirectional path.
//
// "BucketCount" is kept as read or set (below one too: no plates are drawn
// then). Every bucket shares one copy of each plate's geometry; the buckets
// drawn stop at the one memory budget of what a load or run builds
// (rBuildBudget), and the rest are not drawn, with a warning (once per run).
#include <initializer_list>
#include <vector>

#include "foundation/rmatrix.h"
#include "rt/rtpointervariable.h"
#include "rt/rtqtable.h"
#include "rt/rtvariable.h"
#include "simulation/functionality/rbidirectionalpath.h"
#include "simulation/functionality/rconveyorpath.h"

class rDsgElement;
class rGeoSet;

class rBucketMoverPath : public rConveyorPath {
public:
  using Direction = rBiDirectionalPath::Direction;
  using FeatureVariable = rTPointerVariable<rFeatureNode, rFeatureNode>;
  using FrameVariable = rTPointerVariable<rFrameFeature, rFeatureNode>;
  using SignalVariable = rTPointerVariable<rTSimSignal<bool>, rFunctionality>;

  rBucketMoverPath();
  rBucketMoverPath(const rBucketMoverPath& o);

  ~rBucketMoverPath() override;

  const char* GetTypeName() const override { return "rBucketMoverPath"; }
  void Resolve() override;
  void Evaluate() override;
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;
  void Turn(bool on) override;
  void Reschedule(rSimResource*) override {}
  void Add(rSimResource* part, std::uint16_t port) override;
  void Add(rSimResource* part, const rMatrix* pose) override;
  void Remove(rSimResource* part) override;
  rSimConnection* Destination(rSimResource*) override { return IsForward() ? &second_ : &first_; }
  bool CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) override;
  using rContainerFunctionality::CheckCapacity;
  // Any signal drives one pitch.
  void ProcessSignal(rSimSignal* signal) override;
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  void Update(double time) override;
  rFunctionality* Clone() override { return new rBucketMoverPath(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  void SetDirection(Direction d);
  void DrivePulses(int n);
  void DriveDistance(double) {}
  // Draws count buckets of the plate into table, as many as the memory
  // budget holds.
  void ManageBuckets(rFeatureNode* node, int count, rTQTable<rDsgElement*>& table);
  int FindSensorPosition(double position) { return rConveyorPath::FindSensorPosition(position, IsForward()); }
  double FindNextPosition(rMoveInfo* record, double position, bool* hit = nullptr) {
    return rConveyorPath::FindNextPosition(record, position, IsForward(), outPosition_, hit);
  }
  // The drive's distance at time t.
  double DriveDistanceAt(double t) const;
  bool IsForward() const { return (const_cast<rBucketMoverPath*>(this)->direction_.GetValue() & 1) != 0; }
  double GetPitch() const { return pitch_; }
  double GetOutPosition() const { return outPosition_; }
  rSimEvent* GetDrive() { return &drive_; }
  int GetBucketElementCount() const { return front_.Count() + back_.Count(); }
  rDsgElement* GetFrontBucket(int i) const { return i < front_.Count() ? front_[i] : nullptr; }
  rDsgElement* GetBackBucket(int i) const { return i < back_.Count() ? back_[i] : nullptr; }

  rTEnumVariable<int>& DirectionVariable() { return direction_; }
  rTLimitVariable<double>& BucketSize() { return bucketSize_; }
  rTLimitVariable<int>& Buckets() { return buckets_; }
  rTVariable<bool>& PulseDriven() { return pulseDriven_; }
  FrameVariable& OutFrame() { return outFrame_; }
  SignalVariable& StatusSignal() { return status_; }
  FeatureVariable& FrontBucket() { return frontBucket_; }
  FeatureVariable& BackBucket() { return backBucket_; }

private:
  void AddBucketVariables(bool copy);
  double PlanForward(rSimEvent* event, rMoveInfo* r, rSimEvent::Type* type);
  double PlanBackward(rSimEvent* event, rMoveInfo* r, rSimEvent::Type* type);
  void ClearBuckets(rTQTable<rDsgElement*>& table);
  // The buckets' plates, count of each, within the memory budget.
  void DrawBuckets(int count);
  struct Plate {
    const std::vector<rGeoSet*>* sets;
    rTQTable<rDsgElement*>* table;
  };
  // count buckets of the plates (each plate's sets copied once and shared by
  // its buckets, into its table), as many as the memory budget holds.
  void DrawPlates(int count, std::initializer_list<Plate> plates);
  // Into the table, and into the visualisation after the last bucket.
  void AppendBucket(rDsgElement* element, rTQTable<rDsgElement*>& table);

  rTEnumVariable<int> direction_;
  rTLimitVariable<double> bucketSize_;
  rTLimitVariable<int> buckets_;
  rTVariable<bool> pulseDriven_;
  rTSmartPtr<rFeatureNode> frontHolder_, backHolder_;
  FeatureVariable frontBucket_, backBucket_;
  rTSmartPtr<rFrameFeature> outHolder_;
  FrameVariable outFrame_;
  rTSmartPtr<rTSimSignal<bool>> statusHolder_;
  SignalVariable status_;

  rSimEvent drive_;
  double driveStartTime_ = 0.0, driveStartDist_ = 0.0, driveEndTime_ = 0.0, driveEndDist_ = 0.0, driveDist_ = 0.0;
  double pitch_ = 0.0;
  double outPosition_ = 0.0;
  rTQTable<rDsgElement*> front_;  // owned
  rTQTable<rDsgElement*> back_;   // owned
  rTSmartPtr<rDsgElement> lastBucket_;
};
