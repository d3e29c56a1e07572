#pragma once
// rFloorSet: the floor the 3D world stands on, a geometry set made of three
// parts that Update rebuilds from the settings:
//   - the plate, a rectangle of size X by size Y in the z = 0 plane around
//     the centre, with the texture coordinates of its four corners;
//   - the grid, lines at i * spacing for i from -count to count on each
//     axis (the count is the truncation of size / spacing * 0.5, kept per
//     axis), each across the whole plate; where the last line falls short of
//     the plate's edge, border lines run along the edges at +-size / 2;
//   - which grid lines are major follows the major style: 1 makes the
//     centre line major, 5 and 10 every line whose index is a multiple of
//     5 or 10; the border lines are major under these three styles. Every
//     other line (and every line under any other style) is minor.
// Each part has its own material ("#FLOOR", "#FLOORMAJORGRID",
// "#FLOORMINORGRID" in the program) and is drawn only while its switch is
// on; the renderer reads the parts through GetPlate, GetMajorGrid and
// GetMinorGrid and draws the major lines with the major width, the minor
// ones one pixel wide.
//
// Setting a size, a spacing or the major style recomputes the grid and
// rebuilds the parts at once; texture coordinates, switches and materials take effect at
// the next Update (materials are also handed to the parts at once).
//
// Visibility: SetVisible(false) remembers the sizes and sets both to 0 (no
// geometry at all, an invalid box); SetVisible(true) brings the remembered
// sizes back. A floor starts visible with size 10000 by 10000 and spacing
// 1000, so showing a floor that was never hidden keeps its size; a floor
// hidden while its sizes were 0 comes back with sizes 0.
#include <memory>

#include "foundation/rvector.h"
#include "scene/rgeoset.h"

class rLineSet;
class rMaterial;
class rMatrix;
class rPolyMesh;

class rFloorSet : public rGeoSet {
public:
  static constexpr double DefaultSize = 10000.0;
  static constexpr double DefaultSpacing = 1000.0;

  // Corners of the plate, for SetTexCoord.
  enum Corner { LowerLeft = 0, LowerRight = 1, UpperRight = 2, UpperLeft = 3 };

  rFloorSet();
  // Copies the settings (not the container membership) and rebuilds.
  rFloorSet(const rFloorSet& other);
  ~rFloorSet() override;
  rFloorSet* Clone() const override { return new rFloorSet(*this); }

  // --- size and place ---------------------------------------------------------
  // Negative or non-finite sizes count as 0 (no floor along that axis).
  void SetSizeX(double size);
  void SetSizeY(double size);
  double GetSizeX() const { return sizeX_; }
  double GetSizeY() const { return sizeY_; }
  // The centre of the plate in the set's coordinates (z is kept as given).
  void SetCenter(const rVector& c);
  const rVector& GetCenter() const { return center_; }

  // --- grid ------------------------------------------------------------------------
  // Spacings that are not positive and finite are refused (false).
  bool SetSpacingX(double spacing);
  bool SetSpacingY(double spacing);
  double GetSpacingX() const { return spacingX_; }
  double GetSpacingY() const { return spacingY_; }
  // Grid lines on each side of the centre: trunc(size / spacing * 0.5).
  int GetGridCountX() const { return countX_; }
  int GetGridCountY() const { return countY_; }
  // Width of the major lines in pixels.
  void SetMajorWidth(float width) { majorWidth_ = width > 0.0f ? width : 1.0f; }
  float GetMajorWidth() const { return majorWidth_; }
  // Which lines are major: 1, 5 or 10 (see above); any other value makes
  // every line minor.
  void SetMajorStyle(int style);
  int GetMajorStyle() const { return majorStyle_; }

  // --- switches ----------------------------------------------------------------------
  void SetFloorEnabled(bool on) { floorOn_ = on; }
  bool GetFloorEnabled() const { return floorOn_; }
  void SetGridEnabled(bool on) { gridOn_ = on; }
  bool GetGridEnabled() const { return gridOn_; }
  void SetVisible(bool show);
  bool IsVisible() const { return visible_; }

  // --- look ---------------------------------------------------------------------------
  // Corner 0 .. 3 (Corner); other corners are refused (false).
  bool SetTexCoord(int corner, float u, float v);
  bool GetTexCoord(int corner, float& u, float& v) const;
  void SetFloorMaterial(rMaterial* m);
  void SetMajorGridMaterial(rMaterial* m);
  void SetMinorGridMaterial(rMaterial* m);
  rMaterial* GetFloorMaterial() const;
  rMaterial* GetMajorGridMaterial() const;
  rMaterial* GetMinorGridMaterial() const;

  // Rebuilds the three parts from the settings and marks the set changed.
  void Update();

  // The parts as last built (never null; empty when switched off or when a
  // size is 0).
  const rPolyMesh* GetPlate() const { return plate_.get(); }
  const rLineSet* GetMajorGrid() const { return major_.get(); }
  const rLineSet* GetMinorGrid() const { return minor_.get(); }

  // Moves the centre by m (the floor stays in its plane and keeps its size)
  // and rebuilds.
  void Transform(const rMatrix& m) override;

protected:
  void ComputeBBox(rBBox& box) const override;

private:
  void RecountGrid();
  void BuildGrid();
  bool IsMajorLine(long long index) const;

  double sizeX_ = DefaultSize;
  double sizeY_ = DefaultSize;
  rVector center_ = rVector(0.0);
  double spacingX_ = DefaultSpacing;
  double spacingY_ = DefaultSpacing;
  int countX_ = 0;
  int countY_ = 0;
  float majorWidth_ = 2.0f;
  int majorStyle_ = 0;
  bool floorOn_ = true;
  bool gridOn_ = true;
  bool visible_ = true;
  double keptX_ = DefaultSize;
  double keptY_ = DefaultSize;
  float uv_[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  std::unique_ptr<rPolyMesh> plate_;
  std::unique_ptr<rLineSet> major_;
  std::unique_ptr<rLineSet> minor_;
};
