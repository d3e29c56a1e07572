/*
 * Keeps a ray as origin, unit direction and a length between 0 and kInfinite.
 */
#include "scene/rray.h"

#include <cmath>

#include "foundation/rmatrix.h"

void rRay::Set(const rVector& origin, const rVector& direction, double length) {
  origin_ = rVector(origin.x, origin.y, origin.z);
  const double len = direction.Length();
  // A zero or non-finite direction cannot be normalised, so +Z replaces it; a segment with equal
  // ends gets this and length 0.
  if (len > 0.0 && std::isfinite(len))
    direction_ = rVector(direction.x / len, direction.y / len, direction.z / len);
  else
    direction_ = rVector(0.0, 0.0, 1.0);
  length_ = length > 0.0 ? (length < kInfinite ? length : kInfinite) : 0.0;  // NaN -> 0
}

void rRay::SetSegment(const rVector& start, const rVector& end) {
  const rVector d = end - start;
  Set(start, d, d.Length());
}

void rRay::Update(const rMatrix& m) {
  if (IsInfinite()) {
    Set(m.Transform(origin_), m.TransformNormal(direction_), kInfinite);
  } else {
    // Moving both ends lets scaling change the length: 3 under a uniform scale of 2 becomes 6.
    const rVector end = PointAt(length_);
    SetSegment(m.Transform(origin_), m.Transform(end));
  }
}
