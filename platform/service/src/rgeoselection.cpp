/*
 * Keeps lists of selected items, either a geometry set with a primitive index or a feature, and
 * mirrors them as selected marks on the objects themselves. rGeoEditSelection does the list work,
 * while its subclasses decide which indices AcceptItem lets in and which flag byte MarkPrimitive
 * changes. Geometry marks are written only while hilighted_ is on, whereas rFeatureSelection marks
 * a feature as soon as it is added. Items hold raw pointers, so a listener per set or per feature
 * drops them when the target dies. Changes to the item lists run between BeginSelection and
 * EndSelection.
 */
#include "service/rgeoselection.h"

#include <algorithm>

#include "rt/rtsmartptr.h"
#include "scene/rdsgnode.h"
#include "scene/rgeoset.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "service/rfeature.h"

// The constructors below pass these to the base class. They are initialised from literals, so they
// are set before any dynamic initialiser runs.
const char* const rGeoEditSelection::ClassID = "GeoEditSelection";
const char* const rGeoSetSelection::ClassID = "GeoSetSelection";
const char* const rPointSelection::ClassID = "PointSelection";
const char* const rEdgeSelection::ClassID = "EdgeSelection";
const char* const rPolygonSelection::ClassID = "PolygonSelection";
const char* const rLineSelection::ClassID = "LineSelection";
const char* const rFeatureSelection::ClassID = "FeatureSelection";

namespace {

// Sets the selected mark of one primitive flag byte.
template <class P>
void MarkFlags(P* p, bool on) {
  // Null is accepted because callers pass lookup results straight in, and an index that was valid
  // when selected may no longer find a primitive.
  if (!p) return;
  // Only the rPrimSelected bits change and the other flags stay. The cast is needed because the
  // bit operators promote the byte to int.
  if (on)
    p->flags = static_cast<unsigned char>(p->flags | rPrimSelected);
  else
    p->flags = static_cast<unsigned char>(p->flags & ~rPrimSelected);
}

// Gives null for a null set or one of another kind, so callers can test the result alone.
const rPolyMesh* AsMesh(const rGeoSet* set) { return set && set->GetKind() == rGeoSet::MeshSet ? dynamic_cast<const rPolyMesh*>(set) : nullptr; }
const rLineSet* AsLines(const rGeoSet* set) { return set && set->GetKind() == rGeoSet::LineSet ? dynamic_cast<const rLineSet*>(set) : nullptr; }

}  // namespace

// Watches one set for the selection; told once when the set dies.
class rGeoEditSelection::SetWatch : public rSmartListener {
public:
  // Registers its own address with the set, which is why copying is deleted below.
  SetWatch(rGeoEditSelection* owner, rGeoSet* set) : owner_(owner), set_(set) { set_->AddListener(this); }
  ~SetWatch() override {
    if (!dead_) set_->RemoveListener(this);
  }
  SetWatch(const SetWatch&) = delete;
  SetWatch& operator=(const SetWatch&) = delete;
  int TargetDied(rSmartPtrTarget*) override {
    // Keeps the destructor from calling RemoveListener on a set that is gone. set_ keeps its
    // value, because SetDied still needs the address to find the items.
    dead_ = true;
    owner_->SetDied(this);
    return 0;
  }
  rSmartPtrTarget* Target() const override { return dead_ ? nullptr : set_; }
  const rGeoSet* GetSet() const { return set_; }

private:
  rGeoEditSelection* owner_;
  rGeoSet* set_;
  bool dead_ = false;
};

// --- rGeoEditSelection --------------------------------------------------------------

rGeoEditSelection::rGeoEditSelection(const char* classId, const char* alias) : rSelection(classId, alias) {}

rGeoEditSelection::~rGeoEditSelection() {
  if (hilighted_)
    for (const Item& it : items_) Mark(it, false);
}

bool rGeoEditSelection::AcceptItem(const rGeoSet* set, int index) const { return set && index >= -1; }

// The base marks nothing, so a selection of whole sets changes only the count on the set.
void rGeoEditSelection::MarkPrimitive(rGeoSet*, int, bool) const {}

// Updates the primitive's flag, then recounts the set's items from the list. With three items of
// one set, removing one counts 3 and stores 2, as the item is still listed; adding a third counts
// 3 and stores 3. Calling it on the wrong side of the list change leaves the count off by one.
void rGeoEditSelection::Mark(const Item& item, bool on) {
  MarkPrimitive(item.set, item.index, on);
  int n = 0;
  for (const Item& it : items_)
    if (it.set == item.set) ++n;
  // Called before an item goes (off) or after it came (on): count what stays.
  if (!on) --n;
  item.set->SetSelectedPrimitives(n);
}

// One watch serves all items of a set, so a second item of the same set adds no listener.
void rGeoEditSelection::Watch(rGeoSet* set) {
  for (const auto& w : watches_)
    if (w->GetSet() == set) return;
  watches_.push_back(std::make_unique<SetWatch>(this, set));
}

// Call this after the items are erased: while any item of the set is still listed, the watch
// stays. Destroying the watch unregisters it from the set.
void rGeoEditSelection::Unwatch(const rGeoSet* set) {
  for (const Item& it : items_)
    if (it.set == set) return;  // still has items
  watches_.erase(std::remove_if(watches_.begin(), watches_.end(), [set](const auto& w) { return w->GetSet() == set; }),
                 watches_.end());
}

// Frees the watches that SetDied parked. The methods that change the list call it first.
void rGeoEditSelection::Purge() { dead_.clear(); }

void rGeoEditSelection::SetDied(SetWatch* watch) {
  // The watch is on the call stack: keep it until the next change.
  auto it = std::find_if(watches_.begin(), watches_.end(), [watch](const auto& w) { return w.get() == watch; });
  if (it == watches_.end()) return;
  // Moving the pointer leaves the watch object where it is, so the raw pointer stays usable below.
  dead_.push_back(std::move(*it));
  watches_.erase(it);
  // The address is only compared, never followed, and neither marks nor counts are written, since
  // the set is dying.
  const rGeoSet* set = watch->GetSet();
  BeginSelection();
  items_.erase(std::remove_if(items_.begin(), items_.end(), [set](const Item& i) { return i.set == set; }), items_.end());
  EndSelection();
}

void rGeoEditSelection::Clear() {
  // Comes before the empty check, so parked watches are freed even when a set's death has already
  // emptied the list.
  Purge();
  if (items_.empty()) return;
  BeginSelection();
  // Every item goes, so each set's count is written as 0 directly instead of being recounted
  // through Mark. hilighted_ stays as it is, and items added later are marked again.
  if (hilighted_)
    for (const Item& it : items_) {
      MarkPrimitive(it.set, it.index, false);
      it.set->SetSelectedPrimitives(0);
    }
  items_.clear();
  watches_.clear();
  EndSelection();
}

bool rGeoEditSelection::Contains(const rGeoSet* set, int index) const {
  return std::any_of(items_.begin(), items_.end(), [&](const Item& i) { return i.set == set && i.index == index; });
}

bool rGeoEditSelection::AddItem(rGeoSet* set, int index) {
  Purge();
  // Null sets, indices the subclass refuses and duplicates return false before any change is
  // announced.
  if (!set || !AcceptItem(set, index) || Contains(set, index)) return false;
  BeginSelection();
  Watch(set);
  // The item must be in the list before Mark runs, because Mark counts it there.
  items_.push_back(Item{set, index});
  if (hilighted_) Mark(items_.back(), true);
  EndSelection();
  return true;
}

bool rGeoEditSelection::RemoveItem(const rGeoSet* set, int index) {
  Purge();
  auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.set == set && i.index == index; });
  if (it == items_.end()) return false;
  BeginSelection();
  // Must precede the erase: Mark subtracts the item it expects to find in the list, and the
  // iterator is invalid afterwards.
  if (hilighted_) Mark(*it, false);
  items_.erase(it);
  Unwatch(set);
  EndSelection();
  return true;
}

// True means the list changed in either direction; false means the item was absent and AddItem
// refused it.
bool rGeoEditSelection::ToggleItem(rGeoSet* set, int index) {
  return Contains(set, index) ? RemoveItem(set, index) : AddItem(set, index);
}

bool rGeoEditSelection::ClearAndAddItem(rGeoSet* set, int index) {
  // Checked before Clear, so a refused item leaves the current selection untouched.
  if (!set || !AcceptItem(set, index)) return false;
  BeginSelection();
  Clear();
  bool added = AddItem(set, index);
  EndSelection();
  return added;
}

bool rGeoEditSelection::RemoveSet(const rGeoSet* set) {
  Purge();
  if (std::none_of(items_.begin(), items_.end(), [set](const Item& i) { return i.set == set; })) return false;
  BeginSelection();
  // Runs backwards so that an erase shifts only entries already visited. With three items of the
  // set, the stored count goes 2, 1, 0.
  for (std::size_t i = items_.size(); i-- > 0;) {
    if (items_[i].set != set) continue;
    if (hilighted_) Mark(items_[i], false);
    items_.erase(items_.begin() + std::ptrdiff_t(i));
  }
  Unwatch(set);
  EndSelection();
  return true;
}

rGeoSet* rGeoEditSelection::GetItemSet(int i) const {
  return i >= 0 && i < int(items_.size()) ? items_[std::size_t(i)].set : nullptr;
}

// -1 is returned both for a position out of range and for an item that stands for a whole set;
// GetItemSet tells them apart, being null only for the first.
int rGeoEditSelection::GetItemIndex(int i) const {
  return i >= 0 && i < int(items_.size()) ? items_[std::size_t(i)].index : -1;
}

rString rGeoEditSelection::GetItemName(int index) const {
  const rGeoSet* set = GetItemSet(index);
  if (!set) return rString();
  int prim = GetItemIndex(index);
  // An item for the whole set shows the plain set name; primitive 4 of a set named Box shows as
  // "Box #4".
  if (prim < 0) return set->GetName();
  return rString((std::string(set->GetName().c_str()) + " #" + std::to_string(prim)).c_str());
}

void rGeoEditSelection::HilightAll() {
  if (hilighted_) return;
  hilighted_ = true;
  for (const Item& it : items_) {
    MarkPrimitive(it.set, it.index, true);
    // Adds one per item, so a set with three items goes from 0 to 3.
    it.set->SetSelectedPrimitives(it.set->GetSelectedPrimitives() + 1);
  }
}

void rGeoEditSelection::UnHilightAll() {
  if (!hilighted_) return;
  hilighted_ = false;
  for (const Item& it : items_) {
    MarkPrimitive(it.set, it.index, false);
    it.set->SetSelectedPrimitives(0);
  }
}

// --- classes of geometry -------------------------------------------------------------

rGeoSetSelection::rGeoSetSelection() : rGeoEditSelection(ClassID) {}

// Only the whole set can be picked here, which is index -1.
bool rGeoSetSelection::AcceptItem(const rGeoSet* set, int index) const { return set && index == -1; }

rPointSelection::rPointSelection() : rGeoEditSelection(ClassID) {}

// The range check is left to GetPoint, where a null result means there is no such point.
bool rPointSelection::AcceptItem(const rGeoSet* set, int index) const {
  if (const rPolyMesh* m = AsMesh(set)) return m->GetPoint(index) != nullptr;
  if (const rLineSet* l = AsLines(set)) return l->GetPoint(index) != nullptr;
  return false;
}

// A set has one kind, so at most one of the two branches acts. The set is const in both casts, yet
// the points it hands out can be written.
void rPointSelection::MarkPrimitive(rGeoSet* set, int index, bool on) const {
  if (const rPolyMesh* m = AsMesh(set)) MarkFlags(m->GetPoint(index), on);
  if (const rLineSet* l = AsLines(set)) MarkFlags(l->GetPoint(index), on);
}

rEdgeSelection::rEdgeSelection() : rGeoEditSelection(ClassID) {}

bool rEdgeSelection::AcceptItem(const rGeoSet* set, int index) const {
  const rPolyMesh* m = AsMesh(set);
  return m && index >= 0 && index < int(m->Edges().size());
}

void rEdgeSelection::MarkPrimitive(rGeoSet* set, int index, bool on) const {
  const rPolyMesh* m = AsMesh(set);
  // The range is tested again because the mesh may have fewer edges now than when the item was
  // accepted, and the vector access itself checks nothing.
  if (m && index >= 0 && index < int(m->Edges().size())) MarkFlags(m->Edges()[std::size_t(index)], on);
}

rPolygonSelection::rPolygonSelection() : rGeoEditSelection(ClassID) {}

bool rPolygonSelection::AcceptItem(const rGeoSet* set, int index) const {
  const rPolyMesh* m = AsMesh(set);
  return m && m->GetPolygon(index) != nullptr;
}

void rPolygonSelection::MarkPrimitive(rGeoSet* set, int index, bool on) const {
  if (const rPolyMesh* m = AsMesh(set)) MarkFlags(m->GetPolygon(index), on);
}

rLineSelection::rLineSelection() : rGeoEditSelection(ClassID) {}

bool rLineSelection::AcceptItem(const rGeoSet* set, int index) const {
  const rLineSet* l = AsLines(set);
  return l && l->GetLine(index) != nullptr;
}

void rLineSelection::MarkPrimitive(rGeoSet* set, int index, bool on) const {
  if (const rLineSet* l = AsLines(set)) MarkFlags(l->GetLine(index), on);
}

// --- rFeatureSelection ---------------------------------------------------------------------

// One selected feature; told once when the feature dies.
class rFeatureSelection::Item : public rSmartListener {
public:
  Item(rFeatureSelection* owner, rFeatureNode* feature, rDsgElement* element)
      : owner_(owner), feature_(feature), element_(element) {
    feature_->AddListener(this);
  }
  ~Item() override {
    // feature_ is null once the feature has died, so the destructor then has nothing to unregister
    // from.
    if (feature_) feature_->RemoveListener(this);
  }
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;
  int TargetDied(rSmartPtrTarget*) override {
    // Cleared before the owner is told, so nothing can reach the dying feature through this item.
    feature_ = nullptr;
    owner_->ItemDied(this);
    return 0;
  }
  rSmartPtrTarget* Target() const override { return feature_; }
  rFeatureNode* GetFeature() const { return feature_; }
  rDsgElement* GetElement() const { return element_.Get(); }

private:
  rFeatureSelection* owner_;
  rFeatureNode* feature_;
  rTSmartPtr<rDsgElement> element_;
};

// Held by unique_ptr, which needs the complete type to delete it, so the destructor of
// rFeatureSelection has to be defined after this point.
struct rFeatureSelection::Members {
  rTSmartPtr<rDsgElement> node;
  rTSmartPtr<rRootFeature> root;
};

rFeatureSelection::rFeatureSelection() : rSelection(ClassID), members_(std::make_unique<Members>()) {}

rFeatureSelection::~rFeatureSelection() {
  for (const auto& item : items_)
    if (item->GetFeature()) item->GetFeature()->SetNodeSelected(false);
}

void rFeatureSelection::Purge() { dead_.clear(); }

void rFeatureSelection::ItemDied(Item* item) {
  auto it = std::find_if(items_.begin(), items_.end(), [item](const auto& i) { return i.get() == item; });
  if (it == items_.end()) return;
  // The selected mark is not reset here, as the feature is already dying.
  BeginSelection();
  dead_.push_back(std::move(*it));  // on the call stack: freed at the next change
  items_.erase(it);
  EndSelection();
}

void rFeatureSelection::Clear() {
  Purge();
  if (items_.empty()) return;
  BeginSelection();
  // No null test is needed, since ItemDied takes items with dead features out of the list.
  for (const auto& item : items_) item->GetFeature()->SetNodeSelected(false);
  items_.clear();
  EndSelection();
}

bool rFeatureSelection::Contains(const rFeatureNode* feature) const {
  return feature && std::any_of(items_.begin(), items_.end(), [feature](const auto& i) { return i->GetFeature() == feature; });
}

bool rFeatureSelection::AddFeature(rFeatureNode* feature, rDsgElement* element) {
  Purge();
  // Duplicates are judged by feature alone: adding a listed feature with another element returns
  // false and keeps the first element.
  if (!feature || Contains(feature)) return false;
  BeginSelection();
  items_.push_back(std::make_unique<Item>(this, feature, element));
  feature->SetNodeSelected(true);
  EndSelection();
  return true;
}

bool rFeatureSelection::RemoveFeature(const rFeatureNode* feature) {
  Purge();
  auto it = std::find_if(items_.begin(), items_.end(), [feature](const auto& i) { return i->GetFeature() == feature; });
  // A null argument is refused even if the search matched an item whose feature pointer is null.
  if (!feature || it == items_.end()) return false;
  BeginSelection();
  (*it)->GetFeature()->SetNodeSelected(false);
  items_.erase(it);
  EndSelection();
  return true;
}

// Unlike ClearAndAddItem, this clears first: a null feature empties the selection and returns
// false.
bool rFeatureSelection::ClearAndAddFeature(rFeatureNode* feature, rDsgElement* element) {
  BeginSelection();
  Clear();
  bool added = feature && AddFeature(feature, element);
  EndSelection();
  return added;
}

rFeatureNode* rFeatureSelection::GetFeature(int i) const {
  return i >= 0 && i < int(items_.size()) ? items_[std::size_t(i)]->GetFeature() : nullptr;
}

rDsgElement* rFeatureSelection::GetItemElement(int i) const {
  return i >= 0 && i < int(items_.size()) ? items_[std::size_t(i)]->GetElement() : nullptr;
}

rString rFeatureSelection::GetItemName(int index) const {
  const rFeatureNode* f = GetFeature(index);
  return f ? f->GetName() : rString();
}

// The node and root are kept apart from the items: Clear leaves them alone, and setting them does
// not go through BeginSelection and EndSelection.
void rFeatureSelection::SetNode(rDsgElement* node) { members_->node = node; }
rDsgElement* rFeatureSelection::GetNode() const { return members_->node.Get(); }
void rFeatureSelection::SetRoot(rRootFeature* root) { members_->root = root; }
rRootFeature* rFeatureSelection::GetRoot() const { return members_->root.Get(); }
