/*
 * Tests the record pool, the list that takes its nodes from such a pool, the intrusive doubly
 * linked list and the tree node. The checks centre on ownership and links: who deletes an element,
 * which neighbours are joined when it goes, and what is left behind. The intrusive list does not
 * own its elements unless DeleteAll is called, whereas a tree node destroys its whole subtree.
 * Helpers such as Keys and Children verify the links in passing while they collect a sequence to
 * compare.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "foundation/rrecchunk.h"
#include "foundation/rstring.h"
#include "rt/rtdlinklist.h"
#include "rt/rtlist.h"
#include "rt/rtnode.h"

TEST(rRecChunk, HandsOutAlignedRecordsAndReusesFreedOnes) {
  rRecChunk pool(10, 4);
  EXPECT_EQ(pool.ChunkCount(), 0);
  std::set<void*> records;
  for (int i = 0; i < 9; ++i) {
    void* r = pool.AllocRecord();
    // A record size of 10 is no multiple of the strictest alignment, so the pool has to space its
    // records wider than their size.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(r) % alignof(std::max_align_t), 0u);
    std::memset(r, 0xab, 10);  // the whole record is usable
    EXPECT_TRUE(records.insert(r).second) << "records are distinct";
  }
  // Nine records at four per chunk fill two chunks and start a third.
  EXPECT_EQ(pool.ChunkCount(), 3) << "4 records per chunk";
  // The set is ordered by address, so this is the record with the lowest address, not the one
  // allocated last.
  void* last = *records.begin();
  pool.FreeRecord(last);
  // Freeing null must do nothing: the next allocation still returns the record freed just before.
  pool.FreeRecord(nullptr);
  EXPECT_EQ(pool.AllocRecord(), last);
  EXPECT_EQ(pool.ChunkCount(), 3);
  // The records still out go with the pool (the leak check sees to it).
}

TEST(rTList, AddsAndRemovesAtBothEnds) {
  rTList<rString> l;
  // Removing from an empty list must leave the sentinel linked to itself.
  l.RemoveHead();
  l.RemoveTail();
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.Sentinel()->next, l.Sentinel());
  for (const char* s : {"a", "b", "c"}) l.AddTail(s);
  l.RemoveTail();
  std::vector<std::string> walk;
  // The nodes form a ring through the sentinel, so the walk ends on coming back to it, not on a
  // null pointer.
  for (auto* n = l.Sentinel()->next; n != l.Sentinel(); n = n->next) walk.push_back(rTList<rString>::ValueOf(n).c_str());
  EXPECT_EQ(walk, (std::vector<std::string>{"a", "b"}));
  l.RemoveHead();
  EXPECT_EQ(l.Count(), 1);
  EXPECT_EQ(l.Head(), "b");
  EXPECT_EQ(l.Tail(), "b");
  // Values left in the list are destroyed with it (the leak check sees to it).
  l.AddTail(rString(std::string(100, 'x').c_str()));
}

TEST(rTList, PoolCarries256BytesOfPayloadPerChunk) {
  rTList<int> ints;
  rTList<bool> bools;
  rTList<double> doubles;
  for (int i = 0; i < 100; ++i) {
    ints.AddTail(i);
    bools.AddTail(i % 2);
    doubles.AddTail(i);
  }
  // The chunk size follows from the payload alone: 256 / 4 = 64 ints, 256 / 1 = 256 bools and 256
  // / 8 = 32 doubles.
  EXPECT_EQ(ints.GetPool().RecordsPerChunk(), 64);
  EXPECT_EQ(bools.GetPool().RecordsPerChunk(), 256);
  EXPECT_EQ(doubles.GetPool().RecordsPerChunk(), 32);
  // That makes 101 records at 64 per chunk, hence two chunks.
  EXPECT_EQ(ints.GetPool().ChunkCount(), 2) << "100 nodes and the sentinel";
  for (int i = 0; i < 100; ++i) ints.RemoveHead();
  for (int i = 0; i < 100; ++i) ints.AddTail(i);
  EXPECT_EQ(ints.GetPool().ChunkCount(), 2) << "freed records are reused";
  int sum = 0;
  for (int v : ints) sum += v;
  EXPECT_EQ(sum, 4950);
}

namespace {
struct Item : rDLinkNode {
  Item(int k, int* deaths = nullptr) : key(k), deaths(deaths) {}
  ~Item() override {
    if (deaths) ++*deaths;
  }
  int key;
  int* deaths;
};
using ItemList = rTDLinkList<Item>;

// Collects the keys from head to tail, then again from tail to head with each key put in front, so
// both sequences match only if next and prev agree. The list's count is checked as well.
std::vector<int> Keys(const ItemList& l) {
  std::vector<int> keys;
  for (Item* e = l.head; e; e = ItemList::Next(e)) keys.push_back(e->key);
  std::vector<int> back;
  for (Item* e = l.tail; e; e = ItemList::Prev(e)) back.insert(back.begin(), e->key);
  EXPECT_EQ(keys, back) << "links agree both ways";
  EXPECT_EQ(int(keys.size()), l.count);
  return keys;
}

// Also true for equal keys, unlike the strict ordering std::sort expects.
bool Before(Item* a, Item* b) { return a->key <= b->key; }
}  // namespace

TEST(rTDLinkList, InsertsAtPositionsAndEnds) {
  Item a(1), b(2), c(3), d(4), e(5);
  ItemList l;
  // The list grows as 2, then 1 2, then 1 2 4, then 1 2 3 4, then 1 2 3 4 5.
  l.InsertBefore(nullptr, &b);  // appends
  l.InsertAfter(nullptr, &a);   // prepends
  l.AddTail(&d);
  l.InsertBefore(&d, &c);
  l.InsertAfter(&d, &e);
  EXPECT_EQ(Keys(l), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(l.head, &a);
  EXPECT_EQ(l.tail, &e);
  l.Remove(&a);
  l.Remove(&e);
  l.Remove(&c);
  EXPECT_EQ(Keys(l), (std::vector<int>{2, 4}));
  // Remove also clears the links of the element it takes out.
  EXPECT_EQ(a.next, nullptr);

  // An element has a single pair of links and can be in only one list, so a copy cannot take the
  // elements over.
  ItemList copy(l);
  EXPECT_EQ(copy.count, 0);
  EXPECT_EQ(copy.head, nullptr) << "a copy starts empty";
  l.Remove(&b);
  l.Remove(&d);
}

TEST(rTDLinkList, InsertSortedWithAndWithoutHint) {
  const std::vector<std::vector<int>> inputs = {{3, 1, 2}, {1, 2, 3, 4}, {4, 3, 2, 1}, {2, 2, 1, 3, 2}, {5, 1, 4, 2, 3, 9, 0}};
  for (const auto& in : inputs) {
    for (bool useHint : {false, true}) {
      std::vector<Item*> items;
      ItemList l;
      // Begins as null for each new list, since DeleteAll below deletes the element that an old
      // hint would point to. Each hinted insertion leaves the hint on the element just added.
      Item* hint = nullptr;
      for (int k : in) {
        items.push_back(new Item(k));
        if (useHint)
          l.InsertSorted(items.back(), Before, &hint);
        else
          l.InsertSorted(items.back(), Before);
        if (useHint) {
          EXPECT_EQ(hint, items.back());
        }
      }
      std::vector<int> sorted = in;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(Keys(l), sorted) << (useHint ? "with hint" : "without hint");
      // The list does not delete its elements when it is destroyed, so these heap items would leak
      // without this call.
      l.DeleteAll();
    }
  }
  // Equal keys keep their insertion order.
  Item x(1), y(1), z(1);
  ItemList l;
  Item* hint = nullptr;
  l.InsertSorted(&x, Before, &hint);
  l.InsertSorted(&y, Before, &hint);
  // Inserted without the hint, z must still land behind the two equal keys placed with it.
  l.InsertSorted(&z, Before);
  EXPECT_EQ(l.head, &x);
  EXPECT_EQ(ItemList::Next(&x), &y);
  EXPECT_EQ(l.tail, &z);
  for (Item* e : {&x, &y, &z}) l.Remove(e);
}

TEST(rTDLinkList, DeleteAllDeletesEveryElement) {
  int deaths = 0;
  ItemList l;
  for (int i = 0; i < 4; ++i) l.AddTail(new Item(i, &deaths));
  l.DeleteAll();
  EXPECT_EQ(deaths, 4);
  EXPECT_EQ(l.head, nullptr);
  EXPECT_EQ(l.tail, nullptr);
  EXPECT_EQ(l.count, 0);
}

TEST(rTDLinkList, DeletingAnElementJoinsItsNeighboursButLeavesTheListAlone) {
  // A node holds no pointer to its list, which is why deleting one can join its neighbours but
  // cannot correct the list's head, tail or count.
  static_assert(sizeof(rDLinkNode) == 3 * sizeof(void*), "a vtable, prev and next: nothing else");
  ItemList l;
  Item* a = new Item(0);
  Item* b = new Item(1);
  Item* c = new Item(2);
  for (Item* e : {a, b, c}) l.AddTail(e);
  delete b;
  EXPECT_EQ(ItemList::Next(a), c) << "the neighbours are joined";
  EXPECT_EQ(ItemList::Prev(c), a);
  EXPECT_EQ(l.count, 3) << "the count is the list's own";
  // Taken out with Remove before it goes, an element leaves the ends right.
  l.Remove(c);
  delete c;
  EXPECT_EQ(l.tail, a);
  EXPECT_EQ(a->next, nullptr);
  // The count was still 3 after b was deleted in place; only Remove(c) lowered it, so it is 2
  // although a is the sole element left.
  EXPECT_EQ(l.count, 2);

  // The last element deleted in place: head, tail and count still name it.
  Item* only = a;
  delete only;
  EXPECT_EQ(l.head, only);
  EXPECT_EQ(l.tail, only);
  EXPECT_EQ(l.count, 2);
  // The list still names the deleted element, so its fields are reset by hand before it goes out
  // of scope.
  l.head = l.tail = nullptr;
  l.count = 0;
}

TEST(rTDLinkList, ElementsOutliveTheirList) {
  Item* a = new Item(1);
  Item* b = new Item(2);
  {
    ItemList l;
    l.AddTail(a);
    l.AddTail(b);
  }
  EXPECT_EQ(a->next, b) << "the elements stay linked to each other";
  delete a;  // must not reach the destroyed list
  EXPECT_EQ(b->prev, nullptr);
  delete b;
}

namespace {
struct Watch : rSmartListener {
  explicit Watch(rSmartPtrTarget* t, std::vector<std::string>* log, std::string name)
      : target(t), log(log), name(std::move(name)) {
    target->AddListener(this);
  }
  // Unregisters only while the target is alive; TargetDied has cleared the pointer otherwise, so a
  // watcher may outlive what it watches.
  ~Watch() override {
    if (target) target->RemoveListener(this);
  }
  int TargetDied(rSmartPtrTarget*) override {
    log->push_back(name);
    target = nullptr;
    return 0;
  }
  rSmartPtrTarget* Target() const override { return target; }
  rSmartPtrTarget* target;
  std::vector<std::string>* log;
  std::string name;
};

struct Node : rTNode<Node> {
  explicit Node(std::string n, std::vector<std::string>* log = nullptr) : name(std::move(n)), log(log) {}
  // The body of a derived destructor runs before that of its base, so a node logs its own name
  // before the base class destroys its children.
  ~Node() override {
    if (log) log->push_back("~" + name);
  }
  std::string name;
  std::vector<std::string>* log;
};

std::string Children(const Node& n) {
  std::string s;
  for (Node* c = n.firstChild; c; c = c->next) {
    EXPECT_EQ(c->parent, &n);
    if (c->next) {
      EXPECT_EQ(c->next->prev, c);
    }
    s += c->name;
  }
  return s;
}
}  // namespace

TEST(rTNode, AddChildPutsTheNewChildFirstAndMovesIt) {
  Node p("p"), q("q");
  Node* a = new Node("a");
  Node* b = new Node("b");
  Node* c = new Node("c");
  p.AddChild(a);
  p.AddChild(b);
  p.AddChild(c);
  EXPECT_EQ(Children(p), "cba");
  EXPECT_EQ(c->prev, nullptr);
  p.AddChild(nullptr);
  EXPECT_EQ(Children(p), "cba");

  q.AddChild(b);  // from the middle
  EXPECT_EQ(Children(p), "ca");
  EXPECT_EQ(Children(q), "b");
  q.AddChild(c);  // the first child
  EXPECT_EQ(Children(p), "a");
  EXPECT_EQ(Children(q), "cb");
  q.AddChild(a);  // the only child
  EXPECT_EQ(p.firstChild, nullptr);
  EXPECT_EQ(Children(q), "acb");
  // Adding a node to the parent it already has takes it out of "acb" first, then puts it in front:
  // "bac".
  q.AddChild(b);  // already a child of q: to the front
  EXPECT_EQ(Children(q), "bac");

  a->Detach();
  EXPECT_EQ(a->parent, nullptr);
  EXPECT_EQ(Children(q), "bc");
  // Once detached, the node belongs to no tree, so the test has to delete it.
  delete a;
}

TEST(rTNode, DestroysItsSubtreeBeforeItsWatchersAreTold) {
  std::vector<std::string> log;
  Node* root = new Node("root", &log);
  Node* a = new Node("a", &log);
  Node* a1 = new Node("a1", &log);
  Node* b = new Node("b", &log);
  root->AddChild(b);
  root->AddChild(a);
  a->AddChild(a1);
  Watch onRoot(root, &log, "root told");
  Watch onA1(a1, &log, "a1 told");

  delete b;  // a child deleted alone leaves its parent's list
  EXPECT_EQ(Children(*root), "a");
  // Drops the "~b" entry, so that the log below holds only what deleting root causes.
  log.clear();
  delete root;
  // Names are logged from the top down, but watchers are told from the bottom up: a1 is completely
  // gone, its watcher included, before root gets to tell its own.
  EXPECT_EQ(log, (std::vector<std::string>{"~root", "~a", "~a1", "a1 told", "root told"}));
  EXPECT_EQ(onRoot.Target(), nullptr);
}

TEST(rTNode, DeleteChildrenAndCopies) {
  Node p("p");
  for (const char* n : {"x", "y", "z"}) p.AddChild(new Node(n));
  Node copy(p);
  EXPECT_EQ(copy.firstChild, nullptr) << "a copy is a new, unlinked node";
  EXPECT_EQ(copy.name, "p");
  p.DeleteChildren();
  EXPECT_EQ(p.firstChild, nullptr);
}

// Trees read from hostile files can be hundreds of thousands of levels deep:
// tearing them down must not recurse per level (under AddressSanitizer a
// recursive teardown of this chain overflows the stack). Every node dies,
// and each dies while still linked to its parent, below the nested levels
// as well as within them.
TEST(rTNode, DeepTreesAreTornDownWithoutRecursion) {
  struct Counted : rTNode<Counted> {
    explicit Counted(int* dead, int* unlinked) : dead(dead), unlinked(unlinked) {}
    ~Counted() override {
      ++*dead;
      // The base destructor has not run yet at this point, so parent still shows whether the node
      // is linked.
      if (!parent) ++*unlinked;
    }
    int* dead;
    int* unlinked;
  };
  constexpr int kDepth = 200000;
  for (bool viaDeleteChildren : {false, true}) {
    int dead = 0, unlinked = 0;
    auto* root = new Counted(&dead, &unlinked);
    Counted* n = root;
    int made = 1;
    for (int i = 0; i < kDepth; ++i) {
      auto* c = new Counted(&dead, &unlinked);
      n->AddChild(c);
      // True for i = 0, 1000, up to 199000, which gives 200 side branches. With the root and the
      // 200000 chain nodes, made ends at 200201.
      if (i % 1000 == 0) {  // side branches along the way
        n->AddChild(new Counted(&dead, &unlinked));
        ++made;
      }
      n = c;
      ++made;
    }
    if (viaDeleteChildren) {
      root->DeleteChildren();
      EXPECT_EQ(root->firstChild, nullptr);
      // DeleteChildren spares the node it is called on, so one node fewer has died.
      EXPECT_EQ(dead, made - 1);
      delete root;
    } else {
      delete root;
    }
    EXPECT_EQ(dead, made);
    EXPECT_EQ(unlinked, 1) << "only the root dies without a parent";
  }
}
