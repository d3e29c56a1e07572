// Interfaces: matching and connecting two components, the connection event,
// the plug-and-play settings, the token block and saved connections that
// come back after loading or copying.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "scene/rmessage.h"

#include "interfacefixture.h"
#include "../specialfixture.h"
#include "simulation/functionality/rsimconnection.h"
#include "simulation/resource/rsimlayoutloader.h"

using namespace ifx;

namespace {

// Counts connection events per interface, and the last answer.
struct Events {
  int count = 0;
  bool last = false;
  rEventClient client;
  void On(bool on, rSimInterface*, rSimInterfaceSection*) {
    ++count;
    last = on;
  }
  void Watch(rSimInterface* i) { Connect(i->GetInterfaceConnectionEvent(), this, &Events::On, &client); }
};

// A source component whose container's output faces a sink's input.
struct Line {
  Line() {
    a = w.Add("Source");
    b = w.Add("Sink");
    ia = World::AddInterface(a, World::FlowSignalSection(a, 1));
    ib = World::AddInterface(b, World::FlowSignalSection(b, 0));
    w.Resolve();
  }
  World w;
  Component a, b;
  rSimInterface* ia;
  rSimInterface* ib;
};

TEST(Interface, TwoPlainInterfacesConnectOnceAndTellBothSides) {
  Line l;
  Events ea, eb;
  ea.Watch(l.ia);
  eb.Watch(l.ib);
  ASSERT_TRUE(l.ia->Match(l.ib));
  ASSERT_TRUE(l.ia->Connect(l.ib));
  EXPECT_TRUE(l.ia->IsConnected());
  EXPECT_TRUE(l.ib->IsConnected());
  EXPECT_EQ(l.ia->GetConnectedInterface(0), l.ib);
  EXPECT_EQ(l.ib->GetConnectedInterface(0), l.ia);
  EXPECT_EQ(ea.count, 1);
  EXPECT_EQ(eb.count, 1);
  EXPECT_TRUE(ea.last);
  // The ports and the signals are joined.
  EXPECT_EQ(l.a.container->GetConnection(1)->GetConnection(), l.b.container);
  EXPECT_EQ(l.b.container->GetConnection(0)->GetConnection(), l.a.container);

  EXPECT_TRUE(l.ia->Connect(l.ib));  // already each other's
  EXPECT_EQ(ea.count, 1);

  // A third component is refused by both sides.
  Component c = l.w.Add("Third");
  rSimInterface* ic = World::AddInterface(c, World::FlowSignalSection(c, 0));
  l.w.Resolve();
  EXPECT_FALSE(l.ia->Connect(ic));
  EXPECT_FALSE(ic->Connect(l.ia));
  EXPECT_FALSE(ic->IsConnected());
  EXPECT_FALSE(ic->UnConnect(l.ia));

  ASSERT_TRUE(l.ia->UnConnect(l.ib));
  EXPECT_FALSE(ea.last);
  EXPECT_EQ(eb.count, 2);
  EXPECT_EQ(l.a.container->GetConnection(1)->GetConnection(), nullptr);
  EXPECT_FALSE(l.ib->IsConnected());
}

// An interface whose two sections match each other does not connect to
// itself: connected, it would count two connected sections, and UnConnect
// (which takes apart an interface with one connected peer) could never
// disconnect it again. It stays free for another component.
TEST(Interface, AnInterfaceDoesNotConnectToItself) {
  World w;
  Component c = w.Add("Turntable");
  auto flowSection = [](const Component& k, std::uint16_t port) {
    auto* section = new rSimInterfaceSection;
    auto* flow = new rSimFlowField;
    flow->SetFunctionality(k.container);
    flow->SetPort(port);
    section->AddField(flow);
    return section;
  };
  rSimInterface* i = World::AddInterface(c, flowSection(c, 1), flowSection(c, 0));
  Component other = w.Add("Feeder");
  rSimInterface* j = World::AddInterface(other, flowSection(other, 0));
  w.Resolve();
  EXPECT_TRUE(i->Match(i));
  EXPECT_FALSE(i->Connect(i));
  EXPECT_FALSE(i->IsConnected());
  EXPECT_EQ(c.container->GetConnection(1)->GetConnection(), nullptr);
  ASSERT_TRUE(i->Connect(j));
  EXPECT_EQ(i->GetConnectedInterfaceCount(), 1);
  EXPECT_TRUE(i->UnConnect(j));
  EXPECT_FALSE(i->IsConnected());
}

TEST(Interface, SectionsAreTriedInListOrder) {
  World w;
  Component a = w.Add("A"), b = w.Add("B");
  // Both own sections match both of the other's.
  auto* a1 = new rSimInterfaceSection;
  auto* a2 = new rSimInterfaceSection;
  auto* b1 = new rSimInterfaceSection;
  auto* b2 = new rSimInterfaceSection;
  rSimInterface* ia = World::AddInterface(a, a1, a2);
  rSimInterface* ib = World::AddInterface(b, b1, b2);
  w.Resolve();
  rSimInterfaceSection* peer = nullptr;
  EXPECT_EQ(ia->FindMatchingSection(ib, &peer), a1);
  EXPECT_EQ(peer, b1);
  ASSERT_TRUE(ia->Connect(ib));
  EXPECT_EQ(a1->GetConnectedSection(), b1);
  EXPECT_EQ(ia->GetConnectedSectionIndex(b1), 0);
  EXPECT_EQ(ib->GetConnectedSectionIndex(a1), 0);
  ib->Turn(false);
  EXPECT_FALSE(ib->Match(ia));
  EXPECT_TRUE(ia->Match(ib));  // only the asking side's switch counts
}

// Reordering exchanges two positions in place and refuses any position
// outside the table, changing nothing.
TEST(Interface, SectionsAndFieldsExchangeTwoPositionsWithinTheirTables) {
  World w;
  Component c = w.Add("Station");
  rSimInterfaceSection* first = World::FlowSignalSection(c, 0);
  rSimInterfaceSection* second = World::FlowSignalSection(c, 1);
  rSimInterface* i = World::AddInterface(c, first, second);
  struct Case {
    int a, b;
    bool done;
  };
  for (const Case& k : {Case{0, 1, true}, Case{1, 0, true}, Case{0, 0, true}, Case{-1, 0, false}, Case{0, 2, false},
                        Case{2, 1, false}}) {
    rSimInterfaceSection* at0 = i->GetSection(0);
    rSimInterfaceField* field0 = first->GetField(0);
    EXPECT_EQ(i->SwapSections(k.a, k.b), k.done) << k.a << " " << k.b;
    EXPECT_EQ(i->GetSection(0) == at0, !k.done || k.a == k.b) << k.a << " " << k.b;
    EXPECT_EQ(first->SwapFields(k.a, k.b), k.done) << k.a << " " << k.b;
    EXPECT_EQ(first->GetField(0) == field0, !k.done || k.a == k.b) << k.a << " " << k.b;
  }
  EXPECT_EQ(i->SectionCount(), 2);
  EXPECT_EQ(first->FieldCount(), 2);
  EXPECT_EQ(first->GetInterface(), i);
}

TEST(Interface, PlugPlaySettingsAreClamped) {
  rSimInterface i;
  struct Case {
    const char* what;
    std::function<void()> set;
    std::function<double()> get;
    double expected;
  } cases[] = {
      {"angle -5", [&] { i.SetAngleTolerance(-5); }, [&] { return i.GetAngleTolerance(); }, 0},
      {"angle 400", [&] { i.SetAngleTolerance(400); }, [&] { return i.GetAngleTolerance(); }, 360},
      {"angle nan", [&] { i.SetAngleTolerance(std::nan("")); }, [&] { return i.GetAngleTolerance(); }, 0},
      {"indication -1", [&] { i.SetPlugPlayIndicationDistance(-1); },
       [&] { return i.GetPlugPlayIndicationDistance(); }, 0},
      {"magnet -1", [&] { i.SetPlugPlayMagnetDistance(-1); }, [&] { return i.GetPlugPlayMagnetDistance(); }, 0},
      {"magnet -1 squared", [&] { i.SetPlugPlayMagnetDistance(-1); }, [&] { return i.GetPlugPlayMagnetSquared(); }, 1},
  };
  for (Case& c : cases) {
    c.set();
    EXPECT_EQ(c.get(), c.expected) << c.what;
  }
}

TEST(Interface, SettingsAreWrittenOnlyWhenTheyDifferAndReadBack) {
  rSimInterface defaults;
  EXPECT_EQ(ContentText(&defaults), "Id -1\nFlags 4\n");
  rSimInterface i;
  i.SetPlugPlayIndicationDistance(450.5);
  i.SetPlugPlayMagnetDistance(100);
  i.SetAngleTolerance(15);
  i.SetAbstract(true);
  std::string text = ContentText(&i);
  EXPECT_EQ(text, "Id -1\nFlags 4\nAngleTolerance 15\nAbstract 1\nIndicationDistance 450.5\nMagnetDistance 100\n");
  rSimInterface back;
  rMemoryStream in("Functionality \"rSimInterface\" {\n" + text + "}\n");
  rString word;
  in >> word;
  in >> word;
  ASSERT_TRUE(back.Read(&in));
  EXPECT_EQ(ContentText(&back), text);
  EXPECT_EQ(back.GetPlugPlayIndicationDistance(), 450.5);
  EXPECT_TRUE(back.IsAbstract());
  // The variable keeps its own name.
  bool found = false;
  for (int v = 0; v < back.VariableCount(); ++v)
    if (back.GetVariable(v)->GetName() == "IndicateDistance") found = true;
  EXPECT_TRUE(found);
}

// Writes the world as a layout and loads it into a fresh world.
std::string LayoutOf(rSimNode* world) {
  rMemoryStream s;
  EXPECT_TRUE(rSimLayoutLoader::Write(&s, world, nullptr));
  return s.GetText();
}

TEST(Interface, ALayoutSavedConnectedIsLoadedConnectedWithoutMatching) {
  Line l;
  ASSERT_TRUE(l.ia->Connect(l.ib));
  std::string text = LayoutOf(&l.w.world);
  EXPECT_NE(text.find("Connection "), std::string::npos);
  EXPECT_NE(text.find("ConnectionNode "), std::string::npos);
  EXPECT_NE(text.find("ConnectionSection 0"), std::string::npos);

  World again;
  rMemoryStream in(text);
  rSimLayoutLoader::Load(&in, &again.world, nullptr);  // merged under the world
  rSimNode* source = again.world.GetFirstChild();
  ASSERT_TRUE(source && source->GetNextSibling());
  rSimInterface* ia = source->IterateInterfaces(nullptr);
  rSimInterface* ib = source->GetNextSibling()->IterateInterfaces(nullptr);
  ASSERT_TRUE(ia && ib);
  EXPECT_TRUE(ia->IsConnected());
  EXPECT_EQ(ia->GetConnectedInterface(0), ib);
  EXPECT_EQ(ia->GetSection(0)->GetConnectedSection(), ib->GetSection(0));
  EXPECT_TRUE(ia->GetSection(0)->IsLinkLive());
  EXPECT_TRUE(ib->GetSection(0)->IsLinkLive());
  // The material flow is wired again through the fields.
  auto* out = dynamic_cast<rSimContainer*>(ia->GetSection(0)->GetField(0) ? static_cast<rSimFlowField*>(ia->GetSection(0)->GetField(0))->GetFunctionality() : nullptr);
  ASSERT_TRUE(out);
  EXPECT_NE(out->GetConnection(1)->GetConnection(), nullptr);
  EXPECT_EQ(LayoutOf(&again.world), text);
}

TEST(Interface, ACopyConnectsToTheSamePeerOnceResolved) {
  Line l;
  ASSERT_TRUE(l.ia->Connect(l.ib));
  l.w.world.RenumberNodes();
  // A second sink connected to nothing, and a copy of the source's
  // interface on a third component: the copy names the sink as saved data.
  ASSERT_TRUE(l.ia->UnConnect(l.ib));
  ASSERT_TRUE(l.ia->Connect(l.ib));
  std::unique_ptr<rSimInterface> copy(static_cast<rSimInterface*>(l.ia->Clone()));
  ASSERT_EQ(copy->SectionCount(), 1);
  rSimInterfaceSection* s = copy->GetSection(0);
  EXPECT_FALSE(s->IsLinkLive());
  ASSERT_TRUE(s->HasPersistentConnectionData());
  EXPECT_EQ(s->GetPersistentConnectionData()->interfaceId, l.ib->GetId());
  EXPECT_EQ(s->GetPersistentConnectionData()->nodeId, l.b.node->GetId());
  // Once the original lets go, the copy takes its place.
  ASSERT_TRUE(l.ia->UnConnect(l.ib));
  Component c = l.w.Add("Copy");
  c.node->AddFunctionality(copy.get());
  rSimInterface* ic = copy.release();
  l.w.Resolve();
  EXPECT_EQ(s->GetConnectedSection(), l.ib->GetSection(0));  // pending
  ic->UpdateConnection();
  EXPECT_EQ(ic->GetConnectedInterface(0), l.ib);
  EXPECT_EQ(l.ib->GetConnectedInterface(0), ic);
}

// A saved connection (as read from a file) that names the section's own
// interface, a peer connected already, or a peer that another saved
// connection takes first, is refused with a message naming the component;
// no section is left pointing at a peer that does not point back.
TEST(Interface, ASavedConnectionToItselfOrToATakenPeerIsRefused) {
  struct Case {
    const char* title;
    bool connected;  // the sink is connected to the source before
    int naming;      // saved connections naming the sink
    bool self;       // a saved connection naming its own interface
    const char* why;
  };
  const Case cases[] = {
      {"a peer connected already", true, 1, false, "its peer is connected already"},
      {"two saved connections naming one peer", false, 2, false, "its peer is connected already"},
      {"its own interface", false, 0, true, "names its own interface"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    specialfx::Messages msgs;
    Line l;
    if (c.connected) {
      ASSERT_TRUE(l.ia->Connect(l.ib));
    }
    // Each saved section holds what "Connection", "ConnectionNode" and
    // "ConnectionSection" read into it.
    auto save = [](rSimInterfaceSection* s, rSimInterface* peer, rSimNode* node) {
      s->AllocatePersistentConnectionData();
      s->SetPersistentConnectionInterface(std::int32_t(peer->GetId()));
      s->SetPersistentConnectionNode(std::int32_t(node->GetId()));
      s->SetPersistentConnectionSection(0);
    };
    std::vector<std::pair<rSimInterfaceSection*, Component>> saved;
    for (int i = 0; i < c.naming + (c.self ? 1 : 0); ++i) {
      Component k = l.w.Add(("Copy" + std::to_string(i)).c_str());
      rSimInterfaceSection* s = World::FlowSignalSection(k, 1);
      World::AddInterface(k, s);
      saved.push_back({s, k});
    }
    l.w.world.RenumberNodes();
    for (auto& [s, k] : saved)
      save(s, c.self ? s->GetInterface() : l.ib, c.self ? static_cast<rSimNode*>(k.node) : l.b.node);
    l.w.Resolve();
    l.w.world.UpdateInterfaceConnections();
    EXPECT_TRUE(msgs.Has(c.why)) << (msgs.texts.empty() ? std::string() : msgs.texts.front());
    EXPECT_TRUE(msgs.Has("Copy") && (c.self || msgs.Has("Sink")))
        << (msgs.texts.empty() ? std::string() : msgs.texts.front());
    int links = 0;
    for (rSimNode* n = l.w.world.GetFirstChild(); n; n = n->GetNextSibling())
      for (rSimInterface* i = n->IterateInterfaces(nullptr); i; i = n->IterateInterfaces(i))
        for (int k = 0; k < i->SectionCount(); ++k)
          if (rSimInterfaceSection* peer = i->GetSection(k)->GetConnectedSection()) {
            EXPECT_EQ(peer->GetConnectedSection(), i->GetSection(k)) << n->GetName(nullptr);
            ++links;
          }
    EXPECT_EQ(links, c.self ? 0 : 2) << "one connection, seen from both sides";
  }
}

TEST(Interface, TheSingleSectionFormFillsTheFirstSection) {
  World w;
  Component a = w.Add("A");
  auto* i = new rSimInterface;
  a.node->AddFunctionality(i);
  rMemoryStream in(
      "{\nId 12\nFields\n{\nrSimSignalField\n{\nName \"Go\"\nSignal 2\n}\n}\n"
      "Connection 7\nConnectionNode 3\n}\n");
  ASSERT_TRUE(i->Read(&in));
  ASSERT_EQ(i->SectionCount(), 1);
  rSimInterfaceSection* s = i->GetSection(0);
  ASSERT_EQ(s->FieldCount(), 1);
  ASSERT_TRUE(s->HasPersistentConnectionData());
  EXPECT_EQ(s->GetPersistentConnectionData()->interfaceId, 7);
  EXPECT_EQ(s->GetPersistentConnectionData()->nodeId, 3);
  EXPECT_EQ(s->GetPersistentConnectionData()->sectionIndex, 0);

  // The connection may belong to a later section: it is moved there.
  auto* j = new rSimInterface;
  a.node->AddFunctionality(j);
  rMemoryStream moved(
      "{\nSection\n{\nName \"first\"\n}\nSection\n{\nName \"second\"\n}\n"
      "Connection 7\nConnectionNode 3\nConnectionSection 1\n}\n");
  ASSERT_TRUE(j->Read(&moved));
  ASSERT_EQ(j->SectionCount(), 2);
  EXPECT_EQ(j->GetSection(0)->GetPersistentConnectionData()->interfaceId, 0);
  EXPECT_EQ(j->GetSection(1)->GetPersistentConnectionData()->interfaceId, 7);
  EXPECT_EQ(j->GetSection(1)->GetPersistentConnectionData()->nodeId, 3);

  // Compatibility fields exist only in the section form.
  auto* k = new rSimInterface;
  a.node->AddFunctionality(k);
  rMemoryStream compat("{\nFields\n{\nrIntCompatibilityField\n{\nValue 3\n}\n}\n}\n");
  EXPECT_THROW(k->Read(&compat), rMessage);
}

}  // namespace
