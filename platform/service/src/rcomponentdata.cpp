#include "service/rcomponentdata.h"

#include <charconv>
#include <map>

#include "foundation/rarchive.h"
#include "foundation/rdllloader.h"
#include "foundation/rmutex.h"
#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "foundation/rxmltree.h"
#include "scene/rmessage.h"

namespace {

// The master records: id -> the record that is its master. The map holds no
// reference; a master takes itself out when it dies or changes its id.
struct MasterRecords {
  rMutex mutex;
  std::map<rString, rComponentData*> masters;
};

MasterRecords& Masters() {
  static MasterRecords* records = new MasterRecords;  // outlives every record
  return *records;
}

bool ParseInt(const char* text, int& out) {
  if (!text) return false;
  std::string_view v(text);
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  auto r = std::from_chars(v.data(), v.data() + v.size(), out);
  return r.ec == std::errc() && r.ptr == v.data() + v.size() && !v.empty();
}

[[noreturn]] void Fail(rStream* s, const rString& detail) {
  rString where = s ? s->GetUriText() : rString();
  rString text = where.IsEmpty() ? rLocalText("Error reading component data")
                                 : rLocalText("Error reading component data") + ": " + where;
  throw rMessage(text, detail, rMessage::Highlight | rMessage::Error);
}

// An item address as stored, resolved against the record's own address. A
// record inside an archive may only name entries of that same archive.
rUri ResolveItemUri(rStream* s, const rUri& base, const char* text) {
  if (!text || !*text) return rUri();
  rUri resolved(base, text);
  if (resolved.GetParseState() == rUri::Invalid) {
    Fail(s, rLocalText("Item address outside the archive") + ": " + text);
  }
  if (base.HasFragment()) {
    bool inside = resolved.HasFragment() && resolved.GetScheme() == base.GetScheme() &&
                  resolved.GetAuthority() == base.GetAuthority() && resolved.GetPath() == base.GetPath();
    // An entry is kept under its normal name ("a///b" is the entry "a/b"),
    // the form the record is written in, so that a record reads back as the
    // same record; a name that climbs out of the archive, is absolute or is
    // the archive's root names no entry of it.
    rString entry;
    if (!inside || !rArchiveEntryName(resolved.GetFragment(), entry) || entry.IsEmpty())
      Fail(s, rLocalText("Item address outside the archive") + ": " + text);
    if (entry != resolved.GetFragment()) resolved.SetFragment(entry.c_str());
  }
  return resolved;
}

// The shortest stored form of uri that reads back as uri against base: the
// relative path when it does (entry names may hold "#" or ":", which a
// relative path cannot carry), else the entry alone ("#name"), else the
// whole address.
rString StoredItemUri(const rUri& uri, const rUri& base) {
  if (uri.GetParseState() == rUri::Empty) return rString();
  if (base.GetParseState() == rUri::Empty) return uri.GetString();
  // The same text can part differently into path and entry ("a#b" read
  // back as the path "a#b"), so the parts are compared too.
  auto readsBack = [&](const rString& stored) {
    rUri back(base, stored.c_str());
    return back == uri && back.HasFragment() == uri.HasFragment() && back.GetPath() == uri.GetPath() &&
           back.GetFragment() == uri.GetFragment();
  };
  rString relative = uri.GetRelPathTo(base);
  if (readsBack(relative)) return relative;
  if (uri.HasFragment() && base.HasFragment()) {
    rString entry = rString("#") + uri.GetFragment();
    if (readsBack(entry)) return entry;
  }
  return uri.GetString();
}

}  // namespace

// ------------------------------------------------------------- rVersionMap

int rVersionMap::GetRevision(const rString& file) const {
  const int* r = Lookup(file);
  return r ? *r : -1;
}

// ---------------------------------------------------------- rComponentData

rComponentData::rComponentData(const rComponentData& o)
    : rReferenceObject(), nwid_(o.nwid_), revision_(o.revision_), items_(o.items_), versions_(o.versions_) {}

rComponentData::~rComponentData() {
  MasterRecords& m = Masters();
  rMutexLock lock(m.mutex);
  auto it = m.masters.find(nwid_);
  if (it != m.masters.end() && it->second == this) m.masters.erase(it);
}

void rComponentData::SetNWID(const rString& nwid) {
  if (nwid == nwid_) return;
  {
    MasterRecords& m = Masters();
    rMutexLock lock(m.mutex);
    auto it = m.masters.find(nwid_);
    if (it != m.masters.end() && it->second == this) m.masters.erase(it);
  }
  nwid_ = nwid;
}

rComponentData::Item& rComponentData::AddItem(const Item& item) {
  items_.Add(item);
  return items_[items_.Count() - 1];
}

rComponentData* rComponentData::GetMaster(rComponentData* data) {
  if (!data || data->nwid_.IsEmpty()) return data;
  rComponentData* master = nullptr;
  {
    MasterRecords& m = Masters();
    rMutexLock lock(m.mutex);
    auto it = m.masters.find(data->nwid_);
    if (it == m.masters.end()) {
      m.masters.emplace(data->nwid_, data);
      return data;
    }
    master = it->second;
  }
  if (master != data && data->GetRefCount() <= 0) delete data;
  return master;
}

rComponentData* rComponentData::FindMaster(const rString& nwid) {
  MasterRecords& m = Masters();
  rMutexLock lock(m.mutex);
  auto it = m.masters.find(nwid);
  return it == m.masters.end() ? nullptr : it->second;
}

bool rComponentData::IsMaster() const { return !nwid_.IsEmpty() && FindMaster(nwid_) == this; }

bool rComponentData::MapUri(rUri& uri) {
  // An archive entry would have to be extracted to be loaded, and any other
  // scheme would fetch code from elsewhere: neither is ever done.
  if (uri.HasFragment()) return false;
  const rString& scheme = uri.GetScheme();
  if (!scheme.IsEmpty() && scheme != "file") return false;
  rString path = uri.GetLocalPath();
  if (path.IsEmpty()) return false;
  return rDllLoader::IsTrusted(path);
}

rUri rComponentData::UnmapUri(const rUri& uri) { return uri; }

rStream* rComponentData::OpenRecord(const rUri& address) { return address.OpenNamed(rUri::Binary, MaxRecordSize); }

bool rComponentData::Read(rStream* s) {
  if (!s) Fail(s, rLocalText("No stream"));
  if (!s->Assert()) Fail(s, s->GetErrorText());
  rXMLTree tree;
  if (!tree.Read(*s)) Fail(s, tree.LastError());
  const rXMLTree::Element* root = tree.GetRoot();
  if (!root || root->GetName() != "COMPONENT_DATA") Fail(s, rLocalText("Not a component data record"));

  rComponentData read;
  if (const char* id = root->GetAttribute("NWID")) read.nwid_ = id;
  if (const char* rev = root->GetAttribute("REVISION")) {
    if (!ParseInt(rev, read.revision_)) Fail(s, rLocalText("Bad revision") + ": " + rev);
  }
  rUri base = s->GetUri();
  // The file list is sorted once after reading: inserting each name into
  // the sorted map as it comes would shift the map once per name.
  rTQTable<rTKeyValue<rString, int>> files;
  for (const rXMLTree::Content* c : *root) {
    const rXMLTree::Element* e = c->AsElement();
    if (!e) continue;
    if (e->GetName() == "ITEM") {
      Item item;
      if (const char* t = e->GetAttribute("NAME")) item.name = t;
      if (const char* t = e->GetAttribute("DESCRIPTION")) item.description = t;
      item.icon = ResolveItemUri(s, base, e->GetAttribute("ICON"));
      item.resource = ResolveItemUri(s, base, e->GetAttribute("RESOURCE"));
      read.items_.Add(item);
    } else if (e->GetName() == "VERSIONS") {
      for (const rXMLTree::Content* fc : *e) {
        const rXMLTree::Element* f = fc->AsElement();
        if (!f || f->GetName() != "FILE") continue;
        const char* name = f->GetAttribute("NAME");
        int rev = 0;
        if (!name || !ParseInt(f->GetAttribute("REVISION"), rev))
          Fail(s, rLocalText("Bad file revision entry"));
        files.Add(rTKeyValue<rString, int>(name, rev));
      }
    }
    // Other elements belong to later forms of the record and are ignored.
  }
  // A name listed twice keeps its last revision, as when set one by one.
  read.versions_.InsertAll(files);

  SetNWID(read.nwid_);
  revision_ = read.revision_;
  items_ = read.items_;
  versions_ = read.versions_;
  return true;
}

bool rComponentData::Write(rStream* s) const {
  if (!s) return false;
  rUri base = s->GetUri();
  auto* root = new rXMLTree::Element("COMPONENT_DATA");
  root->SetAttribute("NWID", nwid_);
  root->SetAttribute("REVISION", Format("%d", revision_));
  root->AppendText("\n");
  for (const Item& item : items_) {
    rXMLTree::Element* e = root->AppendElement("ITEM");
    e->SetAttribute("NAME", item.name);
    e->SetAttribute("DESCRIPTION", item.description);
    e->SetAttribute("ICON", StoredItemUri(item.icon, base));
    e->SetAttribute("RESOURCE", StoredItemUri(item.resource, base));
    root->AppendText("\n");
  }
  rXMLTree::Element* versions = root->AppendElement("VERSIONS");
  for (int i = 0; i < versions_.Count(); ++i) {
    rXMLTree::Element* f = versions->AppendElement("FILE");
    f->SetAttribute("NAME", versions_.At(i).key);
    f->SetAttribute("REVISION", Format("%d", versions_.At(i).value));
  }
  root->AppendText("\n");
  rXMLTree tree(root);
  tree.SetDeclaration(false);
  tree.Write(*s);
  *s << "\n";
  return s->GetError() == rStream::NoError;
}

rStream& operator>>(rStream& s, rComponentData& data) {
  data.Read(&s);
  return s;
}

rStream& operator<<(rStream& s, const rComponentData& data) {
  data.Write(&s);
  return s;
}
