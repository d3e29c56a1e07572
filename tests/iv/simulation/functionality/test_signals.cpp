// Signals: joined groups sharing one value, the order in which a change
// reaches the listeners over bus and normal links (each listener once per
// change), joining and splitting, the trigger at the head of the engine's
// queue, typed and buffer signals, copies and the signal block.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "simulation/engine/rsimbaseevent.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/functionality/rsimsignal.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/interface/rsimsignalfield.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "../specialfixture.h"

namespace {

using Log = std::vector<std::string>;

// Writes "<name>:<signal name>=<value>@<time>" for every signal it hears.
class Listener : public rFunctionality {
public:
  Listener(const char* name, Log* log) : log(log) { SetName(name); }
  Listener(const Listener& o) : rFunctionality(o), log(o.log) {}
  rFunctionality* Clone() override { return new Listener(*this); }
  const char* GetTypeName() const override { return "Listener"; }
  void ProcessSignal(rSimSignal* s) override {
    std::string entry = std::string(GetName()) + ":" + (s && s->GetName() ? s->GetName() : "?");
    if (auto* i = dynamic_cast<rSimIntSignal*>(s)) entry += "=" + std::to_string(i->GetValue());
    if (auto* e = s ? s->GetEngine() : nullptr) entry += "@" + std::to_string(int(e->GetTime()));
    if (log) log->push_back(entry);
    if (onSignal) onSignal();
  }
  Log* log;
  std::function<void()> onSignal;
};

using specialfx::At;

// A top object with one component per signal; each component carries an
// int signal named after it and a listener "L<name>" on that signal, and
// each join goes through a pair of interface signal fields.
struct Group {
  Kinetra sim;
  Log log;
  std::vector<rSimIntSignal*> signals;
  std::vector<std::unique_ptr<rSimSignalField>> fields;

  explicit Group(const std::vector<const char*>& names) {
    for (const char* name : names) {
      auto* component = new rSimResource;
      component->SetName(name);
      sim.GetWorld()->AddLastChild(component);
      auto* signal = new rSimIntSignal;
      signal->SetName(name);
      component->AddFunctionality(signal);
      auto* listener = new Listener((std::string("L") + name).c_str(), &log);
      component->AddFunctionality(listener);
      signal->AddSignalListener(listener);
      signals.push_back(signal);
    }
  }
  rSimSignalField* Field(rSimSignal* s, int kind) {
    fields.push_back(std::make_unique<rSimSignalField>());
    fields.back()->SetSignal(s);
    fields.back()->SetBusKind(kind);
    return fields.back().get();
  }
  // Joins a and b through fields of the given kinds, a's field connecting.
  void Join(int a, int b, int kindA = rSimSignalField::Normal, int kindB = rSimSignalField::Normal) {
    rSimSignalField* fa = Field(signals[a], kindA);
    rSimSignalField* fb = Field(signals[b], kindB);
    ASSERT_TRUE(fa->Match(fb));
    ASSERT_TRUE(fa->Connect(fb));
  }
  // Starts a run, queues the actions at their times and runs to the end.
  void Run(std::vector<std::pair<double, std::function<void()>>> actions, double end = 10.0) {
    sim.Run(end);
    std::vector<std::unique_ptr<At>> events;
    for (auto& a : actions) {
      events.push_back(std::make_unique<At>(a.second));
      events.back()->SetTime(a.first);
      sim.GetEngine()->AddEvent(events.back().get());
    }
    for (int i = 0; i < 1000 && sim.Simulate(); ++i) {
    }
  }
};

constexpr int N = rSimSignalField::Normal, B = rSimSignalField::Begin, E = rSimSignalField::End;

}  // namespace

TEST(SignalTest, ChangeReachesEveryListenerOnceInLinkOrder) {
  struct Join {
    int a, b, kindA, kindB;
  };
  struct Case {
    const char* what;
    std::vector<const char*> names;
    std::vector<Join> joins;
    int triggered;
    Log log;
  };
  const Case cases[] = {
      // A linked signal is told before the one that led to it, the
      // triggering signal last, and nobody twice.
      {"normal link", {"A", "B"}, {{0, 1, N, N}}, 0, {"LB:B=7@2", "LA:A=7@2"}},
      {"normal chain", {"A", "B", "C"}, {{0, 1, N, N}, {1, 2, N, N}}, 0, {"LC:C=7@2", "LB:B=7@2", "LA:A=7@2"}},
      {"normal triangle",
       {"A", "B", "C"},
       {{0, 1, N, N}, {1, 2, N, N}, {2, 0, N, N}},
       0,
       {"LC:C=7@2", "LB:B=7@2", "LA:A=7@2"}},
      // A bus is walked forward, then backward, then the signal itself.
      {"bus", {"A", "B", "C"}, {{0, 1, B, E}, {1, 2, B, E}}, 1, {"LC:C=7@2", "LA:A=7@2", "LB:B=7@2"}},
      {"bus ring",
       {"A", "B", "C"},
       {{0, 1, B, E}, {1, 2, B, E}, {2, 0, B, E}},
       1,
       {"LC:C=7@2", "LA:A=7@2", "LB:B=7@2"}},
      {"bus with a normal branch",
       {"A", "B", "C"},
       {{0, 1, B, E}, {1, 2, N, N}},
       0,
       {"LC:C=7@2", "LB:B=7@2", "LA:A=7@2"}},
      // A normal link from a bus member back onto the bus.
      {"bus closed by a normal link",
       {"A", "B", "C"},
       {{0, 1, B, E}, {1, 2, B, E}, {2, 0, N, N}},
       1,
       {"LC:C=7@2", "LA:A=7@2", "LB:B=7@2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Group g(c.names);
    for (const Join& j : c.joins) g.Join(j.a, j.b, j.kindA, j.kindB);
    g.Run({{2.0, [&] { g.signals[std::size_t(c.triggered)]->SetAndTrigger(7); }}});
    EXPECT_EQ(g.log, c.log);
  }
}

TEST(SignalTest, TriggerRunsAtTheHeadOfTheQueueOncePerPendingChange) {
  Group g({"A"});
  rSimIntSignal* a = g.signals[0];
  Log order;
  g.Run({{1.0,
          [&] {
            // Two changes before the engine reaches the trigger: one trigger,
            // which sees the last value, ahead of an event due at the same
            // time that was queued before it.
            a->SetAndTrigger(1);
            a->SetAndTrigger(2);
            order.push_back("set");
          }},
         {1.0, [&] { order.push_back("same time"); }},
         {3.0, [&] { a->SetAndTrigger(2); }}});  // an unchanged value triggers too
  EXPECT_EQ(g.log, (Log{"LA:A=2@1", "LA:A=2@3"}));
  EXPECT_EQ(order, (Log{"set", "same time"}));

  // Before a run the value is stored and nothing is scheduled; a reset drops
  // a pending trigger.
  Group h({"A"});
  h.signals[0]->SetAndTrigger(4);
  EXPECT_FALSE(h.signals[0]->IsScheduled());
  EXPECT_EQ(h.signals[0]->GetValue(), 4);
  h.sim.Run(10.0);
  h.signals[0]->SetAndTrigger(5);
  EXPECT_TRUE(h.signals[0]->IsScheduled());
  h.sim.Reset();
  EXPECT_FALSE(h.signals[0]->IsScheduled());
  EXPECT_TRUE(h.log.empty());
}

TEST(SignalTest, JoiningSharesTheValueAndSplittingKeepsEachSide) {
  struct Case {
    const char* what;
    int kindA, kindB;
    bool splitFromB;  // UnConnect runs on B's side
  };
  const Case cases[] = {
      {"normal, split from A", N, N, false},
      {"normal, split from B", N, N, true},
      {"bus, split from A", B, E, false},
      {"bus, split from B", B, E, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Group g({"A", "B"});
    rSimIntSignal* a = g.signals[0];
    rSimIntSignal* b = g.signals[1];
    a->SetValue(1);
    b->SetValue(2);
    rSimSignalField* fa = g.Field(a, c.kindA);
    rSimSignalField* fb = g.Field(b, c.kindB);
    ASSERT_TRUE(fa->Connect(fb));
    // Both take the value of the signal passed as the other.
    EXPECT_EQ(a->GetValue(), 2);
    EXPECT_EQ(b->GetData(), a->GetData());
    EXPECT_EQ(a->GetCurrentInvocation(), 0);
    a->SetValue(5);
    EXPECT_EQ(b->GetValue(), 5);
    EXPECT_TRUE(g.log.empty());  // setting tells nobody

    ASSERT_TRUE(c.splitFromB ? fb->UnConnect(fa) : fa->UnConnect(fb));
    rSimIntSignal* kept = c.splitFromB ? b : a;
    rSimIntSignal* separated = c.splitFromB ? a : b;
    EXPECT_EQ(kept->GetValue(), 5);
    EXPECT_EQ(separated->GetValue(), 0);
    EXPECT_NE(a->GetData(), b->GetData());
    EXPECT_EQ(a->GetNext(), nullptr);
    EXPECT_EQ(b->GetPrevious(), nullptr);
    EXPECT_EQ(a->NormalLinkCount(), 0);
    EXPECT_EQ(b->NormalLinkCount(), 0);
    a->SetValue(8);
    EXPECT_EQ(b->GetValue(), c.splitFromB ? 5 : 0);
  }
}

TEST(SignalTest, SplittingAGroupMovesOnlyTheCutOffSide) {
  // A - B - C by normal links; cutting B from C leaves A and B together.
  Group chain({"A", "B", "C"});
  chain.Join(0, 1);
  chain.Join(1, 2);
  chain.signals[0]->SetValue(3);
  chain.signals[1]->UnConnect(chain.signals[2]);
  EXPECT_EQ(chain.signals[1]->GetValue(), 3);
  EXPECT_EQ(chain.signals[0]->GetData(), chain.signals[1]->GetData());
  EXPECT_EQ(chain.signals[2]->GetValue(), 0);

  // A bus ring cut once is still one chain: every member keeps the value.
  Group ring({"A", "B", "C"});
  ring.Join(0, 1, B, E);
  ring.Join(1, 2, B, E);
  ring.Join(2, 0, B, E);
  ring.signals[0]->SetValue(9);
  ring.signals[0]->UnConnect(ring.signals[1]);
  for (rSimIntSignal* s : ring.signals) EXPECT_EQ(s->GetValue(), 9);
  ring.signals[1]->SetValue(4);
  EXPECT_EQ(ring.signals[0]->GetValue(), 4);

  // An open bus cut in the middle: each half has its own data.
  Group bus({"A", "B", "C"});
  bus.Join(0, 1, B, E);
  bus.Join(1, 2, B, E);
  bus.signals[2]->SetValue(6);
  bus.signals[1]->UnConnect(bus.signals[2]);
  EXPECT_EQ(bus.signals[0]->GetValue(), 6);
  EXPECT_EQ(bus.signals[2]->GetValue(), 0);
  EXPECT_EQ(bus.signals[1]->GetNext(), nullptr);
  EXPECT_EQ(bus.signals[2]->GetPrevious(), nullptr);
  EXPECT_EQ(bus.signals[0]->GetNext(), bus.signals[1]);
}

TEST(SignalTest, FieldsMatchOnlySignalsOfOneClass) {
  Group g({"A"});
  rSimBoolSignal other;
  rSimSignalField fa, fb, empty;
  fa.SetSignal(g.signals[0]);
  fb.SetSignal(&other);
  EXPECT_FALSE(fa.Match(&fb));
  EXPECT_FALSE(fa.Match(&empty));
  EXPECT_FALSE(fa.Connect(&empty));
  rSimIntSignal same;
  fb.SetSignal(&same);
  EXPECT_TRUE(fa.Match(&fb));
  // Joining two classes by hand would share data of the wrong type.
  EXPECT_THROW(g.signals[0]->Connect(&fa, &other, nullptr), rAssertFailure);
  EXPECT_EQ(g.signals[0]->NormalLinkCount(), 0);
}

TEST(SignalTest, ListenersThatDieOrLeaveDuringACallAreSkipped) {
  Group g({"A"});
  rSimIntSignal* a = g.signals[0];
  rSimResource* component = a->GetResource();
  auto* gone = new Listener("Gone", &g.log);
  auto* last = new Listener("Last", &g.log);
  component->AddFunctionality(gone);
  component->AddFunctionality(last);
  a->AddSignalListener(gone);
  a->AddSignalListener(last);
  // The first listener removes the next one while it is told.
  static_cast<Listener*>(a->GetListener(0))->onSignal = [&] { a->RemoveSignal(gone); };
  g.Run({{1.0, [&] { a->SetAndTrigger(1); }},
         {2.0, [&] {
            a->AddSignalListener(gone);
            delete component->RemoveFunctionality(gone);
            a->SetAndTrigger(2);
          }}});
  EXPECT_EQ(g.log, (Log{"LA:A=1@1", "Last:A=1@1", "LA:A=2@2", "Last:A=2@2"}));
  EXPECT_EQ(a->ListenerCount(), 2);
  EXPECT_EQ(a->RemoveSignal(gone), -1);
  EXPECT_FALSE(a->ChangeSignal(gone, last));
  EXPECT_TRUE(a->ChangeSignal(last, a->GetListener(0)));
  EXPECT_EQ(a->GetListener(1), a->GetListener(0));
}

TEST(SignalTest, InvocationNumbers) {
  rSimIntSignal a;
  a.GetData()->invocation = INT_MAX;
  a.Trigger();
  EXPECT_EQ(a.GetCurrentInvocation(), 0);
  a.Trigger();
  EXPECT_EQ(a.GetCurrentInvocation(), 1);
  a.AssignNewInvocation(true);
  EXPECT_EQ(a.GetCurrentInvocation(), 0);

  // The untyped signal has no data until a typed one gives it some.
  rSimSignal bare;
  EXPECT_EQ(bare.GetData(), nullptr);
  EXPECT_THROW(bare.GetCurrentInvocation(), rSmartPtrException);
  EXPECT_THROW(bare.Trigger(), rSmartPtrException);
}

TEST(SignalTest, NewDataStartsDefined) {
  // Every value type starts from a defined value, in a data object of its
  // own with invocation 0.
  EXPECT_EQ(rSimBoolSignal().GetValue(), false);
  EXPECT_EQ(rSimIntSignal().GetValue(), 0);
  EXPECT_EQ(rSimDoubleSignal().GetValue(), 0.0);
  EXPECT_EQ(rSimStringSignal().GetValue(), rString());
  EXPECT_EQ(rSimFramePtrSignal().GetValue(), nullptr);
  EXPECT_EQ(rSimResourcePtrSignal().GetValue(), nullptr);
  EXPECT_EQ(rSimFunctionalityPtrSignal().GetValue(), nullptr);
  rMatrix identity;
  EXPECT_TRUE(rSimMatrixSignal().GetValue() == identity);
  rSimIntSignal fresh;
  EXPECT_EQ(fresh.GetCurrentInvocation(), 0);
  EXPECT_EQ(fresh.GetLastInvocation(), 0);
  EXPECT_EQ(fresh.GetData()->GetRefCount(), 1);
  std::unique_ptr<rSimSignal::rSimSignalData> data(fresh.NewData());
  EXPECT_EQ(data->invocation, 0);
  EXPECT_EQ(data->GetRefCount(), 0);
  EXPECT_EQ(static_cast<rSimIntSignal::Data*>(data.get())->value, 0);
}

TEST(SignalTest, TypeNamesAndTheFactory) {
  const char* names[] = {"rSimBoolSignal",         "rSimIntSignal",          "rSimDoubleSignal",
                         "rSimStringSignal",       "rSimMatrixSignal",       "rSimFramePtrSignal",
                         "rSimResourcePtrSignal",  "rSimFunctionalityPtrSignal", "rSimBufferBoolSignal",
                         "rSimBufferIntSignal",    "rSimBufferDoubleSignal", "rSimBufferStringSignal",
                         "rSimBufferFramePtrSignal", "rSimBufferResourcePtrSignal"};
  rFunctionalityFactory factory;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::unique_ptr<rFunctionality> f(factory.NewInstance(name));
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetTypeName(), name);
    auto* signal = dynamic_cast<rSimSignal*>(f.get());
    ASSERT_NE(signal, nullptr);
    EXPECT_NE(signal->GetData(), nullptr);
    std::unique_ptr<rFunctionality> copy(f->Clone());
    EXPECT_STREQ(copy->GetTypeName(), name);
  }
  std::unique_ptr<rFunctionality> buffer(factory.NewInstance("rSimBufferResourcePtrSignal"));
  EXPECT_NE(dynamic_cast<rSimBufferResourcePtrSignal*>(buffer.get()), nullptr);
}

TEST(SignalTest, CloneStartsFromAFreshValue) {
  rSimStringSignal s;
  s.SetValue("abc");
  std::unique_ptr<rFunctionality> copy(s.Clone());
  auto* c = dynamic_cast<rSimStringSignal*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetValue(), rString());
  EXPECT_NE(c->GetData(), s.GetData());
  c->SetValue("x");
  EXPECT_EQ(s.GetValue(), rString("abc"));
}

TEST(SignalTest, BufferQueueIsEmptyAtEveryRunBoundary) {
  specialfx::Cell cell;
  auto* buffer = cell.Add(new rSimBufferIntSignal);
  auto* joined = cell.Add(new rSimBufferIntSignal);
  EXPECT_EQ(buffer->Count(), 0);
  rSimSignalField fa, fb;
  fa.SetSignal(buffer);
  fb.SetSignal(joined);
  ASSERT_TRUE(fa.Connect(&fb));
  buffer->Push(1);
  buffer->Push(2);
  EXPECT_EQ(joined->Count(), 2);  // the queue is shared
  int v = 0;
  ASSERT_TRUE(joined->Pop(v));
  EXPECT_EQ(v, 1);
  cell.sim.Run(1.0);  // Open
  EXPECT_EQ(buffer->Count(), 0);
  buffer->Push(3);
  cell.sim.Reset();  // Close
  EXPECT_EQ(joined->Count(), 0);
  EXPECT_FALSE(joined->Pop(v));
  buffer->Push(4);
  cell.sim.Run(1.0);
  EXPECT_EQ(buffer->Count(), 0);
}

TEST(SignalTest, BlockListsOnlyTheListenersOfItsComponent) {
  specialfx::Cell cell;
  auto* signal = cell.Add(new rSimBoolSignal);
  signal->SetName("Start");
  Log log;
  auto* own = cell.Add(new Listener("Own", &log));
  auto* other = new rSimResource;
  other->SetName("Other");
  cell.sim.GetWorld()->AddLastChild(other);
  auto* foreign = new Listener("Foreign", &log);
  other->AddFunctionality(foreign);
  signal->AddSignalListener(own);
  signal->AddSignalListener(foreign);
  signal->SetAndTrigger(true);

  const std::string text = specialfx::Write(*signal);
  const std::string expected = "Functionality \"rSimBoolSignal\"\n{\nId " + std::to_string(signal->GetId()) +
                               "\nName \"Start\"\nConnections\n{\n\"Own\"\n}\n}\n";
  EXPECT_EQ(text, expected);

  // Read back onto the component: the listener resolves, the value is not
  // stored, and the block writes the same text again.
  std::unique_ptr<rFunctionality> loaded = specialfx::Load(text, cell.component);
  ASSERT_NE(loaded, nullptr);
  auto* read = dynamic_cast<rSimBoolSignal*>(loaded.get());
  ASSERT_NE(read, nullptr);
  EXPECT_FALSE(read->GetValue());
  read->SetNode(cell.component, false);
  cell.component->ResolveFunctions();  // as after a load: the resolvers turn valid
  read->Resolve();
  ASSERT_EQ(read->ListenerCount(), 1);
  EXPECT_EQ(read->GetListener(0), own);
  EXPECT_EQ(specialfx::Write(*read), expected);
}

TEST(SignalTest, CopiedComponentKeepsItsOwnListeners) {
  specialfx::Cell cell;
  auto* signal = cell.Add(new rSimIntSignal);
  signal->SetName("S");
  Log log;
  auto* own = cell.Add(new Listener("Own", &log));
  auto* other = new rSimResource;
  cell.sim.GetWorld()->AddLastChild(other);
  auto* foreign = new Listener("Foreign", &log);
  other->AddFunctionality(foreign);
  signal->AddSignalListener(foreign);
  signal->AddSignalListener(own);

  std::unique_ptr<rSimNode> copy(cell.component->Clone());
  auto* component = dynamic_cast<rSimResource*>(copy.get());
  ASSERT_NE(component, nullptr);
  component->ResolveFunctions();
  rSimIntSignal* copied = nullptr;
  rFunctionality* copiedOwn = nullptr;
  for (auto it = component->FuncBegin(), end = component->FuncEnd(); it != end; ++it) {
    if (auto* s = dynamic_cast<rSimIntSignal*>(&*it)) copied = s;
    if (it->GetName() && std::string(it->GetName()) == "Own") copiedOwn = &*it;
  }
  ASSERT_NE(copied, nullptr);
  ASSERT_NE(copiedOwn, nullptr);
  ASSERT_EQ(copied->ListenerCount(), 1);
  EXPECT_EQ(copied->GetListener(0), copiedOwn);
}
