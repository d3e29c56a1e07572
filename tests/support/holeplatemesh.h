#pragma once
// A closed plate with a grid of round holes: the slice tests cut it across
// its thickness, and its benchmark times the same cut from a thousand to
// fifty thousand faces.
#include <cmath>
#include <cstddef>
#include <vector>

#include "scene/rpolymesh.h"

namespace zstest {

// A plate of k x k cells of 10 x 10 from z 0 to 4, each with a round hole of
// radius 3 (sides corners, a multiple of 8) through it; closed, its faces
// looking out. Top and bottom are four faces per cell, each from a side of
// the cell to the arc of the hole across.
inline rPolyMesh* HolePlateMesh(int k, int sides) {
  auto* m = new rPolyMesh();
  m->SetName("plate");
  std::vector<rPolyPoint*> corners[2];
  for (int z = 0; z < 2; ++z)
    for (int j = 0; j <= k; ++j)
      for (int i = 0; i <= k; ++i) corners[z].push_back(m->AddPoint(10.0 * i, 10.0 * j, 4.0 * z));
  auto at = [&](int z, int i, int j) { return corners[z][std::size_t(j * (k + 1) + i)]; };
  auto face = [&](std::vector<rPolyPoint*> ps, bool reverse) {
    if (reverse) ps = {ps.rbegin(), ps.rend()};
    rPolygon* f = m->NewPolygon();
    for (rPolyPoint* p : ps) f->AddVertex(p);
  };
  for (int j = 0; j < k; ++j)
    for (int i = 0; i < k; ++i) {
      std::vector<rPolyPoint*> hole[2];
      for (int z = 0; z < 2; ++z)
        for (int q = 0; q < sides; ++q) {
          const double a = 2 * M_PI * q / sides;
          hole[z].push_back(m->AddPoint(10.0 * i + 5 + 3 * std::cos(a), 10.0 * j + 5 + 3 * std::sin(a), 4.0 * z));
        }
      for (int q = 0; q < sides; ++q)  // the wall looks at the hole's axis
        face({hole[0][std::size_t((q + 1) % sides)], hole[0][std::size_t(q)], hole[1][std::size_t(q)],
              hole[1][std::size_t((q + 1) % sides)]},
             false);
      // The cell's sides -Y, +X, +Y, -X, each with the arc from 45 degrees
      // after it back to 45 degrees before it.
      const int cx[5] = {0, 1, 1, 0, 0}, cy[5] = {0, 0, 1, 1, 0};
      for (int d = 0; d < 4; ++d)
        for (int z = 0; z < 2; ++z) {
          std::vector<rPolyPoint*> ps{at(z, i + cx[d], j + cy[d]), at(z, i + cx[d + 1], j + cy[d + 1])};
          for (int q = 7 * sides / 8 + d * sides / 4; q >= 5 * sides / 8 + d * sides / 4; --q)
            ps.push_back(hole[z][std::size_t(q % sides)]);
          face(ps, z == 0);
        }
    }
  for (int i = 0; i < k; ++i) {
    face({at(0, i, 0), at(0, i + 1, 0), at(1, i + 1, 0), at(1, i, 0)}, false);
    face({at(0, k, i), at(0, k, i + 1), at(1, k, i + 1), at(1, k, i)}, false);
    face({at(0, i + 1, k), at(0, i, k), at(1, i, k), at(1, i + 1, k)}, false);
    face({at(0, 0, i + 1), at(0, 0, i), at(1, 0, i), at(1, 0, i + 1)}, false);
  }
  m->Update(true);
  return m;
}

}  // namespace zstest
