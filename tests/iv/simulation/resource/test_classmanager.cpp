// The register of component classes: what registers, finding classes by
// component id, and entries following the deaths of classes and components.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "rt/rtcmdevent.h"
#include "scene/rcmdevent.h"
#include "service/rcomponentdata.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimresourceclassmanager.h"
#include "simulation/resource/rsimworld.h"

namespace {

rSimResourceClassManager* Manager() { return rSimResourceClassManager::GetGlobal(); }

// The entry of cls, or null.
rSimResourceClassManager::Entry* EntryOf(rSimResourceClass* cls) {
  // The pointer returned leads into the manager's own list, so it goes stale as soon as a class is
  // added or dies. Look the entry up again after each change, as the tests below do.
  auto& list = Manager()->GetClassList();
  for (int i = 0; i < list.Count(); ++i)
    if (list[i].GetClass() == cls) return &list[i];
  return nullptr;
}

rSimResourceClass* ClassOf(rSimResource* r) { return static_cast<rSimResourceClass*>(r->Class()); }

// The class gets whatever record GetMaster returns, which need not be the object made here. The
// resource must already have its class, since the id is set on the class and so counts for all
// copies that share it.
void GiveId(rSimResource* r, const char* id) {
  auto* data = new rComponentData;
  data->SetNWID(id);
  ClassOf(r)->SetComponentData(rComponentData::GetMaster(data));
}

// Keeps the order in which the iterator gives the classes, so tests that compare whole vectors
// check that order too.
std::vector<rSimResourceClass*> Found(const rString& id) {
  std::vector<rSimResourceClass*> found;
  for (auto it = Manager()->FindClassesWithNWID(id); !it.AtEnd(); ++it) found.push_back(it->GetClass());
  return found;
}

// The connection is made with the address of this object, so a Listener must stay where it was
// built and not be copied or moved while connected.
struct Listener {
  std::vector<rSimResourceClass*> added;
  rEventClient client;
  Listener() { Connect(Manager()->GetClassAddedEvent(), this, &Listener::On, &client); }
  void On(rSimResourceClass* cls) { added.push_back(cls); }
};

TEST(ClassManager, NewComponentsRegisterTheirClassesAndCopiesDoNot) {
  Listener listener;
  // The manager is global to the process and may already hold classes, so counts are compared with
  // this starting value and not with fixed numbers.
  int before = Manager()->GetClassList().Count();
  rSimResource a, b;
  ASSERT_EQ(Manager()->GetClassList().Count(), before + 2);
  EXPECT_EQ(listener.added, (std::vector<rSimResourceClass*>{ClassOf(&a), ClassOf(&b)}));
  EXPECT_EQ(EntryOf(ClassOf(&a))->GetComponent(), &a);

  // A shared clone uses the class of a, so neither the count nor the listener's record may change.
  std::unique_ptr<rSimNode> copy(a.SharedClone(true));
  EXPECT_EQ(Manager()->GetClassList().Count(), before + 2);
  // Offers a class that is already in the list, this time with another component. It must give no
  // second entry and no second event, which is why added still holds 2 classes.
  Manager()->MAddClass(ClassOf(&a), &b);
  EXPECT_EQ(Manager()->GetClassList().Count(), before + 2) << "a class is registered once";
  EXPECT_EQ(listener.added.size(), 2u);
}

TEST(ClassManager, FindsClassesByComponentId) {
  rSimResource plain, withId, sameId, otherId, emptyId;
  GiveId(&withId, "id-find-1");
  GiveId(&sameId, "id-find-1");  // a second class with the same id
  GiveId(&otherId, "id-find-2");
  // This record skips GetMaster and never has an id set, unlike plain, which gets no record at
  // all. Both kinds are expected in the same result below.
  ClassOf(&emptyId)->SetComponentData(new rComponentData);

  // Both classes of the shared id come back, in the order in which their resources were declared.
  EXPECT_EQ(Found("id-find-1"), (std::vector<rSimResourceClass*>{ClassOf(&withId), ClassOf(&sameId)}));
  EXPECT_EQ(Found("id-find-2"), (std::vector<rSimResourceClass*>{ClassOf(&otherId)}));
  EXPECT_TRUE(Found("id-none").empty());
  std::vector<rSimResourceClass*> empty = Found("");
  // Only membership is tested here, because the result may also hold classes of components that
  // other code in the process keeps alive.
  EXPECT_NE(std::find(empty.begin(), empty.end(), ClassOf(&plain)), empty.end());
  EXPECT_NE(std::find(empty.begin(), empty.end(), ClassOf(&emptyId)), empty.end());
  EXPECT_EQ(std::find(empty.begin(), empty.end(), ClassOf(&withId)), empty.end());
}

TEST(ClassManager, AnEntryFollowsItsClassToAnotherComponentAndGoesWithTheClass) {
  rSimWorld world;
  auto* first = new rSimResource;
  GiveId(first, "id-follow");
  rSimResourceClass* cls = ClassOf(first);
  world.AddLastChild(first);
  auto* group = new rSimResource;
  world.AddLastChild(group);
  // Gives cls a second user, so that the class outlives the deletion of first.
  rSimNode* sharer = first->SharedClone(true);
  group->AddLastChild(sharer);  // nested: found by the walk as well

  delete first;
  // With first gone, the entry must have moved on to another component of the same class. The walk
  // reaches sharer although it lies one level down, inside group.
  rSimResourceClassManager::Entry* entry = EntryOf(cls);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetComponent(), sharer);

  // Without another user the entry keeps a null component ...
  rSimResource* outside = static_cast<rSimResource*>(sharer->SharedClone(true));
  delete sharer;
  ASSERT_NE(EntryOf(cls), nullptr) << "the class lives on in the copy outside the world";
  EXPECT_EQ(EntryOf(cls)->GetComponent(), nullptr);
  // ... and goes with the class.
  delete outside;
  // The class is dead by now, so cls is only an address to compare with. EntryOf never reads
  // through it.
  EXPECT_EQ(EntryOf(cls), nullptr);
  EXPECT_TRUE(Found("id-follow").empty());
}

TEST(ClassManager, EntriesSurviveTheTableGrowingAndShrinking) {
  std::vector<std::unique_ptr<rSimResource>> many;
  for (int i = 0; i < 40; ++i) many.push_back(std::make_unique<rSimResource>());
  GiveId(many[39].get(), "id-grow");
  rSimResourceClass* last = ClassOf(many[39].get());
  // Removes the even positions 0 to 38, which is 20 of the 40 resources. The class with the id was
  // registered last, so its entry has to move and must still be found by id and by class.
  for (int i = 0; i < 39; i += 2) many[i].reset();  // entries move up
  ASSERT_EQ(Found("id-grow"), std::vector<rSimResourceClass*>{last});
  EXPECT_EQ(EntryOf(last)->GetComponent(), many[39].get());
  many.clear();
  EXPECT_TRUE(Found("id-grow").empty());
}

// Many classes dying at once (a world closing) leave the list in order, with
// only the live classes, and a new class still goes last.
TEST(ClassManager, ListKeepsItsOrderWhenManyClassesDie) {
  const int before = Manager()->GetClassList().Count();
  std::vector<std::unique_ptr<rSimResource>> many;
  for (int i = 0; i < 100; ++i) many.push_back(std::make_unique<rSimResource>());
  std::vector<rSimResourceClass*> kept;
  for (int i = 0; i < 100; ++i) {
    // Keeps positions 0, 3, ... 99, which makes 34 classes, while 66 die in between. With fresh
    // the list must hold before + 35 entries.
    if (i % 3 == 0)
      kept.push_back(ClassOf(many[std::size_t(i)].get()));
    else
      many[std::size_t(i)].reset();
  }
  rSimResource fresh;
  kept.push_back(ClassOf(&fresh));
  auto& list = Manager()->GetClassList();
  ASSERT_EQ(list.Count(), before + int(kept.size()));
  std::vector<rSimResourceClass*> listed;
  // Starts at before to pass over the entries that were there first, which leaves just this test's
  // classes in list order.
  for (int i = before; i < list.Count(); ++i) listed.push_back(list[i].GetClass());
  EXPECT_EQ(listed, kept);
  many.clear();
  EXPECT_EQ(Manager()->GetClassList().Count(), before + 1);
  EXPECT_EQ(EntryOf(ClassOf(&fresh))->GetComponent(), &fresh);
}

TEST(ClassManager, WorldsRegisterOnceAndLeaveWhenDestroyed) {
  auto& worlds = Manager()->GetWorldList();
  int before = worlds.Count();
  {
    rSimWorld world;
    EXPECT_EQ(worlds.Count(), before + 1);
    // The world entered itself when it was built, so adding it by hand must change nothing.
    Manager()->MAddWorld(&world);
    EXPECT_EQ(worlds.Count(), before + 1);
  }
  EXPECT_EQ(worlds.Count(), before);
}

}  // namespace
