// The material windows on a real display beside the main window: the editor
// with a glass preset and a textured material drawn on the preview and in
// OpenGL icons, and the assignment window listing the library while
// scripted picks put its material on a box's face, set and feature.
// Screenshots: "material-1-editor", "material-1-editor-textured",
// "material-2-associate"; the preview lit from the viewer's side, "material-3-lit-<n>".
#include <gtest/gtest.h>

#include <QImage>
#include <QListWidget>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "foundation/ruri.h"
#include "mainwindow/unitmain.h"
#include "materials/rmaterialpreview.h"
#include "materials/unitmaterial.h"
#include "materials/unitmaterialassociate.h"
#include "ropenglpanel.h"
#include "scene/rbitmap.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rrayhit.h"
#include "scene/rvariablespace.h"
#include "service/rbitmapreader.h"
#include "service/rcommandmanager.h"
#include "service/rfeature.h"
#include "service/rfeatures.h"
#include "service/rgeoselection.h"
#include "service/rmatreader.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"

namespace {

// How many pixels of the picture are none of the given colours.
int MatDisplayOtherPixels(const QImage& picture, std::initializer_list<QRgb> colours) {
  // Bringing the picture to one format first lets grabbed frames and rendered icons be counted
  // alike. An empty colour list makes every pixel count.
  const QImage p = picture.convertToFormat(QImage::Format_RGB32);
  int n = 0;
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x) {
      bool known = false;
      // The mask drops the alpha byte, so only red, green and blue are compared. The match is
      // exact: a pixel one step off a listed colour already counts as another one.
      for (QRgb c : colours) known = known || (p.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF);
      n += known ? 0 : 1;
    }
  return n;
}

}  // namespace

// Fills the editor through its click handlers, with callbacks answering for the colour and the
// file, then checks the preview frame and the icons. The order of the inserts matters: the glass
// becomes material 0 and the textured one material 1, and the later checks address them by these
// indexes.
TEST(MaterialDisplay, EditorDrawsGlassAndATexturedMaterial) {
  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window = zsapptest::MakeMainWindow(tmp, nullptr);
  window->resize(1200, 800);
  window->show();
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(*window, false));

  // A checker picture for the texture.
  rBitmap checker(64, 64, 3);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // Squares of 8 pixels, 8 by 8 of them. Pixel (0, 0) has an even sum and gets 40, 120, 215;
      // pixel (8, 0) has an odd one and gets 240, 120, 15.
      const unsigned char v = ((x / 8 + y / 8) % 2) ? 240 : 40;
      unsigned char* px = checker.GetRow(y) + 3 * x;
      px[0] = v, px[1] = 120, px[2] = 255 - v;
    }
  const std::string png = tmp / "checker.png";
  ASSERT_TRUE(rBitmapReader::WriteBitmap(rUri::FromLocalPath(png.c_str()), checker, nullptr, nullptr));

  auto* form = qobject_cast<TFormMaterial*>(GetFormByName("FormMaterial"));
  ASSERT_NE(form, nullptr);
  unsigned colour = 0;
  // The lambda captures by reference, so setting colour before a preset click decides what that
  // click receives.
  form->AskColour = [&](unsigned& c) {
    c = colour;
    return true;
  };
  form->AskFile = [&](bool, const QString&, const rString&, const QString&, QString& file) {
    file = QString::fromStdString(png);
    return true;
  };
  // One byte per channel, the first in the lowest: 90, 160 and 255 pack to 0xFFA05A.
  colour = 90 | (160 << 8) | (255 << 16);
  form->InsertPresetClick(7);
  colour = 230 | (200 << 8) | (160 << 16);
  form->InsertPresetClick(3);
  // The texture goes in after the second preset and before row 0 is selected, so the first frame
  // and screenshot show the glass and the textured material is kept for row 1.
  form->ButtonTextureLoadClick();
  form->ListViewMaterials()->setCurrentRow(0);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  rOpenGLPanel* panel = form->Preview()->Panel();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));

  // The torus covers part of the preview: more than the background and the
  // checkerboard.
  const QImage frame = panel->grabFramebuffer();
  // At least a twentieth of the frame must be something else: on 300 by 200 pixels, more than
  // 3000.
  EXPECT_GT(MatDisplayOtherPixels(frame, {qRgb(230, 230, 230), qRgb(0, 0, 242)}), frame.width() * frame.height() / 20);

  // Icons drawn in OpenGL: the two differ, and each shows more than the
  // background it is masked by.
  rMaterialIconRenderer icons;
  EXPECT_TRUE(icons.UsesOpenGL());
  const QImage glass = icons.Render(form->GetMaterial(0));
  const QImage textured = icons.Render(form->GetMaterial(1));
  ASSERT_EQ(glass.size(), QSize(32, 32));
  // The corner pixel stands for the background. An icon has 32 x 32 = 1024 pixels, so roughly a
  // tenth of them must differ from it.
  EXPECT_GT(MatDisplayOtherPixels(glass, {glass.pixel(0, 0)}), 100);
  EXPECT_NE(glass, textured);
  zsapptest::SaveScreenshot(glass.scaled(128, 128), "material-0-glass-icon");
  EXPECT_FALSE(zsapptest::ScreenshotWith(window.get(), form, "material-1-editor").isEmpty());
  form->ListViewMaterials()->setCurrentRow(1);
  // The new row has to reach the preview before the next screenshot, or the picture could still
  // show the glass.
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  EXPECT_FALSE(zsapptest::ScreenshotWith(window.get(), form, "material-1-editor-textured").isEmpty());
  form->hide();
}

// Calls the assign command's Apply with hand-made hits instead of mouse picks. The pool's current
// selection class decides whether a hit gives the material to a face, a set or a feature, so it is
// switched before each Apply.
TEST(MaterialDisplay, AssignmentWindowScriptedPicksOnABox) {
  zstest::TempDir tmp;
  // The library is reached through static functions and so is shared by the whole process;
  // emptying it first keeps materials from earlier tests out of the list.
  rMatReader::Clear();
  rMaterial* steel = rMatReader::NewMaterial("Steel");
  steel->SetDiffuse(0.5f, 0.55f, 0.6f);
  steel->SetSpecular(0.9f, 0.9f, 0.9f);
  steel->SetShininess(0.6f);
  std::unique_ptr<TFormMain> window = zsapptest::MakeMainWindow(tmp, nullptr);
  window->resize(1200, 800);
  window->show();
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(*window, false));

  auto* form = qobject_cast<TFormMaterialAssociate*>(GetFormByName("FormMaterialAssociate"));
  ASSERT_NE(form, nullptr);
  form->AskMaterialNote = [](bool& dontShow) {
    dontShow = false;
    return true;
  };
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  form->SelectByName("Steel");
  ASSERT_EQ(form->GetCurrentMaterial(), steel);
  ASSERT_TRUE(zsapptest::WaitForFrame(form->Preview()->Panel()));

  // A box made of a geometry feature's faces, and a box primitive.
  rRootFeature root;
  rVariableSpace space;
  rGeoContainer placed;
  auto* shell = new rGeoFeature();
  shell->SetName("Shell");
  auto* mesh = new rPolyMesh();
  mesh->SetName("sides");
  // Two parallel triangles at z = 0 and z = 1, with no shared points. Two faces are needed so that
  // one can take the material while the other shows that it did not spread.
  for (int k = 0; k < 2; ++k) {
    rPolygon* p = mesh->NewPolygon();
    p->AddVertex(mesh->AddPoint(0, 0, k));
    p->AddVertex(mesh->AddPoint(10, 0, k));
    p->AddVertex(mesh->AddPoint(0, 10, k));
  }
  mesh->Update(true);
  shell->AddMesh(mesh);
  root.AddLastChild(shell);
  auto* box = new rPrimitiveBoxFeature();
  box->SetName("Box");
  root.AddLastChild(box);
  // The container and the variable space are set before the evaluation, which fills the container
  // with the sets that the picks refer to.
  root.SetGeometry(&placed);
  root.TraverseSetVariableSpace(&space);
  rFeatureEvaluation ev;
  root.EvaluateFeaturesBegin(&ev, true);
  root.EvaluateFeaturesEnd(&ev, true);
  // Finds the evaluated set by the feature it came from, so the test relies on neither the order
  // in the container nor its count. Null means that the evaluation placed nothing for that
  // feature.
  auto placedOf = [&](rFeatureNode* f) -> rGeoSet* {
    for (int i = 0; i < placed.Count(); ++i)
      if (placed.GetSet(i)->GetFeatureObject() == f) return placed.GetSet(i);
    return nullptr;
  };
  rGeoSet* sides = placedOf(shell);
  ASSERT_NE(sides, nullptr);
  ASSERT_NE(placedOf(box), nullptr);

  rCommandManager& manager = window->GetCommandManager()->GetManager();
  rSelectionPool* pool = manager.GetSelectionPool();
  auto* features = dynamic_cast<rFeatureSelection*>(pool->GetSelectionClass(rFeatureSelection::ClassID));
  features->ClearAndAddFeature(shell);
  AssignMatCommand& cmd = *form->AssignCommand();
  // Showing the form has made its command the manager's concrete one; hiding it must give that up
  // again, as checked at the end.
  ASSERT_EQ(manager.GetConcreteCommand(true), &cmd);

  ASSERT_TRUE(pool->SetCurrent(pool->GetSelectionClass(rPolygonSelection::ClassID)));
  EXPECT_TRUE(cmd.Apply(cmd.CurrentTarget(), rHitInfo(sides, 0)));
  EXPECT_EQ(static_cast<rPolyMesh*>(sides)->GetPolygon(0)->GetMaterial(), steel);
  EXPECT_EQ(static_cast<rPolyMesh*>(sides)->GetPolygon(1)->GetMaterial(), nullptr);
  ASSERT_TRUE(pool->SetCurrent(pool->GetSelectionClass(rGeoSetSelection::ClassID)));
  // The hit names polygon 1, yet with sets as the current class the material lands on the whole
  // set.
  EXPECT_TRUE(cmd.Apply(cmd.CurrentTarget(), rHitInfo(sides, 1)));
  EXPECT_EQ(sides->GetMaterial(), steel);
  EXPECT_EQ(sides->GetInheritance(), 2);
  ASSERT_TRUE(pool->SetCurrent(features));
  // The material goes to the feature that was hit, the box, although the shell was the one put
  // into the feature selection earlier.
  EXPECT_TRUE(cmd.Apply(cmd.CurrentTarget(), rHitInfo(placedOf(box), 0)));
  EXPECT_EQ(box->GetMaterialVariable()->GetValue(), steel);

  EXPECT_FALSE(zsapptest::ScreenshotWith(window.get(), form, "material-2-associate").isEmpty());
  form->hide();
  EXPECT_NE(manager.GetConcreteCommand(true), &cmd);
  features->Clear();
  rMatReader::Clear();
}

// The preview's light comes from the viewer's side: the torus, the same all
// round its axis, looks the same after a drag took the camera half round it.
// Screenshots: "material-3-lit-front", "material-3-lit-half-round".
TEST(MaterialDisplay, ThePreviewIsLitFromTheViewersSideWhereverTheCameraTurns) {
  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window = zsapptest::MakeMainWindow(tmp, nullptr);
  window->resize(1200, 800);
  window->show();
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(*window, false));
  auto* form = qobject_cast<TFormMaterial*>(GetFormByName("FormMaterial"));
  ASSERT_NE(form, nullptr);
  form->AskColour = [](unsigned& c) {
    c = 240 | (240 << 8) | (240 << 16);
    return true;
  };
  form->InsertPresetClick(3);
  form->ListViewMaterials()->setCurrentRow(0);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  rOpenGLPanel* panel = form->Preview()->Panel();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  const QImage front = panel->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  zsapptest::SaveScreenshot(front, "material-3-lit-front");

  const double azimuth = form->Preview()->Camera().azimuth;
  // The drag runs from 90 pixels right of the middle to 90 left of it, so the panel must be wider
  // than 180 pixels for both ends to lie inside.
  const QPoint from(panel->width() / 2 + 90, panel->height() / 2);
  QTest::mousePress(panel, Qt::LeftButton, {}, from);
  QTest::mouseMove(panel, from - QPoint(180, 0));
  QTest::mouseRelease(panel, Qt::LeftButton, {}, from - QPoint(180, 0));
  // One pixel of drag to the left turns the camera by one degree, and the azimuth is not wrapped:
  // 180 pixels add exactly 180.
  ASSERT_DOUBLE_EQ(form->Preview()->Camera().azimuth, azimuth + 180.0);
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  const QImage halfRound = panel->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  zsapptest::SaveScreenshot(halfRound, "material-3-lit-half-round");

  // Pixels that differ by more than shading's rounding at the mesh's seams.
  ASSERT_EQ(front.size(), halfRound.size());
  int differ = 0;
  for (int y = 0; y < front.height(); ++y)
    for (int x = 0; x < front.width(); ++x) {
      const QRgb a = front.pixel(x, y), b = halfRound.pixel(x, y);
      // The three channel differences are summed: 8 in each gives 24 and passes, 9 in each gives
      // 27 and counts as changed.
      if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 24) ++differ;
    }
  // Up to half a percent may differ: on 300 by 200 pixels, fewer than 300.
  EXPECT_LT(differ, front.width() * front.height() / 200) << differ << " pixels changed with the camera's turn";
  form->hide();
}
