/*
 * Stores a set of points, the lines that run through them and an optional curve. The set owns all
 * three, while a line only points at points of the set and may share them with other lines.
 * Removing or copying points therefore has to bring the lines' pointers along.
 */
#include "scene/rlineset.h"

#include <algorithm>
#include <unordered_map>

#include "foundation/rmatrix.h"
#include "scene/rmaterial.h"

// --- rLine, rCurve -----------------------------------------------------------

rLine::~rLine() = default;

void rLine::AddPoint(rLinePoint* p) {
  if (p) points_.push_back(p);
}

void rLine::SetMaterial(rMaterial* m) { material_ = m; }

bool rCurve::SetControlPoint(int i, const rVector& p) {
  if (i < 0 || i >= ControlPointCount()) return false;
  points_[static_cast<std::size_t>(i)] = p;
  return true;
}

// --- rLineSet ----------------------------------------------------------------

rLineSet::rLineSet() : rGeoSet(LineSet) {}

// The map leads from each source point to its copy, so the new lines refer to this set's points
// and shared points stay shared. A line's pointer to a point outside the source set is left out.
rLineSet::rLineSet(const rLineSet& o) : rGeoSet(o) {
  std::unordered_map<const rLinePoint*, rLinePoint*> map;
  for (const rLinePoint* p : o.points_) {
    rLinePoint* c = new rLinePoint(*p);
    points_.push_back(c);
    map.emplace(p, c);
  }
  for (const rLine* src : o.lines_) {
    rLine* dst = NewLine();
    dst->material_ = src->material_;
    dst->flags = src->flags;
    for (const rLinePoint* p : src->points_) {
      auto it = map.find(p);
      if (it != map.end()) dst->points_.push_back(it->second);
    }
  }
  if (o.curve_) curve_ = new rCurve(*o.curve_);
}

rLineSet::~rLineSet() { Clear(); }

rLinePoint* rLineSet::AddPoint(const rVector& position) {
  rLinePoint* p = new rLinePoint;
  p->position = rVector(position.x, position.y, position.z);
  // Taken before the push, so the index equals the point's position in points_.
  p->index = PointCount();
  points_.push_back(p);
  SetChanged();
  return p;
}

// Every occurrence is taken out of every line before the point is deleted, or lines would keep
// dangling pointers. The lines themselves stay, even if they become empty. Later points move down:
// after removing index 1 of three, the former index 2 becomes 1.
bool rLineSet::RemovePoint(rLinePoint* point) {
  auto it = std::find(points_.begin(), points_.end(), point);
  if (it == points_.end()) return false;
  for (rLine* l : lines_) l->points_.erase(std::remove(l->points_.begin(), l->points_.end(), point), l->points_.end());
  points_.erase(it);
  delete point;
  for (int i = 0; i < PointCount(); ++i) points_[static_cast<std::size_t>(i)]->index = i;
  SetChanged();
  return true;
}

rLine* rLineSet::NewLine() {
  rLine* l = new rLine(this);
  lines_.push_back(l);
  return l;
}

// A null end is skipped by AddPoint, so the line can start with fewer than two points.
rLine* rLineSet::NewLine(rLinePoint* a, rLinePoint* b) {
  rLine* l = NewLine();
  l->AddPoint(a);
  l->AddPoint(b);
  return l;
}

// Deletes only a line found in this set; its points remain.
bool rLineSet::RemoveLine(rLine* line) {
  auto it = std::find(lines_.begin(), lines_.end(), line);
  if (it == lines_.end()) return false;
  lines_.erase(it);
  delete line;
  SetChanged();
  return true;
}

rCurve* rLineSet::AllocCurve() {
  if (!curve_) curve_ = new rCurve;
  return curve_;
}

void rLineSet::DeleteCurve() {
  delete curve_;
  curve_ = nullptr;
}

// Leaves empty lists and a null curve, so the set can be filled again after clearing.
void rLineSet::Clear() {
  for (rLine* l : lines_) delete l;
  lines_.clear();
  for (rLinePoint* p : points_) delete p;
  points_.clear();
  DeleteCurve();
  SetChanged();
}

// Goes over the points rather than the lines, so a point shared by several lines is moved only
// once.
void rLineSet::Transform(const rMatrix& m) {
  for (rLinePoint* p : points_) p->position = m.Transform(p->position);
  if (curve_)
    for (rVector& c : curve_->points_) c = m.Transform(c);
  SetChanged();
}

// Extends the given box without resetting it; the curve contributes its control points.
void rLineSet::ComputeBBox(rBBox& box) const {
  for (const rLinePoint* p : points_) box.Add(p->position);
  if (curve_)
    for (const rVector& c : curve_->points_) box.Add(c);
}
