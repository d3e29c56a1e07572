/*
 * Keeps a camera's lens values and pose and derives the projection matrix from them. Setters that
 * return false leave the old values in place, while orthographic extents are stored unchecked and
 * judged only in GetProjection. LookAt ends in SetViewMatrix, which keeps the pose and its inverse
 * in step.
 */
#include "scene/rdsgcamera.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

#include "foundation/rvector.h"

namespace {
constexpr double kDeg = std::numbers::pi / 180.0;
}

bool rDsgCamera::SetFieldOfView(double degrees) {
  if (!(degrees > 0.0 && degrees < 180.0)) return false;  // also refuses NaN
  fov_ = degrees;
  return true;
}

bool rDsgCamera::SetAspect(double aspect) {
  if (!(aspect > 0.0 && std::isfinite(aspect))) return false;
  aspect_ = aspect;
  return true;
}

void rDsgCamera::SetOrthoExtents(double left, double right, double bottom, double top) {
  left_ = left;
  right_ = right;
  bottom_ = bottom;
  top_ = top;
}

bool rDsgCamera::SetViewMatrix(const rMatrix& pose) {
  // Inverting a copy first means a singular pose changes neither matrix.
  rMatrix inverse = pose;
  if (!inverse.Invert()) return false;
  view_ = pose;
  worldToCamera_ = inverse;
  return true;
}

bool rDsgCamera::LookAt(const rVector& eye, const rVector& target, const rVector& up) {
  rVector a = eye - target;  // the camera looks along -A
  if (!(a.Length() > 0.0 && std::isfinite(a.Length()) && std::isfinite(up.Length()))) return false;
  a.Norm();
  rVector n = up.Cross(a);
  // The cross product's length is that of up times the sine of the angle between them, so the
  // limit is relative to up and does not depend on its scale.
  if (n.Length() < 1e-9 * up.Length() || up.Length() == 0.0) {
    // up along the line of sight (or null): take the world axis least
    // aligned with it, so the frame stays well defined.
    rVector alt = std::fabs(a.z) < 0.9 ? rVector(0, 0, 1) : rVector(0, 1, 0);
    n = alt.Cross(a);
  }
  n.Norm();
  // Both factors are perpendicular unit vectors, so o already has length 1.
  rVector o = a.Cross(n);
  rMatrix pose;
  pose.SetN(n);
  pose.SetO(o);
  pose.SetA(a);
  pose.SetPosition(eye);
  return SetViewMatrix(pose);
}

// At 90 degrees this is 1 / tan(45°) = 1; a narrower view gives a larger value.
double rDsgCamera::GetFocalLength() const { return 1.0 / std::tan(fov_ * kDeg / 2.0); }

bool rDsgCamera::GetProjection(rMatrix& m) const {
  // The output is reset even when the call then returns false.
  m = rMatrix();
  const double n = near_, f = far_;
  if (!(std::isfinite(n) && std::isfinite(f))) return false;
  if (ortho_) {
    for (double e : {left_, right_, bottom_, top_})
      if (!std::isfinite(e)) return false;
    // Only zero spans are refused: near may be negative or lie beyond far here, unlike in the
    // perspective case.
    if (!(n != f && left_ != right_ && bottom_ != top_)) return false;
    const double w = right_ - left_, h = top_ - bottom_, d = f - n;
    m(0, 0) = 2.0 / w;
    m(0, 3) = -(right_ + left_) / w;
    m(1, 1) = 2.0 / h;
    m(1, 3) = -(top_ + bottom_) / h;
    m(2, 2) = -2.0 / d;
    m(2, 3) = -(f + n) / d;
    return true;
  }
  if (!(n > 0.0 && f > n)) return false;
  const double fl = GetFocalLength();
  m(0, 0) = fl / aspect_;
  m(1, 1) = fl;
  // Depth runs from -1 at near to 1 at far. With n = 1 and f = 3 the terms are -2 and -3: z = -1
  // gives (2 - 3) / 1 = -1 and z = -3 gives (6 - 3) / 3 = 1.
  m(2, 2) = (f + n) / (n - f);
  m(2, 3) = 2.0 * f * n / (n - f);
  m(3, 2) = -1.0;
  m(3, 3) = 0.0;
  return true;
}
