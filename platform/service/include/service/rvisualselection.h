#pragma once
// Selections whose items are things picked in a 3D view.
//
// rVisualSelection: the operations a pick command (rAutoSelectCommand) and
// the drag commands use on a selection of picked things. Every operation
// takes a pick record (rHitInfo: display element, geometry set, primitive,
// frame, point). The base keeps no items: a derived class decides what an
// item is (the component selection keeps its items in the node selection).
// Changes are bracketed (BeginSelection / EndSelection), so one operation
// signals the changing and changed events once.
//
// rHitInfoSelection: a visual selection that keeps its items as copies of
// the pick records. The records are watched: an item whose display element
// or geometry set dies leaves the selection (OnElementDead /
// OnPrimitiveDead, one changed event) without being touched again. While
// the selection is active its items are highlighted (HilightElement), and
// an item that leaves is un-highlighted first (while its element lives).
//
// Both live on the GUI thread.
#include <memory>
#include <vector>

#include "scene/rrayhit.h"
#include "service/rselection.h"

class rDsgElement;
class rGeoSet;

class rVisualSelection : public rSelection {
public:
  explicit rVisualSelection(const char* classId, const char* alias = nullptr);
  ~rVisualSelection() override;

  // --- virtual operations, in slot order (after rSelection's) --------------
  // Adds the picked thing; false when nothing was added (refused, or it is
  // in the selection already).
  virtual bool AddItem(rHitInfo& hit);
  // Removes it; false when it was not selected.
  virtual bool RemoveItem(rHitInfo& hit);
  virtual bool IsItemIncluded(rHitInfo& hit);
  // Its index, -1 when it is not selected.
  virtual int FindItem(rHitInfo& hit);
  // Removes a selected thing, adds another; answers whether it is selected
  // afterwards.
  virtual bool ToggleItem(rHitInfo& hit);
  virtual bool AddClipItem(rHitInfo& hit);
  virtual void DeleteClip(int index);
  // Shows / stops showing one item as selected in the views (default: a
  // frame's flag 2 while the frame is still in the record's set, else the
  // element's selected flag).
  virtual void HilightElement(rHitInfo& hit);
  virtual void UnHilightElement(rHitInfo& hit);
  // Brings the selection's extra drawing (markers, labels) up to date.
  virtual void RefreshSelection();
  // Marks / unmarks the thing under the pointer (default: a frame's flag 4,
  // else the element's highlight box flag 0x400).
  virtual void IndicateElement(rHitInfo& hit);
  virtual void UnIndicateElement(rHitInfo& hit);
  // True when both records stand for the same item.
  virtual bool HitsEqual(const rHitInfo& a, const rHitInfo& b);
  virtual void UpdateProxyVisualization();

  // rSelection: becoming active highlights every item, becoming inactive
  // un-highlights them, so only the current class shows its items.
  void SetActive(bool on) override;

  // Replaces every item by hit (null: only clears), in one change bracket.
  void ClearAndAddItem(rHitInfo* hit);
};

class rHitInfoSelection : public rVisualSelection {
public:
  explicit rHitInfoSelection(const char* classId, const char* alias = nullptr);
  ~rHitInfoSelection() override;

  // rSelection
  int Count() const override;
  // Un-highlights and drops every item; ItemRemoved is called for each.
  void Clear() override;
  // The item's frame name for a frame, else its element name when it has
  // one, else "".
  rString GetItemName(int index) const override;
  void HilightAll() override;
  void UnHilightAll() override;
  // rVisualSelection: AddItem asks TestItemAdd, refuses a thing already
  // selected (HitsEqual), keeps a copy, calls ItemAdded and highlights the
  // item while the selection is active. RemoveItem un-highlights, drops the
  // copy and calls ItemRemoved.
  bool AddItem(rHitInfo& hit) override;
  bool RemoveItem(rHitInfo& hit) override;
  bool IsItemIncluded(rHitInfo& hit) override;
  int FindItem(rHitInfo& hit) override;
  // Same element, same set, same primitive and same frame.
  bool HitsEqual(const rHitInfo& a, const rHitInfo& b) override;

  // --- own virtual operations ----------------------------------------------
  // The index of the first item on element, -1 when none.
  virtual int FindElement(const rDsgElement* element) const;
  // Whether hit may become an item (default true).
  virtual bool TestItemAdd(rHitInfo* hit);
  // After an item was added / before it is dropped (default: nothing).
  virtual void ItemAdded(rHitInfo* hit);
  virtual void ItemRemoved(rHitInfo* hit);
  // The element or set of an item died: the item leaves without being
  // un-highlighted (ItemRemoved is still called, with the dead pointers
  // cleared from the record).
  virtual void OnElementDead(int index);
  virtual void OnPrimitiveDead(int index);

  // The display element of item i (null when it has none or i is out of
  // range); the whole record, or null.
  rDsgElement* GetItemElement(int index) const;
  const rHitInfo* GetItem(int index) const;

private:
  class Item;
  friend class Item;
  void ItemDied(Item* item, bool element);

  std::vector<std::unique_ptr<Item>> items_;
};

// A pick-record selection of scene frames: a picked frame carries the frame
// flag Highlight (2) while the selection is active and Marked (4) while it
// is under the pointer. A record without a frame is an internal fault.
class rFramePickSelection : public rHitInfoSelection {
public:
  using rHitInfoSelection::rHitInfoSelection;
  ~rFramePickSelection() override;

  void HilightElement(rHitInfo& hit) override;
  void UnHilightElement(rHitInfo& hit) override;
  void IndicateElement(rHitInfo& hit) override;
  void UnIndicateElement(rHitInfo& hit) override;
};
