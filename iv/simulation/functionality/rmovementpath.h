#pragma once
// rMovementPath: the conveyor. Parts enter at "Input" (or are placed on it
// at a pose), travel along the component's frame path at "Speed", queue
// behind each other without overlapping and are offered to the behaviour
// behind "Output" when their centre reaches the path end. Sensors (path
// processors) fire when a part reaches their frame.
//
// Each part's motion is planned as straight segments in time: the part's own
// event fires at the end of a segment and the path plans the next one,
// looking only at the part ahead. Between events Update places every part
// by interpolating along its segment. The parts are kept in the container's
// list ordered by position: the head is nearest the path end.
//
// rProcessInfo is the base of the per-part records conveyors keep in a
// part's event (its holder data).
#include <vector>

#include "foundation/rmatrix.h"
#include "rt/rtpointervariable.h"
#include "rt/rtvariable.h"
#include "simulation/functionality/rcontainerfunctionality.h"
#include "simulation/functionality/rpathprocessor.h"
#include "simulation/functionality/rsimconnection.h"
#include "simulation/functionality/rsimpath.h"

class rProcessInfo {
public:
  virtual ~rProcessInfo() = default;
};

class rMovementPath : public rContainerFunctionality {
public:
  struct rMoveInfo : rProcessInfo {
    double startTime = 0.0;
    double startPos = 0.0;
    double endTime = 0.0;
    double endPos = 0.0;
    int frameIndex = -1;                // last frame whose sensor was handled
    rPathProcessor* pending = nullptr;  // triggered when the segment ends
    bool atEnd = false;
    rMatrix offset;                     // relative to the path frame
  };
  using SensorList = rTSmartList<rPathProcessor, rPathProcessor, rPathProcessor>;
  using SensorVariable = rTPointerListVariable<rPathProcessor, SensorList, rFunctionality>;

  static constexpr double kMinSpeed = 1e-07;

  rMovementPath();
  rMovementPath(const rMovementPath& o);
  ~rMovementPath() override;

  const char* GetTypeName() const override { return "rMovementPath"; }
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
  rSimConnection* Destination(rSimResource*) override { return &output_; }
  bool CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) override;
  using rContainerFunctionality::CheckCapacity;
  void ProcessSignal(rSimSignal* signal) override;
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  void Update(double time) override;
  rFunctionality* Clone() override { return new rMovementPath(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  static double Lerp(double a, double b, double c) { return b + (c - b) * a; }
  double CalcRelPos(const rMatrix& m);
  void AddToLogicalPosition(rSimResource* part, double position, double time);
  rVector GetSpeedVector(rMoveInfo* record, double time);
  static double PathPosition(const rMoveInfo* record, double time);
  int FindSensorPosition(double position);
  double FindNextPosition(rMoveInfo* record, double position, bool* hit = nullptr);

  // The speed in use: never below kMinSpeed.
  double GetSpeed() const;
  static double HalfLength(rSimResource* part);
  static rMoveInfo* Record(const rSimEvent* event) { return event->GetHolderRecord<rMoveInfo>(); }

  rTLimitVariable<double>& Speed() { return speed_; }
  rTEnumVariable<int>& Interpolation() { return interpolation_; }
  rTVariable<bool>& RetainOffset() { return retainOffset_; }
  SensorVariable& Sensors() { return sensorsVar_; }
  rSimPath& Path() { return path_; }
  rSimConnection& Input() { return input_; }
  rSimConnection& Output() { return output_; }

private:
  void AddPathVariables();
  rMoveInfo* NewRecord(rSimResource* part);
  double Now() const;
  rPathProcessor* SensorAt(int frame) const;

  rSimConnection input_;
  rSimConnection output_;
  rTLimitVariable<double> speed_;
  rSimPath path_;
  SensorList sensors_;
  SensorVariable sensorsVar_;
  std::vector<rTSmartPtr<rPathProcessor>> sensorTable_;
  rTVariable<bool> retainOffset_;
  rTEnumVariable<int> interpolation_;
  rTReferenceVariable<rFunctionality> connections_;
  rSimEngine* engine_ = nullptr;
  rSimEvent* adding_ = nullptr;  // the part being placed, while it is
};

// Reads a port block of a conveyor's input and keeps its capacity-test bits
// to one of leading edge, origin or trailing edge (a message names others).
bool rReadConveyorInput(rStream* s, rSimConnection& input);
