/*
 * Keeps each key twice: as kColumns numbers in the flat values_ array and as a whole matrix in
 * rotations_. Positions are evaluated from the numeric columns, while orientation is blended
 * between the two matrices around the requested time. Key times and types live in the
 * rInterpolator base, so adding, removing and clearing must change the base and both arrays
 * together, or their indices drift apart.
 */
#include "scene/rpositioninterpolator.h"

#include <cstddef>

rPositionInterpolator::rPositionInterpolator(const rPositionInterpolator& o)
    : rInterpolator(o), values_(o.values_), rotations_(o.rotations_) {}

rPositionInterpolator& rPositionInterpolator::operator=(const rPositionInterpolator& o) {
  rInterpolator::operator=(o);
  values_ = o.values_;
  rotations_ = o.rotations_;
  return *this;
}

rPositionInterpolator::~rPositionInterpolator() = default;

int rPositionInterpolator::AddPosition(double t, rMatrix* m, InterpolationTypes type) {
  if (!m) return -1;
  double v[kColumns];
  m->GetPosition(&v[0], &v[1], &v[2]);
  m->GetAxisAngle(&v[3], &v[4], &v[5], &v[6]);
  // The key pose is rebuilt from its columns, so that what GetKeyValue
  // reports and what the curve passes through are the same pose.
  rMatrix pose;
  pose.SetAxisAngle(v[3], v[4], v[5], v[6]);
  pose.SetPosition(v[0], v[1], v[2]);

  const int i = InsertKey(t, type);
  // Columns 0 to 2 hold the position and 3 to 6 the axis and angle.
  values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(i) * kColumns, v, v + kColumns);
  rotations_.insert(rotations_.begin() + i, pose);
  return i;
}

rMatrix rPositionInterpolator::GetValue(double t) const {
  const int n = GetKeyCount();
  if (n == 0) return rMatrix();
  double s = 0.0;
  const int i = Locate(t, &s);
  rMatrix out;
  // A negative index means t lies before the first key, whose pose is held. The last key and a
  // Step key also hold theirs, so i + 1 is read only when it exists.
  if (i < 0)
    out = rotations_.front();
  else if (i >= n - 1 || GetKeyType(i) == Step)
    out = rotations_[static_cast<std::size_t>(i)];
  else
    out = rMatrix::Interpolate(rotations_[static_cast<std::size_t>(i)], rotations_[static_cast<std::size_t>(i) + 1], s);
  // Replaces whatever position the matrix step left with the one from the value curves.
  out.SetPosition(Evaluate(t, values_.data(), kColumns), Evaluate(t, values_.data() + 1, kColumns),
                  Evaluate(t, values_.data() + 2, kColumns));
  return out;
}

rMatrix rPositionInterpolator::GetKeyMatrix(int i) const {
  return i >= 0 && i < GetKeyCount() ? rotations_[static_cast<std::size_t>(i)] : rMatrix();
}

bool rPositionInterpolator::Goto(double t) {
  if (!output_ || GetKeyCount() == 0) return false;
  *output_ = GetValue(t);
  return true;
}

double rPositionInterpolator::GetKeyValue(int key, int column) const {
  if (key < 0 || key >= GetKeyCount() || column < 0 || column >= kColumns) return 0.0;
  // Keys lie end to end, so column 1 of key 2 is at 2 * kColumns + 1.
  return values_[static_cast<std::size_t>(key) * kColumns + static_cast<std::size_t>(column)];
}

void rPositionInterpolator::Clear() {
  rInterpolator::Clear();
  values_.clear();
  rotations_.clear();
}

bool rPositionInterpolator::RemoveKey(int i) {
  // The base goes first because its refusal of an index keeps the erasures below from running.
  if (!rInterpolator::RemoveKey(i)) return false;
  const auto first = values_.begin() + static_cast<std::ptrdiff_t>(i) * kColumns;
  values_.erase(first, first + kColumns);
  rotations_.erase(rotations_.begin() + i);
  return true;
}
