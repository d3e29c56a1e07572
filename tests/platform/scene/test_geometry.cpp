// Geometry sets: polygon meshes (normals, edges and mates, triangulation,
// ray hits, point numbering), the geometry container (ownership, bound after
// a transform, moving content), line and text sets, and particles.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/rmatrix.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rgeocontainer.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rparticleset.h"
#include "scene/rpolymesh.h"
#include "scene/rtextset.h"

namespace {

struct XY {
  double x, y;
};

// A polygon in the plane z = 0 through the given corners, in order.
rPolygon* AddPolygon(rPolyMesh& mesh, const std::vector<XY>& corners) {
  rPolygon* poly = mesh.NewPolygon();
  for (const XY& c : corners) poly->AddVertex(mesh.AddPoint(c.x, c.y, 0.0));
  return poly;
}

void ExpectVector(const rVector& v, double x, double y, double z, double tol = 1e-12) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

// Signed area of a triangle in the plane z = 0 (positive counter-clockwise).
double SignedArea(const rPolygon* tri) {
  const rVector& a = tri->GetVertex(0)->GetPoint()->position;
  const rVector& b = tri->GetVertex(1)->GetPoint()->position;
  const rVector& c = tri->GetVertex(2)->GetPoint()->position;
  return 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

// A notched quad: (2, 1) is a reflex corner, so a fan from the first corner
// would put a triangle outside the polygon. Area 10.
const std::vector<XY> kNotched = {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}};

}  // namespace

// --- polygons and meshes -----------------------------------------------------

TEST(PolyMesh, NormalsFollowTheWindingInAnyPlane) {
  rPolyMesh mesh;
  rPolygon* ccw = AddPolygon(mesh, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  rPolygon* cw = AddPolygon(mesh, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  // A quad in the x-z plane, running counter-clockwise seen from -y.
  rPolygon* side = mesh.NewPolygon();
  for (const rVector& p : {rVector(0, 0, 0), rVector(1, 0, 0), rVector(1, 0, 1), rVector(0, 0, 1)})
    side->AddVertex(mesh.AddPoint(p));
  mesh.Update(true);

  ExpectVector(ccw->GetNormal(), 0, 0, 1);
  ExpectVector(cw->GetNormal(), 0, 0, -1);
  ExpectVector(side->GetNormal(), 0, -1, 0);
  // Every vertex use carries its polygon's normal and the ring closes.
  const rVertex* v = side->GetVertex(0);
  for (int i = 0; i < side->VertexCount(); ++i, v = v->GetNext()) {
    EXPECT_FLOAT_EQ(v->GetNormal()[1], -1.0f);
    EXPECT_EQ(v, side->GetVertex(i));
  }
  EXPECT_EQ(v, side->GetVertex(0));
}

TEST(PolyMesh, EdgesMatesAndCategories) {
  // Two unit squares sharing the edge x = 1; the second is folded up by 90
  // degrees when fold is true.
  for (bool fold : {false, true}) {
    SCOPED_TRACE(fold ? "folded" : "flat");
    rPolyMesh mesh;
    rPolyPoint* a = mesh.AddPoint(0, 0, 0);
    rPolyPoint* b = mesh.AddPoint(1, 0, 0);
    rPolyPoint* c = mesh.AddPoint(1, 1, 0);
    rPolyPoint* d = mesh.AddPoint(0, 1, 0);
    rPolyPoint* e = fold ? mesh.AddPoint(1, 0, 1) : mesh.AddPoint(2, 0, 0);
    rPolyPoint* f = fold ? mesh.AddPoint(1, 1, 1) : mesh.AddPoint(2, 1, 0);
    rPolygon* left = mesh.NewPolygon();
    for (rPolyPoint* p : {a, b, c, d}) left->AddVertex(p);
    rPolygon* right = mesh.NewPolygon();
    for (rPolyPoint* p : {b, e, f, c}) right->AddVertex(p);
    mesh.Update(true);

    ASSERT_EQ(mesh.Edges().size(), 7u);
    int open = 0;
    const rEdge* shared = nullptr;
    for (const rEdge* edge : mesh.Edges()) {
      if (edge->category == rEdge::Open) ++open;
      if (edge->uses.size() == 2) shared = edge;
    }
    EXPECT_EQ(open, 6);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->category, fold ? rEdge::Sharp : rEdge::Smooth);

    // The use b->c of the left square and c->b of the right one are mates.
    rVertex* bc = left->GetVertex(1);
    rVertex* cb = right->GetVertex(3);
    EXPECT_EQ(bc->GetEdge(), shared);
    EXPECT_EQ(bc->GetMate(), cb);
    EXPECT_EQ(cb->GetMate(), bc);
    EXPECT_EQ(left->GetVertex(0)->GetMate(), nullptr);
  }
}

TEST(PolyMesh, RemovingAPolygonDropsMatesThatPointedAtIt) {
  rPolyMesh mesh;
  rPolyPoint* p[4] = {mesh.AddPoint(0, 0, 0), mesh.AddPoint(1, 0, 0), mesh.AddPoint(1, 1, 0), mesh.AddPoint(0, 1, 0)};
  rPolygon* t1 = mesh.NewPolygon();
  for (int i : {0, 1, 2}) t1->AddVertex(p[i]);
  rPolygon* t2 = mesh.NewPolygon();
  for (int i : {0, 2, 3}) t2->AddVertex(p[i]);
  mesh.Update(true);
  ASSERT_NE(t1->GetVertex(2)->GetMate(), nullptr);

  ASSERT_TRUE(mesh.RemovePolygon(t2));
  EXPECT_EQ(t1->GetVertex(2)->GetMate(), nullptr);
  mesh.Update(true);
  EXPECT_EQ(mesh.Edges().size(), 3u);
  EXPECT_FALSE(mesh.RemovePolygon(t2));  // already gone
}

TEST(PolyMesh, TriangulatesQuadsAndConcavePolygons) {
  struct Case {
    const char* name;
    std::vector<XY> corners;
    double area;
  };
  const Case cases[] = {
      {"quad", {{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 2.0},
      {"notched", kNotched, 10.0},
      {"L shape", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 3.0},
      {"clockwise notched", {{0, 4}, {2, 1}, {4, 4}, {4, 0}, {0, 0}}, -10.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rPolyMesh mesh;
    rTSmartRefPtr<rMaterial> red(new rMaterial("red"));
    rPolygon* poly = AddPolygon(mesh, c.corners);
    poly->SetMaterial(red.Get());
    poly->flags = rPrimSelected;
    const rPolygon* triangle = AddPolygon(mesh, {{10, 10}, {11, 10}, {10, 11}});
    mesh.Update(true);
    const double nz = poly->GetNormal().z;

    const int made = mesh.Triangulate();
    const int expected = static_cast<int>(c.corners.size()) - 2;
    EXPECT_EQ(made, expected);
    ASSERT_EQ(mesh.PolygonCount(), expected + 1);
    // The triangle that was already there stays, after the new triangles.
    EXPECT_EQ(mesh.GetPolygon(expected), triangle);

    // Every triangle keeps the orientation (no triangle folds over or lies
    // outside), so the signed areas add up to the polygon's area.
    double sum = 0.0;
    for (int i = 0; i < expected; ++i) {
      const rPolygon* t = mesh.GetPolygon(i);
      ASSERT_EQ(t->VertexCount(), 3);
      const double a = SignedArea(t);
      EXPECT_GT(a * c.area, 0.0) << "triangle " << i;
      sum += a;
      EXPECT_DOUBLE_EQ(t->GetNormal().z, nz);
      EXPECT_EQ(t->GetMaterial(), red.Get());
      EXPECT_EQ(t->flags, rPrimSelected);
    }
    EXPECT_NEAR(sum, c.area, 1e-12);
    // Inner edges were rebuilt with mates.
    int inner = 0;
    for (const rEdge* e : mesh.Edges()) inner += e->uses.size() == 2;
    EXPECT_EQ(inner, expected - 1);
  }
}

TEST(PolyMesh, RayIntersection) {
  struct Case {
    const char* name;
    rVector origin, dir;
    bool hit;
    rVector point;
    double t;
  };
  // The notched quad: (2, 3) lies in the notch, outside the polygon.
  const Case cases[] = {
      {"from above", {1, 0.5, 5}, {0, 0, -1}, true, {1, 0.5, 0}, 5.0},
      {"from below (back side)", {1, 0.5, -2}, {0, 0, 1}, true, {1, 0.5, 0}, 2.0},
      {"slanted", {0, 0, 2}, {1, 0.25, -1}, true, {2, 0.5, 0}, 2.0},
      {"in the notch", {2, 3, 5}, {0, 0, -1}, false, {}, 0},
      {"beside", {5, 1, 5}, {0, 0, -1}, false, {}, 0},
      {"pointing away", {1, 0.5, 5}, {0, 0, 1}, false, {}, 0},
      {"parallel", {1, 0.5, 0}, {1, 0, 0}, false, {}, 0},
  };
  rPolyMesh mesh;
  rPolygon* poly = AddPolygon(mesh, kNotched);
  mesh.Update(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rVector p(-1, -1, -1);
    double t = -1;
    EXPECT_EQ(poly->IntersectsRay(c.origin, c.dir, &p, &t), c.hit);
    if (c.hit) {
      ExpectVector(p, c.point.x, c.point.y, c.point.z);
      EXPECT_NEAR(t, c.t, 1e-12);
    } else {
      EXPECT_EQ(t, -1);
    }
  }
  // A polygon with fewer than three corners is never hit.
  rPolygon* line = AddPolygon(mesh, {{0, 0}, {1, 0}});
  EXPECT_FALSE(line->IntersectsRay(rVector(0.5, 0, 1), rVector(0, 0, -1)));
}

TEST(PolyMesh, RenumberingAfterRemovingPoints) {
  rPolyMesh mesh;
  rPolyPoint* p[5];
  for (int i = 0; i < 5; ++i) p[i] = mesh.AddPoint(i, 0, 0);
  rPolygon* poly = mesh.NewPolygon();
  for (int i : {0, 2, 4}) poly->AddVertex(p[i]);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p[i]->index, i);

  EXPECT_FALSE(mesh.RemovePoint(p[2]));  // used by the polygon
  EXPECT_TRUE(mesh.RemovePoint(p[1]));
  EXPECT_TRUE(mesh.RemovePoint(p[3]));
  EXPECT_FALSE(mesh.RemovePoint(nullptr));
  ASSERT_EQ(mesh.PointCount(), 3);
  mesh.RenumberPoints();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(mesh.GetPoint(i)->index, i);
  EXPECT_EQ(poly->GetVertex(1)->GetPoint()->index, 1);
  EXPECT_EQ(poly->GetVertex(2)->GetPoint()->index, 2);
}

TEST(PolyMesh, CopyIsDeepAndTransformMovesPointsAndNormals) {
  rPolyMesh mesh;
  mesh.SetName("part");
  rPolygon* poly = AddPolygon(mesh, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  mesh.GetPoint(0)->SetUV(0.25f, 0.75f);
  mesh.Update(true);

  std::unique_ptr<rPolyMesh> copy(mesh.Clone());
  rMatrix m;
  m.RotateRelX(90);  // z turns into -y
  m.SetPosition(10, 0, 0);
  mesh.Transform(m);
  ExpectVector(mesh.GetPoint(2)->position, 11, 0, 1);
  ExpectVector(poly->GetNormal(), 0, -1, 0);
  EXPECT_NEAR(poly->GetVertex(0)->GetNormal()[1], -1.0f, 1e-6);

  // The copy keeps the old geometry, its own points and its own edges.
  EXPECT_EQ(copy->GetName(), "part");
  ExpectVector(copy->GetPoint(2)->position, 1, 1, 0);
  EXPECT_FLOAT_EQ(copy->GetPoint(0)->u, 0.25f);
  ExpectVector(copy->GetPolygon(0)->GetNormal(), 0, 0, 1);
  EXPECT_EQ(copy->GetPolygon(0)->GetVertex(0)->GetPoint(), copy->GetPoint(0));
  EXPECT_EQ(copy->Edges().size(), 4u);
  EXPECT_EQ(copy->GetContainer(), nullptr);
}

TEST(PolyMesh, CacheIsStaleAfterAChange) {
  struct Cache : rMeshCache {
    explicit Cache(int* deaths) : deaths_(deaths) {}
    ~Cache() override { ++*deaths_; }
    int* deaths_;
  };
  int deaths = 0;
  {
    rPolyMesh mesh;
    AddPolygon(mesh, {{0, 0}, {1, 0}, {0, 1}});
    mesh.Update(true);
    mesh.SetCache(new Cache(&deaths));
    EXPECT_TRUE(mesh.IsCacheCurrent());
    mesh.Update(false);
    EXPECT_FALSE(mesh.IsCacheCurrent());
    mesh.SetCache(new Cache(&deaths));  // the old cache goes
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(mesh.IsCacheCurrent());
  }
  EXPECT_EQ(deaths, 2);
}

// --- the container -----------------------------------------------------------

TEST(GeoContainer, BoundFollowsTransformContent) {
  rGeoContainer container;
  EXPECT_FALSE(container.GetBBox().IsValid());
  EXPECT_FALSE(container.GetBound().IsValid());

  auto* mesh = new rPolyMesh;
  AddPolygon(*mesh, {{0, 0}, {2, 0}, {2, 1}, {0, 1}});
  mesh->Update(true);
  auto* lines = new rLineSet;
  lines->NewLine(lines->AddPoint(rVector(0, 0, 0)), lines->AddPoint(rVector(0, 0, 3)));
  container.AddSet(mesh);
  container.AddSet(lines);

  rVector lo, hi;
  ASSERT_TRUE(container.GetBoundingBox(lo, hi));
  ExpectVector(lo, 0, 0, 0);
  ExpectVector(hi, 2, 1, 3);

  rMatrix m;
  m.RotateRelZ(90);  // x turns into y
  m.SetPosition(5, 0, 0);
  container.TransformContent(m);
  ASSERT_TRUE(container.GetBoundingBox(lo, hi));
  ExpectVector(lo, 4, 0, 0);
  ExpectVector(hi, 5, 2, 3);
  const rBound bound = container.GetBound();
  ASSERT_TRUE(bound.IsValid());
  ExpectVector(bound.GetCenter(), 4.5, 1, 1.5);
  ExpectVector(bound.GetHalfDiagonal(), 0.5, 1, 1.5);

  // A point moved by hand counts after SetChanged.
  lines->GetPoint(1)->position = rVector(5, 0, 9);
  container.SetChanged();
  ASSERT_TRUE(container.GetBoundingBox(lo, hi));
  EXPECT_DOUBLE_EQ(hi.z, 9);
}

TEST(GeoContainer, FindRemoveAndOwnership) {
  rLineSet member;  // a set inside another object: added without ownership
  member.SetName("dimension");
  {
    rGeoContainer container;
    auto* mesh = new rPolyMesh;
    mesh->SetName("body");
    EXPECT_EQ(container.AddSet(mesh), 0);
    EXPECT_EQ(container.AddSet(&member, false), 1);
    EXPECT_EQ(container.AddSet(&member, false), -1);
    EXPECT_EQ(container.AddSet(nullptr), -1);

    EXPECT_EQ(container.FindSet("dimension"), 1);
    EXPECT_EQ(container.FindSet(rString("body")), 0);
    EXPECT_EQ(container.FindSet("none"), -1);
    EXPECT_EQ(container.FindSet(mesh), 0);
    EXPECT_EQ(member.GetContainer(), &container);

    // Removing hands the set back without deleting it.
    EXPECT_TRUE(container.RemoveSet(&member));
    EXPECT_FALSE(container.RemoveSet(&member));
    EXPECT_EQ(member.GetContainer(), nullptr);
    container.AddSet(&member, false);

    // A set deleted by its owner leaves the container.
    auto* temporary = new rLineSet;
    container.AddSet(temporary);
    EXPECT_EQ(container.Count(), 3);
    delete temporary;
    EXPECT_EQ(container.Count(), 2);
  }
  // The container deleted the mesh and let the member go.
  EXPECT_EQ(member.GetContainer(), nullptr);
}

TEST(GeoContainer, MoveContentKeepsOrderAndOwnership) {
  rLineSet member;
  rGeoContainer target;
  {
    rGeoContainer source;
    auto* a = new rLineSet;
    a->SetName("a");
    source.AddSet(a);
    source.AddSet(&member, false);
    auto* b = new rLineSet;
    b->SetName("b");
    target.AddSet(b);

    source.MoveContent(&target);
    source.MoveContent(&source);
    EXPECT_EQ(source.Count(), 0);
    ASSERT_EQ(target.Count(), 3);
    EXPECT_EQ(target.GetSet(1), a);
    EXPECT_EQ(target.GetSet(2), &member);
    EXPECT_EQ(a->GetContainer(), &target);
  }
  // The source's death touched none of the moved sets.
  EXPECT_EQ(target.Count(), 3);
  target.Clear();
  EXPECT_EQ(member.GetContainer(), nullptr);
}

TEST(GeoContainer, ApplyMaterialHoldsACountedReference) {
  rTSmartRefPtr<rMaterial> green(new rMaterial("green"));
  {
    rGeoContainer container;
    container.AddSet(new rPolyMesh);
    container.AddSet(new rLineSet);
    container.ApplyMaterial(green.Get(), 3);
    EXPECT_EQ(green->GetRefCount(), 3);
    for (int i = 0; i < container.Count(); ++i) {
      EXPECT_EQ(container.GetSet(i)->GetMaterial(), green.Get());
      EXPECT_EQ(container.GetSet(i)->GetInheritance(), 3);
    }
    container.GetSet(0)->SetMaterial(nullptr);
    EXPECT_EQ(green->GetRefCount(), 2);
  }
  EXPECT_EQ(green->GetRefCount(), 1);
}

TEST(GeoSet, FlagsAndLinks) {
  rPolyMesh mesh;
  EXPECT_EQ(mesh.GetKind(), rGeoSet::MeshSet);
  EXPECT_EQ(mesh.GetFlags(), rGeoSet::Shown);
  mesh.AddFlags(256 | 512 | 1024);
  EXPECT_EQ(mesh.GetFlags(), 0x701u);
  mesh.RemoveFlags(rGeoSet::Shown);
  EXPECT_EQ(mesh.GetFlags(), 0x700u);

  // A link to a set that dies is cleared.
  rPolyMesh user;
  {
    rPolyMesh source;
    user.SetLinkedSet(&source);
    EXPECT_EQ(user.GetLinkedSet(), &source);
  }
  EXPECT_EQ(user.GetLinkedSet(), nullptr);
  {
    rPolyMesh other;
    other.SetLinkedSet(&user);
  }  // the linking set dies first: nothing is left behind
  user.SetLinkedSet(nullptr);
}

// --- lines and texts ---------------------------------------------------------

TEST(LineSet, CopyKeepsLinesCurveAndMaterials) {
  rLineSet set;
  rTSmartRefPtr<rMaterial> blue(new rMaterial("blue"));
  rLinePoint* a = set.AddPoint(rVector(0, 0, 0));
  rLinePoint* b = set.AddPoint(rVector(1, 2, 3));
  rLinePoint* c = set.AddPoint(rVector(-1, 0, 0));
  rLine* l = set.NewLine(a, b);
  l->AddPoint(c);
  l->SetMaterial(blue.Get());
  rCurve* curve = set.AllocCurve();
  curve->AddControlPoint(rVector(0, 0, -4));
  EXPECT_EQ(set.AllocCurve(), curve);

  std::unique_ptr<rLineSet> copy(set.Clone());
  ASSERT_EQ(copy->LineCount(), 1);
  const rLine* cl = copy->GetLine(0);
  ASSERT_EQ(cl->PointCount(), 3);
  EXPECT_EQ(cl->GetPoint(2), copy->GetPoint(2));
  EXPECT_NE(cl->GetPoint(2), c);
  EXPECT_EQ(cl->GetMaterial(), blue.Get());
  ASSERT_NE(copy->GetCurve(), nullptr);
  EXPECT_EQ(copy->GetCurve()->ControlPointCount(), 1);
  EXPECT_EQ(copy->GetCurve()->GetControlPoint(1), nullptr);

  ExpectVector(copy->GetBBox().GetMin(), -1, 0, -4);
  ExpectVector(copy->GetBBox().GetMax(), 1, 2, 3);
}

TEST(LineSet, ARemovedPointLeavesEveryLineAndTheRestMoveDown) {
  rLineSet set;
  rLinePoint* a = set.AddPoint(rVector(0, 0, 0));
  rLinePoint* b = set.AddPoint(rVector(1, 0, 0));
  rLinePoint* c = set.AddPoint(rVector(5, 5, 5));
  rLine* first = set.NewLine(a, b);
  first->AddPoint(c);
  rLine* second = set.NewLine(c, a);
  EXPECT_TRUE(set.RemovePoint(c));
  EXPECT_FALSE(set.RemovePoint(c));  // no longer the set's
  ASSERT_EQ(set.PointCount(), 2);
  EXPECT_EQ(first->Points(), (std::vector<rLinePoint*>{a, b}));
  EXPECT_EQ(second->Points(), (std::vector<rLinePoint*>{a}));
  ExpectVector(set.GetBBox().GetMax(), 1, 0, 0);
  set.RemovePoint(a);
  EXPECT_EQ(b->index, 0);
  EXPECT_EQ(set.GetPoint(0), b);
  EXPECT_TRUE(second->Points().empty());
}

TEST(TextSet, SingleTextAndBoxes) {
  rText2DSet label;
  EXPECT_EQ(label.GetKind(), rGeoSet::Text2DSet);
  EXPECT_EQ(label.GetText(), "");
  label.SetPosition(rVector(1, 2, 3));
  label.SetText("X = 20 mm");
  ASSERT_EQ(label.Count(), 1);
  EXPECT_EQ(label.GetText(), "X = 20 mm");
  ExpectVector(label.GetBBox().GetMin(), 1, 2, 3);

  rText3DSet caption;
  EXPECT_EQ(caption.GetKind(), rGeoSet::Text3DSet);
  EXPECT_FALSE(caption.SetHeight(0.0));
  EXPECT_TRUE(caption.SetHeight(10.0));
  caption.AddText("abcde", rVector(0, 0, 0));  // 5 letters: 30 wide, 10 high
  ExpectVector(caption.GetBBox().GetMax(), 30, 10, 0);
  rMatrix up;
  up.RotateRelX(90);  // the text stands up in the x-z plane
  caption.Transform(up);
  ExpectVector(caption.GetBBox().GetMax(), 30, 0, 10);
}

// --- particles ---------------------------------------------------------------

TEST(ParticleSet, NewDeleteReset) {
  rParticleSet set;
  EXPECT_EQ(set.GetKind(), rGeoSet::ParticleSet);
  set.SetCapacity(3);
  rParticle* p[3];
  for (int i = 0; i < 3; ++i) {
    p[i] = set.NewParticle();
    ASSERT_NE(p[i], nullptr);
    p[i]->deathTime = i;
  }
  EXPECT_FLOAT_EQ(p[0]->fade, 1.0f);
  EXPECT_EQ(set.NewParticle(), nullptr);  // full
  EXPECT_EQ(set.GetFirst(), p[0]);
  EXPECT_EQ(p[0]->next, p[1]);

  // Walking and deleting the dead as one goes (death time before 1.5).
  for (rParticle* q = set.GetFirst(); q;) q = q->deathTime < 1.5 ? set.DeleteParticle(q) : q->next;
  EXPECT_EQ(set.Count(), 1);
  EXPECT_EQ(set.GetFirst(), p[2]);
  EXPECT_EQ(p[2]->next, nullptr);

  // A particle of another set is left alone.
  rParticleSet other;
  rParticle* foreign = other.NewParticle();
  EXPECT_EQ(set.DeleteParticle(foreign), nullptr);
  EXPECT_EQ(other.Count(), 1);

  // Room again after deleting; new particles go to the end.
  rParticle* n = set.NewParticle();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(p[2]->next, n);

  set.Reset();
  EXPECT_EQ(set.Count(), 0);
  EXPECT_EQ(set.GetFirst(), nullptr);
  EXPECT_NE(set.NewParticle(), nullptr);
}

TEST(ParticleSet, BoxFollowsPositionsOrTheEmptyBox) {
  rParticleSet set;
  rBBox around;
  around.SetCenterAndHalf(rVector(7, 8, 9), rVector(1, 1, 1));
  set.SetEmptyBox(around);
  EXPECT_TRUE(set.GetBBox() == around);

  rParticle* p = set.NewParticle();
  p->size = 2;
  p->position = rVector(10, 0, 0);
  rParticle* q = set.NewParticle();
  q->size = 4;
  q->position = rVector(0, 0, -10);
  set.UpdateGeometry();
  ExpectVector(set.GetBBox().GetMin(), -2, -2, -12);
  ExpectVector(set.GetBBox().GetMax(), 11, 2, 1);

  set.Reset();
  EXPECT_TRUE(set.GetBBox() == around);
}
