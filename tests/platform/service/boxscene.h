#pragma once
// A small display graph of boxes for the picking tests of the service
// library: a world group with one component group per box, every node and
// mesh owned by the world.
#include <string>
#include <vector>

#include "foundation/rmatrix.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rtransforms.h"

namespace boxscene {

// A cube of half size h about the origin, two triangles a face.
inline rPolyMesh* Cube(double h) {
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

struct Scene {
  rDsgGroup world{"world"};
  rDsgGraph graph;

  Scene() {
    world.SetLevel(rDsgGroup::WorldLevel);
    graph.SetRootNode(&world);
  }
  // A unit-half-size box named name at (x, y, z) in its own component group;
  // answers the element that holds the box's mesh.
  rDsgElement* AddBox(const char* name, double x, double y, double z) {
    auto* g = new rDsgGroup(name);
    g->SetLevel(rDsgGroup::ComponentLevel);
    rMatrix at;
    at.SetPosition(x, y, z);
    g->AllocTransform()->SetLocalMatrix(at);
    world.AddLastChild(g);
    auto* e = new rDsgElement(name);
    e->AllocGeometry();
    rPolyMesh* mesh = Cube(1.0);
    mesh->SetName(name);
    e->GetGeoContainer()->AddSet(mesh);
    g->AddLastChild(e);
    return e;
  }
  static rGeoSet* MeshOf(rDsgElement* e) { return e->GetGeoContainer()->GetSet(0); }
};

}  // namespace boxscene
