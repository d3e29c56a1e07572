#pragma once
// rTCompoundIterator: chains several iterators (parts) and walks them one
// after the other in the order they were added. The parts before the cursor
// stand at their end; the parts after it at their first element or at their
// end, so a part is "entered" from either state: forwards by one step from
// its end, backwards by one step from its end or two from its first element.
#include "rt/rtiterator.h"
#include "rt/rtqtable.h"

template <class T, class It = rTIterator<T>>
class rTCompoundIterator : public rTIteratorOps<rTCompoundIterator<T, It>, T> {
  using Parts = rTQTable<It>;
  using Cursor = rTTableIterator<It, Parts>;

public:
  // No parts: at the end, and it stays there.
  rTCompoundIterator() : cursor_(&parts_, -1) {}
  rTCompoundIterator(const rTCompoundIterator& o) : parts_(o.parts_), cursor_(&parts_, o.cursor_.GetIndex()) {}
  rTCompoundIterator& operator=(const rTCompoundIterator& o) {
    if (this != &o) {
      parts_ = o.parts_;
      cursor_ = Cursor(&parts_, o.cursor_.GetIndex());
    }
    return *this;
  }

  // Appends a copy of part and puts the cursor on the first part.
  void Add(const It& part) {
    parts_.Add(part);
    cursor_ = parts_.Begin();
  }
  int PartCount() const { return parts_.Count(); }

  T* Element() const { return &*Part(); }
  bool AtEnd() const { return cursor_.AtEnd(); }
  bool Valid() const {
    for (int i = 0; i < parts_.Count(); ++i)
      if (!parts_[i].Valid()) return false;
    return true;
  }
  bool IsSame(const rTCompoundIterator& o) const {
    if (parts_.Count() != o.parts_.Count() || AtEnd() != o.AtEnd()) return false;
    return AtEnd() || (cursor_.GetIndex() == o.cursor_.GetIndex() && Part() == o.Part());
  }
  bool IsBefore(const rTCompoundIterator& o) const {
    if (AtEnd() && o.AtEnd()) return false;
    if (cursor_.GetPos() == o.cursor_.GetPos()) return Part() < o.Part();
    return cursor_.GetPos() < o.cursor_.GetPos();
  }
  // Elements of the parts before the cursor plus the position in the part
  // under it; the total at the end.
  int GetPos() const {
    int pos = 0, upTo = cursor_.GetPos();
    for (int i = 0; i < upTo; ++i) pos += Size(parts_[i]);
    if (!AtEnd()) pos += Part().GetPos();
    return pos;
  }

  void Increment() {
    bool entered = false;
    if (AtEnd()) {
      ++cursor_;
      if (AtEnd()) return;  // no parts
      entered = true;
    } else {
      ++Part();
    }
    while (Part().AtEnd()) {
      if (entered) ++Part();  // a part left at its end restarts
      if (!Part().AtEnd()) break;
      ++cursor_;
      entered = true;
      if (AtEnd()) return;
    }
  }
  void Decrement() {
    if (AtEnd()) {
      --cursor_;
      if (AtEnd()) return;  // no parts
      EnterBackwards();
    } else {
      --Part();
    }
    while (Part().AtEnd()) {
      --cursor_;
      if (AtEnd()) return;
      EnterBackwards();
    }
  }

private:
  It& Part() const { return *cursor_; }
  // To the part's last element from its end or from its first element.
  void EnterBackwards() {
    if (!Part().AtEnd()) --Part();
    --Part();
  }
  static int Size(const It& part) {
    It c(part);
    while (!c.AtEnd()) ++c;
    return c.GetPos();
  }

  Parts parts_;
  Cursor cursor_;
};
