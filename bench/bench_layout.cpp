// Loading and saving generated layouts of 1 000, 10 000 and 100 000
// components. Each component is the same machine (two links moved by joint
// expressions, a behaviour, a variable) sharing one component class, as a cell
// of identical machines does. Two shapes:
//   flat    every component a sibling of the others in the layout group;
//   nested  components inside components, a tree of fan-out 10 (component i
//           holds components 10(i+1) ... 10(i+1)+9), so 100 000 components are
//           five levels deep. The token reader bounds the nesting of blocks,
//           so a single chain of 100 000 components is no file anyone can
//           load; the tree keeps every file within a few dozen levels.
// Load time is the whole read through the layout reader into a world (reader
// selection, node blocks, post-load sequence), from the text in memory; save
// time writes the world as a layout file into a stream that only counts the
// bytes (see CountingStream).
//
// Counters per run:
//   us_per_component     time of one load or save divided by the components;
//   bytes_per_component  the high-water mark of heap memory during one load
//                        or save, above what was held before it, divided by
//                        the components (operator new and delete of the
//                        whole process are counted below);
//   kept_bytes_per_component (load) what the loaded world still holds;
//   file_bytes_per_component (save) the size of the text written.
//   cpu_us_per_component the same in processor time of the process, which
//                        other programs on a shared machine do not inflate.
// After the runs a summary prints the table once more with the growth of the
// cost per component from 1 000 to 100 000 (1.0 is linear).
//
// The allocator is told to keep freed memory (M_TRIM_THRESHOLD), so that
// every size reuses the pages that making its layout touched: the first touch
// of a fresh page costs the kernel a fault (tens of microseconds on a virtual
// machine), which would otherwise make the large sizes measure the kernel
// rather than the reader. What a component costs in pages shows in its bytes.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/rstream.h"
#include "scene/rinfoobject.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rlayoutreader.h"
#include "simulation/resource/rsimlayoutloader.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"

// --- heap accounting: every operator new and delete of the process ---

namespace {

std::atomic<long long> heapNow{0};
std::atomic<long long> heapPeak{0};

void* Counted(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const auto size = static_cast<long long>(malloc_usable_size(p));
  long long now = heapNow.fetch_add(size, std::memory_order_relaxed) + size;
  long long peak = heapPeak.load(std::memory_order_relaxed);
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return p;
}

void Uncounted(void* p) {
  if (!p) return;
  heapNow.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}

// Starts a new high-water mark at what is held now; answers that.
long long ResetPeak() {
  long long now = heapNow.load();
  heapPeak.store(now);
  return now;
}

}  // namespace

void* operator new(std::size_t n) { return Counted(n); }
void* operator new[](std::size_t n) { return Counted(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Counted(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Counted(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Uncounted(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Uncounted(p); }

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

// Takes the saved text as a file would, counting its bytes. A memory stream
// would grow one buffer of tens of megabytes, whose copies and first touches
// of fresh pages measure the allocator rather than the writer.
class CountingStream : public rStream {
public:
  std::size_t bytes = 0;

protected:
  std::size_t DoRead(void*, std::size_t) override { return 0; }
  std::size_t DoWrite(const void*, std::size_t n) override {
    bytes += n;
    return n;
  }
};

enum Shape { Flat = 0, Nested = 1 };
constexpr int kFanOut = 10;
const char* const kShapeNames[] = {"flat", "nested"};

// The layout text of n machines of that shape, made once per size.
const std::string& LayoutText(Shape shape, int n) {
  static std::map<std::pair<int, int>, std::string> made;
  auto it = made.find({shape, n});
  if (it != made.end()) return it->second;
  // The machine copied from lives in a world of its own, so that the copies
  // placed inside it do not come along with the next copy.
  Kinetra source;
  rMemoryStream in(kMachine);
  rSimNode* machine = rLayoutReader::Read(&in, source.GetWorld(), nullptr);
  Kinetra sim;
  std::vector<rSimNode*> placed;
  placed.reserve(std::size_t(n));
  for (int i = 0; i < n; ++i) {
    rSimNode* parent = sim.GetWorld();
    if (shape == Nested && i >= kFanOut) parent = placed[std::size_t(i / kFanOut - 1)];
    rSimNode* copy = machine->SharedCloneTree(parent, true);
    copy->SetName(("Machine " + std::to_string(i)).c_str());
    placed.push_back(copy);
  }
  rMemoryStream out;
  rSimLayoutLoader::Write(&out, sim.GetWorld(), nullptr);
  return made.emplace(std::make_pair(int(shape), n), out.GetText()).first->second;
}

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Result {
  double usPerComponent = 0;
  double cpuUsPerComponent = 0;
  double bytesPerComponent = 0;
  double keptBytesPerComponent = 0;  // load: what the loaded world holds
};
// (load or save, shape, n) -> the figures of the last run.
std::map<std::tuple<int, int, int>, Result> results;

// The counters every run reports, kept for the summary.
void Report(benchmark::State& state, int what, Shape shape, int n, double seconds, double cpu, long long peak) {
  Result& r = results[{what, shape, n}];
  r.usPerComponent = state.iterations() ? seconds * 1e6 / double(state.iterations()) / n : 0;
  r.cpuUsPerComponent = state.iterations() ? cpu * 1e6 / double(state.iterations()) / n : 0;
  state.counters["cpu_us_per_component"] = r.cpuUsPerComponent;
  r.bytesPerComponent = double(peak) / n;
  state.counters["us_per_component"] = r.usPerComponent;
  state.counters["bytes_per_component"] = r.bytesPerComponent;
}

void BM_Load(benchmark::State& state, Shape shape) {
  const int n = int(state.range(0));
  const std::string& text = LayoutText(shape, n);
  long long peak = 0;
  long long kept = 0;
  double seconds = 0;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto sim = std::make_unique<Kinetra>();
    rInfoObject info;
    rMemoryStream in(text);
    long long before = ResetPeak();
    state.ResumeTiming();
    auto start = Clock::now();
    double cpuStart = CpuSeconds();
    rLayoutReader::Read(&in, sim->GetWorld(), &info);
    cpu += CpuSeconds() - cpuStart;
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    state.PauseTiming();
    peak = heapPeak.load() - before;
    kept = heapNow.load() - before;
    if (sim->GetWorld()->CountNodes() < n) state.SkipWithError("the layout did not load");
    sim.reset();
    state.ResumeTiming();
  }
  Report(state, 0, shape, n, seconds, cpu, peak);
  state.counters["kept_bytes_per_component"] = double(kept) / n;
  results[{0, shape, n}].keptBytesPerComponent = double(kept) / n;
}

void BM_Save(benchmark::State& state, Shape shape) {
  const int n = int(state.range(0));
  Kinetra sim;
  {
    rMemoryStream in(LayoutText(shape, n));
    rLayoutReader::Read(&in, sim.GetWorld(), nullptr);
  }
  std::size_t bytes = 0;
  long long peak = 0;
  double seconds = 0;
  double cpu = 0;
  for (auto _ : state) {
    long long before = ResetPeak();
    auto start = Clock::now();
    double cpuStart = CpuSeconds();
    CountingStream out;
    rSimLayoutLoader::Write(&out, sim.GetWorld(), nullptr);
    out.Flush();
    bytes = out.bytes;
    cpu += CpuSeconds() - cpuStart;
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    peak = heapPeak.load() - before;
  }
  Report(state, 1, shape, n, seconds, cpu, peak);
  state.counters["file_bytes_per_component"] = double(bytes) / n;
}

void PrintSummary() {
  const int sizes[] = {1000, 10000, 100000};
  std::printf("\n%-6s %-7s %10s %14s %18s %18s %18s\n", "what", "shape", "components", "us/component",
              "cpu us/component", "peak B/component", "kept B/component");
  for (int what = 0; what < 2; ++what) {
    for (int shape = Flat; shape <= Nested; ++shape) {
      for (int n : sizes) {
        auto it = results.find({what, shape, n});
        if (it == results.end()) continue;
        std::printf("%-6s %-7s %10d %14.2f %18.2f %18.0f %18s\n", what ? "save" : "load", kShapeNames[shape], n,
                    it->second.usPerComponent, it->second.cpuUsPerComponent, it->second.bytesPerComponent,
                    what ? "" : std::to_string(std::lround(it->second.keptBytesPerComponent)).c_str());
      }
    }
  }
  std::printf("\ngrowth of the cost per component, 100 000 against 1 000 (1.0 = linear):\n");
  for (int what = 0; what < 2; ++what) {
    for (int shape = Flat; shape <= Nested; ++shape) {
      auto small = results.find({what, shape, 1000});
      auto large = results.find({what, shape, 100000});
      if (small == results.end() || large == results.end() || small->second.usPerComponent <= 0) continue;
      std::printf("  %s %-7s time x%.2f, processor time x%.2f, peak memory x%.2f\n", what ? "save" : "load",
                  kShapeNames[shape], large->second.usPerComponent / small->second.usPerComponent,
                  small->second.cpuUsPerComponent > 0
                      ? large->second.cpuUsPerComponent / small->second.cpuUsPerComponent
                      : 0.0,
                  small->second.bytesPerComponent > 0
                      ? large->second.bytesPerComponent / small->second.bytesPerComponent
                      : 0.0);
    }
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_Load, flat, Flat)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Load, nested, Nested)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Save, flat, Flat)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Save, nested, Nested)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
