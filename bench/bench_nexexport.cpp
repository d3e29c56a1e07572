// Exporting a robot program of 10 000 statements as a Nexcode program pair:
// the sample six-axis robot with two more bases and tools and a program of
// a main routine and nine subroutines, a quarter of its statements motions
// (joint and linear in turn, over the robot's bases and tools), the rest
// comments, outputs, waits for inputs and delays. Built outside the timing.
//
//   text  - both texts written into memory (the statement writer and the
//           frame: bases, tools, numbering);
//   files - the whole export with its checks and both files replaced on
//           disk (rNexcodeExport::Export).
//
// Times per export and per statement are printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "benchsupport.h"
#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/kinetra.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/wex/export/rnexcodeexport.h"
#include "simulation/wex/language/rwexactionstatements.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexsignalstatements.h"

namespace {

constexpr int kStatements = 10000;
// With the main routine this makes ten routines of 1000 statements each.
constexpr int kSubroutines = 9;

// A failed setup step returns early and leaves program null, which both benchmarks test before
// they use the cell. The exporter is made last, once the program is complete.
struct ExportCell {
  ExportCell() {
    robot = rReadComponentTemplate(ZS_SAMPLES_DIR "/robot6.rsc");
    if (!robot) return;
    sim.GetWorld()->AddLastChild(robot);
    sim.GetWorld()->RenumberNodes();
    robot->ResolveFunctions();
    robot->EvaluateNodeTree(true);
    ctrl = dynamic_cast<rSimRobotController*>(robot->FindFunctionality("Controller"));
    if (!ctrl) return;
    for (const char* name : {"Pallet", "Fixture"}) {
      auto* base = new rSimBaseFrame;
      base->SetName(name);
      rMatrix m;
      m.SetWPR(0, 0, 30);
      m.SetPosition(800, -250, 10);
      base->SetPosition(m);
      ctrl->Bases().Add(base);
    }
    for (const char* name : {"Gripper", "Torch"}) {
      auto* tool = new rSimBaseFrame;
      tool->SetName(name);
      rMatrix m;
      m.SetPosition(0, 50, 180);
      tool->SetPosition(m);
      ctrl->Tools().Add(tool);
    }
    ctrl->Resolve();
    executor = new rWexExecutor;
    executor->SetName("Program");
    robot->AddFunctionality(executor);
    executor->SetController(ctrl);
    executor->ControllerVar().Set(ctrl);
    program = executor->NewProgram("Bench");
    std::vector<rWexRoutine*> routines = {program->GetMainRoutine()};
    for (int i = 1; i <= kSubroutines; ++i)
      routines.push_back(program->AddRoutine(("Sub" + std::to_string(i)).c_str()));
    for (int i = 0; i < kStatements; ++i) {
      // Fills the routines one after another: statements 0 to 999 give index 0, the main routine,
      // and 9000 to 9999 give index 9, the last subroutine.
      rWexRoutine* r = routines[std::size_t(i) * routines.size() / kStatements];
      // Two of the eight cases are motions, which makes 2500 of the 10 000 statements. The signal
      // numbers follow i % 16, so case 2 switches on 2 and 10, case 6 switches off 6 and 14, and
      // case 3 waits for 3 and 11.
      switch (i % 8) {
        case 0:
        case 4: AddMotion(r, i); break;
        case 1: r->AddStatement(new rWexCommentStatement(r, "step", false)); break;
        case 2: r->AddStatement(new rWexSetBinStatement(r, i % 16, true)); break;
        case 3: r->AddStatement(new rWexWaitBinStatement(r, i % 16, false)); break;
        case 5: r->AddStatement(new rWexDelayStatement(r, 0.25)); break;
        case 6: r->AddStatement(new rWexSetBinStatement(r, i % 16, false)); break;
        default: r->AddStatement(new rWexCommentStatement(r, "next", false)); break;
      }
    }
    exporter = rNexcodeExport(executor, nullptr);
    // The built-in blocks: no template files are read.
    exporter.templates = rNexcodeTemplates::InFolder(folder.c_str());
  }

  // Called for every fourth index. If the controller's new point is not a rKinChain, no statement
  // is added and the program is one shorter.
  void AddMotion(rWexRoutine* r, int i) {
    auto* chain = dynamic_cast<rKinChain*>(ctrl->CreatePoint());
    if (!chain) return;
    // The remainder needs a count above zero, so the bases and tools have to be in place before
    // the statements are made.
    chain->SetBase(ctrl->GetBaseAt(i % ctrl->GetBaseCount()));
    chain->SetTool(ctrl->GetToolAt(i % ctrl->GetToolCount()));
    // Holds for 4, 20, 36 and so on: 625 of the 2500 motions. The others keep the interpolator
    // that CreatePoint gave them.
    if (i % 16 == 4) chain->SetInterpolatorType("Linear");
    // The angles vary with the index so that consecutive points differ: i = 100 gives 0, -10, 20,
    // -5, 30, -25. The pattern repeats after 600 statements.
    const double joints[6] = {double(i % 40) - 20, -10, 20, double(i % 30) - 15, 30, double(i % 50) - 25};
    for (int k = 0; k < 6; ++k) chain->SetValue(k, joints[k]);
    // Called once all six values are set, so the chain is not updated from a half-changed pose.
    chain->JointsUpdated();
    r->AddStatement(new rWexMotionStatement(chain, r));
  }

  Kinetra sim;
  rSimResource* robot = nullptr;
  rSimRobotController* ctrl = nullptr;
  rWexExecutor* executor = nullptr;
  rWexProgram* program = nullptr;
  rNexcodeExport exporter;
  // Made by the member initialiser, so the path is already there when the constructor body hands
  // it to the templates.
  std::string folder = zsbench::MakeScratchFolder("zs-bench-nexexport");
};

// Built on the first call and then shared by both benchmarks and main. The benchmarks call it
// ahead of their loops, which keeps the setup out of the timing.
ExportCell& Cell() {
  static ExportCell cell;
  return cell;
}

void BM_NexcodeText(benchmark::State& state) {
  ExportCell& cell = Cell();
  if (!cell.program) {
    state.SkipWithError("the sample robot could not be set up");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Fresh streams for each pass, so the byte count is the size of one export and not a running
    // total.
    rMemoryStream data, source;
    cell.exporter.Write("bench", data, source);
    bytes = data.GetText().size() + source.GetText().size();
  }
  // Counts statements, not exports; main turns this rate back into both times.
  state.SetItemsProcessed(state.iterations() * kStatements);
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_NexcodeText)->Unit(benchmark::kMillisecond);

void BM_NexcodeFiles(benchmark::State& state) {
  ExportCell& cell = Cell();
  if (!cell.program) {
    state.SkipWithError("the sample robot could not be set up");
    return;
  }
  // Every pass uses the same path, so from the second one on the export replaces existing files.
  const std::string path = cell.folder + "/bench.src";
  for (auto _ : state) {
    rNexcodeExport::Report report = cell.exporter.Export(path.c_str());
    // A failed export ends the run with the exporter's own message, so its time does not enter the
    // figures.
    if (!report.ok) {
      state.SkipWithError(report.message.c_str());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kStatements);
}
BENCHMARK(BM_NexcodeFiles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  zsbench::RateCollector rates;
  if (!zsbench::RunRepeated(argc, argv, rates)) return 1;
  // If a filter left out both benchmarks, this call is the one that builds the cell.
  std::printf("\nExporting %d statements (%d points):\n", kStatements, Cell().exporter.points);
  for (const char* name : {"BM_NexcodeText", "BM_NexcodeFiles"}) {
    const double rate = rates.Rate(name);
    // A benchmark without a rate, such as one that was filtered out, gets no line, and the
    // divisions below never meet a zero. At 2 000 000 statements per second the line shows 5 ms
    // per export and 0.5 us per statement; name + 3 drops the "BM_".
    if (rate > 0)
      std::printf("  %-16s %8.2f ms per export, %6.3f us per statement\n", name + 3, 1e3 * kStatements / rate,
                  1e6 / rate);
  }
  benchmark::Shutdown();
  std::error_code ec;
  // The cell is a static object and outlives main, so its folder name is still valid here. With
  // the error code a failed removal does not throw and the program still returns 0.
  std::filesystem::remove_all(Cell().folder, ec);
  return 0;
}
