#pragma once
// rTTable: the array behind the smart lists. Its live elements form a window
// that may sit anywhere inside the allocated block, so entries are added and
// removed cheaply at both ends. A small bias learns where insertions happen
// and decides where the window goes when the elements must be moved:
//   0 at the start of the block, 1 and 2 in the middle, 3 flush with the end.
// Elements are moved with their assignment operator only (smart-list entries
// re-register with their targets on assignment), one by one and in the order
// that never overwrites an element not yet moved. Slots outside the window
// keep their last value until they are overwritten or the table dies.
// Indexes are not checked; -1 means "no position".
#include <cstdint>
#include <functional>

#include "rt/rtqtable.h"

template <class T>
class rTTableBase {
public:
  int Count() const { return count; }
  T& operator[](int i) { return items[i]; }
  const T& operator[](int i) const { return items[i]; }
  T& Last() { return items[count - 1]; }
  const T& Last() const { return items[count - 1]; }

protected:
  T* items = nullptr;  // the first live element
  int count = 0;
};

template <class T>
class rTTable : public rTTableBase<T> {
  using Base = rTTableBase<T>;

public:
  using value_type = T;
  using Iterator = rTTableIterator<T, rTTable<T>>;
  using ConstIterator = rTTableIterator<const T, const rTTable<T>>;

  rTTable() : block_(new T[kStep]), capacity_(kStep) { this->items = block_; }
  // Entries register themselves with their targets by address: a table is
  // never copied or moved as a whole.
  rTTable(const rTTable&) = delete;
  rTTable& operator=(const rTTable&) = delete;
  // Destroys every element of the block, the vacated slots included.
  ~rTTable() { delete[] block_; }

  int Capacity() const { return capacity_; }
  int Bias() const { return bias_; }
  // Offset of the window's first element inside the block.
  int WindowStart() const { return int(this->items - block_); }

  void Add(const T& value) {
    if (WindowEnd() == capacity_) {
      StepBiasDown();
      // value may be an element of this table, which the moves below overwrite
      if (Inside(value)) {
        T copy(value);
        MakeRoomAtEnd();
        Append(copy);
        return;
      }
      MakeRoomAtEnd();
    }
    Append(value);
  }

  // Inserts before i; answers i + 1.
  int InsertAt(const T& value, int i) {
    if (Inside(value)) {
      T copy(value);
      return Insert(copy, i);
    }
    return Insert(value, i);
  }

  // Removes first .. end-1; nothing when first >= Count(). A range in the
  // front half moves the elements before it, otherwise the ones after it.
  // Answers first when an element follows the removed ones, else -1.
  int RemoveRange(int first, int end) {
    int& count = this->count;
    if (first < 0 || first >= count) return -1;
    if (end > count) end = count;
    int n = end - first;
    if (n <= 0) return first;
    T* items = this->items;
    if (first + end < count) {
      for (int k = first - 1; k >= 0; --k) items[k + n] = items[k];
      this->items += n;
    } else {
      for (int k = end; k < count; ++k) items[k - n] = items[k];
    }
    count -= n;
    return first < count ? first : -1;
  }
  int RemoveAt(int i) { return RemoveRange(i, i + 1); }
  Iterator RemoveAt(const Iterator& it) {
    int i = it.GetIndex() == -1 ? this->count : it.GetIndex();
    return Iterator(this, RemoveAt(i));
  }

  // Moves entry from in front of the entry that was at position to. Answers
  // the position after the moved entry.
  int Move(int from, int to) {
    T* items = this->items;
    if (from == to) return to + 1;
    T copy(items[from]);
    if (to < from) {
      for (int k = from; k > to; --k) items[k] = items[k - 1];
      items[to] = copy;
      return to + 1;
    }
    for (int k = from; k < to - 1; ++k) items[k] = items[k + 1];
    items[to - 1] = copy;
    return to;
  }

  void Swap(int a, int b) {
    T copy(this->items[a]);
    this->items[a] = this->items[b];
    this->items[b] = copy;
  }

  // First index at or after from whose entry equals value, -1 when none.
  int Find(const T& value, int from = 0) const {
    if (from < 0) return -1;
    for (int i = from; i < this->count; ++i)
      if (this->items[i] == value) return i;
    return -1;
  }

  Iterator Begin() { return Iterator(this, this->count ? 0 : -1); }
  Iterator End() { return Iterator(this, -1); }
  ConstIterator Begin() const { return ConstIterator(this, this->count ? 0 : -1); }
  ConstIterator End() const { return ConstIterator(this, -1); }
  T* begin() { return this->items; }
  T* end() { return this->items + this->count; }
  const T* begin() const { return this->items; }
  const T* end() const { return this->items + this->count; }

protected:
  // True when p points at a slot of this table's block (any slot, live or not).
  bool InBlock(const T* p) const {
    std::less<const T*> before;
    return !before(p, block_) && before(p, block_ + capacity_);
  }

private:
  static constexpr int kStep = 16;
  static constexpr int kMaxStep = 256;

  bool Inside(const T& v) const { return InBlock(&v); }
  int WindowEnd() const { return WindowStart() + this->count; }

  void StepBiasDown() { bias_ = bias_ == 3 ? 2 : bias_ == 2 ? 1 : 0; }
  void StepBiasUp() { bias_ = bias_ == 0 ? 1 : bias_ == 1 ? 2 : 3; }

  // Where a window of w elements starts in a block of c elements.
  int TargetStart(int c, int w) const {
    switch (bias_) {
      case 0: return 0;
      case 3: return c - w;
      default: return (c - w) >> 1;
    }
  }

  void Append(const T& value) {
    this->items[this->count] = value;
    ++this->count;
  }

  // The window touches the end of the block: grow, or re-place it.
  void MakeRoomAtEnd() {
    int count = this->count;
    if (capacity_ < count + 1) {
      int inc = count + 1 - capacity_;
      inc = inc < kStep ? kStep : inc > kMaxStep ? kMaxStep : inc;
      Regrow(capacity_ + inc, 0, count);
    } else {
      Replace(0, count);
    }
  }

  int Insert(const T& value, int i) {
    int count = this->count;
    if (capacity_ < count + 1) {
      int inc = capacity_ < kMaxStep ? capacity_ : kMaxStep;
      if (inc < kStep) inc = kStep;
      Regrow(capacity_ + inc, 1, i);
    } else if (i < count / 2) {
      if (WindowStart() == 0) {
        StepBiasUp();
        Replace(1, i);
      } else {
        // Use the free element before the window.
        --this->items;
        T* items = this->items;
        for (int k = 0; k < i; ++k) items[k] = items[k + 1];
      }
    } else {
      if (WindowEnd() == capacity_) {
        StepBiasDown();
        Replace(1, i);
      } else {
        T* items = this->items;
        for (int k = count - 1; k >= i; --k) items[k + 1] = items[k];
      }
    }
    this->items[i] = value;
    ++this->count;
    return i + 1;
  }

  // A new block of cap elements holding the window at its target start, with
  // a gap of g places at i.
  void Regrow(int cap, int gap, int i) {
    int count = this->count;
    T* fresh = new T[cap];
    T* dst = fresh + TargetStart(cap, count + gap);
    for (int k = 0; k < i; ++k) dst[k] = this->items[k];
    for (int k = i; k < count; ++k) dst[k + gap] = this->items[k];
    delete[] block_;
    block_ = fresh;
    capacity_ = cap;
    this->items = dst;
  }

  // Re-places the window inside the block at its target start, with a gap of
  // g places at i. Each element moves by a shift that never decreases with
  // its index, so the ones moving down go first, lowest first, and the ones
  // moving up after them, highest first.
  void Replace(int gap, int i) {
    int count = this->count;
    T* src = this->items;
    T* dst = block_ + TargetStart(capacity_, count + gap);
    auto to = [&](int k) { return k < i ? dst + k : dst + k + gap; };
    int k = 0;
    for (; k < count && to(k) < src + k; ++k) *to(k) = src[k];
    for (int j = count - 1; j >= k; --j)
      if (to(j) != src + j) *to(j) = src[j];
    this->items = dst;
  }

  T* block_;
  int capacity_;
  std::uint8_t bias_ = 0;
};
