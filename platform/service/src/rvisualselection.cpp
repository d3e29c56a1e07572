#include "service/rvisualselection.h"

rVisualSelection::rVisualSelection(const char* classId, const char* alias) : rSelection(classId, alias) {}
rVisualSelection::~rVisualSelection() = default;

bool rVisualSelection::AddItem(rHitInfo&) { return false; }
bool rVisualSelection::RemoveItem(rHitInfo&) { return false; }
bool rVisualSelection::IsItemIncluded(rHitInfo& hit) { return FindItem(hit) >= 0; }
int rVisualSelection::FindItem(rHitInfo&) { return -1; }
bool rVisualSelection::ToggleItem(rHitInfo& hit) {
  if (IsItemIncluded(hit)) {
    RemoveItem(hit);
    return false;
  }
  return AddItem(hit);
}
bool rVisualSelection::AddClipItem(rHitInfo&) { return false; }
void rVisualSelection::DeleteClip(int) {}
void rVisualSelection::HilightElement(rHitInfo&) {}
void rVisualSelection::UnHilightElement(rHitInfo&) {}
void rVisualSelection::RefreshSelection() {}
void rVisualSelection::IndicateElement(rHitInfo&) {}
void rVisualSelection::UnIndicateElement(rHitInfo&) {}
bool rVisualSelection::HitsEqual(const rHitInfo& a, const rHitInfo& b) {
  return a.GetElement() == b.GetElement() && a.GetGeoSet() == b.GetGeoSet() &&
         a.GetPrimitive() == b.GetPrimitive() && a.GetFrame() == b.GetFrame();
}
void rVisualSelection::UpdateProxyVisualization() {}

void rVisualSelection::ClearAndAddItem(rHitInfo* hit) {
  BeginSelection();
  Clear();
  if (hit) AddItem(*hit);
  EndSelection();
}

class rHitInfoSelection::Item {
public:
  rHitInfo hit;
};

rHitInfoSelection::rHitInfoSelection(const char* classId, const char* alias) : rVisualSelection(classId, alias) {}
rHitInfoSelection::~rHitInfoSelection() = default;

int rHitInfoSelection::Count() const { return int(items_.size()); }
void rHitInfoSelection::Clear() { items_.clear(); }
rString rHitInfoSelection::GetItemName(int) const { return rString(); }
void rHitInfoSelection::HilightAll() {}
void rHitInfoSelection::UnHilightAll() {}
bool rHitInfoSelection::AddItem(rHitInfo& hit) {
  if (FindItem(hit) >= 0) return false;
  auto item = std::make_unique<Item>();
  item->hit = hit;
  items_.push_back(std::move(item));
  return true;
}
bool rHitInfoSelection::RemoveItem(rHitInfo& hit) {
  int i = FindItem(hit);
  if (i < 0) return false;
  items_.erase(items_.begin() + i);
  return true;
}
bool rHitInfoSelection::IsItemIncluded(rHitInfo& hit) { return FindItem(hit) >= 0; }
int rHitInfoSelection::FindItem(rHitInfo& hit) {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (HitsEqual(items_[i]->hit, hit)) return int(i);
  return -1;
}
bool rHitInfoSelection::HitsEqual(const rHitInfo& a, const rHitInfo& b) { return rVisualSelection::HitsEqual(a, b); }
int rHitInfoSelection::FindElement(const rDsgElement* element) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->hit.GetElement() == element) return int(i);
  return -1;
}
bool rHitInfoSelection::TestItemAdd(rHitInfo*) { return true; }
void rHitInfoSelection::ItemAdded(rHitInfo*) {}
void rHitInfoSelection::ItemRemoved(rHitInfo*) {}
void rHitInfoSelection::OnElementDead(int) {}
void rHitInfoSelection::OnPrimitiveDead(int) {}
rDsgElement* rHitInfoSelection::GetItemElement(int index) const {
  const rHitInfo* h = GetItem(index);
  return h ? h->GetElement() : nullptr;
}
const rHitInfo* rHitInfoSelection::GetItem(int index) const {
  return index >= 0 && index < Count() ? &items_[std::size_t(index)]->hit : nullptr;
}
void rHitInfoSelection::ItemDied(Item*, bool) {}
