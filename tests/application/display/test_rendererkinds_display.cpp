// The OpenGL traverser's late lists, frame sets, texts, particles, flexible
// meshes, stencil shadows, snap markers and the picking of frames, texts and
// floors, drawn in a real view. Materials are flat (ambient light 1, ambient
// = diffuse) so that a surface shows exactly its colour.
#include <GL/gl.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "boxmesh.h"
#include "foundation/rdialog.h"
#include "glviewer.h"
#include "ropenglfont.h"
#include "ropenglpanel.h"
#include "ropenglrenderer.h"
#include "ropengltraverser.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rbitmap.h"
#include "scene/rdsgcamera.h"
#include "scene/rdsggraph.h"
#include "scene/rdsglight.h"
#include "scene/rdsgnode.h"
#include "scene/rflexmesh.h"
#include "scene/rfloorset.h"
#include "scene/rfont.h"
#include "scene/rframe.h"
#include "scene/rgeocontainer.h"
#include "scene/rlayer.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rparticleset.h"
#include "scene/rpolymesh.h"
#include "scene/rtextset.h"
#include "scene/rtransforms.h"

namespace {

using zsapptest::FlatMaterial;

// A square of half size h in the plane z, facing +z.
rPolyMesh* Square(double h, double z, double cx = 0.0, double cy = 0.0) {
  auto* m = new rPolyMesh;
  rPolygon* p = m->NewPolygon();
  p->AddVertex(m->AddPoint(cx - h, cy - h, z));
  p->AddVertex(m->AddPoint(cx + h, cy - h, z));
  p->AddVertex(m->AddPoint(cx + h, cy + h, z));
  p->AddVertex(m->AddPoint(cx - h, cy + h, z));
  m->Update(true);
  return m;
}

void Save(const QImage& image, const char* name) {
  EXPECT_FALSE(zsapptest::SaveScreenshot(image, name).isEmpty());
}

bool IsWhite(QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200; }

int Count(const QImage& img, const QRect& box, const std::function<bool(QRgb)>& test) {
  int n = 0;
  for (int y = std::max(0, box.top()); y <= std::min(img.height() - 1, box.bottom()); ++y)
    for (int x = std::max(0, box.left()); x <= std::min(img.width() - 1, box.right()); ++x) n += test(img.pixel(x, y));
  return n;
}

// The program links a widget class of the same name as the scene library's
// frame, and its destructor is the one the program's symbols bind to: the
// frames of these tests live in static storage and are never destroyed
// (their names are short, so they hold no heap memory).
rFrame* NewFrame(const char* name) {
  alignas(rFrame) static unsigned char store[16][sizeof(rFrame)];
  static int used = 0;
  EXPECT_LT(used, 16);
  return new (store[used++ % 16]) rFrame(name);
}

// A view looking straight down the z axis at the origin (x to the right,
// y up on the screen), with one element holding the sets of a test.
struct View : ::testing::Test, zsapptest::TestViewer {
  rGeoContainer* Sets() { return root.GetGeoContainer(); }
};

// --- late lists ----------------------------------------------------------------

using LateLists = View;

TEST_F(LateLists, TransparentSetsBlendFromFarToNearWhateverTheWalkOrder) {
  // Three translucent squares over each other, met by the walk in the
  // order middle, far, near. Each lies over the ones behind it only when
  // they are drawn far to near: a nearer one drawn first would hide the
  // farther ones by depth.
  rTSmartRefPtr<rMaterial> red(FlatMaterial("red", 1.0f, 0.0f, 0.0f, 0.5f));
  rTSmartRefPtr<rMaterial> green(FlatMaterial("green", 0.0f, 1.0f, 0.0f, 0.5f));
  rTSmartRefPtr<rMaterial> blue(FlatMaterial("blue", 0.0f, 0.0f, 1.0f, 0.5f));
  for (rMaterial* m : {red.Get(), green.Get(), blue.Get()}) m->SetTransparent(true);
  const struct {
    double z;
    rMaterial* material;
  } squares[] = {{500.0, green.Get()}, {0.0, red.Get()}, {1000.0, blue.Get()}};
  for (const auto& s : squares) {
    rPolyMesh* q = Square(1000.0, s.z);
    q->SetMaterial(s.material);
    Sets()->AddSet(q);
  }
  const QImage img = Show();
  Save(img, "late_transparent_order");
  // Background (0.2, 0.3, 0.4) under red, then green, then blue, each at
  // half opacity.
  double c[3] = {0.2, 0.3, 0.4};
  for (const float* d : {red->GetDiffuse(), green->GetDiffuse(), blue->GetDiffuse()})
    for (int k = 0; k < 3; ++k) c[k] = 0.5 * d[k] + 0.5 * c[k];
  const QColor centre = img.pixelColor(img.width() / 2, img.height() / 2);
  EXPECT_NEAR(centre.redF(), c[0], 0.02) << centre.name().toStdString();
  EXPECT_NEAR(centre.greenF(), c[1], 0.02);
  EXPECT_NEAR(centre.blueF(), c[2], 0.02);

  // The records go back to the pool after each frame and are reused.
  EXPECT_EQ(traverser->GetQueuedLateOperations(), 0);
  EXPECT_EQ(traverser->GetLatePoolSize(), 3);
  Show();
  EXPECT_EQ(traverser->GetQueuedLateOperations(), 0);
  EXPECT_EQ(traverser->GetLatePoolSize(), 3);
}

TEST_F(LateLists, FirstListBeforeTheSortedGroupAndLastListAfterIt) {
  // Squares at one place; depth "less or equal", so the one drawn last
  // shows. First list A, B queued in that order draws B, A; the sorted
  // translucent white blends over A; the last list draws over all.
  auto lateSquare = [&](rMaterial* m, int lateMode) {
    m->SetLateMode(lateMode);
    m->SetDepthSelector(3);
    rPolyMesh* q = Square(1000.0, 0.0);
    q->SetMaterial(m);
    Sets()->AddSet(q);
    return q;
  };
  rTSmartRefPtr<rMaterial> a(FlatMaterial("a", 1.0f, 0.0f, 0.0f));
  rTSmartRefPtr<rMaterial> b(FlatMaterial("b", 0.0f, 1.0f, 0.0f));
  rTSmartRefPtr<rMaterial> white(FlatMaterial("white", 1.0f, 1.0f, 1.0f, 0.5f));
  rTSmartRefPtr<rMaterial> last(FlatMaterial("last", 0.0f, 0.0f, 1.0f));
  white->SetTransparent(true);
  // The translucent set comes first in the walk, the last-list set next.
  lateSquare(white.Get(), 0);
  rPolyMesh* lastSet = lateSquare(last.Get(), 3);
  lateSquare(a.Get(), 2);
  lateSquare(b.Get(), 2);

  QImage img = Show();
  Save(img, "late_first_sorted_last");
  QColor centre = img.pixelColor(img.width() / 2, img.height() / 2);
  EXPECT_EQ(centre, QColor(0, 0, 255)) << centre.name().toStdString();

  Sets()->RemoveSet(lastSet);
  delete lastSet;
  img = Show();
  centre = img.pixelColor(img.width() / 2, img.height() / 2);
  EXPECT_NEAR(centre.red(), 255, 2) << centre.name().toStdString();
  EXPECT_NEAR(centre.green(), 128, 2);
  EXPECT_NEAR(centre.blue(), 128, 2);
}

TEST_F(LateLists, TransparencyOptionOffDrawsTransparentMaterialsAtOnce) {
  rTSmartRefPtr<rMaterial> red(FlatMaterial("red", 1.0f, 0.0f, 0.0f, 0.5f));
  red->SetTransparent(true);
  rPolyMesh* q = Square(1000.0, 0.0);
  q->SetMaterial(red.Get());
  Sets()->AddSet(q);
  Show();
  ASSERT_NE(traverser, nullptr);
  traverser->SetTransparencyOption(false);
  const QImage img = Show();
  EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() / 2), QColor(255, 0, 0));
  EXPECT_EQ(traverser->GetLatePoolSize(), 1) << "only the first frame queued";
}


TEST_F(LateLists, EachQueuedSetIsDrawnWhereItsElementPutsIt) {
  // Two translucent squares in elements moved apart; their records carry
  // different world matrices, so the late drawing must load each one.
  rTSmartRefPtr<rMaterial> red(FlatMaterial("red", 1.0f, 0.0f, 0.0f, 0.5f));
  red->SetTransparent(true);
  rDsgElement left("left"), right("right");
  const double xs[2] = {-1200.0, 1200.0};
  rDsgElement* elements[2] = {&left, &right};
  for (int i = 0; i < 2; ++i) {
    rDsgElement* e = elements[i];
    e->AllocTransform();
    e->AllocBound();
    e->AllocGeometry()->AllocContainer();
    rMatrix m;
    m.SetPosition(xs[i], 0.0, 0.0);
    e->GetTransforms()->SetLocalMatrix(m);
    rPolyMesh* q = Square(400.0, 0.0);
    q->SetMaterial(red.Get());
    e->GetGeoContainer()->AddSet(q);
    root.AddChild(e);
  }
  const QImage img = Show();
  Save(img, "late_transforms");
  const QColor half(153, 38, 51);  // red at 0.5 over (0.2, 0.3, 0.4)
  for (double x : xs) {
    const QColor c = img.pixelColor(Pixel(rVector(x, 0.0, 0.0)));
    EXPECT_NEAR(c.red(), half.red(), 2) << x;
    EXPECT_NEAR(c.green(), half.green(), 2) << x;
  }
  EXPECT_EQ(img.pixelColor(Pixel(rVector(0.0))), img.pixelColor(5, 5)) << "nothing between them";
  root.DetachChildren();
}

// --- picking by group -------------------------------------------------------------

// The element pick mode names the innermost group, not the element that
// holds the set: a part of a cell is picked as the cell.
TEST_F(View, TheElementPickModePicksTheInnermostGroup) {
  rDsgGroup cell("cell");
  rDsgElement part("part");
  part.AllocGeometry()->AllocContainer();
  part.GetGeoContainer()->AddSet(Square(400.0, 0.0, -1200.0));
  cell.AddChild(&part);
  root.AddChild(&cell);
  rPolyMesh* loose = Square(400.0, 0.0, 1200.0);
  Sets()->AddSet(loose);
  Show();
  const QPoint inCell = Pixel(rVector(-1200.0, 0.0, 0.0)), outside = Pixel(rVector(1200.0, 0.0, 0.0));
  traverser->SetPickFilter(16);
  traverser->SetPickMode(rPick::PickElement);
  EXPECT_EQ(PickAt(inCell), &cell);
  EXPECT_EQ(PickAt(outside), nullptr) << "a set in no group";
  traverser->SetPickMode(rPick::PickSet);
  EXPECT_EQ(PickAt(outside), loose);
  root.DetachChildren();
}

// Without a pick buffer nothing is picked, and the user is told why.
TEST_F(View, APickWithoutItsOffscreenBufferSaysSo) {
  Sets()->AddSet(Square(400.0, 0.0));
  Show();
  struct LoggedBoxes {
    dIzuzDialog* previous = dIzuzDialog::SetGlobal(&dLogDialog::Default());
    ~LoggedBoxes() { dIzuzDialog::SetGlobal(previous); }
  } boxes;
  dLogDialog::Default().ClearLog();
  // A pick window wider than any frame buffer GL can make.
  traverser->SetPickWindow(1 << 17, 1);
  traverser->SetPickPosition(10, 10);
  EXPECT_FALSE(traverser->SelectBegin(&graph, &camera, nullptr));
  const auto log = dLogDialog::Default().Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].caption, "FUNCTIONALITY NOT IMPLEMENTED YET");
  EXPECT_EQ(log[0].text,
            "FILE:iii/renderers/opengl/ropengltraverser \nLINE:5598 \nMSG :'rOpenGLTraverser::CreateOffscreenContext:  "
            "wglMakeCurrent failed'");
  EXPECT_EQ(log[0].buttons, dIzuzDialog::ButtonsOK);
  dLogDialog::Default().ClearLog();
  // A pick window that fits picks again.
  traverser->SetPickWindow(12, 12);
  traverser->SetPickFilter(16);
  traverser->SetPickMode(rPick::PickSet);
  EXPECT_NE(PickAt(Pixel(rVector(0.0))), nullptr);
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
}

// --- frames ----------------------------------------------------------------------

using FrameSets = View;

TEST_F(FrameSets, ColouredAxesShowAndPickTheirFrame) {
  rFrame& frame = *NewFrame("tool");
  rFrameSet frames;
  frames.SetStyle(rFrameSet::ColouredAxes);
  frames.SetSize(1500.0);
  frames.AddFrame(&frame);
  Sets()->AddSet(&frames, false);
  const QImage img = Show();
  Save(img, "frames_coloured_axes");
  // N to the right in red, O upwards in green; the A axis points at the eye.
  const QPoint n = Pixel(rVector(1000.0, 0.0, 0.0));
  const QPoint o = Pixel(rVector(0.0, 1000.0, 0.0));
  EXPECT_GT(Count(img, QRect(n - QPoint(1, 1), QSize(3, 3)), [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 50; }), 0);
  EXPECT_GT(Count(img, QRect(o - QPoint(1, 1), QSize(3, 3)), [](QRgb c) { return qGreen(c) > 200 && qRed(c) < 50; }), 0);

  traverser->SetPickMode(rPick::PickSet);
  EXPECT_EQ(PickAt(n, 2), &frames);
  traverser->SetPickMode(rPick::PickPrimitive);
  EXPECT_EQ(PickAt(o, 2), &frame);
  EXPECT_EQ(PickAt(QPoint(20, 20), 5), nullptr);
  traverser->SetPickFilter(~64);
  EXPECT_EQ(PickAt(o, 2), nullptr) << "frames are left out without their filter bit";
  Sets()->RemoveSet(&frames);
}

// With a constant screen size the size is a share of the view's height at
// the frames' distance: 0.1 draws the N axis over a tenth of the view's
// height in pixels, however far the frame is.
TEST_F(FrameSets, AConstantScreenSizeIsAShareOfTheViewHeight) {
  rFrame& frame = *NewFrame("tool");
  rFrameSet frames;
  frames.SetDisplayFlags(rFrameSet::ShowFrames | rFrameSet::ConstantScreenSize);
  frames.SetStyle(rFrameSet::ColouredAxes);
  frames.SetSize(0.1);
  frames.AddFrame(&frame);
  Sets()->AddSet(&frames, false);
  Show();
  traverser->SetElementCulling(0);  // the set's bound holds only its frame's place
  for (double z : {0.0, -3000.0}) {
    SCOPED_TRACE(z);
    rMatrix m;
    m.SetPosition(0.0, 0.0, z);
    frame.SetMatrix(m);
    frames.SetChanged();
    const QImage img = Show();
    Save(img, z == 0.0 ? "frames_constant_size_near" : "frames_constant_size_far");
    const QPoint p = Pixel(rVector(0.0, 0.0, z));
    int red = 0;
    for (int x = p.x() + 2; x < img.width(); ++x) {
      bool any = false;
      for (int y = p.y() - 1; y <= p.y() + 1; ++y) any = any || (qRed(img.pixel(x, y)) > 200 && qGreen(img.pixel(x, y)) < 50);
      red += any;
    }
    EXPECT_NEAR(red + 2, 0.1 * img.height(), 3.0);
  }
  Sets()->RemoveSet(&frames);
}

TEST_F(FrameSets, PolylineStopsAtAnInvisibleFrame) {
  rFrame* all[3] = {NewFrame("a"), NewFrame("b"), NewFrame("c")};
  const double xs[3] = {-1500.0, 0.0, 1500.0};
  rFrameSet frames;
  frames.SetDisplayFlags(rFrameSet::ShowFrames | rFrameSet::ConnectFrames);
  frames.SetStyle(rFrameSet::ColouredAxes);
  frames.SetSize(300.0);
  for (int i = 0; i < 3; ++i) {
    rMatrix m;
    m.SetPosition(xs[i], 0.0, 0.0);
    all[i]->SetMatrix(m);
    frames.AddFrame(all[i]);
  }
  all[1]->UnsetFlag(rFrame::Visible);
  Sets()->AddSet(&frames, false);
  const QImage img = Show();
  Save(img, "frames_polyline");
  auto whiteNear = [&](double x) {
    const QPoint p = Pixel(rVector(x, 0.0, 0.0));
    return Count(img, QRect(p - QPoint(0, 2), QSize(1, 5)), IsWhite);
  };
  EXPECT_GT(whiteNear(-750.0), 0) << "from the first frame to the invisible one";
  EXPECT_EQ(whiteNear(750.0), 0) << "the last frame starts no segment on its own";
  // Frame 2 is hidden, so its axes are not drawn: no green above it.
  const QPoint o2 = Pixel(rVector(0.0, 200.0, 0.0));
  EXPECT_EQ(Count(img, QRect(o2 - QPoint(2, 2), QSize(5, 5)), [](QRgb c) { return qGreen(c) > 200 && qRed(c) < 50; }),
            0);
  Sets()->RemoveSet(&frames);
}


TEST_F(FrameSets, NamesNeedTheSetsFontOrADefaultFont) {
  rFrame& frame = *NewFrame("BASE");
  rFrameSet frames;
  frames.SetDisplayFlags(rFrameSet::ShowNames);
  frames.AddFrame(&frame);
  Sets()->AddSet(&frames, false);
  QImage img = Show();
  const QPoint at = Pixel(rVector(0.0));
  const QRect box(at.x(), at.y() - 20, 60, 20);
  EXPECT_EQ(Count(img, box, IsWhite), 0) << "no font: no name";
  rTSmartRefPtr<rFont2D> font(new rFont2D(rString(), 18, true));
  frames.SetFont(font.Get());
  img = Show();
  Save(img, "frames_names");
  EXPECT_GT(Count(img, box, IsWhite), 40) << "the name in the plain (white) material";
  // Depth-tested at the frame: a box before the frame hides its name.
  rPolyMesh* before = zsapptest::QuadBox(1500.0, rVector(0.0, 0.0, 2000.0));
  before->SetMaterial(FlatMaterial("before", 0.0f, 0.5f, 0.0f));
  Sets()->AddSet(before);
  img = Show();
  Save(img, "frames_name_behind_box");
  EXPECT_EQ(Count(img, box, IsWhite), 0) << "the name shows through the box";
  Sets()->RemoveSet(&frames);
}

// The frame under the pointer (flag 4) is shown by the overlay pass as
// dashed XOR lines, its name inverted, whichever pass its set belongs to:
// the sets of the program all belong to the normal pass.
TEST_F(FrameSets, MarkedFramesAreDashedOverlayLinesOfTheFrontPass) {
  rTSmartRefPtr<rFont2D> font(new rFont2D(rString(), 18, true));
  const struct {
    const char* name;
    std::uint32_t flags;
  } cases[] = {{"front pass set", rGeoSet::Shown | rGeoSet::FrontPass}, {"normal pass set", rGeoSet::Shown}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rFrame& frame = *NewFrame("MARK");
    frame.SetFlag(rFrame::Marked);
    rFrameSet frames;
    frames.SetDisplayFlags(0);
    frames.SetSize(1500.0);
    frames.SetFlags(c.flags);
    frames.AddFrame(&frame);
    Sets()->AddSet(&frames, false);
    afterRender = nullptr;
    QImage img = Show();
    const QRgb background = img.pixel(5, 5);
    const QPoint p = Pixel(rVector(0.0)), n = Pixel(rVector(1500.0, 0.0, 0.0));
    const QRect alongN(p.x() + 3, p.y() - 1, n.x() - p.x() - 6, 3);
    EXPECT_EQ(Count(img, alongN, [&](QRgb px) { return px != background; }), 0) << "no axes without the overlay";

    afterRender = [this] {
      traverser->SetFrontBuffer(-1);
      traverser->SetClearFlags(0);
      traverser->RenderBegin(&graph, &camera, nullptr);
      traverser->SetFrontBuffer(0);
      traverser->SetClearFlags(3);
    };
    img = Show();
    Save(img, "frames_marked");
    // Dashes: along the N axis some pixels are marked and some are not.
    int on = 0, off = 0;
    for (int x = alongN.left(); x <= alongN.right(); ++x) {
      bool marked = false;
      for (int y = alongN.top(); y <= alongN.bottom(); ++y) marked = marked || img.pixel(x, y) != background;
      (marked ? on : off)++;
    }
    EXPECT_GT(on, 10);
    EXPECT_GT(off, 10);

    // With names shown, the marked frame's name is written again over it.
    frames.SetDisplayFlags(rFrameSet::ShowNames);
    frames.SetFont(font.Get());
    frame.UnsetFlag(rFrame::Marked);
    const QImage plain = Show();
    frame.SetFlag(rFrame::Marked);
    const QImage marked = Show();
    Save(marked, "frames_marked_name");
    // Above the N axis and right of the O axis, so that only the name counts.
    const QRect nameBox(p.x() + 3, p.y() - 30, 80, 26);
    // White in the normal pass; a set of the front pass is drawn in the
    // overlay state, so there the name inverts what lies under it.
    auto name = [&](QRgb px) { return c.flags & rGeoSet::FrontPass ? px != background : IsWhite(px); };
    EXPECT_GT(Count(plain, nameBox, name), 40) << "the name itself";
    int changed = 0;
    for (int y = nameBox.top(); y <= nameBox.bottom(); ++y)
      for (int x = nameBox.left(); x <= nameBox.right(); ++x) changed += plain.pixel(x, y) != marked.pixel(x, y);
    EXPECT_GT(changed, 40) << "the name inverted where it is written again";
    afterRender = nullptr;
    Sets()->RemoveSet(&frames);
  }
}

// A set flagged with the outline (0x4000) shows its box in red: line sets
// and frame sets as meshes do.
TEST_F(FrameSets, OutlinedLineAndFrameSetsShowTheirBoxInRed) {
  rLineSet lines;
  lines.NewLine(lines.AddPoint(rVector(-1000.0, -500.0, 0.0)), lines.AddPoint(rVector(1000.0, 500.0, 0.0)));
  rFrame* ends[2] = {NewFrame("from"), NewFrame("to")};
  rFrameSet frames;
  frames.SetDisplayFlags(rFrameSet::ShowFrames);
  frames.SetStyle(rFrameSet::Points);
  frames.SetSize(0.0);  // the box reaches the frames' points, no further
  for (int i = 0; i < 2; ++i) {
    rMatrix m;
    m.SetPosition(i ? 1000.0 : -1000.0, i ? 500.0 : -500.0, 0.0);
    ends[i]->SetMatrix(m);
    frames.AddFrame(ends[i]);
  }
  auto red = [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 50 && qBlue(c) < 50; };
  rGeoSet* sets[2] = {&lines, &frames};
  for (rGeoSet* set : sets) {
    SCOPED_TRACE(set == &lines ? "line set" : "frame set");
    Sets()->AddSet(set, false);
    QImage img = Show();
    // The corner of the box that neither the line nor a frame reaches.
    const QPoint corner = Pixel(rVector(-1000.0, 500.0, 0.0));
    const QRect around(corner - QPoint(3, 3), QSize(7, 7));
    EXPECT_EQ(Count(img, around, red), 0) << "no box without the flag";
    set->SetFlags(set->GetFlags() | rGeoSet::Outline);
    img = Show();
    Save(img, set == &lines ? "lines_outline" : "frames_outline");
    EXPECT_GT(Count(img, around, red), 3);
    Sets()->RemoveSet(set);
  }
}

// --- texts -----------------------------------------------------------------------

using Texts = View;

// The first white pixel in box (row by row) with white below it: a point
// on a glyph; (-1, -1) when none.
QPoint GlyphPixel(const QImage& img, const QRect& box) {
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      if (IsWhite(img.pixel(x, y)) && IsWhite(img.pixel(x, y + 1))) return QPoint(x, y);
  return QPoint(-1, -1);
}

TEST_F(Texts, A2DTextIsWhiteAndPickedOnItsGlyphs) {
  rTSmartRefPtr<rFont2D> font(new rFont2D(rString(), 24, true));
  rTSmartRefPtr<rMaterial> red(FlatMaterial("red", 1.0f, 0.0f, 0.0f));
  auto* text = new rText2DSet;
  text->AddText("HHHH", rVector(0.0, 0.0, 0.0));
  text->SetMaterial(red.Get());
  Sets()->AddSet(text);

  // No font of the set's and no default font: nothing is written.
  QImage img = Show();
  const QPoint anchor = Pixel(rVector(0.0));
  const QRect box(anchor.x(), anchor.y() - 24, 80, 24);
  EXPECT_EQ(Count(img, box, IsWhite), 0);

  traverser->SetDefaultFont2D(font.Get());
  img = Show();
  Save(img, "text2d");
  const int white = Count(img, box, IsWhite);
  EXPECT_GT(white, 60) << "white glyphs right of and above the anchor, whatever the material";
  EXPECT_EQ(Count(img, box, [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 50; }), 0);

  // Pick at a white pixel of the glyphs and on the background.
  QPoint onGlyph(-1, -1);
  for (int y = box.top(); y <= box.bottom() && onGlyph.x() < 0; ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      if (IsWhite(img.pixel(x, y)) && IsWhite(img.pixel(x, y + 1)) && IsWhite(img.pixel(x + 1, y))) {
        onGlyph = QPoint(x, y);
        break;
      }
  ASSERT_GE(onGlyph.x(), 0);
  traverser->SetPickMode(rPick::PickSet);
  EXPECT_EQ(PickAt(onGlyph), text);
  // The last letter, well away from the anchor.
  int lastColumn = -1;
  for (int x = box.left(); x <= box.right(); ++x)
    if (IsWhite(img.pixel(x, onGlyph.y() + 4))) lastColumn = x;
  ASSERT_GT(lastColumn, box.left() + 40);
  EXPECT_EQ(PickAt(QPoint(lastColumn, onGlyph.y() + 4), 1), text);
  EXPECT_EQ(PickAt(QPoint(anchor.x() - 40, anchor.y() + 40)), nullptr);
  // The fixed mode draws the caller's number, both its halves.
  traverser->SetPickMode(rPick::PickFixed);
  traverser->SetFixedPickId(0x12345678u);
  traverser->SetPickPosition(onGlyph.x(), onGlyph.y());
  ASSERT_TRUE(traverser->SelectBegin(&graph, &camera, nullptr));
  EXPECT_EQ(traverser->PickedAtRadius(0), 0x12345678u);
  traverser->SetPickPosition(anchor.x() - 40, anchor.y() + 40);
  ASSERT_TRUE(traverser->SelectBegin(&graph, &camera, nullptr));
  EXPECT_EQ(traverser->PickedAtRadius(0), 0u);
  // A text has no primitives: the primitive mode draws no text.
  traverser->SetPickMode(rPick::PickPrimitive);
  EXPECT_EQ(PickAt(onGlyph), nullptr);
  traverser->SetPickMode(rPick::PickSet);
  traverser->SetPickTextFilter(0);
  EXPECT_EQ(PickAt(onGlyph), nullptr);
}

// A 2D text is written in white and nothing else (no darker ring on a light
// floor), and depth-tested at its point: a box between the eye and the
// point hides it.
TEST_F(Texts, A2DTextIsPlainWhiteAndHiddenByWhatStandsBeforeItsPoint) {
  rTSmartRefPtr<rFont2D> font(new rFont2D(rString(), 24, true));
  Show();
  traverser->SetDefaultFont2D(font.Get());
  rPolyMesh* ground = Square(3000.0, -10.0);
  ground->SetMaterial(FlatMaterial("ground", 0.5f, 0.5f, 0.5f));
  Sets()->AddSet(ground);
  auto* text = new rText2DSet;
  text->AddText("HHHH", rVector(0.0, 0.0, 0.0));
  Sets()->AddSet(text);
  QImage img = Show();
  const QPoint anchor = Pixel(rVector(0.0));
  const QRect box(anchor.x() - 2, anchor.y() - 26, 84, 28);
  Save(img, "text2d_on_ground");
  EXPECT_GT(Count(img, box, IsWhite), 60);
  const int groundGray = qGray(img.pixel(anchor.x() - 40, anchor.y() + 40));
  ASSERT_GT(groundGray, 60);
  EXPECT_EQ(Count(img, box, [&](QRgb c) { return qGray(c) < groundGray - 40; }), 0) << "dark pixels around the glyphs";

  rPolyMesh* before = zsapptest::QuadBox(1500.0, rVector(0.0, 0.0, 2000.0));
  before->SetMaterial(FlatMaterial("before", 0.0f, 0.5f, 0.0f));
  Sets()->AddSet(before);
  img = Show();
  Save(img, "text2d_behind_box");
  EXPECT_EQ(Count(img, box, IsWhite), 0) << "the text shows through the box";
}

TEST_F(Texts, A2DFontsHeightIsInPointsOfTheScreen) {
  // An "H" of 30 points: its glyph as tall as Qt draws one of the pixel
  // size the screen's dots per inch give (40 pixels at 96), not 30 pixels.
  rTSmartRefPtr<rFont2D> font(new rFont2D(rString(), 30, false));
  auto* text = new rText2DSet;
  text->AddText("H", rVector(0.0, 0.0, 0.0));
  text->SetFont(font.Get());
  Sets()->AddSet(text);
  const QImage img = Show();
  Save(img, "text2d_points");
  const QScreen* screen = panel.screen();
  ASSERT_NE(screen, nullptr);
  QFont q;
  q.setPixelSize(int(std::lround(30.0 * screen->logicalDotsPerInchY() / 72.0)));
  q.setStyleStrategy(QFont::NoAntialias);
  const int want = QFontMetrics(q).boundingRect(QChar('H')).height();
  const QPoint anchor = Pixel(rVector(0.0));
  int top = img.height(), bottom = -1;
  for (int y = std::max(0, anchor.y() - 100); y < std::min(img.height(), anchor.y() + 20); ++y)
    for (int x = anchor.x(); x < std::min(img.width(), anchor.x() + 60); ++x)
      if (IsWhite(img.pixel(x, y))) top = std::min(top, y), bottom = std::max(bottom, y);
  ASSERT_GE(bottom, 0) << "no glyph drawn";
  EXPECT_NEAR(bottom - top + 1, want, 2);
}

// The face of a font's glyphs: its weight (1 to 8), style bits and pitch.
TEST(FontFace, WeightStyleAndPitchOfTheFont) {
  const QFont::Weight weights[] = {QFont::Normal,   QFont::ExtraLight, QFont::Light,     QFont::Normal, QFont::Medium,
                                   QFont::DemiBold, QFont::Bold,       QFont::ExtraBold, QFont::Black,  QFont::Normal};
  for (int w = 0; w <= 9; ++w) {
    rFont2D font(rString(), 12);
    font.SetWeight(w);
    EXPECT_EQ(rOpenGLFontCache::MakeFont(font, 16, 96.0).weight(), weights[w]) << "weight " << w;
  }
  rFont2D font(rString("Sans"), 12);
  font.SetWeight(6);
  font.SetPitch(rFont::VariablePitch);
  font.SetStyle(rFont::Italic | rFont::StrikeOut);
  const QFont q = rOpenGLFontCache::MakeFont(font, 16, 96.0);
  EXPECT_EQ(q.weight(), QFont::Bold);
  EXPECT_TRUE(q.italic());
  EXPECT_TRUE(q.strikeOut());
  EXPECT_FALSE(q.underline());
  EXPECT_FALSE(q.fixedPitch());
  EXPECT_EQ(q.pixelSize(), 16);
  font.SetStyle(rFont::Underline);
  font.SetPitch(rFont::FixedPitch);
  const QFont fixed = rOpenGLFontCache::MakeFont(font, 16, 96.0);
  EXPECT_TRUE(fixed.underline());
  EXPECT_FALSE(fixed.italic());
  EXPECT_TRUE(fixed.fixedPitch());
  EXPECT_EQ(fixed.styleHint(), QFont::TypeWriter);
}

TEST_F(Texts, AStruckOutFontDrawsItsLineAcrossEachGlyph) {
  rTSmartRefPtr<rFont2D> font(new rFont2D(rString(), 24, false));
  auto* text = new rText2DSet;
  text->AddText("iii", rVector(0.0, 0.0, 0.0));
  text->SetFont(font.Get());
  Sets()->AddSet(text);
  QImage img = Show();
  Save(img, "text2d_plain");
  const QPoint anchor = Pixel(rVector(0.0));
  // The longest run of white pixels along a row above the anchor.
  auto longestRun = [&](const QImage& img) {
    int longest = 0;
    for (int y = std::max(0, anchor.y() - 60); y < std::min(img.height(), anchor.y() + 10); ++y)
      for (int x = std::max(0, anchor.x() - 10), run = 0; x < std::min(img.width(), anchor.x() + 100); ++x) {
        run = IsWhite(img.pixel(x, y)) ? run + 1 : 0;
        longest = std::max(longest, run);
      }
    return longest;
  };
  const int plain = longestRun(img);
  EXPECT_GT(plain, 0) << "no glyph drawn";
  font->SetStyle(rFont::StrikeOut);
  img = Show();
  Save(img, "text2d_struck_out");
  // Each letter's line runs across its whole advance, well past its stem.
  const int struck = longestRun(img);
  EXPECT_GE(struck, plain + 4) << "plain " << plain << ", struck out " << struck;
}

// A 2D text, a frame's name and a marked frame's name (written again,
// inverted, by the front pass) are written at the raster position of their
// point: a point just left of the view gives none, so nothing of the text
// shows and a click beside the view's edge picks nothing, while the same
// point just inside the view shows the text and picks it on its glyphs.
TEST_F(Texts, ALabelAnchoredLeftOfTheViewShowsNothingAndIsNotPicked) {
  rTSmartRefPtr<rFont2D> font(new rFont2D(rString(), 24, true));
  const rString name("HHHHHHHHHHHHHHHHHHHHHHHH");
  auto* text = new rText2DSet;
  text->SetText(name);
  text->SetFont(font.Get());
  rFrame& frame = *NewFrame("HHHHHHHHHHHHHHHH");
  rFrameSet frames;
  frames.SetDisplayFlags(rFrameSet::ShowNames);
  frames.SetFont(font.Get());
  frames.SetSize(1.0);
  frames.AddFrame(&frame);
  Show();
  // The element's bound holds only the anchor: without element culling the
  // labels are drawn even when the anchor is out of view.
  traverser->SetElementCulling(0);
  traverser->SetPickMode(rPick::PickSet);
  const double perPixel = 2000.0 / (Pixel(rVector(1000.0, 0.0, 0.0)).x() - Pixel(rVector(-1000.0, 0.0, 0.0)).x());
  const QPoint anchor = Pixel(rVector(0.0));
  const QRect strip(0, anchor.y() - 24, 80, 24);
  auto frontPass = [this] {
    traverser->SetFrontBuffer(-1);
    traverser->SetClearFlags(0);
    traverser->RenderBegin(&graph, &camera, nullptr);
    traverser->SetFrontBuffer(0);
    traverser->SetClearFlags(3);
  };
  enum Kind { Text, FrameName, MarkedFrameName };
  for (const Kind kind : {Text, FrameName, MarkedFrameName}) {
    rGeoSet* set = kind == Text ? static_cast<rGeoSet*>(text) : &frames;
    Sets()->AddSet(set, false);
    if (kind == MarkedFrameName) afterRender = frontPass;
    for (const int pixels : {-20, 20}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", anchor at " << pixels << " px");
      const rVector at((pixels - anchor.x()) * perPixel, 0.0, 0.0);
      text->SetPosition(at);
      rMatrix m;
      m.SetPosition(at);
      frame.SetMatrix(m);
      frame.UnsetFlag(rFrame::Marked);
      const QImage plain = Show();
      const QRgb background = plain.pixel(200, 5);
      int shown = 0;
      if (kind == MarkedFrameName) {
        frame.SetFlag(rFrame::Marked);
        const QImage marked = Show();
        Save(marked, pixels < 0 ? "label_marked_anchor_outside" : "label_marked_anchor_inside");
        // Left of the anchor's column only the name can show (the marker's
        // axes are one unit long, under a pixel).
        for (int y = strip.top(); y <= strip.bottom(); ++y)
          for (int x = strip.left(); x <= strip.right(); ++x) shown += marked.pixel(x, y) != plain.pixel(x, y);
      } else {
        Save(plain, kind == Text ? (pixels < 0 ? "text2d_anchor_outside" : "text2d_anchor_inside")
                                 : (pixels < 0 ? "framename_anchor_outside" : "framename_anchor_inside"));
        shown = Count(plain, strip, [&](QRgb c) { return c != background; });
      }
      // Clicks over the strip, every third pixel.
      int picked = 0;
      for (int y = strip.top(); y <= strip.bottom(); y += 3)
        for (int x = strip.left(); x <= strip.right(); x += 3) picked += PickAt(QPoint(x, y)) == set;
      if (pixels < 0) {
        EXPECT_EQ(shown, 0);
        EXPECT_EQ(picked, 0) << "picked where the view shows nothing";
      } else {
        EXPECT_GT(shown, 30);
        if (kind != MarkedFrameName) EXPECT_GT(picked, 5);
      }
    }
    afterRender = nullptr;
    Sets()->RemoveSet(set);
  }
  delete text;
}

// A name of megabytes as a 2D text and as a frame's name: written from its
// point to the view's right edge (no further character could show), and a
// click on it picks its set.
TEST_F(Texts, AHugeNameIsWrittenAcrossTheViewAndPicked) {
  rTSmartRefPtr<rFont2D> font(new rFont2D(rString(), 24, true));
  const std::string huge(std::size_t(8) << 20, 'H');
  auto* text = new rText2DSet;
  text->SetText(huge.c_str());
  text->SetFont(font.Get());
  rFrame& frame = *NewFrame("");
  frame.SetName(huge.c_str());
  rFrameSet frames;
  frames.SetDisplayFlags(rFrameSet::ShowNames);
  frames.SetFont(font.Get());
  frames.AddFrame(&frame);
  Show();
  const double perPixel = 2000.0 / (Pixel(rVector(1000.0, 0.0, 0.0)).x() - Pixel(rVector(-1000.0, 0.0, 0.0)).x());
  const QPoint centre = Pixel(rVector(0.0));
  const rVector at((20 - centre.x()) * perPixel, 0.0, 0.0);
  text->SetPosition(at);
  rMatrix m;
  m.SetPosition(at);
  frame.SetMatrix(m);
  traverser->SetElementCulling(0);
  traverser->SetPickMode(rPick::PickSet);
  for (rGeoSet* set : {static_cast<rGeoSet*>(text), static_cast<rGeoSet*>(&frames)}) {
    SCOPED_TRACE(set == text ? "text" : "frame name");
    Sets()->AddSet(set, false);
    const QImage img = Show();
    Save(img, set == text ? "text2d_huge" : "framename_huge");
    const QRect rightEdge(img.width() - 40, centre.y() - 24, 40, 24);
    EXPECT_GT(Count(img, rightEdge, IsWhite), 20) << "the name runs to the view's edge";
    const QPoint onGlyph = GlyphPixel(img, rightEdge.adjusted(0, 0, -1, 0));
    ASSERT_GE(onGlyph.x(), 0);
    EXPECT_EQ(PickAt(onGlyph), set);
    Sets()->RemoveSet(set);
  }
  delete text;
}

// Control characters write nothing and move nothing: however many of them
// stand before the letters, as a 2D text and as a frame's name, the letters
// show at the point and are picked there.
TEST_F(Texts, LettersAfterManyControlsShowAtThePoint) {
  rTSmartRefPtr<rFont2D> font(new rFont2D(rString(), 24, true));
  const std::string name = std::string(std::size_t(4) * 4096, '\t') + "HHHH";
  auto* text = new rText2DSet;
  text->AddText(name.c_str(), rVector(0.0, 0.0, 0.0));
  text->SetFont(font.Get());
  rFrame& frame = *NewFrame("");
  frame.SetName(name.c_str());
  rFrameSet frames;
  frames.SetDisplayFlags(rFrameSet::ShowNames);
  frames.SetFont(font.Get());
  frames.AddFrame(&frame);
  for (rGeoSet* set : {static_cast<rGeoSet*>(text), static_cast<rGeoSet*>(&frames)}) {
    SCOPED_TRACE(set == text ? "text" : "frame name");
    Sets()->AddSet(set, false);
    const QImage img = Show();
    traverser->SetPickMode(rPick::PickSet);
    Save(img, set == text ? "text2d_after_controls" : "framename_after_controls");
    const QPoint anchor = Pixel(rVector(0.0));
    const QRect box(anchor.x(), anchor.y() - 24, 80, 24);
    EXPECT_GT(Count(img, box, IsWhite), 60) << "the letters after the controls";
    const QPoint onGlyph = GlyphPixel(img, box);
    ASSERT_GE(onGlyph.x(), 0);
    EXPECT_EQ(PickAt(onGlyph), set);
    Sets()->RemoveSet(set);
  }
  delete text;
}

TEST_F(Texts, A3DTextLiesInItsPlaneAtItsHeight) {
  rTSmartRefPtr<rFont3D> font(new rFont3D);
  auto* text = new rText3DSet;
  text->SetHeight(600.0);
  text->AddText("II", rVector(-500.0, -300.0, 0.0));
  text->SetMaterial(FlatMaterial("yellow", 1.0f, 1.0f, 0.0f));
  text->SetFont(font.Get());
  Sets()->AddSet(text);
  const QImage img = Show();
  Save(img, "text3d");
  const QPoint bottomLeft = Pixel(rVector(-500.0, -300.0, 0.0));
  const QPoint top = Pixel(rVector(-500.0, 300.0, 0.0));
  const QRect box(bottomLeft.x(), top.y(), 60, bottomLeft.y() - top.y());
  auto yellow = [](QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 50; };
  EXPECT_GT(Count(img, box, yellow), 100);
  EXPECT_EQ(Count(img, QRect(top.x(), top.y() - 30, 60, 20), yellow), 0) << "no taller than its height";
  traverser->SetPickMode(rPick::PickSet);
  traverser->SetPickTextFilter(2);
  for (int x = box.left(); x <= box.right(); ++x)
    if (yellow(img.pixel(x, box.center().y())) && yellow(img.pixel(x + 2, box.center().y()))) {
      EXPECT_EQ(PickAt(QPoint(x + 1, box.center().y())), text);
      break;
    }
}

// --- floor picking -------------------------------------------------------------

TEST_F(View, TheFloorIsPickedOnlyWithItsFilterBit) {
  rFloorSet floor;
  floor.SetSizeX(3000.0);
  floor.SetSizeY(3000.0);
  floor.Update();
  Sets()->AddSet(&floor, false);
  Show();
  traverser->SetPickMode(rPick::PickSet);
  const QPoint inside = Pixel(rVector(500.0, 500.0, 0.0));
  EXPECT_EQ(PickAt(inside), nullptr);
  traverser->SetPickTextFilter(4);
  EXPECT_EQ(PickAt(inside), &floor);
  EXPECT_EQ(PickAt(Pixel(rVector(2000.0, 0.0, 0.0))), nullptr) << "outside the plate";
  // Seen from below the plate is not drawn, so it hides nothing from a
  // click either.
  camera.LookAt(rVector(0.0, 0.0, -8000.0), rVector(0.0), rVector(0.0, 1.0, 0.0));
  Show();
  EXPECT_EQ(PickAt(Pixel(rVector(500.0, 500.0, 0.0))), nullptr) << "from below";
  Sets()->RemoveSet(&floor);
}

// --- small objects ----------------------------------------------------------------

// A set whose projected size is below the display threshold is left out,
// unless it is never culled; the threshold is the options window's.
// Only an ambient light sets the light model's ambient term: a graph lit by
// a directional light alone keeps the context's own (0.2, 0.2, 0.2, 1), and
// the ambient light of another graph sets it to its intensity.
TEST_F(View, OnlyAnAmbientLightSetsTheModelsAmbientTerm) {
  GLfloat model[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  afterRender = [&] { glGetFloatv(GL_LIGHT_MODEL_AMBIENT, model); };
  graph.RemoveLight(&ambient);
  sun.SetType(rDsgLight::Directional);
  graph.AddLight(&sun);
  Show();
  EXPECT_FLOAT_EQ(model[0], 0.2f);
  EXPECT_FLOAT_EQ(model[2], 0.2f);
  EXPECT_FLOAT_EQ(model[3], 1.0f);
  ambient.SetIntensity(0.6);
  graph.AddLight(&ambient);
  Show();
  EXPECT_FLOAT_EQ(model[0], 0.6f);
  EXPECT_FLOAT_EQ(model[3], 1.0f);
  afterRender = nullptr;
}

// Every light of the graph is walked: one whose own switch is off still
// lights, and an ambient light that follows more positioned lights than the
// context has still sets the model's ambient term.
TEST_F(View, EveryLightOfTheGraphIsWalked) {
  GLfloat model[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  GLint lights = 0;
  afterRender = [&] {
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, model);
    glGetIntegerv(GL_MAX_LIGHTS, &lights);
  };
  ambient.SetIntensity(0.6);
  ambient.SetOn(false);
  Show();
  EXPECT_FLOAT_EQ(model[0], 0.6f) << "a light switched off was left out";
  ambient.SetOn(true);
  ASSERT_GE(lights, 1);
  graph.RemoveLight(&ambient);
  std::vector<std::unique_ptr<rDsgLight>> suns;
  for (int i = 0; i <= lights; ++i) {
    suns.push_back(std::make_unique<rDsgLight>());
    suns.back()->SetType(rDsgLight::Directional);
    suns.back()->SetIntensity(0.1);
    graph.AddLight(suns.back().get());
  }
  ambient.SetIntensity(0.4);
  graph.AddLight(&ambient);
  Show();
  EXPECT_FLOAT_EQ(model[0], 0.4f) << "the walk stopped at the context's " << lights << " lights";
  for (auto& sun : suns) graph.RemoveLight(sun.get());
  afterRender = nullptr;
}

TEST_F(View, SetsSmallerThanTheDetailThresholdAreLeftOut) {
  rTSmartRefPtr<rMaterial> red(FlatMaterial("red", 1.0f, 0.0f, 0.0f));
  rPolyMesh* small = Square(150.0, 0.0);
  small->SetMaterial(red.Get());
  Sets()->AddSet(small);
  QImage img = Show();
  const double halfWidth = Pixel(rVector(150.0, 0.0, 0.0)).x() - Pixel(rVector(0.0)).x();
  ASSERT_GT(halfWidth, 2.0);
  const QPoint at = Pixel(rVector(0.0));
  auto shown = [&](const QImage& image) { return qRed(image.pixel(at)) > 200 && qBlue(image.pixel(at)) < 50; };
  EXPECT_TRUE(shown(img)) << "larger than the default threshold of one pixel";
  const struct {
    double threshold;
    std::uint32_t extraFlags;
    bool drawn;
  } cases[] = {{halfWidth / 2.0, 0, true}, {halfWidth * 3.0, 0, false}, {halfWidth * 3.0, rGeoSet::NeverCulled, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.threshold);
    small->SetFlags(rGeoSet::Shown | c.extraFlags);
    traverser->SetDetailThreshold(c.threshold);
    img = Show();
    EXPECT_EQ(shown(img), c.drawn);
  }
}

// --- particles and flexible meshes ---------------------------------------------

TEST_F(View, ParticlesShowAsSpritesOfTheFirstSizeWhenTheMaterialIsTextured) {
  auto* particles = new rParticleSet;
  const rVector where[2] = {rVector(-1000.0, 0.0, 0.0), rVector(1000.0, 0.0, 0.0)};
  for (int i = 0; i < 2; ++i) {
    rParticle* p = particles->NewParticle();
    p->position = where[i];
    p->size = i == 0 ? 200.0 : 20.0;
  }
  particles->UpdateGeometry();
  rTSmartRefPtr<rMaterial> plain(FlatMaterial("plain", 0.5f, 0.5f, 0.5f));
  particles->SetMaterial(plain.Get());
  Sets()->AddSet(particles);
  QImage img = Show();
  EXPECT_EQ(Count(img, img.rect(), IsWhite), 0) << "no texture, no sprites";

  // A red picture: the sprites show it, whatever the material's colour.
  rBitmap red(4, 4, 3);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) red.GetRow(y)[x * 3] = 255;
  red.Changed();
  plain->SetTexture1(&red);
  img = Show();
  Save(img, "particles");
  auto isRed = [](QRgb c) { return qRed(c) > 240 && qGreen(c) < 15 && qBlue(c) < 15; };
  for (const rVector& w : where) {
    // Both sprites take the first particle's size: 2 × 200 units across.
    const QPoint c = Pixel(w);
    const QPoint edge = Pixel(w + rVector(150.0, 150.0, 0.0));
    EXPECT_TRUE(isRed(img.pixel(c))) << c.x() << "," << c.y() << " " << QColor(img.pixel(c)).name().toStdString();
    EXPECT_TRUE(isRed(img.pixel(edge)));
    EXPECT_FALSE(isRed(img.pixel(Pixel(w + rVector(260.0, 0.0, 0.0)))));
  }
  // With textures off the sprites are plain white.
  traverser->SetTextureOption(false);
  img = Show();
  EXPECT_TRUE(IsWhite(img.pixel(Pixel(where[0]))));
  traverser->SetTextureOption(true);
  plain->SetTexture1(nullptr);
}

TEST_F(View, FlexibleMeshDrawsItsDeformedPoints) {
  auto* flex = new rFlexMesh;
  flex->AddPoint(rVector(-500.0, -500.0, 0.0));
  flex->AddPoint(rVector(500.0, -500.0, 0.0));
  flex->AddPoint(rVector(500.0, 500.0, 0.0));
  flex->AddPoint(rVector(-500.0, 500.0, 0.0));
  flex->AddTriangle(0, 1, 2);
  flex->AddTriangle(0, 2, 3);
  // Deformed: everything moved 1200 to the right.
  flex->ResetDeformation();
  for (int i = 0; i < 4; ++i) flex->UpdatePointDeformation(i, flex->GetPoint(i) + rVector(1200.0, 0.0, 0.0));
  flex->SetMaterial(FlatMaterial("green", 0.0f, 1.0f, 0.0f));
  Sets()->AddSet(flex);
  const QImage img = Show();
  Save(img, "flexmesh");
  EXPECT_EQ(img.pixelColor(Pixel(rVector(1200.0, 0.0, 0.0))), QColor(0, 255, 0));
  EXPECT_NE(img.pixelColor(Pixel(rVector(0.0))), QColor(0, 255, 0)) << "the rest place is empty";
  EXPECT_EQ(traverser->GetDrawnPolygons(), 2);

  // A translucent flexible mesh waits for the late lists and blends there.
  flex->GetMaterial()->SetOpacity(0.5f);
  flex->GetMaterial()->SetTransparent(true);
  const QColor blended = Show().pixelColor(Pixel(rVector(1200.0, 0.0, 0.0)));
  EXPECT_NEAR(blended.red(), 26, 2) << blended.name().toStdString();
  EXPECT_NEAR(blended.green(), 166, 2);
  EXPECT_EQ(traverser->GetLatePoolSize(), 1);
}

// --- shadows ---------------------------------------------------------------------

struct Shadows : View {
  rDsgLight sun{"sun"};
  rPolyMesh* box = nullptr;
  Shadows() {
    ambient.SetIntensity(0.4);
    rPolyMesh* ground = Square(3000.0, 0.0);
    ground->SetMaterial(FlatMaterial("ground", 1.0f, 1.0f, 1.0f));
    Sets()->AddSet(ground);
    box = zsapptest::QuadBox(300.0, rVector(0.0, 0.0, 1000.0));
    box->SetMaterial(FlatMaterial("box", 1.0f, 0.0f, 0.0f));
    Sets()->AddSet(box);
    sun.SetType(rDsgLight::Directional);
    sun.SetIntensity(0.6);
    // Light from the upper right: the shadow falls to the left of the box.
    sun.SetDirection(rVector(1.0, 0.0, 1.0));
  }
};

TEST_F(Shadows, SkippedWithoutALightAndDarkeningTheGroundWithOne) {
  const QImage plain = Show();
  traverser->shadows = 1;
  const QImage unlit = Show();
  EXPECT_FALSE(traverser->HasShadowLight());
  EXPECT_EQ(plain, unlit) << "no light has been met: no volumes";

  graph.AddLight(&sun);
  traverser->shadows = 0;
  const QImage lit = Show();
  EXPECT_TRUE(traverser->GetBackFaceCulling());
  traverser->shadows = 1;
  const QImage shadowed = Show();
  Save(shadowed, "shadows");
  EXPECT_TRUE(traverser->HasShadowLight());
  EXPECT_EQ(traverser->GetShadowPass(), 0);
  EXPECT_TRUE(traverser->GetBackFaceCulling()) << "the culling flag comes back after the darkening";
  const QPoint inShadow = Pixel(rVector(-1000.0, 0.0, 0.0));
  const QPoint inLight = Pixel(rVector(1500.0, 0.0, 0.0));
  const QColor before = lit.pixelColor(inShadow), after = shadowed.pixelColor(inShadow);
  // Black at 0.4 over the lit ground.
  EXPECT_NEAR(after.red(), before.red() * 0.6, 3) << before.name().toStdString() << " " << after.name().toStdString();
  EXPECT_EQ(lit.pixelColor(inLight), shadowed.pixelColor(inLight));
  EXPECT_EQ(lit.pixelColor(Pixel(rVector(0.0, 0.0, 1300.0))), shadowed.pixelColor(Pixel(rVector(0.0, 0.0, 1300.0))))
      << "the lit top of the box";
  graph.RemoveLight(&sun);
}

TEST_F(Shadows, AMeshThatUsesBackFacesCastsItsShadowToo) {
  graph.AddLight(&sun);
  box->SetUseBackface(true);
  const QImage lit = Show();
  traverser->shadows = 1;
  const QImage shadowed = Show();
  Save(shadowed, "shadows_two_sided");
  const QPoint inShadow = Pixel(rVector(-1000.0, 0.0, 0.0));
  EXPECT_NEAR(shadowed.pixelColor(inShadow).red(), lit.pixelColor(inShadow).red() * 0.6, 3);
  traverser->shadows = 0;
  graph.RemoveLight(&sun);
}

// A billboard (a note's or a program's picture) is drawn turned to the
// screen, at its size in pixels and in front of everything, and only while
// its layer shows; it is no body in the scene and casts no shadow, shown or
// hidden. Its square here lies flat, faces the light and hangs 2000 over
// the lit ground, beside the box's shadow.
TEST_F(Shadows, ABillboardCastsNoShadowShownOrHidden) {
  graph.AddLight(&sun);
  rTSmartRefPtr<rLayer> notes(new rLayer("notes"));
  rDsgElement holder("holder");
  holder.AllocTransform();
  holder.AllocBound();
  holder.AllocGeometry()->AllocContainer();
  rMatrix place;
  place.SetPosition(2000.0, 1500.0, 2000.0);
  holder.GetTransforms()->SetLocalMatrix(place);
  rPolyMesh* board = Square(60.0, 0.0);
  board->AddFlags(rGeoSet::Shown | rGeoSet::ConstantSize | rGeoSet::NeverCulled | rGeoSet::Facing);
  board->SetMaterial(FlatMaterial("board", 1.0f, 1.0f, 0.0f));
  board->SetLayer(notes.Get());
  holder.GetGeoContainer()->AddSet(board);
  root.AddChild(&holder);
  // Where the square's shadow would fall: moved by its height against the
  // light, (1, 0, 1).
  const rVector ground(0.0, 1500.0, 0.0);
  Show();
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown" : "hidden");
    notes->SetVisibility(shown);
    traverser->shadows = 0;
    const QImage lit = Show();
    traverser->shadows = 1;
    const QImage shadowed = Show();
    Save(shadowed, shown ? "shadows_billboard" : "shadows_billboard_hidden");
    const QPoint at = Pixel(ground);
    const QRect around(at.x() - 6, at.y() - 6, 13, 13);
    ASSERT_TRUE(QRect(QPoint(0, 0), lit.size()).contains(around));
    EXPECT_EQ(shadowed.copy(around), lit.copy(around)) << "the ground under the billboard darkened";
    const QColor inBoxShadow = shadowed.pixelColor(Pixel(rVector(-1000.0, 0.0, 0.0)));
    EXPECT_NEAR(inBoxShadow.red(), lit.pixelColor(Pixel(rVector(-1000.0, 0.0, 0.0))).red() * 0.6, 3)
        << "the box casts its shadow";
  }
  traverser->shadows = 0;
  root.DetachChildren();
  graph.RemoveLight(&sun);
}

// Without shadows the floor is drawn untested, over what the walk drew
// before it; with shadows the plate and its grid take part in the depth
// test (the shadow volumes end on the plate), so a box drawn before the
// floor hides the grid lines below it.
TEST_F(View, WithShadowsOnTheFloorAndItsGridAreDepthTested) {
  graph.AddLight(&sun);
  sun.SetType(rDsgLight::Directional);
  sun.SetIntensity(0.6);
  sun.SetDirection(rVector(1.0, 0.0, 1.0));
  rPolyMesh* box = zsapptest::QuadBox(300.0, rVector(-500.0, 500.0, 600.0));
  box->SetMaterial(FlatMaterial("box", 0.0f, 0.8f, 0.0f));
  Sets()->AddSet(box);
  rFloorSet floor;
  floor.SetSizeX(4000.0);
  floor.SetSizeY(4000.0);
  // Lines every 200, every fifth one (at multiples of 1000) major: minor
  // lines run below the box.
  floor.SetSpacingX(200.0);
  floor.SetSpacingY(200.0);
  floor.SetMajorStyle(5);
  rTSmartRefPtr<rMaterial> plate(FlatMaterial("plate", 0.6f, 0.6f, 0.6f));
  rTSmartRefPtr<rMaterial> major(FlatMaterial("major", 1.0f, 0.0f, 0.0f));
  rTSmartRefPtr<rMaterial> minor(FlatMaterial("minor", 0.0f, 0.0f, 1.0f));
  floor.SetFloorMaterial(plate.Get());
  floor.SetMajorGridMaterial(major.Get());
  floor.SetMinorGridMaterial(minor.Get());
  floor.Update();
  Sets()->AddSet(&floor, false);

  camera.LookAt(rVector(300.0, -5200.0, 3800.0), rVector(0.0), rVector(0.0, 0.0, 1.0));
  auto grid = [](QRgb c) {
    return (qRed(c) > qGreen(c) + 40 && qRed(c) > qBlue(c) + 40) ||
           (qBlue(c) > qGreen(c) + 40 && qBlue(c) > qRed(c) + 40);
  };
  const QImage plain = Show();
  // The middle of the box's top face.
  const QRect onBox(Pixel(rVector(-650.0, 650.0, 900.0)), Pixel(rVector(-350.0, 350.0, 900.0)));
  ASSERT_GT(onBox.width(), 10);
  ASSERT_EQ(traverser->shadows, 0);
  traverser->shadows = 1;
  const QImage shadowed = Show();
  Save(plain, "floor_grid_plain");
  Save(shadowed, "floor_grid_shadows");
  EXPECT_TRUE(traverser->HasShadowLight());
  EXPECT_GT(Count(plain, onBox, grid), 0) << "without shadows the floor goes over what was drawn before it";
  EXPECT_EQ(Count(shadowed, onBox, grid), 0) << "with shadows the box hides the grid below it";
  // On the open plate the grid lies in the plate and still shows whole.
  const QPoint open = Pixel(rVector(1100.0, -1100.0, 0.0));
  const QRect onPlate(open - QPoint(40, 30), QSize(80, 60));
  const int lines = Count(plain, onPlate, grid);
  ASSERT_GT(lines, 100);
  EXPECT_GE(Count(shadowed, onPlate, grid), lines * 95 / 100) << "the plate hides its own grid";
  traverser->shadows = 0;
  Sets()->RemoveSet(&floor);
  graph.RemoveLight(&sun);
}

// --- markers ---------------------------------------------------------------------

TEST_F(View, MarkersKeepTheirPixelSizeAtAnyDistance) {
  const rVector near(0.0, 0.0, 4000.0), far(0.0, 0.0, -4000.0);
  QImage frame;
  for (const rVector& p : {near, far}) {
    zsapptest::WireTestView(panel, graph, camera, traverser, [&, p] {
      traverser->BeginOverlay();
      traverser->SetLocalTransform(rMatrix());
      traverser->DrawPointMarker(p, 1.0f, 1.0f, 0.0f);
      traverser->EndOverlay();
    });
    frame = Show();
    Save(frame, p.z > 0 ? "marker_point_near" : "marker_point_far");
    const QPoint c = Pixel(p);
    // The cross's arms (2 pixels wide) are the only pixels off the
    // background; the widest row and column through the centre give its
    // size.
    const QRgb background = frame.pixel(5, 5);
    int across = 0, down = 0;
    for (int d = -1; d <= 1; ++d) {
      int row = 0, column = 0;
      for (int x = 0; x < frame.width(); ++x) row += frame.pixel(x, c.y() + d) != background;
      for (int y = 0; y < frame.height(); ++y) column += frame.pixel(c.x() + d, y) != background;
      across = std::max(across, row);
      down = std::max(down, column);
    }
    EXPECT_NEAR(across, 40, 3);
    EXPECT_NEAR(down, 40, 3);
  }
}


TEST_F(View, FaceAndFrameMarkersDrawInTheCallersColour) {
  rFrame& frame = *NewFrame("target");
  rFrameSet frames;
  frames.SetStyle(rFrameSet::ColouredAxes);
  frames.SetSize(1000.0);
  frames.AddFrame(&frame);
  const rVector facePoint(-1500.0, 0.0, 0.0);
  zsapptest::WireTestView(panel, graph, camera, traverser, [&] {
    traverser->BeginOverlay();
    traverser->SetLocalTransform(rMatrix());
    traverser->DrawFaceMarker(facePoint, rVector(0.0, 0.0, 2.0), 1.0f, 1.0f, 1.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    traverser->DrawFrameMarker(&frames, &frame);
    traverser->EndOverlay();
  });
  const QImage img = Show();
  Save(img, "marker_face_frame");
  const QRgb background = img.pixel(5, 5);
  // The face marker's square has its corners 20 pixels left, right, above
  // and below the point; its normal points at the eye.
  const QPoint c = Pixel(facePoint);
  int leftmost = img.width(), rightmost = -1;
  for (int x = 0; x < c.x() + 60; ++x)
    if (img.pixel(x, c.y()) != background) leftmost = std::min(leftmost, x), rightmost = std::max(rightmost, x);
  EXPECT_NEAR(leftmost, c.x() - 20, 2);
  EXPECT_NEAR(rightmost, c.x() + 20, 2);
  // The frame marker: its axes in the caller's (XOR) colour, none in red.
  const QPoint n = Pixel(rVector(700.0, 0.0, 0.0));
  const int marked = Count(img, QRect(n - QPoint(1, 2), QSize(3, 5)), [&](QRgb px) { return px != background; });
  EXPECT_GT(marked, 0);
  EXPECT_EQ(Count(img, img.rect(), [](QRgb px) { return qRed(px) > 200 && qGreen(px) < 50; }), 0);
}

// --- line sets -------------------------------------------------------------------

TEST_F(View, LineSetsShowTheirCurvePointsAndWindowLinesInTheFrontPass) {
  auto* lines = new rLineSet;
  lines->NewLine(lines->AddPoint(rVector(-1000.0, 0.0, 0.0)), lines->AddPoint(rVector(1000.0, 0.0, 0.0)));
  lines->AllocCurve()->AddControlPoint(rVector(0.0, 1000.0, 0.0));
  lines->SetMaterial(FlatMaterial("yellow", 1.0f, 1.0f, 0.0f));
  Sets()->AddSet(lines);
  // A line in window pixels, from (20, 20) to (120, 20) counted from the
  // bottom left, drawn only in the front pass.
  auto* window = new rLineSet;
  window->NewLine(window->AddPoint(rVector(20.0, 20.0, 0.0)), window->AddPoint(rVector(120.0, 20.0, 0.0)));
  window->SetFlags(rGeoSet::Shown | rGeoSet::FrontPass | rGeoSet::ScreenSpace);
  Sets()->AddSet(window);
  zsapptest::WireTestView(panel, graph, camera, traverser, [&] {
    traverser->SetFrontBuffer(-1);
    traverser->SetClearFlags(0);
    traverser->RenderBegin(&graph, &camera, nullptr);
    traverser->SetFrontBuffer(0);
    traverser->SetClearFlags(3);
  });
  auto yellow = [](QRgb px) { return qRed(px) > 200 && qGreen(px) > 200 && qBlue(px) < 50; };
  for (int turn = 0; turn < 2; ++turn) {
    // Whatever the camera, the window line stays at its pixels.
    if (turn == 1) camera.LookAt(rVector(3000.0, -3000.0, 5000.0), rVector(0.0), rVector(0.0, 0.0, 1.0));
    const QImage img = Show();
    Save(img, turn == 0 ? "lines_curve_window" : "lines_curve_window_turned");
    const QRgb background = img.pixel(5, 5);
    const int row = img.height() - 1 - 20;
    EXPECT_GT(Count(img, QRect(30, row - 1, 80, 3), [&](QRgb px) { return px != background; }), 75);
    EXPECT_EQ(Count(img, QRect(130, row - 1, 40, 3), [&](QRgb px) { return px != background; }), 0);
    // The control point: a square of 6 pixels.
    const QPoint cp = Pixel(rVector(0.0, 1000.0, 0.0));
    EXPECT_GE(Count(img, QRect(cp - QPoint(4, 4), QSize(9, 9)), yellow), 30);
  }
}

// A curve's control points are drawn as points, so a click on one picks
// the set; picking points one by one then takes the control points, not the
// set's own points.
TEST_F(View, ACurvesControlPointsArePickedWithItsLineSet) {
  auto* lines = new rLineSet;
  // The set's first point is the line's left end (made before the right
  // one: the arguments of one call are made in no set order).
  rLinePoint* left = lines->AddPoint(rVector(-1000.0, 0.0, 0.0));
  rLine* line = lines->NewLine(left, lines->AddPoint(rVector(1000.0, 0.0, 0.0)));
  lines->AllocCurve()->AddControlPoint(rVector(0.0, 1000.0, 0.0));
  lines->SetMaterial(FlatMaterial("yellow", 1.0f, 1.0f, 0.0f));
  Sets()->AddSet(lines);
  Show();
  const QPoint control = Pixel(rVector(0.0, 1000.0, 0.0));
  const QPoint end = Pixel(rVector(-1000.0, 0.0, 0.0));
  const QPoint middle = Pixel(rVector(-500.0, 0.0, 0.0));
  const void* const controlPoint = lines->GetCurve()->GetControlPoint(0);
  const struct {
    const char* name;
    int mode, filter;
    QPoint at;
    const void* found;
  } cases[] = {
      {"set at its control point", rPick::PickSet, 4, control, lines},
      {"set on its line", rPick::PickSet, 4, middle, lines},
      {"primitive: the control point", rPick::PickPrimitive, 2, control, controlPoint},
      {"primitive: no set point beside a curve", rPick::PickPrimitive, 2, end, nullptr},
      {"primitive: the line", rPick::PickPrimitive, 4, middle, line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    traverser->SetPickMode(c.mode);
    traverser->SetPickFilter(c.filter);
    EXPECT_EQ(PickAt(c.at, 2), c.found);
  }
  lines->DeleteCurve();
  Show();
  traverser->SetPickMode(rPick::PickPrimitive);
  traverser->SetPickFilter(2);
  EXPECT_EQ(PickAt(end, 2), left) << "without a curve, the set's points";
}

TEST_F(View, SelectedLinesAndPointsShowInTheSelectionMaterial) {
  // Two yellow lines across the view, the upper one selected, and a
  // selected point of the set on neither line.
  auto* lines = new rLineSet;
  lines->NewLine(lines->AddPoint(rVector(-1500.0, -500.0, 0.0)), lines->AddPoint(rVector(1500.0, -500.0, 0.0)));
  rLine* picked = lines->NewLine(lines->AddPoint(rVector(-1500.0, 500.0, 0.0)), lines->AddPoint(rVector(1500.0, 500.0, 0.0)));
  rLinePoint* point = lines->AddPoint(rVector(0.0, 900.0, 0.0));
  picked->flags = rPrimSelected;
  point->flags = rPrimSelected;
  lines->SetMaterial(FlatMaterial("yellow", 1.0f, 1.0f, 0.0f));
  Sets()->AddSet(lines);
  const QImage img = Show();
  Save(img, "lines_selected");
  // The selection material is (1, 1, 0.5); the set's own is yellow.
  auto selection = [](QRgb px) { return qRed(px) > 240 && qGreen(px) > 240 && qBlue(px) > 100 && qBlue(px) < 160; };
  auto yellow = [](QRgb px) { return qRed(px) > 240 && qGreen(px) > 240 && qBlue(px) < 40; };
  // Along each line from x -1200 to 0.
  const QPoint a = Pixel(rVector(-1200.0, 500.0, 0.0)), b = Pixel(rVector(-1200.0, -500.0, 0.0));
  const int run = Pixel(rVector(0.0)).x() - a.x();
  ASSERT_GT(run, 20);
  const QRect upper(a.x(), a.y() - 1, run, 3), lower(b.x(), b.y() - 1, run, 3);
  EXPECT_GE(Count(img, upper, selection), run - 2) << "the selected line";
  EXPECT_EQ(Count(img, upper, yellow), 0);
  EXPECT_GE(Count(img, lower, yellow), run - 2) << "the other line in its own material";
  EXPECT_EQ(Count(img, lower, selection), 0);
  // The selected point: a square of 6 pixels.
  const QPoint p = Pixel(rVector(0.0, 900.0, 0.0));
  const int dot = Count(img, QRect(p - QPoint(5, 5), QSize(11, 11)), selection);
  EXPECT_GE(dot, 30);
  EXPECT_LE(dot, 40);
}

// --- meshes, line and frame sets: materials, passes and state ----------------------

// Two squares side by side in one mesh: polygon 0 left of the origin,
// polygon 1 right of it, both facing the eye.
rPolyMesh* TwoSquares() {
  auto* m = new rPolyMesh;
  for (double cx : {-600.0, 600.0}) {
    rPolygon* p = m->NewPolygon();
    p->AddVertex(m->AddPoint(cx - 500.0, -500.0, 0.0));
    p->AddVertex(m->AddPoint(cx + 500.0, -500.0, 0.0));
    p->AddVertex(m->AddPoint(cx + 500.0, 500.0, 0.0));
    p->AddVertex(m->AddPoint(cx - 500.0, 500.0, 0.0));
  }
  m->Update(true);
  return m;
}

// A mesh with a material of its own is drawn in it whatever its polygons
// carry; a mesh whose first polygon has a material draws each polygon in
// its own, one without in the default material.
TEST_F(View, PolygonMaterialsCountOnlyWhenTheMeshHasNone) {
  rTSmartRefPtr<rMaterial> red(FlatMaterial("red", 1.0f, 0.0f, 0.0f));
  rTSmartRefPtr<rMaterial> green(FlatMaterial("green", 0.0f, 1.0f, 0.0f));
  rTSmartRefPtr<rMaterial> blue(FlatMaterial("default", 0.0f, 0.0f, 1.0f));
  Show();
  traverser->SetDefaultMaterial(blue.Get());
  const struct {
    const char* name;
    rMaterial* set;
    rMaterial* first;
    rMaterial* second;
    QColor left, right;
  } cases[] = {
      {"mesh material", red.Get(), nullptr, green.Get(), Qt::red, Qt::red},
      {"polygon materials", nullptr, green.Get(), nullptr, Qt::green, Qt::blue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rPolyMesh* mesh = TwoSquares();
    mesh->SetMaterial(c.set);
    mesh->GetPolygon(0)->SetMaterial(c.first);
    mesh->GetPolygon(1)->SetMaterial(c.second);
    Sets()->AddSet(mesh);
    const QImage img = Show();
    Save(img, c.set ? "mesh_material_wins" : "mesh_polygon_materials");
    EXPECT_EQ(img.pixelColor(Pixel(rVector(-600.0, 0.0, 0.0))), c.left);
    EXPECT_EQ(img.pixelColor(Pixel(rVector(600.0, 0.0, 0.0))), c.right);
    Sets()->RemoveSet(mesh);
    delete mesh;
  }
  traverser->SetDefaultMaterial(nullptr);
}

// A mesh of the front pass still shows its outline box in the normal pass.
TEST_F(View, AMeshOfAnotherPassShowsTheHighlightsOfThisOne) {
  rPolyMesh* square = Square(1000.0, 0.0);
  square->SetMaterial(FlatMaterial("grey", 0.5f, 0.5f, 0.5f));
  square->SetFlags((square->GetFlags() & ~std::uint32_t(rGeoSet::NormalPass)) | rGeoSet::FrontPass);
  Sets()->AddSet(square);
  auto red = [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 50 && qBlue(c) < 50; };
  const QImage before = Show();
  const QPoint edge = Pixel(rVector(1000.0, 0.0, 0.0));
  const QRect around(edge - QPoint(3, 40), QSize(7, 80));
  EXPECT_EQ(Count(before, around, red), 0);
  square->AddFlags(rGeoSet::Outline);
  const QImage img = Show();
  Save(img, "mesh_other_pass_outline");
  EXPECT_GT(Count(img, around, red), 40) << "no red box around the front-pass mesh";
  EXPECT_EQ(img.pixelColor(Pixel(rVector(0.0))), img.pixelColor(5, 5)) << "the mesh itself is drawn in the normal pass";
}

// A mesh that uses back faces leaves back-face culling off for what follows
// it; the frame gives the setting back, so a pick after it takes only the
// faces the view draws: a one-sided square turned away from the eye over a
// box is neither drawn nor picked, also after a shadowed frame.
TEST_F(View, APickAfterAFrameTakesOnlyTheFacesTheViewDraws) {
  rPolyMesh* twoSided = Square(200.0, 0.0, 2500.0);
  twoSided->SetUseBackface(true);
  bool cullingAfterMesh = true, cullFaceAfterMesh = true;
  afterRender = [&] {
    traverser->RenderPolyMesh(twoSided);
    cullingAfterMesh = traverser->GetBackFaceCulling();
    cullFaceAfterMesh = glIsEnabled(GL_CULL_FACE);
  };
  Show();
  afterRender = nullptr;
  EXPECT_FALSE(cullingAfterMesh) << "the mesh did not switch culling off";
  EXPECT_FALSE(cullFaceAfterMesh);

  rPolyMesh* box = zsapptest::QuadBox(300.0, rVector(0.0));
  box->SetMaterial(FlatMaterial("green", 0.0f, 1.0f, 0.0f));
  Sets()->AddSet(box);
  // Turned away: its points run clockwise seen from the eye.
  auto* away = new rPolyMesh;
  rPolygon* p = away->NewPolygon();
  for (const auto& [x, y] : {std::pair{-1000.0, -1000.0}, {-1000.0, 1000.0}, {1000.0, 1000.0}, {1000.0, -1000.0}})
    p->AddVertex(away->AddPoint(x, y, 3000.0));
  away->Update(true);
  away->SetMaterial(FlatMaterial("white", 1.0f, 1.0f, 1.0f));
  Sets()->AddSet(away);
  Sets()->AddSet(twoSided);  // the last mesh of the walk
  sun.SetType(rDsgLight::Directional);
  sun.SetIntensity(0.5);
  sun.SetDirection(rVector(0.3, 0.0, 1.0));
  graph.AddLight(&sun);
  traverser->SetPickFilter(16);
  traverser->SetPickMode(rPick::PickSet);
  for (const int shadows : {0, 1}) {
    SCOPED_TRACE(shadows ? "shadowed frame" : "plain frame");
    traverser->shadows = shadows;
    const QImage img = Show();
    Save(img, shadows ? "pick_after_shadowed_frame" : "pick_after_frame");
    const QColor centre = img.pixelColor(Pixel(rVector(0.0, 0.0, 300.0)));
    EXPECT_GT(centre.green(), 100) << centre.name().toStdString();
    EXPECT_LT(centre.red(), 50) << "the square turned away is drawn";
    EXPECT_TRUE(traverser->GetBackFaceCulling());
    EXPECT_EQ(PickAt(Pixel(rVector(0.0, 0.0, 300.0))), box);
  }
  traverser->shadows = 0;
  graph.RemoveLight(&sun);
}

// A line set with a translucent material goes to the late lists and is
// drawn there in its colour, whole: the current colour of an applied
// material has alpha 1.
TEST_F(View, ATranslucentLineSetShowsItsColourWhole) {
  rTSmartRefPtr<rMaterial> red(FlatMaterial("red", 1.0f, 0.0f, 0.0f, 0.5f));
  red->SetTransparent(true);
  red->SetLineWidth(3.0f);
  auto* lines = new rLineSet;
  lines->NewLine(lines->AddPoint(rVector(-1500.0, 0.0, 0.0)), lines->AddPoint(rVector(1500.0, 0.0, 0.0)));
  lines->SetMaterial(red.Get());
  Sets()->AddSet(lines);
  float colour[4] = {0, 0, 0, 0};
  afterRender = [&] {
    traverser->UseMaterial(red.Get(), rMaterial::Force);
    glGetFloatv(GL_CURRENT_COLOR, colour);
  };
  const QImage img = Show();
  afterRender = nullptr;
  Save(img, "lines_translucent");
  EXPECT_EQ(colour[3], 1.0f);
  EXPECT_EQ(img.pixelColor(Pixel(rVector(-700.0, 0.0, 0.0))), QColor(255, 0, 0));
}

// Line sets: drawn only while their kind is rendered, and a curve's
// control points leave the point size at 6. Frame sets go late only when
// the default material does, not by a material of their own. The 2D font
// lookup answers any font's glyphs.
TEST_F(View, LineAndFrameSetsFollowTheirKindBitAndTheDefaultMaterial) {
  auto* lines = new rLineSet;
  lines->NewLine(lines->AddPoint(rVector(-1000.0, 0.0, 0.0)), lines->AddPoint(rVector(1000.0, 0.0, 0.0)));
  lines->AllocCurve()->AddControlPoint(rVector(0.0, 1000.0, 0.0));
  lines->SetMaterial(FlatMaterial("yellow", 1.0f, 1.0f, 0.0f));
  Sets()->AddSet(lines);
  rTSmartRefPtr<rFont3D> outline(new rFont3D);
  float pointSize = 0.0f;
  unsigned outlineGlyphs = 0;
  afterRender = [&] {
    traverser->RenderLineSet(lines);
    glGetFloatv(GL_POINT_SIZE, &pointSize);
    outlineGlyphs = traverser->FindFont2D(outline.Get());
  };
  auto yellow = [](QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 50; };
  const QImage with = Show();
  const QPoint onLine = Pixel(rVector(-500.0, 0.0, 0.0));
  const QRect across(onLine - QPoint(0, 2), QSize(1, 5));
  EXPECT_GT(Count(with, across, yellow), 0);
  EXPECT_EQ(pointSize, 6.0f);
  EXPECT_NE(outlineGlyphs, 0u);
  afterRender = nullptr;
  traverser->SetRenderOptions(rDsgTraverser::KindAll & ~rDsgTraverser::KindLineSets);
  const QImage without = Show();
  Save(without, "lines_kind_off");
  EXPECT_EQ(Count(without, across, yellow), 0) << "a line set drawn without its kind bit";
  traverser->SetRenderOptions(rDsgTraverser::KindAll);
  Sets()->RemoveSet(lines);
  delete lines;

  rTSmartRefPtr<rMaterial> plain(FlatMaterial("default", 1.0f, 1.0f, 1.0f));
  traverser->SetDefaultMaterial(plain.Get());
  rTSmartRefPtr<rMaterial> glass(FlatMaterial("glass", 0.0f, 0.0f, 1.0f, 0.5f));
  glass->SetTransparent(true);
  rFrame& frame = *NewFrame("late");
  rFrameSet frames;
  frames.SetStyle(rFrameSet::ColouredAxes);
  frames.SetSize(1500.0);
  frames.AddFrame(&frame);
  frames.SetMaterial(glass.Get());
  Sets()->AddSet(&frames, false);
  const int pool = traverser->GetLatePoolSize();
  Show();
  EXPECT_EQ(traverser->GetLatePoolSize(), pool) << "the frame set was queued for the late lists";
  Sets()->RemoveSet(&frames);
  traverser->SetDefaultMaterial(nullptr);
}

// A set turned to the screen is picked where it shows, over what lies
// behind it.
TEST_F(View, AFacingMeshIsPickedWhereItShows) {
  rPolyMesh* ground = Square(3000.0, -500.0);
  ground->SetMaterial(FlatMaterial("ground", 0.5f, 0.5f, 0.5f));
  Sets()->AddSet(ground);
  rPolyMesh* board = Square(300.0, 0.0);
  board->AddFlags(rGeoSet::Facing);
  board->SetMaterial(FlatMaterial("board", 1.0f, 1.0f, 0.0f));
  Sets()->AddSet(board);
  const QImage img = Show();
  Save(img, "facing_mesh");
  const QPoint onBoard = Pixel(rVector(0.0)), onGround = Pixel(rVector(1500.0, 0.0, -500.0));
  ASSERT_EQ(img.pixelColor(onBoard), QColor(255, 255, 0));
  traverser->SetPickFilter(16);
  traverser->SetPickMode(rPick::PickSet);
  EXPECT_EQ(PickAt(onBoard), board);
  EXPECT_EQ(PickAt(onGround), ground);
}

}  // namespace
