#include "scene/renvelopeinterpolator.h"

#include <cmath>

bool rEnvelopeInterpolator::Initialize() {
  const double minDuration = minDuration_ > 0.0 ? minDuration_ : 0.0;  // NaN fails the test
  moves_ = false;
  distance_ = speed_ = accelTime_ = decelTime_ = 0.0;
  duration_ = minDuration;
  const double a = acceleration_, d = deceleration_, v = maxSpeed_;
  if (!(v > 0.0 && a > 0.0 && d > 0.0) || !std::isfinite(endValue_) || std::isinf(minDuration)) return false;
  moves_ = true;
  distance_ = std::fabs(endValue_);
  if (distance_ == 0.0) return true;  // nothing to cover

  // Time per speed spent on the two ramps, and the way they cover: a ramp
  // up to speed u covers u²/(2a), so both together cover k·u².
  const double k = 0.5 / a + 0.5 / d;
  double u = v;
  if (std::isinf(u) || k * u * u > distance_) u = k > 0.0 ? std::sqrt(distance_ / k) : 0.0;  // triangle
  double natural = u > 0.0 ? distance_ / u + k * u : 0.0;  // ramps plus cruise
  if (u == 0.0) {
    // Infinite speed and ramps: the way is covered at once.
    natural = 0.0;
  }
  if (minDuration > natural) {
    // Cruise slower so that ramps and cruise fill the minimum duration T:
    // D/u + k·u = T, the smaller root (never above the triangle's peak).
    const double T = minDuration;
    const double disc = std::sqrt(std::fmax(T * T - 4.0 * k * distance_, 0.0));
    u = 2.0 * distance_ / (T + disc);
    natural = T;
  }
  speed_ = u;
  accelTime_ = std::isinf(a) ? 0.0 : u / a;
  decelTime_ = std::isinf(d) ? 0.0 : u / d;
  duration_ = natural;
  return true;
}

double rEnvelopeInterpolator::Interpolate(double t) const {
  if (!moves_) return 0.0;
  if (t >= duration_) return endValue_;
  if (!(t > 0.0)) return 0.0;  // also NaN
  const double a = acceleration_, d = deceleration_, D = distance_;
  double s;
  if (t < accelTime_) {
    s = 0.5 * a * t * t;
  } else if (t <= duration_ - decelTime_) {
    s = 0.5 * speed_ * accelTime_ + speed_ * (t - accelTime_);
  } else {
    const double left = duration_ - t;
    s = D - 0.5 * d * left * left;
  }
  // Rounding must not carry the value past the way's ends.
  s = std::fmin(std::fmax(s, 0.0), D);
  return endValue_ < 0.0 ? -s : s;
}
