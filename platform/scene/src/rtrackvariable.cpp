/*
 * A number variable driven by keys: SetTime evaluates them at a time and hands the result to
 * SetValue. The stored form is the base content, then "KeyCount", then "Keys" with a time, a value
 * and a type for each key. Reading depends on that order, because the count is what tells the
 * second token how many triples to take.
 */
#include "scene/rtrackvariable.h"

rTrackVariable::~rTrackVariable() = default;

bool rTrackVariable::SetTime(double t) {
  if (keys_.GetKeyCount() == 0) return false;
  SetValue(keys_.GetValue(t));
  return true;
}

bool rTrackVariable::WriteContent(rStream* s) {
  if (!s) return false;
  rVariable::WriteContent(s);
  const int n = keys_.GetKeyCount();
  *s << "KeyCount " << n << "\n" << "Keys ";
  for (int i = 0; i < n; ++i)
    *s << keys_.GetKeyTime(i) << " " << keys_.GetKeyValue(i) << " " << static_cast<int>(keys_.GetKeyType(i)) << " ";
  *s << "\n";
  return s->GetError() == rStream::NoError;
}

bool rTrackVariable::ReadToken(const rString& key, rStream* s) {
  switch (key.KeyIndex("KeyCount:Keys", ':')) {
    case 1: {
      int n = 0;
      *s >> n;
      if (s->GetError()) return false;
      if (n < 0 || n > kMaxKeys) {
        s->SetError(rStream::FormatError, Format("Invalid key count %d", n));
        return false;
      }
      keys_.Clear();
      // Remembered for the "Keys" token, which counts it down; the old keys are already gone, so
      // reading replaces them.
      pendingKeys_ = n;
      return true;
    }
    case 2:
      // As many keys as "KeyCount" announced; a key is added only when all
      // three of its numbers were read.
      for (; pendingKeys_ > 0 && s->GetError() == rStream::NoError; --pendingKeys_) {
        double time = 0.0, value = 0.0;
        int type = 0;
        *s >> time >> value >> type;
        if (s->GetError() == rStream::NoError) keys_.AddKey(time, value, rInterpolator::ToType(type));
      }
      return s->GetError() == rStream::NoError;
    default:
      return rTVariable<double>::ReadToken(key, s);
  }
}
