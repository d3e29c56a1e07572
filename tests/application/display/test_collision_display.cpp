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
#include "scene/rlineset.h"
#include "scene/rtransforms.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "service/rselection.h"
#include "simulation/commands/rcollisiontestcommand.h"
#include "simulation/commands/rsimnodeselectcommand.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "view3d/rcgraphicsframe.h"

namespace {

bool Near(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

class CollisionDisplay : public zsapptest::SampleWindowTest {
protected:
  // Opens the sample cell and takes its 3D view: half is the half side of a
  // box a tenth of the view's distance across, centre a point above the cell
  // where nothing else can touch it.
  void OpenCell() {
    ASSERT_NO_FATAL_FAILURE(Open("cell.nwm", "ShowClock=1\n"));
    TCGraphicsFrame* frame = window->GetGraphicsFrame();
    sim = window->GetSimContext();
    panel = frame->GetPanel();
    manager = &window->GetCommandManager()->GetManager();
    view = &frame->GetWindowData();
    world = sim->Simulation.GetWorld();
    half = 0.05 * view->GetDistance();
    centre = view->GetLookAt() + rVector(0.0, 0.0, 0.12 * view->GetDistance());
  }
  // Names r, places it at at and puts it into the world; answers it.
  rSimResource* Place(rSimResource* r, const char* name, const rVector& at) {
    r->SetName(name);
    rMatrix m;
    m.SetPosition(at);
    r->Transform()->SetLocalMatrix(m);
    world->AddLastChild(r);
    return r;
  }

  rSimContext* sim = nullptr;
  rOpenGLPanel* panel = nullptr;
  rCommandManager* manager = nullptr;
  r3dWindowData* view = nullptr;
  rSimNode* world = nullptr;
  double half = 0.0;
  rVector centre;
};

}  // namespace

TEST_F(CollisionDisplay, TwoOverlappingBoxesShowTheHighlightUntilTheyPart) {
  ASSERT_NO_FATAL_FAILURE(OpenCell());
  // Two boxes above the cell, where nothing else can touch them.
  auto box = [&](const char* name, double dx) {
    rSimResource* r = Place(new rSimResource, name, centre + rVector(dx, 0.0, 0.0));
    r->GetGeometry()->AllocContainer()->AddSet(zstest::TriangulatedCube(half));
    return r;
  };
  rSimResource* tested = box("Tested", -0.8 * half);
  rSimResource* other = box("Other", 0.8 * half);
  world->UpdateGraph(false);
  // The colour each box shows at the middle of its picture.
  auto colourOf = [&](const QImage& image, rSimNode* n) {
    double x = -1, y = -1;
    EXPECT_TRUE(view->WorldToWindow(n->Transform()->GetWorldMatrix().GetP(), x, y));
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
  ASSERT_TRUE(view->WorldToWindow(tested->Transform()->GetWorldMatrix().GetP() - rVector(0.5 * half, 0.0, 0.0), x, y));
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

// The pick of the collision command and of the node pick takes lines as well
// as faces, and anything drawn within the pick radius of the pointer: a
// component of lines only is found, and so is a box clicked just beside its
// edge.
TEST_F(CollisionDisplay, APickTakesLinesAndWhatIsDrawnWithinThePickRadius) {
  ASSERT_NO_FATAL_FAILURE(OpenCell());
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  const QImage without = panel->grabFramebuffer();
  rSimResource* box = Place(new rSimResource, "Box", centre);
  box->GetGeometry()->AllocContainer()->AddSet(zstest::TriangulatedCube(half));
  rSimResource* wire = Place(new rSimResource, "Wire", centre + rVector(0.0, 0.0, 2.0 * half));
  auto* lines = new rLineSet;
  lines->NewLine(lines->AddPoint(rVector(-2.0 * half, 0.0, 0.0)), lines->AddPoint(rVector(2.0 * half, 0.0, 0.0)));
  wire->GetGeometry()->AllocContainer()->AddSet(lines);
  world->UpdateGraph(false);
  sim->Render();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  const QImage with = panel->grabFramebuffer();
  zsapptest::Screenshot(window.get(), "collision-3-box-and-wire");

  // Two pixels left of the box's left edge, on the row of its middle.
  double cx = -1, cy = -1;
  ASSERT_TRUE(view->WorldToWindow(centre, cx, cy));
  const int row = int(std::lround(cy));
  int edge = int(std::lround(cx));
  while (edge > 0 && with.pixelColor(edge - 1, row) != without.pixelColor(edge - 1, row)) --edge;
  ASSERT_GT(edge, 10);
  ASSERT_EQ(with.pixelColor(edge - 2, row), without.pixelColor(edge - 2, row)) << "the box is drawn there";
  const QPoint beside(edge - 2, row);
  double wx = -1, wy = -1;
  ASSERT_TRUE(view->WorldToWindow(centre + rVector(0.5 * half, 0.0, 2.0 * half), wx, wy));
  // The pixel of the drawn line nearest that point, in its column.
  QPoint onWire(int(std::lround(wx)), int(std::lround(wy)));
  for (int dy = 0; dy <= 6; ++dy) {
    const QPoint below(onWire.x(), onWire.y() + dy), above(onWire.x(), onWire.y() - dy);
    if (with.valid(below) && with.pixelColor(below) != without.pixelColor(below)) {
      onWire = below;
      break;
    }
    if (with.valid(above) && with.pixelColor(above) != without.pixelColor(above)) {
      onWire = above;
      break;
    }
  }
  ASSERT_TRUE(panel->rect().contains(onWire) && panel->rect().contains(beside));
  ASSERT_NE(with.pixelColor(onWire), without.pixelColor(onWire))
      << "the wire is not drawn near " << onWire.x() << ", " << onWire.y();

  auto* select = dynamic_cast<rSimNodeSelectCommand*>(manager->ResolveCommand("simNodeSelect"));
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->PickNode(view, beside.x(), beside.y()), box);
  EXPECT_EQ(select->PickNode(view, onWire.x(), onWire.y()), wire);
  EXPECT_EQ(select->PickNode(view, beside.x() - 12, beside.y()), nullptr);

  auto* collision = dynamic_cast<rCollisionTestCommand*>(manager->ResolveCommand("simCollisionTest"));
  ASSERT_NE(collision, nullptr);
  const struct {
    QPoint at;
    rSimResource* expected;
    const char* what;
  } clicks[] = {{beside, box, "two pixels beside the box"}, {onWire, wire, "on the wire"}};
  for (const auto& c : clicks) {
    ASSERT_TRUE(manager->Execute("simCollisionTest"));
    ASSERT_TRUE(collision->IsTestEnabled());
    QTest::mouseMove(panel, c.at);
    QTest::mousePress(panel, Qt::LeftButton, {}, c.at);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, c.at, 10);
    EXPECT_EQ(collision->GetTestedResource(), c.expected) << c.what;
    EXPECT_TRUE(collision->IsTestEnabled()) << c.what << ": the click switched checking off";
    ASSERT_TRUE(manager->Execute("simCollisionTest"));  // off again
    EXPECT_FALSE(collision->IsTestEnabled());
  }

  // The new parent of a reparent is picked the same way: the wire, clicked
  // to select it, goes under the box clicked two pixels beside its edge.
  auto* components = dynamic_cast<rSimResourceSelection*>(sim->FindSelection(rSimResourceSelection::ClassID));
  ASSERT_NE(components, nullptr);
  QTest::mouseClick(panel, Qt::LeftButton, {}, onWire);
  ASSERT_TRUE(components->Count() == 1 && components->GetNode(0) == wire) << "the click did not select the wire";
  ASSERT_TRUE(manager->Execute("simReparentResource"));
  QTest::mouseMove(panel, beside);
  QTest::mousePress(panel, Qt::LeftButton, {}, beside);
  QTest::mouseRelease(panel, Qt::LeftButton, {}, beside, 10);
  EXPECT_EQ(wire->GetParent(), box) << "the click beside the box did not make it the parent";
  manager->Abort();
}
