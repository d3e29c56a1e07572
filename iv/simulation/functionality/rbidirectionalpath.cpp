/*
 * Carries parts either way along one path by planning one segment at a time: ProcessEvent takes
 * the part's record from StartSegment, then PlanForward or PlanBackward writes the segment's end
 * position and time into it and answers the delay to the next event. The list parts_ runs from the
 * path end to the path start, so the part ahead is Prev going forward and Next going backward. A
 * new direction, or a part set down in front of others, makes existing plans stale; Reschedule
 * then cuts the segments at the current position and has them planned again. Turn freezes and
 * restarts parts in a similar way.
 */
#include "simulation/functionality/rbidirectionalpath.h"

#include <algorithm>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "local/rxlt.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rpathhandover.h"
#include "simulation/resource/rsimresource.h"

namespace {
constexpr double kTinyWait = 0.001;
constexpr double kBackRetry = 0.25;   // a refused part going backward asks again
constexpr double kForthRetry = 1.0;   // ... going forward
constexpr std::uint8_t kBothWays = rSimConnection::Input | rSimConnection::Output;

rSimEvent* Prev(rSimEvent* e) { return rTDLinkList<rSimEvent>::Prev(e); }
rSimEvent* Next(rSimEvent* e) { return rTDLinkList<rSimEvent>::Next(e); }
using Info = rBiDirectionalPath::rMoveInfo;
Info* Rec(const rSimEvent* e) { return e->GetHolderRecord<Info>(); }
}  // namespace

rBiDirectionalPath::rBiDirectionalPath()
    : rConveyorPath("InOut1", kBothWays, "InOut2", kBothWays), direction_("Direction") {
  direction_.SetValue(Forward);
  AddPathVariables();
  SetFlag(FlagOn | FlagLogicalCapacity);
}

rBiDirectionalPath::rBiDirectionalPath(const rBiDirectionalPath& o) : rConveyorPath(o), direction_("Direction") {
  // The port number tells the two ends apart in Add and CheckCapacity: 0 is the path start,
  // anything else its end.
  first_.SetId(0);
  second_.SetId(1);
  direction_.SetValue(const_cast<rBiDirectionalPath&>(o).direction_.GetValue());
  AddPathVariables();
  CopySensors(o);
  SetFlags(FlagOn | FlagLogicalCapacity);
  if (o.GetName()) SetName(o.GetName());
}

void rBiDirectionalPath::AddPathVariables() {
  PrepareVariables();
  // The steps cover the values 1, 2, 5 and 6. The automatic bit, 4, has no step of its own because
  // it only qualifies a direction.
  direction_.AddNamedStep(Forward, rxlt("Forward"));
  direction_.AddNamedStep(Backward, rxlt("Backward"));
  direction_.AddNamedStep(ForwardAuto, rxlt("Forward (Auto)"));
  direction_.AddNamedStep(BackwardAuto, rxlt("Backward (Auto)"));
  direction_.SetFlags(3);
  AddVariable(&speed_);
  AddVariable(&direction_);
  AddVariable(&interpolation_);
  AddVariable(&retainOffset_);
  AddVariable(&sensorsVar_);
  AddVariable(path_.GetPathVariable());
  AddVariable(&connections_);
}

void rBiDirectionalPath::Evaluate() {
  path_.Init(rInterpolator::InterpolationTypes(interpolation_.GetValue()));
  BuildSensorTable();
}

void rBiDirectionalPath::SetDirection(Direction d) {
  // Only the automatic bit survives from the old value: Backward set on ForwardAuto (5) gives 2 |
  // 4 = 6.
  direction_.SetValue(int(d) | (direction_.GetValue() & Auto));
  Reschedule(nullptr);
}

void rBiDirectionalPath::Add(rSimResource* part, std::uint16_t port) {
  if (!rASSERT(part) || !rASSERT(GetResource())) return;
  rMoveInfo* r = NewRecord(part);
  rSimEvent* e = part;
  if (port == 0) {
    // The tail of the list is the path start, so a part entering here stands behind all others for
    // forward travel.
    parts_.AddTail(e);
  } else {
    // Entering at the far end means the head of the list. The record has to start at the full
    // length, or the part would be planned as if it stood at the path start.
    parts_.InsertAfter(nullptr, e);
    r->startPos = r->endPos = path_.GetLength();
    r->frameIndex = path_.GetKeyCount();
  }
  AddLogicalElement(part, false);
}

void rBiDirectionalPath::Add(rSimResource* part, const rMatrix* pose) {
  if (!rASSERT(part) || !rASSERT(GetResource())) return;
  rMoveInfo* r = NewRecord(part);
  rSimEvent* e = part;
  if (pose) {
    PlaceRecord(r, *pose, IsForward());
    adding_ = e;
    AddToLogicalPosition(part, r->startPos, Now());
    adding_ = nullptr;
  } else {
    AddLogicalElement(part, true);
  }
  // Turn(true) restarts only parts whose time is negative, so a part set down while the path is
  // off gets its time negated to be picked up later.
  if (!TestFlag(FlagOn)) e->SetTime(-Now());
  e->SetType(rSimEvent::Processing);
}

void rBiDirectionalPath::AddToLogicalPosition(rSimResource* part, double position, double time) {
  rSimEvent* e = part;
  InsertByPosition(e, position, time);
  // The parts behind the new one planned their segments against another part ahead, or against
  // none. Behind is Next going forward and Prev going backward; with nobody there, no plan is
  // stale.
  if (IsForward() ? Next(e) != nullptr : Prev(e) != nullptr) Reschedule(nullptr);
}

bool rBiDirectionalPath::CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) {
  if (retry) *retry = -1.0;
  rSimConnection* entry = GetConnection(port);
  // These tests come before any turning, so an offer refused here leaves the direction and all
  // plans alone, and retry stays at -1.
  if (!entry || !entry->HasType(rSimConnection::Input) || !TestFlag(FlagOn) || !TestFlag(FlagLogicalCapacity) ||
      !CheckLogicalCapacity(part))
    return false;
  // Run away from the side that offers, whatever the answer below.
  if (direction_.GetValue() & Auto) SetDirection(port != 0 ? Backward : Forward);
  double wait = -1.0;
  bool ok = false;
  if (port != 0) {
    if (IsForward()) return false;
    ok = EntryRoom(part, true, first_.GetType(), path_.GetLength(), &wait);
  } else {
    if (direction_.GetValue() & Backward) return false;
    ok = EntryRoom(part, false, first_.GetType(), 0.0, &wait);
  }
  if (retry) *retry = ok ? 0.0 : wait;
  return ok;
}

double rBiDirectionalPath::ProcessEvent(rSimEvent* event, rSimEvent::Type* type) {
  rMoveInfo* r = StartSegment(event, type);
  if (!r) return 0.0;
  // The direction is read afresh at each event, so after a turn the next event of a part is
  // already planned the new way.
  return IsForward() ? PlanForward(event, r, type) : PlanBackward(event, r, type);
}

double rBiDirectionalPath::PlanForward(rSimEvent* event, rMoveInfo* r, rSimEvent::Type* type) {
  const double now = r->startTime;
  const double current = r->startPos;
  const double speed = GetSpeed();
  const double length = path_.GetLength();
  const double h = HalfLength(event->GetPart());
  double delay = 0.0;
  rSimEvent::Type next = rSimEvent::Processing;
  if (rSimEvent* ahead = Prev(event)) {
    const rMoveInfo* ra = Rec(ahead);
    // The rear edge of the part ahead where its segment will end, not where it is now. With endPos
    // 3.0 and a half length of 0.5 the limit is 2.5; a follower with h = 0.5 at 1.0 may go to 2.0,
    // which takes 2 s at speed 0.5.
    const double limit = std::max(ra->endPos - HalfLength(ahead->GetPart()), 0.0);
    const double aheadTime = ahead->GetTime();
    if (current + h >= limit) {
      r->endTime = aheadTime;
      r->endPos = current;
      delay = r->endTime - now;
      if (delay <= 0.0) delay = kTinyWait;
    } else {
      const double to = FindNextPosition(r, std::max(limit - h, current));
      delay = (to - current) / speed;
      // No distance is left to cover, so the part waits for the event of the one ahead, or a tiny
      // time if that is not later than now; a delay of 0 could repeat at the same instant.
      if (delay <= 0.0) delay = aheadTime - now > 0.0 ? aheadTime - now : kTinyWait;
      r->endPos = to;
      r->endTime = now + delay;
    }
  } else if (!r->atEnd) {
    // The leading part first travels until its front edge reaches the path end, its centre at
    // length - h. A hit on the way ends the segment early and leaves atEnd unset, so the next
    // event carries on towards the end before any handover is tried.
    bool hit = false;
    const double to = FindNextPosition(r, std::max(length - h, current), &hit);
    delay = std::max((to - current) / speed, 0.0);
    r->endPos = to;
    r->endTime = now + delay;
    if (!hit) r->atEnd = true;
  } else {
    delay = rPlanForwardHandover(second_, event, r, length, h, speed, kForthRetry, &next,
                                 [this](rMoveInfo* m, double p, bool* hit = nullptr) {
                                   return FindNextPosition(m, p, hit);
                                 });
  }
  // A segment that ends before it starts (a blocked part behind one that is
  // late) is a broken plan, not one to correct.
  rASSERT(r->endTime >= now);
  if (type) *type = next;
  return delay;
}

double rBiDirectionalPath::PlanBackward(rSimEvent* event, rMoveInfo* r, rSimEvent::Type* type) {
  const double now = r->startTime;
  const double current = r->startPos;
  const double speed = GetSpeed();
  const double length = path_.GetLength();
  const double h = HalfLength(event->GetPart());
  double delay = 0.0;
  rSimEvent::Type next = rSimEvent::Processing;
  if (rSimEvent* ahead = Next(event)) {
    const rMoveInfo* ra = Rec(ahead);
    // Mirror of the forward case: the near edge of the part ahead is its end position plus its
    // half length. With endPos 1.0 and a half length of 0.25 the limit is 1.25; a follower with h
    // = 0.25 at 3.5 goes to 1.5, which takes 2 s at speed 1.
    const double limit = std::min(ra->endPos + HalfLength(ahead->GetPart()), length);
    const double aheadTime = ahead->GetTime();
    if (current - h > limit) {
      const double to = FindNextPosition(r, std::min(limit + h, current));
      delay = (current - to) / speed;
      if (delay <= 0.0) delay = aheadTime - now > 0.0 ? aheadTime - now : kTinyWait;
      r->endPos = to;
      r->endTime = now + delay;
    } else {
      // Blocked: a part ahead due now is looked at again at the same
      // instant, after its own event; one due before now is late.
      r->endTime = aheadTime;
      r->endPos = current;
      delay = r->endTime - now;
      if (delay < 0.0) delay = kTinyWait;
    }
  } else if (!r->atEnd) {
    bool hit = false;
    // The front edge reaches position 0 when the centre is at h. Taking the smaller of h and
    // current keeps a part that is already closer from being sent back up the path.
    const double to = FindNextPosition(r, std::min(h, current), &hit);
    delay = std::max((current - to) / speed, 0.0);
    r->endPos = to;
    r->endTime = now + delay;
    if (!hit) r->atEnd = true;
  } else {
    delay = rPlanBackwardHandover(first_, event, r, h, speed, kBackRetry, &next,
                                  [this](rMoveInfo* m, double p, bool* hit = nullptr) {
                                    return FindNextPosition(m, p, hit);
                                  });
  }
  // A segment that ends before it starts (a blocked part behind one that is
  // late) is a broken plan, not one to correct.
  rASSERT(r->endTime >= now);
  if (type) *type = next;
  return delay;
}

void rBiDirectionalPath::Turn(bool on) {
  if (on == TestFlag(FlagOn)) return;
  const double now = Now();
  if (on) {
    SetFlag(FlagOn);
    const bool backward = (direction_.GetValue() & Backward) != 0;
    for (rSimEvent* e = parts_.head; e; e = Next(e)) {
      if (e->GetTime() >= 0.0 || !e->Enable()) continue;
      rMoveInfo* r = Rec(e);
      // Restarts with an empty segment at the stored position, so the time spent switched off adds
      // no travel and the event queued for now plans the real one.
      r->endPos = r->startPos;
      r->startTime = r->endTime = now;
      r->frameIndex = FindSensorPosition(r->startPos) + (backward ? -1 : 1);
      e->SetType(rSimEvent::Processing);
      e->SetTime(now);
      if (e->GetEngine()) e->GetEngine()->AddEvent(e);
    }
  } else {
    ClearFlag(FlagOn);
    for (rSimEvent* e = parts_.head; e; e = Next(e)) {
      if (!e->IsScheduled() || !e->Disable()) continue;
      rMoveInfo* r = Rec(e);
      // The position has to be worked out from the running segment before its start time is
      // overwritten. A part stopped at 1.5 goes on from 1.5, however long the pause.
      r->startPos = PathPosition(r, now);
      r->startTime = now;
      r->frameIndex = FindSensorPosition(r->startPos);
    }
  }
  rContainerFunctionality::Turn(on);
}

void rBiDirectionalPath::Reschedule(rSimResource* part) {
  // Only a request for the whole path is acted on; one naming a single part changes nothing.
  if (part) return;
  const double now = Now();
  for (rSimEvent* e = parts_.head; e; e = Next(e)) {
    rMoveInfo* r = Rec(e);
    if (!r) continue;
    const bool scheduled = e->IsScheduled();
    if (scheduled) {
      // Read before the end values below are overwritten, since the position follows from the old
      // segment. A part that is not scheduled keeps its stored start.
      r->startPos = PathPosition(r, now);
      r->startTime = now;
    }
    r->endTime = r->startTime;
    r->endPos = r->startPos;
    r->frameIndex = FindSensorPosition(r->startPos);
    r->pending = nullptr;
    if (scheduled && e->GetEngine()) e->GetEngine()->RescheduleEvent(e);
  }
}

bool rBiDirectionalPath::ReadToken(rStream* s, rString& key) {
  // KeyIndex counts the names from 1, so the case numbers must follow their order in this string.
  switch (key.KeyIndex("Connection:Speed:Direction:Sensors:Path:RetainOffset:Interpolation")) {
    case 1: return ReadPorts(s, true);
    case 2: return ReadSpeed(s);
    case 3: {
      int v = 0;
      *s >> v;
      if (s->Assert()) direction_.SetValue(v);
      return s->Assert();
    }
    case 4: return ReadSensors(s);
    case 5: return path_.ReadReference(*s);
    case 6: return ReadRetainOffset(s);
    case 7: return ReadInterpolation(s);
    default: return rContainerFunctionality::ReadToken(s, key);
  }
}

bool rBiDirectionalPath::WriteContent(rStream* s) {
  if (!rContainerFunctionality::WriteContent(s)) return false;
  *s << "Speed " << speed_.GetValue() << "\n";
  *s << "Direction " << direction_.GetValue() << "\n";
  WritePorts(s);
  *s << "Path\n";
  path_.WriteReference(*s);
  WriteSensors(s);
  WritePlacement(s);
  return s->Assert();
}
