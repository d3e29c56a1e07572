// Ray picking through a display graph of 1 000 components of 1 000 triangles
// each, as a view or a ray cast sensor picks: one ray at a time, components
// only (mask 0x4000), level 16, a buffer of 10 hits.
//
// The components stand in a 10 x 10 x 10 lattice, each turned a little, and
// each shows a wavy patch of 1 000 triangles. All elements share one mesh
// through one geometry holder (as instances of one part do), so the graph
// stays small in memory; every element is still tested on its own, under its
// own transform. The rays run from points around the lattice to random points
// inside it, so most pass many component boxes and hit something.
//
// Counter: rays_per_second (also printed once after the run), and
// hit_fraction, the share of rays that hit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "foundation/rmatrix.h"
#include "scene/rbound.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rray.h"
#include "scene/rraypicker.h"
#include "scene/rtransforms.h"

namespace {

constexpr int kSide = 10;          // components per lattice edge
constexpr double kSpacing = 3.0;   // between component centres
constexpr int kQuadsX = 25, kQuadsY = 20;  // 500 quads, 1 000 triangles

// A patch of 2 x 2 units about the origin, its height a gentle wave.
rPolyMesh* Patch() {
  auto* m = new rPolyMesh();
  std::vector<rPolyPoint*> pts;
  for (int j = 0; j <= kQuadsY; ++j)
    for (int i = 0; i <= kQuadsX; ++i) {
      const double x = -1.0 + 2.0 * i / kQuadsX, y = -1.0 + 2.0 * j / kQuadsY;
      pts.push_back(m->AddPoint(x, y, 0.2 * std::sin(3 * x) * std::cos(3 * y)));
    }
  auto at = [&](int i, int j) { return pts[static_cast<std::size_t>(j * (kQuadsX + 1) + i)]; };
  for (int j = 0; j < kQuadsY; ++j)
    for (int i = 0; i < kQuadsX; ++i) {
      rPolygon* a = m->NewPolygon();
      a->AddVertex(at(i, j));
      a->AddVertex(at(i + 1, j));
      a->AddVertex(at(i + 1, j + 1));
      rPolygon* b = m->NewPolygon();
      b->AddVertex(at(i, j));
      b->AddVertex(at(i + 1, j + 1));
      b->AddVertex(at(i, j + 1));
    }
  m->Update(true);
  return m;
}

struct Cell {
  rGeometry shared;  // outlives the elements that borrow it
  rDsgGroup world{"world"};
  rDsgGraph graph;

  Cell() {
    world.SetLevel(rDsgGroup::WorldLevel);
    shared.AllocContainer()->AddSet(Patch());
    for (int k = 0; k < kSide; ++k)
      for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
          auto* comp = new rDsgGroup("component");
          comp->SetLevel(rDsgGroup::ComponentLevel);
          rMatrix m;
          m.SetPosition(i * kSpacing, j * kSpacing, k * kSpacing);
          m.RotateRelZ(7.0 * (i + j + k));
          m.RotateRelX(5.0 * (i - k));
          comp->AllocTransform()->SetLocalMatrix(m);
          auto* shape = new rDsgElement("shape");
          shape->SetGeometry(&shared);
          comp->AddLastChild(shape);
          world.AddLastChild(comp);
        }
    graph.SetRootNode(&world);
  }
  ~Cell() { graph.SetRootNode(nullptr); }
};

std::vector<rRay> Rays(int count) {
  std::mt19937 gen(12345);
  std::uniform_real_distribution<double> inside(0.0, (kSide - 1) * kSpacing);
  std::uniform_real_distribution<double> around(-20.0, (kSide - 1) * kSpacing + 20.0);
  std::vector<rRay> rays;
  for (int n = 0; n < count; ++n) {
    const rVector from(around(gen), around(gen), (kSide - 1) * kSpacing + 30.0);
    const rVector to(inside(gen), inside(gen), inside(gen));
    rays.emplace_back(from, to - from);
  }
  return rays;
}

double g_raysPerSecond = 0.0;

void BM_PickRay(benchmark::State& state) {
  static Cell cell;
  static const std::vector<rRay> rays = Rays(512);
  rRayPicker picker;
  picker.SetLevel(16);
  picker.SetMask(rDsgGroup::ComponentLevel);
  picker.SetBufferSize(10);
  std::size_t n = 0;
  std::int64_t hits = 0;
  for (auto _ : state) {
    picker.SetRay(rays[n++ % rays.size()]);
    hits += cell.graph.RaySelect(&picker) > 0;
    benchmark::DoNotOptimize(picker.GetNearestHit());
  }
  state.counters["rays_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["hit_fraction"] = double(hits) / double(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PickRay)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Prints rays per second once more after the runs, for comparison across
// builds.
struct Report : benchmark::ConsoleReporter {
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("rays_per_second");
      if (it != r.counters.end()) g_raysPerSecond = it->second.value;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Report reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("picking: %.0f rays per second (1 000 components x 1 000 triangles)\n", g_raysPerSecond);
  benchmark::Shutdown();
  return 0;
}
