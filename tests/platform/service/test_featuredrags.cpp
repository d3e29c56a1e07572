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
  EXPECT_EQ(d.features.GetFeature(0), wrap);
  d.translate.UpdateWorldPosition(rVector(0.0, 30.0, 5.0));
  d.translate.StopCommand();
  d.manager.Abort();
  // Relative to the quarter-turned parent: world (0, 30, 5) is (30, 0, 5).
  zstest::ExpectVectorNear(wrap->GetLocalTransform().GetP(), rVector(30.0, 0.0, 5.0), 1e-9);
  zstest::ExpectVectorNear(d.BoxWorld(), rVector(0.0, 30.0, 5.0), 1e-9);
  // The box's geometry went along.
  rVector lo, hi;
  ASSERT_TRUE(d.geometry.GetBoundingBox(lo, hi));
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
  half.RotateRelZ(180.0);
  d.rotate.UpdateAbsoluteRotation(half);
  d.manager.Abort();
  const rMatrix now = d.turned->GetLocalTransform();
  zstest::ExpectVectorNear(now.GetN(), rVector(-1.0, 0.0, 0.0), 1e-9);
  d.manager.Undo();
  EXPECT_EQ(d.turned->GetParameter("Transform"), rString("Rz(90)"));
}
