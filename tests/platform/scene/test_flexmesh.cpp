// Deformable meshes: building from points and triangles or from a polygon
// mesh, the rest points, the deformation that deformers accumulate (reset,
// weighted shares, indices outside the mesh), the box that follows the
// deformed points, and weak links.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/rmatrix.h"
#include "rt/rtsmartptr.h"
#include "scene/rflexmesh.h"
#include "scene/rframe.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"

namespace {

void ExpectDeformed(const rFlexMesh& m, int i, double x, double y, double z) {
  const double* p = m.GetDeformedPoint(i);
  ASSERT_NE(p, nullptr) << "point " << i;
  EXPECT_NEAR(p[0], x, 1e-12) << "point " << i;
  EXPECT_NEAR(p[1], y, 1e-12) << "point " << i;
  EXPECT_NEAR(p[2], z, 1e-12) << "point " << i;
  EXPECT_EQ(p[3], 1.0) << "point " << i;
}

void ExpectBox(const rGeoSet& s, const rVector& lo, const rVector& hi) {
  const rBBox& b = s.GetBBox();
  ASSERT_TRUE(b.IsValid());
  EXPECT_NEAR(b.GetMin().x, lo.x, 1e-12);
  EXPECT_NEAR(b.GetMin().y, lo.y, 1e-12);
  EXPECT_NEAR(b.GetMin().z, lo.z, 1e-12);
  EXPECT_NEAR(b.GetMax().x, hi.x, 1e-12);
  EXPECT_NEAR(b.GetMax().y, hi.y, 1e-12);
  EXPECT_NEAR(b.GetMax().z, hi.z, 1e-12);
}

// A strip of two triangles over the unit square in z = 0.
struct Strip {
  rFlexMesh mesh;
  Strip() {
    mesh.AddPoint(rVector(0, 0, 0));
    mesh.AddPoint(rVector(1, 0, 0));
    mesh.AddPoint(rVector(1, 1, 0));
    mesh.AddPoint(rVector(0, 1, 0));
    mesh.AddTriangle(0, 1, 2);
    mesh.AddTriangle(0, 2, 3);
  }
};

TEST(FlexMesh, BuiltFromPointsAndTriangles) {
  Strip s;
  EXPECT_EQ(s.mesh.GetKind(), rFlexMesh::kKind);
  EXPECT_EQ(s.mesh.GetPointCount(), 4);
  EXPECT_EQ(s.mesh.GetPolygonCount(), 2);
  const unsigned int* t = s.mesh.GetTriangleBuffer();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::vector<unsigned int>(t, t + 6), (std::vector<unsigned int>{0, 1, 2, 0, 2, 3}));
  // Until a deformer runs the deformed points are the rest points, laid out
  // as one array of four doubles per point.
  for (int i = 0; i < 4; ++i) {
    rVector p = s.mesh.GetPoint(i);
    ExpectDeformed(s.mesh, i, p.x, p.y, p.z);
    EXPECT_EQ(s.mesh.GetDeformedPoint(i), s.mesh.GetDeformedPoint() + 4 * i);
  }
  ExpectBox(s.mesh, rVector(0, 0, 0), rVector(1, 1, 0));

  // A triangle naming a point the mesh lacks is refused.
  for (auto bad : {std::vector<int>{0, 1, 4}, {-1, 1, 2}, {0, 7, 2}}) {
    EXPECT_FALSE(s.mesh.AddTriangle(bad[0], bad[1], bad[2]));
  }
  EXPECT_EQ(s.mesh.GetPolygonCount(), 2);

  rFlexMesh empty;
  EXPECT_EQ(empty.GetTriangleBuffer(), nullptr);
  EXPECT_EQ(empty.GetDeformedPoint(), nullptr);
  EXPECT_FALSE(empty.GetBBox().IsValid());
}

TEST(FlexMesh, TakesAPolygonMeshTriangulated) {
  rPolyMesh poly;
  // A concave L-shaped hexagon and a triangle sharing its corner points.
  const double l[][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  rPolygon* hex = poly.NewPolygon();
  std::vector<rPolyPoint*> pts;
  for (const auto& c : l) pts.push_back(poly.AddPoint(c[0], c[1], 0.0));
  for (rPolyPoint* p : pts) hex->AddVertex(p);
  rPolyPoint* top = poly.AddPoint(0.0, 0.0, 3.0);
  rPolygon* tri = poly.NewPolygon();
  tri->AddVertex(pts[0]);
  tri->AddVertex(pts[1]);
  tri->AddVertex(top);
  poly.Update(true);

  rFlexMesh flex(poly);
  EXPECT_EQ(poly.PolygonCount(), 2);  // the source keeps its polygons
  EXPECT_EQ(flex.GetPointCount(), 7);
  EXPECT_EQ(flex.GetPolygonCount(), 4 + 1);
  for (int i = 0; i < 7; ++i) {
    const rVector& want = poly.GetPoint(i)->position;
    rVector have = flex.GetPoint(i);
    EXPECT_EQ(have.x, want.x);
    EXPECT_EQ(have.y, want.y);
    EXPECT_EQ(have.z, want.z);
  }
  // The triangles cover the hexagon's area (3) and keep its orientation.
  const unsigned int* t = flex.GetTriangleBuffer();
  double area = 0.0;
  for (int k = 0; k < flex.GetPolygonCount(); ++k) {
    rVector a = flex.GetPoint(int(t[3 * k])), b = flex.GetPoint(int(t[3 * k + 1])), c = flex.GetPoint(int(t[3 * k + 2]));
    if (a.z == 0.0 && b.z == 0.0 && c.z == 0.0) area += ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0;
  }
  EXPECT_NEAR(area, 3.0, 1e-12);
  ExpectBox(flex, rVector(0, 0, 0), rVector(2, 2, 3));
}

TEST(FlexMesh, DeformationAccumulatesWeightedShares) {
  // Each case: the weighted positions two deformers give a vertex after a
  // reset; the vertex ends at their sum.
  struct Share {
    int vertex;
    rVector d;
  };
  struct Case {
    const char* name;
    std::vector<Share> shares;
    int vertex;
    rVector expected;
  };
  const Case cases[] = {
      {"one deformer, weight 1", {{2, rVector(3, 4, 5)}}, 2, rVector(3, 4, 5)},
      {"two halves", {{1, rVector(1, 0, 0) * 0.5}, {1, rVector(1, 2, 0) * 0.5}}, 1, rVector(1, 1, 0)},
      {"weights 0.25 and 0.75", {{3, rVector(0, 4, 0) * 0.25}, {3, rVector(0, 0, 4) * 0.75}}, 3, rVector(0, 1, 3)},
      {"no share: the origin", {{0, rVector(1, 1, 1)}}, 3, rVector(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Strip s;
    s.mesh.ResetDeformation();
    for (const Share& sh : c.shares) EXPECT_TRUE(s.mesh.UpdatePointDeformation(sh.vertex, sh.d));
    ExpectDeformed(s.mesh, c.vertex, c.expected.x, c.expected.y, c.expected.z);
    // The rest points stay.
    EXPECT_EQ(s.mesh.GetPoint(2).x, 1.0);
    EXPECT_EQ(s.mesh.GetPoint(2).y, 1.0);
  }

  // Updates repeat per step; a reset starts the next step afresh.
  Strip s;
  for (int step = 0; step < 3; ++step) {
    s.mesh.ResetDeformation();
    for (int i = 0; i < 4; ++i) {
      rVector p = s.mesh.GetPoint(i);
      s.mesh.UpdatePointDeformation(i, (p + rVector(0, 0, 1.0 + step)) * 1.0);
    }
  }
  for (int i = 0; i < 4; ++i) ExpectDeformed(s.mesh, i, s.mesh.GetPoint(i).x, s.mesh.GetPoint(i).y, 3.0);

  // Indices outside the mesh change nothing.
  for (int bad : {-1, 4, 1 << 30}) {
    EXPECT_FALSE(s.mesh.UpdatePointDeformation(bad, rVector(9, 9, 9)));
    EXPECT_EQ(s.mesh.GetDeformedPoint(bad), nullptr);
    rVector p = s.mesh.GetPoint(bad);
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.y, 0.0);
    EXPECT_EQ(p.z, 0.0);
  }
  ExpectBox(s.mesh, rVector(0, 0, 3), rVector(1, 1, 3));
}

TEST(FlexMesh, BoxAndContainerFollowTheDeformedPoints) {
  rGeoContainer container;
  auto* mesh = new rFlexMesh;
  for (int i = 0; i < 3; ++i) mesh->AddPoint(rVector(i, 0, 0));
  mesh->AddTriangle(0, 1, 2);
  container.AddSet(mesh, true);
  ExpectBox(*mesh, rVector(0, 0, 0), rVector(2, 0, 0));
  const std::uint32_t revision = mesh->GetRevision();

  mesh->ResetDeformation();
  ExpectBox(*mesh, rVector(0, 0, 0), rVector(0, 0, 0));
  mesh->UpdatePointDeformation(1, rVector(0, -2, 5));
  mesh->UpdatePointDeformation(2, rVector(4, 0, 0));
  EXPECT_GT(mesh->GetRevision(), revision);
  ExpectBox(*mesh, rVector(0, -2, 0), rVector(4, 0, 5));
  const rBBox& b = container.GetBBox();
  ASSERT_TRUE(b.IsValid());
  EXPECT_EQ(b.GetMax().x, 4.0);
  EXPECT_EQ(b.GetMin().y, -2.0);

  // A transform moves rest and deformed points alike.
  rMatrix m;
  m.TranslateRel(10, 0, 0);
  m.RotateRelZ(90);
  mesh->Transform(m);
  ExpectDeformed(*mesh, 2, 10, 4, 0);
  EXPECT_NEAR(mesh->GetPoint(1).x, 10.0, 1e-12);
  EXPECT_NEAR(mesh->GetPoint(1).y, 1.0, 1e-12);
  ExpectBox(*mesh, rVector(10, 0, 0), rVector(12, 4, 5));
}

TEST(FlexMesh, CopiesAndWeakLinks) {
  Strip s;
  s.mesh.ResetDeformation();
  s.mesh.UpdatePointDeformation(0, rVector(1, 2, 3));
  rTSmartPtr<rFlexMesh> watch(&s.mesh);
  std::unique_ptr<rFlexMesh> copy(s.mesh.Clone());
  EXPECT_EQ(copy->GetPolygonCount(), 2);
  ExpectDeformed(*copy, 0, 1, 2, 3);
  EXPECT_EQ(copy->ListenerCount(), 0);  // a copy is watched by no one

  {
    auto* dying = new rFlexMesh(*copy);
    rTSmartPtr<rFlexMesh> link(dying);
    ASSERT_EQ(link.Get(), dying);
    delete dying;
    EXPECT_TRUE(link.IsNull());
  }
  EXPECT_EQ(watch.Get(), &s.mesh);
}

}  // namespace

namespace {

// The polygon-mesh form (what exports take) is the surface as drawn: the
// deformed points with the triangles; a plain mesh gives a copy of itself
// and a set without faces gives none.
TEST(FlexMesh, ItsPolygonMeshIsTheDeformedSurface) {
  rFlexMesh flex;
  for (const rVector& p : {rVector(0.0), rVector(10.0, 0.0, 0.0), rVector(0.0, 10.0, 0.0)}) flex.AddPoint(p);
  ASSERT_TRUE(flex.AddTriangle(0, 1, 2));
  flex.ResetDeformation();
  for (int i = 0; i < 3; ++i) flex.UpdatePointDeformation(i, flex.GetPoint(i) + rVector(0.0, 0.0, 5.0));

  std::unique_ptr<rPolyMesh> mesh(flex.CreatePolyMesh());
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->PointCount(), 3);
  ASSERT_EQ(mesh->PolygonCount(), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(mesh->GetPoint(i)->position, flex.GetPoint(i) + rVector(0.0, 0.0, 5.0));
  EXPECT_EQ(mesh->GetPolygon(0)->GetNormal(), rVector(0.0, 0.0, 1.0));  // the triangle's turn is kept
  EXPECT_EQ(mesh->GetContainer(), nullptr);

  std::unique_ptr<rPolyMesh> copy(mesh->CreatePolyMesh());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.get(), mesh.get());
  EXPECT_EQ(copy->PointCount(), 3);
  EXPECT_EQ(rFrameSet().CreatePolyMesh(), nullptr);
}

}  // namespace
