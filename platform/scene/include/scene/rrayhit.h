#pragma once
// What a pick hit: the display element and the geometry set (and the
// primitive in it) under the ray, and the hit point in world coordinates.
// The view and the picker fill it in; behaviours that react to clicks read
// the set.
#include "foundation/rvector.h"
#include "rt/rtdlinklist.h"

class rDsgElement;
class rFrame;
class rGeoSet;

class rHitInfo {
public:
  rHitInfo() = default;
  explicit rHitInfo(rGeoSet* set, int primitive = -1) : set_(set), primitive_(primitive) {}
  rHitInfo(rDsgElement* element, rGeoSet* set, int primitive = -1)
      : element_(element), set_(set), primitive_(primitive) {}
  virtual ~rHitInfo() = default;

  // The display element hit, or null.
  rDsgElement* GetElement() const { return element_; }
  void SetElement(rDsgElement* element) { element_ = element; }
  // The set hit, or null.
  rGeoSet* GetGeoSet() const { return set_; }
  void SetGeoSet(rGeoSet* set) { set_ = set; }
  // The index of the primitive hit in the set (a polygon of a mesh); -1
  // when unknown.
  int GetPrimitive() const { return primitive_; }
  void SetPrimitive(int primitive) { primitive_ = primitive; }
  // The hit point in world coordinates.
  const rVector& GetPoint() const { return point_; }
  void SetPoint(const rVector& p) { point_ = p; }
  // The scene frame hit (a robot frame, a position marker) when the set is
  // a frame set; null otherwise. Frames are picked by their screen position
  // (see rAutoSelectCommand), not by the ray.
  rFrame* GetFrame() const { return frame_; }
  void SetFrame(rFrame* frame) { frame_ = frame; }

  // Empties the record.
  void Clear() { *this = rHitInfo(); }

private:
  rDsgElement* element_ = nullptr;
  rGeoSet* set_ = nullptr;
  int primitive_ = -1;
  rVector point_{0.0};
  rFrame* frame_ = nullptr;
};

// A hit of a pick ray: the hit and the distance along the ray. Hits can be
// kept in a list (rTDLinkList<rRayHit>); a copy is in no list.
class rRayHit : public rHitInfo, public rDLinkNode {
public:
  rRayHit() = default;
  explicit rRayHit(rGeoSet* set, double distance = 0.0) : rHitInfo(set), distance_(distance) {}

  double GetDistance() const { return distance_; }
  void SetDistance(double d) { distance_ = d; }

private:
  double distance_ = 0.0;
};
