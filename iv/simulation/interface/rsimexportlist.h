#pragma once
// Export lists: the items a behaviour offers across plug-and-play interfaces
// (the joints of a controller, the base and tool frames of a robot), and the
// fields that connect to such a list.
//
// This is the least the controllers need; the interface subsystem builds the
// full sections and fields on it.
//
// An item knows the list that owns it (Resolve/Owner). A list may also hold
// items that another list owns (a joint lent to another controller): only
// owned items are copied with the list and deleted with it.
//
// A list reports additions (ItemAdded) only once it is valid (SetValid):
// items read or built before that are simply appended. Removal is reported
// twice, before the item leaves (ItemRemoved) and after (AfterItemRemoved).
#include <vector>

#include "foundation/rsmarttarget.h"
#include "foundation/rstring.h"

class rSimExportList;

class rSimExportable : public rSmartTarget {
public:
  rSimExportable() = default;
  // A copy belongs to no list until it is resolved into one.
  rSimExportable(const rSimExportable& o) : rSmartTarget(o) {}
  rSimExportable& operator=(const rSimExportable&) = delete;
  ~rSimExportable() override = default;

  virtual rSimExportable* Clone() const = 0;

  // Stores the list that owns the item (null: none).
  void Resolve(rSimExportList* list) { owner_ = list; }
  rSimExportList* Owner() const { return owner_; }

private:
  rSimExportList* owner_ = nullptr;
};

// A field connected to an export list. The list tells it about changed
// items and unconnects it on UnConnectAll (and when the list dies).
class rSimExportField {
public:
  virtual ~rSimExportField() = default;
  // Undoes every connection the field holds; true when there was one.
  virtual bool UnConnectExport() = 0;
  virtual void ExportItemChanged(rSimExportable*) {}
};

class rSimExportList {
public:
  rSimExportList() = default;
  // Clones the items this list owns (in order) and resolves each clone into
  // the new list; borrowed items and connected fields are not copied. The
  // copy is not valid.
  rSimExportList(const rSimExportList& o);
  rSimExportList& operator=(const rSimExportList&) = delete;
  // Deletes the items the list owns. Owners unconnect their fields first
  // (UnConnectAll) while their overrides still run.
  virtual ~rSimExportList();

  int Count() const { return int(items_.size()); }
  // No range check: callers check against Count.
  rSimExportable* GetItem(int i) const { return items_[std::size_t(i)]; }
  // Appends; reported through ItemAdded once the list is valid.
  void AddItem(rSimExportable* item);
  // Takes the item out (ItemRemoved before, AfterItemRemoved after); the
  // caller keeps it. False when it is not in the list.
  bool RemoveItem(rSimExportable* item);
  // Position of the item, -1 when absent.
  int FindItem(const rSimExportable* item) const;
  // Swaps two positions; nothing for a position outside the list.
  void SwapItems(int a, int b);
  void SetValid() { valid_ = true; }
  bool IsValid() const { return valid_; }
  // Tells every connected field, then the list itself.
  void NotifyItemChanged(rSimExportable* item);

  // --- connected fields ---
  void AddField(rSimExportField* field);
  void RemoveField(rSimExportField* field);
  int FieldCount() const { return int(fields_.size()); }
  // Unconnects every field connected to the list.
  void UnConnectAll();

  // --- notifications, in slot order ---
  virtual void ItemAdded(rSimExportable*) {}
  virtual void ItemRemoved(rSimExportable*) {}
  virtual void AfterItemRemoved(rSimExportable*) {}
  virtual void ItemChanged(rSimExportable*) {}
  virtual rString ListName() const { return rString(); }
  virtual rString ItemName() const { return rString(); }

private:
  std::vector<rSimExportable*> items_;
  std::vector<rSimExportField*> fields_;
  bool valid_ = false;
};
