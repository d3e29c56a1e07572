#include "service/r3dwindowdata.h"

#include "rpickgeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "scene/rdsggraph.h"
#include "scene/rray.h"

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;

// Below this |d · n| (both of length 1) the line of sight counts as running
// along the plane: the meeting point would lie absurdly far away.
constexpr double kParallel = 1e-9;

}  // namespace

r3dWindowData::r3dWindowData() { UpdateCamera(); }

void r3dWindowData::SetLookAt(const rVector& p, bool update) {
  lookAt_ = rVector(p.x, p.y, p.z);
  if (update) UpdateCamera();
}

void r3dWindowData::SetHorizontalAngle(double degrees, bool update) {
  hAngle_ = degrees;
  if (update) UpdateCamera();
}

void r3dWindowData::SetVerticalAngle(double degrees, bool update) {
  vAngle_ = degrees;
  if (update) UpdateCamera();
}

void r3dWindowData::SetAngles(double horizontal, double vertical, bool update) {
  hAngle_ = horizontal;
  vAngle_ = vertical;
  if (update) UpdateCamera();
}

bool r3dWindowData::SetDistance(double d, bool update) {
  if (!(d > 0.0) || !std::isfinite(d)) return false;
  distance_ = std::clamp(d, minDistance_, maxDistance_);
  if (update) UpdateCamera();
  return true;
}

void r3dWindowData::UpdateCamera() {
  const double h = hAngle_ * kDegToRad;
  const double v = vAngle_ * kDegToRad;
  const rVector sight(-std::sin(h) * std::cos(v), std::cos(h) * std::cos(v), std::sin(v));
  const rVector n(std::cos(h), std::sin(h), 0.0);
  const rVector a = -sight;
  const rVector o = a.Cross(n);
  rMatrix pose;
  pose.SetN(n);
  pose.SetO(o);
  pose.SetA(a);
  pose.SetPosition(lookAt_ - distance_ * sight);
  view_ = pose;
  // The axes are orthonormal by construction, so the inverse is the
  // transposed rotation with the position turned back.
  rMatrix inv;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) inv(r, c) = pose(c, r);
  const rVector p = pose.GetP();
  inv.SetPosition(-n.Dot(p), -o.Dot(p), -a.Dot(p));
  worldToCamera_ = inv;
}

bool r3dWindowData::SetPerspective(double fovDegrees, double nearDist, double farDist) {
  if (!(fovDegrees > 0.0 && fovDegrees < 180.0)) return false;
  if (!(nearDist > 0.0 && nearDist < farDist) || !std::isfinite(farDist)) return false;
  fov_ = fovDegrees;
  near_ = nearDist;
  far_ = farDist;
  return true;
}

bool r3dWindowData::SetDistanceLimits(double minimum, double maximum) {
  if (!(minimum > 0.0) || !(minimum <= maximum) || !std::isfinite(maximum)) return false;
  minDistance_ = minimum;
  maxDistance_ = maximum;
  return true;
}

bool r3dWindowData::FitClipPlanes(const rBBox& box) {
  if (ortho_) return false;
  // Depths along the line of sight, measured from the eye.
  const rVector eye = GetEye();
  const rVector sight = GetViewDirection();
  double nearest = distance_, farthest = distance_;
  if (box.IsValid()) {
    const rVector& lo = box.GetMin();
    const rVector& hi = box.GetMax();
    for (int i = 0; i < 8; ++i) {
      const rVector corner(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
      const double depth = (corner - eye).Dot(sight);
      if (!std::isfinite(depth)) continue;
      nearest = std::min(nearest, depth);
      // The corner's distance bounds its depth from above, so the far plane
      // holds the box however the eye is turned.
      farthest = std::max(farthest, (corner - eye).Length());
    }
  }
  // A small margin keeps faces that touch the box from flickering at the
  // planes.
  const double margin = 0.01 * std::max(farthest - nearest, distance_);
  const double farDist = farthest + margin;
  const double nearDist = std::max(nearest - margin, farDist / MaxDepthRatio);
  return SetPerspective(fov_, nearDist, farDist);
}

double r3dWindowData::GetFocalLength() const { return 1.0 / std::tan(fov_ * kDegToRad / 2.0); }

bool r3dWindowData::MoveToFill(double size, bool update) {
  if (!(size > 0.0) || !std::isfinite(size)) return false;
  return SetDistance(size * GetFocalLength(), update);
}

bool r3dWindowData::CastRay(int x, int y, rVector& origin, rVector& dir) const {
  if (GetViewportWidth() <= 0 || GetViewportHeight() <= 0) return false;
  // The window point in -1..1 of the view (y up): the left edge is -1, the
  // right edge (x = width) +1.
  const double nx = 2.0 * x / GetViewportWidth() - 1.0;
  const double ny = 1.0 - 2.0 * y / GetViewportHeight();
  const double halfH = std::tan(fov_ * kDegToRad / 2.0);
  const double aspect = GetAspect();
  rVector camOrigin;
  rVector camDir;
  if (ortho_) {
    const double hh = distance_ * halfH;
    camOrigin = rVector(nx * aspect * hh, ny * hh, -near_);
    camDir = rVector(0.0, 0.0, -1.0);
  } else {
    camOrigin = rVector(nx * aspect * halfH * near_, ny * halfH * near_, -near_);
    camDir = camOrigin;
    camDir.Norm();
  }
  origin = view_.Transform(camOrigin);
  dir = view_.TransformNormal(camDir);
  dir.Norm();
  return true;
}

bool r3dWindowData::UpdateRay(int flags) { return UpdateRay(GetX(), GetY(), flags); }

bool r3dWindowData::UpdateRay(int x, int y, int flags) {
  // Hits of the old ray must not pass for what lies under the new point.
  picker_.ClearHits();
  if (!CastRay(x, y, rayOrigin_, rayDir_)) return false;
  rRay ray(rayOrigin_, rayDir_);
  // The size of a pixel along the ray, for what is sized on the screen:
  // fixed in a parallel view, growing with the distance from the eye in a
  // perspective one (the ray starts on the near plane).
  const double pixel = 2.0 * std::tan(fov_ * kDegToRad / 2.0) / GetViewportHeight();
  if (ortho_)
    ray.SetPixelSpan(pixel * distance_, 0.0);
  else
    ray.SetPixelSpan(pixel * (GetEye() - rayOrigin_).Length(), pixel);
  picker_.SetRay(ray);
  if ((flags & PickFirstHit) && graph_) graph_->RaySelect(&picker_);
  return true;
}

void r3dWindowData::CalcRefPlane(rVector& normal, const rVector& axis) const {
  rVector a(axis.x, axis.y, axis.z);
  if (a.Norm().Square() == 0.0) return;
  const rVector sight = GetViewDirection();
  rVector n = sight - sight.Dot(a) * a;
  if (n.Length() > 1e-6) {
    normal = n.Norm();
    return;
  }
  n = normal - normal.Dot(a) * a;
  if (n.Length() > 1e-12) normal = n.Norm();
}

bool r3dWindowData::MapXYToPlane(const rVector& origin, const rVector& normal, int x, int y,
                                 rVector& point) const {
  rVector n(normal.x, normal.y, normal.z);
  if (n.Norm().Square() == 0.0) return false;
  rVector rayOrigin;
  rVector dir;
  if (!CastRay(x, y, rayOrigin, dir)) return false;
  const double dn = dir.Dot(n);
  if (std::fabs(dn) < kParallel) return false;
  const rVector o(origin.x, origin.y, origin.z);
  // Perspective lines of sight start at the eye: a plane met behind it is
  // not under the cursor.
  const rVector start = ortho_ ? rayOrigin : GetEye();
  const double s = (o - start).Dot(n) / dn;
  if (!ortho_ && s < 0.0) return false;
  const rVector hit = start + s * dir;
  if (!std::isfinite(hit.x) || !std::isfinite(hit.y) || !std::isfinite(hit.z)) return false;
  point = hit - o;
  return true;
}

rVector r3dWindowData::MapXYToPlane(const rVector& origin, const rVector& normal, int x, int y) const {
  rVector p(0.0);
  if (!MapXYToPlane(origin, normal, x, y, p)) p = rVector(0.0);
  return p;
}

rVector r3dWindowData::MapCursorToPlane(const rVector& origin, const rVector& normal) const {
  return MapXYToPlane(origin, normal, GetX(), GetY());
}

bool r3dWindowData::MapXYToFloor(int x, int y, rVector& point) const {
  return MapXYToPlane(rVector(0.0, 0.0, 0.0), rVector(0.0, 0.0, 1.0), x, y, point);
}

bool r3dWindowData::WorldToWindow(const rVector& p, double& x, double& y) const {
  return rsvcpick::ProjectToWindow(*this, p, x, y);
}
