// Parts of the OpenGL traverser drawn in a real view: mesh caches (a cached
// mesh gives the same pixels as the plain polygon walk, keeps the sharp edges
// of its smoothing groups and is rebuilt when the mesh changes), materials'
// textures on meshes and the floor plate, the texture uploads, and the
// parts the renderer makes for bitmaps and fonts.
#include <GL/gl.h>

#include <QImage>
#include <QOpenGLContext>
#include <QTest>
#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "glviewer.h"

#include "foundation/rstring.h"
#include "ropenglbitmappart.h"
#include "ropenglfont.h"
#include "ropenglmeshcache.h"
#include "ropenglpanel.h"
#include "ropenglrenderer.h"
#include "ropengltraverser.h"
#include "scene/rbitmap.h"
#include "scene/rdsgcamera.h"
#include "scene/rdsggraph.h"
#include "scene/rdsglight.h"
#include "scene/rdsgnode.h"
#include "scene/rfloorset.h"
#include "scene/rfont.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rrendererpart.h"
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
  // The plain walk counts the mesh whole, as the cached draw does.
  EXPECT_EQ(v.traverser->GetDrawnPolygons(), 12);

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

  // Optimisation off drops the cache, and leaves no context current, also
  // when the view's was current before; the plain walk draws the moved mesh.
  v.panel.makeCurrent();
  ASSERT_NE(QOpenGLContext::currentContext(), nullptr);
  rRenderPlatform::SetOptimization(false);
  EXPECT_EQ(box->GetCache(), nullptr);
  EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
  EXPECT_EQ(DifferingPixels(v.Redraw(), moved), 0);

  // A triangle of a transparent material of its own waits for the late
  // lists; the mesh is still counted once.
  rTSmartRefPtr<rMaterial> glass(new rMaterial("glass"));
  glass->SetDiffuse(0.0f, 0.0f, 1.0f);
  glass->SetOpacity(0.5f);
  glass->SetTransparent(true);
  box->SetMaterial(nullptr);
  box->GetPolygon(0)->SetMaterial(glass.Get());
  v.Redraw();
  EXPECT_EQ(v.traverser->GetDrawnPolygons(), 12);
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

// --- textures ------------------------------------------------------------------

namespace {

using Texel = std::array<unsigned char, 4>;
constexpr Texel kRed{255, 0, 0, 255};
constexpr Texel kBlue{0, 0, 255, 255};

// An 8 x 8 picture of `components` bytes a pixel (the first of them for one
// component), its top half `top` and its bottom half `bottom`.
std::unique_ptr<rBitmap> TwoTone(int components, const Texel& top, const Texel& bottom) {
  auto b = std::make_unique<rBitmap>(8, 8, components);
  for (int y = 0; y < 8; ++y) {
    const Texel& t = y < 4 ? top : bottom;
    for (int x = 0; x < 8; ++x)
      for (int k = 0; k < components; ++k) b->GetRow(y)[x * components + k] = components == 1 ? t[3] : t[std::size_t(k)];
  }
  b->Changed();
  return b;
}

// White under the viewer's ambient light of 1: a texel shows its own colour.
rMaterial* White(const char* name) {
  auto* m = new rMaterial(name);
  m->SetAmbient(1.0f, 1.0f, 1.0f);
  m->SetDiffuse(1.0f, 1.0f, 1.0f);
  m->SetSpecular(0.0f, 0.0f, 0.0f);
  return m;
}

// A square of two triangles in the plane z = 0 facing the viewer, 3000 wide,
// its texture coordinates running from (0, 0) at the lower left to (1, 1).
rPolyMesh* TexturedSquare(rMaterial* meshMaterial, rMaterial* polygonMaterial) {
  auto* m = new rPolyMesh;
  rPolyPoint* p[4];
  for (int i = 0; i < 4; ++i) {
    p[i] = m->AddPoint(i == 1 || i == 2 ? 1500.0 : -1500.0, i >= 2 ? 1500.0 : -1500.0, 0.0);
    p[i]->SetUV(i == 1 || i == 2 ? 1.0f : 0.0f, i >= 2 ? 1.0f : 0.0f);
  }
  for (auto t : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
    rPolygon* poly = m->NewPolygon();
    for (int k : t) poly->AddVertex(p[k]);
    poly->SetMaterial(polygonMaterial);
  }
  m->SetMaterial(meshMaterial);
  m->Update(true);
  return m;
}

bool Near(QRgb c, int r, int g, int b) {
  return std::abs(qRed(c) - r) <= 2 && std::abs(qGreen(c) - g) <= 2 && std::abs(qBlue(c) - b) <= 2;
}

// The view's background (0.2, 0.3, 0.4).
bool IsBackground(QRgb c) { return Near(c, 51, 77, 102); }

}  // namespace

TEST(TextureDisplay, MaterialTextureShowsTheRightWayUpOnEveryMeshPath) {
  // The picture's top half is red, its bottom half blue: texture row 0 is
  // the top of the picture, at texture coordinate v = 1.
  std::unique_ptr<rBitmap> picture = TwoTone(3, kRed, kBlue);
  rTSmartRefPtr<rMaterial> white(White("textured"));
  white->SetTexture1(picture.get());
  enum class Path { MeshMaterial, PolygonMaterial, Cached };
  for (Path path : {Path::MeshMaterial, Path::PolygonMaterial, Path::Cached}) {
    SCOPED_TRACE(int(path));
    CacheViewer v;
    rPolyMesh* square = path == Path::PolygonMaterial ? TexturedSquare(nullptr, white.Get())
                                                      : TexturedSquare(white.Get(), nullptr);
    v.root.GetGeoContainer()->AddSet(square);
    v.sun.SetIntensity(0.0);
    v.ambient.SetIntensity(1.0);
    QImage img = v.Show();
    ASSERT_NE(v.traverser, nullptr);
    if (path == Path::Cached) {
      rRenderPlatform::SetPlatform(v.traverser);
      rRenderPlatform::SetOptimization(true);
      ASSERT_NE(dynamic_cast<rOpenGlGeo*>(square->GetCache()), nullptr);
      img = v.Redraw();
    }
    const char* names[3] = {"texture_meshmaterial", "texture_polygonmaterial", "texture_cached"};
    Save(img, names[int(path)]);
    const QRgb upper = img.pixel(v.Pixel(rVector(0.0, 900.0, 0.0)));
    const QRgb lower = img.pixel(v.Pixel(rVector(0.0, -900.0, 0.0)));
    EXPECT_TRUE(Near(upper, 255, 0, 0)) << QColor(upper).name().toStdString();
    EXPECT_TRUE(Near(lower, 0, 0, 255)) << QColor(lower).name().toStdString();

    // Textures off (the options window's switch): the material's own white.
    v.traverser->SetTextureOption(false);
    img = v.Redraw();
    EXPECT_TRUE(Near(img.pixel(v.Pixel(rVector(0.0, 900.0, 0.0))), 255, 255, 255));
    EXPECT_TRUE(Near(img.pixel(v.Pixel(rVector(0.0, -900.0, 0.0))), 255, 255, 255));
  }
}

TEST(TextureDisplay, PicturesWithAlphaCutOutTheirClearTexels) {
  // The bottom half of each picture is clear (alpha 0; grey 0 for a
  // one-component mask): RGBA and mask pictures leave it out, an RGB picture
  // has no alpha and shows it.
  struct Case {
    int components;
    bool bottomShows;
    const char* shot;
  };
  for (const Case& c : {Case{3, true, "texture_alpha_rgb"}, Case{4, false, "texture_alpha_rgba"},
                        Case{1, false, "texture_alpha_mask"}}) {
    SCOPED_TRACE(c.components);
    std::unique_ptr<rBitmap> picture = TwoTone(c.components, kRed, Texel{0, 0, 255, 0});
    rTSmartRefPtr<rMaterial> white(White("cut out"));
    white->SetTexture1(picture.get());
    CacheViewer v;
    v.sun.SetIntensity(0.0);
    v.ambient.SetIntensity(1.0);
    v.root.GetGeoContainer()->AddSet(TexturedSquare(white.Get(), nullptr));
    const QImage img = v.Show();
    Save(img, c.shot);
    const QRgb upper = img.pixel(v.Pixel(rVector(0.0, 900.0, 0.0)));
    const QRgb lower = img.pixel(v.Pixel(rVector(0.0, -900.0, 0.0)));
    // A mask takes the material's colour where it is opaque.
    if (c.components == 1)
      EXPECT_TRUE(Near(upper, 255, 255, 255)) << QColor(upper).name().toStdString();
    else
      EXPECT_TRUE(Near(upper, 255, 0, 0)) << QColor(upper).name().toStdString();
    EXPECT_EQ(IsBackground(lower), !c.bottomShows) << QColor(lower).name().toStdString();
  }
}

TEST(TextureDisplay, MaterialsSwitchTextureStateOnlyWhenItChanges) {
  CacheViewer v;
  v.Show();
  ASSERT_NE(v.traverser, nullptr);
  std::unique_ptr<rBitmap> rgb = TwoTone(3, kRed, kBlue);
  std::unique_ptr<rBitmap> rgba = TwoTone(4, kRed, kBlue);
  rTSmartRefPtr<rMaterial> textured(White("textured"));
  textured->SetTexture1(rgb.get());
  rTSmartRefPtr<rMaterial> chrome(White("chrome"));
  chrome->SetTexture1(rgba.get());
  chrome->SetEnvironmentProjection(true);
  rTSmartRefPtr<rMaterial> plain(White("plain"));
  v.panel.makeCurrent();
  auto bound = [] {
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return name;
  };
  struct State {
    bool texture, alphaTest, sphereMap;
  };
  auto expectState = [](const State& s) {
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D) == GL_TRUE, s.texture);
    EXPECT_EQ(glIsEnabled(GL_ALPHA_TEST) == GL_TRUE, s.alphaTest);
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_GEN_S) == GL_TRUE, s.sphereMap);
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_GEN_T) == GL_TRUE, s.sphereMap);
  };

  v.traverser->ApplyMaterial(textured.Get());
  expectState({true, false, false});
  const GLint first = bound();
  EXPECT_NE(first, 0);
  // The same texture again issues no texture calls.
  glBindTexture(GL_TEXTURE_2D, 0);
  v.traverser->ApplyMaterial(textured.Get());
  EXPECT_EQ(bound(), 0);
  // New pixels in the same bitmap: a new upload, never the stale one.
  rgb->GetRow(0)[0] = 7;
  rgb->Changed();
  v.traverser->ApplyMaterial(textured.Get());
  EXPECT_NE(bound(), 0);
  EXPECT_NE(bound(), first);

  v.traverser->ApplyMaterial(chrome.Get());
  expectState({true, true, true});
  GLint mode = 0;
  glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
  EXPECT_EQ(mode, GL_SPHERE_MAP);
  v.traverser->ApplyMaterial(plain.Get());
  expectState({false, false, false});

  // With textures off a textured material leaves texturing off.
  v.traverser->SetTextureOption(false);
  v.traverser->ApplyMaterial(chrome.Get());
  expectState({false, false, false});
  v.traverser->SetTextureOption(true);
  v.panel.doneCurrent();
}

TEST(TextureDisplay, UploadsNoLongerDrawnAreDeletedAndDrawnOnesKept) {
  CacheViewer v;
  std::unique_ptr<rBitmap> keptPicture = TwoTone(3, kRed, kBlue);
  std::unique_ptr<rBitmap> goingPicture = TwoTone(3, kBlue, kRed);
  rTSmartRefPtr<rMaterial> kept(White("kept"));
  kept->SetTexture1(keptPicture.get());
  rTSmartRefPtr<rMaterial> going(White("going"));
  going->SetTexture1(goingPicture.get());
  v.root.GetGeoContainer()->AddSet(TexturedSquare(kept.Get(), nullptr));
  std::unique_ptr<rPolyMesh> removed(TexturedSquare(going.Get(), nullptr));
  v.root.GetGeoContainer()->AddSet(removed.get(), false);
  v.Show();
  ASSERT_NE(v.traverser, nullptr);
  v.panel.makeCurrent();
  // The names of the two uploads, as binding their materials shows them.
  auto nameOf = [&](rMaterial* m) {
    v.traverser->ApplyMaterial(m);
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return GLuint(name);
  };
  const GLuint keptName = nameOf(kept.Get()), goingName = nameOf(going.Get());
  ASSERT_TRUE(glIsTexture(keptName));
  ASSERT_TRUE(glIsTexture(goingName));
  EXPECT_NE(keptName, goingName);
  v.root.GetGeoContainer()->RemoveSet(removed.get());
  for (int pass = 0; pass < 200; ++pass) ASSERT_TRUE(v.traverser->RenderBegin(&v.graph, &v.camera, nullptr));
  EXPECT_FALSE(glIsTexture(goingName));
  EXPECT_TRUE(glIsTexture(keptName));
  v.panel.doneCurrent();
}

TEST(TextureDisplay, BitmapsUploadAtPowerOfTwoSizes) {
  CacheViewer v;
  v.Show();
  v.panel.makeCurrent();
  struct Case {
    int width, height, components;
    int textureWidth, textureHeight;
    GLint format;
  };
  for (const Case& c : {Case{100, 60, 3, 64, 32, GL_RGB}, Case{64, 64, 4, 64, 64, GL_RGBA},
                        Case{1, 3, 1, 1, 2, GL_ALPHA}}) {
    SCOPED_TRACE(c.width);
    rBitmap bitmap(c.width, c.height, c.components);
    // The bottom half is marked: GL's first row lies in it.
    for (int y = c.height / 2; y < c.height; ++y)
      for (int x = 0; x < c.width * c.components; ++x) bitmap.GetRow(y)[x] = 200;
    bitmap.Changed();
    GLuint name = 0;
    {
      rOpenGLBitmapPart part(bitmap);
      name = part.GetName();
      ASSERT_NE(name, 0u);
      EXPECT_EQ(part.GetWidth(), c.textureWidth);
      EXPECT_EQ(part.GetHeight(), c.textureHeight);
      glBindTexture(GL_TEXTURE_2D, name);
      GLint w = 0, h = 0, format = 0, wrap = 0, filter = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
      EXPECT_EQ(w, c.textureWidth);
      EXPECT_EQ(h, c.textureHeight);
      EXPECT_EQ(format, c.format);
      EXPECT_EQ(wrap, GL_REPEAT);
      EXPECT_EQ(filter, GL_LINEAR);
      std::vector<unsigned char> texels(std::size_t(w * h * 4));
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      const std::size_t channel = c.components == 1 ? 3 : 0;
      EXPECT_EQ(texels[channel], 200) << "the picture's bottom row comes first";
      EXPECT_LT(texels[std::size_t((h - 1) * w * 4) + channel], 100) << "and its top row last";
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    EXPECT_FALSE(glIsTexture(name)) << "the part deletes its texture";
  }
  // An empty picture, or no context: no texture.
  EXPECT_EQ(rOpenGLBitmapPart(rBitmap()).GetName(), 0u);
  v.panel.doneCurrent();
  if (!QOpenGLContext::currentContext()) {
    EXPECT_EQ(rOpenGLBitmapPart(rBitmap(4, 4, 3)).GetName(), 0u);
  }
}

TEST(FloorDisplay, PlateShowsInItsMaterialUnderTheGrid) {
  CacheViewer v;
  rFloorSet floor;
  floor.SetSizeX(4000.0);
  floor.SetSizeY(4000.0);
  floor.SetSpacingX(1000.0);
  floor.SetSpacingY(1000.0);
  floor.SetMajorStyle(1);  // the centre lines major, two pixels wide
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

TEST(FloorDisplay, ThePlateShowsFromAboveOnly) {
  CacheViewer v;
  rFloorSet floor;
  floor.SetSizeX(4000.0);
  floor.SetSizeY(4000.0);
  floor.SetFloorEnabled(true);
  floor.SetGridEnabled(false);
  rTSmartRefPtr<rMaterial> green(new rMaterial("plate"));
  green->SetAmbient(0.0f, 0.5f, 0.0f);
  green->SetDiffuse(0.0f, 0.8f, 0.0f);
  green->SetSpecular(0.0f, 0.0f, 0.0f);
  floor.SetFloorMaterial(green.Get());
  floor.Update();
  v.root.GetGeoContainer()->AddSet(&floor, false);
  auto plate = [](const QImage& img) {
    const QColor c = img.pixelColor(img.width() / 2 + 30, img.height() / 2 + 30);
    return c.green() > 80 && c.red() < 20;
  };
  v.camera.LookAt(rVector(0.0, 0.0, 8000.0), rVector(0.0), rVector(0.0, 1.0, 0.0));
  QImage img = v.Show();
  EXPECT_TRUE(plate(img));
  // From below the cell is seen through the floor.
  v.camera.LookAt(rVector(0.0, 0.0, -8000.0), rVector(0.0), rVector(0.0, 1.0, 0.0));
  img = v.Redraw();
  Save(img, "floor_from_below");
  EXPECT_FALSE(plate(img));
  EXPECT_NEAR(img.pixelColor(img.width() / 2 + 30, img.height() / 2 + 30).blue(), 102, 1);
  v.root.GetGeoContainer()->RemoveSet(&floor);
}

TEST(FloorDisplay, TheMajorStyleChoosesTheLinesDrawnMajor) {
  CacheViewer v;
  v.camera.SetFar(100000.0);
  v.camera.LookAt(rVector(0.0, 0.0, 30000.0), rVector(0.0), rVector(0.0, 1.0, 0.0));
  // 11 lines on each side at every 1000, borders at +-11500: major lines
  // red and wide, minor ones green.
  rFloorSet floor;
  floor.SetSizeX(23000.0);
  floor.SetSizeY(23000.0);
  floor.SetFloorEnabled(false);
  floor.SetMajorWidth(3.0f);
  rTSmartRefPtr<rMaterial> red(new rMaterial("major"));
  red->SetDiffuse(1.0f, 0.0f, 0.0f);
  rTSmartRefPtr<rMaterial> green(new rMaterial("minor"));
  green->SetDiffuse(0.0f, 1.0f, 0.0f);
  floor.SetMajorGridMaterial(red.Get());
  floor.SetMinorGridMaterial(green.Get());
  v.root.GetGeoContainer()->AddSet(&floor, false);
  // What the line across X at x shows, halfway between two lines across Y:
  // 'M' major, 'm' minor, '-' nothing.
  auto lineAt = [&v](const QImage& img, double x) {
    const QPoint at = v.Pixel(rVector(x, 500.0, 0.0));
    char seen = '-';
    for (int dx = -2; dx <= 2; ++dx) {
      const QColor c = img.pixelColor(at.x() + dx, at.y());
      if (c.red() > 150 && c.green() < 100) return 'M';
      if (c.green() > 150 && c.red() < 100) seen = 'm';
    }
    return seen;
  };
  struct Case {
    int style;
    const char* lines;  // at x = 0, 3000, 5000, 10000 and the border 11500
  };
  const Case cases[] = {{1, "MmmmM"}, {5, "MmMMM"}, {10, "MmmMM"}, {11, "mmmmm"}};
  QImage pictures[4];
  for (int k = 0; k < 4; ++k) {
    floor.SetMajorStyle(cases[k].style);
    pictures[k] = v.Show();
    Save(pictures[k], ("floor_majorstyle_" + std::to_string(cases[k].style)).c_str());
    std::string seen;
    for (double x : {0.0, 3000.0, 5000.0, 10000.0, 11500.0}) seen += lineAt(pictures[k], x);
    EXPECT_EQ(seen, cases[k].lines) << "style " << cases[k].style;
  }
  EXPECT_GT(DifferingPixels(pictures[0], pictures[2]), 0) << "styles 1 and 10 differ";
  v.root.GetGeoContainer()->RemoveSet(&floor);
}

TEST(FloorDisplay, TexturedPlateShowsItsPicture) {
  CacheViewer v;
  v.sun.SetIntensity(0.0);
  v.ambient.SetIntensity(1.0);
  rFloorSet floor;
  floor.SetSizeX(4000.0);
  floor.SetSizeY(4000.0);
  floor.SetFloorEnabled(true);
  floor.SetGridEnabled(false);
  std::unique_ptr<rBitmap> picture = TwoTone(3, kRed, kBlue);
  rTSmartRefPtr<rMaterial> plate(White("plate"));
  plate->SetTexture1(picture.get());
  floor.SetFloorMaterial(plate.Get());
  floor.Update();
  v.root.GetGeoContainer()->AddSet(&floor, false);
  QImage img = v.Show();
  Save(img, "floor_textured");
  EXPECT_TRUE(Near(img.pixel(v.Pixel(rVector(0.0, 1000.0, 0.0))), 255, 0, 0));
  EXPECT_TRUE(Near(img.pixel(v.Pixel(rVector(0.0, -1000.0, 0.0))), 0, 0, 255));
  v.traverser->SetTextureOption(false);
  img = v.Redraw();
  EXPECT_TRUE(Near(img.pixel(v.Pixel(rVector(0.0, 1000.0, 0.0))), 255, 255, 255));
  v.root.GetGeoContainer()->RemoveSet(&floor);
}

// The renderer makes a texture for a bitmap and glyph lists for either kind
// of font in its own context, and nothing for anything else; the context
// current before (here none) is current again, and a part's GL objects go
// with it.
TEST(RendererPartsDisplay, TheRendererMakesPartsForBitmapsAndFontsInItsContext) {
  CacheViewer v;
  v.Show();
  rOpenGLRenderer* renderer = rOpenGLPanel::GetRenderer();
  ASSERT_NE(renderer, nullptr);
  ASSERT_NE(renderer->GetContext(), nullptr);
  EXPECT_EQ(renderer->GetNameText(), rString());
  EXPECT_EQ(renderer->GetVersionText(), rString());

  struct OtherSpec : rRendererSpec {
  } other;
  rBitmap picture(100, 60, 3);
  rFont2D raster;
  rFont3D outline;
  v.panel.doneCurrent();
  ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);
  std::unique_ptr<rRendererPart> bitmapPart(renderer->CreatePart(&picture));
  std::unique_ptr<rRendererPart> rasterPart(renderer->CreatePart(&raster));
  std::unique_ptr<rRendererPart> outlinePart(renderer->CreatePart(&outline));
  std::unique_ptr<rRendererPart> none(renderer->CreatePart(&other));
  EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
  EXPECT_EQ(none, nullptr);
  auto* texture = dynamic_cast<rOpenGLBitmapPart*>(bitmapPart.get());
  auto* glyphs2D = dynamic_cast<rOpenGLFont2DPart*>(rasterPart.get());
  auto* glyphs3D = dynamic_cast<rOpenGLFont3DPart*>(outlinePart.get());
  ASSERT_NE(texture, nullptr);
  ASSERT_NE(glyphs2D, nullptr);
  ASSERT_NE(glyphs3D, nullptr);
  EXPECT_NE(texture->GetName(), 0u);
  EXPECT_EQ(texture->GetWidth(), 64);
  EXPECT_EQ(texture->GetHeight(), 32);
  EXPECT_GT(glyphs2D->GetBase(), 0);
  EXPECT_GT(glyphs3D->GetBase(), 0);
  EXPECT_NE(glyphs3D->GetMetrics(), nullptr);

  const GLuint name = texture->GetName();
  const GLuint lists = GLuint(glyphs2D->GetBase());
  auto inRenderersContext = [renderer](auto test) {
    rOpenGLRenderer::ContextScope scope(renderer);
    EXPECT_TRUE(scope.IsCurrent());
    return scope.IsCurrent() && test();
  };
  EXPECT_TRUE(inRenderersContext([&] { return glIsTexture(name) && glIsList(lists); }));
  EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
  bitmapPart.reset();
  rasterPart.reset();
  EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
  EXPECT_TRUE(inRenderersContext([&] { return !glIsTexture(name) && !glIsList(lists); }));
}
