#pragma once
// Keyframed on/off states. A bool has no values in between, so every key
// holds its value until the next key (Step); before the first key the value
// is the first key's, after the last the last key's. One key column: 1 for
// true, 0 for false.
#include <vector>

#include "scene/rinterpolator.h"

class rBoolInterpolator : public rInterpolator {
public:
  rBoolInterpolator() = default;
  // A copy has the keys but no output: the output belongs to its owner.
  rBoolInterpolator(const rBoolInterpolator& o);
  // Takes the keys and keeps this interpolator's output.
  rBoolInterpolator& operator=(const rBoolInterpolator& o);
  ~rBoolInterpolator() override;

  // Adds the value *v at time t (kept sorted by time) and answers the key's
  // index; a null v adds nothing and answers -1.
  int AddPosition(double t, bool* v);
  // The value at time t (false without keys).
  bool GetValue(double t) const;
  bool GetKeyBool(int i) const { return GetKeyValue(i, 0) != 0.0; }

  // The bool Goto writes into (not owned; null for none).
  void SetOutput(bool* out) { output_ = out; }
  bool* GetOutput() const { return output_; }
  // Writes the value at time t into the output; false without an output or
  // without keys (the output then stays as it is).
  bool Goto(double t);

  int GetKeyColumns() const override { return 1; }
  double GetKeyValue(int key, int column) const override;
  void Clear() override;
  bool RemoveKey(int i) override;

private:
  std::vector<double> values_;  // 1 or 0
  bool* output_ = nullptr;
};
