// Triangles of plane regions with holes (the caps of a cut): for a table of
// shapes the triangles run counter-clockwise, cover the region's area and
// fit together edge to edge, meeting the rings exactly along their edges.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/rexception.h"
#include "service/rregiontriangulation.h"

namespace {

using rMeshOps::Point2;

struct Region {
  std::vector<Point2> pts;
  std::vector<int> outer;
  std::vector<std::vector<int>> holes;

  std::vector<int> Ring(const std::vector<Point2>& corners) {
    std::vector<int> ids;
    for (const Point2& p : corners) {
      ids.push_back(int(pts.size()));
      pts.push_back(p);
    }
    return ids;
  }
  void Outline(const std::vector<Point2>& corners) { outer = Ring(corners); }
  void Hole(const std::vector<Point2>& corners) { holes.push_back(Ring(corners)); }
};

double Area2(const std::vector<Point2>& pts, const std::vector<int>& ring) {
  double a = 0.0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const Point2& p = pts[std::size_t(ring[i])];
    const Point2& q = pts[std::size_t(ring[(i + 1) % ring.size()])];
    a += p.x * q.y - q.x * p.y;
  }
  return a;
}

// Twice the signed area of a triangle, taken about its first corner: a
// long thin triangle of a rotated grid keeps its sign (the sum over the
// corners' products, far from the origin, loses it to rounding).
double TriangleArea2(const std::vector<Point2>& pts, const std::array<int, 3>& t) {
  const Point2 &o = pts[std::size_t(t[0])], &a = pts[std::size_t(t[1])], &b = pts[std::size_t(t[2])];
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

std::vector<int> Reversed(std::vector<int> ring) { return {ring.rbegin(), ring.rend()}; }

// n corners on a circle, counter-clockwise, the first at angle start.
std::vector<Point2> Circle(double cx, double cy, double r, int n, double start = 0.0) {
  std::vector<Point2> c;
  for (int i = 0; i < n; ++i) {
    const double a = start + 2.0 * M_PI * i / n;
    c.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return c;
}

std::vector<Point2> Clockwise(std::vector<Point2> c) { return {c.rbegin(), c.rend()}; }

// A rectangle, counter-clockwise, with per - 1 more points evenly on each side.
std::vector<Point2> Rectangle(double x0, double y0, double x1, double y1, int per = 1) {
  std::vector<Point2> c;
  const Point2 corners[5] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
  for (int s = 0; s < 4; ++s)
    for (int k = 0; k < per; ++k) {
      const double t = double(k) / per;
      c.push_back({corners[s].x + t * (corners[s + 1].x - corners[s].x),
                   corners[s].y + t * (corners[s + 1].y - corners[s].y)});
    }
  return c;
}

// A gear: teeth of four corners between radii 40 and 50.
std::vector<Point2> Gear(int teeth) {
  std::vector<Point2> c;
  for (int t = 0; t < teeth; ++t)
    for (auto [r, share] : {std::pair{40.0, 0.0}, {50.0, 0.2}, {50.0, 0.5}, {40.0, 0.7}}) {
      const double a = 2.0 * M_PI * (t + share) / teeth;
      c.push_back({r * std::cos(a), r * std::sin(a)});
    }
  return c;
}

// Checks the triangles of a region: each counter-clockwise with area; the
// areas add up to the outline's less the holes'; every edge of a triangle
// is met by the reverse edge of one other triangle or is an edge of a ring
// as it runs (outline counter-clockwise, holes clockwise), and every ring
// edge is the edge of one triangle.
void ExpectCovered(const Region& r, const std::vector<std::array<int, 3>>& tris, double holesLeftOut = 0.0) {
  std::map<std::pair<int, int>, int> edges, ring;
  auto addRing = [&](const std::vector<int>& ids, bool counterClockwise) {
    const bool flip = (Area2(r.pts, ids) > 0) != counterClockwise;
    const std::vector<int> run = flip ? Reversed(ids) : ids;
    for (std::size_t i = 0; i < run.size(); ++i) ++ring[{run[i], run[(i + 1) % run.size()]}];
  };
  addRing(r.outer, true);
  double want = std::abs(Area2(r.pts, r.outer));
  for (const auto& h : r.holes) {
    addRing(h, false);
    want -= std::abs(Area2(r.pts, h));
  }
  want += holesLeftOut;
  double sum = 0.0;
  for (const auto& t : tris) {
    const double a = TriangleArea2(r.pts, t);
    EXPECT_GT(a, 0.0) << "a triangle runs clockwise or is flat: " << t[0] << " " << t[1] << " " << t[2];
    sum += a;
    for (int k = 0; k < 3; ++k) ++edges[{t[k], t[(k + 1) % 3]}];
  }
  EXPECT_NEAR(sum / 2, want / 2, 1e-9 * std::abs(Area2(r.pts, r.outer)));
  for (const auto& [e, n] : edges) {
    EXPECT_EQ(n, 1) << "edge " << e.first << "-" << e.second << " used twice the same way";
    const bool inner = edges.count({e.second, e.first}) > 0, onRing = ring.count(e) > 0;
    EXPECT_NE(inner, onRing) << "edge " << e.first << "-" << e.second << (inner ? " inside and on a ring" : " open");
  }
  for (const auto& [e, n] : ring)
    EXPECT_TRUE(edges.count(e)) << "ring edge " << e.first << "-" << e.second << " not covered";
}

}  // namespace

TEST(RegionTriangulation, CoversRegionsWithHolesEdgeToEdge) {
  struct Case {
    std::string what;
    Region region;
  };
  std::vector<Case> cases;
  {
    Region r;
    r.Outline(Rectangle(0, 0, 100, 100));
    r.Hole(Clockwise(Rectangle(25, 25, 75, 75)));
    cases.push_back({"a square with one hole", r});
  }
  {
    // Round holes in rows and columns: the bridge from a hole's rightmost
    // point runs exactly through the leftmost point of the next.
    Region r;
    r.Outline(Rectangle(0, 0, 200, 120));
    for (int i = 0; i < 20; ++i)
      for (int j = 0; j < 12; ++j) r.Hole(Clockwise(Circle(5 + 10 * i, 5 + 10 * j, 3, 8)));
    cases.push_back({"many holes in a grid", r});
  }
  {
    // Squares side by side whose corners lie on each other's bridge lines,
    // a diamond whose tip is on them too, and a square straight below.
    Region r;
    r.Outline(Rectangle(0, 0, 100, 60));
    r.Hole(Clockwise(Rectangle(10, 10, 20, 20)));
    r.Hole(Clockwise(Rectangle(30, 10, 40, 20)));
    r.Hole(Clockwise(Rectangle(60, 20, 70, 30)));
    r.Hole(Clockwise({{50, 10}, {55, 15}, {50, 20}, {45, 15}}));
    r.Hole(Clockwise(Rectangle(30, 30, 40, 40)));
    r.Hole(Clockwise(Rectangle(80, 5, 90, 10)));
    cases.push_back({"holes touching the bridging lines", r});
  }
  {
    Region r;
    r.Outline(Gear(60));
    cases.push_back({"a concave gear outline", r});
  }
  {
    Region r;
    r.Outline(Gear(40));
    r.Hole(Clockwise(Circle(0, 0, 10, 24)));
    r.Hole(Clockwise(Circle(25, 0, 4, 12)));
    cases.push_back({"a gear with a bore and a hole", r});
  }
  {
    // Points along the sides of outline and hole, and a hole with a corner
    // on the line of the others.
    Region r;
    r.Outline(Rectangle(0, 0, 90, 60, 9));
    r.Hole(Clockwise(Rectangle(10, 10, 40, 40, 3)));
    r.Hole(Clockwise(Rectangle(50, 10, 80, 40, 6)));
    cases.push_back({"collinear points", r});
  }
  {
    Region r;
    r.Outline(Rectangle(0, 0, 50, 50));
    r.Hole(Clockwise(Circle(49.0 - 1e-3 - 8.0, 25, 8.0, 16)));
    r.Hole(Clockwise(Rectangle(2, 2, 6, 49.999)));
    cases.push_back({"holes close to the outline", r});
  }
  {
    Region r;
    r.Outline(Clockwise(Rectangle(0, 0, 30, 30)));
    r.Hole(Rectangle(10, 10, 20, 20));
    cases.push_back({"rings that run the other way", r});
  }
  {
    // A comb: many reflex corners with long teeth.
    Region r;
    std::vector<Point2> comb{{0, 0}, {200, 0}};
    for (int t = 49; t >= 0; --t) {
      comb.push_back({4.0 * t + 3, 50});
      comb.push_back({4.0 * t + 2, 50});
      comb.push_back({4.0 * t + 2, 10});
      comb.push_back({4.0 * t + 1, 10});
      comb.push_back({4.0 * t + 1, 50});
      comb.push_back({4.0 * t, 50});
    }
    comb.erase(comb.begin() + 1);  // no corner at (200, 0): the last tooth ends at x 199
    comb.insert(comb.begin() + 1, {199, 0});
    r.Outline(comb);
    cases.push_back({"a comb", r});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Region& r = c.region;
    std::vector<double> shares;
    const auto tris = rMeshOps::TriangulateRegion(r.pts, r.outer, r.holes, 1e-6, [&](double s) { shares.push_back(s); });
    ExpectCovered(r, tris);
    // Progress runs up to the whole.
    ASSERT_FALSE(shares.empty());
    for (std::size_t i = 1; i < shares.size(); ++i) EXPECT_LE(shares[i - 1], shares[i]);
    EXPECT_LE(shares.back(), 1.0);
    EXPECT_GT(shares.back(), 0.9);
  }
}

TEST(RegionTriangulation, LeavesOutWhatEnclosesNothing) {
  Region r;
  // A ring of points on one line has no area: no triangle.
  r.Outline({{0, 0}, {5, 0}, {10, 0}, {7, 0}});
  EXPECT_TRUE(rMeshOps::TriangulateRegion(r.pts, r.outer, {}, 1e-9).empty());
  // Fewer than three points: nothing.
  EXPECT_TRUE(rMeshOps::TriangulateRegion(r.pts, {0, 1}, {}, 1e-9).empty());
  // A hole outside the outline is not joined to it: the square is covered
  // whole.
  Region s;
  s.Outline(Rectangle(0, 0, 10, 10));
  s.holes.push_back(s.Ring(Clockwise(Rectangle(-30, 2, -20, 8))));
  const auto tris = rMeshOps::TriangulateRegion(s.pts, s.outer, s.holes, 1e-9);
  Region square;
  square.pts = s.pts;
  square.outer = s.outer;
  ExpectCovered(square, tris);
}

// Rings that touch themselves or each other: the ring edges along a shared
// stretch bound nothing, so only the area, the winding and that no two
// triangles overlap (no edge used twice the same way) are checked.
TEST(RegionTriangulation, RingsThatTouchCoverOnlyTheRegion) {
  struct Case {
    std::string what;
    Region region;
    double area;
  };
  std::vector<Case> cases;
  {
    Region r;
    r.Outline({{0, 0}, {5, 0}, {5, 5}, {10, 5}, {10, 10}, {5, 10}, {5, 5}, {0, 5}});
    cases.push_back({"an outline touching itself at a corner", r, 50});
  }
  {
    Region r;
    r.Outline({{0, 0}, {10, 0}, {10, 10}, {7, 10}, {5, 0}, {3, 10}, {0, 10}});
    cases.push_back({"a notch whose tip touches the outline's side", r, 80});
  }
  {
    Region r;
    r.Outline(Rectangle(0, 0, 10, 10));
    r.Hole(Clockwise(Rectangle(8, 4, 10, 6)));
    cases.push_back({"a hole sharing part of the outline's edge", r, 96});
  }
  {
    Region r;
    r.Outline(Rectangle(0, 0, 10, 10));
    r.Hole(Clockwise(Rectangle(2, 2, 4, 4)));
    r.Hole(Clockwise(Rectangle(4, 2, 6, 4)));
    cases.push_back({"two holes sharing an edge", r, 92});
  }
  {
    Region r;
    r.Outline(Rectangle(0, 0, 10, 10));
    r.Hole(Clockwise({{5, 5}, {10, 5}, {7, 3}}));
    cases.push_back({"a hole touching the outline at a corner", r, 95});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Region& r = c.region;
    const auto tris = rMeshOps::TriangulateRegion(r.pts, r.outer, r.holes, 1e-6);
    std::map<std::pair<int, int>, int> edges;
    double sum = 0.0;
    for (const auto& t : tris) {
      const double a = Area2(r.pts, {t[0], t[1], t[2]});
      EXPECT_GT(a, 0.0) << t[0] << " " << t[1] << " " << t[2];
      sum += a / 2;
      for (int k = 0; k < 3; ++k) {
        const int used = ++edges[std::make_pair(t[k], t[(k + 1) % 3])];
        EXPECT_EQ(used, 1) << "triangles overlap";
      }
    }
    EXPECT_NEAR(sum, c.area, 1e-9);
  }
}

// Input the arithmetic cannot hold is refused with the reason, never turned
// into sizes or read past the points.
TEST(RegionTriangulation, RefusesPointsThatAreNotFiniteOrTooFarApart) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<Point2> pts;
    std::vector<int> outer;
    const char* reason;  // null: triangulated
  };
  const Case cases[] = {
      {"a point at infinity", {{0, 0}, {inf, 0}, {0, 1}}, {0, 1, 2}, "not finite"},
      {"a point not a number", {{0, 0}, {1, 0}, {nan, 1}}, {0, 1, 2}, "not finite"},
      {"a span beyond the range of doubles", {{-1e308, 0}, {1e308, 0}, {0, 1e308}}, {0, 1, 2}, "range"},
      {"a span whose square overflows", {{0, 0}, {1e160, 0}, {0, 1e160}}, {0, 1, 2}, "range"},
      {"a ring naming a point that is not there", {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 7}, "not there"},
      {"far from the origin but small", {{1e160, 1e160}, {1e160 + 1e150, 1e160}, {1e160, 1e160 + 1e150}}, {0, 1, 2},
       nullptr},
      {"a wide span the arithmetic holds", {{0, 0}, {1e150, 0}, {0, 1e150}}, {0, 1, 2}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.reason) {
      EXPECT_EQ(rMeshOps::TriangulateRegion(c.pts, c.outer, {}, 1e-9).size(), 1u);
      continue;
    }
    try {
      rMeshOps::TriangulateRegion(c.pts, c.outer, {}, 1e-9);
      ADD_FAILURE() << "not refused";
    } catch (const rException& e) {
      EXPECT_NE(e.GetError().Pos(c.reason), -1) << e.GetError().Str();
      EXPECT_NE(e.GetError().Pos("TriangulateRegion"), -1) << e.GetError().Str();
    }
    // A hole holding the bad point is refused the same way.
    Region r;
    r.Outline(Rectangle(-1, -1, 2, 2));
    r.pts.insert(r.pts.end(), c.pts.begin(), c.pts.end());
    std::vector<int> hole;
    for (int i : c.outer) hole.push_back(i + 4);
    EXPECT_THROW(rMeshOps::TriangulateRegion(r.pts, r.outer, {hole}, 1e-9), rException);
  }
}

// Outlines and holes with their corners on a grid meet each other's lines
// everywhere (bridges along edges, corners on edges, collinear runs): the
// triangles still cover exactly the region. Star-shaped outlines of up to
// 18 corners around the origin, up to four holes in slots of their own.
TEST(RegionTriangulation, CornersOnAGridCoverTheRegionExactly) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  const Point2 slots[4] = {{-1.5, -1.5}, {1.5, -1.5}, {-1.5, 1.5}, {1.5, 1.5}};
  int wrong = 0;
  for (int round = 0; round < 600; ++round) {
    Region r;
    std::vector<Point2> outline;
    const int n = 3 + int(random() % 16);
    for (int i = 0; i < n; ++i) {
      const double a = 2.0 * M_PI * i / n, radius = std::round(5.0 + 10.0 * share(random));
      outline.push_back({std::round(radius * std::cos(a)), std::round(radius * std::sin(a))});
    }
    r.Outline(outline);
    const int holes = int(random() % 5);
    for (int h = 0; h < holes; ++h) {
      std::vector<Point2> ring;
      const int m = 3 + int(random() % 8);
      const double radius = 0.3 + 0.9 * share(random);
      for (int q = m - 1; q >= 0; --q) {
        const double a = 2.0 * M_PI * q / m;
        ring.push_back({std::round(2.0 * (slots[h].x + radius * std::cos(a))) / 2.0,
                        std::round(2.0 * (slots[h].y + radius * std::sin(a))) / 2.0});
      }
      const std::vector<int> ids = r.Ring(ring);
      if (std::abs(Area2(r.pts, ids)) > 1e-9) r.holes.push_back(ids);
    }
    double want = std::abs(Area2(r.pts, r.outer));
    for (const auto& h : r.holes) want -= std::abs(Area2(r.pts, h));
    double sum = 0.0;
    bool flat = false;
    for (const auto& t : rMeshOps::TriangulateRegion(r.pts, r.outer, r.holes, 1e-9)) {
      const double a = Area2(r.pts, {t[0], t[1], t[2]});
      flat = flat || !(a > 0.0);
      sum += a;
    }
    if (flat || std::abs(sum - want) > 1e-9 * want) {
      ++wrong;
      ADD_FAILURE() << "round " << round << ": area " << sum / 2 << " for " << want / 2;
      if (wrong > 5) break;
    }
  }
}

// Long outlines of the shapes that once made the work grow faster than
// n log n, and shapes whose corners tie in height or lie on each other
// (runs along one line, holes touching at corners): the triangles cover
// the region edge to edge whatever way the work took.
TEST(RegionTriangulation, LongOutlinesOfEveryShapeCoverTheRegion) {
  struct Case {
    std::string what;
    Region region;
    bool touching = false;  // rings meet at points of their own
  };
  std::vector<Case> cases;
  {
    // Every other point the tip of a thin spike.
    Region r;
    std::mt19937 random(1);
    std::uniform_real_distribution<double> radius(800.0, 1200.0);
    std::vector<Point2> c;
    for (int i = 0; i < 3000; ++i) {
      const double a = 2.0 * M_PI * i / 3000, rr = radius(random);
      c.push_back({rr * std::cos(a), rr * std::sin(a)});
    }
    r.Outline(c);
    cases.push_back({"a rough outline", r});
  }
  {
    // Teeth whose tips and roots share their heights.
    Region r;
    std::vector<Point2> comb{{0, 0}, {1199, 0}};
    for (int t = 299; t >= 0; --t)
      for (auto [dx, y] : {std::pair{3.0, 50.0}, {2.0, 50.0}, {2.0, 10.0}, {1.0, 10.0}, {1.0, 50.0}, {0.0, 50.0}})
        comb.push_back({4.0 * t + dx, y});
    r.Outline(comb);
    cases.push_back({"a long comb", r});
  }
  {
    // A strip wound four times round the origin.
    Region r;
    std::vector<Point2> out, in;
    for (int i = 0; i <= 800; ++i) {
      const double a = 8.0 * M_PI * i / 800, rr = 10.0 + 3.0 * a;
      out.push_back({(rr + 8.0) * std::cos(a), (rr + 8.0) * std::sin(a)});
      in.push_back({rr * std::cos(a), rr * std::sin(a)});
    }
    out.insert(out.end(), in.rbegin(), in.rend());
    r.Outline(out);
    cases.push_back({"a spiral", r});
  }
  {
    Region r;
    std::vector<Point2> c;
    for (int i = 0; i < 2000; ++i) {
      const double a = 2.0 * M_PI * i / 2000, rr = i % 2 ? 100.0 : 1000.0;
      c.push_back({rr * std::cos(a), rr * std::sin(a)});
    }
    r.Outline(c);
    r.Hole(Clockwise(Circle(0, 0, 50, 64)));
    cases.push_back({"a star with a hole", r});
  }
  {
    // Diamonds in a grid, each touching its neighbours corner to corner.
    Region r;
    r.Outline(Rectangle(-1, -1, 101, 101));
    for (int i = 0; i < 10; ++i)
      for (int j = 0; j < 10; ++j) {
        const double x = 10.0 * i + 5, y = 10.0 * j + 5;
        r.Hole({{x, y + 5}, {x + 5, y}, {x, y - 5}, {x - 5, y}});
      }
    cases.push_back({"holes touching at their corners", r, true});
  }
  {
    // Square holes on the black fields of a board, corner to corner, and a
    // rough outline around them.
    Region r;
    std::mt19937 random(2);
    std::uniform_real_distribution<double> radius(90.0, 110.0);
    std::vector<Point2> c;
    for (int i = 0; i < 2000; ++i) {
      const double a = 2.0 * M_PI * i / 2000, rr = radius(random);
      c.push_back({rr * std::cos(a), rr * std::sin(a)});
    }
    r.Outline(c);
    for (int i = -6; i < 6; ++i)
      for (int j = -6; j < 6; ++j)
        if ((i + j) % 2 == 0) r.Hole(Clockwise(Rectangle(5.0 * i, 5.0 * j, 5.0 * i + 5, 5.0 * j + 5)));
    cases.push_back({"a rough outline round a board of touching holes", r, true});
  }
  {
    // Sides of many points, the holes' sides on the lines of each other's.
    Region r;
    r.Outline(Rectangle(0, 0, 300, 200, 60));
    for (int i = 0; i < 10; ++i)
      for (int j = 0; j < 6; ++j) {
        const double x = 30.0 * i + 5, y = 30.0 * j + 10;
        r.Hole(Clockwise(Rectangle(x, y, x + 20, y + 20, 8)));
      }
    cases.push_back({"collinear runs", r});
  }
  {
    // Plate-like rows of round holes, rotated a little so nothing ties.
    Region r;
    std::vector<Point2> c = Rectangle(0, 0, 400, 400, 40);
    const double s = std::sin(0.01), co = std::cos(0.01);
    auto turn = [&](std::vector<Point2> ring) {
      for (Point2& p : ring) p = {co * p.x - s * p.y, s * p.x + co * p.y};
      return ring;
    };
    r.Outline(turn(c));
    for (int i = 0; i < 20; ++i)
      for (int j = 0; j < 20; ++j) r.Hole(turn(Clockwise(Circle(20.0 * i + 10, 20.0 * j + 10, 6, 8))));
    cases.push_back({"a plate turned a little", r});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Region& r = c.region;
    const auto tris = rMeshOps::TriangulateRegion(r.pts, r.outer, r.holes, 1e-6);
    if (!c.touching) {
      ExpectCovered(r, tris);
      continue;
    }
    // Where rings touch, a triangle may end at either ring's point there:
    // the area, the winding and no overlap are checked.
    double want = std::abs(Area2(r.pts, r.outer)), sum = 0.0;
    for (const auto& h : r.holes) want -= std::abs(Area2(r.pts, h));
    std::map<std::pair<int, int>, int> edges;
    for (const auto& t : tris) {
      const double a = TriangleArea2(r.pts, t);
      EXPECT_GT(a, 0.0);
      sum += a;
      for (int k = 0; k < 3; ++k) {
        const int used = ++edges[std::make_pair(t[k], t[(k + 1) % 3])];
        EXPECT_EQ(used, 1) << "triangles overlap";
      }
    }
    EXPECT_NEAR(sum, want, 1e-9 * want);
  }
}

// Outlines that cross themselves are no region: the work still ends, with
// triangles of the points given, each with area.
TEST(RegionTriangulation, CrossingOutlinesEndWithoutHarm) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> at(0.0, 100.0);
  std::vector<Region> regions(3);
  regions[0].Outline({{0, 0}, {10, 10}, {10, 0}, {0, 10}});  // a bow tie
  regions[1].Outline(Circle(0, 0, 10, 40));                  // twice round
  for (const Point2& p : Circle(0, 0, 10, 40, 0.05)) regions[1].outer.push_back(regions[1].Ring({p})[0]);
  std::vector<Point2> scribble;
  for (int i = 0; i < 400; ++i) scribble.push_back({at(random), at(random)});
  regions[2].Outline(scribble);
  regions[2].Hole(Circle(50, 50, 5, 12));
  for (const Region& r : regions) {
    for (const auto& t : rMeshOps::TriangulateRegion(r.pts, r.outer, r.holes, 1e-9)) {
      for (int i : t) ASSERT_TRUE(i >= 0 && std::size_t(i) < r.pts.size());
      EXPECT_GT(TriangleArea2(r.pts, t), 0.0);
    }
  }
}
