// The collision switch and the joint-limit test: what a pass highlights,
// what a click does, and which joint the limit test names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../control/jointfixture.h"
#include "componentdesk.h"
#include "cubemesh.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rcollisiontraverser.h"
#include "scene/rdsggraph.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandevent.h"
#include "simulation/commands/rcollisiontestcommand.h"
#include "simulation/commands/rlimittestcommand.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

using layoutfx::AddComponent;

// Desk for the collision tests. It registers the command under test and records each message the
// manager sends, so a test can check both the materials in the scene and the text shown to the
// user.
struct CollisionDesk : componentfx::SelectionDesk {
  CollisionDesk() {
    manager.RegisterCommand("simCollisionTest", &collision);
    Connect(manager.GetMessageEvent(), this, &CollisionDesk::OnMessage, &client);
  }
  // Abort runs here because the command is a member: it is still alive in this body but is
  // destroyed before the base part that holds the manager. The display root is cleared because it
  // points to a graph local to a test, which dies before the desk.
  ~CollisionDesk() {
    manager.Abort();
    application.SetDisplayRoot(nullptr);
  }
  // A component (or, with component false, a bare group) with a cube of
  // half size 1 in its own material at (x, 0, 0).
  rSimNode* Box(const char* name, double x, bool component = true) {
    rSimNode* n = component ? static_cast<rSimNode*>(AddComponent(World(), name)) : new rSimGroup;
    // The bare group is attached by hand and gets no name, so the name argument counts for
    // components only.
    if (!component) World()->AddLastChild(n);
    rPolyMesh* mesh = zstest::TriangulatedCube(1.0);
    // Every box shares this one material, so comparing pointers with it tells an untouched box
    // from a highlighted one.
    mesh->SetMaterial(own.Get());
    n->GetGeometry()->AllocContainer()->AddSet(mesh);
    Place(n, x);
    return n;
  }
  // Sets an absolute x, not an offset, and updates the whole world so that the next pass sees the
  // new placement.
  void Place(rSimNode* n, double x) {
    rMatrix m;
    m.SetPosition(x, 0.0, 0.0);
    n->Transform()->SetLocalMatrix(m);
    World()->UpdateGraph(false);
  }
  // Reads the first set only, and needs a node that already has a geometry container, as those
  // from Box do.
  static rMaterial* MaterialOf(rSimNode* n) { return n->GetGeometry()->GetContainer()->GetSet(0)->GetMaterial(); }
  void OnMessage(int, const rString& text) { messages.push_back(text.Str()); }

  rCollisionTestCommand collision;
  rTSmartRefPtr<rMaterial> own = new rMaterial("Own");
  std::vector<std::string> messages;
};

}  // namespace

TEST(CollisionTestCommand, HighlightsBothOverlappingBoxesUntilTheyPart) {
  CollisionDesk d;
  rSimNode* tested = d.Box("Tested", 0.0);
  rSimNode* other = d.Box("Other", 1.5);  // overlaps by half a unit
  rSimNode* far = d.Box("Far", 10.0);
  d.collision.SetTestedResource(static_cast<rSimResource*>(tested));

  d.collision.CollisionTest();
  rCollisionTraverser& t = d.collision.GetTraverser();
  EXPECT_EQ(d.MaterialOf(tested), t.GetHilightMaterial(0)) << "the tested box: first slot";
  EXPECT_EQ(d.MaterialOf(other), t.GetHilightMaterial(1)) << "what it touches: second slot";
  EXPECT_EQ(d.MaterialOf(far), d.own.Get());
  // Without these two checks, a missing highlight material could match a box left with no
  // material, and the comparisons above would still pass.
  EXPECT_NE(t.GetHilightMaterial(0), nullptr);
  EXPECT_NE(t.GetHilightMaterial(1), nullptr);

  // The moved cube spans 4 to 6 and the tested one -1 to 1, so this pass finds no contact and must
  // put the shared material back on both.
  d.Place(other, 5.0);
  d.collision.CollisionTest();
  for (rSimNode* n : {tested, other, far}) EXPECT_EQ(d.MaterialOf(n), d.own.Get()) << n->GetName(nullptr);
}

// In a top view: a click on a component starts testing it; a click on
// nothing, or on geometry that belongs to no component, switches checking
// off with a message that names nothing.
TEST(CollisionTestCommand, ClickPicksTheTestedComponentAndElseSwitchesOff) {
  CollisionDesk d;
  rSimNode* box = d.Box("Box", -3.0);
  d.Box("Loose", 3.0, false);
  rDsgGraph graph;
  graph.SetRootNode(d.World()->Visualization());
  r3dWindowData view;
  componentfx::LookDown(view, graph);
  d.application.SetDisplayRoot(&graph);
  // The move comes before the press, as with a real mouse, so the command has seen the pointer at
  // the spot where the button goes down.
  auto click = [&](int x, int y) {
    rCommandEvent move(rCommandEvent::Move, 0, 0, x, y);
    d.manager.ProcessEvent(&move, &view);
    rCommandEvent press(rCommandEvent::Press, rCommandEvent::LeftButton, 0, x, y);
    d.manager.ProcessEvent(&press, &view);
  };
  // World x = 0 falls on pixel 400: the box at -3 is 100 pixels to the left, the loose one at 3 is
  // 100 to the right. Row 300 runs through both, and row 100 lies about 6 units away, well clear
  // of cubes that reach 1 unit.
  const int boxX = 300, looseX = 500, emptyY = 100, y = 300;  // 33.3 pixels a unit at the tops

  ASSERT_TRUE(d.manager.Execute("simCollisionTest"));
  EXPECT_TRUE(d.collision.IsChecked());
  rCommandEvent hover(rCommandEvent::Move, 0, 0, boxX, y);
  d.manager.ProcessEvent(&hover, &view);
  EXPECT_TRUE(box->Visualization()->TestFlag(0x400)) << "the component under the pointer is marked";
  click(boxX, y);
  EXPECT_EQ(d.collision.GetTestedResource(), box);
  EXPECT_FALSE(box->Visualization()->TestFlag(0x400));
  EXPECT_EQ(d.messages.back(), "Collision checking enabled: Box");
  // The pick ends the interactive command, while the checking it started stays on.
  EXPECT_EQ(d.manager.GetConcreteCommand(true), nullptr);

  // A run while a component is tested switches checking off.
  ASSERT_TRUE(d.manager.Execute("simCollisionTest"));
  EXPECT_FALSE(d.collision.IsTestEnabled());
  EXPECT_EQ(d.messages.back(), "Collision checking disabled");

  struct Case {
    const char* what;
    int x, y;
  } cases[] = {{"empty space", 400, emptyY}, {"a node of no component", looseX, y}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Checking is off at the start of each round, so this run switches it on. Clearing the
    // messages afterwards leaves only what the click itself sends.
    ASSERT_TRUE(d.manager.Execute("simCollisionTest"));
    EXPECT_TRUE(d.collision.IsTestEnabled());
    d.messages.clear();
    click(c.x, c.y);
    EXPECT_FALSE(d.collision.IsTestEnabled());
    EXPECT_FALSE(d.collision.IsChecked());
    EXPECT_EQ(d.collision.GetTestedResource(), nullptr);
    EXPECT_EQ(d.messages, (std::vector<std::string>{"Collision checking disabled"}));
  }
}

TEST(LimitTestCommand, NamesTheFirstJointOutOfItsLimitsInPreOrder) {
  struct Case {
    const char* what;
    std::vector<double> robot, second;  // joint values J1..J3 of each
    bool within;
    const char* message;
  } cases[] = {
      {"all within", {0, 0, 0}, {0, 0, 0}, true, ""},
      {"one joint out", {0, 95, 0}, {0, 0, 0}, false, "Joint J2 in component Robot exceeded limits."},
      {"two robots out", {0, -120, 150}, {200, 0, 0}, false, "Joint J2 in component Robot exceeded limits."},
      {"only the second robot out", {0, 0, 0}, {0, 0, -91}, false, "Joint K3 in component Second exceeded limits."},
      // Beyond the strict limit but within the joints' own tolerance: no
      // joint to name.
      {"out by less than the tolerance", {90 + 5e-7, 0, 0}, {0, 0, 0}, false,
       "Joint limits exceeded in component Robot."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    jointfx::Cell cell({{"J1", "-90", "90"}, {"J2", "-90", "90"}, {"J3", "-90", "90"}});
    // Added after the cell's own robot, so the walk reaches it later: with J2 at -120 and K1 at
    // 200, J2 is the one named.
    auto* second = new rSimResource;
    second->SetName("Second");
    cell.sim.GetWorld()->AddLastChild(second);
    rSimController* other = cell.AddController(second, {{"K1", "-90", "90"}, {"K2", "-90", "90"}, {"K3", "-90", "90"}});
    for (int i = 0; i < 3; ++i) {
      cell.controller->SetJointValue(i, c.robot[std::size_t(i)]);
      other->SetJointValue(i, c.second[std::size_t(i)]);
    }
    // A new command tests without being executed first; init_state below is what switches it off.
    rLimitTestCommand limit;
    rString message;
    EXPECT_EQ(limit.TestLimits(cell.sim.GetWorld(), message), c.within);
    EXPECT_EQ(message.Str(), c.message);

    // Switched off it looks at nothing.
    limit.init_state();
    EXPECT_FALSE(limit.IsChecked());
    rString none;
    // This holds even for the cases with joints out of range, which shows that the joints were not
    // examined.
    EXPECT_TRUE(limit.TestLimits(cell.sim.GetWorld(), none));
    EXPECT_TRUE(none.IsEmpty());
  }
}
