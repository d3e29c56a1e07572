// The event engine: queue order (against a plain copy of the single ordered
// list it must behave like), the clock, the per-call budget, misuse texts,
// reset, enable/disable, moving queued events, the synchronized registry and
// queueing from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rassert.h"
#include "messagecollector.h"
#include "scene/rmessage.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/engine/rsimeventqueue.h"

namespace {

// An event that notes when it runs and answers a chosen Process result.
struct TestEvent : rSimBaseEvent {
  explicit TestEvent(int id = 0, std::vector<int>* log = nullptr) : id(id), log(log) {}
  bool Process() override {
    ++processed;
    seenClock = GetEngine() ? GetEngine()->GetTime() : -1;
    if (log) log->push_back(id);
    if (onProcess) onProcess(*this);
    return stop;
  }
  void Destroy() override { ++destroyed; }
  int id;
  std::vector<int>* log;
  bool stop = false;
  int processed = 0;
  int destroyed = 0;
  double seenClock = 0;
  std::function<void(TestEvent&)> onProcess;
};

// A component event as the debug texts see it.
struct DescribedEvent : TestEvent {
  rSimEventDescription description;
  void Describe(rSimEventDescription& d) const override { d = description; }
};

// Collects the texts posted on a context of its own, made current.
struct DebugChannel : zstest::MessageCollector {
  DebugChannel() : MessageCollector({.name = "Engine test", .current = true}) {}
};

struct Engine : ::testing::Test {
  DebugChannel debug;
  rSimEngine engine;
  std::vector<int> log;
  std::vector<std::unique_ptr<TestEvent>> events;

  TestEvent* Make(double time, int id = -1) {
    events.push_back(std::make_unique<TestEvent>(id < 0 ? int(events.size()) : id, &log));
    events.back()->SetEngine(&engine);
    events.back()->SetTime(time);
    return events.back().get();
  }
  TestEvent* Add(double time) {
    TestEvent* e = Make(time);
    engine.AddEvent(e);
    return e;
  }
  // The queue's invariants, asserted after every step of the random tests.
  std::string Broken() const { return engine.CheckQueue().c_str(); }
  // Ids in pop order, emptying the queue.
  std::vector<int> Drain() {
    std::vector<int> ids;
    while (rSimBaseEvent* e = engine.GetNextEvent()) ids.push_back(static_cast<TestEvent*>(e)->id);
    return ids;
  }
};

// ---------------------------------------------------------------------------
// Order

struct OrderCase {
  const char* name;
  std::vector<std::pair<char, double>> ops;  // 'a' AddEvent, 'i' AddImmediateEvent; event i is op i
  std::vector<int> expected;
};

TEST_F(Engine, QueueOrder) {
  const OrderCase cases[] = {
      {"equal times run in the order added", {{'a', 2}, {'a', 1}, {'a', 2}}, {1, 0, 2}},
      {"an immediate event runs before an earlier one", {{'a', 1}, {'i', 5}}, {1, 0}},
      {"immediate events stack at the head", {{'a', 0}, {'i', 0}, {'i', 0}}, {2, 1, 0}},
      {"the halt time -1 goes in front", {{'a', 0}, {'a', 1}, {'a', -1}}, {2, 0, 1}},
      {"an event dated before the immediate head goes in front of it", {{'i', 5}, {'a', 1}, {'a', 6}}, {1, 0, 2}},
      {"an event between an early immediate one and the rest", {{'i', 0.5}, {'a', 1}, {'a', 0.7}}, {0, 2, 1}},
      {"a late immediate head stays in front of later adds",
       {{'a', 1}, {'i', 5}, {'a', 2}, {'a', 0.5}, {'a', 5}},
       {3, 1, 0, 2, 4}},
      {"ties with an immediate event of the same time", {{'a', 3}, {'i', 3}, {'a', 3}}, {1, 0, 2}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    for (const auto& [kind, time] : c.ops) {
      TestEvent* e = Make(time);
      if (kind == 'i')
        engine.AddImmediateEvent(e);
      else
        engine.AddEvent(e);
    }
    EXPECT_EQ(engine.GetCount(), int(c.ops.size()));
    EXPECT_EQ(Drain(), c.expected);
    EXPECT_EQ(engine.GetCount(), 0);
  }
  EXPECT_TRUE(debug.texts.empty());
}

TEST_F(Engine, ThePastRunsNextAndTheClockNeverGoesBack) {
  EXPECT_EQ(engine.Simulate(), nullptr);  // empty: nothing, clock unchanged
  EXPECT_EQ(engine.GetTime(), 0.0);

  rSimBaseEvent stopAt3;  // a plain event is a stop marker
  stopAt3.SetTime(3.0);
  engine.AddEvent(&stopAt3);
  Add(4.0);
  EXPECT_EQ(engine.Simulate(), &stopAt3);
  EXPECT_EQ(engine.GetTime(), 3.0);
  EXPECT_FALSE(stopAt3.IsScheduled());

  TestEvent* past = Add(0.5);
  EXPECT_EQ(engine.Simulate(), nullptr);
  EXPECT_EQ(log, (std::vector<int>{1, 0}));
  EXPECT_EQ(past->seenClock, 3.0);
  EXPECT_EQ(events[0]->seenClock, 4.0);
  EXPECT_EQ(engine.GetTime(), 4.0);
}

TEST_F(Engine, BudgetPerSimulateCall) {
  struct BudgetCase {
    int maxSteps, queued;
    std::vector<int> perCall;
  };
  const BudgetCase cases[] = {{3, 10, {3, 3, 3, 1}}, {0, 3, {1, 1, 1}}, {-4, 2, {1, 1}}, {5000, 7, {7}}};
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.maxSteps);
    engine.Reset();
    log.clear();
    engine.SetMaxSimSteps(c.maxSteps);
    for (int i = 0; i < c.queued; ++i) Add(i);
    for (int n : c.perCall) {
      std::size_t before = log.size();
      EXPECT_EQ(engine.Simulate(), nullptr);
      EXPECT_EQ(int(log.size() - before), n);
    }
    EXPECT_EQ(engine.GetCount(), 0);
    // They ran in time order across the calls.
    for (std::size_t i = 1; i < log.size(); ++i) EXPECT_LT(log[i - 1], log[i]);
  }
}

// Costly events (each holds the thread a few milliseconds): with a bound by
// time a call hands the thread back long before its event budget is spent,
// after at least one event, and the next calls go on in the same order.
TEST_F(Engine, ABoundByTimeEndsTheCallEarlyAndKeepsTheOrder) {
  using namespace std::chrono;
  const auto costly = [](TestEvent&) {
    const auto until = steady_clock::now() + milliseconds(2);
    while (steady_clock::now() < until) {
    }
  };
  struct Case {
    milliseconds bound;
    int firstCallAtMost;  // events run by the first call
  };
  for (const Case& c : {Case{milliseconds(0), 40}, Case{milliseconds(10), 10}, Case{milliseconds(1), 1}}) {
    SCOPED_TRACE(c.bound.count());
    engine.Reset();
    log.clear();
    events.clear();
    engine.SetMaxSimSteps(5000);
    engine.SetMaxSimDuration(c.bound);
    for (int i = 0; i < 40; ++i) Add(i)->onProcess = costly;
    EXPECT_EQ(engine.Simulate(), nullptr);
    EXPECT_GE(log.size(), 1u);
    EXPECT_LE(int(log.size()), c.firstCallAtMost);
    if (c.bound.count() == 0) EXPECT_EQ(log.size(), 40u);  // no bound: the event budget alone
    int calls = 1;
    while (engine.GetCount() > 0 && calls < 100) {
      engine.Simulate();
      ++calls;
    }
    ASSERT_EQ(log.size(), 40u);
    for (std::size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i], int(i));
    EXPECT_EQ(engine.GetTime(), 39.0);
  }
  engine.SetMaxSimDuration(milliseconds(0));
}

TEST_F(Engine, AStopEventEndsTheCallUntouched) {
  engine.SetMaxSimSteps(2);
  Add(1);
  TestEvent* stop = Add(2);
  stop->stop = true;
  stop->onProcess = [](TestEvent& e) { e.SetDestroy(); };
  Add(3);
  Add(4);
  EXPECT_EQ(engine.Simulate(), stop);
  EXPECT_EQ(engine.GetTime(), 2.0);
  EXPECT_FALSE(stop->IsScheduled());  // not queued again ...
  EXPECT_EQ(stop->destroyed, 0);      // ... nor destroyed
  EXPECT_EQ(engine.Simulate(), nullptr);  // a fresh budget of two
  EXPECT_EQ(log, (std::vector<int>{0, 1, 2, 3}));
}

// ---------------------------------------------------------------------------
// Process, Destroy and changing the queue from inside Process

TEST_F(Engine, DestroyRunsOnlyWhenTheBitSurvivesProcess) {
  TestEvent* leaves = Add(1);
  leaves->onProcess = [](TestEvent& e) { e.SetDestroy(); };
  TestEvent* requeued = Add(2);
  requeued->onProcess = [](TestEvent& e) {
    e.SetDestroy();
    if (e.processed == 1) {
      e.SetTime(e.GetTime() + 1);
      e.GetEngine()->AddEvent(&e);  // adding clears the destroy bit
    }
  };
  EXPECT_EQ(engine.Simulate(), nullptr);
  EXPECT_EQ(leaves->destroyed, 1);
  EXPECT_EQ(requeued->processed, 2);
  EXPECT_EQ(requeued->destroyed, 1);  // only after its second, unqueued run
  EXPECT_EQ(log, (std::vector<int>{0, 1, 1}));
}

TEST_F(Engine, ProcessMayChangeTheQueue) {
  TestEvent* first = Add(1);
  Add(2);  // taken out by the first
  Add(3);  // moved behind the fourth by the first
  Add(4);
  first->onProcess = [this](TestEvent& self) {
    engine.RemoveEvent(events[1].get());
    events[2]->SetTime(5);
    if (self.processed == 1) {  // and itself, once more, at the same time
      engine.AddImmediateEvent(&self);
    }
  };
  EXPECT_EQ(engine.Simulate(), nullptr);
  EXPECT_EQ(log, (std::vector<int>{0, 0, 3, 2}));
  EXPECT_EQ(engine.GetTime(), 5.0);
  // The second run of the first removed an unqueued event: one debug text.
  EXPECT_EQ(debug.texts.size(), 1u);
}

// ---------------------------------------------------------------------------
// Misuse on the debug channel

TEST_F(Engine, MisuseIsReportedAndChangesNothing) {
  struct MisuseCase {
    char op;  // 'a' add, 'i' immediate add, 'r' remove
    bool queued, component, part, holder;
    double time;
    const char* text;
  };
  const MisuseCase cases[] = {
      {'a', true, false, false, false, 2, "BaseEvent rescheduled At SimTime 2 "},
      {'a', true, true, true, true, 1.5, "SimEvent rescheduled At Component 'Box' At functionality 'Conveyor' At SimTime 1.5 "},
      {'a', true, true, false, true, 0.25, "SimEvent rescheduled At functionality 'Conveyor' At SimTime 0.25 "},
      {'i', true, false, false, false, 3, "Immediate BaseEvent rescheduled At SimTime 3 "},
      {'i', true, true, true, false, 1e-7, "Immediate SimEvent rescheduled At Component 'Box' At SimTime 1e-07 "},
      {'r', false, false, false, false, 2.5, "Non Scheduled BaseEvent removed ( Event Time 2.5 )"},
      {'r', false, true, true, true, -1, "Non Scheduled SimEvent removed At Component 'Box' At functionality 'Conveyor' ( Event Time -1 )"},
  };
  for (const MisuseCase& c : cases) {
    SCOPED_TRACE(c.text);
    engine.Reset();
    debug.texts.clear();
    debug.posted.clear();
    Add(c.time - 1);
    DescribedEvent e;
    e.SetEngine(&engine);
    e.SetTime(c.time);
    e.description.componentEvent = c.component;
    e.description.hasPart = c.part;
    e.description.partName = "Box";
    e.description.hasHolder = c.holder;
    e.description.holderName = "Conveyor";
    if (c.queued) engine.AddEvent(&e);
    Add(c.time + 1);
    const int count = engine.GetCount();

    if (c.op == 'a') engine.AddEvent(&e);
    if (c.op == 'i') engine.AddImmediateEvent(&e);
    if (c.op == 'r') engine.RemoveEvent(&e);

    ASSERT_EQ(debug.texts.size(), 1u);
    EXPECT_EQ(debug.texts[0], c.text);
    EXPECT_EQ(debug.posted[0].flags, rMessage::Debug);
    EXPECT_EQ(engine.GetCount(), count);
    EXPECT_EQ(e.IsScheduled(), c.queued);
    std::vector<int> order = Drain();
    EXPECT_EQ(order.size(), std::size_t(count));
  }
}

TEST_F(Engine, NullEventsAreInternalFaults) {
  EXPECT_THROW(engine.AddEvent(nullptr), rAssertFailure);
  EXPECT_THROW(engine.AddImmediateEvent(nullptr), rAssertFailure);
  EXPECT_THROW(engine.RemoveEvent(nullptr), rAssertFailure);
  EXPECT_THROW(engine.RescheduleEvent(nullptr), rAssertFailure);
  EXPECT_THROW(engine.AddSyncronized(nullptr), rAssertFailure);
  EXPECT_EQ(engine.GetCount(), 0);
}

// ---------------------------------------------------------------------------
// A queued event's time only changes by moving it

TEST_F(Engine, ChangingTheTimeOfAQueuedEventMovesIt) {
  Add(1);
  Add(2);
  TestEvent* late = Add(3);
  late->SetTime(0.5);
  EXPECT_TRUE(late->IsScheduled());
  EXPECT_EQ(engine.GetCount(), 3);

  // Adding it again is still misuse: reported, left where it now is.
  engine.AddEvent(late);
  EXPECT_EQ(debug.texts.size(), 1u);

  TestEvent* tie = Add(2);
  tie->SetTime(1);  // behind the event already at 1
  EXPECT_EQ(Drain(), (std::vector<int>{2, 0, 3, 1}));

  // RescheduleEvent moves a queued event to its time and adds an unqueued one.
  TestEvent* a = Add(1);
  TestEvent* c = Add(1);
  engine.RescheduleEvent(a);  // same time, now behind c
  TestEvent* b = Make(0.5);
  engine.RescheduleEvent(b);
  EXPECT_EQ(Drain(), (std::vector<int>{b->id, c->id, a->id}));
  EXPECT_EQ(debug.texts.size(), 1u);
}

TEST_F(Engine, DisableAndEnable) {
  TestEvent* unqueued = Make(2);
  EXPECT_FALSE(unqueued->Disable());
  EXPECT_EQ(unqueued->GetTime(), 2);

  TestEvent* e = Add(2);
  Add(1);
  EXPECT_TRUE(e->Disable());
  EXPECT_FALSE(e->IsScheduled());
  EXPECT_EQ(e->GetTime(), -2);
  EXPECT_EQ(engine.GetCount(), 1);
  EXPECT_TRUE(e->Enable());
  EXPECT_EQ(e->GetTime(), 2);
  EXPECT_FALSE(e->IsScheduled());  // Enable does not queue
  EXPECT_FALSE(e->Enable());

  TestEvent* atZero = Add(0);
  EXPECT_TRUE(atZero->Disable());
  EXPECT_EQ(atZero->GetTime(), 0.0);  // -0.0 is not below 0 ...
  EXPECT_FALSE(atZero->Enable());     // ... so it cannot be enabled

  // Enabling a queued event of negative time moves it to its new time.
  TestEvent* halt = Make(-1);
  engine.AddEvent(halt);
  Add(3);
  EXPECT_TRUE(halt->Enable());
  EXPECT_EQ(Drain(), (std::vector<int>{2, halt->id, halt->id + 1}));
}

TEST_F(Engine, DestroyingAQueuedEventTakesItOut) {
  Add(1);
  Add(2);
  Add(3);
  events.erase(events.begin() + 1);
  EXPECT_EQ(engine.GetCount(), 2);
  EXPECT_EQ(Drain(), (std::vector<int>{0, 2}));

  // An engine that dies first leaves its events unqueued.
  TestEvent e;
  {
    rSimEngine shortLived;
    e.SetEngine(&shortLived);
    shortLived.AddEvent(&e);
  }
  EXPECT_FALSE(e.IsScheduled());
  e.SetEngine(nullptr);
}

TEST_F(Engine, CopiesAreFreshEvents) {
  TestEvent* e = Add(4);
  e->SetDestroy();
  rSimBaseEvent copy(*e);
  EXPECT_FALSE(copy.IsScheduled());
  EXPECT_EQ(copy.GetFlags(), 0);
  EXPECT_EQ(copy.GetEngine(), nullptr);
  EXPECT_EQ(copy.GetTime(), 0);
  copy = *e;
  EXPECT_FALSE(copy.IsScheduled());
  EXPECT_EQ(engine.GetCount(), 1);
}

TEST_F(Engine, ResetEmptiesWithoutProcessing) {
  struct Tick : rSimSyncronized {
    bool ProcessSyncronized() override { return true; }
  } tick;
  engine.AddSyncronized(&tick);
  engine.SetMaxSimSteps(7);
  engine.SetAtBegin(false);
  Add(5)->stop = true;
  engine.Simulate();
  Add(6);
  engine.AddImmediateEvent(Make(9));
  Add(1);
  engine.Reset();

  EXPECT_EQ(engine.GetCount(), 0);
  EXPECT_EQ(engine.GetTime(), 0.0);
  EXPECT_TRUE(engine.GetAtBegin());
  EXPECT_EQ(engine.GetMaxSimSteps(), 7);
  EXPECT_TRUE(engine.RemoveSyncronized(&tick));
  for (auto& e : events) {
    EXPECT_FALSE(e->IsScheduled());
    EXPECT_EQ(e->destroyed, 0);
  }
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(engine.GetNextEvent(), nullptr);

  // Their links are clean: they queue again normally.
  for (int i = 3; i >= 1; --i) engine.AddEvent(events[std::size_t(i)].get());
  EXPECT_EQ(Drain(), (std::vector<int>{3, 1, 2}));
}

// ---------------------------------------------------------------------------
// Synchronized registry

TEST_F(Engine, SynchronizedRegistry) {
  std::vector<char> calls;
  struct Behaviour : rSimSyncronized {
    Behaviour(char name, std::vector<char>* calls) : name(name), calls(calls) {}
    bool ProcessSyncronized() override {
      calls->push_back(name);
      return false;
    }
    char name;
    std::vector<char>* calls;
  } a('a', &calls), b('b', &calls), c('c', &calls);
  engine.ProcessSyncronized();
  EXPECT_TRUE(calls.empty());

  engine.AddSyncronized(&a);
  engine.AddSyncronized(&b);
  engine.AddSyncronized(&a);
  engine.ProcessSyncronized();
  EXPECT_EQ(std::string(calls.begin(), calls.end()), "aba");

  calls.clear();
  EXPECT_TRUE(engine.RemoveSyncronized(&a));  // the first one only
  EXPECT_FALSE(engine.RemoveSyncronized(&c));
  engine.ProcessSyncronized();
  EXPECT_EQ(std::string(calls.begin(), calls.end()), "ba");
}

TEST_F(Engine, Defaults) {
  EXPECT_TRUE(engine.GetAtBegin());
  EXPECT_EQ(engine.GetMaxSimSteps(), 5000);
  EXPECT_EQ(engine.GetTime(), 0.0);
  EXPECT_EQ(engine.GetCount(), 0);
  EXPECT_EQ(engine.GetSimulation(), nullptr);
}

// ---------------------------------------------------------------------------
// Equivalence with the single list

// A plain copy of the single ordered list: insertion walks from the tail to
// the first event whose time is not later; immediate events go to the head;
// an event whose time is not finite is never queued.
class ReferenceList {
public:
  explicit ReferenceList(int n) : nodes_(std::size_t(n)) {}
  bool Scheduled(int i) const { return nodes_[std::size_t(i)].scheduled; }
  double& Time(int i) { return nodes_[std::size_t(i)].time; }
  void Add(int i) {
    Node& e = nodes_[std::size_t(i)];
    if (e.scheduled || !std::isfinite(e.time)) return;
    e.scheduled = true;
    int after = tail_;
    while (after >= 0 && !(nodes_[std::size_t(after)].time <= e.time)) after = nodes_[std::size_t(after)].prev;
    LinkAfter(i, after);
  }
  void AddImmediate(int i) {
    Node& e = nodes_[std::size_t(i)];
    if (e.scheduled || !std::isfinite(e.time)) return;
    e.scheduled = true;
    LinkAfter(i, -1);
  }
  void Remove(int i) {
    Node& e = nodes_[std::size_t(i)];
    if (!e.scheduled) return;
    e.scheduled = false;
    (e.prev >= 0 ? nodes_[std::size_t(e.prev)].next : head_) = e.next;
    (e.next >= 0 ? nodes_[std::size_t(e.next)].prev : tail_) = e.prev;
    e.prev = e.next = -1;
  }
  int Pop() {
    int h = head_;
    if (h >= 0) Remove(h);
    return h;
  }

private:
  struct Node {
    int prev = -1, next = -1;
    double time = 0;
    bool scheduled = false;
  };
  void LinkAfter(int i, int after) {
    Node& e = nodes_[std::size_t(i)];
    e.prev = after;
    e.next = after >= 0 ? nodes_[std::size_t(after)].next : head_;
    (e.next >= 0 ? nodes_[std::size_t(e.next)].prev : tail_) = i;
    (after >= 0 ? nodes_[std::size_t(after)].next : head_) = i;
  }
  std::vector<Node> nodes_;
  int head_ = -1, tail_ = -1;
};

TEST_F(Engine, SameOrderAsTheSingleListOnARandomMix) {
  const int kEvents = 96, kOps = 6000;
  for (int i = 0; i < kEvents; ++i) Make(0, i);
  ReferenceList ref(kEvents);
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> pick(0, kEvents - 1), percent(0, 99), coarse(-2, 8);
  double now = 0;
  // Coarse times give many ties; some lie in the past, a few are NaN (which
  // the engine refuses).
  // Immediate events are mostly dated now, as their callers do.
  auto randomTime = [&](bool immediate) {
    const int r = percent(rng);
    if (r < 1) return std::numeric_limits<double>::quiet_NaN();
    if (r < 6) return now - 2.0;
    if (immediate && r < 50) return now;
    return now + coarse(rng) * 0.5;
  };
  int pops = 0, immediates = 0, retimes = 0;
  for (int k = 0; k < kOps; ++k) {
    // The queue fills up and drains again in turns of 1000 operations.
    const int popShare = (k / 1000) % 2 ? 50 : 20;
    const int i = pick(rng);
    TestEvent* e = events[std::size_t(i)].get();
    const int r = percent(rng);
    if (r < popShare) {
      rSimBaseEvent* got = engine.GetNextEvent();
      const int want = ref.Pop();
      ASSERT_EQ(got ? static_cast<TestEvent*>(got)->id : -1, want) << "operation " << k;
      if (got && got->GetTime() > now) now = got->GetTime();
      ++pops;
    } else if (r < popShare + 25) {  // add (a queued one is misuse: both leave it)
      if (!e->IsScheduled()) e->SetTime(ref.Time(i) = randomTime(false));
      engine.AddEvent(e);
      ref.Add(i);
    } else if (r < popShare + 37) {  // immediate add
      if (!e->IsScheduled()) {
        e->SetTime(ref.Time(i) = randomTime(true));
        ++immediates;
      }
      engine.AddImmediateEvent(e);
      ref.AddImmediate(i);
    } else if (r < popShare + 42) {  // remove
      if (e->IsScheduled()) {
        engine.RemoveEvent(e);
        ref.Remove(i);
      }
    } else if (r < popShare + 47) {  // reschedule at its own time
      engine.RescheduleEvent(e);
      ref.Remove(i);
      ref.Add(i);
    } else {  // a new time: a queued event moves
      const double t = randomTime(false);
      const bool queued = ref.Scheduled(i);
      ref.Remove(i);
      ref.Time(i) = t;
      if (queued) ref.Add(i);
      e->SetTime(t);
      retimes += queued;
    }
    ASSERT_EQ(Broken(), "") << "operation " << k;
  }
  // Whatever is left comes out in the same order.
  for (;;) {
    rSimBaseEvent* got = engine.GetNextEvent();
    const int want = ref.Pop();
    ASSERT_EQ(got ? static_cast<TestEvent*>(got)->id : -1, want);
    ASSERT_EQ(Broken(), "");
    if (!got) break;
  }
  EXPECT_GT(pops, 1000);
  EXPECT_GT(immediates, 300);
  EXPECT_GT(retimes, 100);
}

// Removing most queued events, then adding and moving others, keeps the rest
// in order.
TEST_F(Engine, SameOrderAfterRemovingMostEvents) {
  const int kEvents = 600;
  ReferenceList ref(kEvents);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coarse(0, 60);
  for (int i = 0; i < kEvents; ++i) {
    Make(coarse(rng) * 0.25, i);
    ref.Time(i) = events.back()->GetTime();
  }
  for (int i = 0; i < kEvents / 2; ++i) {
    engine.AddEvent(events[std::size_t(i)].get());
    ref.Add(i);
  }
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < kEvents; ++i)
      if (ref.Scheduled(i) && (i + round) % 5 != 0) {
        engine.RemoveEvent(events[std::size_t(i)].get());
        ref.Remove(i);
        ASSERT_EQ(Broken(), "") << "round " << round << ", removing " << i;
      }
    for (int i = 0; i < kEvents; ++i)
      if (!ref.Scheduled(i) && (i * 7 + round) % 3 == 0) {
        engine.AddEvent(events[std::size_t(i)].get());
        ref.Add(i);
        ASSERT_EQ(Broken(), "") << "round " << round << ", adding " << i;
      }
    rSimBaseEvent* got = engine.GetNextEvent();
    ASSERT_EQ(got ? static_cast<TestEvent*>(got)->id : -1, ref.Pop());
  }
  EXPECT_GT(engine.GetCount(), 50);
  for (;;) {
    rSimBaseEvent* got = engine.GetNextEvent();
    const int want = ref.Pop();
    ASSERT_EQ(got ? static_cast<TestEvent*>(got)->id : -1, want);
    ASSERT_EQ(Broken(), "");
    if (!got) break;
  }
}

// Insertion numbers run out often in a queue with a small range: the live
// entries are numbered afresh, and the order, ties and front events
// included, stays that of the single list.
TEST(EventQueue, RenumberingKeepsTheOrder) {
  const int kEvents = 24, kOps = 20000;
  std::vector<rSimBaseEvent> e(kEvents);
  rSimEventQueue queue(nullptr, 64);
  ReferenceList ref(kEvents);
  std::mt19937 rng(31);
  std::uniform_int_distribution<int> pick(0, kEvents - 1), percent(0, 99), coarse(0, 6);
  auto id = [&](const rSimBaseEvent* got) { return got ? int(got - e.data()) : -1; };
  double now = 0;
  for (int k = 0; k < kOps; ++k) {
    const int i = pick(rng);
    rSimBaseEvent& ev = e[std::size_t(i)];
    const int r = percent(rng);
    if (r < 35) {
      rSimBaseEvent* got = queue.Pop();
      ASSERT_EQ(id(got), ref.Pop()) << "operation " << k;
      if (got && got->GetTime() > now) now = got->GetTime();
    } else if (ref.Scheduled(i)) {
      if (r < 45) {
        queue.Remove(&ev);
        ref.Remove(i);
      }
    } else {
      ev.SetTime(ref.Time(i) = now + coarse(rng) * 0.5);
      if (r < 80) {
        queue.Insert(&ev);
        ref.Add(i);
      } else {
        queue.InsertFront(&ev);
        ref.AddImmediate(i);
      }
    }
    ASSERT_EQ(std::string(queue.Check().c_str()), "") << "operation " << k;
  }
  EXPECT_GT(queue.Renumberings(), 100);
  for (;;) {
    rSimBaseEvent* got = queue.Pop();
    ASSERT_EQ(id(got), ref.Pop());
    if (!got) break;
  }
  EXPECT_EQ(std::string(queue.Check().c_str()), "");
}

// The queue's check finds what a caller that skips the engine's guards would
// break: an event inserted twice, a queued event's time changed behind the
// queue's back. A queue without an engine leaves the events' own time
// setting unguarded, which is how such a fault arises.
TEST(EventQueue, CheckNamesTheFirstBrokenInvariant) {
  struct Case {
    const char* name;
    std::function<void(rSimEventQueue&, std::vector<rSimBaseEvent>&)> breakIt;
    const char* expected;  // a piece of the text; empty: sound
  };
  const Case cases[] = {
      {"sound after inserts, a front insert and a removal",
       [](rSimEventQueue& q, std::vector<rSimBaseEvent>& e) {
         e[4].SetTime(7);
         q.Insert(&e[3]);
         q.InsertFront(&e[4]);
         q.Remove(&e[1]);
       },
       ""},
      {"an event inserted twice", [](rSimEventQueue& q, std::vector<rSimBaseEvent>& e) { q.Insert(&e[2]); },
       "queued twice"},
      {"a heap event moved behind the queue's back",
       [](rSimEventQueue&, std::vector<rSimBaseEvent>& e) { e[1].SetTime(0.5); }, "was filed at"},
      {"a head list event inserted again",
       [](rSimEventQueue& q, std::vector<rSimBaseEvent>& e) {
         e[5].SetTime(9);
         q.InsertFront(&e[5]);
         q.InsertFront(&e[5]);
       },
       "head"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<rSimBaseEvent> e(6);
    rSimEventQueue queue(nullptr);
    for (int i = 0; i < 3; ++i) {
      e[std::size_t(i)].SetTime(i);
      queue.Insert(&e[std::size_t(i)]);
    }
    ASSERT_EQ(std::string(queue.Check().c_str()), "");
    c.breakIt(queue, e);
    const std::string text = queue.Check().c_str();
    if (*c.expected == 0)
      EXPECT_EQ(text, "");
    else
      EXPECT_NE(text.find(c.expected), std::string::npos) << text;
  }
}

// ---------------------------------------------------------------------------
// Threads

TEST_F(Engine, TwoThreadsQueueWhileTheMainThreadPops) {
  const int perThread = 4000;
  std::vector<std::unique_ptr<TestEvent>> mine[2];
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < perThread; ++i) {
      auto e = std::make_unique<TestEvent>(t * perThread + i);
      e->SetEngine(&engine);
      e->SetTime(double(i % 50));  // ties across and within the threads
      mine[t].push_back(std::move(e));
    }
  std::atomic<int> started{0};
  std::vector<std::thread> adders;
  for (int t = 0; t < 2; ++t)
    adders.emplace_back([&, t] {
      ++started;
      while (started < 2) std::this_thread::yield();
      for (auto& e : mine[t]) engine.AddEvent(e.get());
    });
  std::vector<int> popped;
  while (started < 2) std::this_thread::yield();
  for (int k = 0; k < perThread; ++k)
    if (rSimBaseEvent* e = engine.GetNextEvent()) popped.push_back(static_cast<TestEvent*>(e)->id);
  for (auto& a : adders) a.join();

  EXPECT_EQ(engine.GetCount(), 2 * perThread - int(popped.size()));
  std::vector<int> rest = Drain();
  EXPECT_EQ(engine.GetCount(), 0);
  EXPECT_TRUE(debug.texts.empty());

  // Each event came out once; what was left came out in time order, and
  // events of one thread with equal times in the order that thread added them.
  std::vector<int> seen(std::size_t(2 * perThread), 0);
  for (int id : popped) ++seen[std::size_t(id)];
  for (int id : rest) ++seen[std::size_t(id)];
  for (int n : seen) ASSERT_EQ(n, 1);
  auto timeOf = [&](int id) { return double((id % perThread) % 50); };
  for (std::size_t k = 1; k < rest.size(); ++k) {
    const int a = rest[k - 1], b = rest[k];
    ASSERT_LE(timeOf(a), timeOf(b));
    if (timeOf(a) == timeOf(b) && a / perThread == b / perThread) {
      ASSERT_LT(a, b);
    }
  }
}

TEST_F(Engine, TwoThreadsAddingTheSameEventsQueueEachOnce) {
  const int n = 3000;
  std::vector<std::unique_ptr<TestEvent>> shared;
  for (int i = 0; i < n; ++i) {
    shared.push_back(std::make_unique<TestEvent>(i));
    shared.back()->SetEngine(&engine);
    shared.back()->SetTime(double(i % 7));
  }
  std::vector<std::thread> adders;
  for (int t = 0; t < 2; ++t)
    adders.emplace_back([&, t] {
      for (int i = 0; i < n; ++i) {
        rSimBaseEvent* e = shared[std::size_t(i)].get();
        if (t == 0)
          engine.AddEvent(e);
        else
          engine.AddImmediateEvent(e);
      }
    });
  for (auto& a : adders) a.join();
  EXPECT_EQ(engine.GetCount(), n);
  EXPECT_EQ(int(debug.texts.size()), n);  // every second add was refused
  std::vector<int> order = Drain();
  std::vector<int> seen(std::size_t(n), 0);
  for (int id : order) ++seen[std::size_t(id)];
  for (int k : seen) ASSERT_EQ(k, 1);
}

}  // namespace
