// Plug-and-play in the real 3D view: the two conveyors of the sample cell
// get a matching interface at their facing ends; the outfeed is dragged with
// the mouse towards the infeed, snaps onto it and connects on release, and
// one undo puts back both its place and the open ends. Screenshots:
// "plugplay-<stage>".
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "mainwindow/unitmain.h"
#include "ropenglpanel.h"
#include "scene/rframe.h"
#include "scene/rtransforms.h"
#include "service/r3dwindowdata.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "service/rfeatures.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/interface/rsimcompatibilityfield.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/interface/rsiminterfacesection.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "view3d/rcgraphicsframe.h"

namespace {

// The frames the belt ends are placed by; they outlive every window.
std::deque<rFrameFeature>& BeltEnds() {
  static std::deque<rFrameFeature> ends;
  return ends;
}

rSimNode* NamedChild(rSimNode* parent, const char* name) {
  for (rSimNode* n = parent->GetFirstChild(); n; n = n->GetNextSibling())
    if (n->GetName() && std::string(n->GetName()) == name) return n;
  return nullptr;
}

// An interface "name" with one section framed at x along the belt, on top
// of it, whose compatibility field agrees with the other end's.
rSimInterfaceSection* AddBeltEnd(rSimNode* conveyor, const char* name, double x) {
  auto* face = new rSimInterface;
  face->SetName(name);
  face->SetAngleTolerance(360.0);
  conveyor->AddFunctionality(face);
  auto* section = new rSimInterfaceSection;
  section->SetName("Belt");
  auto* field = new rStringCompatibilityField;
  field->SetValue("belt 440");
  section->AddField(field);
  BeltEnds().emplace_back();
  rMatrix at;
  at.SetPosition(x, 0.0, 440.0);
  BeltEnds().back().GetFrame()->SetMatrix(at);
  section->SetFrameFeature(&BeltEnds().back());
  face->AddSection(section);
  conveyor->ResolveFunctions();
  return section;
}

rVector WorldOf(rSimNode* node, const rVector& local) { return node->Transform()->GetWorldMatrix().Transform(local); }

class PlugPlayDisplay : public zsapptest::SampleWindowTest {};

}  // namespace

TEST_F(PlugPlayDisplay, ADraggedConveyorSnapsOntoTheOtherConnectsAndUndoes) {
  ASSERT_NO_FATAL_FAILURE(Open("cell.nwm", "ShowClock=1\n"));
  TCGraphicsFrame* frame = window->GetGraphicsFrame();
  rSimContext* sim = window->GetSimContext();
  rOpenGLPanel* panel = frame->GetPanel();
  rCommandManager* manager = &window->GetCommandManager()->GetManager();
  r3dWindowData& view = frame->GetWindowData();
  rSimNode* world = sim->Simulation.GetWorld();
  rSimNode* infeed = NamedChild(world, "Infeed");
  rSimNode* outfeed = NamedChild(world, "Outfeed");
  ASSERT_TRUE(infeed && outfeed);
  rSimInterfaceSection* head = AddBeltEnd(infeed, "Out", 1000.0);
  rSimInterfaceSection* tail = AddBeltEnd(outfeed, "In", -1000.0);
  // The outfeed stands 1.2 m off the infeed's head: far enough that the
  // drag shows the candidate before it snaps.
  rMatrix away = outfeed->Transform()->GetLocalMatrix();
  away.SetPosition(3200.0, 0.0, 0.0);
  outfeed->Transform()->SetLocalMatrix(away);
  world->UpdateGraph(false);
  auto screen = [&](const rVector& p) {
    double x = -1, y = -1;
    EXPECT_TRUE(view.WorldToWindow(p, x, y));
    return QPoint(int(std::lround(x)), int(std::lround(y)));
  };

  auto* resources = dynamic_cast<rSimResourceSelection*>(sim->FindSelection(rSimResourceSelection::ClassID));
  ASSERT_NE(resources, nullptr);
  resources->SetActiveNode(outfeed);
  const rVector start = outfeed->Transform()->GetWorldMatrix().GetP();
  ASSERT_TRUE(manager->Execute("simPlugPlay"));
  ASSERT_GT(manager->GetStackDepth(), 0);
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  zsapptest::Screenshot(window.get(), "plugplay-0-started");

  // Press on the outfeed's belt and drag it so its tail comes to the
  // infeed's head on the screen.
  const QPoint grip = screen(WorldOf(outfeed, rVector(0, 0, 440)));
  const QPoint way = screen(WorldOf(infeed, rVector(1000, 0, 440))) - screen(WorldOf(outfeed, rVector(-1000, 0, 440)));
  QTest::mousePress(panel, Qt::LeftButton, {}, grip);
  const int steps = 12;
  for (int i = 1; i <= steps; ++i) {
    QTest::mouseMove(panel, grip + way * i / steps, 15);
    if (i == steps / 3) {  // near enough to be shown, not yet to snap
      ASSERT_TRUE(zsapptest::WaitForFrame(panel));
      zsapptest::Screenshot(window.get(), "plugplay-1-indicated");
    }
  }
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  zsapptest::Screenshot(window.get(), "plugplay-2-snapped");
  QTest::mouseRelease(panel, Qt::LeftButton, {}, grip + way, 15);
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  zsapptest::Screenshot(window.get(), "plugplay-3-connected");

  EXPECT_EQ(tail->GetConnectedSection(), head) << "the ends did not connect";
  const rVector tailAt = WorldOf(outfeed, rVector(-1000, 0, 440));
  const rVector headAt = WorldOf(infeed, rVector(1000, 0, 440));
  EXPECT_LT(std::hypot(tailAt.x - headAt.x, tailAt.y - headAt.y), 1.0) << "the outfeed did not snap onto the infeed";

  QTest::keyClick(panel, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return manager->GetStackDepth() == 0; }, 5000));
  manager->Undo();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  EXPECT_EQ(tail->GetConnectedSection(), nullptr) << "undo left the ends connected";
  const rVector back = outfeed->Transform()->GetWorldMatrix().GetP();
  EXPECT_NEAR(back.x, start.x, 1e-6);
  EXPECT_NEAR(back.y, start.y, 1e-6);
  zsapptest::Screenshot(window.get(), "plugplay-4-undone");
}

// With nothing selected, "simSelPlugPlay" waits for a click: the click on
// the outfeed selects it and hands over to plug-and-play, which then drags
// it with the next press.
TEST_F(PlugPlayDisplay, AClickWithNothingSelectedPicksTheComponentPlugPlayThenDrags) {
  ASSERT_NO_FATAL_FAILURE(Open("cell.nwm", "ShowClock=1\n"));
  TCGraphicsFrame* frame = window->GetGraphicsFrame();
  rSimContext* sim = window->GetSimContext();
  rOpenGLPanel* panel = frame->GetPanel();
  rCommandManager* manager = &window->GetCommandManager()->GetManager();
  r3dWindowData& view = frame->GetWindowData();
  rSimNode* world = sim->Simulation.GetWorld();
  rSimNode* outfeed = NamedChild(world, "Outfeed");
  ASSERT_NE(outfeed, nullptr);
  auto* resources = dynamic_cast<rSimResourceSelection*>(sim->FindSelection(rSimResourceSelection::ClassID));
  ASSERT_NE(resources, nullptr);
  resources->Clear();
  rCommand* plugPlay = manager->ResolveCommand("simPlugPlay");
  ASSERT_NE(plugPlay, nullptr);
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  double x = -1, y = -1;
  ASSERT_TRUE(view.WorldToWindow(WorldOf(outfeed, rVector(0, 0, 440)), x, y));
  const QPoint grip(int(std::lround(x)), int(std::lround(y)));

  ASSERT_TRUE(manager->Execute("simSelPlugPlay"));
  EXPECT_FALSE(plugPlay->IsActive()) << "plug-and-play started without a component";
  QTest::mouseClick(panel, Qt::LeftButton, {}, grip);
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  zsapptest::Screenshot(window.get(), "plugplay-pick-1-clicked");
  ASSERT_EQ(resources->Count(), 1);
  EXPECT_EQ(resources->GetNode(0), outfeed);
  ASSERT_TRUE(plugPlay->IsActive()) << "the click did not hand over to plug-and-play";

  const rVector start = outfeed->Transform()->GetWorldMatrix().GetP();
  QTest::mousePress(panel, Qt::LeftButton, {}, grip);
  for (int i = 1; i <= 6; ++i) QTest::mouseMove(panel, grip + QPoint(0, 10 * i), 15);
  QTest::mouseRelease(panel, Qt::LeftButton, {}, grip + QPoint(0, 60), 15);
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  zsapptest::Screenshot(window.get(), "plugplay-pick-2-dragged");
  const rVector moved = outfeed->Transform()->GetWorldMatrix().GetP();
  EXPECT_GT(std::hypot(moved.x - start.x, moved.y - start.y), 1.0) << "the drag left the outfeed where it was";
  EXPECT_EQ(resources->GetNode(0), outfeed);

  QTest::keyClick(panel, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return manager->GetStackDepth() == 0; }, 5000));
  manager->Undo();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  const rVector back = outfeed->Transform()->GetWorldMatrix().GetP();
  EXPECT_NEAR(back.x, start.x, 1e-6);
  EXPECT_NEAR(back.y, start.y, 1e-6);
}
