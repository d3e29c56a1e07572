#pragma once
// The box mesh of the tests: picking, collision, sensors and the display
// tests all draw the same eight corners and six outward faces.
#include <vector>

#include "foundation/rvector.h"
#include "scene/rpolymesh.h"

namespace zstest {

// An axis-aligned box of half sizes half about centre, its faces turned
// outwards in the order -Z, +Z, -Y, +Y, -X, +X. Each face is one four-sided
// polygon (its edges show as squares in the edge modes), or two triangles
// when triangulated: polygons 2f and 2f+1 make face f.
inline rPolyMesh* BoxMesh(const rVector& half, const rVector& centre, bool triangulated) {
  auto* m = new rPolyMesh();
  rPolyPoint* p[8];
  for (int i = 0; i < 8; ++i)
    p[i] = m->AddPoint(centre.x + (i & 1 ? half.x : -half.x), centre.y + (i & 2 ? half.y : -half.y),
                       centre.z + (i & 4 ? half.z : -half.z));
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) {
    std::vector<std::vector<int>> polygons{{f[0], f[1], f[2], f[3]}};
    if (triangulated) polygons = {{f[0], f[1], f[2]}, {f[0], f[2], f[3]}};
    for (const auto& corners : polygons) {
      rPolygon* poly = m->NewPolygon();
      for (int i : corners) poly->AddVertex(p[i]);
    }
  }
  m->Update(true);
  return m;
}

// A cube of half size h about the origin in triangles.
inline rPolyMesh* TriangulatedCube(double h) { return BoxMesh(rVector(h, h, h), rVector(0.0), true); }

// A cube of half size h about centre in four-sided faces.
inline rPolyMesh* QuadBox(double h, const rVector& centre = rVector(0.0)) {
  return BoxMesh(rVector(h, h, h), centre, false);
}

}  // namespace zstest
