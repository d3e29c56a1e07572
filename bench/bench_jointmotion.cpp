// Planning and sampling a six-joint move with the joint interpolator, as a
// controller does on every target and every display update. Both are closed
// form per joint and must allocate nothing: the counter "allocs" reports the
// heap allocations per iteration (the aim is 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "simulation/control/rsimcontroller.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/kinetrainit.h"
#include "simulation/mechanism/rjointinterpolator.h"
#include "simulation/mechanism/rjointset.h"

namespace {
// Process-wide count of operator new calls; each benchmark takes the difference around its loop,
// so what the fixture allocates stays out of it.
std::atomic<long> allocations{0};
}  // namespace

// The library's default array and nothrow forms forward here, so they are counted too.
void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like exhaustion, so an empty request takes one
  // byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Must pair with the malloc above; the default delete[] ends up here as well.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct SixJoints {
  SixJoints() {
    KinetraInit();
    for (int i = 0; i < 6; ++i) {
      auto* j = new rSimJointInfo;
      j->Name = rString("J") + char('1' + i);
      j->MaxSpeed = 100.0 + 20 * i;
      controller.AddJoint(j);
    }
    a = std::make_unique<rJointSet>(&controller);
    b = std::make_unique<rJointSet>(&controller);
    out = std::make_unique<rJointSet>(&controller);
    b->SetInterpolatorType("Joint");
    for (int i = 0; i < 6; ++i) b->SetValue(i, 15.0 * (i + 1));
    interpolator = std::make_unique<rJointInterpolator>(&controller);
  }
  // Declared first so that it is destroyed last, after the joint sets and the interpolator that
  // were built with its address.
  rSimController controller;
  std::unique_ptr<rJointSet> a, b, out;
  std::unique_ptr<rJointInterpolator> interpolator;
};

void BM_PlanSixJoints(benchmark::State& state) {
  SixJoints s;
  double requested = 0.0;
  long before = allocations.load();
  for (auto _ : state) {
    // Varies the third argument from call to call: up in steps of 0.1 until it has passed 2.0,
    // then back to 0.
    requested = requested > 2.0 ? 0.0 : requested + 0.1;
    benchmark::DoNotOptimize(s.interpolator->InitializeAB(s.a.get(), s.b.get(), requested));
  }
  state.counters["allocs"] = double(allocations.load() - before) / double(state.iterations());
}
BENCHMARK(BM_PlanSixJoints);

void BM_SampleSixJoints(benchmark::State& state) {
  SixJoints s;
  // Planned once before the count is taken, so the loop covers sampling alone; the cycle time is
  // read from this plan.
  s.interpolator->InitializeAB(s.a.get(), s.b.get(), 0.0);
  const double cycle = s.interpolator->GetCycleTime();
  double t = 0.0;
  long before = allocations.load();
  for (auto _ : state) {
    // Steps by 0.004 and wraps only after passing the cycle time, so a pass can include one sample
    // just beyond the end.
    t = t > cycle ? 0.0 : t + 0.004;
    benchmark::DoNotOptimize(s.interpolator->InterpolateAB(s.out.get(), t));
  }
  state.counters["allocs"] = double(allocations.load() - before) / double(state.iterations());
}
BENCHMARK(BM_SampleSixJoints);

}  // namespace
