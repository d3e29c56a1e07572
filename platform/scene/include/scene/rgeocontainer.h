#pragma once
// The geometry of one display element: an ordered list of geometry sets and
// the bounding box of all of them.
//
// Ownership is per set. AddSet(set) hands the set over: the container deletes
// it in Clear and in its destructor. A set that lives inside another object
// (a behaviour's member, say) is added with AddSet(set, false) and is only
// detached when the container goes. A set that dies while it is in a container
// leaves it by itself, so neither way leaves a dangling entry.
#include <cstdint>
#include <vector>

#include "scene/rbound.h"
#include "scene/rgeoset.h"

class rMaterial;
class rMatrix;
class rString;

class rGeoContainer {
public:
  rGeoContainer() = default;
  rGeoContainer(const rGeoContainer&) = delete;
  rGeoContainer& operator=(const rGeoContainer&) = delete;
  ~rGeoContainer();

  // Appends the set (taken out of any other container first). own: the
  // container deletes the set when it is cleared or destroyed. Answers the
  // set's index; a null set or a set already here gives -1 and changes nothing.
  int AddSet(rGeoSet* set, bool own = true);
  // Takes the set out without deleting it; the caller owns it afterwards.
  // False when it is not here.
  bool RemoveSet(rGeoSet* set);
  // Removes every set, deleting the owned ones.
  void Clear();

  int Count() const { return static_cast<int>(sets_.size()); }
  rGeoSet* GetSet(int i) const { return i >= 0 && i < Count() ? sets_[static_cast<std::size_t>(i)] : nullptr; }
  // The index of the set, or -1.
  int FindSet(const rGeoSet* set) const;
  // The index of the first set with this name, or -1.
  int FindSet(const rString& name) const;
  int FindSet(const char* name) const;

  // Hands every set over to target, in order, keeping each set's ownership;
  // this container is empty afterwards. Moving into itself or into null
  // changes nothing.
  void MoveContent(rGeoContainer* target);
  // Applies m to the content of every set (rGeoSet::Transform).
  void TransformContent(const rMatrix& m);
  // Marks every set changed, so that every box and the bound are recomputed.
  void SetChanged();
  // Gives every set the material and the inheritance bits.
  void ApplyMaterial(rMaterial* material, int inheritance);

  // The box around the boxes of all sets (invalid when no set has one),
  // recomputed after a change.
  const rBBox& GetBBox() const;
  // False (and min, max untouched) when the box is invalid.
  bool GetBoundingBox(rVector& min, rVector& max) const;
  // The same box as a bound (not valid when the box is invalid).
  rBound GetBound() const;
  // Grows on every change of the content.
  std::uint32_t GetRevision() const { return revision_; }

private:
  friend class rGeoSet;
  // Called by a set that changed or dies.
  void OnSetChanged() { boxDirty_ = true; ++revision_; }
  void Detach(rGeoSet* set);

  std::vector<rGeoSet*> sets_;
  mutable rBBox box_;
  mutable bool boxDirty_ = true;
  std::uint32_t revision_ = 0;
};
