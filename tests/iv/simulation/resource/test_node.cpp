// The component tree node: insertion and its reports, names, the walks over
// behaviours and children, initial states, updates, copies, numbering and
// references, and taking another node's place.
#include <gtest/gtest.h>

#include "../nodefixture.h"
#include "foundation/rassert.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimworld.h"

using namespace nodefx;

namespace {

// The tree-change reports a component sends, as "<kind> <node> <other>".
struct Reports {
  // Entries are appended in the order the reports arrive, so a comparison with the whole vector
  // checks order and number as well as content.
  std::vector<std::string> seen;
  rEventClient client;
  // The kind is written as its enumerator's number. A null node becomes "-" and an unnamed one
  // "?", so a string is never built from a null pointer and the two cases stay apart in the
  // expected text.
  void On(rSimNode::NodeSyncronization kind, rSimNode* n, rSimNode* o) {
    auto name = [](rSimNode* x) { return std::string(x ? (x->GetName(nullptr) ? x->GetName(nullptr) : "?") : "-"); };
    seen.push_back(std::to_string(int(kind)) + " " + name(n) + " " + name(o));
  }
  // The connection is made with this object's address, so a Reports must stay where it is once it
  // watches a component.
  void Watch(rSimResource& r) { Connect(*r.GetNodeSyncronizationEvent(), this, &Reports::On, &client); }
};

// Each child has to answer a name here: a null result from GetName cannot be turned into a
// std::string.
std::vector<std::string> ChildNames(rSimNode* parent) {
  std::vector<std::string> names;
  for (rSimNode* c = parent->GetFirstChild(); c; c = c->GetNextSibling()) names.push_back(c->GetName(nullptr));
  return names;
}

// Follows the links of the display graph rather than those of the simulation tree, so comparing
// the result with ChildNames shows whether both trees hold the same order.
std::vector<std::string> DisplayChildNames(rSimNode* parent) {
  std::vector<std::string> names;
  for (rDsgNode* c = parent->Visualization()->firstChild; c; c = c->next) names.push_back(c->GetName().c_str());
  return names;
}

TEST(NodeTest, InsertionPlacesTheNodeInBothTrees) {
  rFxNode p("P");
  auto* a = new rFxNode("A");
  auto* b = new rFxNode("B");
  auto* c = new rFxNode("C");
  auto* d = new rFxNode("D");
  // The child list grows from B to A B, then A B D, and ends as C A B D. The four calls thus cover
  // insertion at the end, at the front, after a node and before one.
  p.AddLastChild(b);
  p.AddChild(a);      // first
  b->AddNext(d);      // after B, last
  a->AddPrev(c);      // before the first child: becomes the first
  EXPECT_EQ(ChildNames(&p), (std::vector<std::string>{"C", "A", "B", "D"}));
  EXPECT_EQ(DisplayChildNames(&p), ChildNames(&p));
  for (rSimNode* n = p.GetFirstChild(); n; n = n->GetNextSibling()) {
    EXPECT_EQ(n->GetParent(), &p);
    // No local matrix was set, so the changed mark comes from the insertion alone. It matters
    // because a node's world matrix depends on the parent it hangs under.
    EXPECT_TRUE(n->Transform()->IsChanged());
  }
  // Moving a node takes it from its old place; its own children go along.
  auto* e = new rFxNode("E");
  a->AddChild(e);
  // A still has its old siblings at this point, so the insertion has to unlink it from P in both
  // trees before linking it below D.
  d->AddChild(a);
  EXPECT_EQ(ChildNames(&p), (std::vector<std::string>{"C", "B", "D"}));
  EXPECT_EQ(ChildNames(d), std::vector<std::string>{"A"});
  EXPECT_EQ(ChildNames(a), std::vector<std::string>{"E"});
  EXPECT_EQ(a->Visualization()->parent, d->Visualization());
  // The count includes the starting node: P, its children C, B and D, then A below D and E below
  // A.
  EXPECT_EQ(p.CountNodes(), 6);

  // AttachTo puts the node first under the new parent; null changes nothing.
  b->AttachTo(d);
  EXPECT_EQ(ChildNames(d), (std::vector<std::string>{"B", "A"}));
  b->AttachTo(nullptr);
  EXPECT_EQ(b->GetParent(), d);
  p.AddChild(nullptr);
  // Still six: moving B below D stayed inside the tree, and a null child is ignored without a
  // fault.
  EXPECT_EQ(p.CountNodes(), 6);
}

TEST(NodeTest, ANodeCannotBeLinkedBelowItself) {
  rFxNode p("P");
  auto* a = new rFxNode("A");
  p.AddChild(a);
  // P is already A's parent, so this link would close a loop and walks up or down the tree would
  // not end. Adding a node to itself is the shortest such loop.
  EXPECT_THROW(a->AddChild(&p), rAssertFailure);
  EXPECT_THROW(a->AddChild(a), rAssertFailure);
  // The refusal must come before any link is changed; otherwise a caught fault would leave P or A
  // detached or half linked.
  EXPECT_EQ(p.GetParent(), nullptr);
  EXPECT_EQ(a->GetParent(), &p);
}

TEST(NodeTest, InsertionsAreReportedToTheComponents) {
  rSimResource r1, r2;
  r1.SetName("R1");
  r2.SetName("R2");
  Reports reports1, reports2;
  reports1.Watch(r1);
  reports2.Watch(r2);
  auto* c = new rFxLink("C");
  r1.AddChild(c);
  r2.AddChild(c);
  // In these strings 2 is an insertion with the new parent as the other node, and 4 is a departure
  // with no other node. Moving C to R2 is one call but gives two reports: the departure goes to
  // the old component and the insertion to the new one.
  EXPECT_EQ(reports1.seen, (std::vector<std::string>{"2 C R1", "4 C -"}));
  EXPECT_EQ(reports2.seen, std::vector<std::string>{"2 C R2"});
  EXPECT_EQ(ChildNames(&r2), std::vector<std::string>{"C"});
  EXPECT_EQ(r1.GetFirstChild(), nullptr);

  auto* d = new rFxLink("D");
  auto* e = new rFxLink("E");
  r2.AddLastChild(d);
  c->AddNext(e);
  // Drops what the insertions of D and E reported, so that only the renaming is compared below.
  reports2.seen.clear();
  d->SetName("D2");
  d->SetName("");  // no name, no report
  EXPECT_EQ(reports2.seen, std::vector<std::string>{"1 D2 -"});
  // The qualified call bypasses the virtual override, which would make up a name from the class;
  // this reads what the base class answers after the empty name.
  EXPECT_EQ(d->rSimNode::GetName(nullptr), nullptr);  // unnamed (the class name is not asked)
}

TEST(NodeTest, AnUnnamedNodeIsNamedAfterItsClassOnce) {
  rFxNode n;
  n.SetClassName("Box");
  n.SetId(5);
  // The name is put together from the class name and the id at the first request and then stored.
  // That is why the later id 6 still gives "Box#5", until SetName replaces it.
  EXPECT_EQ(n.GetName(nullptr), std::string("Box#5"));  // the class of its own
  n.SetId(6);
  EXPECT_EQ(n.GetName(nullptr), std::string("Box#5"));  // kept
  n.SetName("Named");
  EXPECT_EQ(n.GetName(nullptr), std::string("Named"));
  // Hands the null class straight on to the base version. Without a class there is nothing to
  // build a name from, so the answer stays null.
  struct rBare : rFxNode {
    const char* GetName(rSimNodeClass* c) override { return rSimNode::GetName(c); }
  } bare;
  EXPECT_EQ(bare.GetName(nullptr), nullptr);
}

// A tree with logging behaviours: R(r1, r2) with children A(a1) and B(b1),
// and C below A.
struct WalkTree {
  // Declared before root and therefore destroyed after it: the behaviours are given a pointer to
  // this vector, which has to stay valid while the tree is taken down.
  std::vector<std::string> log;
  rFxNode root{"R"};
  rFxNode* a = new rFxNode("A");
  rFxNode* b = new rFxNode("B");
  rFxNode* c = new rFxNode("C");
  WalkTree() {
    root.AddLastChild(a);
    root.AddLastChild(b);
    // C is created and linked last but sits below A, so pre-order gives R, A, C, B. A walk by
    // level or by order of creation would log c1 after b1 and be noticed.
    a->AddChild(c);
    root.AddFunctionality(new rFxBehaviour("r1", &log));
    root.AddFunctionality(new rFxBehaviour("r2", &log));
    a->AddFunctionality(new rFxBehaviour("a1", &log));
    b->AddFunctionality(new rFxBehaviour("b1", &log));
    c->AddFunctionality(new rFxBehaviour("c1", &log));
  }
};

// Where a walk makes two calls, they are paired per behaviour, not run as two passes: r1 gets its
// initial state and is opened before r2 is touched. On closing, the restore follows the Close of
// the same behaviour.
TEST(NodeTest, WalksVisitBehavioursInOrderThenChildrenInPreOrder) {
  struct Case {
    const char* what;
    void (*run)(rSimNode&);
    std::vector<std::string> expected;
  } cases[] = {
      {"Open", [](rSimNode& n) { n.Open(nullptr); },
       {"r1.SetInitialState", "r1.Open", "r2.SetInitialState", "r2.Open", "a1.SetInitialState", "a1.Open",
        "c1.SetInitialState", "c1.Open", "b1.SetInitialState", "b1.Open"}},
      {"Close", [](rSimNode& n) { n.Close(nullptr); },
       {"r1.Close", "r1.RestoreInitialState", "r2.Close", "r2.RestoreInitialState", "a1.Close",
        "a1.RestoreInitialState", "c1.Close", "c1.RestoreInitialState", "b1.Close", "b1.RestoreInitialState"}},
      {"Halt", [](rSimNode& n) { n.Halt(nullptr); }, {"r1.Halt", "r2.Halt", "a1.Halt", "c1.Halt", "b1.Halt"}},
      {"Continue", [](rSimNode& n) { n.Continue(nullptr); },
       {"r1.Continue", "r2.Continue", "a1.Continue", "c1.Continue", "b1.Continue"}},
      {"SetState", [](rSimNode& n) { n.SetState(); },
       {"r1.SetInitialState", "r2.SetInitialState", "a1.SetInitialState", "c1.SetInitialState",
        "b1.SetInitialState"}},
      {"FinalizeFunctions", [](rSimNode& n) { n.FinalizeFunctions(); },
       {"r1.Finalize", "r2.Finalize", "a1.Finalize", "c1.Finalize", "b1.Finalize"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh tree, because the log only grows and is compared as a whole.
    WalkTree t;
    c.run(t.root);
    EXPECT_EQ(t.log, c.expected);
  }
}

TEST(NodeTest, UpdateSkipsNodesThatAreNotFinalizedWithTheirSubtrees) {
  WalkTree t;
  t.root.SetFinalized(true);
  t.c->SetFinalized(true);  // below A, which is not finalized
  t.b->SetFinalized(true);
  // R and B pass, while A stops the walk for its whole branch. C's own finalized mark does not
  // help it, so neither a1 nor c1 is logged.
  t.root.Update(1.0, rSimNode::UpdateFull);
  EXPECT_EQ(t.log, (std::vector<std::string>{"r1.Update", "r2.Update", "b1.Update"}));
}

TEST(NodeTest, RestoreStateRestoresEveryNodeEvenWhenRestoringMovesNodes) {
  WalkTree t;
  // Declared after t, so it is destroyed first. B ends up owned by this node, and its behaviour
  // still points to the log inside t.
  rFxNode elsewhere("X");
  // Restoring A moves B (with its subtree) out of the tree.
  static_cast<rFxBehaviour*>(t.a->Functionalities().head)->onRestore = [&] { elsewhere.AddChild(t.b); };
  // Once A's callback has run, B is no longer A's next sibling. A walk that read the sibling link
  // only then would end after C, and b1 would miss its restore.
  t.root.RestoreState();
  EXPECT_EQ(t.log, (std::vector<std::string>{"r1.RestoreInitialState", "r2.RestoreInitialState",
                                             "a1.RestoreInitialState", "c1.RestoreInitialState",
                                             "b1.RestoreInitialState"}));
  EXPECT_EQ(t.b->GetParent(), &elsewhere);
}

TEST(NodeTest, NumberingGivesIdsInPreOrderAndClassIdsAtTheFirstNode) {
  WalkTree t;
  t.c->cls = t.root.cls;  // C shares R's class
  t.root.RenumberNodes();
  EXPECT_EQ(t.root.GetId(), 1);
  EXPECT_EQ(t.a->GetId(), 2);
  EXPECT_EQ(t.c->GetId(), 3);
  EXPECT_EQ(t.b->GetId(), 4);
  // Class ids are counted apart from node ids and given when a class is first met: R's class gets
  // 1 and A's gets 2. C brings no new class, so B's gets 3 although B is node 4.
  EXPECT_EQ(t.root.Class()->GetClassId(), 1);
  EXPECT_EQ(t.a->Class()->GetClassId(), 2);
  EXPECT_EQ(t.b->Class()->GetClassId(), 3);
  EXPECT_EQ(t.root.ResolveNode(3), t.c);
  // Started at a leaf, the search still finds the root, so it covers the whole tree and not just
  // the part below the starting node.
  EXPECT_EQ(t.c->ResolveNode(1), &t.root);
  // 0 is the id of a node without a number, so it must not match anything; 9 lies beyond the four
  // ids given.
  EXPECT_EQ(t.root.ResolveNode(0), nullptr);
  EXPECT_EQ(t.root.ResolveNode(9), nullptr);
  t.b->ResetNodeNumbering();  // from any node: the whole tree
  for (rSimNode* n : std::initializer_list<rSimNode*>{&t.root, t.a, t.b, t.c}) {
    EXPECT_EQ(n->GetId(), 0);
    EXPECT_EQ(n->Class()->GetClassId(), 0);
  }
}

TEST(NodeTest, ResolveNodeNeverAnswersTheWorld) {
  rSimWorld world;
  auto* n = new rFxNode("N");
  world.AddChild(n);
  world.RenumberNodes();  // the world gets 1, N 2
  // The world does hold this id, yet the answer is null. Callers cannot tell this from an unknown
  // id.
  EXPECT_EQ(n->ResolveNode(std::uintptr_t(world.GetId())), nullptr);
  EXPECT_EQ(n->ResolveNode(2), n);
  world.ResetNodeNumbering();
}

TEST(NodeTest, CopiesOfASubtree) {
  rFxNode root("R");
  auto* a = new rFxNode("A");
  auto* b = new rFxNode("B");
  b->cls = a->cls;
  root.AddLastChild(a);
  root.AddLastChild(b);
  root.AddFunctionality(new rFxBehaviour("r1"));

  // The caller owns the returned tree. A and B share one class in the source, but that sharing is
  // not carried over: each copied node gets a class of its own.
  std::unique_ptr<rSimNode> copy(root.CloneTree(nullptr));
  ASSERT_TRUE(copy);
  rSimNode* ca = copy->GetFirstChild();
  rSimNode* cb = ca->GetNextSibling();
  EXPECT_EQ(ChildNames(copy.get()), (std::vector<std::string>{"A", "B"}));
  EXPECT_NE(ca->Class(), a->Class());
  EXPECT_NE(cb->Class(), a->Class());
  EXPECT_NE(ca->Class(), cb->Class());  // private classes
  EXPECT_TRUE(copy->IsFinalized());
  ASSERT_EQ(copy->Functionalities().count, 1);
  EXPECT_STREQ(copy->Functionalities().head->GetName(), "r1");
  // The behaviour is copied along with its node, and the copy has to name the new node as its
  // owner, not the source.
  EXPECT_EQ(copy->Functionalities().head->GetNode(), copy.get());

  std::unique_ptr<rSimNode> shared(root.SharedCloneTree(nullptr, false));
  EXPECT_EQ(shared->GetFirstChild()->Class(), a->Class());
  EXPECT_EQ(shared->GetFirstChild()->GetNextSibling()->Class(), a->Class());
  // The four users are A, B and their two counterparts in the shared copy. The nodes from
  // CloneTree do not count, since they have private classes.
  EXPECT_EQ(a->Class()->GetRefCount(), 4);

  // Neither way of copying may leave numbers behind, in the source or in the copies.
  for (rSimNode* n : std::initializer_list<rSimNode*>{&root, a, b, copy.get(), ca, cb, shared.get()}) {
    EXPECT_EQ(n->GetId(), 0);
    EXPECT_EQ(n->Class()->GetClassId(), 0);
  }
}

TEST(NodeTest, SelectionAndAncestry) {
  rFxNode p("P");
  auto* a = new rFxNode("A");
  p.AddChild(a);
  // A node counts as part of its own subtree. The receiver is the upper node and the argument the
  // one looked for, so the reversed question below is false.
  EXPECT_TRUE(a->IsChild(a));
  EXPECT_TRUE(p.IsChild(a));
  EXPECT_FALSE(a->IsChild(&p));
  EXPECT_EQ(a->GetWorldRootNode(), &p);
  a->SetNodeSelected(true);
  EXPECT_TRUE(a->GetNodeSelected());
  // The selection is mirrored in the display node's flags, so both have to change together.
  EXPECT_TRUE(a->Visualization()->TestFlag(0x100));
  EXPECT_FALSE(a->GetAnyParentSelected());  // its own selection does not count
  p.SetNodeSelected(true);
  EXPECT_TRUE(a->GetAnyParentSelected());
}

TEST(NodeTest, TheGroupNodeIsTheNearestGroupOnThePathToTheRoot) {
  rFxNode root("Root");
  auto* outer = new rSimGroup;
  auto* inner = new rSimGroup;
  auto* a = new rFxNode("A");
  auto* loose = new rFxNode("Loose");
  root.AddChild(outer);
  root.AddChild(loose);
  outer->AddChild(inner);
  inner->AddChild(a);
  // The path up from A is inner, outer, Root, and the search stops at the first group. Loose hangs
  // directly below Root, beside the groups, and so meets none.
  EXPECT_EQ(a->GetGroupNode(), inner);  // the nearest of two
  EXPECT_EQ(inner->GetGroupNode(), inner);  // a group is its own
  EXPECT_EQ(outer->GetGroupNode(), outer);
  EXPECT_EQ(loose->GetGroupNode(), nullptr);
  EXPECT_EQ(root.GetGroupNode(), nullptr);
}

TEST(NodeTest, BehavioursAreAddedAndRemoved) {
  rSimResource r;
  auto* link = new rFxLink("L");
  r.AddChild(link);
  auto* f = new rFxBehaviour("F");
  EXPECT_TRUE(link->AddFunctionality(f));
  EXPECT_EQ(f->GetNode(), link);
  // The behaviour sits on the link, but its resource is the component that encloses the link.
  EXPECT_EQ(f->GetResource(), &r);
  EXPECT_TRUE(f->IsAssociated());
  EXPECT_EQ(r.FindFunctionality("F"), f);
  EXPECT_EQ(r.ResolveFunctionality(std::uintptr_t(f->GetId())), f);
  // Removal hands the behaviour back to the caller, who now owns it; that is why it is deleted
  // here by hand.
  EXPECT_EQ(link->RemoveFunctionality(f), f);
  EXPECT_FALSE(f->IsAssociated());
  EXPECT_EQ(link->Functionalities().count, 0);
  delete f;
  // Unlike a null child, which AddChild ignores, a null behaviour is a fault.
  EXPECT_THROW(link->AddFunctionality(nullptr), rAssertFailure);
  EXPECT_THROW(link->RemoveFunctionality(nullptr), rAssertFailure);
}

TEST(NodeTest, BehaviourSearchesStayInTheComponent) {
  rSimResource outer;
  auto* link = new rFxLink("L");
  auto* inner = new rSimResource;
  outer.AddChild(link);
  link->AddChild(inner);
  auto* mine = new rFxBehaviour("Mine");
  auto* theirs = new rFxBehaviour("Theirs");
  link->AddFunctionality(mine);
  inner->AddFunctionality(theirs);
  // The link is a plain node, so the search passes through it. It stops at the inner component,
  // whose behaviours are found only when the search starts there.
  EXPECT_EQ(outer.FindFunctionality("Mine"), mine);
  EXPECT_EQ(outer.FindFunctionality("Theirs"), nullptr);
  EXPECT_EQ(outer.FindFunctionality(nullptr), nullptr);
  EXPECT_EQ(inner->FindFunctionality("Theirs"), theirs);
}

TEST(NodeTest, UpdateTreePathComputesTheWorldMatricesAlongThePath) {
  rFxNode root("R");
  auto* a = new rFxNode("A");
  auto* b = new rFxNode("B");
  root.AddChild(a);
  a->AddChild(b);
  rMatrix ta;
  ta.TranslateAbs(1, 0, 0);
  rMatrix tb;
  tb.TranslateAbs(0, 2, 0);
  a->Transform()->SetLocalMatrix(ta);
  b->Transform()->SetLocalMatrix(tb);
  b->UpdateTreePath(0.0, true, false);
  // The translations add up along the path: (1, 0, 0) from A and (0, 2, 0) from B.
  EXPECT_EQ(b->Transform()->GetWorldMatrix().GetPosition(), rVector(1, 2, 0));
  // The whole tree: the same matrices through the display pass.
  a->Transform()->SetLocalMatrix(tb);
  root.UpdateGraph(false);
  // A now has B's translation, so y is 2 + 2 = 4. The x of 0 shows that A's earlier world matrix
  // was not reused.
  EXPECT_EQ(b->Transform()->GetWorldMatrix().GetPosition(), rVector(0, 4, 0));
}

TEST(NodeTest, MigrateFromNodeTakesThePlaceOfTheOldNode) {
  rFxNode p("P");
  auto* before = new rFxNode("Before");
  auto* old = new rFxNode("Old");
  auto* after = new rFxNode("After");
  p.AddLastChild(before);
  p.AddLastChild(old);
  p.AddLastChild(after);
  old->AddLastChild(new rFxNode("K1"));
  old->AddLastChild(new rFxNode("K2"));
  auto* f = new rFxBehaviour("F");
  old->AddFunctionality(f);
  old->SetFinalized(true);

  // Left without a name on purpose for the check below: the "Old" in the child list can then only
  // have come from the replaced node.
  auto* fresh = new rFxNode;
  EXPECT_TRUE(fresh->MigrateFromNode(old));  // deletes old
  EXPECT_EQ(ChildNames(&p), (std::vector<std::string>{"Before", "Old", "After"}));
  EXPECT_EQ(DisplayChildNames(&p), ChildNames(&p));
  EXPECT_EQ(p.GetFirstChild()->GetNextSibling(), fresh);
  EXPECT_EQ(ChildNames(fresh), (std::vector<std::string>{"K1", "K2"}));
  EXPECT_EQ(fresh->GetFirstChild()->GetParent(), fresh);
  EXPECT_EQ(fresh->GetFirstChild()->Visualization()->parent, fresh->Visualization());
  // The same behaviour object is moved, not copied, so f stays valid after the old node is deleted
  // and only its owner changes.
  EXPECT_EQ(fresh->Functionalities().head, f);
  EXPECT_EQ(f->GetNode(), fresh);
  EXPECT_TRUE(fresh->IsFinalized());
}

}  // namespace

// A component tree as deep as a hostile file can make it: deleting it does not
// recurse per level, in the simulation tree or in the display graph beside it.
TEST(NodeTest, DeepTreesAreDestroyedWithoutRecursion) {
  // One nested destructor call per level would mean 100000 stack frames, in each of the two trees.
  constexpr int kDepth = 100000;
  rSimNode* top = new rFxNode("leaf");
  for (int i = 1; i < kDepth; ++i) {  // from the bottom up: no step walks the chain
    rSimNode* above = new rFxNode();
    above->AddChild(top);
    top = above;
  }
  rFxNode root("root");
  root.AddChild(top);
  EXPECT_EQ(top->Visualization()->parent, root.Visualization());
  delete top;
  // Deleting a node that still has a parent must unlink it from both trees. Root is destroyed at
  // the end of the test and would otherwise reach freed nodes.
  EXPECT_EQ(root.GetFirstChild(), nullptr);
  EXPECT_EQ(root.Visualization()->firstChild, nullptr);
}
