/*
 * Holds animation keys sorted by time and computes a value between them by step, linear or cubic
 * interpolation. The base class stores only times and types; rDoubleInterpolator keeps the values
 * in a parallel array where entry i belongs to key i. Adding, removing and clearing therefore have
 * to change both arrays together. Evaluate finds the segment by binary search and reads the values
 * through a pointer and a stride.
 */
#include "scene/rinterpolator.h"

#include <algorithm>

rInterpolator::~rInterpolator() = default;

double rInterpolator::GetKeyTime(int i) const {
  return i >= 0 && i < GetKeyCount() ? keys_[static_cast<std::size_t>(i)].time : 0.0;
}

rInterpolator::InterpolationTypes rInterpolator::GetKeyType(int i) const {
  return i >= 0 && i < GetKeyCount() ? static_cast<InterpolationTypes>(keys_[static_cast<std::size_t>(i)].type) : Linear;
}

double rInterpolator::GetStartTime() const { return keys_.empty() ? 0.0 : keys_.front().time; }
double rInterpolator::GetEndTime() const { return keys_.empty() ? 0.0 : keys_.back().time; }

// Unknown numbers become Linear, so a stored key type is one of the three known ones.
rInterpolator::InterpolationTypes rInterpolator::ToType(int value) {
  switch (value) {
    case Step: return Step;
    case Cubic: return Cubic;
    default: return Linear;
  }
}

void rInterpolator::Clear() { keys_.clear(); }

bool rInterpolator::RemoveKey(int i) {
  if (i < 0 || i >= GetKeyCount()) return false;
  keys_.erase(keys_.begin() + i);
  return true;
}

// A key with an equal time goes after the existing ones: inserting 1 into 0, 1, 1, 2 returns index
// 3. The caller must insert its value at the returned index.
int rInterpolator::InsertKey(double time, InterpolationTypes type) {
  auto it = std::upper_bound(keys_.begin(), keys_.end(), time, [](double t, const Key& k) { return t < k.time; });
  it = keys_.insert(it, Key{time, static_cast<std::uint8_t>(ToType(type))});
  return static_cast<int>(it - keys_.begin());
}

// Gives the last key at or before t, or -1 when t precedes them all. With keys 0, 1, 1, 2 and t =
// 1 the result is 2, so the segment that follows has a length above zero.
int rInterpolator::FindSegment(double t) const {
  auto it = std::upper_bound(keys_.begin(), keys_.end(), t, [](double x, const Key& k) { return x < k.time; });
  return static_cast<int>(it - keys_.begin()) - 1;
}

// Returns the segment and sets s to the fraction within it: keys at 2 and 6 with t = 3 give 0 and
// 0.25. No keys, a time before the first key or a NaN time give -1; from the last key on it is n -
// 1 with s at 0.
int rInterpolator::Locate(double t, double* s) const {
  *s = 0.0;
  const int n = GetKeyCount();
  if (n == 0 || !(t >= keys_.front().time)) return -1;
  const int i = FindSegment(t);
  if (i >= n - 1) return n - 1;
  const double t0 = keys_[static_cast<std::size_t>(i)].time, t1 = keys_[static_cast<std::size_t>(i) + 1].time;
  *s = (t - t0) / (t1 - t0);  // t1 > t >= t0
  return i;
}

// The value of key i is read from v[i * stride], so v must cover every key; with no keys it is not
// read. Times outside the keys hold the first or last value.
double rInterpolator::Evaluate(double t, const double* v, int stride) const {
  const int n = GetKeyCount();
  if (n == 0) return 0.0;
  auto value = [&](int i) { return v[static_cast<std::ptrdiff_t>(i) * stride]; };
  auto time = [&](int i) { return keys_[static_cast<std::size_t>(i)].time; };
  // A NaN time compares false everywhere; hold the first value.
  if (!(t >= time(0))) return value(0);
  const int i = FindSegment(t);
  if (i >= n - 1) return value(n - 1);
  const double t0 = time(i), t1 = time(i + 1);
  const double dt = t1 - t0;  // > 0: t lies in [t0, t1) and t1 > t
  const double s = (t - t0) / dt;
  const double p0 = value(i), p1 = value(i + 1);
  // The key at the start of the segment decides how the whole segment is interpolated.
  switch (keys_[static_cast<std::size_t>(i)].type) {
    case Step:
      return p0;
    case Cubic: {
      // Catmull-Rom tangents for uneven key spacing (finite differences over
      // the neighbouring keys); one-sided at the ends.
      const double m0 = i > 0 && time(i + 1) > time(i - 1)
                            ? (p1 - value(i - 1)) / (time(i + 1) - time(i - 1))
                            : (p1 - p0) / dt;
      // For keys at 0, 1, 3 with values 0, 2, 8, the first segment gets m0 = 2 / 1 = 2 and m1 = 8
      // / 3, about 2.67.
      const double m1 = i + 2 < n && time(i + 2) > time(i) ? (value(i + 2) - p0) / (time(i + 2) - time(i))
                                                             : (p1 - p0) / dt;
      const double s2 = s * s, s3 = s2 * s;
      // Cubic Hermite weights: s = 0 yields exactly p0 and s near 1 approaches p1. The tangents
      // are slopes per unit of time, hence their scaling by dt below.
      const double h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s;
      const double h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
      return h00 * p0 + h10 * dt * m0 + h01 * p1 + h11 * dt * m1;
    }
    default:
      return p0 + (p1 - p0) * s;
  }
}

// --- rDoubleInterpolator -----------------------------------------------------

rDoubleInterpolator::~rDoubleInterpolator() = default;

int rDoubleInterpolator::AddKey(double time, double value, InterpolationTypes type) {
  const int i = InsertKey(time, type);
  values_.insert(values_.begin() + i, value);
  return i;
}

double rDoubleInterpolator::GetValue(double t) const { return Evaluate(t, values_.data(), 1); }

// There is a single column, 0; another column or a key out of range gives 0.0.
double rDoubleInterpolator::GetKeyValue(int key, int column) const {
  if (column != 0 || key < 0 || key >= GetKeyCount()) return 0.0;
  return values_[static_cast<std::size_t>(key)];
}

void rDoubleInterpolator::Clear() {
  rInterpolator::Clear();
  values_.clear();
}

// The base call checks the index, so a refused removal leaves the values untouched as well.
bool rDoubleInterpolator::RemoveKey(int i) {
  if (!rInterpolator::RemoveKey(i)) return false;
  values_.erase(values_.begin() + i);
  return true;
}
