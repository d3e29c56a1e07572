// Parts of the OpenGL traverser drawn in a real view: mesh caches (a cached
// mesh gives the same pixels as the plain polygon walk, keeps the sharp edges
// of its smoothing groups and is rebuilt when the mesh changes) and the floor
// plate.
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "glviewer.h"

#include "ropenglmeshcache.h"
#include "ropenglpanel.h"
#include "ropenglrenderer.h"
#include "ropengltraverser.h"
#include "scene/rdsgcamera.h"
#include "scene/rdsggraph.h"
#include "scene/rdsglight.h"
#include "scene/rdsgnode.h"
#include "scene/rfloorset.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rtransforms.h"

namespace {

// A box of triangles centred at the origin, each face with its own four
// points (so a point's normal is its face's normal, cached or not).
rPolyMesh* TriangleBox(double h, rMaterial* faceMaterial = nullptr) {
  auto* m = new rPolyMesh;
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (auto& f : faces) {
    rPolyPoint* p[4];
    for (int k = 0; k < 4; ++k) p[k] = m->AddPoint(f[k] & 1 ? h : -h, f[k] & 2 ? h : -h, f[k] & 4 ? h : -h);
    for (int t : {0, 2}) {
      rPolygon* poly = m->NewPolygon();
      poly->AddVertex(p[0]);
      poly->AddVertex(p[t == 0 ? 1 : 2]);
      poly->AddVertex(p[t == 0 ? 2 : 3]);
      poly->SetMaterial(faceMaterial);
    }
  }
  m->Update(true);
  return m;
}

struct CacheViewer : zsapptest::TestViewer {
  CacheViewer() : TestViewer(Lighting::AmbientAndSun) {
    sun.SetDirection(rVector(0.3, -0.4, 1.0));
    camera.LookAt(rVector(1500.0, -4000.0, 2000.0), rVector(0.0), rVector(0.0, 0.0, 1.0));
  }
  ~CacheViewer() {
    rRenderPlatform::SetOptimization(false);
    rRenderPlatform::SetPlatform(nullptr);
  }
  QImage Redraw() { return zsapptest::DrawTestView(panel); }
};

void Save(const QImage& image, const char* name) {
  EXPECT_FALSE(zsapptest::SaveScreenshot(image, name).isEmpty());
}

int DifferingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

}  // namespace

TEST(MeshCacheDisplay, CachedMeshDrawsTheSamePixelsAsThePlainWalk) {
  CacheViewer v;
  rTSmartRefPtr<rMaterial> red(new rMaterial("red"));
  red->SetAmbient(0.3f, 0.0f, 0.0f);
  red->SetDiffuse(1.0f, 0.0f, 0.0f);
  // The material sits on the triangles only: optimising moves it to the mesh.
  rPolyMesh* box = TriangleBox(500.0, red.Get());
  v.root.GetGeoContainer()->AddSet(box);
  const QImage plain = v.Show();
  ASSERT_NE(v.traverser, nullptr);
  Save(plain, "meshcache_plain");
  EXPECT_EQ(box->GetCache(), nullptr);

  rRenderPlatform::SetPlatform(v.traverser);
  rRenderPlatform::SetOptimization(true);
  auto* geo = dynamic_cast<rOpenGlGeo*>(box->GetCache());
  ASSERT_NE(geo, nullptr);
  EXPECT_EQ(box->GetMaterial(), red.Get());
  EXPECT_EQ(geo->pointCount, 24);
  EXPECT_EQ(geo->polygonCount, 12);
  EXPECT_EQ(geo->indices.size(), 36u);
  const QImage cached = v.Redraw();
  Save(cached, "meshcache_cached");
  EXPECT_NE(geo->displayList, -1);
  EXPECT_EQ(v.traverser->GetDrawnPolygons(), 12);
  EXPECT_EQ(DifferingPixels(plain, cached), 0);
  const QColor centre = cached.pixelColor(cached.width() / 2, cached.height() / 2);
  EXPECT_GT(centre.red(), 100) << centre.name().toStdString();

  // Moving the points invalidates the cache: the next draw rebuilds it and
  // shows the mesh where it is now.
  for (rPolyPoint* p : box->Points()) p->position.x += 1300.0;
  box->Update(false);
  const QImage moved = v.Redraw();
  Save(moved, "meshcache_moved");
  EXPECT_TRUE(box->IsCacheCurrent());
  const QColor left = moved.pixelColor(moved.width() / 2, moved.height() / 2);
  EXPECT_NEAR(left.red(), 51, 1) << "the old place is background again";
  int redPixels = 0;
  for (int y = 0; y < moved.height(); ++y)
    for (int x = moved.width() / 2; x < moved.width(); ++x) redPixels += qRed(moved.pixel(x, y)) > 100 && qBlue(moved.pixel(x, y)) < 20;
  EXPECT_GT(redPixels, 1000) << "the box shows to the right";

  // Optimisation off drops the cache; the plain walk draws the moved mesh.
  rRenderPlatform::SetOptimization(false);
  EXPECT_EQ(box->GetCache(), nullptr);
  EXPECT_EQ(DifferingPixels(v.Redraw(), moved), 0);
}

TEST(MeshCacheDisplay, MeshesThatDoNotQualifyStayUncached) {
  CacheViewer v;
  rTSmartRefPtr<rMaterial> a(new rMaterial("a"));
  rTSmartRefPtr<rMaterial> b(new rMaterial("b"));
  v.Show();
  ASSERT_NE(v.traverser, nullptr);

  // Quads.
  auto* quads = new rPolyMesh;
  rPolygon* q = quads->NewPolygon();
  for (int i = 0; i < 4; ++i) q->AddVertex(quads->AddPoint(i & 1 ? 1.0 : 0.0, i & 2 ? 1.0 : 0.0, 0.0));
  quads->Update(true);
  v.traverser->Optimize(quads);
  EXPECT_EQ(quads->GetCache(), nullptr);

  // Triangles of different materials and no material of the mesh's own.
  rPolyMesh* mixed = TriangleBox(10.0, a.Get());
  mixed->GetPolygon(3)->SetMaterial(b.Get());
  v.traverser->Optimize(mixed);
  EXPECT_EQ(mixed->GetCache(), nullptr);
  EXPECT_EQ(mixed->GetMaterial(), nullptr);

  // UnOptimize of an uncached mesh leaves it alone.
  v.traverser->UnOptimize(mixed);
  EXPECT_EQ(mixed->GetCache(), nullptr);
  delete quads;
  delete mixed;
}

TEST(MeshCacheDisplay, PointsSplitAtSharpEdgesAndShareSmoothOnes) {
  // Two triangles on the edge p0-p2; the second one's tip rises by tipZ. A
  // fold of 45 degrees is sharp: p0 and p2 get a vertex per side, each with
  // its own triangle's normal. A fold of about 6 degrees is smooth: one
  // vertex each, with the mean normal.
  struct Case {
    double tipZ;
    int vertices;
    std::vector<unsigned> indices;
  };
  for (const Case& c : {Case{1.0, 6, {0, 1, 2, 3, 4, 5}}, Case{0.1, 4, {0, 1, 2, 0, 2, 3}}}) {
    SCOPED_TRACE(c.tipZ);
    rPolyMesh mesh;
    rPolyPoint* p[4] = {mesh.AddPoint(0, 0, 0), mesh.AddPoint(1, 0, 0), mesh.AddPoint(1, 1, 0),
                        mesh.AddPoint(-1, 1, c.tipZ)};
    rPolygon* t1 = mesh.NewPolygon();
    for (int i : {0, 1, 2}) t1->AddVertex(p[i]);
    rPolygon* t2 = mesh.NewPolygon();
    for (int i : {0, 2, 3}) t2->AddVertex(p[i]);
    mesh.Update(true);
    rOpenGlGeo geo;
    ASSERT_TRUE(geo.Build(&mesh));
    EXPECT_EQ(geo.pointCount, c.vertices);
    EXPECT_EQ(geo.indices, c.indices);
    const rVector n1 = t1->GetNormal(), n2 = t2->GetNormal();
    auto normal = [&](unsigned i) { return rVector(geo.normals[i * 3], geo.normals[i * 3 + 1], geo.normals[i * 3 + 2]); };
    const rVector expectedAtP0 = c.vertices == 6 ? n1 : (n1 + n2) * (1.0 / (n1 + n2).Length());
    EXPECT_NEAR((normal(c.indices[0]) - expectedAtP0).Length(), 0.0, 1e-6);
    EXPECT_NEAR((normal(c.indices[4]) - (c.vertices == 6 ? n2 : expectedAtP0)).Length(), 0.0, 1e-6);
    EXPECT_NEAR((normal(c.indices[1]) - n1).Length(), 0.0, 1e-6) << "an unshared point keeps its normal";
  }
}

TEST(MeshCacheDisplay, LitBoxOfSharedCornersDrawsTheSameCachedAsPlain) {
  // Eight corners shared by all the faces that meet there: every corner is
  // on three sharp edges, so the cache holds three vertices for each.
  CacheViewer v;
  rTSmartRefPtr<rMaterial> grey(new rMaterial("grey"));
  grey->SetDiffuse(0.8f, 0.8f, 0.8f);
  auto* box = new rPolyMesh;
  rPolyPoint* c[8];
  for (int i = 0; i < 8; ++i) c[i] = box->AddPoint(i & 1 ? 500.0 : -500.0, i & 2 ? 500.0 : -500.0, i & 4 ? 500.0 : -500.0);
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces)
    for (int t : {0, 2}) {
      rPolygon* poly = box->NewPolygon();
      for (int k : {0, 1 + t / 2, 2 + t / 2}) poly->AddVertex(c[f[k]]);
    }
  box->Update(true);
  box->SetMaterial(grey.Get());
  v.root.GetGeoContainer()->AddSet(box);
  const QImage plain = v.Show();
  ASSERT_NE(v.traverser, nullptr);
  Save(plain, "meshcache_sharedcorners_plain");

  rRenderPlatform::SetPlatform(v.traverser);
  rRenderPlatform::SetOptimization(true);
  auto* geo = dynamic_cast<rOpenGlGeo*>(box->GetCache());
  ASSERT_NE(geo, nullptr);
  EXPECT_EQ(geo->pointCount, 24);
  const QImage cached = v.Redraw();
  Save(cached, "meshcache_sharedcorners_cached");
  EXPECT_EQ(DifferingPixels(plain, cached), 0);
  // Each of the three faces in view is evenly lit: the centre of the top
  // face and a point near its corner show the same colour.
  const QPoint top = v.Pixel(rVector(0.0, 0.0, 500.0)), nearCorner = v.Pixel(rVector(400.0, -400.0, 500.0));
  EXPECT_EQ(cached.pixel(top), cached.pixel(nearCorner));
}

TEST(FloorDisplay, PlateShowsInItsMaterialUnderTheGrid) {
  CacheViewer v;
  rFloorSet floor;
  floor.SetSizeX(4000.0);
  floor.SetSizeY(4000.0);
  floor.SetSpacingX(1000.0);
  floor.SetSpacingY(1000.0);
  floor.SetMinorDivisions(1);
  floor.SetFloorEnabled(true);
  floor.SetGridEnabled(true);
  rTSmartRefPtr<rMaterial> green(new rMaterial("plate"));
  green->SetAmbient(0.0f, 0.5f, 0.0f);
  green->SetDiffuse(0.0f, 0.8f, 0.0f);
  green->SetSpecular(0.0f, 0.0f, 0.0f);
  rTSmartRefPtr<rMaterial> white(new rMaterial("grid"));
  white->SetDiffuse(1.0f, 1.0f, 1.0f);
  floor.SetFloorMaterial(green.Get());
  floor.SetMajorGridMaterial(white.Get());
  floor.SetMinorGridMaterial(white.Get());
  floor.Update();
  v.root.GetGeoContainer()->AddSet(&floor, false);
  v.camera.LookAt(rVector(0.0, 0.0, 8000.0), rVector(0.0), rVector(0.0, 1.0, 0.0));
  const QImage img = v.Show();
  Save(img, "floor_plate");
  // Between grid lines the plate's green shows; on a line the grid is drawn
  // over the plate.
  const QColor cell = img.pixelColor(img.width() / 2 + 30, img.height() / 2 + 30);
  EXPECT_GT(cell.green(), 80) << cell.name().toStdString();
  EXPECT_LT(cell.red(), 20);
  EXPECT_GT(qGray(img.pixel(img.width() / 2, img.height() / 2 + 20)), 200);
  // Outside the plate the background stays.
  EXPECT_NEAR(img.pixelColor(2, 2).blue(), 102, 1);
  v.root.GetGeoContainer()->RemoveSet(&floor);
}

