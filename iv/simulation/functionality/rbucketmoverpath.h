#pragma once
// rBucketMoverPath: a two-way conveyor of equally spaced buckets. A drive
// either runs continuously or advances one bucket pitch for every signal it
// receives ("PulseDriven"); parts move only while the conveyor is on, so in
// pulse mode each pulse carries them one pitch. Parts are handed over at
// the out frame (the path end without one). The buckets are drawn as copies
// of a front and a back plate feature, placed along the path by the drive.
// Ports and directions are those of the bidirectional path.
#include <vector>

#include "foundation/rmatrix.h"
#include "rt/rtpointervariable.h"
#include "rt/rtqtable.h"
#include "rt/rtvariable.h"
#include "simulation/functionality/rbidirectionalpath.h"
#include "simulation/functionality/rcontainerfunctionality.h"
#include "simulation/functionality/rmovementpath.h"

class rDsgElement;

class rBucketMoverPath : public rContainerFunctionality {
public:
  using Direction = rBiDirectionalPath::Direction;
  using rMoveInfo = rMovementPath::rMoveInfo;
  using FeatureVariable = rTPointerVariable<rFeatureNode, rFeatureNode>;
  using FrameVariable = rTPointerVariable<rFrameFeature, rFeatureNode>;
  using SignalVariable = rTPointerVariable<rTSimSignal<bool>, rFunctionality>;

  rBucketMoverPath();
  rBucketMoverPath(const rBucketMoverPath& o);
  ~rBucketMoverPath() override;

  const char* GetTypeName() const override { return "rBucketMoverPath"; }
  void UpdateFlags(FlagType) override {}
  std::uint16_t Connections() override { return 2; }
  rSimConnection* GetConnection(std::uint16_t port) override;
  bool SetConnection(std::uint16_t port, rFunctionality* peer, std::uint16_t peerPort) override;
  void Resolve() override;
  void Evaluate() override;
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;
  void Turn(bool on) override;
  void Reschedule(rSimResource*) override {}
  void Add(rSimResource* part, std::uint16_t port) override;
  void Add(rSimResource* part, const rMatrix* pose) override;
  void Remove(rSimResource* part) override;
  rSimConnection* Destination(rSimResource*) override { return IsForward() ? &inOut2_ : &inOut1_; }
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
  void ManageBuckets(rFeatureNode* node, int count, rTQTable<rDsgElement*>& table);
  double CalcRelPos(const rMatrix& m);
  rVector GetSpeedVector(rMoveInfo* record, double time);
  int FindSensorPosition(double position);
  double FindNextPosition(rMoveInfo* record, double position, bool* hit = nullptr);
  // The drive's distance at time t.
  double DriveDistanceAt(double t) const;
  bool IsForward() const { return (const_cast<rBucketMoverPath*>(this)->direction_.GetValue() & 1) != 0; }
  // Never below the smallest speed: a speed of 0 read from a file would
  // divide by zero.
  double GetSpeed() const;
  double GetPitch() const { return pitch_; }
  double GetOutPosition() const { return outPosition_; }
  rSimEvent* GetDrive() { return &drive_; }
  int GetBucketElementCount() const { return front_.Count() + back_.Count(); }
  rDsgElement* GetFrontBucket(int i) const { return i < front_.Count() ? front_[i] : nullptr; }
  rDsgElement* GetBackBucket(int i) const { return i < back_.Count() ? back_[i] : nullptr; }

  rTLimitVariable<double>& Speed() { return speed_; }
  rTEnumVariable<int>& DirectionVariable() { return direction_; }
  rTLimitVariable<double>& BucketSize() { return bucketSize_; }
  rTLimitVariable<int>& Buckets() { return buckets_; }
  rTVariable<bool>& PulseDriven() { return pulseDriven_; }
  FrameVariable& OutFrame() { return outFrame_; }
  SignalVariable& StatusSignal() { return status_; }
  FeatureVariable& FrontBucket() { return frontBucket_; }
  FeatureVariable& BackBucket() { return backBucket_; }
  rMovementPath::SensorVariable& Sensors() { return sensorsVar_; }
  rSimPath& Path() { return path_; }

private:
  void AddBucketVariables(bool copy);
  double Now() const;
  rPathProcessor* SensorAt(int frame) const;
  double PlanForward(rSimEvent* event, rMoveInfo* r, rSimEvent::Type* type);
  double PlanBackward(rSimEvent* event, rMoveInfo* r, rSimEvent::Type* type);
  void ClearBuckets(rTQTable<rDsgElement*>& table);

  rSimConnection inOut1_;
  rSimConnection inOut2_;
  rTLimitVariable<double> speed_;
  rTEnumVariable<int> direction_;
  rTLimitVariable<double> bucketSize_;
  rTLimitVariable<int> buckets_;
  rTVariable<bool> pulseDriven_;
  rTEnumVariable<int> interpolation_;
  rTVariable<bool> retainOffset_;
  rMovementPath::SensorList sensors_;
  rMovementPath::SensorVariable sensorsVar_;
  std::vector<rTSmartPtr<rPathProcessor>> sensorTable_;
  rSimPath path_;
  rTSmartPtr<rFeatureNode> frontHolder_, backHolder_;
  FeatureVariable frontBucket_, backBucket_;
  rTSmartPtr<rFrameFeature> outHolder_;
  FrameVariable outFrame_;
  rTSmartPtr<rTSimSignal<bool>> statusHolder_;
  SignalVariable status_;
  rTReferenceVariable<rFunctionality> connections_;

  rSimEvent drive_;
  double driveStartTime_ = 0.0, driveStartDist_ = 0.0, driveEndTime_ = 0.0, driveEndDist_ = 0.0, driveDist_ = 0.0;
  double pitch_ = 0.0;
  double outPosition_ = 0.0;
  rTQTable<rDsgElement*> front_;  // owned
  rTQTable<rDsgElement*> back_;   // owned
  rSimEngine* engine_ = nullptr;
};
