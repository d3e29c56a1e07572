#pragma once
// rTArrayIterator: an index iterator over any container that an adapter can
// count and index. The adapter is a class of two static functions:
//   static int Count(Container& c);          the element count
//   static T& At(Container& c, int index);   the element at an index
// They are asked each time they are needed, so the iterator follows a
// container whose elements are computed on demand. Otherwise it behaves as
// the table iterator: -1 is the end, stepping by n in one go on the ring,
// operator[] plain indexing from the current position.
#include "rt/rtiteratorbase.h"

template <class T, class Container, class Adapter>
class rTArrayIterator : public rTIteratorOps<rTArrayIterator<T, Container, Adapter>, T> {
public:
  rTArrayIterator() = default;
  rTArrayIterator(Container* container, int index) : container_(container), index_(index) {}
  // The first element, or the end of an empty container.
  static rTArrayIterator Begin(Container* c) { return rTArrayIterator(c, c && Adapter::Count(*c) > 0 ? 0 : -1); }
  static rTArrayIterator End(Container* c) { return rTArrayIterator(c, -1); }

  T* Element() const { return &Adapter::At(*container_, index_); }
  void Increment() { index_ = rTIndexRing::Next(index_, Count()); }
  void Decrement() { index_ = rTIndexRing::Prev(index_, Count()); }
  void AdvanceBy(int n) {
    index_ = n >= 0 ? rTIndexRing::Forward(index_, n, Count()) : rTIndexRing::Backward(index_, -n, Count());
  }
  void RetreatBy(int n) {
    index_ = n >= 0 ? rTIndexRing::Backward(index_, n, Count()) : rTIndexRing::Forward(index_, -n, Count());
  }
  T& ElementAt(int n) const { return Adapter::At(*container_, index_ + n); }
  bool IsSame(const rTArrayIterator& o) const { return container_ == o.container_ && index_ == o.index_; }

  bool Valid() const { return container_ != nullptr; }
  bool AtEnd() const { return index_ == -1; }
  int GetPos() const { return index_ == -1 ? Count() : index_; }
  int GetIndex() const { return index_; }
  Container* GetContainer() const { return container_; }

private:
  int Count() const { return container_ ? Adapter::Count(*container_) : 0; }
  Container* container_ = nullptr;
  int index_ = -1;
};
