// Loading and saving generated layouts: N components (each with two links
// moved by joint expressions and a behaviour) that share one component class,
// as a cell of identical machines does. Load time is the whole read through
// the layout reader into a world (reader selection, node blocks, post-load
// sequence); save time writes the world as a layout file into memory. Each
// benchmark reports components per second and the process's peak resident
// memory after it ran (the peak only grows, so the smaller size runs first).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <map>
#include <memory>
#include <string>

#include "foundation/rstream.h"
#include "rt/rtvariable.h"
#include "scene/rinfoobject.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rlayoutreader.h"
#include "simulation/resource/rsimlayoutloader.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"

namespace {

const char* const kMachine = R"TEXT(#!COMPONENT
Node "rSimResource"
{
Name "Machine"
NodeClass
{
NWID "bench-machine"
}
Functionality "rSimContainer"
{
Id 1
Name "Buffer"
Flags 2
}
Location 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1
VariableSpace ""
{
Variable "rTVariable<rDouble>"
{
Name "J1"
Flags 316
Group 0
Value 10
}
}
Node "rSimKinLink"
{
Name "Base"
NodeClass
{
}
Offset "Tz(400)"
JointTransform "Rz(J1)"
Node "rSimKinLink"
{
Name "Arm"
NodeClass
{
}
Offset "Tx(200)"
JointTransform "Ry(J1*2)"
}
}
}
)TEXT";

// The layout text of n machines, made once per size.
const std::string& LayoutText(int n) {
  static std::map<int, std::string> made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  Kinetra sim;
  rMemoryStream in(kMachine);
  rSimNode* machine = rLayoutReader::Read(&in, sim.GetWorld(), nullptr);
  for (int i = 1; i < n; ++i) {
    rSimNode* copy = machine->SharedCloneTree(sim.GetWorld(), true);
    copy->SetName(("Machine " + std::to_string(i)).c_str());
  }
  rMemoryStream out;
  rSimLayoutLoader::Write(&out, sim.GetWorld(), nullptr);
  return made.emplace(n, out.GetText()).first->second;
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

void BM_LoadLayout(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string& text = LayoutText(n);
  for (auto _ : state) {
    state.PauseTiming();
    auto sim = std::make_unique<Kinetra>();
    rInfoObject info;
    rMemoryStream in(text);
    state.ResumeTiming();
    rLayoutReader::Read(&in, sim->GetWorld(), &info);
    state.PauseTiming();
    if (sim->GetWorld()->CountNodes() < n) state.SkipWithError("the layout did not load");
    sim.reset();
    state.ResumeTiming();
  }
  state.counters["components/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_MB"] = PeakMegabytes();
}

void BM_SaveLayout(benchmark::State& state) {
  const int n = int(state.range(0));
  Kinetra sim;
  rMemoryStream in(LayoutText(n));
  rLayoutReader::Read(&in, sim.GetWorld(), nullptr);
  std::size_t bytes = 0;
  for (auto _ : state) {
    rMemoryStream out;
    rSimLayoutLoader::Write(&out, sim.GetWorld(), nullptr);
    bytes = out.GetText().size();
  }
  state.counters["components/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["file_MB"] = double(bytes) / (1024.0 * 1024.0);
  state.counters["peak_MB"] = PeakMegabytes();
}

}  // namespace

BENCHMARK(BM_LoadLayout)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveLayout)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
