/*
 * Holds snap flags behind a range check: an index outside 0 to SnapFlagCount - 1 reads as false
 * and writes nothing.
 */
#include "service/rapplicationdata.h"

const char* const rApplicationData::ClassID = "ApplicationData";

rApplicationData::rApplicationData() : rSelection(ClassID) {}

rApplicationData::~rApplicationData() = default;

bool rApplicationData::GetSnapFlag(int which) const {
  return which >= 0 && which < SnapFlagCount && snapFlags_[which];
}

void rApplicationData::SetSnapFlag(int which, bool on) {
  if (which >= 0 && which < SnapFlagCount) snapFlags_[which] = on;
}
