// The event engine on the hold model: N events pending; each step takes the
// next one and queues it again at now + uniform(0, 2N). The same steps run on
// a plain binary heap (std::priority_queue keyed by time and insertion
// number) in the same program; the summary prints events per second for both
// and the engine's cost relative to the heap for each N.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <queue>
#include <string>
#include <vector>

#include "simulation/engine/rsimengine.h"

namespace {

// xorshift64*: cheap enough not to hide the queue's cost.
struct Random {
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  double Uniform(double hi) {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return double((s * 0x2545F4914F6CDD1Dull) >> 11) * (1.0 / 9007199254740992.0) * hi;
  }
};

void BM_HoldEngine(benchmark::State& state) {
  const int n = int(state.range(0));
  const double span = 2.0 * n;
  rSimEngine engine;
  std::vector<rSimBaseEvent> events(static_cast<std::size_t>(n));
  Random random;
  for (rSimBaseEvent& e : events) {
    e.SetEngine(&engine);
    e.SetTime(random.Uniform(span));
    engine.AddEvent(&e);
  }
  for (auto _ : state) {
    rSimBaseEvent* e = engine.GetNextEvent();
    e->SetTime(e->GetTime() + random.Uniform(span));
    engine.AddEvent(e);
  }
  state.SetItemsProcessed(state.iterations());
  engine.Reset();
}

void BM_HoldBinaryHeap(benchmark::State& state) {
  struct Entry {
    double time;
    std::uint64_t seq;
    int id;
    bool operator>(const Entry& o) const { return time > o.time || (time == o.time && seq > o.seq); }
  };
  const int n = int(state.range(0));
  const double span = 2.0 * n;
  std::vector<Entry> storage;
  storage.reserve(std::size_t(n) + 1);
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap(std::greater<Entry>(), std::move(storage));
  Random random;
  std::uint64_t seq = 0;
  for (int i = 0; i < n; ++i) heap.push(Entry{random.Uniform(span), seq++, i});
  for (auto _ : state) {
    Entry e = heap.top();
    heap.pop();
    e.time += random.Uniform(span);
    e.seq = seq++;
    heap.push(e);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_HoldEngine)->Arg(100)->Arg(10000)->Arg(100000);
BENCHMARK(BM_HoldBinaryHeap)->Arg(100)->Arg(10000)->Arg(100000);

// Prints as usual and keeps each run's events per second for the summary.
class Collector : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end() && r.run_type == Run::RT_Iteration) rates[r.benchmark_name()] = it->second.value;
    }
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  std::printf("\nhold model: events per second, and engine time per event / binary heap time per event\n");
  std::printf("%10s %16s %16s %8s\n", "N", "engine", "binary heap", "ratio");
  for (int n : {100, 10000, 100000}) {
    const std::string arg = "/" + std::to_string(n);
    auto engine = collector.rates.find("BM_HoldEngine" + arg);
    auto heap = collector.rates.find("BM_HoldBinaryHeap" + arg);
    if (engine == collector.rates.end() || heap == collector.rates.end()) continue;
    std::printf("%10d %16.0f %16.0f %8.2f\n", n, engine->second, heap->second, heap->second / engine->second);
  }
  benchmark::Shutdown();
  return 0;
}
