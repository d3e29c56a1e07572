// The collision test in the real 3D view: two boxes floating above the
// sample cell overlap; "simCollisionTest" and a click on one of them colour
// both (the clicked one yellow, the one it touches blue), and moving the
// other away takes the colours off again. The click is the pick, not a
// selection. Screenshots: "collision-<stage>".
#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "cubemesh.h"
#include "mainwindow/unitmain.h"
#include "ropenglpanel.h"
#include "rt/rtcmdevent.h"
#include "scene/rgeocontainer.h"
#include "scene/rtransforms.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "service/rselection.h"
#include "simulation/commands/rcollisiontestcommand.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "view3d/rcgraphicsframe.h"

namespace {

bool Near(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

class CollisionDisplay : public zsapptest::SampleWindowTest {};

}  // namespace

TEST_F(CollisionDisplay, TwoOverlappingBoxesShowTheHighlightUntilTheyPart) {
  ASSERT_NO_FATAL_FAILURE(Open("cell.nwm", "ShowClock=1\n"));
  TCGraphicsFrame* frame = window->GetGraphicsFrame();
  rSimContext* sim = window->GetSimContext();
  rOpenGLPanel* panel = frame->GetPanel();
  rCommandManager* manager = &window->GetCommandManager()->GetManager();
  r3dWindowData& view = frame->GetWindowData();
  rSimNode* world = sim->Simulation.GetWorld();

  // Two boxes above the cell, where nothing else can touch them.
  const double d = view.GetDistance(), half = 0.05 * d;
  const rVector centre = view.GetLookAt() + rVector(0.0, 0.0, 0.12 * d);
  auto box = [&](const char* name, double dx) {
    auto* r = new rSimResource;
    r->SetName(name);
    rMatrix m;
    m.SetPosition(centre + rVector(dx, 0.0, 0.0));
    r->Transform()->SetLocalMatrix(m);
    r->GetGeometry()->AllocContainer()->AddSet(zstest::TriangulatedCube(half));
    world->AddLastChild(r);
    return r;
  };
  rSimResource* tested = box("Tested", -0.8 * half);
  rSimResource* other = box("Other", 0.8 * half);
  world->UpdateGraph(false);
  // The colour each box shows at the middle of its picture.
  auto colourOf = [&](const QImage& image, rSimNode* n) {
    double x = -1, y = -1;
    EXPECT_TRUE(view.WorldToWindow(n->Transform()->GetWorldMatrix().GetP(), x, y));
    return image.pixelColor(int(std::lround(x)), int(std::lround(y)));
  };
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  const QImage plain = panel->grabFramebuffer();
  const QColor testedPlain = colourOf(plain, tested), otherPlain = colourOf(plain, other);
  zsapptest::Screenshot(window.get(), "collision-0-boxes");

  auto* components = dynamic_cast<rSimResourceSelection*>(sim->FindSelection(rSimResourceSelection::ClassID));
  ASSERT_NE(components, nullptr);
  components->Clear();
  struct SelectionProbe : rEventClient {
    int changes = 0;
    void On(rSelection*) { ++changes; }
  } selections;
  Connect(manager->GetSelectionPool()->GetAnySelectionChangedEvent(), &selections, &SelectionProbe::On, &selections);
  ASSERT_TRUE(manager->Execute("simCollisionTest"));
  double x = -1, y = -1;
  ASSERT_TRUE(view.WorldToWindow(tested->Transform()->GetWorldMatrix().GetP() - rVector(0.5 * half, 0.0, 0.0), x, y));
  const QPoint at(int(std::lround(x)), int(std::lround(y)));
  QTest::mousePress(panel, Qt::LeftButton, {}, at);
  QTest::mouseRelease(panel, Qt::LeftButton, {}, at, 10);
  auto* collision = dynamic_cast<rCollisionTestCommand*>(manager->ResolveCommand("simCollisionTest"));
  ASSERT_NE(collision, nullptr);
  ASSERT_EQ(collision->GetTestedResource(), tested) << "the click did not pick the box";
  // The release of the pick's click selects nothing.
  QApplication::processEvents();
  EXPECT_EQ(components->Count(), 0) << "the pick click selected the box";
  EXPECT_EQ(selections.changes, 0);

  sim->Render();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  const QImage on = panel->grabFramebuffer();
  zsapptest::Screenshot(window.get(), "collision-1-highlighted");
  const QColor testedOn = colourOf(on, tested), otherOn = colourOf(on, other);
  EXPECT_TRUE(testedOn.red() > 150 && testedOn.green() > 150 && testedOn.blue() < 90)
      << "the tested box is not yellow: " << testedOn.name().toStdString();
  EXPECT_FALSE(Near(otherOn, otherPlain, 40)) << "the box it touches kept its colour";
  EXPECT_TRUE(otherOn.blue() >= otherOn.red() && otherOn.blue() >= otherOn.green())
      << "the box it touches is not blue: " << otherOn.name().toStdString();

  // Apart: both lose the highlight at the next redraw.
  rMatrix away = other->Transform()->GetLocalMatrix();
  away.SetPosition(centre + rVector(4.0 * half, 0.0, 0.0));
  other->Transform()->SetLocalMatrix(away);
  world->UpdateGraph(false);
  sim->Render();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  const QImage apart = panel->grabFramebuffer();
  zsapptest::Screenshot(window.get(), "collision-2-apart");
  EXPECT_TRUE(Near(colourOf(apart, tested), testedPlain, 12)) << colourOf(apart, tested).name().toStdString();
  EXPECT_TRUE(Near(colourOf(apart, other), otherPlain, 12)) << colourOf(apart, other).name().toStdString();
  ASSERT_TRUE(manager->Execute("simCollisionTest"));  // switched off again
  EXPECT_FALSE(collision->IsTestEnabled());
}
