// The teach window's program billboards shown for a world of 1 000
// components, each carrying one WEX executor on a link: the walk of the
// world, one textured square built per executor under its component's
// display node, and the handle registered for it. Hiding them again is left
// out of the time. Wall time per show; it should grow about linearly with
// the number of components. Offscreen platform.
#include <benchmark/benchmark.h>

#include <QImage>

#include "appbenchmain.h"
#include "service/rcommandmanager.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "teach/rwexbillboards.h"

namespace {

void BM_ShowBillboards(benchmark::State& state) {
  const int n = int(state.range(0));
  Kinetra sim;
  rSimNode* world = sim.GetWorld();
  for (int i = 0; i < n; ++i) {
    auto* component = new rSimResource;
    component->SetName(("Robot" + std::to_string(i)).c_str());
    auto* link = new rSimLink;
    component->AddLastChild(link);
    link->AddFunctionality(new rWexExecutor);
    world->AddLastChild(component);
  }
  rCommandManager manager;
  QImage normal(64, 64, QImage::Format_ARGB32);
  normal.fill(Qt::blue);
  QImage active(64, 64, QImage::Format_ARGB32);
  active.fill(Qt::red);
  rWexBillboards billboards(&manager, normal, active);
  for (auto _ : state) {
    billboards.Show(world, nullptr);
    state.PauseTiming();
    if (billboards.GetCount() != n) state.SkipWithError("not every executor got its billboard");
    billboards.Hide();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
  state.counters["components"] = n;
}
BENCHMARK(BM_ShowBillboards)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity();

}  // namespace

int main(int argc, char** argv) { return zsbench::RunProgramBenchmarks(argc, argv); }
