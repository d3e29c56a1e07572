// The router of a command manager's interactive mode, driven headless:
// view events through the manager over a top view of boxes whose groups
// stand for a component with a toggler and for a link with a joint
// manipulator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../control/jointfixture.h"
#include "cubemesh.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rcommand.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rmatreader.h"
#include "simulation/functionality/rjointmanipulator.h"
#include "simulation/interactive/rinteractive.h"
#include "simulation/interactive/rinteractiverouter.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

constexpr int kRouterHalf = 300;
constexpr int kRL = rCommandEvent::LeftButton;

class RoutedSwitchable : public rFunctionality {
public:
  void Turn(bool on) override {
    if (on) SetFlag(FlagOn);
    else ClearFlag(FlagOn);
  }
  bool On() { return TestFlag(FlagOn); }
};

// Takes what the router leaves, as a command waiting for input.
class LeftOver : public rCommand {
public:
  LeftOver() : rCommand(Interactive) {
    SetDoesNotChangeWorld(true);
    AddState(&LeftOver::Start);
  }
  std::vector<int> seen;

private:
  void Start() { ProcessEventMethod(&LeftOver::Input); }
  void Input(rCommandEvent* e, rWindowData*) { seen.push_back(e->GetType()); }
};

// A top view (one unit per pixel; world (x, y) at pixel (300 + x, 300 - y))
// of the component "Robot" (a box named "Switch" at (-100, 0), a toggler on
// it switching a behaviour), its link "Arm" (a box named "Grip" at (100, 0),
// a joint manipulator on it moving J1) and its link "Bare" (a box at
// (0, 100), no behaviour of its own).
struct RouterDesk {
  RouterDesk() {
    world.SetLevel(rDsgGroup::WorldLevel);
    graph.SetRootNode(&world);
    app.SetDisplayRoot(&graph);
    window.SetViewport(0, 0, 2 * kRouterHalf, 2 * kRouterHalf);
    window.SetOrthographic(true);
    window.SetPerspective(45.0, 1.0, 10000.0);
    window.SetAngles(0.0, -90.0, false);
    window.SetDistance(kRouterHalf / std::tan(22.5 / 57.29577951308232));
    router.SetApplicationData(&app);
    manager.SetInteractiveHandler(&router);

    rSimResource* c = cell.component;
    Show(c, rDsgGroup::ComponentLevel, -100, 0, "Switch");
    motor = new RoutedSwitchable;
    c->AddFunctionality(motor);
    toggler = new rFunctionalityToggler;
    c->AddFunctionality(toggler);
    toggler->SetReferenceName(rString("Switch"));
    toggler->AddToggle(motor);
    toggler->SetOnMaterial(rMatReader::FindMaterial("RouterOn", true));
    toggler->SetOffMaterial(rMatReader::FindMaterial("RouterOff", true));
    toggler->Resolve();
    toggler->Open(nullptr);

    arm = new rSimLink;
    arm->SetName("Arm");
    c->AddLastChild(arm);
    Show(arm, rDsgGroup::LinkLevel, 100, 0, "Grip");
    manipulator = new rJointManipulator;
    arm->AddFunctionality(manipulator);
    manipulator->SetReferenceName(rString("Grip"));
    manipulator->JointVariableName().SetValue("J1");
    manipulator->Resolve();
    manipulator->Open(nullptr);

    bare = new rSimLink;
    bare->SetName("Bare");
    c->AddLastChild(bare);
    Show(bare, rDsgGroup::LinkLevel, 0, 100, "Plain");
  }

  void Show(rSimNode* node, int level, double x, double y, const char* setName) {
    auto* g = new rDsgGroup("node");
    g->SetLevel(level);
    g->SetGroupData(node);
    rMatrix at;
    at.SetPosition(x, y, 0.0);
    g->AllocTransform()->SetLocalMatrix(at);
    world.AddLastChild(g);
    auto* e = new rDsgElement("box");
    e->AllocGeometry();
    rPolyMesh* mesh = zstest::TriangulatedCube(20.0);
    mesh->SetName(setName);
    e->GetGeoContainer()->AddSet(mesh);
    g->AddLastChild(e);
    rDsgUpdateInfo info;
    graph.Update(info);
  }
  void Send(int type, int state, double x, double y) {
    const int px = int(std::lround(kRouterHalf + x));
    const int py = int(std::lround(kRouterHalf - y));
    window.UpdateCursor(px, py);
    rCommandEvent e(type, state, 0, px, py);
    manager.ProcessEvent(&e, &window);
  }
  void Click(double x, double y) {
    Send(rCommandEvent::Press, kRL, x, y);
    Send(rCommandEvent::Release, kRL | rCommandEvent::Click, x, y);
  }
  double J1() const { return cell.Value(0); }

  jointfx::Cell cell{{{"J1", "-1000", "1000"}}};
  rDsgGroup world{"world"};
  rDsgGraph graph;
  rApplicationData app;
  r3dWindowData window;
  rCommandManager manager;
  rInteractiveRouter router;
  RoutedSwitchable* motor = nullptr;
  rFunctionalityToggler* toggler = nullptr;
  rSimLink* arm = nullptr;
  rJointManipulator* manipulator = nullptr;
  rSimLink* bare = nullptr;
};

}  // namespace

TEST(InteractiveRouter, AClickSwitchesTheTogglerAndADragTurnsTheManipulatorsJoint) {
  RouterDesk d;
  LeftOver rest;
  ASSERT_TRUE(d.manager.Execute(&rest));
  ASSERT_TRUE(d.motor->On());

  // The mode is off: nothing reaches the behaviours.
  d.Click(-100, 0);
  EXPECT_TRUE(d.motor->On());
  EXPECT_EQ(rest.seen, (std::vector<int>{2, 3}));

  d.manager.SetInteractiveMode(true);
  rest.seen.clear();
  d.Click(-100, 0);
  EXPECT_FALSE(d.motor->On());
  EXPECT_NE(d.toggler->GetPicked(), nullptr);
  d.Click(-95, 5);
  EXPECT_TRUE(d.motor->On());
  EXPECT_EQ(d.router.GetHeldNode(), nullptr);

  // The drag belongs to the link from the press on, also off its box.
  const double before = d.J1();
  d.Send(rCommandEvent::Press, kRL, 100, 0);
  EXPECT_EQ(d.router.GetHeldNode(), d.arm);
  for (double x = 110; x <= 160; x += 10) d.Send(rCommandEvent::Move, kRL, x, 0);
  d.Send(rCommandEvent::Release, kRL, 160, 0);
  EXPECT_DOUBLE_EQ(d.J1() - before, 60.0);
  EXPECT_EQ(d.router.GetHeldNode(), nullptr);
  EXPECT_TRUE(rest.seen.empty()) << "the waiting command saw the behaviours' input";

  // A press on empty space is left to the commands, with its drag.
  d.Send(rCommandEvent::Press, kRL, -200, -200);
  d.Send(rCommandEvent::Move, kRL, -150, -200);
  d.Send(rCommandEvent::Release, kRL, -150, -200);
  EXPECT_EQ(rest.seen, (std::vector<int>{2, 4, 3}));
  EXPECT_DOUBLE_EQ(d.J1() - before, 60.0);

  // Turning the mode off in the middle of a drag ends it.
  d.Send(rCommandEvent::Press, kRL, 100, 0);
  ASSERT_EQ(d.router.GetHeldNode(), d.arm);
  d.manager.SetInteractiveMode(false);
  EXPECT_EQ(d.router.GetHeldNode(), nullptr);
  d.manager.Abort(false);
}

TEST(InteractiveRouter, TheNodeThatAnswersForAHit) {
  RouterDesk d;
  // A link answers for itself; one without an interactive behaviour is
  // answered for by its component; the world by nobody.
  EXPECT_EQ(rInteractiveRouter::InteractiveNodeOf(d.arm), d.arm);
  EXPECT_EQ(rInteractiveRouter::InteractiveNodeOf(d.bare), d.cell.component);
  EXPECT_EQ(rInteractiveRouter::InteractiveNodeOf(d.cell.sim.GetWorld()), nullptr);
  EXPECT_EQ(rInteractiveRouter::InteractiveNodeOf(nullptr), nullptr);

  rRayHit hit;
  EXPECT_EQ(rInteractiveRouter::Pick(&d.window, &d.graph, 300 + 100, 300, hit), d.arm);
  ASSERT_NE(hit.GetGeoSet(), nullptr);
  EXPECT_EQ(hit.GetGeoSet()->GetName(), "Grip");
  EXPECT_EQ(rInteractiveRouter::Pick(&d.window, &d.graph, 10, 10, hit), nullptr);
  EXPECT_EQ(hit.GetGeoSet(), nullptr);
  rWindowData flat;
  EXPECT_EQ(rInteractiveRouter::Pick(&flat, &d.graph, 400, 300, hit), nullptr);

  // A press on the bare link reaches the component's toggler, which finds
  // no switch in the hit: not taken.
  d.manager.SetInteractiveMode(true);
  d.Click(0, 100);
  EXPECT_TRUE(d.motor->On());
  EXPECT_EQ(d.toggler->GetPicked(), nullptr);
}

namespace {

// The set named name in the view, and the element that holds it.
rDsgElement* RouterElementHolding(rDsgNode* node, const char* name) {
  if (rDsgElement* e = node->AsElement(); e && e->GetGeoContainer() && e->GetGeoContainer()->FindSet(name) >= 0)
    return e;
  for (rDsgNode* c = node->firstChild; c; c = c->next)
    if (rDsgElement* found = RouterElementHolding(c, name)) return found;
  return nullptr;
}

// Records the hits the behaviours' later events bring.
class HitRecorder : public rInteractive {
public:
  std::uint8_t ProcessInteractive(rCommandEvent* event, rWindowData*, rRayHit* hit) override {
    if (event && event->GetType() != rCommandEvent::None) {
      sets.push_back(hit ? hit->GetGeoSet() : nullptr);
      elements.push_back(hit ? hit->GetElement() : nullptr);
    }
    return 0;
  }
  std::vector<rGeoSet*> sets;
  std::vector<rDsgElement*> elements;
};

}  // namespace

// The geometry may be rebuilt while a gesture is held (the cell runs): the
// press's set goes, and the gesture's further presses, moves and release
// must not reach the behaviours with it, nor the toggler with the set it
// picked.
TEST(InteractiveRouter, AGestureOutlivesTheGeometryItPressed) {
  struct Case {
    const char* what;
    double x, y;
    const char* set;
  };
  for (const Case& c :
       {Case{"the toggler's switch", -100, 0, "Switch"}, Case{"the manipulator's grip", 100, 0, "Grip"}}) {
    SCOPED_TRACE(c.what);
    RouterDesk d;
    auto* recorder = new HitRecorder;
    rSimNode* held = c.x < 0 ? static_cast<rSimNode*>(d.cell.component) : d.arm;
    held->AddFunctionality(recorder);
    d.manager.SetInteractiveMode(true);
    d.Send(rCommandEvent::Press, kRL, c.x, c.y);
    ASSERT_EQ(d.router.GetHeldNode(), held);
    d.Send(rCommandEvent::Move, kRL, c.x + 5, c.y);
    ASSERT_EQ(recorder->sets.size(), 2u);
    ASSERT_NE(recorder->sets[1], nullptr) << "the press's set while it lives";
    EXPECT_EQ(recorder->sets[1]->GetName(), c.set);

    rDsgElement* element = RouterElementHolding(&d.world, c.set);
    ASSERT_NE(element, nullptr);
    element->GetGeoContainer()->Clear();  // the set is deleted
    const bool before = d.motor->On();
    d.Send(rCommandEvent::Press, kRL | rCommandEvent::MiddleButton, c.x + 5, c.y);
    d.Send(rCommandEvent::Move, kRL | rCommandEvent::MiddleButton, c.x + 10, c.y);
    d.Send(rCommandEvent::Release, kRL, c.x + 10, c.y);
    EXPECT_EQ(d.router.GetHeldNode(), nullptr);
    EXPECT_EQ(d.toggler->GetPicked(), nullptr);
    EXPECT_EQ(d.manipulator->GetPicked(), nullptr);
    EXPECT_EQ(d.motor->On(), before) << "the toggler switched through a set that is gone";
    ASSERT_EQ(recorder->sets.size(), 5u);
    for (std::size_t i = 1; i < recorder->elements.size(); ++i)
      EXPECT_EQ(recorder->elements[i], nullptr) << "a later event got the press's display element";
    for (std::size_t i = 2; i < recorder->sets.size(); ++i)
      EXPECT_EQ(recorder->sets[i], nullptr) << "a later event got a set that is gone";
  }
}
