/*
 * Animates a bool over time by keeping its keys as 0.0 or 1.0 in an array beside the base class's
 * keys. Both lists must keep the same order and length, so adding, removing and clearing a key
 * always touches both.
 */
#include "scene/rboolinterpolator.h"

rBoolInterpolator::rBoolInterpolator(const rBoolInterpolator& o) : rInterpolator(o), values_(o.values_) {}

rBoolInterpolator& rBoolInterpolator::operator=(const rBoolInterpolator& o) {
  rInterpolator::operator=(o);
  values_ = o.values_;
  return *this;
}

rBoolInterpolator::~rBoolInterpolator() = default;

int rBoolInterpolator::AddPosition(double t, bool* v) {
  if (!v) return -1;
  const int i = InsertKey(t, Step);
  // The value goes in at the index the base chose for the time, which keeps later values aligned
  // with their keys.
  values_.insert(values_.begin() + i, *v ? 1.0 : 0.0);
  return i;
}

bool rBoolInterpolator::GetValue(double t) const {
  // Every key is a step, so the curve only ever gives a key's 0 or 1.
  return GetKeyCount() > 0 && Evaluate(t, values_.data(), 1) != 0.0;
}

bool rBoolInterpolator::Goto(double t) {
  if (!output_ || GetKeyCount() == 0) return false;
  *output_ = GetValue(t);
  return true;
}

double rBoolInterpolator::GetKeyValue(int key, int column) const {
  if (column != 0 || key < 0 || key >= GetKeyCount()) return 0.0;
  return values_[static_cast<std::size_t>(key)];
}

void rBoolInterpolator::Clear() {
  rInterpolator::Clear();
  values_.clear();
}

bool rBoolInterpolator::RemoveKey(int i) {
  // The base goes first: an index it refuses leaves the values untouched.
  if (!rInterpolator::RemoveKey(i)) return false;
  values_.erase(values_.begin() + i);
  return true;
}
