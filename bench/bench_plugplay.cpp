// One plug-and-play pointer step in a world of 1 000 components with four
// interfaces each, while "simPlugPlay" drags one of them: a pointer move of
// the view (rCommandManager::ProcessEvent) through the translate utility,
// the helper's decision how far the component follows, the search of every
// section of the world against the dragged sections on the screen, the
// indicator lines, to the redraw request (BatchRender).
//
// The components stand in a 10 x 10 x 10 lattice 1 000 apart; each has four
// interfaces of one framed section 100 from its origin along +X, -X, +Y
// and -Y, with a field that matches every other.
//
// Counter: steps_per_second (also printed once after the run).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <deque>
#include <vector>

#include "rt/rtcmdevent.h"
#include "scene/rdsggraph.h"
#include "scene/rframe.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "service/rfeatures.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/interface/rplugplaycommand.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/interface/rsiminterfacefield.h"
#include "simulation/kinetra.h"
#include "simulation/kinetraapplicationdata.h"
#include "simulation/kinetrainit.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

constexpr int kSide = 10;

// A field that matches and connects with any other.
struct AnyField : rSimInterfaceField {
  bool Match(rSimInterfaceField*) override { return true; }
  bool Connect(rSimInterfaceField*) override { return true; }
  using rSimInterfaceField::UnConnect;
  bool UnConnect(rSimInterfaceField*) override { return true; }
};

struct PlugWorld : rEventClient {
  std::deque<rFrameFeature> frames;  // outlive the components that refer to them
  Kinetra sim;
  rCommandManager manager;
  rSimWorldSelection worlds;
  rSimResourceSelection components;
  rSimNodeSelection nodes;
  KinetraApplicationData app;
  rTranslateCommand translate;
  rPlugPlayCommand plug;
  rSimNode* dragged = nullptr;
  rDsgGraph graph;
  r3dWindowData view;
  long renders = 0;

  PlugWorld() {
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
    manager.RegisterCommand("simPlugPlay", &plug);
    Connect(manager.GetRenderEvent(), this, &PlugWorld::OnRender, this);
    const double ends[4][2] = {{100, 0}, {-100, 0}, {0, 100}, {0, -100}};
    for (int k = 0; k < kSide; ++k)
      for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
          auto* c = new rSimResource;
          rMatrix m;
          m.SetPosition(i * 1000.0, j * 1000.0, k * 1000.0);
          c->Transform()->SetLocalMatrix(m);
          for (const auto& e : ends) {
            auto* face = new rSimInterface;
            c->AddFunctionality(face);
            auto* s = new rSimInterfaceSection;
            s->AddField(new AnyField);
            frames.emplace_back();
            rMatrix f;
            f.SetPosition(e[0], e[1], 0.0);
            frames.back().GetFrame()->SetMatrix(f);
            s->SetFrameFeature(&frames.back());
            face->AddSection(s);
          }
          sim.GetWorld()->AddLastChild(c);
          if (i == kSide / 2 && j == kSide / 2 && k == kSide / 2) dragged = c;
        }
    for (rSimNode* c = sim.GetWorld()->GetFirstChild(); c; c = c->GetNextSibling()) c->ResolveFunctions();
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
    manager.Execute("simPlugPlay");
  }
  ~PlugWorld() {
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

void BM_PlugPlayPointerStep(benchmark::State& state) {
  PlugWorld world;
  double ox = 0, oy = 0;
  if (!world.view.WorldToWindow(world.dragged->Transform()->GetWorldMatrix().GetP(), ox, oy)) {
    state.SkipWithError("the dragged component is not in the view");
    return;
  }
  const int x0 = int(ox), y = int(oy);
  rCommandEvent press(rCommandEvent::Press, rCommandEvent::LeftButton, 0, x0, y);
  world.manager.ProcessEvent(&press, &world.view);
  if (!world.plug.GetHelper().IsActive()) {
    state.SkipWithError("the press started no plug-and-play drag");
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
  if (world.renders - before < state.iterations()) state.SkipWithError("a pointer step asked for no redraw");
  state.counters["steps_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["candidates"] = double(world.plug.GetHelper().CandidateCount());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlugPlayPointerStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
  std::printf("plug-and-play: %.0f pointer steps per second (1 000 components of 4 interfaces), %.1f us per step\n",
              g_stepsPerSecond, g_stepsPerSecond > 0 ? 1e6 / g_stepsPerSecond : 0.0);
  benchmark::Shutdown();
  return 0;
}
