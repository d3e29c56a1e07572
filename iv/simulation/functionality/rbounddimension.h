#pragma once
// rBoundDimension: draws the extent of a bounding box as two dimension lines
// with their lengths as texts ("X = %g mm", "Y = %g mm"), on the floor plane
// of the box. Outside manual mode it follows the bound of its node's display
// element on every display update; in manual mode only UpdateDimension moves
// it (the program hands it the bound of the whole world that way).
//
// Points and lines of the line set:
//   L0 P0-P2, L1 P3-P5, L2 P1-P4 (the X dimension line),
//   L3 P6-P8, L4 P0-P10, L5 P7-P9 (the Y dimension line).
// The behaviour's display bit (flag 1) shows or hides the three sets.
#include "foundation/rstring.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rlineset.h"
#include "scene/rtextset.h"
#include "simulation/functionality/rfunctionality.h"

class rBound;
class rMaterial;

class rBoundDimension : public rFunctionality {
public:
  static constexpr int PointCount = 11;
  static constexpr int LineCount = 6;

  // Manual mode off, then Init.
  rBoundDimension();
  // The base copy and the source's manual mode, then Init (the formats are
  // the defaults again).
  rBoundDimension(const rBoundDimension& o);
  ~rBoundDimension() override;

  const char* GetTypeName() const override { return "rBoundDimension"; }
  void UpdateFlags(FlagType bits) override;
  // Adds the line set and the two text sets to the geometry of the node's
  // display element; UnAssociate takes them out again.
  void Associate() override;
  void UnAssociate() override;
  // Outside manual mode: UpdateDimension with the bound of the node's
  // display element.
  void Update(double time) override;

  // Builds materials, points, lines and sets; flags 3 (display and on).
  void Init();

  void SetManualMode(bool on) { manual_ = on; }
  bool GetManualMode() const { return manual_; }
  // printf formats with one double argument.
  void SetXDimTextFormat(const char* format) { xFormat_ = format ? format : ""; }
  const char* GetXDimTextFormat() const { return xFormat_.c_str(); }
  void SetYDimTextFormat(const char* format) { yFormat_ = format ? format : ""; }
  const char* GetYDimTextFormat() const { return yFormat_.c_str(); }

  // Places points and texts for the box; an invalid box changes nothing.
  void UpdateDimension(rBound* bound);

  rLineSet* GetLineSet() { return &lines_; }
  rText2DSet* GetXText() { return &xText_; }
  rText2DSet* GetYText() { return &yText_; }
  rLinePoint* GetPoint(int i) const { return points_[i]; }
  rLine* GetLine(int i) const { return lineHandles_[i]; }

private:
  bool manual_ = false;
  rLinePoint* points_[PointCount] = {};
  rTSmartRefPtr<rMaterial> lineMaterial_;
  rTSmartRefPtr<rMaterial> textMaterial_;
  rLineSet lines_;
  rLine* lineHandles_[LineCount] = {};
  rText2DSet xText_;
  rText2DSet yText_;
  rString xFormat_;
  rString yFormat_;
};
