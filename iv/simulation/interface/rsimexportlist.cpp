/*
 * Keeps the items a behaviour offers together with those borrowed from other lists, and tells them
 * apart by each item's owner. Copying and destroying touch owned items only, while adding, finding
 * and removing treat all entries alike. Attached export fields are kept in a second list, which
 * UnConnectAll empties before the destructor deletes the items.
 */
#include "simulation/interface/rsimexportlist.h"

#include <vector>

#include "simulation/interface/rsimexportfield.h"

rSimExportList::rSimExportList(const rSimExportList& source) {
  for (int i = 0; i < source.Count(); ++i) {
    rSimExportable* item = source.GetItem(i);
    if (!item || item->Owner() != &source) continue;
    rSimExportable* copy = item->Clone();
    if (!copy) continue;
    // A clone starts without an owner; unless it is set here, the new list would neither delete
    // nor lend the item.
    copy->Resolve(this);
    items_.Add(copy);
  }
}

rSimExportList::~rSimExportList() {
  UnConnectAll();
  // Only the own items are destroyed; each death takes its entry along.
  std::vector<rSimExportable*> own;
  // Collected first because each delete shortens items_, which would upset a walk by index.
  for (int i = 0; i < Count(); ++i)
    if (rSimExportable* item = GetItem(i); item && item->Owner() == this) own.push_back(item);
  for (rSimExportable* item : own) delete item;
}

void rSimExportList::AddItem(rSimExportable* item) {
  if (!item) return;
  items_.Add(item);
  if (valid_) ItemAdded(item);
}

// Takes out the first entry only, so an item added twice stays in the list once.
void rSimExportList::RemoveItem(rSimExportable* item) {
  if (valid_) ItemRemoved(item);
  int at = FindItem(item);
  if (at >= 0) items_.RemoveAt(at);
  if (valid_) AfterItemRemoved(item);
}

// A position outside the list is ignored without telling anyone, unlike removal by pointer.
void rSimExportList::RemoveItem(int i) {
  if (i < 0 || i >= Count()) return;
  rSimExportable* item = GetItem(i);
  if (valid_) ItemRemoved(item);
  // The handler may have moved entries: remove the item's own entry.
  int at = items_[i].Get() == item ? i : FindItem(item);
  if (at >= 0) items_.RemoveAt(at);
  if (valid_) AfterItemRemoved(item);
}

int rSimExportList::FindItem(const rSimExportable* item) const { return item ? items_.Find(item) : -1; }

void rSimExportList::SwapItems(int a, int b) {
  if (a < 0 || b < 0 || a >= Count() || b >= Count() || a == b) return;
  rSimExportable* ia = GetItem(a);
  rSimExportable* ib = GetItem(b);
  items_[a] = ib;
  items_[b] = ia;
}

// Does not test valid_, so ItemChanged is told before SetValid too.
void rSimExportList::NotifyItemChanged(rSimExportable* item) { ItemChanged(item); }

void rSimExportList::AddExporter(rSimExportField* field) {
  if (field) exporters_.Add(field);
}

void rSimExportList::RemoveExporter(rSimExportField* field) {
  int at = field ? exporters_.Find(field) : -1;
  if (at >= 0) exporters_.RemoveAt(at);
}

void rSimExportList::UnConnectAll() {
  while (exporters_.Count() > 0) {
    // Unconnect normally takes the field's entry out through RemoveExporter; an unchanged count
    // shows that it did not. Each pass therefore shortens the list by at least one.
    const int before = exporters_.Count();
    rSimExportField* last = exporters_[before - 1].Get();
    if (last) last->Unconnect();
    // A field that could not unconnect is let go, so the loop ends.
    if (exporters_.Count() == before) exporters_.RemoveAt(before - 1);
  }
}
