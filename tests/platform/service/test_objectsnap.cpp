// Object snap: what the snap finds under the pointer for each snap flag,
// what it reports for the view's marker, how a click accepts, and the
// commands built on it (position, orientation, vector, measure).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "editscene.h"
#include "matrixsupport.h"
#include "scene/rframe.h"
#include "scene/rgeocontainer.h"
#include "scene/rpolymesh.h"
#include "service/rdragcommands.h"

namespace {

using editscene::kLeft;
using rCE = rCommandEvent;

// The pointer is taken as void so that one reported primitive can be looked up among points or
// polygons alike. Only addresses are compared; nothing is read through p.
template <class T>
bool ListHolds(const std::vector<T*>& list, const void* p) {
  return std::find(list.begin(), list.end(), static_cast<const T*>(p)) != list.end();
}

// A scene with two things to snap to: a box from -1 to 1 whose faces are triangles, and a frame
// well off to its side. The snap command is a member, so tests can drive it directly or watch it
// run below another command.
struct SnapFixture : editscene::Scene {
  rOsnapCommand osnap;
  rDsgElement* box = nullptr;
  rPolyMesh* mesh = nullptr;
  rDsgElement* holder = nullptr;
  rFrameSet* frames = nullptr;
  rFrame frame{"target"};

  SnapFixture() {
    // The position, orient, vector and measure commands are not handed this object by the tests;
    // they reach it through the manager, so it has to be registered before any of them runs.
    manager.RegisterCommand("simOsnap", &osnap);
    box = boxes.AddBox("box", 0.0, 0.0, 0.0);
    mesh = static_cast<rPolyMesh*>(boxscene::Scene::MeshOf(box));
    holder = new rDsgElement("frames");
    holder->AllocGeometry();
    frames = new rFrameSet;
    holder->GetGeoContainer()->AddSet(frames);
    boxes.world.AddLastChild(holder);
    // At (3, 0, 0), its Z along world X.
    rMatrix m;
    // A quarter turn about Y takes Z = (0, 0, 1) to (1, 0, 0). With its Z along X the frame gives
    // the orient tests a direction that differs from the start matrix.
    m.SetAxisAngle(0.0, 1.0, 0.0, 90.0);
    m.SetPosition(3.0, 0.0, 0.0);
    frame.SetMatrix(m);
    frames->AddFrame(&frame);
  }
  // The frame is a member of the fixture, so it is taken out of the set before it is destroyed;
  // otherwise the set would be left pointing at a dead object.
  ~SnapFixture() { frames->RemoveFrame(&frame); }
  // Clears the other flags as well, so a target can come from this one kind only.
  void Only(int flag) {
    for (int i = 0; i < rApplicationData::SnapFlagCount; ++i) app.SetSnapFlag(i, i == flag);
  }
  // AimDown writes the pixel of p into x and y. The release carries the Click bit, which makes the
  // pair a click and not a drag.
  void PressAt(const rVector& p) {
    int x = 0, y = 0;
    AimDown(p, x, y);
    Send(rCE::Press, x, y);
    Send(rCE::Release, x, y, kLeft | rCE::Click);
  }
};

}  // namespace

TEST(ObjectSnap, TargetsFollowTheSnapFlags) {
  enum Kind { None, Vertex, Polygon, Frame };
  struct Case {
    const char* what;
    int flag;  // -1: every flag
    rVector aim;
    // The offsets enclose the snap radius: 4 pixels still catch the frame, 9 miss the vertex.
    int dx;    // pixels off the aim
    Kind kind;
    rVector point;
    // Vertices, midpoints, centres and frames are taken from the geometry and must be exact. A
    // free face point comes from a whole pixel, so rounding moves it, and 0.02 allows for that.
    double tol;
    bool normalUp;  // a normal (0, 0, 1) is reported
  };
  // The top face is split along its diagonal, so a face centre is that of a triangle: the corners
  // (-1, -1), (1, -1) and (1, 1) give (1/3, -1/3). The point (0.3, 0.5) lies in the other
  // triangle, away from its corners, midpoints and centre.
  const Case cases[] = {
      {"a vertex near the pointer", rApplicationData::SnapPoints, rVector(1.0, 1.0, 1.0), 3, Vertex,
       rVector(1.0, 1.0, 1.0), 1e-9, false},
      {"an edge midpoint", rApplicationData::SnapPoints, rVector(0.0, -1.0, 1.0), 2, Polygon, rVector(0.0, -1.0, 1.0),
       1e-9, false},
      {"a face centre", rApplicationData::SnapFaceCenters, rVector(1.0 / 3, -1.0 / 3, 1.0), 0, Polygon,
       rVector(1.0 / 3, -1.0 / 3, 1.0), 1e-9, true},
      {"a face point with its normal", rApplicationData::SnapFaces, rVector(0.3, 0.5, 1.0), 0, Polygon,
       rVector(0.3, 0.5, 1.0), 0.02, true},
      {"a frame", rApplicationData::SnapFrames, rVector(3.0, 0.0, 0.0), 4, Frame, rVector(3.0, 0.0, 0.0), 1e-9, false},
      {"frames only: no vertex", rApplicationData::SnapFrames, rVector(1.0, 1.0, 1.0), 0, None, rVector(0.0), 0.0,
       false},
      {"points only: no face", rApplicationData::SnapPoints, rVector(0.3, 0.5, 1.0), 0, None, rVector(0.0), 0.0, false},
      {"everything: the face when no point is near", -1, rVector(0.3, 0.5, 1.0), 0, Polygon, rVector(0.3, 0.5, 1.0),
       0.02, true},
      {"beyond the radius", rApplicationData::SnapPoints, rVector(1.0, 1.0, 1.0), 9, None, rVector(0.0), 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SnapFixture f;
    if (c.flag < 0)
      for (int i = 0; i < rApplicationData::SnapFlagCount; ++i) f.app.SetSnapFlag(i, true);
    else
      f.Only(c.flag);
    int x = 0, y = 0;
    editscene::Scene::AimDown(c.aim, x, y);
    // FindTarget is called without running the command, so this covers the search alone, with no
    // events or accepting.
    const rOsnapTarget t = f.osnap.FindTarget(&f.view, x + c.dx, y);
    EXPECT_EQ(t.valid, c.kind != None);
    // Without a target the other fields have no expected value.
    if (c.kind == None) continue;
    zstest::ExpectVectorNear(t.point, c.point, c.tol);
    // The primitive is found in its set as the view's marker looks it up.
    switch (c.kind) {
      case Vertex:
        EXPECT_EQ(t.set, f.mesh);
        EXPECT_TRUE(ListHolds(f.mesh->Points(), t.primitive));
        EXPECT_FALSE(t.hasNormal);
        break;
      case Polygon:
        EXPECT_EQ(t.set, f.mesh);
        // An edge midpoint also arrives here: it is reported with a polygon as its primitive, not
        // with a vertex.
        EXPECT_TRUE(ListHolds(f.mesh->Polygons(), t.primitive));
        break;
      case Frame:
        EXPECT_EQ(t.set, f.frames);
        EXPECT_EQ(t.primitive, &f.frame);
        EXPECT_TRUE(t.wholeFrame);
        // A frame target carries the whole matrix and not just the point, so that a command can
        // use its orientation too.
        EXPECT_TRUE(t.frameMatrix.Equals(f.frame.GetMatrix(), 1e-12, 1e-12));
        break;
      case None:
        break;
    }
    // The element is the owner of the set that was hit, which is why frames and box sit in
    // different elements.
    EXPECT_EQ(t.element, c.kind == Frame ? f.holder : f.box);
    if (c.normalUp) {
      ASSERT_TRUE(t.hasNormal);
      zstest::ExpectVectorNear(t.normal, rVector(0.0, 0.0, 1.0), 1e-9);
    }
    // Finding a target does not mark it; the mark comes with the accepting click.
    EXPECT_FALSE(t.mark);
  }
}

TEST(ObjectSnap, MovesReportTargetsAndAClickAccepts) {
  SnapFixture f;
  f.Only(rApplicationData::SnapPoints);
  struct Events : rEventClient {
    // Keeps a copy of each target as it was when reported, so a later change in the command does
    // not alter the earlier entries.
    void Changed(rOsnapCommand* c) { targets.push_back(c->GetTarget()); }
    void Activation(rCommand*, bool on) { activation.push_back(on); }
    void Warning(int, const rString& text) { warnings.push_back(text.c_str()); }
    std::vector<rOsnapTarget> targets;
    std::vector<bool> activation;
    std::vector<std::string> warnings;
  } ev;
  // Connected before Execute, or the first activation would be missed.
  Connect(f.osnap.GetTargetChangedEvent(), &ev, &Events::Changed, &ev);
  Connect(f.osnap.GetActivationEvent(), &ev, &Events::Activation, &ev);
  Connect(f.manager.GetWarningEvent(), &ev, &Events::Warning, &ev);
  ASSERT_TRUE(f.manager.Execute(&f.osnap));
  EXPECT_EQ(ev.activation, std::vector<bool>{true});
  int x = 0, y = 0;
  editscene::Scene::AimDown(rVector(1.0, 1.0, 1.0), x, y);
  f.Send(rCE::Move, x + 2, y, 0);
  f.Send(rCE::Move, x + 1, y, 0);  // the same vertex: no new report
  // Both moves lie within reach of the same vertex, so only the change from no target to this one
  // is reported.
  ASSERT_EQ(ev.targets.size(), 1u);
  EXPECT_TRUE(ev.targets[0].valid);
  EXPECT_FALSE(ev.targets[0].mark);
  // Enter with no point typed warns; the command goes on.
  f.manager.CommandEnter();
  EXPECT_EQ(ev.warnings, std::vector<std::string>{"No snap point typed"});
  EXPECT_TRUE(f.osnap.IsActive());
  // A press on nothing keeps it running without a valid point.
  f.Send(rCE::Press, 700, 100);
  EXPECT_TRUE(f.osnap.IsActive());
  // No target lies under (700, 100), so the press leaves the command waiting.
  EXPECT_FALSE(f.osnap.IsValidSnapPoint());
  f.Send(rCE::Press, x, y);
  // The press alone accepts; no release has been sent yet.
  EXPECT_FALSE(f.osnap.IsActive());
  EXPECT_TRUE(f.osnap.IsValidSnapPoint());
  EXPECT_TRUE(f.osnap.GetTarget().mark);
  zstest::ExpectVectorNear(f.osnap.GetSnapPoint(), rVector(1.0, 1.0, 1.0), 1e-9);
  EXPECT_TRUE(ev.targets.back().mark);
  EXPECT_EQ(ev.activation, (std::vector<bool>{true, false}));
  // A run ended by Escape accepts nothing.
  ASSERT_TRUE(f.manager.Execute(&f.osnap));
  f.Key(27);
  EXPECT_FALSE(f.osnap.IsActive());
  // The point accepted in the run before was still valid, so this also shows that a new run starts
  // by dropping the old result.
  EXPECT_FALSE(f.osnap.IsValidSnapPoint());
}

// A point typed into the parameter bar stands for a click: the bar's Done
// (ManualEntryCompleted) or Enter accepts it, a point without normal or
// frame, and the snap command waiting on it uses it.
TEST(ObjectSnap, ATypedPointIsTakenAsAClickWouldBe) {
  // The two ways of accepting must lead to the same state, so everything but the one call is
  // shared.
  for (bool enter : {false, true}) {
    SCOPED_TRACE(enter ? "Enter" : "Done");
    SnapFixture f;
    rTranslateCommand translate;
    rPositionSnapCommand position;
    f.manager.RegisterCommand("simTranslate", &translate);
    struct Notes : rEventClient {
      void On(rCommand*, rCommand::NotificationType bits) { seen.push_back(int(bits)); }
      std::vector<int> seen;
    } snapNotes;
    Connect(f.osnap.GetNotificationEvent(), &snapNotes, &Notes::On, &snapNotes);
    ASSERT_TRUE(f.manager.Execute(&translate));
    // Position runs as a step above translate and starts the snap itself, which gives a stack of
    // three: translate, position, snap.
    ASSERT_TRUE(f.manager.Execute(&position, rCommand::SubStep));
    ASSERT_TRUE(f.osnap.IsActive());
    EXPECT_TRUE(f.osnap.AllowsManualEntry());
    EXPECT_FALSE(f.osnap.HasSnapPosition());
    // Done before anything was typed takes nothing.
    f.osnap.ManualEntryCompleted();
    EXPECT_TRUE(f.osnap.IsActive());

    f.osnap.SetSnapPosition(rVector(NAN, 0.0, 0.0));
    EXPECT_FALSE(f.osnap.HasSnapPosition()) << "a point that is not finite was taken";
    f.osnap.SetSnapPosition(rVector(2.0, -1.0, 4.0));
    // Exactly one notice: neither the early Done nor the refused NAN point may send one.
    EXPECT_EQ(snapNotes.seen, std::vector<int>{rCommand::TypedChanged});
    ASSERT_TRUE(f.osnap.HasSnapPosition());
    zstest::ExpectVectorNear(f.osnap.GetSnapPosition(), rVector(2.0, -1.0, 4.0), 0.0);
    // The pointer passing over the scene does not replace the typed point.
    int x = 0, y = 0;
    editscene::Scene::AimDown(rVector(1.0, 1.0, 1.0), x, y);
    // This pixel is over the vertex (1, 1, 1), which would be a valid target if the typed point
    // did not take precedence.
    f.Send(rCE::Move, x, y, 0);
    // Enter goes through the manager to the active command, while Done is called on the snap
    // itself.
    enter ? f.manager.CommandEnter() : f.osnap.ManualEntryCompleted();

    EXPECT_FALSE(f.osnap.IsActive());
    // Accepting ends the snap and the position step waiting on it, but not the utility below them.
    EXPECT_FALSE(position.IsActive());
    EXPECT_TRUE(translate.IsActive());
    ASSERT_TRUE(f.osnap.IsValidSnapPoint());
    EXPECT_FALSE(f.osnap.IsFrameSnap());
    EXPECT_FALSE(f.osnap.HasSnapNormal());
    zstest::ExpectVectorNear(f.osnap.GetSnapPoint(), rVector(2.0, -1.0, 4.0), 0.0);
    // The position step hands the point on: the object being moved now stands there.
    zstest::ExpectVectorNear(f.app.GetObjectMatrix().GetP(), rVector(2.0, -1.0, 4.0), 1e-12);
    // Translate is still running and is declared after f, so it is destroyed before the manager.
    // The abort comes while both exist.
    f.manager.Abort(true);
  }
}

// Each snap command runs as a step above a drag utility, takes its points from the snap and
// changes the utility's object matrix. It then ends and leaves the utility active.
TEST(ObjectSnap, SnapCommandsActOnTheRunningUtility) {
  struct Case {
    const char* what;
    int which;  // 0 position, 1 orient (robot), 2 orient (component), 3 vector
  };
  for (const Case& c : {Case{"position", 0}, Case{"orient robot Z", 1}, Case{"orient component Z", 2},
                        Case{"vector", 3}}) {
    SCOPED_TRACE(c.what);
    SnapFixture f;
    rTranslateCommand translate;
    rRotateCommand rotate;
    rPositionSnapCommand position;
    rOrientSnapCommand orient;
    rVectorCommand vector;
    f.manager.RegisterCommand("simTranslate", &translate);
    f.manager.RegisterCommand("simRotate", &rotate);
    struct Notes : rEventClient {
      void On(rCommand*, rCommand::NotificationType bits) { seen.push_back(int(bits)); }
      std::vector<int> seen;
    } notes;
    rMatrix start;
    // A start away from the origin separates the outcomes: position replaces it, orient keeps it
    // and vector adds to it.
    start.SetPosition(0.5, 0.5, 0.0);
    f.app.SetObjectMatrix(start);
    // Orienting works on the rotate utility; position and vector work on translate.
    rDragUtilityCommand& utility = c.which == 1 || c.which == 2 ? static_cast<rDragUtilityCommand&>(rotate) : translate;
    Connect(utility.GetNotificationEvent(), &notes, &Notes::On, &notes);
    ASSERT_TRUE(f.manager.Execute(&utility));
    rCommand* snap = c.which == 0 ? static_cast<rCommand*>(&position)
                     : c.which == 3 ? static_cast<rCommand*>(&vector)
                                    : static_cast<rCommand*>(&orient);
    orient.SetNormalAxisDirection(c.which == 1 ? rOrientSnapCommand::RobotZ : rOrientSnapCommand::ComponentZ);
    ASSERT_TRUE(f.manager.Execute(snap, rCommand::SubStep));
    // A vector needs two points, so it gets a vertex first; the press on the frame then completes
    // each of the four cases.
    if (c.which == 3) f.PressAt(rVector(1.0, 1.0, 1.0));
    f.PressAt(rVector(3.0, 0.0, 0.0));  // the frame
    EXPECT_FALSE(snap->IsActive());
    EXPECT_TRUE(utility.IsActive());
    // One change is reported for the whole step, also for the vector with its two presses.
    EXPECT_EQ(notes.seen, std::vector<int>{rCommand::TypedChanged});
    const rMatrix& m = f.app.GetObjectMatrix();
    switch (c.which) {
      case 0: zstest::ExpectVectorNear(m.GetP(), rVector(3.0, 0.0, 0.0), 1e-9); break;
      // The frame's Z, world X, serves as the normal. RobotZ turns the object's Z against it,
      // ComponentZ along it, and in both cases the position stays.
      case 1: zstest::ExpectVectorNear(m.GetA(), rVector(-1.0, 0.0, 0.0), 1e-9); zstest::ExpectVectorNear(m.GetP(), rVector(0.5, 0.5, 0.0), 1e-9); break;
      case 2: zstest::ExpectVectorNear(m.GetA(), rVector(1.0, 0.0, 0.0), 1e-9); zstest::ExpectVectorNear(m.GetP(), rVector(0.5, 0.5, 0.0), 1e-9); break;
      default:
        // The vector runs from the first point to the second: (3, 0, 0) - (1, 1, 1) = (2, -1, -1).
        // Added to the start (0.5, 0.5, 0) it gives (2.5, -0.5, -1).
        zstest::ExpectVectorNear(vector.GetVector(), rVector(2.0, -1.0, -1.0), 1e-9);
        zstest::ExpectVectorNear(m.GetP(), rVector(2.5, -0.5, -1.0), 1e-9);
        break;
    }
  }
}

// Measure runs on its own, without a utility below it, and ends by itself after the second point.
TEST(ObjectSnap, MeasurePostsTheDistance) {
  SnapFixture f;
  rMeasureCommand measure;
  struct Messages : rEventClient {
    void On(int, const rString& text) { texts.push_back(text.c_str()); }
    std::vector<std::string> texts;
  } messages;
  Connect(f.manager.GetMessageEvent(), &messages, &Messages::On, &messages);
  ASSERT_TRUE(f.manager.Execute(&measure));
  f.PressAt(rVector(1.0, 1.0, 1.0));
  f.PressAt(rVector(3.0, 0.0, 0.0));
  EXPECT_FALSE(measure.IsActive());
  // The offset (2, -1, -1) has the length √(4 + 1 + 1) ≈ 2.449.
  EXPECT_NEAR(measure.GetDistance(), std::sqrt(6.0), 1e-9);
  ASSERT_EQ(messages.texts.size(), 1u);
  // Only the numbers are searched for, with three decimals, so the wording around them can change.
  // The offset keeps its sign, second point minus first.
  EXPECT_NE(messages.texts[0].find("2.449"), std::string::npos);
  EXPECT_NE(messages.texts[0].find("2.000, -1.000, -1.000"), std::string::npos);
}

// Calls Orient directly, with no manager or scene. Z has to go to the normal by the shortest turn,
// so the X axis, which is at right angles to that turn in these cases, must come out unchanged.
TEST(ObjectSnap, OrientKeepsTheTurnAboutTheNormal) {
  rOrientSnapCommand orient;
  rMatrix m;
  m.SetPosition(1.0, 2.0, 3.0);  // identity orientation
  // The second normal has length 2, yet the resulting axis must be a unit vector. In the third
  // case Z has to turn right round to -Z, where the shortest turn has no axis of its own; X
  // staying put means that the half turn goes about X.
  const struct {
    unsigned char direction;
    rVector normal;
    rVector z;
    rVector x;
  } cases[] = {
      {rOrientSnapCommand::ComponentZ, rVector(0.0, 0.0, 1.0), rVector(0.0, 0.0, 1.0), rVector(1.0, 0.0, 0.0)},
      {rOrientSnapCommand::ComponentZ, rVector(0.0, 2.0, 0.0), rVector(0.0, 1.0, 0.0), rVector(1.0, 0.0, 0.0)},
      {rOrientSnapCommand::RobotZ, rVector(0.0, 0.0, 1.0), rVector(0.0, 0.0, -1.0), rVector(1.0, 0.0, 0.0)},
  };
  for (const auto& c : cases) {
    orient.SetNormalAxisDirection(c.direction);
    const rMatrix r = orient.Orient(m, c.normal);
    zstest::ExpectVectorNear(r.GetA(), c.z, 1e-12);
    zstest::ExpectVectorNear(r.GetN(), c.x, 1e-12);
    // The turn is about the object's own origin, so its position must not move.
    zstest::ExpectVectorNear(r.GetP(), rVector(1.0, 2.0, 3.0), 1e-9);
  }
  // A null normal leaves the matrix alone.
  EXPECT_TRUE(orient.Orient(m, rVector(0.0)).Equals(m, 0.0, 0.0));
}
