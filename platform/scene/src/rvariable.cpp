/*
 * Implements what variables have in common: name, flags and group, the link to the spaces they are
 * in, the stored form, and a registry that makes a variable from its type name. Variable and space
 * point at each other, so a rename, a change or the destruction of a variable is passed on to the
 * spaces it lists. To load one, Create makes the object and ReadToken then takes its content key
 * by key, answering false for a key it does not know.
 */
#include "scene/rvariable.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "foundation/rstream.h"
#include "rvariablerenames.h"
#include "scene/rmemovariable.h"
#include "scene/rtrackvariable.h"
#include "scene/rvariablespace.h"

namespace {

// Registrations happen while modules load, possibly on a loader thread.
struct TypeRegistry {
  std::mutex lock;
  std::map<std::string, rVariable::Creator> creators;
};

rVariable* CreateMemo() { return new rMemoVariable(); }
rVariable* CreateTrack() { return new rTrackVariable(); }

TypeRegistry& Registry() {
  // Never destroyed: modules unregister while the process shuts down. The
  // scene library's own types are in it from the start, so no static object of
  // another unit has to run (or be linked) to enter it.
  static TypeRegistry* registry = [] {
    auto* r = new TypeRegistry;
    r->creators.emplace("rMemoVariable", &CreateMemo);
    r->creators.emplace("rTrackVariable", &CreateTrack);
    return r;
  }();
  return *registry;
}

// Tells whether the variable died while a handler ran.
class DeathGuard : public rSmartListener {
public:
  explicit DeathGuard(rVariable* v) : target_(v) { v->AddListener(this); }
  ~DeathGuard() override {
    // After TargetDied the pointer is null, and there is no variable left to unregister from.
    if (target_) target_->RemoveListener(this);
  }
  DeathGuard(const DeathGuard&) = delete;
  DeathGuard& operator=(const DeathGuard&) = delete;
  int TargetDied(rSmartPtrTarget*) override {
    target_ = nullptr;
    return 0;
  }
  rSmartPtrTarget* Target() const override { return target_; }
  bool Alive() const { return target_ != nullptr; }

private:
  rVariable* target_;
};

}  // namespace

// The list of spaces is not copied: the copy is in no space until it is added to one.
rVariable::rVariable(const rVariable& o) : rSmartTarget(o), name_(o.name_), flags_(o.flags_), group_(o.group_) {}

rVariable::~rVariable() {
  std::vector<rVariableSpace*> spaces;
  // Emptied first, so the loop runs over a local list that handlers called from Forget cannot
  // alter.
  spaces.swap(spaces_);
  for (rVariableSpace* s : spaces) s->Forget(this);
}

void rVariable::SetName(const char* name) { Rename(name ? name : ""); }

namespace {
std::atomic<unsigned> gVariableRenames{0};
}  // namespace

unsigned rVariableRenameCount() { return gVariableRenames.load(std::memory_order_relaxed); }

void rVariable::Rename(rString name) {
  if (name == name_) return;
  rString old = std::move(name_);
  // The new name must be in place before the spaces are told: they drop their index entry by the
  // old name and add one by the current name.
  name_ = std::move(name);
  gVariableRenames.fetch_add(1, std::memory_order_relaxed);
  for (rVariableSpace* s : spaces_) s->Renamed(this, old);
}

// Prefers the space that owns the variable, then the first one it entered; null when it is in
// none.
rVariableSpace* rVariable::GetSpace() const {
  for (rVariableSpace* s : spaces_)
    if (s->Owns(this)) return s;
  return spaces_.empty() ? nullptr : spaces_.front();
}

bool rVariable::WriteContent(rStream* s) {
  if (!s) return false;
  *s << "Name ";
  name_.Write(*s);
  *s << "\n" << "Flags " << flags_ << "\n" << "Group " << group_ << "\n" << "Value ";
  WriteValue(s);
  *s << "\n";
  return s->GetError() == rStream::NoError;
}

bool rVariable::ReadToken(const rString& key, rStream* s) {
  if (!s) return false;
  switch (key.KeyIndex("Name:Flags:Group:Value", ':')) {
    case 1: {
      rString name;
      // A failed read keeps the old name but still answers true, since the key was known; the
      // caller finds the failure in the stream's error state.
      if (name.Read(*s)) Rename(std::move(name));
      return true;
    }
    case 2: {
      unsigned flags = 0;
      *s >> flags;
      if (!s->GetError()) flags_ = flags;
      return true;
    }
    case 3: {
      int group = 0;
      *s >> group;
      if (!s->GetError()) group_ = group;
      return true;
    }
    case 4:
      ReadValue(s);
      return true;
    default:
      return false;
  }
}

void rVariable::Resolve(bool) {}

void rVariable::NotifyChange() {
  if (spaces_.empty()) {
    changeEvent.Signal(this);
    return;
  }
  // A handler may delete the variable; the spaces are told only while it
  // lives.
  DeathGuard guard(this);
  changeEvent.Signal(this);
  if (!guard.Alive()) return;
  // A copy, because callbacks may add or remove spaces. Its pointers are only compared until the
  // current list confirms them, so a space destroyed meanwhile is not touched.
  std::vector<rVariableSpace*> spaces = spaces_;
  for (rVariableSpace* s : spaces) {
    if (!guard.Alive()) return;
    // A space left by an earlier callback is not told.
    bool still = false;
    for (rVariableSpace* t : spaces_) still = still || t == s;
    if (still) s->VariableChanged(this);
  }
}

void rVariable::NotifySetupChange() { setupChangeEvent.Signal(this); }

bool rVariable::RegisterType(const char* typeName, Creator creator) {
  if (!typeName || !*typeName || !creator) return false;
  TypeRegistry& r = Registry();
  std::lock_guard<std::mutex> g(r.lock);
  // The first registration of a name wins; a second one leaves it in place and answers false.
  return r.creators.emplace(typeName, creator).second;
}

void rVariable::UnregisterType(const char* typeName, Creator creator) {
  if (!typeName) return;
  TypeRegistry& r = Registry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.creators.find(typeName);
  // The creator must match, so a module whose registration was refused cannot remove the entry of
  // another.
  if (it != r.creators.end() && it->second == creator) r.creators.erase(it);
}

rVariable* rVariable::Create(const char* typeName) {
  if (!typeName) return nullptr;
  Creator c = nullptr;
  {
    TypeRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.creators.find(typeName);
    if (it != r.creators.end()) c = it->second;
  }
  // Called after the lock is released, so a creator may use the registry itself without a
  // deadlock.
  return c ? c() : nullptr;
}
