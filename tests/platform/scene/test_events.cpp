// Events, connections and clients: delivery order and values, records of
// re-entrant signals, changes to the table during a Signal, and lifetimes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rassert.h"
#include "foundation/rstring.h"
#include "rt/rtcmdevent.h"

namespace {

// Records every call it receives as "<name>:<args>".
struct Recorder {
  std::vector<std::string>* log;
  std::string name;

  void OnNone() { log->push_back(name); }
  void OnInt(int v) { log->push_back(name + ":" + std::to_string(v)); }
  void OnTwo(int a, const rString& b) { log->push_back(name + ":" + std::to_string(a) + "," + b.c_str()); }
  void OnThree(int a, double b, bool c) {
    log->push_back(name + ":" + std::to_string(a) + "," + std::to_string(int(b * 10)) + "," + (c ? "t" : "f"));
  }
  void OnFour(int a, int b, int c, int d) {
    log->push_back(name + ":" + std::to_string(a + 10 * b + 100 * c + 1000 * d));
  }
};

TEST(Events, NoConnectionsSignalsWithoutEffect) {
  rTCmdEvent1<int> ev;
  ev.Signal(1);
  EXPECT_EQ(ev.GetParam(), nullptr);
  EXPECT_EQ(ev.ConnectionCount(), 0);

  // The event stays usable: a later connection sees later values only.
  std::vector<std::string> log;
  Recorder a{&log, "a"};
  rEventClient client;
  Connect(ev, &a, &Recorder::OnInt, &client);
  ev.Signal(2);
  EXPECT_EQ(log, (std::vector<std::string>{"a:2"}));
}

TEST(Events, EveryArityDeliversTheSameValuesToEachConnectionInOrder) {
  std::vector<std::string> log;
  Recorder a{&log, "a"}, b{&log, "b"};
  rEventClient client;

  rCmdEvent0 e0;
  rTCmdEvent1<int> e1;
  rTCmdEvent2<int, const rString&> e2;
  rTCmdEvent3<int, double, bool> e3;
  rTCmdEvent4<int, int, int, int> e4;
  for (Recorder* r : {&a, &b}) {
    Connect(e0, r, &Recorder::OnNone, &client);
    Connect(e1, r, &Recorder::OnInt, &client);
    Connect(&e2, r, &Recorder::OnTwo, &client);  // the pointer form
    Connect(e3, r, &Recorder::OnThree, &client);
    Connect(e4, r, &Recorder::OnFour, &client);
  }
  EXPECT_EQ(client.Count(), 10);

  e0.Signal();
  e1.Signal(7);
  e2.Signal(3, "x");
  e3.Signal(1, 2.5, true);
  e4.Signal(1, 2, 3, 4);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a:7", "b:7", "a:3,x", "b:3,x", "a:1,25,t", "b:1,25,t",
                                           "a:4321", "b:4321"}));
}

// Writes through reference arguments, as a handler that answers a query does.
struct Answerer {
  void Fill(rString& text, bool& done) {
    text += "!";
    done = true;
  }
  int Count(int& n) { return ++n; }
};

TEST(Events, ReferenceArgumentsWrittenByAHandlerReachTheCaller) {
  rTCmdEvent2<rString&, bool&> ev;
  Answerer owner;
  rEventClient client;
  Connect(ev, &owner, &Answerer::Fill, &client);
  Connect(ev, &owner, &Answerer::Fill, &client);

  rString text("hi");
  bool done = false;
  ev.Signal(text, done);
  EXPECT_EQ(text, "hi!!");
  EXPECT_TRUE(done);

  // Handlers may answer a result; it does not disturb delivery.
  rTCmdEvent1<int&> counter;
  auto* c = Connect(counter, &owner, &Answerer::Count, &client);
  Connect(counter, &owner, &Answerer::Count, &client);
  int n = 4;
  counter.Signal(n);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(c->GetParam(), nullptr);  // no record outside a Signal
}

// A handler that re-signals its own event while the first value is being
// delivered; every connection notes the value its record holds.
struct Reentrant {
  rTCmdEvent1<int>* event;
  std::vector<std::string>* log;
  std::string name;
  bool resignal = false;

  void On(int v) {
    log->push_back(name + ":" + std::to_string(v));
    if (resignal && v == 1) {
      event->Signal(2);
      // Back in the outer delivery: the record is the outer one again.
      auto* rec = static_cast<rTEventParam1<int>*>(event->GetParam());
      log->push_back(name + " after:" + std::to_string(rec ? rec->Get1() : -1));
    }
  }
};

TEST(Events, ReentrantSignalKeepsEachCallsRecord) {
  rTCmdEvent1<int> ev;
  std::vector<std::string> log;
  Reentrant first{&ev, &log, "a"}, middle{&ev, &log, "b", true}, last{&ev, &log, "c"};
  rEventClient client;
  Connect(ev, &first, &Reentrant::On, &client);
  Connect(ev, &middle, &Reentrant::On, &client);
  Connect(ev, &last, &Reentrant::On, &client);

  ev.Signal(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1", "a:2", "b:2", "c:2", "b after:1", "c:1"}));
  EXPECT_EQ(ev.GetParam(), nullptr);
}

// Changes the table from inside a handler.
struct Mutator {
  rTCmdEvent1<int>* event;
  rEventClient* client;
  std::vector<std::string>* log;
  Recorder* late;                   // connected on the first call
  rConnection* victim = nullptr;    // disconnected on the first call
  bool done = false;

  void On(int v) {
    log->push_back("m:" + std::to_string(v));
    if (done) return;
    done = true;
    if (late) Connect(*event, late, &Recorder::OnInt, client);
    if (victim) client->Disconnect(victim);
  }
};

TEST(Events, ConnectionsAddedDuringSignalWaitAndRemovedOnesAreSkipped) {
  rTCmdEvent1<int> ev;
  std::vector<std::string> log;
  rEventClient client;
  Recorder late{&log, "late"}, removed{&log, "removed"}, tail{&log, "tail"};
  Mutator m{&ev, &client, &log, &late};
  Connect(ev, &m, &Mutator::On, &client);
  m.victim = Connect(ev, &removed, &Recorder::OnInt, &client);
  Connect(ev, &tail, &Recorder::OnInt, &client);

  ev.Signal(1);
  EXPECT_EQ(log, (std::vector<std::string>{"m:1", "tail:1"}));
  // The table was compacted after the Signal: no holes are left behind.
  EXPECT_EQ(ev.GetEntries().Count(), 3);
  EXPECT_EQ(ev.ConnectionCount(), 3);

  log.clear();
  ev.Signal(2);
  EXPECT_EQ(log, (std::vector<std::string>{"m:2", "tail:2", "late:2"}));
}

TEST(Events, AClientRemovingItselfFromInsideItsHandlerIsSafe) {
  rTCmdEvent1<int> ev;
  std::vector<std::string> log;
  Recorder tail{&log, "tail"};
  auto client = std::make_unique<rEventClient>();
  struct SelfRemover {
    std::unique_ptr<rEventClient>* client;
    std::vector<std::string>* log;
    void On(int v) {
      log->push_back("self:" + std::to_string(v));
      client->reset();  // frees this very connection
    }
  } self{&client, &log};
  Connect(ev, &self, &SelfRemover::On, client.get());
  rEventClient other;
  Connect(ev, &tail, &Recorder::OnInt, &other);

  ev.Signal(1);
  ev.Signal(2);
  EXPECT_EQ(log, (std::vector<std::string>{"self:1", "tail:1", "tail:2"}));
  EXPECT_EQ(ev.ConnectionCount(), 1);
}

TEST(Events, ClientAndEventOutliveEachOtherInEitherOrder) {
  std::vector<std::string> log;
  Recorder a{&log, "a"};

  {  // The client dies first: the event forgets its connections.
    rTCmdEvent1<int> ev;
    {
      rEventClient client;
      Connect(ev, &a, &Recorder::OnInt, &client);
      EXPECT_EQ(ev.ConnectionCount(), 1);
    }
    EXPECT_EQ(ev.ConnectionCount(), 0);
    ev.Signal(1);
  }
  EXPECT_TRUE(log.empty());

  {  // The event dies first: the connection stays the client's, cut off.
    rEventClient client;
    rConnection* c = nullptr;
    {
      rTCmdEvent1<int> ev;
      c = Connect(ev, &a, &Recorder::OnInt, &client);
      EXPECT_EQ(c->GetSource(), &ev);
    }
    EXPECT_EQ(c->GetSource(), nullptr);
    EXPECT_EQ(client.Count(), 1);
    EXPECT_TRUE(client.Disconnect(c));
    EXPECT_EQ(client.Count(), 0);
  }

  {  // Without a client the event owns the connection (checked by LSan).
    rTCmdEvent1<int> ev;
    Connect(ev, &a, &Recorder::OnInt, nullptr);
    ev.Signal(3);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"a:3"}));
}

TEST(Events, DisconnectFromDropsOnlyTheClientsLinkToThatEvent) {
  std::vector<std::string> log;
  Recorder a{&log, "a"}, b{&log, "b"};
  rTCmdEvent1<int> first, second;
  rEventClient mine, other;
  Connect(first, &b, &Recorder::OnInt, &other);
  Connect(first, &a, &Recorder::OnInt, &mine);
  Connect(second, &a, &Recorder::OnInt, &mine);

  EXPECT_TRUE(mine.DisconnectFrom(first));
  EXPECT_FALSE(mine.DisconnectFrom(first));
  EXPECT_EQ(mine.Count(), 1);
  first.Signal(1);
  second.Signal(2);
  EXPECT_EQ(log, (std::vector<std::string>{"b:1", "a:2"}));
}

TEST(Events, AnEventDestroyedByItsOwnHandlerStopsDelivering) {
  std::vector<std::string> log;
  auto ev = std::make_unique<rTCmdEvent1<int>>();
  struct Killer {
    std::unique_ptr<rTCmdEvent1<int>>* event;
    std::vector<std::string>* log;
    void On(int v) {
      log->push_back("kill:" + std::to_string(v));
      event->reset();
    }
  } killer{&ev, &log};
  Recorder after{&log, "after"};
  rEventClient client;
  Connect(*ev, &killer, &Killer::On, &client);
  Connect(*ev, &after, &Recorder::OnInt, &client);

  ev->Signal(1);
  EXPECT_EQ(ev, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"kill:1"}));
  EXPECT_EQ(client.Count(), 2);  // cut off, freed with the client
}

TEST(Events, AThrowingHandlerLeavesTheEventConsistent) {
  rTCmdEvent1<int> ev;
  std::vector<std::string> log;
  struct Thrower {
    rConnection** victim;
    rEventClient* client;
    void On(int v) {
      if (*victim) client->Disconnect(*victim);
      *victim = nullptr;
      if (v == 1) throw rException("handler failed");
    }
  };
  rEventClient client;
  rConnection* victim = nullptr;
  Thrower t{&victim, &client};
  Recorder r{&log, "r"};
  Connect(ev, &t, &Thrower::On, &client);
  victim = Connect(ev, &r, &Recorder::OnInt, &client);

  EXPECT_THROW(ev.Signal(1), rException);
  EXPECT_FALSE(ev.IsSignalling());
  EXPECT_EQ(ev.GetParam(), nullptr);
  EXPECT_EQ(ev.GetEntries().Count(), 1);  // compacted on the way out
  ev.Signal(2);
  EXPECT_TRUE(log.empty());
}

TEST(Events, CopiesOfEventsAndClientsStartWithoutConnections) {
  std::vector<std::string> log;
  Recorder a{&log, "a"};
  rEventClient client;
  rTCmdEvent1<int> ev;
  Connect(ev, &a, &Recorder::OnInt, &client);

  rTCmdEvent1<int> copy(ev);
  rEventClient clientCopy(client);
  copy.Signal(1);
  EXPECT_EQ(copy.ConnectionCount(), 0);
  EXPECT_EQ(clientCopy.Count(), 0);
  EXPECT_TRUE(log.empty());
}

TEST(Events, SetSinkReplacesAConnectionInPlace) {
  std::vector<std::string> log;
  Recorder a{&log, "a"}, b{&log, "b"}, c{&log, "c"};
  rEventClient client;
  rTCmdEvent1<int> ev;
  rConnection* first = Connect(ev, &a, &Recorder::OnInt, &client);
  Connect(ev, &c, &Recorder::OnInt, &client);
  auto* replacement = new rTObjConnection1<Recorder, int>(&ev, &b, &Recorder::OnInt, &client);
  ev.SetSink(first, replacement);
  client.Disconnect(first);  // no longer in the table: nothing else changes

  ev.Signal(5);
  EXPECT_EQ(log, (std::vector<std::string>{"b:5", "c:5"}));
}

}  // namespace
