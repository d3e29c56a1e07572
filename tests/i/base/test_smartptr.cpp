// Weak pointers, callbacks, smart lists, counted references and the small
// lifetime helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rassert.h"
#include "rt/rtcleanup.h"
#include "rt/rtobjectmanager.h"
#include "rt/rtsmartlist.h"
#include "rt/rtsmartptr.h"
#include "rt/rtsmartrefptr.h"

namespace {

// Checks the lifetime rules of weak pointers, callbacks, smart lists, counted references, the
// clean-up chain and the object manager. Weak holders register as listeners with their target, so
// the tests destroy or invalidate a target and then look at what the holders, their owners and the
// target's listener count report. The later tests turn this round and count destructor runs,
// through counters or logs that outlive the objects. Obj is the plain watched target, and its id
// tells survivors apart once others have died.
struct Obj : rSmartTarget {
  explicit Obj(int i = 0) : id(i) {}
  int id;
};

// ------------------------------------------------------------ weak pointers

TEST(SmartPtr, DeathClearsEveryPointerThatWatches) {
  // Allocated on the heap so that the test picks the moment of death while a, b and c are still in
  // scope.
  auto* o = new Obj(1);
  rTSmartPtr<Obj> a(o), b;
  b = a;
  rTSmartPtr<Obj> c(b);
  // One registration each for a, b and c: assignment and copy construction register the new holder
  // separately instead of sharing the first one's entry.
  EXPECT_EQ(o->ListenerCount(), 3);
  EXPECT_EQ(c->id, 1);
  delete o;
  for (auto* p : {&a, &b, &c}) {
    EXPECT_TRUE(p->IsNull());
    EXPECT_EQ(p->Get(), nullptr);
  }
  EXPECT_THROW(a.operator->(), rAssertFailure);
}

TEST(SmartPtr, RegisteredExactlyWithWhatItHolds) {
  Obj x(1), y(2);
  rTSmartPtr<Obj> p(&x);
  p.Set(&x);
  auto& same = p;
  // Self-assignment through an alias. Together with the repeated Set above it must leave one
  // registration; a second would keep x's count above 0 after p moves on to y.
  p = same;
  EXPECT_EQ(x.ListenerCount(), 1) << "the same target again stays registered once";
  p = &y;
  EXPECT_EQ(x.ListenerCount(), 0);
  EXPECT_EQ(y.ListenerCount(), 1);
  {
    rTSmartPtr<Obj> q(p);
    // The copy registers itself, and its destructor takes only that registration away, so the
    // count goes 1, 2, 1 while p stays registered.
    EXPECT_EQ(y.ListenerCount(), 2);
  }
  EXPECT_EQ(y.ListenerCount(), 1);
  p.Set(nullptr);
  EXPECT_EQ(y.ListenerCount(), 0);
  EXPECT_TRUE(p.IsNull());
}

struct Owner {
  std::vector<std::pair<rSmartPtrTarget*, void*>> calls;
  // Records both arguments, so the test can check which object was reported dead and which
  // callback reported it.
  int OnDead(rSmartPtrTarget* dead, rTSmartCallback<Obj, Owner>* self) {
    calls.emplace_back(dead, self);
    return 7;
  }
};

TEST(SmartCallback, TellsItsOwnerOrNobody) {
  Owner owner;
  auto* o = new Obj;
  // The callback reports the base part of the target, so the expected address is taken through the
  // same conversion.
  rSmartPtrTarget* part = o;
  rTSmartCallback<Obj, Owner> told(o, &owner, &Owner::OnDead);
  rTSmartCallback<Obj, Owner> silent(o);
  // Invalidate notifies and drops the listeners while the object still exists, so the delete
  // further down finds nobody left to tell and the call count stays at 1.
  o->Invalidate();
  ASSERT_EQ(owner.calls.size(), 1u);
  EXPECT_EQ(owner.calls[0].first, part);
  EXPECT_EQ(owner.calls[0].second, &told);
  EXPECT_TRUE(told.IsNull());
  EXPECT_TRUE(silent.IsNull());
  delete o;
  EXPECT_EQ(owner.calls.size(), 1u) << "invalidated listeners are gone";
}

TEST(SmartCallback, AnEntryWithAnOwnerKeepsIt) {
  Owner first, second;
  Obj x;
  rTSmartCallback<Obj, Owner> src(&x, &second, &Owner::OnDead);
  rTSmartCallback<Obj, Owner> owned(nullptr, &first, &Owner::OnDead);
  rTSmartCallback<Obj, Owner> bare;
  // Assignment always brings the target over, but the owner only where the destination has none:
  // owned keeps first, while bare takes second from src.
  owned = src;
  bare = src;
  EXPECT_EQ(owned.GetOwner(), &first);
  EXPECT_EQ(bare.GetOwner(), &second);
  EXPECT_EQ(owned.Get(), &x);
  // Equality looks at the target and not at the owner, since these two have different owners.
  EXPECT_TRUE(owned == bare);
  EXPECT_EQ(x.ListenerCount(), 3);
}

// ------------------------------------------------------------- smart lists

struct ListOwner {
  std::vector<std::string> log;
  int Before(rSmartPtrTarget*, int i) {
    log.push_back("before " + std::to_string(i));
    return 0;
  }
  int After(rSmartPtrTarget*, int i) {
    log.push_back("after " + std::to_string(i));
    return 0;
  }
};

using List = rTSmartList<Obj, ListOwner, ListOwner>;

// An empty entry shows up as -1, so a slot that lost its object without leaving the list makes a
// comparison fail.
std::vector<int> Ids(const List& l) {
  std::vector<int> out;
  for (int i = 0; i < l.Count(); ++i) out.push_back(l[i].Get() ? l[i].Get()->id : -1);
  return out;
}

TEST(SmartList, MiddleOfThreeDies) {
  ListOwner owner;
  Obj a(1), c(3);
  auto* b = new Obj(2);
  List list;
  list.SetBeforeRemove(&owner, &ListOwner::Before);
  list.SetAfterRemove(&owner, &ListOwner::After);
  list.Add(&a);
  list.Add(b);
  list.Add(&c);
  EXPECT_EQ(list.Find(b), 1);
  delete b;
  EXPECT_EQ(Ids(list), (std::vector<int>{1, 3}));
  // Both handlers get the index the entry had before removal, 1 here, even though c has moved to
  // that index by the time the second one runs.
  EXPECT_EQ(owner.log, (std::vector<std::string>{"before 1", "after 1"}));
  EXPECT_EQ(list.Find(&c), 1);
}

TEST(SmartList, InsertAtOwnsTheNewEntry) {
  List list;
  Obj a(1), c(3);
  auto* b = new Obj(2);
  list.Add(&a);
  list.Add(&c);
  // The answer is the index after the new entry: inserting at 1 gives 2.
  EXPECT_EQ(list.InsertAt(b, 1), 2);
  EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3}));
  delete b;
  EXPECT_EQ(Ids(list), (std::vector<int>{1, 3}));
}

// A target dies while its death moves the list's entries: each removal
// re-registers moved entries, some of them with the dying target itself
// (which must tell them too) and some away from it (which must not tell
// them any more). The list ends up with the survivors in order, and no
// slot is left pointing at the dead object.
TEST(SmartList, TargetDiesWhileItsListenersMove) {
  struct Case {
    const char* what;
    std::vector<int> layout;      // 0 is the dying target, others survive
    std::vector<int> reregister;  // indexes re-registered last, in this order
  } cases[] = {
      {"two at the front, later one first", {0, 0, 1, 2, 3, 4}, {0}},
      {"moved onto the dying target's own slot", {1, 0, 0, 2, 3, 4}, {1}},
      {"front move overwrites a pending listener", {5, 0, 0, 1, 2, 3}, {1}},
      {"back move re-registers with the dying target", {1, 2, 0, 0}, {}},
      {"back move, later one first", {1, 2, 0, 0, 3}, {2}},
      {"every other entry", {0, 1, 0, 2, 0, 3, 0}, {4, 0}},
      {"all of them", {0, 0, 0, 0}, {3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<Obj>> objs;
    for (int i = 0; i < 6; ++i) objs.push_back(std::make_unique<Obj>(i));
    std::vector<int> survivors;
    {
      List list;
      for (int id : c.layout) {
        list.Add(objs[id].get());
        if (id) survivors.push_back(id);
      }
      // Setting the same target again moves that entry to the end of the registration order
      // without changing the list, which varies the order in which the dying target meets its
      // listeners.
      for (int i : c.reregister) list[i].Set(list[i].Get());
      objs[0].reset();
      ASSERT_EQ(Ids(list), survivors);
      // Every live entry still watches a live object.
      for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list[i].Target(), static_cast<rSmartPtrTarget*>(objs[survivors[i]].get()));
    }
    // The count is read after the list's scope has closed. Object 0 is already gone, so the loop
    // starts at 1.
    for (int i = 1; i < 6; ++i) EXPECT_EQ(objs[i]->ListenerCount(), 0) << "the list unregistered every slot";
  }
}

TEST(SmartList, VacatedSlotsChangeNothingWhenTheirTargetDies) {
  ListOwner owner;
  List list;
  list.SetAfterRemove(&owner, &ListOwner::After);
  Obj a(1), b(2);
  auto* last = new Obj(3);
  list.Add(&a);
  list.Add(&b);
  list.Add(last);
  list.RemoveAt(2);  // the slot keeps watching the object beyond the window
  EXPECT_EQ(last->ListenerCount(), 1);
  delete last;
  EXPECT_EQ(Ids(list), (std::vector<int>{1, 2}));
  // Neither the explicit RemoveAt nor the later death of the object in the vacated slot calls the
  // after-remove handler.
  EXPECT_TRUE(owner.log.empty());
}

TEST(SmartList, GrowsAndMovesWhileWatching) {
  List list;
  std::vector<std::unique_ptr<Obj>> objs;
  for (int i = 0; i < 40; ++i) {
    objs.push_back(std::make_unique<Obj>(i));
    // Odd ids go to the front and even ones to the end, giving 39, 37, ..., 1, 0, 2, ..., 38, so
    // both ends of the table move while entries are registered.
    if (i % 2)
      list.InsertAt(objs.back().get(), 0);
    else
      list.Add(objs.back().get());
  }
  EXPECT_GE(list.Capacity(), 40);
  // Kill every third object; the list keeps the others in order.
  std::vector<int> expected;
  // The expected order has to be read before the kills, because dead objects take their entries
  // with them.
  for (int i = 0; i < list.Count(); ++i) {
    int id = list[i].Get()->id;
    if (id % 3) expected.push_back(id);
  }
  for (int i = 0; i < 40; i += 3) objs[i].reset();
  EXPECT_EQ(Ids(list), expected);
}

// ------------------------------------------------------- counted references

struct Counted : rReferenceObject {
  explicit Counted(int* d) : deaths(d) {}
  ~Counted() override { ++*deaths; }
  int* deaths;
};

// Release answers whether it deleted the object: false while references
// are left, true for the last.
TEST(ReferenceObject, ReleaseAnswersWhetherItDeleted) {
  int deaths = 0;
  // A new object starts with no references, so two AddRef calls need exactly two Release calls.
  auto* o = new Counted(&deaths);
  o->AddRef();
  o->AddRef();
  EXPECT_FALSE(o->Release());
  EXPECT_EQ(deaths, 0);
  EXPECT_TRUE(o->Release());
  EXPECT_EQ(deaths, 1);
}

TEST(SmartRefPtr, LastReferenceDeletes) {
  int deaths = 0;
  auto* o = new Counted(&deaths);
  {
    rTSmartRefPtr<Counted> a(o);
    auto& same = a;
    // With a count of 1, releasing the old target before adding the new reference would delete the
    // object here. The raw pointer assignment below has the same hazard.
    a = same;
    a = o;
    EXPECT_EQ(o->GetRefCount(), 1);
    {
      rTSmartRefPtr<Counted> b;
      b = a;
      EXPECT_EQ(o->GetRefCount(), 2);
    }
    EXPECT_EQ(deaths, 0) << "a second reference kept it alive";
    EXPECT_EQ(a->deaths, &deaths);
  }
  EXPECT_EQ(deaths, 1);

  rTSmartRefPtr<Counted> empty;
  EXPECT_TRUE(empty.IsNull());
  try {
    empty->deaths = nullptr;
    // Reached only if the access did not throw. The catch is written out because the error text is
    // checked too.
    FAIL() << "access through an empty reference";
  } catch (const rSmartPtrException& e) {
    EXPECT_EQ(e.GetError(), rString("Illegal smart pointer access"));
  }
}

// ------------------------------------------------------------ clean-up chain

struct Noted {
  Noted(std::vector<int>& l, int i) : log(l), id(i) {}
  ~Noted() { log.push_back(id); }
  std::vector<int>& log;
  int id;
};

TEST(Cleanup, DeletingTheHeadDeletesNewestFirst) {
  // Work on a chain of our own and put the module's back afterwards.
  rCleanup* saved = rCleanupModule::head;
  rCleanupModule::head = nullptr;
  std::vector<int> log;
  Noted* first = rTCleanup<Noted>::Register(new Noted(log, 1));
  rTCleanup<Noted>::Register(new Noted(log, 2));
  rTCleanup<Noted>::Register(new Noted(log, 3));
  EXPECT_EQ(first->id, 1);
  EXPECT_EQ(rCleanupModule::flag, 1);
  rCleanup* mine = rCleanupModule::head;
  // The module gets its own chain back before ours is deleted, so head is not left pointing at a
  // deleted link.
  rCleanupModule::head = saved;
  // Deleting the head link takes the whole chain and the registered objects with it, newest first:
  // 3, 2, 1.
  delete mine;
  EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
}

// ------------------------------------------------------------ object manager

struct Plain : rManagedObject {};
struct Shared : rManagedObject, rReferenceObject {
  explicit Shared(int* d) : deaths(d) {}
  ~Shared() override { ++*deaths; }
  int* deaths;
};

TEST(ObjectManager, FindsRemovesAndLetsGo) {
  int deaths = 0;
  // These live on the stack and outlive the manager's scope, so the manager may only detach them,
  // not delete them.
  Plain never, plain, kept;
  auto* shared = new Shared(&deaths);
  {
    rTObjectManager<rString> m;
    m.map.Insert("plain", &plain);
    m.map.Insert("shared", shared);
    m.map.Insert("kept", &kept);
    // The map entry and the object's link to its manager are set separately; the link is what lets
    // a dying object find the map it has to leave.
    plain.SetManager(&m);
    shared->SetManager(&m);
    kept.SetManager(&m);
    EXPECT_FALSE(m.HasObject(&never));
    EXPECT_TRUE(m.HasObject(&plain));
    m.RemoveObject(&plain);
    EXPECT_FALSE(m.HasObject(&plain));
    EXPECT_EQ(plain.GetManager(), nullptr) << "a removed object no longer belongs";
    // Removing an object the manager does not hold changes nothing: shared and kept remain, hence
    // 2.
    m.RemoveObject(&never);
    EXPECT_EQ(m.map.Count(), 2);

    // A managed object that dies leaves its manager.
    auto* temp = new Plain;
    m.map.Insert("temp", temp);
    temp->SetManager(&m);
    delete temp;
    EXPECT_EQ(m.map.Count(), 2);
  }
  // The test itself never releases or deletes shared, so this one death comes from the end of the
  // manager.
  EXPECT_EQ(deaths, 1) << "the manager released its counted object";
  EXPECT_EQ(kept.GetManager(), nullptr) << "the manager detached what it still held";
}

}  // namespace
