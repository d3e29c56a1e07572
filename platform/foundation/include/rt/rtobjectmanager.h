#pragma once
// rTObjectManager: objects kept by key. Users insert (key, object) pairs into
// the map directly. Destroying the manager detaches every object and
// releases the ones that are also counted (rReferenceObject).
#include "foundation/robjectmanager.h"
#include "foundation/rsmarttarget.h"
#include "rt/rtsorted.h"

template <class K>
class rTObjectManager : public rObjectManager {
public:
  using Map = rTMap<rManagedObject*, K>;

  rTObjectManager() = default;
  rTObjectManager(const rTObjectManager&) = delete;
  rTObjectManager& operator=(const rTObjectManager&) = delete;
  ~rTObjectManager() override {
    // Take the pairs out first: releasing an object may run code that asks
    // this manager about it.
    Map pairs;
    for (int i = 0; i < map.Count(); ++i) pairs.GetTable().Add(map.At(i));
    map.Clear();
    for (int i = 0; i < pairs.Count(); ++i) {
      rManagedObject* o = pairs.At(i).value;
      if (!o) continue;
      DetachObject(o);
      if (auto* counted = dynamic_cast<rReferenceObject*>(o)) counted->Release();
    }
  }

  bool HasObject(const rManagedObject* object) const override {
    for (int i = 0; i < map.Count(); ++i)
      if (map.At(i).value == object) return true;
    return false;
  }
  // Removes the first pair holding object; an object that no pair holds
  // any more no longer belongs to this manager.
  void RemoveObject(const rManagedObject* object) override {
    for (int i = 0; i < map.Count(); ++i)
      if (map.At(i).value == object) {
        map.RemoveAt(i);
        if (object && object->GetManager() == this && !HasObject(object))
          DetachObject(const_cast<rManagedObject*>(object));
        return;
      }
  }

  Map map;
};
