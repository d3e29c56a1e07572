#pragma once
// Keyframed poses. Each key holds a position and a rotation; its
// interpolation type governs the stretch to the next key as for any
// interpolator: the position follows the step, line or Catmull-Rom curve
// through the key positions, and the rotation holds the key's (Step) or turns
// toward the next key's the shorter way round in proportion to the time
// (Linear and Cubic alike).
//
// Key columns (GetKeyValue): 0-2 the position x, y, z; 3-6 the rotation as
// an axis x, y, z and an angle in degrees, as rMatrix::SetAxisAngle takes
// them.
#include <vector>

#include "foundation/rmatrix.h"
#include "scene/rinterpolator.h"

class rPositionInterpolator : public rInterpolator {
public:
  static constexpr int kColumns = 7;

  rPositionInterpolator() = default;
  // A copy has the keys but no output: the output belongs to its owner.
  rPositionInterpolator(const rPositionInterpolator& o);
  // Takes the keys and keeps this interpolator's output.
  rPositionInterpolator& operator=(const rPositionInterpolator& o);
  ~rPositionInterpolator() override;

  // Adds the pose m at time t (kept sorted by time) and answers the key's
  // index; a null m adds nothing and answers -1. Only the rotation part and
  // the position of m are kept.
  int AddPosition(double t, rMatrix* m, InterpolationTypes type = Linear);
  // Kept for callers that prepare the curve after adding keys: the curve is
  // evaluated from the keys directly, so there is nothing left to prepare.
  void UpdateSplines() {}

  // The pose at time t: the identity without keys.
  rMatrix GetValue(double t) const;
  // The pose of key i (identity outside the range).
  rMatrix GetKeyMatrix(int i) const;

  // The matrix Goto writes into (not owned; null for none).
  void SetOutput(rMatrix* out) { output_ = out; }
  rMatrix* GetOutput() const { return output_; }
  // Writes the pose at time t into the output; false without an output or
  // without keys (the output then stays as it is).
  bool Goto(double t);

  int GetKeyColumns() const override { return kColumns; }
  double GetKeyValue(int key, int column) const override;
  void Clear() override;
  bool RemoveKey(int i) override;

private:
  std::vector<double> values_;     // kColumns per key
  std::vector<rMatrix> rotations_; // the key poses, for turning between them
  rMatrix* output_ = nullptr;
};
