// Ray picking over the display graph: nearest hit, its distance, element and
// reported group under levels, masks, the excluded group, hidden parts and
// the segment length; the ray itself under a matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cubemesh.h"
#include "foundation/rmatrix.h"
#include "rt/rtdlinklist.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rlayer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rray.h"
#include "scene/rrayhit.h"
#include "scene/rraypicker.h"
#include "scene/rtransforms.h"

namespace {

rMatrix Trans(double x, double y, double z) {
  rMatrix m;
  m.SetPosition(x, y, z);
  return m;
}

// A square of half size h in the plane z = 0 as one four-sided polygon.
rPolyMesh* Quad(double h) {
  auto* m = new rPolyMesh();
  rPolygon* poly = m->NewPolygon();
  poly->AddVertex(m->AddPoint(-h, -h, 0));
  poly->AddVertex(m->AddPoint(h, -h, 0));
  poly->AddVertex(m->AddPoint(h, h, 0));
  poly->AddVertex(m->AddPoint(-h, h, 0));
  m->Update(true);
  return m;
}

// A display graph, every node owned by the root:
//   world (0x1000)
//     overlay (0x10000) at z 5: element "ovBox" (cube, half 1)
//     compA (0x4000) at z 10: element "boxA" (cube, half 1)
//     compB (0x4000) at z 20: link (0x8000) at z 5: element "boxB" (cube, half 1)
//     plate (0x2000) at x 10, z 3: element "quad" (square, half 2)
//     hiddenComp (0x4000) at x -10: element "hiddenBox" (cube, half 1, hidden)
struct Scene {
  rDsgGroup world{"world"};
  rDsgGroup *overlay, *compA, *compB, *link, *plate, *hiddenComp;
  rDsgElement *ovBox, *boxA, *boxB, *quad, *hiddenBox;
  rDsgGraph graph;

  static rDsgGroup* Group(rDsgNode* parent, const char* name, int level, const rMatrix& at) {
    auto* g = new rDsgGroup(name);
    g->SetLevel(level);
    g->AllocTransform()->SetLocalMatrix(at);
    parent->AddLastChild(g);
    return g;
  }
  static rDsgElement* Shape(rDsgNode* parent, const char* name, rPolyMesh* mesh) {
    auto* e = new rDsgElement(name);
    e->AllocGeometry();
    e->GetGeoContainer()->AddSet(mesh);
    mesh->SetName(name);
    parent->AddLastChild(e);
    return e;
  }

  Scene() {
    world.SetLevel(rDsgGroup::WorldLevel);
    overlay = Group(&world, "overlay", rDsgGroup::OverlayLevel, Trans(0, 0, 5));
    ovBox = Shape(overlay, "ovBox", zstest::TriangulatedCube(1));
    compA = Group(&world, "compA", rDsgGroup::ComponentLevel, Trans(0, 0, 10));
    boxA = Shape(compA, "boxA", zstest::TriangulatedCube(1));
    compB = Group(&world, "compB", rDsgGroup::ComponentLevel, Trans(0, 0, 20));
    link = Group(compB, "link", rDsgGroup::LinkLevel, Trans(0, 0, 5));
    boxB = Shape(link, "boxB", zstest::TriangulatedCube(1));
    plate = Group(&world, "plate", rDsgGroup::GroupLevel, Trans(10, 0, 3));
    quad = Shape(plate, "quad", Quad(2));
    hiddenComp = Group(&world, "hiddenComp", rDsgGroup::ComponentLevel, Trans(-10, 0, 0));
    hiddenBox = Shape(hiddenComp, "hiddenBox", zstest::TriangulatedCube(1));
    hiddenBox->SetShown(false);
    graph.SetRootNode(&world);
  }
};

const rVector kUp(0, 0, 1);

struct PickCase {
  const char* what;
  rVector origin, direction;
  double length;
  int mask, level;
  const char* excluded;  // group name or ""
  const char* element;   // expected element of the nearest hit, "" for none
  const char* group;     // expected reported group
  double distance;
};

rDsgNode* Named(Scene& s, const std::string& name) {
  for (rDsgGroup* g : {s.overlay, s.compA, s.compB, s.link, s.plate, s.hiddenComp})
    if (name == g->GetName().c_str()) return g;
  return nullptr;
}

TEST(RayPicker, TableOfRaysGivesTheNearestHitItsDistanceAndGroup) {
  const rVector o(0.3, 0.2, 0);  // off the diagonals of the cube faces
  const PickCase cases[] = {
      {"any group: the overlay box is nearest", o, kUp, rRay::kInfinite, -1, 16, "", "ovBox", "overlay", 4},
      {"components: overlays are not components", o, kUp, rRay::kInfinite, 0x4000, 16, "", "boxA", "compA", 9},
      {"components and links: A's box is nearer", o, kUp, rRay::kInfinite, 0xC000, 16, "", "boxA", "compA", 9},
      {"links only", o, kUp, rRay::kInfinite, 0x8000, 16, "", "boxB", "link", 24},
      {"excluded component A", o, kUp, rRay::kInfinite, 0x4000, 16, "compA", "boxB", "compB", 24},
      {"excluded link keeps A", o, kUp, rRay::kInfinite, 0xC000, 16, "link", "boxA", "compA", 9},
      {"level 0: the element is no group", o, kUp, rRay::kInfinite, 0x4000, 0, "", "", "", 0},
      {"level 1 reaches a component over a box", o, kUp, rRay::kInfinite, 0x4000, 1, "", "boxA", "compA", 9},
      {"level 1 cannot climb from B's box over its link", o, kUp, rRay::kInfinite, 0x4000, 1,
       "compA", "", "", 0},
      {"level 2 climbs over the link to B", o, kUp, rRay::kInfinite, 0x4000, 2, "compA", "boxB", "compB", 24},
      {"segment ends short of A", o, kUp, 8.5, 0x4000, 16, "", "", "", 0},
      {"segment ends on A's face", o, kUp, 9, 0x4000, 16, "", "boxA", "compA", 9},
      {"from inside A: its far face", rVector(0.3, 0.2, 10), kUp, rRay::kInfinite, 0x4000, 16, "", "boxA",
       "compA", 1},
      {"pointing away misses", rVector(0.3, 0.2, -1), rVector(0, 0, -1), rRay::kInfinite, -1, 16, "", "", "", 0},
      {"a four-sided polygon", rVector(11, 1, 0), kUp, rRay::kInfinite, -1, 16, "", "quad", "plate", 3},
      {"beside the plate misses", rVector(12.5, 0, 0), kUp, rRay::kInfinite, -1, 16, "",
       "", "", 0},
      {"from the side along -X into A", rVector(5, 0.2, 10.3), rVector(-2, 0, 0), rRay::kInfinite, 0x4000, 16,
       "", "boxA", "compA", 4},
      {"the hidden component is not hit", rVector(-10.3, 0.2, -5), kUp, rRay::kInfinite, -1, 16, "", "", "", 0},
  };
  for (const PickCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    rRayPicker picker;
    picker.SetMask(c.mask);
    picker.SetLevel(c.level);
    picker.SetExcludedGroup(Named(s, c.excluded));
    picker.SetRay(rRay(c.origin, c.direction, c.length));
    const int n = s.graph.RaySelect(&picker, nullptr);
    EXPECT_EQ(n, picker.GetHitCount());
    const rHitEntry* hit = picker.GetNearestHit();
    if (!*c.element) {
      EXPECT_EQ(hit, nullptr);
      continue;
    }
    ASSERT_NE(hit, nullptr);
    EXPECT_STREQ(hit->element->GetName().c_str(), c.element);
    EXPECT_STREQ(hit->group->GetName().c_str(), c.group);
    EXPECT_NEAR(std::sqrt(hit->distance2), c.distance, 1e-9);
    ASSERT_NE(hit->set, nullptr);
    EXPECT_STREQ(hit->set->GetName().c_str(), c.element);
    const rVector expect = c.origin + rVector(c.direction).Norm() * c.distance;
    EXPECT_NEAR((hit->point - expect).Length(), 0.0, 1e-9);
  }
}

TEST(RayPicker, HitsAreNearestFirstAndTheBufferKeepsTheNearest) {
  Scene s;
  rRayPicker picker;
  picker.SetRay(rRay(rVector(0.3, 0.2, 0), kUp));
  ASSERT_EQ(picker.Traverse(&s.world), 3);
  EXPECT_EQ(picker.GetHit(0)->element, s.ovBox);
  EXPECT_EQ(picker.GetHit(1)->element, s.boxA);
  EXPECT_EQ(picker.GetHit(2)->element, s.boxB);
  EXPECT_EQ(picker.GetHit(3), nullptr);
  // The near face of each cube: -Z, the first two triangles.
  for (int i = 0; i < 3; ++i) EXPECT_LE(picker.GetHit(i)->polygon, 1);

  picker.SetBufferSize(2);
  ASSERT_EQ(picker.Traverse(&s.world), 2);
  EXPECT_EQ(picker.GetHit(1)->element, s.boxA);
  picker.SetBufferSize(0);  // at least one hit is kept
  ASSERT_EQ(picker.Traverse(&s.world), 1);
  EXPECT_EQ(picker.GetHit(0)->element, s.ovBox);
}

TEST(RayPicker, StartNodeIsPlacedByTheRecordsAboveIt) {
  Scene s;
  rRayPicker picker;
  picker.SetRay(rRay(rVector(0.3, 0.2, 0), kUp));
  // Only B's subtree: its link box at z 25 in the world, not at 5.
  ASSERT_EQ(s.graph.RaySelect(&picker, s.link), 1);
  EXPECT_NEAR(std::sqrt(picker.GetHit(0)->distance2), 24.0, 1e-9);
  // A start inside the excluded subtree picks nothing.
  picker.SetExcludedGroup(s.compB);
  EXPECT_EQ(picker.Traverse(s.boxB), 0);
}

TEST(RayPicker, TransformsMovingAndTurningAComponentAreFollowed) {
  Scene s;
  rMatrix m = Trans(0, 0, 10);
  m.RotateRelZ(45.0);
  s.compA->GetTransforms()->SetLocalMatrix(m);
  rRayPicker picker;
  picker.SetMask(rDsgGroup::ComponentLevel);
  // Along -X at the height of A, 0.1 beside its axis: the turned cube's
  // face x + y = sqrt(2) is met at x = sqrt(2) - 0.1.
  picker.SetRay(rRay(rVector(5, 0.1, 10.5), rVector(-1, 0, 0)));
  ASSERT_EQ(picker.Traverse(&s.world), 1);
  EXPECT_NEAR(std::sqrt(picker.GetHit(0)->distance2), 5.0 - (std::sqrt(2.0) - 0.1), 1e-9);

  // Stretched twice along Z: the near face of A comes down to z 8.
  rMatrix stretched = Trans(0, 0, 10);
  stretched.SetA(rVector(0, 0, 2));
  s.compA->GetTransforms()->SetLocalMatrix(stretched);
  picker.SetRay(rRay(rVector(0.3, 0.2, 0), kUp));
  ASSERT_EQ(picker.Traverse(&s.world), 2);
  EXPECT_EQ(picker.GetHit(0)->element, s.boxA);
  EXPECT_NEAR(std::sqrt(picker.GetHit(0)->distance2), 8.0, 1e-9);

  // A moved away: the same ray misses it.
  s.compA->GetTransforms()->SetLocalMatrix(Trans(0, 50, 10));
  ASSERT_EQ(picker.Traverse(&s.world), 1);
  EXPECT_EQ(picker.GetHit(0)->element, s.boxB);
}

TEST(RayPicker, HiddenPartsAreSkippedUnlessTheFlagAsksForThem) {
  Scene s;
  rRayPicker picker;
  picker.SetRay(rRay(rVector(-10.3, 0.2, -5), kUp));
  EXPECT_EQ(picker.Traverse(&s.world), 0);
  picker.SetFlag(rRayPicker::PickHidden);
  ASSERT_EQ(picker.Traverse(&s.world), 1);
  EXPECT_EQ(picker.GetHit(0)->element, s.hiddenBox);

  // A hidden group, and a hidden set in a shown element.
  picker.SetFlag(0);
  s.hiddenBox->SetShown(true);
  s.hiddenComp->SetGroupShown(false);
  EXPECT_EQ(picker.Traverse(&s.world), 0);
  s.hiddenComp->SetGroupShown(true);
  s.hiddenBox->GetGeoContainer()->GetSet(0)->RemoveFlags(rGeoSet::Shown);
  EXPECT_EQ(picker.Traverse(&s.world), 0);
}

TEST(RayPicker, ResetRestoresTheSettingsAndFillsARayHit) {
  Scene s;
  rRayPicker picker;
  picker.SetLevel(3);
  picker.SetMask(0x8000);
  picker.SetBufferSize(100);
  picker.SetFlag(1);
  picker.SetExcludedGroup(s.compA);
  picker.SetRay(rRay(rVector(0.3, 0.2, 0), kUp));
  picker.Traverse(&s.world);
  picker.Reset();
  EXPECT_EQ(picker.GetLevel(), 16);
  EXPECT_EQ(picker.GetMask(), -1);
  EXPECT_EQ(picker.GetBufferSize(), 10);
  EXPECT_EQ(picker.GetFlag(), 0);
  EXPECT_EQ(picker.GetExcludedGroup(), nullptr);
  EXPECT_EQ(picker.GetHitCount(), 0);

  picker.SetRay(rRay(rVector(0.3, 0.2, 0), kUp));
  picker.SetMask(rDsgGroup::ComponentLevel);
  picker.Traverse(&s.world);
  rRayHit hit;
  ASSERT_TRUE(picker.GetHit(0, hit));
  EXPECT_EQ(hit.GetElement(), s.boxA);
  EXPECT_EQ(hit.GetGeoSet(), s.boxA->GetGeoContainer()->GetSet(0));
  EXPECT_LE(hit.GetPrimitive(), 1);
  EXPECT_DOUBLE_EQ(hit.GetDistance(), 9.0);
  EXPECT_NEAR((hit.GetPoint() - rVector(0.3, 0.2, 9)).Length(), 0.0, 1e-12);
  EXPECT_TRUE(picker.GetHit(1, hit));  // B behind A
  EXPECT_EQ(hit.GetElement(), s.boxB);
  EXPECT_FALSE(picker.GetHit(2, hit));
  EXPECT_EQ(hit.GetElement(), nullptr);
  EXPECT_EQ(hit.GetGeoSet(), nullptr);

  // Hits can be kept in a list.
  rTDLinkList<rRayHit> list;
  rRayHit a, b;
  list.AddTail(&a);
  list.AddTail(&b);
  EXPECT_EQ(list.count, 2);
}

TEST(Ray, SegmentsAndMatricesKeepTheirEnds) {
  rRay r;
  r.SetSegment(rVector(1, 2, 3), rVector(1, 2, 7));
  EXPECT_DOUBLE_EQ(r.GetLength(), 4.0);
  EXPECT_EQ(r.GetDirection(), rVector(0, 0, 1));

  rMatrix m = Trans(10, 0, 0);
  m.RotateRelZ(90.0);
  rRay moved = r;
  moved.Update(m);
  EXPECT_NEAR((moved.GetOrigin() - m.Transform(rVector(1, 2, 3))).Length(), 0.0, 1e-12);
  EXPECT_NEAR((moved.PointAt(moved.GetLength()) - m.Transform(rVector(1, 2, 7))).Length(), 0.0, 1e-12);
  moved.Update(~m);
  EXPECT_NEAR((moved.GetOrigin() - rVector(1, 2, 3)).Length(), 0.0, 1e-12);
  EXPECT_NEAR(moved.GetLength(), 4.0, 1e-12);

  // Degenerate input still gives a usable ray.
  r.Set(rVector(0.0), rVector(0.0), -1.0);
  EXPECT_EQ(r.GetDirection(), rVector(0, 0, 1));
  EXPECT_EQ(r.GetLength(), 0.0);
  r.Set(rVector(0.0), rVector(3, 0, 0));
  EXPECT_TRUE(r.IsInfinite());
  EXPECT_EQ(r.GetDirection(), rVector(1, 0, 0));
}

}  // namespace

namespace {

// A picture sized on the screen: a 20 x 20 pixel square facing the viewer
// at the origin of a group placed at (0, 0, 1000), looked at along -z from
// the origin's side.
struct Billboard {
  rDsgGroup root{"root"};
  rDsgGroup* holder = nullptr;
  rPolyMesh* mesh = nullptr;
  rLayer layer{"BillboardLayer"};

  Billboard() {
    root.SetLevel(rDsgGroup::WorldLevel);
    holder = new rDsgGroup("note");
    holder->SetLevel(rDsgGroup::OverlayLevel);
    holder->AllocTransform()->SetLocalMatrix(Trans(0, 0, -1000));
    holder->AllocGeometry();
    mesh = Quad(10);
    mesh->AddFlags(rGeoSet::Facing | rGeoSet::ConstantSize);
    mesh->SetLayer(&layer);
    holder->GetGeoContainer()->AddSet(mesh);
    root.AddLastChild(holder);
  }
  // A ray from the eye at the origin along -z, passing off the picture's
  // centre by offset, with a pixel 2 units wide at distance 1000.
  int Cast(double offset, bool span = true) {
    rRayPicker picker;
    rRay ray(rVector(offset, 0, 0), rVector(0, 0, -1));
    if (span) ray.SetPixelSpan(0.0, 0.002);
    picker.SetRay(ray);
    return picker.Traverse(&root);
  }
};

}  // namespace

TEST(RayPickerBillboards, APictureSizedOnTheScreenIsHitWhereItIsDrawn) {
  Billboard b;
  // 10 pixels from the centre at 2 units a pixel: 20 units; its own
  // coordinates (10) would miss at 15.
  EXPECT_EQ(b.Cast(15.0), 1);
  EXPECT_EQ(b.Cast(19.0), 1);
  EXPECT_EQ(b.Cast(25.0), 0);
  rRayPicker picker;
  rRay ray(rVector(0, 0, 0), rVector(0, 0, -1));
  ray.SetPixelSpan(0.0, 0.002);
  picker.SetRay(ray);
  ASSERT_EQ(picker.Traverse(&b.root), 1);
  EXPECT_EQ(picker.GetHit(0)->set, b.mesh);
  EXPECT_EQ(picker.GetHit(0)->group, b.holder);
  EXPECT_NEAR(std::sqrt(picker.GetHit(0)->distance2), 1000.0, 1e-9);
  // A ray that knows no pixel size, a hidden layer, or a picture behind the
  // ray's start: no hit.
  EXPECT_EQ(b.Cast(0.0, false), 0);
  b.layer.SetVisibility(false);
  EXPECT_EQ(b.Cast(0.0), 0);
  b.layer.SetVisibility(true);
  b.holder->GetTransforms()->SetLocalMatrix(Trans(0, 0, 1000));
  EXPECT_EQ(b.Cast(0.0), 0);
}
