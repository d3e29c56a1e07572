#pragma once
// rConveyorPath: what every conveyor shares. Two ports (the first at the
// path start, the second at its end), "Speed" (used never below kMinSpeed), the
// frame path, the sensors (path processors) listed for its frames, and the
// per-part record that plans a part in straight segments along the path:
// the part's own event fires at the end of a segment and the conveyor plans
// the next one; between events Update places every part by interpolating
// along its segment. The parts are kept in the container's list ordered by
// position: the head is nearest the path end.
//
// rProcessInfo is the base of the per-part records conveyors keep in a
// part's event (its holder data).
#include <cstdint>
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

class rConveyorPath : public rContainerFunctionality {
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

  ~rConveyorPath() override;

  void UpdateFlags(FlagType) override {}
  std::uint16_t Connections() override { return 2; }
  rSimConnection* GetConnection(std::uint16_t port) override;
  void Resolve() override;
  void Open(rSimEngine* engine) override;
  void Remove(rSimResource* part) override;
  // A one-way conveyor: parts enter at the first port when the tail part
  // has cleared the capacity test point of that port.
  bool CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) override;
  using rContainerFunctionality::CheckCapacity;
  // A bool signal turns the conveyor on or off.
  void ProcessSignal(rSimSignal* signal) override;
  // Off: every part stops where it stands; on: it goes on with the time
  // left of its segment.
  void Turn(bool on) override;
  void Update(double time) override;

  static double Lerp(double a, double b, double c) { return b + (c - b) * a; }
  static double PathPosition(const rMoveInfo* record, double time);
  // A part without geometry has no extent: it counts as a point.
  static double HalfLength(rSimResource* part);
  static rMoveInfo* Record(const rSimEvent* event) { return event->GetHolderRecord<rMoveInfo>(); }
  double CalcRelPos(const rMatrix& m);
  rVector GetSpeedVector(rMoveInfo* record, double time);
  // The speed in use: never below kMinSpeed; a NaN or infinite value (set
  // through the variable or read from a file) stands the path still, with a
  // warning once per run. Reading keeps the speed as written.
  double GetSpeed() const;

  rTLimitVariable<double>& Speed() { return speed_; }
  rTEnumVariable<int>& Interpolation() { return interpolation_; }
  rTVariable<bool>& RetainOffset() { return retainOffset_; }
  SensorVariable& Sensors() { return sensorsVar_; }
  rSimPath& Path() { return path_; }

protected:
  rConveyorPath(const char* firstName, std::uint8_t firstType, const char* secondName, std::uint8_t secondType);
  // Copies the ports (as persistent references), the speed, the path, the
  // retained offset and the interpolation; the sensors are copied by
  // CopySensors once the variables are entered.
  rConveyorPath(const rConveyorPath& o);

  // Flags and steps of the shared variables; the classes enter them in
  // their own order.
  void PrepareVariables();
  void CopySensors(const rConveyorPath& o);
  double Now() const;
  rPathProcessor* SensorAt(int frame) const;
  // The sensor of every path frame, for the planning.
  void BuildSensorTable();
  // The key a part stands at (forward: the last frame before s; backward:
  // the first frame after it).
  int FindSensorPosition(double s, bool forward);
  // How far a part may go towards s before it meets a sensor frame it has
  // not passed yet; `end` is where a forward part stops past the last frame.
  double FindNextPosition(rMoveInfo* r, double s, bool forward, double end, bool* hit);
  rMoveInfo* NewRecord(rSimResource* part);
  // A part placed at a pose: its distance along the path, its offset from
  // the path frame (when kept) and the frame it stands at.
  void PlaceRecord(rMoveInfo* r, const rMatrix& pose, bool forward);
  // Inserts the part's event behind the first part further on (by position
  // at `time`) and lists it.
  void InsertByPosition(rSimEvent* e, double position, double time);
  // Halting and resuming the parts when the conveyor is turned: a halted
  // part keeps where it stands and the time left of its segment.
  void HaltParts(double now);
  // A part's event at the end of a segment that reached a sensor frame:
  // fires the sensor and answers true (the next segment is planned at once,
  // unless the sensor took the part or the conveyor is off).
  bool TriggerPending(rSimEvent* event, rMoveInfo* r, rSimEvent::Type* type);
  // How every conveyor starts on a part's event: the part's record, its
  // new segment starting at the event's time where the last one ended. Null
  // when the event is answered already: it has no record (an internal fault;
  // *type Idle) or a pending sensor trigger took it (TriggerPending).
  rMoveInfo* StartSegment(rSimEvent* event, rSimEvent::Type* type);
  void ResumeParts(double now);
  // Places every part where its segment has it at `time` (where it stands
  // when not scheduled), taking its kept offset when `withOffset`.
  void PlaceParts(double time, bool withOffset);
  // Whether a part entering at the path start (or, `atEnd`, at `end`
  // moving backward) has room past the nearest part under the capacity test
  // point `testBits`; on a refusal `wait` is the time until it has when that
  // part moves on, else -1.
  bool EntryRoom(rSimResource* part, bool atEnd, unsigned testBits, double end, double* wait);

  bool ReadSpeed(rStream* s);
  // "Connection" "Input"|"Output" and its block; the first port's test
  // bits are checked when `checkInput`.
  bool ReadPorts(rStream* s, bool checkInput);
  bool ReadSensors(rStream* s);
  bool ReadRetainOffset(rStream* s);
  bool ReadInterpolation(rStream* s);
  void WritePorts(rStream* s);
  void WriteSensors(rStream* s);
  // "RetainOffset" and, when not linear, "Interpolation".
  void WritePlacement(rStream* s);

  rSimConnection first_;
  rSimConnection second_;
  rTLimitVariable<double> speed_;
  rSimPath path_;
  SensorList sensors_;
  SensorVariable sensorsVar_;
  std::vector<rTSmartPtr<rPathProcessor>> sensorTable_;
  rTVariable<bool> retainOffset_;
  rTEnumVariable<int> interpolation_;
  rTReferenceVariable<rFunctionality> connections_;
  rSimEngine* engine_ = nullptr;
  // A leaving part takes the path's velocity when the flag asks for it
  // (not on the accumulating path).
  bool recordsVelocity_ = true;
};

// Reads a port block of a conveyor's input and keeps its capacity-test bits
// to one of leading edge, origin or trailing edge (a message names others).
bool rReadConveyorInput(rStream* s, rSimConnection& input);
