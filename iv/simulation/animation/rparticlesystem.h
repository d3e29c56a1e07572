#pragma once
// rParticleSystem: a visual effect that emits particles from a frame of its
// component and moves them under gravity in simulated time, drawn as a
// particle set in the node's geometry.
//   interval mode (BurstMode off): one particle per Interval for the whole
//     run, each living 10 time units;
//   burst mode: each trigger of a bool signal the system listens to emits a
//     random number of particles (below BurstAmount); the system runs only
//     while particles are alive.
#include "foundation/rvector.h"
#include "rt/rtpointervariable.h"
#include "rt/rtvariable.h"
#include "scene/rparticleset.h"
#include "service/rfeatures.h"
#include "service/rmatreader.h"
#include "simulation/functionality/rsimevent.h"
#include "simulation/functionality/rfunctionality.h"


class rParticleSystem : public rFunctionality {
public:
  using FrameVariable = rTPointerVariable<rFrameFeature, rFeatureNode>;

  rParticleSystem();
  // Values, material, gravity and frame reference; no particles.
  rParticleSystem(const rParticleSystem& o);
  ~rParticleSystem() override;

  const char* GetTypeName() const override { return "rParticleSystem"; }
  void UpdateFlags(FlagType) override {}
  void Resolve() override;
  void Evaluate() override;
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;
  void ProcessSignal(rSimSignal* signal) override;
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  void Update(double time) override;
  rFunctionality* Clone() override { return new rParticleSystem(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  // One particle of the interval mode.
  void CreateNewParticles();
  // A burst: up to BurstAmount - 1 particles.
  void CreateBurstParticles();
  // Moves the particles by one Interval and deletes the dead ones.
  void UpdateParticles();

  rParticleSet& GetParticles() { return particles_; }
  rSimEvent& GetEvent() { return event_; }
  const rVector& GetGravity() const { return gravity_; }

  rTVariable<bool>& BurstMode() { return burstModeVar_; }
  rTVariable<double>& BurstLife() { return burstLifeVar_; }
  rTVariable<int>& BurstAmount() { return burstAmountVar_; }
  rTVariable<double>& BurstSpeed() { return burstSpeedVar_; }
  rTVariable<double>& Interval() { return intervalVar_; }
  rTVariable<double>& ParticleSize() { return particleSizeVar_; }
  rMaterialVariable& Material() { return material_; }
  FrameVariable& Frame() { return frame_; }

private:
  // Where a new particle starts: the frame's translation, or the origin.
  rVector StartPosition();
  // A new particle of the set, or null when the set's memory budget is
  // full (said once per run, naming the behaviour).
  rParticle* NewParticle();
  void RegisterVariables();

  rSimEvent event_;
  bool burstMode_ = true;
  double burstLife_ = 3.0;
  int burstAmount_ = 30;
  double burstSpeed_ = 500.0;
  rParticleSet particles_;
  double interval_ = 1.0;
  double particleSize_ = 20.0;
  rMaterialVariable material_;
  rVector gravity_;
  rTVariable<bool> burstModeVar_;
  rTVariable<double> burstLifeVar_;
  rTVariable<int> burstAmountVar_;
  rTVariable<double> burstSpeedVar_;
  rTVariable<double> intervalVar_;
  rTVariable<double> particleSizeVar_;
  rTSmartPtr<rFrameFeature> frameHolder_;
  FrameVariable frame_;
};
