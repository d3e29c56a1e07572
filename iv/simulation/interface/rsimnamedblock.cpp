/*
 * Writes the name entry and reads it back; a failed stream makes either one answer false.
 */
#include "simulation/interface/rsimnamedblock.h"

bool rSimNamedBlock::WriteName(rStream* s) {
  *s << "Name ";
  name_.Write(*s);
  *s << "\n";
  return s->Assert();
}

bool rSimNamedBlock::ReadName(rStream* s, rString& key) {
  if (key.KeyIndex("Name:") == 1) return name_.Read(*s) && s->Assert();
  if (rTokenBlock::SkipComment(*s, key)) return s->Assert();
  return false;
}
