/*
 * Holds an ordered list of geometry sets, some of which it owns, and caches their common box. Each
 * set points back at its container, so adding, detaching and moving have to update both sides. A
 * set is in one container at a time. Changes in a set arrive through OnSetChanged, and the box is
 * computed again when next asked for.
 */
#include "scene/rgeocontainer.h"

#include <algorithm>
#include <cstring>

#include "foundation/rmatrix.h"
#include "foundation/rstring.h"

rGeoContainer::~rGeoContainer() { Clear(); }

int rGeoContainer::AddSet(rGeoSet* set, bool own) {
  if (!set || set->container_ == this) return -1;
  // A set from another container is moved here, and the ownership flag is then given afresh by the
  // caller.
  if (set->container_) set->container_->Detach(set);
  sets_.push_back(set);
  set->container_ = this;
  set->owned_ = own;
  OnSetChanged();
  return Count() - 1;
}

// Never deletes the set; an owned one passes to the caller.
void rGeoContainer::Detach(rGeoSet* set) {
  auto it = std::find(sets_.begin(), sets_.end(), set);
  if (it == sets_.end()) return;
  sets_.erase(it);
  set->container_ = nullptr;
  set->owned_ = false;
  OnSetChanged();
}

bool rGeoContainer::RemoveSet(rGeoSet* set) {
  if (!set || set->container_ != this) return false;
  Detach(set);
  return true;
}

void rGeoContainer::Clear() {
  // Take the list first: deleting a set calls back into Detach.
  std::vector<rGeoSet*> sets;
  sets.swap(sets_);
  for (rGeoSet* s : sets) {
    bool owned = s->owned_;
    // With the back pointer cleared, the destructor of the set does not call Detach on this
    // container.
    s->container_ = nullptr;
    s->owned_ = false;
    if (owned) delete s;
  }
  OnSetChanged();
}

int rGeoContainer::FindSet(const rGeoSet* set) const {
  for (int i = 0; i < Count(); ++i)
    if (sets_[static_cast<std::size_t>(i)] == set) return i;
  return -1;
}

int rGeoContainer::FindSet(const rString& name) const {
  for (int i = 0; i < Count(); ++i)
    if (sets_[static_cast<std::size_t>(i)]->GetName() == name) return i;
  return -1;
}

int rGeoContainer::FindSet(const char* name) const { return FindSet(rString(name ? name : "")); }

void rGeoContainer::MoveContent(rGeoContainer* target) {
  if (!target || target == this) return;
  std::vector<rGeoSet*> sets;
  sets.swap(sets_);
  for (rGeoSet* s : sets) {
    bool owned = s->owned_;
    // Cleared first, so AddSet treats the set as free and does not look for it in the emptied
    // list.
    s->container_ = nullptr;
    target->AddSet(s, owned);
  }
  OnSetChanged();
}

void rGeoContainer::TransformContent(const rMatrix& m) {
  for (rGeoSet* s : sets_) s->Transform(m);
}

void rGeoContainer::SetChanged() {
  for (rGeoSet* s : sets_) s->SetChanged();
  // Also covers an empty container, where no set would report a change.
  OnSetChanged();
}

void rGeoContainer::ApplyMaterial(rMaterial* material, int inheritance) {
  for (rGeoSet* s : sets_) {
    s->SetMaterial(material);
    s->SetInheritance(inheritance);
  }
  ++revision_;
}

const rBBox& rGeoContainer::GetBBox() const {
  if (boxDirty_) {
    box_.Reset();
    for (const rGeoSet* s : sets_) box_.Add(s->GetBBox());
    boxDirty_ = false;
  }
  return box_;
}

bool rGeoContainer::GetBoundingBox(rVector& min, rVector& max) const {
  const rBBox& b = GetBBox();
  // With nothing to enclose, min and max keep the caller's values.
  if (!b.IsValid()) return false;
  min = b.GetMin();
  max = b.GetMax();
  return true;
}

rBound rGeoContainer::GetBound() const {
  rBound bound;
  const rBBox& b = GetBBox();
  if (b.IsValid()) bound.SetMinMax(b.GetMin(), b.GetMax());
  return bound;
}
