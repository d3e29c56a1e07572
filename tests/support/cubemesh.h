#pragma once
// A cube mesh for the picking tests of the scene and service libraries.
#include <vector>

#include "scene/rpolymesh.h"

namespace zstest {

// A cube of half size h about the origin: 12 triangles, two per face, the
// faces in the order -Z, +Z, -X, +X, -Y, +Y (polygon 2f and 2f+1 make face f).
inline rPolyMesh* TriangulatedCube(double h) {
  auto* m = new rPolyMesh();
  rPolyPoint* p[8];
  for (int i = 0; i < 8; ++i) p[i] = m->AddPoint(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h);
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
  for (const auto& f : faces) {
    for (const auto& tri : {std::vector<int>{f[0], f[1], f[2]}, std::vector<int>{f[0], f[2], f[3]}}) {
      rPolygon* poly = m->NewPolygon();
      for (int i : tri) poly->AddVertex(p[i]);
    }
  }
  m->Update(true);
  return m;
}

}  // namespace zstest
