// The parameter page of the modelling window on a component of N
// parameters: one rebuild of the list (the component selected anew), and one
// rename in the list (the name checked against every other parameter).
// Wall time, with the growth over N. Offscreen platform.
#include <benchmark/benchmark.h>

#include <QTreeWidget>
#include <string>

#include "appbenchmain.h"
#include "commands/rcommander.h"
#include "modelling/rparameterframe.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

// A component of n parameters (integers, reals and texts in turn, in ten
// groups) in a simulation context, and the frame bound to it.
struct ParamFrameBench {
  explicit ParamFrameBench(int n) {
    context.SetCommandManager(&commander);
    component = new rSimResource;
    component->SetName("Cell");
    context.Simulation.GetWorld()->AddLastChild(component);
    rVariableSpace* space = component->GetVariableSpace();
    for (int i = 0; i < n; ++i) {
      const std::string name = "Parameter" + std::to_string(i);
      rVariable* v = i % 3 == 0   ? static_cast<rVariable*>(new rTVariable<int>(name.c_str()))
                     : i % 3 == 1 ? static_cast<rVariable*>(new rTVariable<double>(name.c_str()))
                                  : new rTVariable<rString>(name.c_str());
      v->SetGroup(i % 10);
      space->Add(v);
    }
    frame.SetCommandManager(&commander);
    frame.Init();
    nodes = dynamic_cast<rSimNodeSelection*>(
        commander.GetManager().GetSelectionPool()->GetSelectionClass(rSimNodeSelection::ClassID));
    nodes->SetCurrentNode(component);
  }
  rCommander commander;
  rSimContext context;
  rSimResource* component = nullptr;
  rSimNodeSelection* nodes = nullptr;
  TFrameVariable frame;
};

void BM_ParameterListRebuild(benchmark::State& state) {
  const int n = int(state.range(0));
  ParamFrameBench bench(n);
  for (auto _ : state) bench.frame.FillList();
  if (bench.frame.VarList->topLevelItemCount() != n) state.SkipWithError("not every parameter listed");
  state.SetComplexityN(n);
}
BENCHMARK(BM_ParameterListRebuild)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity();

void BM_ParameterRename(benchmark::State& state) {
  const int n = int(state.range(0));
  ParamFrameBench bench(n);
  QTreeWidgetItem* row = bench.frame.GetCurrentRow();
  if (!row) return state.SkipWithError("no current row");
  int k = 0;
  for (auto _ : state) row->setText(0, QString("Renamed%1").arg(k++ & 1));
  if (bench.frame.GetCurrent()->GetName().Str().rfind("Renamed", 0) != 0) state.SkipWithError("not renamed");
  state.SetComplexityN(n);
}
BENCHMARK(BM_ParameterRename)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond)->UseRealTime()->Complexity();

}  // namespace

int main(int argc, char** argv) { return zsbench::RunProgramBenchmarks(argc, argv); }
