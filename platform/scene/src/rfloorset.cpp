/*
 * Builds a rectangular floor plate and its grid of major and minor lines from a few parameters:
 * centre, sizes, spacings, style and switches. The parameters are the lasting state; the plate and
 * the two line sets are thrown away and made anew by Update. A setter that touches a size or
 * spacing first calls RecountGrid and then Update, because BuildGrid relies on the line counts.
 * The materials have no fields of their own but live on the three parts, so a rebuild has to carry
 * them over.
 */
#include "scene/rfloorset.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/rbuildbudget.h"
#include "foundation/rmatrix.h"
#include "foundation/rtexthook.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rmessage.h"
#include "scene/rpolymesh.h"

namespace {

// NaN, infinite and negative sizes all become 0, which Update takes as nothing to draw.
double SizeValue(double size) { return std::isfinite(size) && size > 0.0 ? size : 0.0; }

// Whether the major style makes any line major: 1, 5 and 10 do.
bool MarksMajor(int style) { return style == 1 || style == 5 || style == 10; }

// Grid lines on each side of the centre, as an int that cannot overflow.
int GridCount(double size, double spacing) {
  // A size of 10 with a spacing of 1 gives 5 lines on each side of the centre; a size of 9 gives
  // 4.5, cut to 4.
  double n = std::trunc(size / spacing * 0.5);
  // Written as a negated test so that NaN, which fails every comparison, also ends up as 0.
  if (!(n >= 0.0)) return 0;
  // The cap is applied before the cast, since converting a double beyond the range of int is
  // undefined.
  return n > 1.0e8 ? 100000000 : int(n);
}

}  // namespace

rFloorSet::rFloorSet()
    : rGeoSet(FloorSet), plate_(std::make_unique<rPolyMesh>()), major_(std::make_unique<rLineSet>()),
      minor_(std::make_unique<rLineSet>()) {
  SetName("Floor");
  RecountGrid();
  Update();
}

rFloorSet::rFloorSet(const rFloorSet& o)
    : rGeoSet(o), sizeX_(o.sizeX_), sizeY_(o.sizeY_), center_(o.center_), spacingX_(o.spacingX_),
      spacingY_(o.spacingY_), countX_(o.countX_), countY_(o.countY_), majorWidth_(o.majorWidth_),
      majorStyle_(o.majorStyle_), floorOn_(o.floorOn_), gridOn_(o.gridOn_),
      visible_(o.visible_), keptX_(o.keptX_), keptY_(o.keptY_), plate_(std::make_unique<rPolyMesh>()),
      major_(std::make_unique<rLineSet>()), minor_(std::make_unique<rLineSet>()) {
  for (int i = 0; i < 4; ++i) {
    uv_[i][0] = o.uv_[i][0];
    uv_[i][1] = o.uv_[i][1];
  }
  // The geometry is not copied but rebuilt from the parameters. The materials go onto the new
  // parts first, because Update reads them from there.
  plate_->SetMaterial(o.GetFloorMaterial());
  major_->SetMaterial(o.GetMajorGridMaterial());
  minor_->SetMaterial(o.GetMinorGridMaterial());
  Update();
}

rFloorSet::~rFloorSet() = default;

// Has to run after a change of size or spacing and before Update, or the grid is drawn with the
// old counts.
void rFloorSet::RecountGrid() {
  countX_ = GridCount(sizeX_, spacingX_);
  countY_ = GridCount(sizeY_, spacingY_);
}

void rFloorSet::SetSizeX(double size) {
  sizeX_ = SizeValue(size);
  RecountGrid();
  Update();
}

void rFloorSet::SetSizeY(double size) {
  sizeY_ = SizeValue(size);
  RecountGrid();
  Update();
}

void rFloorSet::SetCenter(const rVector& c) {
  center_ = rVector(c.x, c.y, c.z);
  Update();
}

bool rFloorSet::SetSpacingX(double spacing) {
  // A refused spacing leaves the floor as it was. Zero must not get through, since GridCount
  // divides by it.
  if (!(std::isfinite(spacing) && spacing > 0.0)) return false;
  spacingX_ = spacing;
  RecountGrid();
  Update();
  return true;
}

bool rFloorSet::SetSpacingY(double spacing) {
  if (!(std::isfinite(spacing) && spacing > 0.0)) return false;
  spacingY_ = spacing;
  RecountGrid();
  Update();
  return true;
}

void rFloorSet::SetMajorStyle(int style) {
  if (style == majorStyle_) return;
  majorStyle_ = style;
  Update();
}

void rFloorSet::SetVisible(bool show) {
  // Without this return a second hide would store the zero sizes as the kept ones, and the floor
  // could not come back.
  if (show == visible_) return;
  if (!show) {
    keptX_ = sizeX_;
    keptY_ = sizeY_;
    // Hiding works through the sizes: at zero, Update builds neither plate nor grid and
    // ComputeBBox adds nothing.
    sizeX_ = sizeY_ = 0.0;
  } else {
    sizeX_ = keptX_;
    sizeY_ = keptY_;
  }
  visible_ = show;
  RecountGrid();
  Update();
}

bool rFloorSet::SetTexCoord(int corner, float u, float v) {
  if (corner < 0 || corner > 3) return false;
  uv_[corner][0] = u;
  uv_[corner][1] = v;
  return true;
}

bool rFloorSet::GetTexCoord(int corner, float& u, float& v) const {
  if (corner < 0 || corner > 3) return false;
  u = uv_[corner][0];
  v = uv_[corner][1];
  return true;
}

void rFloorSet::SetFloorMaterial(rMaterial* m) { plate_->SetMaterial(m); }
void rFloorSet::SetMajorGridMaterial(rMaterial* m) { major_->SetMaterial(m); }
void rFloorSet::SetMinorGridMaterial(rMaterial* m) { minor_->SetMaterial(m); }
rMaterial* rFloorSet::GetFloorMaterial() const { return plate_->GetMaterial(); }
rMaterial* rFloorSet::GetMajorGridMaterial() const { return major_->GetMaterial(); }
rMaterial* rFloorSet::GetMinorGridMaterial() const { return minor_->GetMaterial(); }

bool rFloorSet::IsMajorLine(long long index) const {
  if (!MarksMajor(majorStyle_)) return false;
  // Style 1 marks just the centre line. Style 5 marks -10, -5, 0, 5, 10 and so on, as the
  // remainder is also zero for negative multiples.
  return majorStyle_ == 1 ? index == 0 : index % majorStyle_ == 0;
}

void rFloorSet::BuildGrid() {
  // Every line is geometry of its own, so a spacing far finer than the
  // plate (the options allow 0.001 under a floor of a million) would ask
  // for billions of lines: the grid is built within the one memory budget
  // of what an operation builds, and a grid that does not fit is left out
  // with a message, the plate staying as it is.
  rBuildBudget::Scope budget;
  // An upper bound: counts of 5 and 5 give 2 * 11 + 4 = 26, that is 11 lines for each axis and up
  // to four border lines. The sum is done in 64 bits because two capped counts, doubled, are close
  // to the limit of a 32-bit int.
  const std::int64_t lines = 2 * (std::int64_t(countX_) + std::int64_t(countY_) + 1) + 4;
  constexpr std::int64_t kLineBytes = sizeof(rLine) + 2 * sizeof(rLinePoint) + 4 * sizeof(void*);
  auto refuse = [&] {
    // These references keep the materials alive while the line sets that hold them are replaced.
    const rTSmartRefPtr<rMaterial> majorMat(GetMajorGridMaterial()), minorMat(GetMinorGridMaterial());
    major_ = std::make_unique<rLineSet>();
    minor_ = std::make_unique<rLineSet>();
    major_->SetMaterial(majorMat.Get());
    minor_->SetMaterial(minorMat.Get());
    const std::string count = std::to_string(lines);
    rMessageContext::Get()->AddWarning(
        rLocalText("The floor's grid of %1 lines is not drawn: %2", count.c_str(), rBuildBudget::Reason().c_str()));
  };
  // The estimate is tested before anything is built, so a hopeless grid costs no time.
  if (rBuildBudget::Exceeded(lines * kLineBytes)) {
    refuse();
    return;
  }
  std::int64_t built = 0;
  const double hx = sizeX_ * 0.5, hy = sizeY_ * 0.5;
  const double z = center_.z;
  const bool majorBorder = MarksMajor(majorStyle_);
  // Lines parallel to Y at x offsets, then lines parallel to X at y offsets.
  for (int axis = 0; axis < 2; ++axis) {
    const double step = axis == 0 ? spacingX_ : spacingY_;
    const double half = axis == 0 ? hx : hy;
    const double other = axis == 0 ? hy : hx;
    const long long count = axis == 0 ? countX_ : countY_;
    auto line = [&](rLineSet& set, double off) {
      rVector a, b;
      if (axis == 0) {
        a = rVector(center_.x + off, center_.y - other, z);
        b = rVector(center_.x + off, center_.y + other, z);
      } else {
        a = rVector(center_.x - other, center_.y + off, z);
        b = rVector(center_.x + other, center_.y + off, z);
      }
      // The points in the order of the line, whatever order the compiler
      // evaluates arguments in.
      rLinePoint* from = set.AddPoint(a);
      rLinePoint* to = set.AddPoint(b);
      set.NewLine(from, to);
    };
    // Runs from -count to count, so the centre line is drawn once even when the count is 0.
    for (long long i = -count; i <= count; ++i) {
      line(IsMajorLine(i) ? *major_ : *minor_, double(i) * step);
      // The budget is asked again after each 4096 lines, counted over both axes. On refusal the
      // lines made so far are dropped too, so no partial grid remains.
      if (++built % 4096 == 0 && rBuildBudget::Exceeded()) {
        refuse();
        return;
      }
    }
    // The plate's edge gets a line of its own where the grid stops short
    // of it.
    if (double(count) * step < half) {
      rLineSet& border = majorBorder ? *major_ : *minor_;
      line(border, -half);
      line(border, half);
    }
  }
}

// Destroys the former plate and line sets, so pointers to them do not outlive a call to any setter
// that ends here.
void rFloorSet::Update() {
  rMaterial* plateMat = GetFloorMaterial();
  rMaterial* majorMat = GetMajorGridMaterial();
  rMaterial* minorMat = GetMinorGridMaterial();
  plate_ = std::make_unique<rPolyMesh>();
  major_ = std::make_unique<rLineSet>();
  minor_ = std::make_unique<rLineSet>();
  plate_->SetMaterial(plateMat);
  major_->SetMaterial(majorMat);
  minor_->SetMaterial(minorMat);

  if (sizeX_ > 0.0 && sizeY_ > 0.0) {
    if (floorOn_) {
      const double hx = sizeX_ * 0.5, hy = sizeY_ * 0.5;
      // The corners run counterclockwise seen from +Z, starting at the lower left, and corner i
      // takes the texture coordinates uv_[i].
      const double xs[4] = {-hx, hx, hx, -hx};
      const double ys[4] = {-hy, -hy, hy, hy};
      rPolygon* poly = plate_->NewPolygon();
      for (int i = 0; i < 4; ++i) {
        rPolyPoint* p = plate_->AddPoint(center_.x + xs[i], center_.y + ys[i], center_.z);
        p->SetUV(uv_[i][0], uv_[i][1]);
        poly->AddVertex(p);
      }
      plate_->Update(true);
    }
    if (gridOn_) BuildGrid();
  }
  SetChanged();
}

// Moves the centre alone: the sizes stay, and the plate remains parallel to the X and Y axes
// whatever rotation or scale the matrix has.
void rFloorSet::Transform(const rMatrix& m) {
  rVector c = m.Transform(center_);
  center_ = rVector(c.x, c.y, c.z);
  Update();
}

// Works from the parameters and not from the built geometry, so it also holds when the grid was
// refused. Two opposite corners are enough for a flat, axis-parallel plate.
void rFloorSet::ComputeBBox(rBBox& box) const {
  box.Reset();
  if (!(sizeX_ > 0.0 && sizeY_ > 0.0) || !(floorOn_ || gridOn_)) return;
  const double hx = sizeX_ * 0.5, hy = sizeY_ * 0.5;
  box.Add(rVector(center_.x - hx, center_.y - hy, center_.z));
  box.Add(rVector(center_.x + hx, center_.y + hy, center_.z));
}
