// One drag step of a component in a world of 1 000 components: the
// translate utility's typed move ("simTranslate", UpdateWorldPosition) while
// "simResourceTranslate" runs with one selected component, through the
// notification that moves the component, to the redraw request
// (BatchRender). The components stand in a 10 x 10 x 10 lattice, each with
// two links, and every tenth component carries a child component.
//
// Counter: steps_per_second (also printed once after the run).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "benchsupport.h"
#include "rt/rtcmdevent.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "simulation/commands/rresourceselectcommand.h"
#include "simulation/commands/rresourcetranslatecommand.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/kinetra.h"
#include "simulation/kinetraapplicationdata.h"
#include "simulation/kinetrainit.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

constexpr int kSide = 10;

struct DragWorld : rEventClient {
  Kinetra sim;
  rCommandManager manager;
  rSimWorldSelection worlds;
  rSimResourceSelection components;
  rSimNodeSelection nodes;
  KinetraApplicationData app;
  rTranslateCommand translate;
  rResourceSelectCommand select;
  rResourceTranslateCommand drag;
  rSimNode* dragged = nullptr;
  long renders = 0;

  DragWorld() {
    KinetraInit();
    worlds.SetWorldRootNode(sim.GetWorld());
    app.SetSimulation(&sim);
    rSelectionPool* pool = manager.GetSelectionPool();
    pool->Register(&worlds);
    pool->Register(&components);
    pool->Register(&nodes);
    pool->Register(&app);
    components.SetNodeSelection(&nodes);
    pool->SetCurrent(&components);
    manager.RegisterCommand("simTranslate", &translate);
    manager.RegisterCommand("simComponentSelect", &select);
    manager.RegisterCommand("simResourceTranslate", &drag);
    Connect(manager.GetRenderEvent(), this, &DragWorld::OnRender, this);
    for (int k = 0; k < kSide; ++k)
      for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
          auto* c = new rSimResource;
          rMatrix m;
          m.SetPosition(i * 1000.0, j * 1000.0, k * 1000.0);
          c->Transform()->SetLocalMatrix(m);
          c->AddLastChild(new rSimLink);
          c->AddLastChild(new rSimLink);
          if ((i + j + k) % 10 == 0) c->AddLastChild(new rSimResource);
          sim.GetWorld()->AddLastChild(c);
          if (i == kSide / 2 && j == kSide / 2 && k == kSide / 2) dragged = c;
        }
    sim.GetWorld()->UpdateGraph(false);
    components.SetActiveNode(dragged);
    manager.Execute("simResourceTranslate");
  }
  ~DragWorld() {
    manager.Abort();
    pool().SetCurrent(nullptr);
    components.SetNodeSelection(nullptr);
    pool().UnRegister(&app);
    pool().UnRegister(&nodes);
    pool().UnRegister(&components);
    pool().UnRegister(&worlds);
  }
  rSelectionPool& pool() { return *manager.GetSelectionPool(); }
  void OnRender() { ++renders; }
};

double g_stepsPerSecond = 0.0;

void BM_DragStep(benchmark::State& state) {
  static DragWorld world;
  rVector p = world.translate.GetWorldPosition();
  long before = world.renders;
  double dx = 1.0;
  for (auto _ : state) {
    p.x += dx;
    dx = -dx;
    world.translate.UpdateWorldPosition(p);
  }
  if (world.renders - before < state.iterations()) state.SkipWithError("a drag step asked for no redraw");
  state.counters["steps_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

struct Report : benchmark::ConsoleReporter {
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("steps_per_second");
      if (it != r.counters.end()) g_stepsPerSecond = it->second.value;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Report reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("drag: %.0f component drag steps per second (1 000 components)\n", g_stepsPerSecond);
  benchmark::Shutdown();
  return 0;
}
