// The WEX interface field: connected interfaces link their components'
// publishers in the directions the fields ask for and unlink exactly that
// when they part; the field's text reads back to the same text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../interface/interfacefixture.h"
#include "foundation/rstream.h"
#include "leafpublisher.h"
#include "simulation/interface/rsiminterfacesection.h"
#include "simulation/interface/rsimwexfield.h"

using namespace wexpub;

namespace {

std::vector<std::string> Listing(rWexPublisherInterface* p) {
  std::vector<std::string> names;
  int n = p->GetPublishedActionCount();
  for (int i = 0; i < n; ++i) names.push_back(p->GetPublishedAction(i).c_str());
  return names;
}

// A component with a publisher (routines Main and a named one) and an
// interface whose one section holds a WEX field naming it.
struct Station {
  Station(ifx::World& w, const char* name, const char* routine) {
    c = w.Add(name);
    publisher = new LeafPublisher({"Main", routine});
    c.node->AddFunctionality(publisher);
    field = new rSimWexField;
    field->SetName("Program");
    field->SetPublisher(publisher);
    auto* section = new rSimInterfaceSection;
    section->AddField(field);
    plug = ifx::World::AddInterface(c, section);
  }
  ifx::Component c;
  LeafPublisher* publisher;
  rSimWexField* field;
  rSimInterface* plug;
};

struct Pair {
  Pair() : a(w, "A", "Pick"), b(w, "B", "Place") { w.Resolve(); }
  ifx::World w;
  Station a, b;
};

const std::vector<std::string> kA = {"A::Main", "A::Pick"};
const std::vector<std::string> kB = {"B::Main", "B::Place"};
const std::vector<std::string> kNone = {};

TEST(WexField, ConnectedInterfacesLinkThePublishersInTheDirectionsTheFlagsAsk) {
  struct Case {
    bool aPublish, aSubscribe, bPublish, bSubscribe;
    bool bReachesA, aReachesB;
  };
  const Case cases[] = {
      {true, false, false, false, true, false},  {false, true, false, false, false, true},
      {true, true, false, false, true, true},    {false, false, true, false, false, true},
      {false, false, false, true, true, false},  {true, false, true, false, true, true},
      {false, false, false, false, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "A " << k.aPublish << k.aSubscribe << " B " << k.bPublish << k.bSubscribe);
    for (bool unconnectFromB : {false, true}) {
      Pair p;
      p.a.field->SetPublish(k.aPublish);
      p.a.field->SetSubscribe(k.aSubscribe);
      p.b.field->SetPublish(k.bPublish);
      p.b.field->SetSubscribe(k.bSubscribe);
      ASSERT_TRUE(p.a.plug->Connect(p.b.plug));
      EXPECT_EQ(Listing(p.b.publisher), k.bReachesA ? kA : kNone);
      EXPECT_EQ(Listing(p.a.publisher), k.aReachesB ? kB : kNone);
      EXPECT_EQ(p.a.publisher->GetWexConnectionCount(), 1);
      EXPECT_EQ(p.b.publisher->GetWexConnection(0), p.b.field);

      // Parting removes what was made, whichever side parts and even when
      // the flags changed in between.
      p.a.field->SetPublish(!k.aPublish);
      p.b.field->SetSubscribe(!k.bSubscribe);
      ASSERT_TRUE(unconnectFromB ? p.b.plug->UnConnect(p.a.plug) : p.a.plug->UnConnect(p.b.plug));
      for (LeafPublisher* pub : {p.a.publisher, p.b.publisher}) {
        EXPECT_EQ(pub->GetPublisherCount(), 0);
        EXPECT_EQ(pub->GetSubscriberCount(), 0);
        EXPECT_EQ(pub->GetWexConnectionCount(), 0);
      }
    }
  }
}

TEST(WexField, ARouteThroughConnectedInterfacesStartsAndAwaitsTheRemoteRoutine) {
  Pair p;
  p.a.field->SetSubscribe(true);
  ASSERT_TRUE(p.a.plug->Connect(p.b.plug));
  ASSERT_TRUE(p.a.publisher->rWexPublisherInterface::ExecutePublishedAction("B::Place"));
  EXPECT_EQ(p.b.publisher->started, (std::vector<std::string>{"Place"}));
  bool completed = true;
  ASSERT_TRUE(p.a.publisher->rWexPublisherInterface::IsActionCompleted("B::Place", completed));
  EXPECT_FALSE(completed);
  p.b.publisher->Finish();
  EXPECT_EQ(p.a.publisher->signals, 1);
}

TEST(WexField, OnlyLiveWexFieldsMatchAndAFailedConnectChangesNothing) {
  Pair p;
  // A field of another kind.
  rSimSignalField signal;
  EXPECT_FALSE(p.a.field->Match(&signal));
  EXPECT_FALSE(p.a.field->Connect(&signal));
  EXPECT_TRUE(p.a.field->UnConnect(&signal));

  EXPECT_TRUE(p.a.field->Match(p.b.field));
  p.b.field->SetPublisher(nullptr);
  EXPECT_FALSE(p.a.field->Match(p.b.field));
  EXPECT_FALSE(p.a.plug->Match(p.b.plug));
  EXPECT_FALSE(p.a.field->Connect(p.b.field));
  EXPECT_EQ(p.a.publisher->GetWexConnectionCount(), 0);
  EXPECT_EQ(p.a.publisher->GetPublisherCount(), 0);
}

TEST(WexField, ConnectingTwiceLinksOnce) {
  Pair p;
  p.a.field->SetSubscribe(true);
  ASSERT_TRUE(p.a.field->Connect(p.b.field));
  ASSERT_TRUE(p.a.field->Connect(p.b.field));
  ASSERT_TRUE(p.b.field->Connect(p.a.field));
  EXPECT_EQ(Listing(p.a.publisher), kB);
  EXPECT_EQ(p.a.publisher->GetWexConnectionCount(), 1);
  EXPECT_EQ(p.b.publisher->GetSubscriberCount(), 1);
  EXPECT_TRUE(p.a.field->UnConnect(p.b.field));
  EXPECT_EQ(p.a.publisher->GetPublisherCount(), 0);
}

TEST(WexField, ADeletedPublisherOrComponentUnlinksBothSidesAndTellsThePartner) {
  for (bool wholeComponent : {false, true}) {
    SCOPED_TRACE(wholeComponent ? "component" : "publisher");
    Pair p;
    p.a.field->SetPublish(true);
    p.a.field->SetSubscribe(true);
    ASSERT_TRUE(p.a.plug->Connect(p.b.plug));
    int told = 0;
    struct Tap {
      int* told;
      int On(rWexPublisherInterface*) { return ++*told, 0; }
    } tap{&told};
    rEventClient client;
    Connect(p.b.publisher->GetActionPublishEvent(), &tap, &Tap::On, &client);
    if (wholeComponent) {
      delete p.a.c.node;
    } else {
      p.a.c.node->RemoveFunctionality(p.a.publisher);
      delete p.a.publisher;
    }
    EXPECT_GT(told, 0);
    EXPECT_EQ(p.b.publisher->GetPublisherCount(), 0);
    EXPECT_EQ(p.b.publisher->GetSubscriberCount(), 0);
    EXPECT_EQ(p.b.publisher->GetWexConnectionCount(), 0);
    EXPECT_EQ(Listing(p.b.publisher), kNone);
    if (!wholeComponent) {
      EXPECT_FALSE(p.a.field->IsLive());
      EXPECT_TRUE(p.a.plug->UnConnect(p.b.plug));
    }
  }
}

std::string Text(rSimInterfaceField* f) {
  rMemoryStream s;
  EXPECT_TRUE(f->Write(&s));
  return s.GetText();
}

// The block without its class name line, as the section reader hands it on.
std::unique_ptr<rSimWexField> ReadBack(const std::string& text) {
  auto field = std::make_unique<rSimWexField>();
  rMemoryStream in(text.substr(text.find('{')));
  EXPECT_TRUE(field->Read(&in));
  return field;
}

TEST(WexField, TextReadsBackToTheSameTextAndResolvesToThePublisher) {
  Pair p;
  p.a.field->SetPublish(true);
  std::string text = Text(p.a.field);
  long long id = p.a.plug->ConvertPointerStream(p.a.publisher);
  EXPECT_EQ(text, "rSimWexField\n{\nName \"Program\"\nWex " + std::to_string(id) + "\nPublish 1\nSubscribe 0\n}\n");

  // Read into a section of B, which has its publisher under the same Id.
  std::unique_ptr<rSimWexField> back = ReadBack(text);
  EXPECT_FALSE(back->IsLive());
  EXPECT_TRUE(back->GetPublish());
  rSimWexField* placed = back.release();
  p.b.plug->GetSection(0)->AddField(placed);
  placed->Resolve();
  EXPECT_EQ(placed->GetPublisher(), p.b.publisher);
  EXPECT_EQ(Text(placed), text);

  // A copy names the publisher with the same Id in the copy's component.
  std::unique_ptr<rSimInterfaceField> copy(p.a.field->Clone());
  auto* wex = dynamic_cast<rSimWexField*>(copy.get());
  ASSERT_NE(wex, nullptr);
  EXPECT_FALSE(wex->IsLive());
  EXPECT_TRUE(wex->GetPublish());
  p.b.plug->GetSection(0)->AddField(copy.release());
  wex->Resolve();
  EXPECT_EQ(wex->GetPublisher(), p.b.publisher);

  // A reference clone names the same live publisher and keeps it through a
  // further resolve.
  std::unique_ptr<rSimInterfaceField> ref(p.a.field->ReferenceClone());
  auto* refWex = static_cast<rSimWexField*>(ref.get());
  EXPECT_EQ(refWex->GetPublisher(), p.a.publisher);
  EXPECT_EQ(refWex->GetName(), "Program");
  EXPECT_TRUE(refWex->GetPublish());
  refWex->Resolve();
  EXPECT_EQ(refWex->GetPublisher(), p.a.publisher);
}

TEST(WexField, FlagsReadAnyNonZeroAsOnAndAFieldWithoutPublisherWritesNoId) {
  Pair p;
  std::unique_ptr<rSimWexField> back = ReadBack("{\nName \"X\"\nPublish 5\nSubscribe 0\n}\n");
  EXPECT_TRUE(back->GetPublish());
  EXPECT_FALSE(back->GetSubscribe());
  rSimWexField* placed = back.release();
  p.a.plug->GetSection(0)->AddField(placed);
  placed->Resolve();
  EXPECT_FALSE(placed->IsLive());
  EXPECT_FALSE(placed->Match(p.b.field));
  EXPECT_EQ(Text(placed), "rSimWexField\n{\nName \"X\"\nPublish 1\nSubscribe 0\n}\n");

  // An Id that names no behaviour of the component resolves to nothing.
  std::unique_ptr<rSimWexField> stray = ReadBack("{\nName \"Y\"\nWex 99\nPublish 0\nSubscribe 1\n}\n");
  rSimWexField* s = stray.release();
  p.a.plug->GetSection(0)->AddField(s);
  s->Resolve();
  EXPECT_FALSE(s->IsLive());

  EXPECT_EQ(p.a.field->GetType(), rSimInterfaceField::FlowKind);

  // A negative Id reads as a placeholder too (the field's component loads):
  // it names no behaviour, so the field resolves to nothing and cannot
  // connect. One whose low bits would name the publisher does not either.
  const long long publisherId = p.a.plug->ConvertPointerStream(p.a.publisher);
  for (long long id : {-3LL, -1LL, publisherId - 4294967296LL}) {
    SCOPED_TRACE(id);
    std::unique_ptr<rSimWexField> negative =
        ReadBack("{\nName \"N\"\nWex " + std::to_string(id) + "\nPublish 1\nSubscribe 0\n}\n");
    ASSERT_NE(negative, nullptr);
    rSimWexField* n = negative.release();
    p.a.plug->GetSection(0)->AddField(n);
    n->Resolve();
    EXPECT_FALSE(n->IsLive());
    EXPECT_FALSE(n->Match(p.b.field));
    EXPECT_FALSE(n->Connect(p.b.field));
    EXPECT_EQ(Text(n), "rSimWexField\n{\nName \"N\"\nPublish 1\nSubscribe 0\n}\n");
  }
  rMemoryStream bad("{\nWex many\n}\n");
  rSimWexField f;
  EXPECT_FALSE(f.Read(&bad));
}

}  // namespace
