#pragma once
// rSimResourceClassManager: the library-wide register of the component
// classes that components built from scratch brought along, and of the
// worlds that exist. It answers which registered classes carry a given
// component id (and which component uses each), so that a reader can give a
// newly read component the class of an already loaded one instead of
// building it again. Nothing it holds is kept alive by it: an entry goes
// when its class dies, and a world leaves the list when it is destroyed.
#include <unordered_set>

#include "foundation/rstring.h"
#include "rt/rtcmdevent.h"
#include "rt/rtconditerator.h"
#include "rt/rtqtable.h"
#include "rt/rtsmartlist.h"
#include "rt/rtsmartptr.h"

class rSimResource;
class rSimResourceClass;
class rSimWorld;

class rSimResourceClassManager {
public:
  class Entry {
  public:
    Entry() = default;
    Entry(rSimResourceClassManager* manager, rSimResourceClass* cls, rSimResource* component);
    Entry(const Entry& o);
    Entry& operator=(const Entry& o);

    rSimResourceClassManager* GetManager() const { return manager; }
    rSimResourceClass* GetClass() const;
    // A component that uses the class; null when none is left.
    rSimResource* GetComponent() const;

    rSimResourceClassManager* manager = nullptr;
    rTSmartCallback<rSimResourceClass, Entry> cls;
    rTSmartCallback<rSimResource, Entry> component;

  private:
    void Watch();
    int OnClassDied(rSmartPtrTarget* dead, rTSmartCallback<rSimResourceClass, Entry>* self);
    int OnComponentDied(rSmartPtrTarget* dead, rTSmartCallback<rSimResource, Entry>* self);
  };
  using ClassList = rTQTable<Entry>;
  using ClassIterator = rTCondIterator<rTTableIterator<Entry, ClassList>, rString>;

  rSimResourceClassManager();
  ~rSimResourceClassManager();
  rSimResourceClassManager(const rSimResourceClassManager&) = delete;
  rSimResourceClassManager& operator=(const rSimResourceClassManager&) = delete;

  // The one manager, made on first use and destroyed when the library is
  // unloaded.
  static rSimResourceClassManager* GetGlobal();
  static void AddClass(rSimResourceClass* cls, rSimResource* component);
  static void AddWorld(rSimWorld* world);

  // Registers the class (once) with a component that uses it, and signals
  // the class-added event.
  void MAddClass(rSimResourceClass* cls, rSimResource* component);
  // Appends the world unless it is listed already.
  void MAddWorld(rSimWorld* world);

  // The entries whose class carries the component id id, in list order.
  ClassIterator FindClassesWithNWID(const rString& id);
  // True when the entry's class has component data with exactly id, or has
  // none and id is empty.
  static bool TestFunc(const Entry& entry, const rString& id);
  // Removes the entry (its class died).
  void OnClassDead(Entry* entry);

  // The live entries, in the order registered.
  ClassList& GetClassList() {
    Compact();
    return classes_;
  }
  rTSmartList<rSimWorld, rSimWorld, rSimWorld>& GetWorldList() { return worlds_; }
  // Signalled with each newly registered class.
  rTCmdEvent1<rSimResourceClass*>& GetClassAddedEvent() { return classAdded_; }

  static rSimResourceClassManager* global;

private:
  friend class Entry;
  void OnComponentDead(Entry* entry);
  // Closes the gaps that dead classes left, keeping the order. Classes die
  // in bulk when a world closes: each death only marks its entry, and the
  // list is closed up once when it is next read or has more gaps than
  // entries.
  void Compact();

  ClassList classes_;
  // The classes listed (their smart-pointer parts), for the once-only test.
  std::unordered_set<const rSmartPtrTarget*> registered_;
  int dead_ = 0;  // entries whose class died, not yet closed up
  rTSmartList<rSimWorld, rSimWorld, rSimWorld> worlds_;
  rTCmdEvent1<rSimResourceClass*> classAdded_;
};
