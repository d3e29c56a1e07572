// The display-graph camera: its pose and world-to-camera matrix (also by
// look-at), the perspective and orthographic projections checked by where
// points of the view volume land, the focal length, and the refusal of
// values that would give an empty view volume.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "foundation/rmatrix.h"
#include "foundation/rvector.h"
#include "scene/rdsgcamera.h"

namespace {

constexpr double kTol = 1e-9;

// m applied to the point p (w = 1), divided by the resulting w: where a
// camera-space point lands in normalised device coordinates.
rVector Ndc(const rMatrix& m, const rVector& p) {
  double r[4];
  for (int i = 0; i < 4; ++i) r[i] = m(i, 0) * p.x + m(i, 1) * p.y + m(i, 2) * p.z + m(i, 3);
  return rVector(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
}

void ExpectNear(const rVector& a, const rVector& b, double tol = kTol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

double Tan(double deg) { return std::tan(deg * std::numbers::pi / 180.0); }

// The NDC depth of a point at depth d between the planes n and f: -1 at the
// near plane, 1 at the far one, and not linear in between.
double DepthNdc(double n, double f, double d) { return (f + n - 2 * f * n / d) / (f - n); }

}  // namespace

TEST(DsgCamera, Defaults) {
  rDsgCamera c("view");
  EXPECT_STREQ(c.GetName().c_str(), "view");
  EXPECT_FALSE(c.IsOrthographic());
  EXPECT_EQ(c.GetViewMatrix(), rMatrix());
  EXPECT_EQ(c.GetWorldToCamera(), rMatrix());
  EXPECT_GT(c.GetNear(), 0.0);
  EXPECT_GT(c.GetFar(), c.GetNear());
  rMatrix p;
  EXPECT_TRUE(c.GetProjection(p));
}

TEST(DsgCamera, PerspectiveProjection) {
  // fov, aspect, near, far; a camera-space point -> its NDC position.
  struct Case {
    double fov, aspect, n, f;
    rVector p, ndc;
  } cases[] = {
      {90, 1, 1, 100, {0, 0, -1}, {0, 0, -1}},       // centre of the near plane
      {90, 1, 1, 100, {0, 0, -100}, {0, 0, 1}},      // centre of the far plane
      {90, 1, 1, 100, {0, 5, -5}, {0, 1, DepthNdc(1, 100, 5)}},   // top edge: tan 45 = 1
      {90, 2, 1, 100, {10, 0, -5}, {1, 0, DepthNdc(1, 100, 5)}},  // right edge: wider by the aspect
      {60, 1.5, 10, 1000, {0, -20 * Tan(30), -20}, {0, -1, DepthNdc(10, 1000, 20)}},
      {60, 1.5, 10, 1000, {30 * Tan(30) * 1.5, 0, -30}, {1, 0, DepthNdc(10, 1000, 30)}},
      {45, 1, 2, 50, {1, 1, -4}, {1 / (4 * Tan(22.5)), 1 / (4 * Tan(22.5)), DepthNdc(2, 50, 4)}},
  };
  for (const Case& c : cases) {
    rDsgCamera cam;
    ASSERT_TRUE(cam.SetFieldOfView(c.fov));
    ASSERT_TRUE(cam.SetAspect(c.aspect));
    cam.SetNear(c.n);
    cam.SetFar(c.f);
    rMatrix m;
    SCOPED_TRACE(c.fov);
    ASSERT_TRUE(cam.GetProjection(m));
    ExpectNear(Ndc(m, c.p), c.ndc);
  }
}

TEST(DsgCamera, OrthographicProjection) {
  // The extents and near/far map to the cube corners; depth does not scale.
  struct Case {
    double l, r, b, t, n, f;
    rVector p, ndc;
  } cases[] = {
      {-2, 2, -1, 1, 1, 11, {-2, -1, -1}, {-1, -1, -1}},
      {-2, 2, -1, 1, 1, 11, {2, 1, -11}, {1, 1, 1}},
      {-2, 2, -1, 1, 1, 11, {1, 0.5, -6}, {0.5, 0.5, 0}},
      {0, 640, 0, 480, -1, 1, {320, 240, 0}, {0, 0, 0}},  // off-centre extents
      {0, 640, 0, 480, -1, 1, {640, 0, 1}, {1, -1, -1}},
      {-5, 5, -5, 5, 0, 100, {5, 5, -100}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    rDsgCamera cam;
    cam.SetOrthographic(true);
    cam.SetOrthoExtents(c.l, c.r, c.b, c.t);
    cam.SetNear(c.n);
    cam.SetFar(c.f);
    EXPECT_EQ(cam.GetLeft(), c.l);
    EXPECT_EQ(cam.GetTop(), c.t);
    rMatrix m;
    SCOPED_TRACE(c.r);
    ASSERT_TRUE(cam.GetProjection(m));
    ExpectNear(Ndc(m, c.p), c.ndc);
  }
}

TEST(DsgCamera, EmptyViewVolumeIsRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // ortho, near, far, extents l r b t
  struct Case {
    bool ortho;
    double n, f, l, r, b, t;
  } cases[] = {
      {false, 0, 100, -1, 1, -1, 1},   // perspective needs near > 0
      {false, -1, 100, -1, 1, -1, 1},
      {false, 10, 10, -1, 1, -1, 1},   // near = far
      {false, 10, 5, -1, 1, -1, 1},    // far before near
      {false, 1, inf, -1, 1, -1, 1},
      {false, nan, 10, -1, 1, -1, 1},
      {true, 5, 5, -1, 1, -1, 1},
      {true, 0, 1, 1, 1, -1, 1},       // no width
      {true, 0, 1, -1, 1, 2, 2},       // no height
      {true, 0, 1, -1, nan, -1, 1},
      {true, 0, 1, -inf, 1, -1, 1},
  };
  for (const Case& c : cases) {
    rDsgCamera cam;
    cam.SetOrthographic(c.ortho);
    cam.SetNear(c.n);
    cam.SetFar(c.f);
    cam.SetOrthoExtents(c.l, c.r, c.b, c.t);
    rMatrix m(0.0);
    SCOPED_TRACE(::testing::Message() << c.ortho << " " << c.n << " " << c.f << " " << c.l << " " << c.r);
    EXPECT_FALSE(cam.GetProjection(m));
    EXPECT_EQ(m, rMatrix());
  }
  // An orthographic camera may start at or behind the eye.
  rDsgCamera cam;
  cam.SetOrthographic(true);
  cam.SetNear(-10);
  cam.SetFar(10);
  rMatrix m;
  EXPECT_TRUE(cam.GetProjection(m));
}

TEST(DsgCamera, RefusedFieldOfViewAndAspect) {
  rDsgCamera c;
  for (double fov : {0.0, -10.0, 180.0, 200.0, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_FALSE(c.SetFieldOfView(fov)) << fov;
    EXPECT_EQ(c.GetFieldOfView(), 45.0);
  }
  EXPECT_TRUE(c.SetFieldOfView(179.0));
  for (double a : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_FALSE(c.SetAspect(a)) << a;
    EXPECT_EQ(c.GetAspect(), 1.0);
  }
}

TEST(DsgCamera, FocalLength) {
  struct Case {
    double fov, f;
  } cases[] = {{90, 1}, {60, 1 / Tan(30)}, {45, 1 / Tan(22.5)}, {120, 1 / Tan(60)}};
  for (const Case& c : cases) {
    rDsgCamera cam;
    cam.SetFieldOfView(c.fov);
    EXPECT_NEAR(cam.GetFocalLength(), c.f, kTol) << c.fov;
    // y·f / depth is the NDC height, as the projection gives it.
    rMatrix m;
    ASSERT_TRUE(cam.GetProjection(m));
    const rVector p(0, 3, -7);
    EXPECT_NEAR(Ndc(m, p).y, p.y * cam.GetFocalLength() / 7, kTol);
  }
}

TEST(DsgCamera, ViewMatrixAndWorldToCamera) {
  rMatrix pose;
  pose.SetWPR(10, 20, 30);
  pose.SetPosition(100, -50, 25);
  rDsgCamera c;
  ASSERT_TRUE(c.SetViewMatrix(pose));
  EXPECT_EQ(c.GetViewMatrix(), pose);
  EXPECT_TRUE((c.GetWorldToCamera() * pose).Equals(rMatrix(), 1e-9, 1e-12));
  ExpectNear(c.GetWorldToCamera().Transform(rVector(100, -50, 25)), rVector(0, 0, 0));
  // A singular pose is refused; the camera stays.
  EXPECT_FALSE(c.SetViewMatrix(rMatrix(0.0)));
  EXPECT_EQ(c.GetViewMatrix(), pose);
  EXPECT_TRUE((c.GetWorldToCamera() * pose).Equals(rMatrix(), 1e-9, 1e-12));
}

TEST(DsgCamera, LookAt) {
  // eye, target, up; then a world point -> its camera-space position.
  struct Case {
    rVector eye, target, up, world, cam;
  } cases[] = {
      // Down the -Z axis, Y up: the GL default placement moved back.
      {{0, 0, 10}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, -10}},
      {{0, 0, 10}, {0, 0, 0}, {0, 1, 0}, {1, 2, 0}, {1, 2, -10}},
      // From +X looking at the origin, Z up: world +Y is to the right.
      {{5, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, -5}},
      {{5, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 3}, {0, 3, -5}},
      // An up vector not square to the line of sight is projected.
      {{5, 0, 0}, {0, 0, 0}, {1, 0, 1}, {0, 0, 3}, {0, 3, -5}},
      // Off-origin target.
      {{1, 2, 3}, {1, 2, -7}, {0, 1, 0}, {1, 2, -7}, {0, 0, -10}},
  };
  for (const Case& c : cases) {
    rDsgCamera cam;
    SCOPED_TRACE(::testing::Message() << c.eye.x << " " << c.eye.y << " " << c.eye.z);
    ASSERT_TRUE(cam.LookAt(c.eye, c.target, c.up));
    ExpectNear(cam.GetWorldToCamera().Transform(c.world), c.cam);
    ExpectNear(cam.GetViewMatrix().GetP(), c.eye);
    // The pose stays a rotation: orthonormal and right-handed.
    const rMatrix& v = cam.GetViewMatrix();
    EXPECT_NEAR(v.GetN().Cross(v.GetO()).Dot(v.GetA()), 1.0, kTol);
  }
}

TEST(DsgCamera, LookAtDegenerate) {
  rDsgCamera cam;
  ASSERT_TRUE(cam.LookAt(rVector(0, 0, 10), rVector(0, 0, 0), rVector(0, 1, 0)));
  const rMatrix before = cam.GetViewMatrix();
  // Eye on the target, or not finite: refused, nothing moves.
  EXPECT_FALSE(cam.LookAt(rVector(1, 1, 1), rVector(1, 1, 1), rVector(0, 1, 0)));
  EXPECT_FALSE(cam.LookAt(rVector(std::numeric_limits<double>::quiet_NaN(), 0, 0), rVector(0, 0, 0), rVector(0, 1, 0)));
  EXPECT_EQ(cam.GetViewMatrix(), before);
  // Up along the line of sight, or null: another up is chosen, the target
  // stays straight ahead.
  for (rVector up : {rVector(0, 0, 1), rVector(0, 0, -3), rVector(0, 0, 0)}) {
    rDsgCamera c;
    ASSERT_TRUE(c.LookAt(rVector(0, 0, 10), rVector(0, 0, 0), up));
    ExpectNear(c.GetWorldToCamera().Transform(rVector(0, 0, 0)), rVector(0, 0, -10));
    const rMatrix& v = c.GetViewMatrix();
    EXPECT_NEAR(v.GetN().Cross(v.GetO()).Dot(v.GetA()), 1.0, kTol);
  }
  rDsgCamera side;
  ASSERT_TRUE(side.LookAt(rVector(0, 7, 0), rVector(0, 0, 0), rVector(0, 1, 0)));
  ExpectNear(side.GetWorldToCamera().Transform(rVector(0, 0, 0)), rVector(0, 0, -7));
}

TEST(DsgCamera, CopyKeepsTheCameraValues) {
  rDsgCamera a("a");
  a.SetOrthographic(true);
  a.SetOrthoExtents(-3, 3, -2, 2);
  a.SetNear(0.5);
  a.SetFar(50);
  a.SetFieldOfView(30);
  a.SetAspect(1.5);
  a.LookAt(rVector(1, 2, 3), rVector(0, 0, 0), rVector(0, 0, 1));
  rDsgCamera b(a);
  EXPECT_STREQ(b.GetName().c_str(), "a");
  EXPECT_TRUE(b.IsOrthographic());
  EXPECT_EQ(b.GetRight(), 3);
  EXPECT_EQ(b.GetNear(), 0.5);
  EXPECT_EQ(b.GetFar(), 50);
  EXPECT_EQ(b.GetFieldOfView(), 30);
  EXPECT_EQ(b.GetAspect(), 1.5);
  EXPECT_EQ(b.GetViewMatrix(), a.GetViewMatrix());
  EXPECT_EQ(b.GetWorldToCamera(), a.GetWorldToCamera());
}
