#pragma once
// rSignalAdapter: exposes a set of the component's bool signals as a table of
// values that code outside the simulation reads and writes by an index
// number. Written values reach the signals on the engine's next
// synchronization tick; signals that change reach the table when the adapter
// listens to them.
//
// External indexes map to positions in the signal table; every index and
// position stays below the table size. Indexes read from a file outside the
// table are refused with a message.
#include <cstdint>
#include <memory>
#include <vector>

#include "rt/rtsmartptr.h"
#include "simulation/functionality/rfunctionality.h"

class rSignalAdapter : public rFunctionality {
public:
  // Switched on; room for 16 signals, all values false.
  rSignalAdapter();
  // A table of the source's number of signals, without the signals.
  rSignalAdapter(const rSignalAdapter& o);
  ~rSignalAdapter() override;

  const char* GetTypeName() const override { return "rSignalAdapter"; }
  void UpdateFlags(FlagType) override {}
  void Associate() override {}
  void UnAssociate() override {}
  void Resolve() override;
  void Evaluate() override;
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;
  bool ProcessSyncronized() override;
  void ProcessSignal(rSimSignal* signal) override;
  rFunctionality* Clone() override { return new rSignalAdapter(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  // Room for size signals: empties the signal table, every index 0 and every
  // value false. A negative size counts as 0.
  void SetSignalTableSize(int size);
  // The number of signals in the table.
  int GetSignalTableSize() const { return int(signals_.size()); }
  // The room of the table (entries of the index map and value table).
  int GetTableCapacity() const { return size_; }
  // By external index; an index outside the table is ignored (false).
  bool SetSignalValue(int index, bool value);
  bool GetSignalValue(int index) const;
  // Maps an external index to the next position and puts the signal there;
  // false (nothing changed) when the index is outside the table or the table
  // is full.
  bool AddSignal(int index, rFunctionality* signal);
  // The signal at a position (null when none or outside the table), and the
  // stored Id a read table holds there until Resolve.
  rFunctionality* GetSignal(int position) const;
  StoredRef GetStoredSignal(int position) const;
  bool IsChanged() const { return changed_; }

private:
  // The position index maps to, or -1 when either lies outside the table.
  int Position(int index) const;

  bool changed_ = false;
  int size_ = 0;
  std::unique_ptr<std::int32_t[]> indexMap_;
  std::unique_ptr<bool[]> values_;
  // Which external index names each position, for writing the table back.
  std::unique_ptr<std::int32_t[]> indexOf_;
  // One entry per position: the signal, or its stored Id until Resolve.
  struct Entry {
    rTSmartPtr<rFunctionality> signal;
    StoredRef stored = 0;
  };
  std::vector<Entry> signals_;
  rSimEngine* engine_ = nullptr;
};
