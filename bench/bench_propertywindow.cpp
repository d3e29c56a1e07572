// The parameter tabs over a component of N parameters spread over a few
// categories: showing the component (categories, one editor per parameter,
// widths, the first tab laid out), one parameter added to and taken out of
// its space while the tabs follow it (each rebuilds the tabs), and switching
// between two such components, as selecting one after the other does (one
// switch there and one back per iteration). Wall time; Google Benchmark fits
// the growth over N, which should be about linear (editor creation
// dominates). Offscreen platform.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <string>

#include "appbenchmain.h"
#include "editors/rpropertytabcontrol.h"
#include "rt/rtvariable.h"
#include "scene/rvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/resource/rsimresource.h"

namespace {

const char* const kCategories[] = {"", "Motion::", "Geometry::", "Signals::", "Process::"};

void FillComponent(rSimResource& component, int n) {
  rVariableSpace* space = component.GetVariableSpace();
  for (int i = 0; i < n; ++i) {
    const std::string name = std::string(kCategories[i % 5]) + "Parameter" + std::to_string((i * 7919) % 100003);
    rVariable* v = nullptr;
    switch (i % 4) {
      case 0:
        v = new rTVariable<double>(name.c_str());
        break;
      case 1:
        v = new rTVariable<int>(name.c_str());
        break;
      case 2:
        v = new rTVariable<bool>(name.c_str());
        break;
      default:
        v = new rTVariable<rString>(name.c_str());
        break;
    }
    v->SetFlags(rVariable::DefaultFlags);
    space->Add(v);
  }
}

// Editors the tabs let go of are deleted from the event loop.
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void BM_PropertyTabsShowComponent(benchmark::State& state) {
  const int n = int(state.range(0));
  rSimResource component;
  FillComponent(component, n);
  rPropertyTabControl tabs;
  tabs.resize(300, 100);
  for (auto _ : state) {
    tabs.Associate(&component);
    state.PauseTiming();
    if (tabs.CategoryCount() != 5) state.SkipWithError("the categories are missing");
    tabs.Associate(nullptr);
    FlushDeletes();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_PropertyTabsShowComponent)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity();

void BM_PropertyTabsAddAndRemoveOne(benchmark::State& state) {
  const int n = int(state.range(0));
  rSimResource component;
  FillComponent(component, n);
  rPropertyTabControl tabs;
  tabs.resize(300, 100);
  tabs.Associate(&component);
  for (auto _ : state) {
    auto* v = new rTVariable<double>("Motion::Parameter50000x");
    v->SetFlags(rVariable::DefaultFlags);
    component.GetVariableSpace()->Add(v);
    component.GetVariableSpace()->Remove(v);
    state.PauseTiming();
    FlushDeletes();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_PropertyTabsAddAndRemoveOne)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity();

void BM_PropertyTabsSwitchComponents(benchmark::State& state) {
  const int n = int(state.range(0));
  rSimResource first;
  rSimResource second;
  FillComponent(first, n);
  FillComponent(second, n);
  rPropertyTabControl tabs;
  tabs.resize(300, 100);
  tabs.Associate(&first);
  for (auto _ : state) {
    tabs.Associate(&second);
    tabs.Associate(&first);
    state.PauseTiming();
    FlushDeletes();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_PropertyTabsSwitchComponents)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity();

}  // namespace

int main(int argc, char** argv) { return zsbench::RunProgramBenchmarks(argc, argv); }
