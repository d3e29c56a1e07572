// Reading a variable block of N variables, as a component's file holds it:
// into an empty space (every variable is new and entered), and into a space
// whose owner made the variables already, inside a batch as components read
// (every value goes to the existing variable and waits to be told). Each
// reports the cost per variable, which should stay flat as N grows.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rstream.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"

namespace {

rVariable* MakeInt() { return new rTVariable<int>(); }

// The typed variables are registered by the simulation library at load;
// here only the one the blocks use.
struct Registration {
  Registration() { rVariable::RegisterType("rTVariable<rInt>", &MakeInt); }
  ~Registration() { rVariable::UnregisterType("rTVariable<rInt>", &MakeInt); }
} registration;

std::string Name(int i) { return "Parameter" + std::to_string(i); }

// The block after its keyword, as the space's reader expects it.
std::string Block(int n) {
  std::string text = " \"Bench\"\n{\n";
  for (int i = 0; i < n; ++i)
    text += "Variable \"rTVariable<rInt>\"\n{\nName \"" + Name(i) + "\"\nFlags 60\nGroup 0\nValue " +
            std::to_string(i) + "\n}\n";
  return text + "}\n";
}

void Report(benchmark::State& state, int n) {
  state.counters["per variable"] =
      benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReadNewVariables(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string text = Block(n);
  for (auto _ : state) {
    auto space = std::make_unique<rVariableSpace>();
    rMemoryStream s(text);
    if (!space->Read(&s) || space->Count() != n) state.SkipWithError("block not read");
    state.PauseTiming();
    space.reset();
    state.ResumeTiming();
  }
  Report(state, n);
}
BENCHMARK(BM_ReadNewVariables)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReadIntoExistingVariables(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string text = Block(n);
  std::vector<std::unique_ptr<rTVariable<int>>> made;  // outlives the space
  rVariableSpace space;
  for (int i = 0; i < n; ++i) {
    made.push_back(std::make_unique<rTVariable<int>>(Name(i).c_str()));
    space.AddVar(made.back().get());
  }
  int told = 0;
  space.SetOwner(&told, [](void* o, rVariable*) { ++*static_cast<int*>(o); });
  for (auto _ : state) {
    told = 0;
    rMemoryStream s(text);
    space.BatchBegin();
    bool ok = space.Read(&s);
    space.BatchEnd();
    if (!ok || told != n) state.SkipWithError("values not taken");
  }
  Report(state, n);
}
BENCHMARK(BM_ReadIntoExistingVariables)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
