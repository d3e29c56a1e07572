#pragma once
// Selections of scene geometry: whole geometry sets, primitives of sets by
// index (points, edges, polygons, lines) and features. Items are watched:
// an item whose set or feature dies leaves the selection (changed event).
// While highlighted (the default), a selection marks its primitives with
// rPrimSelected and keeps each set's selected-primitive count.
//
// Primitive indices: points index rPolyMesh::GetPoint or rLineSet::GetPoint,
// edges rPolyMesh::Edges(), polygons rPolyMesh::GetPolygon, lines
// rLineSet::GetLine. An index that edits have made stale is kept but marks
// nothing.
#include <memory>
#include <vector>

#include "service/rselection.h"

class rDsgElement;
class rFeatureNode;
class rGeoSet;
class rRootFeature;

// Items (set, index); index -1 stands for the whole set.
class rGeoEditSelection : public rSelection {
public:
  static const char* const ClassID;  // "GeoEditSelection"

  explicit rGeoEditSelection(const char* classId = ClassID, const char* alias = nullptr);
  ~rGeoEditSelection() override;

  int Count() const override { return int(items_.size()); }
  void Clear() override;
  rString GetItemName(int index) const override;
  void HilightAll() override;
  void UnHilightAll() override;
  bool IsHilighted() const { return hilighted_; }

  // False (nothing changes) when the class does not take the item
  // (AcceptItem) or already holds it.
  bool AddItem(rGeoSet* set, int index);
  bool RemoveItem(const rGeoSet* set, int index);
  // Adds the item when absent, removes it when present; false when refused.
  bool ToggleItem(rGeoSet* set, int index);
  // Clear and AddItem as one change.
  bool ClearAndAddItem(rGeoSet* set, int index);
  bool Contains(const rGeoSet* set, int index) const;
  // Removes every item of set; false when it had none.
  bool RemoveSet(const rGeoSet* set);

  rGeoSet* GetItemSet(int i) const;
  // The primitive index of item i (-1 for a whole set or out of range).
  int GetItemIndex(int i) const;

protected:
  // Whether the class takes (set, index); the base takes any set with an
  // index from -1 on.
  virtual bool AcceptItem(const rGeoSet* set, int index) const;
  // Sets or clears the selected mark of the primitive (set, index); the base
  // marks nothing.
  virtual void MarkPrimitive(rGeoSet* set, int index, bool on) const;

private:
  struct Item {
    rGeoSet* set;
    int index;
  };
  class SetWatch;
  friend class SetWatch;

  void Watch(rGeoSet* set);
  void Unwatch(const rGeoSet* set);
  void SetDied(SetWatch* watch);
  void Mark(const Item& item, bool on);
  void Purge();

  std::vector<Item> items_;
  std::vector<std::unique_ptr<SetWatch>> watches_;  // one per set with items
  std::vector<std::unique_ptr<SetWatch>> dead_;     // told, freed later
  bool hilighted_ = true;
};

// Whole geometry sets.
class rGeoSetSelection : public rGeoEditSelection {
public:
  static const char* const ClassID;  // "GeoSetSelection"
  rGeoSetSelection();
  bool AddGeoSet(rGeoSet* set) { return AddItem(set, -1); }
  bool RemoveGeoSet(const rGeoSet* set) { return RemoveItem(set, -1); }
  // The set at i, or null.
  rGeoSet* GetGeoSet(int i) const { return GetItemSet(i); }

protected:
  bool AcceptItem(const rGeoSet* set, int index) const override;
};

// Points of polygon meshes and line sets.
class rPointSelection : public rGeoEditSelection {
public:
  static const char* const ClassID;  // "PointSelection"
  rPointSelection();

protected:
  bool AcceptItem(const rGeoSet* set, int index) const override;
  void MarkPrimitive(rGeoSet* set, int index, bool on) const override;
};

// Edges of polygon meshes.
class rEdgeSelection : public rGeoEditSelection {
public:
  static const char* const ClassID;  // "EdgeSelection"
  rEdgeSelection();

protected:
  bool AcceptItem(const rGeoSet* set, int index) const override;
  void MarkPrimitive(rGeoSet* set, int index, bool on) const override;
};

// Polygons of polygon meshes.
class rPolygonSelection : public rGeoEditSelection {
public:
  static const char* const ClassID;  // "PolygonSelection"
  rPolygonSelection();

protected:
  bool AcceptItem(const rGeoSet* set, int index) const override;
  void MarkPrimitive(rGeoSet* set, int index, bool on) const override;
};

// Lines of line sets.
class rLineSelection : public rGeoEditSelection {
public:
  static const char* const ClassID;  // "LineSelection"
  rLineSelection();

protected:
  bool AcceptItem(const rGeoSet* set, int index) const override;
  void MarkPrimitive(rGeoSet* set, int index, bool on) const override;
};

// Features of a feature tree, each with the display element it was picked
// in. The node and root members say whose feature tree the selection works
// on: the display node that shows it and its root feature.
class rFeatureSelection : public rSelection {
public:
  static const char* const ClassID;  // "FeatureSelection"
  rFeatureSelection();
  ~rFeatureSelection() override;

  int Count() const override { return int(items_.size()); }
  void Clear() override;
  rString GetItemName(int index) const override;

  // False (nothing changes) for null or a feature already held.
  bool AddFeature(rFeatureNode* feature, rDsgElement* element = nullptr);
  bool RemoveFeature(const rFeatureNode* feature);
  // Clear and AddFeature as one change; null only clears.
  bool ClearAndAddFeature(rFeatureNode* feature, rDsgElement* element = nullptr);
  bool Contains(const rFeatureNode* feature) const;
  // The feature at i, or null.
  rFeatureNode* GetFeature(int i) const;
  // The element item i was picked in; null when none was given or it died.
  rDsgElement* GetItemElement(int i) const;

  // The display node and root feature of the tree being worked on; both are
  // watched and read null once they die. Not owned.
  void SetNode(rDsgElement* node);
  rDsgElement* GetNode() const;
  void SetRoot(rRootFeature* root);
  rRootFeature* GetRoot() const;

private:
  class Item;
  friend class Item;
  void ItemDied(Item* item);
  void Purge();

  std::vector<std::unique_ptr<Item>> items_;
  std::vector<std::unique_ptr<Item>> dead_;
  struct Members;
  std::unique_ptr<Members> members_;
};
