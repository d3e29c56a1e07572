#pragma once
// A particle set: a list of particles that a behaviour creates, moves and
// deletes, drawn as sprites of their size at their drawn positions.
#include <cstddef>
#include <cstdint>

#include "foundation/rvector.h"
#include "scene/rgeoset.h"

class rParticleSet;

struct rParticle {
  // The set holding the particle.
  rParticleSet* set = nullptr;
  // The next particle in the set's list (creation order), or null.
  rParticle* next = nullptr;
  rParticle* prev = nullptr;
  double deathTime = 0.0;
  double size = 1.0;
  // Where the particle is drawn.
  rVector position;
  // Where it was at the behaviour's last step.
  rVector basePosition;
  rVector velocity = rVector(0.0);
  // 1 when created; the renderer multiplies the opacity by it.
  float fade = 1.0f;
};

class rParticleSet : public rGeoSet {
public:
  // The memory the particles alive in one set may take. A behaviour that
  // emits without bound (a tiny interval, a burst amount read from a file)
  // would otherwise grow the set until memory runs out; a full set gives no
  // new particle until some die.
  static constexpr std::size_t kMemoryBudget = std::size_t(16) << 20;  // bytes
  // Room in a new set: as many particles as the budget holds.
  static constexpr int kDefaultCapacity = int(kMemoryBudget / sizeof(rParticle));

  rParticleSet();
  // Copies the settings (flags, material, capacity); no particles.
  rParticleSet(const rParticleSet& other);
  ~rParticleSet() override;
  rParticleSet* Clone() const override { return new rParticleSet(*this); }

  // A new particle at the end of the list (defaults above), or null when the
  // set is full.
  rParticle* NewParticle();
  // Deletes a particle of this set and answers the one after it, so that a
  // walk can delete as it goes. A particle of another set (or null) is left
  // alone and answers null.
  rParticle* DeleteParticle(rParticle* p);
  // Deletes every particle.
  void Reset();

  rParticle* GetFirst() const { return first_; }
  int Count() const { return count_; }
  int GetCapacity() const { return capacity_; }
  // A capacity below the present count deletes no particle; it only stops
  // NewParticle until the count is below it again.
  void SetCapacity(int n) { capacity_ = n < 0 ? 0 : n; }

  // Called after the particles moved: the box follows the drawn positions.
  virtual void UpdateGeometry();
  // The box to report while the set is empty (the emitter's neighbourhood).
  void SetEmptyBox(const rBBox& box);

  // Drawn and base positions by m, velocities by its rotation part.
  void Transform(const rMatrix& m) override;

protected:
  // The drawn positions, each grown by half the particle's size; without
  // particles, the box set with SetEmptyBox (invalid when none was set).
  void ComputeBBox(rBBox& box) const override;

private:

  rParticle* first_ = nullptr;
  rParticle* last_ = nullptr;
  int count_ = 0;
  int capacity_ = kDefaultCapacity;
  rBBox emptyBox_;
};
