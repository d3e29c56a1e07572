// Node mementos: the placement (local matrix and parent) taken and put back,
// the interface connections re-established from the entries, copies and
// retargeted entries, and the component's internal state built on them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/rassert.h"
#include "foundation/rmatrix.h"
#include "scene/rtransforms.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodememento.h"
#include "simulation/resource/rsimresource.h"
#include "../nodefixture.h"

namespace {

using Node = nodefx::rFxNode;

rMatrix At(double x, double y, double z) {
  rMatrix m;
  m.TranslateAbs(x, y, z);
  return m;
}

void Place(rSimNode* n, const rMatrix& m) { n->Transform()->SetLocalMatrix(m); }
rMatrix LocalOf(rSimNode* n) { return n->Transform()->GetLocalMatrix(); }

// A tree: root with children a (first) and b; node sits under a, after a
// sibling, so "first child" is visible.
struct Tree {
  Tree() {
    root.AddLastChild(a);
    root.AddLastChild(b);
    a->AddLastChild(sibling);
    a->AddLastChild(node);
    Place(node, At(1, 2, 3));
  }
  Node root;
  rSimNode* a = new Node;
  rSimNode* b = new Node;
  rSimNode* sibling = new Node;
  rSimNode* node = new Node;
};

TEST(NodeMemento, NewMementoIsEmpty) {
  Node n;
  rSimNodeMemento m(&n);
  EXPECT_EQ(m.GetOwnerNode(), &n);
  EXPECT_EQ(m.GetParent(), nullptr);
  EXPECT_EQ(m.GetLocation(), rMatrix());
  EXPECT_EQ(m.Interfaces().Count(), 0);
  rSimNodeMemento::rSimInterfaceMemento entry;
  EXPECT_EQ(entry.interface.Get(), nullptr);
  EXPECT_EQ(entry.section, nullptr);
  EXPECT_EQ(entry.peer.Get(), nullptr);
  EXPECT_EQ(entry.peerSection, nullptr);
}

TEST(NodeMemento, PlacementIsPutBack) {
  enum Change { Move, Reparent, ParentDies, RestoreTwice };
  for (Change change : {Move, Reparent, ParentDies, RestoreTwice}) {
    SCOPED_TRACE(int(change));
    Tree t;
    rSimNodeMemento m(t.node);
    m.SetState();
    EXPECT_EQ(m.GetParent(), t.a);
    Place(t.node, At(9, 9, 9));
    switch (change) {
      case Move:
        m.RestoreState();
        EXPECT_EQ(LocalOf(t.node), At(1, 2, 3));
        EXPECT_EQ(t.node->GetParent(), t.a);
        break;
      case Reparent:
        t.b->AddLastChild(t.node);
        m.RestoreState();
        EXPECT_EQ(LocalOf(t.node), At(1, 2, 3));
        EXPECT_EQ(t.node->GetParent(), t.a);
        EXPECT_EQ(t.a->GetFirstChild(), t.node);  // back as the first child
        EXPECT_EQ(t.b->GetFirstChild(), nullptr);
        EXPECT_EQ(m.GetParent(), nullptr);  // used up
        break;
      case ParentDies:
        t.b->AddLastChild(t.node);
        delete t.a;
        EXPECT_EQ(m.GetParent(), nullptr);
        m.RestoreState();
        EXPECT_EQ(LocalOf(t.node), At(1, 2, 3));
        EXPECT_EQ(t.node->GetParent(), t.b);
        break;
      case RestoreTwice:
        t.b->AddLastChild(t.node);
        m.RestoreState();
        t.b->AddLastChild(t.node);
        Place(t.node, At(7, 7, 7));
        m.RestoreState();
        EXPECT_EQ(t.node->GetParent(), t.b);  // the parent was used by the first
        EXPECT_EQ(LocalOf(t.node), At(1, 2, 3));
        break;
    }
  }
}

// An undo record can outlive its node (the component deleted after the
// drag it records): restoring or recording through the dead node would use
// freed memory, so the memento lets go of it and does nothing.
TEST(NodeMemento, AMementoWhoseNodeDiedDoesNothing) {
  Tree t;
  rSimNodeMemento m(t.node);
  m.SetState();
  Place(t.node, At(9, 9, 9));
  delete t.node;
  EXPECT_EQ(m.GetOwnerNode(), nullptr);
  m.RestoreState();
  m.SetState();
  EXPECT_EQ(t.a->GetFirstChild(), t.sibling);
  EXPECT_EQ(t.sibling->GetNextSibling(), nullptr);
}

TEST(NodeMemento, WithoutNodeIsAnInternalFault) {
  rSimNodeMemento m;
  EXPECT_THROW(m.SetState(), rAssertFailure);
  EXPECT_THROW(m.RestoreState(), rAssertFailure);
  m.SaveNodeState();  // nothing to save, and no fault
}

// An interface whose disconnection moves its node, as a joint that lets go
// of a plugged component does; counts its disconnections.
class MovingInterface : public rSimInterface {
public:
  bool UnConnect(rSimInterface* other) override {
    ++unconnects;
    bool done = rSimInterface::UnConnect(other);
    if (GetNode()) GetNode()->Transform()->SetLocalMatrix(At(-1, -1, -1));
    return done;
  }
  int unconnects = 0;
};

// A new empty section of the interface.
rSimInterfaceSection* NewSection(rSimInterface& i) {
  auto* s = new rSimInterfaceSection;
  i.AddSection(s);
  return s;
}

// Three nodes with one interface of one section each.
struct Plugs {
  Plugs() {
    for (int i = 0; i < 3; ++i) {
      nodes[i].AddFunctionality(&ifs[i]);
      sections[i] = NewSection(ifs[i]);
      Place(&nodes[i], At(i, 0, 0));
    }
  }
  ~Plugs() {
    for (int i = 0; i < 3; ++i) nodes[i].Functionalities().Remove(&ifs[i]);
  }
  // An entry of a's memento: its section to the peer's (peer -1: none).
  void Expect(rSimNodeMemento& m, int peer) {
    rSimNodeMemento::rSimInterfaceMemento e;
    e.interface = &ifs[0];
    e.section = sections[0];
    if (peer >= 0) {
      e.peer = &ifs[peer];
      e.peerSection = sections[peer];
    }
    m.Interfaces().Add(e);
  }
  Node nodes[3];
  MovingInterface ifs[3];
  rSimInterfaceSection* sections[3];
};

TEST(NodeMemento, ConnectionsAreReestablished) {
  const int A = 0, B = 1, C = 2, None = -1;
  struct Case {
    const char* name;
    int aConnectedTo;  // before the restore
    int bConnectedTo;
    int entryPeer;
    int aPeerAfter, bPeerAfter, cPeerAfter;
    int aUnconnects, bUnconnects;
  };
  const Case cases[] = {
      {"to be left unconnected", B, A, None, None, None, None, 1, 0},
      {"unconnected, peer free", None, None, B, B, A, None, 0, 0},
      {"unconnected, peer taken", None, C, B, B, A, None, 0, 1},
      {"connected elsewhere", C, None, B, B, A, None, 1, 0},
      {"already connected to the peer", B, A, B, B, A, None, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plugs p;
    if (c.aConnectedTo >= 0) {
      ASSERT_TRUE(p.sections[A]->Connect(p.sections[c.aConnectedTo]));
    }
    if (c.bConnectedTo >= 0 && c.bConnectedTo != A) {
      ASSERT_TRUE(p.sections[B]->Connect(p.sections[c.bConnectedTo]));
    }
    rSimNodeMemento m(&p.nodes[A]);
    m.SetState();
    p.Expect(m, c.entryPeer);
    m.RestoreState();
    auto peerOf = [&](int i) {
      rSimInterfaceSection* s = p.sections[i]->GetConnectedSection();
      for (int j = 0; j < 3; ++j)
        if (s == p.sections[j]) return j;
      return None;
    };
    EXPECT_EQ(peerOf(A), c.aPeerAfter);
    EXPECT_EQ(peerOf(B), c.bPeerAfter);
    EXPECT_EQ(peerOf(C), c.cPeerAfter);
    EXPECT_EQ(p.ifs[A].unconnects, c.aUnconnects);
    EXPECT_EQ(p.ifs[B].unconnects, c.bUnconnects);
    // The memento's own node ends at its location in any case.
    EXPECT_EQ(LocalOf(&p.nodes[A]), At(0, 0, 0));
    // A peer cut loose from its other connection keeps its place.
    EXPECT_EQ(LocalOf(&p.nodes[B]), At(1, 0, 0));
  }
}

TEST(NodeMemento, ConnectionRestoreKeepsTheMovedNodesMatrixWhereAsked) {
  // A's node is somewhere else than the memento's node: the matrix that a
  // disconnection would change is kept only when the entry's peer is gone.
  Plugs p;
  Node owner;
  ASSERT_TRUE(p.sections[0]->Connect(p.sections[2]));
  rSimNodeMemento m(&owner);
  m.SetState();
  p.Expect(m, 1);
  m.RestoreState();  // connected elsewhere: A is cut loose without keeping
  EXPECT_EQ(LocalOf(&p.nodes[0]), At(-1, -1, -1));
  EXPECT_EQ(p.sections[0]->GetConnectedSection(), p.sections[1]);

  Place(&p.nodes[0], At(5, 0, 0));
  rSimNodeMemento leave(&owner);
  leave.SetState();
  p.Expect(leave, -1);
  leave.RestoreState();  // to be left unconnected: A keeps its place
  EXPECT_FALSE(p.ifs[0].IsConnected());
  EXPECT_EQ(LocalOf(&p.nodes[0]), At(5, 0, 0));
}

TEST(NodeMemento, DeadInterfacesAndPeersAreSkipped) {
  Plugs p;
  Node owner;
  rSimNodeMemento m(&owner);
  m.SetState();
  {
    auto* gone = new rSimInterface;
    rSimNodeMemento::rSimInterfaceMemento e;
    e.interface = gone;
    e.section = NewSection(*gone);
    e.peer = &p.ifs[1];
    e.peerSection = p.sections[1];
    m.Interfaces().Add(e);
    delete gone;
  }
  {
    // A dead peer means: leave the interface unconnected.
    auto* gone = new rSimInterface;
    ASSERT_TRUE(p.sections[0]->Connect(NewSection(*gone)));
    ASSERT_TRUE(p.ifs[0].IsConnected());
    p.Expect(m, -1);
    m.Interfaces()[1].peer = gone;
    delete gone;  // its section lets go of ours as well
    ASSERT_FALSE(p.ifs[0].IsConnected());
    ASSERT_TRUE(p.sections[0]->Connect(p.sections[2]));
  }
  m.RestoreState();
  EXPECT_FALSE(p.ifs[1].IsConnected());
  EXPECT_FALSE(p.ifs[0].IsConnected());
  EXPECT_FALSE(p.ifs[2].IsConnected());
}

TEST(NodeMemento, CopiesSetStateAndRetargeting) {
  Plugs p;
  Tree t;
  rSimNodeMemento m(t.node);
  m.SetState();
  p.Expect(m, 1);
  p.Expect(m, 2);

  // A copy for another node takes location, parent and entries.
  Node other;
  rSimNodeMemento copy(m, &other);
  EXPECT_EQ(copy.GetOwnerNode(), &other);
  EXPECT_EQ(copy.GetLocation(), At(1, 2, 3));
  EXPECT_EQ(copy.GetParent(), t.a);
  ASSERT_EQ(copy.Interfaces().Count(), 2);
  EXPECT_EQ(copy.Interfaces()[1].peer.Get(), &p.ifs[2]);

  // Entries of a section are retargeted to a new peer section, or to none.
  copy.UpdateInterfaceSectionState(p.sections[0], p.sections[2]);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(copy.Interfaces()[i].peerSection, p.sections[2]);
    EXPECT_EQ(copy.Interfaces()[i].peer.Get(), &p.ifs[2]);
  }
  copy.UpdateInterfaceSectionState(p.sections[0], nullptr);
  EXPECT_EQ(copy.Interfaces()[0].peer.Get(), nullptr);
  EXPECT_EQ(copy.Interfaces()[0].peerSection, nullptr);
  copy.UpdateInterfaceSectionState(p.sections[1], p.sections[2]);  // no entry of that section
  EXPECT_EQ(copy.Interfaces()[0].peer.Get(), nullptr);
  // The source is untouched.
  EXPECT_EQ(m.Interfaces()[0].peer.Get(), &p.ifs[1]);

  // Taking the state again forgets the entries, and they watch nothing.
  m.SetState();
  EXPECT_EQ(m.Interfaces().Count(), 0);
  m.RestoreState();
  EXPECT_FALSE(p.ifs[0].IsConnected());
}

TEST(NodeMemento, SaveNodeStateRecordsTheTreeBelow) {
  rSimResource comp;
  auto* child = new rSimResource;
  comp.AddLastChild(child);
  Place(child, At(4, 0, 0));
  rSimNodeMemento m(&comp);
  m.SaveNodeState();
  ASSERT_NE(child->GetMemento(), nullptr);
  EXPECT_EQ(child->GetMemento()->GetLocation(), At(4, 0, 0));
}

TEST(ComponentInternalState, MementoMakesTheComponentStatic) {
  Node root;
  auto* comp = new rSimResource;
  root.AddLastChild(comp);
  Place(comp, At(1, 0, 0));
  EXPECT_FALSE(comp->IsStatic());
  comp->SetInternalState();
  ASSERT_TRUE(comp->IsStatic());
  rSimNodeMemento* memento = comp->GetMemento();
  Place(comp, At(2, 0, 0));
  comp->SetInternalState();  // records anew into the same memento
  EXPECT_EQ(comp->GetMemento(), memento);
  EXPECT_EQ(memento->GetLocation(), At(2, 0, 0));

  Place(comp, At(3, 0, 0));
  comp->Detach();
  comp->RestoreInternalState();
  EXPECT_EQ(LocalOf(comp), At(2, 0, 0));
  EXPECT_EQ(comp->GetParent(), &root);

  comp->ClearInternalState();
  EXPECT_FALSE(comp->IsStatic());
  comp->RestoreInternalState();  // nothing recorded: stays where it is
}

TEST(ComponentInternalState, ContainedComponentGetsNoMemento) {
  rSimResource holder;
  rSimContainer* container = new rSimContainer;
  holder.AddFunctionality(container);
  auto* part = new rSimResource;
  holder.Grab(part, container, 0.0);
  ASSERT_TRUE(part->IsContained());
  part->SetInternalState();
  EXPECT_FALSE(part->IsStatic());
  holder.SetState();  // the whole tree: the holder becomes static, the part not
  EXPECT_TRUE(holder.IsStatic());
  EXPECT_FALSE(part->IsStatic());
}

}  // namespace
