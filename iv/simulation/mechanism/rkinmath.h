#pragma once
// Small helpers the kinematics solvers share: degree and radian factors, the
// angle wrap into one half-open range, sine and cosine together and a plain
// 3x3 rotation product that stays on the stack.
#include <array>
#include <cmath>

namespace rKinMath {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 57.29577951308232;      // 180 / pi
constexpr double kRad = 0.017453292519943295;   // pi / 180

// x brought into [-180, 180): every input, whatever its size, lands in the
// same range (180 gives -180), so two wrapped angles compare directly.
inline double WrapDeg(double x) {
  // Turns counted by truncation (a plain conversion, no library call); the
  // steps below finish what truncation towards zero leaves.
  double y = std::fabs(x) < 1e15 ? x - 360.0 * static_cast<double>(static_cast<long long>((x + 180.0) * (1.0 / 360.0)))
                                 : x - 360.0 * std::floor((x + 180.0) / 360.0);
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

// x within one turn of [-pi, pi) brought into it with two selections.
inline double WrapPiNear(double x) {
  constexpr double twoPi = 2.0 * kPi;
  if (!(std::fabs(x) < 3.0 * kPi)) return WrapPi(x);
  x = x >= kPi ? x - twoPi : x;
  return x < -kPi ? x + twoPi : x;
}

// An angle in degrees that lies within one turn of the range brought into
// [-180, 180) with at most two steps; anything larger goes the long way.
inline double WrapNear(double x) {
  if (!(std::fabs(x) < 540.0)) return WrapDeg(x);
  if (x >= 180.0) return x - 360.0 >= 180.0 ? WrapDeg(x) : x - 360.0;
  if (x < -180.0) return x + 360.0 < -180.0 ? WrapDeg(x) : x + 360.0;
  return x;
}

// atan(i / 16) for i = 0..16, the centres of the reduction in Atan2.
inline const std::array<double, 17> kAtanCentres = [] {
  std::array<double, 17> a{};
  for (int i = 0; i < 17; ++i) a[i] = std::atan(i / 16.0);
  return a;
}();

// atan2 to within a few units in the last place, about twice as fast as the
// library's: the ratio of the smaller to the larger coordinate is moved
// into |u| <= 1/32 around the nearest of seventeen centres, where six terms
// of the series leave out less than 1e-19 of the result. Zeros, infinities,
// subnormals and NaN go to the library.
inline double Atan2(double y, double x) {
  const double ax = std::fabs(x), ay = std::fabs(y);
  // The min and max compile to single instructions; the octant below goes by
  // table. Branches on the signs and sizes of random poses are mispredicted
  // half the time, which costs more than the few extra instructions.
  const double lo = ay < ax ? ay : ax, hi = ax < ay ? ay : ax;
  // lo > 0 also makes hi > 0; the comparisons fail for NaN.
  if (!(lo > 1e-300 && hi < 1e300)) return std::atan2(y, x);
  const double t = lo / hi;
  const int i = static_cast<int>(t * 16.0 + 0.5);
  const double c = i * 0.0625;
  const double u = (t - c) / (1.0 + c * t);
  const double u2 = u * u;
  const double series = u - u * u2 * (1.0 / 3 - u2 * (1.0 / 5 - u2 * (1.0 / 7 - u2 * (1.0 / 9 - u2 * (1.0 / 11)))));
  // r, pi/2 - r, pi - r or pi/2 + r by whether the coordinates were swapped
  // and the sign of x.
  static constexpr double kOffset[4] = {0.0, kPi / 2, kPi, kPi / 2};
  static constexpr double kSign[4] = {1.0, -1.0, -1.0, 1.0};
  const int q = static_cast<int>(ay > ax) | (static_cast<int>(x < 0) << 1);
  const double r = kOffset[q] + kSign[q] * (kAtanCentres[i] + series);
  return std::copysign(r, y);
}

inline void SinCos(double a, double& s, double& c) {
  s = std::sin(a);
  c = std::cos(a);
}

// Sine and cosine of an angle in degrees. The angle is reduced to within 45
// degrees of a multiple of 90 exactly (in degrees the reduction has no
// rounding), so the series below only meets |x| <= pi/4, where their first
// left-out terms lie below 1e-17. Exact at multiples of 90.
inline void SinCosDeg(double deg, double& s, double& c) {
  if (!(std::fabs(deg) < 1e15)) {
    s = std::sin(deg * kRad);
    c = std::cos(deg * kRad);
    return;
  }
  const double q = deg * (1.0 / 90.0);
  const double n = static_cast<double>(static_cast<long long>(q + std::copysign(0.5, q)));
  const double x = (deg - 90.0 * n) * kRad;
  const double x2 = x * x;
  const double sx =
      x + x * x2 *
              (-1.0 / 6 +
               x2 * (1.0 / 120 +
                     x2 * (-1.0 / 5040 +
                           x2 * (1.0 / 362880 +
                                 x2 * (-1.0 / 39916800 +
                                       x2 * (1.0 / 6227020800.0 +
                                             x2 * (-1.0 / 1307674368000.0 + x2 * (1.0 / 355687428096000.0))))))));
  const double cx =
      1.0 + x2 * (-0.5 +
                  x2 * (1.0 / 24 +
                        x2 * (-1.0 / 720 +
                              x2 * (1.0 / 40320 +
                                    x2 * (-1.0 / 3628800 +
                                          x2 * (1.0 / 479001600.0 +
                                                x2 * (-1.0 / 87178291200.0 + x2 * (1.0 / 20922789888000.0))))))));
  // The quadrant by table, not by branch: the angles of a motion or of
  // random poses change quadrant unpredictably. Quadrants 0..3 give
  // (sx, cx), (cx, -sx), (-sx, -cx), (-cx, sx).
  static constexpr double kSinSign[4] = {1.0, 1.0, -1.0, -1.0};
  static constexpr double kCosSign[4] = {1.0, -1.0, -1.0, 1.0};
  const int k = static_cast<int>(static_cast<long long>(n) & 3);
  const double v[2] = {sx, cx};
  s = kSinSign[k] * v[k & 1];
  c = kCosSign[k] * v[(k & 1) ^ 1];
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
