#pragma once
// rAccuMovementPath: the plain accumulating conveyor. Parts enter at
// "Input", travel along the frame path at "Speed", queue behind each other
// and are handed to the behaviour behind "Output" when their centre reaches
// the path end. No sensors, no retained offset, no replanning, and always
// linear placement: each part's next event depends on the part ahead only.
#include "simulation/functionality/rconveyorpath.h"

class rAccuMovementPath : public rConveyorPath {
public:
  rAccuMovementPath();
  rAccuMovementPath(const rAccuMovementPath& o);

  const char* GetTypeName() const override { return "rAccuMovementPath"; }
  rSimConnection* Destination(rSimResource*) override { return &second_; }
  void Evaluate() override;
  void Reschedule(rSimResource*) override {}
  void Add(rSimResource* part, std::uint16_t port) override;
  // Enters at the start like a part through the port, wherever it stood.
  void Add(rSimResource* part, const rMatrix* pose) override;
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  rFunctionality* Clone() override { return new rAccuMovementPath(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  rSimConnection& Input() { return first_; }
  rSimConnection& Output() { return second_; }
};
