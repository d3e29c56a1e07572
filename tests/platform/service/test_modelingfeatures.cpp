// The operations that make geometry from their children: extrude, revolve,
// mirror, the clones and the boolean union. Each row builds a small tree,
// evaluates it and checks the meshes that come out: counts, place, and that
// closed results face outwards (positive volume).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "foundation/rstream.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "service/rfeature.h"
#include "service/rfeatures.h"

namespace {

// A square face 0..10 in X and Y at z = 0, counter-clockwise seen from +Z
// (or clockwise when flipped).
rPolyMesh* MdlSquare(bool flipped = false, double x0 = 0.0, double x1 = 10.0) {
  auto* m = new rPolyMesh();
  m->SetName("square");
  rPolyPoint* p[4] = {m->AddPoint(x0, 0, 0), m->AddPoint(x1, 0, 0), m->AddPoint(x1, 10, 0), m->AddPoint(x0, 10, 0)};
  rPolygon* f = m->NewPolygon();
  // Flipping takes the points in the order 3, 2, 1, 0, so the corners stay where they are and only
  // the winding, and with it the face normal, turns round.
  for (int i = 0; i < 4; ++i) f->AddVertex(p[flipped ? 3 - i : i]);
  m->Update(true);
  return m;
}

// A rectangle in the XZ plane, x0..x1 wide and 0..5 high: a revolve profile.
rPolyMesh* MdlProfileXZ(double x0, double x1) {
  auto* m = new rPolyMesh();
  // The corners run along +X and then up +Z, so the face looks towards -Y. With x0 = 0 two of the
  // four points lie on the Z axis, the case in which a revolve has to share points.
  rPolyPoint* p[4] = {m->AddPoint(x0, 0, 0), m->AddPoint(x1, 0, 0), m->AddPoint(x1, 0, 5), m->AddPoint(x0, 0, 5)};
  rPolygon* f = m->NewPolygon();
  for (rPolyPoint* q : p) f->AddVertex(q);
  m->Update(true);
  return m;
}

// Wraps a finished mesh as a leaf of the feature tree, so that an operation can take a hand-made
// profile as its child just as it takes a box.
rGeoFeature* MdlGeo(rPolyMesh* mesh) {
  auto* g = new rGeoFeature();
  g->SetName("profile");
  g->AddMesh(mesh);
  return g;
}

// Without a place the box feature itself comes back; with one the result is the transform above
// it. A caller that goes on to change the box must know which of the two it holds.
rFeatureNode* MdlBox(const char* place = nullptr) {
  auto* box = new rPrimitiveBoxFeature();
  box->SetName("box");
  if (!place) return box;
  auto* t = new rTransformFeature();
  t->SetParameter("Transform", place);
  t->AddLastChild(box);
  return t;
}

// Values are passed as text because a parameter can be an expression such as "L * 2". A refused
// parameter is reported by name with EXPECT, since ASSERT returns without a value and cannot stand
// in a function that returns one.
rFeatureNode* MdlOp(const char* cls, std::initializer_list<std::pair<const char*, const char*>> params,
                    std::initializer_list<rFeatureNode*> children) {
  rFeatureNode* f = rFeatureLoader::Create(cls);
  for (auto& [k, v] : params) EXPECT_TRUE(f->SetParameter(k, v)) << k;
  for (rFeatureNode* c : children) f->AddLastChild(c);
  return f;
}

// The evaluated features leave their meshes in geometry, so a test adds features to root, calls
// Evaluate and then reads the container. The counts are sums over separate meshes: two boxes give
// 16 points wherever they stand.
struct MdlTree {
  rRootFeature root;
  rGeoContainer geometry;
  MdlTree() { root.SetGeometry(&geometry); }
  void Evaluate() {
    rFeatureEvaluation ev;
    root.EvaluateFeaturesBegin(&ev, true);
    root.EvaluateFeaturesEnd(&ev, true);
  }
  int Points() const {
    int n = 0;
    for (int i = 0; i < geometry.Count(); ++i)
      if (auto* m = dynamic_cast<rPolyMesh*>(geometry.GetSet(i))) n += m->PointCount();
    return n;
  }
  int Polygons() const {
    int n = 0;
    for (int i = 0; i < geometry.Count(); ++i)
      if (auto* m = dynamic_cast<rPolyMesh*>(geometry.GetSet(i))) n += m->PolygonCount();
    return n;
  }
  // Gives null when set i is not a polygon mesh.
  rPolyMesh* Mesh(int i) const { return dynamic_cast<rPolyMesh*>(geometry.GetSet(i)); }
};

// Every open edge of a mesh (an edge only one face runs along).
int MdlOpenEdges(rPolyMesh& m) {
  // The mesh is brought up to date before its mates are read. Each vertex stands for one side of
  // an edge, so a closed box has 6 · 4 = 24 of them, all with a mate, and gives 0; a lone square
  // gives 4.
  m.Update(true);
  int open = 0;
  for (const rPolygon* p : m.Polygons())
    for (const rVertex* v : p->Vertices()) open += v->GetMate() ? 0 : 1;
  return open;
}

}  // namespace

TEST(GeneratingFeatures, MakeClosedOutwardMeshesOfTheExpectedShape) {
  struct Row {
    const char* what;
    std::function<rFeatureNode*()> build;
    int sets, points, polygons;
    rVector lo, hi;
    double volume;  // of all meshes together, 0: not checked
  };
  // A regular n-gon with corner radius r has the area n / 2 · sin(2π / n) · r². For n = 8 the
  // factor is about 2.828, so the ring from radius 10 to 20, 5 high, holds 2.828 · 300 · 5 ≈ 4243,
  // less than the 4712 of a truly round one.
  const double ring = 8 * 0.5 * std::sin(2 * std::numbers::pi / 8);  // area factor of an 8-gon
  // The counts follow from the profile. Extruding 4 points gives 2 · 4 points and 4 sides plus 2
  // caps. A full turn in 8 sections gives 8 · 4 points and as many faces, with no caps. With an
  // edge on the axis, 2 points are shared and 2 go round: 2 + 2 · 8 = 18 points, and the 3 edges
  // off the axis sweep 3 · 8 = 24 faces.
  const std::vector<Row> rows = {
      {"extrude a square", [] { return MdlOp("rExtrudeFeature", {{"Length", "50"}}, {MdlGeo(MdlSquare())}); }, 1,
       8, 6, {0, 0, 0}, {10, 10, 50}, 5000},
      {"extrude a clockwise square", [] { return MdlOp("rExtrudeFeature", {{"Length", "50"}}, {MdlGeo(MdlSquare(true))}); },
       1, 8, 6, {0, 0, 0}, {10, 10, 50}, 5000},
      {"extrude backwards", [] { return MdlOp("rExtrudeFeature", {{"Length", "-20"}}, {MdlGeo(MdlSquare())}); }, 1, 8,
       6, {0, 0, -20}, {10, 10, 0}, 2000},
      {"extrude along a turned Z",
       [] {
         // Rx(90) carries Y to Z and Z to -Y, so the sweep 0..30 along the profile's own Z ends up
         // at y = -30..0 and the square's height at z = 0..10.
         auto* t = MdlOp("rTransformFeature", {{"Transform", "Rx(90)"}}, {});
         t->AddLastChild(MdlOp("rExtrudeFeature", {{"Length", "30"}}, {MdlGeo(MdlSquare())}));
         return t;
       },
       1, 8, 6, {0, -30, 0}, {10, 0, 10}, 3000},
      {"revolve a full turn", [] { return MdlOp("rRevolveFeature", {{"Sections", "8"}}, {MdlGeo(MdlProfileXZ(10, 20))}); },
       1, 32, 32, {-20, -20, 0}, {20, 20, 5}, ring * (400 - 100) * 5},
      {"revolve a quarter", [] {
         // An open sweep needs one ring more than it has sections: 5 · 4 = 20 points, and 4 · 4
         // sides plus the 2 end caps make 18 faces.
         return MdlOp("rRevolveFeature", {{"Angle", "90"}, {"Sections", "4"}}, {MdlGeo(MdlProfileXZ(10, 20))});
       },
       1, 20, 18, {0, 0, 0}, {20, 20, 5}, 0},
      {"revolve a profile on the axis shares the axis points",
       [] { return MdlOp("rRevolveFeature", {{"Sections", "8"}}, {MdlGeo(MdlProfileXZ(0, 10))}); }, 1, 18, 24,
       {-10, -10, 0}, {10, 10, 5}, ring * 100 * 5},
      {"mirror keeps the original and adds its image",
       [] { return MdlOp("rMirrorFeature", {{"Plane", "Ry(90)"}}, {MdlBox("Tx(50)")}); }, 2, 16, 12, {-100, -50, 0},
       {100, 50, 100}, 2e6},
      {"linear clone", [] { return MdlOp("rLinearCloneFeature", {{"Count", "3"}, {"Step", "Tx(200)"}}, {MdlBox()}); },
       3, 24, 18, {-50, -50, 0}, {450, 50, 100}, 3e6},
      {"linear clone of one is the original",
       [] { return MdlOp("rLinearCloneFeature", {{"Count", "0"}}, {MdlBox()}); }, 1, 8, 6, {-50, -50, 0},
       {50, 50, 100}, 1e6},
      {"angular clone", [] { return MdlOp("rAngularCloneFeature", {{"Count", "4"}, {"Angle", "90"}}, {MdlBox("Tx(100)")}); },
       4, 32, 24, {-150, -150, 0}, {150, 150, 100}, 4e6},
      {"boolean union", [] { return MdlOp("rBooleanFeature", {}, {MdlBox(), MdlBox("Tx(30).Tz(80)")}); }, 2, 16, 12,
       {-50, -50, 0}, {80, 50, 180}, 2e6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    MdlTree t;
    t.root.AddLastChild(r.build());
    t.Evaluate();
    // A failed ASSERT leaves the whole test, so the rows after it do not run; the EXPECT checks
    // let the loop go on.
    ASSERT_EQ(t.geometry.Count(), r.sets);
    EXPECT_EQ(t.Points(), r.points);
    EXPECT_EQ(t.Polygons(), r.polygons);
    rVector lo, hi;
    ASSERT_TRUE(t.geometry.GetBoundingBox(lo, hi));
    EXPECT_NEAR(lo.x, r.lo.x, 1e-6);
    EXPECT_NEAR(lo.y, r.lo.y, 1e-6);
    EXPECT_NEAR(lo.z, r.lo.z, 1e-6);
    EXPECT_NEAR(hi.x, r.hi.x, 1e-6);
    EXPECT_NEAR(hi.y, r.hi.y, 1e-6);
    EXPECT_NEAR(hi.z, r.hi.z, 1e-6);
    double volume = 0.0;
    for (int i = 0; i < t.geometry.Count(); ++i) {
      rPolyMesh* m = t.Mesh(i);
      ASSERT_NE(m, nullptr);
      // Every generated piece is a closed solid facing outwards.
      EXPECT_EQ(MdlOpenEdges(*m), 0) << i;
      // SignedVolume6 is six times the volume, negative for a mesh that faces inwards. The sign is
      // checked mesh by mesh, because in the sum alone a large good piece could hide a small one
      // turned inside out.
      const double v = rMeshOps::SignedVolume6(*m) / 6.0;
      EXPECT_GT(v, 0.0) << i;
      volume += v;
    }
    if (r.volume > 0) {
      // The tolerance grows with the volume: 5e-6 for 5000, 2e-3 for 2e6.
      EXPECT_NEAR(volume, r.volume, r.volume * 1e-9);
    }
  }
}

// Ry(90) turns the plane's normal from Z to X, so the mirror is x = 0: the box at x = 0..100 gets
// its image at -100..0. A reflection alone would turn the faces inwards, so the winding has to be
// reversed as well, which the normals show.
TEST(GeneratingFeatures, TheMirrorImageHasThePointsOfItsSourceAndFacesTheOtherWay) {
  MdlTree t;
  t.root.AddLastChild(MdlOp("rMirrorFeature", {{"Plane", "Ry(90)"}}, {MdlBox("Tx(50)")}));
  t.Evaluate();
  ASSERT_EQ(t.geometry.Count(), 2);
  rPolyMesh* source = t.Mesh(0);
  rPolyMesh* image = t.Mesh(1);
  // Equal counts make it valid to use one index for both meshes below.
  ASSERT_EQ(image->PointCount(), source->PointCount());
  ASSERT_EQ(image->PolygonCount(), source->PolygonCount());
  for (int i = 0; i < source->PolygonCount(); ++i) {
    // Face i of the image is face i reflected in x: its normal's x turns
    // round, y and z stay.
    const rVector a = source->GetPolygon(i)->GetNormal();
    const rVector b = image->GetPolygon(i)->GetNormal();
    EXPECT_NEAR(b.x, -a.x, 1e-9) << i;
    EXPECT_NEAR(b.y, a.y, 1e-9) << i;
    EXPECT_NEAR(b.z, a.z, 1e-9) << i;
  }
}

TEST(GeneratingFeatures, AChangeBelowAnOperationMakesTheOperationAgain) {
  MdlTree t;
  rFeatureNode* clone = MdlOp("rLinearCloneFeature", {{"Count", "3"}, {"Step", "Tx(200)"}}, {MdlBox()});
  t.root.AddLastChild(clone);
  t.Evaluate();
  ASSERT_EQ(t.geometry.Count(), 3);
  rFeatureNode* box = clone->GetFirstChild();
  // The box is centred in X, so the new length spans -10..10. The third copy is moved by 2 · 200
  // and ends at 410.
  box->SetParameter("Length", "20");
  // The update starts at the box, not at the root or the clone, yet the copies have to follow.
  box->LocalUpdate(nullptr);
  // Still three copies, all of the new length, and no stray plain box.
  ASSERT_EQ(t.geometry.Count(), 3);
  rVector lo, hi;
  ASSERT_TRUE(t.geometry.GetBoundingBox(lo, hi));
  EXPECT_NEAR(lo.x, -10, 1e-9);
  EXPECT_NEAR(hi.x, 410, 1e-9);
  // The first mesh still belongs to the box and only the added copies belong to the clone, so each
  // mesh leads back to the feature that made it.
  EXPECT_EQ(t.Mesh(0)->GetFeatureObject(), box);
  EXPECT_EQ(t.Mesh(1)->GetFeatureObject(), clone);
  EXPECT_EQ(t.Mesh(2)->GetFeatureObject(), clone);
}

TEST(GeneratingFeatures, RunawayCountsAreHeldAndSweepsOfNothingChangeNothing) {
  {
    MdlTree t;
    t.root.AddLastChild(MdlOp("rLinearCloneFeature", {{"Count", "1e9"}, {"Step", "Tx(1)"}}, {MdlBox()}));
    t.Evaluate();
    // The limit counts the original too: MaxCopies is the total number of sets.
    EXPECT_EQ(t.geometry.Count(), rLinearCloneFeature::MaxCopies);
  }
  for (auto [cls, param] : {std::pair{"rLinearCloneFeature", "Step"}, {"rMirrorFeature", "Plane"}}) {
    // A placement that overflows makes no copies (and no infinite points).
    SCOPED_TRACE(cls);
    MdlTree t;
    // 1e308 · 10 is beyond the largest double, about 1.8e308, so the expression gives infinity.
    // Only the box's own mesh may be left.
    t.root.AddLastChild(MdlOp(cls, {{param, "Tx(1e308 * 10)"}}, {MdlBox()}));
    t.Evaluate();
    EXPECT_EQ(t.geometry.Count(), 1);
  }
  {
    // A zero length leaves the profile as it is.
    MdlTree t;
    t.root.AddLastChild(MdlOp("rExtrudeFeature", {{"Length", "0"}}, {MdlGeo(MdlSquare())}));
    t.Evaluate();
    ASSERT_EQ(t.geometry.Count(), 1);
    // One polygon is the bare square; a real extrusion would have 6.
    EXPECT_EQ(t.Polygons(), 1);
  }
  {
    // Sections are held within 3 .. 256 like the round primitives'.
    MdlTree t;
    t.root.AddLastChild(MdlOp("rRevolveFeature", {{"Sections", "100000"}}, {MdlGeo(MdlProfileXZ(10, 20))}));
    t.Evaluate();
    EXPECT_EQ(t.Points(), 4 * 256);
  }
}

TEST(GeneratingFeatures, AnExtrudedBlockReadBackFromItsTextMakesTheSameGeometry) {
  // Writes each mesh as its points in order followed by its polygon count. Comparing the texts
  // therefore also catches sets or points that come back in another order.
  auto describe = [](const rGeoContainer& g) {
    std::string out;
    for (int i = 0; i < g.Count(); ++i) {
      auto* m = dynamic_cast<const rPolyMesh*>(g.GetSet(i));
      if (!m) continue;
      for (const rPolyPoint* p : m->Points()) out += std::string(p->position.ToText().c_str()) + ";";
      out += std::to_string(m->PolygonCount()) + "\n";
    }
    return out;
  };
  rVariableSpace vars;
  auto* length = new rTVariable<double>("L");
  length->SetValue(12.0);
  vars.Add(length);
  MdlTree a;
  auto* extrude = MdlOp("rExtrudeFeature", {{"Length", "L * 2"}}, {MdlGeo(MdlSquare())});
  a.root.AddLastChild(MdlOp("rTransformFeature", {{"Transform", "Tz(5)"}}, {extrude, MdlBox("Ty(300)")}));
  // The variables must be in place before the evaluation, or "L * 2" has no L to read. With L = 12
  // the length is 24.
  a.root.TraverseSetVariableSpace(&vars);
  a.Evaluate();
  rMemoryStream out;
  // The transform is written, not the root, since on reading it is hung below the root of b.
  ASSERT_TRUE(rFeatureLoader::Write(&out, a.root.GetFirstChild()));

  MdlTree b;
  rMemoryStream in(out.GetText());
  // The leading word is taken off the stream first, as Load is told the keyword by its argument
  // and reads on from there.
  rStringToken keyword;
  in >> keyword;
  ASSERT_NE(rFeatureLoader::Load(&in, "Feature", &b.root), nullptr) << rFeatureLoader::GetLastError().c_str();
  // The loaded tree holds the expression and not its value, so it needs the same variables again.
  b.root.TraverseSetVariableSpace(&vars);
  b.Evaluate();
  EXPECT_EQ(describe(b.geometry), describe(a.geometry));
  rVector lo, hi;
  ASSERT_TRUE(b.geometry.GetBoundingBox(lo, hi));
  EXPECT_NEAR(hi.z, 100 + 5, 1e-9);  // the box; the extrusion reaches 5 + 24
}
