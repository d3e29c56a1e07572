// The 3D view's object-snap marker on a real display: each paint draws the
// current target's marker with exclusive-or colours over the picture (a face
// square with its normal, a cross on a vertex, the axes of a frame), the
// marker survives repaints, and an ended snap or a target whose set died
// leaves the picture as it was. Each paint also reports its frame rate.
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>


#include "apptestsupport.h"
#include "boxmesh.h"
#include "view3d/rcgraphicsframe.h"
#include "commands/rcommander.h"
#include "ropenglpanel.h"
#include "ropengltraverser.h"
#include "simcontext/rsimcontext.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rfont.h"
#include "scene/rgeocontainer.h"
#include "scene/rframe.h"
#include "scene/rpolymesh.h"
#include "scene/rtransforms.h"

namespace {

// A shown view bound to a simulation context; the view looks at the origin
// (the empty world is shown around it), which lands in the middle of the
// picture.
struct SnapView {
  SnapView() {
    context.SetCommandManager(&commander);
    frame.BindSimContext(&context);
    frame.resize(400, 300);
    frame.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_TRUE(zsapptest::WaitForFrame(frame.GetPanel()));
  }
  ~SnapView() { frame.BindSimContext(nullptr); }
  QImage Grab() { return frame.GetPanel()->grabFramebuffer().convertToFormat(QImage::Format_RGB32); }
  QPoint Centre() const { return QPoint(frame.GetPanel()->width() / 2, frame.GetPanel()->height() / 2); }

  rCommander commander;
  rSimContext context;
  TCGraphicsFrame frame;
};

// Pixels that differ between two pictures of the same size.
struct Diff {
  int changed = 0;
  int inverted = 0;     // every channel c became 255 - c
  int redInverted = 0;  // red became 255 - red, green and blue kept
  QRect bounds;
};
Diff Compare(const QImage& before, const QImage& after) {
  Diff d;
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x) {
      const QRgb a = before.pixel(x, y), b = after.pixel(x, y);
      if (a == b) continue;
      ++d.changed;
      d.bounds |= QRect(x, y, 1, 1);
      if (qRed(b) == 255 - qRed(a) && qGreen(b) == 255 - qGreen(a) && qBlue(b) == 255 - qBlue(a)) ++d.inverted;
      if (qRed(b) == 255 - qRed(a) && qGreen(b) == qGreen(a) && qBlue(b) == qBlue(a)) ++d.redInverted;
    }
  return d;
}

struct PerformanceProbe {
  void Report(double fps, int polygons) {
    ++reports;
    lastFps = fps;
    lastPolygons = polygons;
  }
  int reports = 0;
  double lastFps = 0.0;
  int lastPolygons = -1;
};

TEST(SnapFeedbackDisplay, MarkersOfFacesVerticesAndFramesAreDrawnOverThePictureAndTakenOffAgain) {
  SnapView v;
  ASSERT_TRUE(v.frame.IsContextReady());
  // Names and texts without a font of their own use the view's.
  ASSERT_NE(v.frame.GetFont2D(), nullptr);
  EXPECT_EQ(v.frame.GetTraverser()->GetDefaultFont2D(), v.frame.GetFont2D());
  PerformanceProbe probe;
  rEventClient links;
  Connect(v.frame.GetPerformanceEvent(), &probe, &PerformanceProbe::Report, &links);
  const QImage base = v.Grab();
  ASSERT_FALSE(base.isNull());
  EXPECT_GE(probe.reports, 1);
  EXPECT_TRUE(probe.lastFps > 0.0 || probe.lastFps == -1.0) << probe.lastFps;
  EXPECT_EQ(probe.lastPolygons, v.frame.GetTraverser()->GetDrawnPolygons());
  // Nothing is marked before a snap reports a target.
  EXPECT_EQ(Compare(base, v.Grab()).changed, 0);

  auto* mesh = new rPolyMesh;
  rPolyPoint* origin = mesh->AddPoint(0, 0, 0);
  rPolyPoint* px = mesh->AddPoint(100, 0, 0);
  rPolyPoint* py = mesh->AddPoint(0, 100, 0);
  rPolygon* face = mesh->NewPolygon();
  for (rPolyPoint* p : {origin, px, py}) face->AddVertex(p);
  mesh->Update(true);
  auto report = [&](const void* primitive, rGeoSet* set, bool mark) {
    rSnapTargetReport r;
    r.primitive = primitive;
    r.set = set;
    r.point = rVector(0, 0, 0);
    r.hasDirection = true;
    r.direction = rVector(0, 0, 1);
    r.mark = mark;
    v.frame.UpdateSnapTarget(r);
  };
  const QPoint c = v.Centre();
  const QRect nearCentre(c - QPoint(45, 45), c + QPoint(45, 45));

  v.frame.SnapActivation(true);
  report(face, mesh, false);
  QImage img = v.Grab();
  EXPECT_FALSE(zsapptest::SaveScreenshot(img, "snap_face").isEmpty());
  Diff d = Compare(base, img);
  EXPECT_GT(d.changed, 40);
  EXPECT_EQ(d.inverted, d.changed);  // white drawn with exclusive or
  EXPECT_TRUE(nearCentre.contains(d.bounds)) << d.bounds.x() << "," << d.bounds.y() << " " << d.bounds.width();
  // A repaint puts the same marker back.
  EXPECT_EQ(Compare(img, v.Grab()).changed, 0);

  // A marked face is drawn in red: only the red channel flips.
  v.frame.EndSnapFeedback();
  v.frame.SnapActivation(true);
  report(face, mesh, true);
  d = Compare(base, v.Grab());
  EXPECT_GT(d.changed, 40);
  EXPECT_EQ(d.redInverted, d.changed);

  // A vertex gets a cross in the screen plane: 40 pixels wide and high.
  report(origin, mesh, false);
  img = v.Grab();
  EXPECT_FALSE(zsapptest::SaveScreenshot(img, "snap_vertex").isEmpty());
  d = Compare(base, img);
  EXPECT_EQ(d.inverted, d.changed);
  EXPECT_NEAR(d.bounds.width(), 41, 3);
  EXPECT_NEAR(d.bounds.height(), 41, 3);
  EXPECT_NEAR(d.bounds.center().x(), c.x(), 2);
  EXPECT_NEAR(d.bounds.center().y(), c.y(), 2);
  EXPECT_NE(img.pixel(c + QPoint(15, 0)), base.pixel(c + QPoint(15, 0)));
  EXPECT_NE(img.pixel(c + QPoint(0, -15)), base.pixel(c + QPoint(0, -15)));
  EXPECT_EQ(img.pixel(c + QPoint(15, 15)), base.pixel(c + QPoint(15, 15)));

  // A vertex of an element placed elsewhere is marked where the element
  // puts it: (-300, 0, 0) in an element at (300, 0, 0) is the origin.
  {
    rDsgGraph graph;
    rDsgElement root("root"), placed("placed");
    root.AllocTransform();
    rMatrix m;
    m.SetPosition(300, 0, 0);
    placed.AllocTransform()->SetLocalMatrix(m);
    root.AddChild(&placed);
    graph.SetRootNode(&root);
    rDsgUpdateInfo info;
    rTransforms start;
    info.PushTransforms(&start);
    info.force = true;
    graph.Update(info);
    rPolyPoint* shifted = mesh->AddPoint(-300, 0, 0);
    rSnapTargetReport r;
    r.primitive = shifted;
    r.set = mesh;
    r.element = &placed;
    v.frame.UpdateSnapTarget(r);
    const Diff moved = Compare(base, v.Grab());
    EXPECT_NEAR(moved.bounds.center().x(), c.x(), 2);
    EXPECT_NEAR(moved.bounds.center().y(), c.y(), 2);
    EXPECT_NEAR(moved.bounds.width(), 41, 3);
    root.DetachChildren();
  }

  // The end takes the marker off.
  v.frame.EndSnapFeedback();
  EXPECT_EQ(Compare(base, v.Grab()).changed, 0);

  // A frame of a frame set shows its axes.
  rFrameSet frames;
  frames.SetDisplayFlags(rFrameSet::ShowFrames);
  frames.SetStyle(rFrameSet::Axes);
  frames.SetSize(400.0);
  // (Never destroyed here: the program has a widget class of the same name
  // whose destructor the link picks.)
  static rFrame* const axis = new rFrame(rString("f"));
  frames.AddFrame(axis);
  v.frame.SnapActivation(true);
  report(axis, &frames, false);
  img = v.Grab();
  EXPECT_FALSE(zsapptest::SaveScreenshot(img, "snap_frame").isEmpty());
  d = Compare(base, img);
  // Three axes of 400 units seen from the default view over the bare floor:
  // a few pixels each, every one of them inverted.
  EXPECT_GT(d.changed, 30);
  EXPECT_EQ(d.inverted, d.changed);
  // A frame that left its set is no target any more.
  frames.RemoveFrame(axis);
  EXPECT_EQ(Compare(base, v.Grab()).changed, 0);

  // A target whose set dies is dropped at the next paint.
  report(face, mesh, false);
  EXPECT_GT(Compare(base, v.Grab()).changed, 0);
  delete mesh;
  EXPECT_EQ(Compare(base, v.Grab()).changed, 0);
  v.frame.EndSnapFeedback();
}

TEST(SnapFeedbackDisplay, EachPaintDrawsAMeshInItsOwnPassOnly) {
  SnapView v;
  ASSERT_TRUE(v.frame.IsContextReady());
  PerformanceProbe probe;
  rEventClient links;
  Connect(v.frame.GetPerformanceEvent(), &probe, &PerformanceProbe::Report, &links);
  const QImage bare = v.Grab();
  // The paint reports both passes; the traverser's own count is the one of
  // the pass it drew last, the front pass.
  auto frontCount = [&] { return v.frame.GetTraverser()->GetDrawnPolygons(); };
  const int empty = probe.lastPolygons, emptyFront = frontCount();
  rDsgNode* root = v.context.DsgGraph.GetRootNode();
  ASSERT_NE(root, nullptr);
  rDsgElement holder("holder");
  holder.AllocTransform();
  holder.AllocGeometry()->AllocContainer();
  rPolyMesh* box = zsapptest::QuadBox(300.0);
  holder.GetGeoContainer()->AddSet(box);
  root->AddChild(&holder);
  const QImage normal = v.Grab();
  // The normal pass draws the box; the front pass, drawn over the picture,
  // leaves it alone.
  const int drawn = probe.lastPolygons - empty;
  EXPECT_GT(drawn, 0);
  EXPECT_EQ(frontCount(), emptyFront);
  // A box of the front pass is drawn by that pass alone.
  box->AddFlags(rGeoSet::FrontPass);
  const QImage front = v.Grab();
  EXPECT_EQ(probe.lastPolygons - empty, drawn);
  EXPECT_EQ(frontCount() - emptyFront, drawn);
  EXPECT_NE(normal.pixel(v.Centre()), bare.pixel(v.Centre()));
  EXPECT_NE(front.pixel(v.Centre()), bare.pixel(v.Centre()));
  EXPECT_FALSE(zsapptest::SaveScreenshot(normal, "pass_normal_box").isEmpty());
  EXPECT_FALSE(zsapptest::SaveScreenshot(front, "pass_front_box").isEmpty());
  holder.Unlink();
}

}  // namespace
