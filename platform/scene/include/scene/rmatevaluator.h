#pragma once
// Small geometric helpers for the kinematic solvers.

class rMatEvaluator {
public:
  // The angle, in radians, opposite side a of the triangle with sides a, b
  // and c (the angle between b and c), by the law of cosines. Sides that
  // miss closing a triangle by rounding, or by more, give the nearest
  // limit: 0 when a is too short, pi when it is too long. A side b or c of
  // length zero leaves the angle undefined; the answer is then 0.
  static double sssa(double a, double b, double c);
};
