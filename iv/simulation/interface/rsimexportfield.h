#pragma once
// rSimExportField: the interface field that joins two export lists while
// its section is connected. The field whose Connect runs decides the
// direction by its own "Export" flag: on, its list lends the items it owns
// to the other list; off, it imports the other list's own items. Unconnecting
// takes exactly those items out of the importing list again. Nothing is
// copied or moved: the lending list keeps owning its items.
//
// The field names its list by the list's behaviour (its Id between reading
// and resolving). When that behaviour dies the list first unconnects every
// attached field, and the field forgets the list.
//
// Block: "Export 1|0", "Container <Id>" (the joint field writes
// "Controller" in place of "Container").
#include "rt/rtsmartptr.h"
#include "simulation/interface/rsiminterfacefield.h"

class rSimExportList;

class rSimExportField : public rSimInterfaceField, public rSmartTarget {
public:
  rSimExportField();
  // Export copied; the list as its behaviour's Id; no peer.
  rSimExportField(rSimExportField& source);
  // A connected field unconnects first.
  ~rSimExportField() override;

  // The hierarchy kind on purpose: items are lent along a mount (a tool on a robot); there is no export kind.
  int GetType() const override { return HierarchyKind; }
  void Resolve() override;
  bool Connect(rSimInterfaceField* other) override;
  using rSimInterfaceField::UnConnect;
  bool UnConnect(rSimInterfaceField* other) override;
  bool WriteContent(rStream* s) override;
  bool ReadToken(rStream* s, rString& key) override;

  // Unconnects from the peer through the kind's own UnConnect.
  void Unconnect();
  void SetList(rSimExportList* list);
  rSimExportList* GetList() const;
  rSimExportField* GetPeer() const { return peer_; }
  bool GetExport() const { return export_; }
  void SetExport(bool on) { export_ = on; }

  // Adds the items from owns to to.
  static bool AddItems(rSimExportList* from, rSimExportList* to);
  // Removes from from every item that owner owns.
  static bool RemoveItems(rSimExportList* from, rSimExportList* owner);
  static bool MoveItems(rSimExportList* from, rSimExportList* to);

protected:
  // The Id of the list's behaviour while it is not resolved; 0 otherwise.
  std::uintptr_t StoredList() const { return storedList_; }
  int OnGuardDead(rSmartPtrTarget*, rTSmartCallback<rFunctionality, rSimExportField>*);

private:
  bool export_ = true;
  rSimExportList* list_ = nullptr;
  std::uintptr_t storedList_ = 0;
  rSimExportField* peer_ = nullptr;
  rTSmartCallback<rFunctionality, rSimExportField> guard_;
};

// Lends tool frames (rSimToolList) between connected components; two tool
// fields match when both have a list and at least one exports.
class rSimToolExportField : public rSimExportField {
public:
  rSimToolExportField() = default;
  rSimToolExportField(rSimToolExportField& source) : rSimExportField(source) {}
  ~rSimToolExportField() override = default;
  void Resolve() override;
  bool Match(rSimInterfaceField* other) override;
  rSimInterfaceField* Clone() override { return new rSimToolExportField(*this); }
  rSimInterfaceField* ReferenceClone() override;
};

// Lends base frames (rSimBaseList), as the tool field does tool frames.
class rSimBaseExportField : public rSimExportField {
public:
  rSimBaseExportField() = default;
  rSimBaseExportField(rSimBaseExportField& source) : rSimExportField(source) {}
  ~rSimBaseExportField() override = default;
  void Resolve() override;
  bool Match(rSimInterfaceField* other) override;
  rSimInterfaceField* Clone() override { return new rSimBaseExportField(*this); }
  rSimInterfaceField* ReferenceClone() override;
};
