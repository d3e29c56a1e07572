#include "simulation/functionality/rmovementpath.h"

#include <algorithm>
#include <cfloat>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "local/rxlt.h"
#include "scene/rframe.h"
#include "scene/rmessage.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimresource.h"

namespace {
constexpr rFunctionality::FlagType kConveyorFlags = rFunctionality::FlagOn | rFunctionality::FlagLogicalCapacity;
constexpr double kBlockedWait = 0.1;   // the part ahead has no later event
constexpr double kTinyWait = 0.001;    // the smallest step forward in time
constexpr double kEndRetry = 0.25;     // a refused part at the end asks again
constexpr unsigned kTestBits = rSimConnection::LeadingEdge | rSimConnection::Origin | rSimConnection::TrailingEdge;

rSimEvent* EventOf(rSimResource* part) { return part; }
rSimEvent* Ahead(rSimEvent* e) { return rTDLinkList<rSimEvent>::Prev(e); }
rSimEvent* Behind(rSimEvent* e) { return rTDLinkList<rSimEvent>::Next(e); }
}  // namespace

bool rReadConveyorInput(rStream* s, rSimConnection& input) {
  if (!input.Read(s)) return false;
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

rMovementPath::rMovementPath()
    : speed_("Speed", kMinSpeed, 3.4028234663852886e+38),
      sensorsVar_("Sensors", &sensors_),
      retainOffset_("RetainOffset"),
      interpolation_("Interpolation"),
      connections_("Connections", this) {
  input_.SetName("Input");
  input_.SetId(0);
  input_.SetType(rSimConnection::Input);
  output_.SetName("Output");
  output_.SetId(1);
  output_.SetType(rSimConnection::Output);
  speed_.SetValue(20.0);
  interpolation_.SetValue(rInterpolator::Linear);
  AddPathVariables();
  SetFlags(kConveyorFlags);
}

rMovementPath::rMovementPath(const rMovementPath& o)
    : rContainerFunctionality(o),
      speed_("Speed", kMinSpeed, 3.4028234663852886e+38),
      path_(const_cast<rSimPath&>(o.path_)),
      sensorsVar_("Sensors", &sensors_),
      retainOffset_("RetainOffset"),
      interpolation_("Interpolation"),
      connections_("Connections", this) {
  auto& src = const_cast<rMovementPath&>(o);
  input_.SetName(o.input_.GetName());
  output_.SetName(o.output_.GetName());
  ConvertConnectionPersistent(input_, o.input_);
  ConvertConnectionPersistent(output_, o.output_);
  input_.SetId(o.input_.GetId());
  input_.SetType(o.input_.GetType());
  output_.SetId(o.output_.GetId());
  output_.SetType(o.output_.GetType());
  speed_.SetValue(src.speed_.GetValue());
  retainOffset_.SetValue(src.retainOffset_.GetValue());
  interpolation_.SetValue(src.interpolation_.GetValue());
  AddPathVariables();
  sensorsVar_.CopyFromPtrListVar(&src.sensorsVar_);
  if (o.GetName()) SetName(o.GetName());
}

void rMovementPath::AddPathVariables() {
  speed_.SetFlags(3);
  interpolation_.AddStep(rInterpolator::Step, rxlt("Step"));
  interpolation_.AddStep(rInterpolator::Linear, rxlt("Linear"));
  interpolation_.AddStep(rInterpolator::Cubic, rxlt("Cubic"));
  interpolation_.SetFlags(512);
  retainOffset_.SetFlags(512);
  sensorsVar_.SetFlags(512);
  sensorsVar_.GetFilter().SetResolver(GetFunctionalityResolver());
  path_.GetPathVariable()->GetFilter().SetResolver(GetFeatureResolver());
  connections_.SetFlags(520);
  AddVariable(&speed_);
  AddVariable(&interpolation_);
  AddVariable(&retainOffset_);
  AddVariable(&sensorsVar_);
  AddVariable(path_.GetPathVariable());
  AddVariable(&connections_);
}

rMovementPath::~rMovementPath() {
  for (rSimEvent* e = parts_.head; e; e = Behind(e)) {
    delete Record(e);
    e->SetHolderData(0);
  }
}

rSimConnection* rMovementPath::GetConnection(std::uint16_t port) {
  switch (port) {
    case 0: return &input_;
    case 1: return &output_;
    default: return nullptr;
  }
}

bool rMovementPath::SetConnection(std::uint16_t port, rFunctionality* peer, std::uint16_t peerPort) {
  return ConnectPort(GetConnection(port), peer, peerPort);
}

void rMovementPath::Resolve() {
  rContainerFunctionality::Resolve();
  ResolvePersistentConnection(input_);
  ResolvePersistentConnection(output_);
  sensorsVar_.GetFilter().SetResolver(GetFunctionalityResolver());
  sensorsVar_.Validate();
  path_.SetResolver(GetFeatureResolver());
}

void rMovementPath::Evaluate() {
  path_.Init(rInterpolator::InterpolationTypes(interpolation_.GetValue()));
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

rPathProcessor* rMovementPath::SensorAt(int frame) const {
  if (frame < 0 || std::size_t(frame) >= sensorTable_.size()) return nullptr;
  return sensorTable_[std::size_t(frame)].Get();
}

void rMovementPath::Open(rSimEngine* engine) {
  engine_ = engine;
  SetFlag(FlagOn);
  rContainerFunctionality::Open(engine);
}

double rMovementPath::Now() const { return engine_ ? engine_->GetTime() : 0.0; }

double rMovementPath::GetSpeed() const {
  return std::max(const_cast<rMovementPath*>(this)->speed_.GetValue(), kMinSpeed);
}

double rMovementPath::HalfLength(rSimResource* part) {
  // A part without geometry has no extent: it counts as a point.
  rBound* bound = part ? part->GetBound() : nullptr;
  return bound && bound->IsValid() ? bound->GetHalfDiagonal().x : 0.0;
}

double rMovementPath::PathPosition(const rMoveInfo* r, double t) {
  if (r->endTime - r->startTime > 0.0)
    return r->startPos + (r->endPos - r->startPos) * (t - r->startTime) / (r->endTime - r->startTime);
  return r->startPos;
}

int rMovementPath::FindSensorPosition(double s) {
  const int n = path_.GetKeyCount();
  int k = 0;
  while (k + 1 < n && path_.GetFrameDist(k + 1) < s) ++k;
  return k;
}

double rMovementPath::FindNextPosition(rMoveInfo* r, double s, bool* hit) {
  if (hit) *hit = false;
  r->pending = nullptr;
  const int n = path_.GetKeyCount();
  for (int i = r->frameIndex + 1;; ++i) {
    if (i >= n) {
      r->pending = SensorAt(n - 1);
      return path_.GetLength();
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

double rMovementPath::CalcRelPos(const rMatrix& m) {
  const rVector at = m.GetPosition();
  for (int i = 1; i < path_.GetFrameCount(); ++i) {
    rFrame* a = path_.GetFrameFeature(i - 1) ? path_.GetFrameFeature(i - 1)->GetFrame() : nullptr;
    rFrame* b = path_.GetFrameFeature(i) ? path_.GetFrameFeature(i)->GetFrame() : nullptr;
    if (!a || !b) continue;
    const rVector p0 = a->GetMatrix().GetPosition();
    const rVector v = b->GetMatrix().GetPosition() - p0;
    const double vv = v.Dot(v);
    if (vv == 0.0) continue;
    const double t = v.Dot(at - p0) / vv;
    if (t >= 0.0 && t <= 1.0) return Lerp(t, path_.GetFrameDist(i - 1), path_.GetFrameDist(i));
  }
  return 0.0;
}

rVector rMovementPath::GetSpeedVector(rMoveInfo* r, double t) {
  rMatrix m;
  path_.Interpolate(PathPosition(r, t), &m);
  const rVector x = m.GetN() * GetSpeed();
  rMatrix world;
  if (GetResource()) world = GetResource()->Transform()->GetWorldMatrix();
  rVector v = world.GetN() * x.x + world.GetO() * x.y + world.GetA() * x.z;
  v.w = 1.0;
  return v;
}

rMovementPath::rMoveInfo* rMovementPath::NewRecord(rSimResource* part) {
  if (GetResource()) GetResource()->AddChild(part);
  auto* r = new rMoveInfo;
  EventOf(part)->SetHolderRecord(r);
  return r;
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
    r->startPos = r->endPos = CalcRelPos(*pose);
    if (retainOffset_.GetValue()) {
      rMatrix at;
      path_.Interpolate(r->startPos, &at);
      at.Invert();
      r->offset = at * *pose;
    }
    r->frameIndex = FindSensorPosition(r->startPos);
    r->atEnd = HalfLength(part) + r->startPos >= path_.GetLength();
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
  const bool on = TestFlag(FlagOn);
  rSimEvent* at = parts_.tail;
  while (at) {
    const rMoveInfo* r = Record(at);
    const double p = on ? PathPosition(r, time) : r->startPos;
    if (position < p) break;
    at = Ahead(at);
  }
  // Just behind the first part further on, or at the head.
  parts_.InsertAfter(at, e);
  AddLogicalElement(part, false);
  if (Behind(e)) Reschedule(nullptr);
}

void rMovementPath::Remove(rSimResource* part) {
  if (!rASSERT(part)) return;
  rSimEvent* e = EventOf(part);
  rMoveInfo* r = Record(e);
  if (TestFlag(FlagPathSpeed) && r)
    e->SetSpeed(TestFlag(FlagOn) ? GetSpeedVector(r, Now()) : rVector(0.0, 0.0, 0.0, 1.0));
  delete r;
  e->SetHolderData(0);
  if (e->list) RemoveLogicalElement(part);
  part->Detach();
}

bool rMovementPath::CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) {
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
    const double ht = HalfLength(tail->GetPart());
    const double hp = HalfLength(part);
    double c = ht;
    switch (input_.GetType() & kTestBits) {
      case rSimConnection::Origin: c = ht + hp; break;
      case rSimConnection::TrailingEdge: c = ht + 2.0 * hp; break;
      default: break;  // the leading edge (bits checked when read)
    }
    if (p - c >= 0.0) {
      ok = true;
    } else if (r->endPos - c > 0.0) {
      wait = (c - p) / GetSpeed();
    }
  }
  if (retry) *retry = ok ? 0.0 : wait;
  return ok;
}

void rMovementPath::ProcessSignal(rSimSignal* signal) {
  if (auto* b = dynamic_cast<rTSimSignal<bool>*>(signal)) Turn(b->GetValue());
}

double rMovementPath::ProcessEvent(rSimEvent* event, rSimEvent::Type* type) {
  rSimEvent::Type next = rSimEvent::Processing;
  double delay = 0.0;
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
  const double h = HalfLength(part);

  if (r->pending) {
    rPathProcessor* sensor = r->pending;
    sensor->ProcessPathTrigger(this, part);
    // The sensor moved or scheduled the part itself: nothing more to do here.
    if (event->IsScheduled() || event->GetHolder() != this) {
      if (type) *type = event->GetType();
      return 0.0;
    }
    r->pending = nullptr;
    r->startPos = r->endPos;
    r->startTime = r->endTime;
    if (!TestFlag(FlagOn)) {
      event->SetTime(-Now());
      next = rSimEvent::Hold;
    }
    if (type) *type = next;
    return 0.0;
  }

  r->startTime = now;
  r->startPos = current;

  if (rSimEvent* ahead = Ahead(event)) {
    const rMoveInfo* ra = Record(ahead);
    const double limit = std::max(ra->endPos - HalfLength(ahead->GetPart()), 0.0);
    const double aheadTime = ahead->GetTime();
    if (r->startPos + h >= limit) {
      r->endTime = aheadTime >= now ? aheadTime : now + kBlockedWait;
      delay = r->endTime - now;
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
    if (!hit) r->atEnd = true;
    if (type) *type = rSimEvent::Processing;
    return delay;
  }

  rFunctionality* peer = output_.GetConnection();
  double retry = -1.0;
  const bool accepted = peer && peer->CheckCapacity(part, output_.GetPort(), &retry);
  if (peer && !accepted) {
    const double stop = length - h;
    if (retry >= 0.0) {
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
    // instant, or the run would spin there.
    if (delay <= 0.0) {
      delay = retry > 0.0 ? retry : kEndRetry;
      r->endPos = current;
      r->endTime = r->startTime + delay;
    }
    if (type) *type = rSimEvent::Processing;
    return delay;
  }

  bool hit = false;
  double to = FindNextPosition(r, length, &hit);
  if (output_.GetType() != 0) {
    next = hit ? rSimEvent::Processing : rSimEvent::Transfer;
  } else {
    to = std::max(to - h, current);
    next = rSimEvent::Hold;
  }
  delay = (to - current) / speed;
  rASSERT(delay >= -1e-12);
  delay = std::max(delay, 0.0);
  r->endTime = r->startTime + delay;
  r->endPos = to;
  if (type) *type = next;
  return delay;
}

void rMovementPath::Turn(bool on) {
  if (on == TestFlag(FlagOn)) return;
  const double now = Now();
  if (on) {
    SetFlag(FlagOn);
    for (rSimEvent* e = parts_.head; e; e = Behind(e)) {
      if (e->GetTime() >= 0.0 || !e->Enable()) continue;
      rMoveInfo* r = Record(e);
      if (!r) continue;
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
      if (!r) continue;
      r->startPos = PathPosition(r, now);
      r->startTime = now;
    }
  }
  rContainerFunctionality::Turn(on);
}

void rMovementPath::Reschedule(rSimResource* part) {
  if (part) return;
  const double now = Now();
  const double length = path_.GetLength();
  for (rSimEvent* e = parts_.head; e; e = Behind(e)) {
    rMoveInfo* r = Record(e);
    if (!r) continue;
    const bool scheduled = e->IsScheduled();
    if (scheduled) {
      r->startPos = PathPosition(r, now);
      r->startTime = now;
    }
    r->endTime = r->startTime;
    r->endPos = r->startPos;
    r->frameIndex = FindSensorPosition(r->startPos);
    r->pending = nullptr;
    r->atEnd = HalfLength(e->GetPart()) + r->startPos >= length;
    if (scheduled) {
      e->SetTime(now);
      if (e->GetEngine()) e->GetEngine()->RescheduleEvent(e);
    } else if (e != adding_) {
      e->SetTime(-now);
    }
  }
}

void rMovementPath::Update(double time) {
  const bool retain = retainOffset_.GetValue();
  for (rSimEvent* e = parts_.head; e; e = Behind(e)) {
    const rMoveInfo* r = Record(e);
    rSimResource* part = e->GetPart();
    if (!r || !part) continue;
    double at = r->startPos;
    if (e->IsScheduled()) at = time > r->endTime ? r->endPos : PathPosition(r, time);
    rMatrix m;
    path_.Interpolate(at, &m);
    if (retain) m = m * r->offset;
    part->Transform()->EditLocalMatrix() = m;
  }
}

bool rMovementPath::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("Speed:Connection:Path:Sensors:RetainOffset:Interpolation")) {
    case 1: {
      double v = 0.0;
      *s >> v;
      if (s->Assert()) speed_.SetValue(std::max(v, kMinSpeed));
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
    case 4: {
      rTokenBlock block(s);
      if (!block.Open()) return false;
      rStringToken word;
      while (block.Next(word))
        if (!sensorsVar_.ReadNewItem(s)) return false;
      return block.IsClosed() && s->Assert();
    }
    case 5: {
      int v = 0;
      *s >> v;
      if (s->Assert()) retainOffset_.SetValue(v != 0);
      return s->Assert();
    }
    case 6: {
      rString word;
      *s >> word;
      if (!s->Assert()) return false;
      const int k = word.Lower().KeyIndex("step:linear:cubic");
      interpolation_.SetValue(k == 0 ? rInterpolator::Linear : k);
      return true;
    }
    default: return rContainerFunctionality::ReadToken(s, key);
  }
}

bool rMovementPath::WriteContent(rStream* s) {
  if (!rContainerFunctionality::WriteContent(s)) return false;
  *s << "Speed " << speed_.GetValue() << "\n";
  *s << "Connection \"Input\"\n";
  input_.Write(s);
  *s << "Connection \"Output\"\n";
  output_.Write(s);
  *s << "Path\n";
  path_.WriteReference(*s);
  *s << "Sensors\n{\n";
  for (int i = 0; i < sensorsVar_.GetCount(); ++i) {
    if (!sensors_[i].Get()) continue;
    *s << "Func ";
    sensorsVar_.WriteItem(i, s);
    *s << "\n";
  }
  *s << "}\n";
  *s << "RetainOffset " << (retainOffset_.GetValue() ? 1 : 0) << "\n";
  switch (interpolation_.GetValue()) {
    case rInterpolator::Linear: break;
    case rInterpolator::Step: *s << "Interpolation Step\n"; break;
    case rInterpolator::Cubic: *s << "Interpolation Cubic\n"; break;
    default: *s << "Interpolation Intersect\n"; break;
  }
  return s->Assert();
}
