/*
 * Holds the settings of a light and raises revision_ with each accepted change, while a refused
 * value leaves both the setting and the count untouched.
 */
#include "scene/rdsglight.h"

#include <algorithm>
#include <cmath>

namespace {
double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
bool Finite(const rVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

bool rDsgLight::SetType(unsigned char type) {
  if (type < Ambient || type > Point) return false;
  type_ = type;
  ++revision_;
  return true;
}

bool rDsgLight::SetIntensity(double intensity) {
  // NaN has to be refused here because clamping would not catch it, whereas an infinite intensity
  // is accepted and ends up as 0 or 1.
  if (std::isnan(intensity)) return false;
  intensity_ = Clamp01(intensity);
  ++revision_;
  return true;
}

bool rDsgLight::SetDirection(const rVector& direction) {
  if (!Finite(direction) || direction.Length() == 0.0) return false;
  direction_ = direction;
  ++revision_;
  return true;
}

rVector rDsgLight::GetUnitDirection() const {
  double l = direction_.Length();
  // A direction of length zero cannot be normalised, so the z axis stands in for it.
  return l > 0.0 ? rVector(direction_.x / l, direction_.y / l, direction_.z / l) : rVector(0.0, 0.0, 1.0);
}

void rDsgLight::SetPosition(const rVector& position) {
  position_ = position;
  ++revision_;
}

void rDsgLight::SetColor(const rVector& rgb) {
  auto c = [](double v) { return std::isnan(v) ? 0.0 : Clamp01(v); };
  color_ = rVector(c(rgb.x), c(rgb.y), c(rgb.z));
  ++revision_;
}

void rDsgLight::SetOn(bool on) {
  on_ = on;
  ++revision_;
}
