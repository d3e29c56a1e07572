// The plug-and-play command driven through the view's pointer events, as
// the 3D view sends them: a component dragged near a matching section snaps
// and connects on release; undo puts back its placement and its
// connections, redo makes them again; a release whose pairs all refuse to
// connect is reported; the attachment arrow of a component hung under
// another one, also when that component dies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cubemesh.h"
#include "matrixsupport.h"
#include "plugplaydesk.h"
#include "rt/rtcmdevent.h"
#include "scene/rbound.h"
#include "scene/rdsggraph.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rlineset.h"
#include "scene/rtransforms.h"
#include "service/rcommandevent.h"
#include "service/rdragcommands.h"
#include "simulation/commands/rreparentresourcecommand.h"
#include "simulation/interface/rplugplaycommand.h"
#include "simulation/interface/rplugplayhelper.h"

namespace {

using plugfx::At;

struct PlugCommandDesk : plugfx::PlugDesk {
  PlugCommandDesk() {
    manager.RegisterCommand("simTranslate", &translate);
    manager.RegisterCommand("simPlugPlay", &plug);
    graph.SetRootNode(World()->Visualization());
    application.SetDisplayRoot(&graph);
    plugfx::LookDownFrom300(view, graph);
    application.SetActiveWindowData(&view);
    Connect(manager.GetWarningEvent(), this, &PlugCommandDesk::OnWarning, &client);
  }
  ~PlugCommandDesk() { manager.Abort(); }
  void OnWarning(int, const rString& text) { warnings.push_back(text.Str()); }
  void Send(int type, int x, int y) {
    rCommandEvent e(type, rCommandEvent::LeftButton, 0, x, y);
    manager.ProcessEvent(&e, &view);
  }
  // Presses at (x0, y), drags to x1 in steps, releases there.
  void Drag(int x0, int x1, int y) {
    Send(rCommandEvent::Press, x0, y);
    for (int x = x0 + 10; x < x1; x += 10) Send(rCommandEvent::Move, x, y);
    Send(rCommandEvent::Move, x1, y);
    Send(rCommandEvent::Release, x1, y);
  }

  rTranslateCommand translate;
  rPlugPlayCommand plug;
  rDsgGraph graph;
  r3dWindowData view;
  std::vector<std::string> warnings;
};

TEST(PlugPlayCommand, ADragNearAMatchingSectionSnapsConnectsAndUndoesBoth) {
  PlugCommandDesk d;
  rSimResource* moved = d.AddPlug("Moved", At(-80, 0), {At(10, 0)});
  rSimResource* peer = d.AddPlug("Peer", At(100, 0), {At(0, 0, 0, 90)});
  // A third component the moved one is connected to before the drag, far
  // away: the drag start lets go of it, and undo connects it again.
  rSimResource* old = d.AddPlug("Old", At(-80, 0), {At(10, 0)});
  d.Ready();
  ASSERT_TRUE(plugfx::PlugDesk::SectionOf(moved)->Connect(plugfx::PlugDesk::SectionOf(old)));
  old->Transform()->SetLocalMatrix(At(-80, -250));
  d.Select({moved});
  d.World()->UpdateGraph(false);
  ASSERT_TRUE(d.manager.Execute("simPlugPlay"));
  // The moved component's origin shows at (320, 300); 150 pixels to the
  // right its frame lies 20 from the peer's.
  d.Drag(320, 470, 300);
  EXPECT_EQ(plugfx::PlugDesk::SectionOf(moved)->GetConnectedSection(), plugfx::PlugDesk::SectionOf(peer));
  EXPECT_FALSE(plugfx::PlugDesk::SectionOf(old)->IsConnected());
  componentfx::ExpectMatrix(plugfx::PlugDesk::FrameWorld(moved), plugfx::PlugDesk::FrameWorld(peer), "docked");
  EXPECT_TRUE(d.warnings.empty());
  d.manager.Abort();

  d.manager.Undo();
  componentfx::ExpectMatrix(componentfx::WorldOf(moved), At(-80, 0), "undone");
  EXPECT_FALSE(plugfx::PlugDesk::SectionOf(peer)->IsConnected());
  EXPECT_EQ(plugfx::PlugDesk::SectionOf(moved)->GetConnectedSection(), plugfx::PlugDesk::SectionOf(old));

  d.manager.Redo();
  componentfx::ExpectMatrix(plugfx::PlugDesk::FrameWorld(moved), plugfx::PlugDesk::FrameWorld(peer), "redone");
  EXPECT_EQ(plugfx::PlugDesk::SectionOf(moved)->GetConnectedSection(), plugfx::PlugDesk::SectionOf(peer));
  EXPECT_FALSE(plugfx::PlugDesk::SectionOf(old)->IsConnected());
}

// Closing restores the application data and removes the arrows; the
// helper is reset when the command opens again, so the indicators of a drag
// cut short stay until then.
TEST(PlugPlayCommand, ADragCutShortKeepsItsIndicatorsUntilTheNextOpen) {
  PlugCommandDesk d;
  rSimResource* moved = d.AddPlug("Moved", At(-80, 0), {At(10, 0)});
  d.AddPlug("Peer", At(100, 0), {At(0, 0, 0, 90)});
  d.Ready();
  d.Select({moved});
  d.World()->UpdateGraph(false);
  ASSERT_TRUE(d.manager.Execute("simPlugPlay"));
  d.Send(rCommandEvent::Press, 320, 300);
  for (int x = 330; x <= 470; x += 10) d.Send(rCommandEvent::Move, x, 300);
  rPlugPlayHelper& helper = d.plug.GetHelper();
  ASSERT_GT(helper.CandidateCount(), 0);
  const rDsgGroup* marker = helper.GetCandidate(0)->ownMarker;
  ASSERT_NE(marker->parent, nullptr) << "shown while dragging";
  d.manager.Abort();
  ASSERT_GT(helper.CandidateCount(), 0);
  EXPECT_EQ(helper.GetCandidate(0)->ownMarker, marker);
  EXPECT_NE(marker->parent, nullptr) << "closing leaves the helper as it is";

  ASSERT_TRUE(d.manager.Execute("simPlugPlay"));
  EXPECT_EQ(marker->parent, nullptr) << "opening resets the helper";
}

TEST(PlugPlayCommand, In2DModeTheSearchIsInTheWorldWithin250) {
  // 170 apart: beyond 50 pixels on the screen, within 250 in the world. The
  // press snaps it onto the peer at once; snapped at its press, it is held
  // there like a docked component, and the release leaves it unconnected
  // (only what snaps during a drag docks).
  PlugCommandDesk d;
  rSimResource* moved = d.AddPlug("Moved", At(-80, 0), {At(10, 0)});
  rSimResource* peer = d.AddPlug("Peer", At(100, 0), {At(0, 0)});
  d.Select({moved});
  d.Ready();
  ASSERT_TRUE(d.manager.Execute("simPlugPlay"));
  d.plug.SetScreenSpacePlugPlay(false);
  d.Drag(320, 325, 300);
  componentfx::ExpectMatrix(plugfx::PlugDesk::FrameWorld(moved), plugfx::PlugDesk::FrameWorld(peer), "snapped");
  EXPECT_EQ(plugfx::PlugDesk::SectionOf(moved)->GetConnectedSection(), nullptr);
}

TEST(PlugPlayCommand, AReleaseWhosePairsAllRefuseToConnectIsReported) {
  PlugCommandDesk d;
  rSimResource* moved = d.AddPlug("Moved", At(-80, 0), {At(10, 0)}, 360.0, false);
  rSimResource* peer = d.AddPlug("Peer", At(100, 0), {At(0, 0)}, 360.0, false);
  d.Select({moved});
  d.Ready();
  ASSERT_TRUE(d.manager.Execute("simPlugPlay"));
  d.Drag(320, 470, 300);
  EXPECT_FALSE(plugfx::PlugDesk::SectionOf(moved)->IsConnected());
  ASSERT_EQ(d.warnings.size(), 1u);
  EXPECT_NE(d.warnings[0].find("Moved"), std::string::npos) << d.warnings[0];
  EXPECT_NE(d.warnings[0].find("Moved::Plug and Peer::Plug refused the connection"), std::string::npos) << d.warnings[0];
  (void)peer;
}

// A docked component pulled off its peer and brought back within the snap
// before the release ends connected again: what shows snapped connects.
TEST(PlugPlayCommand, ADockedComponentPulledOffAndBroughtBackConnectsAgain) {
  PlugCommandDesk d;
  rSimResource* moved = d.AddPlug("Moved", At(-80, 0), {At(10, 0)});
  rSimResource* peer = d.AddPlug("Peer", At(100, 0), {At(0, 0)});
  d.Select({moved});
  d.Ready();
  ASSERT_TRUE(d.manager.Execute("simPlugPlay"));
  d.Drag(320, 470, 300);
  ASSERT_EQ(plugfx::PlugDesk::SectionOf(moved)->GetConnectedSection(), plugfx::PlugDesk::SectionOf(peer));
  d.Send(rCommandEvent::Press, 470, 300);
  for (int x = 480; x <= 800; x += 10) d.Send(rCommandEvent::Move, x, 300);
  for (int x = 790; x >= 470; x -= 10) d.Send(rCommandEvent::Move, x, 300);
  EXPECT_EQ(d.plug.GetHelper().GetCurrentStatus(), rPlugPlayHelper::WithinMagnet);
  d.Send(rCommandEvent::Release, 470, 300);
  EXPECT_EQ(plugfx::PlugDesk::SectionOf(moved)->GetConnectedSection(), plugfx::PlugDesk::SectionOf(peer));
  componentfx::ExpectMatrix(plugfx::PlugDesk::FrameWorld(moved), plugfx::PlugDesk::FrameWorld(peer), "docked");
  EXPECT_TRUE(d.warnings.empty()) << d.warnings.front();
}

// A drop loads the component where it lands and plugs it there at once:
// where plug-and-play shows a snap, it ends connected without a drag.
TEST(PlugPlayCommand, AComponentPlacedWithinASnapPlugsInPlace) {
  PlugCommandDesk d;
  rSimResource* moved = d.AddPlug("Moved", At(70, 0), {At(10, 0)});
  rSimResource* peer = d.AddPlug("Peer", At(100, 0), {At(0, 0)});
  rSimResource* far = d.AddPlug("Far", At(-900, 0), {At(10, 0)});
  d.Select({moved});
  d.Ready();
  EXPECT_FALSE(d.plug.PlugInPlace(&d.view)) << "only while the command runs";
  ASSERT_TRUE(d.manager.Execute("simPlugPlay"));
  EXPECT_TRUE(d.plug.PlugInPlace(&d.view));
  EXPECT_EQ(plugfx::PlugDesk::SectionOf(moved)->GetConnectedSection(), plugfx::PlugDesk::SectionOf(peer));
  componentfx::ExpectMatrix(plugfx::PlugDesk::FrameWorld(moved), plugfx::PlugDesk::FrameWorld(peer), "docked");
  d.manager.Abort();

  // Far from everything: it stays where it lies, unconnected, without a word.
  d.nodeSelection.Clear();
  d.Select({far});
  ASSERT_TRUE(d.manager.Execute("simPlugPlay"));
  EXPECT_FALSE(d.plug.PlugInPlace(&d.view));
  EXPECT_FALSE(plugfx::PlugDesk::SectionOf(far)->IsConnected());
  componentfx::ExpectMatrix(componentfx::WorldOf(far), At(-900, 0), "in place");
  EXPECT_TRUE(d.warnings.empty());
}

TEST(PlugPlayCommand, AComponentHungUnderAnotherGetsAnArrowToItThatTheReparentHookRefreshes) {
  PlugCommandDesk d;
  rSimResource* parent = d.AddPlug("Parent", At(0, 0), {At(0, 0)});
  rSimResource* child = d.AddPlug("Child", At(0, 0), {At(0, 0)});
  child->Detach();
  parent->AddLastChild(child);
  child->Transform()->SetLocalMatrix(At(1000, 0));
  d.Select({child, parent});
  d.Ready();
  ASSERT_TRUE(d.manager.Execute("simPlugPlay"));
  // Only the component lying under another one has an arrow.
  ASSERT_EQ(d.plug.HandleCount(), 1);
  EXPECT_EQ(d.plug.GetHandle(0)->parent, child->Visualization());
  rPlugPlayHandles::ClearHandles(&d.manager);
  EXPECT_EQ(d.plug.HandleCount(), 0);
  rPlugPlayHandles::DrawHandles(&d.manager);
  EXPECT_EQ(d.plug.HandleCount(), 1);
  d.manager.Abort();
  EXPECT_EQ(d.plug.HandleCount(), 0);

  // A component that dies with its arrow drawn: the arrow is no longer
  // placed, and the command still deletes it, once.
  ASSERT_TRUE(d.manager.Execute("simPlugPlay"));
  ASSERT_EQ(d.plug.HandleCount(), 1);
  delete child;
  d.plug.RecalculateHandles();
  d.manager.Abort();
  EXPECT_EQ(d.plug.HandleCount(), 0);
}

TEST(PlugPlayCommand, TheArrowRunsFromTheComponentsCentreToItsParentsWithAHeadOfHalfTheLengthUpTo200) {
  struct Case {
    double x;  // the child's centre; the parent's box (around the origin) and
               // the child's make the parent's bound, centred at x / 2
    double h;  // head length and width (the shaft is half as wide); 0: no
               // arrow, -1: half the arrow's length
  };
  for (const Case& c : {Case{1000.0, 200.0}, Case{-300.0, -1.0}, Case{0.0, 0.0}}) {
    SCOPED_TRACE(c.x);
    PlugCommandDesk d;
    // No interfaces: their markers would be part of the bounds.
    rSimResource* parent = layoutfx::AddComponent(d.World(), "Parent");
    rSimResource* child = layoutfx::AddComponent(parent, "Child");
    // Turned by 30 degrees (not turned when the centres are to coincide
    // exactly), with its bound centre 5 along its own x axis: that centre
    // lies at (x, 0, 0).
    const double deg = c.h == 0.0 ? 0.0 : 30.0;
    const double turn = deg * 3.14159265358979323846 / 180.0;
    child->Transform()->SetLocalMatrix(At(c.x - 5.0 * std::cos(turn), -5.0 * std::sin(turn), 0, deg));
    for (auto [node, at] : {std::pair{static_cast<rSimNode*>(parent), 0.0}, std::pair{static_cast<rSimNode*>(child), 5.0}}) {
      node->SetGeometry(new rGeometry);
      node->GetGeometry()->AllocContainer()->AddSet(zstest::BoxMesh(rVector(1.0, 1.0, 1.0), rVector(at, 0.0, 0.0), false));
    }
    d.Select({child});
    d.Ready();
    ASSERT_TRUE(d.manager.Execute("simPlugPlay"));
    ASSERT_EQ(d.plug.HandleCount(), 1);
    // Recalculated after a display update (as on every pointer move), the
    // arrow is no part of the bounds it is measured from.
    d.World()->UpdateGraph(false);
    d.plug.RecalculateHandles();
    rDsgGroup* arrow = d.plug.GetHandle(0);
    const rMatrix centre = componentfx::WorldOf(child) * arrow->GetTransforms()->GetLocalMatrix();
    if (c.h == 0.0) {
      EXPECT_FALSE(arrow->IsShown());
      continue;
    }
    EXPECT_TRUE(arrow->IsShown());
    auto* line = dynamic_cast<rLineSet*>(arrow->GetGeoContainer()->GetSet(0));
    ASSERT_NE(line, nullptr);
    auto world = [&](int i) { return centre.Transform(line->GetPoint(i)->position); };
    // The tip at the centre of the parent's bound (which holds the child).
    zstest::ExpectVectorNear(world(4), componentfx::WorldOf(parent).Transform(parent->GetBound()->GetCenter()), 1e-6);
    zstest::ExpectVectorNear(centre.GetP(), rVector(c.x, 0.0, 0.0), 1e-6);
    zstest::ExpectVectorNear(world(7), world(0), 1e-9);
    auto dist = [](const rVector& a, const rVector& b) {
      const rVector v = a - b;
      return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    };
    const double h = c.h > 0.0 ? c.h : dist(world(4), centre.GetP()) / 2;
    EXPECT_NEAR(dist(world(3), world(5)), h, 1e-6);      // head width
    EXPECT_NEAR(dist(world(0), world(1)), h / 2, 1e-6);  // shaft width
    // The head's base lies h before the tip.
    const rVector base = (world(3) + world(5)) * 0.5;
    EXPECT_NEAR(dist(base, world(4)), h, 1e-6);
  }
}

}  // namespace
