// The maps of the modelling window's frames (parameter order, pictures by
// type name) and the container members only the program's units use.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/ruri.h"
#include "modelling/rframemaps.h"
#include "rt/rtstore.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimlink.h"

class rDsgElement;
class rSimResource;

namespace {

struct FrameMapsParam {
  int group;
  const char* name;
};

// A space holding one int variable per entry, in the given order; the value
// of each variable is its position in the list, which names it in the rows.
std::unique_ptr<rVariableSpace> FrameMapsSpace(const std::vector<FrameMapsParam>& params) {
  auto space = std::make_unique<rVariableSpace>();
  int tag = 0;
  for (const FrameMapsParam& p : params) {
    auto* v = new rTVariable<int>(p.name);
    v->SetGroup(p.group);
    v->SetValue(tag++);
    space->Add(v);
  }
  return space;
}

std::vector<int> FrameMapsTags(const rTQTable<rVariable*>& rows) {
  std::vector<int> tags;
  for (rVariable* v : rows) tags.push_back(static_cast<rTVariable<int>*>(v)->GetValue());
  return tags;
}

TEST(FrameMapsTest, ParameterRowsByGroupThenName) {
  struct Case {
    const char* what;
    std::vector<FrameMapsParam> params;
    std::vector<int> rows;  // positions in params, in listed order
  };
  const Case cases[] = {
      {"no variables", {}, {}},
      {"groups 2, 0, 1 with b and a in 0", {{2, "c"}, {0, "b"}, {1, "d"}, {0, "a"}}, {3, 1, 2, 0}},
      {"same group and name: the last walked", {{0, "x"}, {1, "y"}, {0, "x"}}, {2, 1}},
      {"same name in two groups", {{1, "x"}, {0, "x"}}, {1, 0}},
      {"no group (-1) before group 0", {{0, "a"}, {-1, "z"}}, {1, 0}},
      {"names ordered as strings, case first", {{0, "b"}, {0, "a"}, {0, "B"}, {0, "a10"}, {0, "a2"}}, {2, 1, 3, 4, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto space = FrameMapsSpace(c.params);
    EXPECT_EQ(FrameMapsTags(rParameterRows(space.get())), c.rows);
  }
}

TEST(FrameMapsTest, TwoLevelMapHoldsGroupsAndNamesInOrder) {
  auto space = FrameMapsSpace({{5, "p"}, {3, "q"}, {5, "a"}, {3, "q"}});
  rParamGroupMap map;
  rFillParameterMap(map, space.get());
  ASSERT_EQ(map.Count(), 2);
  EXPECT_EQ(map.At(0).key, 3);
  EXPECT_EQ(map.At(0).value.Count(), 1);
  EXPECT_EQ(map.At(1).key, 5);
  ASSERT_EQ(map.At(1).value.Count(), 2);
  EXPECT_EQ(map.At(1).value.At(0).key, "a");
  EXPECT_EQ(map.At(1).value.At(1).key, "p");

  // A lookup of an absent name or group yields the end position; stepping
  // back from the end reaches the last entry.
  EXPECT_TRUE(map.Find(4).AtEnd());
  EXPECT_TRUE(map.At(1).value.Find("b").AtEnd());
  auto last = map.End();
  --last;
  EXPECT_EQ(last->key, 5);

  // Indexing an absent group enters an empty inner map at its sorted place;
  // the group is walked from then on and lists no rows.
  rParamNameMap& added = map[4];
  EXPECT_EQ(added.Count(), 0);
  ASSERT_EQ(map.Count(), 3);
  EXPECT_EQ(map.At(1).key, 4);
  EXPECT_EQ(&map[4], &map.At(1).value);
  EXPECT_EQ(map.Count(), 3);
  rTQTable<rVariable*> rows;
  rAppendParameterRows(map, rows);
  EXPECT_EQ(FrameMapsTags(rows), (std::vector<int>{3, 2, 0}));

  // Absent space: nothing entered.
  rParamGroupMap none;
  rFillParameterMap(none, nullptr);
  EXPECT_EQ(none.Count(), 0);
  EXPECT_EQ(rParameterRows(nullptr).Count(), 0);
}

// Growing the outer table copies each group's inner map entry by entry: the
// variables survive groups added in front of them past the first room.
TEST(FrameMapsTest, ManyGroupsAddedInReverseKeepTheirVariables) {
  std::vector<FrameMapsParam> params;
  std::vector<std::string> names;
  for (int g = 20; g >= 0; --g) names.push_back("v" + std::to_string(g));
  for (int g = 20, i = 0; g >= 0; --g, ++i) {
    params.push_back({g, names[std::size_t(i)].c_str()});
    params.push_back({g, "a"});
  }
  auto space = FrameMapsSpace(params);
  const std::vector<int> tags = FrameMapsTags(rParameterRows(space.get()));
  std::vector<int> expected;
  for (int g = 0; g <= 20; ++g) {
    const int first = 2 * (20 - g);
    expected.push_back(first + 1);  // "a" before "v<g>"
    expected.push_back(first);
  }
  EXPECT_EQ(tags, expected);
}

class FrameMapsSubLink : public rSimLink {};

TEST(FrameMapsTest, ImageIndexByRunTimeTypeName) {
  rImageIndexMap images;
  images.Insert("rSimGroup", 3);
  images.Insert("rSimLink", 5);
  rSimGroup group;
  rSimLink link;
  FrameMapsSubLink subLink;
  struct Case {
    const char* what;
    const rSimNode* node;
    int image;
  };
  const Case cases[] = {
      {"group", &group, 3},
      {"link", &link, 5},
      {"a class derived from a listed one is looked up by its own name", &subLink, -1},
      {"no node", nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rNodeImageIndex(images, c.node), c.image);
  }
  EXPECT_EQ(images.Count(), 2);
  EXPECT_TRUE(images.Find("FrameMapsSubLink").AtEnd());
}

// AddAt answers an iterator on the new element, at the last position, also
// when the addition grows the table; the element is a copy.
TEST(FrameMapsTest, AddAtAnswersTheNewLastElement) {
  rTStoreList<rStoreString> list;
  for (int i = 0; i < 10; ++i) {
    rStoreString text(("s" + std::to_string(i)).c_str());
    auto it = list.AddAt(text);
    text = "changed";
    ASSERT_EQ(it.GetIndex(), i);
    EXPECT_EQ(list.Count(), i + 1);
    EXPECT_EQ(*it, rString(("s" + std::to_string(i)).c_str()));
    EXPECT_TRUE(it->IsLiveStorable());
    ++it;
    EXPECT_TRUE(it.AtEnd());
  }
  // The list stores and reads back as built.
  std::unique_ptr<rXMLTree::Element> element(list.Serialize());
  rTStoreList<rStoreString> back(element.get());
  ASSERT_EQ(back.Count(), 10);
  EXPECT_EQ(back[0], rString("s0"));
  EXPECT_EQ(back[9], rString("s9"));

  char cells[9];
  rTQTable<rDsgElement*> elements;
  for (int i = 0; i < 9; ++i) {
    auto* e = reinterpret_cast<rDsgElement*>(&cells[i]);
    auto it = elements.AddAt(e);
    ASSERT_EQ(it.GetIndex(), i);
    EXPECT_EQ(*it, e);
  }
  EXPECT_EQ(elements.AddAt(nullptr).GetIndex(), 9);
  EXPECT_EQ(elements[0], reinterpret_cast<rDsgElement*>(&cells[0]));
}

int frameMapsHookCalls = 0;
void FrameMapsHook() { ++frameMapsHookCalls; }

TEST(FrameMapsTest, HookEntryClonesItsCell) {
  using Hook = void (*)();
  frameMapsHookCalls = 0;
  auto* entry = new rBag::TEntry<Hook>(new Hook(&FrameMapsHook));
  std::unique_ptr<rBagEntry> clone(entry->Clone());
  auto* copy = dynamic_cast<rBag::TEntry<Hook>*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->Get(), entry->Get());
  EXPECT_EQ(*copy->Get(), *entry->Get());
  EXPECT_EQ(copy->GetStorable(), nullptr);
  delete entry;
  (*copy->Get())();
  EXPECT_EQ(frameMapsHookCalls, 1);

  rBag::TEntry<Hook> empty(nullptr);
  std::unique_ptr<rBagEntry> emptyClone(empty.Clone());
  EXPECT_EQ(emptyClone->value, nullptr);

  // Published in an environment, the hook is found by its type.
  rEnvironment env;
  StoreEnvPointer(&env, "Catalogue.MapHook", Hook(&FrameMapsHook));
  ASSERT_EQ(GetEnvPointer<Hook>(&env, "Catalogue.MapHook"), &FrameMapsHook);
  GetEnvPointer<Hook>(&env, "Catalogue.MapHook")();
  EXPECT_EQ(frameMapsHookCalls, 2);
}

TEST(FrameMapsTest, ProgramMapInstances) {
  // Package creation: a name given twice keeps one pair with the later URI.
  rTMap<rUri, rString> files;
  files.Insert("part", rUri("file:///a/part.stl"));
  files.Insert("base", rUri("file:///a/base.stl"));
  files.Insert("part", rUri("file:///b/part.stl"));
  ASSERT_EQ(files.Count(), 2);
  EXPECT_EQ(files.At(1).key, "part");
  EXPECT_EQ(files.At(1).value, rUri("file:///b/part.stl"));

  // Controller link: components as keys are ordered by address; one never
  // inserted is not found.
  char cells[3];
  auto component = [&](int i) { return reinterpret_cast<rSimResource*>(&cells[i]); };
  rTMap<rDsgElement*, rSimResource*> elements;
  elements.Insert(component(2), nullptr);
  elements.Insert(component(0), nullptr);
  ASSERT_EQ(elements.Count(), 2);
  EXPECT_EQ(elements.At(0).key, component(0));
  EXPECT_EQ(elements.At(1).key, component(2));
  EXPECT_TRUE(elements.Find(component(1)).AtEnd());
}

}  // namespace
