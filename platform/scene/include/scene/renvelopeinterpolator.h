#pragma once
// A speed envelope: moves a value from 0 to an end value under a maximum
// speed, an acceleration and a deceleration, and lasts at least a minimum
// duration. The profile is a trapezoid (speed up, cruise at the maximum
// speed, slow down) when the way is long enough to reach the maximum speed,
// else a triangle (speed up, then slow down at once). A minimum duration
// longer than that lowers the cruise speed under the same acceleration and
// deceleration so that the end value is reached exactly at the minimum
// duration. The value rises (or falls, for a negative end value)
// monotonically and holds the end value from the duration on.
//
// Without a positive maximum speed, acceleration or deceleration (a NaN
// among them counts as none), with an end value that is not finite or an
// infinite minimum duration the envelope cannot move: Initialize answers
// false, the value stays 0 and the duration is the minimum duration.
class rEnvelopeInterpolator {
public:
  rEnvelopeInterpolator() = default;

  // The limits, as magnitudes per second (an infinite acceleration or
  // deceleration changes the speed at once).
  void SetMaxSpeed(double v) { maxSpeed_ = v; }
  void SetAcceleration(double a) { acceleration_ = a; }
  void SetDeceleration(double d) { deceleration_ = d; }
  void SetEndValue(double e) { endValue_ = e; }
  // Negative or NaN counts as 0.
  void SetMinDuration(double t) { minDuration_ = t; }
  double GetMaxSpeed() const { return maxSpeed_; }
  double GetAcceleration() const { return acceleration_; }
  double GetDeceleration() const { return deceleration_; }
  double GetEndValue() const { return endValue_; }
  double GetMinDuration() const { return minDuration_; }

  // Plans the profile from the current settings; false when the envelope
  // cannot move (see above). A change of the settings takes effect at the
  // next Initialize.
  bool Initialize();
  // The planned duration: at least the minimum duration.
  double GetDuration() const { return duration_; }
  // The value at time t: 0 up to time 0, the end value from the duration on.
  double Interpolate(double t) const;

private:
  double maxSpeed_ = 0.0;
  double acceleration_ = 0.0;
  double deceleration_ = 0.0;
  double endValue_ = 0.0;
  double minDuration_ = 0.0;

  // The plan: magnitudes along the way, the sign of the end value apart.
  bool moves_ = false;
  double distance_ = 0.0;
  double speed_ = 0.0;      // the cruise (or peak) speed
  double accelTime_ = 0.0;  // speeding up
  double decelTime_ = 0.0;  // slowing down
  double duration_ = 0.0;
};
