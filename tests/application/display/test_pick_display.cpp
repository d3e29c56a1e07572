// Picking and frame capture of the OpenGL view on a real display: two boxes
// in different colours side by side; picking at pixels of the drawn frame
// answers the element whose colour is there, and nothing on the background.
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "boxmesh.h"
#include "glviewer.h"
#include "ropenglcapture.h"
#include "ropenglpanel.h"
#include "ropenglrenderer.h"
#include "ropengltraverser.h"
#include "scene/rdsgcamera.h"
#include "scene/rdsggraph.h"
#include "scene/rdsglight.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rtransforms.h"

namespace {

using zsapptest::FlatMaterial;

// Two boxes side by side, seen from the front, a little above and right,
// each in a group of its own (what the element pick mode names).
struct TwoBoxes : ::testing::Test, zsapptest::TestViewer {
  rDsgGroup left{"left"};
  rDsgGroup right{"right"};
  rTSmartRefPtr<rMaterial> red{FlatMaterial("red", 1.0f, 0.0f, 0.0f)};
  rTSmartRefPtr<rMaterial> green{FlatMaterial("green", 0.0f, 1.0f, 0.0f)};

  TwoBoxes() {
    for (rDsgGroup* e : {&left, &right}) {
      e->AllocTransform();
      e->AllocBound();
      e->AllocGeometry()->AllocContainer();
    }
    root.AddChild(&right);
    root.AddChild(&left);
    rPolyMesh* a = zsapptest::QuadBox(500.0, rVector(-900.0, 0.0, 0.0));
    a->SetMaterial(red.Get());
    left.GetGeoContainer()->AddSet(a);
    rPolyMesh* b = zsapptest::QuadBox(500.0, rVector(900.0, 0.0, 0.0));
    b->SetMaterial(green.Get());
    right.GetGeoContainer()->AddSet(b);
    camera.LookAt(rVector(300.0, -6000.0, 1500.0), rVector(0.0), rVector(0.0, 0.0, 1.0));
  }
  // The boxes are members: they leave the root before they die.
  ~TwoBoxes() override { root.DetachChildren(); }

  // What the pick at view pixel (x, y) (y from the top) finds.
  const void* PickAt(int x, int y, float* depth = nullptr) { return TestViewer::PickAt(QPoint(x, y), 0, depth); }
};

TEST_F(TwoBoxes, PickAnswersTheElementDrawnAtEachSampledPixel) {
  const QImage img = Show();
  ASSERT_FALSE(img.isNull());
  ASSERT_NE(traverser, nullptr);
  int counts[3] = {0, 0, 0};
  for (int y = 5; y < img.height(); y += 13) {
    for (int x = 5; x < img.width(); x += 13) {
      // Pixels on a box's outline could go either way: sample inside areas.
      const QColor c = img.pixelColor(x, y);
      bool uniform = true;
      for (int d : {-2, 2})
        uniform = uniform && img.pixelColor(x + d, y) == c && img.pixelColor(x, y + d) == c;
      if (!uniform) continue;
      const void* expected = nullptr;
      int kind = 0;
      if (c.red() > 200 && c.green() < 30) expected = &left, kind = 1;
      else if (c.green() > 200 && c.red() < 30) expected = &right, kind = 2;
      else ASSERT_NEAR(c.blue(), 102, 1) << x << "," << y;
      float depth = 0.0f;
      EXPECT_EQ(PickAt(x, y, &depth), expected) << x << "," << y;
      if (expected) {
        EXPECT_GT(depth, 0.0f);
        EXPECT_LT(depth, 1.0f);
      } else {
        EXPECT_EQ(depth, 1.0f);
      }
      ++counts[kind];
    }
  }
  EXPECT_GT(counts[0], 10);
  EXPECT_GT(counts[1], 10);
  EXPECT_GT(counts[2], 10);
  // Picking draws offscreen: the view's frame is the same afterwards.
  EXPECT_EQ(panel.grabFramebuffer(), img);
}

TEST_F(TwoBoxes, PickNumbersAreTableNumbersOfElementsSetsAndPrimitives) {
  Show();
  ASSERT_NE(traverser, nullptr);
  // Find a pixel of each box from the element picks.
  const int y = panel.height() / 2;
  int lx = -1, rx = -1;
  for (int x = 0; x < panel.width(); x += 4) {
    const void* o = PickAt(x, y);
    if (o == &left && lx < 0) lx = x + 8;
    if (o == &right) rx = x - 8;
  }
  ASSERT_GE(lx, 0);
  ASSERT_GE(rx, 0);
  ASSERT_EQ(PickAt(lx, y), &left);
  std::uint32_t id = traverser->PickedAtRadius(0);
  EXPECT_GE(id, 1u);
  EXPECT_LE(id, 2u);
  // Every pixel of the window holds a number of the table (or 0).
  for (int r = 0; r < traverser->GetPickWindowHeight(); ++r)
    for (int c = 0; c < traverser->GetPickWindowWidth(); ++c) EXPECT_LE(traverser->GetPickIdAt(c, r), 2u);

  traverser->SetPickMode(rPick::PickSet);  // the geometry set
  EXPECT_EQ(PickAt(rx, y), right.GetGeoContainer()->GetSet(0));
  id = traverser->PickedAtRadius(0);  // one of the two sets drawn
  EXPECT_GE(id, 1u);
  EXPECT_LE(id, 2u);
  traverser->SetPickMode(rPick::PickPrimitive);  // each primitive: the face seen
  traverser->SetPickFilter(16);
  const void* face = PickAt(rx, y);
  ASSERT_NE(face, nullptr);
  bool isPolygon = false;
  auto* mesh = static_cast<rPolyMesh*>(right.GetGeoContainer()->GetSet(0));
  for (const rPolygon* p : mesh->Polygons()) isPolygon = isPolygon || p == face;
  EXPECT_TRUE(isPolygon);
  EXPECT_LT(traverser->PickedAtRadius(0), 20u);
  // Points only: the faces hide the vertices behind them and pick nothing.
  traverser->SetPickFilter(2);
  EXPECT_EQ(PickAt(rx, y), nullptr);
}

TEST_F(TwoBoxes, CaptureHoldsTheViewsFrameAtTheViewsSize) {
  panel.resize(320, 240);
  const QImage shown = Show();
  ASSERT_FALSE(shown.isNull());
  const QImage captured = CaptureViewImage(&panel);
  ASSERT_EQ(captured.size(), shown.size());
  EXPECT_EQ(captured.size(), QSize(320, 240));
  int differing = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      differing += shown.pixelColor(x, y).rgb() != captured.pixelColor(x, y).rgb();
  EXPECT_EQ(differing, 0);
  // The first scan line is the top row: the background there, boxes lower.
  EXPECT_NEAR(captured.pixelColor(160, 0).blue(), 102, 1);
  EXPECT_EQ(CaptureViewImage(nullptr), QImage());
}

}  // namespace
