#pragma once
// The tag every iterator of the family carries, and the operator set the
// concrete iterators share.
//
// Every iterator keeps the ring convention: the positions of a collection
// form a ring of count + 1 places, the elements and one end. Advancing from
// the last element gives the end, advancing from the end the first element;
// stepping back mirrors this. On an empty collection the end stays the end.

// Carries only the element type; no fields, no virtual functions.
template <class T>
struct rTIteratorBase {};

// Ring arithmetic on an index position (-1 is the end) over c elements, shared
// by the table-like iterators, which step by n in one go.
namespace rTIndexRing {
inline int Next(int index, int c) { return index + 1 >= c ? -1 : index + 1; }
inline int Prev(int index, int c) { return index - 1 < -1 ? c - 1 : index - 1; }
// n >= 0.
inline int Forward(int index, int n, int c) {
  int i = index + n;
  if (i >= c) i = (i - c) % (c + 1) - 1;  // subtracting c + 1 while i >= c
  return i;
}
inline int Backward(int index, int n, int c) {
  int i = index - n;
  if (i < -1) i = c - 1 - (-2 - i) % (c + 1);  // adding c + 1 while i < -1
  return i;
}
}  // namespace rTIndexRing

// The common operator set of a concrete iterator D with element type T, built
// on a few members that D provides:
//   T* Element() const          the current element (no check at the end)
//   void Increment(), Decrement()
//   bool IsSame(const D&) const equality as the kind defines it
//   int GetPos() const, bool AtEnd() const, bool Valid() const
// and optionally, to replace the defaults below:
//   bool IsBefore(const D&) const   (default: GetPos order)
//   void AdvanceBy(int n), RetreatBy(int n)   (default: n single steps)
//   T& ElementAt(int n) const       (default: the element of a copy advanced by n)
template <class D, class T>
class rTIteratorOps : public rTIteratorBase<T> {
public:
  using value_type = T;

  T& operator*() const { return *Self().Element(); }
  T* operator->() const { return Self().Element(); }
  D& operator++() { Self().Increment(); return Self(); }
  D& operator--() { Self().Decrement(); return Self(); }
  D operator++(int) { D old(Self()); Self().Increment(); return old; }
  D operator--(int) { D old(Self()); Self().Decrement(); return old; }
  D& operator+=(int n) { Self().AdvanceBy(n); return Self(); }
  D& operator-=(int n) { Self().RetreatBy(n); return Self(); }
  D operator+(int n) const { D c(Self()); c.AdvanceBy(n); return c; }
  D operator-(int n) const { D c(Self()); c.RetreatBy(n); return c; }
  T& operator[](int n) const { return Self().ElementAt(n); }

  friend bool operator==(const D& a, const D& b) { return a.IsSame(b); }
  friend bool operator<(const D& a, const D& b) { return a.IsBefore(b); }
  friend bool operator>(const D& a, const D& b) { return !a.IsBefore(b) && !a.IsSame(b); }
  friend bool operator<=(const D& a, const D& b) { return a.IsBefore(b) || a.IsSame(b); }
  friend bool operator>=(const D& a, const D& b) { return !a.IsBefore(b); }
  friend int operator-(const D& a, const D& b) { return a.GetPos() - b.GetPos(); }

  // Defaults; D hides them where it knows better.
  bool IsBefore(const D& o) const { return Self().GetPos() < o.GetPos(); }
  void AdvanceBy(int n) {
    for (; n > 0; --n) Self().Increment();
    for (; n < 0; ++n) Self().Decrement();
  }
  void RetreatBy(int n) {
    for (; n > 0; --n) Self().Decrement();
    for (; n < 0; ++n) Self().Increment();
  }
  // The element lives in the collection, so the reference outlasts the copy.
  // (Kinds whose elements live inside the iterator replace this.)
  T& ElementAt(int n) const {
    D c(Self());
    c.AdvanceBy(n);
    return *c.Element();
  }
  // The number of steps back to the end, less one: the position in walking
  // order, or the element count at the end. For kinds that keep no index.
  int CountBack() const {
    D c(Self());
    int steps = 0;
    do {
      c.Decrement();
      ++steps;
    } while (!c.AtEnd());
    return steps - 1;
  }

private:
  D& Self() { return static_cast<D&>(*this); }
  const D& Self() const { return static_cast<const D&>(*this); }
};
