// Deleting a long robot program: a main routine of N statements (N = 10 000,
// 100 000, 200 000; comments, output settings and waits for inputs in turn)
// is built outside the timing and deleted inside it. The time per statement
// stays flat as N grows when deletion is linear in the program's length.
#include <benchmark/benchmark.h>

#include <memory>

#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexsignalstatements.h"

namespace {

std::unique_ptr<rWexProgram> LongProgram(int statements) {
  auto program = std::make_unique<rWexProgram>(nullptr);
  rWexRoutine* main = program->GetMainRoutine();
  for (int i = 0; i < statements; ++i) {
    switch (i % 3) {
      case 0: main->AddStatement(new rWexCommentStatement(main, "step", false)); break;
      case 1: main->AddStatement(new rWexSetBinStatement(main, i % 8, true)); break;
      default: main->AddStatement(new rWexWaitBinStatement(main, i % 8, true)); break;
    }
  }
  return program;
}

void BM_DeleteProgram(benchmark::State& state) {
  const int statements = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<rWexProgram> program = LongProgram(statements);
    state.ResumeTiming();
    program.reset();
  }
  state.SetItemsProcessed(state.iterations() * statements);
}
BENCHMARK(BM_DeleteProgram)->Arg(10000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
