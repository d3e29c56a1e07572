#pragma once
// What a pick ray hit in the 3D view: the geometry set (and the primitive in
// it) under the pointer. The view fills it in; behaviours that react to
// clicks read the set.
class rGeoSet;

class rHitInfo {
public:
  rHitInfo() = default;
  explicit rHitInfo(rGeoSet* set, int primitive = -1) : set_(set), primitive_(primitive) {}
  virtual ~rHitInfo() = default;

  // The set hit, or null.
  rGeoSet* GetGeoSet() const { return set_; }
  void SetGeoSet(rGeoSet* set) { set_ = set; }
  // The index of the primitive hit in the set; -1 when unknown.
  int GetPrimitive() const { return primitive_; }
  void SetPrimitive(int primitive) { primitive_ = primitive; }

private:
  rGeoSet* set_ = nullptr;
  int primitive_ = -1;
};

// A hit of a pick ray: the hit and the distance along the ray.
class rRayHit : public rHitInfo {
public:
  rRayHit() = default;
  explicit rRayHit(rGeoSet* set, double distance = 0.0) : rHitInfo(set), distance_(distance) {}

  double GetDistance() const { return distance_; }
  void SetDistance(double d) { distance_ = d; }

private:
  double distance_ = 0.0;
};
