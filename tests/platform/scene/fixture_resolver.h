#pragma once
// A small family of named objects and the resolver over it, shared by the
// resolver and reference-variable tests.
#include <memory>
#include <vector>

#include "foundation/rsmarttarget.h"
#include "foundation/rstring.h"
#include "rt/rtqtable.h"
#include "rt/rtresolveriterator.h"
#include "scene/rpointerresolver.h"

namespace zstest {

struct Thing : rSmartTarget {
  Thing() = default;
  Thing(const char* name, unsigned id) : name(name), id(id) {}
  rString name;
  unsigned id = 0;
};
struct Gadget : Thing {
  using Thing::Thing;
};
struct Widget : Thing {
  using Thing::Thing;
};

// Owns its things; a thing is known by its name and its id. Walks the table of
// pointers in order through the pointer adapter.
class ThingResolver : public rPointerResolver {
public:
  using Table = rTQTable<Thing*>;

  explicit ThingResolver(bool valid = true) : rPointerResolver(valid) {}
  ~ThingResolver() override { DismissClients(); }

  template <class K = Thing>
  K* Make(const char* name, unsigned id) {
    auto owned = std::make_unique<K>(name, id);
    K* t = owned.get();
    owned_.push_back(std::move(owned));
    table_.Add(t);
    return t;
  }
  // The thing leaves the family and dies.
  void Kill(Thing* t) {
    int i = table_.Find(t);
    if (i >= 0) table_.RemoveAt(i);
    for (auto it = owned_.begin(); it != owned_.end(); ++it)
      if (it->get() == t) {
        owned_.erase(it);
        return;
      }
  }
  Table& GetTable() { return table_; }

  void* ResolveName(const char* name) override {
    for (int i = 0; i < table_.Count(); ++i)
      if (table_[i]->name == name) return table_[i];
    return nullptr;
  }
  void* ResolveID(unsigned id) override {
    for (int i = 0; i < table_.Count(); ++i)
      if (table_[i]->id == id) return table_[i];
    return nullptr;
  }
  rString GetName(void* object) override { return object ? static_cast<Thing*>(object)->name : rString(); }
  unsigned GetID(void* object) override { return object ? static_cast<Thing*>(object)->id : 0u; }
  Iterator Begin() override {
    return rPtrResolverIterator(rTTableIterator<Thing*, Table>(&table_, table_.Count() ? 0 : -1), this);
  }
  Iterator End() override { return rPtrResolverIterator(rTTableIterator<Thing*, Table>(&table_, -1), this); }

private:
  Table table_;
  std::vector<std::unique_ptr<Thing>> owned_;
};

// A client that records what its resolver told it.
struct RecordingClient : rPointerResolverClient {
  std::vector<char> log;  // 'V', 'I', 'D'
  void Validate() override { log.push_back('V'); }
  void Invalidate() override { log.push_back('I'); }
  void Dismiss() override { log.push_back('D'); }
};

// The objects of a walk, in order.
inline std::vector<void*> Walk(rPointerResolver& r) {
  std::vector<void*> out;
  for (auto it = r.Begin(), end = r.End(); it != end; ++it) out.push_back(it->GetPointer());
  return out;
}

}  // namespace zstest
