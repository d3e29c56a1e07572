#pragma once
// rTLevelIterator: the two-level walk. For every element of the outer walk,
// a step yields an iterator at the first element of that element's inner
// collection; the level iterator walks the inner elements of all outer
// elements in turn. Outer elements with an empty inner collection are
// skipped, also when the iterator is built and when it restarts from its end,
// so it is at its end exactly when the outer walk is.
//
// The step is a pointer to a member function of the outer element type
// (`Inner (OuterElement::*)()`, const or not) or a plain function taking the
// outer element (`Inner (*)(OuterElement&)`, the default).
#include <type_traits>

#include "rt/rtiteratorbase.h"

template <class Outer, class Inner, class Step = Inner (*)(typename Outer::value_type&)>
class rTLevelIterator : public rTIteratorOps<rTLevelIterator<Outer, Inner, Step>, typename Inner::value_type> {
public:
  using T = typename Inner::value_type;
  using OuterElement = typename Outer::value_type;

  rTLevelIterator() = default;
  rTLevelIterator(const Outer& outer, Step step) : outer_(outer), step_(step) {
    if (!outer_.AtEnd()) {
      inner_ = Apply(*outer_);
      while (!outer_.AtEnd() && (!inner_.Valid() || inner_.AtEnd())) NextOuter();
    }
  }

  T* Element() const { return &*inner_; }
  bool AtEnd() const { return outer_.AtEnd() || inner_.AtEnd(); }
  bool Valid() const { return outer_.Valid() && inner_.Valid(); }
  // Equal outer positions, and equal inner positions unless both are at the end.
  bool IsSame(const rTLevelIterator& o) const { return outer_ == o.outer_ && (outer_.AtEnd() || inner_ == o.inner_); }
  // Outer position first, then the inner position.
  bool IsBefore(const rTLevelIterator& o) const {
    if (o.outer_ < outer_) return false;
    if (outer_ < o.outer_) return true;
    return !outer_.AtEnd() && inner_ < o.inner_;
  }
  // Inner elements of the outer elements before the current one, plus the
  // inner position; the total at the end.
  int GetPos() const {
    int pos = outer_.AtEnd() ? 0 : inner_.GetPos();
    Outer o(outer_);
    --o;
    for (; !o.AtEnd(); --o) pos += InnerCount(*o);
    return pos;
  }

  void Increment() {
    if (outer_.AtEnd()) {  // restart at the first outer element
      ++outer_;
      if (outer_.AtEnd()) return;
      inner_ = Apply(*outer_);
    } else {
      ++inner_;
    }
    while (!outer_.AtEnd() && (!inner_.Valid() || inner_.AtEnd())) NextOuter();
  }
  void Decrement() {
    if (outer_.AtEnd()) {  // restart at the last outer element
      --outer_;
      if (outer_.AtEnd()) return;
      inner_ = LastOf(*outer_);
    } else {
      --inner_;
    }
    while (!outer_.AtEnd() && (!inner_.Valid() || inner_.AtEnd())) {
      --outer_;
      if (!outer_.AtEnd()) inner_ = LastOf(*outer_);
    }
  }

  const Outer& GetOuter() const { return outer_; }
  const Inner& GetInner() const { return inner_; }

private:
  Inner Apply(OuterElement& e) const {
    if constexpr (std::is_member_function_pointer_v<Step>)
      return (e.*step_)();
    else
      return step_(e);
  }
  // From the first element, past the end, to the last one.
  Inner LastOf(OuterElement& e) const {
    Inner in = Apply(e);
    --in;
    --in;
    return in;
  }
  int InnerCount(OuterElement& e) const {
    Inner in = Apply(e);
    --in;  // the end: its position is the element count
    return in.GetPos();
  }
  void NextOuter() {
    ++outer_;
    if (!outer_.AtEnd()) inner_ = Apply(*outer_);
  }

  Outer outer_{};
  Step step_{};
  Inner inner_{};
};
