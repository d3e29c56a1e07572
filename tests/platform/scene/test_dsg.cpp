// The display graph's data: world matrices through an update pass, bounds and
// their overlap test under a matrix, tree linking, levels and group data, and
// the ownership of an element's parts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rmatrix.h"
#include "rt/rtcmdevent.h"
#include "scene/rbound.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rtransforms.h"

namespace {

rMatrix Trans(double x, double y, double z) {
  rMatrix m;
  m.SetPosition(x, y, z);
  return m;
}

rMatrix RotZ(double deg) {
  rMatrix m;
  m.RotateRelZ(deg);
  return m;
}

// The names of the children of n, first to last.
std::string Children(const rDsgNode& n) {
  std::string s;
  for (rDsgNode* c = n.firstChild; c; c = c->next) s += c->GetName().c_str();
  return s;
}

// Logs the names of the transform records whose world matrix was recomputed.
struct ChangeLog {
  std::vector<std::string> names;
  std::vector<std::pair<rTransforms*, std::string>> known;
  rEventClient client;

  void Watch(rTransforms* t, const std::string& name) {
    known.emplace_back(t, name);
    Connect(t->GetChangeEvent(), this, &ChangeLog::OnChange, &client);
  }
  void OnChange(rTransforms* t) {
    for (auto& k : known)
      if (k.first == t) names.push_back(k.second);
  }
};

// root ─┬─ a ── a1
//       └─ b
// Every element owns its transform record.
class ThreeLevels : public ::testing::Test {
protected:
  void SetUp() override {
    for (rDsgElement* e : {&root, &a, &b, &a1}) e->AllocTransform();
    root.AddChild(&b);
    root.AddChild(&a);
    a.AddChild(&a1);
    root.GetTransforms()->SetLocalMatrix(Trans(100, 0, 0));
    a.GetTransforms()->SetLocalMatrix(RotZ(90));
    b.GetTransforms()->SetLocalMatrix(Trans(0, 5, 0));
    a1.GetTransforms()->SetLocalMatrix(Trans(10, 0, 0));
    graph.SetRootNode(&root);
    log.Watch(root.GetTransforms(), "root");
    log.Watch(a.GetTransforms(), "a");
    log.Watch(b.GetTransforms(), "b");
    log.Watch(a1.GetTransforms(), "a1");
  }
  void TearDown() override { root.DetachChildren(), a.DetachChildren(); }

  bool Pass(bool force = false) {
    rTransforms start;
    rDsgUpdateInfo info;
    info.force = force;
    info.PushTransforms(&start);
    log.names.clear();
    return graph.Update(info);
  }

  rDsgElement root{"root"}, a{"a"}, b{"b"}, a1{"a1"};
  rDsgGraph graph;
  ChangeLog log;
};

TEST_F(ThreeLevels, FirstPassComputesEveryWorldMatrix) {
  EXPECT_TRUE(Pass());
  EXPECT_EQ(log.names, (std::vector<std::string>{"root", "a", "a1", "b"}));
  // a1 = T(100,0,0) · Rz(90) · T(10,0,0): its origin at (100, 10, 0).
  EXPECT_TRUE(a1.GetWorldMatrix().Equals(Trans(100, 0, 0) * RotZ(90) * Trans(10, 0, 0), 1e-9, 1e-12));
  EXPECT_TRUE(a1.GetWorldMatrix().GetP().x == 100.0);
  EXPECT_NEAR(a1.GetWorldMatrix().GetP().y, 10.0, 1e-12);
  EXPECT_TRUE(b.GetWorldMatrix() == Trans(100, 5, 0));
  const rMatrix product = a1.GetWorldMatrix() * a1.GetTransforms()->GetInverseWorldMatrix();
  EXPECT_TRUE(product.Equals(rMatrix(), 1e-12, 1e-12));
  for (rDsgElement* e : {&root, &a, &b, &a1}) EXPECT_FALSE(e->GetTransforms()->IsChanged());

  // Nothing changed: nothing is recomputed.
  EXPECT_FALSE(Pass());
  EXPECT_TRUE(log.names.empty());
}

TEST_F(ThreeLevels, LocalEditRecomputesOnlyItsBranch) {
  Pass();
  a.GetTransforms()->EditLocalMatrix() = RotZ(0);
  EXPECT_TRUE(a.GetTransforms()->IsChanged());
  EXPECT_TRUE(Pass());
  EXPECT_EQ(log.names, (std::vector<std::string>{"a", "a1"}));
  EXPECT_TRUE(a1.GetWorldMatrix() == Trans(110, 0, 0));
  EXPECT_TRUE(b.GetWorldMatrix() == Trans(100, 5, 0));

  // A leaf edit touches the leaf alone; force touches everything.
  b.GetTransforms()->SetChanged();
  Pass();
  EXPECT_EQ(log.names, (std::vector<std::string>{"b"}));
  Pass(true);
  EXPECT_EQ(log.names.size(), 4u);
}

TEST_F(ThreeLevels, ElementWithoutTransformPassesChangesThrough) {
  // root ─ a ─ plain ─ a1: the plain element borrows nothing and places a1
  // by a's world matrix.
  rDsgElement plain("plain");
  a.AddChild(&plain);
  plain.AddChild(&a1);
  Pass();
  a.GetTransforms()->SetLocalMatrix(Trans(0, 0, 7));
  Pass();
  EXPECT_EQ(log.names, (std::vector<std::string>{"a", "a1"}));
  EXPECT_TRUE(a1.GetWorldMatrix() == Trans(110, 0, 7));
  EXPECT_TRUE(plain.GetWorldMatrix() == a.GetWorldMatrix());
  EXPECT_EQ(rDsgGraph::FindNodeTransform(&plain), a.GetTransforms());
  plain.DetachChildren();
  plain.Detach();
}

TEST_F(ThreeLevels, UpdateEventCarriesTheInformation) {
  struct Listener {
    int calls = 0;
    bool halted = false;
    void On(rDsgUpdateInfo* info) { ++calls, halted = info->halted; }
  } l;
  rEventClient client;
  Connect(graph.GetUpdateEvent(), &l, &Listener::On, &client);
  rDsgUpdateInfo info;
  info.halted = true;
  graph.Update(info);  // an empty stack starts from the identity
  EXPECT_EQ(l.calls, 1);
  EXPECT_TRUE(l.halted);
  EXPECT_EQ(info.GetDepth(), 0) << "the pass leaves the stack as it found it";
  EXPECT_TRUE(a1.GetWorldMatrix().Equals(Trans(100, 0, 0) * RotZ(90) * Trans(10, 0, 0), 1e-9, 1e-12));
}

TEST(DsgNode, LinkingOrder) {
  rDsgNode p("p");
  auto* x = new rDsgNode("x");
  auto* y = new rDsgNode("y");
  auto* z = new rDsgNode("z");
  p.AddChild(x);
  p.AddChild(y);
  EXPECT_EQ(Children(p), "yx") << "AddChild puts the child first";
  p.AddLastChild(z);
  EXPECT_EQ(Children(p), "yxz");
  p.AddChild(z);  // moves, never duplicates
  EXPECT_EQ(Children(p), "zyx");
  y->Detach();
  EXPECT_EQ(Children(p), "zx");
  EXPECT_EQ(y->parent, nullptr);
  z->AddPrev(y);  // before the first child: y becomes first
  EXPECT_EQ(Children(p), "yzx");
  x->AddPrev(y);
  EXPECT_EQ(Children(p), "zyx");
  z->AddNext(x);
  EXPECT_EQ(Children(p), "zxy");
  EXPECT_EQ(p.GetChildCount(), 3);
  EXPECT_EQ(p.FindChild("x"), x);
  EXPECT_EQ(p.FindChild("w"), nullptr);
  EXPECT_EQ(p.FindChild(nullptr), nullptr);

  // Detaching keeps a node's own children; another parent takes it whole.
  rDsgNode q("q");
  auto* inner = new rDsgNode("i");
  x->AddChild(inner);
  q.AddChild(x);
  EXPECT_EQ(Children(p), "zy");
  EXPECT_EQ(Children(q), "x");
  EXPECT_EQ(inner->parent, x);
  // Without a parent there is no sibling place.
  rDsgNode lone("lone");
  rDsgNode other("o");
  lone.AddNext(&other);
  EXPECT_EQ(other.parent, nullptr);
}

TEST(DsgNode, ValueMembersCutLooseBeforeTheyDie) {
  // Owners that keep elements by value (the node tree) unlink children first;
  // the parent's death then leaves the child alive and unlinked.
  auto parent = std::make_unique<rDsgGroup>("parent");
  rDsgElement child("child");
  parent->AddChild(&child);
  parent->DetachChildren();
  parent.reset();
  EXPECT_EQ(child.parent, nullptr);
  // And a child that dies first leaves its parent clean.
  rDsgGroup g("g");
  {
    rDsgElement e("e");
    g.AddChild(&e);
  }
  EXPECT_EQ(g.firstChild, nullptr);
}

TEST(DsgGroup, LevelsGroupDataAndComponentReference) {
  int worldNode = 0, componentNode = 0, linkNode = 0;
  rDsgGroup world("world"), component("component"), link("link"), drawing("drawing");
  rDsgElement leaf("leaf");
  world.SetLevel(rDsgGroup::WorldLevel);
  component.SetLevel(rDsgGroup::ComponentLevel);
  link.SetLevel(rDsgGroup::LinkLevel);
  drawing.SetLevel(rDsgGroup::BehaviourLevel);
  world.SetGroupData(&worldNode);
  component.SetGroupData(&componentNode);
  link.SetGroupData(&linkNode);
  world.AddChild(&component);
  component.AddChild(&link);
  link.AddChild(&drawing);
  drawing.AddChild(&leaf);

  struct Case {
    int mask;
    rDsgGroup* expected;
  } cases[] = {
      {0x4000, &component}, {0x8000, &link},   {0xC000, &link}, {0x1000, &world},
      {0x2000, nullptr},    {-1, &drawing},    {0xFFFF, &link},  // 32000 is no node level
  };
  for (const Case& c : cases) EXPECT_EQ(leaf.FindGroup(c.mask), c.expected) << std::hex << c.mask;
  EXPECT_EQ(leaf.GetComponentData(), &componentNode);
  EXPECT_EQ(world.GetComponentData(), nullptr);
  EXPECT_EQ(component.FindGroup(0x4000), &component) << "the element itself counts";

  // A copy keeps the level but not the back pointer.
  rDsgGroup copy(link);
  EXPECT_EQ(copy.GetLevel(), rDsgGroup::LinkLevel);
  EXPECT_EQ(copy.GetGroupData(), nullptr);
  EXPECT_EQ(copy.parent, nullptr);
  EXPECT_EQ(copy.firstChild, nullptr);

  world.DetachChildren();
  component.DetachChildren();
  link.DetachChildren();
  drawing.DetachChildren();
}

TEST(DsgGroup, MaterialIsCountedAndFlagsDefault) {
  rMaterial* m = new rMaterial("red");
  {
    rDsgGroup g;
    EXPECT_TRUE(g.IsShown());
    EXPECT_TRUE(g.IsGroupShown());
    EXPECT_EQ(g.GetLevel(), 0);
    g.SetMaterial(m);
    g.SetInheritance(rMaterial::InheritOwnOnly);
    EXPECT_EQ(m->GetRefCount(), 1);
    rDsgGroup copy(g);
    EXPECT_EQ(copy.GetMaterial(), m);
    EXPECT_EQ(copy.GetInheritance(), 5);
    EXPECT_EQ(m->GetRefCount(), 2);
    m->AddRef();  // keep it past the groups
  }
  EXPECT_TRUE(m->Release());  // deleted here; the sanitizer checks nothing leaks
}

TEST(DsgElement, PartsOwnedOrBorrowed) {
  rTransforms nodeTransforms;
  rBound nodeBound;
  rGeometry nodeGeometry;
  rDsgElement e;
  EXPECT_EQ(e.GetFlags(), rDsgElement::Shown);

  e.SetBound(&nodeBound);
  EXPECT_TRUE(e.TestFlag(rDsgElement::HasBound));
  e.SetBound(nullptr);
  EXPECT_FALSE(e.TestFlag(rDsgElement::HasBound));
  rBound* own = e.AllocBound();
  EXPECT_TRUE(e.TestFlag(rDsgElement::HasBound));
  EXPECT_EQ(e.AllocBound(), own) << "a second Alloc keeps the owned part";
  e.SetBound(&nodeBound);  // frees the owned one
  EXPECT_EQ(e.GetBound(), &nodeBound);

  e.SetTransform(&nodeTransforms);
  rTransforms* t = e.AllocTransform();
  EXPECT_NE(t, &nodeTransforms);
  e.SetTransform(&nodeTransforms);

  rGeometry* g = e.AllocGeometry();
  ASSERT_NE(e.GetGeoContainer(), nullptr);
  EXPECT_EQ(g->GetShareCount(), 1);
  e.SetGeometry(&nodeGeometry);
  EXPECT_EQ(e.GetGeoContainer(), nullptr) << "an empty holder has no container";

  // Marks and selection are plain bits.
  e.SetSelected(true);
  e.SetFlag(rDsgElement::ElementBox | rDsgElement::ContainerHighlight);
  EXPECT_EQ(e.GetFlags() & rDsgElement::Marks, 0x80 | 0x100 | 0x200);
  e.SetShown(false);
  EXPECT_FALSE(e.IsShown());
}

TEST(DsgElement, GeometryHoldersShareOneContainer) {
  auto a = std::make_unique<rGeometry>();
  rGeoContainer* c = a->AllocContainer();
  rGeometry b(*a);
  EXPECT_EQ(b.GetContainer(), c);
  EXPECT_EQ(a->GetShareCount(), 2);
  a.reset();
  EXPECT_EQ(b.GetContainer(), c) << "the container lives while a holder refers to it";
  rGeometry fresh;
  fresh.ShareFrom(b);
  fresh.ShareFrom(fresh);
  EXPECT_EQ(fresh.GetContainer(), c);
  fresh.Clear();
  EXPECT_EQ(fresh.GetContainer(), nullptr);
  EXPECT_EQ(b.GetShareCount(), 1);
}

TEST(DsgElement, NodeCallbackRunsWithItsData) {
  rDsgElement e;
  e.ExecuteNodeCallback(nullptr);  // none set: nothing happens
  int seen = 0;
  e.SetNodeCallback([](rDsgElement* el, rDsgTraverser*, void* data) { *static_cast<int*>(data) = el->GetFlags(); },
                    &seen);
  EXPECT_TRUE(e.HasNodeCallback());
  e.ExecuteNodeCallback(nullptr);
  EXPECT_EQ(seen, rDsgElement::Shown);
}

TEST(DsgElement, BoundFollowsGeometryAndChildren) {
  // parent holds a line from (0,0,0) to (2,2,2); its child, placed by a
  // translation of 10 along x, holds a line from (-1,-1,-1) to (1,1,1).
  rDsgElement parent("parent"), child("child");
  parent.AllocTransform();
  child.AllocTransform()->SetLocalMatrix(Trans(10, 0, 0));
  parent.AllocBound();
  child.AllocBound()->SetUnbounded(true);
  auto* own = new rLineSet;
  own->AddPoint(rVector(0, 0, 0));
  own->AddPoint(rVector(2, 2, 2));
  parent.AllocGeometry()->GetContainer()->AddSet(own);
  auto* lines = new rLineSet;
  lines->AddPoint(rVector(-1, -1, -1));
  lines->AddPoint(rVector(1, 1, 1));
  child.AllocGeometry()->GetContainer()->AddSet(lines);
  parent.AddChild(&child);

  rDsgUpdateInfo info;
  parent.Update(info, false);
  EXPECT_TRUE(child.GetBound()->IsUnbounded()) << "the flag survives the refill";
  EXPECT_TRUE(child.GetBound()->GetMin() == rVector(-1, -1, -1));
  const rBound& b = *parent.GetBound();
  ASSERT_TRUE(b.IsValid());
  EXPECT_TRUE(b.GetMin() == rVector(0, -1, -1));
  EXPECT_TRUE(b.GetMax() == rVector(11, 2, 2));
  parent.DetachChildren();
}

// --- rBound ---------------------------------------------------------------------

TEST(Bound, BasicsAndExtent) {
  rBound b;
  EXPECT_FALSE(b.IsValid());
  EXPECT_FALSE(b.Contains(rVector(0, 0, 0)));
  b.Extend(rVector(3, 0.5, 2));
  b.Extend(rVector(-1, -0.5, 0));
  ASSERT_TRUE(b.IsValid());
  EXPECT_TRUE(b.GetCenter() == rVector(1, 0, 1));
  EXPECT_TRUE(b.GetHalfDiagonal() == rVector(2, 0.5, 1));
  EXPECT_DOUBLE_EQ(b.GetRadius(), std::sqrt(5.25));
  // The extent reaches from the origin back to the minimum corner.
  EXPECT_TRUE(b.GetExtent() == rVector(1, 0.5, 0));
  EXPECT_TRUE(b.Contains(rVector(3, 0.5, 2)));
  EXPECT_FALSE(b.Contains(rVector(3.01, 0, 1)));
  // Negative half sizes count by magnitude.
  EXPECT_TRUE(rBound(rVector(0, 0, 0), rVector(-1, 2, -3)).GetHalfDiagonal() == rVector(1, 2, 3));
  // An empty box extends nothing.
  rBound copy = b;
  copy.Extend(rBound());
  EXPECT_TRUE(copy == b);
  b.Invalidate();
  EXPECT_FALSE(b.IsValid());
}

TEST(Bound, TransformedBox) {
  rBound b(rVector(1, 0, 0), rVector(1, 2, 3));
  rBound r = b.Transformed(Trans(0, 0, 5) * RotZ(90));
  EXPECT_NEAR(r.GetCenter().x, 0.0, 1e-12);
  EXPECT_NEAR(r.GetCenter().y, 1.0, 1e-12);
  EXPECT_NEAR(r.GetCenter().z, 5.0, 1e-12);
  EXPECT_NEAR(r.GetHalfDiagonal().x, 2.0, 1e-12);
  EXPECT_NEAR(r.GetHalfDiagonal().y, 1.0, 1e-12);
  EXPECT_NEAR(r.GetHalfDiagonal().z, 3.0, 1e-12);
  EXPECT_FALSE(rBound().Transformed(Trans(1, 1, 1)).IsValid());
}

TEST(Bound, OverlapUnderAMatrix) {
  const rBound unit(rVector(0, 0, 0), rVector(1, 1, 1));
  struct Case {
    const char* what;
    rMatrix otherToThis;
    bool overlap;
  } cases[] = {
      {"same place", rMatrix(), true},
      {"overlapping along x", Trans(1.5, 0, 0), true},
      {"touching faces", Trans(2, 0, 0), true},
      {"apart along x", Trans(2.01, 0, 0), false},
      {"apart along z", Trans(0, 0, -3), false},
      {"turned corner reaches in", Trans(2.3, 0, 0) * RotZ(45), true},
      {"turned corner stays out", Trans(2.5, 0, 0) * RotZ(45), false},
      // The axis-aligned boxes overlap here; the oriented ones do not.
      {"diagonal gap", Trans(2.2, 2.2, 0) * RotZ(45), false},
      {"turned about x", Trans(0, 2.3, 0) * [] { rMatrix m; m.RotateRelX(45); return m; }(), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unit.Intersects(unit, c.otherToThis), c.overlap) << c.what;
    // The same relation holds wherever the pair stands in the world.
    const rMatrix place = Trans(-40, 7, 3) * RotZ(30);
    EXPECT_EQ(unit.Intersects(unit, place, place * c.otherToThis), c.overlap) << c.what << " (world)";
  }
  // A box inside a bigger one; empty boxes overlap nothing.
  const rBound big(rVector(0, 0, 0), rVector(10, 10, 10));
  EXPECT_TRUE(big.Intersects(unit, Trans(3, 3, 3)));
  EXPECT_TRUE(unit.Intersects(big, Trans(3, 3, 3)));
  EXPECT_FALSE(unit.Intersects(rBound(), rMatrix()));
  EXPECT_FALSE(rBound().Intersects(unit, rMatrix()));
}

}  // namespace

// A display graph as deep as a hostile layout can make it: destroying it does
// not recurse per level, and elements still free the parts they own.
TEST(DsgNode, DeepGraphsAreDestroyedWithoutRecursion) {
  auto* root = new rDsgGroup("root");
  rDsgNode* n = root;
  for (int i = 0; i < 200000; ++i) {
    rDsgNode* c;
    if (i % 3 == 0) {
      auto* g = new rDsgGroup("g");
      g->AllocTransform();
      g->AllocBound();
      c = g;
    } else if (i % 3 == 1) {
      c = new rDsgElement("e");
    } else {
      c = new rDsgNode("n");
    }
    n->AddChild(c);
    n = c;
  }
  delete root;  // AddressSanitizer reports any part left behind
}
