// Routing decisions per second: a routing behaviour asks its rule for the
// output of one part and offers the part to the receiver behind it (the
// decision step of its ProcessEvent), with rule tables of 10, 100 and 1 000
// rows. The variable table and the fixed rule find their row last in the
// table (the worst case: every row compared); the percentage rule draws over
// equal shares; the cyclic rule takes its rows in turn, each tested for a
// connected output. The summary prints the decisions per second of each
// rule and table size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "benchsupport.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/functionality/rsimconnection.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/rules/rsimrouterule.h"
#include "simulation/rules/rsimrouting.h"
#include "simulation/rules/rtsimroutevariabletablerule.h"

namespace {

enum Kind { VariableTable = 0, Fixed = 1, Percentage = 2, Cyclic = 3 };
const char* const kNames[] = {"BM_VariableTable", "BM_Fixed", "BM_Percentage", "BM_Cyclic"};

// A receiver that always has room.
class Sink : public rFunctionality {
public:
  Sink() {
    input.SetId(0);
    input.SetType(rSimConnection::Input);
  }
  std::uint16_t Connections() override { return 1; }
  rSimConnection* GetConnection(std::uint16_t n) override { return n == 0 ? &input : nullptr; }
  bool CheckCapacity(rSimResource*, std::uint16_t, double* retry) override {
    if (retry) *retry = 0.0;
    return true;
  }
  rSimConnection input;
};

rSimRouteRule* MakeRule(Kind kind, int rows) {
  switch (kind) {
    case VariableTable: {
      auto* rule = new rSimRouteIntVariableTableRule;
      rule->SetVariableName("Kind");
      for (int i = 0; i < rows; ++i) {
        int row = rule->AddRow();
        rule->SetKey(row, i);
        rule->GetRowResult(row)->SetPort(0);
      }
      return rule;
    }
    case Fixed: {
      auto* rule = new rSimRouteFixedRule;
      for (int i = 0; i < rows; ++i) {
        int row = rule->AddRow();
        rule->SetRowPort(row, i - rows + 1);  // the input port 0 matches the last row
        rule->GetRowResult(row)->SetPort(0);
      }
      return rule;
    }
    case Percentage: {
      auto* rule = new rSimRoutePercentageRule;
      for (int i = 0; i < rows; ++i) {
        int row = rule->AddRow();
        rule->SetPercentage(row, 100.0 / rows);
        rule->GetRowResult(row)->SetPort(0);
      }
      rule->GetErrorResult().SetPort(0);  // rounding may leave a sliver
      return rule;
    }
    case Cyclic: {
      auto* rule = new rSimRouteCyclicRule;
      for (int i = 0; i < rows; ++i) rule->GetRowResult(rule->AddRow())->SetPort(0);
      return rule;
    }
  }
  return nullptr;
}

void BM_Routing(benchmark::State& state) {
  const auto kind = Kind(state.range(0));
  const int rows = int(state.range(1));
  Sink sink;
  rSimRouting routing;
  routing.AddConnection(false)->SetType(rSimConnection::Output);
  routing.SetConnection(0, &sink, 0);
  routing.GetRouteResult().SetRule(MakeRule(kind, rows));
  routing.Open(nullptr);
  rSimResource part;
  auto* kindVar = new rTVariable<int>("Kind");
  kindVar->SetValue(rows - 1);
  part.GetVariableSpace()->Add(kindVar);
  rSimEvent::Type next = rSimEvent::Processing;
  for (auto _ : state) {
    double delay = routing.ProcessEvent(&part, &next);
    benchmark::DoNotOptimize(delay);
    if (next != rSimEvent::Transfer) state.SkipWithError("no output chosen");
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::string(kNames[kind] + 3) + ", " + std::to_string(rows) + " rows");
}

const int kRows[] = {10, 100, 1000};

}  // namespace

BENCHMARK(BM_Routing)->ArgsProduct({{VariableTable, Fixed, Percentage, Cyclic}, {10, 100, 1000}});

int main(int argc, char** argv) {
  zsbench::RateCollector collector;
  if (!zsbench::RunRepeated(argc, argv, collector)) return 1;
  std::printf("\nRouting decisions per second\n%-16s", "rule");
  for (int rows : kRows) std::printf(" %12d rows", rows);
  std::printf("\n");
  for (int kind = 0; kind < 4; ++kind) {
    std::printf("%-16s", kNames[kind] + 3);
    for (int rows : kRows) {
      double rate = collector.Rate("BM_Routing/" + std::to_string(kind) + "/" + std::to_string(rows));
      std::printf(" %17.0f", rate);
    }
    std::printf("\n");
  }
  return 0;
}
