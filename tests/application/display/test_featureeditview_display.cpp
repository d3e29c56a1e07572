// The feature edit view in the real 3D view of the sample cell: a red cube,
// the geometry feature of a component standing beside the conveyor, is
// edited; the view draws the cube in its own colour and the other
// components grey, and closing gives the table and the conveyors their
// colours back.
// Screenshots: "featureedit-0-closed", "featureedit-1-open",
// "featureedit-2-closed-again".
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "cubemesh.h"
#include "mainwindow/unitmain.h"
#include "modelling/rfeatureeditview.h"
#include "ropenglpanel.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rtransforms.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandmanager.h"
#include "service/rfeatures.h"
#include "service/rgeoselection.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "view3d/rcgraphicsframe.h"

namespace {

// Compares pixels of three pictures of the same scene, taken before, during and after a feature
// edit. The test hangs a small component into the sample world, sized by the camera distance, and
// drives the edit view only through the selection pool. World points are projected to pixels with
// the current camera, so the camera has to stay put from the first picture to the last. Each
// change of selection is followed by a render and a wait before the next picture is taken.
class FeatureEditDisplay : public zsapptest::SampleWindowTest {};

// Compares neighbouring channels only, so red and blue may differ by up to 38: (100, 119, 138)
// still counts as grey, (100, 120, 120) does not. Black and white pass as well.
bool FeatEditGreyish(const QColor& c) {
  return std::abs(c.red() - c.green()) < 20 && std::abs(c.green() - c.blue()) < 20;
}

}  // namespace

TEST_F(FeatureEditDisplay, TheEditedCubeKeepsItsColourWhileTheCellTurnsGrey) {
  ASSERT_NO_FATAL_FAILURE(Open("cell.nwm", "ShowClock=1\n"));
  TCGraphicsFrame* frame = window->GetGraphicsFrame();
  rOpenGLPanel* panel = frame->GetPanel();
  rSimContext* sim = window->GetSimContext();
  rCommander* commander = window->GetCommandManager();
  r3dWindowData& view = frame->GetWindowData();
  rSimNode* world = sim->Simulation.GetWorld();
  rSimNode* infeed = zsapptest::FindNode(world, "Infeed");
  ASSERT_NE(infeed, nullptr);

  // A component beside the look-at point: a transform lifting a red cube.
  const double d = view.GetDistance(), half = 0.06 * d;
  auto* fixture = new rSimResource;
  fixture->SetName("Fixture");
  rMatrix at;
  // All sizes scale with the camera distance d. For d = 1000 the component's origin is 100 above
  // the look-at point and half is 60, which gives the lift the text "Tz(60.000000)".
  at.SetPosition(view.GetLookAt() + rVector(0.0, 0.0, 0.1 * d));
  fixture->Transform()->SetLocalMatrix(at);
  world->AddLastChild(fixture);
  rFeatureNode* lift = rFeatureLoader::Create("rTransformFeature");
  lift->SetName("Lift");
  lift->SetParameter("Transform", ("Tz(" + std::to_string(half) + ")").c_str());
  auto* cube = dynamic_cast<rGeoFeature*>(rFeatureLoader::Create("rGeoFeature"));
  ASSERT_NE(cube, nullptr);
  cube->SetName("Cube");
  cube->AddMesh(zstest::TriangulatedCube(half));
  rTSmartRefPtr<rMaterial> red = new rMaterial("Red");
  red->SetAmbient(0.8f, 0.05f, 0.05f);
  red->SetDiffuse(0.9f, 0.05f, 0.05f);
  cube->GetGeometry().ApplyMaterial(red.Get(), 3);
  fixture->Class()->GetRootFeature()->AddLastChild(lift);
  lift->AddLastChild(cube);
  fixture->ResolveFunctions();
  fixture->EvaluateNodeTree(true);
  fixture->FinalizeFunctions();
  // Has to come before the world matrices are read for the sample points below.
  world->UpdateGraph(false);

  rFeatureEditView edit;
  edit.Setup(commander, sim, [&] { window->RequestRender(false); });
  ASSERT_EQ(edit.GetEditMode(), 2);

  // Returns a value, so a failed projection can only be recorded with EXPECT, not ASSERT. The
  // coordinates then may still be -1, outside the image, and the colour read there is an invalid
  // one.
  auto colourAt = [&](const QImage& image, const rVector& p) {
    double x = -1, y = -1;
    EXPECT_TRUE(view.WorldToWindow(p, x, y));
    return image.pixelColor(int(std::lround(x)), int(std::lround(y)));
  };
  // The lift is added by hand here. With d = 1000 the centre is 100 + 60 = 160 above the look-at
  // point, and the table point 1.6 * 60 = 96 lower, at 64, below the component's origin.
  const rVector cubeCentre = fixture->Transform()->GetWorldMatrix().GetP() + rVector(0.0, 0.0, half);
  const rVector infeedPoint = infeed->Transform()->GetWorldMatrix().GetP();
  // The green top of the table under the cube.
  const rVector tablePoint = cubeCentre - rVector(0.0, 0.0, 1.6 * half);

  sim->Render();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  const QImage closed = panel->grabFramebuffer();
  zsapptest::Screenshot(window.get(), "featureedit-0-closed");
  const QColor cubeClosed = colourAt(closed, cubeCentre);
  // A margin between channels instead of a fixed colour, since shading changes the brightness: red
  // 111 with green 70 passes, red 110 does not.
  EXPECT_GT(cubeClosed.red(), cubeClosed.green() + 40) << cubeClosed.name().toStdString();

  rSelectionPool* pool = commander->GetManager().GetSelectionPool();
  auto* nodes = dynamic_cast<rSimNodeSelection*>(pool->GetSelectionClass(rSimNodeSelection::ClassID));
  auto* features = dynamic_cast<rFeatureSelection*>(pool->GetSelectionClass(rFeatureSelection::ClassID));
  ASSERT_TRUE(nodes && features);
  nodes->SetCurrentNode(fixture);
  features->ClearAndAddFeature(cube);
  // This switch comes last, when the node and the feature to edit are already chosen. IsOpen is
  // checked with no events processed in between, so the view has to open within this call.
  pool->SetCurrent(pool->GetSelectionClass(rGeoSetSelection::ClassID));
  ASSERT_TRUE(edit.IsOpen());
  sim->Render();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  const QImage open = panel->grabFramebuffer();
  zsapptest::Screenshot(window.get(), "featureedit-1-open");
  const QColor cubeOpen = colourAt(open, cubeCentre);
  EXPECT_GT(cubeOpen.red(), cubeOpen.green() + 40) << "the edited cube keeps its red: " << cubeOpen.name().toStdString();
  const QColor tableOpen = colourAt(open, tablePoint);
  EXPECT_TRUE(FeatEditGreyish(tableOpen)) << "the table is not grey: " << tableOpen.name().toStdString();
  // Looks at the earlier picture: without this, a table that is grey all the time would pass the
  // check above.
  EXPECT_FALSE(FeatEditGreyish(colourAt(closed, tablePoint))) << "the table is grey before";

  // Only the current selection class changes; the node and the feature stay selected, and that
  // alone has to close the view at once.
  pool->SetCurrent(features);
  ASSERT_FALSE(edit.IsOpen());
  sim->Render();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  const QImage again = panel->grabFramebuffer();
  zsapptest::Screenshot(window.get(), "featureedit-2-closed-again");
  // The cube is red again in its node (its faces now outlined as selected).
  const QColor cubeAgain = colourAt(again, cubeCentre + rVector(0.0, 0.0, 0.5 * half));
  EXPECT_GT(cubeAgain.red(), cubeAgain.green() + 40) << cubeAgain.name().toStdString();
  EXPECT_FALSE(FeatEditGreyish(colourAt(again, tablePoint))) << "the table stays grey";
  // Exact equality, unlike the margins above: it holds only if camera, light and colours at this
  // pixel are all as they were in the first picture.
  EXPECT_EQ(colourAt(again, infeedPoint), colourAt(closed, infeedPoint));
  // Leaves neither the fixture nor the cube selected when the window is torn down.
  nodes->SetCurrentNode(nullptr);
  features->Clear();
}
