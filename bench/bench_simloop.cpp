// The program's main loop on a real layout: samples/cell.nwm loaded into a
// simulation context, animation off, the step timer's handler called as the
// timer would call it. Reported: simulated seconds per wall second
// (items_per_second) and the slices an iteration takes. Each iteration
// resets the context and runs to the limit of time format 0 (3599 s).
#include <benchmark/benchmark.h>

#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "appbenchmain.h"
#include "foundation/ruri.h"
#include "commands/rcommander.h"
#include "simcontext/rsimcontext.h"
#include "rt/rtcommand.h"
#include "service/rcommandmanager.h"
#include "simulation/engine/rsimengine.h"

#ifndef ZS_SAMPLES_DIR
#define ZS_SAMPLES_DIR "samples"
#endif

namespace {

void BM_SimLoopCell(benchmark::State& state) {
  rCommander commander;
  rSimContext context;
  context.SetCommandManager(&commander);
  const std::string path = std::filesystem::path(ZS_SAMPLES_DIR) / "cell.nwm";
  const rUri uri(("file://" + path).c_str());
  if (!commander.GetManager().Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(uri))) {
    state.SkipWithError("cell.nwm did not load");
    return;
  }
  context.Simulation.SetAnimation(false);
  long slices = 0;
  double simulated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    context.SimReset();
    state.ResumeTiming();
    context.SetTimeScale(0);
    context.SetRunning(true);
    while (context.GetStepTimer()->isActive()) {
      context.OnSimulationStep();
      ++slices;
    }
    simulated += context.Simulation.GetEngine()->GetTime();
  }
  state.SetItemsProcessed(int64_t(simulated));
  state.counters["slices_per_iteration"] = double(slices) / double(state.iterations());
}
BENCHMARK(BM_SimLoopCell)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return zsbench::RunProgramBenchmarks(argc, argv); }
