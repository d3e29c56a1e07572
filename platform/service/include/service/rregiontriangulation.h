#pragma once
// Triangles of a plane region with holes: the caps a plane cut closes a
// mesh with, and the faces it crosses more than once.
#include <array>
#include <functional>
#include <vector>

namespace rMeshOps {

// A point of a plane region.
struct Point2 {
  double x, y;
};

// Triangles covering the plane region inside the ring outer less the rings
// holes (inside outer, apart from each other). Rings are indices into pts and
// may run either way; each triangle is three such indices running counter-
// clockwise, and every ring edge is an edge of one triangle, so the triangles
// meet the faces along the rings without gaps. Points closer than eps in x
// and y count as one; no triangle is flatter than eps squared (so eps should
// follow the size of the region). A hole found outside the outline is left
// out; a ring, or what is left of it, that encloses nothing gets no
// triangles. A sweep down the plane cuts the region into pieces that each
// line across meets once, joining the corners where the region opens or
// closes inwards by diagonals, and each piece is cut into triangles from its
// top down, so the time grows about as n log n for n points whatever the
// outline's shape (rough edges of thin spikes, combs, spirals, many holes).
// Rings that touch at a point of each (holes corner to corner) meet there as
// one corner. Where the sweep cannot make sense of the rings (a corner on
// another ring's edge, rings that share an edge or cross, a hole outside the
// outline) or its triangles do not meet edge to edge, the region is cut into
// ears instead: holes joined to the outline right to left by bridges, ears
// shortest first with a tree of the points (slower on a rough outline: about
// n to the power 1.5). progress, when set, is called now and then with the
// share done (0 .. 1), last with 1. A ring point that is not finite, an index
// outside pts, or a region so wide that the square of its span is beyond the
// range of doubles, throws rException with the reason (nothing is
// triangulated).
std::vector<std::array<int, 3>> TriangulateRegion(const std::vector<Point2>& pts, const std::vector<int>& outer,
                                                  const std::vector<std::vector<int>>& holes, double eps,
                                                  const std::function<void(double)>& progress = {});

}  // namespace rMeshOps
