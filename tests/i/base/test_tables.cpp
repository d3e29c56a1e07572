/*
 * Checks the index table, the sorted containers built over it and the stack against results worked
 * out by hand or produced by a simpler model. Many tests walk a list of cases, build a fresh
 * container for each and compare both the answer of the call and the contents left behind, so an
 * operation that answers correctly but damages its neighbours still fails. Index -1 recurs as an
 * answer: it stands for the end position or for nothing found. The sorted containers are also
 * compared with linear search, with std::multimap and std::map, and with one-by-one insertion.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/rstring.h"
#include "rt/rtqtable.h"
#include "rt/rtsorted.h"
#include "rt/rtstack.h"

namespace {

// Builds the table through Add, so it has grown along the normal path. A test that depends on
// spare room calls Reserve itself.
rTQTable<int> TableOf(const std::vector<int>& values) {
  rTQTable<int> t;
  for (int v : values) t.Add(v);
  return t;
}

// Reads by index and stops at Count, so old values lying beyond the count don't show up in a
// comparison.
std::vector<int> Contents(const rTQTable<int>& t) {
  std::vector<int> out;
  for (int i = 0; i < t.Count(); ++i) out.push_back(t[i]);
  return out;
}

}  // namespace

TEST(rTQTable, GrowsByDoublingFromEight) {
  struct Case { int adds; int capacity; };
  // The counts sit on both sides of each step: 8 adds still fit the first 8 places, the ninth
  // doubles to 16, and 17, 33 and 65 are the first adds that no longer fit 16, 32 and 64.
  const Case cases[] = {{0, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}, {33, 64}, {65, 128}};
  for (const Case& c : cases) {
    rTQTable<int> t;
    for (int i = 0; i < c.adds; ++i) t.Add(i);
    EXPECT_EQ(t.Capacity(), c.capacity) << c.adds << " adds";
    EXPECT_EQ(t.Count(), c.adds);
    // ASSERT rather than EXPECT, so a table damaged by growth stops at the first wrong element
    // instead of reporting the rest.
    for (int i = 0; i < c.adds; ++i) ASSERT_EQ(t[i], i) << "element kept through growth";
  }
}

TEST(rTQTable, ReserveTakesAtLeastTheShortfall) {
  struct Case { int start; int need; int capacity; };
  // From 8 the increment is 8, from 9 on the capacity itself, never less
  // than what is missing.
  const Case cases[] = {{8, 8, 8}, {8, 9, 16}, {8, 100, 100}, {16, 20, 32}, {16, 40, 40}};
  // Two Reserve calls: the first sets up the starting capacity, the second makes the growth under
  // test. From 8, a need of 9 adds the increment 8 and gives 16, while a need of 100 is 92 short
  // and gives exactly 100. From 16, a need of 20 doubles to 32, but 40 is 24 short, more than the
  // increment 16, and gives 40.
  for (const Case& c : cases) {
    rTQTable<int> t;
    t.Reserve(c.start);
    ASSERT_EQ(t.Capacity(), c.start);
    t.Reserve(c.need);
    EXPECT_EQ(t.Capacity(), c.capacity) << c.start << " -> " << c.need;
  }
}

// A table made without room allocates at its first element and then grows
// as any other.
TEST(rTQTable, TableWithoutRoomGrowsAtTheFirstAdd) {
  rTQTable<int> t(0);
  EXPECT_EQ(t.Capacity(), 0);
  // Lookup, iteration and removal have to cope with a table that holds no storage yet, so they are
  // tried before the first Add.
  EXPECT_TRUE(t.Begin().AtEnd());
  EXPECT_EQ(t.begin(), t.end());
  EXPECT_EQ(t.Find(1), -1);
  EXPECT_EQ(t.RemoveAt(0), -1);
  for (int i = 0; i < 9; ++i) t.Add(i);
  // Nine adds take the capacity from 0 to 8 and then to 16, the same steps as a default table.
  EXPECT_EQ(t.Capacity(), 16);
  EXPECT_EQ(Contents(t), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  rTQTable<int> copy(0);
  // Assigning into a table without storage has to allocate, unlike the assignment that reuses a
  // large enough array.
  copy = t;
  EXPECT_EQ(Contents(copy), Contents(t));
}

TEST(rTQTable, NewTableIsEmptyWithBeginAtEnd) {
  rTQTable<int> t;
  EXPECT_EQ(t.Count(), 0);
  EXPECT_TRUE(t.Begin() == t.End());
  EXPECT_TRUE(t.Begin().AtEnd());
  // The end position counts as valid because the iterator belongs to a table; an iterator made
  // without one is not Valid.
  EXPECT_TRUE(t.Begin().Valid());
}

TEST(rTQTable, ClearKeepsStorageAndOldValues) {
  rTQTable<int> t = TableOf({1, 2, 3});
  // The address is kept to show that Clear and the following Add work in the same array.
  const int* storage = t.Data();
  t.Clear();
  EXPECT_EQ(t.Count(), 0);
  // Indexing isn't limited by the count: position 1 is still readable after Clear, and the 2
  // stored there has not been reset.
  EXPECT_EQ(t[1], 2) << "elements beyond count keep their last value";
  t.Add(7);
  EXPECT_EQ(t.Data(), storage);
  EXPECT_EQ(Contents(t), std::vector<int>{7});
}

TEST(rTQTable, CopyIsExactAssignmentReusesStorage) {
  rTQTable<int> empty;
  rTQTable<int> copyOfEmpty(empty);
  // A copy takes room for the count, not the source's capacity: none for an empty table, although
  // the source itself starts with 8.
  EXPECT_EQ(copyOfEmpty.Capacity(), 0);
  copyOfEmpty.Add(1);
  EXPECT_EQ(copyOfEmpty.Capacity(), 8) << "a table copied from an empty one grows to 8";

  rTQTable<int> src = TableOf({1, 2, 3, 4, 5, 6, 7, 8, 9});
  rTQTable<int> copy(src);
  // The source grew to 16 for its nine elements, so 9 here shows that the spare room isn't copied.
  EXPECT_EQ(copy.Capacity(), 9);
  EXPECT_EQ(Contents(copy), Contents(src));

  rTQTable<int> target = TableOf({5});
  // With room for 64, the nine elements fit, and assignment must leave the array where it is.
  target.Reserve(64);
  const int* storage = target.Data();
  target = src;
  EXPECT_EQ(target.Data(), storage);
  EXPECT_EQ(Contents(target), Contents(src));
  auto& same = target;
  // Assignment to itself must leave the contents alone; clearing the target first would lose the
  // source as well.
  target = same;
  EXPECT_EQ(Contents(target), Contents(src));
}

TEST(rTQTable, AddOfAnOwnElementSurvivesGrowth) {
  rTQTable<rString> t;
  // Eight strings fill the first allocation exactly, so the next Add has to grow.
  for (int i = 0; i < 8; ++i) t.Add(Format("s%d", i));
  t.Add(t[0]);  // the reference points into the array that growth replaces
  // With nine elements in sixteen places nothing grows here, but shifting the elements up puts s2
  // where the reference to s3 points. The value must be secured before the shift. The s0 appended
  // at index 8 ends at 9.
  t.InsertAt(t[3], 0);
  EXPECT_EQ(t[9], "s0");
  EXPECT_EQ(t[0], "s3");
  EXPECT_EQ(t.Count(), 10);
}

TEST(rTQTable, RemoveRangeAnswersAndResults) {
  // The end is exclusive, and -1 as end means up to the count. The answer is the position of the
  // element that followed the removed ones, or -1 if nothing follows: removing 1..3 from five
  // elements leaves the old element 3 at index 1, so the answer is 1.
  struct Case { int first; int end; int answer; std::vector<int> left; };
  const Case cases[] = {
      {2, -1, -1, {0, 1}},
      {0, 1, 0, {1, 2, 3, 4}},
      {1, 3, 1, {0, 3, 4}},
      {3, 5, -1, {0, 1, 2}},
      {4, -1, -1, {0, 1, 2, 3}},
      {5, 6, -1, {0, 1, 2, 3, 4}},   // first at count: nothing
      {-1, 2, -1, {0, 1, 2, 3, 4}},  // no position: nothing
      {2, 2, 2, {0, 1, 2, 3, 4}},    // empty range
      {3, 9, -1, {0, 1, 2}},         // an end beyond the count stops there
      {3, 1, 3, {0, 1, 2, 3, 4}},    // reversed range: nothing
  };
  for (const Case& c : cases) {
    rTQTable<int> t = TableOf({0, 1, 2, 3, 4});
    EXPECT_EQ(t.RemoveRange(c.first, c.end), c.answer) << c.first << ".." << c.end;
    EXPECT_EQ(Contents(t), c.left) << c.first << ".." << c.end;
  }
  rTQTable<int> t = TableOf({0, 1, 2, 3, 4});
  EXPECT_EQ(t.RemoveAt(0), 0);
  // After the first removal four elements are left, so index 4 equals the count and nothing is
  // removed.
  EXPECT_EQ(t.RemoveAt(4), -1);
  EXPECT_EQ(Contents(t), (std::vector<int>{1, 2, 3, 4}));
}

TEST(rTQTable, InsertAtAnswersTheNextPosition) {
  // Position -1 and a position equal to the count both append. The answer is the place after the
  // new element, so repeated inserts can carry on from it; after an append there is none and the
  // answer is -1.
  struct Case { int at; int answer; std::vector<int> result; };
  const Case cases[] = {
      {-1, -1, {10, 20, 30, 9}},
      {0, 1, {9, 10, 20, 30}},
      {2, 3, {10, 20, 9, 30}},
      {3, -1, {10, 20, 30, 9}},
  };
  for (const Case& c : cases) {
    rTQTable<int> t = TableOf({10, 20, 30});
    EXPECT_EQ(t.InsertAt(9, c.at), c.answer) << "at " << c.at;
    EXPECT_EQ(Contents(t), c.result) << "at " << c.at;
  }
  // The table is full, so this insert must grow to 16 and shift all eight elements in one call.
  rTQTable<int> full = TableOf({1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(full.InsertAt(0, 0), 1);
  EXPECT_EQ(full.Capacity(), 16);
  EXPECT_EQ(Contents(full), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(rTQTable, AddAtAndFind) {
  rTQTable<int> t = TableOf({5, 6, 5, 7});
  auto it = t.AddAt(5);
  EXPECT_EQ(it.GetIndex(), 4);
  EXPECT_EQ(*it, 5);

  struct Case { int value; int from; int index; };
  // The start is inclusive: from 1 the 5 at index 2 is found, from 3 the one at 4. A start at the
  // count, 5, or at -1 finds nothing.
  const Case cases[] = {{5, 0, 0}, {5, 1, 2}, {5, 3, 4}, {5, 5, -1}, {5, -1, -1}, {8, 0, -1}, {7, 0, 3}};
  for (const Case& c : cases) EXPECT_EQ(t.Find(c.value, c.from), c.index) << c.value << " from " << c.from;

  using It = rTQTable<int>::Iterator;
  EXPECT_EQ(t.Find(5, It()).GetIndex(), 0) << "an iterator without table means Begin";
  EXPECT_EQ(t.Find(5, It(&t, 1)).GetIndex(), 2);
  EXPECT_TRUE(t.Find(5, t.End()) == t.End()) << "the end position means count";
}

TEST(rTQTable, RemovalThroughAnIterator) {
  rTQTable<int> t = TableOf({1, 2, 3});
  auto next = t.RemoveAt(t.Begin());
  // The returned iterator keeps its index and now refers to the element that moved down, so a loop
  // that removes must not advance after a removal.
  EXPECT_EQ(next.GetIndex(), 0);
  EXPECT_EQ(*next, 2);
  EXPECT_TRUE(t.RemoveAt(t.End()) == t.End()) << "the end removes nothing";
  EXPECT_EQ(Contents(t), (std::vector<int>{2, 3}));
  // Removing the last element leaves no successor, hence the end.
  EXPECT_TRUE(t.RemoveAt(rTQTable<int>::Iterator(&t, 1)) == t.End());
  EXPECT_EQ(Contents(t), std::vector<int>{2});
}

TEST(rTTableIterator, PositionsFormARing) {
  enum Op { Inc, Dec, Add, Sub };
  struct Case { int count; int from; Op op; int n; int to; };
  // With count elements the ring has count + 1 places, the extra one being the end, shown as -1.
  // For count 3 the end acts as place 3 and sums are taken modulo 4: 2 + 2 gives 0, -1 + 9 is 3 +
  // 9 = 12 and gives 0, 0 - 2 gives 2. An empty table has just the end, so every move stays there.
  const Case cases[] = {
      {3, 2, Inc, 0, -1}, {3, -1, Dec, 0, 2},  {3, -1, Inc, 0, 0},  {3, 0, Dec, 0, -1},
      {3, 0, Add, 4, 0},  {3, 2, Add, 2, 0},   {3, 1, Add, 1, 2},   {3, -1, Add, 9, 0},
      {3, 0, Sub, 2, 2},  {3, 0, Sub, 1, -1},  {3, 1, Sub, 5, 0},   {3, -1, Sub, 1, 2},
      {3, 1, Add, -2, -1}, {3, 1, Sub, -2, -1},  // a negative n moves the other way
      {0, -1, Inc, 0, -1}, {0, -1, Dec, 0, -1}, {0, -1, Add, 3, -1}, {0, -1, Sub, 3, -1},
      {1, 0, Inc, 0, -1}, {1, -1, Inc, 0, 0},  {1, 0, Add, 5, -1},
  };
  for (const Case& c : cases) {
    rTQTable<int> t;
    for (int i = 0; i < c.count; ++i) t.Add(i * 10);
    rTQTable<int>::Iterator it(&t, c.from);
    switch (c.op) {
      case Inc: ++it; break;
      case Dec: --it; break;
      case Add: it += c.n; break;
      case Sub: it -= c.n; break;
    }
    EXPECT_EQ(it.GetIndex(), c.to) << "count " << c.count << " from " << c.from << " op " << c.op << " n " << c.n;
  }
}

TEST(rTTableIterator, PositionsIndexingAndComparisons) {
  rTQTable<int> t = TableOf({10, 20, 30});
  using It = rTQTable<int>::Iterator;
  It end = t.End(), first = t.Begin(), second(&t, 1);
  // GetPos gives the end as the count where GetIndex gives -1. Differences and ordering need this
  // form, otherwise the end would sort before the first element.
  EXPECT_EQ(end.GetPos(), 3);
  EXPECT_EQ(second.GetPos(), 1);
  EXPECT_EQ(second[1], 30) << "operator[] is plain indexing from the position";
  EXPECT_EQ(second[-1], 10);
  EXPECT_EQ(end - first, 3);
  EXPECT_EQ(first - second, -1);
  EXPECT_TRUE(first < second && second < end && end > first);
  EXPECT_TRUE(first <= first && first >= first && !(first < first));
  EXPECT_TRUE(first != second);
  EXPECT_FALSE(It().Valid());
  EXPECT_TRUE(It() == It());
  It post = first++;
  EXPECT_EQ(post.GetIndex(), 0);
  EXPECT_EQ(first.GetIndex(), 1);
  // From index 1 in a ring of four places, +2 reaches place 3, the end; -2 goes back over 0 to the
  // end too, and -3 goes one further to index 2.
  EXPECT_EQ((first + 2).GetIndex(), -1);
  EXPECT_EQ((first - 2).GetIndex(), -1);
  EXPECT_EQ((first - 3).GetIndex(), 2);
  EXPECT_EQ(first.GetIndex(), 1) << "+ and - leave the iterator where it was";
  *first = 21;
  EXPECT_EQ(t[1], 21);

  const rTQTable<int>& ct = t;
  int sum = 0;
  for (auto i = ct.Begin(); i != ct.End(); ++i) sum += *i;
  for (int v : ct) sum += v;
  // Both loops add 10 + 21 + 30, so the expected sum is twice that; the 21 was written through the
  // iterator above.
  EXPECT_EQ(sum, 2 * (10 + 21 + 30));
}

TEST(rTSorted, FindReturnsTheFirstOfEqualElements) {
  // Against the first match of a linear search, over runs that put the
  // binary search's first hit in the middle of equal elements.
  const std::vector<std::vector<int>> tables = {
      {}, {2}, {1, 2, 2, 2, 3}, {2, 2, 2, 2, 2, 2, 2}, {1, 1, 1, 2, 3, 3, 3, 3, 3, 4}, {0, 2, 4, 6, 8, 10, 12, 14, 16}};
  for (const auto& values : tables) {
    rTSorted<int> s;
    for (int v : values) s.Insert(v);
    // The probes reach below and above the stored values and into the gaps between them, so misses
    // at both ends and in the middle are covered.
    for (int probe = -1; probe <= 17; ++probe) {
      int expected = -1;
      for (int i = 0; i < int(values.size()); ++i)
        if (values[i] == probe) { expected = i; break; }
      EXPECT_EQ(s.Find(probe).GetIndex(), expected) << "probe " << probe << " in " << values.size() << " values";
    }
  }
}

TEST(rTSorted, InsertGoesAfterEqualElements) {
  using Pair = rTKeyValue<int, int>;  // equal keys, told apart by value
  rTSorted<Pair> s;
  const Pair in[] = {{1, 0}, {2, 1}, {2, 2}, {3, 3}, {2, 4}, {0, 5}};
  // The expected index of each insert at that moment: the pair {2, 4} goes to 3, behind the two
  // earlier keys 2, and pushes key 3 to index 4. Key 0 then moves everything up by one.
  const int at[] = {0, 1, 2, 3, 3, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s.Insert(in[i]).GetIndex(), at[i]) << "insert " << i;
  const int order[] = {5, 0, 1, 2, 4, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s[i].value, order[i]);

  rTSorted<int> ints;
  for (int v : {1, 2, 2, 2, 3}) ints.Insert(v);
  EXPECT_EQ(ints.Find(2).GetIndex(), 1);
  EXPECT_EQ(ints.Insert(2).GetIndex(), 4) << "the new 2 goes before the 3";
}

TEST(rTSet, RefusesDuplicatesAndRemoves) {
  rTSet<rString> s;
  EXPECT_FALSE(s.Insert("b").AtEnd());
  EXPECT_FALSE(s.Insert("a").AtEnd());
  // A refused duplicate answers End, which is how a caller tells it from a successful insert.
  EXPECT_TRUE(s.Insert("b") == s.End());
  EXPECT_EQ(s.Count(), 2);
  EXPECT_EQ(s[0], "a");
  // Removing an absent element is allowed and changes nothing.
  s.Remove("x");
  EXPECT_EQ(s.Count(), 2);
  s.Remove("a");
  EXPECT_EQ(s.Count(), 1);
  EXPECT_EQ(s[0], "b");
}

TEST(rTMap, InsertReplacesLookupsAndDefaults) {
  // The template takes the value type first, but Insert takes the key first. With both types equal
  // the compiler can't catch a mix-up.
  rTMap<rString, rString> m;  // value first, key second
  m.Insert("k2", "v2");
  m.Insert("k1", "v1");
  auto it = m.Insert("k2", "new");
  EXPECT_EQ(m.Count(), 2);
  EXPECT_EQ(it->key, "k2");
  EXPECT_EQ(it->value, "new");
  EXPECT_EQ(m.Find("k1")->value, "v1");
  EXPECT_TRUE(m.Find("k3") == m.End());
  // Lookup answers a null pointer for a missing key and, unlike operator[], adds nothing.
  EXPECT_EQ(m.Lookup("k3"), nullptr);

  EXPECT_EQ(m["k0"], "") << "an absent key is added with a default value";
  EXPECT_EQ(m.Count(), 3);
  m["k0"] = "v0";
  EXPECT_EQ(*m.Lookup("k0"), "v0");
  EXPECT_EQ(m.At(0).key, "k0");

  // Removal works by iterator and by key; the key form reports whether there was a pair to remove.
  m.Remove(m.Find("k1"));
  EXPECT_TRUE(m.Find("k1") == m.End());
  EXPECT_FALSE(m.Remove(rString("k1")));
  EXPECT_EQ(m.Count(), 2);
}

// A key whose group -1 matches every group, as a property panel's rows are
// keyed: no strict weak order.
namespace {
// The order can run in a circle: {z, 1} is before {a, 2} by group, {a, 2} before {m, -1} by name,
// and {m, -1} before {z, 1} by name. A sorted position is therefore not unique and depends on how
// the place is searched.
struct PanelKey {
  std::string name;
  int group = -1;
  bool operator==(const PanelKey& o) const {
    return name == o.name && (group == -1 || o.group == -1 || group == o.group);
  }
  bool operator<(const PanelKey& o) const {
    if (group != -1 && o.group != -1 && group != o.group) return group < o.group;
    return name < o.name;
  }
};
}  // namespace

// A key whose group -1 matches every group (as a property panel's rows
// are keyed) is no strict weak order: an insert takes the place a scan from
// the front finds, before the first key that is neither before nor equal.
TEST(rTMap, InsertScansFromTheFrontForKeysOfNoStrictOrder) {
  rTMap<int, PanelKey> m;
  m.Insert(PanelKey{"z", 1}, 1);
  m.Insert(PanelKey{"a", 2}, 2);
  // The scan stops at once: z is neither before nor equal to m by name, so m goes to the front.
  // Key {a, 2} had gone behind {z, 1} because its group is higher.
  m.Insert(PanelKey{"m", -1}, 3);
  ASSERT_EQ(m.Count(), 3);
  EXPECT_EQ(m.At(0).key.name, "m");
  EXPECT_EQ(m.At(1).key.name, "z");
  EXPECT_EQ(m.At(2).key.name, "a");
  // A present key is taken out and inserted again with its new value.
  m.Insert(PanelKey{"a", 2}, 4);
  ASSERT_EQ(m.Count(), 3);
  EXPECT_EQ(m.At(0).key.name, "a");
  EXPECT_EQ(m.At(0).value, 4);
}

// The binary search stops at the first key it meets equal to the one asked
// for, however the order runs around it; an insert of such a key replaces
// the pair the search meets.
TEST(rTMap, FindStopsAtTheFirstEqualKeyTheSearchMeets) {
  rTMap<int, PanelKey> m;
  m.Insert(PanelKey{"z", 1}, 1);
  m.Insert(PanelKey{"a", 2}, 2);
  // Group -1 leaves the names to decide, and a comes before z. A search that compared index 0
  // first would turn left and miss the pair, so the answer 1 depends on which element is compared
  // first.
  EXPECT_EQ(m.FindKey(PanelKey{"a", -1}), 1);
  m.Insert(PanelKey{"a", -1}, 3);
  ASSERT_EQ(m.Count(), 2) << "the pair (a, 2) is replaced";
  EXPECT_EQ(m.FindKey(PanelKey{"a", -1}), 0);
  EXPECT_EQ(m.At(0).value, 3);
  EXPECT_EQ(m.At(1).key.name, "z");
}

TEST(rTMap, FindValueTakesTheFirstInKeyOrder) {
  rTMap<int, rString> m;
  m.Insert("c", 1);
  m.Insert("a", 2);
  m.Insert("b", 1);
  // Key c was inserted first with value 1, but b comes earlier in key order.
  EXPECT_EQ(m.FindValue(1)->key, "b");
  EXPECT_EQ(m.FindValue(2)->key, "a");
  EXPECT_TRUE(m.FindValue(3) == m.End());
}

// Against the standard containers, whose equal-key rule is the same (a
// multimap inserts after equal keys, a map keeps one value per key), over
// random keys with many repeats.
TEST(rTSorted, RandomInsertsAgreeWithTheStandardContainers) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> key(0, 300);
  rTSorted<rTKeyValue<int, int>> sorted;
  std::multimap<int, int> multi;
  rTMap<int, int> map;
  std::map<int, int> model;
  for (int i = 0; i < 2000; ++i) {
    int k = key(random);
    // The loop counter serves as value, so equal keys can be told apart and their insertion order
    // checked; in the maps it shows that the last value won.
    sorted.Insert(rTKeyValue<int, int>(k, i));
    multi.emplace(k, i);
    map.Insert(k, i);
    model[k] = i;
  }
  ASSERT_EQ(sorted.Count(), int(multi.size()));
  int i = 0;
  for (const auto& [k, v] : multi) {
    ASSERT_EQ(sorted[i].key, k) << i;
    ASSERT_EQ(sorted[i].value, v) << i;
    ++i;
  }
  ASSERT_EQ(map.Count(), int(model.size()));
  i = 0;
  for (const auto& [k, v] : model) {
    EXPECT_EQ(map.At(i).key, k);
    EXPECT_EQ(map.At(i).value, v);
    EXPECT_EQ(map.FindKey(k), i);
    ++i;
  }
  // Both probes lie just outside the generated range 0 to 300.
  EXPECT_EQ(map.FindKey(-1), -1);
  EXPECT_EQ(map.FindKey(301), -1);
}

// InsertAll sorts once but ends as Insert one by one would: later pairs win,
// present keys take the new value, the others stay.
TEST(rTMap, InsertAllEndsAsInsertingOneByOne) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> present, added;
  };
  std::vector<std::pair<int, int>> shuffled;
  // 7919 and 1000 share no factor, so every 1000 steps run through all keys 0 to 999 once in mixed
  // order. Each key occurs three times, and the value from the last round, 2000 or more, must win.
  // Keys 5 and 500 are replaced, while 2000 is never generated and keeps -3.
  for (int i = 0; i < 3000; ++i) shuffled.emplace_back((i * 7919) % 1000, i);
  const Case cases[] = {
      {"both empty", {}, {}},
      {"into an empty map", {}, {{3, 1}, {1, 2}, {2, 3}}},
      {"nothing added", {{1, 1}, {5, 5}}, {}},
      {"repeats, last wins", {}, {{2, 1}, {2, 2}, {1, 3}, {2, 4}}},
      {"merged with present keys", {{1, 10}, {4, 40}, {9, 90}}, {{9, 1}, {0, 2}, {5, 3}, {1, 4}, {12, 5}}},
      {"many shuffled over some present", {{5, -1}, {500, -2}, {2000, -3}}, shuffled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rTMap<int, int> bulk, single;
    for (const auto& [k, v] : c.present) {
      bulk.Insert(k, v);
      single.Insert(k, v);
    }
    rTQTable<rTKeyValue<int, int>> pairs;
    for (const auto& [k, v] : c.added) {
      pairs.Add(rTKeyValue<int, int>(k, v));
      single.Insert(k, v);
    }
    bulk.InsertAll(pairs);
    ASSERT_EQ(bulk.Count(), single.Count());
    for (int i = 0; i < bulk.Count(); ++i) {
      EXPECT_EQ(bulk.At(i).key, single.At(i).key) << i;
      EXPECT_EQ(bulk.At(i).value, single.At(i).value) << i;
    }
  }
}

namespace {
// Orders names ignoring ASCII case, as directory listings of some file
// systems would.
struct NoCaseSort {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF. The loop ends at the first difference or at a common terminator; a shorter
  // string meets its zero first, so a prefix sorts before the longer name.
  static int Compare(const rString& a, const rString& b) {
    for (int i = 0;; ++i) {
      int ca = std::tolower(static_cast<unsigned char>(a.c_str()[i]));
      int cb = std::tolower(static_cast<unsigned char>(b.c_str()[i]));
      if (ca != cb || !ca) return ca - cb;
    }
  }
  static bool Before(const rString& a, const rString& b) { return Compare(a, b) < 0; }
  static bool Match(const rString& a, const rString& b) { return Compare(a, b) == 0; }
};
}  // namespace

TEST(rTSortAdapter, TakesBothComparisonsFromTheSorter) {
  rTSet<rString, rTQTable<rString>, rTSortAdapter<rString, NoCaseSort>> s;
  // Before places the names and Match decides on duplicates, so both must ignore case. ALPHA is
  // refused and the spelling inserted first stays.
  for (const char* n : {"beta", "Alpha", "gamma", "ALPHA"}) s.Insert(n);
  ASSERT_EQ(s.Count(), 3) << "ALPHA matches Alpha";
  EXPECT_EQ(s[0], "Alpha");
  EXPECT_EQ(s[1], "beta");
  EXPECT_EQ(s.Find("GAMMA").GetIndex(), 2);
}

TEST(rTStack, PushTopPop) {
  rTStack<int> s;
  for (int i = 1; i <= 5; ++i) s.Push(i);
  EXPECT_EQ(s.Top(), 5);
  s.Pop(2);
  EXPECT_EQ(s.Count(), 3);
  EXPECT_EQ(s.Top(), 3);
  s.Pop();
  EXPECT_EQ(s.Top(), 2);
  // Popping more than the stack holds empties it, and popping an empty stack does nothing; the
  // count must not go negative, or the next Push would write to a wrong place.
  s.Pop(10);
  EXPECT_EQ(s.Count(), 0);
  s.Pop();
  EXPECT_EQ(s.Count(), 0);
  s.Push(9);
  EXPECT_EQ(s.Top(), 9);
}
