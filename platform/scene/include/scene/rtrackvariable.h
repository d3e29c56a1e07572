#pragma once
// A double variable that carries keyframes: SetTime sets it to the value its
// keys give at a time, so a player can animate it over a timeline. The keys
// interpolate like those of rDoubleInterpolator (step, linear or cubic per
// key). The keys are part of the variable's text form, after the common
// keys: "KeyCount <n>" then "Keys " followed by, for every key, its time,
// value and interpolation type, each with one blank.
#include "rt/rtvariable.h"
#include "scene/rinterpolator.h"

class rTrackVariable : public rTVariable<double> {
public:
  rTrackVariable() = default;
  explicit rTrackVariable(const char* name) : rTVariable<double>(name) {}
  // Works on the owner's member (see rTVariable).
  rTrackVariable(const char* name, double* external) : rTVariable<double>(name, external) {}
  // Copies value, flags and keys (see rTVariable for the rest).
  rTrackVariable(const rTrackVariable& o) = default;
  ~rTrackVariable() override;

  rVariable* Clone() const override { return new rTrackVariable(*this); }
  const char* GetTypeName() const override { return "rTrackVariable"; }
  bool WriteContent(rStream* s) override;
  bool ReadToken(const rString& key, rStream* s) override;

  // --- keys, sorted by time ---
  int AddKey(double time, double value, rInterpolator::InterpolationTypes type = rInterpolator::Linear) {
    return keys_.AddKey(time, value, type);
  }
  bool RemoveKey(int i) { return keys_.RemoveKey(i); }
  void ClearKeys() { keys_.Clear(); }
  int GetKeyCount() const { return keys_.GetKeyCount(); }
  double GetKeyTime(int i) const { return keys_.GetKeyTime(i); }
  double GetKeyValue(int i) const { return keys_.GetKeyValue(i); }
  rInterpolator::InterpolationTypes GetKeyType(int i) const { return keys_.GetKeyType(i); }
  // The first and the last key time; 0 without keys.
  double GetStartTime() const { return keys_.GetStartTime(); }
  double GetEndTime() const { return keys_.GetEndTime(); }
  const rDoubleInterpolator& GetKeys() const { return keys_; }

  // The keys' value at time t.
  double GetValueAt(double t) const { return keys_.GetValue(t); }
  // Stores the keys' value at time t and notifies the change; without keys
  // the value stays and the answer is false.
  bool SetTime(double t);

private:
  static constexpr int kMaxKeys = 1 << 20;

  rDoubleInterpolator keys_;
  int pendingKeys_ = 0;  // "KeyCount" read, waiting for "Keys"
};
