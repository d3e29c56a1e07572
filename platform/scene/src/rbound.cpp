/*
 * Keeps an axis-aligned box as centre and half diagonal, and shares geometry containers between
 * handles by reference count. Changes to a box's size end in Set, which marks it valid and derives
 * the radius and extent. The overlap test works in this box's coordinates, where its own face
 * normals are the axes.
 */
#include "scene/rbound.h"

#include <cmath>

#include "foundation/rmatrix.h"
#include "rt/rtsmartrefptr.h"

#include "scene/rgeocontainer.h"

namespace {
rVector Abs(const rVector& v) { return rVector(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }
}  // namespace

void rBound::SetValid(bool valid) {
  if (valid)
    flags_ |= Valid;
  else
    flags_ &= ~Valid;
}

void rBound::Invalidate() {
  // Only the valid bit is cleared here; an unbounded mark survives.
  flags_ &= ~Valid;
  center_ = half_ = extent_ = rVector(0.0);
  radius_ = 0.0;
}

void rBound::SetUnbounded(bool unbounded) {
  if (unbounded)
    flags_ |= Unbounded;
  else
    flags_ &= ~Unbounded;
}

void rBound::Set(const rVector& center, const rVector& halfDiagonal) {
  center_ = rVector(center.x, center.y, center.z);
  // Contains and Intersects compare distances against the half sizes, so these must not be
  // negative.
  half_ = Abs(halfDiagonal);
  flags_ |= Valid;
  Derive();
}

// The corners may come in any order: (4,0,0) and (0,2,2) give centre (2,1,1) and half diagonal
// (2,1,1).
void rBound::SetMinMax(const rVector& a, const rVector& b) {
  rVector lo(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z));
  rVector hi(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z));
  Set((lo + hi) * 0.5, (hi - lo) * 0.5);
}

void rBound::Derive() {
  radius_ = half_.Length();
  extent_ = half_ - center_;  // origin minus the minimum corner
}

void rBound::Extend(const rVector& p) {
  // The first point starts a box of zero size there, so the origin is not drawn in.
  if (!IsValid()) {
    Set(p, rVector(0.0));
    return;
  }
  rVector lo = GetMin(), hi = GetMax();
  SetMinMax(rVector(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)),
            rVector(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)));
}

void rBound::Extend(const rBound& other) {
  if (!other.IsValid()) return;
  Extend(other.GetMin());
  Extend(other.GetMax());
}

void rBound::Extend(const rBound& other, const rMatrix& m) { Extend(other.Transformed(m)); }

rBound rBound::Transformed(const rMatrix& m) const {
  rBound b;
  // An invalid box still passes on its unbounded mark, but the result stays invalid and Extend
  // ignores it.
  b.flags_ = flags_ & Unbounded;
  if (!IsValid()) return b;
  b.Set(m.Transform(center_), m.DilationProduct(half_));
  return b;
}

bool rBound::Contains(const rVector& p) const {
  if (!IsValid()) return false;
  return std::fabs(p.x - center_.x) <= half_.x && std::fabs(p.y - center_.y) <= half_.y &&
         std::fabs(p.z - center_.z) <= half_.z;
}

// Looks for an axis on which the boxes' projections are apart; one is enough to answer false.
// Touching boxes count as intersecting, because the comparisons are strict. The other box's half
// sizes are used unscaled along its own axes, so the matrix must have unit columns.
bool rBound::Intersects(const rBound& other, const rMatrix& otherToThis) const {
  if (!IsValid() || !other.IsValid()) return false;
  // Separating axes of two oriented boxes: A's 3 face normals (this box, axis
  // aligned), B's 3 (the columns of R) and the 9 edge cross products.
  const double a[3] = {half_.x, half_.y, half_.z};
  const double b[3] = {other.half_.x, other.half_.y, other.half_.z};
  double R[3][3], AbsR[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = otherToThis(i, j);
      // A small slack keeps nearly parallel edges from giving null cross
      // products that would separate touching boxes by rounding.
      AbsR[i][j] = std::fabs(R[i][j]) + 1e-12;
    }
  const rVector c = otherToThis.Transform(other.center_) - center_;
  const double t[3] = {c.x, c.y, c.z};

  for (int i = 0; i < 3; ++i) {
    double rb = b[0] * AbsR[i][0] + b[1] * AbsR[i][1] + b[2] * AbsR[i][2];
    if (std::fabs(t[i]) > a[i] + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    double ra = a[0] * AbsR[0][j] + a[1] * AbsR[1][j] + a[2] * AbsR[2][j];
    double tp = t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j];
    if (std::fabs(tp) > ra + b[j]) return false;
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      double ra = a[i1] * AbsR[i2][j] + a[i2] * AbsR[i1][j];
      double rb = b[j1] * AbsR[i][j2] + b[j2] * AbsR[i][j1];
      // The axis is this box's axis i crossed with the other's axis j. It has no part along i, so
      // only i1 and i2 appear: for i = 0, j = 0 it is t[2]*R[1][0] - t[1]*R[2][0].
      double tp = t[i2] * R[i1][j] - t[i1] * R[i2][j];
      if (std::fabs(tp) > ra + rb) return false;
    }
  }
  return true;
}

bool rBound::Intersects(const rBound& other, const rMatrix& thisWorld, const rMatrix& otherWorld) const {
  return Intersects(other, rMatrix::AtoB(thisWorld, otherWorld));
}

// --- rGeometry ----------------------------------------------------------------

struct rGeometry::Share : rReferenceObject {
  rGeoContainer* container = nullptr;
  ~Share() override;
};

rGeometry::Share::~Share() { delete container; }

void rGeometry::Attach(Share* s) {
  // The new share is counted before the old one is released, so assigning a handle to itself
  // cannot delete the container it holds.
  if (s) s->AddRef();
  Share* old = share_;
  share_ = s;
  if (old) old->Release();
}

rGeometry::rGeometry(const rGeometry& o) { Attach(o.share_); }

rGeometry& rGeometry::operator=(const rGeometry& o) {
  Attach(o.share_);
  return *this;
}

rGeometry::~rGeometry() { Attach(nullptr); }

rGeoContainer* rGeometry::GetContainer() const { return share_ ? share_->container : nullptr; }

// A container already shared is returned as it is, not copied, so edits show in every handle on
// it. Copies taken while this handle was empty stay empty.
rGeoContainer* rGeometry::AllocContainer() {
  if (!share_) Attach(new Share);
  if (!share_->container) share_->container = new rGeoContainer();
  return share_->container;
}

void rGeometry::Clear() { Attach(nullptr); }

int rGeometry::GetShareCount() const { return share_ ? share_->GetRefCount() : 0; }
