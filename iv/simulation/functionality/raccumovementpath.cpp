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
  static_cast<rSimEvent*>(part)->SetHolderRecord(new rMoveInfo);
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
    const double aheadTime = ahead->GetTime();
    if (r->startPos + h >= limit) {
      // Blocked: looked at again when the part ahead is due, at the same
      // instant when that is now (events of one time run in the order they
      // were queued, so the part ahead has moved by then); a part ahead
      // due before now is late, and time moves on a little.
      r->endTime = aheadTime;
      r->endPos = r->startPos;
      delay = r->endTime - now;
      if (delay < 0.0) delay = kTinyWait;
    } else {
      const double target = std::max(limit - h, r->startPos);
      delay = (target - r->startPos) / speed;
      if (delay <= 0.0) delay = aheadTime - r->startTime > 0.0 ? aheadTime - r->startTime : kTinyWait;
      r->endPos = target;
      r->endTime = r->startTime + delay;
    }
    // A segment that ends before it starts is a broken plan, not one to
    // correct.
    rASSERT(r->startTime <= r->endTime);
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
