/*
 * Scales draws from the shared generator into uniform and normal numbers.
 */
#include "simulation/rules/rdistribution.h"

#include <cmath>

#include "foundation/rrandom.h"

namespace rDistribution {

double Uniform(double a, double b) {
  double r = rRandom::Random();
  double low = a >= b ? b : a;
  // Bounds 20 and 10 with r = 0.25 give 10 * 0.25 + 10 = 12.5.
  return std::fabs(a - b) * r + low;
}

double Uniform(int, double a, double b) { return Uniform(a, b); }

double Normal(double mean, double deviation) {
  double s = 2.0, x = 0.0, y = 0.0;
  // Pairs outside the unit circle are redrawn, so one call may consume several pairs.
  while (s > 1.0) {
    double u1 = rRandom::Random();
    double u2 = rRandom::Random();
    x = 2.0 * u1 - 1.0;
    y = 2.0 * u2 - 1.0;
    s = x * x + y * y;
  }
  // Bounds the tail and keeps ln(0) out.
  if (s <= 0.0001) s = 0.0001;
  double f = -2.0 * std::log(s) / s;
  return x * (std::sqrt(f) * deviation) + mean;
}

double Normal(int, double mean, double deviation) { return Normal(mean, deviation); }

}  // namespace rDistribution
