/*
 * Checks rMatrix, a 4x4 pose, against rotations composed from elementary turns, against
 * hand-worked numbers and against its own inverse operations. Expected poses are mostly built with
 * Turns and Moved and compared through Near within a tolerance, while == or SameBits is used where
 * a result has to be exact. SamplePoses supplies random and singular poses to the angle, inverse
 * and axis tests, and AwkwardMatrices extends them with extreme numbers for the text tests. The
 * text tests write matrices through streams and ToText, then read them back, also under a locale
 * with a decimal comma.
 */
#include <gtest/gtest.h>

#include "testsupport.h"

#include <bit>
#include <clocale>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <random>
#include <string>
#include <vector>

#include "foundation/rmatrix.h"
#include "foundation/rstream.h"

namespace {

// Elementary rotations built as the products the callers write:
// "Rz(r).Ry(p).Rx(w)" is identity.RotateRelZ(r).RotateRelY(p).RotateRelX(w).
enum Axis { X, Y, Z };
// One turn about a moving axis, in degrees; a positive angle is right-handed.
struct Turn { Axis axis; double deg; };

// Starts at the identity and multiplies each turn on the right, so the first turn listed is the
// leftmost factor: {{Z, 30}, {Y, 90}} gives Rz(30).Ry(90). Reordering the list changes the pose.
rMatrix Turns(std::initializer_list<Turn> turns) {
  rMatrix m;
  for (const Turn& t : turns) {
    if (t.axis == X) m.RotateRelX(t.deg);
    if (t.axis == Y) m.RotateRelY(t.deg);
    if (t.axis == Z) m.RotateRelZ(t.deg);
  }
  return m;
}

// Works on its own copy of m and replaces the position instead of adding to it: Moved(0, 0, 0,
// base) keeps base's rotation and drops its position.
rMatrix Moved(double x, double y, double z, rMatrix m = rMatrix()) {
  m.SetPosition(x, y, z);
  return m;
}

::testing::AssertionResult Near(const rMatrix& a, const rMatrix& b, double tol = 1e-12) {
  // The test is written as "not within tol" so that a NaN difference counts as a mismatch;
  // "greater than tol" would let it pass. A tol of 0 asks for equal values in all 16 elements.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (!(std::fabs(a(i, j) - b(i, j)) <= tol))
        return ::testing::AssertionFailure() << "(" << i << "," << j << "): " << a.ToText().c_str() << " vs "
                                             << b.ToText().c_str();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Near(const rVector& a, const rVector& b, double tol = 1e-12) {
  // A NaN in either vector makes a comparison false and so ends in the failure below.
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a.ToText().c_str() << " vs " << b.ToText().c_str();
}

// Stricter than ==: 0.0 and -0.0 are equal as numbers but differ in their sign bit, and a text
// that lost the sign would go unnoticed with ==.
bool SameBits(const rMatrix& a, const rMatrix& b) {
  for (int k = 0; k < 16; ++k)
    if (std::bit_cast<std::uint64_t>(a.Data()[k]) != std::bit_cast<std::uint64_t>(b.Data()[k])) return false;
  return true;
}

// A pose with random angles and position, and a few singular ones.
std::vector<rMatrix> SamplePoses() {
  // The fixed seed gives the same list on every call within a run, so callers may index into it or
  // call it again and meet the same poses.
  std::mt19937_64 g(7);
  std::uniform_real_distribution<double> ang(-180.0, 180.0), pos(-2000.0, 2000.0);
  std::vector<rMatrix> out;
  for (int k = 0; k < 40; ++k) {
    rMatrix m = Moved(pos(g), pos(g), pos(g));
    // The middle angle is halved to stay within -90 to 90, the range in which P is reported; W and
    // R use the full circle.
    m.SetWPR(ang(g), ang(g) / 2, ang(g));
    out.push_back(m);
  }
  // Random angles practically never hit P = 90 or -90, where W and R turn about the same line, so
  // such poses are added by hand, and the identity with them.
  out.push_back(Turns({{Z, 30}, {Y, 90}, {X, 10}}));
  out.push_back(Turns({{Z, -100}, {Y, -90}, {X, 45}}));
  out.push_back(Turns({{Y, 90}}));
  out.push_back(rMatrix());
  return out;
}

}  // namespace

// The factor scales all four diagonal elements, the last one included: rMatrix(2.5) holds 2.5 at
// indices 0, 5, 10 and 15, and rMatrix(0) is zero throughout.
TEST(rMatrix, ConstructionIsScaledIdentity) {
  const double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(rMatrix().Data()[k], id[k]);
    EXPECT_EQ(rMatrix(1).Data()[k], id[k]);
    EXPECT_EQ(rMatrix(0).Data()[k], 0.0);
    EXPECT_EQ(rMatrix(2.5).Data()[k], 2.5 * id[k]);
  }
  EXPECT_EQ(rMatrix().ToText(), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");
}

// The signs follow the cycle X to Y to Z to X: a quarter turn about X takes Y to Z, about Y takes
// Z to X, about Z takes X to Y. An angle past a full circle wraps, so 450 acts as 90.
TEST(rMatrix, ElementaryRotationsAreRightHandedInDegrees) {
  struct Case { Turn turn; rVector in, out; };
  const Case cases[] = {
      {{X, 90}, {0, 1, 0}, {0, 0, 1}},   {{X, 90}, {0, 0, 1}, {0, -1, 0}},
      {{Y, 90}, {0, 0, 1}, {1, 0, 0}},   {{Y, 90}, {1, 0, 0}, {0, 0, -1}},
      {{Z, 90}, {1, 0, 0}, {0, 1, 0}},   {{Z, -90}, {1, 0, 0}, {0, -1, 0}},
      {{Z, 180}, {1, 2, 3}, {-1, -2, 3}}, {{Z, 450}, {1, 0, 0}, {0, 1, 0}},
      {{Z, 30}, {1, 0, 0}, {std::sqrt(3.0) / 2, 0.5, 0}},
  };
  for (const Case& c : cases) {
    rMatrix m = Turns({c.turn});
    EXPECT_TRUE(Near(m.TransformNormal(c.in), c.out, 1e-15)) << c.turn.axis << " " << c.turn.deg;
  }
  // Quarter turns are exact.
  EXPECT_EQ(Turns({{Z, 90}}).ToText(), "0 1 0 0 -1 0 0 0 0 0 1 0 0 0 0 1");
}

TEST(rMatrix, WPRConventionOnKnownRotations) {
  // The two solutions differ only where |P| = 90; elsewhere both rows hold the same angles.
  struct Case {
    const char* name;
    rMatrix m;
    double wpr0[3];  // solution 0
    double wpr1[3];  // solution 1
  };
  // P stays within -90 to 90, so Ry(120) is told as Rz(180).Ry(60).Rx(180), the same rotation. At
  // P = 90 only W-R counts: W 10 and R 30 give -20, which solution 0 puts into W (-20, R 0) and
  // solution 1 into R (W 0, R 20). At P = -90 the sum counts, and 100 + 100 = 200 wraps to -160.
  const Case cases[] = {
      {"Rx", Turns({{X, 30}}), {30, 0, 0}, {30, 0, 0}},
      {"Ry", Turns({{Y, 40}}), {0, 40, 0}, {0, 40, 0}},
      {"Rz", Turns({{Z, 50}}), {0, 0, 50}, {0, 0, 50}},
      {"Rz 90", Turns({{Z, 90}}), {0, 0, 90}, {0, 0, 90}},
      {"Rz -135", Turns({{Z, -135}}), {0, 0, -135}, {0, 0, -135}},
      {"Rz 180 lies in (-180, 180]", Turns({{Z, -180}}), {0, 0, 180}, {0, 0, 180}},
      {"combined", Turns({{Z, 30}, {Y, 20}, {X, 10}}), {10, 20, 30}, {10, 20, 30}},
      {"combined negative", Turns({{Z, -120}, {Y, -45}, {X, 170}}), {170, -45, -120}, {170, -45, -120}},
      {"P beyond 90 folds", Turns({{Y, 120}}), {180, 60, 180}, {180, 60, 180}},
      // |P| = 90: only W-R (P = 90) or W+R (P = -90) is defined.
      {"Ry 90", Turns({{Y, 90}}), {0, 90, 0}, {0, 90, 0}},
      {"P = 90", Turns({{Z, 30}, {Y, 90}, {X, 10}}), {-20, 90, 0}, {0, 90, 20}},
      {"P = -90", Turns({{Z, 30}, {Y, -90}, {X, 10}}), {40, -90, 0}, {0, -90, 40}},
      {"P = -90 wraps", Turns({{Z, 100}, {Y, -90}, {X, 100}}), {-160, -90, 0}, {0, -90, -160}},
  };
  for (const Case& c : cases) {
    for (int sol = 0; sol < 2; ++sol) {
      const double* e = sol ? c.wpr1 : c.wpr0;
      // No case expects 99, so an angle that GetWPR fails to write shows up.
      double w = 99, p = 99, r = 99;
      c.m.GetWPR(&w, &p, &r, sol);
      EXPECT_NEAR(w, e[0], 1e-9) << c.name << " solution " << sol;
      EXPECT_NEAR(p, e[1], 1e-9) << c.name << " solution " << sol;
      EXPECT_NEAR(r, e[2], 1e-9) << c.name << " solution " << sol;
      // The angles rebuild the pose, on fixed axes: M = Rz(R)·Ry(P)·Rx(W).
      rMatrix back;
      back.SetWPR(w, p, r);
      EXPECT_TRUE(Near(back, c.m)) << c.name << " solution " << sol;
    }
  }
  // Exact where the rotation is exact.
  double w, p, r;
  // A quarter turn has elements of exactly 0, 1 and -1, so the angles are compared without a
  // tolerance.
  Turns({{Z, 90}}).GetWPR(&w, &p, &r, 1);
  EXPECT_EQ(w, 0.0);
  EXPECT_EQ(p, 0.0);
  EXPECT_EQ(r, 90.0);
}

// The same rotation is reached in two ways, by turning about the fixed axes in the order X, Y, Z
// and about the moving axes in the order Z, Y, X. Only matrices are compared, so the case with P =
// -90 is as good as the others, though its angles are not unique.
TEST(rMatrix, WPRIsFixedAxesAndRebuildsAsRelativeProduct) {
  const double cases[][3] = {{10, 20, 30}, {-170, 80, 5}, {45, -90, 60}, {0, 0, 0}, {179, -1, -179}};
  for (const auto& a : cases) {
    const double w = a[0], p = a[1], r = a[2];
    rMatrix set;
    set.SetWPR(w, p, r);
    // Rotations about the fixed base axes, X first ...
    rMatrix fixed = Turns({{X, w}});
    // PreMultiply puts the new factor on the left, which turns about the base axes; after both
    // calls the product is Rz(r).Ry(p).Rx(w).
    fixed.PreMultiply(Turns({{Y, p}}));
    fixed.PreMultiply(Turns({{Z, r}}));
    // ... are the same as "Rz(r).Ry(p).Rx(w)" in the moving axes.
    EXPECT_TRUE(Near(set, fixed)) << w << " " << p << " " << r;
    EXPECT_TRUE(Near(set, Turns({{Z, r}, {Y, p}, {X, w}}))) << w << " " << p << " " << r;
  }
}

// Each setter replaces the rotation only. The calls run on the same matrix, so the position has to
// survive all of them in turn.
TEST(rMatrix, SettersKeepThePosition) {
  rMatrix m = Moved(1, -2, 3);
  m.SetWPR(10, 20, 30);
  EXPECT_EQ(m.GetP(), rVector(1, -2, 3));
  m.SetEuler(10, 20, 30);
  EXPECT_EQ(m.GetP(), rVector(1, -2, 3));
  m.SetAxisAngle(1, 1, 0, 33);
  EXPECT_EQ(m.GetP(), rVector(1, -2, 3));
  EXPECT_TRUE(m.SetIJK(0, 1, 1));
  EXPECT_EQ(m.GetP(), rVector(1, -2, 3));
}

// The Euler angles are the WPR angles in reverse order, for both solutions and to the last bit,
// hence EXPECT_EQ. The outer angles lie in the half-open range above -180 up to 180, so a half
// turn has one reading, 180.
TEST(rMatrix, EulerIsWPRReversedAndSetEulerInvertsGetEuler) {
  for (const rMatrix& m : SamplePoses()) {
    for (int sol = 0; sol < 2; ++sol) {
      double a, b, c, w, p, r;
      m.GetEuler(&a, &b, &c, sol);
      m.GetWPR(&w, &p, &r, sol);
      EXPECT_EQ(a, r);
      EXPECT_EQ(b, p);
      EXPECT_EQ(c, w);
      EXPECT_GE(b, -90.0);
      EXPECT_LE(b, 90.0);
      for (double v : {a, c}) {
        EXPECT_GT(v, -180.0);
        EXPECT_LE(v, 180.0);
      }
      // SetEuler leaves the position alone, so it is copied from m first; otherwise Near, which
      // compares all 16 elements, would fail on the position.
      rMatrix back = Moved(m(0, 3), m(1, 3), m(2, 3));
      back.SetEuler(a, b, c);
      EXPECT_TRUE(Near(back, m, 1e-9)) << "solution " << sol;
      // Euler (a, b, c) is Rz(a)·Ry(b)·Rx(c).
      EXPECT_TRUE(Near(back, Moved(m(0, 3), m(1, 3), m(2, 3), Turns({{Z, a}, {Y, b}, {X, c}})), 1e-9));
    }
  }
  // At the singularity solution 0 leaves a = 0 and puts the angle into c.
  rMatrix s;
  s.SetEuler(30, 90, 10);
  double a, b, c;
  // With b = 90 only c - a is defined: 10 - 30 = -20, all of it given to c.
  s.GetEuler(&a, &b, &c, 0);
  EXPECT_NEAR(a, 0, 1e-9);
  EXPECT_NEAR(b, 90, 1e-9);
  EXPECT_NEAR(c, -20, 1e-9);
}

// *= multiplies on the right and PreMultiply on the left. Rel moves go along the matrix's own
// axes, Abs moves along the base axes.
TEST(rMatrix, ProductsAndRelativeAndAbsoluteMoves) {
  const rMatrix t = Moved(1, 2, 3, Turns({{Z, 90}}));
  const rMatrix m = Moved(5, 0, 0, Turns({{X, 90}}));
  rMatrix post = t, pre = t;
  post *= m;
  pre.PreMultiply(m);
  EXPECT_EQ(post, t * m);
  EXPECT_EQ(pre, m * t);
  EXPECT_NE(post, pre);

  struct Case { const char* name; void (*move)(rMatrix&); rVector position; };
  // t stands at (1, 2, 3) with its X axis along base Y and its Y axis along base -X. So 2 along
  // its own Y gives (-1, 2, 3), and TranslateRel(1, 1, 1) adds (-1, 1, 1) to reach (0, 3, 4).
  const Case cases[] = {
      // t's own X axis is the base Y axis.
      {"TranslateRelX", [](rMatrix& x) { x.TranslateRelX(2); }, {1, 4, 3}},
      {"TranslateRelY", [](rMatrix& x) { x.TranslateRelY(2); }, {-1, 2, 3}},
      {"TranslateRelZ", [](rMatrix& x) { x.TranslateRelZ(2); }, {1, 2, 5}},
      {"TranslateRel", [](rMatrix& x) { x.TranslateRel(rVector(1, 1, 1)); }, {0, 3, 4}},
      {"TranslateAbs", [](rMatrix& x) { x.TranslateAbs(rVector(1, 1, 1)); }, {2, 3, 4}},
      {"TranslateAbsZ", [](rMatrix& x) { x.TranslateAbsZ(-3); }, {1, 2, 0}},
      {"RotateRelZ keeps P", [](rMatrix& x) { x.RotateRelZ(33); }, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    // Every move starts from a fresh copy of t, so the expected positions do not build on each
    // other.
    rMatrix x = t;
    c.move(x);
    EXPECT_TRUE(Near(x.GetP(), c.position)) << c.name;
  }
  rMatrix r = t;
  r.RotateRelX(90);  // about its own X, which is the base Y
  EXPECT_TRUE(Near(r.GetA(), rVector(1, 0, 0))) << r.ToText().c_str();
}

TEST(rMatrix, InverseAndAtoB) {
  // Affine with scale and shear, and one with a projective row.
  rMatrix scaled = Moved(3, -4, 5, Turns({{Z, 25}, {Y, -40}, {X, 70}}));
  scaled *= rMatrix(2);
  // Multiplying by rMatrix(2) doubled all 16 elements, the corner too; setting that back to 1
  // makes the matrix affine again. The next line adds the shear.
  scaled(3, 3) = 1;
  scaled(0, 1) += 0.3;
  rMatrix projective = Moved(1, 2, 3, Turns({{X, 10}}));
  // Nonzero elements in row 3 rule out the shortcut for affine matrices and need a full 4x4
  // inverse.
  projective(3, 0) = 0.01;
  projective(3, 2) = -0.2;
  for (const rMatrix& m : {scaled, projective, SamplePoses()[3]}) {
    rMatrix inv = m;
    ASSERT_TRUE(inv.Invert());
    EXPECT_EQ(inv, ~m);
    EXPECT_TRUE(Near(m * inv, rMatrix(), 1e-12));
    EXPECT_TRUE(Near(inv * m, rMatrix(), 1e-12));
  }
  // A quarter turn inverts exactly.
  EXPECT_EQ(~Moved(1, 2, 3, Turns({{Z, 90}})), Moved(-2, 1, -3, Turns({{Z, -90}})));

  // Singular: reported, left unchanged.
  for (rMatrix m : {rMatrix(0), Moved(1, 2, 3, rMatrix(0))}) {
    // The loop variable is a copy because Invert works in place; on failure it returns false and
    // must not leave a half-finished result behind.
    const rMatrix before = m;
    EXPECT_FALSE(m.Invert());
    EXPECT_EQ(m, before);
  }

  const auto poses = SamplePoses();
  for (std::size_t k = 0; k + 1 < poses.size(); ++k) {
    const rMatrix& a = poses[k];
    const rMatrix& b = poses[k + 1];
    // AtoB gives the step from a to b seen in a's axes, ~a * b, so multiplying a by it on the
    // right leads back to b.
    const rMatrix d = rMatrix::AtoB(a, b);
    EXPECT_TRUE(Near(d, ~a * b, 0));
    EXPECT_EQ(a.AtoB(b), d);
    EXPECT_TRUE(Near(a * d, b, 1e-9));
  }
  // Moving along a's own X by 2 is the step from a to b.
  const rMatrix a = Moved(1, 0, 0, Turns({{Z, 90}}));
  // a stands at (1, 0, 0) with its X axis along base Y, so b ends at (1, 2, 0). Seen from a the
  // step is (2, 0, 0) without any turn.
  rMatrix b = a;
  b.TranslateRelX(2);
  EXPECT_EQ(rMatrix::AtoB(a, b), Moved(2, 0, 0));
}

// Position and rotation are blended separately: the position along a straight line, the rotation
// by a share of the single turn that leads from a to b.
TEST(rMatrix, InterpolateIsLinearInPositionAndSlerpInRotation) {
  struct Case {
    const char* name;
    rMatrix a, b;
    rMatrix half;
  };
  const rMatrix base = Moved(-3, 1, 2, Turns({{Z, 30}, {Y, 20}, {X, 10}}));
  rMatrix baseTurned = base, baseHalf = base;
  // Turning on the right by 120, and by 60 for the half, makes the step a turn about base's own X
  // axis. The positions go from (-3, 1, 2) to (1, 1, 1), with (-1, 1, 1.5) midway.
  baseTurned.RotateRelX(120);
  baseHalf.RotateRelX(60);
  baseTurned.SetPosition(1, 1, 1);
  baseHalf.SetPosition(-1, 1, 1.5);
  const Case cases[] = {
      {"identity to Rz 90", rMatrix(), Moved(10, 20, -4, Turns({{Z, 90}})), Moved(5, 10, -2, Turns({{Z, 45}}))},
      {"in a's own axes", base, baseTurned, baseHalf},
      // The shorter way round through 180, not back through 0.
      {"across 180", Turns({{Z, 170}}), Turns({{Z, -170}}), Turns({{Z, 180}})},
      {"same rotation", Moved(0, 0, 0, base), Moved(2, 2, 2, base), Moved(1, 1, 1, base)},
  };
  for (const Case& c : cases) {
    // Both ends must come back exactly, with no rounding from the blend, so == is used here and
    // Near only in between.
    EXPECT_EQ(rMatrix::Interpolate(c.a, c.b, 0), c.a) << c.name;
    EXPECT_EQ(rMatrix::Interpolate(c.a, c.b, 1), c.b) << c.name;
    EXPECT_TRUE(Near(rMatrix::Interpolate(c.a, c.b, 0.5), c.half, 1e-12)) << c.name;
  }
  // A quarter of the way: a quarter of the angle.
  EXPECT_TRUE(Near(rMatrix::Interpolate(rMatrix(), Turns({{Y, 80}}), 0.25), Turns({{Y, 20}})));
}

TEST(rMatrix, EqualsUsesPositionDistanceAndAxisComponents) {
  // 0.5 and 0.75 have exact binary forms, so their difference is exactly 0.25 and the case at the
  // tolerance does not hang on rounding.
  rMatrix base;
  base(0, 0) = 0.5;
  struct Case { const char* name; rMatrix other; double tolPos, tolRot; bool equal; };
  rMatrix moved = base, turned = base, projective = base;
  moved.SetPosition(3, 4, 0);  // 5 away
  turned(0, 0) = 0.75;         // N.x off by 0.25
  projective(3, 0) = 7;        // outside the compared part
  rMatrix nan = base;
  nan(1, 2) = std::numeric_limits<double>::quiet_NaN();
  // The position is judged by distance, the axes by each component, and both limits include the
  // tolerance itself. The move (3, 4, 0) is 5 long: a tolerance of 4.5 refuses it although neither
  // 3 nor 4 exceeds 4.5.
  const Case cases[] = {
      {"position at tolerance", moved, 5, 0, true},
      {"position beyond, each coordinate within", moved, 4.5, 0, false},
      {"rotation at tolerance", turned, 0, 0.25, true},
      {"rotation beyond", turned, 1000, 0.24, false},
      {"position tolerance does not cover rotation", turned, 1, 0, false},
      {"zero tolerance, same", base, 0, 0, true},
      {"projective row not compared", projective, 0, 0, true},
      {"NaN never equal", nan, 1e300, 1e300, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base.Equals(c.other, c.tolPos, c.tolRot), c.equal) << c.name;
    // The comparison must give the same answer with the two matrices exchanged.
    EXPECT_EQ(c.other.Equals(base, c.tolPos, c.tolRot), c.equal) << c.name;
  }
  // == is exact on all 16.
  EXPECT_NE(base, projective);
  rMatrix tiny = base;
  tiny(2, 3) = 1e-300;
  EXPECT_NE(base, tiny);
}

TEST(rMatrix, ColumnsArePositionAndAxes) {
  const rMatrix m = Moved(7, 8, 9, Turns({{Z, 90}}));
  EXPECT_EQ(m.GetN(), rVector(0, 1, 0));
  EXPECT_EQ(m.GetO(), rVector(-1, 0, 0));
  EXPECT_EQ(m.GetA(), rVector(0, 0, 1));
  EXPECT_EQ(m.GetP(), rVector(7, 8, 9));
  EXPECT_EQ(m.GetPosition(), rVector(7, 8, 9));
  double x, y, z;
  m.GetPosition(&x, &y, &z);
  EXPECT_EQ(x + y + z, 24);
  // The text runs column by column, N, O, A and then the position, each followed by its element of
  // row 3. That is why the position stands just before the last number.
  EXPECT_EQ(m.ToText(), "0 1 0 0 -1 0 0 0 0 0 1 0 7 8 9 1");
  rMatrix p = m;
  p(3, 0) = 4;
  p(3, 1) = 5;
  p(3, 2) = 6;
  p(3, 3) = 2;
  // In (row, column) terms this resets row 3 to 0 0 0 1, undoing the four assignments above; axes
  // and position stay.
  p.ResetLastColumn();
  EXPECT_EQ(p, m);
}

TEST(rMatrix, SetIJKMakesARightHandedFrameAroundA) {
  // The directions include lengths other than 1, both ways along Z and X, and one almost on Z,
  // where a helper axis chosen badly would make the cross product vanish.
  const rVector dirs[] = {{0, 0, 1}, {0, 0, 5}, {0, 0, -1}, {1, 0, 0}, {-2, 0, 0}, {0, -1, 0}, {1, 1, 1}, {1e-3, 0, 1}};
  for (const rVector& d : dirs) {
    rMatrix m = Moved(1, 2, 3);
    ASSERT_TRUE(m.SetIJK(d.x, d.y, d.z));
    rVector unit = d;
    unit.Norm();
    const rVector n = m.GetN(), o = m.GetO(), a = m.GetA();
    EXPECT_TRUE(Near(a, unit)) << d.ToText().c_str();
    EXPECT_NEAR(n.Length(), 1, 1e-15);
    EXPECT_NEAR(o.Length(), 1, 1e-15);
    EXPECT_NEAR(n.Dot(o), 0, 1e-15);
    // N x O = A makes the frame right-handed; with the lengths and the right angle checked above,
    // it is a proper rotation.
    EXPECT_TRUE(Near(n.Cross(o), a));
  }
  rMatrix z = Moved(1, 2, 3);
  ASSERT_TRUE(z.SetIJK(0, 0, 2));
  EXPECT_EQ(z, Moved(1, 2, 3));  // the base frame for the Z axis
  const rMatrix before = Turns({{X, 30}});
  rMatrix null = before;
  // A zero vector has no direction, so the call returns false and leaves the matrix as it was.
  EXPECT_FALSE(null.SetIJK(0, 0, 0));
  EXPECT_EQ(null, before);
}

// Points get rotation and position, normals the rotation only. DilationProduct takes the extents
// of a box and gives those of the axis-parallel box around the turned one: it ignores the
// position, and signs do not cancel. At 45 degrees (1, 1, 0) grows to (1.414, 1.414, 0), where a
// plain product would give 0 for x.
TEST(rMatrix, PointNormalAndBoxTransforms) {
  rMatrix m = Moved(1, 2, 3, Turns({{Z, 90}}));
  EXPECT_EQ(m.Transform(rVector(1, 0, 0)), rVector(1, 3, 3));
  EXPECT_EQ(m.TransformNormal(rVector(1, 0, 0)), rVector(0, 1, 0));
  EXPECT_EQ(m.DilationProduct(rVector(1, 2, 3)), rVector(2, 1, 3));
  const rMatrix r45 = Turns({{Z, 45}});
  EXPECT_TRUE(Near(r45.DilationProduct(rVector(1, 1, 0)), rVector(std::sqrt(2.0), std::sqrt(2.0), 0), 1e-15));
  // A scaled box grows with the scale.
  EXPECT_EQ(rMatrix(3).DilationProduct(rVector(1, 2, 3)), rVector(3, 6, 9));
}

TEST(rMatrix, UniformRestoresARotation) {
  const rMatrix pose = Moved(4, 5, 6, Turns({{Z, 30}, {Y, 20}, {X, 10}}));
  rMatrix drifted = pose;
  drifted(0, 0) += 1e-4;
  drifted(1, 1) -= 2e-4;
  drifted(2, 0) += 1e-4;
  rMatrix scaled = pose;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) scaled(i, j) *= 2;
  rMatrix flat = pose;  // O collapsed onto N
  flat.SetO(flat.GetN());
  // The copies keep drifted and scaled unrepaired for the two checks after the loop. The zero
  // matrix has no axes at all and must still come out as a valid frame.
  for (rMatrix m : {drifted, scaled, flat, rMatrix(0)}) {
    const rVector n0 = m.GetN(), p0 = m.GetP();
    m.Uniform();
    const rVector n = m.GetN(), o = m.GetO(), a = m.GetA();
    EXPECT_NEAR(n.Length(), 1, 1e-15);
    EXPECT_NEAR(o.Length(), 1, 1e-15);
    EXPECT_NEAR(n.Dot(o), 0, 1e-15);
    EXPECT_TRUE(Near(n.Cross(o), a));
    EXPECT_EQ(m.GetP(), p0);
    // N keeps its direction and only its length becomes 1, while O and A are fitted to it. A zero
    // N has no direction to keep, so this check is skipped for it.
    if (n0.Length() > 0) {
      EXPECT_TRUE(Near(n * n0.Length(), n0, 1e-15));
    }
  }
  EXPECT_TRUE(Near(scaled.Uniform(), pose, 1e-15));
  EXPECT_TRUE(Near(drifted.Uniform(), pose, 1e-3));
}

TEST(rMatrix, AxisAngle) {
  const double s = std::sqrt(0.5);
  struct Case { const char* name; rMatrix m; rVector axis; double angle; };
  // The angle is reported within 0 to 180, so a turn of -30 about X reads as 30 about -X. The
  // identity has no axis of its own and reports Z.
  const Case cases[] = {
      {"identity", rMatrix(), {0, 0, 1}, 0},
      {"Rz 90", Turns({{Z, 90}}), {0, 0, 1}, 90},
      {"Rx -30", Turns({{X, -30}}), {-1, 0, 0}, 30},
      {"Ry 180", Turns({{Y, 180}}), {0, 1, 0}, 180},
      {"half turn about a diagonal", Turns({{Z, 90}, {X, 180}}), {s, s, 0}, 180},
      {"near half turn", Turns({{Y, 179.9}}), {0, 1, 0}, 179.9},
  };
  for (const Case& c : cases) {
    double x, y, z, a;
    c.m.GetAxisAngle(&x, &y, &z, &a);
    EXPECT_NEAR(a, c.angle, 1e-9) << c.name;
    // A half turn about an axis equals the half turn about its opposite, so at 180 either sign is
    // right.
    EXPECT_TRUE(Near(rVector(x, y, z), c.axis, 1e-9) || (c.angle == 180 && Near(rVector(x, y, z), -c.axis, 1e-9)))
        << c.name;
    rMatrix back;
    back.SetAxisAngle(x, y, z, a);
    EXPECT_TRUE(Near(back, c.m, 1e-12)) << c.name;
  }
  for (const rMatrix& m : SamplePoses()) {
    double x, y, z, a;
    m.GetAxisAngle(&x, &y, &z, &a);
    EXPECT_GE(a, 0);
    EXPECT_LE(a, 180);
    rMatrix back = Moved(m(0, 3), m(1, 3), m(2, 3));
    back.SetAxisAngle(x * 3, y * 3, z * 3, a);  // the axis need not be unit
    EXPECT_TRUE(Near(back, m, 1e-9));
  }
  rMatrix none = Turns({{X, 40}});
  // A zero axis gives the identity; the earlier turn of 40 is replaced, not kept.
  none.SetAxisAngle(0, 0, 0, 40);
  EXPECT_EQ(none, rMatrix());
}

// --- text -----------------------------------------------------------------------

namespace {

// The sample poses, one matrix of 16 special values (signed zero, denormals, both extremes,
// infinities) and 20 of random bits. None holds a NaN, which the comparison by bits relies on.
std::vector<rMatrix> AwkwardMatrices() {
  std::vector<rMatrix> out = SamplePoses();
  const double awkward[] = {0.1,
                            -0.0,
                            1.0 / 3.0,
                            std::numeric_limits<double>::denorm_min(),
                            -std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::lowest(),
                            std::numeric_limits<double>::epsilon(),
                            123456789012345678.0,
                            1e21,
                            1e-7,
                            5e-324,
                            2.5,
                            -1e100,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
  rMatrix m(0);
  for (int k = 0; k < 16; ++k) m.Data()[k] = awkward[k];
  out.push_back(m);
  // Random bit patterns (finite ones: NaN payloads do not survive text).
  std::mt19937_64 g(11);
  for (int n = 0; n < 20; ++n) {
    rMatrix r(0);
    for (int k = 0; k < 16; ++k) {
      double d;
      // Draws again until the pattern is a finite number; about one in 2048 has the exponent of an
      // infinity or a NaN.
      do d = std::bit_cast<double>(g()); while (!std::isfinite(d));
      r.Data()[k] = d;
    }
    out.push_back(r);
  }
  return out;
}

// Runs the body under another locale when the machine has it: the text must
// not change with the process locale.
template <class F>
void UnderLocale(const char* name, F body) {
  // Stays in scope until the function returns, so the body runs while the locale is set.
  zstest::ScopedLocale locale(name);
  // A missing locale is no failure: the note is printed and the body runs all the same.
  if (!locale.Ok()) std::printf("note: locale %s is not installed\n", name);
  body();
}

}  // namespace

TEST(rMatrix, TextReadsBackToTheSameBits) {
  for (const char* loc : {"C", "de_DE.UTF-8"}) {
    // An ASSERT that fails inside the lambda leaves only the lambda, so the other locale is still
    // tried.
    UnderLocale(loc, [&] {
      rMemoryStream out;
      const auto ms = AwkwardMatrices();
      for (const rMatrix& m : ms) {
        // Through the stream, several in a row ...
        out << m << '\n';
        // ... and through the storable text helpers.
        rMatrix back(7);
        // back starts as rMatrix(7), so a read that reports success without writing anything is
        // caught by the comparison.
        ASSERT_TRUE(rMatrix::FromText(m.ToText().View(), back)) << m.ToText().c_str();
        EXPECT_TRUE(SameBits(back, m)) << loc << ": " << m.ToText().c_str();
        // In the German locale the decimal mark is a comma; none may reach the text.
        EXPECT_EQ(m.ToText().Pos(','), -1) << loc;
      }
      // All matrices are read from one text in the order written, so each read has to stop after
      // its 16 numbers for the next one to start right.
      rMemoryStream all(out.GetText());
      for (const rMatrix& m : ms) {
        rMatrix back(7);
        all >> back;
        ASSERT_EQ(all.GetError(), 0) << all.GetErrorText().c_str();
        EXPECT_TRUE(SameBits(back, m)) << loc << ": " << m.ToText().c_str();
      }
    });
  }
}

// The default format writes enough digits to read the same number back, General6 only six
// significant ones: 1/3 becomes 0.3333333333333333 or 0.333333.
TEST(rMatrix, StreamWritesSingleBlanksInTheStreamNumberFormat) {
  rMatrix m;
  m.SetPosition(1.0 / 3.0, -0.5, 1e-20);
  rMemoryStream s;
  s << m;
  EXPECT_EQ(s.GetText(), "1 0 0 0 0 1 0 0 0 0 1 0 0.3333333333333333 -0.5 1e-20 1");
  rMemoryStream g6;
  g6.SetNumberFormat(rStream::General6);
  g6 << m;
  EXPECT_EQ(g6.GetText(), "1 0 0 0 0 1 0 0 0 0 1 0 0.333333 -0.5 1e-20 1");
}

TEST(rMatrix, ReaderRequiresExactly16Numbers) {
  const std::string ok = "1 0 0 0 0 1 0 0 0 0 1 0 4 5 6 1";
  // The two readers differ in what may follow the numbers: the stream takes the first 16 and
  // leaves the rest for the next read, while FromText accepts blanks only.
  struct Case { const char* name; std::string text; bool stream, fromText; };
  const Case cases[] = {
      {"16", ok, true, true},
      {"blank runs, tabs and line ends", "\n 1\t0 0 0\r\n0 1 0 0  0 0 1 0 4 5 6 1 \n", true, true},
      {"15 numbers", "1 0 0 0 0 1 0 0 0 0 1 0 4 5 6", false, false},
      {"empty", "", false, false},
      {"17 numbers", ok + " 9", true /* the 17th is the next item */, false},
      {"a word inside", "1 0 0 0 0 1 0 0 x 0 1 0 4 5 6 1", false, false},
      {"commas", "1,0,0,0,0,1,0,0,0,0,1,0,4,5,6,1", false, false},
      {"decimal comma", "1 0 0 0 0 1 0 0 0 0 1 0 4,5 5 6 1", false, false},
      // The stream reader stops at the glued word and leaves it to the next read.
      {"trailing garbage glued", ok + "x", true, false},
      {"trailing word", ok + " end", true, false},
  };
  const rMatrix before = Turns({{X, 30}});
  for (const Case& c : cases) {
    rMemoryStream s(c.text);
    rMatrix m = before;
    s >> m;
    EXPECT_EQ(s.GetError() == 0, c.stream) << c.name;
    // A failed read leaves the matrix alone.
    EXPECT_EQ(m, c.stream ? Moved(4, 5, 6) : before) << c.name;

    rMatrix t = before;
    EXPECT_EQ(rMatrix::FromText(c.text, t), c.fromText) << c.name;
    EXPECT_EQ(t, c.fromText ? Moved(4, 5, 6) : before) << c.name;
  }
  // A failed stream stays failed and reads nothing more.
  rMemoryStream s("1 2 x 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");
  rMatrix m;
  // The first read fails at the x, and the second meets a stream already in error; the error stays
  // set and m keeps the identity it started with.
  s >> m >> m;
  EXPECT_NE(s.GetError(), 0);
  EXPECT_EQ(m, rMatrix());
}
