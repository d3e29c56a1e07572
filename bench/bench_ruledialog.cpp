// Opening the route rule dialog from a route chooser on a rule of N rows:
// the held rule chosen again loads it into the dialog (kind, columns) and
// shows it, which fills one list item per row with its key and route text.
// Wall time, with the growth over N that Google Benchmark fits: it should
// grow about linearly (one item per row). Offscreen platform.
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QTreeWidget>

#include "appbenchmain.h"
#include "commands/rcommander.h"
#include "editors/rrouterulechooser.h"
#include "simulation/rules/rsimrouterule.h"
#include "simulation/rules/rsimrulevariables.h"

namespace {

void BM_RouteRuleDialogOpen(benchmark::State& state) {
  const int n = int(state.range(0));
  rSimRouteVariable route("Route");
  for (const char* name : {"Left", "Middle", "Right"}) route.GetChoices().Add(rString(name));
  auto* rule = new rSimRoutePercentageRule;
  for (int i = 0; i < n; ++i) {
    const int row = rule->AddRow();
    rule->SetPercentage(row, 100.0 / n);
    rule->GetRowResult(row)->SetPort(i % 3);
  }
  route.GetResult().SetRule(rule);
  rCommander commander;
  rRuleResultComboBox chooser;
  chooser.SetCommandManager(&commander);
  chooser.Associate(&route);
  chooser.show();
  const int held = chooser.GetList()->currentIndex();
  TDlgRouteRule* dialog = chooser.GetRuleDialog();
  for (auto _ : state) {
    chooser.Choose(held);
    state.PauseTiming();
    if (!dialog->isVisible() || dialog->GetList()->topLevelItemCount() != n) state.SkipWithError("the dialog did not open");
    dialog->close();
    state.ResumeTiming();
  }
  state.counters["rows"] = n;
  state.SetComplexityN(n);
}
BENCHMARK(BM_RouteRuleDialogOpen)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity();

}  // namespace

int main(int argc, char** argv) { return zsbench::RunProgramBenchmarks(argc, argv); }
