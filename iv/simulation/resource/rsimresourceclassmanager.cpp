#include "simulation/resource/rsimresourceclassmanager.h"

#include "rt/rtcleanup.h"
#include "service/rcomponentdata.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

rSimResourceClassManager* rSimResourceClassManager::global = nullptr;

// --- entries ---
// An entry watches its class and one component through smart callbacks that
// tell the entry itself; the table moves entries by copying, so every copy
// points its callbacks at its own place.

rSimResourceClassManager::Entry::Entry(rSimResourceClassManager* m, rSimResourceClass* c, rSimResource* r)
    : manager(m), cls(c), component(r) {
  Watch();
}

rSimResourceClassManager::Entry::Entry(const Entry& o) : manager(o.manager), cls(o.cls.Get()), component(o.component.Get()) {
  Watch();
}

rSimResourceClassManager::Entry& rSimResourceClassManager::Entry::operator=(const Entry& o) {
  if (this == &o) return *this;
  manager = o.manager;
  cls.Set(o.cls.Get());
  component.Set(o.component.Get());
  Watch();
  return *this;
}

void rSimResourceClassManager::Entry::Watch() {
  cls.SetOwner(this, &Entry::OnClassDied);
  component.SetOwner(this, &Entry::OnComponentDied);
}

rSimResourceClass* rSimResourceClassManager::Entry::GetClass() const { return cls.Get(); }
rSimResource* rSimResourceClassManager::Entry::GetComponent() const { return component.Get(); }

int rSimResourceClassManager::Entry::OnClassDied(rSmartPtrTarget* dead, rTSmartCallback<rSimResourceClass, Entry>*) {
  if (manager) {
    manager->registered_.erase(dead);
    manager->OnClassDead(this);
  }
  return 0;
}

int rSimResourceClassManager::Entry::OnComponentDied(rSmartPtrTarget*, rTSmartCallback<rSimResource, Entry>*) {
  if (manager) manager->OnComponentDead(this);
  return 0;
}

// --- manager ---

rSimResourceClassManager::rSimResourceClassManager() = default;

rSimResourceClassManager::~rSimResourceClassManager() {
  // The table keeps every slot it ever grew to; none may watch anything now.
  for (int i = 0; i < classes_.Capacity(); ++i) classes_[i] = Entry();
  if (global == this) global = nullptr;
}

rSimResourceClassManager* rSimResourceClassManager::GetGlobal() {
  if (!global) global = rTCleanup<rSimResourceClassManager>::Register(new rSimResourceClassManager);
  return global;
}

void rSimResourceClassManager::AddClass(rSimResourceClass* cls, rSimResource* component) {
  GetGlobal()->MAddClass(cls, component);
}

void rSimResourceClassManager::AddWorld(rSimWorld* world) { GetGlobal()->MAddWorld(world); }

void rSimResourceClassManager::MAddClass(rSimResourceClass* cls, rSimResource* component) {
  if (!cls || !registered_.insert(static_cast<rSmartPtrTarget*>(cls)).second) return;
  // A component read from a file registers a class that its shared class
  // reference replaces at once: that entry is the last one, and its gap is
  // taken back here.
  while (dead_ > 0 && classes_.Count() > 0 && !classes_[classes_.Count() - 1].cls.Target()) {
    classes_.RemoveAt(classes_.Count() - 1);
    classes_[classes_.Count()] = Entry();
    --dead_;
  }
  classes_.Add(Entry(this, cls, component));
  classAdded_.Signal(cls);
}

void rSimResourceClassManager::MAddWorld(rSimWorld* world) {
  if (!world || worlds_.Find(world) >= 0) return;
  worlds_.Add(world);
}

rSimResourceClassManager::ClassIterator rSimResourceClassManager::FindClassesWithNWID(const rString& id) {
  Compact();
  return ClassIterator(rTTableIterator<Entry, ClassList>(&classes_, classes_.Count() ? 0 : -1), &TestFunc, id);
}

bool rSimResourceClassManager::TestFunc(const Entry& entry, const rString& id) {
  rSimResourceClass* cls = entry.GetClass();
  if (!cls) return false;
  rComponentData* data = cls->GetComponentData();
  if (data) return data->GetId() == id;
  return id.IsEmpty();
}

void rSimResourceClassManager::OnClassDead(Entry* entry) {
  if (classes_.Count() == 0) return;
  int i = int(entry - &classes_[0]);
  if (i < 0 || i >= classes_.Count()) return;
  // The entry stays as a gap until the list is closed up: it watches
  // nothing more.
  entry->component.Set(nullptr);
  ++dead_;
  if (dead_ > classes_.Count() / 2 + 16) Compact();
}

void rSimResourceClassManager::Compact() {
  if (dead_ == 0) return;
  const int count = classes_.Count();
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (!classes_[i].cls.Target()) continue;
    if (kept != i) classes_[kept] = classes_[i];
    ++kept;
  }
  // The slots past the new end keep copies of moved entries: let them go.
  for (int i = kept; i < count; ++i) classes_[i] = Entry();
  classes_.RemoveRange(kept, -1);
  dead_ = 0;
}

namespace {
rSimResource* FindUser(rSimNode* node, rSimResourceClass* cls) {
  if (auto* r = dynamic_cast<rSimResource*>(node))
    if (r->Class() == cls) return r;
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
    if (rSimResource* r = FindUser(c, cls)) return r;
  return nullptr;
}
}  // namespace

void rSimResourceClassManager::OnComponentDead(Entry* entry) {
  rSimResourceClass* cls = entry->GetClass();
  if (!cls) return;
  for (int i = 0; i < worlds_.Count(); ++i) {
    rSimWorld* world = worlds_[i].Get();
    if (!world) continue;
    if (rSimResource* r = FindUser(world, cls)) {
      entry->component.Set(r);
      return;
    }
  }
}
