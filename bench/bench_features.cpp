// Evaluating a feature tree of about 2 000 features: 300 placed groups of
// seven (a transform with a box, a cylinder, an extruded square and a
// linear clone of a cone), and re-evaluating one operation in place
// (LocalUpdate) after a change below it, in trees of 420 and 2 100
// features. The local update scans the tree's sets once to drop the old
// ones, so it grows with the tree, but stays far below a whole evaluation.
#include <benchmark/benchmark.h>

#include <string>

#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "service/rfeature.h"
#include "service/rfeatures.h"

namespace {

rGeoFeature* BenchSquare() {
  auto* m = new rPolyMesh();
  rPolygon* f = m->NewPolygon();
  for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}}) f->AddVertex(m->AddPoint(x, y, 0));
  m->Update(true);
  auto* g = new rGeoFeature();
  g->AddMesh(m);
  return g;
}

// groups x 5 features (transform, box, cylinder, extrude + profile, clone +
// cone = 7 nodes, 5 of them making geometry).
rFeatureNode* BenchGroup(int i) {
  auto* t = new rTransformFeature();
  t->SetParameter("Transform", ("Tx(" + std::to_string(i * 150) + ")").c_str());
  t->AddLastChild(new rPrimitiveBoxFeature());
  auto* cyl = new rPrimitiveCylinderFeature();
  cyl->SetParameter("Sections", "12");
  t->AddLastChild(cyl);
  auto* extrude = new rExtrudeFeature();
  extrude->AddLastChild(BenchSquare());
  t->AddLastChild(extrude);
  auto* clone = new rLinearCloneFeature();
  clone->SetParameter("Count", "3");
  auto* cone = new rPrimitiveConeFeature();
  cone->SetParameter("Sections", "12");
  clone->AddLastChild(cone);
  t->AddLastChild(clone);
  return t;
}

struct BenchTree {
  rRootFeature root;
  rGeoContainer geometry;
  explicit BenchTree(int groups) {
    root.SetGeometry(&geometry);
    for (int i = 0; i < groups; ++i) root.AddLastChild(BenchGroup(i));
  }
  void Evaluate() {
    rFeatureEvaluation ev;
    root.EvaluateFeaturesBegin(&ev, true);
    root.EvaluateFeaturesEnd(&ev, true);
  }
  int Features() {
    int n = 0;
    for (auto it = root.Begin(); !it.AtEnd(); ++it) ++n;
    return n - 1;
  }
};

void BM_EvaluateFeatureTree(benchmark::State& state) {
  BenchTree tree(int(state.range(0)));
  for (auto _ : state) {
    tree.Evaluate();
    benchmark::DoNotOptimize(tree.geometry.Count());
  }
  state.counters["features"] = tree.Features();
  state.counters["sets"] = tree.geometry.Count();
}
BENCHMARK(BM_EvaluateFeatureTree)->Arg(60)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_LocalUpdateOfOneOperation(benchmark::State& state) {
  BenchTree tree(int(state.range(0)));
  tree.Evaluate();
  rFeatureNode* clone = tree.root.GetChild(int(state.range(0)) / 2)->GetChild(3);
  for (auto _ : state) clone->GetFirstChild()->LocalUpdate(nullptr);
  state.counters["features"] = tree.Features();
}
BENCHMARK(BM_LocalUpdateOfOneOperation)->Arg(60)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
