#pragma once
// rRayPicker: casts a ray into a display subtree and keeps the nearest hits.
//
// Every shown mesh set under the start node is tested, in world coordinates:
// its box first, then its polygons (both faces). A set gives at most one hit,
// at its nearest polygon. A hit is reported for the nearest enclosing group
// (the hit element itself, then up to `level` ancestors) whose level is a
// single bit inside the mask; with mask -1 any group counts. A hit with no
// such group is dropped. The subtree of the excluded group is never entered.
// The buffer keeps the `buffer size` nearest hits, nearest first (ties keep
// the order of the walk).
#include <vector>

#include "scene/rray.h"

class rDsgElement;
class rDsgGroup;
class rDsgNode;
class rFrame;
class rGeoSet;
class rMatrix;
class rRayHit;

// One kept hit.
struct rHitEntry {
  rDsgGroup* group = nullptr;      // the reported group
  double distance2 = 0.0;          // squared distance from the ray's origin
  rDsgElement* element = nullptr;  // the element that holds the set
  rGeoSet* set = nullptr;
  int polygon = -1;                // index of the polygon in its mesh
  rVector point{0.0};              // world coordinates
  rFrame* frame = nullptr;         // a frame of a frame set (set is that set)
};

class rRayPicker {
public:
  enum Flags {
    PickHidden = 1,  // also test hidden elements, groups and sets
  };

  rRayPicker() { Reset(); }

  // Back to the settings of a new picker: level 16, mask -1, buffer of 10
  // hits, flag 0, no excluded group; the ray and the hits are cleared.
  void Reset();

  void SetRay(const rRay& ray) { ray_ = ray; }
  rRay& GetRay() { return ray_; }
  const rRay& GetRay() const { return ray_; }

  // How many ancestors of a hit element are climbed to find its group
  // (negative: none).
  void SetLevel(int level) { level_ = level < 0 ? 0 : level; }
  int GetLevel() const { return level_; }
  // The group levels that count (single bits); -1: any group.
  void SetMask(int mask) { mask_ = mask; }
  int GetMask() const { return mask_; }
  // The most hits kept (at least 1).
  void SetBufferSize(int size) { bufferSize_ = size < 1 ? 1 : size; }
  int GetBufferSize() const { return bufferSize_; }
  void SetFlag(int flag) { flag_ = flag; }
  int GetFlag() const { return flag_; }
  // The group whose subtree is left out (null: none).
  void SetExcludedGroup(rDsgNode* group) { excluded_ = group; }
  rDsgNode* GetExcludedGroup() const { return excluded_; }

  // Casts the ray (world coordinates) into the subtree of start, which is
  // placed by the transform records above it. The hits of earlier casts are
  // dropped first. Answers the number of hits kept.
  int Traverse(rDsgNode* start);

  void ClearHits() { hits_.clear(); }
  int GetHitCount() const { return static_cast<int>(hits_.size()); }
  // The i-th nearest hit, or null.
  const rHitEntry* GetHit(int i) const {
    return i >= 0 && i < GetHitCount() ? &hits_[static_cast<std::size_t>(i)] : nullptr;
  }
  const rHitEntry* GetNearestHit() const { return GetHit(0); }
  // Fills hit with the i-th hit (its distance, not squared); false and an
  // emptied hit when there is none.
  bool GetHit(int i, rRayHit& hit) const;

  // The placement walk every pick shares. A node is shown unless it is an
  // element that is hidden, or a group whose group flag hides it; the walk
  // leaves out such a node with its subtree. A node's world matrix is its
  // parent's times its own transform record, unless it shares its parent's.
  static bool IsNodeShown(rDsgNode* node);
  static rMatrix PlacedMatrix(const rDsgNode* node, const rMatrix& parentWorld);

private:
  void Walk(rDsgNode* node, const rMatrix& parentWorld);
  void TestElement(rDsgElement* element, const rMatrix& world);
  void Keep(const rHitEntry& entry);

  rRay ray_;
  int level_ = 16;
  int mask_ = -1;
  int bufferSize_ = 10;
  int flag_ = 0;
  rDsgNode* excluded_ = nullptr;
  std::vector<rHitEntry> hits_;
};
