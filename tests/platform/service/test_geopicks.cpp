// The picks of the geometry selections: a click on a box seen from above
// puts into each selection what its kind takes (the mesh, the face, the
// nearest corner, the nearest edge, the feature that made the mesh), a plain
// click elsewhere clears it, and Shift adds.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "editscene.h"
#include "scene/rgeocontainer.h"
#include "service/rautoselectcommand.h"
#include "service/rfeatures.h"
#include "service/rgeoselection.h"
#include "service/rmodelingcommands.h"

namespace {

using GpCE = rCommandEvent;

struct GeoPickDesk : editscene::Scene {
  rGeoSetSelection sets;
  rPolygonSelection faces;
  rPointSelection points;
  rEdgeSelection edges;
  rFeatureSelection features;
  rClickSelectCommand click;
  rDsgElement* box = nullptr;    // cube of half size 1 at the origin (top z = 1)
  rDsgElement* other = nullptr;  // the same at x = 4
  rPrimitiveBoxFeature maker;

  GeoPickDesk() {
    box = boxes.AddBox("box", 0.0, 0.0, 0.0);
    other = boxes.AddBox("other", 4.0, 0.0, 0.0);
    boxscene::Scene::MeshOf(box)->SetFeatureObject(&maker);
    for (rSelection* s : std::initializer_list<rSelection*>{&sets, &faces, &points, &edges, &features})
      manager.GetSelectionPool()->Register(s);
    manager.RegisterCommand("selClickSelect", &click);
  }
  ~GeoPickDesk() {
    manager.Abort();
    for (rSelection* s : std::initializer_list<rSelection*>{&sets, &faces, &points, &edges, &features}) {
      s->Clear();
      manager.GetSelectionPool()->UnRegister(s);
    }
  }
  // A click on the top face (z = 1) at (x, y).
  void ClickTop(double x, double y, int state = 0) {
    int px = 0, py = 0;
    AimDown(rVector(x, y, 1.0), px, py);
    Send(GpCE::Press, px, py, editscene::kLeft | state);
    Send(GpCE::Release, px, py, editscene::kLeft | state | GpCE::Click);
  }
  rPolyMesh* Mesh(rDsgElement* e) const { return static_cast<rPolyMesh*>(boxscene::Scene::MeshOf(e)); }
};

}  // namespace

TEST(GeoPicks, AClickFillsEachSelectionWithWhatItsKindTakes) {
  GeoPickDesk d;
  rGeoSetSelectCommand setPick;
  rPolygonSelectCommand facePick;
  rPointSelectCommand pointPick;
  rEdgeSelectCommand edgePick;
  rFeatureSelectCommand featurePick;
  rPolyMesh* mesh = d.Mesh(d.box);

  ASSERT_TRUE(d.manager.Execute(&setPick));
  d.ClickTop(0.95, 0.0);
  ASSERT_EQ(d.sets.Count(), 1);
  EXPECT_EQ(d.sets.GetGeoSet(0), mesh);
  EXPECT_EQ(d.sets.GetItemIndex(0), -1);

  ASSERT_TRUE(d.manager.Execute(&facePick));
  d.ClickTop(0.95, 0.0);
  ASSERT_EQ(d.faces.Count(), 1);
  rPolygon* face = mesh->GetPolygon(d.faces.GetItemIndex(0));
  ASSERT_NE(face, nullptr);
  EXPECT_NEAR(face->GetNormal().z, 1.0, 1e-9);

  ASSERT_TRUE(d.manager.Execute(&pointPick));
  d.ClickTop(0.9, 0.8);
  ASSERT_EQ(d.points.Count(), 1);
  const rVector corner = mesh->GetPoint(d.points.GetItemIndex(0))->position;
  EXPECT_EQ(corner, rVector(1.0, 1.0, 1.0));

  ASSERT_TRUE(d.manager.Execute(&edgePick));
  d.ClickTop(0.95, 0.0);
  ASSERT_EQ(d.edges.Count(), 1);
  const rEdge* edge = mesh->Edges()[std::size_t(d.edges.GetItemIndex(0))];
  EXPECT_EQ(edge->p0->position.x, 1.0);
  EXPECT_EQ(edge->p1->position.x, 1.0);
  EXPECT_EQ(edge->p0->position.z, 1.0);
  EXPECT_EQ(edge->p1->position.z, 1.0);

  // Features: the box's mesh names its feature; the other box has none.
  ASSERT_TRUE(d.manager.Execute(&featurePick));
  d.ClickTop(0.0, 0.0);
  ASSERT_EQ(d.features.Count(), 1);
  EXPECT_EQ(d.features.GetFeature(0), &d.maker);
  EXPECT_EQ(d.features.GetItemElement(0), d.box);
  d.ClickTop(4.0, 0.0);  // nothing a feature made: a plain click clears
  EXPECT_EQ(d.features.Count(), 0);
}

TEST(GeoPicks, APlainClickReplacesShiftAddsAndAClickOnNothingClears) {
  GeoPickDesk d;
  rPolygonSelectCommand facePick;
  ASSERT_TRUE(d.manager.Execute(&facePick));
  // Two triangles of the top face (on either side of either diagonal).
  d.ClickTop(0.9, -0.5);
  d.ClickTop(-0.9, 0.5, GpCE::Shift);
  d.ClickTop(4.5, 0.5, GpCE::Shift);
  ASSERT_EQ(d.faces.Count(), 3);
  EXPECT_EQ(d.faces.GetItemSet(2), d.Mesh(d.other));
  d.ClickTop(4.5, 0.5);
  ASSERT_EQ(d.faces.Count(), 1);
  EXPECT_EQ(d.faces.GetItemSet(0), d.Mesh(d.other));
  d.ClickTop(20.0, 0.0);
  EXPECT_EQ(d.faces.Count(), 0);
}

TEST(GeoPicks, ANewFaceTakesTheClickedCornersOfItsMeshOnEnter) {
  GeoPickDesk d;
  // The box shows the copy of a geometry feature's own mesh.
  rGeoFeature geo;
  rPolyMesh* own = d.Mesh(d.box)->Clone();
  geo.AddMesh(own);
  d.Mesh(d.box)->SetFeatureObject(&geo);
  d.Mesh(d.box)->SetLinkedSet(own);
  const int before = own->PolygonCount();
  rPolygonCreateCommand create;

  // Fewer than three corners make no face.
  d.sets.AddGeoSet(d.Mesh(d.box));
  ASSERT_TRUE(d.manager.Execute(&create));
  d.ClickTop(0.9, 0.9);
  d.ClickTop(4.0, 0.0);  // another mesh: not taken
  EXPECT_EQ(create.GetCorners().size(), 1u);
  d.manager.CommandEnter();
  EXPECT_FALSE(create.IsActive());
  EXPECT_EQ(own->PolygonCount(), before);

  ASSERT_TRUE(d.manager.Execute(&create));
  EXPECT_TRUE(create.GetCorners().empty());
  d.ClickTop(0.9, 0.9);
  d.ClickTop(-0.9, 0.9);
  d.ClickTop(-0.9, -0.9);
  EXPECT_EQ(create.GetCorners().size(), 3u);
  d.manager.CommandEnter();
  EXPECT_FALSE(create.IsActive());
  ASSERT_EQ(own->PolygonCount(), before + 1);
  rPolygon* face = own->GetPolygon(before);
  ASSERT_EQ(face->VertexCount(), 3);
  EXPECT_EQ(face->GetVertex(0)->GetPoint()->position, rVector(1.0, 1.0, 1.0));
  EXPECT_EQ(face->GetVertex(1)->GetPoint()->position, rVector(-1.0, 1.0, 1.0));
  EXPECT_EQ(face->GetVertex(2)->GetPoint()->position, rVector(-1.0, -1.0, 1.0));
  d.Mesh(d.box)->SetFeatureObject(nullptr);
  d.Mesh(d.box)->SetLinkedSet(nullptr);
}
