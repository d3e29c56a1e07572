#pragma once
// rSimMarkerPool: the overlay markers a command or selection draws at
// interface sections, kept for reuse. M is a marker record with a display
// element it owns (element) and the section it marks (section). The pool
// holds the markers in use, in the order they were taken, and the ones put
// back; it owns all of them.
#include "rt/rtqtable.h"

template <class M>
class rSimMarkerPool {
public:
  rSimMarkerPool() = default;
  rSimMarkerPool(const rSimMarkerPool&) = delete;
  rSimMarkerPool& operator=(const rSimMarkerPool&) = delete;
  ~rSimMarkerPool() { DeleteAll(); }

  // A marker put back earlier, else a new one from make(); it is in use.
  template <class Make>
  M* Take(Make make) {
    M* marker = nullptr;
    if (free_.Count() > 0) {
      marker = free_[free_.Count() - 1];
      free_.RemoveAt(free_.Count() - 1);
    } else {
      marker = make();
    }
    used_.Add(marker);
    return marker;
  }

  // Every marker in use leaves its parent, marks nothing and is put back.
  void Flush() {
    for (int i = 0; i < used_.Count(); ++i) {
      used_[i]->element->Detach();
      used_[i]->section = nullptr;
      free_.Add(used_[i]);
    }
    used_.Clear();
  }

  // The marker in use at i marks nothing and is put back as it is.
  void PutBack(int i) {
    M* marker = used_[i];
    marker->section = nullptr;
    used_.RemoveAt(i);
    free_.Add(marker);
  }

  int Count() const { return used_.Count(); }
  M* Get(int i) const { return used_[i]; }

  // Deletes every marker (in use and put back).
  void DeleteAll() {
    for (int i = 0; i < used_.Count(); ++i) delete used_[i];
    for (int i = 0; i < free_.Count(); ++i) delete free_[i];
    used_.Clear();
    free_.Clear();
  }

private:
  rTQTable<M*> free_;
  rTQTable<M*> used_;
};
