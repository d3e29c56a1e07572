// The publisher graph: listing and looking up actions along routes (cycles
// included), starting and awaiting actions by route, relaying notifications
// back to subscribers, and the weak lists that a deleted publisher leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../../interface/interfacefixture.h"
#include "foundation/rstream.h"
#include "messagecollector.h"
#include "leafpublisher.h"
#include "rt/rtcmdevent.h"
#include "scene/rmessage.h"
#include "simulation/functionality/rfunctionalityfactory.h"

using namespace wexpub;

namespace {

// The warnings posted while it lives.
struct Warnings : zstest::MessageCollector {
  Warnings() : MessageCollector({.name = "Publisher test", .current = true, .only = rMessage::Warning}) {}
};

// Components of one world, each holding one publisher:
//   E (routines Main) lists A
//   A (Main, Pick)    lists B and the hub H
//   B (Main, Place)
//   H (plain hub)     lists C and A (a cycle back to A)
//   C (Main)          lists E (a cycle back to the origin)
struct Graph {
  Graph() {
    E = Put("E", new LeafPublisher({"Main"}));
    A = Put("A", new LeafPublisher({"Main", "Pick"}));
    B = Put("B", new LeafPublisher({"Main", "Place"}));
    H = Put("H", new rWexPublisher);
    C = Put("C", new LeafPublisher({"Main"}));
    E->AddPublisher(A);
    A->AddPublisher(B);
    A->AddPublisher(H);
    H->AddPublisher(C);
    H->AddPublisher(A);
    C->AddPublisher(E);
  }
  template <class P>
  P* Put(const char* name, P* p) {
    ifx::Component c = w.Add(name);
    c.node->AddFunctionality(p);
    return p;
  }
  static std::vector<std::string> Listing(rWexPublisherInterface* p) {
    std::vector<std::string> names;
    int n = p->GetPublishedActionCount();
    for (int i = 0; i < n; ++i) names.push_back(p->GetPublishedAction(i).c_str());
    return names;
  }

  ifx::World w;
  LeafPublisher *E, *A, *B, *C;
  rWexPublisher* H;
};

TEST(WexPublisher, ListsEveryActionOnceInRouteOrderAndTheWalkEndsAtCycles) {
  Graph g;
  const std::vector<std::string> expected = {"A::Main", "A::Pick", "A::B::Main", "A::B::Place", "A::H::C::Main"};
  EXPECT_EQ(Graph::Listing(g.E), expected);
  // Past the end, and below it, there is nothing.
  EXPECT_EQ(g.E->rWexPublisherInterface::GetPublishedAction(5), "");
  EXPECT_EQ(g.E->rWexPublisherInterface::GetPublishedAction(-1), "");

  // The origin never lists its own routines; the hub lists what it reaches,
  // its cycle back to A included (A is not on a route that starts at H).
  EXPECT_EQ(Graph::Listing(g.H), (std::vector<std::string>{"C::Main", "C::E::Main", "C::E::A::Main", "C::E::A::Pick",
                                                           "C::E::A::B::Main", "C::E::A::B::Place", "A::Main",
                                                           "A::Pick", "A::B::Main", "A::B::Place"}));

  // A publisher listed twice is counted twice, in both places.
  g.A->AddPublisher(g.B);
  const std::vector<std::string> twice = {"A::Main",       "A::Pick",    "A::B::Main", "A::B::Place",
                                          "A::H::C::Main", "A::B::Main", "A::B::Place"};
  EXPECT_EQ(Graph::Listing(g.E), twice);
}

TEST(WexPublisher, FindsAnActionByItsPositionAmongTheListedPublishersOwnListings) {
  Graph g;
  // E asks A as an origin of its own: A lists B's and what the hub reaches,
  // but not its own routines.
  std::vector<std::string> fromA = Graph::Listing(g.A);
  ASSERT_FALSE(fromA.empty());
  rWexRouteTrace unused;
  for (std::size_t i = 0; i < fromA.size(); ++i) {
    SCOPED_TRACE(fromA[i]);
    int first = int(std::find(fromA.begin(), fromA.end(), fromA[i]) - fromA.begin());
    EXPECT_EQ(g.E->FindPublishedAction(fromA[i].c_str(), unused), first);
  }
  EXPECT_EQ(g.E->FindPublishedAction("A::Main", unused), -1);
  EXPECT_EQ(g.E->FindPublishedAction("b::main", unused), -1);
  EXPECT_EQ(unused.Count(), 0);
}

TEST(WexPublisher, StartsTheActionARouteNamesAndReportsRoutesThatReachNothing) {
  struct Case {
    const char* route;
    bool reached;
    const char* startedAt;  // the component whose routine starts
  };
  const Case cases[] = {
      {"A::B::Place", true, "B"},
      {"A::H::C::Main", true, "C"},
      {"A::Main", true, "A"},
      {"A::Twin::Main", true, "Twin1"},  // the first of two with one name
      {"A::H::Main", false, nullptr},    // a plain hub has no routines
      {"a::B::Main", false, nullptr},    // names are case-sensitive
      {"A::Nobody::Main", false, nullptr},
      {"A::B::Missing", false, nullptr},
      {"A::H::A::Main", false, nullptr},  // A is already on the route
      {"", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    Graph g;
    auto* twin1 = g.Put("Twin", new LeafPublisher({"Main"}));
    auto* twin2 = g.Put("Twin", new LeafPublisher({"Main"}));
    g.A->AddPublisher(twin1);
    g.A->AddPublisher(twin2);
    Warnings warnings;
    EXPECT_EQ(g.E->rWexPublisherInterface::ExecutePublishedAction(c.route), c.reached);
    std::vector<std::pair<std::string, LeafPublisher*>> leaves = {
        {"E", g.E}, {"A", g.A}, {"B", g.B}, {"C", g.C}, {"Twin1", twin1}, {"Twin2", twin2}};
    for (auto& [name, leaf] : leaves)
      EXPECT_EQ(leaf->started.size(), c.startedAt && name == c.startedAt ? 1u : 0u) << name;
    if (c.reached) {
      EXPECT_TRUE(warnings.texts.empty());
    } else {
      ASSERT_EQ(warnings.texts.size(), 1u);
      EXPECT_NE(warnings.texts[0].find(std::string("E: ") + c.route), std::string::npos) << warnings.texts[0];
    }
  }
}

TEST(WexPublisher, ARouteWithoutSeparatorFailsAtAPlainPublisher) {
  Graph g;
  Warnings warnings;
  EXPECT_FALSE(g.H->rWexPublisherInterface::ExecutePublishedAction("Main"));
  bool completed = false;
  EXPECT_FALSE(g.H->rWexPublisherInterface::IsActionCompleted("Main", completed));
  EXPECT_EQ(warnings.texts.size(), 2u);
}

// An origin that asks again while the action runs is kept once and resumed
// once: a program that waits on the action again at every signal would
// otherwise add an entry per signal for as long as the action runs.
TEST(WexPublisher, WaitingOriginsAreKeptOnceHoweverOftenTheyAskAndResumedAtTheCompletion) {
  Graph g;
  bool completed = false;
  // Idle: completed at once, nobody waits.
  ASSERT_TRUE(g.E->rWexPublisherInterface::IsActionCompleted("A::B::Main", completed));
  EXPECT_TRUE(completed);
  EXPECT_EQ(g.B->GetWaitingOriginCount(), 0);

  ASSERT_TRUE(g.E->rWexPublisherInterface::ExecutePublishedAction("A::B::Main"));
  for (int ask = 0; ask < 1000; ++ask) {
    completed = true;
    ASSERT_TRUE(g.E->rWexPublisherInterface::IsActionCompleted("A::B::Main", completed));
    EXPECT_FALSE(completed);
  }
  EXPECT_EQ(g.B->GetWaitingOriginCount(), 1);
  g.B->Finish();
  EXPECT_EQ(g.E->signals, 1);
  EXPECT_EQ(g.B->GetWaitingOriginCount(), 0);

  // A route that reaches nothing leaves completed as the caller set it.
  completed = false;
  EXPECT_FALSE(g.E->rWexPublisherInterface::IsActionCompleted("A::Nobody::Main", completed));
  EXPECT_FALSE(completed);
}

// The waiting origins are signalled in table order and the table is then
// emptied: an origin that asks again while it is signalled, and finds the
// action busy again, is not kept for the next completion.
TEST(WexPublisher, AnOriginThatAsksAgainWhileSignalledIsEmptiedWithTheTable) {
  Graph g;
  g.B->running = true;
  bool completed = false;
  ASSERT_TRUE(g.E->rWexPublisherInterface::IsActionCompleted("A::B::Main", completed));
  g.E->onSignal = [&] {
    g.E->onSignal = nullptr;
    g.B->running = true;
    bool again = true;
    g.E->rWexPublisherInterface::IsActionCompleted("A::B::Main", again);
    EXPECT_FALSE(again);
  };
  g.B->Finish();
  EXPECT_EQ(g.E->signals, 1);
  EXPECT_EQ(g.B->GetWaitingOriginCount(), 0);
  g.B->Finish();
  EXPECT_EQ(g.E->signals, 1);
}

TEST(WexPublisher, ADeletedOriginLeavesNoWaitingEntryAndARunEmptiesTheList) {
  Graph g;
  g.B->running = true;
  auto* origin = new LeafPublisher({"Main"});
  origin->AddPublisher(g.A);
  bool completed = false;
  ASSERT_TRUE(origin->rWexPublisherInterface::IsActionCompleted("A::B::Main", completed));
  ASSERT_TRUE(g.E->rWexPublisherInterface::IsActionCompleted("A::B::Main", completed));
  EXPECT_EQ(g.B->GetWaitingOriginCount(), 2);
  delete origin;
  EXPECT_EQ(g.B->GetWaitingOriginCount(), 1);
  g.B->Finish();  // only E is left to resume
  EXPECT_EQ(g.E->signals, 1);

  // Open and Close forget the origins without resuming them.
  g.B->running = true;
  for (int step = 0; step < 2; ++step) {
    ASSERT_TRUE(g.E->rWexPublisherInterface::IsActionCompleted("A::B::Main", completed));
    EXPECT_EQ(g.B->GetWaitingOriginCount(), 1);
    if (step == 0)
      g.B->Open(nullptr);
    else
      g.B->Close(nullptr);
    EXPECT_EQ(g.B->GetWaitingOriginCount(), 0);
  }
  g.B->Finish();
  EXPECT_EQ(g.E->signals, 1);
}

// Counts the action-publish events of a publisher with their sources, in the
// order of all events recorded in one log.
struct EventLog {
  rEventClient client;
  std::vector<std::pair<std::string, rWexPublisherInterface*>> events;
  struct Tap {
    EventLog* log;
    std::string name;
    int On(rWexPublisherInterface* source) {
      log->events.emplace_back(name, source);
      return 0;
    }
  };
  std::vector<std::unique_ptr<Tap>> taps;
  void Watch(rWexPublisher* p, const char* name) {
    taps.push_back(std::make_unique<Tap>(Tap{this, name}));
    Connect(p->GetActionPublishEvent(), taps.back().get(), &Tap::On, &client);
  }
};

TEST(WexPublisher, NotificationsTravelBackToEverySubscriberOnceAlsoAroundACycle) {
  Graph g;
  // Subscribers: B is reached by A, A by E, and E by B (a cycle).
  g.B->AddSubscriber(g.A);
  g.A->AddSubscriber(g.E);
  g.E->AddSubscriber(g.B);
  EventLog log;
  log.Watch(g.E, "E");
  log.Watch(g.A, "A");
  log.Watch(g.B, "B");
  g.B->rWexPublisherInterface::PublishNotification(g.B);
  // Depth first: the farthest subscriber signals first, each once.
  using Ev = std::pair<std::string, rWexPublisherInterface*>;
  EXPECT_EQ(log.events, (std::vector<Ev>{{"E", g.B}, {"A", g.B}, {"B", g.B}}));

  // Links notify as they change: adding a publisher names it as the source,
  // removals name none; a removal of what is not listed changes nothing else.
  log.events.clear();
  g.E->AddPublisher(g.C);
  EXPECT_EQ(log.events, (std::vector<Ev>{{"A", g.C}, {"B", g.C}, {"E", g.C}}));
  log.events.clear();
  g.E->RemovePublisher(g.C);
  g.E->RemovePublisher(g.C);
  g.E->RemovePublisher(nullptr);
  EXPECT_EQ(log.events.size(), 6u);
  for (auto& e : log.events) EXPECT_EQ(e.second, nullptr);
  EXPECT_EQ(Graph::Listing(g.E).size(), 5u);
}

TEST(WexPublisher, ADeletedPublisherLeavesEveryListItWasIn) {
  Graph g;
  g.B->AddSubscriber(g.A);
  ASSERT_EQ(g.A->GetPublisherCount(), 2);
  delete g.B;
  EXPECT_EQ(g.A->GetPublisherCount(), 1);
  EXPECT_EQ(g.A->GetPublisher(0), g.H);
  EXPECT_EQ(Graph::Listing(g.E), (std::vector<std::string>{"A::Main", "A::Pick", "A::H::C::Main"}));
  delete g.A;
  EXPECT_EQ(g.E->GetPublisherCount(), 0);
  EXPECT_EQ(g.H->GetPublisherCount(), 1);
  EXPECT_EQ(g.E->rWexPublisherInterface::GetPublishedActionCount(), 0);
}

TEST(WexPublisher, IsMadeByNameStoresNothingOfItsOwnAndAcceptsTheOldKey) {
  rFunctionalityFactory factory;
  std::unique_ptr<rFunctionality> made(factory.NewInstance("rWexPublisher"));
  ASSERT_NE(dynamic_cast<rWexPublisher*>(made.get()), nullptr);
  EXPECT_STREQ(made->GetTypeName(), "rWexPublisher");

  rMemoryStream in("{\nId 4\nName \"Hub\"\nFoo\nFlags 2\n}\n");
  ASSERT_TRUE(made->Read(&in));
  EXPECT_STREQ(made->GetName(), "Hub");
  EXPECT_EQ(made->GetFlags(), 2);
  rMemoryStream out;
  ASSERT_TRUE(made->Write(&out));
  EXPECT_EQ(out.GetText(), "Functionality \"rWexPublisher\"\n{\nId 4\nName \"Hub\"\nFlags 2\n}\n");

  // A copy is a behaviour of the same kind without any of the links.
  Graph g;
  std::unique_ptr<rFunctionality> copy(g.A->rWexPublisher::Clone());
  auto* p = dynamic_cast<rWexPublisher*>(copy.get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetPublisherCount(), 0);
  EXPECT_EQ(p->GetSubscriberCount(), 0);
}

TEST(WexPublisher, RouteHelpersSplitAtTheFirstSeparatorAndKnowTheOrigin) {
  rString head = "h", rest = "r";
  EXPECT_FALSE(rWexPublisherInterface::ExtractRoutePoint("Main", head, rest));
  EXPECT_EQ(head, "h");
  EXPECT_EQ(rest, "r");
  EXPECT_TRUE(rWexPublisherInterface::ExtractRoutePoint("A::B::Main", head, rest));
  EXPECT_EQ(head, "A");
  EXPECT_EQ(rest, "B::Main");
  EXPECT_TRUE(rWexPublisherInterface::ExtractRoutePoint("::Main", head, rest));
  EXPECT_EQ(head, "");
  EXPECT_EQ(rest, "Main");

  Graph g;
  rWexRouteTrace trace;
  EXPECT_EQ(rWexPublisherInterface::GetRoutePendingExecutor(trace), nullptr);
  EXPECT_FALSE(g.E->BeginRoute(trace));
  EXPECT_FALSE(rWexPublisherInterface::NotFirstRoute(trace));
  EXPECT_EQ(g.E->GetFullRouteName(trace), "");
  EXPECT_FALSE(g.A->BeginRoute(trace));
  EXPECT_FALSE(g.B->BeginRoute(trace));
  EXPECT_TRUE(rWexPublisherInterface::NotFirstRoute(trace));
  EXPECT_TRUE(g.A->BeginRoute(trace));  // already on it: nothing pushed
  EXPECT_EQ(trace.Count(), 3);
  EXPECT_EQ(g.B->GetFullRouteName(trace), "A::B::");
  EXPECT_EQ(rWexPublisherInterface::GetRoutePendingExecutor(trace), g.E);
  g.B->EndRoute(trace);
  g.A->EndRoute(trace);
  g.E->EndRoute(trace);
  g.E->EndRoute(trace);  // an empty trace stays empty
  EXPECT_TRUE(trace.IsEmpty());
}

}  // namespace
