#pragma once
// rTSmartList: a list of watched objects. Each entry is a weak link whose
// owner is the list; when an object dies its entry leaves the list, and two
// optional owner callbacks are told the index before and after the removal.
// Moves inside the table re-register the moved entries with their targets,
// also while a target is dying, so the target's listener list always names
// the slots that currently point at it.
#include "rt/rtsmartptr.h"
#include "rt/rttable.h"

template <class T, class U = T, class V = U>
class rTSmartList : public rTTable<rTSmartCallback<T, rTSmartList<T, U, V>>> {
public:
  using Entry = rTSmartCallback<T, rTSmartList<T, U, V>>;
  using Table = rTTable<Entry>;
  using BeforeRemove = int (U::*)(rSmartPtrTarget* deadTarget, int index);
  using AfterRemove = int (V::*)(rSmartPtrTarget* deadTarget, int index);

  rTSmartList() = default;

  void Add(T* object) {
    Table::Add(Entry(object));
    Own(this->Last());
  }
  int InsertAt(T* object, int i) {
    int next = Table::InsertAt(Entry(object), i);
    Own((*this)[i]);
    return next;
  }
  using Table::Find;
  // First index at or after from that watches object, -1 when none.
  int Find(const T* object, int from = 0) const {
    if (from < 0) return -1;
    const rSmartPtrTarget* t = object;
    for (int i = from; i < this->Count(); ++i)
      if ((*this)[i].Target() == t) return i;
    return -1;
  }

  void SetBeforeRemove(U* owner, BeforeRemove handler) {
    beforeOwner_ = owner;
    beforeRemove_ = handler;
  }
  void SetAfterRemove(V* owner, AfterRemove handler) {
    afterOwner_ = owner;
    afterRemove_ = handler;
  }

  // Called through an entry when its target dies. An entry outside the live
  // window (a slot vacated by an earlier removal) changes nothing.
  int OnTargetDied(rSmartPtrTarget* dead, Entry* entry) {
    int i = IndexOf(entry);
    if (i < 0) return this->Count();
    if (beforeOwner_ && beforeRemove_) (beforeOwner_->*beforeRemove_)(dead, i);
    this->RemoveAt(i);
    if (afterOwner_ && afterRemove_) return (afterOwner_->*afterRemove_)(dead, i);
    return 0;
  }

private:
  void Own(Entry& e) { e.SetOwner(this, &rTSmartList::OnTargetDied); }

  int IndexOf(const Entry* e) const {
    if (!this->InBlock(e) || this->Count() == 0) return -1;
    const Entry* first = &(*this)[0];
    if (e < first) return -1;
    auto i = e - first;
    return i < this->Count() ? int(i) : -1;
  }

  U* beforeOwner_ = nullptr;
  BeforeRemove beforeRemove_ = nullptr;
  V* afterOwner_ = nullptr;
  AfterRemove afterRemove_ = nullptr;
};
