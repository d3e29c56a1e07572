// Route rules decide: the fixed rule by the input port, the capacity rule by
// the receivers' room, the cyclic rule in turn, the percentage rule by a
// seeded draw, the variable tables by a part's variable (exact keys, the
// first equal row, checked types); nested rules answer in a row's place, and
// the editor's row operations keep the table's ownership straight.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rrandom.h"
#include "rt/rtvariable.h"
#include "rulefixture.h"
#include "simulation/functionality/rsimconnection.h"
#include "simulation/rules/rsimrouterule.h"
#include "simulation/rules/rsimrouting.h"
#include "simulation/rules/rtsimroutevariabletablerule.h"

namespace {

// A receiver with one input port that has room or not.
class Receiver : public rFunctionality {
public:
  Receiver() {
    input.SetId(0);
    input.SetType(rSimConnection::Input);
  }
  std::uint16_t Connections() override { return 1; }
  rSimConnection* GetConnection(std::uint16_t n) override { return n == 0 ? &input : nullptr; }
  bool CheckCapacity(rSimResource*, std::uint16_t, double* retry) override {
    ++asked;
    if (retry) *retry = room ? 0.0 : -1.0;
    return room;
  }
  rSimConnection input;
  bool room = true;
  int asked = 0;
};

// A routing behaviour with n outputs, each to a receiver of its own.
struct Outputs {
  explicit Outputs(int n) {
    for (int i = 0; i < n; ++i) {
      receivers.push_back(std::make_unique<Receiver>());
      rSimConnection* c = routing.AddConnection(false);
      c->SetType(rSimConnection::Output);
      routing.SetConnection(std::uint16_t(i), receivers.back().get(), 0);
    }
  }
  rSimRouting routing;
  std::vector<std::unique_ptr<Receiver>> receivers;
};

// A route rule that answers a fixed number, to stand in a row.
class Answer : public rSimRouteRule {
public:
  explicit Answer(int n) : n(n) {}
  rSimRule* Clone() const override { return new Answer(*this); }
  int Route(int, rSimResource*, const rFunctionality*) override { return n; }
  int n;
};

template <class Rule>
std::vector<int> Decide(Rule& rule, int calls, const rFunctionality* routing = nullptr, int port = 0,
                        rSimResource* part = nullptr) {
  std::vector<int> out;
  for (int i = 0; i < calls; ++i) out.push_back(rule.Route(port, part, routing));
  return out;
}

}  // namespace

TEST(RouteRuleTest, FixedRuleChoosesByTheInputPort) {
  rSimRouteFixedRule rule;
  EXPECT_EQ(rule.Route(0, nullptr, nullptr), -1);  // no rows, no default
  rule.GetDefaultResult().SetPort(9);
  EXPECT_EQ(rule.Route(0, nullptr, nullptr), 9);
  struct Row {
    int port, route;
  };
  for (const Row& r : {Row{0, 1}, Row{0, 2}, Row{-1, 3}, Row{4, 5}}) {
    int i = rule.AddRow();
    rule.SetRowPort(i, r.port);
    rule.GetRowResult(i)->SetPort(r.route);
  }
  struct Case {
    int port, expected;
  };
  // The first of two equal Ports wins; -1 (nothing entered since Open)
  // matches a row with Port -1; no match gives the default.
  for (const Case& c : {Case{0, 1}, Case{-1, 3}, Case{4, 5}, Case{7, 9}}) EXPECT_EQ(rule.Route(c.port, nullptr, nullptr), c.expected);
  // A row's nested rule answers in its place, even with -1.
  rule.GetRowResult(2)->SetRule(new Answer(-1));
  EXPECT_EQ(rule.Route(-1, nullptr, nullptr), -1);
}

TEST(RouteRuleTest, CapacityRuleTakesTheFirstOutputWithRoom) {
  Outputs o(4);
  rSimRouteCapacityRule rule;
  rule.GetDefaultResult().SetPort(8);
  for (int port : {0, 1, 2, 3, 5}) rule.SetRowPort(rule.AddRow(), port);
  for (int i = 0; i < rule.GetRowCount(); ++i) rule.GetRowResult(i)->SetPort(40 + i);  // never answered
  // Output 0 has no room, output 1 is no output, output 2's peer port is no
  // input, row 5 names no connection.
  o.receivers[0]->room = false;
  o.routing.GetConnection(1)->SetType(rSimConnection::Input);
  o.receivers[2]->input.SetType(rSimConnection::Output);
  EXPECT_EQ(rule.Route(0, nullptr, &o.routing), 3);  // the Port, not the Route
  EXPECT_EQ(o.receivers[1]->asked, 0);
  EXPECT_EQ(o.receivers[2]->asked, 0);
  o.receivers[3]->room = false;
  EXPECT_EQ(rule.Route(0, nullptr, &o.routing), 8);
  o.receivers[0]->room = true;
  rule.GetRowResult(0)->SetRule(new Answer(6));
  EXPECT_EQ(rule.Route(0, nullptr, &o.routing), 6);
  rString text;
  rule.GetCellText(0, 1, text);
  EXPECT_EQ(text, "RULE");
  rule.GetCellText(1, 1, text);
  EXPECT_EQ(text, "");  // the capacity rule never shows a Route
}

TEST(RouteRuleTest, CyclicRuleTakesTheRowsInTurn) {
  Outputs o(3);
  rSimRouteCyclicRule rule;
  EXPECT_EQ(rule.Route(0, nullptr, &o.routing), -1);  // no rows: the error route
  rule.GetErrorResult().SetPort(9);
  for (int i = 0; i < 3; ++i) {
    int row = rule.AddRow();
    rule.GetRowResult(row)->SetPort(i);
    rule.SetRowPort(row, 7);  // kept, not used
  }
  EXPECT_EQ(Decide(rule, 5, &o.routing), (std::vector<int>{0, 1, 2, 0, 1}));
  rule.Open(nullptr);
  EXPECT_EQ(Decide(rule, 2, &o.routing), (std::vector<int>{0, 1}));

  // Only row 1 connected: always row 1.
  o.routing.SetConnection(0, nullptr, 0);
  o.routing.SetConnection(2, nullptr, 0);
  rule.Open(nullptr);
  EXPECT_EQ(Decide(rule, 3, &o.routing), (std::vector<int>{1, 1, 1}));
  // None connected: the error route, and the next call starts at the same
  // row.
  o.routing.SetConnection(1, nullptr, 0);
  const int before = rule.GetCounter();
  EXPECT_EQ(rule.Route(0, nullptr, &o.routing), 9);
  EXPECT_EQ(rule.GetCounter(), before);
  // Without the connection test every row is taken, connected or not, and a
  // copy keeps the setting.
  rule.SetCycleOnlyConnected(false);
  std::unique_ptr<rSimRule> copy(rule.Clone());
  auto* cyclic = dynamic_cast<rSimRouteCyclicRule*>(copy.get());
  EXPECT_FALSE(cyclic->GetCycleOnlyConnected());
  EXPECT_EQ(Decide(*cyclic, 4, &o.routing), (std::vector<int>{0, 1, 2, 0}));
}

TEST(RouteRuleTest, PercentageRuleSplitsASeededDraw) {
  struct Case {
    std::vector<double> shares;
  };
  for (const Case& c : {Case{{30, 70}}, Case{{20, 30}}, Case{{0, 50, 50}}}) {
    rSimRoutePercentageRule rule;
    rule.GetErrorResult().SetPort(9);
    for (std::size_t i = 0; i < c.shares.size(); ++i) {
      int row = rule.AddRow();
      rule.SetPercentage(row, c.shares[i]);
      rule.GetRowResult(row)->SetPort(int(i));
    }
    // The same seed gives the draws the rule must split.
    rRandom::Seed(77);
    std::vector<int> expected;
    for (int i = 0; i < 200; ++i) {
      double u = rRandom::Random() * 100.0;
      int pick = 9;
      double sum = 0;
      for (std::size_t r = 0; r < c.shares.size() && pick == 9; ++r) {
        if (sum <= u && u < sum + c.shares[r]) pick = int(r);
        sum += c.shares[r];
      }
      expected.push_back(pick);
    }
    rRandom::Seed(77);
    std::vector<int> got = Decide(rule, 200);
    EXPECT_EQ(got, expected);
    int first = 0, errors = 0, zeroRow = 0;
    for (int g : got) {
      first += g == 0;
      errors += g == 9;
    }
    if (c.shares[0] == 30) {
      EXPECT_GT(first, 40);  // about 60 of 200
      EXPECT_LT(first, 80);
      EXPECT_EQ(errors, 0);
    } else if (c.shares[0] == 20) {
      EXPECT_GT(errors, 70);  // draws of 50 and more: about 100
    } else {
      zeroRow = first;
      EXPECT_EQ(zeroRow, 0);  // a share of 0 is never chosen
    }
  }
  rRandom::Seed(rRandom::kDefaultSeed);
}

TEST(RouteRuleTest, RowOperationsKeepOwnershipStraight) {
  rSimRouteFixedRule rule;
  for (int i = 0; i < 3; ++i) rule.SetRowPort(rule.AddRow(), i);
  rule.GetRowResult(1)->SetRule(new Answer(4));
  // The editor's swap: two crosswise SetRow calls.
  rSimRuleResult* a = rule.GetRow(0);
  rSimRuleResult* b = rule.GetRow(1);
  rule.SetRow(0, b);
  rule.SetRow(1, a);
  EXPECT_EQ(rule.GetRowPort(0), 1);
  EXPECT_EQ(rule.GetRowPort(1), 0);
  // A row from elsewhere takes the index; the row that stood there is the
  // caller's again, whole, and can be put back at another index, whose row
  // is then the caller's in turn.
  rSimRuleResult* taken = rule.GetRow(2);
  auto* fresh = new rSimRouteFixedRule::rTableResult;
  fresh->SetKey(8);
  rule.SetRow(2, fresh);
  EXPECT_EQ(rule.GetRowPort(2), 8);
  EXPECT_EQ(rule.GetRowCount(), 3);
  rSimRuleResult* displaced = rule.GetRow(1);
  rule.SetRow(1, taken);
  EXPECT_EQ(rule.GetRowPort(0), 1);
  EXPECT_EQ(rule.GetRowPort(1), 2);
  EXPECT_EQ(rule.GetRowPort(2), 8);
  delete displaced;

  EXPECT_EQ(rule.RemoveRow(-1), -1);
  EXPECT_EQ(rule.RemoveRow(3), -1);
  EXPECT_EQ(rule.RemoveRow(0), 0);  // the row with the nested rule goes
  EXPECT_EQ(rule.GetRowCount(), 2);
  EXPECT_EQ(rule.RemoveRow(1), -1);  // the last one
  EXPECT_EQ(rule.GetRowCount(), 1);

  // Cell texts of the editor.
  rule.GetRowResult(0)->SetRule(new rSimRouteCyclicRule);
  rule.SetCellText(0, 1, "5");
  rString text;
  rule.GetCellText(0, 1, text);
  EXPECT_EQ(text, "Cyclic Rule");
  EXPECT_EQ(rule.GetRowResult(0)->GetPort(), -1);  // a row holding a rule keeps its Route
  rule.SetCellText(0, 0, "12");
  rule.GetCellText(0, 0, text);
  EXPECT_EQ(text, "12");
}

TEST(RouteRuleTest, VariableTablesChooseByThePartsVariable) {
  rulefx::Part part;
  part.Set<rTVariable<int>>("Count", 2);
  part.Set<rTVariable<bool>>("Good", true);
  part.Set<rTVariable<rString>>("Name", rString("B"));
  part.Set<rTVariable<double>>("Length", 0.1 + 0.2);
  part.Set<rTVariable<double>>("Width", 2.5);

  auto table = [](auto rule, const char* variable, auto keys) {
    rule->SetVariableName(variable);
    rule->GetDefaultResult().SetPort(90);
    rule->GetErrorResult().SetPort(99);
    int route = 10;
    for (auto key : keys) {
      int row = rule->AddRow();
      rule->SetKey(row, key);
      rule->GetRowResult(row)->SetPort(route++);
    }
    return rule;
  };
  rSimResource* p = &part.resource;
  auto ints = table(std::make_unique<rSimRouteIntVariableTableRule>(), "Count", std::vector<int>{1, 2, 2});
  EXPECT_EQ(ints->Route(0, p, nullptr), 11);  // the first equal row
  auto strings = table(std::make_unique<rSimRouteStringVariableTableRule>(), "Name", std::vector<rString>{"A", "B"});
  EXPECT_EQ(strings->Route(0, p, nullptr), 11);
  auto bools = table(std::make_unique<rSimRouteBoolVariableTableRule>(), "Good", std::vector<bool>{false, true});
  EXPECT_EQ(bools->Route(0, p, nullptr), 11);
  auto doubles = table(std::make_unique<rSimRouteDoubleVariableTableRule>(), "Length", std::vector<double>{0.3});
  EXPECT_EQ(doubles->Route(0, p, nullptr), 90);  // 0.1 + 0.2 is not 0.3
  auto floats = table(std::make_unique<rSimRouteFloatVariableTableRule>(), "Width", std::vector<float>{1.0f, 2.5f});
  EXPECT_EQ(floats->Route(0, p, nullptr), 11);
  auto chars = table(std::make_unique<rSimRouteCharVariableTableRule>(), "Name", std::vector<char>{'A', 'B'});
  EXPECT_EQ(chars->Route(0, p, nullptr), 11);

  // No such variable, also with an empty table, or one of another type:
  // the error route. A part without variables at all, the same.
  auto empty = table(std::make_unique<rSimRouteIntVariableTableRule>(), "Missing", std::vector<int>{});
  EXPECT_EQ(empty->Route(0, p, nullptr), 99);
  auto mismatched = table(std::make_unique<rSimRouteIntVariableTableRule>(), "Name", std::vector<int>{0});
  EXPECT_EQ(mismatched->Route(0, p, nullptr), 99);
  auto charsOfInt = table(std::make_unique<rSimRouteCharVariableTableRule>(), "Count", std::vector<char>{2});
  EXPECT_EQ(charsOfInt->Route(0, p, nullptr), 99);
  EXPECT_EQ(ints->Route(0, nullptr, nullptr), 99);

  // The value is read at every call.
  dynamic_cast<rTVariable<int>*>(p->GetVariableSpace()->Find("Count"))->SetValue(1);
  EXPECT_EQ(ints->Route(0, p, nullptr), 10);
  // A nested rule answers for its row.
  ints->GetRowResult(0)->SetRule(new Answer(3));
  EXPECT_EQ(ints->Route(0, p, nullptr), 3);

  // The key texts of the editor.
  rString text;
  bools->SetKeyText(0, "2");
  bools->GetKeyText(0, text);
  EXPECT_EQ(text, "1");
  ints->SetKeyText(1, "-4");
  ints->GetCellText(1, 0, text);
  EXPECT_EQ(text, "-4");
  strings->SetKeyText(0, "C D");
  EXPECT_EQ(strings->GetKey(0), "C D");
}
