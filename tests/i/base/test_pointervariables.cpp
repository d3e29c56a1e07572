// The typed reference templates: filter, condition and exclusion resolvers,
// resolver entry iterators, pointer variables with their holders, pointer-list
// variables and reference variables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../platform/scene/fixture_resolver.h"
#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "rt/rtpointervariable.h"
#include "rt/rtptrresolver.h"
#include "rt/rtresolveriterator.h"

using zstest::Gadget;
using zstest::Thing;
using zstest::ThingResolver;
using zstest::Walk;
using zstest::Widget;

namespace {

// A family of mixed classes: Thing, Gadget and Widget objects.
struct MixedFamily : ::testing::Test {
  ThingResolver source;
  Gadget* g1 = source.Make<Gadget>("G1", 1);
  Widget* w1 = source.Make<Widget>("W1", 2);
  Thing* t1 = source.Make<Thing>("", 3);
  Gadget* g2 = source.Make<Gadget>("G2", 4);
};

// Counts the change events of a variable.
struct ChangeCounter {
  int count = 0;
  rEventClient client;
  explicit ChangeCounter(rVariable& v) { Connect(v.changeEvent, this, &ChangeCounter::On, &client); }
  void On(rVariable*) { ++count; }
};

TEST_F(MixedFamily, FilterOverAnotherClassOffersOnlyThatClass) {
  rTFilterPtrResolver<Gadget, Thing> gadgets(&source);
  EXPECT_TRUE(gadgets.IsValid());
  EXPECT_EQ(Walk(gadgets), (std::vector<void*>{g1, g2}));
  EXPECT_EQ(gadgets.ResolveName("G2"), g2);
  EXPECT_EQ(gadgets.ResolveName("W1"), nullptr);  // known to the source, not a Gadget
  EXPECT_EQ(gadgets.ResolveID(2), nullptr);
  EXPECT_EQ(gadgets.ResolveID(1), g1);
  // Names and ids pass through unchanged, whatever the class.
  EXPECT_EQ(gadgets.GetName(w1), rString("W1"));
  EXPECT_EQ(gadgets.GetID(t1), 3u);
  EXPECT_EQ(gadgets.FindByName("G1"), g1);
}

TEST_F(MixedFamily, OneParameterFilterPassesEverythingThrough) {
  rTFilterPtrResolver<Thing> all(&source);
  EXPECT_EQ(Walk(all), Walk(source));
  EXPECT_EQ(all.ResolveName("W1"), w1);
  EXPECT_EQ(all.ResolveID(3), t1);

  // Without a source: nothing, and not valid; validity follows the source.
  rTFilterPtrResolver<Gadget, Thing> none(nullptr);
  EXPECT_FALSE(none.IsValid());
  EXPECT_TRUE(Walk(none).empty());
  EXPECT_EQ(none.ResolveName("G1"), nullptr);
  EXPECT_EQ(none.GetName(g1), rString());
  EXPECT_EQ(none.GetID(g1), 0u);
  none.SetResolver(&source);
  EXPECT_TRUE(none.IsValid());
  source.SetValid(false);
  EXPECT_FALSE(none.IsValid());
  EXPECT_FALSE(all.IsValid());
}

bool IdAbove(Thing* t, const unsigned& limit) { return t->id > limit; }

TEST_F(MixedFamily, ConditionAndExclusionResolversRefuseObjects) {
  rTCondPtrResolver<Thing, unsigned> above(&IdAbove, 2u, &source);
  EXPECT_EQ(Walk(above), (std::vector<void*>{t1, g2}));
  EXPECT_EQ(above.ResolveName("G1"), nullptr);
  EXPECT_EQ(above.ResolveID(4), g2);
  EXPECT_EQ(above.GetName(g1), rString());
  EXPECT_EQ(above.GetID(g1), 0u);
  EXPECT_EQ(above.GetID(g2), 4u);

  // A behaviour may name every other behaviour, but not itself.
  rTExcludeResolver<Thing> others(w1, &source);
  EXPECT_EQ(Walk(others), (std::vector<void*>{g1, t1, g2}));
  EXPECT_EQ(others.ResolveName("W1"), nullptr);
  EXPECT_EQ(others.GetName(w1), rString());
  EXPECT_EQ(others.GetID(w1), 0u);
  EXPECT_EQ(others.ResolveName("G1"), g1);
  others.GetExcluded().Insert(g1);
  EXPECT_EQ(Walk(others), (std::vector<void*>{t1, g2}));
}

TEST_F(MixedFamily, FilterChainStopsWhenTheSourceDies) {
  auto owned = std::make_unique<ThingResolver>();
  Gadget* g = owned->Make<Gadget>("G", 1);
  rTFilterPtrResolver<Gadget, Thing> filter(owned.get());
  rTPointerVariable<Gadget, Thing> v("V", &filter);
  v.Set(g);
  owned.reset();  // the filter's source is gone; g died with it
  EXPECT_EQ(filter.GetResolver(), nullptr);
  EXPECT_EQ(v.Get(), nullptr);
  EXPECT_EQ(v.GetResolver(), &v.GetFilter());
}

// --- resolver entry iterators --------------------------------------------------

TEST_F(MixedFamily, EntriesDescribeTheirHandlesCurrentPosition) {
  rPointerResolver::Iterator a = source.Begin(), b = source.Begin();
  rPointerResolver::IEntry& early = *b;
  ++b;
  EXPECT_EQ((*a).GetPointer(), g1);
  EXPECT_EQ(early.GetPointer(), w1);  // taken before advancing, reports the new place
  EXPECT_EQ(early.GetName(), rString("W1"));
  EXPECT_EQ(early.GetID(), 2);

  rPointerResolver::Iterator copy = a;
  ++copy;
  EXPECT_EQ(copy->GetPointer(), w1);
  EXPECT_EQ(a->GetPointer(), g1);  // the copy has its own entry

  // Names and ids come from the resolver at the time they are asked.
  g1->name = "Renamed";
  EXPECT_EQ(a->GetName(), rString("Renamed"));
  EXPECT_EQ(a[2].GetPointer(), t1);  // indexed access describes the element n ahead
  EXPECT_EQ(a->GetPointer(), g1);
  EXPECT_EQ(source.End() - source.Begin(), 4);
}

TEST(ResolverIterators, EmptyWalkBeginsAtItsEnd) {
  ThingResolver empty;
  EXPECT_TRUE(empty.Begin() == empty.End());
  rTFilterPtrResolver<Gadget, Thing> filter(&empty);
  EXPECT_TRUE(filter.Begin() == filter.End());
  rTFilterPtrResolver<Gadget, Thing> none;
  EXPECT_TRUE(none.Begin() == none.End());
}

TEST(ResolverIterators, ReferenceAdapterReportsTheElementsAddress) {
  rTQTable<Thing> things;
  things.Add(Thing("a", 1));
  things.Add(Thing("b", 2));
  ThingResolver names;  // only its GetName and GetID are asked
  using It = rTTableIterator<Thing, rTQTable<Thing>>;
  rPointerResolver::Iterator it = rRefResolverIterator(It(&things, 0), &names);
  rPointerResolver::Iterator end = rRefResolverIterator(It(&things, -1), &names);
  std::vector<void*> seen;
  std::vector<std::string> seenNames;
  for (; it != end; ++it) {
    seen.push_back(it->GetPointer());
    seenNames.push_back(it->GetName().c_str());
  }
  EXPECT_EQ(seen, (std::vector<void*>{&things[0], &things[1]}));
  EXPECT_EQ(seenNames, (std::vector<std::string>{"a", "b"}));
}

// --- pointer variables -----------------------------------------------------------

struct Owner {
  int deaths = 0;
  rSmartPtrTarget* lastDead = nullptr;
  int OnDeath(rSmartPtrTarget* dead, rTSmartCallback<Gadget, Owner>*) {
    ++deaths;
    lastDead = dead;
    return 0;
  }
};

TEST_F(MixedFamily, WeakHolderAnswersNullOnceTheTargetDied) {
  // A variable with its own holder, and one over an owner's callback holder.
  rTPointerVariable<Gadget, Thing> own("Own", &source);
  Owner owner;
  rTSmartCallback<Gadget, Owner> member(nullptr, &owner, &Owner::OnDeath);
  rTPointerVariable<Gadget, Thing, rTSmartCallback<Gadget, Owner>> held("Held", &member, &source);
  own.Set(g1);
  held.Set(g1);
  rSmartPtrTarget* dying = static_cast<Thing*>(g1);
  EXPECT_EQ(own.Get(), g1);
  EXPECT_EQ(member.Get(), g1);  // the owner reads its holder directly

  source.Kill(g1);
  EXPECT_EQ(own.Get(), nullptr);
  EXPECT_EQ(own.GetRawTarget(), nullptr);
  EXPECT_EQ(held.Get(), nullptr);
  EXPECT_EQ(owner.deaths, 1);
  EXPECT_EQ(owner.lastDead, dying);
  rMemoryStream s;
  own.WriteValue(&s);
  EXPECT_EQ(s.GetText(), "\"\"");
}

// Objects that cannot die under the holder may still be held plainly.
struct Plain {
  virtual ~Plain() = default;
};
struct PlainResolver : rPointerResolver {
  Plain only;
  void* ResolveName(const char* name) override { return rString(name) == "only" ? &only : nullptr; }
  void* ResolveID(unsigned id) override { return id == 1 ? &only : nullptr; }
  rString GetName(void* o) override { return o == &only ? "only" : ""; }
  unsigned GetID(void* o) override { return o == &only ? 1u : 0u; }
  Iterator Begin() override { return Iterator(); }
  Iterator End() override { return Iterator(); }
  ~PlainResolver() override { DismissClients(); }
};

TEST(PointerVariables, PlainHolderForTargetsThatCannotDie) {
  PlainResolver r;
  Plain* member = nullptr;
  rTPointerVariable<Plain, Plain, Plain*> v("Plain", &member, &r);
  rMemoryStream s("\"only\"");
  ASSERT_TRUE(v.ReadValue(&s));
  EXPECT_EQ(member, &r.only);
  EXPECT_EQ(v.Get(), &r.only);
  // Smart targets are refused at compile time for this holder.
  static_assert(std::is_base_of_v<rSmartPtrTarget, Thing>);
}

TEST_F(MixedFamily, SetStoresTheTargetAndNotifies) {
  rTPointerVariable<Gadget, Thing> v("V", &source);
  ChangeCounter changes(v);
  v.Set(g2);
  EXPECT_EQ(v.Get(), g2);
  EXPECT_EQ(changes.count, 1);
  EXPECT_EQ(*static_cast<rTSmartPtr<Gadget>*>(v.GetPtr()), rTSmartPtr<Gadget>(g2));
  v.SetValue(nullptr);
  EXPECT_EQ(v.Get(), nullptr);
  EXPECT_EQ(changes.count, 2);

  // A stored name of an object of another class resolves to nothing.
  rMemoryStream s("\"W1\"");
  ASSERT_TRUE(v.ReadValue(&s));
  EXPECT_EQ(v.Get(), nullptr);
}

TEST_F(MixedFamily, CloneKeepsTheReference) {
  rTPointerVariable<Gadget, Thing> v("V", &source);
  v.SetFlags(24);
  v.Set(g2);
  std::unique_ptr<rVariable> c(v.Clone());
  auto* copy = dynamic_cast<rTPointerVariable<Gadget, Thing>*>(c.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Get(), g2);
  EXPECT_EQ(copy->GetFlags(), 24u);
  EXPECT_EQ(rString(copy->GetTypeName()), rString(v.GetTypeName()));
  EXPECT_TRUE(rString(v.GetTypeName()).StartsWith("rTPointerVariable<"));
}

// --- pointer-list variables ---------------------------------------------------------

struct ListFamily : MixedFamily {
  rTSmartList<Gadget> members;
  rTPointerListVariable<Gadget, rTSmartList<Gadget>, Thing> list{"Gadgets", &members};
  ListFamily() { list.GetFilter().SetResolver(&source); }
  std::vector<void*> Entries() {
    std::vector<void*> out;
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetAt(i));
    return out;
  }
  std::string Text() {
    rMemoryStream s;
    EXPECT_TRUE(list.WriteValue(&s));
    return s.GetText();
  }
};

TEST_F(ListFamily, AddRemoveAndObjectsOfAnotherClass) {
  ChangeCounter changes(list);
  EXPECT_TRUE(list.Add(g1));
  EXPECT_TRUE(list.Add(w1));  // not a Gadget: an empty entry
  EXPECT_TRUE(list.Insert(g2, 0));
  EXPECT_EQ(Entries(), (std::vector<void*>{g2, g1, nullptr}));
  EXPECT_EQ(members.Count(), 3);
  EXPECT_EQ(changes.count, 3);

  EXPECT_FALSE(list.Remove(source.Make<Gadget>("Other", 9)));
  EXPECT_EQ(changes.count, 3);  // nothing listed: no notification
  EXPECT_TRUE(list.Remove(g1));
  EXPECT_FALSE(list.RemoveAt(2));
  EXPECT_FALSE(list.RemoveAt(-1));
  EXPECT_TRUE(list.RemoveAt(1));
  EXPECT_EQ(Entries(), (std::vector<void*>{g2}));
  EXPECT_EQ(changes.count, 5);

  EXPECT_TRUE(list.SetAt(0, g1));  // in place, no notification
  EXPECT_EQ(Entries(), (std::vector<void*>{g1}));
  EXPECT_EQ(changes.count, 5);
  EXPECT_THROW(list.GetAt(3), rAssertFailure);
}

TEST_F(ListFamily, MoveAndSwap) {
  Gadget* g3 = source.Make<Gadget>("G3", 5);
  Gadget* g4 = source.Make<Gadget>("G4", 6);
  for (Gadget* g : {g1, g2, g3, g4}) list.Add(g);
  ChangeCounter changes(list);

  struct Case {
    int from, to;
    std::vector<void*> expected;
  } cases[] = {
      {0, 4, {g2, g3, g4, g1}},  // to = count: to the end
      {3, 0, {g1, g2, g3, g4}},
      {2, 2, {g1, g2, g3, g4}},  // nothing moves, but listeners are told
      {0, 2, {g2, g1, g3, g4}},  // lands before the entry at to
      {1, 0, {g1, g2, g3, g4}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(list.Move(c.from, c.to));
    EXPECT_EQ(Entries(), c.expected) << c.from << "->" << c.to;
  }
  EXPECT_EQ(changes.count, 5);
  EXPECT_TRUE(list.Swap(0, 3));
  EXPECT_EQ(Entries(), (std::vector<void*>{g4, g2, g3, g1}));

  // The moved entries still follow their objects.
  source.Kill(g2);
  EXPECT_EQ(Entries(), (std::vector<void*>{g4, g3, g1}));
}

TEST_F(ListFamily, DeadObjectLeavesTheList) {
  list.Add(g1);
  list.Add(g2);
  source.Kill(g1);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetAt(0), g2);
}

TEST_F(ListFamily, ListTextWaitsForTheResolver) {
  list.Add(g1);
  list.Add(source.Make<Gadget>("", 12));
  list.Add(source.Make<Gadget>("#odd", 13));
  std::string text = Text();
  EXPECT_EQ(text, "{ \"G1\" \"#12\" \"##odd\" }");

  // Read by a list whose filter has no source yet.
  rTPointerListVariable<Gadget, rTSmartList<Gadget>, Thing> fresh("Gadgets", nullptr);
  rMemoryStream in(text);
  ASSERT_TRUE(fresh.ReadValue(&in));
  EXPECT_EQ(fresh.GetCount(), 0);
  EXPECT_EQ(fresh.GetPendingCount(), 3);
  rMemoryStream pendingOut;
  fresh.WriteValue(&pendingOut);
  EXPECT_EQ(pendingOut.GetText(), text);

  fresh.GetFilter().SetResolver(&source);
  EXPECT_EQ(fresh.GetPendingCount(), 0);
  ASSERT_EQ(fresh.GetCount(), 3);
  EXPECT_EQ(fresh.GetAt(0), g1);
  EXPECT_EQ(fresh.SGetValueAt(1), rString("#12"));
  EXPECT_EQ(fresh.SGetValueAt(2), rString("##odd"));

  // Item operations by text; an empty list and a broken list.
  EXPECT_TRUE(fresh.SInsertValue("G2", 0));
  EXPECT_FALSE(fresh.SAddValue("W1"));  // not a Gadget
  EXPECT_TRUE(fresh.SRemoveValue("#12"));
  EXPECT_EQ(fresh.GetCount(), 3);
  rMemoryStream emptyIn("{ }");
  ASSERT_TRUE(fresh.ReadValue(&emptyIn));
  EXPECT_EQ(fresh.GetCount(), 0);
  rMemoryStream emptyOut;
  fresh.WriteValue(&emptyOut);
  EXPECT_EQ(emptyOut.GetText(), "{ }");
  for (const char* bad : {"\"G1\"", "{ \"G1\"", ""}) {
    rMemoryStream s(bad);
    EXPECT_FALSE(fresh.ReadValue(&s)) << bad;
    EXPECT_NE(s.GetError(), 0) << bad;
  }
}

TEST_F(ListFamily, CopyAndCloneTakeTheEntriesByText) {
  list.Add(g2);
  list.Add(g1);
  std::unique_ptr<rVariable> c(list.Clone());
  auto* copy = dynamic_cast<rTPointerListVariable<Gadget, rTSmartList<Gadget>, Thing>*>(c.get());
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->GetCount(), 2);
  EXPECT_EQ(copy->GetAt(0), g2);
  EXPECT_EQ(copy->GetAt(1), g1);
  EXPECT_NE(copy->GetList(), list.GetList());
}

TEST(ReferenceVariables, ReferToTheirTargetAndStoreNothing) {
  Thing target("t", 1);
  rTReferenceVariable<Thing> ref("Links", &target);
  EXPECT_EQ(ref.Get(), &target);
  EXPECT_EQ(ref.GetPtr(), &target);
  EXPECT_EQ(ref.GetValType(), nullptr);
  rMemoryStream s;
  ASSERT_TRUE(ref.WriteValue(&s));
  EXPECT_EQ(s.GetText(), "\"\"");
  rMemoryStream in("\"anything\"");
  EXPECT_TRUE(ref.ReadValue(&in));
  EXPECT_EQ(ref.Get(), &target);
}

}  // namespace
