#pragma once
// What the editing benchmarks share: a simulation with the selections the
// editing commands find (world, components coupled to nodes, the
// application data), a command manager with "simTranslate", and an 800 x
// 600 view of the world's display graph looking at one dragged component.
// Redraw requests are counted. A program of one benchmark: main prints one
// figure, the rate of a benchmark (RateCollector of benchsupport.h).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "benchsupport.h"
#include "scene/rdsggraph.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/kinetra.h"
#include "simulation/kinetraapplicationdata.h"
#include "simulation/kinetrainit.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace editbench {

struct EditDesk : rEventClient {
  Kinetra sim;
  rCommandManager manager;
  rSimWorldSelection worlds;
  rSimResourceSelection components;
  rSimNodeSelection nodes;
  KinetraApplicationData app;
  rTranslateCommand translate;
  rDsgGraph graph;
  r3dWindowData view;
  rSimNode* dragged = nullptr;
  long renders = 0;

  // The timed loop of a running drag: the pointer steps one pixel to and
  // fro on row y; every step must ask for a redraw.
  void StepPointer(benchmark::State& state, int x0, int y) {
    const long before = renders;
    int step = 1;
    int x = x0;
    for (auto _ : state) {
      x += step;
      step = -step;
      rCommandEvent move(rCommandEvent::Move, rCommandEvent::LeftButton, 0, x, y);
      manager.ProcessEvent(&move, &view);
    }
    if (renders - before < state.iterations()) state.SkipWithError("a pointer step asked for no redraw");
  }

  EditDesk() {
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
    Connect(manager.GetRenderEvent(), this, &EditDesk::OnRender, this);
  }
  ~EditDesk() override {
    manager.Abort();
    rSelectionPool& pool = *manager.GetSelectionPool();
    pool.SetCurrent(nullptr);
    components.SetNodeSelection(nullptr);
    pool.UnRegister(&app);
    pool.UnRegister(&nodes);
    pool.UnRegister(&components);
    pool.UnRegister(&worlds);
  }
  // Fills the world with a side x side x side lattice of components 1 000
  // apart; dress(component, i, j, k) adds what each one carries. Answers the
  // component in the middle.
  template <class Dress>
  rSimNode* BuildLattice(int side, Dress dress) {
    rSimNode* middle = nullptr;
    for (int k = 0; k < side; ++k)
      for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
          auto* c = new rSimResource;
          rMatrix m;
          m.SetPosition(i * 1000.0, j * 1000.0, k * 1000.0);
          c->Transform()->SetLocalMatrix(m);
          dress(c, i, j, k);
          sim.GetWorld()->AddLastChild(c);
          if (i == side / 2 && j == side / 2 && k == side / 2) middle = c;
        }
    return middle;
  }
  // After the world is built: the graph and the view on the dragged
  // component, which becomes the selection.
  void Look(rSimNode* at) {
    dragged = at;
    sim.GetWorld()->UpdateGraph(false);
    graph.SetRootNode(sim.GetWorld()->Visualization());
    app.SetDisplayRoot(&graph);
    view.SetDisplayGraph(&graph);
    view.SetViewport(0, 0, 800, 600);
    view.SetPerspective(60.0, 10.0, 1e6);
    view.SetLookAt(at->Transform()->GetWorldMatrix().GetP(), false);
    view.SetAngles(20.0, -30.0, false);
    view.SetDistance(8000.0);
    app.SetActiveWindowData(&view);
    components.SetActiveNode(at);
  }
  // Where the dragged component shows; false when it is not in the view.
  bool DraggedOnScreen(int& x, int& y) const {
    double wx = 0, wy = 0;
    if (!view.WorldToWindow(dragged->Transform()->GetWorldMatrix().GetP(), wx, wy)) return false;
    x = int(wx);
    y = int(wy);
    return true;
  }
  void OnRender() { ++renders; }
};

// Runs the benchmarks and prints "<what>: <rate> <unit> per second (<world>),
// <us> us per step" with the rate of benchmark name.
inline int RunAndPrint(int argc, char** argv, const char* name, const char* what, const char* unit,
                       const char* world) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  zsbench::RateCollector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double rate = reporter.Rate(name);
  std::printf("%s: %.0f %s per second (%s), %.1f us per step\n", what, rate, unit, world, rate > 0 ? 1e6 / rate : 0.0);
  benchmark::Shutdown();
  return 0;
}

}  // namespace editbench
