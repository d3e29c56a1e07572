#pragma once
// The statistics a component keeps: the time it spends in each of its
// working states and the parts that entered and left it. Whoever drives the
// component reports each change (SetSystemState, SetCustomState); time goes
// to the state that was current until the report. Every report is announced
// on the statistics-changed event with a code: the negated state number for
// a system state (-14 for Busy), the custom state's index for a custom one.
#include <cstdint>

#include "foundation/rstring.h"
#include "rt/rtcmdevent.h"
#include "rt/rtqtable.h"
#include "simulation/functionality/rfunctionality.h"

class rSimNode;

class rSimStatistics : public rFunctionality {
public:
  enum States : std::int8_t {
    PartEntered = 1,
    PartLeft = 2,
    Warmup = 11,
    Break = 12,
    Idle = 13,
    Busy = 14,
    Blocked = 15,
    Fail = 16,
    Repair = 17,
  };
  // Every state number from 0 to 20 has a time slot; custom states map to
  // 0 to 19.
  static constexpr int kStateSlots = 21;
  static constexpr int kMaxMapping = 19;

  // One custom state: its name, its position when added, and the state
  // whose bookkeeping a report of it uses.
  class rSimStateEntry : public rString {
  public:
    rSimStateEntry() = default;
    rSimStateEntry(const rString& name, int id, States mapping) : rString(name), id(id), mapping(mapping) {}
    int id = 0;
    States mapping = Idle;
  };

  rSimStatistics() = default;
  // The behaviour part and the custom states (a copied component keeps what
  // its states mean); no engine and fresh figures.
  rSimStatistics(const rSimStatistics& o);
  ~rSimStatistics() override = default;

  void SetName(const char* name) override { rFunctionality::SetName(name); }
  void Associate() override;
  void UnAssociate() override;
  // Keeps the engine, sets the last custom state to 0 and resets.
  void Open(rSimEngine* engine) override;
  // The figures stay readable until the next Open.
  void Close(rSimEngine*) override {}
  rFunctionality* Clone() override { return new rSimStatistics(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  // False (nothing added) for a mapping outside 0 to 19.
  bool AddCustomState(const char* name, States mapping);
  // Kept for callers; custom states live as long as the behaviour.
  void RemoveCustomState(const char*) {}
  void RemoveCustomState(const int) {}
  int GetCustomStateCount() const { return custom_.Count(); }
  const char* GetCustomStateName(const int index) const;
  States GetCustomStateMapping(const int index) const;
  int GetCustomStateId(const int index) const;

  // Reports a system state (11 to 17) or a part event (1 entered, 2 left).
  // A state number outside 0 to 20 adds its time to the total only and
  // becomes no current state.
  void SetSystemState(const int state, rSimNode* node);
  // Reports custom state index; an index out of range is refused (an
  // assertion) and changes nothing.
  void SetCustomState(const int index, rSimNode* node);
  int GetLastCustomState() const { return lastCustom_; }
  double GetLastCustomStateTime() const { return 0.0; }
  rSimResource* GetLastCustomStateResource() const { return nullptr; }

  void ResetStatistics();
  int GetPartsEntered() const { return entered_; }
  int GetPartsLeaved() const { return left_; }
  int GetPartsCurrent() const { return entered_ - left_; }
  // 0 for a state number outside 0 to 20.
  double GetStateTotalTime(States state) const;
  double GetStatePercentage(States state) const;
  double GetTotalTime() const { return total_; }
  States GetCurrentState() const { return current_; }

  rTCmdEvent4<rSimStatistics*, double, int, rSimNode*>& GetStatisticsChangedEvent() { return changed_; }

private:
  void Report(int slot, int code, rSimNode* node);

  rSimEngine* engine_ = nullptr;
  rTQTable<rSimStateEntry> custom_;
  rTCmdEvent4<rSimStatistics*, double, int, rSimNode*> changed_;
  int lastCustom_ = 0;
  double total_ = 0.0;
  double times_[kStateSlots] = {};
  int entered_ = 0;
  int left_ = 0;
  States current_ = Idle;
  double lastChange_ = 0.0;
};
