// The 3D view's window data: the orbit camera, the pick ray through a window
// point in perspective and orthographic views, mapping window points onto
// planes, how the viewport drives the mapping, and the first hit of the ray.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "boxscene.h"
#include "scene/rrayhit.h"
#include "service/r3dwindowdata.h"

namespace {

constexpr double kTol = 1e-9;

void ExpectVec(const rVector& got, const rVector& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, kTol) << what;
  EXPECT_NEAR(got.y, want.y, kTol) << what;
  EXPECT_NEAR(got.z, want.z, kTol) << what;
}

rVector Unit(double x, double y, double z) {
  rVector v(x, y, z);
  return v.Norm();
}

// A 200 x 100 view (aspect 2) with a 90 degree field of view (tan 45 = 1),
// near plane 1, looking at the origin from 10 units away.
class WindowDataTest : public ::testing::Test {
protected:
  void SetUp() override {
    wd.SetViewport(0, 0, 200, 100);
    ASSERT_TRUE(wd.SetPerspective(90.0, 1.0, 1000.0));
    wd.SetLookAt(rVector(0.0, 0.0, 0.0), false);
    wd.SetAngles(0.0, 0.0, false);
    ASSERT_TRUE(wd.SetDistance(10.0));
  }
  r3dWindowData wd;
};

TEST_F(WindowDataTest, CameraPoseFollowsAnglesAndDistance) {
  struct Case {
    double h, v;
    rVector eye, sight, up;
  };
  const Case cases[] = {
      {0, 0, rVector(0, -10, 0), rVector(0, 1, 0), rVector(0, 0, 1)},     // front
      {90, 0, rVector(10, 0, 0), rVector(-1, 0, 0), rVector(0, 0, 1)},    // right
      {-90, 0, rVector(-10, 0, 0), rVector(1, 0, 0), rVector(0, 0, 1)},   // left
      {180, 0, rVector(0, 10, 0), rVector(0, -1, 0), rVector(0, 0, 1)},   // back
      {0, -90, rVector(0, 0, 10), rVector(0, 0, -1), rVector(0, 1, 0)},   // top
      {0, 90, rVector(0, 0, -10), rVector(0, 0, 1), rVector(0, -1, 0)},   // bottom
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "h " << c.h << " v " << c.v);
    wd.SetAngles(c.h, c.v);
    ExpectVec(wd.GetEye(), c.eye, "eye");
    ExpectVec(wd.GetViewDirection(), c.sight, "sight");
    ExpectVec(wd.GetViewMatrix().GetO(), c.up, "up");
    // The world-to-camera matrix undoes the pose.
    const rMatrix round = wd.GetWorldToCamera() * wd.GetViewMatrix();
    EXPECT_TRUE(round.Equals(rMatrix(), 1e-9, 1e-9));
  }

  // The usual start view looks down at the look-at point from the front right.
  wd.SetLookAt(rVector(100, 200, 300), false);
  wd.SetAngles(30, -30);
  EXPECT_GT(wd.GetEye().z, 300.0);
  EXPECT_NEAR((wd.GetEye() - rVector(100, 200, 300)).Length(), 10.0, kTol);
  EXPECT_NEAR(wd.GetViewDirection().z, -0.5, kTol);
}

TEST_F(WindowDataTest, SettersWithoutUpdateWaitForUpdateCamera) {
  wd.SetAngles(0, -90, false);
  wd.SetLookAt(rVector(1, 2, 3), false);
  ExpectVec(wd.GetEye(), rVector(0, -10, 0), "eye before the update");
  EXPECT_DOUBLE_EQ(wd.GetVerticalAngle(), -90.0);
  wd.UpdateCamera();
  ExpectVec(wd.GetEye(), rVector(1, 2, 13), "eye after the update");
}

TEST_F(WindowDataTest, RefusesBadDistanceAndProjection) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double d : {0.0, -5.0, inf, nan}) EXPECT_FALSE(wd.SetDistance(d)) << d;
  EXPECT_DOUBLE_EQ(wd.GetDistance(), 10.0);
  ExpectVec(wd.GetEye(), rVector(0, -10, 0), "eye kept");

  struct Bad {
    double fov, nearDist, farDist;
  };
  for (const Bad& b : {Bad{0, 1, 10}, Bad{180, 1, 10}, Bad{-30, 1, 10}, Bad{nan, 1, 10}, Bad{45, 0, 10},
                       Bad{45, 10, 10}, Bad{45, 20, 10}, Bad{45, 1, inf}}) {
    EXPECT_FALSE(wd.SetPerspective(b.fov, b.nearDist, b.farDist)) << b.fov << " " << b.nearDist << " " << b.farDist;
  }
  EXPECT_DOUBLE_EQ(wd.GetFieldOfView(), 90.0);
  EXPECT_DOUBLE_EQ(wd.GetNear(), 1.0);
  EXPECT_DOUBLE_EQ(wd.GetFar(), 1000.0);
}

// Window point to world ray: perspective rays fan out from the eye,
// orthographic ones run parallel to the line of sight; both start on the
// near plane.
TEST_F(WindowDataTest, RayThroughWindowPoint) {
  struct Case {
    const char* name;
    bool ortho;
    double h, v;
    int x, y;
    rVector origin, dir;
  };
  const Case cases[] = {
      {"persp centre", false, 0, 0, 100, 50, rVector(0, -9, 0), Unit(0, 1, 0)},
      {"persp right edge", false, 0, 0, 200, 50, rVector(2, -9, 0), Unit(2, 1, 0)},
      {"persp top edge", false, 0, 0, 100, 0, rVector(0, -9, 1), Unit(0, 1, 1)},
      {"persp bottom left", false, 0, 0, 0, 100, rVector(-2, -9, -1), Unit(-2, 1, -1)},
      {"persp right view, right edge", false, 90, 0, 200, 50, rVector(9, 2, 0), Unit(-1, 2, 0)},
      {"persp top view, top edge", false, 0, -90, 100, 0, rVector(0, 1, 9), Unit(0, 1, -1)},
      {"ortho centre", true, 0, 0, 100, 50, rVector(0, -9, 0), Unit(0, 1, 0)},
      {"ortho right edge", true, 0, 0, 200, 50, rVector(20, -9, 0), Unit(0, 1, 0)},
      {"ortho top edge", true, 0, 0, 100, 0, rVector(0, -9, 10), Unit(0, 1, 0)},
      {"ortho bottom left", true, 0, 0, 0, 100, rVector(-20, -9, -10), Unit(0, 1, 0)},
      {"ortho top view, quarter", true, 0, -90, 150, 25, rVector(10, 5, 9), Unit(0, 0, -1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wd.SetOrthographic(c.ortho);
    wd.SetAngles(c.h, c.v);
    ASSERT_TRUE(wd.UpdateRay(c.x, c.y, 3));
    ExpectVec(wd.GetRayOrigin(), c.origin, "origin");
    ExpectVec(wd.GetRayDirection(), c.dir, "direction");
    EXPECT_NEAR(wd.GetRayDirection().Length(), 1.0, kTol);
  }
}

TEST_F(WindowDataTest, RayFollowsTheCursor) {
  wd.UpdateCursor(200, 50);
  wd.UpdateCursor(100, 0);
  EXPECT_EQ(wd.GetX(), 100);
  EXPECT_EQ(wd.GetY(), 0);
  EXPECT_EQ(wd.GetPreviousX(), 200);
  EXPECT_EQ(wd.GetPreviousY(), 50);
  wd.SetPreviousCursor(100, 0);
  EXPECT_EQ(wd.GetPreviousX(), 100);
  EXPECT_EQ(wd.GetPreviousY(), 0);

  ASSERT_TRUE(wd.UpdateRay(3));
  ExpectVec(wd.GetRayDirection(), Unit(0, 1, 1), "cursor ray");
  ExpectVec(wd.MapCursorToPlane(rVector(0, 0, 0), rVector(0, 1, 0)), rVector(0, 0, 10), "cursor on the plane y = 0");
}

TEST_F(WindowDataTest, ViewportDrivesTheMapping) {
  // The viewport's left and top place the view in its parent: window points
  // stay client coordinates.
  wd.SetViewport(50, 30, 200, 100);
  ASSERT_TRUE(wd.UpdateRay(200, 50, 3));
  ExpectVec(wd.GetRayDirection(), Unit(2, 1, 0), "offset viewport");

  // A square view: the right edge is as far out as the top edge.
  wd.SetViewport(0, 0, 100, 100);
  EXPECT_DOUBLE_EQ(wd.GetAspect(), 1.0);
  ASSERT_TRUE(wd.UpdateRay(100, 50, 3));
  ExpectVec(wd.GetRayDirection(), Unit(1, 1, 0), "square viewport");
  wd.SetOrthographic(true);
  ASSERT_TRUE(wd.UpdateRay(100, 50, 3));
  ExpectVec(wd.GetRayOrigin(), rVector(10, -9, 0), "square orthographic");

  // An empty view has no mapping: the ray stays as it was and nothing maps.
  for (int w : {0, -1}) {
    wd.SetViewport(0, 0, w, 100);
    EXPECT_DOUBLE_EQ(wd.GetAspect(), 1.0);
    EXPECT_FALSE(wd.UpdateRay(10, 10, 3));
    ExpectVec(wd.GetRayOrigin(), rVector(10, -9, 0), "ray kept");
    rVector p(7, 7, 7);
    EXPECT_FALSE(wd.MapXYToFloor(10, 10, p));
    ExpectVec(p, rVector(7, 7, 7), "point untouched");
  }
  wd.SetViewport(0, 0, 100, 0);
  EXPECT_FALSE(wd.UpdateRay(3));
}

// Window point onto a plane: the answer is measured from the plane's origin.
TEST_F(WindowDataTest, MapsWindowPointsOntoPlanes) {
  struct Case {
    const char* name;
    bool ortho;
    double h, v;
    rVector origin, normal;
    int x, y;
    bool ok;
    rVector point;
  };
  const rVector z0(0, 0, 0);
  const Case cases[] = {
      {"top persp, centre on floor", false, 0, -90, z0, rVector(0, 0, 1), 100, 50, true, rVector(0, 0, 0)},
      {"top persp, right edge", false, 0, -90, z0, rVector(0, 0, 1), 200, 50, true, rVector(20, 0, 0)},
      {"top persp, top edge", false, 0, -90, z0, rVector(0, 0, 1), 100, 0, true, rVector(0, 10, 0)},
      {"top persp, lower plane", false, 0, -90, rVector(0, 0, -10), rVector(0, 0, 1), 200, 50, true,
       rVector(40, 0, 0)},
      {"top ortho, lower plane", true, 0, -90, rVector(0, 0, -10), rVector(0, 0, 1), 200, 50, true,
       rVector(20, 0, 0)},
      {"from the plane's origin", false, 0, -90, rVector(5, 5, 0), rVector(0, 0, 1), 100, 50, true,
       rVector(-5, -5, 0)},
      {"normal length ignored", false, 0, -90, z0, rVector(0, 0, -7), 200, 50, true, rVector(20, 0, 0)},
      {"front persp, wall", false, 0, 0, z0, rVector(0, 1, 0), 150, 50, true, rVector(10, 0, 0)},
      {"front, floor seen edge-on", false, 0, 0, z0, rVector(0, 0, 1), 100, 50, false, z0},
      {"front persp, wall behind the eye", false, 0, 0, rVector(0, -20, 0), rVector(0, 1, 0), 100, 50, false, z0},
      {"front ortho, wall behind the eye", true, 0, 0, rVector(0, -20, 0), rVector(0, 1, 0), 100, 50, true, z0},
      {"null normal", false, 0, -90, z0, rVector(0, 0, 0), 100, 50, false, z0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wd.SetOrthographic(c.ortho);
    wd.SetAngles(c.h, c.v);
    rVector p(99, 99, 99);
    EXPECT_EQ(wd.MapXYToPlane(c.origin, c.normal, c.x, c.y, p), c.ok);
    if (c.ok) {
      ExpectVec(p, c.point, "point");
    } else {
      ExpectVec(p, rVector(99, 99, 99), "point untouched");
    }
    // The value form answers the plane's origin (the null vector) when the
    // point cannot be mapped.
    ExpectVec(wd.MapXYToPlane(c.origin, c.normal, c.x, c.y), c.point, "value form");
  }
}

TEST_F(WindowDataTest, MapsWindowPointsOntoTheFloor) {
  wd.SetLookAt(rVector(30, 40, 0), false);
  wd.SetAngles(0, -90);
  rVector p;
  ASSERT_TRUE(wd.MapXYToFloor(200, 0, p));
  ExpectVec(p, rVector(50, 50, 0), "world floor point");

  // Looking level from 10 above the floor: the centre looks at the horizon,
  // the bottom edge 45 degrees down, the top edge up into the sky.
  wd.SetLookAt(rVector(30, 40, 10), false);
  wd.SetAngles(0, 0);
  EXPECT_FALSE(wd.MapXYToFloor(100, 50, p));
  EXPECT_FALSE(wd.MapXYToFloor(100, 0, p));
  ASSERT_TRUE(wd.MapXYToFloor(100, 100, p));
  ExpectVec(p, rVector(30, 40, 0), "10 ahead of the eye");
}

// A drag along an axis: the drag plane holds the axis and faces the camera,
// and the difference of the two mapped points is the move along the axis.
TEST_F(WindowDataTest, DragPlaneAndDifference) {
  struct Case {
    const char* name;
    double h, v;
    rVector start, axis, want;
  };
  const Case cases[] = {
      {"front, X axis", 0, 0, rVector(0, 0, 1), rVector(1, 0, 0), rVector(0, 1, 0)},
      {"front, Z axis", 0, 0, rVector(1, 0, 0), rVector(0, 0, 1), rVector(0, 1, 0)},
      {"start view, Z axis", 30, -30, rVector(1, 0, 0), rVector(0, 0, 5), Unit(-0.5, std::sqrt(3.0) / 2, 0)},
      {"front, along the sight", 0, 0, rVector(0, 0, 1), rVector(0, 1, 0), rVector(0, 0, 1)},
      {"front, along the sight, slanted start", 0, 0, rVector(0, 1, 1), rVector(0, 1, 0), rVector(0, 0, 1)},
      {"top, along the sight", 0, -90, rVector(1, 0, 0), rVector(0, 0, 1), rVector(1, 0, 0)},
      {"null axis", 0, 0, rVector(0, 0, 1), rVector(0, 0, 0), rVector(0, 0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wd.SetAngles(c.h, c.v);
    rVector n = c.start;
    wd.CalcRefPlane(n, c.axis);
    ExpectVec(n, c.want, "plane normal");
  }

  wd.SetAngles(0, 0);
  rVector n(0, 0, 1);
  wd.CalcRefPlane(n, rVector(1, 0, 0));
  const rVector origin(0, 0, 0);
  const rVector p0 = wd.MapXYToPlane(origin, n, 100, 50);
  wd.UpdateCursor(150, 50);
  const rVector p1 = wd.MapCursorToPlane(origin, n);
  ExpectVec(p1 - p0, rVector(10, 0, 0), "drag");
}

TEST_F(WindowDataTest, DistanceLimitsStopTheZoom) {
  // No limits at first: any positive distance.
  EXPECT_TRUE(wd.SetDistance(1e-6));
  EXPECT_DOUBLE_EQ(wd.GetDistance(), 1e-6);
  ASSERT_TRUE(wd.SetDistanceLimits(2.0, 50.0));
  struct Case {
    double asked, kept;
  } const cases[] = {{10.0, 10.0}, {1.0, 2.0}, {2.0, 2.0}, {1e9, 50.0}, {50.0, 50.0}};
  for (const Case& c : cases) {
    EXPECT_TRUE(wd.SetDistance(c.asked)) << c.asked;
    EXPECT_DOUBLE_EQ(wd.GetDistance(), c.kept) << c.asked;
  }
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::pair<double, double> refused[] = {{0.0, 1.0}, {-1.0, 1.0}, {2.0, 1.0}, {1.0, inf}, {nan, 5.0}, {1.0, nan}};
  for (auto [lo, hi] : refused) EXPECT_FALSE(wd.SetDistanceLimits(lo, hi)) << lo << " " << hi;
  EXPECT_DOUBLE_EQ(wd.GetMinDistance(), 2.0);
  EXPECT_DOUBLE_EQ(wd.GetMaxDistance(), 50.0);
  // Moving to fill keeps to them too.
  ASSERT_TRUE(wd.MoveToFill(1000.0));
  EXPECT_DOUBLE_EQ(wd.GetDistance(), 50.0);
}

TEST_F(WindowDataTest, ClipPlanesHoldTheBoxAtEveryDistance) {
  // A floor of 20 x 20 with something 3 high on it, seen from straight
  // above and from an angle, from very close to very far.
  const rBBox box(rVector(-10, -10, 0), rVector(10, 10, 3));
  for (double vertical : {-90.0, -30.0, 0.0}) {
    for (double distance : {0.01, 1.0, 10.0, 100.0, 1e4, 1e7}) {
      SCOPED_TRACE(testing::Message() << "vertical " << vertical << " distance " << distance);
      wd.SetAngles(0.0, vertical, false);
      ASSERT_TRUE(wd.SetDistance(distance));
      ASSERT_TRUE(wd.FitClipPlanes(box));
      EXPECT_GT(wd.GetNear(), 0.0);
      EXPECT_LT(wd.GetNear(), wd.GetFar());
      EXPECT_GE(wd.GetNear(), wd.GetFar() / r3dWindowData::MaxDepthRatio * (1 - 1e-12));
      // Every corner in front of the eye and the look-at point lie between
      // the planes (those behind the eye cannot).
      const rVector eye = wd.GetEye(), sight = wd.GetViewDirection();
      for (int i = 0; i < 8; ++i) {
        const rVector c(i & 1 ? 10 : -10, i & 2 ? 10 : -10, i & 4 ? 3 : 0);
        const double depth = (c - eye).Dot(sight);
        EXPECT_LE(depth, wd.GetFar()) << i;
        if (depth > wd.GetFar() / r3dWindowData::MaxDepthRatio) {
          EXPECT_GE(depth, wd.GetNear()) << i;
        }
      }
      EXPECT_LE(wd.GetNear(), distance);
      EXPECT_GE(wd.GetFar(), distance);
    }
  }
  // Without a box only the look-at point is kept; orthographic views are
  // left alone.
  ASSERT_TRUE(wd.SetDistance(10.0));
  ASSERT_TRUE(wd.FitClipPlanes(rBBox()));
  EXPECT_LT(wd.GetNear(), 10.0);
  EXPECT_GT(wd.GetFar(), 10.0);
  wd.SetOrthographic(true);
  const double kept = wd.GetFar();
  EXPECT_FALSE(wd.FitClipPlanes(box));
  EXPECT_EQ(wd.GetFar(), kept);
}

TEST_F(WindowDataTest, MoveToFillFitsTheHalfHeight) {
  EXPECT_DOUBLE_EQ(wd.GetFocalLength(), 1.0);
  wd.SetAngles(0, -90);
  ASSERT_TRUE(wd.MoveToFill(5.0, true));
  EXPECT_DOUBLE_EQ(wd.GetDistance(), 5.0);
  rVector p;
  for (bool ortho : {false, true}) {
    wd.SetOrthographic(ortho);
    ASSERT_TRUE(wd.MapXYToFloor(100, 0, p));
    ExpectVec(p, rVector(0, 5, 0), ortho ? "ortho top edge" : "persp top edge");
  }

  ASSERT_TRUE(wd.SetPerspective(60.0, 1.0, 1000.0));
  ASSERT_TRUE(wd.MoveToFill(5.0, false));
  EXPECT_NEAR(wd.GetDistance(), 5.0 * std::sqrt(3.0), kTol);
  ExpectVec(wd.GetEye(), rVector(0, 0, 5), "not updated yet");

  for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity()}) EXPECT_FALSE(wd.MoveToFill(bad)) << bad;
  EXPECT_NEAR(wd.GetDistance(), 5.0 * std::sqrt(3.0), kTol);
}

}  // namespace

// The first hit under a window point, in a graph of boxes seen from the
// default camera (eye at (0, -10, 0) looking along +Y): "near" at the
// origin hides "far" behind it; "side" sits at x 3 (window x 115).
TEST_F(WindowDataTest, UpdateRayGivesTheFirstHit) {
  boxscene::Scene scene;
  rDsgElement* nearBox = scene.AddBox("near", 0, 0, 0);
  scene.AddBox("far", 0, 5, 0);
  rDsgElement* side = scene.AddBox("side", 3, 0, 0);

  // Without a display graph the ray is updated, nothing is picked.
  wd.UpdateCursor(100, 50);
  ASSERT_TRUE(wd.UpdateRay(3));
  EXPECT_EQ(wd.GetFirstHit(), nullptr);

  wd.SetDisplayGraph(&scene.graph);
  struct Case {
    const char* what;
    int x, y, flags;
    rDsgElement* element;
    double distance;  // from the ray's origin on the near plane
  } const cases[] = {
      {"centre: the near box's front face", 100, 50, 3, nearBox, 8.0},
      {"over the side box", 115, 50, 3, side, -1.0},
      {"beside every box", 0, 0, 3, nullptr, 0.0},
      {"ray only: no cast", 100, 50, r3dWindowData::UpdateRayOnly, nullptr, 0.0},
  };
  for (const Case& c : cases) {
    wd.UpdateCursor(c.x, c.y);
    ASSERT_TRUE(wd.UpdateRay(c.flags)) << c.what;
    EXPECT_EQ(wd.GetRayPicker().GetRay().GetOrigin().y, wd.GetRayOrigin().y) << c.what;
    const rHitEntry* first = wd.GetFirstHit();
    rRayHit hit;
    EXPECT_EQ(wd.GetFirstHit(hit), c.element != nullptr) << c.what;
    if (!c.element) {
      EXPECT_EQ(first, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(first, nullptr) << c.what;
    EXPECT_EQ(first->element, c.element) << c.what;
    EXPECT_EQ(first->set, boxscene::Scene::MeshOf(c.element)) << c.what;
    EXPECT_EQ(hit.GetElement(), c.element) << c.what;
    if (c.distance >= 0) {
      EXPECT_NEAR(hit.GetDistance(), c.distance, 1e-9) << c.what;
    }
  }

  // A view without a mapping drops the hits of the last ray.
  wd.UpdateCursor(100, 50);
  ASSERT_TRUE(wd.UpdateRay(3));
  ASSERT_NE(wd.GetFirstHit(), nullptr);
  wd.SetViewport(0, 0, 0, 0);
  EXPECT_FALSE(wd.UpdateRay(3));
  EXPECT_EQ(wd.GetFirstHit(), nullptr);
}
