#pragma once
// Keyframe interpolators. Keys are kept sorted by time; each key has an
// interpolation type that governs the stretch from it to the next key:
//   1 Step    the key's value until the next key;
//   2 Linear  a straight line to the next key's value;
//   3 Cubic   a Catmull-Rom curve (cubic Hermite with tangents from the
//             neighbouring keys, spaced by their times) through the keys.
// Before the first key the value is the first key's, after the last key the
// last key's. Keys with equal times stay in insertion order; at such a time
// the value jumps to the last of them.
#include <cstdint>
#include <vector>

class rInterpolator {
public:
  // A fixed underlying type: a key type read from a file may hold any
  // number, and the keys map the unknown ones to Linear.
  enum InterpolationTypes : int { Step = 1, Linear = 2, Cubic = 3 };

  virtual ~rInterpolator();

  int GetKeyCount() const { return static_cast<int>(keys_.size()); }
  // 0 outside the key range.
  double GetKeyTime(int i) const;
  InterpolationTypes GetKeyType(int i) const;
  // Values per key (1 for a double interpolator).
  virtual int GetKeyColumns() const = 0;
  // The value of one column of a key; 0 outside the ranges.
  virtual double GetKeyValue(int key, int column) const = 0;

  // The first and the last key time; 0 without keys.
  double GetStartTime() const;
  double GetEndTime() const;

  // A type byte as read from a file: 1, 2 or 3; anything else is Linear.
  static InterpolationTypes ToType(int value);

  virtual void Clear();
  virtual bool RemoveKey(int i);

protected:
  rInterpolator() = default;
  rInterpolator(const rInterpolator&) = default;
  rInterpolator& operator=(const rInterpolator&) = default;

  // Inserts a key and answers its index (after every key of the same time).
  int InsertKey(double time, InterpolationTypes type);
  // The key at or before t (-1 before the first key) for a non-empty list.
  int FindSegment(double t) const;
  // The stretch that holds t: answers its first key (-1 before the first key
  // or at a NaN time, the last key at or after it) and sets *s to the
  // fraction of the way to the next key (0 outside the stretches).
  int Locate(double t, double* s) const;
  // Interpolates column values: v[i] is key i's value.
  double Evaluate(double t, const double* values, int stride) const;

  struct Key {
    double time;
    std::uint8_t type;
  };
  std::vector<Key> keys_;
};

class rDoubleInterpolator : public rInterpolator {
public:
  rDoubleInterpolator() = default;
  rDoubleInterpolator(const rDoubleInterpolator&) = default;
  rDoubleInterpolator& operator=(const rDoubleInterpolator&) = default;
  ~rDoubleInterpolator() override;

  // Adds a key (kept sorted by time) and answers its index.
  int AddKey(double time, double value, InterpolationTypes type = Linear);
  // The value at time t (0 without keys).
  double GetValue(double t) const;
  double GetKeyValue(int i) const { return GetKeyValue(i, 0); }

  int GetKeyColumns() const override { return 1; }
  double GetKeyValue(int key, int column) const override;
  void Clear() override;
  bool RemoveKey(int i) override;

private:
  std::vector<double> values_;
};
