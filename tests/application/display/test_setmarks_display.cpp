// Marks of geometry sets drawn by the OpenGL traverser in a real view: what
// the front (overlay) pass shows of a line set or mesh that belongs to the
// normal pass (focused primitives, the highlight box), the red outline of a
// 3D text, and line sets turned to the screen or kept at one unit per
// pixel. Materials are flat (ambient light 1, ambient =
// diffuse) so that a line shows exactly its colour.
#include <QColor>
#include <QImage>
#include <QString>
#include <QRect>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "apptestsupport.h"
#include "glviewer.h"
#include "ropengltraverser.h"
#include "scene/rdsgcamera.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rtextset.h"

namespace {

using zsapptest::FlatMaterial;

int CountIn(const QImage& img, const QRect& box, const std::function<bool(QRgb)>& test) {
  int n = 0;
  for (int y = std::max(0, box.top()); y <= std::min(img.height() - 1, box.bottom()); ++y)
    for (int x = std::max(0, box.left()); x <= std::min(img.width() - 1, box.right()); ++x) n += test(img.pixel(x, y));
  return n;
}

bool IsYellow(QRgb px) { return qRed(px) > 200 && qGreen(px) > 200 && qBlue(px) < 60; }

// The yellow pixels' extent on the screen.
QRect YellowExtent(const QImage& img) {
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (IsYellow(img.pixel(x, y))) box = box.united(QRect(x, y, 1, 1));
  return box;
}

struct LineSetView : ::testing::Test, zsapptest::TestViewer {
  rTSmartRefPtr<rMaterial> yellow{FlatMaterial("yellow", 1.0f, 1.0f, 0.0f)};

  rGeoContainer* Sets() { return root.GetGeoContainer(); }
  // Takes set out of the view again, and the front pass with it.
  void Take(rGeoSet& set) {
    afterRender = nullptr;
    Sets()->RemoveSet(&set);
  }
  // Makes mesh one yellow face in the plane z = 0 around the origin,
  // halfWidth along x and halfHeight along y, and shows it; answers the
  // face.
  rPolygon* AddRectangle(rPolyMesh& mesh, double halfWidth, double halfHeight) {
    rPolygon* face = mesh.NewPolygon();
    face->AddVertex(mesh.AddPoint(-halfWidth, -halfHeight, 0.0));
    face->AddVertex(mesh.AddPoint(halfWidth, -halfHeight, 0.0));
    face->AddVertex(mesh.AddPoint(halfWidth, halfHeight, 0.0));
    face->AddVertex(mesh.AddPoint(-halfWidth, halfHeight, 0.0));
    mesh.Update(true);
    mesh.SetMaterial(yellow.Get());
    Sets()->AddSet(&mesh, false);
    return face;
  }
  // Shows set with flags besides shown and never culled, seen along -z from
  // distance with up the screen's up; keeps the picture under the name
  // prefix + what (with underscores for spaces) and answers the extent of
  // its yellow pixels.
  QRect ShowFrom(rGeoSet& set, std::uint32_t flags, double distance, const rVector& up, const char* prefix,
                 const char* what) {
    set.SetFlags(rGeoSet::Shown | rGeoSet::NeverCulled | flags);
    camera.LookAt(rVector(0.0, 0.0, distance), rVector(0.0), up);
    const QImage img = Show();
    zsapptest::SaveScreenshot(img, QString(prefix) + QString(what).replace(", ", "_").replace(' ', '_'));
    return YellowExtent(img);
  }
  // What a pick of geometry sets of the kinds of filter finds one pixel
  // around at.
  const void* PickSetAt(const QPoint& at, int filter) {
    traverser->SetPickMode(rPick::PickSet);
    traverser->SetPickFilter(filter);
    return PickAt(at, 1);
  }
  // The front pass drawn over the normal one, as the 3D view does.
  void WithFrontPass() {
    afterRender = [this] {
      traverser->SetFrontBuffer(-1);
      traverser->SetClearFlags(0);
      traverser->RenderBegin(&graph, &camera, nullptr);
      traverser->SetFrontBuffer(0);
      traverser->SetClearFlags(3);
    };
  }
};

// A yellow set: a focused line, a plain line and a focused point, and a box
// that only the highlight draws. The front pass inverts the focused line and
// point (white XOR yellow is blue) and the highlight box over the
// background; without the front pass nothing of that shows. So it is for a
// set of the normal pass, and for a translucent set of the front pass,
// whose lines are drawn later from the sorted list.
TEST_F(LineSetView, TheFrontPassShowsFocusAndHighlightOfALineSet) {
  const struct {
    const char* name;
    float opacity;
    std::uint32_t pass;
  } cases[] = {{"normal pass, opaque", 1.0f, 0}, {"front pass, translucent", 0.6f, rGeoSet::FrontPass}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rLineSet lines;
    rLine* focused =
        lines.NewLine(lines.AddPoint(rVector(-1500.0, 500.0, 0.0)), lines.AddPoint(rVector(1500.0, 500.0, 0.0)));
    lines.NewLine(lines.AddPoint(rVector(-1500.0, -500.0, 0.0)), lines.AddPoint(rVector(1500.0, -500.0, 0.0)));
    rLinePoint* point = lines.AddPoint(rVector(0.0, 1000.0, 0.0));
    lines.AddPoint(rVector(0.0, -1000.0, 0.0));  // the box reaches below the lines
    focused->flags = rPrimFocused;
    point->flags = rPrimFocused;
    rTSmartRefPtr<rMaterial> material(FlatMaterial("yellow", 1.0f, 1.0f, 0.0f, c.opacity));
    material->SetTransparent(c.opacity < 1.0f);
    lines.SetMaterial(material.Get());
    lines.SetFlags(rGeoSet::Shown | rGeoSet::Outline2 | c.pass);
    Sets()->AddSet(&lines, false);

    afterRender = nullptr;
    const QImage plain = Show();
    WithFrontPass();
    const QImage overlaid = Show();
    zsapptest::SaveScreenshot(overlaid, c.opacity < 1.0f ? "lines_front_pass_translucent" : "lines_front_pass_opaque");
    const QRgb background = plain.pixel(5, 5);

    // Along each line from x -1200 to 0.
    const QPoint a = Pixel(rVector(-1200.0, 500.0, 0.0)), b = Pixel(rVector(-1200.0, -500.0, 0.0));
    const int run = Pixel(rVector(0.0)).x() - a.x();
    ASSERT_GT(run, 20);
    const QRect upper(a.x(), a.y() - 1, run, 3), lower(b.x(), b.y() - 1, run, 3);
    auto inverted = [](QRgb px) { return qRed(px) < 60 && qGreen(px) < 60 && qBlue(px) > 150; };
    if (c.opacity == 1.0f) {
      EXPECT_GE(CountIn(plain, upper, IsYellow), run - 2) << "the focused line in its material first";
      EXPECT_GE(CountIn(overlaid, upper, inverted), run - 2) << "the focused line inverted by the front pass";
      EXPECT_GE(CountIn(overlaid, lower, IsYellow), run - 2) << "the other line stays";
      EXPECT_EQ(CountIn(overlaid, lower, inverted), 0);
    } else {
      int changed = 0;
      for (int x = upper.left(); x <= upper.right(); ++x)
        for (int y = upper.top(); y <= upper.bottom(); ++y) changed += plain.pixel(x, y) != overlaid.pixel(x, y);
      EXPECT_GE(changed, run - 2) << "the focused line inverted once";
    }

    // The focused point: a square of 8 pixels, inverted.
    const QPoint p = Pixel(rVector(0.0, 1000.0, 0.0));
    const QRect dot(p - QPoint(6, 6), QSize(13, 13));
    int changed = 0;
    for (int x = dot.left(); x <= dot.right(); ++x)
      for (int y = dot.top(); y <= dot.bottom(); ++y) changed += plain.pixel(x, y) != overlaid.pixel(x, y);
    EXPECT_GE(changed, 56);
    EXPECT_LE(changed, 72);

    // The highlight box: its corner (-1500, 1000) is reached by no line.
    const QPoint corner = Pixel(rVector(-1500.0, 1000.0, 0.0));
    const QRect around(corner - QPoint(3, 3), QSize(7, 7));
    EXPECT_EQ(CountIn(plain, around, [&](QRgb px) { return px != background; }), 0);
    EXPECT_GT(CountIn(overlaid, around, [&](QRgb px) { return px != background; }), 3) << "the highlight box";

    Take(lines);
  }
}

// A mesh of the normal pass shows its highlight box and its focused face in
// the front pass, as a line set does.
TEST_F(LineSetView, TheFrontPassShowsHighlightAndFocusOfANormalPassMesh) {
  rPolyMesh mesh;
  rPolygon* face = AddRectangle(mesh, 1000.0, 500.0);
  WithFrontPass();
  const QImage plain = Show();

  // The highlight box: the face's box is flat, so its outline runs along
  // the face's border, inverted.
  mesh.SetFlags(rGeoSet::Shown | rGeoSet::Outline2);
  const QImage boxed = Show();
  zsapptest::SaveScreenshot(boxed, "mesh_front_pass_highlight");
  const QPoint left = Pixel(rVector(-500.0, 500.0, 0.0)), right = Pixel(rVector(500.0, 500.0, 0.0));
  int changed = 0;
  for (int x = left.x(); x <= right.x(); ++x)
    for (int y = left.y() - 1; y <= left.y() + 1; ++y) changed += plain.pixel(x, y) != boxed.pixel(x, y);
  EXPECT_GE(changed, right.x() - left.x()) << "the highlight box along the top border";

  // The focused face: a one-pixel checkerboard inverted over it.
  mesh.SetFlags(rGeoSet::Shown);
  face->flags = rPrimFocused;
  mesh.SetFocusedPrimitives(1);
  const QImage focused = Show();
  zsapptest::SaveScreenshot(focused, "mesh_front_pass_focus");
  const QPoint centre = Pixel(rVector(0.0));
  const QRect inside(centre - QPoint(10, 10), QSize(21, 21));
  EXPECT_EQ(CountIn(plain, inside, IsYellow), 21 * 21) << "the face in its material";
  const int inverted = 21 * 21 - CountIn(focused, inside, IsYellow);
  EXPECT_GT(inverted, 21 * 21 / 3) << "half of the face inverted by the focus";
  EXPECT_LT(inverted, 21 * 21 * 2 / 3);
  Take(mesh);
}

// A line set flagged to face the camera keeps its own axes on the screen
// (its y axis up) however the camera turns; one flagged constant size is
// one pixel per unit at any distance. Either is picked where it shows.
TEST_F(LineSetView, FacingAndConstantSizeSetsFollowTheScreen) {
  rLineSet lines;
  lines.NewLine(lines.AddPoint(rVector(0.0, 0.0, 0.0)), lines.AddPoint(rVector(0.0, 100.0, 0.0)));
  lines.SetMaterial(yellow.Get());
  Sets()->AddSet(&lines, false);
  // The camera is turned a quarter about its view axis: the set's y axis
  // runs along the screen's x.
  const struct {
    const char* name;
    std::uint32_t flags;
    double distance;
    bool upright;
    int pixels;  // 0: not checked
  } cases[] = {
      {"plain", 0, 1000.0, false, 0},
      {"facing", rGeoSet::Facing, 1000.0, true, 0},
      {"facing, constant size, far", rGeoSet::Facing | rGeoSet::ConstantSize, 8000.0, true, 100},
      {"facing, constant size, near", rGeoSet::Facing | rGeoSet::ConstantSize, 2000.0, true, 100},
      {"constant size", rGeoSet::ConstantSize, 4000.0, false, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QRect box = ShowFrom(lines, c.flags, c.distance, rVector(1.0, 0.0, 0.0), "lines_", c.name);
    ASSERT_FALSE(box.isEmpty());
    const int along = c.upright ? box.height() : box.width(), across = c.upright ? box.width() : box.height();
    EXPECT_LE(across, 3);
    EXPECT_GT(along, 10);
    if (c.pixels) {
      EXPECT_NEAR(along, c.pixels, 3);
    }
    // Picked where it shows.
    EXPECT_EQ(PickSetAt(box.center(), 4), &lines);
  }
  Take(lines);
}

// A mesh flagged constant size (and not facing) is one pixel per unit at
// any distance, seen from the front or turned, and is picked where it
// shows.
TEST_F(LineSetView, AConstantSizeMeshKeepsItsPixelSize) {
  rPolyMesh mesh;
  AddRectangle(mesh, 50.0, 50.0);
  const struct {
    const char* name;
    std::uint32_t flags;
    double distance;
    int pixels;  // the square's side on the screen; 0: not checked
  } cases[] = {
      {"plain, near", 0, 2000.0, 0},
      {"constant size, near", rGeoSet::ConstantSize, 2000.0, 100},
      {"constant size, far", rGeoSet::ConstantSize, 8000.0, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QRect box = ShowFrom(mesh, c.flags, c.distance, rVector(0.0, 1.0, 0.0), "mesh_", c.name);
    ASSERT_FALSE(box.isEmpty()) << "the face is drawn (its side faces the eye in the scaled frame)";
    if (c.pixels) {
      EXPECT_NEAR(box.width(), c.pixels, 3);
      EXPECT_NEAR(box.height(), c.pixels, 3);
    }
    // Picked where it shows: inside near its corner, not beyond it.
    EXPECT_EQ(PickSetAt(box.topLeft() + QPoint(4, 4), 16), &mesh);
    if (c.pixels) {
      EXPECT_EQ(PickSetAt(box.topLeft() - QPoint(20, 20), 16), nullptr);
    }
  }
  Take(mesh);
}

// A 3D text flagged with the outline shows its box in red, as the other
// kinds do, whether or not a font draws its glyphs.
TEST_F(LineSetView, AnOutlinedTextShowsItsBoxInRed) {
  rText3DSet text;
  text.AddText("HHHH", rVector(-1000.0, -200.0, 0.0));
  ASSERT_TRUE(text.SetHeight(500.0));
  Sets()->AddSet(&text, false);
  auto red = [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 50 && qBlue(c) < 50; };
  // The box's corner right of and above the text's place: 0.6 x height per
  // letter wide and one height high.
  QImage img = Show();
  const QPoint corner = Pixel(rVector(-1000.0 + 0.6 * 500.0 * 4, 300.0, 0.0));
  const QRect around(corner - QPoint(3, 3), QSize(7, 7));
  EXPECT_EQ(CountIn(img, around, red), 0) << "no box without the flag";
  text.SetFlags(text.GetFlags() | rGeoSet::Outline);
  img = Show();
  zsapptest::SaveScreenshot(img, "text3d_outline");
  EXPECT_GT(CountIn(img, around, red), 3);
  Take(text);
}

// One flat face of material about the origin at height z, halfWidth along
// x and halfHeight along y, from x0 = -halfWidth + shift.
void FlatFace(rPolyMesh& mesh, double halfWidth, double halfHeight, double z, double shift, rMaterial* material) {
  rPolygon* face = mesh.NewPolygon();
  face->AddVertex(mesh.AddPoint(shift - halfWidth, -halfHeight, z));
  face->AddVertex(mesh.AddPoint(shift + halfWidth, -halfHeight, z));
  face->AddVertex(mesh.AddPoint(shift + halfWidth, halfHeight, z));
  face->AddVertex(mesh.AddPoint(shift - halfWidth, halfHeight, z));
  mesh.Update(true);
  mesh.SetMaterial(material);
}

// An element's outline of its bound is one pixel wide and hidden where
// nearer geometry covers it; its node callback runs as it is drawn. With
// element culling off the element shows neither.
TEST_F(LineSetView, AnElementsOutlineIsOnePixelWideAndHiddenBehindNearerGeometry) {
  rTSmartRefPtr<rMaterial> green{FlatMaterial("green", 0.0f, 1.0f, 0.0f)};
  rTSmartRefPtr<rMaterial> blue{FlatMaterial("blue", 0.0f, 0.0f, 1.0f)};
  rDsgElement marked{"marked"};
  marked.AllocTransform();
  marked.AllocBound();
  marked.AllocGeometry()->AllocContainer();
  rPolyMesh face;
  FlatFace(face, 500.0, 250.0, 0.0, 0.0, green.Get());
  marked.GetGeoContainer()->AddSet(&face, false);
  marked.Link(&root);
  // Nearer the eye, over the left half of the face and beyond.
  rPolyMesh cover;
  FlatFace(cover, 1000.0, 1000.0, 500.0, -1000.0, blue.Get());
  Sets()->AddSet(&cover, false);
  int calls = 0;
  marked.SetNodeCallback([](rDsgElement*, rDsgTraverser*, void* n) { ++*static_cast<int*>(n); }, &calls);

  const QImage plain = Show();
  EXPECT_GT(calls, 0);
  marked.SetFlag(rDsgElement::ElementBox);
  const QImage outlined = Show();
  zsapptest::SaveScreenshot(outlined, "element_outline");
  auto changedAround = [&](const QImage& img, const rVector& p) {
    const QPoint at = Pixel(p);
    int n = 0;
    for (int dy = -4; dy <= 4; ++dy) n += plain.pixel(at.x(), at.y() + dy) != img.pixel(at.x(), at.y() + dy);
    return n;
  };
  EXPECT_EQ(changedAround(outlined, rVector(250.0, 250.0, 0.0)), 1) << "one pixel across the uncovered top border";
  EXPECT_EQ(changedAround(outlined, rVector(-250.0, 250.0, 0.0)), 0) << "the cover hides the outline";

  traverser->SetElementCulling(0);
  calls = 0;
  const QImage unculled = Show();
  EXPECT_EQ(changedAround(unculled, rVector(250.0, 250.0, 0.0)), 0);
  EXPECT_EQ(calls, 0);
  traverser->SetElementCulling(1);
  marked.Unlink();
  Take(cover);
}

// A set of the front pass is drawn in the overlay state: its colour
// inverts the picture under it.
TEST_F(LineSetView, AFrontPassSetIsDrawnInTheOverlayState) {
  rTSmartRefPtr<rMaterial> green{FlatMaterial("green", 0.0f, 1.0f, 0.0f)};
  rPolyMesh mesh;
  FlatFace(mesh, 500.0, 250.0, 0.0, 0.0, green.Get());
  mesh.SetFlags(rGeoSet::Shown | rGeoSet::NeverCulled | rGeoSet::FrontPass);
  Sets()->AddSet(&mesh, false);
  const QColor background = Show().pixelColor(Pixel(rVector(0.0)));
  WithFrontPass();
  const QImage img = Show();
  zsapptest::SaveScreenshot(img, "front_pass_overlay");
  EXPECT_EQ(img.pixelColor(Pixel(rVector(0.0))),
            QColor(background.red(), 255 ^ background.green(), background.blue()));
  Take(mesh);
}

}  // namespace
