#include "simulation/functionality/raccumovementpath.h"

#include <algorithm>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimresource.h"

namespace {
constexpr double kTinyWait = 0.001;
constexpr double kEndRetry = 0.25;
constexpr unsigned kTestBits = rSimConnection::LeadingEdge | rSimConnection::Origin | rSimConnection::TrailingEdge;

rSimEvent* Ahead(rSimEvent* e) { return rTDLinkList<rSimEvent>::Prev(e); }
rSimEvent* Behind(rSimEvent* e) { return rTDLinkList<rSimEvent>::Next(e); }
}  // namespace

rAccuMovementPath::rAccuMovementPath()
    : speed_("Speed", rMovementPath::kMinSpeed, 3.4028234663852886e+38), connections_("Connections", this) {
  input_.SetName("Input");
  input_.SetId(0);
  input_.SetType(rSimConnection::Input);
  output_.SetName("Output");
  output_.SetId(1);
  output_.SetType(rSimConnection::Output);
  speed_.SetValue(20.0);
  speed_.SetFlags(3);
  path_.GetPathVariable()->GetFilter().SetResolver(GetFeatureResolver());
  connections_.SetFlags(520);
  AddVariable(&speed_);
  AddVariable(path_.GetPathVariable());
  AddVariable(&connections_);
  SetFlags(FlagOn | FlagLogicalCapacity);
}

rAccuMovementPath::rAccuMovementPath(const rAccuMovementPath& o)
    : rContainerFunctionality(o),
      speed_("Speed", rMovementPath::kMinSpeed, 3.4028234663852886e+38),
      path_(const_cast<rSimPath&>(o.path_)),
      connections_("Connections", this) {
  input_.SetName(o.input_.GetName());
  output_.SetName(o.output_.GetName());
  ConvertConnectionPersistent(input_, o.input_);
  ConvertConnectionPersistent(output_, o.output_);
  input_.SetId(o.input_.GetId());
  input_.SetType(o.input_.GetType());
  output_.SetId(o.output_.GetId());
  output_.SetType(o.output_.GetType());
  speed_.SetValue(const_cast<rAccuMovementPath&>(o).speed_.GetValue());
  speed_.SetFlags(3);
  connections_.SetFlags(520);
  AddVariable(&speed_);
  AddVariable(path_.GetPathVariable());
  AddVariable(&connections_);
  if (o.GetName()) SetName(o.GetName());
}

rAccuMovementPath::~rAccuMovementPath() {
  for (rSimEvent* e = parts_.head; e; e = Behind(e)) {
    delete Record(e);
    e->SetHolderData(0);
  }
}

rSimConnection* rAccuMovementPath::GetConnection(std::uint16_t port) {
  switch (port) {
    case 0: return &input_;
    case 1: return &output_;
    default: return nullptr;
  }
}

bool rAccuMovementPath::SetConnection(std::uint16_t port, rFunctionality* peer, std::uint16_t peerPort) {
  return ConnectPort(GetConnection(port), peer, peerPort);
}

void rAccuMovementPath::Resolve() {
  rContainerFunctionality::Resolve();
  ResolvePersistentConnection(input_);
  ResolvePersistentConnection(output_);
  path_.SetResolver(GetFeatureResolver());
}

void rAccuMovementPath::Evaluate() { path_.Init(rInterpolator::Linear); }

void rAccuMovementPath::Open(rSimEngine* engine) {
  engine_ = engine;
  SetFlag(FlagOn);
  rContainerFunctionality::Open(engine);
}

double rAccuMovementPath::Now() const { return engine_ ? engine_->GetTime() : 0.0; }

double rAccuMovementPath::GetSpeed() const {
  return std::max(const_cast<rAccuMovementPath*>(this)->speed_.GetValue(), rMovementPath::kMinSpeed);
}

double rAccuMovementPath::PathPosition(const rMoveInfo* r, double t) {
  if (r->endTime - r->startTime > 0.0)
    return r->startPos + (r->endPos - r->startPos) * (t - r->startTime) / (r->endTime - r->startTime);
  return r->startPos;
}

void rAccuMovementPath::Add(rSimResource* part, std::uint16_t) {
  if (!rASSERT(part) || !rASSERT(GetResource())) return;
  GetResource()->AddChild(part);
  AddLogicalElement(part, true);
  static_cast<rSimEvent*>(part)->SetHolderRecord(new rMoveInfo);
}

void rAccuMovementPath::Add(rSimResource* part, const rMatrix*) { Add(part, std::uint16_t(0)); }

void rAccuMovementPath::Remove(rSimResource* part) {
  if (!rASSERT(part)) return;
  rSimEvent* e = part;
  delete Record(e);
  e->SetHolderData(0);
  if (e->list) RemoveLogicalElement(part);
  part->Detach();
}

bool rAccuMovementPath::CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) {
  double wait = -1.0;
  bool ok = false;
  if (port == 1 || !TestFlag(FlagOn) || !TestFlag(FlagLogicalCapacity) || !CheckLogicalCapacity(part)) {
    ok = false;
  } else if (!parts_.tail) {
    ok = true;
  } else {
    rSimEvent* tail = parts_.tail;
    const rMoveInfo* r = Record(tail);
    const double p = PathPosition(r, tail->GetTime());
    const double ht = rMovementPath::HalfLength(tail->GetPart());
    const double hp = rMovementPath::HalfLength(part);
    double c = ht;
    switch (input_.GetType() & kTestBits) {
      case rSimConnection::Origin: c = ht + hp; break;
      case rSimConnection::TrailingEdge: c = ht + 2.0 * hp; break;
      default: break;
    }
    if (p - c >= 0.0)
      ok = true;
    else if (r->endPos - c > 0.0)
      wait = (c - p) / GetSpeed();
  }
  if (retry) *retry = ok ? 0.0 : wait;
  return ok;
}

void rAccuMovementPath::ProcessSignal(rSimSignal* signal) {
  if (auto* b = dynamic_cast<rTSimSignal<bool>*>(signal)) Turn(b->GetValue());
}

double rAccuMovementPath::ProcessEvent(rSimEvent* event, rSimEvent::Type* type) {
  rMoveInfo* r = event ? Record(event) : nullptr;
  if (!rASSERT(r)) {
    if (type) *type = rSimEvent::Idle;
    return 0.0;
  }
  rSimResource* part = event->GetPart();
  const double now = event->GetTime();
  const double current = r->endPos;
  const double speed = GetSpeed();
  const double length = path_.GetLength();
  const double h = rMovementPath::HalfLength(part);
  double delay = 0.0;
  rSimEvent::Type next = rSimEvent::Processing;
  r->startTime = now;
  r->startPos = current;

  if (rSimEvent* ahead = Ahead(event)) {
    const rMoveInfo* ra = Record(ahead);
    const double limit = std::max(ra->endPos - rMovementPath::HalfLength(ahead->GetPart()), 0.0);
    const double aheadTime = ahead->GetTime();
    if (r->startPos + h >= limit) {
      r->endTime = aheadTime;
      r->endPos = r->startPos;
      delay = r->endTime - now;
      // Waiting no time at all would process the part again at the same
      // instant, as often as the part ahead is: always move time on.
      if (delay <= 0.0) {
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
    rFunctionality* peer = output_.GetConnection();
    double retry = -1.0;
    const bool accepted = peer && peer->CheckCapacity(part, output_.GetPort(), &retry);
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
      if (delay <= 0.0) delay = retry > 0.0 ? retry : kEndRetry;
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

void rAccuMovementPath::Turn(bool on) {
  if (on == TestFlag(FlagOn)) return;
  const double now = Now();
  if (on) {
    SetFlag(FlagOn);
    for (rSimEvent* e = parts_.head; e; e = Behind(e)) {
      if (e->GetTime() >= 0.0 || !e->Enable()) continue;
      rMoveInfo* r = Record(e);
      r->endTime = now + (r->endTime - r->startTime);
      r->startTime = now;
      if (e->GetType() == rSimEvent::Hold) e->SetType(rSimEvent::Processing);
      e->SetTime(r->endTime);
      if (e->GetEngine()) e->GetEngine()->AddEvent(e);
    }
  } else {
    ClearFlag(FlagOn);
    for (rSimEvent* e = parts_.head; e; e = Behind(e)) {
      if (!e->IsScheduled() || !e->Disable()) continue;
      rMoveInfo* r = Record(e);
      r->startPos = PathPosition(r, now);
      r->startTime = now;
    }
  }
  rContainerFunctionality::Turn(on);
}

void rAccuMovementPath::Update(double time) {
  for (rSimEvent* e = parts_.head; e; e = Behind(e)) {
    const rMoveInfo* r = Record(e);
    rSimResource* part = e->GetPart();
    if (!r || !part) continue;
    double at = r->startPos;
    if (e->IsScheduled()) at = time > r->endTime ? r->endPos : PathPosition(r, time);
    rMatrix m;
    path_.Interpolate(at, &m);
    part->Transform()->EditLocalMatrix() = m;
  }
}

bool rAccuMovementPath::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("Speed:Connection:Path")) {
    case 1: {
      double v = 0.0;
      *s >> v;
      if (s->Assert()) speed_.SetValue(std::max(v, rMovementPath::kMinSpeed));
      return s->Assert();
    }
    case 2: {
      rString which;
      *s >> which;
      if (!s->Assert()) return false;
      switch (which.KeyIndex("Input:Output")) {
        case 1: return rReadConveyorInput(s, input_);
        case 2: return output_.Read(s);
        default: return false;
      }
    }
    case 3: return path_.ReadReference(*s);
    default: return rContainerFunctionality::ReadToken(s, key);
  }
}

bool rAccuMovementPath::WriteContent(rStream* s) {
  if (!rContainerFunctionality::WriteContent(s)) return false;
  *s << "Speed " << speed_.GetValue() << "\n";
  *s << "Connection \"Input\"\n";
  input_.Write(s);
  *s << "Connection \"Output\"\n";
  output_.Write(s);
  *s << "Path\n";
  path_.WriteReference(*s);
  return s->Assert();
}
