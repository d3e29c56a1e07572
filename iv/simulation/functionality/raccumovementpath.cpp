#include "simulation/functionality/raccumovementpath.h"

#include <algorithm>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/resource/rsimresource.h"

namespace {
constexpr double kTinyWait = 0.001;
constexpr double kEndRetry = 0.25;

rSimEvent* Ahead(rSimEvent* e) { return rTDLinkList<rSimEvent>::Prev(e); }
rSimEvent* Behind(rSimEvent* e) { return rTDLinkList<rSimEvent>::Next(e); }

// A part standing against the part ahead keeps no event: it could only wake
// at the other's next event and find itself still blocked, so a standing
// queue would be visited whole on every event of its head. It sleeps until
// the part ahead plans a segment that leaves it room, or leaves.
struct rAccuInfo : rConveyorPath::rMoveInfo {
  bool asleep = false;
};
rAccuInfo* AccuRecord(rSimEvent* e) { return static_cast<rAccuInfo*>(rConveyorPath::Record(e)); }

// The time a part would next be processed had it kept its event: a sleeper
// would have woken at the time it read from the part ahead and read it again,
// so a time already past is read on from the parts ahead.
double DueTime(rSimEvent* e, double now) {
  // Walked without recursion: a standing queue can be long.
  double due = now;
  rSimEvent* known = e;
  for (; known; known = rTDLinkList<rSimEvent>::Prev(known)) {
    const rAccuInfo* r = AccuRecord(known);
    if (!r->asleep) {
      due = known->GetTime();
      break;
    }
    if (r->endTime >= now) {
      due = r->endTime;
      break;
    }
  }
  for (rSimEvent* s = e; s != known; s = rTDLinkList<rSimEvent>::Prev(s)) AccuRecord(s)->endTime = due;
  return due;
}

// Where the part behind `ahead` may go: up to the back of its planned end.
double Limit(rSimEvent* ahead) {
  return std::max(rConveyorPath::Record(ahead)->endPos - rConveyorPath::HalfLength(ahead->GetPart()), 0.0);
}
}  // namespace

rAccuMovementPath::rAccuMovementPath()
    : rConveyorPath("Input", rSimConnection::Input, "Output", rSimConnection::Output) {
  PrepareVariables();
  AddVariable(&speed_);
  AddVariable(path_.GetPathVariable());
  AddVariable(&connections_);
  SetFlags(FlagOn | FlagLogicalCapacity);
  recordsVelocity_ = false;
}

rAccuMovementPath::rAccuMovementPath(const rAccuMovementPath& o) : rConveyorPath(o) {
  PrepareVariables();
  AddVariable(&speed_);
  AddVariable(path_.GetPathVariable());
  AddVariable(&connections_);
  recordsVelocity_ = false;
  if (o.GetName()) SetName(o.GetName());
}

void rAccuMovementPath::Evaluate() { path_.Init(rInterpolator::Linear); }

void rAccuMovementPath::Add(rSimResource* part, std::uint16_t) {
  if (!rASSERT(part) || !rASSERT(GetResource())) return;
  GetResource()->AddChild(part);
  AddLogicalElement(part, true);
  static_cast<rSimEvent*>(part)->SetHolderRecord(static_cast<rMoveInfo*>(new rAccuInfo));
}

void rAccuMovementPath::Remove(rSimResource* part) {
  rSimEvent* e = part;
  rSimEvent* behind = part && e->list ? Behind(e) : nullptr;
  // A sleeper behind would have woken at the leaving part's next event.
  const double at = e && e->IsScheduled() ? std::max(e->GetTime(), Now()) : Now();
  rConveyorPath::Remove(part);
  if (behind) Wake(behind, at);
}

void rAccuMovementPath::Wake(rSimEvent* e, double at) {
  rAccuInfo* r = AccuRecord(e);
  if (!r || !r->asleep) return;
  if (!TestFlag(FlagOn)) {
    // Off: it is resumed with the others, from where it stands.
    r->asleep = false;
    r->startTime = r->endTime = at;
    e->SetTime(-std::max(at, kTinyWait));
    return;
  }
  if (at > Now() || cascading_) {
    r->asleep = false;
    e->SetTime(at);
    if (engine_) engine_->AddEvent(e);
    return;
  }
  // Planned at once, as its event would have run right after the part ahead;
  // the queue behind follows part by part without recursion.
  cascading_ = true;
  for (; e && AccuRecord(e)->asleep; e = Behind(e)) {
    if (rSimEvent* ahead = Ahead(e); ahead && Record(e)->startPos + HalfLength(e->GetPart()) >= Limit(ahead)) break;
    AccuRecord(e)->asleep = false;
    e->SetTime(at);
    rSimEvent::Type next = rSimEvent::Processing;
    const double delay = ProcessEvent(e, &next);
    if (next == rSimEvent::Hold) break;
    e->SetType(next);
    e->SetTime(at + delay);
    if (engine_ && !e->IsScheduled()) engine_->AddEvent(e);
  }
  cascading_ = false;
}

void rAccuMovementPath::Add(rSimResource* part, const rMatrix*) { Add(part, std::uint16_t(0)); }

double rAccuMovementPath::ProcessEvent(rSimEvent* event, rSimEvent::Type* type) {
  // No sensor trigger is ever pending here: this path plans no stops at
  // sensor frames.
  rMoveInfo* r = StartSegment(event, type);
  if (!r) return 0.0;
  rSimResource* part = event->GetPart();
  const double now = r->startTime;
  const double current = r->startPos;
  const double speed = GetSpeed();
  const double length = path_.GetLength();
  const double h = HalfLength(part);
  double delay = 0.0;
  rSimEvent::Type next = rSimEvent::Processing;

  if (rSimEvent* ahead = Ahead(event)) {
    const rMoveInfo* ra = Record(ahead);
    const double limit = std::max(ra->endPos - HalfLength(ahead->GetPart()), 0.0);
    const double aheadTime = DueTime(ahead, now);
    if (r->startPos + h >= limit) {
      r->endTime = aheadTime;
      r->endPos = r->startPos;
      // A part ahead that sleeps has no event this one could follow: this
      // one sleeps too, also when the part ahead is due now, and is planned
      // right after it in the cascade that wakes it (at the same instant).
      if (aheadTime > now || (aheadTime == now && AccuRecord(ahead)->asleep)) {
        static_cast<rAccuInfo*>(r)->asleep = true;
        if (type) *type = rSimEvent::Hold;
        return 0.0;
      }
      // The part ahead is due now and its event is queued: this part looks
      // again at the same instant, after it (events of one time run in the
      // order they were queued, so the part ahead has moved by then). One
      // that was due before now is late: then time moves on a little.
      delay = r->endTime - now;
      if (delay < 0.0) {
        delay = kTinyWait;
        r->endTime = now + delay;
      }
    } else {
      const double target = std::max(limit - h, r->startPos);
      delay = (target - r->startPos) / speed;
      if (delay <= 0.0) delay = aheadTime - r->startTime > 0.0 ? aheadTime - r->startTime : kTinyWait;
      r->endPos = target;
      r->endTime = r->startTime + delay;
    }
  } else if (!r->atEnd) {
    const double target = std::max(length - h, current);
    delay = (target - current) / speed;
    r->endPos = target;
    r->endTime = r->startTime + delay;
    r->atEnd = true;
  } else {
    rFunctionality* peer = second_.GetConnection();
    double retry = -1.0;
    const bool accepted = peer && peer->CheckCapacity(part, second_.GetPort(), &retry);
    if (peer && !accepted) {
      const double stop = length - h;
      if (retry >= 0.0) {
        const double need = (stop - current) / speed;
        if (retry >= need) {
          r->endPos = stop;
          r->endTime = r->startTime + need;
          delay = need;
        } else {
          r->endPos = length;
          r->endTime = now;
          delay = need;
        }
      } else if (stop > current) {
        delay = (stop - current) / speed;
        r->endPos = stop;
        r->endTime = r->startTime + delay;
      } else {
        delay = kEndRetry;
        r->endTime = r->startTime;
      }
      // At its stop: never asked again at the same instant (see the
      // conveyor).
      if (delay <= 0.0) delay = std::max(retry, rSimEngine::MinWait);
    } else {
      delay = std::max((length - current) / speed, 0.0);
      r->endPos = length;
      r->endTime = r->startTime + delay;
      next = rSimEvent::Transfer;
    }
  }
  // The part behind, asleep against this one, moves once this segment
  // leaves it room.
  if (rSimEvent* behind = Behind(event); !cascading_ && behind && AccuRecord(behind)->asleep &&
                                         Record(behind)->startPos + HalfLength(behind->GetPart()) < Limit(event)) {
    // This part is queued first, as it would be before the part behind ran.
    if (engine_ && !event->IsScheduled()) {
      event->SetType(next);
      event->SetTime(now + delay);
      engine_->AddEvent(event);
    }
    Wake(behind, now);
  }
  if (type) *type = next;
  return delay;
}

bool rAccuMovementPath::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("Speed:Connection:Path")) {
    case 1: return ReadSpeed(s);
    case 2: return ReadPorts(s, true);
    case 3: return path_.ReadReference(*s);
    default: return rContainerFunctionality::ReadToken(s, key);
  }
}

bool rAccuMovementPath::WriteContent(rStream* s) {
  if (!rContainerFunctionality::WriteContent(s)) return false;
  *s << "Speed " << speed_.GetValue() << "\n";
  WritePorts(s);
  *s << "Path\n";
  path_.WriteReference(*s);
  return s->Assert();
}
