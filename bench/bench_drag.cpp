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

#include "editdesk.h"
#include "service/rcommandevent.h"
#include "simulation/commands/rresourceselectcommand.h"
#include "simulation/commands/rresourcetranslatecommand.h"
#include "simulation/resource/rsimlink.h"

namespace {

constexpr int kSide = 10;

struct DragWorld : editbench::EditDesk {
  rResourceSelectCommand select;
  rResourceTranslateCommand drag;

  DragWorld() {
    manager.RegisterCommand("simComponentSelect", &select);
    manager.RegisterCommand("simResourceTranslate", &drag);
    rSimNode* middle = BuildLattice(kSide, [](rSimResource* c, int i, int j, int k) {
      c->AddLastChild(new rSimLink);
      c->AddLastChild(new rSimLink);
      if ((i + j + k) % 10 == 0) c->AddLastChild(new rSimResource);
    });
    Look(middle);
    manager.Execute("simResourceTranslate");
  }
  ~DragWorld() override { manager.Abort(); }
};

DragWorld& World() {
  static DragWorld world;
  return world;
}

void BM_PointerDragStep(benchmark::State& state) {
  DragWorld& world = World();
  int x0 = 0, y = 0;
  if (!world.DraggedOnScreen(x0, y)) {
    state.SkipWithError("the dragged component is not in the view");
    return;
  }
  if (!world.translate.BeginDrag(&world.view, 0, x0, y)) {
    state.SkipWithError("the x arrow cannot be dragged");
    return;
  }
  world.StepPointer(state, x0, y);
  world.translate.EndDrag();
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

}  // namespace

int main(int argc, char** argv) {
  return editbench::RunAndPrint(argc, argv, "BM_PointerDragStep", "drag", "pointer drag steps",
                                "1 000 components");
}
