#pragma once
// Line sets: a list of points and lines (polylines) through them, with an
// optional curve whose control points the editors show.
#include <vector>

#include "foundation/rvector.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rgeoset.h"

class rLineSet;
#include "scene/rmaterial.h"
class rMatrix;

class rLinePoint {
public:
  rVector position;
  int index = 0;
  // 2 selected, 1 focused.
  unsigned char flags = 0;
  bool TestFlag(unsigned char f) const { return (flags & f) != 0; }
};

// A polyline through points of its set, in order.
class rLine {
public:
  rLine(const rLine&) = delete;
  rLine& operator=(const rLine&) = delete;

  rLineSet* GetSet() const { return set_; }
  // Appends a point of the same set.
  void AddPoint(rLinePoint* p);
  int PointCount() const { return static_cast<int>(points_.size()); }
  rLinePoint* GetPoint(int i) const {
    return i >= 0 && i < PointCount() ? points_[static_cast<std::size_t>(i)] : nullptr;
  }
  const std::vector<rLinePoint*>& Points() const { return points_; }

  rMaterial* GetMaterial() const { return material_.Get(); }
  void SetMaterial(rMaterial* m);

  unsigned char flags = 0;
  bool TestFlag(unsigned char f) const { return (flags & f) != 0; }

private:
  friend class rLineSet;
  explicit rLine(rLineSet* set) : set_(set) {}
  ~rLine();

  rLineSet* set_;
  std::vector<rLinePoint*> points_;
  rTSmartRefPtr<rMaterial> material_;
};

// The control points of a curve drawn through a line set (a curve starts as
// the polyline of its points).
class rCurve {
public:
  int ControlPointCount() const { return static_cast<int>(points_.size()); }
  // Null outside 0 .. count-1.
  const rVector* GetControlPoint(int i) const {
    return i >= 0 && i < ControlPointCount() ? &points_[static_cast<std::size_t>(i)] : nullptr;
  }
  void AddControlPoint(const rVector& p) { points_.push_back(p); }
  bool SetControlPoint(int i, const rVector& p);
  void Clear() { points_.clear(); }

private:
  friend class rLineSet;
  std::vector<rVector> points_;
};

class rLineSet : public rGeoSet {
public:
  rLineSet();
  // A deep copy of points, lines (with their materials) and curve.
  rLineSet(const rLineSet& other);
  ~rLineSet() override;
  rLineSet* Clone() const override { return new rLineSet(*this); }

  rLinePoint* AddPoint(const rVector& position);
  int PointCount() const { return static_cast<int>(points_.size()); }
  rLinePoint* GetPoint(int i) const {
    return i >= 0 && i < PointCount() ? points_[static_cast<std::size_t>(i)] : nullptr;
  }
  const std::vector<rLinePoint*>& Points() const { return points_; }
  // Deletes the point after taking it out of every line through it; the
  // points after it move down one index. False when it is not this set's.
  bool RemovePoint(rLinePoint* point);

  rLine* NewLine();
  // A new line through two points of this set.
  rLine* NewLine(rLinePoint* a, rLinePoint* b);
  bool RemoveLine(rLine* line);
  int LineCount() const { return static_cast<int>(lines_.size()); }
  rLine* GetLine(int i) const { return i >= 0 && i < LineCount() ? lines_[static_cast<std::size_t>(i)] : nullptr; }
  const std::vector<rLine*>& Lines() const { return lines_; }

  // The curve (owned), or null.
  rCurve* GetCurve() const { return curve_; }
  // Makes the curve when there is none.
  rCurve* AllocCurve();
  void DeleteCurve();

  void Clear();
  void Transform(const rMatrix& m) override;

protected:
  void ComputeBBox(rBBox& box) const override;

private:
  std::vector<rLinePoint*> points_;
  std::vector<rLine*> lines_;
  rCurve* curve_ = nullptr;
};
