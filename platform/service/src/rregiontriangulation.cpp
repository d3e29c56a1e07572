// Triangles of a plane region with holes: the caps of a cut and the faces a
// cut crosses more than once. A sweep down the plane cuts the region into
// pieces each line across meets once, and each piece is cut from the top
// down (MonotoneSweep), in about n log n for any shape. Where the sweep
// finds the rings inconsistent (a corner on another ring's edge, rings that
// share an edge or cross), the region is cut into ears instead: holes are
// joined to the outline one at a time by a bridge, which turns the region
// into one ring that passes each bridge both ways, and the ring is cut into
// ears; both steps look up what lies near a place (a grid of the edges, a
// tree of the points), so neither walks the whole ring for each hole or
// each ear.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <queue>
#include <set>
#include <vector>

#include "foundation/rexception.h"
#include "foundation/rstring.h"
#include "service/rregiontriangulation.h"

namespace {

using rMeshOps::Point2;

// Twice the signed area of the triangle o, a, b (positive counter-clockwise).
double Cross(const Point2& o, const Point2& a, const Point2& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Twice the signed area of a ring, taken about its first point so that only
// the ring's span, not its place, enters the products.
double Area2(const std::vector<Point2>& pts, const std::vector<int>& ring) {
  double a = 0.0;
  if (ring.empty()) return a;
  const Point2& o = pts[std::size_t(ring[0])];
  for (std::size_t i = 1, n = ring.size(); i + 1 < n; ++i)
    a += Cross(o, pts[std::size_t(ring[i])], pts[std::size_t(ring[i + 1])]);
  return a;
}

// p in the closed triangle a, b, c, whichever way it runs.
bool InTriangle(const Point2& a, const Point2& b, const Point2& c, const Point2& p) {
  const double d1 = Cross(a, b, p), d2 = Cross(b, c, p), d3 = Cross(c, a, p);
  const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

// Buckets over a box, about one for each item; an item (an edge) sits in
// every bucket it passes through, and in a few beside its path where it
// runs close to their border, never in every bucket of its box (a long
// slanted edge would fill a square of them). Finders test what they find
// against the geometry, so an item may stay in buckets it has left. The
// buckets are lists threaded through one array, so filling them allocates
// little.
class Grid {
public:
  Grid(double x0, double y0, double x1, double y1, std::size_t items) : x0_(x0), y0_(y0) {
    const double w = x1 - x0, h = y1 - y0;
    const double n = double(std::max<std::size_t>(items, 1));
    double cell = std::sqrt(std::max(w, 0.0)) * std::sqrt(std::max(h, 0.0) / n);
    if (!(cell > 0.0)) cell = std::max(w, h) / n;  // all in a line
    auto count = [&](double extent) {
      if (!(cell > 0.0) || !(extent > 0.0)) return 1;
      return int(std::clamp(std::ceil(extent / cell), 1.0, std::min(n, 1.0e6)));
    };
    nx_ = count(w);
    ny_ = count(h);
    fx_ = w > 0.0 ? nx_ / w : 0.0;
    fy_ = h > 0.0 ? ny_ / h : 0.0;
    head_.assign(std::size_t(nx_) * std::size_t(ny_), -1);
    entries_.reserve(2 * items);
  }

  int Columns() const { return nx_; }
  int Col(double x) const { return Index((x - x0_) * fx_, nx_); }
  int Row(double y) const { return Index((y - y0_) * fy_, ny_); }

  // Enters the edge from (xa, ya) to (xb, yb): row by row, the columns
  // its part in the row's band spans, the band and the part widened by a
  // hundredth of a bucket so that a point the finders place on the edge
  // (their rounding apart) is in a bucket that holds it. Both ends' buckets
  // are always among them.
  void Add(int item, double xa, double ya, double xb, double yb) {
    const double ylo = std::min(ya, yb), yhi = std::max(ya, yb);
    const double xlo = std::min(xa, xb), xhi = std::max(xa, xb);
    const int r0 = Row(ylo), r1 = Row(yhi);
    if (r0 == r1 || nx_ == 1 || !(yhi > ylo)) {
      for (int r = r0; r <= r1; ++r) AddRun(item, r, Col(xlo), Col(xhi));
      return;
    }
    const double slack = 0.01 / fy_, widen = 0.01 / fx_;
    const double dxdy = (xb - xa) / (yb - ya);
    for (int r = r0; r <= r1; ++r) {
      // The band of row r, clipped to the edge.
      const double b0 = std::max(ylo, y0_ + r / fy_ - slack), b1 = std::min(yhi, y0_ + (r + 1) / fy_ + slack);
      double xs = xa + (b0 - ya) * dxdy, xe = xa + (b1 - ya) * dxdy;
      if (xs > xe) std::swap(xs, xe);
      xs = std::max(xlo, xs - widen);
      xe = std::min(xhi, xe + widen);
      int c0 = Col(xs), c1 = Col(xe);
      if (r == Row(ya)) c0 = std::min(c0, Col(xa)), c1 = std::max(c1, Col(xa));
      if (r == Row(yb)) c0 = std::min(c0, Col(xb)), c1 = std::max(c1, Col(xb));
      AddRun(item, r, c0, c1);
    }
  }

  // Calls f with the items of one bucket until f returns true; returns
  // whether one did.
  template <class F>
  bool VisitCell(int col, int row, F&& f) const {
    for (int e = head_[Cell(col, row)]; e >= 0; e = entries_[std::size_t(e)].next)
      if (f(entries_[std::size_t(e)].item)) return true;
    return false;
  }

  // The same for the buckets the box meets.
  template <class F>
  bool Visit(double xa, double ya, double xb, double yb, F&& f) const {
    const int c0 = Col(xa), c1 = Col(xb), r1 = Row(yb);
    for (int r = Row(ya); r <= r1; ++r)
      for (int c = c0; c <= c1; ++c)
        if (VisitCell(c, r, f)) return true;
    return false;
  }

private:
  struct Entry {
    int item, next;
  };
  void AddRun(int item, int row, int c0, int c1) {
    for (int c = c0; c <= c1; ++c) {
      int& head = head_[Cell(c, row)];
      entries_.push_back({item, head});
      head = int(entries_.size()) - 1;
    }
  }
  static int Index(double t, int n) {
    if (!(t > 0.0)) return 0;  // before the box, or not a number
    if (t >= double(n - 1)) return n - 1;
    return int(t);
  }
  std::size_t Cell(int col, int row) const { return std::size_t(row) * std::size_t(nx_) + std::size_t(col); }

  double x0_, y0_, fx_ = 0.0, fy_ = 0.0;
  int nx_ = 1, ny_ = 1;
  std::vector<int> head_;
  std::vector<Entry> entries_;
};

// Nodes linked into rings, each at a point; a point may carry several nodes
// (the two ends of a bridge are passed twice).
struct Rings {
  explicit Rings(const std::vector<Point2>& p) : pts(p) {}

  int Add(int at) {
    point.push_back(at);
    prev.push_back(-1);
    next.push_back(-1);
    return int(point.size()) - 1;
  }
  const Point2& P(int node) const { return pts[std::size_t(point[std::size_t(node)])]; }
  int& Prev(int node) { return prev[std::size_t(node)]; }
  int& Next(int node) { return next[std::size_t(node)]; }
  int Prev(int node) const { return prev[std::size_t(node)]; }
  int Next(int node) const { return next[std::size_t(node)]; }

  // The points of ids linked into a loop running counter-clockwise, or
  // clockwise; its first node.
  int Loop(const std::vector<int>& ids, bool counterClockwise) {
    const bool backwards = (Area2(pts, ids) > 0.0) != counterClockwise;
    const int first = int(point.size());
    const std::size_t n = ids.size();
    for (std::size_t k = 0; k < n; ++k) Add(ids[backwards ? n - 1 - k : k]);
    for (std::size_t k = 0; k < n; ++k) {
      Next(first + int(k)) = first + int((k + 1) % n);
      Prev(first + int(k)) = first + int((k + n - 1) % n);
    }
    return first;
  }

  const std::vector<Point2>& pts;
  std::vector<int> point, prev, next;
};

// Joins holes (clockwise) into the outline (counter-clockwise), the hole
// with the rightmost point first: from that point a ray to the right meets
// the ring; the bridge goes to the end of the edge it meets, or to the ring
// point inside the triangle of the ray and that end that lies closest to
// the ray's direction. Holes further left lie left of the point, so they
// never stand in the way and need not be in the grid before their turn.
class HoleJoiner {
public:
  HoleJoiner(Rings& r, int outer, const Grid& grid) : r_(r), grid_(grid) {
    int n = outer;
    do {
      AddEdge(n);
      n = r_.Next(n);
    } while (n != outer);
  }

  // Joins the hole at its node h; false when no bridge reaches it.
  bool Join(int h) {
    const int a = Bridge(h);
    if (a < 0) return false;
    int n = h;
    do {
      AddEdge(n);
      n = r_.Next(n);
    } while (n != h);
    // ... a, h, (the hole), h2, a2, (what followed a) ...
    const int a2 = r_.Add(r_.point[std::size_t(a)]);
    const int h2 = r_.Add(r_.point[std::size_t(h)]);
    const int an = r_.Next(a), hp = r_.Prev(h);
    r_.Next(a) = h;
    r_.Prev(h) = a;
    r_.Next(hp) = h2;
    r_.Prev(h2) = hp;
    r_.Next(h2) = a2;
    r_.Prev(a2) = h2;
    r_.Next(a2) = an;
    r_.Prev(an) = a2;
    AddEdge(a);
    AddEdge(h2);
    AddEdge(a2);
    return true;
  }

private:
  void AddEdge(int n) {
    const Point2 &a = r_.P(n), &b = r_.P(r_.Next(n));
    grid_.Add(n, a.x, a.y, b.x, b.y);
  }

  // Whether the way from node a towards p starts inside the ring.
  bool LocallyInside(int a, const Point2& p) const {
    const Point2 &pa = r_.P(a), &prev = r_.P(r_.Prev(a)), &next = r_.P(r_.Next(a));
    if (Cross(prev, pa, next) > 0.0) return Cross(pa, p, next) <= 0.0 && Cross(pa, prev, p) <= 0.0;
    return Cross(pa, p, prev) > 0.0 || Cross(pa, next, p) > 0.0;
  }

  // Of two nodes at one point, whether the corner of m holds that of p.
  bool SectorContains(int m, int p) const {
    return Cross(r_.P(r_.Prev(m)), r_.P(m), r_.P(r_.Prev(p))) > 0.0 &&
           Cross(r_.P(r_.Next(p)), r_.P(m), r_.P(r_.Next(m))) > 0.0;
  }

  int Bridge(int hole) {
    const Point2 h = r_.P(hole);
    // The nearest edge the ray meets; seen from inside, the ring's right
    // side runs upwards. An edge running downwards met first shows that the
    // hole lies outside.
    const int row = grid_.Row(h.y);
    double hitX = std::numeric_limits<double>::infinity(), downX = hitX;
    int m = -1;
    for (int c = grid_.Col(h.x); c < grid_.Columns(); ++c) {
      int touch = -1;
      grid_.VisitCell(c, row, [&](int p) {
        const int q = r_.Next(p);
        const Point2 &a = r_.P(p), &b = r_.P(q);
        if (b.y <= h.y && h.y <= a.y && b.y < a.y) {
          const double x = b.x + (h.y - b.y) / (a.y - b.y) * (a.x - b.x);
          if (x >= h.x) downX = std::min(downX, x);
        }
        if (!(a.y <= h.y && h.y <= b.y && a.y < b.y)) return false;
        const double x = a.x + (h.y - a.y) / (b.y - a.y) * (b.x - a.x);
        if (x < h.x || x >= hitX) return false;
        hitX = x;
        m = a.x > b.x ? p : q;
        // The hole touches the ring there.
        if (x == h.x && a.y == h.y) touch = p;
        if (x == h.x && b.y == h.y) touch = q;
        return touch >= 0;
      });
      if (touch >= 0) return touch;
      if (m >= 0 && grid_.Col(hitX) <= c) break;
    }
    if (m < 0 || downX < hitX) return -1;
    if (hitX == h.x) return m;
    // A ring point inside the triangle of the ray and that end would be
    // crossed: the one closest to the ray's direction is seen instead.
    const Point2 mp = r_.P(m), hit{hitX, h.y};
    double best = std::numeric_limits<double>::infinity();
    grid_.Visit(h.x, std::min(h.y, mp.y), mp.x, std::max(h.y, mp.y), [&](int p) {
      const Point2& pp = r_.P(p);
      if (!(pp.x > h.x && pp.x <= mp.x) || !InTriangle(h, hit, mp, pp)) return false;
      const double slope = std::abs(h.y - pp.y) / (pp.x - h.x);
      if (!LocallyInside(p, h)) return false;
      const Point2& at = r_.P(m);
      if (slope < best || (slope == best && (pp.x < at.x || (pp.x == at.x && SectorContains(m, p))))) {
        m = p;
        best = slope;
      }
      return false;
    });
    return m;
  }

  Rings& r_;
  Grid grid_;
};

// The points of a ring in a tree of boxes, each box halved across its
// longer side down to a few points; every box counts its points still in
// the ring, so parts cut away are passed over. It follows where the points
// are, dense or sparse. Each box also knows its cell, the part of the plane
// its halvings give it: every point outside the box lies on or beyond the
// cell's border, so a triangle well inside a cell is looked for in that
// box alone, found from a corner's leaf upwards rather than from the root.
// The leaves keep their points' places beside them, so a search reads them
// in one run of memory.
class PointTree {
public:
  PointTree(const Rings& r, const std::vector<int>& nodes) {
    items_.reserve(nodes.size());
    for (int n : nodes) items_.push_back({r.P(n), n});
    leafOf_.assign(r.point.size(), -1);
    boxes_.reserve(2 * nodes.size() / kLeaf + 2);
    const double inf = std::numeric_limits<double>::infinity();
    if (!items_.empty()) Build(0, int(items_.size()), -1, {-inf, -inf, inf, inf});
  }

  // The node left the ring.
  void Remove(int node) {
    const int leaf = leafOf_[std::size_t(node)];
    if (leaf < 0) return;
    const Box& box = boxes_[std::size_t(leaf)];
    for (int i = box.lo; i < box.hi; ++i)
      if (items_[std::size_t(i)].node == node) items_[std::size_t(i)].node = -1;
    for (int b = leaf; b >= 0; b = boxes_[std::size_t(b)].parent) --boxes_[std::size_t(b)].alive;
  }

  // Calls f with the nodes still in the ring (and their places) in the
  // leaves that may meet the counter-clockwise triangle a, b, c until f
  // returns true; returns whether one did. Every node within slack of the
  // triangle's bounding box that such a leaf holds is among them. corner is
  // a node of the tree at one of the corners.
  template <class F>
  bool VisitTriangle(const Point2& a, const Point2& b, const Point2& c, int corner, double slack, F&& f) const {
    if (boxes_.empty()) return false;
    const double x0 = std::min({a.x, b.x, c.x}), y0 = std::min({a.y, b.y, c.y});
    const double x1 = std::max({a.x, b.x, c.x}), y1 = std::max({a.y, b.y, c.y});
    const Point2* corners[3] = {&a, &b, &c};
    // The smallest box around the corner whose cell holds the box and the
    // slack strictly inside: no node of another box lies there.
    int from = leafOf_[std::size_t(corner)];
    if (from < 0) from = 0;
    for (;;) {
      const Box& box = boxes_[std::size_t(from)];
      const bool inside = box.cx0 < x0 - slack && x1 + slack < box.cx1 && box.cy0 < y0 - slack && y1 + slack < box.cy1;
      if (inside || box.parent < 0) break;
      from = box.parent;
    }
    int stack[128];
    int top = 0;
    stack[top++] = from;
    while (top > 0) {
      const Box& box = boxes_[std::size_t(stack[--top])];
      if (box.alive == 0 || box.x0 > x1 || box.x1 < x0 || box.y0 > y1 || box.y1 < y0) continue;
      // Wholly outside one side of the triangle.
      bool outside = false;
      for (int k = 0; k < 3 && !outside; ++k) {
        const Point2 &p = *corners[k], &q = *corners[(k + 1) % 3];
        outside = Cross(p, q, {box.x0, box.y0}) < 0 && Cross(p, q, {box.x1, box.y0}) < 0 &&
                  Cross(p, q, {box.x0, box.y1}) < 0 && Cross(p, q, {box.x1, box.y1}) < 0;
      }
      if (outside) continue;
      if (box.left < 0) {
        for (int i = box.lo; i < box.hi; ++i) {
          const Item& item = items_[std::size_t(i)];
          if (item.node >= 0 && f(item.node, item.at)) return true;
        }
      } else {
        stack[top++] = box.left;
        stack[top++] = box.right;
      }
    }
    return false;
  }

private:
  static constexpr int kLeaf = 8;
  struct Cell {
    double x0, y0, x1, y1;
  };
  struct Box {
    double x0, y0, x1, y1;
    double cx0, cy0, cx1, cy1;  // the cell
    int lo, hi, left = -1, right = -1, parent, alive;
  };

  int Build(int lo, int hi, int parent, const Cell& cell) {
    const int index = int(boxes_.size());
    const Point2& first = items_[std::size_t(lo)].at;
    Box box{first.x, first.y, first.x, first.y, cell.x0, cell.y0, cell.x1, cell.y1, lo, hi, -1, -1, parent, hi - lo};
    for (int i = lo; i < hi; ++i) {
      const Point2& p = items_[std::size_t(i)].at;
      box.x0 = std::min(box.x0, p.x);
      box.y0 = std::min(box.y0, p.y);
      box.x1 = std::max(box.x1, p.x);
      box.y1 = std::max(box.y1, p.y);
    }
    boxes_.push_back(box);
    if (hi - lo <= kLeaf) {
      for (int i = lo; i < hi; ++i) leafOf_[std::size_t(items_[std::size_t(i)].node)] = index;
      return index;
    }
    const int mid = lo + (hi - lo) / 2;
    const bool alongX = box.x1 - box.x0 >= box.y1 - box.y0;
    std::nth_element(items_.begin() + lo, items_.begin() + mid, items_.begin() + hi,
                     [&](const Item& p, const Item& q) { return alongX ? p.at.x < q.at.x : p.at.y < q.at.y; });
    // The halves meet at the middle node's value: those before it are not
    // above it, those from it on not below it.
    const double at = alongX ? items_[std::size_t(mid)].at.x : items_[std::size_t(mid)].at.y;
    const Cell lower = alongX ? Cell{cell.x0, cell.y0, at, cell.y1} : Cell{cell.x0, cell.y0, cell.x1, at};
    const Cell upper = alongX ? Cell{at, cell.y0, cell.x1, cell.y1} : Cell{cell.x0, at, cell.x1, cell.y1};
    const int left = Build(lo, mid, index, lower);
    const int right = Build(mid, hi, index, upper);
    boxes_[std::size_t(index)].left = left;
    boxes_[std::size_t(index)].right = right;
    return index;
  }

  // The nodes with their places, leaf by leaf; a node gone is -1.
  struct Item {
    Point2 at;
    int node;
  };
  std::vector<Item> items_;
  std::vector<Box> boxes_;
  std::vector<int> leafOf_;
};

// Takes out of the ring what encloses nothing: a point at the place of the
// next, and the tip of a spike (a point where the ring turns straight back
// on itself), again at the neighbours until none is left. They come from
// rings that touch each other along a stretch (a hole lying against the
// outline or against another hole, whose bridge then runs along the shared
// edge or has no length): without them the ring is the region's own
// boundary. Answers a node still in the ring, or -1 when fewer than three
// are left.
int DropSpikes(Rings& r, int start, double eps) {
  std::vector<int> work;
  int n = start, count = 0;
  do {
    work.push_back(n);
    ++count;
    n = r.Next(n);
  } while (n != start);
  int alive = start;
  while (!work.empty() && count >= 3) {
    const int b = work.back();
    work.pop_back();
    if (r.Next(r.Prev(b)) != b) continue;  // gone: links only ever skip a node
    const int a = r.Prev(b), c = r.Next(b);
    const Point2 &pa = r.P(a), &pb = r.P(b), &pc = r.P(c);
    const bool same = std::abs(pb.x - pc.x) <= eps && std::abs(pb.y - pc.y) <= eps;
    const bool back = std::abs(Cross(pa, pb, pc)) <= eps * eps &&
                      (pa.x - pb.x) * (pc.x - pb.x) + (pa.y - pb.y) * (pc.y - pb.y) > 0.0;
    if (!same && !back) continue;
    r.Next(a) = c;
    r.Prev(c) = a;
    --count;
    alive = c;
    work.push_back(a);
    work.push_back(c);
  }
  return count >= 3 ? alive : -1;
}

// Cuts ears off one ring, the ear with the shortest new edge first: the
// ring is thinned evenly (the ears of a row of points along a side
// alternate with those of the side across) and ears stay small. A node is
// tested again only when a neighbour was cut away; when none is left to
// test, all of them are tested once more (an ear can also open where a point
// inside it was cut away). A ring with no ear left encloses nothing more
// (what is left is flat or doubles back). The points near an ear are found
// in a tree of boxes.
class EarCutter {
public:
  EarCutter(Rings& r, int start, double eps, std::vector<std::array<int, 3>>& out) : r_(r), out_(out), eps_(eps) {
    int n = start;
    do {
      nodes_.push_back(n);
      n = r.Next(n);
    } while (n != start);
    alive_.assign(r.point.size(), 0);
    for (int k : nodes_) alive_[std::size_t(k)] = 1;
    tree_ = std::make_unique<PointTree>(r, nodes_);
    treeSize_ = nodes_.size();
  }

  std::size_t Count() const { return nodes_.size(); }

  // tick is called after every ear.
  void Run(const std::function<void()>& tick) {
    std::size_t left = nodes_.size();
    std::vector<int> stamp(r_.point.size(), 0);  // changes when a neighbour goes
    struct Candidate {
      double key;  // the squared length of the edge the ear would leave
      int node, stamp;
      bool operator<(const Candidate& o) const { return key > o.key; }  // shortest on top
    };
    std::priority_queue<Candidate> queue;
    auto offer = [&](int n) {
      const Point2 &a = r_.P(r_.Prev(n)), &c = r_.P(r_.Next(n));
      queue.push({(a.x - c.x) * (a.x - c.x) + (a.y - c.y) * (a.y - c.y), n, stamp[std::size_t(n)]});
    };
    // Takes n out of the ring (and the search tree).
    auto unlink = [&](int n) {
      const int a = r_.Prev(n), c = r_.Next(n);
      r_.Next(a) = c;
      r_.Prev(c) = a;
      alive_[std::size_t(n)] = 0;
      tree_->Remove(n);
      --left;
    };
    for (int n : nodes_) offer(n);
    int last = nodes_.front();
    bool cutSinceAll = false;
    while (left > 3) {
      if (queue.empty()) {
        if (!cutSinceAll) break;  // no ear anywhere
        cutSinceAll = false;
        int n = last;
        for (std::size_t k = 0; k < left; ++k, n = r_.Next(n)) offer(n);
      }
      const Candidate top = queue.top();
      queue.pop();
      const int n = top.node;
      if (!alive_[std::size_t(n)] || top.stamp != stamp[std::size_t(n)] || !IsEar(n)) continue;
      const int a = r_.Prev(n), c = r_.Next(n);
      out_.push_back({r_.point[std::size_t(a)], r_.point[std::size_t(n)], r_.point[std::size_t(c)]});
      unlink(n);
      cutSinceAll = true;
      last = c;
      // What the cut leaves as a spike or a doubled point (a ring that
      // touched itself) encloses nothing: it goes without a triangle, and
      // its neighbours are looked at again.
      std::vector<int> check{a, c}, touched;
      while (!check.empty() && left > 3) {
        const int m = check.back();
        check.pop_back();
        if (!alive_[std::size_t(m)]) continue;
        touched.push_back(m);
        const int mp = r_.Prev(m), mn = r_.Next(m);
        if (!Same(r_.P(m), r_.P(mn)) && !IsSpike(mp, m, mn)) continue;
        unlink(m);
        last = mn;
        check.push_back(mp);
        check.push_back(mn);
      }
      for (int m : touched) {
        if (!alive_[std::size_t(m)]) continue;
        ++stamp[std::size_t(m)];
        offer(m);
      }
      if (left < treeSize_ / 2 && left >= kRebuildBelow) Rebuild(last, left);
      if (tick) tick();
    }
    if (left == 3) {
      const int a = r_.Prev(last), c = r_.Next(last);
      if (Cross(r_.P(a), r_.P(last), r_.P(c)) > eps_ * eps_)
        out_.push_back({r_.point[std::size_t(a)], r_.point[std::size_t(last)], r_.point[std::size_t(c)]});
    }
  }

private:
  // The tree is made again of the points still in the ring each time half
  // of them were cut away: a tree of all the points would keep the boxes of
  // the points gone, and the large ears of a thinned ring would look
  // through them, ever more of them the longer the ring. Which ears are
  // found does not change, only how fast.
  static constexpr std::size_t kRebuildBelow = 64;
  void Rebuild(int start, std::size_t left) {
    std::vector<int> ring;
    ring.reserve(left);
    int n = start;
    for (std::size_t k = 0; k < left; ++k, n = r_.Next(n)) ring.push_back(n);
    tree_ = std::make_unique<PointTree>(r_, ring);
    treeSize_ = left;
  }

  bool Same(const Point2& p, const Point2& q) const {
    return std::abs(p.x - q.x) <= eps_ && std::abs(p.y - q.y) <= eps_;
  }

  // A convex corner whose triangle holds no other point of the ring (points
  // at its corners do not count: the ring passes a bridge's ends twice).
  bool IsEar(int b) const {
    const int a = r_.Prev(b), c = r_.Next(b);
    const Point2 &pa = r_.P(a), &pb = r_.P(b), &pc = r_.P(c);
    if (Cross(pa, pb, pc) <= eps_ * eps_) return false;  // reflex or flat
    const bool blocked = tree_->VisitTriangle(pa, pb, pc, b, eps_, [&](int q, const Point2& p) {
          if (q == a || q == b || q == c) return false;
          // The ring passes a corner's place again (a bridge's end, or a
          // ring touching itself there): the ear is blocked when the ring
          // leaves that place into the ear.
          if (Same(p, pa)) return Enters(q, pc, pa, pb);
          if (Same(p, pb)) return Enters(q, pa, pb, pc);
          if (Same(p, pc)) return Enters(q, pb, pc, pa);
          return Cross(pa, pb, p) >= 0 && Cross(pb, pc, p) >= 0 && Cross(pc, pa, p) >= 0;
        });
    return !blocked;
  }

  // Whether the ring turns straight back at b.
  bool IsSpike(int a, int b, int c) const {
    const Point2 &pa = r_.P(a), &pb = r_.P(b), &pc = r_.P(c);
    return std::abs(Cross(pa, pb, pc)) <= eps_ * eps_ &&
           (pa.x - pb.x) * (pc.x - pb.x) + (pa.y - pb.y) * (pc.y - pb.y) > 0.0;
  }

  // Whether one of the edges at node q (at the place of corner at of a
  // counter-clockwise triangle before, at, after) starts into the
  // triangle: its other end lies strictly inside the corner's angle.
  bool Enters(int q, const Point2& before, const Point2& at, const Point2& after) const {
    for (const int m : {r_.Prev(q), r_.Next(q)}) {
      const Point2& p = r_.P(m);
      if (Cross(before, at, p) > eps_ * eps_ && Cross(at, after, p) > eps_ * eps_) return true;
    }
    return false;
  }

  Rings& r_;
  std::vector<std::array<int, 3>>& out_;
  double eps_;
  std::vector<int> nodes_;
  std::vector<char> alive_;
  std::unique_ptr<PointTree> tree_;
  std::size_t treeSize_ = 0;  // the ring's points when the tree was made
};

// Cuts the region into pieces that a line sweeping down the plane meets in
// one stretch each (y-monotone), and each piece into triangles, in about
// n log n whatever the outline's shape. The sweep keeps the edges running
// down with the region on their right, in order across, in a balanced
// tree: a corner where the region opens downwards inside (split) or closes
// upwards (merge) is joined by a diagonal to the corner last seen beside
// it. The pieces are the faces of the rings and diagonals, each place's
// edges taken in angular order; rings that touch at a point of each (holes
// corner to corner, an outline through one place twice) meet at that place
// as one corner. Ties in height go left first, then by node, as if the
// plane were turned a little. The work trusts its tests of sides; a region
// on which they disagree (a corner on another ring's edge, rings sharing
// an edge or crossing, a hole outside the outline) shows it as a missing
// edge, a face that is not a piece, or a triangle that is flat or turned
// over, and Run then answers false (the caller cuts ears instead). A set
// of triangles that all run counter-clockwise and meet the rings and each
// other edge to edge covers the region once, so the final check is of
// exactly that.
class MonotoneSweep {
public:
  MonotoneSweep(const Rings& r, const std::vector<int>& starts, double eps) : r_(r), eps2_(eps * eps) {
    for (int s : starts) {
      int n = s;
      do {
        nodes_.push_back(n);
        n = r.Next(n);
      } while (n != s);
    }
  }

  std::size_t Count() const { return nodes_.size(); }

  // Appends the triangles (as points) to out, or answers false and leaves
  // out as it was. step is called once for each node swept and each
  // triangle made.
  bool Run(std::vector<std::array<int, 3>>& out, const std::function<void()>& step) {
    std::vector<int> diagonals;  // pairs of nodes
    if (!Sweep(diagonals, step)) return false;
    std::vector<std::array<int, 3>> tris;
    tris.reserve(nodes_.size() + diagonals.size());
    if (!Faces(diagonals, tris, step) || !Check(tris)) return false;
    for (const auto& t : tris)
      out.push_back({r_.point[std::size_t(t[0])], r_.point[std::size_t(t[1])], r_.point[std::size_t(t[2])]});
    return true;
  }

private:
  // Whether node a is met before node b.
  bool Before(int a, int b) const {
    const Point2 &p = r_.P(a), &q = r_.P(b);
    if (p.y != q.y) return p.y > q.y;
    if (p.x != q.x) return p.x < q.x;
    return a < b;
  }

  // The edge from node e to the next runs down; the order across of two
  // such edges is read where the later of them starts.
  struct Across {
    using is_transparent = void;
    const MonotoneSweep* s;
    bool operator()(int a, int b) const {
      if (a == b) return false;
      const Rings& r = s->r_;
      const Point2 &ta = r.P(a), &ba = r.P(r.Next(a)), &tb = r.P(b), &bb = r.P(r.Next(b));
      if (s->Before(b, a)) {
        if (const double d = Cross(tb, bb, ta); d != 0.0) return d < 0.0;
        if (const double d = Cross(tb, bb, ba); d != 0.0) return d < 0.0;
        return a < b;
      }
      if (const double d = Cross(ta, ba, tb); d != 0.0) return d > 0.0;
      if (const double d = Cross(ta, ba, bb); d != 0.0) return d > 0.0;
      return a < b;
    }
    // A place against an edge: strictly left of it, strictly right.
    bool operator()(const Point2& p, int e) const { return Cross(s->r_.P(e), s->r_.P(s->r_.Next(e)), p) < 0.0; }
    bool operator()(int e, const Point2& p) const { return Cross(s->r_.P(e), s->r_.P(s->r_.Next(e)), p) > 0.0; }
  };

  bool Sweep(std::vector<int>& diagonals, const std::function<void()>& step) {
    std::vector<int> order = nodes_;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return Before(a, b); });
    // Nodes at one place (rings that touch there) are one corner of the
    // pieces: each place is named by its first node. The sweep's order
    // puts them side by side.
    place_.assign(r_.point.size(), -1);
    for (std::size_t k = 0; k < order.size(); ++k) {
      const int n = order[k];
      const bool same = k > 0 && r_.P(n).x == r_.P(order[k - 1]).x && r_.P(n).y == r_.P(order[k - 1]).y;
      place_[std::size_t(n)] = same ? place_[std::size_t(order[k - 1])] : n;
      touching_ = touching_ || same;
    }
    const std::size_t size = r_.point.size();
    std::vector<int> helper(size, -1);
    std::vector<char> merge(size, 0), inTree(size, 0);
    std::set<int, Across> tree(Across{this});
    std::vector<std::set<int, Across>::iterator> where(size, tree.end());
    for (const int v : order) {
      const int prev = r_.Prev(v), next = r_.Next(v);
      const bool prevBelow = Before(v, prev), nextBelow = Before(v, next);
      const bool convex = Cross(r_.P(prev), r_.P(v), r_.P(next)) > 0.0;
      // A diagonal to a node at v's own place is not needed: the pieces
      // already meet there.
      auto join = [&](int w) {
        if (place_[std::size_t(v)] == place_[std::size_t(w)]) return;
        diagonals.push_back(v);
        diagonals.push_back(w);
      };
      // The edge from v down enters the tree.
      auto open = [&] {
        const auto [it, fresh] = tree.insert(v);
        if (!fresh) return false;
        where[std::size_t(v)] = it;
        inTree[std::size_t(v)] = 1;
        helper[std::size_t(v)] = v;
        return true;
      };
      // The edge from prev down to v leaves it.
      auto close = [&] {
        if (!inTree[std::size_t(prev)]) return false;
        const int h = helper[std::size_t(prev)];
        if (merge[std::size_t(h)]) join(h);
        tree.erase(where[std::size_t(prev)]);
        inTree[std::size_t(prev)] = 0;
        return true;
      };
      // The edge left of v: its helper becomes v.
      auto left = [&](bool always) {
        auto it = tree.upper_bound(r_.P(v));
        if (it == tree.begin()) return false;
        const int e = *--it, h = helper[std::size_t(e)];
        if (always || merge[std::size_t(h)]) join(h);
        helper[std::size_t(e)] = v;
        return true;
      };
      bool ok;
      if (prevBelow && nextBelow)
        ok = convex ? open() : left(true) && open();  // start, split
      else if (!prevBelow && !nextBelow) {
        merge[std::size_t(v)] = !convex;
        ok = close() && (convex || left(false));  // end, merge
      } else if (nextBelow)
        ok = close() && open();  // the region lies right of v
      else
        ok = left(false);
      if (!ok) return false;
      if (step) step();
    }
    return tree.empty();
  }

  // The faces of the rings and the diagonals, each cut into triangles.
  bool Faces(const std::vector<int>& diagonals, std::vector<std::array<int, 3>>& tris,
             const std::function<void()>& step) {
    // Half-edges: each ring edge as it runs (inside on its left) and the
    // way back (outside), each diagonal both ways.
    std::vector<int> from, to, twin;
    std::vector<char> inside;
    auto add = [&](int a, int b, bool in) {
      from.push_back(a);
      to.push_back(b);
      inside.push_back(in);
      twin.push_back(-1);
      return int(from.size()) - 1;
    };
    auto pair = [&](int a, int b, bool backInside) {
      const int e = add(a, b, true), t = add(b, a, backInside);
      twin[std::size_t(e)] = t;
      twin[std::size_t(t)] = e;
    };
    for (int n : nodes_) pair(n, r_.Next(n), false);
    if (!touching_)
      for (std::size_t k = 0; k + 1 < diagonals.size(); k += 2) pair(diagonals[k], diagonals[k + 1], true);
    // Where rings touch, the sweep may ask for a diagonal along a ring edge
    // or twice for one between the same places (the pieces between would
    // have no area): one edge is enough.
    auto key = [&](int a, int b) {
      const std::uint32_t p = std::uint32_t(place_[std::size_t(a)]), q = std::uint32_t(place_[std::size_t(b)]);
      return (std::uint64_t(std::min(p, q)) << 32) | std::max(p, q);
    };
    std::vector<std::uint64_t> have;
    if (touching_) {
      have.reserve(nodes_.size());
      for (int n : nodes_) have.push_back(key(n, r_.Next(n)));
    }
    std::sort(have.begin(), have.end());
    std::vector<std::uint64_t> added;
    for (std::size_t k = 0; touching_ && k + 1 < diagonals.size(); k += 2) {
      const std::uint64_t d = key(diagonals[k], diagonals[k + 1]);
      if (std::binary_search(have.begin(), have.end(), d)) continue;
      added.push_back(d);
    }
    std::sort(added.begin(), added.end());
    added.erase(std::unique(added.begin(), added.end()), added.end());
    std::vector<char> taken(added.size(), 0);
    for (std::size_t k = 0; touching_ && k + 1 < diagonals.size(); k += 2) {
      const std::uint64_t d = key(diagonals[k], diagonals[k + 1]);
      const auto at = std::lower_bound(added.begin(), added.end(), d);
      if (at == added.end() || *at != d || taken[std::size_t(at - added.begin())]) continue;
      taken[std::size_t(at - added.begin())] = 1;
      pair(diagonals[k], diagonals[k + 1], true);
    }
    // Around each place, its half-edges in angular order.
    const std::size_t edges = from.size();
    std::vector<int> first(r_.point.size() + 1, 0), around(edges), pos(edges);
    for (int a : from) ++first[std::size_t(place_[std::size_t(a)]) + 1];
    for (std::size_t k = 1; k < first.size(); ++k) first[k] += first[k - 1];
    {
      std::vector<int> fill(first.begin(), first.end() - 1);
      for (std::size_t e = 0; e < edges; ++e) around[std::size_t(fill[std::size_t(place_[std::size_t(from[e])])]++)] = int(e);
    }
    auto dir = [&](int e) {
      const Point2 &a = r_.P(from[std::size_t(e)]), &b = r_.P(to[std::size_t(e)]);
      return Point2{b.x - a.x, b.y - a.y};
    };
    auto half = [](const Point2& d) { return d.y < 0.0 || (d.y == 0.0 && d.x < 0.0); };
    auto angleBefore = [&](int e, int f) {
      const Point2 d = dir(e), g = dir(f);
      if (half(d) != half(g)) return !half(d);
      return d.x * g.y - d.y * g.x > 0.0;
    };
    for (int n : nodes_) {
      if (place_[std::size_t(n)] != n) continue;
      const auto b = around.begin() + first[std::size_t(n)], e = around.begin() + first[std::size_t(n) + 1];
      for (auto it = b; it != e; ++it)
        if (const Point2 d = dir(*it); d.x == 0.0 && d.y == 0.0) return false;
      std::sort(b, e, angleBefore);
      for (auto it = b; it != e; ++it) {
        pos[std::size_t(*it)] = int(it - b);
        // Two half-edges the same way from one place.
        if (it + 1 != e && !angleBefore(*it, *(it + 1))) return false;
      }
    }
    // The next half-edge round a face (inside on its left): at the far
    // end, the one just clockwise of the way back.
    auto nextOf = [&](int e) {
      const int t = twin[std::size_t(e)], v = place_[std::size_t(from[std::size_t(t)])];
      const int deg = first[std::size_t(v) + 1] - first[std::size_t(v)];
      return around[std::size_t(first[std::size_t(v)] + (pos[std::size_t(t)] + deg - 1) % deg)];
    };
    std::vector<char> seen(edges, 0);
    std::vector<int> face;
    for (std::size_t e0 = 0; e0 < edges; ++e0) {
      if (!inside[e0] || seen[e0]) continue;
      face.clear();
      int e = int(e0);
      do {
        if (!inside[std::size_t(e)] || seen[std::size_t(e)]) return false;
        seen[std::size_t(e)] = 1;
        face.push_back(from[std::size_t(e)]);
        e = nextOf(e);
      } while (e != int(e0));
      if (!Piece(face, tris, step)) return false;
    }
    return true;
  }

  // Triangles of one piece (its nodes counter-clockwise) from the top
  // down: a stack holds the corners not yet cut off, a concave run of one
  // side.
  bool Piece(const std::vector<int>& face, std::vector<std::array<int, 3>>& tris, const std::function<void()>& step) {
    const std::size_t k = face.size();
    if (k < 3) return false;
    std::size_t top = 0, bottom = 0;
    for (std::size_t i = 1; i < k; ++i) {
      if (Before(face[i], face[top])) top = i;
      if (Before(face[bottom], face[i])) bottom = i;
    }
    // Counter-clockwise from the top runs down the left side to the
    // bottom, then up the right side; each side must run one way only.
    std::vector<std::pair<int, bool>> down;  // node, on the left side
    down.reserve(k);
    std::size_t l = top, rgt = top;
    down.push_back({face[top], true});
    while (down.size() + 1 < k) {
      const std::size_t ln = (l + 1) % k, rn = (rgt + k - 1) % k;
      const bool leftDone = ln == bottom, rightDone = rn == bottom;
      if (leftDone && rightDone) return false;
      if (!leftDone && (rightDone || Before(face[ln], face[rn]))) {
        if (!Before(face[l], face[ln])) return false;
        down.push_back({face[ln], true});
        l = ln;
      } else {
        if (!Before(face[rgt], face[rn])) return false;
        down.push_back({face[rn], false});
        rgt = rn;
      }
    }
    if ((l + 1) % k != bottom || (rgt + k - 1) % k != bottom) return false;
    down.push_back({face[bottom], true});
    auto emit = [&](int a, int b, int c) {
      if (Cross(r_.P(a), r_.P(b), r_.P(c)) <= eps2_) return false;
      tris.push_back({a, b, c});
      if (step) step();
      return true;
    };
    std::vector<std::pair<int, bool>> stack{down[0], down[1]};
    for (std::size_t j = 2; j + 1 < k; ++j) {
      const auto [u, onLeft] = down[j];
      if (onLeft != stack.back().second) {
        for (std::size_t i = stack.size() - 1; i > 0; --i) {
          const int s = stack[i].first, t = stack[i - 1].first;
          if (!(onLeft ? emit(u, s, t) : emit(u, t, s))) return false;
        }
        const auto last = stack.back();
        stack.assign({last, down[j]});
      } else {
        auto last = stack.back();
        stack.pop_back();
        while (!stack.empty()) {
          const int t = stack.back().first, s = last.first;
          const bool cut = onLeft ? Cross(r_.P(t), r_.P(s), r_.P(u)) > eps2_ : Cross(r_.P(u), r_.P(s), r_.P(t)) > eps2_;
          if (!cut) break;
          if (!(onLeft ? emit(t, s, u) : emit(u, s, t))) return false;
          last = stack.back();
          stack.pop_back();
        }
        stack.push_back(last);
        stack.push_back(down[j]);
      }
    }
    // The bottom closes the fan over what is left.
    const int u = down[k - 1].first;
    const bool stackLeft = stack.back().second;
    for (std::size_t i = stack.size() - 1; i > 0; --i) {
      const int s = stack[i].first, t = stack[i - 1].first;
      if (!(stackLeft ? emit(u, t, s) : emit(u, s, t))) return false;
    }
    return true;
  }

  // Every triangle edge is a ring edge as it runs or meets the reverse edge
  // of one other triangle, none twice the same way, and every ring edge is
  // an edge of a triangle; edges are taken between places.
  bool Check(const std::vector<std::array<int, 3>>& tris) const {
    auto key = [&](int a, int b) {
      return (std::uint64_t(std::uint32_t(place_[std::size_t(a)])) << 32) | std::uint32_t(place_[std::size_t(b)]);
    };
    auto flip = [](std::uint64_t k) { return (k << 32) | (k >> 32); };
    std::vector<std::uint64_t> keys, ring;
    keys.reserve(3 * tris.size());
    for (const auto& t : tris)
      for (int k = 0; k < 3; ++k) keys.push_back(key(t[std::size_t(k)], t[std::size_t(k + 1) % 3]));
    if (touching_)
      for (int n : nodes_) ring.push_back(key(n, r_.Next(n)));
    std::sort(keys.begin(), keys.end());
    std::sort(ring.begin(), ring.end());  // empty unless rings touch: then places
    if (std::adjacent_find(keys.begin(), keys.end()) != keys.end() ||
        std::adjacent_find(ring.begin(), ring.end()) != ring.end())
      return false;
    std::size_t onRing = 0;
    for (const std::uint64_t k : keys) {
      const bool edge = touching_ ? std::binary_search(ring.begin(), ring.end(), k)
                                  : r_.Next(int(k >> 32)) == int(k & 0xffffffffu);
      if (edge == std::binary_search(keys.begin(), keys.end(), flip(k))) return false;
      onRing += edge;
    }
    return onRing == nodes_.size();
  }

  const Rings& r_;
  double eps2_;
  std::vector<int> nodes_;
  std::vector<int> place_;  // the node naming each node's place
  bool touching_ = false;   // two nodes share a place
};

std::vector<std::array<int, 3>> CutEars(const std::vector<Point2>& pts, const std::vector<int>& outer,
                                        const std::vector<std::vector<int>>& holes, double eps,
                                        const std::function<void(double)>& progress);

}  // namespace

std::vector<std::array<int, 3>> rMeshOps::TriangulateRegion(const std::vector<Point2>& pts,
                                                            const std::vector<int>& outer,
                                                            const std::vector<std::vector<int>>& holes, double eps,
                                                            const std::function<void(double)>& progress) {
  std::vector<std::array<int, 3>> out;
  if (outer.size() < 3) return out;
  // Every product of the work is at most a few times the span squared: a
  // point that is not finite, or a span whose square is not, would turn
  // the tests into NaN and the grid's sizes into nonsense.
  {
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    bool finite = true;
    auto take = [&](const std::vector<int>& ring) {
      for (int i : ring) {
        if (i < 0 || std::size_t(i) >= pts.size())
          throw rException(rString("TriangulateRegion: a ring names a point that is not there"));
        const Point2& p = pts[std::size_t(i)];
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
      }
    };
    take(outer);
    for (const std::vector<int>& hole : holes) take(hole);
    const double span = std::max(x1 - x0, y1 - y0);
    if (!finite || !std::isfinite(16.0 * span * span))
      throw rException(rString(finite ? "TriangulateRegion: the region spans beyond the range of the arithmetic"
                                      : "TriangulateRegion: a point of the region is not finite"));
  }
  // What has been shown, so that the shares only grow when the sweep gives
  // up and the ears start again from nothing.
  double shownShare = -1.0;
  const std::function<void(double)> show = [&](double share) {
    if (progress && share > shownShare) {
      shownShare = share;
      progress(share);
    }
  };
  {
    Rings rings(pts);
    const int first = DropSpikes(rings, rings.Loop(outer, true), eps);
    if (first < 0) {
      show(1.0);
      return out;
    }
    std::vector<int> starts{first};
    for (const std::vector<int>& hole : holes)
      if (hole.size() >= 3)
        if (const int start = DropSpikes(rings, rings.Loop(hole, false), eps); start >= 0) starts.push_back(start);
    MonotoneSweep sweep(rings, starts, eps);
    // A node swept counts as much as a triangle made.
    const double work = 2.0 * double(sweep.Count() + 2 * starts.size());
    double done = 0.0;
    int percent = 0;
    auto step = [&] {
      done += 1.0;
      if (const int now = int(100.0 * done / work); now > percent) {
        percent = now;
        show(std::min(0.99, done / work));
      }
    };
    if (sweep.Run(out, progress ? std::function<void()>(step) : std::function<void()>())) {
      show(1.0);
      return out;
    }
  }
  return CutEars(pts, outer, holes, eps, show);
}

namespace {

// The region cut into ears: holes joined to the outline by bridges, the
// one ring then cut ear by ear.
std::vector<std::array<int, 3>> CutEars(const std::vector<Point2>& pts, const std::vector<int>& outer,
                                        const std::vector<std::vector<int>>& holes, double eps,
                                        const std::function<void(double)>& progress) {
  std::vector<std::array<int, 3>> out;
  Rings rings(pts);
  const int first = rings.Loop(outer, true);
  struct Hole {
    int node;  // its rightmost point
    Point2 at;
  };
  std::vector<Hole> open;
  std::size_t points = outer.size();
  for (const std::vector<int>& hole : holes) {
    if (hole.size() < 3) continue;
    const int start = rings.Loop(hole, false);
    int right = start;
    for (int n = rings.Next(start); n != start; n = rings.Next(n)) {
      const Point2 &p = rings.P(n), &r = rings.P(right);
      if (p.x > r.x || (p.x == r.x && p.y < r.y)) right = n;
    }
    open.push_back({right, rings.P(right)});
    points += hole.size();
  }

  // Share done: a hole joined counts as much as an ear.
  const double work = double(open.size() + points);
  double done = 0.0;
  int shown = -1;
  auto step = [&] {
    done += 1.0;
    const int now = int(100.0 * done / work);
    if (progress && now > shown) {
      shown = now;
      progress(std::min(1.0, done / work));
    }
  };

  if (!open.empty()) {
    double x0 = rings.P(0).x, y0 = rings.P(0).y, x1 = x0, y1 = y0;
    for (int n = 0; n < int(rings.point.size()); ++n) {
      x0 = std::min(x0, rings.P(n).x);
      y0 = std::min(y0, rings.P(n).y);
      x1 = std::max(x1, rings.P(n).x);
      y1 = std::max(y1, rings.P(n).y);
    }
    HoleJoiner joiner(rings, first, Grid(x0, y0, x1, y1, rings.point.size()));
    std::sort(open.begin(), open.end(), [](const Hole& a, const Hole& b) {
      return a.at.x > b.at.x || (a.at.x == b.at.x && a.at.y < b.at.y);
    });
    for (const Hole& h : open) {
      joiner.Join(h.node);  // one that no bridge reaches stays covered
      step();
    }
  }
  const int start = DropSpikes(rings, first, eps);
  if (start < 0) {
    if (progress) progress(1.0);
    return out;
  }
  EarCutter cutter(rings, start, eps, out);
  cutter.Run(progress ? std::function<void()>(step) : std::function<void()>());
  if (progress) progress(1.0);
  return out;
}

}  // namespace
