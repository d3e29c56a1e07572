// Slicing a geometry feature whose cut must be capped ("geoClipDivideFeature"):
// a plate of k x k cells, each with a round hole of eight corners, cut
// across its thickness (the caps: the outline with k² holes), a gear of
// T teeth cut across its height (the caps: one outline of 4T corners), from
// about 1 000 to 50 000 faces, and a part of long fins around a bore (the
// caps: an outline of long slanted edges with one hole), up to 85 000. The
// "per_face" counter is the time per face of the mesh; it should stay
// about the same from the smallest to the largest. The caps alone (rMeshOps::TriangulateRegion on the plate's
// outline with its holes, on the gear's outline and on a star with one
// hole, "per_point") show the triangulation apart from the mesh work around
// it, and so does a long rough outline without holes. The caps are cut by
// a sweep into pieces each line across meets once; per point at 25 000,
// 100 000 and 400 000 points (Release, on a busy machine), where cutting
// ears took 2.3, 3.8 and 9.1 µs on the rough outline, 0.89, 1.3 and 2.1 µs
// on the gear and 1.6, 2.0 and 2.3 µs on the plate, the sweep takes 0.74,
// 0.96 and 1.3 µs, 0.55, 0.59 and 0.68 µs, and 0.75, 0.79 and 0.88 µs: the
// rise left is the memory traffic of the larger rings.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "service/rfeature.h"
#include "service/rfeatures.h"
#include "service/rmodelingcommands.h"
#include "service/rregiontriangulation.h"
#include "holeplatemesh.h"

namespace {

// k x k cells of 10 x 10 from z 0 to 4, each with a hole of radius 3 and
// eight corners: 16k² + 4k faces.
rPolyMesh* Plate(int k) { return zstest::HolePlateMesh(k, 8); }

// A gear of teeth four corners each (pitch about 2.5, height 2) from z 0
// to 10; its top and bottom one face each. 4T + 2 faces.
rPolyMesh* Gear(int teeth) {
  const double inner = teeth * 0.4;
  auto* m = new rPolyMesh();
  std::vector<rPolyPoint*> lo, hi;
  for (int t = 0; t < teeth; ++t)
    for (auto [r, share] : {std::pair{inner, 0.0}, {inner + 2, 0.2}, {inner + 2, 0.5}, {inner, 0.7}}) {
      const double a = 2.0 * M_PI * (t + share) / teeth;
      lo.push_back(m->AddPoint(r * std::cos(a), r * std::sin(a), 0));
      hi.push_back(m->AddPoint(r * std::cos(a), r * std::sin(a), 10));
    }
  const std::size_t n = lo.size();
  for (std::size_t i = 0; i < n; ++i) {
    rPolygon* f = m->NewPolygon();
    for (rPolyPoint* p : {lo[i], lo[(i + 1) % n], hi[(i + 1) % n], hi[i]}) f->AddVertex(p);
  }
  rPolygon* bottom = m->NewPolygon();
  for (std::size_t i = n; i-- > 0;) bottom->AddVertex(lo[i]);
  rPolygon* top = m->NewPolygon();
  for (rPolyPoint* p : hi) top->AddVertex(p);
  m->Update(true);
  return m;
}

// The walls of a part with F long fins (four corners each, reaching from
// radius F·0.1 to F·0.3) around a bore of B corners of radius F·0.05, from
// z 0 to 10 (no top or bottom: the cut closes it): 4F + B faces. Its cap is
// an outline of long slanted edges with one hole.
rPolyMesh* FinnedWithBore(int fins) {
  const double inner = fins * 0.1, outer = fins * 0.3, bore = fins * 0.05;
  auto* m = new rPolyMesh();
  auto walls = [&](const std::vector<std::pair<double, double>>& ring, bool inward) {
    std::vector<rPolyPoint*> lo, hi;
    for (auto [x, y] : ring) {
      lo.push_back(m->AddPoint(x, y, 0));
      hi.push_back(m->AddPoint(x, y, 10));
    }
    const std::size_t n = lo.size();
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;
      rPolygon* f = m->NewPolygon();
      if (inward)
        for (rPolyPoint* p : {lo[j], lo[i], hi[i], hi[j]}) f->AddVertex(p);
      else
        for (rPolyPoint* p : {lo[i], lo[j], hi[j], hi[i]}) f->AddVertex(p);
    }
  };
  std::vector<std::pair<double, double>> outline, hole;
  for (int t = 0; t < fins; ++t)
    for (auto [r, share] : {std::pair{inner, 0.0}, {outer, 0.3}, {outer, 0.4}, {inner, 0.7}}) {
      const double a = 2.0 * M_PI * (t + share) / fins;
      outline.push_back({r * std::cos(a), r * std::sin(a)});
    }
  const int corners = fins * 4 / 3;
  for (int q = 0; q < corners; ++q) {
    const double a = 2.0 * M_PI * q / corners;
    hole.push_back({bore * std::cos(a), bore * std::sin(a)});
  }
  walls(outline, false);
  walls(hole, true);
  m->Update(true);
  return m;
}

// Each run slices a fresh feature; only the slice is timed.
void Run(benchmark::State& state, rPolyMesh* (*make)(int), const rVector& point) {
  int faces = 0;
  for (auto _ : state) {
    rRootFeature root;
    rGeoContainer geometry;
    root.SetGeometry(&geometry);
    auto* g = new rGeoFeature();
    rPolyMesh* mesh = make(int(state.range(0)));
    faces = mesh->PolygonCount();
    g->AddMesh(mesh);
    root.AddLastChild(g);
    rFeatureEvaluation ev;
    root.EvaluateFeaturesBegin(&ev, true);
    root.EvaluateFeaturesEnd(&ev, true);
    const auto start = std::chrono::steady_clock::now();
    rGeoFeature* front = rFeatureClipCommand::Slice(g, point, rVector(0, 0, 1));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!front) state.SkipWithError("the plane cut nothing");
    benchmark::DoNotOptimize(front);
  }
  state.counters["faces"] = faces;
  state.counters["per_face"] =
      benchmark::Counter(faces, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(int64_t(state.iterations()) * faces);
}

void BM_SlicePlateWithHoles(benchmark::State& state) { Run(state, Plate, rVector(0, 0, 1.5)); }
void BM_SliceGear(benchmark::State& state) { Run(state, Gear, rVector(0, 0, 3)); }
void BM_SliceFinnedWithBore(benchmark::State& state) { Run(state, FinnedWithBore, rVector(0, 0, 3)); }

// The cap of the plate cut across: its outline (4k corners) and k² holes.
void PlateCap(int k, std::vector<rMeshOps::Point2>& pts, std::vector<int>& outer,
              std::vector<std::vector<int>>& holes) {
  for (int s = 0; s < 4; ++s)
    for (int i = 0; i < k; ++i) {
      const double t = 10.0 * i, w = 10.0 * k;
      const rMeshOps::Point2 p[4] = {{t, 0}, {w, t}, {w - t, w}, {0, w - t}};
      outer.push_back(int(pts.size()));
      pts.push_back(p[s]);
    }
  for (int j = 0; j < k; ++j)
    for (int i = 0; i < k; ++i) {
      std::vector<int> hole;
      for (int q = 7; q >= 0; --q) {
        const double a = 2 * M_PI * q / 8;
        hole.push_back(int(pts.size()));
        pts.push_back({10.0 * i + 5 + 3 * std::cos(a), 10.0 * j + 5 + 3 * std::sin(a)});
      }
      holes.push_back(hole);
    }
}

// The cap of the gear cut across: one outline of 4T corners.
void GearCap(int teeth, std::vector<rMeshOps::Point2>& pts, std::vector<int>& outer,
             std::vector<std::vector<int>>&) {
  const double inner = teeth * 0.4;
  for (int t = 0; t < teeth; ++t)
    for (auto [r, share] : {std::pair{inner, 0.0}, {inner + 2, 0.2}, {inner + 2, 0.5}, {inner, 0.7}}) {
      const double a = 2.0 * M_PI * (t + share) / teeth;
      outer.push_back(int(pts.size()));
      pts.push_back({r * std::cos(a), r * std::sin(a)});
    }
}

void RunCap(benchmark::State& state,
            void (*make)(int, std::vector<rMeshOps::Point2>&, std::vector<int>&, std::vector<std::vector<int>>&)) {
  std::vector<rMeshOps::Point2> pts;
  std::vector<int> outer;
  std::vector<std::vector<int>> holes;
  make(int(state.range(0)), pts, outer, holes);
  for (auto _ : state) benchmark::DoNotOptimize(rMeshOps::TriangulateRegion(pts, outer, holes, 1e-5));
  state.counters["points"] = double(pts.size());
  state.counters["per_point"] = benchmark::Counter(double(pts.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                                            benchmark::Counter::kInvert);
}

// A star of n points (radii 100 and 1 000 by turns) with a round hole of
// 64 corners: long slanted edges, each crossing many buckets of the grid
// that joins the hole.
void StarCap(int n, std::vector<rMeshOps::Point2>& pts, std::vector<int>& outer,
             std::vector<std::vector<int>>& holes) {
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * M_PI * i / n, r = i % 2 ? 100.0 : 1000.0;
    outer.push_back(int(pts.size()));
    pts.push_back({r * std::cos(a), r * std::sin(a)});
  }
  std::vector<int> hole;
  for (int q = 63; q >= 0; --q) {
    const double a = 2.0 * M_PI * q / 64;
    hole.push_back(int(pts.size()));
    pts.push_back({50.0 * std::cos(a), 50.0 * std::sin(a)});
  }
  holes.push_back(hole);
}

// A long outline without holes: n points around a circle of radius 1 000,
// each at a radius drawn between 800 and 1 200 (a fixed seed), as a rough
// edge gives: every other point the tip of a long thin spike, so that most
// ears are needles reaching across many of the points around them.
void RoughCap(int n, std::vector<rMeshOps::Point2>& pts, std::vector<int>& outer, std::vector<std::vector<int>>&) {
  std::mt19937 random(1);
  std::uniform_real_distribution<double> radius(800.0, 1200.0);
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * M_PI * i / n, r = radius(random);
    outer.push_back(int(pts.size()));
    pts.push_back({r * std::cos(a), r * std::sin(a)});
  }
}

void BM_CapOfPlate(benchmark::State& state) { RunCap(state, PlateCap); }
void BM_CapOfRoughOutline(benchmark::State& state) { RunCap(state, RoughCap); }
void BM_CapOfStar(benchmark::State& state) { RunCap(state, StarCap); }
void BM_CapOfGear(benchmark::State& state) { RunCap(state, GearCap); }

}  // namespace

// k 8, 16, 28, 56: 1 056, 4 160, 12 656 and 50 400 faces.
BENCHMARK(BM_SlicePlateWithHoles)->Arg(8)->Arg(16)->Arg(28)->Arg(56)->UseManualTime()->Unit(benchmark::kMillisecond);
// 250 to 12 500 teeth: 1 002 to 50 002 faces.
BENCHMARK(BM_SliceGear)->Arg(250)->Arg(1000)->Arg(3000)->Arg(12500)->UseManualTime()->Unit(benchmark::kMillisecond);
// 1 000 to 16 000 fins around a bore: 5 333 to 85 333 faces.
BENCHMARK(BM_SliceFinnedWithBore)->Arg(1000)->Arg(4000)->Arg(12000)->Arg(16000)->UseManualTime()->Unit(benchmark::kMillisecond);
// The caps alone: 544 to 398 724 points for the plate (25 312, 99 012 and
// 398 724 at k 56, 111 and 223), 1 000 to 400 000 for the gear.
BENCHMARK(BM_CapOfPlate)->Arg(8)->Arg(16)->Arg(28)->Arg(56)->Arg(111)->Arg(223)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CapOfGear)
    ->Arg(250)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(6250)
    ->Arg(25000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
// Long outlines without holes: 25 000 to 400 000 points.
BENCHMARK(BM_CapOfRoughOutline)->Arg(25000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);
// A star of 4 000 to 32 000 points with one hole.
BENCHMARK(BM_CapOfStar)->Arg(4000)->Arg(8000)->Arg(16000)->Arg(32000)->Unit(benchmark::kMillisecond);
