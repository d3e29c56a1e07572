#include "simulation/functionality/rbidirectionalpath.h"

#include <algorithm>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "local/rxlt.h"
#include "scene/rframe.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rpathhandover.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimresource.h"

namespace {
constexpr double kBlockedWait = 0.1;
constexpr double kTinyWait = 0.001;
constexpr double kBackRetry = 0.25;   // a refused part going backward asks again
constexpr double kForthRetry = 1.0;   // ... going forward
constexpr unsigned kTestBits = rSimConnection::LeadingEdge | rSimConnection::Origin | rSimConnection::TrailingEdge;
constexpr std::uint8_t kBothWays = rSimConnection::Input | rSimConnection::Output;

rSimEvent* Prev(rSimEvent* e) { return rTDLinkList<rSimEvent>::Prev(e); }
rSimEvent* Next(rSimEvent* e) { return rTDLinkList<rSimEvent>::Next(e); }
using Info = rBiDirectionalPath::rMoveInfo;
Info* Rec(const rSimEvent* e) { return e->GetHolderRecord<Info>(); }
}  // namespace

rBiDirectionalPath::rBiDirectionalPath()
    : speed_("Speed", rMovementPath::kMinSpeed, 3.4028234663852886e+38),
      direction_("Direction"),
      interpolation_("Interpolation"),
      retainOffset_("RetainOffset"),
      sensorsVar_("Sensors", &sensors_),
      connections_("Connections", this) {
  inOut1_.SetName("InOut1");
  inOut1_.SetId(0);
  inOut1_.SetType(kBothWays);
  inOut2_.SetName("InOut2");
  inOut2_.SetId(1);
  inOut2_.SetType(kBothWays);
  speed_.SetValue(20.0);
  direction_.SetValue(Forward);
  interpolation_.SetValue(rInterpolator::Linear);
  AddPathVariables();
  SetFlag(FlagOn | FlagLogicalCapacity);
}

rBiDirectionalPath::rBiDirectionalPath(const rBiDirectionalPath& o)
    : rContainerFunctionality(o),
      speed_("Speed", rMovementPath::kMinSpeed, 3.4028234663852886e+38),
      direction_("Direction"),
      interpolation_("Interpolation"),
      retainOffset_("RetainOffset"),
      sensorsVar_("Sensors", &sensors_),
      path_(const_cast<rSimPath&>(o.path_)),
      connections_("Connections", this) {
  auto& src = const_cast<rBiDirectionalPath&>(o);
  inOut1_.SetName(o.inOut1_.GetName());
  inOut2_.SetName(o.inOut2_.GetName());
  ConvertConnectionPersistent(inOut1_, o.inOut1_);
  ConvertConnectionPersistent(inOut2_, o.inOut2_);
  inOut1_.SetId(0);
  inOut1_.SetType(o.inOut1_.GetType());
  inOut2_.SetId(1);
  inOut2_.SetType(o.inOut2_.GetType());
  speed_.SetValue(src.speed_.GetValue());
  direction_.SetValue(src.direction_.GetValue());
  interpolation_.SetValue(src.interpolation_.GetValue());
  retainOffset_.SetValue(src.retainOffset_.GetValue());
  AddPathVariables();
  sensorsVar_.CopyFromPtrListVar(&src.sensorsVar_);
  SetFlags(FlagOn | FlagLogicalCapacity);
  if (o.GetName()) SetName(o.GetName());
}

void rBiDirectionalPath::AddPathVariables() {
  speed_.SetFlags(3);
  direction_.AddStep(Forward, rxlt("Forward"));
  direction_.AddStep(Backward, rxlt("Backward"));
  direction_.AddStep(ForwardAuto, rxlt("Forward (Auto)"));
  direction_.AddStep(BackwardAuto, rxlt("Backward (Auto)"));
  direction_.SetFlags(3);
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
  AddVariable(&direction_);
  AddVariable(&interpolation_);
  AddVariable(&retainOffset_);
  AddVariable(&sensorsVar_);
  AddVariable(path_.GetPathVariable());
  AddVariable(&connections_);
}

rBiDirectionalPath::~rBiDirectionalPath() {
  for (rSimEvent* e = parts_.head; e; e = Next(e)) {
    delete Rec(e);
    e->SetHolderData(0);
  }
}

rSimConnection* rBiDirectionalPath::GetConnection(std::uint16_t port) {
  switch (port) {
    case 0: return &inOut1_;
    case 1: return &inOut2_;
    default: return nullptr;
  }
}

bool rBiDirectionalPath::SetConnection(std::uint16_t port, rFunctionality* peer, std::uint16_t peerPort) {
  return ConnectPort(GetConnection(port), peer, peerPort);
}

void rBiDirectionalPath::Resolve() {
  rContainerFunctionality::Resolve();
  ResolvePersistentConnection(inOut1_);
  ResolvePersistentConnection(inOut2_);
  sensorsVar_.GetFilter().SetResolver(GetFunctionalityResolver());
  sensorsVar_.Validate();
  path_.SetResolver(GetFeatureResolver());
}

void rBiDirectionalPath::Evaluate() {
  path_.Init(rInterpolator::InterpolationTypes(interpolation_.GetValue()));
  sensorTable_.clear();
  sensorTable_.resize(std::size_t(path_.GetFrameCount()));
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

rPathProcessor* rBiDirectionalPath::SensorAt(int frame) const {
  if (frame < 0 || std::size_t(frame) >= sensorTable_.size()) return nullptr;
  return sensorTable_[std::size_t(frame)].Get();
}

void rBiDirectionalPath::Open(rSimEngine* engine) {
  engine_ = engine;
  SetFlag(FlagOn);
  rContainerFunctionality::Open(engine);
}

double rBiDirectionalPath::Now() const { return engine_ ? engine_->GetTime() : 0.0; }

double rBiDirectionalPath::GetSpeed() const {
  return std::max(const_cast<rBiDirectionalPath*>(this)->speed_.GetValue(), rMovementPath::kMinSpeed);
}

void rBiDirectionalPath::SetDirection(Direction d) {
  direction_.SetValue(int(d) | (direction_.GetValue() & Auto));
  Reschedule(nullptr);
}

int rBiDirectionalPath::FindSensorPosition(double s) {
  const int n = path_.GetKeyCount();
  if (IsForward()) {
    int k = 0;
    while (k + 1 < n && path_.GetFrameDist(k + 1) < s) ++k;
    return k;
  }
  int k = n;
  while (k > 0 && path_.GetFrameDist(k - 1) > s) --k;
  return k;
}

double rBiDirectionalPath::FindNextPosition(rMoveInfo* r, double s, bool* hit) {
  if (hit) *hit = false;
  r->pending = nullptr;
  const int n = path_.GetKeyCount();
  if (IsForward()) {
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

double rBiDirectionalPath::CalcRelPos(const rMatrix& m) {
  const rVector at = m.GetPosition();
  for (int i = 1; i < path_.GetFrameCount(); ++i) {
    rFrameFeature* fa = path_.GetFrameFeature(i - 1);
    rFrameFeature* fb = path_.GetFrameFeature(i);
    if (!fa || !fb || !fa->GetFrame() || !fb->GetFrame()) continue;
    const rVector p0 = fa->GetFrame()->GetMatrix().GetPosition();
    const rVector v = fb->GetFrame()->GetMatrix().GetPosition() - p0;
    const double vv = v.Dot(v);
    if (vv == 0.0) continue;
    const double t = v.Dot(at - p0) / vv;
    if (t >= 0.0 && t <= 1.0) return rMovementPath::Lerp(t, path_.GetFrameDist(i - 1), path_.GetFrameDist(i));
  }
  return 0.0;
}

rVector rBiDirectionalPath::GetSpeedVector(rMoveInfo* r, double t) {
  rMatrix m;
  path_.Interpolate(rMovementPath::PathPosition(r, t), &m);
  const rVector x = m.GetN() * GetSpeed();
  rMatrix world;
  if (GetResource()) world = GetResource()->Transform()->GetWorldMatrix();
  rVector v = world.GetN() * x.x + world.GetO() * x.y + world.GetA() * x.z;
  v.w = 1.0;
  return v;
}

rBiDirectionalPath::rMoveInfo* rBiDirectionalPath::NewRecord(rSimResource* part) {
  GetResource()->AddChild(part);
  auto* r = new rMoveInfo;
  static_cast<rSimEvent*>(part)->SetHolderRecord(r);
  return r;
}

void rBiDirectionalPath::Add(rSimResource* part, std::uint16_t port) {
  if (!rASSERT(part) || !rASSERT(GetResource())) return;
  rMoveInfo* r = NewRecord(part);
  rSimEvent* e = part;
  if (port == 0) {
    parts_.AddTail(e);
  } else {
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
    r->startPos = r->endPos = CalcRelPos(*pose);
    if (retainOffset_.GetValue()) {
      rMatrix at;
      path_.Interpolate(r->startPos, &at);
      at.Invert();
      r->offset = at * *pose;
    }
    r->frameIndex = FindSensorPosition(r->startPos);
    adding_ = e;
    AddToLogicalPosition(part, r->startPos, Now());
    adding_ = nullptr;
  } else {
    AddLogicalElement(part, true);
  }
  if (!TestFlag(FlagOn)) e->SetTime(-Now());
  e->SetType(rSimEvent::Processing);
}

void rBiDirectionalPath::AddToLogicalPosition(rSimResource* part, double position, double time) {
  rSimEvent* e = part;
  const bool on = TestFlag(FlagOn);
  rSimEvent* at = parts_.tail;
  while (at) {
    const rMoveInfo* r = Rec(at);
    const double p = on ? rMovementPath::PathPosition(r, time) : r->startPos;
    if (position < p) break;
    at = Prev(at);
  }
  parts_.InsertAfter(at, e);
  AddLogicalElement(part, false);
  if (IsForward() ? Next(e) != nullptr : Prev(e) != nullptr) Reschedule(nullptr);
}

void rBiDirectionalPath::Remove(rSimResource* part) {
  if (!rASSERT(part)) return;
  rSimEvent* e = part;
  rMoveInfo* r = Rec(e);
  if (TestFlag(FlagPathSpeed) && r)
    e->SetSpeed(TestFlag(FlagOn) ? GetSpeedVector(r, Now()) : rVector(0.0, 0.0, 0.0, 1.0));
  delete r;
  e->SetHolderData(0);
  if (e->list) RemoveLogicalElement(part);
  part->Detach();
}

bool rBiDirectionalPath::CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) {
  if (retry) *retry = -1.0;
  rSimConnection* entry = GetConnection(port);
  if (!entry || !entry->HasType(rSimConnection::Input) || !TestFlag(FlagOn) || !TestFlag(FlagLogicalCapacity) ||
      !CheckLogicalCapacity(part))
    return false;
  // Run away from the side that offers, whatever the answer below.
  if (direction_.GetValue() & Auto) SetDirection(port != 0 ? Backward : Forward);
  const double length = path_.GetLength();
  const double speed = GetSpeed();
  const double hp = rMovementPath::HalfLength(part);
  auto clearance = [&](rSimResource* neighbour) {
    const double hn = rMovementPath::HalfLength(neighbour);
    switch (inOut1_.GetType() & kTestBits) {
      case rSimConnection::Origin: return hn + hp;
      case rSimConnection::TrailingEdge: return hn + 2.0 * hp;
      default: return hn;
    }
  };
  if (port != 0) {
    if (IsForward()) return false;
    rSimEvent* head = parts_.head;
    if (!head) {
      if (retry) *retry = 0.0;
      return true;
    }
    const rMoveInfo* r = Rec(head);
    const double p = rMovementPath::PathPosition(r, head->GetTime());
    const double c = clearance(head->GetPart());
    if (length >= p + c) {
      if (retry) *retry = 0.0;
      return true;
    }
    if (length > c + r->endPos && retry) *retry = (p + c - length) / speed;
    return false;
  }
  if (direction_.GetValue() & Backward) return false;
  rSimEvent* tail = parts_.tail;
  if (!tail) {
    if (retry) *retry = 0.0;
    return true;
  }
  const rMoveInfo* r = Rec(tail);
  const double p = rMovementPath::PathPosition(r, tail->GetTime());
  const double c = clearance(tail->GetPart());
  if (p - c >= 0.0) {
    if (retry) *retry = 0.0;
    return true;
  }
  if (r->endPos - c > 0.0 && retry) *retry = (c - p) / speed;
  return false;
}

void rBiDirectionalPath::ProcessSignal(rSimSignal* signal) {
  if (auto* b = dynamic_cast<rTSimSignal<bool>*>(signal)) Turn(b->GetValue());
}

double rBiDirectionalPath::ProcessEvent(rSimEvent* event, rSimEvent::Type* type) {
  rMoveInfo* r = event ? Rec(event) : nullptr;
  if (!rASSERT(r)) {
    if (type) *type = rSimEvent::Idle;
    return 0.0;
  }
  if (r->pending) {
    r->pending->ProcessPathTrigger(this, event->GetPart());
    if (event->IsScheduled() || event->GetHolder() != this) {
      if (type) *type = event->GetType();
      return 0.0;
    }
    r->pending = nullptr;
    r->startPos = r->endPos;
    r->startTime = r->endTime;
    rSimEvent::Type next = rSimEvent::Processing;
    if (!TestFlag(FlagOn)) {
      event->SetTime(-Now());
      next = rSimEvent::Hold;
    }
    if (type) *type = next;
    return 0.0;
  }
  r->startTime = event->GetTime();
  r->startPos = r->endPos;
  return IsForward() ? PlanForward(event, r, type) : PlanBackward(event, r, type);
}

double rBiDirectionalPath::PlanForward(rSimEvent* event, rMoveInfo* r, rSimEvent::Type* type) {
  const double now = r->startTime;
  const double current = r->startPos;
  const double speed = GetSpeed();
  const double length = path_.GetLength();
  const double h = rMovementPath::HalfLength(event->GetPart());
  double delay = 0.0;
  rSimEvent::Type next = rSimEvent::Processing;
  if (rSimEvent* ahead = Prev(event)) {
    const rMoveInfo* ra = Rec(ahead);
    const double limit = std::max(ra->endPos - rMovementPath::HalfLength(ahead->GetPart()), 0.0);
    const double aheadTime = ahead->GetTime();
    if (current + h >= limit) {
      r->endTime = aheadTime;
      r->endPos = current;
      delay = r->endTime - now;
      if (delay <= 0.0) delay = kTinyWait;
    } else {
      const double to = FindNextPosition(r, std::max(limit - h, current));
      delay = (to - current) / speed;
      if (delay <= 0.0) delay = aheadTime - now > 0.0 ? aheadTime - now : kTinyWait;
      r->endPos = to;
      r->endTime = now + delay;
    }
  } else if (!r->atEnd) {
    bool hit = false;
    const double to = FindNextPosition(r, std::max(length - h, current), &hit);
    delay = std::max((to - current) / speed, 0.0);
    r->endPos = to;
    r->endTime = now + delay;
    if (!hit) r->atEnd = true;
  } else {
    delay = rPlanForwardHandover(inOut2_, event, r, length, h, speed, kForthRetry, &next,
                                 [this](rMoveInfo* m, double p, bool* hit = nullptr) {
                                   return FindNextPosition(m, p, hit);
                                 });
  }
  if (r->endTime < now) r->endTime = now;
  if (type) *type = next;
  return delay;
}

double rBiDirectionalPath::PlanBackward(rSimEvent* event, rMoveInfo* r, rSimEvent::Type* type) {
  const double now = r->startTime;
  const double current = r->startPos;
  const double speed = GetSpeed();
  const double length = path_.GetLength();
  const double h = rMovementPath::HalfLength(event->GetPart());
  double delay = 0.0;
  rSimEvent::Type next = rSimEvent::Processing;
  if (rSimEvent* ahead = Next(event)) {
    const rMoveInfo* ra = Rec(ahead);
    const double limit = std::min(ra->endPos + rMovementPath::HalfLength(ahead->GetPart()), length);
    const double aheadTime = ahead->GetTime();
    if (current - h > limit) {
      const double to = FindNextPosition(r, std::min(limit + h, current));
      delay = (current - to) / speed;
      if (delay <= 0.0) delay = aheadTime - now > 0.0 ? aheadTime - now : kTinyWait;
      r->endPos = to;
      r->endTime = now + delay;
    } else {
      r->endTime = aheadTime;
      r->endPos = current;
      delay = r->endTime - now;
      if (delay <= 0.0) delay = kTinyWait;
    }
  } else if (!r->atEnd) {
    bool hit = false;
    const double to = FindNextPosition(r, std::min(h, current), &hit);
    delay = std::max((current - to) / speed, 0.0);
    r->endPos = to;
    r->endTime = now + delay;
    if (!hit) r->atEnd = true;
  } else {
    delay = rPlanBackwardHandover(inOut1_, event, r, h, speed, kBackRetry, &next,
                                  [this](rMoveInfo* m, double p, bool* hit = nullptr) {
                                    return FindNextPosition(m, p, hit);
                                  });
  }
  if (r->endTime < now) r->endTime = now;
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
      r->startPos = rMovementPath::PathPosition(r, now);
      r->startTime = now;
      r->frameIndex = FindSensorPosition(r->startPos);
    }
  }
  rContainerFunctionality::Turn(on);
}

void rBiDirectionalPath::Reschedule(rSimResource* part) {
  if (part) return;
  const double now = Now();
  for (rSimEvent* e = parts_.head; e; e = Next(e)) {
    rMoveInfo* r = Rec(e);
    if (!r) continue;
    const bool scheduled = e->IsScheduled();
    if (scheduled) {
      r->startPos = rMovementPath::PathPosition(r, now);
      r->startTime = now;
    }
    r->endTime = r->startTime;
    r->endPos = r->startPos;
    r->frameIndex = FindSensorPosition(r->startPos);
    r->pending = nullptr;
    if (scheduled && e->GetEngine()) e->GetEngine()->RescheduleEvent(e);
  }
}

void rBiDirectionalPath::Update(double time) {
  const bool retain = retainOffset_.GetValue();
  for (rSimEvent* e = parts_.head; e; e = Next(e)) {
    const rMoveInfo* r = Rec(e);
    rSimResource* part = e->GetPart();
    if (!r || !part) continue;
    double at = r->startPos;
    if (e->IsScheduled()) at = time > r->endTime ? r->endPos : rMovementPath::PathPosition(r, time);
    rMatrix m;
    path_.Interpolate(at, &m);
    if (retain) m = m * r->offset;
    part->Transform()->EditLocalMatrix() = m;
  }
}

bool rBiDirectionalPath::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("Connection:Speed:Direction:Sensors:Path:RetainOffset:Interpolation")) {
    case 1: {
      rString which;
      *s >> which;
      if (!s->Assert()) return false;
      switch (which.KeyIndex("Input:Output")) {
        case 1: return rReadConveyorInput(s, inOut1_);
        case 2: return inOut2_.Read(s);
        default: return false;
      }
    }
    case 2: {
      double v = 0.0;
      *s >> v;
      if (s->Assert()) speed_.SetValue(std::max(v, rMovementPath::kMinSpeed));
      return s->Assert();
    }
    case 3: {
      int v = 0;
      *s >> v;
      if (s->Assert()) direction_.SetValue(v);
      return s->Assert();
    }
    case 4: {
      rTokenBlock block(s);
      if (!block.Open()) return false;
      rStringToken word;
      while (block.Next(word))
        if (!sensorsVar_.ReadNewItem(s)) return false;
      return block.IsClosed() && s->Assert();
    }
    case 5: return path_.ReadReference(*s);
    case 6: {
      int v = 0;
      *s >> v;
      if (s->Assert()) retainOffset_.SetValue(v != 0);
      return s->Assert();
    }
    case 7: {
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

bool rBiDirectionalPath::WriteContent(rStream* s) {
  if (!rContainerFunctionality::WriteContent(s)) return false;
  *s << "Speed " << speed_.GetValue() << "\n";
  *s << "Direction " << direction_.GetValue() << "\n";
  *s << "Connection \"Input\"\n";
  inOut1_.Write(s);
  *s << "Connection \"Output\"\n";
  inOut2_.Write(s);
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
