// A "..." row of the parameter window (the pattern row here; every row of
// its class does the same) clicked and its window closed, in a layout of
// 1 000, 10 000 and 100 000 components: what the click costs beside the
// window itself, which is replaced by one that changes nothing ("untouched")
// or gives and takes away the pattern in turn ("changed"). The row tells
// whether the window changed the layout from what a save writes of the
// edited component and clears only that component's numbers, so the cost
// should not grow with the layout (writing the whole layout twice, or
// clearing the numbers of all its nodes, does). Wall time; offscreen
// platform.
#include <benchmark/benchmark.h>

#include <QPushButton>
#include <memory>
#include <string>

#include "appbenchmain.h"
#include "commands/rcommander.h"
#include "editors/rdialogbuttonedits.h"
#include "rt/rtpointervariable.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "simulation/functionality/rlocationpattern.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/functionality/rsimpatterncontainer.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

// A layout of n components, each with a container, a parameter and a link;
// the first also with a pattern container, bound to a pattern row.
struct RowBench {
  explicit RowBench(int n) {
    context.SetCommandManager(&commander);
    rSimWorld* world = context.Simulation.GetWorld();
    for (int i = 0; i < n; ++i) {
      auto* component = new rSimResource;
      component->SetName(("Machine" + std::to_string(i)).c_str());
      auto* box = new rSimContainer;
      box->SetName("Buffer");
      component->AddFunctionality(box);
      auto* length = new rTVariable<double>("Length");
      length->SetFlags(rVariable::DefaultFlags);
      component->GetVariableSpace()->Add(length);
      auto* link = new rSimKinLink;
      link->SetName("Link");
      component->AddLastChild(link);
      world->AddLastChild(component);
      if (i == 0) {
        pallet = new rSimPatternContainer;
        pallet->SetName("Slots");
        component->AddFunctionality(pallet);
      }
    }
    reference = std::make_unique<rTReferenceVariable<rSimPatternContainer>>("Pattern", pallet);
    row.SetCommandManager(&commander);
    row.Associate(reference.get());
  }
  rCommander commander;
  rSimContext context;
  rSimPatternContainer* pallet = nullptr;
  std::unique_ptr<rTReferenceVariable<rSimPatternContainer>> reference;
  rPatternVarEdit row;
};

void BM_RowWindowClosed(benchmark::State& state) {
  const int n = int(state.range(0));
  const bool changes = state.range(1) != 0;
  RowBench bench(n);
  bench.row.OpenDialog = [changes](QWidget*, rSimPatternContainer* container) {
    if (changes) container->SetPattern(container->GetPattern() ? nullptr : new rGenericPattern);
    return true;
  };
  rCommandManager& manager = bench.commander.GetManager();
  bool marked = true;
  for (auto _ : state) {
    manager.ClearWorldModified();
    bench.row.GetButton()->click();
    marked = marked && manager.IsWorldModified() == changes;
  }
  if (!marked) state.SkipWithError(changes ? "a change did not mark the layout" : "an untouched close marked it");
  state.SetLabel(changes ? "changed" : "untouched");
}
BENCHMARK(BM_RowWindowClosed)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return zsbench::RunProgramBenchmarks(argc, argv); }
