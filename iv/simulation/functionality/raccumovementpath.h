#pragma once
// rAccuMovementPath: the plain accumulating conveyor. Parts enter at
// "Input", travel along the frame path at "Speed", queue behind each other
// and are handed to the behaviour behind "Output" when their centre reaches
// the path end. No sensors, no retained offset, no replanning, and always
// linear placement: each part's next event depends on the part ahead only.
#include "rt/rtvariable.h"
#include "simulation/functionality/rcontainerfunctionality.h"
#include "simulation/functionality/rmovementpath.h"
#include "simulation/functionality/rsimconnection.h"
#include "simulation/functionality/rsimpath.h"

class rAccuMovementPath : public rContainerFunctionality {
public:
  struct rMoveInfo : rProcessInfo {
    double startTime = 0.0;
    double startPos = 0.0;
    double endTime = 0.0;
    double endPos = 0.0;
    bool atEnd = false;
  };

  rAccuMovementPath();
  rAccuMovementPath(const rAccuMovementPath& o);
  ~rAccuMovementPath() override;

  const char* GetTypeName() const override { return "rAccuMovementPath"; }
  void UpdateFlags(FlagType) override {}
  std::uint16_t Connections() override { return 2; }
  rSimConnection* GetConnection(std::uint16_t port) override;
  bool SetConnection(std::uint16_t port, rFunctionality* peer, std::uint16_t peerPort) override;
  rSimConnection* Destination(rSimResource*) override { return &output_; }
  void Resolve() override;
  void Evaluate() override;
  void Open(rSimEngine* engine) override;
  void Turn(bool on) override;
  void Reschedule(rSimResource*) override {}
  void Add(rSimResource* part, std::uint16_t port) override;
  // Enters at the start like a part through the port, wherever it stood.
  void Add(rSimResource* part, const rMatrix* pose) override;
  void Remove(rSimResource* part) override;
  bool CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) override;
  using rContainerFunctionality::CheckCapacity;
  void ProcessSignal(rSimSignal* signal) override;
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  void Update(double time) override;
  rFunctionality* Clone() override { return new rAccuMovementPath(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  static double PathPosition(const rMoveInfo* r, double t);
  static rMoveInfo* Record(const rSimEvent* e) { return e->GetHolderRecord<rMoveInfo>(); }
  double GetSpeed() const;

  rTLimitVariable<double>& Speed() { return speed_; }
  rSimPath& Path() { return path_; }
  rSimConnection& Input() { return input_; }
  rSimConnection& Output() { return output_; }

private:
  double Now() const;

  rSimConnection input_;
  rSimConnection output_;
  rTLimitVariable<double> speed_;
  rSimPath path_;
  rTReferenceVariable<rFunctionality> connections_;
  rSimEngine* engine_ = nullptr;
};
