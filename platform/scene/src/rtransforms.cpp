/*
 * Derives a world matrix from the parent's world matrix and a local one, recomputing only on a
 * change or when forced.
 */
#include "scene/rtransforms.h"

rTransforms::rTransforms() = default;

// The event is not copied, so listeners stay with the original.
rTransforms::rTransforms(const rTransforms& o)
    : local_(o.local_), world_(o.world_), changed_(o.changed_) {}

rTransforms& rTransforms::operator=(const rTransforms& o) {
  local_ = o.local_;
  world_ = o.world_;
  changed_ = o.changed_;
  return *this;
}

void rTransforms::Reset() {
  local_ = rMatrix();
  world_ = rMatrix();
  changed_ = false;
}

bool rTransforms::Update(bool parentChanged, const rMatrix& parentWorld, bool force) {
  if (!changed_ && !parentChanged && !force) return false;
  world_ = parentWorld * local_;
  changed_ = false;
  changeEvent_.Signal(this);
  return true;
}

rMatrix rTransforms::GetInverseWorldMatrix() const { return ~world_; }
