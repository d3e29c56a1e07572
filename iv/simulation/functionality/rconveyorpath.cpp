/*
 * Moves parts along a path of frames in timed segments. Each held part has an rMoveInfo record
 * hung on its event, with a start and an end in position and time, and PathPosition interpolates
 * between them for drawing, entry tests and halts. StartSegment begins a segment where the last
 * one ended, after TriggerPending has let a sensor waiting there act, and FindNextPosition tells
 * where the segment has to stop. Turn freezes the records and later restarts them with the time
 * they had left. The list is kept in path order with the furthest part at the head, which
 * EntryRoom and InsertByPosition rely on.
 */
#include "simulation/functionality/rconveyorpath.h"

#include <algorithm>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "local/rxlt.h"
#include "scene/rframe.h"
#include "scene/rmessage.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/engine/rsimwait.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimresource.h"

namespace {
constexpr unsigned kTestBits = rSimConnection::LeadingEdge | rSimConnection::Origin | rSimConnection::TrailingEdge;
constexpr double kMaxSpeed = 3.4028234663852886e+38;

// Towards the head is further along the path, towards the tail is nearer its start.
rSimEvent* EventAhead(rSimEvent* e) { return rTDLinkList<rSimEvent>::Prev(e); }
rSimEvent* EventBehind(rSimEvent* e) { return rTDLinkList<rSimEvent>::Next(e); }
}  // namespace

bool rReadConveyorInput(rStream* s, rSimConnection& input) {
  if (!input.Read(s)) return false;
  // No bit at all passes too, and EntryRoom then tests the leading edge. Two or three bits
  // together equal none of the single values and count as mixed.
  const unsigned bits = input.GetType() & kTestBits;
  if (bits != 0 && bits != rSimConnection::LeadingEdge && bits != rSimConnection::Origin &&
      bits != rSimConnection::TrailingEdge) {
    // Only one test point can hold; a mixed value falls back to the leading
    // edge instead of failing the run later.
    input.SetType(std::uint8_t(input.GetType() & ~kTestBits));
    if (rMessageContext* context = rMessageContext::Get())
      context->AddMessage(rString(rxlt("Unknown capacity test point in the input port; the leading edge is used")));
  }
  return true;
}

rConveyorPath::rConveyorPath(const char* firstName, std::uint8_t firstType, const char* secondName,
                             std::uint8_t secondType)
    : speed_("Speed", kMinSpeed, kMaxSpeed),
      sensorsVar_("Sensors", &sensors_),
      retainOffset_("RetainOffset"),
      interpolation_("Interpolation"),
      connections_("Connections", this) {
  first_.SetName(firstName);
  first_.SetId(0);
  first_.SetType(firstType);
  second_.SetName(secondName);
  second_.SetId(1);
  second_.SetType(secondType);
  speed_.SetValue(20.0);
  interpolation_.SetValue(rInterpolator::Linear);
}

rConveyorPath::rConveyorPath(const rConveyorPath& o)
    : rContainerFunctionality(o),
      speed_("Speed", kMinSpeed, kMaxSpeed),
      path_(const_cast<rSimPath&>(o.path_)),
      sensorsVar_("Sensors", &sensors_),
      retainOffset_("RetainOffset"),
      interpolation_("Interpolation"),
      connections_("Connections", this) {
  // The sensors are not copied here; CopySensors does that in a call of its own.
  auto& src = const_cast<rConveyorPath&>(o);
  first_.SetName(o.first_.GetName());
  second_.SetName(o.second_.GetName());
  ConvertConnectionPersistent(first_, o.first_);
  ConvertConnectionPersistent(second_, o.second_);
  first_.SetId(o.first_.GetId());
  first_.SetType(o.first_.GetType());
  second_.SetId(o.second_.GetId());
  second_.SetType(o.second_.GetType());
  speed_.SetValue(src.speed_.GetValue());
  retainOffset_.SetValue(src.retainOffset_.GetValue());
  interpolation_.SetValue(src.interpolation_.GetValue());
}

// Frees the records while the parts are still listed, because the base destructor that runs next
// unlinks them and knows nothing of records. Clearing the holder data keeps a surviving part from
// pointing at a freed one.
rConveyorPath::~rConveyorPath() {
  for (rSimEvent* e = parts_.head; e; e = EventBehind(e)) {
    delete Record(e);
    e->SetHolderData(0);
  }
}

// Neither constructor here calls this; the flags, the named interpolation steps and the resolvers
// are missing until it has run.
void rConveyorPath::PrepareVariables() {
  speed_.SetFlags(3);
  interpolation_.AddNamedStep(rInterpolator::Step, rxlt("Step"));
  interpolation_.AddNamedStep(rInterpolator::Linear, rxlt("Linear"));
  interpolation_.AddNamedStep(rInterpolator::Cubic, rxlt("Cubic"));
  interpolation_.SetFlags(512);
  retainOffset_.SetFlags(512);
  sensorsVar_.SetFlags(512);
  sensorsVar_.GetFilter().SetResolver(GetFunctionalityResolver());
  path_.GetPathVariable()->GetFilter().SetResolver(GetFeatureResolver());
  connections_.SetFlags(520);
}

void rConveyorPath::CopySensors(const rConveyorPath& o) {
  sensorsVar_.CopyFromPtrListVar(&const_cast<rConveyorPath&>(o).sensorsVar_);
}

rSimConnection* rConveyorPath::GetConnection(std::uint16_t port) {
  switch (port) {
    case 0: return &first_;
    case 1: return &second_;
    default: return nullptr;
  }
}

void rConveyorPath::Resolve() {
  rContainerFunctionality::Resolve();
  ResolvePersistentConnection(first_);
  ResolvePersistentConnection(second_);
  sensorsVar_.GetFilter().SetResolver(GetFunctionalityResolver());
  sensorsVar_.Validate();
  path_.SetResolver(GetFeatureResolver());
}

void rConveyorPath::Open(rSimEngine* engine) {
  engine_ = engine;
  SetFlag(FlagOn);
  rContainerFunctionality::Open(engine);
}

// The time is 0 as long as Open has not given an engine.
double rConveyorPath::Now() const { return engine_ ? engine_->GetTime() : 0.0; }

double rConveyorPath::GetSpeed() const {
  // A speed set to NaN or infinity through the variable stands the path still.
  const double v = rCheckSpeed(this, "Speed", const_cast<rConveyorPath*>(this)->speed_.GetValue(), kMinSpeed, engine_);
  // EntryRoom divides by the result, so it must not fall below kMinSpeed.
  return std::max(v, kMinSpeed);
}

// Half the part's extent along x, taken as its half length on the path. A part without a valid
// bound counts as a point.
double rConveyorPath::HalfLength(rSimResource* part) {
  rBound* bound = part ? part->GetBound() : nullptr;
  return bound && bound->IsValid() ? bound->GetHalfDiagonal().x : 0.0;
}

// Linear and not clamped: a segment from 0 to 100 over the times 10 to 20 gives 50 at 15, but 120
// at 22, so a caller must limit t where it matters. A segment without duration stands at its
// start, which also avoids dividing by zero.
double rConveyorPath::PathPosition(const rMoveInfo* r, double t) {
  if (r->endTime - r->startTime > 0.0)
    return r->startPos + (r->endPos - r->startPos) * (t - r->startTime) / (r->endTime - r->startTime);
  return r->startPos;
}

// Makes one slot per path frame with the first listed sensor on that frame; a second sensor on the
// same frame is passed over. SensorAt reads only this table, so it has to be rebuilt when the
// frames or the sensors change.
void rConveyorPath::BuildSensorTable() {
  sensorTable_.clear();
  sensorTable_.resize(std::size_t(std::max(path_.GetFrameCount(), 0)));
  for (int i = 0; i < path_.GetFrameCount(); ++i) {
    rFrameFeature* frame = path_.GetFrameFeature(i);
    for (int k = 0; frame && k < sensors_.Count(); ++k) {
      rPathProcessor* sensor = sensors_[k].Get();
      if (sensor && sensor->GetFrameFeature() == frame) {
        sensorTable_[std::size_t(i)] = sensor;
        break;
      }
    }
  }
}

rPathProcessor* rConveyorPath::SensorAt(int frame) const {
  // An index outside the table is allowed: FindNextPosition asks for frame -1 when the path has no
  // keys.
  if (frame < 0 || std::size_t(frame) >= sensorTable_.size()) return nullptr;
  return sensorTable_[std::size_t(frame)].Get();
}

// Gives the index from which FindNextPosition goes on to the next frame in the direction of
// travel. With frames at 0, 100 and 200, position 150 gives 1 forward and 2 backward. Position 100
// gives 0 forward, so a sensor exactly there is still met. Backward, a position beyond the last
// frame gives the frame count itself.
int rConveyorPath::FindSensorPosition(double s, bool forward) {
  const int n = path_.GetKeyCount();
  if (forward) {
    int k = 0;
    while (k + 1 < n && path_.GetFrameDist(k + 1) < s) ++k;
    return k;
  }
  int k = n;
  while (k > 0 && path_.GetFrameDist(k - 1) > s) --k;
  return k;
}

// Gives the point where a move towards s must stop: the first sensor frame on the way, or s
// itself. With frames at 0, 100 and 200, a sensor on the middle one and frameIndex 0, a forward
// move to 150 returns 100, sets hit and notes index 1; the next call starts at frame 2, finds 200
// beyond 150 and returns 150.
double rConveyorPath::FindNextPosition(rMoveInfo* r, double s, bool forward, double end, bool* hit) {
  if (hit) *hit = false;
  r->pending = nullptr;
  const int n = path_.GetKeyCount();
  if (forward) {
    for (int i = r->frameIndex + 1;; ++i) {
      if (i >= n) {
        // No frame is left before s, so the path's end is the stop; hit stays false although the
        // last frame's sensor may be pending.
        r->pending = SensorAt(n - 1);
        return end;
      }
      if (path_.GetFrameDist(i) > s) return s;
      if (rPathProcessor* sensor = SensorAt(i)) {
        r->pending = sensor;
        if (hit) *hit = true;
        r->frameIndex = i;
        return path_.GetFrameDist(i);
      }
    }
  }
  for (int a = std::min(r->frameIndex - 1, n - 1); a >= 0; --a) {
    if (path_.GetFrameDist(a) < s) return s;
    if (rPathProcessor* sensor = SensorAt(a)) {
      r->pending = sensor;
      if (hit) *hit = true;
      r->frameIndex = a;
      return path_.GetFrameDist(a);
    }
  }
  r->pending = SensorAt(0);
  r->frameIndex = 0;
  return 0.0;
}

// Projects the position onto the straight line between neighbouring frames and takes the first
// span that contains the foot, not the nearest one. For frames at x 0 and 10 and a point at x 4, y
// 3, t is 40 / 100 = 0.4; path distances of 50 and 60 then give 54. If no span fits, the result is
// 0.
double rConveyorPath::CalcRelPos(const rMatrix& m) {
  const rVector at = m.GetPosition();
  for (int i = 1; i < path_.GetFrameCount(); ++i) {
    rFrameFeature* fa = path_.GetFrameFeature(i - 1);
    rFrameFeature* fb = path_.GetFrameFeature(i);
    if (!fa || !fb || !fa->GetFrame() || !fb->GetFrame()) continue;
    const rVector p0 = fa->GetFrame()->GetMatrix().GetPosition();
    const rVector v = fb->GetFrame()->GetMatrix().GetPosition() - p0;
    const double vv = v.Dot(v);
    // Two frames in the same place give no direction and would divide by zero.
    if (vv == 0.0) continue;
    const double t = v.Dot(at - p0) / vv;
    if (t >= 0.0 && t <= 1.0) return Lerp(t, path_.GetFrameDist(i - 1), path_.GetFrameDist(i));
  }
  return 0.0;
}

rVector rConveyorPath::GetSpeedVector(rMoveInfo* r, double t) {
  rMatrix m;
  path_.Interpolate(PathPosition(r, t), &m);
  const rVector x = m.GetN() * GetSpeed();
  rMatrix world;
  if (GetResource()) world = GetResource()->Transform()->GetWorldMatrix();
  // Only the axes are applied and not the position: a velocity turns with the resource but does
  // not shift with it.
  rVector v = world.GetN() * x.x + world.GetO() * x.y + world.GetA() * x.z;
  v.w = 1.0;
  return v;
}

rConveyorPath::rMoveInfo* rConveyorPath::NewRecord(rSimResource* part) {
  // The part hangs under the resource because PlaceParts writes its matrix as a local one. The
  // record made here lives until Remove or the destructor deletes it.
  GetResource()->AddChild(part);
  auto* r = new rMoveInfo;
  static_cast<rSimEvent*>(part)->SetHolderRecord(r);
  return r;
}

void rConveyorPath::PlaceRecord(rMoveInfo* r, const rMatrix& pose, bool forward) {
  r->startPos = r->endPos = CalcRelPos(pose);
  if (retainOffset_.GetValue()) {
    rMatrix at;
    path_.Interpolate(r->startPos, &at);
    // The offset is the inverse path pose times the entry pose, so PlaceParts, which multiplies
    // the path pose by it, gets the entry pose back at this position.
    at.Invert();
    r->offset = at * pose;
  }
  r->frameIndex = FindSensorPosition(r->startPos, forward);
}

void rConveyorPath::InsertByPosition(rSimEvent* e, double position, double time) {
  const bool on = TestFlag(FlagOn);
  rSimEvent* at = parts_.tail;
  while (at) {
    const rMoveInfo* r = Record(at);
    // While the path is off, startPos holds the standing position that HaltParts stored;
    // interpolating with a later time would carry it on.
    const double p = on ? PathPosition(r, time) : r->startPos;
    // With parts at 300, 200 and 50 from head to tail, a new one at 120 passes 50, stops at 200
    // and goes in behind it. At an equal position the new part goes ahead of the listed one.
    if (position < p) break;
    at = EventAhead(at);
  }
  // Just behind the first part further on, or at the head.
  parts_.InsertAfter(at, e);
  AddLogicalElement(e->GetPart(), false);
}

void rConveyorPath::Remove(rSimResource* part) {
  if (!rASSERT(part)) return;
  rSimEvent* e = part;
  rMoveInfo* r = Record(e);
  // The speed is worked out from the record, so this has to come before the delete. A part taken
  // off a stopped path gets zero.
  if (recordsVelocity_ && TestFlag(FlagPathSpeed) && r)
    e->SetSpeed(TestFlag(FlagOn) ? GetSpeedVector(r, Now()) : rVector(0.0, 0.0, 0.0, 1.0));
  delete r;
  e->SetHolderData(0);
  // A part already unlinked is not counted down a second time.
  if (IsListedIn(parts_, e)) RemoveLogicalElement(part);
  part->Detach();
}

bool rConveyorPath::EntryRoom(rSimResource* part, bool atEnd, unsigned testBits, double end, double* wait) {
  *wait = -1.0;
  // Only the part nearest the entry matters, since the list is in path order: the head for an
  // entry at the end, the tail for one at the start.
  rSimEvent* nearest = atEnd ? parts_.head : parts_.tail;
  if (!nearest) return true;
  const rMoveInfo* r = Record(nearest);
  const double p = PathPosition(r, nearest->GetTime());
  const double hn = HalfLength(nearest->GetPart());
  const double hp = HalfLength(part);
  double c = hn;
  // c is the distance needed between the nearest part's centre and the entry. For half lengths of
  // 50 (nearest) and 30 (new) it is 50 for the leading edge, 80 for the origin and 110 for the
  // trailing edge.
  switch (testBits & kTestBits) {
    case rSimConnection::Origin: c = hn + hp; break;
    case rSimConnection::TrailingEdge: c = hn + 2.0 * hp; break;
    default: break;  // the leading edge (bits checked when read)
  }
  if (atEnd) {
    if (end >= p + c) return true;
    // A wait is given only if the nearest part's current segment ends far enough away to clear the
    // entry; otherwise -1 remains, as no time can be told.
    if (end > c + r->endPos) *wait = (p + c - end) / GetSpeed();
    return false;
  }
  if (p - c >= 0.0) return true;
  // With p at 40, c at 50, the segment's end at 200 and speed 20, the wait is 10 / 20 = 0.5.
  if (r->endPos - c > 0.0) *wait = (c - p) / GetSpeed();
  return false;
}

bool rConveyorPath::CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) {
  double wait = -1.0;
  // EntryRoom comes last, so a refusal by port, flag or count leaves the wait at -1: none of these
  // can name a time.
  const bool ok = port != 1 && TestFlag(FlagOn) && TestFlag(FlagLogicalCapacity) && CheckLogicalCapacity(part) &&
                  EntryRoom(part, false, first_.GetType(), 0.0, &wait);
  if (retry) *retry = ok ? 0.0 : wait;
  return ok;
}

void rConveyorPath::ProcessSignal(rSimSignal* signal) {
  if (auto* b = dynamic_cast<rTSimSignal<bool>*>(signal)) Turn(b->GetValue());
}

void rConveyorPath::Turn(bool on) {
  // A repeated on or off changes nothing, so one halt freezes the records once.
  if (on == TestFlag(FlagOn)) return;
  if (on) {
    SetFlag(FlagOn);
    ResumeParts(Now());
  } else {
    ClearFlag(FlagOn);
    HaltParts(Now());
  }
  rContainerFunctionality::Turn(on);
}

bool rConveyorPath::TriggerPending(rSimEvent* event, rMoveInfo* r, rSimEvent::Type* type) {
  if (!r->pending) return false;
  r->pending->ProcessPathTrigger(this, event->GetPart());
  // The sensor moved or scheduled the part itself: nothing more to do here.
  if (event->IsScheduled() || event->GetHolder() != this) {
    if (type) *type = event->GetType();
    return true;
  }
  // Cleared so that the next pass goes on instead of triggering again. The segment shrinks to its
  // end point, where the part now stands.
  r->pending = nullptr;
  r->startPos = r->endPos;
  r->startTime = r->endTime;
  rSimEvent::Type next = rSimEvent::Processing;
  if (!TestFlag(FlagOn)) {
    // A negative time marks a part that stands while the path is off; ResumeParts picks its parts
    // by it.
    event->SetTime(-Now());
    next = rSimEvent::Hold;
  }
  if (type) *type = next;
  return true;
}

// Null tells the caller to plan nothing, because there is no record or a sensor has just acted;
// type is set already. Otherwise the caller still has to fill in the segment's end position and
// time.
rConveyorPath::rMoveInfo* rConveyorPath::StartSegment(rSimEvent* event, rSimEvent::Type* type) {
  rMoveInfo* r = event ? Record(event) : nullptr;
  if (!rASSERT(r)) {
    if (type) *type = rSimEvent::Idle;
    return nullptr;
  }
  if (TriggerPending(event, r, type)) return nullptr;
  r->startTime = event->GetTime();
  r->startPos = r->endPos;
  return r;
}

void rConveyorPath::HaltParts(double now) {
  for (rSimEvent* e = parts_.head; e; e = EventBehind(e)) {
    if (!e->IsScheduled() || !e->Disable()) continue;
    rMoveInfo* r = Record(e);
    if (!r) continue;
    // The position comes first, as it is computed from the old startTime. A segment from 0 to 100
    // over the times 10 to 20, halted at 14, then starts at 40 and has 6 left.
    r->startPos = PathPosition(r, now);
    r->startTime = now;
  }
}

void rConveyorPath::ResumeParts(double now) {
  for (rSimEvent* e = parts_.head; e; e = EventBehind(e)) {
    if (e->GetTime() >= 0.0 || !e->Enable()) continue;
    rMoveInfo* r = Record(e);
    if (!r) continue;
    // Must come before startTime is overwritten: the difference is the time left at the halt. With
    // 6 left and a restart at 50, the segment ends at 56.
    r->endTime = now + (r->endTime - r->startTime);
    r->startTime = now;
    // A part put on hold by TriggerPending has no time left, so it is processed again at once.
    if (e->GetType() == rSimEvent::Hold) e->SetType(rSimEvent::Processing);
    e->SetTime(r->endTime);
    if (e->GetEngine()) e->GetEngine()->AddEvent(e);
  }
}

void rConveyorPath::Update(double time) { PlaceParts(time, retainOffset_.GetValue()); }

void rConveyorPath::PlaceParts(double time, bool withOffset) {
  for (rSimEvent* e = parts_.head; e; e = EventBehind(e)) {
    const rMoveInfo* r = Record(e);
    rSimResource* part = e->GetPart();
    if (!r || !part) continue;
    double at = r->startPos;
    // A part without a scheduled event stands at its start. Past the end time a part stays at the
    // end, since PathPosition would run on beyond it.
    if (e->IsScheduled()) at = time > r->endTime ? r->endPos : PathPosition(r, time);
    rMatrix m;
    path_.Interpolate(at, &m);
    if (withOffset) m = m * r->offset;
    part->Transform()->EditLocalMatrix() = m;
  }
}

bool rConveyorPath::ReadSpeed(rStream* s) {
  // Kept as written, whatever it is (0, negative, NaN): the writer writes
  // what the variable holds, and GetSpeed guards every use.
  double v = 0.0;
  *s >> v;
  if (!s->Assert()) return false;
  speed_.SetValue(v);
  return true;
}

bool rConveyorPath::ReadPorts(rStream* s, bool checkInput) {
  rString which;
  *s >> which;
  if (!s->Assert()) return false;
  // The file's words are fixed: "Input" is the first connection and "Output" the second, whatever
  // names these were given.
  switch (which.KeyIndex("Input:Output")) {
    case 1: return checkInput ? rReadConveyorInput(s, first_) : first_.Read(s);
    case 2: return second_.Read(s);
    default: return false;
  }
}

bool rConveyorPath::ReadSensors(rStream* s) {
  rTokenBlock block(s);
  if (!block.Open()) return false;
  rStringToken word;
  // The word before each entry is read and not checked; WriteSensors writes "Func" there.
  while (block.Next(word))
    if (!sensorsVar_.ReadNewItem(s)) return false;
  return block.IsClosed() && s->Assert();
}

bool rConveyorPath::ReadRetainOffset(rStream* s) {
  int v = 0;
  *s >> v;
  if (s->Assert()) retainOffset_.SetValue(v != 0);
  return s->Assert();
}

bool rConveyorPath::ReadInterpolation(rStream* s) {
  rString word;
  *s >> word;
  if (!s->Assert()) return false;
  // The index is stored as the value itself, so the list must keep the order of the rInterpolator
  // values. An unknown word gives 0 and falls back to linear.
  const int k = word.Lower().KeyIndex("step:linear:cubic");
  interpolation_.SetValue(k == 0 ? rInterpolator::Linear : k);
  return true;
}

void rConveyorPath::WritePorts(rStream* s) {
  *s << "Connection \"Input\"\n";
  first_.Write(s);
  *s << "Connection \"Output\"\n";
  second_.Write(s);
}

void rConveyorPath::WriteSensors(rStream* s) {
  *s << "Sensors\n{\n";
  for (int i = 0; i < sensorsVar_.GetCount(); ++i) {
    // An entry with no sensor behind it is left out of the block.
    if (!sensors_[i].Get()) continue;
    *s << "Func ";
    sensorsVar_.WriteItem(i, s);
    *s << "\n";
  }
  *s << "}\n";
}

void rConveyorPath::WritePlacement(rStream* s) {
  *s << "RetainOffset " << (retainOffset_.GetValue() ? 1 : 0) << "\n";
  switch (interpolation_.GetValue()) {
    case rInterpolator::Linear: break;
    case rInterpolator::Step: *s << "Interpolation Step\n"; break;
    case rInterpolator::Cubic: *s << "Interpolation Cubic\n"; break;
    default: *s << "Interpolation Intersect\n"; break;
  }
}
