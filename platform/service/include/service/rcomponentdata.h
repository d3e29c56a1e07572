#pragma once
// The identity record of a component or layout: its catalogue id (nwid), a
// revision, the items (name, description, icon and resource address) and the
// revisions of the files stored with it. It is kept as "component.dat" beside
// the component's text or inside its zip container:
//
//   <COMPONENT_DATA NWID="id" REVISION="3">
//   <ITEM NAME="Conveyor" DESCRIPTION="..." ICON="icon.png" RESOURCE="layout.rsc"/>
//   <VERSIONS><FILE NAME="layout.rsc" REVISION="2"/></VERSIONS>
//   </COMPONENT_DATA>
//
// Item addresses are written relative to the record and resolved against the
// stream's address on reading, so packages stay relocatable. A record read
// from inside an archive may only name entries of that archive.
#include <cstdint>

#include "foundation/rsmarttarget.h"
#include "foundation/rstring.h"
#include "foundation/ruri.h"
#include "rt/rtqtable.h"
#include "rt/rtsorted.h"

class rStream;

// File name -> revision of the files stored with a component.
class rVersionMap : public rTMap<int, rString> {
public:
  // The revision of file, or -1 when it is not listed.
  int GetRevision(const rString& file) const;
  void SetRevision(const rString& file, int revision) { Insert(file, revision); }
};

class rComponentData : public rReferenceObject {
public:
  struct Item {
    rString name;
    rString description;
    rUri icon;
    rUri resource;
  };

  rComponentData() = default;
  explicit rComponentData(const rString& nwid) : nwid_(nwid) {}
  // A copy has the same content, a count of 0 and is no master.
  rComponentData(const rComponentData& o);
  rComponentData& operator=(const rComponentData&) = delete;
  // A master leaves the master records when it dies.
  ~rComponentData() override;

  // --- identity ---
  // Changing the id of a master takes it out of the master records.
  void SetNWID(const rString& nwid);
  const rString& GetId() const { return nwid_; }
  int GetRevision() const { return revision_; }
  void SetRevision(int revision) { revision_ = revision; }

  // --- content ---
  rTQTable<Item>& GetItems() { return items_; }
  const rTQTable<Item>& GetItems() const { return items_; }
  int GetItemCount() const { return items_.Count(); }
  // The item at i; null outside 0..GetItemCount()-1.
  Item* GetItem(int i) { return i >= 0 && i < items_.Count() ? &items_[i] : nullptr; }
  Item& AddItem(const Item& item = Item());
  rVersionMap& GetVersionMap() { return versions_; }
  const rVersionMap& GetVersionMap() const { return versions_; }

  // --- master records: one shared record per id ---
  // The master record of data's id. When there is none yet, data becomes
  // the master. When another record already is the master, that one is
  // answered, and data is deleted when nobody holds a reference to it (so
  // "GetMaster(new rComponentData(id))" leaks nothing). A record with an
  // empty id is no master and is answered itself. The records hold their
  // masters weakly: a master dies with its last reference. Thread-safe.
  static rComponentData* GetMaster(rComponentData* data);
  // The living master of id, or null.
  static rComponentData* FindMaster(const rString& nwid);
  bool IsMaster() const;

  // --- logic-library locations named by a component ---
  // A location is used as it stands when it names a library inside a
  // trusted plug-in folder; anything else (another folder, an archive entry,
  // another scheme) is refused with false and is never extracted or opened.
  static bool MapUri(rUri& uri);
  // The location to store for a mapped one: the location as it was named.
  static rUri UnmapUri(const rUri& uri);

  // --- the XML form ---
  // Reads the record from the rest of the stream, replacing the content.
  // Throws rMessage on a malformed record or an item that points outside
  // the archive the record lies in; the record is then left unchanged.
  bool Read(rStream* s);
  // The most bytes a record read from a file or archive entry may hold.
  // The writer writes a few hundred bytes for the items and one line of
  // some 40 bytes plus the name for each file stored with the component: a
  // record of this size lists some two hundred thousand files, far past
  // any component's, while its parse (several times the text in memory)
  // stays a fraction of a second.
  static constexpr std::int64_t MaxRecordSize = std::int64_t(16) << 20;
  // Opens the record at address for Read, refusing (a failed stream that
  // says why) a file or entry beyond MaxRecordSize before it is read or
  // inflated, and anything but a regular file (rUri::OpenNamed).
  static rStream* OpenRecord(const rUri& address);
  // Writes the record (no XML declaration) with item addresses relative to
  // the stream's address; answers whether the stream has no error.
  bool Write(rStream* s) const;

private:
  rString nwid_;
  int revision_ = 0;
  rTQTable<Item> items_;
  rVersionMap versions_;
};

// Read throws rMessage as above; Write shows failures in the stream's state.
rStream& operator>>(rStream& s, rComponentData& data);
rStream& operator<<(rStream& s, const rComponentData& data);
