#pragma once
// A pick ray: a start point, a unit direction and a length (infinite for an
// open ray). Distances along the ray are in the units of its coordinates.
#include "foundation/rvector.h"

class rMatrix;

class rRay {
public:
  rRay() = default;  // from the origin along +Z, infinite
  rRay(const rVector& origin, const rVector& direction, double length = kInfinite) {
    Set(origin, direction, length);
  }

  static constexpr double kInfinite = 1e300;

  // A zero direction is kept as +Z so the ray always has a direction; a
  // negative or NaN length is taken as 0.
  void Set(const rVector& origin, const rVector& direction, double length = kInfinite);
  // The segment from start to end (a zero segment points along +Z with length 0).
  void SetSegment(const rVector& start, const rVector& end);

  const rVector& GetOrigin() const { return origin_; }
  const rVector& GetDirection() const { return direction_; }
  double GetLength() const { return length_; }
  bool IsInfinite() const { return length_ >= kInfinite; }
  // The point at distance t along the ray.
  rVector PointAt(double t) const { return origin_ + direction_ * t; }

  // Brings the ray into other coordinates: the origin and the end point
  // under m (for the inverse world matrix of a node: into that node's
  // coordinates). A finite ray keeps its end point; an infinite one its
  // direction.
  void Update(const rMatrix& m);

  // The world size of one window pixel at distance t along the ray: base +
  // perDistance * t. Set by the view that cast the ray; pickers use it for
  // sets sized on the screen (billboards). 0 and 0 (the default): unknown,
  // such sets are not hit.
  void SetPixelSpan(double base, double perDistance) {
    pixelBase_ = base;
    pixelPerDistance_ = perDistance;
  }
  double GetPixelSize(double t) const { return pixelBase_ + pixelPerDistance_ * t; }

private:
  double pixelBase_ = 0.0;
  double pixelPerDistance_ = 0.0;
  rVector origin_{0.0};
  rVector direction_{0.0, 0.0, 1.0};
  double length_ = kInfinite;
};
