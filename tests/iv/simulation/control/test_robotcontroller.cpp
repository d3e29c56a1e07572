// The robot controller on the track-and-positioner cell: moves to Cartesian
// targets in joint and linear mode, binds and falls back from its solver,
// and keeps its frames in the token form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../mechanism/kinchainfixture.h"
#include "../mechanism/kinsupport.h"
#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rxmltree.h"
#include "scene/rgeocontainer.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/interface/rsimexportfield.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/mechanism/rlineartargetinterpolator.h"
#include "simulation/mechanism/rmotioninterpolator.h"
#include "simulation/mechanism/rnodetreekinematics.h"

using chainfx::Cell;

namespace {

struct RobotCell : Cell {
  explicit RobotCell(chainfx::SolverOn solverOn = chainfx::SolverOn::Robot) : Cell(new rSimRobotController, solverOn) {
    ctrl = static_cast<rSimRobotController*>(robotCtrl);
  }
  // The tool centre point in the world, as the scene shows it.
  rVector Tcp() {
    sim.Update();
    rMatrix m;
    ctrl->Tools().GetToolAt(0)->GetPosInWorld(m);
    return m.GetPosition();
  }
  rSimRobotController* ctrl;
};

rMatrix At(double x, double y, double z) {
  rMatrix m;
  m.SetPosition(x, y, z);
  return m;
}

double Gap(const rVector& a, const rVector& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

}  // namespace

TEST(RobotController, BindsItsSolverAndFallsBackToTheNodeTree) {
  RobotCell cell;
  EXPECT_TRUE(cell.ctrl->HasExternalKinematics());
  EXPECT_EQ(cell.ctrl->GetContainer().GetKinematics(), cell.solver);
  // Naming nothing: a node-tree kinematics of the controller's own.
  cell.ctrl->Kinematics().Set(nullptr);
  EXPECT_FALSE(cell.ctrl->HasExternalKinematics());
  EXPECT_NE(dynamic_cast<rNodeTreeKinematics*>(cell.ctrl->GetContainer().GetKinematics()), nullptr);
  // The points follow: the master has no solver now.
  rKinChain* target = cell.ctrl->GetTargetChain();
  ASSERT_NE(target, nullptr);
  EXPECT_FALSE(rKinChain::RobotTest(*target->GetMaster()));
  // Naming the solver again puts it back (the node tree goes).
  cell.ctrl->Kinematics().Set(cell.solver);
  EXPECT_EQ(cell.ctrl->GetContainer().GetKinematics(), cell.solver);
  EXPECT_TRUE(rKinChain::RobotTest(*target->GetMaster()));
}

TEST(RobotController, MovesInJointModeAndClosingRestoresTheJoints) {
  RobotCell cell;
  cell.ctrl->Open(nullptr);
  const rVector start = cell.Tcp();
  const rMatrix goal = At(start.x + 0.3, start.y - 0.2, start.z + 0.1);
  cell.ctrl->SetMotionMode(rSimController::SynchronizedMotion);
  const double time = cell.ctrl->MoveTo(goal);
  ASSERT_GT(time, 0.0);
  cell.ctrl->Update(time);
  EXPECT_LT(Gap(cell.Tcp(), goal.GetPosition()), 1e-9);
  cell.ctrl->Close(nullptr);
  EXPECT_LT(Gap(cell.Tcp(), start), 1e-12);
}

TEST(RobotController, LinearMoveKeepsTheToolOnTheLine) {
  RobotCell cell;
  cell.ctrl->Open(nullptr);
  cell.ctrl->SetMotionMode(rSimController::LinearMotion);
  EXPECT_EQ(cell.ctrl->GetTargetPoint()->GetInterpolatorType(), rMotionInterpolator::FindInterpolator("Linear"));
  const rVector a = cell.Tcp();
  const rVector b(a.x + 1.2, a.y + 0.5, a.z - 0.4);
  const double time = cell.ctrl->MoveTo(At(b.x, b.y, b.z));
  ASSERT_GT(time, 0.0);
  // Joint interpolation of this cartesian arm would also be straight; the
  // tool stays within 1e-9 of the segment and passes through it in order.
  const double length = Gap(a, b);
  double last = 0.0;
  for (int i = 1; i <= 20; ++i) {
    cell.ctrl->Update(time * i / 20.0);
    const rVector p = cell.Tcp();
    const double along = ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y) + (p.z - a.z) * (b.z - a.z)) / length;
    const rVector foot(a.x + (b.x - a.x) * along / length, a.y + (b.y - a.y) * along / length,
                       a.z + (b.z - a.z) * along / length);
    EXPECT_LT(Gap(p, foot), 1e-9) << i;
    EXPECT_GE(along, last - 1e-12) << i;
    last = along;
  }
  EXPECT_LT(Gap(cell.Tcp(), b), 1e-9);
}

TEST(RobotController, UnreachableTargetsAreReportedAndNothingMoves) {
  RobotCell cell;
  cell.ctrl->Open(nullptr);
  const rVector start = cell.Tcp();
  // The target point's state says the target is out of reach. Planned as
  // it stands, a move to it throws out of the interpolator to whoever asked
  // for the move, MoveTo's caller as well.
  cell.ctrl->SetTarget(At(50, 0, 0));
  EXPECT_TRUE(cell.ctrl->GetTargetChain()->GetState() & rKinChain::Failed);
  EXPECT_THROW(cell.ctrl->Move(), rMotionInterpolator::UnreachableException);
  EXPECT_THROW(cell.ctrl->MoveTo(At(50, 0, 0)), rMotionInterpolator::UnreachableException);
  EXPECT_TRUE(cell.ctrl->GetTargetChain()->GetState() & rKinChain::Failed);
  EXPECT_LT(Gap(cell.Tcp(), start), 1e-12);

  // A linear move whose line crosses a gap of the solver: both ends are
  // reachable, the middle is not, and the current point says so.
  cell.solver->gapAt = 0.2;
  cell.ctrl->SetMotionMode(rSimController::LinearMotion);
  const double time = cell.ctrl->MoveTo(At(start.x + 0.4, start.y, start.z));
  ASSERT_GT(time, 0.0);
  auto* current = dynamic_cast<rKinChain*>(cell.ctrl->GetCurrentPoint());
  ASSERT_NE(current, nullptr);
  cell.ctrl->Update(time * 0.5);
  EXPECT_TRUE(current->GetState() & rKinChain::Failed);
  cell.ctrl->Update(time);
  EXPECT_FALSE(current->GetState() & rKinChain::Failed);
  EXPECT_LT(Gap(cell.Tcp(), rVector(start.x + 0.4, start.y, start.z)), 1e-9);
}

// A speed, acceleration or deceleration of 0 sets no limit (as a joint's
// MaxSpeed of 0 does), and a parameter the target point lacks counts as 0:
// either way the linear move still ends with the tool at its target, never
// where it started.
TEST(LinearInterpolator, ZeroOrMissingLimitsSetNoLimitAndTheMoveEndsAtItsTarget) {
  struct Case {
    const char* what;
    const char* zeroed;  // parameter set to 0; null: all removed
    bool fasterThanDefaults;
  };
  const Case cases[] = {
      {"MaxSpeed 0", "MaxSpeed", false},
      {"Acceleration 0", "Acceleration", true},
      {"Deceleration 0", "Deceleration", true},
      {"parameters removed", nullptr, true},
  };
  double defaultTime = 0.0;
  {
    RobotCell cell;
    cell.ctrl->Open(nullptr);
    cell.ctrl->SetMotionMode(rSimController::LinearMotion);
    const rVector a = cell.Tcp();
    defaultTime = cell.ctrl->MoveTo(At(a.x + 0.5, a.y, a.z));
    ASSERT_GT(defaultTime, 0.0);
  }
  for (const Case& c : cases) {
    RobotCell cell;
    cell.ctrl->Open(nullptr);
    cell.ctrl->SetMotionMode(rSimController::LinearMotion);
    rJointSet* target = cell.ctrl->GetTargetPoint();
    if (c.zeroed) {
      ASSERT_TRUE(target->SetParameter(c.zeroed, 0.0)) << c.what;
    } else {
      // As after choosing the type on a bare set.
      rMotionInterpolator::Creator::RemoveVars(target);
      ASSERT_EQ(target->FindParameter("MaxSpeed"), nullptr);
    }
    const rVector a = cell.Tcp();
    const rVector b(a.x + 0.5, a.y, a.z);
    const double time = cell.ctrl->MoveTo(At(b.x, b.y, b.z));
    ASSERT_GE(time, 0.0) << c.what;
    if (c.fasterThanDefaults) {
      EXPECT_LT(time, defaultTime) << c.what;
    }
    cell.ctrl->Update(time + 1e-3);
    EXPECT_LT(Gap(cell.Tcp(), b), 1e-9) << c.what;
  }
}

TEST(RobotController, FramesAndKinematicsInTheTokenForm) {
  RobotCell cell;
  cell.ctrl->Bases().GetBaseAt(0)->SetPriority(-3);
  rMemoryStream out;
  ASSERT_TRUE(cell.ctrl->WriteContent(&out));
  const std::string text = out.GetText();
  EXPECT_NE(text.find("Kinematics "), std::string::npos);
  EXPECT_NE(text.find("Bases \"\"\n{\nBaseFrame \"rSimBaseFrame\""), std::string::npos);
  EXPECT_NE(text.find("Priority -3"), std::string::npos);
  EXPECT_NE(text.find("JointMap"), std::string::npos);

  rSimRobotController copy;
  rMemoryStream in(text + "MaxSpeed 3.5\nHideBases 1\n");
  rString key;
  while ((in >> key, in.GetError() == rStream::NoError)) ASSERT_TRUE(copy.ReadToken(&in, key)) << key.c_str();
  ASSERT_EQ(copy.Bases().Count(), 1);
  ASSERT_EQ(copy.Tools().Count(), 1);
  EXPECT_EQ(copy.Bases().GetBaseAt(0)->GetPriority(), -3);
  EXPECT_EQ(copy.GetToolIndexByName("Tcp"), 0);
  EXPECT_EQ(copy.GetToolIndexByName("tcp"), -1);
  EXPECT_EQ(copy.GetBaseIndexByName(""), -1);
  const auto e = kintest::Distance(copy.Tools().GetToolAt(0)->GetPosition(), cell.tcp);
  EXPECT_LT(e.position, 1e-12);
  // A frame that no controller resolved cannot be written.
  rMemoryStream again;
  EXPECT_THROW(copy.Bases().GetBaseAt(0)->Write(again), rAssertFailure);
}

TEST(RobotController, DefaultBaseByPriority) {
  rSimRobotController c;
  EXPECT_EQ(c.GetDefaultBaseIndex(), -1);
  for (int p : {0, 5, 5}) {
    auto* b = new rSimBaseFrame;
    b->SetPriority(p);
    c.Bases().Add(b);
  }
  EXPECT_EQ(c.GetDefaultBaseIndex(), 1);
}

TEST(BaseFrame, CopiesKeepThePriorityAndResetReturnsToTheEvaluatedPosition) {
  rSimRobotController owner;
  rSimBaseFrame f;
  f.SetName("Table");
  f.SetPriority(7);
  f.SetPosition(At(1, 2, 3));
  // A frame never resolved is not copied: the copy is a reported fault.
  EXPECT_THROW(std::unique_ptr<rSimExportable>(f.Clone()), rAssertFailure);
  f.Resolve(&owner, nullptr, nullptr);
  std::unique_ptr<rSimExportable> copy(f.Clone());
  auto* c = static_cast<rSimBaseFrame*>(copy.get());
  EXPECT_EQ(c->GetPriority(), 7);
  EXPECT_EQ(c->GetName(), "Table");

  bool signalled = false;
  struct Listener {
    bool* flag;
    void On(rSimBaseFrame*, bool reset) { *flag = reset; }
  } listener{&signalled};
  rEventClient client;
  Connect(f.GetChangeEvent(), &listener, &Listener::On, &client);
  f.GetTransforms()->SetLocalMatrix(At(9, 9, 9));
  f.Reset();
  EXPECT_TRUE(signalled);
  EXPECT_EQ(f.GetPosition(), At(1, 2, 3));
  client.DisconnectAll();
}

TEST(RobotController, TheWorldBaseIsCarriedByTheOutermostControlledComponent) {
  RobotCell cell;
  // The robot rides on the track, which has a controller of its own: the
  // track carries the one world base, and the drawn "World" frame is there.
  auto* world = dynamic_cast<dIzuzNode*>(cell.ctrl->GetWorldBaseNode());
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->GetParent(), cell.track);
  EXPECT_EQ(cell.ctrl->GetDefaultBaseNode(), world);
  rGeoContainer* shown = world->GetGeometry()->GetContainer();
  ASSERT_NE(shown, nullptr);
  EXPECT_GE(shown->FindSet(&cell.ctrl->GetWorldFrameSet()), 0);
  EXPECT_EQ(cell.ctrl->GetWorldFrame().GetUserData(), cell.ctrl);

  rString key("Bases");
  rMemoryStream in("\"\" { BaseFrame \"rSimBaseFrame\" { Frame \"Floor\" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 "
                   "Node \"*WORLD*\" } }");
  ASSERT_TRUE(cell.ctrl->ReadToken(&in, key));
  cell.ctrl->Resolve();
  const int i = cell.ctrl->GetBaseIndexByName("Floor");
  ASSERT_GE(i, 0);
  rSimBaseFrame* floor = cell.ctrl->GetBaseAt(i);
  EXPECT_EQ(floor->GetNode(), world);
  EXPECT_EQ(floor->GetElement().parent, world->Visualization());
  // Written back under the reserved name, not the node's own (empty) one.
  rMemoryStream out;
  ASSERT_TRUE(floor->Write(out));
  EXPECT_NE(out.GetText().find("Node \"*WORLD*\""), std::string::npos);
}

// A point of another robot assigned to this robot's point hands over its
// frames by name: this robot's own frames of those names are taken.
TEST(RobotController, AssigningAnotherRobotsPointTakesTheFramesOfTheSameName) {
  RobotCell a, b;
  rKinChain mine(a.ctrl), theirs(b.ctrl);
  mine.SetBase(a.ctrl->Bases().Get(0));
  mine.SetTool(a.ctrl->Tools().Get(0));
  theirs.SetBase(b.ctrl->Bases().Get(0));
  theirs.SetTool(b.ctrl->Tools().Get(0));
  ASSERT_TRUE(mine.Assign(&theirs));
  EXPECT_EQ(mine.GetBase(), a.ctrl->Bases().Get(0));
  EXPECT_EQ(mine.GetTool(), a.ctrl->Tools().Get(0));
  EXPECT_EQ(mine.GetTarget(), theirs.GetTarget());
}

// A robot's point holds its frames as the variables "Base" and "Tool" among
// its parameters, naming the robot's frames; another frame changes that
// variable, which finds the base root again, and is no change of the target.
TEST(RobotController, APointsFramesAreItsVariablesBaseAndTool) {
  RobotCell cell;
  auto* table = new rSimBaseFrame;
  table->SetName("Table");
  table->SetPosition(At(0.1, 0.2, 0.3));
  cell.ctrl->Bases().Add(table);
  cell.ctrl->Resolve();
  rSimBaseFrame* first = cell.ctrl->Bases().Get(0);
  ASSERT_NE(first, table);
  std::unique_ptr<rJointSet> point(cell.ctrl->CreatePoint());
  auto* chain = dynamic_cast<rKinChain*>(point.get());
  ASSERT_NE(chain, nullptr);
  const struct {
    const char* name;
    rSimBaseFrame* frame;
  } cases[] = {{"Base", first}, {"Tool", cell.ctrl->Tools().Get(0)}};
  for (const auto& c : cases) {
    auto* v = dynamic_cast<rKinChain::FrameVariable*>(chain->GetVariables().Find(c.name));
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_EQ(v->GetFlags(), 132u) << c.name;
    EXPECT_EQ(v->Get(), c.frame) << c.name;
  }

  struct Heard {
    int target = 0, base = 0;
    void OnTarget(rKinChain*) { ++target; }
    void OnBase(rVariable*) { ++base; }
  } heard;
  rEventClient client;
  Connect(chain->GetTargetEvent(), &heard, &Heard::OnTarget, &client);
  Connect(chain->GetBaseVariable().changeEvent, &heard, &Heard::OnBase, &client);
  const rMatrix before = chain->GetBaseMatrix();
  chain->SetBase(table);
  EXPECT_EQ(heard.base, 1);
  EXPECT_EQ(heard.target, 0);
  EXPECT_EQ(chain->GetState(), rKinChain::TargetValid);
  rMatrix seen;
  EXPECT_EQ(chain->FindBaseRoot(table, seen), chain->GetRoot());
  EXPECT_EQ(chain->GetBaseMatrix(), seen);
  EXPECT_FALSE(chain->GetBaseMatrix() == before);

  // A name typed into the variable chooses that frame the same way.
  rMemoryStream typed(std::string("\"") + first->GetName().c_str() + "\"");
  ASSERT_TRUE(chain->GetBaseVariable().ReadValue(&typed));
  chain->GetBaseVariable().NotifyChange();
  EXPECT_EQ(chain->GetBase(), first);
  EXPECT_EQ(chain->GetBaseMatrix(), before);
  EXPECT_EQ(heard.target, 0);
  client.DisconnectAll();

  // Each frame is written once, by name, where the point's variables have
  // it ("Interpolator", "Base", "Tool", then the interpolator's own), and
  // read back.
  chain->SetBase(table);
  std::unique_ptr<rXMLTree::Element> xml(chain->Serialize());
  const rXMLTree::Element* parameters = xml->FirstSubElementWithName("Parameters");
  ASSERT_NE(parameters, nullptr);
  std::vector<std::string> names, variables;
  std::string base;
  for (const rXMLTree::Content* c : *parameters) {
    if (const rXMLTree::Element* e = c->AsElement()) {
      names.push_back(e->GetAttribute("name"));
      if (names.back() == "Base") base = e->GetText().c_str();
    }
  }
  for (int i = 0; i < chain->GetVariables().Count(); ++i) variables.push_back(chain->GetVariables()[i]->GetName().c_str());
  EXPECT_EQ(names, variables);
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"Interpolator", "Base", "Tool"}));
  EXPECT_EQ(base, "Table");
  EXPECT_EQ(std::count(names.begin(), names.end(), "Base"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Tool"), 1);
  std::unique_ptr<rJointSet> again(cell.ctrl->CreatePoint());
  ASSERT_TRUE(again->Read(xml.get()));
  EXPECT_EQ(static_cast<rKinChain*>(again.get())->GetBase(), table);
}

TEST(RobotController, ADestroyedSolverHandsOverToTheNodeTree) {
  RobotCell cell;
  cell.ctrl->Open(nullptr);
  cell.robot->RemoveFunctionality(cell.solver);
  delete cell.solver;
  cell.solver = nullptr;
  EXPECT_FALSE(cell.ctrl->HasExternalKinematics());
  EXPECT_NE(dynamic_cast<rNodeTreeKinematics*>(cell.ctrl->GetContainer().GetKinematics()), nullptr);
  // The points evaluate through the node tree now: forward works, and a
  // Cartesian target has no solver to reach it.
  rKinChain* target = cell.ctrl->GetTargetChain();
  target->ReadFromController();
  EXPECT_TRUE(target->Forward());
  EXPECT_THROW(cell.ctrl->MoveTo(At(0, 0, 0)), rMotionInterpolator::UnreachableException);
}

// Resolved again with no solver named, the controller's container holds no
// kinematics until Finalize gives it a node tree of its own; the points
// evaluate meanwhile and after.
TEST(RobotController, ResolvedWithNothingNamedTheContainerHoldsNoKinematics) {
  RobotCell cell;
  cell.ctrl->Kinematics().Set(nullptr);
  ASSERT_NE(dynamic_cast<rNodeTreeKinematics*>(cell.ctrl->GetContainer().GetKinematics()), nullptr);
  cell.ctrl->Resolve();
  EXPECT_EQ(cell.ctrl->GetContainer().GetKinematics(), nullptr);
  EXPECT_FALSE(cell.ctrl->HasExternalKinematics());
  rKinChain* target = cell.ctrl->GetTargetChain();
  ASSERT_NE(target, nullptr);
  target->ReadFromController();
  EXPECT_TRUE(target->Forward());
  cell.ctrl->Finalize();
  EXPECT_NE(dynamic_cast<rNodeTreeKinematics*>(cell.ctrl->GetContainer().GetKinematics()), nullptr);
  target = cell.ctrl->GetTargetChain();
  ASSERT_NE(target, nullptr);
  target->ReadFromController();
  EXPECT_TRUE(target->Forward());
  // Named again, the solver is back in the container.
  cell.ctrl->Kinematics().Set(cell.solver);
  cell.ctrl->Resolve();
  EXPECT_EQ(cell.ctrl->GetContainer().GetKinematics(), cell.solver);
  EXPECT_TRUE(cell.ctrl->HasExternalKinematics());
}

namespace {

// A list that imports tool frames.
struct ToolShelf : rFunctionality, rSimToolList {
  ~ToolShelf() override { rSimToolList::UnConnectAll(); }
};

}  // namespace

TEST(RobotController, ACopyOwnsItsFramesAndADyingRobotTakesBackWhatItLent) {
  RobotCell cell;
  cell.ctrl->GetBaseAt(0)->SetPriority(4);
  std::unique_ptr<rFunctionality> made(cell.ctrl->Clone());
  auto* copy = dynamic_cast<rSimRobotController*>(made.get());
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->GetBaseCount(), 1);
  ASSERT_EQ(copy->GetToolCount(), 1);
  EXPECT_NE(copy->GetToolAt(0), cell.ctrl->GetToolAt(0));
  EXPECT_EQ(copy->GetToolAt(0)->Owner(), static_cast<rSimExportList*>(&copy->Tools()));
  EXPECT_EQ(copy->GetBaseAt(0)->GetPriority(), 4);
  EXPECT_EQ(copy->GetWorldFrame().GetName(), cell.ctrl->GetWorldFrame().GetName());
  EXPECT_EQ(copy->GetWorldFrame().GetUserData(), copy);

  // The copy lends its tool to a shelf; when the copy dies, the shelf
  // lets the frame go before it is destroyed, and listeners hear of it.
  ToolShelf shelf;
  rSimToolExportField lend, take;
  lend.SetList(&copy->Tools());
  take.SetList(&shelf);
  take.SetExport(false);
  ASSERT_TRUE(lend.Connect(&take));
  ASSERT_EQ(shelf.GetToolCount(), 1);
  rSimRobotController* dying = nullptr;
  struct Listener {
    rSimRobotController** seen;
    void On(rSimRobotController* c) { *seen = c; }
  } listener{&dying};
  rEventClient client;
  Connect(copy->GetDestroyEvent(), &listener, &Listener::On, &client);
  made.reset();
  EXPECT_EQ(dying, copy);
  EXPECT_EQ(shelf.GetToolCount(), 0);
  EXPECT_EQ(take.GetPeer(), nullptr);
}

// A robot whose solver sits on one of its links: the links (and the solver
// with them) die before the controller on the robot's root, whichever way
// the robot goes. Under the sanitizer build any call into the dead links or
// solver fails the test.
TEST(RobotController, ARobotWithItsSolverOnALinkIsTornDownCleanly) {
  using chainfx::SolverOn;
  struct Case {
    const char* name;
    SolverOn solverOn;
    void (*tearDown)(RobotCell&);
  } cases[] = {
      {"clear the world, solver on a link", SolverOn::Link, [](RobotCell& c) { c.sim.ClearWorld(); }},
      {"clear the world, solver on the robot", SolverOn::Robot, [](RobotCell& c) { c.sim.ClearWorld(); }},
      {"delete the robot, solver on a link", SolverOn::Link, [](RobotCell& c) { delete c.robot; }},
      {"delete the track carrying the robot", SolverOn::Link, [](RobotCell& c) { delete c.track; }},
      {"close the layout while running", SolverOn::Link,
       [](RobotCell& c) {
         c.ctrl->Open(nullptr);
         c.sim.ClearWorld();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RobotCell cell(c.solverOn);
    ASSERT_EQ(cell.ctrl->GetContainer().GetKinematics(), cell.solver);
    rSimRobotController* dying = nullptr;
    struct Listener {
      rSimRobotController** seen;
      void On(rSimRobotController* r) { *seen = r; }
    } listener{&dying};
    rEventClient client;
    Connect(cell.ctrl->GetDestroyEvent(), &listener, &Listener::On, &client);
    rSimRobotController* robot = cell.ctrl;
    c.tearDown(cell);
    EXPECT_EQ(dying, robot);
    client.DisconnectAll();
  }
}
