#include "simulation/interface/rsimexportlist.h"

#include <algorithm>

rSimExportList::rSimExportList(const rSimExportList& o) {
  for (rSimExportable* item : o.items_) {
    if (!item || item->Owner() != &o) continue;
    rSimExportable* copy = item->Clone();
    if (!copy) continue;
    copy->Resolve(this);
    items_.push_back(copy);
  }
}

rSimExportList::~rSimExportList() {
  // Fields still connected forget the list; they must not call back into a
  // list that is being destroyed.
  std::vector<rSimExportField*> fields;
  fields.swap(fields_);
  for (rSimExportField* f : fields) f->UnConnectExport();
  std::vector<rSimExportable*> items;
  items.swap(items_);
  for (rSimExportable* item : items)
    if (item && item->Owner() == this) delete item;
}

void rSimExportList::AddItem(rSimExportable* item) {
  if (!item) return;
  items_.push_back(item);
  if (valid_) ItemAdded(item);
}

bool rSimExportList::RemoveItem(rSimExportable* item) {
  if (FindItem(item) < 0) return false;
  ItemRemoved(item);
  // ItemRemoved may have moved the item; look it up again.
  int at = FindItem(item);
  if (at < 0) return false;
  items_.erase(items_.begin() + at);
  AfterItemRemoved(item);
  return true;
}

int rSimExportList::FindItem(const rSimExportable* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : int(it - items_.begin());
}

void rSimExportList::SwapItems(int a, int b) {
  if (a < 0 || b < 0 || a >= Count() || b >= Count()) return;
  std::swap(items_[std::size_t(a)], items_[std::size_t(b)]);
}

void rSimExportList::NotifyItemChanged(rSimExportable* item) {
  std::vector<rSimExportField*> fields = fields_;
  for (rSimExportField* f : fields) f->ExportItemChanged(item);
  ItemChanged(item);
}

void rSimExportList::AddField(rSimExportField* field) {
  if (field && std::find(fields_.begin(), fields_.end(), field) == fields_.end()) fields_.push_back(field);
}

void rSimExportList::RemoveField(rSimExportField* field) {
  fields_.erase(std::remove(fields_.begin(), fields_.end(), field), fields_.end());
}

void rSimExportList::UnConnectAll() {
  // A field removes itself from this list (and its peer's) as it
  // unconnects; work on a copy so that removal does not disturb the walk.
  std::vector<rSimExportField*> fields = fields_;
  for (rSimExportField* f : fields) f->UnConnectExport();
  fields_.clear();
}
