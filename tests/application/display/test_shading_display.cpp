// Shading and edge modes of polygon meshes in a real view, the picking of
// faces in the modes that show none, and the main menu's shading and camera
// items driving the 3D view.
#include <GL/gl.h>

#include <QActionGroup>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "boxmesh.h"
#include "apptestsupport.h"
#include "glviewer.h"
#include "view3d/rcgraphicsframe.h"
#include "ropenglpanel.h"
#include "ropenglrenderer.h"
#include "ropengltraverser.h"
#include "startup/rparameterinfo.h"
#include "scene/rdsgcamera.h"
#include "scene/rdsggraph.h"
#include "scene/rdsglight.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "mainwindow/unitmain.h"

namespace {

using zsapptest::FlatMaterial;

void Save(const QImage& image, const std::string& name) {
  EXPECT_FALSE(zsapptest::SaveScreenshot(image, QString::fromStdString(name)).isEmpty());
}

bool Near(QRgb c, int r, int g, int b, int tolerance = 12) {
  return std::abs(qRed(c) - r) <= tolerance && std::abs(qGreen(c) - g) <= tolerance &&
         std::abs(qBlue(c) - b) <= tolerance;
}

// Whether a pixel within two of `at` passes the test (lines may fall a
// pixel either way of the exact projection).
bool AnyNear(const QImage& img, QPoint at, const std::function<bool(QRgb)>& test) {
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const QPoint q = at + QPoint(dx, dy);
      if (img.rect().contains(q) && test(img.pixel(q))) return true;
    }
  return false;
}

// A box of half size 1000 seen face on from +z, red, in a view whose
// background is the test view's (0.2, 0.3, 0.4).
struct ShadingView : ::testing::Test, zsapptest::TestViewer {
  rTSmartRefPtr<rMaterial> red{FlatMaterial("red", 0.8f, 0.1f, 0.1f)};
  rPolyMesh* box = zsapptest::QuadBox(1000.0);

  ShadingView() {
    box->SetMaterial(red.Get());
    root.GetGeoContainer()->AddSet(box);
  }
};

bool Background(QRgb c) { return Near(c, 51, 77, 102); }
bool Red(QRgb c) { return Near(c, 204, 26, 26); }
bool Black(QRgb c) { return Near(c, 0, 0, 0); }
bool Yellow(QRgb c) { return Near(c, 255, 255, 0); }
bool Green(QRgb c) { return Near(c, 0, 255, 0); }

TEST_F(ShadingView, EachShadingModeFillsOrLeavesTheFacesAndDrawsItsEdges) {
  Show();
  EXPECT_EQ(traverser->GetShadingMode(), 64);
  EXPECT_EQ(traverser->GetEdgeMode(), 0);
  const struct {
    const char* name;
    unsigned char shading, edges;
    bool filled;                    // the face interior shows the box
    std::function<bool(QRgb)> edge;  // what the front face's border shows
    bool counted;                   // polygons counted as drawn
  } cases[] = {
      {"wireframe", 1, 1, false, Red, false},
      {"wireframe_visible_faces", 4, 0, false, Red, true},
      {"hidden_line", 16, 3, true, Black, true},
      {"shaded_hidden_line", 64, 3, true, Black, true},
      {"shaded_with_edges", 64, 1, true, Red, true},
      {"shaded", 64, 0, true, Red, true},
      {"shaded_category_edges", 64, 4, true, Yellow, true},
      {"flat", 32, 0, true, Red, true},
      {"box_only", 2, 0, false, Green, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    traverser->SetShadingMode(c.shading);
    traverser->SetEdgeMode(c.edges);
    const QImage img = Show();
    Save(img, std::string("shading_") + c.name);
    const QPoint centre = Pixel(rVector(0.0, 0.0, 1000.0));
    const QPoint inside = Pixel(rVector(500.0, 300.0, 1000.0));
    const QPoint outside = Pixel(rVector(1300.0, 0.0, 1000.0));
    EXPECT_EQ(Red(img.pixel(inside)), c.filled) << std::hex << img.pixel(inside);
    if (!c.filled) {
      EXPECT_TRUE(Background(img.pixel(inside))) << std::hex << img.pixel(inside);
    }
    EXPECT_TRUE(Background(img.pixel(outside)));
    EXPECT_TRUE(Red(img.pixel(centre)) == c.filled);
    // The front face's right border (the box's right edge seen face on).
    EXPECT_TRUE(AnyNear(img, Pixel(rVector(1000.0, 0.0, 1000.0)), c.edge));
    EXPECT_EQ(traverser->GetDrawnPolygons() > 0, c.counted) << traverser->GetDrawnPolygons();
  }
  // Shading 1 with no edges draws nothing at all.
  traverser->SetShadingMode(1);
  traverser->SetEdgeMode(0);
  const QImage none = Show();
  EXPECT_FALSE(AnyNear(none, Pixel(rVector(1000.0, 0.0, 1000.0)), [](QRgb c) { return !Background(c); }));
}

TEST_F(ShadingView, ShadedWithEdgesDrawsTheEdgesInTheDiffuseColour) {
  // Lit by the ambient light only, the faces show the ambient colour (blue);
  // the edges, drawn unlit, show the diffuse colour (red).
  rTSmartRefPtr<rMaterial> two(FlatMaterial("two", 0.8f, 0.1f, 0.1f));
  two->SetAmbient(0.1f, 0.1f, 0.8f);
  box->SetMaterial(two.Get());
  Show();
  traverser->SetShadingMode(64);
  traverser->SetEdgeMode(1);
  const QImage img = Show();
  Save(img, "shading_edges_diffuse");
  const QRgb inside = img.pixel(Pixel(rVector(500.0, 300.0, 1000.0)));
  EXPECT_GT(qBlue(inside), qRed(inside) + 60) << std::hex << inside;
  const QPoint border = Pixel(rVector(1000.0, 0.0, 1000.0));
  EXPECT_TRUE(AnyNear(img, border, Red));
  EXPECT_FALSE(AnyNear(img, border, [](QRgb c) { return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c); }))
      << "no black or grey edge";
}

TEST_F(ShadingView, HiddenLineHidesTheEdgesBehindTheFrontFaces) {
  // Seen from a corner, the three back edges meeting at the far corner lie
  // behind the front faces: in wireframe they show, with hidden line not.
  camera.LookAt(rVector(6000.0, 5000.0, 7000.0), rVector(0.0), rVector(0.0, 1.0, 0.0));
  Show();
  traverser->SetShadingMode(1);
  traverser->SetEdgeMode(1);
  QImage img = Show();
  Save(img, "shading_corner_wireframe");
  // A point on a back edge, away from where front edges cross it.
  const rVector back(-1000.0, -1000.0, -300.0);
  EXPECT_TRUE(AnyNear(img, Pixel(back), Red));
  traverser->SetShadingMode(16);
  traverser->SetEdgeMode(3);
  img = Show();
  Save(img, "shading_corner_hidden_line");
  EXPECT_FALSE(AnyNear(img, Pixel(back), Black));
  EXPECT_TRUE(Red(img.pixel(Pixel(back))));
  // The silhouette corner nearest the eye is outlined.
  EXPECT_TRUE(AnyNear(img, Pixel(rVector(1000.0, 1000.0, 300.0)), Black));
}

TEST_F(ShadingView, SelectedAndFocusedPrimitivesAreHighlighted) {
  // A selected corner point shows in the selection colour over its own
  // faces; a selected face is outlined in it.
  box->GetPoint(5)->flags |= rPrimSelected;    // (1000, -1000, 1000)
  box->GetPolygon(1)->flags |= rPrimSelected;  // the front face
  box->SetSelectedPrimitives(2);
  Show();
  traverser->SetShadingMode(16);
  const QImage img = Show();
  Save(img, "shading_selected");
  auto selection = [](QRgb c) { return Near(c, 255, 255, 128); };
  EXPECT_TRUE(AnyNear(img, Pixel(rVector(1000.0, -1000.0, 1000.0)), selection));
  EXPECT_TRUE(AnyNear(img, Pixel(rVector(0.0, 1000.0, 1000.0)), selection));
  EXPECT_TRUE(Red(img.pixel(Pixel(rVector(0.0, 0.0, 1000.0)))));
  box->GetPoint(5)->flags = 0;
  box->GetPolygon(1)->flags = 0;
  box->SetSelectedPrimitives(0);
  // A set box outline (flag 0x4000) in red around the set in the normal pass.
  box->GetPoint(0)->flags = 0;
  box->SetSelectedPrimitives(0);
  box->SetMaterial(nullptr);
  rTSmartRefPtr<rMaterial> blue(FlatMaterial("blue", 0.1f, 0.1f, 0.8f));
  box->SetMaterial(blue.Get());
  box->SetFlags(box->GetFlags() | rGeoSet::Outline);
  const QImage outlined = Show();
  Save(outlined, "shading_outline_box");
  EXPECT_TRUE(AnyNear(outlined, Pixel(rVector(1000.0, 0.0, 1000.0)), [](QRgb c) { return Near(c, 255, 0, 0); }));
}

TEST_F(ShadingView, ModesWithoutFacesPickNoFaces) {
  Show();
  traverser->SetPickMode(rPick::PickSet);
  traverser->SetPickFilter(16);
  const QPoint centre = Pixel(rVector(0.0, 0.0, 1000.0));
  const struct {
    unsigned char shading;
    bool picked;
  } cases[] = {{1, false}, {2, false}, {4, true}, {16, true}, {64, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.shading));
    traverser->SetShadingMode(c.shading);
    traverser->SetPickPosition(centre.x(), centre.y());
    ASSERT_TRUE(traverser->SelectBegin(&graph, &camera, nullptr));
    EXPECT_EQ(traverser->FindPickObject(traverser->PickedAtRadius(0)) == box, c.picked);
  }
}

}  // namespace

// The main menu's shading items set the 3D view's modes and check
// themselves; the camera presets turn the view's camera.
TEST(MainMenuShading, ShadingItemsSetTheViewModesAndCameraItemsTurnTheView) {
  TFormMain w(nullptr, new rParameterInfo(nullptr, {"Zemostudio"}, "/nonexistent/Zemostudio"));
  w.resize(1000, 700);
  w.show();
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(w, false));
  TCGraphicsFrame* frame = w.GetGraphicsFrame();
  ASSERT_NE(frame, nullptr);
  rOpenGLTraverser* t = frame->GetTraverser();
  ASSERT_NE(t, nullptr);
  auto* shaded = w.findChild<QAction*>("Smooth1");
  ASSERT_NE(shaded, nullptr);
  EXPECT_TRUE(shaded->isChecked());
  const struct {
    const char* name;
    const char* caption;
    int shading, edges;
  } items[] = {
      {"ShadingWireframe", "Wireframe", 1, 1},
      {"ShadingWireframeVisibleFaces", "Wireframe (Visible Faces)", 4, 0},
      {"ShadingHiddenLine", "Hidden Line", 16, 3},
      {"ShadedHiddenLine1", "Shaded Hidden Line", 64, 3},
      {"SmoothwithEdges1", "Shaded with Edges", 64, 1},
      {"SmoothwithAnalyzeEdges1", "Shaded with Category Edges", 64, 4},
      {"Smooth1", "Shaded", 64, 0},
  };
  for (const auto& item : items) {
    SCOPED_TRACE(item.name);
    auto* a = w.findChild<QAction*>(item.name);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(), QString::fromUtf8(item.caption));
    a->trigger();
    EXPECT_EQ(t->GetShadingMode(), item.shading);
    EXPECT_EQ(t->GetEdgeMode(), item.edges);
    EXPECT_TRUE(a->isChecked());
    // One radio group: every other shading item is unchecked.
    for (QAction* other : a->actionGroup()->actions()) {
      if (other != a) {
        EXPECT_FALSE(other->isChecked()) << other->objectName().toStdString();
      }
    }
  }
  // Camera presets: each turns the view's orbit to its angles.
  const struct {
    const char* name;
    double horizontal, vertical;
  } presets[] = {{"ActionViewTop", 0.0, -90.0},   {"ActionViewFront", 0.0, 0.0}, {"ActionViewBack", 180.0, 0.0},
                 {"ActionViewBottom", 0.0, 90.0}, {"ActionViewLeft", -90.0, 0.0}, {"ActionViewRight", 90.0, 0.0},
                 {"ActionViewDefault", 30.0, -30.0}};
  for (const auto& preset : presets) {
    SCOPED_TRACE(preset.name);
    auto* a = w.findChild<QAction*>(preset.name);
    ASSERT_NE(a, nullptr);
    a->trigger();
    EXPECT_DOUBLE_EQ(frame->GetWindowData().GetHorizontalAngle(), preset.horizontal);
    EXPECT_DOUBLE_EQ(frame->GetWindowData().GetVerticalAngle(), preset.vertical);
  }
}
