// The statistics window following a component whose states change as fast
// as a running cell's: the cost of one redraw of the pie (seven slices and
// the chart's layout), and a loop of simulated state changes run for 200 ms
// of wall time with the window following the component (range 1) or not
// (range 0). The counters give the changes per second, the redraws per loop
// and the redraws' share of the loop (redraws x the measured redraw time /
// the loop's time). Offscreen platform; one main window for all runs.
#include <benchmark/benchmark.h>

#include "appbenchmain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "commands/rcommander.h"
#include "mainwindow/unitmain.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/engine/rsimbaseevent.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/statistics/rsimstatistics.h"
#include "startup/rparameterinfo.h"
#include "startup/rstartup.h"
#include "statistics/unitstatistics.h"
#include "toolwindows/rformregistry.h"

namespace {

namespace fs = std::filesystem;

// One program start for every benchmark: a main window and a component with
// statistics on its own engine.
struct StatBenchDesk {
  StatBenchDesk() {
    root = fs::temp_directory_path() / ("zs-bench-statistics-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    const rStartupFolders folders{rString((root / "bin" / "Zemostudio").string()),
                                  rString((root / "data").string()), rString((root / "config").string())};
    startup = std::make_unique<rStartup>(folders);
    startup->Prepare();
    window = std::make_unique<TFormMain>(nullptr, new rParameterInfo(nullptr, {"Zemostudio"}, folders.programPath));
    form = qobject_cast<TFormStatistics*>(GetFormByName("FormStatistics"));
    component = new rSimResource;
    component->SetName("Press");
    window->GetSimContext()->Simulation.GetWorld()->AddLastChild(component);
    stats = new rSimStatistics;
    component->AddFunctionality(stats);
    stats->Open(&engine);
    selection = dynamic_cast<rSimResourceSelection*>(
        window->GetCommandManager()->GetManager().GetSelectionPool()->GetSelectionClass(rSimResourceSelection::ClassID));
    form->resize(468, 436);
    form->show();
  }
  ~StatBenchDesk() {
    window.reset();
    startup->Finish();
    fs::remove_all(root);
  }
  void Follow(bool on) { selection->SetActiveNode(on ? component : nullptr); }
  // One simulated state change, the clock moved on by one second.
  void Change() {
    rSimBaseEvent tick;
    tick.SetTime(now += 1.0);
    engine.AddEvent(&tick);
    engine.Simulate();
    static const rSimStatistics::States cycle[] = {rSimStatistics::Busy, rSimStatistics::Idle, rSimStatistics::Blocked};
    stats->SetSystemState(cycle[step++ % 3], nullptr);
  }

  fs::path root;
  rSimEngine engine;
  std::unique_ptr<rStartup> startup;
  std::unique_ptr<TFormMain> window;
  TFormStatistics* form = nullptr;
  rSimResource* component = nullptr;
  rSimStatistics* stats = nullptr;
  rSimResourceSelection* selection = nullptr;
  double now = 0;
  int step = 0;
};

// Made by the first benchmark, gone before the application object is.
std::unique_ptr<StatBenchDesk> g_desk;

StatBenchDesk& Desk() {
  if (!g_desk) g_desk = std::make_unique<StatBenchDesk>();
  return *g_desk;
}

double g_redrawSeconds = 0;

void BM_StatisticsRedraw(benchmark::State& state) {
  StatBenchDesk& desk = Desk();
  desk.Follow(true);
  for (int i = 0; i < 50; ++i) desk.Change();
  QElapsedTimer clock;
  clock.start();
  std::int64_t n = 0;
  for (auto _ : state) {
    desk.form->DrawChart();
    // The chart lays out and paints its slices from the event loop.
    desk.form->repaint();
    QCoreApplication::processEvents();
    ++n;
  }
  g_redrawSeconds = double(clock.nsecsElapsed()) * 1e-9 / double(n ? n : 1);
  state.counters["redraw_ms"] = g_redrawSeconds * 1e3;
}
BENCHMARK(BM_StatisticsRedraw)->Unit(benchmark::kMillisecond);

void BM_StatisticsFollowingLoop(benchmark::State& state) {
  StatBenchDesk& desk = Desk();
  desk.Follow(state.range(0) != 0);
  std::int64_t changes = 0;
  double seconds = 0;
  const int drawnBefore = desk.form->DrawCount();
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 200) {
      for (int i = 0; i < 100; ++i) desk.Change();
      changes += 100;
      QCoreApplication::processEvents();
    }
    seconds += double(clock.nsecsElapsed()) * 1e-9;
  }
  const double redraws = double(desk.form->DrawCount() - drawnBefore);
  state.counters["changes_per_s"] = double(changes) / seconds;
  state.counters["redraws_per_loop"] = redraws / double(state.iterations());
  state.counters["redraw_share"] = redraws * g_redrawSeconds / seconds;
}
BENCHMARK(BM_StatisticsFollowingLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  return zsbench::RunProgramBenchmarks(argc, argv, &rStartup::BeforeApplication, [] { g_desk.reset(); });
}
