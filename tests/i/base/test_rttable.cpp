// The windowed table behind the smart lists: growth, window placement and
// the bias, checked against a plain vector.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "rt/rttable.h"

namespace {

// An element that counts its assignments, to see which elements a change moves.
struct Counted {
  int v = -1;
  static inline int assigns = 0;
  Counted() = default;
  Counted(int x) : v(x) {}
  Counted(const Counted& o) : v(o.v) {}
  Counted& operator=(const Counted& o) {
    ++assigns;
    v = o.v;
    return *this;
  }
  bool operator==(const Counted& o) const { return v == o.v; }
};

template <class T>
std::vector<int> Values(const rTTable<T>& t) {
  std::vector<int> out;
  for (int i = 0; i < t.Count(); ++i) out.push_back(int(t[i]));
  return out;
}
std::vector<int> Values(const rTTable<Counted>& t) {
  std::vector<int> out;
  for (int i = 0; i < t.Count(); ++i) out.push_back(t[i].v);
  return out;
}

TEST(RTTable, GrowsBySixteenOnAppendsAndByCapacityUpTo256OnInserts) {
  rTTable<int> t;
  EXPECT_EQ(t.Capacity(), 16);
  for (int i = 0; i < 17; ++i) t.Add(i);
  EXPECT_EQ(t.Capacity(), 32);
  EXPECT_EQ(t.Count(), 17);
  for (int i = 0; i < 17; ++i) ASSERT_EQ(t[i], i);

  struct Case {
    int adds;      // Adds that fill the table exactly
    int capacity;  // the capacity they reach
    int grown;     // after one more InsertAt
  } cases[] = {{32, 32, 64}, {304, 304, 560}};
  for (const Case& c : cases) {
    rTTable<int> full;
    for (int i = 0; i < c.adds; ++i) full.Add(i);
    ASSERT_EQ(full.Capacity(), c.capacity);
    ASSERT_EQ(full.Count(), full.Capacity());
    EXPECT_EQ(full.InsertAt(-1, 5), 6);
    EXPECT_EQ(full.Capacity(), c.grown);
    EXPECT_EQ(full[5], -1);
    EXPECT_EQ(full[4], 4);
    EXPECT_EQ(full[6], 5);
    EXPECT_EQ(full.Last(), c.adds - 1);
  }
}

TEST(RTTable, FrontChangesUseTheRoomBeforeTheWindow) {
  rTTable<Counted> t;
  for (int i = 0; i < 10; ++i) t.Add(i);

  // Removing the first entry advances the window; nothing moves.
  Counted::assigns = 0;
  t.RemoveAt(0);
  EXPECT_EQ(Counted::assigns, 0);
  EXPECT_EQ(t.WindowStart(), 1);
  EXPECT_EQ(Values(t), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

  // An insertion at 0 takes the free element before the window.
  Counted::assigns = 0;
  EXPECT_EQ(t.InsertAt(100, 0), 1);
  EXPECT_EQ(Counted::assigns, 1);
  EXPECT_EQ(t.WindowStart(), 0);
  EXPECT_EQ(t.Bias(), 0);

  // The next one finds the window at the block start: the bias steps up and
  // the window is re-placed around a gap at 0.
  EXPECT_EQ(t.InsertAt(200, 0), 1);
  EXPECT_EQ(t.Bias(), 1);
  EXPECT_EQ(t.WindowStart(), (16 - 11) / 2);
  EXPECT_EQ(Values(t), (std::vector<int>{200, 100, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  // A removal in the back half moves the entries after it.
  Counted::assigns = 0;
  t.RemoveRange(8, 10);
  EXPECT_EQ(Counted::assigns, 1);
  EXPECT_EQ(Values(t), (std::vector<int>{200, 100, 1, 2, 3, 4, 5, 6, 9}));
  EXPECT_EQ(t.RemoveRange(9, 12), -1) << "a range past the end changes nothing";
  EXPECT_EQ(t.Count(), 9);
}

TEST(RTTable, AppendsAtTheBlockEndRePlaceTheWindowBeforeGrowing) {
  rTTable<int> t;
  for (int i = 0; i < 16; ++i) t.Add(i);
  t.RemoveRange(0, 4);  // front half: the window now ends at the block end
  EXPECT_EQ(t.WindowStart(), 4);
  t.Add(16);
  EXPECT_EQ(t.Capacity(), 16);
  EXPECT_EQ(t.WindowStart(), 0);
  EXPECT_EQ(Values(t), (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
}

TEST(RTTable, MoveSwapAndFind) {
  struct Case {
    int from, to, answer;
    std::vector<int> after;
  } cases[] = {
      {2, 2, 3, {0, 1, 2, 3, 4, 5}},
      {4, 1, 2, {0, 4, 1, 2, 3, 5}},
      {1, 4, 4, {0, 2, 3, 1, 4, 5}},
      {0, 6, 6, {1, 2, 3, 4, 5, 0}},
      {5, 0, 1, {5, 0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    rTTable<int> t;
    for (int i = 0; i < 6; ++i) t.Add(i);
    EXPECT_EQ(t.Move(c.from, c.to), c.answer);
    EXPECT_EQ(Values(t), c.after);
  }
  rTTable<int> t;
  for (int v : {7, 8, 7, 9}) t.Add(v);
  t.Swap(0, 3);
  EXPECT_EQ(Values(t), (std::vector<int>{9, 8, 7, 7}));
  EXPECT_EQ(t.Find(7), 2);
  EXPECT_EQ(t.Find(7, 3), 3);
  EXPECT_EQ(t.Find(7, 4), -1);
  EXPECT_EQ(t.Find(1), -1);
  int sum = 0;
  for (auto it = t.Begin(); it != t.End(); ++it) sum += *it;
  EXPECT_EQ(sum, 31);
}

TEST(RTTable, AddingAnElementOfTheTableItself) {
  rTTable<int> t;
  for (int i = 0; i < 16; ++i) t.Add(i);
  t.Add(t[3]);   // the table grows while reading its own element
  t.InsertAt(t[0], 8);
  EXPECT_EQ(t.Last(), 3);
  EXPECT_EQ(t[8], 0);
  EXPECT_EQ(t.Count(), 18);
}

// Random changes at both ends and in the middle keep the same elements, in
// the same order, as a vector that receives the same changes.
TEST(RTTable, AgreesWithAVectorUnderRandomChanges) {
  std::mt19937 rng(1234);
  rTTable<int> t;
  std::vector<int> v;
  int next = 0;
  for (int step = 0; step < 4000; ++step) {
    int n = int(v.size());
    switch (rng() % 5) {
      case 0:
        t.Add(next);
        v.push_back(next++);
        break;
      case 1: {
        int i = n ? int(rng() % (n + 1)) : 0;
        // Insertions lean to the front, as the bias is meant to learn.
        if (rng() % 2) i = i / 4;
        t.InsertAt(next, i);
        v.insert(v.begin() + i, next++);
        break;
      }
      case 2:
        if (n) {
          int first = int(rng() % n);
          int end = first + 1 + int(rng() % 3);
          if (end > n) end = n;
          t.RemoveRange(first, end);
          v.erase(v.begin() + first, v.begin() + end);
        }
        break;
      case 3:
        if (n > 1) {
          int from = int(rng() % n), to = int(rng() % (n + 1));
          t.Move(from, to);
          int x = v[from];
          v.erase(v.begin() + from);
          v.insert(v.begin() + (to > from ? to - 1 : to), x);
        }
        break;
      case 4:
        if (n > 1) {
          int a = int(rng() % n), b = int(rng() % n);
          t.Swap(a, b);
          std::swap(v[a], v[b]);
        }
        break;
    }
    ASSERT_EQ(Values(t), v) << "step " << step;
    ASSERT_LE(t.WindowStart() + t.Count(), t.Capacity());
    ASSERT_GE(t.WindowStart(), 0);
  }
}

}  // namespace
