#include "service/rvisualselection.h"

#include <algorithm>

#include "foundation/rassert.h"
#include "rt/rtsmartptr.h"
#include "scene/rdsgnode.h"
#include "scene/rframe.h"
#include "scene/rgeoset.h"

namespace {

// The frame of a record while it is still shown by the record's set (a frame
// that left its set, or died, is not touched).
rFrame* LiveFrame(const rHitInfo& hit) {
  rFrame* f = hit.GetFrame();
  auto* set = dynamic_cast<rFrameSet*>(hit.GetGeoSet());
  if (!f || !set) return nullptr;
  const auto& frames = set->Frames();
  return std::find(frames.begin(), frames.end(), f) != frames.end() ? f : nullptr;
}

}  // namespace

// --- rVisualSelection ------------------------------------------------------------

rVisualSelection::rVisualSelection(const char* classId, const char* alias) : rSelection(classId, alias) {}
rVisualSelection::~rVisualSelection() = default;

bool rVisualSelection::AddItem(rHitInfo&) { return false; }
bool rVisualSelection::RemoveItem(rHitInfo&) { return false; }
bool rVisualSelection::IsItemIncluded(rHitInfo& hit) { return FindItem(hit) >= 0; }
int rVisualSelection::FindItem(rHitInfo&) { return -1; }

bool rVisualSelection::ToggleItem(rHitInfo& hit) {
  BeginSelection();
  bool selected = false;
  if (IsItemIncluded(hit))
    RemoveItem(hit);
  else
    selected = AddItem(hit);
  EndSelection();
  return selected;
}

bool rVisualSelection::AddClipItem(rHitInfo&) { return false; }
void rVisualSelection::DeleteClip(int) {}

// A frame shows its selection with frame flag 2, anything else with the
// element's selected flag.
void rVisualSelection::HilightElement(rHitInfo& hit) {
  if (rFrame* f = LiveFrame(hit))
    f->SetFlag(rFrame::Highlight);
  else if (!hit.GetFrame() && hit.GetElement())
    hit.GetElement()->SetSelected(true);
}

void rVisualSelection::UnHilightElement(rHitInfo& hit) {
  if (rFrame* f = LiveFrame(hit))
    f->UnsetFlag(rFrame::Highlight);
  else if (!hit.GetFrame() && hit.GetElement())
    hit.GetElement()->SetSelected(false);
}

void rVisualSelection::RefreshSelection() {}

// The thing under the pointer: frame flag 4, or the element's highlight box.
void rVisualSelection::IndicateElement(rHitInfo& hit) {
  if (rFrame* f = LiveFrame(hit))
    f->SetFlag(rFrame::Marked);
  else if (!hit.GetFrame() && hit.GetElement())
    hit.GetElement()->SetFlag(rDsgElement::ElementHighlight);
}

void rVisualSelection::UnIndicateElement(rHitInfo& hit) {
  if (rFrame* f = LiveFrame(hit))
    f->UnsetFlag(rFrame::Marked);
  else if (!hit.GetFrame() && hit.GetElement())
    hit.GetElement()->UnsetFlag(rDsgElement::ElementHighlight);
}

bool rVisualSelection::HitsEqual(const rHitInfo& a, const rHitInfo& b) {
  return a.GetElement() == b.GetElement() && a.GetGeoSet() == b.GetGeoSet() && a.GetPrimitive() == b.GetPrimitive() &&
         a.GetFrame() == b.GetFrame();
}

void rVisualSelection::UpdateProxyVisualization() {}

void rVisualSelection::SetActive(bool on) {
  const bool was = IsActive();
  rSelection::SetActive(on);
  if (was == on) return;
  if (on)
    HilightAll();
  else
    UnHilightAll();
}

void rVisualSelection::ClearAndAddItem(rHitInfo* hit) {
  BeginSelection();
  Clear();
  if (hit) AddItem(*hit);
  EndSelection();
}

// --- rHitInfoSelection -------------------------------------------------------------

// One item: the copied record and the watches on its element and set.
class rHitInfoSelection::Item {
public:
  Item(rHitInfoSelection* owner, const rHitInfo& h) : owner_(owner), hit(h) {
    element_.SetOwner(this, &Item::ElementDied);
    set_.SetOwner(this, &Item::SetDied);
    element_ = h.GetElement();
    set_ = h.GetGeoSet();
  }
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;

  int ElementDied(rSmartPtrTarget*, rTSmartCallback<rDsgElement, Item>*) {
    hit.SetElement(nullptr);
    owner_->ItemDied(this, true);  // deletes this
    return 0;
  }
  int SetDied(rSmartPtrTarget*, rTSmartCallback<rGeoSet, Item>*) {
    hit.SetGeoSet(nullptr);
    hit.SetFrame(nullptr);  // the frames of a dead set are not touched
    owner_->ItemDied(this, false);
    return 0;
  }
  // Clears the dead pointers from the record: the element or set that the
  // watch lost, and a frame whose set is gone.
  void Scrub() {
    if (hit.GetElement() && !element_.Get()) hit.SetElement(nullptr);
    if (hit.GetGeoSet() && !set_.Get()) {
      hit.SetGeoSet(nullptr);
      hit.SetFrame(nullptr);
    }
  }

  rHitInfoSelection* owner_;
  rHitInfo hit;
  rTSmartCallback<rDsgElement, Item> element_;
  rTSmartCallback<rGeoSet, Item> set_;
};

rHitInfoSelection::rHitInfoSelection(const char* classId, const char* alias) : rVisualSelection(classId, alias) {}

rHitInfoSelection::~rHitInfoSelection() {
  // The highlights go with the selection; no events any more.
  if (IsActive())
    for (auto& item : items_) UnHilightElement(item->hit);
  items_.clear();
}

int rHitInfoSelection::Count() const { return int(items_.size()); }

void rHitInfoSelection::Clear() {
  if (items_.empty()) return;
  BeginSelection();
  while (!items_.empty()) {
    std::unique_ptr<Item> item = std::move(items_.back());
    items_.pop_back();
    if (IsActive()) UnHilightElement(item->hit);
    ItemRemoved(&item->hit);
  }
  EndSelection();
}

rString rHitInfoSelection::GetItemName(int index) const {
  const rHitInfo* h = GetItem(index);
  if (!h) return rString();
  if (rFrame* f = LiveFrame(*h)) return f->GetName();
  return h->GetElement() ? h->GetElement()->GetName() : rString();
}

void rHitInfoSelection::HilightAll() {
  for (auto& item : items_) HilightElement(item->hit);
}

void rHitInfoSelection::UnHilightAll() {
  for (auto& item : items_) UnHilightElement(item->hit);
}

bool rHitInfoSelection::AddItem(rHitInfo& hit) {
  if (FindItem(hit) >= 0 || !TestItemAdd(&hit)) return false;
  BeginSelection();
  items_.push_back(std::make_unique<Item>(this, hit));
  Item* item = items_.back().get();
  ItemAdded(&item->hit);
  if (IsActive()) HilightElement(item->hit);
  EndSelection();
  return true;
}

bool rHitInfoSelection::RemoveItem(rHitInfo& hit) {
  const int i = FindItem(hit);
  if (i < 0) return false;
  BeginSelection();
  std::unique_ptr<Item> item = std::move(items_[std::size_t(i)]);
  items_.erase(items_.begin() + i);
  if (IsActive()) {
    UnHilightElement(item->hit);
    // Other items on the same element keep it shown as selected.
    for (auto& other : items_)
      if (other->hit.GetElement() == item->hit.GetElement()) HilightElement(other->hit);
  }
  ItemRemoved(&item->hit);
  EndSelection();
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
  if (!element) return -1;
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->hit.GetElement() == element) return int(i);
  return -1;
}

bool rHitInfoSelection::TestItemAdd(rHitInfo*) { return true; }
void rHitInfoSelection::ItemAdded(rHitInfo*) {}
void rHitInfoSelection::ItemRemoved(rHitInfo*) {}

// The records are counted directly: a derived selection may count its items
// otherwise (a current object without a record).
void rHitInfoSelection::OnElementDead(int index) {
  if (index < 0 || index >= int(items_.size())) return;
  BeginSelection();
  std::unique_ptr<Item> item = std::move(items_[std::size_t(index)]);
  items_.erase(items_.begin() + index);
  item->Scrub();
  // The set may outlive its element: a frame it still shows loses the mark.
  if (item->hit.GetFrame() && IsActive()) UnHilightElement(item->hit);
  ItemRemoved(&item->hit);
  EndSelection();
}

void rHitInfoSelection::OnPrimitiveDead(int index) {
  if (index < 0 || index >= int(items_.size())) return;
  BeginSelection();
  std::unique_ptr<Item> item = std::move(items_[std::size_t(index)]);
  items_.erase(items_.begin() + index);
  item->Scrub();
  // The element may live on: it loses the highlight of this item unless
  // another item on it keeps it selected.
  if (item->hit.GetElement() && IsActive() && FindElement(item->hit.GetElement()) < 0) {
    item->hit.GetElement()->SetSelected(false);
  }
  ItemRemoved(&item->hit);
  EndSelection();
}

rDsgElement* rHitInfoSelection::GetItemElement(int index) const {
  const rHitInfo* h = GetItem(index);
  return h ? h->GetElement() : nullptr;
}

const rHitInfo* rHitInfoSelection::GetItem(int index) const {
  return index >= 0 && index < int(items_.size()) ? &items_[std::size_t(index)]->hit : nullptr;
}

void rHitInfoSelection::ItemDied(Item* item, bool element) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() != item) continue;
    if (element)
      OnElementDead(int(i));
    else
      OnPrimitiveDead(int(i));
    return;
  }
}

// --- rFramePickSelection --------------------------------------------------------

rFramePickSelection::~rFramePickSelection() = default;

void rFramePickSelection::HilightElement(rHitInfo& hit) {
  if (rASSERT(hit.GetFrame())) hit.GetFrame()->SetFlag(rFrame::Highlight);
}

void rFramePickSelection::UnHilightElement(rHitInfo& hit) {
  if (rASSERT(hit.GetFrame())) hit.GetFrame()->UnsetFlag(rFrame::Highlight);
}

void rFramePickSelection::IndicateElement(rHitInfo& hit) {
  if (rASSERT(hit.GetFrame())) hit.GetFrame()->SetFlag(rFrame::Marked);
}

void rFramePickSelection::UnIndicateElement(rHitInfo& hit) {
  if (rASSERT(hit.GetFrame())) hit.GetFrame()->UnsetFlag(rFrame::Marked);
}
