// One drag step of a component in a world of 1 000 components while
// "simResourceTranslate" runs with one selected component, through the
// notification that moves the component, to the redraw request
// (BatchRender):
// - BM_PointerDragStep: a pointer move of the view (rCommandManager::
//   ProcessEvent) on the x arrow of the translate handles, as the mouse
//   drags it: mapping the pointer onto the drag plane, the handles
//   following, the component moving;
// - BM_DragStep: the translate utility's typed move (UpdateWorldPosition),
//   the same without the pointer mapping.
// The components stand in a 10 x 10 x 10 lattice, each with two links, and
// every tenth component carries a child component.
//
// Counter: steps_per_second (the pointer step's is also printed once after
// the run).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "benchsupport.h"
#include "rt/rtcmdevent.h"
#include "scene/rdsggraph.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandevent.h"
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
  rDsgGraph graph;
  r3dWindowData view;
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
    graph.SetRootNode(sim.GetWorld()->Visualization());
    app.SetDisplayRoot(&graph);
    view.SetDisplayGraph(&graph);
    view.SetViewport(0, 0, 800, 600);
    view.SetPerspective(60.0, 10.0, 1e6);
    view.SetLookAt(dragged->Transform()->GetWorldMatrix().GetP(), false);
    view.SetAngles(20.0, -30.0, false);
    view.SetDistance(8000.0);
    app.SetActiveWindowData(&view);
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

DragWorld& World() {
  static DragWorld world;
  return world;
}

void BM_PointerDragStep(benchmark::State& state) {
  DragWorld& world = World();
  double ox = 0, oy = 0;
  if (!world.view.WorldToWindow(world.translate.GetWorldPosition(), ox, oy)) {
    state.SkipWithError("the dragged component is not in the view");
    return;
  }
  const int x0 = int(ox), y = int(oy);
  if (!world.translate.BeginDrag(&world.view, 0, x0, y)) {
    state.SkipWithError("the x arrow cannot be dragged");
    return;
  }
  long before = world.renders;
  int step = 1;
  int x = x0;
  for (auto _ : state) {
    x += step;
    step = -step;
    rCommandEvent move(rCommandEvent::Move, rCommandEvent::LeftButton, 0, x, y);
    world.manager.ProcessEvent(&move, &world.view);
  }
  world.translate.EndDrag();
  if (world.renders - before < state.iterations()) state.SkipWithError("a pointer step asked for no redraw");
  state.counters["steps_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointerDragStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DragStep(benchmark::State& state) {
  DragWorld& world = World();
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
      if (it != r.counters.end() && r.run_name.function_name == "BM_PointerDragStep") g_stepsPerSecond = it->second.value;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Report reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("drag: %.0f pointer drag steps per second (1 000 components), %.1f us per step\n", g_stepsPerSecond,
              g_stepsPerSecond > 0 ? 1e6 / g_stepsPerSecond : 0.0);
  benchmark::Shutdown();
  return 0;
}
