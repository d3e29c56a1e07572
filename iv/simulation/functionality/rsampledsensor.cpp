#include "simulation/functionality/rsampledsensor.h"

#include <algorithm>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "rt/rtcmdevent.h"
#include "scene/rcollisiontraverser.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rtransforms.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/engine/rsimwait.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {
// Saved and shown, as the sensors' other settings.
constexpr unsigned kAnswerMissFlags = 520;
}  // namespace

rSampledSensor::rSampledSensor(const char* containerName, const char* componentName)
    : updateSceneVar_("UpdateScene", &updateScene_),
      useSamplingVar_("UseSampling", &useSampling_),
      sampleTimeVar_("SampleTime", &sampleTime_),
      answerMissVar_("AnswerMiss", &answerMiss_),
      containerVar_(containerName, &container_, nullptr),
      componentVar_(componentName, &component_, nullptr),
      boolVar_("BoolSignal", &bool_, nullptr) {
  Init();
}

rSampledSensor::rSampledSensor(const rSampledSensor& o)
    : rFunctionality(o),
      updateScene_(o.updateScene_),
      useSampling_(o.useSampling_),
      sampleTime_(o.sampleTime_),
      answerMiss_(o.answerMiss_),
      updateSceneVar_("UpdateScene", &updateScene_),
      useSamplingVar_("UseSampling", &useSampling_),
      sampleTimeVar_("SampleTime", &sampleTime_),
      answerMissVar_("AnswerMiss", &answerMiss_),
      containerVar_(o.containerVar_.GetName().c_str(), &container_, nullptr),
      componentVar_(o.componentVar_.GetName().c_str(), &component_, nullptr),
      boolVar_("BoolSignal", &bool_, nullptr) {
  Init();
  auto& src = const_cast<rSampledSensor&>(o);
  containerVar_.CopyFromPtrVar(&src.containerVar_);
  componentVar_.CopyFromPtrVar(&src.componentVar_);
  boolVar_.CopyFromPtrVar(&src.boolVar_);
}

void rSampledSensor::Init() {
  event_.SetHolder(this);
  SetFlag(FlagOn);
  answerMissVar_.SetFlags(kAnswerMissFlags);
  drawing_.SetLevel(rDsgGroup::BehaviourLevel);
  drawing_.AllocBound();
  drawing_.AllocGeometry();
  drawing_.AllocTransform();
  for (rPointerVariable* v : {static_cast<rPointerVariable*>(&containerVar_), static_cast<rPointerVariable*>(&componentVar_),
                              static_cast<rPointerVariable*>(&boolVar_)})
    v->SetSourceResolver(GetFunctionalityResolver());
}

rSampledSensor::~rSampledSensor() {
  Close(event_.GetEngine());
  drawing_.Detach();
}

void rSampledSensor::Resolve() {
  rFunctionality::Resolve();
  rASSERT(GetResource());
  for (rPointerVariable* v : {static_cast<rPointerVariable*>(&containerVar_), static_cast<rPointerVariable*>(&componentVar_),
                              static_cast<rPointerVariable*>(&boolVar_)}) {
    v->SetSourceResolver(GetFunctionalityResolver());
    v->Validate();
  }
}

void rSampledSensor::Associate() {
  rFunctionality::Associate();
  drawing_.Detach();
  if (!rASSERT(GetResource() && GetNode())) return;
  GetNode()->Visualization()->AddChild(&drawing_);
}

void rSampledSensor::UnAssociate() {
  rFunctionality::UnAssociate();
  rASSERT(GetResource());
  drawing_.Detach();
}

void rSampledSensor::Open(rSimEngine* engine) {
  if (auto* c = componentVar_.Get()) c->SetValue(nullptr);
  if (auto* b = boolVar_.Get()) b->SetValue(false);
  event_.SetEngine(engine);
  event_.SetHolder(this);
  if (engine && TestFlag(FlagOn) && useSampling_) event_.Schedule(rSimEvent::Processing, 0.0);
}

void rSampledSensor::Close(rSimEngine*) {
  if (event_.IsScheduled() && event_.GetEngine()) event_.GetEngine()->RemoveEvent(&event_);
}

void rSampledSensor::Turn(bool on) {
  rSimEngine* engine = event_.GetEngine();
  if (on) {
    SetFlag(FlagOn);
    // A sample already pending stays as it is; an event left queued idle by
    // the last sample is taken over.
    const bool pending = event_.IsScheduled() && event_.GetType() == rSimEvent::Processing;
    if (engine && !pending) event_.Schedule(rSimEvent::Processing, engine->GetTime());
  } else {
    ClearFlag(FlagOn);
    if (event_.IsScheduled() && engine) engine->RemoveEvent(&event_);
  }
  rFunctionality::Turn(on);
}

void rSampledSensor::ProcessSignal(rSimSignal* signal) {
  if (auto* b = dynamic_cast<rTSimSignal<bool>*>(signal)) Turn(b->GetValue());
}

double rSampledSensor::ProcessEvent(rSimEvent*, rSimEvent::Type* next) {
  if (next) *next = rSimEvent::Idle;
  if (!TestFlag(FlagOn)) return 0.0;
  Sample();
  if (!useSampling_) {
    // One look: the sensor is off again and its event idle, which the engine
    // requeues at the current time whatever the delay answered.
    ClearFlag(FlagOn);
    return sampleTime_;
  }
  double wait = rCheckWait(this, "SampleTime", sampleTime_, event_.GetEngine());
  if (wait < 0.0) return 0.0;
  if (next) *next = rSimEvent::Processing;
  return wait;
}

bool rSampledSensor::IsBehaviourDrawing(rDsgNode* node) {
  for (rDsgNode* n = node; n; n = n->parent) {
    rDsgGroup* g = n->AsGroup();
    if (!g) continue;
    if (g->GetLevel() == rDsgGroup::BehaviourLevel) return true;
    if (rDsgGroup::IsSingleBit(g->GetLevel())) return false;
  }
  return false;
}

void rSampledSensor::Report(rSimResource* hit) {
  if (hit) {
    if (auto* c = componentVar_.Get()) c->SetAndTrigger(hit);
    if (auto* b = boolVar_.Get()) b->SetAndTrigger(true);
    return;
  }
  if (auto* c = componentVar_.Get()) {
    if (answerMiss_ && !useSampling_)
      c->SetAndTrigger(nullptr);
    else
      c->SetValue(nullptr);
  }
  if (auto* b = boolVar_.Get()) b->SetValue(false);
}

void rSampledSensor::WriteAnswerMiss(rStream* s) const {
  if (answerMiss_) *s << "AnswerMiss 1\n";
}

double rSampledSensor::Now() const {
  rSimEngine* engine = event_.GetEngine();
  rASSERT(engine);
  return engine ? engine->GetTime() : 0.0;
}

void rSampledSensor::UpdateTree(bool force) {
  if (!updateScene_ || !GetNode()) return;
  GetNode()->UpdateTreePath(Now(), false, force);
}

void rSampledSensor::WriteRef(rStream* s, const char* key, rPointerVariable& v) {
  if (!v.GetRawTarget() && !v.IsPending()) return;
  *s << key << " ";
  v.WriteValue(s);
  *s << "\n";
}

bool rSampledSensor::ReadSampleTime(rStream* s) {
  // Kept as read; a wait that does not move the clock is dealt with when the
  // sensor re-arms (rCheckWait).
  double v = 0.0;
  *s >> v;
  if (!s->Assert()) return false;
  sampleTime_ = v;
  return true;
}

bool rSampledSensor::ReadFlag(rStream* s, bool& value) {
  long long v = 0;
  *s >> v;
  if (s->Assert()) value = v != 0;
  return s->Assert();
}

void rSampledSensor::GetBoundVectors(const rVector& lower, const rVector& upper, rVector& min, rVector& max) {
  min = rVector(std::min(lower.x, upper.x), std::min(lower.y, upper.y), std::min(lower.z, upper.z));
  max = rVector(std::max(lower.x, upper.x), std::max(lower.y, upper.y), std::max(lower.z, upper.z));
}

void rSampledSensor::BuildBoxVisualization() {
  box_ = new rPolyMesh();
  box_->AddFlags(4);
  const double unit[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
  corners_.clear();
  for (const auto& c : unit) corners_.push_back(box_->AddPoint(c[0], c[1], c[2]));
  const int quads[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {3, 2, 6, 7}, {0, 4, 5, 1}, {1, 5, 6, 2}, {0, 3, 7, 4}};
  for (const auto& q : quads) {
    rPolygon* p = box_->NewPolygon();
    for (int i : q) p->AddVertex(corners_[std::size_t(i)]);
  }
  box_->Update(true);
  drawing_.GetGeoContainer()->AddSet(box_);
}

void rSampledSensor::PlaceBox(const rVector& min, const rVector& max) {
  if (!box_) return;
  const rVector size = max - min;
  for (std::size_t i = 0; i < corners_.size(); ++i) {
    rVector p = min;
    if (i == 1 || i == 2 || i == 5 || i == 6) p.x += size.x;
    if (i >= 4) p.y += size.y;
    if (i == 2 || i == 3 || i == 6 || i == 7) p.z += size.z;
    corners_[i]->position = rVector(p.x, p.y, p.z);
  }
  box_->Update(false);
  drawing_.UpdateBound();
}

rSimResource* rSampledSensor::CollideBox(bool testParent) {
  rSimNode* node = GetNode();
  rSimNode* world = node ? node->GetWorldRootNode() : nullptr;
  if (!rASSERT(world)) return nullptr;
  if (!traverser_) traverser_ = std::make_unique<rCollisionTraverser>();
  // The box is placed in the node's coordinates, whatever the display pass
  // has done since it was linked.
  if (rTransforms* t = drawing_.GetTransforms()) t->Update(true, node->Transform()->GetWorldMatrix(), true);
  traverser_->SetOptions(0);
  traverser_->SetCollisionDisplay(false);
  // The sensor's own component is filtered below rather than left out of
  // the traversal: the box itself hangs inside it.
  traverser_->SetExcludedGroup(nullptr);
  traverser_->BeginCollisionTesting();
  traverser_->Traverse(&drawing_, false, world->Visualization(), true, 0.0);
  traverser_->EndCollisionTesting();
  rSimResource* own = GetResource();
  for (int i = 0; i < traverser_->GetCollisionCount(); ++i) {
    const rCollisionTraverser::CollisionRecord* r = traverser_->GetCollisionRecord(i);
    rDsgElement* other = r ? r->element[1] : nullptr;
    if (!rASSERT(other)) return nullptr;
    if (IsBehaviourDrawing(other)) continue;
    if (!testParent && own) {
      bool inside = false;
      for (rDsgNode* n = other; n && !inside; n = n->parent) inside = n == own->Visualization();
      if (inside) continue;
    }
    rDsgGroup* g = other->AsGroup();
    void* data = g ? g->GetGroupData() : nullptr;
    return data ? static_cast<rSimNode*>(data)->GetResource() : nullptr;
  }
  return nullptr;
}
