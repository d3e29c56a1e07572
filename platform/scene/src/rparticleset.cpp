/*
 * Keeps particles in a doubly linked list that the set owns, limited by capacity_, and derives its
 * bounding box from their positions and sizes. NewParticle and DeleteParticle do not mark the
 * geometry as changed, so UpdateGeometry is to be called once a batch of such edits is done.
 */
#include "scene/rparticleset.h"

#include "foundation/rmatrix.h"

rParticleSet::rParticleSet() : rGeoSet(ParticleSet) {}

// Only the settings are copied; the particles stay with o.
rParticleSet::rParticleSet(const rParticleSet& o) : rGeoSet(o), capacity_(o.capacity_), emptyBox_(o.emptyBox_) {}

rParticleSet::~rParticleSet() {
  for (rParticle* p = first_; p;) {
    rParticle* next = p->next;
    delete p;
    p = next;
  }
}

rParticle* rParticleSet::NewParticle() {
  if (count_ >= capacity_) return nullptr;
  rParticle* p = new rParticle;
  p->set = this;
  p->prev = last_;
  if (last_)
    last_->next = p;
  else
    first_ = p;
  last_ = p;
  ++count_;
  return p;
}

// Returns the particle after p, so that a loop can delete while it walks the list. Null means the
// end, but also a null p or a particle of another set.
rParticle* rParticleSet::DeleteParticle(rParticle* p) {
  if (!p || p->set != this) return nullptr;
  rParticle* next = p->next;
  if (p->prev)
    p->prev->next = next;
  else
    first_ = next;
  if (next)
    next->prev = p->prev;
  else
    last_ = p->prev;
  --count_;
  delete p;
  return next;
}

void rParticleSet::Reset() {
  for (rParticle* p = first_; p;) {
    rParticle* next = p->next;
    delete p;
    p = next;
  }
  first_ = last_ = nullptr;
  count_ = 0;
  SetChanged();
}

void rParticleSet::UpdateGeometry() { SetChanged(); }

void rParticleSet::SetEmptyBox(const rBBox& box) {
  emptyBox_ = box;
  SetChanged();
}

void rParticleSet::Transform(const rMatrix& m) {
  for (rParticle* p = first_; p; p = p->next) {
    p->position = m.Transform(p->position);
    p->basePosition = m.Transform(p->basePosition);
    p->velocity = m.TransformNormal(p->velocity);
  }
  if (emptyBox_.IsValid()) {
    rBBox moved;
    moved.Add(emptyBox_, m);
    emptyBox_ = moved;
  }
  SetChanged();
}

void rParticleSet::ComputeBBox(rBBox& box) const {
  if (!first_) {
    box = emptyBox_;
    return;
  }
  for (const rParticle* p = first_; p; p = p->next) {
    // The size is a full width: a particle at x = 2 with size 1 spans 1.5 to 2.5.
    const double h = p->size * 0.5;
    box.Add(rVector(p->position.x - h, p->position.y - h, p->position.z - h));
    box.Add(rVector(p->position.x + h, p->position.y + h, p->position.z + h));
  }
}
