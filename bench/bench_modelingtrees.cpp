// The trees of the modelling window on a large component: 500 links (a
// chain of 50 branches of 10) and 2 000 features (1 500 on the component's
// own tree: 150 transforms holding 9 primitives each, and one feature on
// each link). The feature tree frame rebuilds the component's tree of 1 500
// items, and renames one feature in place (the name checked against all
// 2 000 features of the component, the item updated). Wall time, offscreen
// platform.
#include <benchmark/benchmark.h>

#include <QTreeWidget>
#include <string>

#include "appbenchmain.h"
#include "commands/rcommander.h"
#include "modelling/rfeaturetreeframe.h"
#include "modelling/rnodetreeframe.h"
#include "service/rfeature.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

rFeatureNode* MdlBenchFeature(const char* cls, const std::string& name) {
  rFeatureNode* f = rFeatureLoader::Create(cls);
  f->SetName(name.c_str());
  return f;
}

// The component in a simulation context, shown by a feature tree frame.
struct ModelingTreesDesk {
  ModelingTreesDesk() {
    context.SetCommandManager(&commander);
    component = new rSimResource;
    component->SetName("Large");
    context.Simulation.GetWorld()->AddLastChild(component);
    rRootFeature* root = component->Class()->GetRootFeature();
    for (int t = 0; t < 150; ++t) {
      rFeatureNode* transform = MdlBenchFeature("rTransformFeature", "T" + std::to_string(t));
      root->AddLastChild(transform);
      for (int p = 0; p < 9; ++p)
        transform->AddLastChild(MdlBenchFeature("rPrimitiveBoxFeature", "B" + std::to_string(t * 9 + p)));
    }
    renamed = root->GetFirstChild()->GetFirstChild();
    for (int b = 0; b < 50; ++b) {
      rSimNode* parent = component;
      for (int l = 0; l < 10; ++l) {
        auto* link = new rSimLink;
        const int n = b * 10 + l;
        link->SetName(("Link" + std::to_string(n)).c_str());
        parent->AddLastChild(link);
        link->Class()->GetRootFeature()->AddLastChild(MdlBenchFeature("rPrimitiveCylinderFeature", "C" + std::to_string(n)));
        parent = link;
      }
    }
    frame.SetCommandManager(&commander);
    frame.Init();
    frame.resize(220, 600);
    auto* nodes = dynamic_cast<rSimNodeSelection*>(
        commander.GetManager().GetSelectionPool()->GetSelectionClass(rSimNodeSelection::ClassID));
    nodes->SetCurrentNode(component);
  }

  rCommander commander;
  rSimContext context;
  rSimResource* component = nullptr;
  rFeatureNode* renamed = nullptr;
  TFrameFeature frame;
};

void BM_FeatureTreeRebuild(benchmark::State& state) {
  ModelingTreesDesk desk;
  for (auto _ : state) {
    desk.frame.Rebuild();
    benchmark::DoNotOptimize(desk.frame.FeatureView->topLevelItemCount());
  }
  state.counters["items"] = 1 + 150 * 10;
}
BENCHMARK(BM_FeatureTreeRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FeatureTreeRename(benchmark::State& state) {
  ModelingTreesDesk desk;
  QTreeWidgetItem* item = desk.frame.ItemOf(desk.renamed);
  int i = 0;
  for (auto _ : state) {
    // A fresh name each time: every rename is checked and taken.
    item->setText(0, QString("Renamed%1").arg(i++));
  }
  if (std::string(desk.renamed->GetName().c_str()) != "Renamed" + std::to_string(i - 1))
    state.SkipWithError("the rename did not take");
}
BENCHMARK(BM_FeatureTreeRename)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The node tree frame on the same component: its 501 items (the component
// and its 500 links) rebuilt, as a batch of tree changes asks, and one link
// renamed in place (the name checked against the component's own nodes,
// the item updated).
struct NodeTreeBenchDesk {
  NodeTreeBenchDesk() {
    tree.SetCommandManager(&desk.commander);
    tree.Init();
    tree.resize(220, 300);
    auto* nodes = dynamic_cast<rSimNodeSelection*>(
        desk.commander.GetManager().GetSelectionPool()->GetSelectionClass(rSimNodeSelection::ClassID));
    nodes->SetCurrentNode(nullptr);
    nodes->SetCurrentNode(desk.component);
  }
  ModelingTreesDesk desk;
  TFrameHierarchy tree;
};

int NodeTreeBenchCount(QTreeWidgetItem* item) {
  int n = 1;
  for (int i = 0; i < item->childCount(); ++i) n += NodeTreeBenchCount(item->child(i));
  return n;
}

void BM_NodeTreeRebuild(benchmark::State& state) {
  NodeTreeBenchDesk bench;
  for (auto _ : state) {
    bench.desk.component->BeginSyncronizationBatch();
    bench.desk.component->EndSyncronizationBatch();
    benchmark::DoNotOptimize(bench.tree.NodeView()->topLevelItemCount());
  }
  QTreeWidget* view = bench.tree.NodeView();
  const int items = view->topLevelItemCount() ? NodeTreeBenchCount(view->topLevelItem(0)) : 0;
  if (items != 501) state.SkipWithError("the tree does not show the component and its 500 links");
  state.counters["items"] = items;
}
BENCHMARK(BM_NodeTreeRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NodeTreeRename(benchmark::State& state) {
  NodeTreeBenchDesk bench;
  rSimNode* link = bench.desk.component->GetFirstChild();
  QTreeWidgetItem* item = bench.tree.ItemOf(link);
  if (!item) {
    state.SkipWithError("the first link has no item");
    return;
  }
  int i = 0;
  for (auto _ : state) item->setText(0, QString("Arm%1").arg(i++));
  if (std::string(link->GetName(nullptr)) != "Arm" + std::to_string(i - 1))
    state.SkipWithError("the rename did not take");
}
BENCHMARK(BM_NodeTreeRename)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return zsbench::RunProgramBenchmarks(argc, argv); }
