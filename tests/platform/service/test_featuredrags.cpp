// Dragging features through the feature selection: a transform has its
// Transform rewritten; any other feature is first put under a new transform
// in its place; undo puts the old text back.
#include <gtest/gtest.h>

#include "editscene.h"
#include "matrixsupport.h"
#include "scene/rgeocontainer.h"
#include "service/rdragcommands.h"
#include "service/rfeatures.h"
#include "service/rgeoselection.h"
#include "service/rmodelingcommands.h"

namespace {

// The tree runs root, turned, box. Both nodes are made with new and handed over through
// AddLastChild, so they go with the root, and the raw pointers kept here are only shortcuts for
// the tests. The constructor evaluates once, so that geometry already holds the box when a drag
// starts.
struct FeatureDragDesk : editscene::Scene {
  rTranslateCommand translate;
  rRotateCommand rotate;
  rFeatureTranslateCommand featureTranslate;
  rFeatureRotateCommand featureRotate;
  rFeatureSelection features;
  rRootFeature root;
  rGeoContainer geometry;
  rTransformFeature* turned = new rTransformFeature;  // Rz(90)
  rPrimitiveBoxFeature* box = new rPrimitiveBoxFeature;

  FeatureDragDesk() {
    manager.RegisterCommand("simTranslate", &translate);
    manager.RegisterCommand("simRotate", &rotate);
    manager.GetSelectionPool()->Register(&features);
    turned->SetParameter("Transform", "Rz(90)");
    box->SetParameter("Length", "10");
    turned->AddLastChild(box);
    root.AddLastChild(turned);
    root.SetGeometry(&geometry);
    rFeatureEvaluation ev;
    root.EvaluateFeaturesBegin(&ev, true);
    root.EvaluateFeaturesEnd(&ev, true);
  }
  // Aborting comes first, so that no running command is left working on the selection or the
  // features. The selection is then emptied and unregistered, because the manager's pool lives in
  // the base and outlives this member.
  ~FeatureDragDesk() {
    manager.Abort();
    features.Clear();
    manager.GetSelectionPool()->UnRegister(&features);
  }
  rVector BoxWorld() { return box->GetFullPathTransformation().GetP(); }
};

}  // namespace

TEST(FeatureDrags, APrimitiveIsPutUnderANewTransformThatTheDragMoves) {
  FeatureDragDesk d;
  d.features.AddFeature(d.box);
  ASSERT_TRUE(d.manager.Execute(&d.featureTranslate));
  ASSERT_TRUE(d.translate.IsActive());
  auto* wrap = dynamic_cast<rTransformFeature*>(d.box->GetParent());
  ASSERT_NE(wrap, nullptr);
  EXPECT_EQ(wrap->GetParent(), d.turned);
  // The selection follows the wrapping: it now holds the new transform in place of the box.
  EXPECT_EQ(d.features.GetFeature(0), wrap);
  d.translate.UpdateWorldPosition(rVector(0.0, 30.0, 5.0));
  // Stopping ends the translate utility; the abort then ends whatever still runs of the feature
  // command around it.
  d.translate.StopCommand();
  d.manager.Abort();
  // Relative to the quarter-turned parent: world (0, 30, 5) is (30, 0, 5).
  zstest::ExpectVectorNear(wrap->GetLocalTransform().GetP(), rVector(30.0, 0.0, 5.0), 1e-9);
  zstest::ExpectVectorNear(d.BoxWorld(), rVector(0.0, 30.0, 5.0), 1e-9);
  // The box's geometry went along.
  rVector lo, hi;
  ASSERT_TRUE(d.geometry.GetBoundingBox(lo, hi));
  // The box stands on its own z = 0, so its lowest corner comes to lie at the dragged height of 5.
  EXPECT_NEAR(lo.z, 5.0, 1e-9);

  d.manager.Undo();
  zstest::ExpectVectorNear(d.BoxWorld(), rVector(0.0, 0.0, 0.0), 1e-9);
}

TEST(FeatureDrags, ATransformIsTurnedInPlaceAndTheRootIsRefused) {
  FeatureDragDesk d;
  d.features.AddFeature(&d.root);
  EXPECT_FALSE(d.manager.Execute(&d.featureRotate));
  d.features.ClearAndAddFeature(d.turned);
  ASSERT_TRUE(d.manager.Execute(&d.featureRotate));
  EXPECT_EQ(d.box->GetParent(), d.turned);  // nothing was wrapped
  rMatrix half;
  // The rotation is given in world terms. Only the root lies above turned, so the local matrix
  // becomes the half turn itself and N points to -x; the former 90 degrees are replaced, not added
  // to.
  half.RotateRelZ(180.0);
  d.rotate.UpdateAbsoluteRotation(half);
  d.manager.Abort();
  const rMatrix now = d.turned->GetLocalTransform();
  zstest::ExpectVectorNear(now.GetN(), rVector(-1.0, 0.0, 0.0), 1e-9);
  d.manager.Undo();
  // Compared as text: undo has to bring back the expression itself, not just an equal matrix.
  EXPECT_EQ(d.turned->GetParameter("Transform"), rString("Rz(90)"));
}

namespace {

// A geometry feature placed at x = 100 holding one square face 0..10.
struct GeometryDragDesk : FeatureDragDesk {
  rPolygonSelection faces;
  rPointSelection points;
  rGeoSetSelection sets;
  rPolygonTranslateCommand faceTranslate;
  rPointTranslateCommand pointTranslate;
  rGeoSetRotateCommand setRotate;
  rPolyMesh* square = new rPolyMesh();
  rGeoFeature* geo = new rGeoFeature();

  GeometryDragDesk() {
    for (rSelection* s : std::initializer_list<rSelection*>{&faces, &points, &sets})
      manager.GetSelectionPool()->Register(s);
    rPolygon* f = square->NewPolygon();
    for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}})
      f->AddVertex(square->AddPoint(x, y, 0));
    square->Update(true);
    geo->AddMesh(square);
    auto* at = new rTransformFeature();
    at->SetParameter("Transform", "Tx(100)");
    at->AddLastChild(geo);
    root.AddLastChild(at);
    // The base constructor evaluated the tree before this branch existed. The local update makes
    // the shown copy of the square without evaluating the rest again.
    geo->LocalUpdate(nullptr);
  }
  // This runs before the base destructor, and the three selections are gone by the time that one
  // starts. They must therefore leave the pool here, after an abort of their own.
  ~GeometryDragDesk() {
    manager.Abort();
    for (rSelection* s : std::initializer_list<rSelection*>{&faces, &points, &sets}) {
      s->Clear();
      manager.GetSelectionPool()->UnRegister(s);
    }
  }
  // Finds the copy in the evaluated geometry through its link back to the feature's own mesh; null
  // if the square is not shown.
  rPolyMesh* Shown() const {
    for (int i = 0; i < geometry.Count(); ++i)
      if (geometry.GetSet(i)->GetLinkedSet() == square) return static_cast<rPolyMesh*>(geometry.GetSet(i));
    return nullptr;
  }
};

}  // namespace

TEST(GeometryDrags, FacesPointsAndSetsMoveInTheFeatureAndInTheShownCopyAndStaySelected) {
  GeometryDragDesk d;
  rPolyMesh* shown = d.Shown();
  ASSERT_NE(shown, nullptr);

  // The face goes up by 20: in the feature's own coordinates as well.
  d.faces.AddItem(shown, 0);
  ASSERT_TRUE(d.manager.Execute(&d.faceTranslate));
  // The handles sit at the middle of the face: (5, 5, 0) in the feature, moved by Tx(100).
  zstest::ExpectVectorNear(d.app.GetObjectMatrix().GetP(), rVector(105.0, 5.0, 0.0), 1e-9);
  d.translate.UpdateWorldPosition(rVector(105.0, 5.0, 20.0));
  d.manager.Abort();
  zstest::ExpectVectorNear(d.square->GetPoint(2)->position, rVector(10.0, 10.0, 20.0), 1e-9);
  zstest::ExpectVectorNear(shown->GetPoint(2)->position, rVector(110.0, 10.0, 20.0), 1e-9);
  EXPECT_EQ(d.faces.Count(), 1);
  EXPECT_EQ(d.Shown(), shown);

  // One point alone.
  d.points.AddItem(shown, 0);
  ASSERT_TRUE(d.manager.Execute(&d.pointTranslate));
  // The first drag left this point at z = 20, so the target puts it back on the floor while its
  // neighbour stays up.
  d.translate.UpdateWorldPosition(rVector(100.0, 0.0, 0.0));
  d.manager.Abort();
  zstest::ExpectVectorNear(d.square->GetPoint(0)->position, rVector(0.0, 0.0, 0.0), 1e-9);
  zstest::ExpectVectorNear(d.square->GetPoint(1)->position, rVector(10.0, 0.0, 20.0), 1e-9);

  // The whole set turned half round about its centre.
  d.sets.AddGeoSet(shown);
  ASSERT_TRUE(d.manager.Execute(&d.setRotate));
  const rVector centre = d.app.GetObjectMatrix().GetP();
  rMatrix half = d.app.GetObjectMatrix();
  half.RotateRelZ(180.0);
  d.rotate.UpdateAbsoluteRotation(half);
  d.manager.Abort();
  for (int i = 0; i < 4; ++i) {
    const rVector p = d.square->GetPoint(i)->position + rVector(100.0, 0.0, 0.0);
    const rVector q = shown->GetPoint(i)->position;
    zstest::ExpectVectorNear(q, p, 1e-9);
  }
  // A half turn about z through the centre maps x to 2 * centre.x - x, and y likewise. Point 0 was
  // shown at (100, 0, 0), and its z does not change.
  zstest::ExpectVectorNear(shown->GetPoint(0)->position, rVector(2 * centre.x - 100.0, 2 * centre.y, 0.0), 1e-9);

  // Nothing selected: refused.
  d.faces.Clear();
  EXPECT_FALSE(d.manager.Execute(&d.faceTranslate));
}
