// Evaluations per second of a compiled link expression "Tx(a).Ty(b).Rz(J1)"
// against the same three matrices built and multiplied by hand. The joint
// value changes at every step, as it does in a simulation. At the end the
// ratio of the two costs is printed (the aim is at most 3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "foundation/rmatrix.h"
#include "rt/rtexpressionvariable.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"

namespace {

// Nanoseconds per evaluation of the last run of each benchmark.
struct Result {
  double expression = 0;
  double hand = 0;
  ~Result() {
    if (expression > 0 && hand > 0)
      std::printf("\nexpression / hand-written cost: %.2f (%.1f ns against %.1f ns)\n", expression / hand, expression,
                  hand);
  }
} result;

template <class F>
void Run(benchmark::State& state, double& nsPerEval, F step) {
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) step();
  auto t1 = std::chrono::steady_clock::now();
  if (state.iterations() > 0)
    nsPerEval = std::chrono::duration<double, std::nano>(t1 - t0).count() / double(state.iterations());
  state.counters["evals/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CompiledLinkExpression(benchmark::State& state) {
  rVariableSpace space;
  auto* a = new rTVariable<double>("a");
  auto* b = new rTVariable<double>("b");
  auto* j1 = new rTVariable<double>("J1");
  auto* joint = new rTExpressionVariable<rMatrix>("Joint", "Tx(a).Ty(b).Rz(J1)");
  space.Add(a);
  space.Add(b);
  space.Add(j1);
  space.Add(joint);
  a->SetValue(100);
  b->SetValue(20);
  double* j = static_cast<double*>(j1->GetPtr());
  *j = 0;
  Run(state, result.expression, [&] {
    *j += 0.5;
    benchmark::DoNotOptimize(joint->Evaluate());
  });
}
BENCHMARK(BM_CompiledLinkExpression);

void BM_HandWrittenProduct(benchmark::State& state) {
  double a = 100, b = 20, j = 0;
  rMatrix m;
  Run(state, result.hand, [&] {
    j += 0.5;
    benchmark::DoNotOptimize(&a);
    benchmark::DoNotOptimize(&b);
    rMatrix tx, ty, rz;
    tx.SetPosition(a, 0, 0);
    ty.SetPosition(0, b, 0);
    rz.RotateRelZ(j);
    m = tx * ty * rz;
    benchmark::DoNotOptimize(&m);
  });
}
BENCHMARK(BM_HandWrittenProduct);

}  // namespace
