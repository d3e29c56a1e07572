// The teach window's statement grid over a sequence of N statements: one
// statement inserted into the middle (the routine's insert, one rebuild of
// the cell table, the statement made current). Wall time per insert, with
// the growth over N that Google Benchmark fits: it should grow about
// linearly (the cell table is rebuilt from the routine), never
// quadratically. Offscreen platform.
#include <benchmark/benchmark.h>

#include <memory>

#include "appbenchmain.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexsignalstatements.h"
#include "teach/rwexstatementgrid.h"

namespace {

std::unique_ptr<rWexProgram> GridBenchProgram(int statements) {
  auto program = std::make_unique<rWexProgram>(nullptr);
  rWexRoutine* main = program->GetMainRoutine();
  for (int i = 0; i < statements; ++i) {
    if (i % 2 == 0)
      main->AddStatement(new rWexCommentStatement(main, "step", false));
    else
      main->AddStatement(new rWexSetBinStatement(main, i % 8, true));
  }
  return program;
}

void BM_WexGridInsert(benchmark::State& state) {
  const int n = int(state.range(0));
  std::unique_ptr<rWexProgram> program = GridBenchProgram(n);
  rWexRoutine* main = program->GetMainRoutine();
  rWexStatementGrid grid;
  grid.resize(300, 400);
  grid.SetRoutine(main);
  for (auto _ : state) {
    rWexStatement* s = grid.CreateStatement(rWexStatementGrid::StatementDelay);
    grid.Insert(s, n / 2);
    state.PauseTiming();
    if (grid.GetStatementCount() != n + 1) state.SkipWithError("the statement was not inserted");
    grid.DeleteStatement(s);
    state.ResumeTiming();
  }
  grid.SetRoutine(nullptr);
  state.SetComplexityN(n);
}
BENCHMARK(BM_WexGridInsert)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime()->Complexity();

}  // namespace

int main(int argc, char** argv) { return zsbench::RunProgramBenchmarks(argc, argv); }
