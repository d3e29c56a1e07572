#pragma once
// rTStaticCastIterator: presents the elements of a wrapped iterator converted
// to T (static_cast, so an element type with a conversion operator or a base
// class pointer both work). The converted value is kept in the iterator and
// replaced at each element access, so a reference to it lasts until the next
// access through the same iterator. Everything else is the wrapped
// iterator's.
#include "rt/rtiteratorbase.h"

template <class It, class T>
class rTStaticCastIterator : public rTIteratorOps<rTStaticCastIterator<It, T>, T> {
public:
  rTStaticCastIterator() = default;
  explicit rTStaticCastIterator(const It& it) : iterator_(it) {}

  T* Element() const {
    value_ = static_cast<T>(*iterator_);
    return &value_;
  }
  T& ElementAt(int n) const {
    It ahead(iterator_);
    ahead += n;
    value_ = static_cast<T>(*ahead);
    return value_;
  }
  void Increment() { ++iterator_; }
  void Decrement() { --iterator_; }
  void AdvanceBy(int n) { iterator_ += n; }
  void RetreatBy(int n) { iterator_ -= n; }
  bool IsSame(const rTStaticCastIterator& o) const { return iterator_ == o.iterator_; }
  bool IsBefore(const rTStaticCastIterator& o) const { return iterator_ < o.iterator_; }
  bool Valid() const { return iterator_.Valid(); }
  bool AtEnd() const { return iterator_.AtEnd(); }
  int GetPos() const { return iterator_.GetPos(); }
  const It& GetIterator() const { return iterator_; }

private:
  It iterator_{};
  mutable T value_{};
};
