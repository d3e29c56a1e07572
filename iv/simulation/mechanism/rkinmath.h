#pragma once
// Small helpers the kinematics solvers share: degree and radian factors, the
// angle wrap into one half-open range, sine and cosine together and a plain
// 3x3 rotation product that stays on the stack.
#include <cmath>

namespace rKinMath {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 57.29577951308232;      // 180 / pi
constexpr double kRad = 0.017453292519943295;   // pi / 180

// x brought into [-180, 180): every input, whatever its size, lands in the
// same range (180 gives -180), so two wrapped angles compare directly.
inline double WrapDeg(double x) {
  double y = x - 360.0 * std::floor((x + 180.0) / 360.0);
  if (y >= 180.0) y -= 360.0;
  if (y < -180.0) y += 360.0;
  return y;
}

// x brought into [-pi, pi).
inline double WrapPi(double x) {
  constexpr double twoPi = 2.0 * kPi;
  double y = x - twoPi * std::floor((x + kPi) / twoPi);
  if (y >= kPi) y -= twoPi;
  if (y < -kPi) y += twoPi;
  return y;
}

inline void SinCos(double a, double& s, double& c) {
  s = std::sin(a);
  c = std::cos(a);
}

struct Mat3 {
  double m[3][3];
};

inline Mat3 Mul(const Mat3& a, const Mat3& b) {
  Mat3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
  return r;
}

}  // namespace rKinMath
