#pragma once
// rTCondIterator: walks the elements of a wrapped iterator that pass a test.
// The wrapped iterator may be a concrete iterator or an rTIterator<T> handle
// (cloned with the conditional iterator). Element access, AtEnd, equality and
// ordering are the wrapped iterator's; GetPos and the difference count
// accepted elements only.
#include "rt/rtiteratorbase.h"

template <class It, class D>
class rTCondIterator : public rTIteratorOps<rTCondIterator<It, D>, typename It::value_type> {
public:
  using T = typename It::value_type;
  using Condition = bool (*)(const T& element, const D& data);

  rTCondIterator() = default;
  // Moves forward to the first accepted element at or after it.
  rTCondIterator(const It& it, Condition condition, const D& data)
      : iterator_(it), condition_(condition), data_(data) {
    SkipRejected(true);
  }

  T* Element() const { return &*iterator_; }
  void Increment() {
    ++iterator_;
    SkipRejected(true);
  }
  void Decrement() {
    --iterator_;
    SkipRejected(false);
  }
  bool IsSame(const rTCondIterator& o) const { return iterator_ == o.iterator_; }
  bool IsBefore(const rTCondIterator& o) const { return iterator_ < o.iterator_; }
  bool Valid() const { return iterator_.Valid() && condition_; }
  bool AtEnd() const { return iterator_.AtEnd(); }
  // Accepted elements before the current one (all of them at the end).
  int GetPos() const { return this->CountBack(); }

  const It& GetIterator() const { return iterator_; }
  Condition GetCondition() const { return condition_; }
  const D& GetData() const { return data_; }

private:
  // A missing test accepts every element.
  bool Accepts() const { return !condition_ || condition_(*iterator_, data_); }
  void SkipRejected(bool forward) {
    while (!iterator_.AtEnd() && !Accepts()) {
      if (forward)
        ++iterator_;
      else
        --iterator_;
    }
  }

  It iterator_{};
  Condition condition_ = nullptr;
  D data_{};
};
