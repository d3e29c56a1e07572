#pragma once
// rBiDirectionalPath: a conveyor that carries parts either way along its
// frame path. "InOut1" (Id 0) sits at the path start, "InOut2" (Id 1) at
// its end; both take parts in and give them out. "Direction" chooses the
// way (bit 1 forward, towards InOut2; bit 2 backward); with bit 4 the path
// turns by itself to run away from the side a part is offered at, and every
// part on it is replanned at once, even when the offer is then refused.
// Motion, queueing and sensors follow the movement path in either direction.
#include <vector>

#include "foundation/rmatrix.h"
#include "rt/rtvariable.h"
#include "simulation/functionality/rcontainerfunctionality.h"
#include "simulation/functionality/rmovementpath.h"

class rBiDirectionalPath : public rContainerFunctionality {
public:
  enum Direction { Forward = 1, Backward = 2, Auto = 4, ForwardAuto = 5, BackwardAuto = 6 };
  using rMoveInfo = rMovementPath::rMoveInfo;

  rBiDirectionalPath();
  rBiDirectionalPath(const rBiDirectionalPath& o);
  ~rBiDirectionalPath() override;

  const char* GetTypeName() const override { return "rBiDirectionalPath"; }
  void UpdateFlags(FlagType) override {}
  std::uint16_t Connections() override { return 2; }
  rSimConnection* GetConnection(std::uint16_t port) override;
  bool SetConnection(std::uint16_t port, rFunctionality* peer, std::uint16_t peerPort) override;
  void Resolve() override;
  void Evaluate() override;
  void Open(rSimEngine* engine) override;
  void Turn(bool on) override;
  void Reschedule(rSimResource* part) override;
  void Add(rSimResource* part, std::uint16_t port) override;
  void Add(rSimResource* part, const rMatrix* pose) override;
  void Remove(rSimResource* part) override;
  rSimConnection* Destination(rSimResource*) override { return IsForward() ? &inOut2_ : &inOut1_; }
  bool CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) override;
  using rContainerFunctionality::CheckCapacity;
  void ProcessSignal(rSimSignal* signal) override;
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  void Update(double time) override;
  rFunctionality* Clone() override { return new rBiDirectionalPath(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  // The new direction with the current automatic bit, then every part is
  // replanned.
  void SetDirection(Direction d);
  bool IsForward() const { return (const_cast<rBiDirectionalPath*>(this)->direction_.GetValue() & Forward) != 0; }
  double CalcRelPos(const rMatrix& m);
  void AddToLogicalPosition(rSimResource* part, double position, double time);
  rVector GetSpeedVector(rMoveInfo* record, double time);
  int FindSensorPosition(double position);
  double FindNextPosition(rMoveInfo* record, double position, bool* hit = nullptr);
  double GetSpeed() const;

  rTLimitVariable<double>& Speed() { return speed_; }
  rTEnumVariable<int>& DirectionVariable() { return direction_; }
  rTEnumVariable<int>& Interpolation() { return interpolation_; }
  rTVariable<bool>& RetainOffset() { return retainOffset_; }
  rMovementPath::SensorVariable& Sensors() { return sensorsVar_; }
  rSimPath& Path() { return path_; }

private:
  void AddPathVariables();
  rMoveInfo* NewRecord(rSimResource* part);
  double Now() const;
  rPathProcessor* SensorAt(int frame) const;
  double PlanForward(rSimEvent* event, rMoveInfo* r, rSimEvent::Type* type);
  double PlanBackward(rSimEvent* event, rMoveInfo* r, rSimEvent::Type* type);

  rSimConnection inOut1_;
  rSimConnection inOut2_;
  rTLimitVariable<double> speed_;
  rTEnumVariable<int> direction_;
  rTEnumVariable<int> interpolation_;
  rTVariable<bool> retainOffset_;
  rMovementPath::SensorList sensors_;
  rMovementPath::SensorVariable sensorsVar_;
  std::vector<rTSmartPtr<rPathProcessor>> sensorTable_;
  rSimPath path_;
  rTReferenceVariable<rFunctionality> connections_;
  rSimEngine* engine_ = nullptr;
  rSimEvent* adding_ = nullptr;
};
