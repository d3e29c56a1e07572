/*
 * Moves parts along a path in planned segments: each ProcessEvent call stores where and when a
 * part's next segment ends in its record and returns the delay until the next call. A part plans
 * against the endPos stored for the part ahead, so the list order and the records must agree. When
 * a part is inserted ahead of others, Reschedule cuts the running segments at the current time and
 * has them planned anew. With nobody ahead, a part first runs until its front touches the path
 * end, then is offered to the connected behaviour.
 */
#include "simulation/functionality/rmovementpath.h"

#include <algorithm>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/resource/rsimresource.h"

namespace {
// FlagLogicalCapacity is what a conveyor feeding this one tests on its peer in ProcessEvent.
constexpr rFunctionality::FlagType kConveyorFlags = rFunctionality::FlagOn | rFunctionality::FlagLogicalCapacity;
constexpr double kBlockedWait = 0.1;   // the part ahead has no later event
constexpr double kTinyWait = 0.001;    // the smallest step forward in time
constexpr double kEndRetry = 0.25;     // a refused part at the end asks again

rSimEvent* EventOf(rSimResource* part) { return part; }
// Parts are linked front to back: the list head is nearest the exit and has nobody ahead.
rSimEvent* Ahead(rSimEvent* e) { return rTDLinkList<rSimEvent>::Prev(e); }
rSimEvent* Behind(rSimEvent* e) { return rTDLinkList<rSimEvent>::Next(e); }
}  // namespace

rMovementPath::rMovementPath()
    : rConveyorPath("Input", rSimConnection::Input, "Output", rSimConnection::Output) {
  AddPathVariables();
  SetFlags(kConveyorFlags);
}

rMovementPath::rMovementPath(const rMovementPath& o) : rConveyorPath(o) {
  AddPathVariables();
  CopySensors(o);
  if (o.GetName()) SetName(o.GetName());
}

void rMovementPath::AddPathVariables() {
  PrepareVariables();
  AddVariable(&speed_);
  AddVariable(&interpolation_);
  AddVariable(&retainOffset_);
  AddVariable(&sensorsVar_);
  AddVariable(path_.GetPathVariable());
  AddVariable(&connections_);
}

void rMovementPath::Evaluate() {
  path_.Init(rInterpolator::InterpolationTypes(interpolation_.GetValue()));
  BuildSensorTable();
}

void rMovementPath::Add(rSimResource* part, std::uint16_t) {
  if (!rASSERT(part) || !rASSERT(GetResource())) return;
  NewRecord(part);
  AddLogicalElement(part, true);
}

void rMovementPath::Add(rSimResource* part, const rMatrix* pose) {
  if (!rASSERT(part) || !rASSERT(GetResource())) return;
  rMoveInfo* r = NewRecord(part);
  rSimEvent* e = EventOf(part);
  if (pose) {
    PlaceRecord(r, *pose, true);
    // On a path of 1000, a part of half length 50 placed at 960 has its front at 1010, so with
    // nobody ahead it skips the approach and is offered to the peer at once.
    r->atEnd = HalfLength(part) + r->startPos >= path_.GetLength();
    // Keeps a Reschedule set off by the insertion from overwriting the time of this part's
    // unscheduled event.
    adding_ = e;
    AddToLogicalPosition(part, r->startPos, Now());
    adding_ = nullptr;
  } else {
    AddLogicalElement(part, true);
  }
  r->startTime = r->endTime = 0.0;
  if (!TestFlag(FlagOn)) e->SetTime(-Now());
  e->SetType(rSimEvent::Processing);
}

void rMovementPath::AddToLogicalPosition(rSimResource* part, double position, double time) {
  rSimEvent* e = EventOf(part);
  InsertByPosition(e, position, time);
  // The parts behind were planned against another part ahead. A part inserted last disturbs
  // nobody.
  if (Behind(e)) Reschedule(nullptr);
}

double rMovementPath::ProcessEvent(rSimEvent* event, rSimEvent::Type* type) {
  rSimEvent::Type next = rSimEvent::Processing;
  double delay = 0.0;
  rMoveInfo* r = StartSegment(event, type);
  if (!r) return 0.0;
  rSimResource* part = event->GetPart();
  const double now = r->startTime;
  const double current = r->startPos;
  const double speed = GetSpeed();
  const double length = path_.GetLength();
  const double h = HalfLength(part);

  if (rSimEvent* ahead = Ahead(event)) {
    const rMoveInfo* ra = Record(ahead);
    // This is the rear edge of the part ahead at the end of its segment, not where it is now. With
    // endPos 1000 and half length 100 the limit is 900; a follower of half length 50 at 250 aims
    // for 850, which takes 3 time units at speed 200.
    const double limit = std::max(ra->endPos - HalfLength(ahead->GetPart()), 0.0);
    const double aheadTime = ahead->GetTime();
    if (r->startPos + h >= limit) {
      r->endTime = aheadTime >= now ? aheadTime : now + kBlockedWait;
      delay = r->endTime - now;
      // Two parts due at the same instant would give a delay of 0, and time would not advance.
      if (delay <= 0.0) delay = kTinyWait;
      r->endPos = r->startPos;
    } else {
      const double target = std::max(limit - h, r->startPos);
      const double to = FindNextPosition(r, target);
      delay = (to - r->startPos) / speed;
      if (delay <= 0.0) delay = aheadTime - r->startTime > 0.0 ? aheadTime - r->startTime : kTinyWait;
      r->endPos = to;
      r->endTime = r->startTime + delay;
    }
    if (r->startTime > r->endTime) r->endTime = r->startTime + kTinyWait;
    if (type) *type = rSimEvent::Processing;
    return delay;
  }

  if (!r->atEnd) {
    const double target = std::max(length - h, current);
    bool hit = false;
    const double to = FindNextPosition(r, target, &hit);
    delay = (to - current) / speed;
    rASSERT(delay >= 0.0);
    delay = std::max(delay, 0.0);
    r->endPos = to;
    r->endTime = r->startTime + delay;
    // A sensor stop leaves atEnd unset, so the next plan resumes the same approach.
    if (!hit) r->atEnd = true;
    if (type) *type = rSimEvent::Processing;
    return delay;
  }

  rFunctionality* peer = second_.GetConnection();
  // A value still negative after CheckCapacity means the peer gave no estimate.
  double retry = -1.0;
  const bool accepted = peer && peer->CheckCapacity(part, second_.GetPort(), &retry);
  if (peer && !accepted) {
    const double stop = length - h;
    if (retry >= 0.0) {
      // For a part already standing at its stop this is 0, so any estimate takes the first branch
      // below. The delay of 0 found there is then raised to the estimate: a retry of 0.8 becomes a
      // wait of 0.8.
      const double need = (stop - current) / speed;
      if (retry >= need || !peer->TestFlag(FlagLogicalCapacity)) {
        const double to = FindNextPosition(r, stop);
        delay = (to - current) / speed;
        r->endPos = to;
        r->endTime = r->startTime + delay;
      } else {
        // A conveyor behind us that frees up before the part gets to its
        // stop: the part is logically at the end already.
        FindNextPosition(r, length);
        r->endPos = length;
        r->endTime = now;
        delay = need;
      }
    } else if (stop > current) {
      const double to = FindNextPosition(r, stop);
      delay = (to - current) / speed;
      rASSERT(delay >= 0.0);
      r->endTime = r->startTime + delay;
      r->endPos = to;
    } else {
      delay = kEndRetry;
      r->endTime = r->startTime + kEndRetry;
    }
    // A part already at its stop must not be asked again at the same
    // instant, or the run would spin there: a retry time below the engine's
    // least wait (0, "at once") is waited as that least wait.
    if (delay <= 0.0) {
      delay = std::max(retry, rSimEngine::MinWait);
      r->endPos = current;
      r->endTime = r->startTime + delay;
    }
    if (type) *type = rSimEvent::Processing;
    return delay;
  }

  // Reached when the peer accepts or there is none. The centre covers the last half length: from
  // 950 to 1000 at speed 200 takes 0.25.
  bool hit = false;
  double to = FindNextPosition(r, length, &hit);
  if (second_.GetType() != 0) {
    next = hit ? rSimEvent::Processing : rSimEvent::Transfer;
  } else {
    // The part rests half its length short of the position found; the maximum keeps it from being
    // sent backwards.
    to = std::max(to - h, current);
    next = rSimEvent::Hold;
  }
  delay = (to - current) / speed;
  // Rounding may leave a minute negative delay, which is tolerated and cut to 0.
  rASSERT(delay >= -1e-12);
  delay = std::max(delay, 0.0);
  r->endTime = r->startTime + delay;
  r->endPos = to;
  if (type) *type = next;
  return delay;
}

// Replans the whole path; a call for a single part does nothing.
void rMovementPath::Reschedule(rSimResource* part) {
  if (part) return;
  const double now = Now();
  const double length = path_.GetLength();
  for (rSimEvent* e = parts_.head; e; e = Behind(e)) {
    rMoveInfo* r = Record(e);
    if (!r) continue;
    const bool scheduled = e->IsScheduled();
    if (scheduled) {
      // Must be read from the old segment before its end is overwritten below.
      r->startPos = PathPosition(r, now);
      r->startTime = now;
    }
    // The segment shrinks to a point, so a follower does not plan against an end this part may no
    // longer reach.
    r->endTime = r->startTime;
    r->endPos = r->startPos;
    r->frameIndex = FindSensorPosition(r->startPos);
    r->pending = nullptr;
    r->atEnd = HalfLength(e->GetPart()) + r->startPos >= length;
    if (scheduled) {
      e->SetTime(now);
      if (e->GetEngine()) e->GetEngine()->RescheduleEvent(e);
    } else if (e != adding_) {
      // A negated time looks like a past event to the part behind, which then uses the fixed
      // blocked wait.
      e->SetTime(-now);
    }
  }
}

bool rMovementPath::ReadToken(rStream* s, rString& key) {
  // KeyIndex counts from 1 in the order of the names, so a new key belongs at the end of the list,
  // with its own case.
  switch (key.KeyIndex("Speed:Connection:Path:Sensors:RetainOffset:Interpolation")) {
    case 1: return ReadSpeed(s);
    case 2: return ReadPorts(s, true);
    case 3: return path_.ReadReference(*s);
    case 4: return ReadSensors(s);
    case 5: return ReadRetainOffset(s);
    case 6: return ReadInterpolation(s);
    default: return rContainerFunctionality::ReadToken(s, key);
  }
}

bool rMovementPath::WriteContent(rStream* s) {
  if (!rContainerFunctionality::WriteContent(s)) return false;
  *s << "Speed " << speed_.GetValue() << "\n";
  WritePorts(s);
  *s << "Path\n";
  path_.WriteReference(*s);
  WriteSensors(s);
  WritePlacement(s);
  return s->Assert();
}
