#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "cubemesh.h"
#include "foundation/rmatrix.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rbound.h"
#include "scene/rcollisiontraverser.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rtransforms.h"

namespace {

rMatrix Place(double x, double y, double z, double rotZ = 0.0) {
  rMatrix m;
  m.SetPosition(x, y, z);
  if (rotZ != 0.0) m.RotateRelZ(rotZ);
  return m;
}

class CollisionWorld : public ::testing::Test {
protected:
  // An element under parent holding one box mesh (owned by its container).
  template <class T = rDsgElement>
  T* AddBox(rDsgNode* parent, const char* name, double half, const rMatrix& local) {
    auto* e = new T(name);
    e->Link(parent);
    e->AllocTransform()->SetLocalMatrix(local);
    if (half > 0.0) e->AllocGeometry()->AllocContainer()->AddSet(zstest::QuadBox(half));
    return e;
  }
  static rPolyMesh* MeshOf(rDsgElement* e) { return static_cast<rPolyMesh*>(e->GetGeoContainer()->GetSet(0)); }

  void UpdateGraph() {
    rDsgGraph graph;
    graph.SetRootNode(&world);
    rTransforms start;
    rDsgUpdateInfo info;
    info.PushTransforms(&start);
    graph.Update(info);
  }

  // One session of a against b.
  int Session(rDsgNode* a, rDsgNode* b, double tolerance = 0.0, bool recursive = true) {
    UpdateGraph();
    tr.BeginCollisionTesting();
    int n = tr.Traverse(a, recursive, b, recursive, tolerance);
    tr.EndCollisionTesting();
    return n;
  }

  rDsgGroup world{"world"};
  rCollisionTraverser tr;
};

TEST_F(CollisionWorld, TwoUnitBoxesGiveTheExpectedContactAnswer) {
  struct Case {
    const char* what;
    double x, rotZ, tolerance;
    bool contact;
  } cases[] = {
      {"apart", 2.0, 0, 0, false},
      {"touching faces", 1.0, 0, 0, true},
      {"overlapping", 0.5, 0, 0, true},
      {"same place", 0.0, 0, 0, true},
      {"rotated, corner inside", 1.2, 45, 0, true},
      {"rotated, corner short of the face", 1.25, 45, 0, false},
      {"gap 0.5 within tolerance 0.6", 1.5, 0, 0.6, true},
      {"gap 0.5 beyond tolerance 0.4", 1.5, 0, 0.4, false},
      {"rotated gap 0.043 within 0.05", 1.25, 45, 0.05, true},
      {"rotated gap 0.043 beyond 0.04", 1.25, 45, 0.04, false},
  };
  rDsgElement* a = AddBox(&world, "a", 0.5, Place(0, 0, 0));
  rDsgElement* b = AddBox(&world, "b", 0.5, Place(0, 0, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b->GetTransforms()->SetLocalMatrix(Place(c.x, 0.0, 0.0, c.rotZ));
    EXPECT_EQ(Session(a, b, c.tolerance, false), c.contact ? 1 : 0);
    ASSERT_EQ(tr.GetCollisionCount(), c.contact ? 1 : 0);
    if (c.contact) {
      const auto* r = tr.GetCollisionRecord(0);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->element[0], a);
      EXPECT_EQ(r->element[1], b);
      EXPECT_EQ(r->set[0], MeshOf(a));
      EXPECT_EQ(r->set[1], MeshOf(b));
    }
    EXPECT_EQ(tr.GetCollisionRecord(1), nullptr);
    EXPECT_EQ(tr.GetCollisionRecord(-1), nullptr);
  }
  EXPECT_EQ(tr.GetBuildCount(), 2u) << "one tree per mesh for every case";
}

TEST_F(CollisionWorld, MovedMeshesKeepTheirTreesAndChangedMeshesAreRefitted) {
  rDsgElement* a = AddBox(&world, "a", 0.5, Place(0, 0, 0));
  rDsgElement* b = AddBox(&world, "b", 0.5, Place(3, 0, 0));
  EXPECT_EQ(Session(a, b), 0);
  EXPECT_EQ(tr.GetBuildCount(), 2u);

  // Moving by the transform: the same trees under another matrix.
  // Turned by 30 degrees b reaches 0.5 (cos 30 + sin 30) = 0.683 along x.
  for (double x : {2.0, 1.1, 0.3, -1.1, -1.3}) {
    b->GetTransforms()->SetLocalMatrix(Place(x, 0.0, 0.0, 30.0));
    EXPECT_EQ(Session(a, b), std::abs(x) < 1.183 ? 1 : 0) << x;
  }
  EXPECT_EQ(tr.GetBuildCount(), 2u);
  EXPECT_EQ(tr.GetRefitCount(), 0u);

  // Points moved, same triangles: refitted, and the new shape is tested.
  b->GetTransforms()->SetLocalMatrix(Place(3, 0, 0));
  EXPECT_EQ(Session(a, b), 0);
  rPolyMesh* mb = MeshOf(b);
  for (rPolyPoint* p : mb->Points()) p->position.x -= 1.9;  // now spans 0.6 .. 1.6 in the world
  mb->Update(false);
  EXPECT_EQ(Session(a, b), 0);
  for (rPolyPoint* p : mb->Points()) p->position.x -= 0.5;
  mb->Update(false);
  EXPECT_EQ(Session(a, b), 1);
  EXPECT_EQ(tr.GetBuildCount(), 2u);
  EXPECT_EQ(tr.GetRefitCount(), 2u);

  // Other triangles: rebuilt.
  mb->Triangulate();
  EXPECT_EQ(Session(a, b), 1);
  EXPECT_EQ(tr.GetBuildCount(), 3u);

  // A new mesh in place of the old one is its own tree.
  rGeoContainer* cb = b->GetGeoContainer();
  cb->Clear();
  cb->AddSet(zstest::QuadBox(0.1));
  EXPECT_EQ(Session(a, b), 0);
  EXPECT_EQ(tr.GetBuildCount(), 4u);
}

TEST_F(CollisionWorld, SidesTakeTheirSubtreesAndSkipTheLeftOutGroup) {
  // world: component c (group) with parts c1, c2 overlapping each other and
  // a subgroup holding deep; other boxes o1 near c1, o2 overlapping c2, o3
  // overlapping deep; a sensor group s with a box overlapping c1 and c2.
  auto* c = AddBox<rDsgGroup>(&world, "c", 0.0, Place(0, 0, 0));
  rDsgElement* c1 = AddBox(c, "c1", 0.5, Place(0, 0, 0));
  rDsgElement* c2 = AddBox(c, "c2", 0.5, Place(0.5, 0, 0));
  auto* sub = AddBox<rDsgGroup>(c, "sub", 0.0, Place(0, 5, 0));
  rDsgElement* deep = AddBox(sub, "deep", 0.5, Place(0, 0, 0));
  rDsgElement* o1 = AddBox(&world, "o1", 0.5, Place(-1.2, 0, 0));  // near c1, not touching
  rDsgElement* o2 = AddBox(&world, "o2", 0.5, Place(1.2, 0, 0));
  rDsgElement* o3 = AddBox(&world, "o3", 0.5, Place(0, 5.5, 0));  // against deep
  auto* s = AddBox<rDsgGroup>(&world, "s", 0.0, Place(0, 0, 0));
  rDsgElement* sensorBox = AddBox(s, "box", 0.5, Place(0, 0, 0.6));
  (void)o1;
  (void)deep;

  auto others = [&] {
    std::vector<rDsgElement*> v;
    for (int i = 0; i < tr.GetCollisionCount(); ++i) v.push_back(tr.GetCollisionRecord(i)->element[1]);
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
  };
  auto sorted = [](std::vector<rDsgElement*> v) {
    std::sort(v.begin(), v.end());
    return v;
  };

  // The component against the world: its own parts are never the other side.
  EXPECT_EQ(Session(c, &world), 4);  // c1-box, c2-o2, c2-box, deep-o3
  EXPECT_EQ(others(), sorted({o2, o3, sensorBox}));

  // Not recursive: the node and its direct non-group children only.
  UpdateGraph();
  tr.BeginCollisionTesting();
  tr.Traverse(c, false, &world, true, 0.0);
  tr.EndCollisionTesting();
  EXPECT_EQ(others(), sorted({o2, sensorBox}));

  // The sensor's box against the world, leaving out the sensor's own group.
  tr.SetExcludedGroup(s);
  EXPECT_EQ(Session(sensorBox, &world), 0) << "a start under the left-out group tests nothing";
  tr.SetExcludedGroup(c);
  EXPECT_EQ(Session(sensorBox, &world), 0) << "the component is left out, nothing else reaches the box";
  tr.SetExcludedGroup(nullptr);
  EXPECT_EQ(Session(sensorBox, &world), 2);
  EXPECT_EQ(others(), sorted({c1, c2}));

  // Self traversal: the pair of parts once, however often asked.
  UpdateGraph();
  tr.BeginCollisionTesting();
  EXPECT_EQ(tr.SelfTraverse(c, true, 0.0), 1);
  EXPECT_EQ(tr.SelfTraverse(c, true, 0.0), 0);
  tr.EndCollisionTesting();
  ASSERT_EQ(tr.GetCollisionCount(), 1);
  const auto* r = tr.GetCollisionRecord(0);
  EXPECT_EQ(sorted({r->element[0], r->element[1]}), sorted({c1, c2}));

  // Stop at the first record.
  tr.SetOptions(rCollisionTraverser::StopAtFirst);
  EXPECT_EQ(Session(c, &world), 1);
  tr.SetOptions(0);
}

TEST_F(CollisionWorld, ScaledElementsAreTestedInWorldCoordinates) {
  rDsgElement* a = AddBox(&world, "a", 0.5, Place(0, 0, 0));
  rMatrix scaled = Place(1.4, 0, 0);
  scaled(0, 0) = scaled(1, 1) = scaled(2, 2) = 2.0;  // a box of half size 1 around x = 1.4
  rDsgElement* b = AddBox(&world, "b", 0.5, scaled);
  EXPECT_EQ(Session(a, b), 1);
  scaled(0, 0) = scaled(1, 1) = scaled(2, 2) = 1.0;
  b->GetTransforms()->SetLocalMatrix(scaled);
  EXPECT_EQ(Session(a, b), 0);
}

TEST_F(CollisionWorld, DisplayHighlightsCollidingMeshesUntilCleared) {
  rDsgElement* a = AddBox(&world, "a", 0.5, Place(0, 0, 0));
  rDsgElement* b = AddBox(&world, "b", 0.5, Place(0.5, 0, 0));
  rDsgElement* far = AddBox(&world, "far", 0.5, Place(9, 0, 0));
  rTSmartRefPtr<rMaterial> own(new rMaterial("own"));
  rTSmartRefPtr<rMaterial> yellow(new rMaterial("yellow"));
  rTSmartRefPtr<rMaterial> blue(new rMaterial("blue"));
  MeshOf(a)->SetMaterial(own.Get());
  tr.SetHilightMaterial(0, yellow.Get());
  tr.SetHilightMaterial(1, blue.Get());
  EXPECT_EQ(tr.GetHilightMaterial(1), blue.Get());
  EXPECT_EQ(tr.GetHilightMaterial(2), nullptr);

  // Display off: nothing is marked.
  EXPECT_EQ(Session(a, &world), 1);
  EXPECT_EQ(MeshOf(a)->GetMaterial(), own.Get());

  tr.SetCollisionDisplay(true);
  EXPECT_EQ(Session(a, &world), 1);
  EXPECT_EQ(MeshOf(a)->GetMaterial(), yellow.Get());
  EXPECT_EQ(MeshOf(b)->GetMaterial(), blue.Get());
  EXPECT_EQ(MeshOf(far)->GetMaterial(), nullptr);
  tr.ClearCollisionHilighting();
  EXPECT_EQ(MeshOf(a)->GetMaterial(), own.Get());
  EXPECT_EQ(MeshOf(b)->GetMaterial(), nullptr);

  // A highlighted mesh that dies is forgotten, the others are put back.
  EXPECT_EQ(Session(a, &world), 1);
  b->GetGeoContainer()->Clear();
  tr.BeginCollisionTesting();
  EXPECT_EQ(MeshOf(a)->GetMaterial(), own.Get());
  tr.EndCollisionTesting();

  // A traverser that dies puts its highlighting back.
  b->GetGeoContainer()->AddSet(zstest::QuadBox(0.5));
  {
    rCollisionTraverser local;
    local.SetCollisionDisplay(true);
    local.SetHilightMaterial(0, yellow.Get());
    local.BeginCollisionTesting();
    EXPECT_EQ(local.Traverse(a, false, b, false, 0.0), 1);
    local.EndCollisionTesting();
    EXPECT_EQ(MeshOf(a)->GetMaterial(), yellow.Get());
  }
  EXPECT_EQ(MeshOf(a)->GetMaterial(), own.Get());
}

TEST_F(CollisionWorld, MeshesWithoutTrianglesAndEmptySidesTestNothing) {
  rDsgElement* a = AddBox(&world, "a", 0.5, Place(0, 0, 0));
  auto* flat = new rDsgElement("flat");
  flat->Link(&world);
  auto* empty = new rPolyMesh;
  empty->AddPoint(0, 0, 0);
  flat->AllocGeometry()->AllocContainer()->AddSet(empty);
  EXPECT_EQ(Session(a, flat), 0);
  EXPECT_EQ(Session(a, nullptr), 0);
  EXPECT_EQ(Session(nullptr, a), 0);
  tr.BeginCollisionTesting();
  EXPECT_EQ(tr.SelfTraverse(nullptr, true, 0.0), 0);
  tr.EndCollisionTesting();
}

}  // namespace
