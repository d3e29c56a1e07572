#pragma once
// rMovementPath: the conveyor. Parts enter at "Input" (or are placed on it
// at a pose), travel along the component's frame path at "Speed", queue
// behind each other without overlapping and are offered to the behaviour
// behind "Output" when their centre reaches the path end. Sensors (path
// processors) fire when a part reaches their frame.
//
// Each part's next segment is planned looking only at the part ahead.
#include "simulation/functionality/rconveyorpath.h"

class rMovementPath : public rConveyorPath {
public:
  rMovementPath();
  rMovementPath(const rMovementPath& o);

  const char* GetTypeName() const override { return "rMovementPath"; }
  void Evaluate() override;
  void Reschedule(rSimResource* part) override;
  void Add(rSimResource* part, std::uint16_t port) override;
  void Add(rSimResource* part, const rMatrix* pose) override;
  rSimConnection* Destination(rSimResource*) override { return &second_; }
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  rFunctionality* Clone() override { return new rMovementPath(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  void AddToLogicalPosition(rSimResource* part, double position, double time);
  int FindSensorPosition(double position) { return rConveyorPath::FindSensorPosition(position, true); }
  double FindNextPosition(rMoveInfo* record, double position, bool* hit = nullptr) {
    return rConveyorPath::FindNextPosition(record, position, true, path_.GetLength(), hit);
  }

  rSimConnection& Input() { return first_; }
  rSimConnection& Output() { return second_; }

private:
  void AddPathVariables();

  rSimEvent* adding_ = nullptr;  // the part being placed, while it is
};
