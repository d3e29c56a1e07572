/*
 * Keeps the time account and part counters of a component. Open stores the engine and resets the
 * figures; system and custom state reports then both go through Report, which reads the engine's
 * clock, books the time since the previous report, and signals the change. Custom states are a
 * list of names mapped to state numbers, and a report of one is booked under its mapping. The list
 * is saved and loaded with the behaviour, while the figures are not.
 */
#include "simulation/statistics/rsimstatistics.h"

#include <cstdlib>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "simulation/engine/rsimengine.h"

namespace {
constexpr const char kSource[] = "iv/simulation/statistics/rsimstatistics";
}  // namespace

// Entries are copied in order, so each id still fits its position. Engine, counters and times take
// their default initializers.
rSimStatistics::rSimStatistics(const rSimStatistics& o) : rFunctionality(o) {
  for (int i = 0; i < o.custom_.Count(); ++i) custom_.Add(o.custom_[i]);
}

void rSimStatistics::Associate() {
  rGlobalAssert(GetResource() != nullptr, kSource, __LINE__);
  rFunctionality::Associate();
}

void rSimStatistics::UnAssociate() {
  rGlobalAssert(GetResource() != nullptr, kSource, __LINE__);
  rFunctionality::UnAssociate();
}

// The engine must be stored before the reset, which takes the start time from its clock.
void rSimStatistics::Open(rSimEngine* engine) {
  engine_ = engine;
  lastCustom_ = 0;
  ResetStatistics();
}

bool rSimStatistics::AddCustomState(const char* name, States mapping) {
  if (mapping < 0 || mapping > kMaxMapping) return false;
  // The count before adding becomes the id, so the first state gets 0. A null name is stored as an
  // empty one.
  custom_.Add(rSimStateEntry(rString(name ? name : ""), custom_.Count(), mapping));
  return true;
}

const char* rSimStatistics::GetCustomStateName(const int index) const {
  if (!rGlobalAssert(index >= 0 && index < custom_.Count(), kSource, __LINE__)) return "";
  return custom_[index].c_str();
}

rSimStatistics::States rSimStatistics::GetCustomStateMapping(const int index) const {
  if (!rGlobalAssert(index >= 0 && index < custom_.Count(), kSource, __LINE__)) return Idle;
  return custom_[index].mapping;
}

int rSimStatistics::GetCustomStateId(const int index) const {
  if (!rGlobalAssert(index >= 0 && index < custom_.Count(), kSource, __LINE__)) return -1;
  return custom_[index].id;
}

// Needs a non-null engine, which both public callers check. Example: opened at 0, Busy reported at
// 10 and Idle at 25 books 10 to Idle, then 15 to Busy, with a total of 25.
void rSimStatistics::Report(int slot, int code, rSimNode* node) {
  double now = engine_->GetTime();
  double elapsed = now - lastChange_;
  if (slot == PartEntered) {
    ++entered_;
  } else if (slot == PartLeft) {
    ++left_;
  } else if (slot >= Warmup && slot <= Repair) {
    // Time goes to the state that was current until now.
    times_[int(current_)] += elapsed;
  }
  total_ += elapsed;
  lastChange_ = now;
  // The range check keeps current_ usable as an index into times_; another slot leaves the current
  // state as it was.
  if (slot >= 0 && slot < kStateSlots) current_ = States(slot);
  changed_.Signal(this, now, code, node);
}

void rSimStatistics::SetSystemState(const int state, rSimNode* node) {
  if (!rGlobalAssert(engine_ != nullptr, kSource, __LINE__)) return;
  // The slot is the low byte read as signed, while the code keeps the full number: 14 gives slot
  // 14 and code -14, 200 gives slot -56 and code -200.
  Report(int(std::int8_t(state & 0xff)), -state, node);
}

void rSimStatistics::SetCustomState(const int index, rSimNode* node) {
  if (!rGlobalAssert(engine_ != nullptr, kSource, __LINE__)) return;
  if (!rGlobalAssert(index >= 0 && index < custom_.Count(), kSource, __LINE__)) return;
  // Set before Report, so a listener that asks for the last custom state during the signal gets
  // this one.
  lastCustom_ = index;
  Report(custom_[index].mapping, index, node);
}

void rSimStatistics::ResetStatistics() {
  total_ = 0.0;
  for (double& t : times_) t = 0.0;
  entered_ = 0;
  left_ = 0;
  current_ = Idle;
  // Counting restarts at the present time, so time before the reset is not booked later. Custom
  // states and the last custom index are kept.
  lastChange_ = engine_ ? engine_->GetTime() : 0.0;
}

double rSimStatistics::GetStateTotalTime(States state) const {
  return state >= 0 && state < kStateSlots ? times_[int(state)] : 0.0;
}

double rSimStatistics::GetStatePercentage(States state) const {
  // Avoids dividing by zero before time has passed. With 15 of 25 booked to a state the result is
  // 60.
  if (total_ <= 0.0) return 0.0;
  return GetStateTotalTime(state) / total_ * 100.0;
}

bool rSimStatistics::ReadToken(rStream* s, rString& key) {
  if (key != "CustomStates") return rFunctionality::ReadToken(s, key);
  rTokenBlock block(s);
  if (!block.Open()) return false;
  rStringToken word(" \t\r\n");
  while (block.Next(word)) {
    // The word's leading number, of which the low byte is the mapping. One
    // outside the time slots (0 to 20) would credit time to a slot that is
    // not there: it is taken as the nearest mapping there is.
    int mapping = int(std::int8_t(std::strtol(word.c_str(), nullptr, 10) & 0xff));
    // For example, -3 becomes 0 and 25 becomes 19; a word with no leading number already reads as
    // 0.
    if (mapping < 0) mapping = 0;
    if (mapping >= kStateSlots) mapping = kMaxMapping;
    rString name;
    if (!name.Read(*s)) return false;
    custom_.Add(rSimStateEntry(name, custom_.Count(), States(mapping)));
  }
  return block.IsClosed() && s->Assert();
}

bool rSimStatistics::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  if (custom_.Count() == 0) return s->Assert();
  *s << "CustomStates\n{\n";
  // Mapping first, then name: ReadToken expects this order. Ids are not written, since reading
  // assigns them again by position.
  for (int i = 0; i < custom_.Count(); ++i) {
    *s << int(custom_[i].mapping) << "\n";
    custom_[i].Write(*s);
    *s << "\n";
  }
  *s << "}\n";
  return s->Assert();
}
