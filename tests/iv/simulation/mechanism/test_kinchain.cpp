// Kinematic containers, nodes and chains on a robot standing on a linear
// track beside a two-axis positioner.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/rstream.h"
#include "kinchainfixture.h"
#include "kinsupport.h"
#include "matrixsupport.h"
#include "messagecollector.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/interface/rbasenoderesolver.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/mechanism/rkincontainer.h"
#include "simulation/mechanism/rkinnode.h"

using chainfx::Cell;
using kintest::Distance;
using zstest::At;

namespace {

// A chain with a base frame and a tool frame placed on the given nodes.
struct Chain {
  Chain(Cell& cell, rSimNode* baseNode, const rMatrix& basePos, rSimNode* toolNode, const rMatrix& toolPos) {
    base.Resolve(cell.robotCtrl, nullptr, nullptr, baseNode);
    base.SetPosition(basePos);
    tool.Resolve(cell.robotCtrl, nullptr, nullptr, toolNode);
    tool.SetPosition(toolPos);
    chain = std::make_unique<rKinChain>(cell.robotCtrl);
    chain->ReadFromController();
    chain->SetBase(&base);
    chain->SetTool(&tool);
  }
  // What the scene shows: the tool frame seen from the base frame.
  rMatrix Scene() const {
    rMatrix b, t;
    base.GetPosInWorld(b);
    tool.GetPosInWorld(t);
    return ~b * t;
  }
  rSimBaseFrame base;
  rSimBaseFrame tool;
  std::unique_ptr<rKinChain> chain;
};

}  // namespace

TEST(KinContainer, DefaultsAtResolutionAndTheJointMapInTheTokenForm) {
  Cell cell;
  rKinContainer& c = cell.robotCtrl->GetContainer();
  // Root: the component; flange: the deepest node of its own tree.
  EXPECT_EQ(c.GetRootNode(), cell.robot);
  EXPECT_EQ(c.GetFlangeNode(), cell.flange);
  // The track's deepest node is the carriage, not a node of the robot
  // standing on it.
  EXPECT_EQ(cell.trackCtrl->GetContainer().GetFlangeNode(), cell.carriage);
  // Three kinematic joints: one-to-one onto the robot's own joints.
  ASSERT_EQ(c.GetSlotCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.GetJoint(i), cell.robotCtrl->GetJoint(i));

  // Map slot 1 to the track's joint, write, read into a fresh controller.
  c.GetSlot(1)->Set(cell.trackCtrl->GetJoint(0));
  rMemoryStream out;
  ASSERT_TRUE(c.WriteContent(&out));
  const std::string text = out.GetText();
  EXPECT_NE(text.find("RootOffset "), std::string::npos);
  EXPECT_NE(text.find("FlangeOffset "), std::string::npos);
  EXPECT_NE(text.find("JointMap\n{\n"), std::string::npos);

  auto* copy = chainfx::AddController(cell.robot, {}, new rSimKinController(false));
  rKinContainer& d = copy->GetContainer();
  rMemoryStream in(text);
  rString key;
  while ((in >> key, in.GetError() == rStream::NoError)) ASSERT_TRUE(d.ReadToken(&in, key)) << key.c_str();
  ASSERT_EQ(d.GetSlotCount(), 3);
  // The references resolve through the robot controller's joint resolver.
  for (int i = 0; i < 3; ++i) d.GetSlot(i)->SetSourceResolver(&cell.robotCtrl->GetJointResolver());
  EXPECT_EQ(d.GetJoint(0), cell.robotCtrl->GetJoint(0));
  EXPECT_EQ(d.GetJoint(1), cell.trackCtrl->GetJoint(0));
  EXPECT_EQ(d.GetJoint(2), cell.robotCtrl->GetJoint(2));
}

TEST(KinContainer, JointMapEntriesCreateSlotsAndBadBlocksAreRefused) {
  Cell cell;
  auto* ctrl = chainfx::AddController(cell.robot, {}, new rSimKinController(false));
  rKinContainer& c = ctrl->GetContainer();
  rMemoryStream s("{ Joint 4 \"\" }");
  rString key("JointMap");
  ASSERT_TRUE(c.ReadToken(&s, key));
  ASSERT_EQ(c.GetSlotCount(), 5);
  const std::string name = c.GetSlot(4)->GetName().c_str();
  EXPECT_EQ(name.substr(name.size() - 7), "Joint_4");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c.GetJoint(i), nullptr);
  EXPECT_EQ(c.GetJointIndex(0), -1);

  for (const char* bad : {"Joint 1 \"\" }", "{ Slot 1 \"\" }", "{ Joint -1 \"\" }"}) {
    rMemoryStream b(bad);
    EXPECT_FALSE(c.ReadToken(&b, key)) << bad;
  }
  // A slot number far beyond any mechanism's joints makes no slots: the
  // entry is refused where the file's messages go.
  {
    zstest::MessageCollector messages;
    rMemoryStream b("{ Joint 2000000000 \"\" }");
    messages.context.AttachTo(&b);
    EXPECT_FALSE(c.ReadToken(&b, key));
    b.SetContext("Messages", nullptr);
    EXPECT_EQ(c.GetSlotCount(), 5);
    EXPECT_TRUE(messages.Has("joint map slot 2000000000 is refused; its slots would take more than 64 MiB"))
        << messages.All();
  }
  // A slot well past a thousand, whose slots fit the memory budget, is
  // taken: the map grows to hold it.
  {
    zstest::MessageCollector messages;
    rMemoryStream b("{ Joint 2000 \"\" }");
    messages.context.AttachTo(&b);
    EXPECT_TRUE(c.ReadToken(&b, key));
    b.SetContext("Messages", nullptr);
    EXPECT_EQ(c.GetSlotCount(), 2001);
    EXPECT_EQ(messages.All(), "");
  }
  rString other("Speed");
  rMemoryStream b("1");
  EXPECT_FALSE(c.ReadToken(&b, other));
}

TEST(KinContainer, AnImplicitMapIsNeitherWrittenNorPublished) {
  Cell cell;
  rMemoryStream out;
  ASSERT_TRUE(cell.trackCtrl->GetContainer().WriteContent(&out));
  EXPECT_EQ(out.GetText().find("JointMap"), std::string::npos);
  EXPECT_EQ(cell.trackCtrl->GetContainer().GetSlotCount(), 1);
  EXPECT_EQ(cell.trackCtrl->GetContainer().GetJoint(0), cell.trackCtrl->GetJoint(0));
}

TEST(KinNode, EmptyKinematicsAndEmptySlots) {
  Cell cell;
  rKinChain chain(cell.robotCtrl);
  // A node of a controller without kinematics evaluates nothing.
  auto* bare = chainfx::AddController(cell.robot, {}, new rSimKinController(false));
  std::unique_ptr<rKinNode> none(bare->CreateKinNode(&chain));
  EXPECT_EQ(none->GetKinObject(), nullptr);
  EXPECT_FALSE(none->Forward());
  EXPECT_FALSE(none->Inverse());
  EXPECT_FALSE(none->NearestConfig());

  // An empty slot is evaluated as 0 and never written back.
  cell.robotCtrl->GetContainer().GetSlot(1)->Set(nullptr);
  chain.ResetKinematics(&cell.robotCtrl->GetContainer());
  rKinNode* robot = chain.GetMaster();
  ASSERT_NE(robot, nullptr);
  EXPECT_EQ(robot->GetDest(1), nullptr);
  chain.SetValue(1, 7.0);
  ASSERT_TRUE(robot->Forward());
  EXPECT_DOUBLE_EQ(robot->GetPose()(1, 3), 0.0);
  robot->SetPose(At(1, 2, 3));
  ASSERT_TRUE(robot->Inverse());
  EXPECT_DOUBLE_EQ(chain.GetValue(0), 1.0);
  EXPECT_DOUBLE_EQ(chain.GetValue(1), 7.0);
  EXPECT_DOUBLE_EQ(chain.GetValue(2), 3.0);
}

TEST(KinChain, TrackAndPositionerOrderedAroundTheRobot) {
  Cell cell;
  rKinChain chain(cell.robotCtrl);
  // Positioner (reversed, beside the track) · track (carries the robot) · robot.
  rKinNode* n = chain.GetHead();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->GetContainer(), &cell.posCtrl->GetContainer());
  EXPECT_TRUE(n->IsReversed());
  n = n->GetNext();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->GetContainer(), &cell.trackCtrl->GetContainer());
  EXPECT_FALSE(n->IsReversed());
  n = n->GetNext();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n, chain.GetTail());
  EXPECT_EQ(n, chain.GetMaster());
  EXPECT_EQ(n->GetId(), 1);
  EXPECT_EQ(n->GetContainer(), &cell.robotCtrl->GetContainer());
  // Only the robot solves.
  EXPECT_TRUE(rKinChain::RobotTest(*chain.GetMaster()));
  EXPECT_FALSE(rKinChain::RobotTest(*chain.GetHead()));

  // The walks: every node head to tail, and the robot nodes alone; from
  // the end each starts again at its first node.
  std::vector<rKinNode*> all;
  for (auto it = chain.Begin(); it != chain.End(); ++it) all.push_back(&*it);
  EXPECT_EQ(all, (std::vector<rKinNode*>{chain.GetHead(), chain.GetHead()->GetNext(), chain.GetTail()}));
  EXPECT_EQ(chain.End().GetPos(), 3);
  EXPECT_EQ(&*++chain.End(), chain.GetHead());
  EXPECT_EQ(&*--chain.End(), chain.GetTail());
  auto robots = chain.RobotBegin();
  ASSERT_FALSE(robots == chain.RobotEnd());
  EXPECT_EQ(&*robots, chain.GetMaster());
  EXPECT_TRUE(++robots == chain.RobotEnd());
  EXPECT_EQ(chain.RobotEnd().GetPos(), 1);
  EXPECT_EQ(&*++robots, chain.GetMaster());
  // The master's resolver offers the same robot nodes.
  rPointerResolver& nodes = chain.GetResolver();
  std::vector<void*> offered;
  for (auto it = nodes.Begin(), end = nodes.End(); it != end; ++it) offered.push_back((*it).GetPointer());
  EXPECT_EQ(offered, (std::vector<void*>{chain.GetMaster()}));

  rKinChain empty;
  EXPECT_TRUE(empty.Begin() == empty.End());
  EXPECT_TRUE(++empty.Begin() == empty.End());
  EXPECT_TRUE(empty.RobotBegin() == empty.RobotEnd());
}

TEST(KinChain, ForwardAgreesWithTheSceneFromTheWorldAndFromThePositioner) {
  Cell cell;
  cell.Set("T1", 0.7);
  cell.Set("A1", 30);
  cell.Set("A2", -20);
  cell.Set("J1", 0.4);
  cell.Set("J2", -0.3);
  cell.Set("J3", 0.2);
  cell.sim.Update();
  const rMatrix tcp = At(0.05, 0, 0.1);
  // A base on the world (the robot's surroundings) and a work base on the
  // positioner's flange, which makes the evaluation start there.
  for (rSimNode* baseNode : {static_cast<rSimNode*>(cell.sim.GetWorld()), cell.tilt}) {
    Chain c(cell, baseNode, At(0.1, 0.2, 0), cell.flange, tcp);
    SCOPED_TRACE(baseNode->GetName());
    ASSERT_TRUE(c.chain->Forward());
    EXPECT_TRUE(c.chain->GetState() & rKinChain::TargetValid);
    const auto e = Distance(c.chain->GetTarget(), c.Scene());
    EXPECT_LT(e.position, 1e-9);
    EXPECT_LT(e.rotation, 1e-9);
  }
}

// A base on a world base node (the node a component's world base stands
// on, beside the devices) is measured from that node's parent: the offset
// of the node, then the frame's position.
TEST(KinChain, ABaseOnAWorldBaseNodeStandsAtItsOffset) {
  Cell cell;
  cell.Set("T1", 0.7);
  cell.Set("A1", 30);
  cell.Set("J1", 0.4);
  cell.Set("J2", -0.3);
  auto* worldBase = new dIzuzNode;
  rMatrix offset = At(0.3, -0.1, 0.05);
  offset.RotateRelZ(20);
  worldBase->SetOffset(offset);
  cell.sim.GetWorld()->AddLastChild(worldBase);
  cell.sim.Update();
  Chain c(cell, worldBase, At(0.1, 0.2, 0), cell.flange, At(0.05, 0, 0.1));
  rMatrix m;
  EXPECT_EQ(c.chain->FindBaseRoot(&c.base, m), cell.track);
  ASSERT_TRUE(c.chain->Forward());
  const auto e = Distance(c.chain->GetTarget(), c.Scene());
  EXPECT_LT(e.position, 1e-9);
  EXPECT_LT(e.rotation, 1e-9);
}

// A tool frame on a node that no device ends at but that carries the start
// device's flange is seen from that flange.
TEST(KinChain, AToolAboveTheStartDeviceIsSeenFromItsFlange) {
  Cell cell;
  cell.Set("T1", 0.7);
  cell.sim.Update();
  Chain c(cell, cell.sim.GetWorld(), rMatrix(), cell.track, At(0.2, 0, 0.3));
  rMatrix m;
  EXPECT_EQ(c.chain->FindToolFlange(&c.tool, m), cell.carriage);
  EXPECT_LT(Distance(Cell::World(cell.carriage) * m, Cell::World(cell.track) * At(0.2, 0, 0.3)).position, 1e-9);
}

TEST(KinChain, InverseSolvesOnlyTheMasterAndReachesTheTarget) {
  Cell cell;
  cell.Set("T1", 0.5);
  cell.Set("A1", 45);
  cell.sim.Update();
  Chain c(cell, cell.tilt, rMatrix(), cell.flange, rMatrix());
  ASSERT_TRUE(c.chain->Forward());
  rMatrix target = c.chain->GetTarget();
  target.SetPosition(target(0, 3) + 0.3, target(1, 3) - 0.2, target(2, 3) + 0.1);
  c.chain->SetTarget(target);
  ASSERT_TRUE(c.chain->Inverse());
  EXPECT_EQ(c.chain->GetState() & rKinChain::Failed, 0);
  // Track and positioner keep their joints (positions 3 to 5).
  EXPECT_DOUBLE_EQ(c.chain->GetValue(3), 0.5);
  EXPECT_DOUBLE_EQ(c.chain->GetValue(4), 45);
  // Written to the joints, the scene shows the target.
  c.chain->WriteToController(true);
  cell.sim.Update();
  EXPECT_LT(Distance(c.Scene(), target).position, 1e-9);

  // An unreachable target fails and records it.
  target.SetPosition(100, 0, 0);
  c.chain->SetTarget(target);
  EXPECT_FALSE(c.chain->NearestConfig());
  EXPECT_TRUE(c.chain->GetState() & rKinChain::Failed);
  EXPECT_FALSE(c.chain->MakeComplete());
}

// Removing the master leaves it the master: the evaluations fail while it is
// outside the chain, and once the node dies the chain has no master (it is
// held weakly, so nothing reaches the dead node).
TEST(KinChain, RemovingTheMasterLeavesItTheMasterUntilTheNodeDies) {
  Cell cell;
  Chain c(cell, cell.sim.GetWorld(), rMatrix(), cell.flange, rMatrix());
  rKinChain& chain = *c.chain;
  ASSERT_TRUE(chain.Forward());
  rKinNode* middle = chain.GetHead()->GetNext();
  EXPECT_FALSE(chain.RemoveNode(middle));  // only the ends
  std::unique_ptr<rKinNode> robot(chain.GetTail());
  ASSERT_EQ(robot.get(), chain.GetMaster());
  ASSERT_TRUE(chain.RemoveNode(robot.get()));
  EXPECT_EQ(chain.GetTail(), middle);
  EXPECT_EQ(chain.GetMaster(), robot.get());
  EXPECT_FALSE(chain.Inverse());
  EXPECT_TRUE(chain.GetState() & rKinChain::Failed);
  robot.reset();
  EXPECT_EQ(chain.GetMaster(), nullptr);
  EXPECT_FALSE(chain.Inverse());
  EXPECT_TRUE(chain.GetState() & rKinChain::Failed);
}

TEST(KinChain, CopiesAndMarks) {
  Cell cell;
  Chain c(cell, cell.sim.GetWorld(), rMatrix(), cell.flange, rMatrix());
  ASSERT_TRUE(c.chain->Forward());
  std::unique_ptr<rJointSet> copy(c.chain->Clone());
  auto* k = dynamic_cast<rKinChain*>(copy.get());
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->GetTail(), k->GetMaster());
  EXPECT_NE(k->GetMaster(), c.chain->GetMaster());
  EXPECT_EQ(k->GetTarget(), c.chain->GetTarget());
  EXPECT_TRUE(k->IsCompatible(c.chain.get()));
  EXPECT_FALSE(k->IsCompatible(nullptr));

  // The master's joints are marked, then every kinematic joint cleared.
  c.chain->MarkKinJoints();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(c.chain->GetMark(i), i < 3) << i;
  c.chain->SetMark(4, true);
  c.chain->UnmarkKinJoints();
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(c.chain->GetMark(i)) << i;
}

// A Forward whose walk fails (a node without a kinematic object) says so in
// the state, leaves in the target the walk as far as it went, and the point
// answers false to MakeComplete from then on.
TEST(KinChain, AForwardThatFailsMarksTheStateAndKeepsItsWalk) {
  Cell cell;
  Chain c(cell, cell.sim.GetWorld(), rMatrix(), cell.flange, rMatrix());
  rKinChain& chain = *c.chain;
  rMatrix set;
  set.SetPosition(0.25, 0.5, 0.75);
  chain.SetTarget(set);
  rKinContainer& container = cell.robotCtrl->GetContainer();
  rFwdKinematics* solver = container.GetKinematics();
  container.SetKinematics(nullptr);
  chain.ResetKinematics(&container);
  ASSERT_EQ(chain.GetMaster()->GetKinObject(), nullptr);
  EXPECT_FALSE(chain.Forward());
  EXPECT_TRUE(chain.GetState() & rKinChain::Failed);
  EXPECT_TRUE(chain.GetState() & rKinChain::TargetValid);
  EXPECT_FALSE(chain.GetTarget().Equals(set, 1e-9, 1e-9));
  EXPECT_FALSE(chain.MakeComplete());
  container.SetKinematics(solver);
  chain.ResetKinematics(&container);
}
