/*
 * Provides the bounding box and the base class that geometry sets share. A derived set supplies
 * ComputeBBox, which GetBBox runs when the cached box is out of date. SetChanged marks that box
 * stale, raises the revision and tells the container. Links between sets are recorded on both
 * ends, so either may be destroyed first.
 */
#include "scene/rgeoset.h"

#include <algorithm>
#include <cmath>

#include "foundation/rmatrix.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"

// --- rBBox ------------------------------------------------------------------

void rBBox::Add(const rVector& p) {
  // The first point replaces both corners, so the old values of an empty box never count.
  if (!valid_) {
    min_ = rVector(p.x, p.y, p.z);
    max_ = min_;
    valid_ = true;
    return;
  }
  min_.x = std::min(min_.x, p.x);
  min_.y = std::min(min_.y, p.y);
  min_.z = std::min(min_.z, p.z);
  max_.x = std::max(max_.x, p.x);
  max_.y = std::max(max_.y, p.y);
  max_.z = std::max(max_.z, p.z);
}

void rBBox::Add(const rBBox& b) {
  if (!b.valid_) return;
  Add(b.min_);
  Add(b.max_);
}

void rBBox::Add(const rBBox& b, const rMatrix& m) {
  if (!b.valid_) return;
  // The bits of i choose the corner: 5 means max x, min y and max z. All eight are needed, since a
  // rotation can make any of them the outermost.
  for (int i = 0; i < 8; ++i) {
    rVector c((i & 1) ? b.max_.x : b.min_.x, (i & 2) ? b.max_.y : b.min_.y, (i & 4) ? b.max_.z : b.min_.z);
    Add(m.Transform(c));
  }
}

rVector rBBox::GetCenter() const {
  if (!valid_) return rVector(0.0);
  return rVector((min_.x + max_.x) * 0.5, (min_.y + max_.y) * 0.5, (min_.z + max_.z) * 0.5);
}

rVector rBBox::GetHalfDiagonal() const {
  if (!valid_) return rVector(0.0);
  return rVector((max_.x - min_.x) * 0.5, (max_.y - min_.y) * 0.5, (max_.z - min_.z) * 0.5);
}

void rBBox::SetCenterAndHalf(const rVector& c, const rVector& h) {
  // Negative half sizes are accepted; the absolute value keeps min below or equal to max.
  rVector a(std::fabs(h.x), std::fabs(h.y), std::fabs(h.z));
  min_ = rVector(c.x - a.x, c.y - a.y, c.z - a.z);
  max_ = rVector(c.x + a.x, c.y + a.y, c.z + a.z);
  valid_ = true;
}

// --- rGeoSet ----------------------------------------------------------------

rGeoSet::rGeoSet(int kind) : kind_(kind) {}

// Container, ownership and links stay with the source; the copy starts outside any container.
rGeoSet::rGeoSet(const rGeoSet& o)
    : rSmartTarget(o),
      kind_(o.kind_),
      name_(o.name_),
      enable_(o.enable_),
      flags_(o.flags_),
      material_(o.material_),
      inheritance_(o.inheritance_),
      layer_(o.layer_),
      feature_(o.feature_) {}

rGeoSet::~rGeoSet() {
  // Weak links hear of the death while the set still has its container.
  Invalidate();
  if (container_) container_->Detach(this);
  // Takes this set off the list of the one it links to, which would otherwise later write to freed
  // memory.
  SetLinkedSet(nullptr);
  // Sets that link here would otherwise keep a dangling pointer.
  for (rGeoSet* s : linkedBy_) s->linked_ = nullptr;
}

void rGeoSet::SetMaterial(rMaterial* m) { material_ = m; }

void rGeoSet::SetLinkedSet(rGeoSet* set) {
  if (set == linked_) return;
  if (linked_) {
    auto& v = linked_->linkedBy_;
    // Relies on each link having its entry in linkedBy_, which holds as long as linked_ is set
    // here or cleared by the destructor of the target.
    v.erase(std::find(v.begin(), v.end(), this));
  }
  linked_ = set;
  if (linked_) linked_->linkedBy_.push_back(this);
}

const rBBox& rGeoSet::GetBBox() const {
  if (boxDirty_) {
    box_.Reset();
    ComputeBBox(box_);
    boxDirty_ = false;
  }
  return box_;
}

void rGeoSet::GetBoundingBox(rVector& min, rVector& max) const {
  const rBBox& b = GetBBox();
  min = b.GetMin();
  max = b.GetMax();
}

// A derived set has to call this after changing its geometry, or GetBBox goes on returning the old
// box.
void rGeoSet::SetChanged() {
  boxDirty_ = true;
  ++revision_;
  if (container_) container_->OnSetChanged();
}
