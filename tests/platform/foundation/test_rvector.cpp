/*
 * Checks a vector of three numbers and a fourth component w: arithmetic, scaling to unit length,
 * equality and text form. Most results are compared exactly, which works because the inputs give
 * sums and products that doubles hold without rounding; scaling gets a small tolerance instead.
 * The text tests send each value through both the stream operators and FromText, so the two
 * readers are held to the same result, apart from how they treat text left over.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "foundation/rstream.h"
#include "foundation/rvector.h"

TEST(rVector, ConstructionAndArithmetic) {
  EXPECT_EQ(rVector(0), rVector(0, 0, 0, 1));
  EXPECT_EQ(rVector(), rVector(0));
  EXPECT_EQ(rVector(1, 2, 3).w, 1.0);

  const rVector a(1, 2, 3), b(-4, 0.5, 2);
  EXPECT_EQ(a + b, rVector(-3, 2.5, 5));
  EXPECT_EQ(a - b, rVector(5, 1.5, 1));
  EXPECT_EQ(a * 2, rVector(2, 4, 6));
  EXPECT_EQ(2 * a, rVector(2, 4, 6));
  EXPECT_EQ(-a, rVector(-1, -2, -3));
  // w stays the homogeneous 1 through arithmetic.
  EXPECT_EQ((a + b - a * 3).w, 1.0);

  EXPECT_EQ(a.Dot(b), -4 + 1 + 6);
  EXPECT_EQ(rVector(1, 0, 0).Cross(rVector(0, 1, 0)), rVector(0, 0, 1));
  EXPECT_EQ(rVector(0, 1, 0).Cross(rVector(1, 0, 0)), rVector(0, 0, -1));
  // c is (2.5, -14, 8.5), so c.Dot(a) is 2.5 - 28 + 25.5, exactly 0: the product is perpendicular
  // to both factors.
  const rVector c = a.Cross(b);
  EXPECT_EQ(c.Dot(a), 0);
  EXPECT_EQ(c.Dot(b), 0);

  EXPECT_EQ(rVector(3, 4, 12).Square(), 169);
  EXPECT_EQ(rVector(3, 4, 12).Length(), 13);
}

TEST(rVector, NormScalesToUnitLengthAndLeavesNullAlone) {
  struct Case { rVector in, out; };
  // 1e-200 squared underflows to 0 and 1e200 squared overflows to infinity, so a plain root of the
  // summed squares would fail both middle rows. The null vector has no direction and stays as it
  // is.
  const Case cases[] = {
      {{3, 0, -4}, {0.6, 0, -0.8}},
      {{0, 0, 1e-200}, {0, 0, 1}},
      {{1e200, 0, -1e200}, {std::sqrt(0.5), 0, -std::sqrt(0.5)}},
      {{0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    rVector v = c.in;
    EXPECT_EQ(&v.Norm(), &v);
    EXPECT_NEAR(v.x, c.out.x, 1e-15);
    EXPECT_NEAR(v.y, c.out.y, 1e-15);
    EXPECT_NEAR(v.z, c.out.z, 1e-15);
  }
}

TEST(rVector, EqualityIsExact) {
  EXPECT_EQ(rVector(0.1, 0.2, 0.3), rVector(0.1, 0.2, 0.3));
  // In doubles 0.1 + 0.2 is 0.30000000000000004, and equality allows no tolerance for it.
  EXPECT_NE(rVector(0.1 + 0.2, 0, 0), rVector(0.3, 0, 0));
  EXPECT_NE(rVector(1, 2, 3), rVector(1, 2, 3, 0));
}

TEST(rVector, TextReadsBackToTheSameBits) {
  std::mt19937_64 g(3);
  rVector vs[24] = {{0.1, -0.0, 1.0 / 3.0},
                    {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(), -1e-300},
                    {std::numeric_limits<double>::infinity(), 1e21, 123456789.125}};
  for (int k = 3; k < 24; ++k) {
    double d[3];
    // Random 64-bit patterns can also be NaN or infinity; those are drawn again.
    for (double& x : d) do x = std::bit_cast<double>(g()); while (!std::isfinite(x));
    vs[k] = rVector(d[0], d[1], d[2]);
  }
  rMemoryStream out;
  for (const rVector& v : vs) out << v << ' ';
  rMemoryStream in(out.GetText());
  for (const rVector& v : vs) {
    rVector back(7);
    back.w = 5;
    in >> back;
    ASSERT_EQ(in.GetError(), 0) << in.GetErrorText().c_str();
    EXPECT_EQ(back.w, 1.0);  // reading sets w = 1
    rVector viaText(7);
    ASSERT_TRUE(rVector::FromText(v.ToText().View(), viaText)) << v.ToText().c_str();
    for (const rVector& r : {back, viaText}) {
      // Bits are compared because == takes -0.0 and 0.0 as equal.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(r.x), std::bit_cast<std::uint64_t>(v.x)) << v.ToText().c_str();
      EXPECT_EQ(std::bit_cast<std::uint64_t>(r.y), std::bit_cast<std::uint64_t>(v.y)) << v.ToText().c_str();
      EXPECT_EQ(std::bit_cast<std::uint64_t>(r.z), std::bit_cast<std::uint64_t>(v.z)) << v.ToText().c_str();
    }
  }
  EXPECT_EQ(rVector(1, -2.5, 0).ToText(), "1 -2.5 0");
}

TEST(rVector, ReaderRequiresThreeNumbers) {
  struct Case { const char* text; bool stream, fromText; };
  const Case cases[] = {
      {"1 2 3", true, true},
      {" 1\t2\n3 ", true, true},
      {"1 2", false, false},
      {"", false, false},
      {"1 two 3", false, false},
      {"1;2;3", false, false},
      {"1 2 3 4", true, false},
  };
  for (const Case& c : cases) {
    const rVector before(9, 9, 9);
    rMemoryStream s(c.text);
    rVector v = before;
    s >> v;
    // The stream reader stops after the third number, while FromText refuses leftovers such as the
    // 4. A failed read changes no component: "1 two 3" must not store its 1.
    EXPECT_EQ(s.GetError() == 0, c.stream) << c.text;
    EXPECT_EQ(v, c.stream ? rVector(1, 2, 3) : before) << c.text;
    rVector t = before;
    EXPECT_EQ(rVector::FromText(c.text, t), c.fromText) << c.text;
    EXPECT_EQ(t, c.fromText ? rVector(1, 2, 3) : before) << c.text;
  }
}
