// The plug-and-play helper on its own, with a fixed view: which peer
// sections it finds (world space: 600 inclusive; screen space: 200 pixels),
// how it breaks ties and shadows, when it snaps and docks (250, 50 pixels),
// when it lets a docked component go, and what it unconnects at drag start.
#include <gtest/gtest.h>

#include "plugplaydesk.h"
#include "simulation/interface/rplugplayhelper.h"

namespace {

using plugfx::At;
using PlugHelperStatus = rPlugPlayHelper::plug_status;

struct PlugHelperDesk : plugfx::PlugDesk {
  PlugHelperDesk() {
    helper.SetWorldNode(World());
    plugfx::LookDownFrom300(view, graph);
  }
  // Starts a drag of the nodes (selected in that order).
  bool Begin(const std::vector<rSimNode*>& nodes) {
    Select(nodes);
    Ready();
    return helper.BeginPlugPlay(&resourceSelection, &view);
  }
  // Moves the dragged node by offset as the command does with the helper's
  // answer, then lets the helper search again.
  bool Step(rSimNode* dragged, const rVector& offset) {
    rVector result;
    const bool moved = helper.TranslatePlugPlay(componentfx::WorldOf(dragged), offset, result, &view);
    if (moved) {
      rMatrix m = dragged->Transform()->GetLocalMatrix();
      m.SetPosition(m.GetP() + result);
      dragged->Transform()->SetLocalMatrix(m);
    }
    helper.UpdatePlugPlay(&resourceSelection, false, &view);
    return moved;
  }

  rPlugPlayHelper helper;
  rDsgGraph graph;
  r3dWindowData view;
};

double PlugHelperOwnFrameX(rSimNode* c) { return plugfx::PlugDesk::FrameWorld(c).GetP().x; }

TEST(PlugPlayHelper, WorldSpaceFindsPeersUpTo600Inclusive) {
  struct Case {
    double gap;
    int candidates;
    PlugHelperStatus status;
  };
  for (const Case& c : {Case{600.0, 1, rPlugPlayHelper::BeyondMagnet}, Case{600.001, 0, rPlugPlayHelper::NoCandidate},
                        Case{250.0, 1, rPlugPlayHelper::WithinMagnet},
                        Case{250.001, 1, rPlugPlayHelper::BeyondMagnet}}) {
    SCOPED_TRACE(c.gap);
    PlugHelperDesk d;
    d.helper.SetScreenSpacePlugPlay(false);
    rSimResource* moved = d.AddPlug("Moved", At(0, 0), {At(0, 0)});
    d.AddPlug("Peer", At(c.gap, 0), {At(0, 0)});
    d.Begin({moved});
    EXPECT_EQ(d.helper.CandidateCount(), c.candidates);
    EXPECT_EQ(d.helper.GetCurrentStatus(), c.status);
    if (c.candidates == 1 && d.helper.CandidateCount() == 1) {
      EXPECT_DOUBLE_EQ(d.helper.GetCandidate(0)->distance, c.gap * c.gap);
    }
  }
}

TEST(PlugPlayHelper, NearlyEqualDistancesAreToldApartByTheFrameAngle) {
  // Two sections of one peer interface, the second farther by a squared
  // distance of extra and turned by angle2 against angle1 of the first.
  struct Case {
    double extra;
    double angle1, angle2;
    int winner;
  };
  for (const Case& c : {Case{0.05, 30.0, 10.0, 1}, Case{0.05, 10.0, 30.0, 0}, Case{0.05, 20.0, 20.0, 0},
                        Case{0.2, 30.0, 10.0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.extra << " " << c.angle1 << " " << c.angle2);
    PlugHelperDesk d;
    d.helper.SetScreenSpacePlugPlay(false);
    rSimResource* moved = d.AddPlug("Moved", At(0, 0), {At(0, 0)});
    const double far = std::sqrt(400.0 * 400.0 + c.extra);
    rSimResource* peer = d.AddPlug("Peer", At(0, 0), {At(400, 0, 0, c.angle1), At(0, far, 0, c.angle2)});
    d.Begin({moved});
    ASSERT_EQ(d.helper.CandidateCount(), 1);
    EXPECT_EQ(d.helper.GetCandidate(0)->peer, plugfx::PlugDesk::SectionOf(peer, c.winner));
  }
}

TEST(PlugPlayHelper, TheSmallerAngleToleranceOfAPairDecides) {
  // The peer's section is turned by turn degrees against the dragged one.
  struct Case {
    double ownTolerance, peerTolerance, turn;
    int candidates;
  };
  for (const Case& c : {Case{360.0, 360.0, 170.0, 1}, Case{10.0, 360.0, 20.0, 0}, Case{360.0, 10.0, 20.0, 0},
                        Case{10.0, 360.0, 5.0, 1}, Case{10.0, 360.0, 10.0, 1}}) {
    SCOPED_TRACE(testing::Message() << c.ownTolerance << " " << c.peerTolerance << " " << c.turn);
    PlugHelperDesk d;
    d.helper.SetScreenSpacePlugPlay(false);
    rSimResource* moved = d.AddPlug("Moved", At(0, 0), {At(0, 0)}, c.ownTolerance);
    d.AddPlug("Peer", At(400, 0), {At(0, 0, 0, c.turn)}, c.peerTolerance);
    d.Begin({moved});
    EXPECT_EQ(d.helper.CandidateCount(), c.candidates);
  }
}

TEST(PlugPlayHelper, ASectionConnectedElsewhereIsNoCandidateButOneConnectedToThePeerIs) {
  PlugHelperDesk d;
  d.helper.SetScreenSpacePlugPlay(false);
  rSimResource* moved = d.AddPlug("Moved", At(0, 0), {At(0, 0)});
  rSimResource* docked = d.AddPlug("Docked", At(0, 0), {At(0, 0)});
  rSimResource* near = d.AddPlug("Near", At(100, 0), {At(0, 0)});
  d.Ready();
  ASSERT_TRUE(plugfx::PlugDesk::SectionOf(moved)->Connect(plugfx::PlugDesk::SectionOf(docked)));
  // The frames coincide: the drag start keeps the connection.
  EXPECT_FALSE(d.Begin({moved}));
  ASSERT_EQ(d.helper.CandidateCount(), 1);
  EXPECT_EQ(d.helper.GetCandidate(0)->peer, plugfx::PlugDesk::SectionOf(docked));
  EXPECT_NE(d.helper.GetCandidate(0)->peer, plugfx::PlugDesk::SectionOf(near));
  EXPECT_EQ(d.helper.GetCurrentStatus(), rPlugPlayHelper::WithinMagnet);
}

TEST(PlugPlayHelper, OfCandidatesSharingOneSectionOnlyTheNearestIsUnshadowed) {
  PlugHelperDesk d;
  d.helper.SetScreenSpacePlugPlay(false);
  rSimResource* moved = d.AddPlug("Moved", At(0, 0), {At(0, 0)});
  rSimResource* nearPeer = d.AddPlug("Near", At(300, 0), {At(0, 0)});
  rSimResource* farPeer = d.AddPlug("Far", At(0, 500), {At(0, 0)});
  d.Begin({moved});
  ASSERT_EQ(d.helper.CandidateCount(), 2);
  for (int i = 0; i < 2; ++i) {
    const auto* c = d.helper.GetCandidate(i);
    EXPECT_EQ(c->shadowed, c->peer == plugfx::PlugDesk::SectionOf(farPeer)) << i;
  }
  EXPECT_EQ(d.helper.GetCurrentStatus(), rPlugPlayHelper::BeyondMagnet);
  (void)nearPeer;

  // Two dragged components, each near both peers: own and peer sections
  // both occur twice, and nothing is shadowed.
  PlugHelperDesk both;
  both.helper.SetScreenSpacePlugPlay(false);
  rSimResource* m1 = both.AddPlug("Moved1", At(0, 0), {At(0, 0)});
  rSimResource* m2 = both.AddPlug("Moved2", At(0, 450), {At(0, 0)});
  both.AddPlug("Near", At(300, 0), {At(0, 0)});
  both.AddPlug("Far", At(0, 500), {At(0, 0)});
  both.Begin({m1, m2});
  ASSERT_EQ(both.helper.CandidateCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(both.helper.GetCandidate(i)->shadowed) << i;
}

TEST(PlugPlayHelper, ADraggedComponentSnapsStaysAndDocksOnRelease) {
  for (bool screen : {false, true}) {
    SCOPED_TRACE(screen ? "screen" : "world");
    PlugHelperDesk d;
    d.helper.SetScreenSpacePlugPlay(screen);
    rSimResource* moved = d.AddPlug("Moved", At(-80, 0), {At(10, 0)});
    rSimResource* peer = d.AddPlug("Peer", At(100, 0), {At(0, 0, 0, 90)});
    ASSERT_FALSE(d.Begin({moved}));
    // 170 world units (pixels at this depth) apart: beyond the screen magnet,
    // within the world one, which snaps at the press already; a snap at the
    // press is held like a docked component, and the release leaves it
    // unconnected: only what snaps during the drag docks.
    if (screen) {
      EXPECT_EQ(d.helper.GetCurrentStatus(), rPlugPlayHelper::BeyondMagnet);
      EXPECT_TRUE(d.Step(moved, rVector(150, 0, 0)));
    }
    EXPECT_EQ(d.helper.GetCurrentStatus(), rPlugPlayHelper::WithinMagnet);
    // Snapped: the own frame lies on the peer frame, axes and all.
    componentfx::ExpectMatrix(plugfx::PlugDesk::FrameWorld(moved), plugfx::PlugDesk::FrameWorld(peer), "snapped");
    // Further pointer steps leave it where it snapped.
    EXPECT_FALSE(d.Step(moved, rVector(30, 0, 0)));
    componentfx::ExpectMatrix(plugfx::PlugDesk::FrameWorld(moved), plugfx::PlugDesk::FrameWorld(peer), "held");
    bool connected = false;
    EXPECT_EQ(d.helper.EndPlugPlay(&d.resourceSelection, connected, &d.view), screen);
    EXPECT_EQ(connected, screen);
    EXPECT_EQ(plugfx::PlugDesk::SectionOf(moved)->GetConnectedSection(),
              screen ? plugfx::PlugDesk::SectionOf(peer) : nullptr);
    EXPECT_EQ(d.helper.IsActive(), screen);
  }
}

// Pressed and released in place right on a matching free peer: a user's
// own press and release leave it unconnected; a drop (which connects where
// it snaps) connects it.
TEST(PlugPlayHelper, OnlyADropConnectsAComponentThatSnappedAtItsStart) {
  for (bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "drop" : "press and release");
    PlugHelperDesk d;
    rSimResource* moved = d.AddPlug("Moved", At(0, 0), {At(0, 0)});
    rSimResource* peer = d.AddPlug("Peer", At(0, 0), {At(0, 0)});
    d.Select({moved});
    d.Ready();
    ASSERT_FALSE(d.helper.BeginPlugPlay(&d.resourceSelection, &d.view, drop));
    ASSERT_EQ(d.helper.GetCurrentStatus(), rPlugPlayHelper::WithinMagnet);
    bool connected = false;
    EXPECT_EQ(d.helper.EndPlugPlay(&d.resourceSelection, connected, &d.view), drop);
    EXPECT_EQ(plugfx::PlugDesk::SectionOf(moved)->GetConnectedSection(),
              drop ? plugfx::PlugDesk::SectionOf(peer) : nullptr);
  }
}

TEST(PlugPlayHelper, ADockedComponentBreaksFreeBeyondTheMagnetDistance) {
  // Pulled by steps of step: it stays until the pulled distance exceeds the
  // limit (250 world units, or 50 pixels), then jumps and lets go.
  struct Case {
    bool screen;
    double step;
    int stepsHeld;
  };
  for (const Case& c : {Case{false, 10.0, 25}, Case{true, 2.0, 25}}) {
    SCOPED_TRACE(c.screen ? "screen" : "world");
    PlugHelperDesk d;
    d.helper.SetScreenSpacePlugPlay(c.screen);
    rSimResource* moved = d.AddPlug("Moved", At(-100, 0), {At(0, 0)});
    rSimResource* peer = d.AddPlug("Peer", At(0, 0), {At(0, 0)});
    ASSERT_TRUE(plugfx::PlugDesk::SectionOf(moved)->Connect(plugfx::PlugDesk::SectionOf(peer)));
    moved->Transform()->SetLocalMatrix(At(0, 0));
    d.Begin({moved});
    ASSERT_EQ(d.helper.GetStartStatus(), rPlugPlayHelper::WithinMagnet);
    ASSERT_EQ(d.helper.GetCurrentStatus(), rPlugPlayHelper::WithinMagnet);
    for (int i = 0; i < c.stepsHeld; ++i) ASSERT_FALSE(d.Step(moved, rVector(c.step, 0, 0))) << i;
    EXPECT_NEAR(PlugHelperOwnFrameX(moved), 0.0, 1e-9);
    EXPECT_TRUE(plugfx::PlugDesk::SectionOf(moved)->IsConnected());
    EXPECT_TRUE(d.Step(moved, rVector(c.step, 0, 0)));
    EXPECT_NEAR(PlugHelperOwnFrameX(moved), c.step * (c.stepsHeld + 1), 1.0);
    EXPECT_FALSE(plugfx::PlugDesk::SectionOf(moved)->IsConnected());
    EXPECT_NE(d.helper.GetStartStatus(), rPlugPlayHelper::WithinMagnet);
  }
}

TEST(PlugPlayHelper, AComponentPressedOnFreeSectionsIsPulledOffByThePointerAndConnectsOnlyWhereItSnaps) {
  // Placed right on a matching free peer (as a component loaded inside
  // another): the press snaps onto it, the pointer pulls it off like a
  // docked one, and a release away connects nothing. Dragged back, it snaps
  // and the release connects.
  struct Case {
    bool screen;
    double step;
    int stepsHeld;
  };
  for (const Case& c : {Case{false, 10.0, 25}, Case{true, 2.0, 25}}) {
    SCOPED_TRACE(c.screen ? "screen" : "world");
    PlugHelperDesk d;
    d.helper.SetScreenSpacePlugPlay(c.screen);
    rSimResource* moved = d.AddPlug("Moved", At(0, 0), {At(0, 0)});
    rSimResource* peer = d.AddPlug("Peer", At(0, 0), {At(0, 0)});
    rSimInterfaceSection* own = plugfx::PlugDesk::SectionOf(moved);
    rSimInterfaceSection* other = plugfx::PlugDesk::SectionOf(peer);
    ASSERT_FALSE(d.Begin({moved}));
    ASSERT_EQ(d.helper.GetCurrentStatus(), rPlugPlayHelper::WithinMagnet);
    for (int i = 0; i < c.stepsHeld; ++i) ASSERT_FALSE(d.Step(moved, rVector(c.step, 0, 0))) << i;
    EXPECT_NEAR(PlugHelperOwnFrameX(moved), 0.0, 1e-9);
    EXPECT_TRUE(d.Step(moved, rVector(c.step, 0, 0)));
    EXPECT_NEAR(PlugHelperOwnFrameX(moved), c.step * (c.stepsHeld + 1), 1.0);
    // Free now: it follows every step.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(d.Step(moved, rVector(c.step, 0, 0))) << i;
    const double releasedAt = c.step * (c.stepsHeld + 11);
    EXPECT_NEAR(PlugHelperOwnFrameX(moved), releasedAt, 1.0);
    bool connected = true;
    EXPECT_FALSE(d.helper.EndPlugPlay(&d.resourceSelection, connected, &d.view));
    EXPECT_FALSE(own->IsConnected());
    EXPECT_FALSE(other->IsConnected());
    EXPECT_NEAR(PlugHelperOwnFrameX(moved), releasedAt, 1.0);

    // The next drag brings it back within reach: it snaps and docks.
    ASSERT_FALSE(d.Begin({moved}));
    EXPECT_NE(d.helper.GetCurrentStatus(), rPlugPlayHelper::WithinMagnet);
    d.Step(moved, rVector(-releasedAt + c.step, 0, 0));
    ASSERT_EQ(d.helper.GetCurrentStatus(), rPlugPlayHelper::WithinMagnet);
    EXPECT_NEAR(PlugHelperOwnFrameX(moved), 0.0, 1e-9);
    EXPECT_TRUE(d.helper.EndPlugPlay(&d.resourceSelection, connected, &d.view));
    EXPECT_TRUE(connected);
    EXPECT_EQ(own->GetConnectedSection(), other);
  }
}

TEST(PlugPlayHelper, ScreenSpaceFindsPeersWithin200PixelsAndSnapsWithin50) {
  struct Case {
    double pixels;
    PlugHelperStatus status;
  };
  for (const Case& c : {Case{195, rPlugPlayHelper::BeyondMagnet}, Case{205, rPlugPlayHelper::NoCandidate},
                        Case{45, rPlugPlayHelper::WithinMagnet}, Case{55, rPlugPlayHelper::BeyondMagnet}}) {
    SCOPED_TRACE(c.pixels);
    PlugHelperDesk d;
    rSimResource* moved = d.AddPlug("Moved", At(0, 0), {At(0, 0)});
    // Off along the screen's vertical too: the measure is the distance on
    // the screen, whatever the direction.
    d.AddPlug("Peer", At(c.pixels * 0.6, c.pixels * 0.8), {At(0, 0)});
    d.Begin({moved});
    EXPECT_EQ(d.helper.GetCurrentStatus(), c.status);
    const double k = rPlugPlayHelper::PixelScale(&d.view);
    EXPECT_DOUBLE_EQ(d.helper.GetScreenMagnetThreshold(), k * 50 * 50);
    EXPECT_DOUBLE_EQ(d.helper.GetScreenIndicateThreshold(), k * 200 * 200);
  }
}

TEST(PlugPlayHelper, AtDragStartItUnconnectsPairsFartherApartThanARunningMaximum) {
  // Two interfaces, connected with their frames gap1 and gap2 apart (in
  // that order): each one farther apart than 1 and than every one chosen
  // before it is unconnected.
  struct Case {
    double gap1, gap2;
    bool first, second;  // still connected afterwards
  };
  for (const Case& c : {Case{3.0, 2.0, false, true}, Case{2.0, 3.0, false, false}, Case{0.5, 0.9, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.gap1 << " " << c.gap2);
    PlugHelperDesk d;
    d.helper.SetScreenSpacePlugPlay(false);
    rSimResource* moved = d.AddPlug("Moved", At(0, 0), {At(0, 0)});
    rSimResource* child = d.AddPlug("Child", At(0, 0), {At(0, 0)});
    child->Detach();
    moved->AddLastChild(child);
    rSimResource* peer1 = d.AddPlug("Peer1", At(c.gap1, 0), {At(0, 0)});
    rSimResource* peer2 = d.AddPlug("Peer2", At(0, c.gap2), {At(0, 0)});
    d.Ready();
    ASSERT_TRUE(plugfx::PlugDesk::SectionOf(moved)->Connect(plugfx::PlugDesk::SectionOf(peer1)));
    ASSERT_TRUE(plugfx::PlugDesk::SectionOf(child)->Connect(plugfx::PlugDesk::SectionOf(peer2)));
    EXPECT_EQ(d.Begin({moved}), !(c.first && c.second));
    EXPECT_EQ(plugfx::PlugDesk::SectionOf(moved)->IsConnected(), c.first);
    EXPECT_EQ(plugfx::PlugDesk::SectionOf(child)->IsConnected(), c.second);
  }
}

TEST(PlugPlayHelper, ComponentsDraggedWithTheirOwnChildrenFindNothing) {
  PlugHelperDesk d;
  d.helper.SetScreenSpacePlugPlay(false);
  rSimResource* moved = d.AddPlug("Moved", At(0, 0), {At(0, 0)});
  rSimResource* child = d.AddPlug("Child", At(0, 0), {At(50, 0)});
  child->Detach();
  moved->AddLastChild(child);
  d.AddPlug("Peer", At(100, 0), {At(0, 0)});
  d.Begin({moved, child});
  EXPECT_EQ(d.helper.CandidateCount(), 0);
}

}  // namespace
