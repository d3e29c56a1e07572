#pragma once
// rTListIterator: the walk of a null-terminated doubly linked chain of
// elements. The adapter is a class of two static functions answering the
// neighbours of an element, null at the chain's ends:
//   static T* Next(T* e); static T* Prev(T* e);
// rTStdListAdapter<T> reads the element's public fields `next` and `prev`.
//
// State: current (null at the end) and previous (at the end, the element from
// which the end was reached; null otherwise).
#include "rt/rtiteratorbase.h"

template <class T>
struct rTStdListAdapter {
  static T* Next(T* e) { return e->next; }
  static T* Prev(T* e) { return e->prev; }
};

template <class T, class Adapter>
class rTListIterator : public rTIteratorOps<rTListIterator<T, Adapter>, T> {
public:
  rTListIterator() = default;
  rTListIterator(T* current, T* previous) : current_(current), previous_(previous) {}
  static rTListIterator Begin(T* first) { return rTListIterator(first, nullptr); }
  // The last element advanced once.
  static rTListIterator End(T* last) { return rTListIterator(nullptr, last); }

  T* Element() const { return current_; }
  bool IsSame(const rTListIterator& o) const { return current_ == o.current_; }
  bool Valid() const { return current_ || previous_; }
  bool AtEnd() const { return !current_; }
  int GetPos() const { return this->CountBack(); }

  void Increment() {
    if (!current_) {  // from the end: the first element
      current_ = previous_;
      previous_ = nullptr;
      if (current_)
        while (T* p = Adapter::Prev(current_)) current_ = p;
    } else if (T* next = Adapter::Next(current_)) {
      current_ = next;
    } else {
      previous_ = current_;
      current_ = nullptr;
    }
  }
  void Decrement() {
    if (!current_) {  // from the end: the last element
      current_ = previous_;
      previous_ = nullptr;
      if (current_)
        while (T* n = Adapter::Next(current_)) current_ = n;
    } else if (T* prev = Adapter::Prev(current_)) {
      current_ = prev;
    } else {
      previous_ = current_;
      current_ = nullptr;
    }
  }

private:
  T* current_ = nullptr;
  T* previous_ = nullptr;
};
