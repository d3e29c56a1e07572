#pragma once
// Matrices and vectors in tests: a placement that only moves, and a
// comparison of two points coordinate by coordinate.
#include <gtest/gtest.h>

#include "foundation/rmatrix.h"
#include "foundation/rvector.h"

namespace zstest {

// The placement at (x, y, z), not turned.
inline rMatrix At(double x, double y, double z) {
  rMatrix m;
  m.SetPosition(x, y, z);
  return m;
}

// Each coordinate of got within tol of want's (one expectation each, so a
// failure names the coordinate).
inline void ExpectVectorNear(const rVector& got, const rVector& want, double tol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

}  // namespace zstest
