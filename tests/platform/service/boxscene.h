#pragma once
// A small display graph of boxes for the picking tests of the service
// library: a world group with one component group per box, every node and
// mesh owned by the world.
#include <string>
#include <vector>

#include "cubemesh.h"
#include "foundation/rmatrix.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rtransforms.h"

namespace boxscene {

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
    rPolyMesh* mesh = zstest::TriangulatedCube(1.0);
    mesh->SetName(name);
    e->GetGeoContainer()->AddSet(mesh);
    g->AddLastChild(e);
    return e;
  }
  static rGeoSet* MeshOf(rDsgElement* e) { return e->GetGeoContainer()->GetSet(0); }
};

}  // namespace boxscene
