#pragma once
// What the kinematics tests share: the distance between two poses and the
// two six-axis geometries the tests and benchmarks run on.
#include <algorithm>
#include <cmath>

#include "foundation/rmatrix.h"
#include "simulation/mechanism/rkinarticulated.h"

namespace kintest {

struct PoseError {
  double position;  // length unit
  double rotation;  // radians
};

// The position distance and the angle of the rotation from a to b.
inline PoseError Distance(const rMatrix& a, const rMatrix& b) {
  double dp = 0, dr = 0;
  for (int i = 0; i < 3; ++i) dp += (a(i, 3) - b(i, 3)) * (a(i, 3) - b(i, 3));
  // For small angles |Ra - Rb|_F = sqrt(2) * angle.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) dr += (a(i, j) - b(i, j)) * (a(i, j) - b(i, j));
  return {std::sqrt(dp), std::sqrt(dr / 2.0)};
}

// Lengths of a six-axis robot in the usual notation of such arms: base
// height c1, shoulder offset a1, upper arm c2, forearm c3, elbow offset a2,
// flange distance c4.
struct SixAxis {
  const char* name;
  double a1, a2, c1, c2, c3, c4;
};

// A large and a small robot.
inline constexpr SixAxis kLarge{"large", 0.100, -0.135, 0.615, 0.705, 0.755, 0.085};
inline constexpr SixAxis kSmall{"small", 0.025, -0.035, 0.400, 0.315, 0.365, 0.080};

// The solver's own parameters for such an arm: its zero pose has the arm
// horizontal, so the elbow offset points up where a2 points back.
inline void Configure(rKinArticulated& k, const SixAxis& g) {
  k.LinkLength1.SetValue(g.c1);
  k.JointOffset1.SetValue(g.a1);
  k.LinkLength2.SetValue(g.c2);
  k.LinkLength3.SetValue(g.c3);
  k.LinkLength4.SetValue(0.0);
  k.JointOffset3.SetValue(-g.a2);
  k.LinkLength5.SetValue(g.c4);
  k.Finalize();
}

// The forearm angle of the geometry, degrees.
inline double ForearmAngle(const SixAxis& g) { return std::atan2(-g.a2, g.c3) * 57.29577951308232; }

// The angle between two joint values the short way round, degrees.
inline double AngleGap(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 360.0);
  return std::min(d, 360.0 - d);
}

inline double JointGap(const double* a, const double* b, int n = 6) {
  double m = 0;
  for (int i = 0; i < n; ++i) m = std::max(m, AngleGap(a[i], b[i]));
  return m;
}

}  // namespace kintest
