/*
 * Drives a particle effect from one event that reschedules itself, with every step lasting one
 * Interval. Open starts that event in interval mode, while in burst mode ProcessSignal starts it
 * after filling the set. ProcessEvent makes, moves and deletes particles and returns the wait
 * until the next step. Update runs apart from the steps: it only derives drawn positions from
 * basePosition and velocity, which belong to the stepping code. Resolve finds the emitter frame,
 * and Evaluate puts the particle set into the node's geometry.
 */
#include "simulation/animation/rparticlesystem.h"

#include <cmath>

#include "foundation/rassert.h"
#include "foundation/rmatrix.h"
#include "foundation/rrandom.h"
#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "local/rxlt.h"
#include "scene/rbound.h"
#include "scene/rframe.h"
#include "scene/rgeocontainer.h"
#include "scene/rmessage.h"
#include "scene/rparticleset.h"
#include "service/rfeatures.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/engine/rsimwait.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimnode.h"

namespace {

const rTFunctionalityRegistration<rParticleSystem> registration("rParticleSystem");

// A particle of the interval mode lives this long.
constexpr double kParticleLife = 10.0;
// Below this vertical speed a particle starts to fade.
constexpr double kFadeSpeed = 25.0;
// Applied once per step and compounding: a fade of 1 goes to 0.8, 0.64, then 0.512. A shorter
// Interval therefore fades particles sooner in simulated time.
constexpr float kFade = 0.8f;
// Geometry flag of the particle set (drawn apart from the model geometry).
constexpr std::uint32_t kParticleSetFlag = 4;
// Frame flag cleared on the emitter frame.
constexpr unsigned char kFrameVisible = 1;

}  // namespace

// The variables hold addresses of this object's own fields, so the fields they edit and the ones
// the simulation reads are the same. frameHolder_ is declared before frame_ and so is constructed
// before its address is used.
rParticleSystem::rParticleSystem()
    : material_("Material"),
      gravity_(0.0, 0.0, -9.81, 1.0),
      burstModeVar_("BurstMode", &burstMode_),
      burstLifeVar_("BurstLife", &burstLife_),
      burstAmountVar_("BurstAmount", &burstAmount_),
      burstSpeedVar_("BurstSpeed", &burstSpeed_),
      intervalVar_("Interval", &interval_),
      particleSizeVar_("ParticleSize", &particleSize_),
      frame_("Frame", &frameHolder_, nullptr) {
  event_.SetHolder(this);
  SetFlag(FlagOn);
  particles_.AddFlags(kParticleSetFlag);
  RegisterVariables();
}

// The variables are rebuilt on this object's fields; taking them from the source would leave them
// editing the source's values. The event starts fresh, so a clone has no engine and nothing
// scheduled until Open or a signal.
rParticleSystem::rParticleSystem(const rParticleSystem& o)
    : rFunctionality(o),
      event_(),
      burstMode_(o.burstMode_),
      burstLife_(o.burstLife_),
      burstAmount_(o.burstAmount_),
      burstSpeed_(o.burstSpeed_),
      particles_(o.particles_),
      interval_(o.interval_),
      particleSize_(o.particleSize_),
      material_("Material"),
      gravity_(o.gravity_),
      burstModeVar_("BurstMode", &burstMode_),
      burstLifeVar_("BurstLife", &burstLife_),
      burstAmountVar_("BurstAmount", &burstAmount_),
      burstSpeedVar_("BurstSpeed", &burstSpeed_),
      intervalVar_("Interval", &interval_),
      particleSizeVar_("ParticleSize", &particleSize_),
      frame_("Frame", &frameHolder_, nullptr) {
  event_.SetHolder(this);
  material_.SetValue(o.material_.GetValue());
  frame_.CopyFromPtrVar(const_cast<FrameVariable*>(&o.frame_));
  particles_.AddFlags(kParticleSetFlag);
  RegisterVariables();
}

rParticleSystem::~rParticleSystem() = default;

void rParticleSystem::RegisterVariables() {
  // This array alone fixes the order in which the variables are added, which differs from the
  // order of the fields.
  rVariable* order[] = {&material_,      &intervalVar_,  &particleSizeVar_, &burstModeVar_,
                        &burstAmountVar_, &burstLifeVar_, &burstSpeedVar_,   &frame_};
  for (rVariable* v : order) {
    v->SetFlag(rVariable::NotListed);
    AddVariable(v);
  }
}

// Looks the frame up on each call, so particles made later follow an emitter that has moved. The
// translation is a copy, and w is forced to 1 to make it a point.
rVector rParticleSystem::StartPosition() {
  rFrameFeature* feature = frame_.Get();
  rFrame* frame = feature ? feature->GetFrame() : nullptr;
  if (!frame) return rVector(0.0, 0.0, 0.0, 1.0);
  rVector p = frame->GetMatrix().GetP();
  p.w = 1.0;
  return p;
}

rParticle* rParticleSystem::NewParticle() {
  rParticle* p = particles_.NewParticle();
  if (p) return p;
  rSimEngine* engine = event_.GetEngine();
  // With an engine, only the first failure goes on to the warning. Without one there is nothing to
  // remember the report, so each failed call warns.
  if (engine && !engine->FirstReport(this, "Particles")) return nullptr;
  const char* component = nullptr;
  const char* name = nullptr;
  GetReportNames(component, name);
  rMessageContext::Get()->AddWarning(rString(
      rxlt("Component '%1', behaviour '%2': the particles alive fill their memory budget (%3 particles, %4 MiB); "
           "no more are made until some die",
           component ? component : "", name ? name : "", Format("%d", particles_.GetCapacity()).c_str(),
           Format("%d", int(rParticleSet::kMemoryBudget >> 20)).c_str())));
  return nullptr;
}

void rParticleSystem::CreateNewParticles() {
  rParticle* p = NewParticle();
  if (!p) return;
  p->position = StartPosition();
  p->basePosition = p->position;
  // The draws go into named locals because C++ leaves the evaluation order of arguments open; this
  // keeps the random sequence tied to x, y, z. For draws in 0 to 1, x and y lie within 5 of zero
  // and z between 50 and 75.
  double r1 = rRandom::Random();
  double r2 = rRandom::Random();
  double r3 = rRandom::Random();
  p->velocity = rVector(10.0 * r1 - 5.0, 10.0 * r2 - 5.0, 25.0 * r3 + 50.0, 1.0);
  p->deathTime = event_.GetTime() + kParticleLife;
  p->fade = 1.0f;
  p->size = particleSize_;
}

void rParticleSystem::CreateBurstParticles() {
  // The cast truncates: with BurstAmount 30, a draw of 0.5 gives 15 particles and a draw of 0.02
  // gives none.
  int n = int(burstAmount_ * rRandom::Random());
  rSimEngine* engine = event_.GetEngine();
  // Takes the engine's time, not the event's, because ProcessSignal calls this before it schedules
  // the event for the current time.
  double now = engine ? engine->GetTime() : 0.0;
  for (int i = 0; i < n; ++i) {
    rParticle* p = NewParticle();
    // A full set stays full for the rest of the burst: a "BurstAmount" read
    // from a file may ask for billions.
    if (!p) break;
    p->position = StartPosition();
    p->basePosition = p->position;
    double s = burstSpeed_;
    double r1 = rRandom::Random();
    double r2 = rRandom::Random();
    double r3 = rRandom::Random();
    // Each component is spread evenly on its own between -s and s. With a speed of 500, draws of
    // 0.5, 0.75 and 0 give 0, 250 and -500.
    p->velocity = rVector(s * (2.0 * r1 - 1.0), s * (2.0 * r2 - 1.0), s * (2.0 * r3 - 1.0), 1.0);
    // BurstLife is the upper limit of a random life: at 3, a draw of 0.5 lets the particle live
    // 1.5 time units.
    p->deathTime = burstLife_ * rRandom::Random() + now;
    p->fade = 1.0f;
    p->size = particleSize_;
  }
}

void rParticleSystem::UpdateParticles() {
  double now = event_.GetTime();
  for (rParticle* p = particles_.GetFirst(); p;) {
    // The comparison is strict, so a particle whose death time equals this step still moves once
    // more. DeleteParticle hands back the particle to go on with, since p must not be read after
    // it.
    if (p->deathTime < now) {
      p = particles_.DeleteParticle(p);
      continue;
    }
    // Position advances with the velocity from before gravity is added; swapping the two changes
    // the path. With Interval 1 and a vertical speed of 60, the base rises by 60 and the speed
    // then drops to 50.19.
    p->basePosition += p->velocity * interval_;
    p->velocity.x += gravity_.x * interval_;
    p->velocity.y += gravity_.y * interval_;
    p->velocity.z += gravity_.z * interval_;
    // Only vertical speed counts. An interval particle starting at 60 first fades on its fourth
    // step, at 20.76, while a burst particle thrown sideways or down fades from its first.
    if (p->velocity.z < kFadeSpeed) p->fade *= kFade;
    p = p->next;
  }
}

double rParticleSystem::ProcessEvent(rSimEvent* event, rSimEvent::Type* next) {
  if (event != &event_) {
    if (next) *next = rSimEvent::Idle;
    return 0.0;
  }
  // Creation comes before the update, so a new particle is moved and slowed in this same step.
  // Switching the system off stops only creation; living particles still run out their time.
  if (TestFlag(FlagOn) && !burstMode_) CreateNewParticles();
  UpdateParticles();
  const double wait = rCheckWait(this, "Interval", interval_, event_.GetEngine());
  // In burst mode an empty set ends the stepping, and the next signal starts it again. Interval
  // mode keeps going with an empty set, and a negative wait stops either mode.
  if (next) *next = (wait < 0.0 || (burstMode_ && particles_.Count() == 0)) ? rSimEvent::Idle : rSimEvent::Processing;
  return wait < 0.0 ? 0.0 : wait;
}

void rParticleSystem::Open(rSimEngine* engine) {
  SetFlag(FlagOn);
  // Set in both modes, because ProcessSignal and CreateBurstParticles get their engine from the
  // event.
  event_.SetEngine(engine);
  event_.SetHolder(this);
  if (!burstMode_ && engine) event_.Schedule(rSimEvent::Processing, 0.0);
}

void rParticleSystem::Close(rSimEngine*) {
  // Removes the event through the engine it was given in Open, not through the argument.
  if (event_.IsScheduled()) event_.GetEngine()->RemoveEvent(&event_);
  particles_.Reset();
}

void rParticleSystem::ProcessSignal(rSimSignal* signal) {
  // Any change of a bool signal counts, whatever the new value.
  if (!dynamic_cast<rTSimSignal<bool>*>(signal)) return;
  if (burstMode_) CreateBurstParticles();
  rSimEngine* engine = event_.GetEngine();
  // A signal that arrives while particles are still alive adds its burst to the steps already
  // under way, without scheduling the event twice.
  if (!event_.IsScheduled() && engine) {
    event_.SetHolder(this);
    event_.Schedule(rSimEvent::Processing, engine->GetTime());
  }
}

// Recomputes each position from basePosition, so repeated calls do not add up. A base height of
// 100, a vertical speed of 40 and a dt of 0.25 give 110.
void rParticleSystem::Update(double x) {
  double dt = x - event_.GetTime();
  for (rParticle* p = particles_.GetFirst(); p; p = p->next) p->position = p->basePosition + p->velocity * dt;
  particles_.UpdateGeometry();
}

void rParticleSystem::Resolve() {
  rFunctionality::Resolve();
  // The resolver is set before Get, which needs it to find the frame the reference names.
  frame_.SetSourceResolver(GetFeatureResolver());
  rFrameFeature* feature = frame_.Get();
  rFrame* frame = feature ? feature->GetFrame() : nullptr;
  if (!frame) return;
  // While no particle lives, the set's box is a small one round the emitter.
  rVector centre = frame->GetMatrix().GetP();
  rBBox box;
  box.SetCenterAndHalf(centre, rVector(1.0, 1.0, 1.0, 1.0));
  particles_.SetEmptyBox(box);
  frame->UnsetFlag(kFrameVisible);
}

void rParticleSystem::Evaluate() {
  rSimNode* node = GetNode();
  if (!rASSERT(GetResource() && node)) return;
  // The container test lets this run repeatedly while adding the set only once. The material is
  // passed on every time, so a changed one takes effect.
  if (!particles_.GetContainer()) {
    if (rGeometry* geometry = node->GetGeometry())
      if (rGeoContainer* container = geometry->AllocContainer()) container->AddSet(&particles_, false);
  }
  particles_.SetMaterial(material_.GetValue());
}

bool rParticleSystem::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  *s << "Material ";
  material_.WriteValue(s);
  *s << "\n";
  *s << "Interval " << interval_ << "\n";
  *s << "ParticleSize " << particleSize_ << "\n";
  *s << "BurstAmount " << burstAmount_ << "\n";
  *s << "BurstLife " << burstLife_ << "\n";
  *s << "BurstSpeed " << burstSpeed_ << "\n";
  // A reference that yields no frame is left out, and reading the text back then leaves Frame as
  // it was.
  if (frame_.Get()) {
    *s << "Frame ";
    frame_.WriteValue(s);
    *s << "\n";
  }
  *s << "BurstMode " << (burstMode_ ? 1 : 0) << "\n";
  return s->Assert();
}

bool rParticleSystem::ReadToken(rStream* s, rString& key) {
  // KeyIndex gives the one-based place in this list, so the case numbers must follow its order:
  // "Interval" is 2. The names must also match those WriteContent puts out.
  switch (key.KeyIndex("Material:Interval:ParticleSize:BurstAmount:BurstLife:BurstSpeed:Frame:BurstMode")) {
    case 1: return material_.ReadValue(s);
    case 2: *s >> interval_; break;
    case 3: *s >> particleSize_; break;
    case 4: *s >> burstAmount_; break;
    case 5: *s >> burstLife_; break;
    case 6: *s >> burstSpeed_; break;
    case 7: return frame_.ReadValue(s);
    case 8: {
      long long v = 0;
      *s >> v;
      burstMode_ = v != 0;
      break;
    }
    default: return rFunctionality::ReadToken(s, key);
  }
  return s->Assert();
}
