/*
 * Tests the iterator templates as rings: n elements and one end place make n + 1 places, and
 * stepping off either side passes through the end place. A test typically builds a small container
 * or linked structure, passes the first position to ExpectRing for the full walk both ways, then
 * checks steps by n, comparisons and differences. The kinds are tried alone, then stacked on one
 * another, and finally behind rTIterator handles and the rTBaseIterator interface, where copies
 * must move independently of their source. ExpectRing takes a key function that turns an element
 * into text, so one helper serves ints, nodes and pointers alike.
 */
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "rt/rtarrayiterator.h"
#include "rt/rtcompounditerator.h"
#include "rt/rtconditerator.h"
#include "rt/rtiterator.h"
#include "rt/rtleveliterator.h"
#include "rt/rtlistiterator.h"
#include "rt/rtnode.h"
#include "rt/rtqtable.h"
#include "rt/rtstaticcastiterator.h"
#include "rt/rttreeiterator.h"

namespace {

using IntIt = rTQTable<int>::Iterator;

rTQTable<int> TableOf(const std::vector<int>& values) {
  rTQTable<int> t;
  for (int v : values) t.Add(v);
  return t;
}

// Checks the ring of an iterator kind from its first position: forwards
// through the expected elements to the end and round to the first again;
// backwards from the first to the end and through the elements in reverse.
// GetPos follows the walking order and is the element count at the end.
template <class It, class Key>
void ExpectRing(const It& begin, const std::vector<std::string>& expected, Key key) {
  const int n = int(expected.size());
  // The walk runs on a copy because begin is needed again, unmoved, for the backward pass.
  It it = begin;
  for (int i = 0; i < n; ++i) {
    ASSERT_FALSE(it.AtEnd()) << "element " << i;
    EXPECT_EQ(key(*it), expected[i]);
    EXPECT_EQ(it.GetPos(), i);
    ++it;
  }
  // ASSERT leaves only this helper, not the calling test; it stops the checks here because the
  // steps below assume the walk stands at its end.
  ASSERT_TRUE(it.AtEnd()) << "after the last element";
  EXPECT_EQ(it.GetPos(), n);
  // This end was reached by walking forwards; below it must equal the end reached by one step back
  // from the first element.
  const It end = it;
  ++it;
  if (n) {
    ASSERT_FALSE(it.AtEnd()) << "advancing from the end restarts";
    EXPECT_EQ(key(*it), expected[0]);
  } else {
    EXPECT_TRUE(it.AtEnd()) << "an empty walk stays at its end";
  }

  It back = begin;
  --back;
  ASSERT_TRUE(back.AtEnd()) << "stepping back from the first element";
  EXPECT_TRUE(back == end);
  // For n = 3 this visits indexes 2, 1, 0, and the decrement after the loop steps from the first
  // element to the end once more. For n = 0 the loop is skipped and both decrements must stay at
  // the end.
  for (int i = n - 1; i >= 0; --i) {
    --back;
    ASSERT_FALSE(back.AtEnd()) << "element " << i << " backwards";
    EXPECT_EQ(key(*back), expected[i]);
  }
  --back;
  EXPECT_TRUE(back.AtEnd());
}

std::vector<std::string> Names(std::initializer_list<const char*> names) { return {names.begin(), names.end()}; }
std::string IntKey(int v) { return std::to_string(v); }

// A tree node fixture. Component nodes stand for nested units whose nodes a
// walk of the outer unit must not enter.
struct TNode : rTNode<TNode> {
  explicit TNode(const char* n, bool component = false) : name(n), isComponent(component) {}
  std::string name;
  bool isComponent;
};
std::string NodeKey(const TNode& n) { return n.name; }

using TreeIt = rTTreeIterator<TNode, rTStdTreeAdapter<TNode>>;

// Hides component nodes below the walk's root: a component has no parent,
// and children and siblings that are components are skipped.
struct UnitAdapter {
  // The link is a pointer to member, so one loop serves both directions. It passes over runs of
  // several components and gives null when the chain runs out: with siblings x, nested, y, Next(x)
  // lands on y.
  static TNode* Skip(TNode* n, TNode* TNode::*link) {
    while (n && n->isComponent) n = n->*link;
    return n;
  }
  // A component reports no parent even when it has one, so a walk rooted at a nested component has
  // nothing above it to climb into.
  static TNode* Parent(TNode* n) { return n->isComponent ? nullptr : n->parent; }
  static TNode* Child(TNode* n) { return Skip(n->firstChild, &TNode::next); }
  static TNode* Next(TNode* n) { return Skip(n->next, &TNode::next); }
  static TNode* Prev(TNode* n) { return Skip(n->prev, &TNode::prev); }
};
using UnitIt = rTTreeIterator<TNode, UnitAdapter>;

// root with children A (with child A1) and B. The root itself has a parent
// and a sibling that no walk of root may visit.
struct Tree {
  TNode top{"top"}, root{"root"}, sibling{"sibling"};
  TNode* a = new TNode("A");
  TNode* a1 = new TNode("A1");
  TNode* b = new TNode("B");
  // AddChild puts each new child first, so the order under top is sibling, root, after, and under
  // root it is A, B.
  Tree() {
    top.AddChild(new TNode("after"));
    top.AddChild(&root);
    top.AddChild(&sibling);
    root.AddChild(b);
    root.AddChild(a);  // children appear newest first
    a->AddChild(a1);
  }
  // With both members unlinked, destroying top reaches only the heap node "after", while
  // destroying root reaches A, A1 and B.
  ~Tree() {
    sibling.Detach();  // members, not owned by top
    root.Detach();
  }
};

}  // namespace

TEST(rTTreeIterator, PreOrderRingWithinTheSubtree) {
  Tree t;
  ExpectRing(TreeIt::Begin(&t.root), Names({"root", "A", "A1", "B"}), NodeKey);
  ExpectRing(t.root.Begin(), Names({"root", "A", "A1", "B"}), NodeKey);
  // The end place of a subtree is the one just before its root, so one step back from Begin must
  // arrive there.
  EXPECT_TRUE(t.root.End() == --t.root.Begin());
  ExpectRing(TreeIt::Begin(t.a1), Names({"A1"}), NodeKey);
  // A null root gives an empty walk that can still be stepped and compared; only Valid tells it
  // apart from a walk that has a root.
  ExpectRing(TreeIt::Begin(nullptr), Names({}), NodeKey);
  EXPECT_FALSE(TreeIt::Begin(nullptr).Valid());
  EXPECT_TRUE(TreeIt::End(&t.root).Valid());
  // Started one level higher, the same nodes appear as part of a longer walk: what bounds a walk
  // is the node it was started from, not the tree.
  ExpectRing(TreeIt::Begin(&t.top), Names({"top", "sibling", "root", "A", "A1", "B", "after"}), NodeKey);
}

TEST(rTTreeIterator, StepsByNEqualityAndOrder) {
  Tree t;
  TreeIt it = t.root.Begin();
  // The places are root 0, A 1, A1 2, B 3 and the end 4. So 0 + 3 is B, 3 - 2 is A, and adding -1
  // goes back to root.
  it += 3;
  EXPECT_EQ(it->name, "B");
  it -= 2;
  EXPECT_EQ(it->name, "A");
  it += -1;
  EXPECT_EQ(it->name, "root");
  EXPECT_EQ(it[2].name, "A1");
  EXPECT_EQ(it->name, "root") << "operator[] does not move";
  EXPECT_EQ((it + 5).GetPos(), 0) << "five steps on a ring of five places";

  // Equal when on the same node, whatever the walk came from.
  TreeIt forward = t.root.Begin() + 2;                // A1, coming from A
  TreeIt backward = t.root.End() - 2;                 // A1, after a step back
  // Both stand on A1, but one arrived from A and the other from B. The remembered previous node
  // differs, and equality must not look at it.
  EXPECT_NE(forward.GetPrevious(), backward.GetPrevious());
  EXPECT_TRUE(forward == backward);
  EXPECT_TRUE(t.root.Begin() < forward && forward < t.root.End());
  EXPECT_EQ(t.root.End() - t.root.Begin(), 4);
  EXPECT_TRUE(forward >= backward && forward <= backward && !(forward > backward));
}

TEST(rTTreeIterator, AdapterKeepsTheWalkInsideItsUnit) {
  TNode unit("unit", true);
  TNode* x = new TNode("x");
  TNode* nested = new TNode("nested", true);
  TNode* y = new TNode("y");
  // Added in reverse, since each new child goes to the front of the list.
  unit.AddChild(y);
  unit.AddChild(nested);
  unit.AddChild(x);
  nested->AddChild(new TNode("inner"));
  x->AddChild(new TNode("nested2", true));
  // unit: x (nested2), nested (inner), y
  ExpectRing(UnitIt::Begin(&unit), Names({"unit", "x", "y"}), NodeKey);
  // The end position counts only the nodes the adapter lets through: unit, x and y.
  EXPECT_EQ(UnitIt::End(&unit).GetPos(), 3);
  // The start node is not filtered: nested is a component itself and still begins its own walk,
  // which does not run on to its sibling y.
  ExpectRing(UnitIt::Begin(nested), Names({"nested", "inner"}), NodeKey);
}

namespace {
struct LNode {
  std::string name;
  LNode* next = nullptr;
  LNode* prev = nullptr;
};
using ListIt = rTListIterator<LNode, rTStdListAdapter<LNode>>;
std::string LKey(const LNode& n) { return n.name; }
}  // namespace

TEST(rTListIterator, WalksTheChainAsARing) {
  LNode a{"a"}, b{"b"}, c{"c"};
  a.next = &b, b.prev = &a, b.next = &c, c.prev = &b;
  ExpectRing(ListIt::Begin(&a), Names({"a", "b", "c"}), LKey);
  // End is given the last node and Begin the first, yet both must arrive at the same end place.
  EXPECT_TRUE(ListIt::End(&c) == --ListIt::Begin(&a));
  ExpectRing(ListIt::Begin(nullptr), Names({}), LKey);
  ListIt empty = ListIt::End(nullptr);
  EXPECT_TRUE((--empty).AtEnd());
  EXPECT_FALSE(empty.Valid());
  EXPECT_EQ((ListIt::Begin(&a) + 2)->name, "c");
}

namespace {
struct Cells {
  std::vector<int> values;
};
// Computes each element into one shared cell, as adapters over containers
// that hold no elements of the iterator's type do.
struct CellsAdapter {
  static int Count(Cells& c) { return int(c.values.size()); }
  // Every call overwrites the same static string, so a returned reference shows the right text
  // only until the next call.
  static std::string& At(Cells& c, int i) {
    static std::string cell;
    cell = "v" + std::to_string(c.values[std::size_t(i)]);
    return cell;
  }
};
using CellIt = rTArrayIterator<std::string, Cells, CellsAdapter>;
// Returns a copy, so a key keeps its text when the cell is filled again.
std::string Same(const std::string& s) { return s; }
}  // namespace

TEST(rTArrayIterator, IndexRingOverAnAdapter) {
  Cells cells{{1, 2, 3}};
  ExpectRing(CellIt::Begin(&cells), Names({"v1", "v2", "v3"}), Same);
  Cells none;
  ExpectRing(CellIt::Begin(&none), Names({}), Same);
  CellIt it(&cells, 0);
  // Three elements make four places: 0 - 2 wraps to index 2, and 2 + 6 = 8 wraps to index 0.
  it -= 2;
  EXPECT_EQ(it.GetIndex(), 2);
  it += 6;
  EXPECT_EQ(it.GetIndex(), 0);
  EXPECT_EQ(it[2], "v3");
  EXPECT_TRUE(it == CellIt(&cells, 0));
  // Equal indexes are not enough; the iterators must also be over the same container.
  EXPECT_FALSE(it == CellIt(&none, 0));
  EXPECT_FALSE(CellIt().Valid());
  cells.values.push_back(4);  // the count is asked each time
  EXPECT_EQ(CellIt::End(&cells).GetPos(), 4);
}

namespace {
// The second argument of a condition is the value stored in the iterator. IsOdd and Never ignore
// it, while Above uses it as its limit.
bool IsOdd(const int& v, const int&) { return v % 2 != 0; }
bool Never(const int&, const int&) { return false; }
bool Above(const int& v, const int& limit) { return v > limit; }
using OddIt = rTCondIterator<IntIt, int>;
}  // namespace

TEST(rTCondIterator, WalksAcceptedElementsOnly) {
  rTQTable<int> t = TableOf({2, 3, 4, 5, 7, 8});
  // The table starts with 2, which is rejected, so the constructor itself must move on to 3 for
  // the first position to be right.
  ExpectRing(OddIt(t.Begin(), IsOdd, 0), Names({"3", "5", "7"}), IntKey);
  ExpectRing(rTCondIterator<IntIt, int>(t.Begin(), Above, 4), Names({"5", "7", "8"}), IntKey);

  OddIt none(t.Begin(), Never, 0);
  EXPECT_TRUE(none.AtEnd()) << "nothing accepted: at the end at once";
  EXPECT_TRUE((++none).AtEnd());
  EXPECT_TRUE((--none).AtEnd());

  // Index 3 holds 5. Only 3 is accepted before it, so the filtered position is 1 although the
  // table index stays 3.
  OddIt at5(IntIt(&t, 3), IsOdd, 0);
  EXPECT_EQ(at5.GetIterator().GetIndex(), 3) << "an accepted start stays";
  EXPECT_EQ(at5.GetPos(), 1) << "counts accepted elements only";
  OddIt first(t.Begin(), IsOdd, 0);
  EXPECT_EQ(at5 - first, 1) << "difference in accepted elements";
  EXPECT_TRUE(first < at5);
  // Index 2 holds 4, which is rejected, so this iterator moves on to the 5 at index 3.
  EXPECT_TRUE(at5 == OddIt(IntIt(&t, 2), IsOdd, 0)) << "moved forward to the same element";
  EXPECT_TRUE(first.Valid());
  EXPECT_FALSE(OddIt().Valid());
}

TEST(rTCondIterator, OverAHandleClonesIt) {
  rTQTable<int> t = TableOf({1, 2, 3, 4, 5});
  using H = rTIterator<int>;
  // The inner iterator is itself a handle here, so copying the conditional iterator has to give
  // the copy an inner iterator of its own.
  rTCondIterator<H, int> odd(H(t.Begin()), IsOdd, 0);
  rTCondIterator<H, int> copy = odd;
  ++copy;
  EXPECT_EQ(*odd, 1) << "the copy has its own handle";
  EXPECT_EQ(*copy, 3);
  ExpectRing(odd, Names({"1", "3", "5"}), IntKey);
  H wrapped(odd);  // and it goes into a handle in turn
  ++wrapped;
  EXPECT_EQ(*wrapped, 3);
  // The value 3 is at index 2 of the table, but the handle passes on the filtered position, which
  // is 1.
  EXPECT_EQ(wrapped.GetPos(), 1);
}

namespace {
struct Group {
  rTQTable<int> items;
};
// The step function of the level iterator: given an outer element, it returns the start of the
// walk inside it.
IntIt ItemsOf(Group& g) { return g.items.Begin(); }
using GroupIt = rTQTable<Group>::Iterator;
using LevelIt = rTLevelIterator<GroupIt, IntIt>;

rTQTable<Group> Groups(const std::vector<std::vector<int>>& sizes) {
  rTQTable<Group> groups;
  for (const auto& items : sizes) {
    Group g;
    for (int v : items) g.items.Add(v);
    groups.Add(g);
  }
  return groups;
}
}  // namespace

TEST(rTLevelIterator, WalksEveryInnerElementSkippingEmptyOnes) {
  struct Case { std::vector<std::vector<int>> groups; std::vector<std::string> walk; };
  // Covers an empty group between full ones, empty groups at both ends, nothing but empty groups,
  // and no groups at all. In the last two the walk must begin at its end.
  const Case cases[] = {
      {{{1, 2}, {}, {3, 4, 5}}, Names({"1", "2", "3", "4", "5"})},
      {{{}, {1}, {}}, Names({"1"})},
      {{{}, {}}, Names({})},
      {{}, Names({})},
  };
  for (const Case& c : cases) {
    rTQTable<Group> groups = Groups(c.groups);
    ExpectRing(LevelIt(groups.Begin(), ItemsOf), c.walk, IntKey);
  }

  rTQTable<Group> groups = Groups({{1, 2}, {}, {3, 4, 5}});
  LevelIt it(groups.Begin(), ItemsOf);
  // Two steps go from 1 to 2 and then over the empty group to 3; the empty group takes up no
  // position.
  it += 2;
  EXPECT_EQ(*it, 3);
  EXPECT_EQ(it.GetPos(), 2) << "first element of the third group";
  LevelIt second(groups.Begin(), ItemsOf);
  ++second;
  EXPECT_TRUE(second < it && !(it < second));
  EXPECT_TRUE(second == LevelIt(groups.Begin(), ItemsOf) + 1);
  EXPECT_EQ(it - second, 1);
  EXPECT_TRUE(it.Valid());
}

TEST(rTLevelIterator, StepMayBeAMemberFunction) {
  struct Holder {
    rTQTable<int> items;
    IntIt First() { return items.Begin(); }
  };
  rTQTable<Holder> outer;
  Holder h;
  h.items.Add(7);
  outer.Add(h);
  outer.Add(Holder());
  h.items.Add(8);
  outer.Add(h);
  // The third template argument makes the step a pointer to member function, called on the outer
  // element.
  rTLevelIterator<rTQTable<Holder>::Iterator, IntIt, IntIt (Holder::*)()> it(outer.Begin(), &Holder::First);
  // The holder was added with {7}, then changed to {7, 8} and added again. The walk 7, 7, 8 shows
  // that the first entry kept its own items.
  ExpectRing(it, Names({"7", "7", "8"}), IntKey);
}

namespace {
using H = rTIterator<int>;
using Compound = rTCompoundIterator<int>;
}  // namespace

TEST(rTCompoundIterator, ChainsItsParts) {
  rTQTable<int> first = TableOf({1, 2}), second = TableOf({3, 4, 5}), empty;
  Compound c;
  c.Add(first.Begin());
  c.Add(empty.Begin());
  c.Add(second.Begin());
  ExpectRing(c, Names({"1", "2", "3", "4", "5"}), IntKey);

  Compound end = c;
  // Stepping back from the first element gives the end place, whose position is the sum of the
  // parts: 2 + 0 + 3 = 5.
  --end;
  EXPECT_EQ(end.GetPos(), 5);
  Compound walked = c;
  walked += 5;
  EXPECT_TRUE(walked == end) << "two compound iterators at their end are equal";
  EXPECT_FALSE(walked < end || end < walked);
  // The second step leaves the first table and must pass the empty part to land on 3.
  Compound three = c + 2;
  EXPECT_EQ(*three, 3);
  EXPECT_TRUE(c < three && three < end);
  EXPECT_EQ(*c, 1) << "copies walk their own parts";
  EXPECT_EQ(end - c, 5);
  EXPECT_TRUE(c.Valid());
  Compound assigned;
  // Assignment, like copying, must give the target its own parts, or the step below would move
  // three as well.
  assigned = three;
  ++assigned;
  EXPECT_EQ(*assigned, 4);
  EXPECT_EQ(*three, 3);
}

TEST(rTCompoundIterator, NoPartsStaysAtTheEnd) {
  Compound c;
  ExpectRing(c, Names({}), IntKey);
  // A compound iterator without parts is at its end but still valid, unlike a default handle.
  EXPECT_TRUE(c.Valid());
  Compound d;
  EXPECT_TRUE(c == d);
}

TEST(rTCompoundIterator, ChainsAConditionalPartLikeTheNodeResolver) {
  rTQTable<int> base = TableOf({10, 11}), nodes = TableOf({1, 2, 3, 4});
  Compound c;
  c.Add(base.Begin());
  c.Add(H(OddIt(nodes.Begin(), IsOdd, 0)));
  ExpectRing(c, Names({"10", "11", "1", "3"}), IntKey);
  H handle(c);
  // One step back from the first place is the end, so handle and end bound a plain loop. Both hold
  // the same concrete kind, without which they could never compare equal.
  H end(c - 1);
  int visited = 0;
  for (H it = handle; it != end; ++it) ++visited;
  EXPECT_EQ(visited, 4);
}

namespace {
struct Shape {
  virtual ~Shape() = default;
  std::string name;
};
struct Circle : Shape {};
// An entry that converts to the object it stands for.
struct Entry {
  Shape* shape = nullptr;
  // Explicit, so the conversion does not happen on its own, but a static_cast to Shape* still uses
  // it.
  explicit operator Shape*() const { return shape; }
};
using EntryIt = rTQTable<Entry>::Iterator;
using AsShape = rTStaticCastIterator<EntryIt, Shape*>;
using AsCircle = rTStaticCastIterator<AsShape, Circle*>;
std::string CircleKey(Circle* c) { return c ? c->name : "null"; }
}  // namespace

TEST(rTStaticCastIterator, PresentsConvertedElements) {
  Circle c1, c2;
  c1.name = "c1";
  c2.name = "c2";
  rTQTable<Entry> entries;
  entries.Add(Entry{&c1});
  entries.Add(Entry{nullptr});
  entries.Add(Entry{&c2});
  // Two casts are stacked: Entry to Shape* through the conversion operator, then Shape* down to
  // Circle*. The second is valid only because each non-null entry here points to a Circle; null
  // stays null.
  AsCircle it(AsShape(entries.Begin()));
  ExpectRing(it, Names({"c1", "null", "c2"}), CircleKey);
  EXPECT_EQ(it[2], &c2);
  AsCircle last = it + 2;
  EXPECT_TRUE(it < last);
  EXPECT_EQ(last - it, 2);
  EXPECT_TRUE(last == AsCircle(AsShape(EntryIt(&entries, 2))));
}

TEST(rTIterator, DefaultHandleIsAtItsEndAndNotValid) {
  H a, b;
  EXPECT_TRUE(a.AtEnd());
  EXPECT_FALSE(a.Valid());
  EXPECT_EQ(a.GetPos(), 0);
  EXPECT_TRUE(a == b);
  ++a;
  EXPECT_TRUE(a.AtEnd());
  rTQTable<H> handles;  // filled with default handles
  handles.Add(H());
  EXPECT_TRUE(handles[0] == handles[5]);

  struct Abstract {  // entries handed out by interface only
    virtual ~Abstract() = default;
    virtual int Kind() const = 0;
  };
  // The handle must compile for a type that cannot be instantiated, so its default state cannot
  // rely on an element object.
  rTIterator<Abstract> none;
  EXPECT_TRUE(none.AtEnd());
  EXPECT_TRUE(none == rTIterator<Abstract>(none));
}

TEST(rTIterator, IsAValueType) {
  rTQTable<int> t = TableOf({1, 2, 3});
  H a(t.Begin());
  H b = a;
  ++b;
  EXPECT_EQ(*a, 1) << "a copy moves alone";
  EXPECT_EQ(*b, 2);
  a = b;
  ++b;
  EXPECT_EQ(*a, 2);
  auto& same = a;
  // Self-assignment must leave a with a working iterator at the same place.
  a = same;
  EXPECT_EQ(*a, 2);
  EXPECT_EQ(&a.GetImpl() == &b.GetImpl(), false);
  ExpectRing(H(t.Begin()), Names({"1", "2", "3"}), IntKey);
  EXPECT_EQ((a + 1).GetPos(), 2);
  EXPECT_EQ(a[1], 3);
  EXPECT_EQ(a.GetPos(), 1);
  EXPECT_TRUE(H(t.Begin()) < a && a > H(t.Begin()) && a <= a && a >= a);
  // The end is at position 3 and a at position 1, which gives 2.
  EXPECT_EQ(H(t.End()) - a, 2);
}

TEST(rTIterator, ComparesAcrossConcreteKinds) {
  rTQTable<int> t = TableOf({1, 2});
  Cells cells{{1, 2}};
  H table(t.Begin());
  // The first element is 1, which is odd, so the filter stays on it. Across kinds, equality simply
  // answers false, while order and difference throw because they have no meaningful answer.
  H other(OddIt(t.Begin(), IsOdd, 0));  // same element, another kind
  EXPECT_FALSE(table == other);
  EXPECT_TRUE(table != other);
  EXPECT_THROW((void)(table < other), std::bad_cast);
  EXPECT_THROW((void)(table - other), std::bad_cast);
  EXPECT_THROW((void)(table >= other), std::bad_cast);
  EXPECT_NO_THROW((void)(table < H(t.End())));
}

namespace {
// A subclass that counts the moves by n made through the interface.
struct CountingPoly : rTPolyIterator<int, IntIt> {
  using Base = rTPolyIterator<int, IntIt>;
  using Base::Base;
  int plus = 0, minus = 0;
  // Counts the call and then names Base explicitly, so the move itself is done by the base class
  // without coming back here.
  rTBaseIterator<int>& operator+=(int n) override {
    ++plus;
    return Base::operator+=(n);
  }
  rTBaseIterator<int>& operator-=(int n) override {
    ++minus;
    return Base::operator-=(n);
  }
};
}  // namespace

TEST(rTPolyIterator, ForwardingFormsFollowTheOverrides) {
  rTQTable<int> t = TableOf({1, 2, 3, 4});
  // Four elements make five places: 4 reaches the end, 6 wraps round to place 1, and -1 steps back
  // to the end.
  for (int n : {0, 1, 3, 4, 6, -1}) {
    // Fresh iterators for each n keep the expected counts at exactly 1. Only p goes through
    // Forward and Backward; q gives the positions to compare with.
    CountingPoly p(t.Begin()), q(t.Begin());
    rTBaseIterator<int>& forwarded = p;
    rTBaseIterator<int>& direct = q;
    forwarded.Forward(n);
    direct += n;
    EXPECT_EQ(forwarded.GetPos(), direct.GetPos()) << "n " << n;
    EXPECT_EQ(p.plus, 1) << "Forward calls the overridden operator+=";
    forwarded.Backward(n);
    direct -= n;
    EXPECT_EQ(forwarded.GetPos(), direct.GetPos()) << "n " << n;
    EXPECT_EQ(p.minus, 1);
  }
}

TEST(rTPolyIterator, NewIteratorsLeaveTheSourceUnmoved) {
  rTQTable<int> t = TableOf({1, 2, 3});
  rTPolyIterator<int, IntIt> p(IntIt(&t, 1));
  rTBaseIterator<int>& b = p;
  const rTBaseIterator<int>& cb = p;
  // The start is index 1 on a ring of four places: + 1 gives index 2, - 1 index 0, + 2 the end,
  // and - 3 wraps to index 2. The forms on the const reference must work too.
  H plus(b + 1), minus(b - 1), cplus(cb + 2), cminus(cb - 3), clone(b.Clone());
  EXPECT_EQ(*plus, 3);
  EXPECT_EQ(*minus, 1);
  EXPECT_TRUE(cplus.AtEnd());
  EXPECT_EQ(*cminus, 3) << "1 - 3 falls below the end onto the last element";
  EXPECT_EQ(*clone, 2);
  EXPECT_EQ(b.GetPos(), 1);
  // Through this interface the subscript gives something to dereference, whereas on a handle a[1]
  // is the element itself.
  EXPECT_EQ(*b[1], 3);
  EXPECT_EQ(*cb.Get(), 2);
  EXPECT_EQ(*b.operator->(), 2);
  b.Next();
  EXPECT_EQ(*b.Get(), 3);
  b.Prev();
  --b;
  EXPECT_EQ(*cb.operator->(), 1);
  H null(static_cast<rTBaseIterator<int>*>(nullptr));
  EXPECT_TRUE(null.AtEnd()) << "adopting nothing gives the default handle";
}

TEST(rTIterator, WalksATreeThroughTheHandle) {
  Tree t;
  rTIterator<TNode> it(t.root.Begin()), end(t.root.End());
  std::string walk;
  for (; it != end; ++it) walk += it->name + " ";
  EXPECT_EQ(walk, "root A A1 B ");
  EXPECT_EQ(it.GetPos(), 4);
}
