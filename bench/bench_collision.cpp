// Collision tests per second between two meshes of 10 000 triangles each,
// one of them moving between tests: through rCollisionTraverser (display
// graph update, gathering, cached trees, records) and through the same FCL
// calls made directly on trees built once. Prints the ratio of the direct
// rate to the traverser's (the aim is at most 1.2).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fcl/geometry/bvh/BVH_model.h>
#include <fcl/math/bv/OBBRSS.h>
#include <fcl/narrowphase/collision.h>

#include "benchsupport.h"
#include "foundation/rmatrix.h"
#include "scene/rbound.h"
#include "scene/rcollisiontraverser.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rtransforms.h"

namespace {

constexpr int kRings = 50;
constexpr int kSegments = 100;  // 2 · 50 · 100 = 10 000 triangles

// A closed sphere of radius 1 as points and triangles (poles as many
// points, so every band has the same count).
struct Sphere {
  std::vector<fcl::Vector3d> points;
  std::vector<fcl::Triangle> triangles;
  Sphere() {
    const double pi = std::acos(-1.0);
    for (int r = 0; r <= kRings; ++r) {
      double th = pi * r / kRings;
      for (int s = 0; s < kSegments; ++s) {
        double ph = 2.0 * pi * s / kSegments;
        points.emplace_back(std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th));
      }
    }
    auto at = [](int r, int s) { return std::size_t(r * kSegments + (s % kSegments)); };
    for (int r = 0; r < kRings; ++r)
      for (int s = 0; s < kSegments; ++s) {
        triangles.emplace_back(at(r, s), at(r + 1, s), at(r + 1, s + 1));
        triangles.emplace_back(at(r, s), at(r + 1, s + 1), at(r, s + 1));
      }
  }
};

const Sphere& TheSphere() {
  static const Sphere sphere;
  return sphere;
}

rPolyMesh* MakeMesh() {
  const Sphere& s = TheSphere();
  auto* mesh = new rPolyMesh;
  std::vector<rPolyPoint*> pts;
  for (const auto& p : s.points) pts.push_back(mesh->AddPoint(p.x(), p.y(), p.z()));
  for (const auto& t : s.triangles) {
    rPolygon* poly = mesh->NewPolygon();
    for (int k = 0; k < 3; ++k) poly->AddVertex(pts[t[k]]);
  }
  mesh->Update(true);
  return mesh;
}

// The moving sphere's centre before test i: it swings through the other one,
// so some tests touch and some do not.
double MovingX(std::int64_t i) { return 2.2 * std::cos(double(i % 1000) * 0.00628); }

void BM_Traverser(benchmark::State& state) {
  rDsgGroup world("world");
  auto* a = new rDsgElement("a");
  a->Link(&world);
  a->AllocTransform();
  a->AllocGeometry()->GetContainer()->AddSet(MakeMesh());
  auto* b = new rDsgElement("b");
  b->Link(&world);
  rTransforms* tb = b->AllocTransform();
  b->AllocGeometry()->GetContainer()->AddSet(MakeMesh());
  rDsgGraph graph;
  graph.SetRootNode(&world);
  rTransforms start;
  rCollisionTraverser tr;
  // The trees are built by the first test, outside the timing as the direct
  // variant builds its own.
  tr.BeginCollisionTesting();
  tr.Traverse(a, false, b, false, 0.0);
  tr.EndCollisionTesting();
  std::int64_t i = 0, hits = 0;
  for (auto _ : state) {
    rMatrix m;
    m.SetPosition(MovingX(i++), 0.3, 0.0);
    m.RotateRelZ(double(i % 360));
    tb->SetLocalMatrix(m);
    rDsgUpdateInfo info;
    info.PushTransforms(&start);
    graph.Update(info);
    tr.BeginCollisionTesting();
    hits += tr.Traverse(a, false, b, false, 0.0);
    tr.EndCollisionTesting();
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
  state.counters["builds"] = double(tr.GetBuildCount());
}

void BM_DirectFcl(benchmark::State& state) {
  const Sphere& s = TheSphere();
  auto build = [&] {
    auto model = std::make_unique<fcl::BVHModel<fcl::OBBRSSd>>();
    model->beginModel(int(s.triangles.size()), int(s.points.size()));
    model->addSubModel(s.points, s.triangles);
    model->endModel();
    model->computeLocalAABB();
    return model;
  };
  auto ma = build(), mb = build();
  fcl::Transform3d ta = fcl::Transform3d::Identity();
  std::int64_t i = 0, hits = 0;
  for (auto _ : state) {
    rMatrix m;
    m.SetPosition(MovingX(i++), 0.3, 0.0);
    m.RotateRelZ(double(i % 360));
    fcl::Transform3d tf = fcl::Transform3d::Identity();
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) tf.linear()(r, c) = m(r, c);
      tf.translation()(r) = m(r, 3);
    }
    fcl::CollisionRequestd request;
    fcl::CollisionResultd result;
    fcl::collide(ma.get(), ta, mb.get(), tf, request, result);
    hits += result.isCollision() ? 1 : 0;
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Traverser);
BENCHMARK(BM_DirectFcl);

}  // namespace

int main(int argc, char** argv) {
  zsbench::RateCollector collector;
  if (!zsbench::RunRepeated(argc, argv, collector)) return 1;
  const double traverser = collector.Rate("BM_Traverser"), direct = collector.Rate("BM_DirectFcl");
  if (traverser > 0 && direct > 0) {
    std::printf("\ncollision tests per second, two meshes of 10 000 triangles, one moving\n");
    std::printf("%16s %16s %8s\n", "traverser", "direct FCL", "ratio");
    std::printf("%16.0f %16.0f %8.2f\n", traverser, direct, direct / traverser);
  }
  benchmark::Shutdown();
  return 0;
}
