#include "simulation/functionality/rsignaladapter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimtokens.h"

namespace {

constexpr int kDefaultTableSize = 16;

using BoolSignal = rTSimSignal<bool>;

}  // namespace

rSignalAdapter::rSignalAdapter() {
  SetFlag(FlagOn);
  SetSignalTableSize(kDefaultTableSize);
}

rSignalAdapter::rSignalAdapter(const rSignalAdapter& o) : rFunctionality(o) {
  SetSignalTableSize(o.GetSignalTableSize());
}

rSignalAdapter::~rSignalAdapter() {
  if (engine_) engine_->RemoveSyncronized(this);
}

void rSignalAdapter::SetSignalTableSize(int size) {
  if (size < 0) size = 0;
  size_ = size;
  signals_.clear();
  signals_.reserve(std::size_t(size));
  indexMap_ = std::make_unique<std::int32_t[]>(std::size_t(size));
  values_ = std::make_unique<bool[]>(std::size_t(size));
  indexOf_ = std::make_unique<std::int32_t[]>(std::size_t(size));
  for (int i = 0; i < size; ++i) {
    indexMap_[i] = 0;
    values_[i] = false;
    indexOf_[i] = -1;
  }
  changed_ = false;
}

int rSignalAdapter::Position(int index) const {
  if (index < 0 || index >= size_) return -1;
  int position = indexMap_[index];
  return position >= 0 && position < size_ ? position : -1;
}

bool rSignalAdapter::SetSignalValue(int index, bool value) {
  int position = Position(index);
  if (position < 0) return false;
  values_[position] = value;
  changed_ = true;
  return true;
}

bool rSignalAdapter::GetSignalValue(int index) const {
  int position = Position(index);
  return position >= 0 && values_[position];
}

bool rSignalAdapter::AddSignal(int index, rFunctionality* signal) {
  int position = GetSignalTableSize();
  if (index < 0 || index >= size_ || position >= size_) return false;
  indexMap_[index] = position;
  indexOf_[position] = index;
  signals_.push_back(Entry{rTSmartPtr<rFunctionality>(signal), 0});
  return true;
}

rFunctionality* rSignalAdapter::GetSignal(int position) const {
  if (position < 0 || position >= GetSignalTableSize()) return nullptr;
  return signals_[std::size_t(position)].signal.Get();
}

rFunctionality::StoredRef rSignalAdapter::GetStoredSignal(int position) const {
  if (position < 0 || position >= GetSignalTableSize()) return 0;
  const Entry& e = signals_[std::size_t(position)];
  return e.signal.Get() ? ConvertPointerPersistent(e.signal.Get()) : e.stored;
}

void rSignalAdapter::Resolve() {
  if (!rASSERT(GetResource())) return;
  rFunctionality::Resolve();
  for (Entry& e : signals_) {
    if (e.stored == 0) continue;
    rFunctionality* f = ConvertPointerNative(e.stored);
    // Only bool signals belong in the table; anything else leaves the
    // position empty, as an Id that names nothing does.
    e.signal = dynamic_cast<BoolSignal*>(f) ? f : nullptr;
    // The Id read from the file served its turn: an entry that named no bool
    // signal is written as none, as one whose signal was deleted is, for a
    // save renumbers the behaviours and the old Id could name another one.
    e.stored = 0;
  }
}

void rSignalAdapter::Evaluate() { rASSERT(GetResource()); }

void rSignalAdapter::Open(rSimEngine* engine) {
  SetFlag(FlagOn);
  changed_ = false;
  if (engine && engine_ != engine) {
    if (engine_) engine_->RemoveSyncronized(this);
    engine->AddSyncronized(this);
    engine_ = engine;
  }
  for (int i = 0; i < GetSignalTableSize(); ++i) {
    if (auto* s = dynamic_cast<BoolSignal*>(GetSignal(i))) s->SetValue(false);
    values_[i] = false;
  }
}

void rSignalAdapter::Close(rSimEngine*) {
  if (engine_) engine_->RemoveSyncronized(this);
  engine_ = nullptr;
}

bool rSignalAdapter::ProcessSyncronized() {
  if (!changed_) return false;
  for (int i = 0; i < GetSignalTableSize(); ++i) {
    auto* s = dynamic_cast<BoolSignal*>(GetSignal(i));
    if (s && s->GetValue() != values_[i]) s->SetAndTrigger(values_[i]);
  }
  changed_ = false;
  return true;
}

void rSignalAdapter::ProcessSignal(rSimSignal* signal) {
  auto* s = dynamic_cast<BoolSignal*>(signal);
  if (!s) return;
  for (int i = 0; i < GetSignalTableSize(); ++i) {
    if (GetSignal(i) == s) {
      values_[i] = s->GetValue();
      return;
    }
  }
}

bool rSignalAdapter::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  *s << "TableSize " << size_ << "\n";
  *s << "Signals\n{\n";
  for (int i = 0; i < GetSignalTableSize(); ++i)
    *s << int(indexOf_[i]) << " " << static_cast<unsigned long long>(GetStoredSignal(i)) << "\n";
  *s << "}\n";
  return s->Assert();
}

bool rSignalAdapter::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("TableSize:Signals:")) {
    case 1: {
      long long size = 0;
      *s >> size;
      if (!s->Assert()) return false;
      if (size < 0) {
        rSimTokens::MessagesOf(s)->AddWarning(
            rxlt("Signal adapter table size %1 is out of range; the table keeps room for %2 signals",
                 Format("%lld", size).c_str(), Format("%d", size_).c_str()));
        return true;
      }
      // Each entry of the table takes its index, its value, its position and
      // room for its signal: a damaged size must not allocate without bound.
      constexpr std::size_t kEntryBytes = 2 * sizeof(std::int32_t) + sizeof(bool) + sizeof(Entry);
      if (!rSimTokens::FitsTableBudget(size, kEntryBytes)) {
        rSimTokens::MessagesOf(s)->AddWarning(
            rxlt("Signal adapter table size %1 is refused: the table would take more than %2 MiB; the table "
                 "keeps room for %3 signals",
                 Format("%lld", size).c_str(), Format("%d", int(rSimTokens::kTableBudget >> 20)).c_str(),
                 Format("%d", size_).c_str()));
        return true;
      }
      SetSignalTableSize(int(size));
      return true;
    }
    case 2: {
      rTokenBlock block(s);
      if (!block.Open()) return false;
      rStringToken token;
      while (block.Next(token)) {
        char* end = nullptr;
        long long index = std::strtoll(token.c_str(), &end, 10);
        if (token.IsEmpty() || !end || *end) return false;
        unsigned long long id = 0;
        *s >> id;
        if (!s->Assert()) return false;
        // An index outside the table, or more signals than it has room for,
        // is refused: the entry is dropped and reported.
        if (index < 0 || index >= size_ || GetSignalTableSize() >= size_) {
          rSimTokens::MessagesOf(s)->AddWarning(
              rxlt("Signal adapter index %1 lies outside its table of %2; the entry is ignored",
                   Format("%lld", index).c_str(), Format("%d", size_).c_str()));
          continue;
        }
        AddSignal(int(index), nullptr);
        signals_.back().stored = StoredRef(id);
      }
      return block.IsClosed();
    }
    default:
      return rFunctionality::ReadToken(s, key);
  }
}
