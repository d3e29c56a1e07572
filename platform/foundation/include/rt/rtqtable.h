#pragma once
// rTQTable: the growable array that keeps its collections everywhere. All
// `capacity` elements stay constructed; Clear and removal never destroy or
// shrink, so refilled tables stop allocating once grown. Indexes are not
// checked; -1 means "no position".
#include <cstddef>
#include <utility>

#include "rt/rtiteratorbase.h"

// The index iterator of rTQTable and of the sorted containers: {table, index},
// -1 being the end. It steps by n on the ring in one go (n >= 0 expected; a
// negative n moves the other way). operator[] is plain indexing from the
// current position, without ring arithmetic or checks.
template <class T, class Table>
class rTTableIterator : public rTIteratorOps<rTTableIterator<T, Table>, T> {
public:
  rTTableIterator() = default;
  rTTableIterator(Table* table, int index) : table_(table), index_(index) {}

  T* Element() const { return &(*table_)[index_]; }
  void Increment() { index_ = rTIndexRing::Next(index_, Count()); }
  void Decrement() { index_ = rTIndexRing::Prev(index_, Count()); }
  void AdvanceBy(int n) {
    index_ = n >= 0 ? rTIndexRing::Forward(index_, n, Count()) : rTIndexRing::Backward(index_, -n, Count());
  }
  void RetreatBy(int n) {
    index_ = n >= 0 ? rTIndexRing::Backward(index_, n, Count()) : rTIndexRing::Forward(index_, -n, Count());
  }
  T& ElementAt(int n) const { return (*table_)[index_ + n]; }
  bool IsSame(const rTTableIterator& o) const { return table_ == o.table_ && index_ == o.index_; }

  bool Valid() const { return table_ != nullptr; }
  bool AtEnd() const { return index_ == -1; }
  // Elements before the position; the element count at the end.
  int GetPos() const { return index_ == -1 ? Count() : index_; }
  int GetIndex() const { return index_; }
  Table* GetTable() const { return table_; }

private:
  int Count() const { return table_ ? table_->Count() : 0; }
  Table* table_ = nullptr;
  int index_ = -1;
};

template <class T>
class rTQTable {
public:
  using value_type = T;
  using Iterator = rTTableIterator<T, rTQTable<T>>;
  using ConstIterator = rTTableIterator<const T, const rTQTable<T>>;

  rTQTable() : items_(new T[8]), capacity_(8), count_(0) {}
  // Room for capacity elements from the start; 0 allocates nothing until the
  // first element comes (for tables that most owners never fill).
  explicit rTQTable(int capacity)
      : items_(capacity > 0 ? new T[std::size_t(capacity)] : nullptr), capacity_(capacity > 0 ? capacity : 0), count_(0) {}
  rTQTable(const rTQTable& o) : items_(new T[std::size_t(o.count_)]), capacity_(o.count_), count_(o.count_) {
    for (int i = 0; i < count_; ++i) items_[i] = o.items_[i];
  }
  // The source is left without storage (capacity 0); it grows again on use.
  rTQTable(rTQTable&& o) noexcept : items_(o.items_), capacity_(o.capacity_), count_(o.count_) {
    o.items_ = nullptr;
    o.capacity_ = 0;
    o.count_ = 0;
  }
  rTQTable& operator=(const rTQTable& o) {
    if (this == &o) return *this;
    Clear();
    for (int i = 0; i < o.count_; ++i) Add(o.items_[i]);
    return *this;
  }
  ~rTQTable() { delete[] items_; }

  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  T& operator[](int i) { return items_[i]; }
  const T& operator[](int i) const { return items_[i]; }
  T* Data() { return items_; }
  const T* Data() const { return items_; }
  void Clear() { count_ = 0; }

  void Reserve(int n) {
    if (capacity_ >= n) return;
    int inc = capacity_ < 9 ? 8 : capacity_;
    if (inc < n - capacity_) inc = n - capacity_;
    int cap = capacity_ + inc;
    T* fresh = new T[std::size_t(cap)];
    for (int i = 0; i < count_; ++i) fresh[i] = items_[i];
    delete[] items_;
    items_ = fresh;
    capacity_ = cap;
  }

  void Add(const T& v) {
    if (count_ + 1 > capacity_) {
      T copy(v);  // v may live inside the array that Reserve replaces
      Reserve(count_ + 1);
      items_[count_++] = copy;
      return;
    }
    items_[count_++] = v;
  }
  Iterator AddAt(const T& v) {
    Add(v);
    return Iterator(this, count_ - 1);
  }
  // Inserts before i (-1: at the end). Answers i + 1, or -1 when the new
  // element is the last one.
  int InsertAt(const T& v, int i) {
    if (i == -1) i = count_;
    T copy(v);  // v may live inside the array
    Reserve(count_ + 1);
    // The elements behind i move up one place (moved, not copied: a sorted
    // container inserting in the middle of a long table pays only the move).
    for (int k = count_; k > i; --k) items_[k] = std::move(items_[k - 1]);
    items_[i] = std::move(copy);
    ++count_;
    return i + 1 >= count_ ? -1 : i + 1;
  }
  // Removes first .. end-1 (end -1: to the end). Answers first when an element
  // follows the removed ones, else -1. An end beyond the count stops at the
  // count, and an empty range removes nothing, so the count never leaves
  // 0 .. capacity.
  int RemoveRange(int first, int end) {
    if (first < 0 || first >= count_) return -1;
    if (end == -1 || end > count_) end = count_;
    if (end <= first) return first;
    int k = 0;
    for (int j = end; j < count_; ++j, ++k) items_[first + k] = items_[j];
    count_ -= end - first;
    return first < count_ ? first : -1;
  }
  int RemoveAt(int i) { return RemoveRange(i, i + 1); }
  Iterator RemoveAt(const Iterator& it) {
    int i = it.GetIndex() == -1 ? count_ : it.GetIndex();
    return Iterator(this, RemoveAt(i));
  }

  int Find(const T& v, int from = 0) const {
    if (from < 0) return -1;
    for (int i = from; i < count_; ++i)
      if (items_[i] == v) return i;
    return -1;
  }
  Iterator Find(const T& v, const Iterator& from) {
    int start = !from.Valid() ? 0 : (from.GetIndex() == -1 ? count_ : from.GetIndex());
    return Iterator(this, Find(v, start));
  }

  Iterator Begin() { return Iterator(this, count_ ? 0 : -1); }
  Iterator End() { return Iterator(this, -1); }
  ConstIterator Begin() const { return ConstIterator(this, count_ ? 0 : -1); }
  ConstIterator End() const { return ConstIterator(this, -1); }

  // Range-for support.
  T* begin() { return items_; }
  T* end() { return items_ + count_; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + count_; }

private:
  T* items_;
  int capacity_;
  int count_;
};
