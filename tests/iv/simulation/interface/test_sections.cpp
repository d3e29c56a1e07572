// Interface sections: matching field by field, connecting all or nothing,
// the saved link and its states, and section constraints.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "foundation/rmatrix.h"
#include "service/rfeatures.h"
#include "interfacefixture.h"
#include "scene/rmessage.h"
#include "simulation/interface/rsiminterfaceconstraint.h"

using namespace ifx;

namespace {

// Two fields against three give the pairs 0-0 and 1-1, and the third field of s3 has no partner.
// Match refuses unequal counts from either side, whereas the answer of Connect depends on which of
// the two sections is asked.
TEST(InterfaceSection, SectionsOfDifferentFieldCountsNeverMatchAndConnectOnlyTheShorterOnesFields) {
  World w;
  Component a = w.Add("A"), b = w.Add("B");
  auto* s2 = new rSimInterfaceSection;
  auto* s3 = new rSimInterfaceSection;
  for (int i = 0; i < 2; ++i) s2->AddField(new ScriptedField("a", nullptr));
  for (int i = 0; i < 3; ++i) s3->AddField(new ScriptedField("b", nullptr));
  rSimInterface* ia = World::AddInterface(a, s2);
  World::AddInterface(b, s3);
  w.Resolve();
  // With the interface known to be on after resolving, the refusals below come down to the field
  // counts.
  ASSERT_TRUE(ia->TestFlag(rFunctionality::FlagOn));
  EXPECT_FALSE(s2->Match(s3, nullptr));
  EXPECT_FALSE(s3->Match(s2, nullptr));
  // Connect pairs this section's fields by position: a longer section
  // would have fields without a partner and is refused; a shorter one
  // connects its own fields.
  EXPECT_FALSE(s3->Connect(s2));
  // A refused Connect must leave nothing behind. Field 0 is the one to look at, because it does
  // have a counterpart in s2 and would be the first to show a half-made connection.
  EXPECT_EQ(s3->GetConnectedSection(), nullptr);
  EXPECT_FALSE(s3->GetField(0)->IsConnected());
  ASSERT_TRUE(s2->Connect(s3));
  EXPECT_EQ(s2->GetConnectedSection(), s3);
  // Index 1 is the last one both sections have; index 2 exists in s3 alone and stays free although
  // its section counts as connected.
  EXPECT_TRUE(s3->GetField(1)->IsConnected());
  EXPECT_FALSE(s3->GetField(2)->IsConnected());
  ASSERT_TRUE(s2->UnConnect(s3));
  EXPECT_FALSE(s3->GetField(1)->IsConnected());
}

// Fields 1 and 2 join and field 3 refuses, so the section undoes 2 and then 1. Field 3 gets no
// UnConnect, since it never joined.
TEST(InterfaceSection, AFailingFieldRollsTheSectionBackInReverseOrder) {
  World w;
  Component a = w.Add("A"), b = w.Add("B");
  std::string log;
  auto* sa = new rSimInterfaceSection;
  auto* sb = new rSimInterfaceSection;
  // The third argument is the field's answer to Connect: true for tags 1 and 2, false for 3. With
  // the refusing field last, two joined ones remain to be rolled back, the fewest that can show an
  // order.
  for (const char* tag : {"1", "2", "3"}) sa->AddField(new ScriptedField(tag, &log, std::string(tag) != "3"));
  // The peer's fields write to no log, so the text compared below holds just the calls made on the
  // asking side.
  for (int i = 0; i < 3; ++i) sb->AddField(new ScriptedField("peer", nullptr));
  rSimInterface* ia = World::AddInterface(a, sa);
  rSimInterface* ib = World::AddInterface(b, sb);
  w.Resolve();
  int events = 0;
  rEventClient client;
  struct Counter {
    int* n;
    void On(bool, rSimInterface*, rSimInterfaceSection*) { ++*n; }
  } counter{&events};
  // Both interfaces report to the same counter, so a single total catches an announcement from
  // either side.
  Connect(ia->GetInterfaceConnectionEvent(), &counter, &Counter::On, &client);
  Connect(ib->GetInterfaceConnectionEvent(), &counter, &Counter::On, &client);

  // Matching succeeds, which puts the failure of Connect on the third field's refusal and not on
  // an earlier mismatch.
  EXPECT_TRUE(ia->Match(ib));
  EXPECT_FALSE(ia->Connect(ib));
  EXPECT_EQ(log, "1.Connect 2.Connect 3.Connect 2.UnConnect 1.UnConnect ");
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(sa->GetField(i)->IsConnected());
    EXPECT_FALSE(sb->GetField(i)->IsConnected());
  }
  EXPECT_EQ(sa->GetConnectedSection(), nullptr);
  EXPECT_EQ(sb->GetConnectedSection(), nullptr);
  EXPECT_FALSE(ia->IsConnected());
  // Listeners hear nothing of an attempt that was rolled back: the interfaces announce a
  // connection after the last field has joined, and here that point is not reached.
  EXPECT_EQ(events, 0);
}

// Field calls and interface events go into one string, so their relative order can be compared.
// Connecting joins the fields first and then announces it; disconnecting announces it first, so
// that a listener can still follow the joined fields to the other side.
TEST(InterfaceSection, UnConnectTellsBothInterfacesWhileTheFieldsAreStillJoined) {
  World w;
  Component a = w.Add("A"), b = w.Add("B");
  std::string log;
  auto* sa = new rSimInterfaceSection;
  auto* sb = new rSimInterfaceSection;
  // The fields of both sides share the log, which shows that the asking side does the work:
  // a.Connect when ia asks, b.UnConnect when ib asks.
  sa->AddField(new ScriptedField("a", &log));
  sb->AddField(new ScriptedField("b", &log));
  rSimInterface* ia = World::AddInterface(a, sa);
  rSimInterface* ib = World::AddInterface(b, sb);
  w.Resolve();
  // Each event is noted with the state of the watched field at that moment. For example, "off:B+ "
  // says that B's interface announced the disconnection while the first field of sa was still
  // joined; a minus would mean that it had already let go.
  struct Recorder {
    std::string* log;
    rSimInterfaceSection* watched;
    void On(bool on, rSimInterface* i, rSimInterfaceSection*) {
      *log += std::string(on ? "on:" : "off:") + i->GetResource()->GetName(nullptr) +
              (watched->GetField(0)->IsConnected() ? "+ " : "- ");
    }
  } recorder{&log, sa};
  rEventClient client;
  Connect(ia->GetInterfaceConnectionEvent(), &recorder, &Recorder::On, &client);
  Connect(ib->GetInterfaceConnectionEvent(), &recorder, &Recorder::On, &client);
  ASSERT_TRUE(ia->Connect(ib));
  EXPECT_EQ(log, "a.Connect on:A+ on:B+ ");
  log.clear();
  ASSERT_TRUE(ib->UnConnect(ia));
  // The asking side hears first.
  EXPECT_EQ(log, "off:B+ off:A+ b.UnConnect ");
  EXPECT_FALSE(ia->IsConnected());
  EXPECT_FALSE(ib->UnConnect(ia));  // nothing left to undo
}

// Each case brings a section into one link state and checks what the four queries answer there. A
// link is live when it is settled, either free or connected; the other three states still wait for
// a restore. A pending section already names its peer, so GetConnectedSection alone does not prove
// a connection: IsConnected has to be asked.
TEST(InterfaceSection, LinkStates) {
  World w;
  Component a = w.Add("A"), b = w.Add("B");
  rSimInterface* ia = World::AddInterface(a, new rSimInterfaceSection);
  rSimInterface* ib = World::AddInterface(b, new rSimInterfaceSection);
  // The saved link finds its peer by node and interface ids, so the ids are given out before the
  // cases below read them.
  w.world.RenumberNodes();
  w.Resolve();
  rSimInterfaceSection* peer = ib->GetSection(0);
  // Saved holds ids as read or set, not yet looked up. Unlinked is what a lookup without a result
  // leaves, and Pending is a peer found but not yet connected.
  enum State { Free, Saved, Unlinked, Pending, Connected };
  // The sections are made inside the loop, one at a time, because they share one peer and every
  // case has to find it free.
  struct Case {
    const char* name;
    std::function<rSimInterfaceSection*()> make;
    State state;
  } cases[] = {
      {"new", [] { return new rSimInterfaceSection; }, Free},
      {"read", [] {
         auto* s = new rSimInterfaceSection;
         // The text holds no connection keys, yet reading by itself is enough to give the section
         // a record and so make its link not live.
         rMemoryStream in("{\nName \"S\"\n}\n");
         EXPECT_TRUE(s->Read(&in));
         return s;
       }, Saved},
      {"resolved without a peer", [&] {
         auto* s = new rSimInterfaceSection;
         s->AllocatePersistentConnectionData();
         // No node here has the id 9999. The interface is already resolved, so adding the section
         // looks the record up at once and finds nothing.
         s->SetPersistentConnectionNode(9999);
         ia->AddSection(s);
         return s;
       }, Unlinked},
      {"resolved with its peer", [&] {
         auto* s = new rSimInterfaceSection;
         s->AllocatePersistentConnectionData();
         s->SetPersistentConnectionInterface(ib->GetId());
         s->SetPersistentConnectionNode(b.node->GetId());
         // The index counts within the peer's interface; ib has a single section, hence 0.
         s->SetPersistentConnectionSection(0);
         ia->AddSection(s);
         return s;
       }, Pending},
      {"connected", [&] {
         auto* s = new rSimInterfaceSection;
         ia->AddSection(s);
         EXPECT_TRUE(s->Connect(peer));
         return s;
       }, Connected},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    rSimInterfaceSection* s = c.make();
    const bool live = c.state == Free || c.state == Connected;
    EXPECT_EQ(s->IsLinkLive(), live);
    // The record of ids lasts only until the lookup, which replaces it by the peer itself or by
    // nothing.
    EXPECT_EQ(s->HasPersistentConnectionData(), c.state == Saved);
    EXPECT_EQ(s->GetConnectedSection(), c.state == Pending || c.state == Connected ? peer : nullptr);
    EXPECT_EQ(s->IsConnected(), c.state == Connected);
    // Restoring: a pending link connects, an unlinked one becomes free.
    if (c.state == Pending || c.state == Unlinked) {
      s->UpdateConnection();
      EXPECT_TRUE(s->IsLinkLive());
      EXPECT_EQ(s->IsConnected(), c.state == Pending);
      if (c.state == Pending) {
        // Restoring from one side settles both: the peer needs no UpdateConnection of its own.
        EXPECT_EQ(peer->GetConnectedSection(), s);
        EXPECT_TRUE(peer->IsLinkLive());
      }
    }
    // The order matters: first free the shared peer, then take the section out of its interface,
    // then delete it, as RemoveSection leaves it to the caller. The new and the read section were
    // not added to an interface, hence the check.
    if (s->IsConnected()) s->UnConnect(peer);
    if (s->GetInterface()) ia->RemoveSection(s);
    delete s;
    EXPECT_EQ(peer->GetConnectedSection(), nullptr);
  }
}

// Two sections read from a file that name each other wait for each other;
// a copy of one names its peer. One of them dies before the connections
// are restored (its component was removed): the other restores no
// connection to it.
TEST(InterfaceSection, ASectionDestroyedWhileItsPeerWaitsLeavesThePeerFree) {
  World w;
  Component a = w.Add("A"), b = w.Add("B");
  auto* s1 = new rSimInterfaceSection;
  auto* s2 = new rSimInterfaceSection;
  rSimInterface* ia = World::AddInterface(a, s1);
  rSimInterface* ib = World::AddInterface(b, s2);
  w.world.RenumberNodes();
  // Each section gets the ids of the other one's interface and node, so the two records cross: s1
  // names B and s2 names A.
  for (auto [s, peer, node] : {std::tuple{s1, ib, b.node}, std::tuple{s2, ia, a.node}}) {
    s->AllocatePersistentConnectionData();
    s->SetPersistentConnectionInterface(peer->GetId());
    s->SetPersistentConnectionNode(node->GetId());
    s->SetPersistentConnectionSection(0);
  }
  w.Resolve();
  // Resolving has found both peers but connected neither, so each section now points at the other
  // while waiting.
  ASSERT_FALSE(s1->IsLinkLive());
  ASSERT_EQ(s1->GetConnectedSection(), s2);
  ASSERT_EQ(s2->GetConnectedSection(), s1);
  {
    // A copy of a waiting section names the peer it waits for.
    rSimInterfaceSection copy(*s1, ia);
    // A resolved section no longer has a record itself, as LinkStates shows. The copy gets a fresh
    // one with the peer's ids, so it can be looked up in its own turn.
    const auto* record = copy.GetPersistentConnectionData();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->interfaceId, std::int32_t(ib->GetId()));
    EXPECT_EQ(record->nodeId, std::int32_t(b.node->GetId()));
    EXPECT_EQ(record->sectionIndex, 0);
  }
  ib->RemoveSection(s2);
  delete s2;
  // Destroying s2 must clear the pointer that s1 holds, or the UpdateConnection below would follow
  // it to a deleted section.
  EXPECT_EQ(s1->GetConnectedSection(), nullptr);
  s1->UpdateConnection();
  EXPECT_FALSE(s1->IsConnected());
}

// The section belongs to no interface, so nothing looks up its connection and the numbers 5, 6 and
// 2 can be read back from the record unchanged.
TEST(InterfaceSection, BlockWithFieldsConstraintAndConnection) {
  rSimInterfaceSection s;
  rMemoryStream in(
      "{\nName \"Flange\"\nFields\n{\nrSimSignalField\n{\nName \"Go\"\nSignal 4\n}\n}\n"
      "Constraints\n{\nrSimFreeAxisConstraint\n{\nName \"c1\"\nAxis X_PLUS\n}\n"
      "rSimFreeAxisConstraint\n{\nName \"c2\"\nAxis z_minus\n}\n}\n"
      "Connection 5\nConnectionNode 6\nConnectionSection 2\n}\n");
  ASSERT_TRUE(s.Read(&in));
  EXPECT_EQ(s.GetName(), "Flange");
  ASSERT_EQ(s.FieldCount(), 1);
  EXPECT_STREQ(s.GetField(0)->GetTypeName(), "rSimSignalField");
  ASSERT_EQ(s.ConstraintCount(), 1);  // the second one replaced the first
  EXPECT_EQ(s.GetConstraint(0)->GetName(), "c2");
  // The cast relies on the block naming rSimFreeAxisConstraint as the class of this constraint.
  EXPECT_EQ(static_cast<rSimFreeAxisConstraint*>(s.GetConstraint(0))->GetAxis(), rSimFreeAxisConstraint::ZMinus);
  ASSERT_TRUE(s.HasPersistentConnectionData());
  EXPECT_EQ(s.GetPersistentConnectionData()->interfaceId, 5);
  EXPECT_EQ(s.GetPersistentConnectionData()->nodeId, 6);
  EXPECT_EQ(s.GetPersistentConnectionData()->sectionIndex, 2);

  rMemoryStream out;
  ASSERT_TRUE(s.Write(&out, "Section"));
  // The text is not a mirror of the input: the replaced constraint is gone, the axis comes out
  // quoted and in upper case, and no connection keys are written.
  EXPECT_EQ(out.GetText(),
            "Section \n{\nName \"Flange\"\nFields\n{\nrSimSignalField\n{\nName \"Go\"\nSignal 4\n}\n}\n"
            "Constraints\n{\nrSimFreeAxisConstraint\n{\nName \"c2\"\nAxis \"Z_MINUS\"\n}\n}\n}\n");
}

// A field or constraint keeps what its block gave up to a value it refused,
// and the section goes on reading.
TEST(InterfaceSection, AFieldsOrConstraintsOwnFailedReadIsNotTheSections) {
  // The refused parts are the value -1 and the key Width. Width stands without a value, so only
  // the closing brace is left of its block; in BadBlocksFail the same key is followed by a 2, and
  // there the section fails.
  struct Case {
    const char* block;
    int fields, constraints;
  } const cases[] = {
      {"{\nName \"S\"\nFields\n{\nrSimSignalField\n{\nName \"Go\"\nSignal -1\n}\n}\n}\n", 1, 0},
      {"{\nName \"S\"\nConstraints\n{\nrSimFreeAxisConstraint\n{\nName \"c\"\nWidth\n}\n}\n}\n", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    rSimInterfaceSection s;
    rMemoryStream in(c.block);
    EXPECT_TRUE(s.Read(&in));
    EXPECT_EQ(s.GetName(), "S");
    ASSERT_EQ(s.FieldCount(), c.fields);
    // The name stands before the refused value in the block, so it has been stored by then and is
    // kept.
    if (c.fields) EXPECT_EQ(s.GetField(0)->GetName(), "Go");
    ASSERT_EQ(s.ConstraintCount(), c.constraints);
    if (c.constraints) EXPECT_EQ(s.GetConstraint(0)->GetName(), "c");
  }
}

TEST(InterfaceSection, BadBlocksFail) {
  // In order: an unknown key of the section, an unknown field class, a list without its opening
  // brace, a key the field refuses, an unknown constraint class, and a key the constraint refuses
  // with its value left over.
  const char* blocks[] = {
      "{\nColour 3\n}\n",
      "{\nFields\n{\nrSimTeleportField\n{\n}\n}\n}\n",
      "{\nFields\nrSimSignalField\n}\n",
      // A key a field refuses leaves the rest of its block, which names no
      // field class.
      "{\nFields\n{\nrSimSignalField\n{\nName \"S\"\nSpeed 3\n}\n}\n}\n",
      "{\nConstraints\n{\nrSimFixedAxisConstraint\n{\n}\n}\n}\n",
      "{\nConstraints\n{\nrSimFreeAxisConstraint\n{\nWidth 2\n}\n}\n}\n",
  };
  for (const char* block : blocks) {
    rSimInterfaceSection s;
    rMemoryStream in(block);
    EXPECT_FALSE(s.Read(&in)) << block;
  }
}

// Only equal axes clash: X_PLUS against X_PLUS is refused, while opposite axes and the
// perpendicular pair X_PLUS and Y_PLUS fit.
TEST(FreeAxisConstraint, AxesFitUnlessTheyPointTheSameWay) {
  using C = rSimFreeAxisConstraint;
  struct Case {
    int a, b;
    bool fit;
  } cases[] = {{C::XPlus, C::XMinus, true}, {C::XPlus, C::YPlus, true}, {C::XPlus, C::XPlus, false},
               {C::ZMinus, C::ZMinus, false}, {C::YMinus, C::YPlus, true}};
  World w;
  Component a = w.Add("A");
  a.node->AddFunctionality(new rSimInterface);
  for (const Case& c : cases) {
    rSimInterfaceSection sa, sb;
    auto* ca = new C;
    auto* cb = new C;
    ca->SetAxis(c.a);
    cb->SetAxis(c.b);
    sa.AddConstraint(ca);
    sb.AddConstraint(cb);
    // The peer section needs a frame.
    auto* feature = new rFrameFeature;
    sb.SetFrameFeature(feature);
    rMatrix m;
    EXPECT_EQ(ca->Match(cb, m), c.fit) << c.a << " " << c.b;
    // The feature stays the test's own, unlike the constraints, which are handed to the sections.
    // It is taken out before it is deleted, so that sb does not keep a pointer to it.
    sb.SetFrameFeature(nullptr);
    delete feature;
  }
}

TEST(FreeAxisConstraint, ReadsAnyCaseWritesUpperCaseAndRefusesUnknownWords) {
  for (const char* word : {"Y_MINUS", "y_minus", "Y_minus"}) {
    rSimFreeAxisConstraint c;
    rMemoryStream in(std::string("{\nAxis ") + word + "\n}\n");
    ASSERT_TRUE(c.Read(&in));
    EXPECT_EQ(c.GetAxis(), rSimFreeAxisConstraint::YMinus);
  }
  rSimFreeAxisConstraint c;
  c.SetAxis(rSimFreeAxisConstraint::ZPlus);
  rMemoryStream out;
  ASSERT_TRUE(c.Write(&out));
  EXPECT_EQ(out.GetText(), "rSimFreeAxisConstraint\n{\nName \"\"\nAxis \"Z_PLUS\"\n}\n");
  // c still holds ZPlus from the write above, so the last check can tell a kept axis from an
  // overwritten one.
  rMemoryStream bad("{\nAxis W_PLUS\n}\n");
  // An unknown axis word throws, whereas the malformed section blocks above make Read return
  // false.
  EXPECT_THROW(c.Read(&bad), rMessage);
  EXPECT_EQ(c.GetAxis(), rSimFreeAxisConstraint::ZPlus);
}

// The constraints of sa and sb clash throughout, and the calls differ only in what they pass.
// Without a matrix the clash is ignored, with one it refuses the match, and against sc, which has
// no constraint, there is nothing to compare from either side.
TEST(InterfaceSection, ConstraintsCountOnlyWithAPlacementAndOnBothSides) {
  World w;
  Component a = w.Add("A"), b = w.Add("B");
  auto* sa = new rSimInterfaceSection;
  auto* sb = new rSimInterfaceSection;
  auto* sc = new rSimInterfaceSection;
  auto* ca = new rSimFreeAxisConstraint;
  auto* cb = new rSimFreeAxisConstraint;  // both x_plus: they do not fit
  sa->AddConstraint(ca);
  sb->AddConstraint(cb);
  World::AddInterface(a, sa);
  World::AddInterface(b, sb, sc);
  w.Resolve();
  auto* feature = new rFrameFeature;
  // The frame goes to the section passed as the peer, since the constraint needs it there when a
  // placement is given.
  sb->SetFrameFeature(feature);
  rMatrix m;
  EXPECT_TRUE(sa->Match(sb, nullptr));
  EXPECT_FALSE(sa->Match(sb, &m));
  EXPECT_TRUE(sa->Match(sc, &m));  // sc has none
  EXPECT_TRUE(sc->Match(sa, &m));
  sb->SetFrameFeature(nullptr);
  delete feature;
}

}  // namespace
