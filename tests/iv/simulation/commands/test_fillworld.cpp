// "grfFillWorld": the view looks at the centre of the components' box from
// 3.5 half-diagonals, the world's own geometry (the floor) left out of the
// box and put back; an empty world is looked at from 15000 around the
// origin; a box of no extent moves the look-at point only; the run is no
// undo step, leaves the undo history and the world-modified flag alone.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../layoutfixture.h"
#include "cubemesh.h"
#include "foundation/rmatrix.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "service/r3dwindowdata.h"
#include "simulation/commands/rfillworldcommand.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {

// A step that can be undone: it counts up, its undo counts down.
class FillWorldCounterCommand : public rCommand {
public:
  struct Memento : rCommandMemento {};
  FillWorldCounterCommand() { AddState(&FillWorldCounterCommand::Step); }
  bool UndoSupported() override { return true; }
  rCommandMemento* CreateMemento() override { return new Memento; }
  int Undo(rCommandMemento&) override {
    --count;
    return Restored;
  }
  void Step() {
    ++count;
    SetNextState(nullptr);
  }
  int count = 0;
};

// The loading desk with "grfFillWorld" on a view of 400 x 300 and a floor
// of 10000 x 10000 hung on the world's own display element, as the program
// hangs it.
struct FillWorldDesk : layoutfx::Desk {
  FillWorldDesk() {
    view.SetViewport(0, 0, 400, 300);
    view.SetPerspective(35.0, 25.0, 5000.0);
    fill.SetWindowData(&view);
    manager.RegisterCommand("grfFillWorld", &fill);
    manager.RegisterCommand("testCountUp", &counter);
    floor = zstest::BoxMesh(rVector(5000, 5000, 1), rVector(0.0), true);
    World()->Visualization()->AllocGeometry()->GetContainer()->AddSet(floor);
    World()->UpdateGraph(false);
  }
  // A component at (x, y, z) holding a box of those half sizes about its
  // origin.
  rSimResource* Box(const char* name, const rVector& half, double x, double y, double z) {
    rSimResource* r = layoutfx::AddComponent(World(), name);
    rMatrix at;
    at.SetPosition(x, y, z);
    r->Transform()->SetLocalMatrix(at);
    r->GetGeometry()->AllocContainer()->AddSet(zstest::BoxMesh(half, rVector(0.0), true));
    World()->UpdateGraph(false);
    return r;
  }
  // A camera nothing above would give.
  void Scramble() {
    view.SetAngles(12.0, -17.0, false);
    view.SetLookAt(rVector(-500.0, 700.0, 30.0), false);
    view.SetDistance(777.0, true);
  }
  rGeoContainer* Own() { return World()->Visualization()->GetGeoContainer(); }

  r3dWindowData view;
  rFillWorldCommand fill;
  FillWorldCounterCommand counter;
  rGeoSet* floor = nullptr;
};

void FillWorldExpectVec(const rVector& got, const rVector& want, double tol, const char* what) {
  EXPECT_NEAR((got - want).Length(), 0.0, tol)
      << what << ": got (" << got.x << ", " << got.y << ", " << got.z << "), want (" << want.x << ", " << want.y
      << ", " << want.z << ")";
}

}  // namespace

TEST(FillWorldCommand, LooksAtTheComponentsFromThreeAndAHalfHalfDiagonalsOrAtTheOriginFrom15000) {
  struct Case {
    const char* name;
    // Components: box half sizes and place.
    std::vector<std::pair<rVector, rVector>> boxes;
    rVector lookAt;
    double distance;
  };
  // Two boxes spanning x -100..3100, y -50..2050, z 0..400: centre
  // (1500, 1000, 200), half-diagonal (1600, 1050, 200).
  const double twoBoxes = 3.5 * rVector(1600.0, 1050.0, 200.0).Length();
  const Case cases[] = {
      {"empty world", {}, rVector(0.0), 15000.0},
      {"one box", {{rVector(100, 200, 300), rVector(1000, -2000, 300)}}, rVector(1000, -2000, 300),
       3.5 * rVector(100, 200, 300).Length()},
      {"two boxes",
       {{rVector(100, 50, 100), rVector(0, 0, 100)}, {rVector(100, 50, 200), rVector(3000, 2000, 200)}},
       rVector(1500, 1000, 200),
       twoBoxes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillWorldDesk d;
    for (const auto& [half, at] : c.boxes) d.Box("Box", half, at.x, at.y, at.z);
    d.Scramble();
    ASSERT_TRUE(d.manager.Execute("grfFillWorld"));
    FillWorldExpectVec(d.view.GetLookAt(), c.lookAt, 1e-6, "look-at");
    EXPECT_NEAR(d.view.GetDistance(), c.distance, 1e-6 * c.distance);
    // The camera was updated: the eye stands that far back along the line
    // of sight, whose angles the command leaves alone.
    FillWorldExpectVec(d.view.GetEye(), c.lookAt - c.distance * d.view.GetViewDirection(), 1e-6 * c.distance, "eye");
    EXPECT_NEAR(d.view.GetHorizontalAngle(), 12.0, 1e-12);
    EXPECT_NEAR(d.view.GetVerticalAngle(), -17.0, 1e-12);
    // The floor, far larger than the components, did not count, and it is
    // back on the world afterwards, in the world's box again.
    ASSERT_NE(d.Own(), nullptr);
    ASSERT_EQ(d.Own()->Count(), 1);
    EXPECT_EQ(d.Own()->GetSet(0), d.floor);
    EXPECT_GE(d.World()->GetBound()->GetHalfDiagonal().x, 5000.0);
  }
}

TEST(FillWorldCommand, ABoxOfNoExtentMovesTheLookAtPointOnly) {
  FillWorldDesk d;
  // A component whose geometry is one point at (400, -300, 50).
  d.Box("Point", rVector(0.0), 400.0, -300.0, 50.0);
  ASSERT_TRUE(d.World()->GetBound()->IsValid());
  d.Scramble();
  const rMatrix pose = d.view.GetViewMatrix();
  ASSERT_TRUE(d.manager.Execute("grfFillWorld"));
  FillWorldExpectVec(d.view.GetLookAt(), rVector(400.0, -300.0, 50.0), 1e-9, "look-at");
  EXPECT_EQ(d.view.GetDistance(), 777.0);
  // The camera is not recomputed: the pose waits for the view's next update.
  EXPECT_TRUE(d.view.GetViewMatrix().Equals(pose, 1e-12, 1e-12));
  d.view.UpdateCamera();
  FillWorldExpectVec(d.view.GetEye(), rVector(400.0, -300.0, 50.0) - 777.0 * d.view.GetViewDirection(), 1e-6, "eye");
}

TEST(FillWorldCommand, IsNoUndoStepAndLeavesTheHistoryAndTheWorldAlone) {
  FillWorldDesk d;
  rSimResource* box = d.Box("Box", rVector(100.0), 0.0, 0.0, 100.0);
  ASSERT_TRUE(d.manager.Execute("testCountUp"));
  ASSERT_EQ(d.manager.GetUndoCount(), 1);
  d.manager.ClearWorldModified();
  const rMatrix placed = box->Transform()->GetLocalMatrix();

  d.Scramble();
  ASSERT_TRUE(d.manager.Execute("grfFillWorld"));
  EXPECT_NEAR(d.view.GetDistance(), 3.5 * rVector(100.0).Length(), 1e-9);
  EXPECT_EQ(d.manager.GetUndoCount(), 1);
  EXPECT_FALSE(d.manager.IsWorldModified());
  EXPECT_TRUE(box->Transform()->GetLocalMatrix().Equals(placed, 0.0, 0.0));
  // The one step in the history is still the earlier command's; the camera
  // stays where the fill put it.
  const rVector lookAt = d.view.GetLookAt();
  d.manager.Undo();
  EXPECT_EQ(d.counter.count, 0);
  FillWorldExpectVec(d.view.GetLookAt(), lookAt, 0.0, "look-at after the undo");
  EXPECT_FALSE(d.manager.IsUndoValid());

  // On an empty history it adds nothing either.
  ASSERT_TRUE(d.manager.Execute("grfFillWorld"));
  EXPECT_FALSE(d.manager.IsUndoValid());
}
