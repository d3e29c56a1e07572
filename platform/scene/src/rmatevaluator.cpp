#include "scene/rmatevaluator.h"

#include <cmath>

double rMatEvaluator::sssa(double a, double b, double c) {
  const double twice = 2.0 * b * c;
  if (twice == 0.0) return 0.0;
  double cosine = (b * b + c * c - a * a) / twice;
  // A stretched or folded pair of links lands a rounding step outside
  // [-1, 1]; acos would answer NaN there.
  if (cosine > 1.0) cosine = 1.0;
  if (cosine < -1.0) cosine = -1.0;
  return std::acos(cosine);
}
