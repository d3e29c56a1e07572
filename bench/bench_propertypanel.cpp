// The property panel over a space of N variables of the scalar kinds:
// associating it (one editor per variable, then one layout and one
// justification), one variable added to and taken out of the space
// while the panel follows it, and one commit of an edited formula in the
// expression field (check against the space, colour every token, notify). Wall time, with the growth over N that
// Google Benchmark fits: association should grow about linearly (editor
// creation dominates), adding and removing one about linearly too (one
// layout over the rows), never quadratically. Offscreen platform.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <string>

#include "appbenchmain.h"
#include "editors/rexpressionedit.h"
#include "editors/rpropertypanel.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"

namespace {

// Names in no particular order, so rows are inserted into the middle of the
// map as well as appended.
std::string BenchVarName(int i) { return "Parameter" + std::to_string((i * 7919) % 100003); }

void FillSpace(rVariableSpace& space, int n) {
  for (int i = 0; i < n; ++i) {
    const std::string name = BenchVarName(i);
    switch (i % 4) {
      case 0:
        space.Add(new rTVariable<double>(name.c_str()));
        break;
      case 1:
        space.Add(new rTVariable<int>(name.c_str()));
        break;
      case 2:
        space.Add(new rTVariable<bool>(name.c_str()));
        break;
      default:
        space.Add(new rTVariable<rString>(name.c_str()));
        break;
    }
  }
}

// The editors a panel let go of are deleted from the event loop.
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void BM_PropertyPanelAssociate(benchmark::State& state) {
  const int n = int(state.range(0));
  rVariableSpace space;
  FillSpace(space, n);
  rPropertyPanel panel;
  panel.resize(600, 10);
  for (auto _ : state) {
    panel.Associate(&space);
    state.PauseTiming();
    if (panel.EditorCount() == 0) state.SkipWithError("no editors made");
    panel.Associate(nullptr);
    FlushDeletes();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_PropertyPanelAssociate)
    ->Arg(50)
    ->Arg(200)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity();

void BM_PropertyPanelAddAndRemoveOne(benchmark::State& state) {
  const int n = int(state.range(0));
  rVariableSpace space;
  FillSpace(space, n);
  rPropertyPanel panel;
  panel.resize(600, 10);
  panel.Associate(&space);
  for (auto _ : state) {
    auto* v = new rTVariable<double>("Parameter50000x");
    space.Add(v);
    space.Remove(v);
    state.PauseTiming();
    FlushDeletes();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_PropertyPanelAddAndRemoveOne)
    ->Arg(50)
    ->Arg(200)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Complexity();

// A formula naming variables of a space of N: the commit's cost is the
// parse against the space plus one colouring pass over the tokens, so it
// should not grow with N beyond the name lookup.
void BM_ExpressionCommit(benchmark::State& state) {
  const int n = int(state.range(0));
  rVariableSpace space;
  FillSpace(space, n);
  const QString formula = QString::fromStdString("(" + BenchVarName(0) + " + 2.5) * " + BenchVarName(4) +
                                                 " - sin(" + BenchVarName(8) + " / 3) + " + BenchVarName(12));
  rExpressionEdit edit;
  edit.SetVarSpace(&space);
  int changes = 0;
  edit.OnChanged = [&changes](QObject*) { ++changes; };
  for (auto _ : state) {
    state.PauseTiming();
    edit.setPlainText(formula);  // the user's edit marks the text modified
    state.ResumeTiming();
    edit.DoChange();
  }
  if (!edit.Valid || changes == 0) state.SkipWithError("the formula did not commit");
  state.SetComplexityN(n);
}
BENCHMARK(BM_ExpressionCommit)->Arg(50)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime()->Complexity();

}  // namespace

int main(int argc, char** argv) { return zsbench::RunProgramBenchmarks(argc, argv); }
