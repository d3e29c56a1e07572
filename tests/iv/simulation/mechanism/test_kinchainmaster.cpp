// The chain's "Master" variable and its resolver of robot nodes, and the
// proxies of the solver's per-point variables among the point's parameters.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/rstream.h"
#include "foundation/rxmltree.h"
#include "kinchainfixture.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/mechanism/rkincontainer.h"
#include "simulation/mechanism/rkinnode.h"

using chainfx::Cell;

namespace {

// The cartesian solver with two variables of its own per point: the
// configuration it was solved in and a free value.
class Configured : public chainfx::Xyz {
public:
  const char* GetTypeName() const override { return "Configured"; }
  rFunctionality* Clone() override { return new Configured(*this); }
  void FillKinObjectVarSpace(rVariableSpace* space) const override {
    auto* config = new rTVariable<rString>("Configuration");
    config->SetValue("Up");
    space->Add(config);
    space->Add(new rTVariable<double>("Free"));
  }
};

struct Counter {
  int n = 0;
  void On(rKinChain*) { ++n; }
};

rString ValueOf(rVariable* v) {
  rMemoryStream s;
  v->WriteValue(&s);
  return rString(s.GetText());
}

rVariable* ObjectVar(rKinNode* n, const char* name) { return n->GetKinObject()->GetVarSpace()->Find(name); }

}  // namespace

TEST(KinChainMaster, ResolvesRobotNodesByComponentNameAndId) {
  Cell cell;
  rKinChain chain(cell.robotCtrl);
  rKinNode* robot = chain.GetTail();
  ASSERT_EQ(chain.GetMaster(), robot);
  rKinChain::KinNodeResolver& r = chain.GetResolver();
  // Track and positioner evaluate forward only: no robot nodes.
  EXPECT_EQ(r.ResolveName("Robot"), robot);
  EXPECT_EQ(r.ResolveName("Track"), nullptr);
  EXPECT_EQ(r.ResolveName("robot"), nullptr);  // exact
  EXPECT_EQ(r.ResolveID(1), robot);
  EXPECT_EQ(r.ResolveID(2), nullptr);  // the track is no robot node
  EXPECT_EQ(r.GetName(robot), "Robot");
  EXPECT_EQ(r.GetID(robot), 1u);
  int walked = 0;
  for (auto it = r.Begin(), end = r.End(); !(it == end); ++it) {
    EXPECT_EQ(it->GetPointer(), robot);
    EXPECT_EQ(it->GetName(), "Robot");
    ++walked;
  }
  EXPECT_EQ(walked, 1);

  // The variable names the master by its component and takes a reference.
  rKinChain::MasterVariable& master = chain.GetMasterVariable();
  EXPECT_EQ(master.GetName(), "Master");
  EXPECT_EQ(ValueOf(&master), "\"Robot\"");
  master.Set(nullptr);
  EXPECT_EQ(chain.GetMaster(), nullptr);
  rMemoryStream in("\"Robot\"");
  ASSERT_TRUE(master.ReadValue(&in));
  EXPECT_EQ(master.Get(), robot);
  EXPECT_EQ(chain.GetMaster(), robot);

  // Registered among a behaviour's variables while wanted.
  rFunctionality holder;
  const int before = holder.VariableCount();
  chain.AddVars(&holder);
  ASSERT_EQ(holder.VariableCount(), before + 1);
  EXPECT_EQ(holder.GetVariable(before), &master);
  chain.RemVars(&holder);
  EXPECT_EQ(holder.VariableCount(), before);
}

TEST(KinChainMaster, CopiesAndAssignmentKeepTheMasterInTheirOwnNodes) {
  Cell cell;
  rKinChain chain(cell.robotCtrl);
  rKinChain copy(chain);
  EXPECT_EQ(copy.GetMaster(), copy.GetTail());
  EXPECT_NE(copy.GetMaster(), chain.GetMaster());
  EXPECT_EQ(copy.GetMasterVariable().Get(), copy.GetTail());
  rKinChain other(cell.robotCtrl);
  other.SetMaster(other.GetHead());
  ASSERT_TRUE(other.Assign(&chain));
  EXPECT_EQ(other.GetMaster(), other.GetTail());
}

TEST(KinChainMaster, SolverVariablesAppearAsProxiesOfThePoint) {
  Configured configured;
  Cell cell;
  rKinChain chain(cell.robotCtrl);
  EXPECT_EQ(chain.GetVariables().Find("Robot::Configuration"), nullptr);  // the plain solver has none
  rKinContainer& container = cell.robotCtrl->GetContainer();
  container.SetKinematics(&configured);
  chain.ResetKinematics(&container);
  rKinNode* robot = chain.GetMaster();
  ASSERT_NE(robot->GetKinObject(), nullptr);

  auto* proxy = dynamic_cast<rProxyVariable*>(chain.GetVariables().Find("Robot::Configuration"));
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->GetTarget(), ObjectVar(robot, "Configuration"));
  EXPECT_NE(chain.GetVariables().Find("Robot::Free"), nullptr);
  EXPECT_EQ(ValueOf(proxy), "\"Up\"");

  // Writing through the proxy changes the solver's variable and tells the
  // chain's listeners; so does a change of the variable itself.
  Counter changes;
  rEventClient client;
  Connect(chain.GetConfigEvent(), &changes, &Counter::On, &client);
  rMemoryStream in("\"Down\"");
  ASSERT_TRUE(proxy->ReadValue(&in));
  EXPECT_EQ(ValueOf(ObjectVar(robot, "Configuration")), "\"Down\"");
  EXPECT_EQ(changes.n, 1);
  static_cast<rTVariable<double>*>(ObjectVar(robot, "Free"))->SetValue(2.5);
  EXPECT_EQ(changes.n, 2);

  // The point's stored form carries the configuration, and reading it back
  // puts it into the reader's own solver variables.
  std::unique_ptr<rXMLTree::Element> stored(chain.Serialize());
  rKinChain other(cell.robotCtrl);
  ASSERT_NE(ObjectVar(other.GetMaster(), "Configuration"), ObjectVar(robot, "Configuration"));
  ASSERT_TRUE(other.Read(stored.get()));
  EXPECT_EQ(ValueOf(ObjectVar(other.GetMaster(), "Configuration")), "\"Down\"");
  EXPECT_EQ(ValueOf(ObjectVar(other.GetMaster(), "Free")), "2.5");

  // A copy stands for its own node's variables.
  std::unique_ptr<rJointSet> clone(chain.Clone());
  auto* k = static_cast<rKinChain*>(clone.get());
  auto* copied = dynamic_cast<rProxyVariable*>(k->GetVariables().Find("Robot::Configuration"));
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->GetTarget(), ObjectVar(k->GetMaster(), "Configuration"));
  EXPECT_EQ(ValueOf(copied), "\"Down\"");

  // Back to the plain solver: the proxies go with the old objects.
  container.SetKinematics(cell.solver);
  chain.ResetKinematics(&container);
  EXPECT_EQ(chain.GetVariables().Find("Robot::Configuration"), nullptr);
  EXPECT_EQ(chain.GetVariables().Find("Robot::Free"), nullptr);
  static_cast<rTVariable<double>*>(ObjectVar(k->GetMaster(), "Free"))->SetValue(1.0);
  EXPECT_EQ(changes.n, 2);  // the copy has listeners of its own
  container.SetKinematics(&configured);
  k->ResetKinematics(&container);
  container.SetKinematics(cell.solver);
  k->ResetKinematics(&container);
}

// Removing a node takes its proxies; "Master" stays on it until it dies.
TEST(KinChainMaster, RemovingANodeTakesItsProxiesAndLeavesTheMasterUntilItDies) {
  Configured configured;
  Cell cell;
  rKinContainer& container = cell.robotCtrl->GetContainer();
  container.SetKinematics(&configured);
  {
    rKinChain chain(cell.robotCtrl);
    ASSERT_NE(chain.GetVariables().Find("Robot::Free"), nullptr);
    std::unique_ptr<rKinNode> robot(chain.GetTail());
    ASSERT_TRUE(chain.RemoveNode(robot.get()));
    EXPECT_EQ(chain.GetVariables().Find("Robot::Free"), nullptr);
    EXPECT_EQ(chain.GetMaster(), robot.get());
    EXPECT_EQ(chain.GetResolver().ResolveName("Robot"), nullptr) << "no longer a node of the chain";
    robot.reset();
    EXPECT_EQ(chain.GetMaster(), nullptr);
    EXPECT_EQ(chain.GetMasterVariable().Get(), nullptr);
  }
  container.SetKinematics(cell.solver);
}
