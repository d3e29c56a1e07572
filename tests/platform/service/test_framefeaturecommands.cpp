// The frame feature commands: a frame feature of a small tree is dragged,
// turned and snapped through the drag utilities; each run writes the
// feature's Transform in the transform language, undo and redo put the
// texts back, and undo after the feature died does nothing.
#include <gtest/gtest.h>

#include <memory>

#include "editscene.h"
#include "matrixsupport.h"
#include "rt/rtcmdevent.h"
#include "scene/rframe.h"
#include "scene/rgeocontainer.h"
#include "service/rdragcommands.h"
#include "service/rfeature.h"
#include "service/rfeatures.h"
#include "service/rframefeaturecommands.h"
#include "service/rgeoselection.h"

namespace {

struct FrameCommandScene : editscene::Scene {
  rTranslateCommand translate;
  rRotateCommand rotate;
  rOsnapCommand osnap;
  rFrameTranslateCommand frameTranslate;
  rFrameRotateCommand frameRotate;
  rFrameSnapCommand frameSnap;
  rFeatureSelection features;
  rRootFeature root;
  rGeoContainer geometry;
  rFrameFeature* frame = new rFrameFeature;

  FrameCommandScene() {
    manager.RegisterCommand("simTranslate", &translate);
    manager.RegisterCommand("simRotate", &rotate);
    manager.RegisterCommand("simOsnap", &osnap);
    manager.GetSelectionPool()->Register(&features);
    // A frame 100 along x under a parent turned a quarter about z: the
    // frame's Transform is relative to the turned parent.
    auto* parent = new rTransformFeature;
    parent->SetParameter("Transform", "Rz(90)");
    frame->SetParameter("Transform", "Tx(100)");
    parent->AddChild(frame);
    root.AddChild(parent);
    root.SetGeometry(&geometry);
    Evaluate();
    features.AddFeature(frame);
  }
  ~FrameCommandScene() {
    manager.Abort();
    manager.GetSelectionPool()->UnRegister(&features);
  }
  void Evaluate() {
    rFeatureEvaluation ev;
    root.EvaluateFeaturesBegin(&ev, true);
    root.EvaluateFeaturesEnd(&ev, true);
  }
  rVector FrameWorld() const { return frame->GetFrame()->GetMatrix().GetP(); }
};

}  // namespace

TEST(FrameFeatureCommands, ADragWritesTheTransformAndOneUndoTakesItBack) {
  FrameCommandScene s;
  // The turned parent shows Tx(100) at world (0, 100, 0).
  zstest::ExpectVectorNear(s.FrameWorld(), rVector(0.0, 100.0, 0.0), 1e-6);

  ASSERT_TRUE(s.manager.Execute(&s.frameTranslate));
  ASSERT_TRUE(s.translate.IsActive());
  // The handle sits on the frame.
  zstest::ExpectVectorNear(s.app.GetObjectMatrix().GetP(), rVector(0.0, 100.0, 0.0), 1e-6);
  // Two steps; each rewrites the text, the last one counts.
  s.translate.UpdateWorldPosition(rVector(0.0, 150.0, 10.0));
  s.translate.UpdateWorldPosition(rVector(-20.0, 150.0, 10.0));
  s.translate.StopCommand();
  s.manager.Abort();
  // In the parent's turned frame, world (-20, 150, 10) is (150, 20, 10).
  const rString dragged = s.frame->GetParameter("Transform");
  EXPECT_TRUE(dragged.StartsWith("Tx(1")) << dragged.c_str();
  zstest::ExpectVectorNear(s.frame->GetLocalTransform().GetP(), rVector(150.0, 20.0, 10.0), 1e-6);
  zstest::ExpectVectorNear(s.FrameWorld(), rVector(-20.0, 150.0, 10.0), 1e-6);

  s.manager.Undo();
  EXPECT_EQ(s.frame->GetParameter("Transform"), rString("Tx(100)"));
  zstest::ExpectVectorNear(s.FrameWorld(), rVector(0.0, 100.0, 0.0), 1e-6);
  s.manager.Redo();
  EXPECT_EQ(s.frame->GetParameter("Transform"), dragged);
  zstest::ExpectVectorNear(s.FrameWorld(), rVector(-20.0, 150.0, 10.0), 1e-6);
}

TEST(FrameFeatureCommands, ATurnKeepsThePositionAndWritesTheAngles) {
  FrameCommandScene s;
  ASSERT_TRUE(s.manager.Execute(&s.frameRotate));
  ASSERT_TRUE(s.rotate.IsActive());
  rMatrix turned = s.app.GetObjectMatrix();
  turned.RotateRelZ(30.0);
  s.rotate.UpdateAbsoluteRotation(turned);
  s.manager.Abort();
  EXPECT_TRUE(s.frame->GetFrame()->GetMatrix().Equals(turned, 1e-6, 1e-9))
      << s.frame->GetParameter("Transform").c_str();
  zstest::ExpectVectorNear(s.frame->GetLocalTransform().GetP(), rVector(100.0, 0.0, 0.0), 1e-6);
}

TEST(FrameFeatureCommands, NothingHappensWithoutAFrameOrAfterItDied) {
  FrameCommandScene s;
  s.features.Clear();
  EXPECT_TRUE(s.manager.Execute(&s.frameTranslate));
  EXPECT_FALSE(s.translate.IsActive()) << "no frame selected: the drag must not start";

  s.features.AddFeature(s.frame);
  ASSERT_TRUE(s.manager.Execute(&s.frameTranslate));
  s.translate.UpdateWorldPosition(rVector(0.0, 120.0, 0.0));
  s.manager.Abort();
  ASSERT_TRUE(s.manager.IsUndoValid());
  // The feature goes (the user deleted it in the tree): undo finds nothing
  // to put back and must not touch freed memory.
  delete s.frame;
  s.frame = nullptr;
  s.manager.Undo();
  EXPECT_FALSE(s.manager.IsUndoValid());
}

TEST(FrameFeatureCommands, TheTransformTextReadsBackToTheSamePlacement) {
  struct Case {
    const char* what;
    double x, y, z, rz, ry, rx;
  };
  const Case cases[] = {
      {"whole numbers stay short", 100, 0, 50, 0, 0, 0},
      {"a third keeps every digit", 1.0 / 3.0, -2.5, 1e-7, 33.3, -12.25, 170.0},
      {"whole numbers past the int range stay numbers", 3e9, -2147483648.0, 4294967296.0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rMatrix m;
    m.SetWPR(c.rx, c.ry, c.rz);
    m.SetPosition(c.x, c.y, c.z);
    const rString text = rTransformText(m);
    rTransformFeature f;
    ASSERT_TRUE(f.SetParameter("Transform", text));
    const rMatrix back = f.GetLocalTransform();
    EXPECT_TRUE(back.Equals(m, 1e-9, 1e-12)) << text.c_str();
    // Writing the placement read back gives the same text again.
    EXPECT_EQ(rTransformText(back), text);
  }
  rMatrix pivot;
  pivot.SetPosition(100, 0, 50);
  EXPECT_EQ(rTransformText(pivot), rString("Tx(100).Ty(0).Tz(50).Rz(0).Ry(0).Rx(0)"));
}
