#pragma once
// rBound: an axis-aligned box in the coordinates of its owner (a display
// element), kept as a centre and a half diagonal (the half sizes along x, y
// and z), with a radius (the half diagonal's length) for sphere tests.
//
// Flags: Valid (1) once the box holds something; Unbounded (4) for elements
// that are never culled. A box that is not valid is empty: it contains
// nothing, overlaps nothing, and extending it starts it afresh.
//
// The extent vector says how far the box reaches behind its owner's origin
// along each axis (origin minus the minimum corner); for a box centred on the
// origin it equals the half diagonal.
#include "foundation/rvector.h"

class rMatrix;

class rBound {
public:
  enum Flags { Valid = 1, Unbounded = 4 };

  rBound() = default;  // empty (not valid)
  rBound(const rVector& center, const rVector& halfDiagonal) { Set(center, halfDiagonal); }

  bool IsValid() const { return (flags_ & Valid) != 0; }
  void SetValid(bool valid);
  // Empties the box (keeps the Unbounded flag).
  void Invalidate();
  bool IsUnbounded() const { return (flags_ & Unbounded) != 0; }
  void SetUnbounded(bool unbounded);
  int GetFlags() const { return flags_; }

  // A valid box; negative half sizes count as their magnitude.
  void Set(const rVector& center, const rVector& halfDiagonal);
  // A valid box spanning the two corners (in any order).
  void SetMinMax(const rVector& a, const rVector& b);

  const rVector& GetCenter() const { return center_; }
  const rVector& GetHalfDiagonal() const { return half_; }
  double GetRadius() const { return radius_; }
  const rVector& GetExtent() const { return extent_; }
  rVector GetMin() const { return center_ - half_; }
  rVector GetMax() const { return center_ + half_; }

  // Grows the box to hold a point, or another box given in this box's
  // coordinates or placed by m (other's coordinates to this box's). An empty
  // other box changes nothing.
  void Extend(const rVector& point);
  void Extend(const rBound& other);
  void Extend(const rBound& other, const rMatrix& m);

  // The axis-aligned box around this box placed by m (empty stays empty).
  rBound Transformed(const rMatrix& m) const;

  bool Contains(const rVector& point) const;
  // Whether the two boxes overlap (touching counts), other placed in this
  // box's coordinates by otherToThis: a separating-axis test of the two
  // oriented boxes, exact for rigid matrices. Empty boxes overlap nothing.
  bool Intersects(const rBound& other, const rMatrix& otherToThis) const;
  // The same with both boxes placed in world coordinates.
  bool Intersects(const rBound& other, const rMatrix& thisWorld, const rMatrix& otherWorld) const;

  // Exact comparison of flags, centre and half diagonal.
  friend bool operator==(const rBound& a, const rBound& b) {
    return a.flags_ == b.flags_ && a.center_ == b.center_ && a.half_ == b.half_;
  }

private:
  void Derive();

  int flags_ = 0;
  rVector center_{0.0};
  rVector half_{0.0};
  rVector extent_{0.0};
  double radius_ = 0.0;
};

class rGeoContainer;

// rGeometry: a display node's geometry holder. It refers to a geometry
// container that nodes of one class share: copying a holder shares the
// source's container, and the container is deleted with its last holder.
// A new holder is empty until AllocContainer or ShareFrom.
class rGeometry {
public:
  rGeometry() = default;
  rGeometry(const rGeometry& o);
  rGeometry& operator=(const rGeometry& o);
  ~rGeometry();

  // The container, or null while the holder is empty.
  rGeoContainer* GetContainer() const;
  // The container, made first when the holder is empty.
  rGeoContainer* AllocContainer();
  // Takes the container of another holder (drops its own reference first).
  void ShareFrom(const rGeometry& o) { *this = o; }
  // Drops the container reference; the holder is empty afterwards.
  void Clear();
  // Holders that refer to this holder's container (0 when empty).
  int GetShareCount() const;

private:
  struct Share;
  void Attach(Share* s);

  Share* share_ = nullptr;
};
