/*
 * Stores entries under text keys, tells listeners about changes, and writes the persisted keys to
 * XML and reads them back. SetEntry calls the key's listeners through DoCallbacks before it
 * replaces the entry, and reading a file ends in SetEntry for each value. Methods call one another
 * while holding mutex_, so it must be recursive. The environment owns its entries but not its
 * listeners; whichever side goes away first breaks the link.
 */
#include "foundation/renvironment.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "foundation/rfilereplace.h"
#include "foundation/rstream.h"

namespace {

// A value whose element no registered type reads: kept as it stands, so that
// writing the environment gives it back unchanged.
class RawXMLEntry : public rBagEntry {
public:
  explicit RawXMLEntry(rXMLTree::Element* element) : rBagEntry(element) {}
  // The entry owns its element, which is why Clone copies the element too; sharing it would delete
  // it twice.
  ~RawXMLEntry() override { delete Element(); }
  rBagEntry* Clone() const override { return new RawXMLEntry(Element() ? Element()->Clone() : nullptr); }
  rStorable* GetStorable() const override { return nullptr; }
  rXMLTree::Element* Element() const { return static_cast<rXMLTree::Element*>(value); }
};

void addNote(rString& notes, const rString& note) {
  if (!notes.IsEmpty()) notes += "\n";
  notes += note;
}

}  // namespace

struct rEnvironment::Impl {
  // std::map leaves its records in place when others are added; GetSlotPtr and GetKeyPtr hand out
  // pointers that depend on this.
  std::map<rString, Key> keys;
  std::vector<std::pair<rString, rEnvListener*>> listeners;
};

// --- listeners ------------------------------------------------------------------

rEnvListener::~rEnvListener() {
  if (env_) env_->RemoveListener(this);
}

void rEnvironment::AddListener(const rString& key, rEnvListener* listener) {
  if (!rASSERT(listener)) return;
  rMutexLock lock(mutex_);
  // A listener has a single back pointer, so it can watch many keys but only one environment.
  if (!rASSERT(listener->env_ == nullptr || listener->env_ == this)) return;
  listener->env_ = this;
  impl_->listeners.emplace_back(key, listener);
}

void rEnvironment::RemoveListener(rEnvListener* listener) {
  if (!listener) return;
  rMutexLock lock(mutex_);
  auto& ls = impl_->listeners;
  for (auto it = ls.begin(); it != ls.end();) {
    if (it->second == listener)
      it = ls.erase(it);
    else
      ++it;
  }
  // Cleared so that the listener's destructor does not reach for this environment again.
  if (listener->env_ == this) listener->env_ = nullptr;
}

void rEnvironment::DoCallbacks(const rString& key, const rBagEntry* oldEntry, const rBagEntry* newEntry) {
  rMutexLock lock(mutex_);
  // A listener may add or remove listeners while it runs: call the ones
  // registered now, skipping any that left in the meantime.
  std::vector<rEnvListener*> due;
  for (const auto& l : impl_->listeners)
    if (l.first == key) due.push_back(l.second);
  for (rEnvListener* l : due) {
    // Compared by address before any call, so a listener destroyed by an earlier one in this round
    // is not touched.
    bool still = false;
    for (const auto& r : impl_->listeners)
      if (r.second == l && r.first == key) still = true;
    if (still) l->OnChange(key.c_str(), oldEntry, newEntry);
  }
}

// --- the store --------------------------------------------------------------------

rEnvironment::rEnvironment() : impl_(std::make_unique<Impl>()) {}

rEnvironment::~rEnvironment() {
  rMutexLock lock(mutex_);
  while (!impl_->listeners.empty()) {
    rEnvListener* l = impl_->listeners.front().second;
    // Removed first, so OnDeath may delete the listener: its destructor then finds no environment
    // to leave. Taking the front each time copes with OnDeath removing others.
    RemoveListener(l);
    l->OnDeath();
  }
  for (auto& k : impl_->keys) delete k.second.entry;
  impl_->keys.clear();
}

rEnvironment* rEnvironment::GetGlobal() {
  // Never destroyed: listeners and modules may still reach it during exit.
  static rEnvironment* global = new rEnvironment;
  return global;
}

bool rEnvironment::IsSet(const rString& key) const {
  rMutexLock lock(mutex_);
  auto it = impl_->keys.find(key);
  return it != impl_->keys.end() && it->second.entry != nullptr;
}

rBagEntry** rEnvironment::GetSlotPtr(const rString& key) {
  rMutexLock lock(mutex_);
  // Creates the record when the key is new; IsSet looks at the entry, so an empty record does not
  // count as set. Storing through the returned pointer calls no listener.
  Key& k = impl_->keys[key];
  k.name = key;
  return &k.entry;
}

rBagEntry* rEnvironment::GetPtr(const rString& key) const {
  rMutexLock lock(mutex_);
  auto it = impl_->keys.find(key);
  return it == impl_->keys.end() ? nullptr : it->second.entry;
}

rEnvironment::Key* rEnvironment::GetKeyPtr(const rString& key) const {
  rMutexLock lock(mutex_);
  auto it = impl_->keys.find(key);
  return it == impl_->keys.end() ? nullptr : &it->second;
}

int rEnvironment::GetKeyFlags(const rString& key) const {
  rMutexLock lock(mutex_);
  const Key* k = GetKeyPtr(key);
  return k ? k->flags : 0;
}

void rEnvironment::SetEntry(const rString& key, rBagEntry* entry, int flag) {
  // Takes over entry at once, so it is freed if a listener throws. It must not be the entry
  // already stored, which is deleted below; null empties the key but keeps its record.
  std::unique_ptr<rBagEntry> fresh(entry);
  rMutexLock lock(mutex_);
  rBagEntry** slot = GetSlotPtr(key);
  rBagEntry* old = *slot;
  // Called before the store: a listener that asks for the key still gets the old entry.
  DoCallbacks(key, old, fresh.get());
  // A listener may have stored into the key meanwhile; the slot pointer
  // stays valid because records are never removed.
  old = *slot;
  *slot = fresh.release();
  delete old;
  GetKeyPtr(key)->flags = flag;
}

// --- the file form -----------------------------------------------------------------

rXMLTree::Element* rEnvironment::Serialize() const {
  auto root = std::make_unique<rXMLTree::Element>("ENVIRONMENT");
  rMutexLock lock(mutex_);
  for (const auto& [name, key] : impl_->keys) {
    // Only the Persisted bit decides whether a key is written, yet FLAG saves the whole value.
    if (!(key.flags & Persisted) || !key.entry) continue;
    std::unique_ptr<rXMLTree::Element> value;
    if (rStorable* s = key.entry->GetStorable())
      value.reset(s->Serialize());
    else if (auto* raw = dynamic_cast<const RawXMLEntry*>(key.entry))
      value.reset(raw->Element() ? raw->Element()->Clone() : nullptr);
    if (!value) continue;  // pointers and values without a form
    root->AppendText("\n");
    auto* k = root->AppendElement("KEY");
    k->SetAttribute("NAME", name);
    k->SetAttribute("FLAG", Format("%d", key.flags));
    k->Append(value.release());
  }
  root->AppendText("\n");
  return root.release();
}

bool rEnvironment::Write(rStream& s, rString* error) const {
  try {
    rXMLTree tree(Serialize());
    s << tree;
    s.Flush();
  } catch (const rException& e) {
    if (error) *error = e.GetError();
    // An error the stream already has is the earlier cause and is kept.
    if (!s.GetError()) s.SetError(rStream::WriteError, e.GetError());
    return false;
  }
  if (s.GetError()) {
    if (error) *error = s.GetErrorText();
    return false;
  }
  return true;
}

bool rEnvironment::Write(const char* path, rString* error) const {
  return rReplaceFile(
      path,
      [this](rStream& s) {
        rString problem;
        // A failure that left no error on the stream is put there, because the stream is all this
        // callback can report through.
        if (!Write(s, &problem) && !s.GetError()) s.SetError(rStream::WriteError, problem);
      },
      error);
}

bool rEnvironment::Apply(const rXMLTree::Element& root, rString* error) {
  if (!root.GetName().Equals("ENVIRONMENT")) {
    if (error) *error = Format("Not an environment file: the document element is \"%s\"", root.GetName().c_str());
    return false;
  }
  struct Value {
    rString name;
    std::unique_ptr<rBagEntry> entry;
    int flag;
  };
  // All values are built before the first is stored, so listeners run only once the whole document
  // has been gone through.
  std::vector<Value> values;
  rString notes;
  for (const rXMLTree::Content* c : root) {
    const rXMLTree::Element* k = c->AsElement();
    if (!k || !k->GetName().Equals("KEY")) continue;
    const char* name = k->GetAttribute("NAME");
    if (!name) {
      addNote(notes, "A KEY without NAME was skipped");
      continue;
    }
    // A key found in the file was persisted: FLAG defaults to 1.
    int flag = Persisted;
    if (const char* f = k->GetAttribute("FLAG")) {
      int v = 0;
      const char* end = f + std::strlen(f);
      auto r = std::from_chars(f, end, v);
      // The whole text must be a number: "3" gives 3, while "3x" stops early and leaves Persisted.
      if (r.ec == std::errc() && r.ptr == end) flag = v;
    }
    const rXMLTree::Element* element = k->FirstSubElement();
    if (!element) {
      addNote(notes, Format("Key \"%s\" holds no value and was skipped", name));
      continue;
    }
    std::unique_ptr<rBagEntry> entry;
    try {
      entry.reset(rCreateStorable(element));
    } catch (const rException& e) {
      addNote(notes, Format("Key \"%s\": %s; the value is kept as it stands", name, e.GetError().c_str()));
      entry = std::make_unique<RawXMLEntry>(element->Clone());
    }
    values.push_back(Value{rString(name), std::move(entry), flag});
  }
  rMutexLock lock(mutex_);
  // A name that occurs twice ends with the later value, and its listeners are called for both.
  for (auto& v : values) SetEntry(v.name, v.entry.release(), v.flag);
  // Notes about skipped or raw values go out through error although the answer is true, so text
  // there does not by itself mean failure.
  if (error) *error = notes;
  return true;
}

bool rEnvironment::Read(rStream& s, rString* error) {
  rXMLTree tree;
  if (!tree.Read(s)) {
    if (error) *error = tree.LastError();
    return false;
  }
  // Keys the file does not mention keep their entries.
  return Apply(*tree.GetRoot(), error);
}

bool rEnvironment::Read(const char* path, rString* error) {
  rFileStream s(path, 0);
  if (s.GetError()) {
    if (error) *error = s.GetErrorText();
    return false;
  }
  return Read(s, error);
}

rStream& operator<<(rStream& s, const rEnvironment& env) {
  env.Write(s);
  return s;
}

rStream& operator>>(rStream& s, rEnvironment& env) {
  rString error;
  // Puts a parse failure on the stream, where a user of >> can see it; notes from a successful
  // read are dropped.
  if (!env.Read(s, &error) && !s.GetError()) s.SetError(rStream::FormatError, error);
  return s;
}
