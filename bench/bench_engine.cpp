// The event engine on the hold model: N events pending; each step takes the
// next one and queues it again at now + uniform(0, 2N). The same steps run on
// a plain binary heap (std::priority_queue of event pointers keyed by time
// and insertion number, the events being objects of the same size) in the
// same program; the summary prints events per second for both
// and the engine's cost relative to the heap for each N.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <queue>
#include <string>
#include <vector>

#include "benchsupport.h"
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

// The same events held by pointer in a binary heap; each step reads and
// writes the event's time as the engine's callers do.
void BM_HoldBinaryHeap(benchmark::State& state) {
  struct Event {
    double time = 0;
    rSimBaseEvent payload;  // the same size and spread as the engine's events
  };
  struct Entry {
    double time;
    std::uint64_t seq;
    Event* event;
    bool operator>(const Entry& o) const { return time > o.time || (time == o.time && seq > o.seq); }
  };
  const int n = int(state.range(0));
  const double span = 2.0 * n;
  std::vector<Event> events(static_cast<std::size_t>(n));
  std::vector<Entry> storage;
  storage.reserve(std::size_t(n) + 1);
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap(std::greater<Entry>(), std::move(storage));
  Random random;
  std::uint64_t seq = 0;
  for (Event& e : events) {
    e.time = random.Uniform(span);
    heap.push(Entry{e.time, seq++, &e});
  }
  for (auto _ : state) {
    Event* e = heap.top().event;
    heap.pop();
    e->time += random.Uniform(span);
    heap.push(Entry{e->time, seq++, e});
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_HoldEngine)->Arg(100)->Arg(10000)->Arg(100000);
BENCHMARK(BM_HoldBinaryHeap)->Arg(100)->Arg(10000)->Arg(100000);

}  // namespace

int main(int argc, char** argv) {
  // Engine and heap run interleaved; the summary takes the medians.
  zsbench::RateCollector collector;
  if (!zsbench::RunRepeated(argc, argv, collector)) return 1;
  std::printf("\nhold model: events per second (median), and engine time per event / binary heap time per event\n");
  std::printf("%10s %16s %16s %8s\n", "N", "engine", "binary heap", "ratio");
  for (int n : {100, 10000, 100000}) {
    const double engine = collector.Rate("BM_HoldEngine/" + std::to_string(n));
    const double heap = collector.Rate("BM_HoldBinaryHeap/" + std::to_string(n));
    if (engine <= 0 || heap <= 0) continue;
    std::printf("%10d %16.0f %16.0f %8.2f\n", n, engine, heap, heap / engine);
  }
  benchmark::Shutdown();
  return 0;
}
