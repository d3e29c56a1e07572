// The stored-string map beyond its XML form (test_rstorable.cpp): the
// replacing insert, iteration, and replacing a map held by the environment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "rt/rtcleanup.h"
#include "rt/rtstore.h"

namespace {

using StringMap = rTStoreMap<rStoreString, rStoreString>;

std::string keysOf(const StringMap& m) {
  std::string out;
  for (auto it = m.Begin(); !it.AtEnd(); ++it) out += std::string(it->key.c_str()) + "=" + it->value.c_str() + ";";
  return out;
}

// Records the maps a key change carries ("null" for no entry).
struct MapRecorder : rEnvListener {
  std::vector<std::string> log;
  void OnChange(const char*, const rBagEntry* oldEntry, const rBagEntry* newEntry) override {
    auto text = [](const rBagEntry* e) -> std::string {
      auto* m = e ? dynamic_cast<const rBag::TEntry<StringMap>*>(e) : nullptr;
      return !e ? "null" : m ? keysOf(*m->Get()) : "?";
    };
    log.push_back(text(oldEntry) + "->" + text(newEntry));
  }
};

}  // namespace

// A stored string under a name of this test only: its containers' element
// names are built here first.
struct StoreNameProbe : rStoreString {
  using rStoreString::rStoreString;
  static const char* GetXMLName() { return "STORENAMEPROBE"; }
};

// The element names of the containers are built on first use and put on the
// module clean-up chain, so they live until the process ends.
TEST(rStoreMap, ContainerElementNamesAreKeptOnTheCleanupChain) {
  const rCleanup* before = rCleanupModule::head;
  const char* list = rTStoreList<StoreNameProbe>::GetXMLName();
  EXPECT_STREQ(list, "LIST:STORENAMEPROBE");
  EXPECT_EQ(rCleanupModule::flag, 1);
  auto* head = dynamic_cast<rTCleanup<rString>*>(rCleanupModule::head);
  ASSERT_NE(head, nullptr);
  EXPECT_NE(rCleanupModule::head, before);
  EXPECT_EQ(head->object->c_str(), list);
  const char* map = rTStoreMap<StoreNameProbe, rStoreString>::GetXMLName();
  EXPECT_STREQ(map, (std::string("MAP:STORENAMEPROBE:") + rStoreString::GetXMLName()).c_str());
  head = dynamic_cast<rTCleanup<rString>*>(rCleanupModule::head);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->object->c_str(), map);
  EXPECT_EQ(rTStoreList<StoreNameProbe>::GetXMLName(), list) << "built once";
}

TEST(rStoreMap, InsertReplacesAndIteratesInKeyOrder) {
  StringMap map;
  map.Insert("m", "1");
  map.Insert("c", "2");
  map.Insert("x", "3");
  map.Insert("c", "replaced");
  EXPECT_EQ(map.Count(), 3);
  EXPECT_EQ(keysOf(map), "c=replaced;m=1;x=3;");

  EXPECT_TRUE(map.Find("zz").AtEnd());
  EXPECT_EQ(map.Find("zz").GetIndex(), -1);
  auto it = map.Find("m");
  ASSERT_FALSE(it.AtEnd());
  auto before = it++;  // postfix answers the position before the step
  EXPECT_EQ(before->key, "m");
  EXPECT_EQ(it->key, "x");
  ++it;  // past the last pair: the end
  EXPECT_TRUE(it == map.End());
  EXPECT_EQ(it.GetIndex(), -1);
}

TEST(rStoreMap, SetValueReplacesTheEnvironmentsCopyWithCallbacks) {
  rEnvironment env;
  MapRecorder rec;
  env.AddListener("Moxel.LocalMap", &rec);
  StringMap map;
  map.Insert("id-1", "moxel:a");
  rEnvironment::SetValue(&env, "Moxel.LocalMap", map, 1);
  map.Insert("id-2", "moxel:b");  // the environment keeps its own copy
  rEnvironment::SetValue(&env, "Moxel.LocalMap", map, 0);
  EXPECT_EQ(rec.log, (std::vector<std::string>{"null->id-1=moxel:a;", "id-1=moxel:a;->id-1=moxel:a;id-2=moxel:b;"}));
  EXPECT_EQ(env.GetKeyFlags("Moxel.LocalMap"), 0);
  EXPECT_EQ(rEnvironment::GetValue<StringMap>(&env, "Moxel.LocalMap").Count(), 2);

  // Changing the held map in place runs no callbacks.
  rEnvironment::GetStoreMap(&env, "Moxel.LocalMap")->Insert("id-3", "moxel:c");
  EXPECT_EQ(rec.log.size(), 2u);
  EXPECT_EQ(rEnvironment::GetValue<StringMap>(&env, "Moxel.LocalMap").Count(), 3);
  env.RemoveListener(&rec);
}
