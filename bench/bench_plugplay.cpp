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

#include <deque>

#include "editdesk.h"
#include "scene/rframe.h"
#include "service/rcommandevent.h"
#include "service/rfeatures.h"
#include "simulation/interface/rplugplaycommand.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/interface/rsiminterfacefield.h"

namespace {

constexpr int kSide = 10;

// A field that matches and connects with any other.
struct AnyField : rSimInterfaceField {
  bool Match(rSimInterfaceField*) override { return true; }
  bool Connect(rSimInterfaceField*) override { return true; }
  using rSimInterfaceField::UnConnect;
  bool UnConnect(rSimInterfaceField*) override { return true; }
};

// The frame features outlive the components that refer to them.
struct FrameStore {
  std::deque<rFrameFeature> frames;
};

struct PlugWorld : FrameStore, editbench::EditDesk {
  rPlugPlayCommand plug;

  PlugWorld() {
    manager.RegisterCommand("simPlugPlay", &plug);
    const double ends[4][2] = {{100, 0}, {-100, 0}, {0, 100}, {0, -100}};
    rSimNode* middle = BuildLattice(kSide, [&](rSimResource* c, int, int, int) {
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
    });
    for (rSimNode* c = sim.GetWorld()->GetFirstChild(); c; c = c->GetNextSibling()) c->ResolveFunctions();
    Look(middle);
    manager.Execute("simPlugPlay");
  }
  ~PlugWorld() override { manager.Abort(); }
};

void BM_PlugPlayPointerStep(benchmark::State& state) {
  PlugWorld world;
  int x0 = 0, y = 0;
  if (!world.DraggedOnScreen(x0, y)) {
    state.SkipWithError("the dragged component is not in the view");
    return;
  }
  rCommandEvent press(rCommandEvent::Press, rCommandEvent::LeftButton, 0, x0, y);
  world.manager.ProcessEvent(&press, &world.view);
  if (!world.plug.GetHelper().IsActive()) {
    state.SkipWithError("the press started no plug-and-play drag");
    return;
  }
  world.StepPointer(state, x0, y);
  state.counters["steps_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["candidates"] = double(world.plug.GetHelper().CandidateCount());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlugPlayPointerStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return editbench::RunAndPrint(argc, argv, "BM_PlugPlayPointerStep", "plug-and-play", "pointer steps",
                                "1 000 components of 4 interfaces");
}
