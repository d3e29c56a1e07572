#pragma once
// Export lists: the items a behaviour can lend across a connected interface
// (the joints of a controller, the base and tool frames of a robot). The
// behaviour derives from rSimExportList; an export field of a connected
// section (rsimexportfield.h) joins two lists, and the items the lending list
// owns then also stand in the importing list.
//
// An item is owned by the list named in its owner; only that list copies,
// writes and destroys it. Every list holds its items and its attached export
// fields through weak references: an entry leaves by itself when its object
// dies, without notifications.
//
// A list sends no notifications until SetValid. Adding appends first and
// then tells ItemAdded; removing tells ItemRemoved while the entry is still
// there, removes it and then tells AfterItemRemoved.
#include "foundation/rsmarttarget.h"
#include "rt/rtsmartlist.h"

class rSimExportList;
class rSimExportField;

class rSimExportable : public rSmartTarget {
public:
  rSimExportable() = default;
  // A copy belongs to no list until it is resolved into one.
  rSimExportable(const rSimExportable& o) : rSmartTarget(o) {}
  rSimExportable& operator=(const rSimExportable&) = delete;
  ~rSimExportable() override = default;

  virtual rSimExportable* Clone() const = 0;

  // Makes list the owner (null: none).
  void Resolve(rSimExportList* list) { owner_ = list; }
  rSimExportList* Owner() const { return owner_; }

private:
  rSimExportList* owner_ = nullptr;
};

class rSimExportList {
public:
  rSimExportList() = default;
  // Clones the items source owns (in order), owned by the new list; imported
  // items and attached fields are not copied. Not valid; nothing is told.
  rSimExportList(const rSimExportList& source);
  rSimExportList& operator=(const rSimExportList&) = delete;
  // Unconnects every attached field (importing lists drop the items), then
  // destroys the items this list owns.
  virtual ~rSimExportList();

  void SetValid() { valid_ = true; }
  bool IsValid() const { return valid_; }

  int Count() const { return items_.Count(); }
  // No range check: callers keep i within Count.
  rSimExportable* GetItem(int i) const { return items_[i].Get(); }
  // Appends (no duplicate test, the owner is not changed).
  void AddItem(rSimExportable* item);
  // Told even when the item is not in the list.
  void RemoveItem(rSimExportable* item);
  void RemoveItem(int i);
  // The first entry of the item, -1 when none.
  int FindItem(const rSimExportable* item) const;
  // Exchanges two entries, without notification; nothing for a position
  // outside the list.
  void SwapItems(int a, int b);
  // Tells the list's ItemChanged.
  void NotifyItemChanged(rSimExportable* item);

  // --- attached export fields ---
  void AddExporter(rSimExportField* field);
  void RemoveExporter(rSimExportField* field);
  int ExporterCount() const { return exporters_.Count(); }
  bool IsConnected() const { return exporters_.Count() > 0; }
  // Unconnects the last attached field from its peer until none is left.
  void UnConnectAll();

  // --- notifications, in slot order ---
  virtual void ItemAdded(rSimExportable*) {}
  virtual void ItemRemoved(rSimExportable*) {}
  virtual void AfterItemRemoved(rSimExportable*) {}
  virtual void ItemChanged(rSimExportable*) {}
  virtual const char* ListName() const { return "ExportList"; }
  virtual const char* ItemName() const { return "Exportable"; }

private:
  rTSmartList<rSimExportable> items_;
  rTSmartList<rSimExportField> exporters_;
  bool valid_ = false;
};
