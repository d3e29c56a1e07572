// The joint jog command driven headless: synthetic view events through the
// command manager, an orthographic top view of boxes whose link groups
// carry simulation nodes with jog descriptions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../control/jointfixture.h"
#include "../layoutfixture.h"
#include "cubemesh.h"
#include "rt/rtcmdevent.h"
#include "rt/rtvariable.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rpolymesh.h"
#include "scene/rtransforms.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rcommandevent.h"
#include "service/rcommandexception.h"
#include "service/rcommandmanager.h"
#include "service/rhandlecontroller.h"
#include "simulation/commands/rjointjogcommand.h"
#include "simulation/commands/rlimittestcommand.h"
#include "simulation/control/rjoginfo.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"

namespace {

// Window pixels per world unit and the view's size: the top view shows
// world (x, y) at pixel (300 + x, 300 - y).
constexpr int kHalf = 300;

struct Hovers {
  std::vector<bool> seen;
  void On(bool on) { seen.push_back(on); }
};

// A top view (looking down -Z, orthographic, one unit per pixel) of link
// boxes, a command manager with the application data, "simLimitTest" and
// "wexJogJoint", and a joint "J1" (-170 .. 170) on the cell's component.
struct JogDesk {
  JogDesk() {
    world.SetLevel(rDsgGroup::WorldLevel);
    graph.SetRootNode(&world);
    app.SetDisplayRoot(&graph);
    manager.GetSelectionPool()->Register(&app);
    manager.RegisterCommand("simLimitTest", &limit);
    manager.RegisterCommand("wexJogJoint", &jog);
    Connect(jog.GetHoverEvent(), &hovers, &Hovers::On, &client);

    window.SetViewport(0, 0, 2 * kHalf, 2 * kHalf);
    window.SetOrthographic(true);
    window.SetPerspective(45.0, 1.0, 10000.0);
    window.SetAngles(0.0, -90.0, false);
    window.SetDistance(kHalf / std::tan(22.5 / 57.29577951308232));
  }
  ~JogDesk() { manager.GetSelectionPool()->UnRegister(&app); }

  // A box of half size h at (x, y) under a link group that stands for node.
  void Show(rSimNode* node, double x, double y, double h) {
    auto* g = new rDsgGroup("link");
    g->SetLevel(rDsgGroup::LinkLevel);
    g->SetGroupData(node);
    rMatrix at;
    at.SetPosition(x, y, 0.0);
    g->AllocTransform()->SetLocalMatrix(at);
    world.AddLastChild(g);
    auto* e = new rDsgElement("box");
    e->AllocGeometry();
    e->GetGeoContainer()->AddSet(zstest::TriangulatedCube(h));
    g->AddLastChild(e);
    rDsgUpdateInfo info;
    graph.Update(info);
  }
  // A jog description on node for the parameter.
  rJogInfo* Describe(rSimNode* node, rTVariable<double>* parameter, const char* dof, double scale = 1.0) {
    auto* info = new rJogInfo;
    info->GetDof().SetValue(dof);
    info->GetScale().SetValue(scale);
    info->GetVariable().Set(parameter);
    node->AddFunctionality(info);
    return info;
  }
  rSimNode* AddLink(const char* name) {
    auto* link = new rSimLink;
    link->SetName(name);
    cell.component->AddLastChild(link);
    return link;
  }
  bool Start() { return manager.Execute("wexJogJoint"); }

  // Events at world point (x, y) of the top view.
  void Send(int type, int state, double x, double y) {
    const int px = int(std::lround(kHalf + x));
    const int py = int(std::lround(kHalf - y));
    window.UpdateCursor(px, py);
    rCommandEvent e(type, state, 0, px, py);
    manager.ProcessEvent(&e, &window);
  }
  void Hover(double x, double y) { Send(rCommandEvent::Move, 0, x, y); }
  // Press at from, move to each point with the left button, release.
  void Drag(double fx, double fy, const std::vector<std::pair<double, double>>& path, int releaseBits = 0) {
    Send(rCommandEvent::Press, rCommandEvent::LeftButton, fx, fy);
    for (auto [x, y] : path) Send(rCommandEvent::Move, rCommandEvent::LeftButton, x, y);
    const auto [x, y] = path.empty() ? std::pair{fx, fy} : path.back();
    Send(rCommandEvent::Release, rCommandEvent::LeftButton | releaseBits, x, y);
  }

  jointfx::Cell cell{{{"J1", "-170", "170"}}};
  rSimJointInfo::JointVar& J1() { return cell.controller->GetJoint(0)->GetJointVar(); }
  rDsgGroup world{"world"};
  rDsgGraph graph;
  rCommandManager manager;
  rApplicationData app;
  rLimitTestCommand limit;  // on at construction
  rJointJogCommand jog;
  r3dWindowData window;
  Hovers hovers;
  rEventClient client;
};

}  // namespace

// The command shows no text of its own beyond its message: no name and no
// prompt for the status bar.
TEST(JointJog, HasNoNameOrPromptOfItsOwn) {
  rJointJogCommand jog;
  EXPECT_TRUE(jog.GetPrompt().IsEmpty()) << jog.GetPrompt().c_str();
}

TEST(JointJog, RotatesAboutTheAxisThroughThePickedPoint) {
  JogDesk d;
  d.Describe(d.cell.component, &d.J1(), "RZ");
  d.Show(d.cell.component, 0.0, 0.0, 50.0);
  ASSERT_TRUE(d.Start());
  // A quarter turn counter-clockwise seen from above is +90; the sweep in
  // between is followed, and back to the start gives the start value.
  d.Drag(40.0, 0.0, {{40.0, 40.0}, {0.0, 40.0}});
  EXPECT_NEAR(d.J1().GetValue(), 90.0, 0.5);
  EXPECT_FALSE(d.jog.IsDragging());
  EXPECT_EQ(d.jog.GetDof(), rJointJogCommand::RZ);
  EXPECT_NEAR(d.jog.GetPickedPoint().z, 50.0, 1e-9);  // the top face
  EXPECT_NEAR(d.jog.GetReferenceFrame().GetP().z, 50.0, 1e-9);
  // The angle is measured from the press, so back over the start is 0.
  d.Drag(0.0, 40.0, {{40.0, 40.0}, {40.0, 0.0}});
  EXPECT_NEAR(d.J1().GetValue(), 0.0, 0.5);
  d.Drag(40.0, 0.0, {{0.0, -40.0}});
  EXPECT_NEAR(d.J1().GetValue(), -90.0, 0.5);
}

TEST(JointJog, TranslatesAlongTheAxisWithTheScale) {
  JogDesk d;
  rTVariable<double> slide("Slide");
  d.Describe(d.cell.component, &slide, "TX", 2.0);
  d.Show(d.cell.component, 0.0, 0.0, 50.0);
  ASSERT_TRUE(d.Start());
  d.Drag(0.0, 0.0, {{10.0, 30.0}, {25.0, 5.0}});  // only the x part counts
  EXPECT_NEAR(slide.GetValue(), 50.0, 1e-6);
  slide.SetValue(0.0);
  rTVariable<double> lift("Lift");
  d.Describe(d.AddLink("Beside"), &lift, "TY");
  d.Show(d.cell.component->GetFirstChild(), 200.0, 0.0, 20.0);
  d.Drag(200.0, 0.0, {{200.0, -15.0}});
  EXPECT_NEAR(lift.GetValue(), -15.0, 1e-6);
  EXPECT_EQ(slide.GetValue(), 0.0);
}

// The value at the press, carried through a move that does not drag, shows
// the rounding and the wrap exactly.
TEST(JointJog, SnapsAndWrapsTheDraggedValue) {
  struct Row {
    const char* dof;
    bool translationSnap;
    bool rotationSnap;
    double step;
    double start;
    double expected;
  };
  const Row rows[] = {
      {"TX", true, false, 5.0, 7.4, 5.0},      {"TX", true, false, 5.0, -7.5, -10.0},
      {"TX", true, false, 5.0, 7.5, 10.0},     {"TX", false, false, 5.0, 7.4, 7.4},
      {"RZ", false, false, 0.0, 370.5, 10.5},  {"RZ", false, false, 0.0, -370.5, -10.5},
      {"RZ", false, false, 0.0, 359.75, 359.75}, {"RZ", false, true, 15.0, 367.0, 0.0},
      {"RZ", false, true, 15.0, -97.0, -90.0}, {"RX", false, false, 0.0, 725.25, 5.25},
  };
  for (const Row& r : rows) {
    JogDesk d;
    rTVariable<double> p("P");
    p.SetValue(r.start);
    d.Describe(d.cell.component, &p, r.dof);
    d.Show(d.cell.component, 0.0, 0.0, 50.0);
    d.app.SetTranslationSnap(r.translationSnap);
    d.app.SetTranslationStep(r.step);
    d.app.SetRotationSnap(r.rotationSnap);
    d.app.SetRotationStep(r.step);
    ASSERT_TRUE(d.Start());
    d.Drag(20.0, 10.0, {{20.0, 10.0}});
    EXPECT_NEAR(p.GetValue(), r.expected, 1e-9) << r.dof << " from " << r.start;
  }
}

TEST(JointJog, RoundingAndWrapTables) {
  struct Snap {
    double value, step, expected;
  };
  for (const Snap& s : {Snap{7.4, 5, 5}, Snap{-7.5, 5, -10}, Snap{2.5, 5, 5}, Snap{-2.4, 5, 0}, Snap{0.0, 5, 0},
                        Snap{7.4, 0, 7.4}, Snap{7.4, -5, 7.4}, Snap{1e300, 1, 1e300}})
    EXPECT_EQ(rJointJogCommand::SnapToStep(s.value, s.step), s.expected) << s.value << " / " << s.step;
  struct Wrap {
    double value, expected;
  };
  for (const Wrap& w : {Wrap{370.5, 10.5}, Wrap{-370.5, -10.5}, Wrap{360.0, 0.0}, Wrap{719.5, 359.5},
                        Wrap{-0.25, -0.25}, Wrap{12.0, 12.0}})
    EXPECT_DOUBLE_EQ(rJointJogCommand::WrapTurn(w.value), w.expected) << w.value;
}

// Past the joint's Max the value stops there only while the limit test is
// on; another limit parameter is always clamped.
TEST(JointJog, ClampsToLimits) {
  struct Row {
    bool joint;
    bool limitTest;
    double start;
    double expected;
  };
  const Row rows[] = {
      {true, true, 160.0, 170.0},
      {true, false, 160.0, 250.0},
      {false, true, 60.0, 100.0},
      {false, false, 60.0, 100.0},
      {false, false, -10.0, 80.0},
  };
  for (const Row& r : rows) {
    JogDesk d;
    rTLimitVariable<double> other("Other", 0.0, 100.0);
    rTVariable<double>* p = r.joint ? static_cast<rTVariable<double>*>(&d.J1()) : &other;
    p->SetValue(r.start);
    d.Describe(d.cell.component, p, "TX");
    d.Show(d.cell.component, 0.0, 0.0, 50.0);
    if (!r.limitTest) {
      ASSERT_TRUE(d.manager.Execute("simLimitTest"));  // flips it off
    }
    ASSERT_EQ(d.limit.IsChecked(), r.limitTest);
    ASSERT_TRUE(d.Start());
    d.Drag(-45.0, 0.0, {{45.0, 0.0}});
    EXPECT_NEAR(p->GetValue(), r.expected, 1e-6) << (r.joint ? "joint" : "other") << " from " << r.start;
  }
}

TEST(JointJog, DoubleClickReleaseGoesToTheNearerLimit) {
  struct Row {
    double value;
    double expected;
  };
  for (const Row& r : {Row{30.0, 170.0}, Row{0.0, 170.0}, Row{-50.0, -170.0}, Row{-170.0, -170.0}}) {
    JogDesk d;
    d.J1().SetValue(r.value);
    d.Describe(d.cell.component, &d.J1(), "RZ");
    d.Show(d.cell.component, 0.0, 0.0, 50.0);
    ASSERT_TRUE(d.Start());
    d.Send(rCommandEvent::Press, rCommandEvent::LeftButton, 20.0, 0.0);
    d.Send(rCommandEvent::Release, rCommandEvent::LeftButton | rCommandEvent::DoubleClick, 20.0, 0.0);
    EXPECT_EQ(d.J1().GetValue(), r.expected) << r.value;
  }
}

// A step parameter moves only to a step nearer to the dragged value than
// its present one, and snaps to its nearest step on release.
TEST(JointJog, StepParameterMovesByNearerSteps) {
  JogDesk d;
  rTStepVariable<double> p("Gear");
  for (double s : {0.0, 40.0, 90.0}) p.AddStep(s);
  p.SetValue(0.0);
  d.Describe(d.cell.component, &p, "TX");
  d.Show(d.cell.component, 0.0, 0.0, 50.0);
  ASSERT_TRUE(d.Start());
  d.Send(rCommandEvent::Press, rCommandEvent::LeftButton, -40.0, 0.0);
  struct Row {
    double x;  // the dragged value is x + 40
    double expected;
  };
  // 15: 0 stays nearest; 30: 40 is nearer; 65: 40 and 90 tie, the first
  // wins and the present step stays; 70: 90 is nearer.
  for (const Row& r : {Row{-25.0, 0.0}, Row{-10.0, 40.0}, Row{25.0, 40.0}, Row{30.0, 90.0}}) {
    d.Send(rCommandEvent::Move, rCommandEvent::LeftButton, r.x, 0.0);
    EXPECT_EQ(p.GetValue(), r.expected) << "dragged to " << r.x + 40.0;
  }
  d.Send(rCommandEvent::Release, rCommandEvent::LeftButton, 30.0, 0.0);
  EXPECT_EQ(p.GetValue(), 90.0);
  // A value set off the steps snaps to the nearest one on release.
  for (const Row& r : {Row{80.0, 90.0}, Row{60.0, 40.0}, Row{-5.0, 0.0}}) {
    p.SetValue(r.x);
    d.Send(rCommandEvent::Press, rCommandEvent::LeftButton, 0.0, 0.0);
    d.Send(rCommandEvent::Release, rCommandEvent::LeftButton, 0.0, 0.0);
    EXPECT_EQ(p.GetValue(), r.expected) << r.x;
  }
}

TEST(JointJog, HoverFollowsDescribedNodes) {
  JogDesk d;
  rTVariable<double> a("A"), b("B");
  rSimNode* first = d.AddLink("First");
  rSimNode* second = d.AddLink("Second");
  rSimNode* plain = d.AddLink("Plain");
  rJogInfo* infoA = d.Describe(first, &a, "TX");
  d.Describe(second, &b, "TX")->GetMessage().SetValue("Drag the second");
  d.Show(first, -100.0, 0.0, 20.0);
  d.Show(second, 0.0, 0.0, 20.0);
  d.Show(plain, 100.0, 0.0, 20.0);
  std::vector<rString> messages;
  struct Sink {
    std::vector<rString>* to;
    void On(int, const rString& text) { to->push_back(text); }
  } sink{&messages};
  rEventClient client;
  Connect(d.manager.GetMessageEvent(), &sink, &Sink::On, &client);
  ASSERT_TRUE(d.Start());

  d.Hover(-100.0, 0.0);
  d.Hover(-95.0, 0.0);  // the same description: no news
  d.Hover(0.0, 0.0);    // another described node: true again
  d.Hover(100.0, 0.0);  // undescribed: false once
  d.Hover(200.0, 0.0);  // nothing: no further signal
  EXPECT_EQ(d.hovers.seen, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(d.jog.GetCurrentJogInfo(), nullptr);
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages.back(), "Drag the second");

  // A right-button press works on the node of the last hover.
  d.Hover(-100.0, 0.0);
  EXPECT_EQ(d.jog.GetCurrentJogInfo(), infoA);
  d.Send(rCommandEvent::Press, rCommandEvent::RightButton, 150.0, 150.0);
  d.Send(rCommandEvent::Move, rCommandEvent::RightButton, 180.0, 150.0);
  d.Send(rCommandEvent::Release, rCommandEvent::RightButton, 180.0, 150.0);
  EXPECT_NEAR(a.GetValue(), 30.0, 1e-6);
  EXPECT_EQ(b.GetValue(), 0.0);

  d.manager.Abort();
  EXPECT_EQ(d.hovers.seen.back(), false);  // closing ends the feedback
}

TEST(JointJog, NothingUnderThePressDragsNothing) {
  JogDesk d;
  rTVariable<double> p("P");
  rSimNode* empty = d.AddLink("Undescribed");
  d.Describe(d.cell.component, &p, "TX");
  d.Describe(empty, nullptr, "TX");  // names no parameter
  d.Show(d.cell.component, 0.0, 0.0, 20.0);
  d.Show(empty, 100.0, 0.0, 20.0);
  ASSERT_TRUE(d.Start());
  d.Drag(200.0, 200.0, {{250.0, 200.0}});
  d.Drag(100.0, 0.0, {{150.0, 0.0}});
  EXPECT_EQ(p.GetValue(), 0.0);
  EXPECT_EQ(d.jog.GetParameter(), nullptr);
}

TEST(JointJog, FailsWithoutWindowDataAndKeepsTheUndoHistory) {
  rJointJogCommand jog;
  rCommandEvent e(rCommandEvent::Move, 0, 0, 0, 0);
  try {
    jog.ProcEvent(&e, nullptr);
    FAIL() << "no failure";
  } catch (const rCommandFailureException& x) {
    EXPECT_STREQ(x.what(), "No WindowData");
  }
  EXPECT_FALSE(jog.UndoInvalidate());
  EXPECT_FALSE(jog.SupportsOverrideActivation());
}

TEST(JointJog, RunSwitchesHandleFocusOffAndBack) {
  JogDesk d;
  rHandleController* handles = d.manager.GetHandleController();
  ASSERT_TRUE(handles->GetHandleFocusEventService());
  ASSERT_TRUE(d.Start());
  EXPECT_FALSE(handles->GetHandleFocusEventService());
  d.manager.Abort();
  EXPECT_TRUE(handles->GetHandleFocusEventService());
}

// A robot's motion point bound to the command follows the jogged joint:
// joint values and the Cartesian target.
TEST(JointJog, BoundChainFollowsTheJoints) {
  JogDesk d;
  layoutfx::Desk robotDesk;
  ASSERT_TRUE(robotDesk.Load("file://" + zstest::SamplePath("robot6.rsc"))) << robotDesk.lastError;
  auto* robot = dynamic_cast<rSimResource*>(robotDesk.World()->GetFirstChild());
  ASSERT_NE(robot, nullptr);
  auto* ctrl = dynamic_cast<rSimRobotController*>(robot->FindFunctionality("Controller"));
  ASSERT_NE(ctrl, nullptr);
  robot->EvaluateNodeTree(true);
  robot->FinalizeFunctions();
  ctrl->Open(nullptr);
  rSimNode* base = robot->GetFirstChild();
  ASSERT_NE(base, nullptr);
  auto& j1 = ctrl->GetJoint(0)->GetJointVar();
  d.Describe(base, &j1, "RZ");
  d.Show(base, 0.0, 0.0, 50.0);

  std::unique_ptr<rJointSet> point(ctrl->CreatePoint());
  auto* chain = dynamic_cast<rKinChain*>(point.get());
  ASSERT_NE(chain, nullptr);
  ASSERT_TRUE(chain->Forward());
  const rMatrix before = chain->GetTarget();
  d.jog.SetChain(point.get());
  EXPECT_EQ(d.jog.GetChain(), chain);
  ASSERT_TRUE(d.Start());
  d.Drag(40.0, 0.0, {{0.0, 40.0}});
  EXPECT_NEAR(j1.GetValue(), 90.0, 0.5);
  EXPECT_DOUBLE_EQ(chain->GetValues()[0], j1.GetValue());
  EXPECT_TRUE(chain->GetState() & rKinChain::TargetValid);
  // J1 turns the whole arm about the vertical: the tool's height stays and
  // its place turns by a quarter.
  const rVector p0 = before.GetP(), p1 = chain->GetTarget().GetP();
  EXPECT_NEAR(p1.z, p0.z, 1e-6);
  EXPECT_NEAR(std::hypot(p1.x, p1.y), std::hypot(p0.x, p0.y), 1e-6);
  EXPECT_GT(std::fabs(p1.x - p0.x) + std::fabs(p1.y - p0.y), 1.0);

  // A double-click sends the joint to its nearer limit; the point follows
  // that jump as well, or it would keep the joints from before it.
  const double dragged = j1.GetValue();
  d.Send(rCommandEvent::Press, rCommandEvent::LeftButton, 20.0, 0.0);
  d.Send(rCommandEvent::Release, rCommandEvent::LeftButton | rCommandEvent::DoubleClick, 20.0, 0.0);
  EXPECT_GT(std::fabs(j1.GetValue() - dragged), 1.0);
  EXPECT_DOUBLE_EQ(chain->GetValues()[0], j1.GetValue());

  // The point dies before the command: the binding clears itself.
  point.reset();
  EXPECT_EQ(d.jog.GetChain(), nullptr);
  EXPECT_EQ(d.jog.GetJointSet(), nullptr);
  d.manager.Abort();
}
