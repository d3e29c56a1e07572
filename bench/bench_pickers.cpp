// Filling the behaviour picker from a component of N behaviours spread over
// ten links: one replacing fill of a class that all of them have (each
// listed), and one of a class that only a tenth have (all walked, few
// listed). Wall time, with the growth over N: the walk and the list should
// grow linearly. Offscreen platform.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "appbenchmain.h"
#include "editors/robjectpickers.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/functionality/rsimflowproxy.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

// A component with n behaviours: every tenth a flow proxy, the others
// containers, on the component and ten links below it.
struct PickerBenchCell {
  explicit PickerBenchCell(int n) {
    component = new rSimResource;
    component->SetName("Cell");
    sim.GetWorld()->AddLastChild(component);
    rSimNode* nodes[11] = {component};
    for (int i = 1; i < 11; ++i) {
      auto* link = new rSimLink;
      link->SetName(("Link" + std::to_string(i)).c_str());
      component->AddLastChild(link);
      link->SetResource(component);
      nodes[i] = link;
    }
    for (int i = 0; i < n; ++i) {
      rFunctionality* f = i % 10 == 0 ? static_cast<rFunctionality*>(new rSimFlowProxy) : new rSimContainer;
      f->SetName(("Behaviour" + std::to_string(i)).c_str());
      nodes[i % 11]->AddFunctionality(f);
    }
  }
  Kinetra sim;
  rSimResource* component = nullptr;
};

template <class T>
void BM_FunctionalityPickerFill(benchmark::State& state) {
  const int n = int(state.range(0));
  PickerBenchCell cell(n);
  rFunctionalityCombobox picker;
  picker.SetSimulationComponent(cell.component);
  for (auto _ : state) picker.AddFunctionalityOfType<T>(false);
  if (picker.count() < 2) state.SkipWithError("nothing listed");
  state.counters["listed"] = double(picker.count() - 1);
  state.SetComplexityN(n);
}
BENCHMARK_TEMPLATE(BM_FunctionalityPickerFill, rFunctionality)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity();
BENCHMARK_TEMPLATE(BM_FunctionalityPickerFill, rSimFlowProxy)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity();

}  // namespace

int main(int argc, char** argv) { return zsbench::RunProgramBenchmarks(argc, argv); }
