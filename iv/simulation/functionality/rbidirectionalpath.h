#pragma once
// rBiDirectionalPath: a conveyor that carries parts either way along its
// frame path. "InOut1" (Id 0) sits at the path start, "InOut2" (Id 1) at
// its end; both take parts in and give them out. "Direction" chooses the
// way (bit 1 forward, towards InOut2; bit 2 backward); with bit 4 the path
// turns by itself to run away from the side a part is offered at, and every
// part on it is replanned at once, even when the offer is then refused.
// Motion, queueing and sensors follow the movement path in either direction.
#include "simulation/functionality/rconveyorpath.h"

class rBiDirectionalPath : public rConveyorPath {
public:
  enum Direction { Forward = 1, Backward = 2, Auto = 4, ForwardAuto = 5, BackwardAuto = 6 };

  rBiDirectionalPath();
  rBiDirectionalPath(const rBiDirectionalPath& o);

  const char* GetTypeName() const override { return "rBiDirectionalPath"; }
  void Evaluate() override;
  void Turn(bool on) override;
  void Reschedule(rSimResource* part) override;
  void Add(rSimResource* part, std::uint16_t port) override;
  void Add(rSimResource* part, const rMatrix* pose) override;
  rSimConnection* Destination(rSimResource*) override { return IsForward() ? &second_ : &first_; }
  bool CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) override;
  using rContainerFunctionality::CheckCapacity;
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  rFunctionality* Clone() override { return new rBiDirectionalPath(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  // The new direction with the current automatic bit, then every part is
  // replanned.
  void SetDirection(Direction d);
  bool IsForward() const { return (const_cast<rBiDirectionalPath*>(this)->direction_.GetValue() & Forward) != 0; }
  void AddToLogicalPosition(rSimResource* part, double position, double time);
  int FindSensorPosition(double position) { return rConveyorPath::FindSensorPosition(position, IsForward()); }
  double FindNextPosition(rMoveInfo* record, double position, bool* hit = nullptr) {
    return rConveyorPath::FindNextPosition(record, position, IsForward(), path_.GetLength(), hit);
  }

  rTEnumVariable<int>& DirectionVariable() { return direction_; }

private:
  void AddPathVariables();
  double PlanForward(rSimEvent* event, rMoveInfo* r, rSimEvent::Type* type);
  double PlanBackward(rSimEvent* event, rMoveInfo* r, rSimEvent::Type* type);

  rTEnumVariable<int> direction_;
  rSimEvent* adding_ = nullptr;
};
