// The routing behaviour: a creator's parts sent through a cyclic rule into
// three containers, a fixed output, waiting when no output can be chosen,
// the receiver's retry time (and the smallest wait for a retry of 0), one
// part at a time, routing by a part's variable through a table, its
// connections and their numbering, its block written and read, and a seeded
// run that repeats.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "../functionality/flowfixture.h"
#include "../specialfixture.h"
#include "foundation/rrandom.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rsimflowproxy.h"
#include "simulation/functionality/rsimconnection.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/rules/rsimrouterule.h"
#include "simulation/rules/rsimrouting.h"
#include "simulation/rules/rtsimroutevariabletablerule.h"
#include "simulation/statistics/rsimstatistics.h"

using flowfx::Recorder;

namespace {

// A route rule that notes the clock at every call and answers a fixed
// output.
class Probe : public rSimRouteRule {
public:
  Probe(rSimEngine* engine, int answer) : engine(engine), answer(answer) {}
  rSimRule* Clone() const override { return new Probe(*this); }
  int Route(int, rSimResource*, const rFunctionality*) override {
    calls.push_back(engine->GetTime());
    return answer;
  }
  rSimEngine* engine;
  int answer;
  std::vector<double> calls;
};

// A container that refuses with the given retry times before it accepts.
class Refuser : public Recorder {
public:
  using Recorder::Recorder;
  bool CheckCapacity(rSimResource* part, std::uint16_t port, double* retry) override {
    offers.push_back(engine->GetTime());
    if (retries.empty()) return rSimContainer::CheckCapacity(part, port, retry);
    *retry = retries.front();
    retries.pop_front();
    return false;
  }
  std::deque<double> retries;
};

// A container that sends the parts it holds on through its output.
class Sender : public rSimContainer {
public:
  rSimConnection* Destination(rSimResource*) override { return GetConnection(1); }
};

// A creator (interval 1) feeding a routing behaviour with n outputs, each
// to a container of its own, all in one component.
struct Line {
  explicit Line(int n, int limit = 9) {
    creator->SetTemplate(flowfx::WriteTemplate(dir).c_str());
    creator->Interval().SetValue(1.0);
    creator->Limit().SetValue(limit);
    creator->SetConnection(0, routing, 0);
    for (int i = 0; i < n; ++i) {
      sinks.push_back(cell.Add(new Recorder(cell.sim.GetEngine())));
      rSimConnection* c = routing->AddConnection(false);
      c->SetType(rSimConnection::Output);
      routing->SetConnection(std::uint16_t(i), sinks.back(), 0);
    }
  }
  rSimEngine* Engine() { return cell.sim.GetEngine(); }

  zstest::TempDir dir;
  specialfx::Cell cell;
  rResourceCreator* creator = cell.Add(new rResourceCreator);
  rSimRouting* routing = cell.Add(new rSimRouting);
  std::vector<Recorder*> sinks;
};

rSimRouteCyclicRule* Cyclic(int rows) {
  auto* rule = new rSimRouteCyclicRule;
  for (int i = 0; i < rows; ++i) rule->GetRowResult(rule->AddRow())->SetPort(i);
  return rule;
}

}  // namespace

TEST(RoutingTest, CreatorThroughACyclicRuleIntoThreeContainers) {
  Line line(3);
  line.routing->GetRouteResult().SetRule(Cyclic(3));
  line.cell.RunTo(20);
  EXPECT_EQ(line.sinks[0]->entries, (std::vector<double>{0, 3, 6}));
  EXPECT_EQ(line.sinks[1]->entries, (std::vector<double>{1, 4, 7}));
  EXPECT_EQ(line.sinks[2]->entries, (std::vector<double>{2, 5, 8}));
  EXPECT_EQ(line.routing->GetPartCount(), 0);
  EXPECT_EQ(line.creator->GetCount(), 9);
  // Each part was handed on at once, and no longer hangs under the routing.
  for (Recorder* sink : line.sinks) EXPECT_EQ(sink->Count(), 3);
}

TEST(RoutingTest, FixedOutputAndNoOutput) {
  Line line(2, 2);
  line.routing->GetRouteResult().SetPort(1);
  line.cell.RunTo(5);
  EXPECT_TRUE(line.sinks[0]->entries.empty());
  EXPECT_EQ(line.sinks[1]->entries, (std::vector<double>{0, 1}));

  // No output (-1): the part that entered stays and is asked about again
  // every 0.25 s; the creator's next part is refused meanwhile.
  Line waiting(2, 2);
  auto* probe = new Probe(waiting.Engine(), -1);
  waiting.routing->GetRouteResult().SetRule(probe);
  waiting.cell.RunTo(1.1);
  EXPECT_EQ(probe->calls, (std::vector<double>{0, 0.25, 0.5, 0.75, 1.0}));
  EXPECT_EQ(waiting.routing->GetPartCount(), 1);
  EXPECT_EQ(waiting.creator->GetCount(), 1);
  double retry = 0;
  EXPECT_FALSE(waiting.routing->CheckCapacity(waiting.creator->GetPreparedPart(), std::uint16_t(0), &retry));
  EXPECT_EQ(retry, -1.0);
  // An output without a receiver is no output either.
  probe->answer = 1;
  waiting.routing->SetConnection(1, nullptr, 0);
  probe->calls.clear();
  waiting.cell.RunTo(1.6);
  EXPECT_EQ(probe->calls, (std::vector<double>{1.25, 1.5}));
  probe->answer = 7;  // no such connection
  waiting.cell.RunTo(2.1);
  EXPECT_EQ(waiting.routing->GetPartCount(), 1);
  probe->answer = 0;
  waiting.cell.RunTo(2.3);
  EXPECT_EQ(waiting.sinks[0]->entries, (std::vector<double>{2.25}));
}

TEST(RoutingTest, ARefusingReceiverIsAskedAgainAfterItsRetry) {
  struct Case {
    const char* what;
    std::deque<double> retries;
    std::vector<double> offers;
  };
  const Case cases[] = {
      // The last offer is asked twice: by the routing, then by the hand-off.
      {"its own estimate", {2.5}, {0, 2.5, 2.5}},
      {"no estimate: 0.25", {-1.0}, {0, 0.25, 0.25}},
      {"a short estimate is its own wait", {0.00005}, {0, 0.00005, 0.00005}},
      {"0 is the engine's least wait, never the same instant", {0.0, 0.0}, {0, 1e-6, 2e-6, 2e-6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Line line(0, 1);
    auto* sink = line.cell.Add(new Refuser(line.Engine()));
    sink->retries = c.retries;
    line.routing->AddConnection(false)->SetType(rSimConnection::Output);
    line.routing->SetConnection(0, sink, 0);
    line.routing->GetRouteResult().SetPort(0);
    line.cell.RunTo(5);
    ASSERT_EQ(sink->offers.size(), c.offers.size()) << ::testing::PrintToString(sink->offers);
    for (std::size_t i = 0; i < c.offers.size(); ++i) EXPECT_NEAR(sink->offers[i], c.offers[i], 1e-12);
    EXPECT_EQ(sink->entries.size(), 1u);
  }
}

TEST(RoutingTest, AClosedRoutingRefusesParts) {
  rSimRouting routing;
  routing.AddConnection(false);
  rSimResource part;
  double retry = 0;
  EXPECT_FALSE(routing.CheckCapacity(&part, std::uint16_t(0), &retry));  // not opened
  EXPECT_EQ(retry, -1.0);
  routing.SetFlag(rFunctionality::FlagOn);
  EXPECT_TRUE(routing.CheckCapacity(&part, std::uint16_t(0), &retry));
  EXPECT_FALSE(routing.CheckCapacity(&part, std::uint16_t(1), &retry));  // no such port
}

TEST(RoutingTest, PartsAreRoutedByTheirVariable) {
  specialfx::Cell cell;
  auto* source = cell.Add(new Sender);
  auto* routing = cell.Add(new rSimRouting);
  source->SetConnection(1, routing, 0);
  std::vector<Recorder*> sinks;
  for (int i = 0; i < 3; ++i) {
    sinks.push_back(cell.Add(new Recorder(cell.sim.GetEngine())));
    routing->AddConnection(false)->SetType(rSimConnection::Output);
    routing->SetConnection(std::uint16_t(i), sinks.back(), 0);
  }
  auto* table = new rSimRouteStringVariableTableRule;
  table->SetVariableName("Colour");
  table->GetErrorResult().SetPort(2);
  table->GetDefaultResult().SetPort(1);
  table->SetKey(table->AddRow(), "red");
  table->GetRowResult(0)->SetPort(0);
  routing->GetRouteResult().SetRule(table);

  cell.RunTo(0.5);  // open the tree
  const char* colours[] = {"red", "blue", nullptr, "red"};
  for (int i = 0; i < 4; ++i) {
    auto* part = new rSimResource;
    if (colours[i]) {
      auto* v = new rTVariable<rString>("Colour");
      v->SetValue(colours[i]);
      part->GetVariableSpace()->Add(v);
    }
    part->SetEngine(cell.sim.GetEngine());
    cell.sim.GetWorld()->AddLastChild(part);
    part->MoveToFunctionality(source, std::uint16_t(0));
    part->Schedule(rSimEvent::Transfer, 1.0 + i);
  }
  cell.RunTo(10);
  EXPECT_EQ(routing->GetPartCount(), 0);
  EXPECT_EQ(source->Count(), 0);
  EXPECT_EQ(sinks[0]->entries, (std::vector<double>{1, 4}));
  EXPECT_EQ(sinks[1]->entries, (std::vector<double>{2}));
  EXPECT_EQ(sinks[2]->entries, (std::vector<double>{3}));  // no variable: the error route

  // With RuleComponent "Owner" the rule looks at the routing's component.
  routing->SetRuleComponent(rSimRouting::RuleOwner);
  auto* own = new rTVariable<rString>("Colour");
  own->SetValue("red");
  cell.component->GetVariableSpace()->Add(own);
  auto* part = new rSimResource;
  part->SetEngine(cell.sim.GetEngine());
  cell.sim.GetWorld()->AddLastChild(part);
  part->MoveToFunctionality(source, std::uint16_t(0));
  part->Schedule(rSimEvent::Transfer, 11);
  cell.RunTo(12);
  EXPECT_EQ(sinks[0]->entries, (std::vector<double>{1, 4, 11}));
}

TEST(RoutingTest, ConnectionsAreNumberedByTheirPlace) {
  rSimRouting routing;
  rSimConnection* ports[3];
  for (auto& p : ports) p = routing.AddConnection(false);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(routing.GetConnection(std::uint16_t(i))->GetId(), i);
    EXPECT_EQ(routing.GetConnection(std::uint16_t(i))->GetName(), "Port" + std::to_string(i + 1));
  }
  EXPECT_TRUE(routing.RemoveConnection(ports[1], false));
  EXPECT_FALSE(routing.RemoveConnection(ports[1], false));
  ASSERT_EQ(routing.Connections(), 2);
  EXPECT_EQ(routing.GetConnection(1)->GetId(), 1);
  EXPECT_EQ(routing.GetConnection(1)->GetName(), "Port3");
  EXPECT_EQ(routing.GetConnection(2), nullptr);
  EXPECT_FALSE(routing.SetConnection(2, nullptr, 0));
  routing.InitChoices();
  ASSERT_EQ(routing.GetRouteVariable().GetChoices().Count(), 2);
  EXPECT_EQ(routing.GetRouteVariable().GetChoices()[1], "Port3");
}

TEST(RoutingTest, BlockWrittenAndReadBack) {
  Line line(2);
  line.routing->SetName("Router");
  line.routing->GetRouteResult().SetRule(Cyclic(2));
  line.routing->GetRouteResult().SetPort(1);
  const std::string block = specialfx::Write(*line.routing);
  EXPECT_NE(block.find("SimRule \"rSimRouteCyclicRule\""), std::string::npos);
  EXPECT_NE(block.find("}\nRoute 1\nConnection \n{\nId 0\n"), std::string::npos);
  EXPECT_NE(block.find("RuleComponent Processed\n}\n"), std::string::npos);
  std::unique_ptr<rFunctionality> back = specialfx::Load(block, line.cell.component);
  ASSERT_TRUE(back);
  back->SetNode(line.cell.component, false);
  back->Resolve();
  EXPECT_EQ(specialfx::Write(*back), block);
  auto* read = dynamic_cast<rSimRouting*>(back.get());
  ASSERT_EQ(read->Connections(), 2);
  EXPECT_TRUE(read->GetRouteResult().HasRule());

  struct Case {
    const char* word;
    int setting;
  };
  for (const Case& c : {Case{"Owner", 0}, Case{"OWNER", 0}, Case{"processed", 1}, Case{"foo", 1}}) {
    std::string text = "Functionality \"rSimRouting\"\n{\nId 9\nRuleComponent " + std::string(c.word) + "\n}\n";
    std::unique_ptr<rFunctionality> f = specialfx::Load(text, line.cell.component);
    auto* r = dynamic_cast<rSimRouting*>(f.get());
    ASSERT_TRUE(r) << c.word;
    EXPECT_EQ(r->GetRuleComponent(), c.setting) << c.word;
    EXPECT_NE(specialfx::Write(*r).find(c.setting ? "RuleComponent Processed" : "RuleComponent Owner"),
              std::string::npos);
  }

  // A copy takes the connections with their names and peers, and its own
  // rule.
  std::unique_ptr<rFunctionality> copy(line.routing->Clone());
  auto* clone = dynamic_cast<rSimRouting*>(copy.get());
  ASSERT_EQ(clone->Connections(), 2);
  EXPECT_TRUE(clone->GetConnection(1)->HasStoredPeer());
  EXPECT_NE(clone->GetRouteResult().GetRule(), line.routing->GetRouteResult().GetRule());
  EXPECT_EQ(clone->GetCurrentPort(), -1);
}

TEST(RoutingTest, ASeededRunRepeats) {
  // What one run leaves: the entry times at the first container and the
  // statistics the containers report to (a part entering the first one
  // makes the component busy, the second one idle).
  struct Outcome {
    std::vector<double> entries;
    double busy, idle;
    int entered;
    bool operator==(const Outcome&) const = default;
  };
  class Reporting : public Recorder {
  public:
    Reporting(rSimEngine* engine, rSimStatistics* stats, int state) : Recorder(engine), stats(stats), state(state) {}
    void Add(rSimResource* part, std::uint16_t port) override {
      Recorder::Add(part, port);
      stats->SetSystemState(rSimStatistics::PartEntered, nullptr);
      stats->SetSystemState(state, nullptr);
    }
    rSimStatistics* stats;
    int state;
  };
  auto run = [](std::uint64_t seed) {
    Line line(0, 40);
    auto* stats = line.cell.Add(new rSimStatistics);
    for (int state : {rSimStatistics::Busy, rSimStatistics::Idle}) {
      line.sinks.push_back(line.cell.Add(new Reporting(line.Engine(), stats, state)));
      line.routing->AddConnection(false)->SetType(rSimConnection::Output);
      line.routing->SetConnection(std::uint16_t(line.sinks.size() - 1), line.sinks.back(), 0);
    }
    auto* rule = new rSimRoutePercentageRule;
    rule->SetPercentage(rule->AddRow(), 30);
    rule->SetPercentage(rule->AddRow(), 70);
    rule->GetRowResult(0)->SetPort(0);
    rule->GetRowResult(1)->SetPort(1);
    line.routing->GetRouteResult().SetRule(rule);
    std::vector<Outcome> runs;
    for (int pass = 0; pass < 2; ++pass) {
      rRandom::Seed(seed);
      for (Recorder* s : line.sinks) s->entries.clear();
      line.cell.RunTo(50);
      runs.push_back({line.sinks[0]->entries, stats->GetStateTotalTime(rSimStatistics::Busy),
                      stats->GetStateTotalTime(rSimStatistics::Idle), stats->GetPartsEntered()});
      line.cell.sim.Reset();
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0].entered, 40);
    EXPECT_GT(runs[0].entries.size(), 4u);
    EXPECT_LT(runs[0].entries.size(), 20u);
    return runs[0];
  };
  EXPECT_EQ(run(21), run(21));
  EXPECT_NE(run(21).entries, run(22).entries);
  rRandom::Seed(rRandom::kDefaultSeed);
}

TEST(RoutingTest, WorkingForAFlowProxy) {
  Line line(2, 1);
  auto* proxy = line.cell.Add(new rSimFlowProxy);
  proxy->AddProxyPort("North");
  proxy->AddProxyPort("South");
  line.routing->SetFlowProxy(proxy);
  line.routing->InitChoices();
  rTQTable<rString>& choices = line.routing->GetRouteVariable().GetChoices();
  ASSERT_EQ(choices.Count(), 2);
  EXPECT_EQ(choices[0], "North");
  EXPECT_EQ(choices[1], "South");

  // The rule chooses among the proxy's outputs; its answer is used on the
  // routing's own connections.
  class Seen : public rSimRouteRule {
  public:
    explicit Seen(const rFunctionality** seen) : seen(seen) {}
    rSimRule* Clone() const override { return new Seen(*this); }
    int Route(int, rSimResource*, const rFunctionality* routing) override {
      *seen = routing;
      return 1;
    }
    const rFunctionality** seen;
  };
  const rFunctionality* seen = nullptr;
  line.routing->GetRouteResult().SetRule(new Seen(&seen));
  line.cell.RunTo(1);
  EXPECT_EQ(seen, proxy);
  EXPECT_EQ(line.sinks[1]->entries, (std::vector<double>{0}));

  // The reference is written with the block and resolved when read back
  // into a component whose references resolve.
  line.routing->GetRouteResult().SetRule(nullptr);
  line.cell.component->ResolveFunctions();
  const std::string block = specialfx::Write(*line.routing);
  EXPECT_NE(block.find("FlowProxy "), std::string::npos);
  std::unique_ptr<rFunctionality> back = specialfx::Load(block, line.cell.component);
  ASSERT_TRUE(back);
  back->SetNode(line.cell.component, false);
  back->Resolve();
  EXPECT_EQ(dynamic_cast<rSimRouting*>(back.get())->GetFlowProxy(), proxy);
  EXPECT_EQ(specialfx::Write(*back), block);
}
