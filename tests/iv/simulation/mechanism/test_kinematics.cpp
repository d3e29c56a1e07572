// The kinematics behaviours and their objects: the defaults of the two
// abstract classes, copying and assigning objects, operations that need a
// solver on a forward-only kinematics, and the node-tree kinematics that
// reads a mechanism's chain of links (offsets, joints, pivots, the
// component's own variables).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kinsupport.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/kinetra.h"
#include "simulation/mechanism/rkinematics.h"
#include "simulation/mechanism/rnodetreekinematics.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

using namespace kintest;

namespace {

// A forward-only kinematics: the target's X position is the sum of the
// joints.
class SumForward : public rFwdKinematics {
public:
  int GetJointCount() const override { return 3; }
  bool Forward(rKinObject* o) const override {
    rMatrix t;
    t.SetPosition(o->GetJoints()[0] + o->GetJoints()[1] + o->GetJoints()[2], 0, 0);
    o->SetTarget(t);
    return true;
  }
};

// A solver with one parameter variable and custom data that counts its
// inverse calls; NearestConfig stays the default.
class CountingSolver : public rKinematics {
public:
  struct Data : rKinObject::CustomData {
    int inverses = 0;
    CustomData* Clone() const override { return new Data(*this); }
  };
  int GetJointCount() const override { return 2; }
  int GetSecondaryJointCount() const override { return 1; }
  bool Forward(rKinObject*) const override { return true; }
  bool Inverse(rKinObject* o) const override {
    auto* d = static_cast<Data*>(o->GetCustomData());
    ++d->inverses;
    o->GetJoints()[0] = o->GetTarget()(0, 3);
    return answer;
  }
  void FillKinObjectVarSpace(rVariableSpace* space) const override {
    space->Add(new rTVariable<double>("Param"));
  }
  rKinObject::CustomData* CreateCustomData() const override { return new Data; }
  bool answer = true;
};

TEST(KinematicsBase, DefaultsOfTheForwardAndTheFullKinematics) {
  SumForward fwd;
  EXPECT_EQ(fwd.GetSecondaryJointCount(), 0);
  EXPECT_EQ(fwd.GetSecondaryJointName(0), nullptr);
  std::unique_ptr<rKinObject> o(fwd.CreateKinObject());
  EXPECT_EQ(o->GetJointCount(), 3);
  EXPECT_EQ(o->GetSecondaryJointCount(), 0);
  EXPECT_EQ(o->GetCustomData(), nullptr);
  EXPECT_TRUE(o->UpdateSecondaryJoints());
  o->GetJoints()[0] = 1;
  o->GetJoints()[1] = 2;
  o->GetJoints()[2] = 3;
  ASSERT_TRUE(o->Forward());
  EXPECT_EQ(o->GetTarget()(0, 3), 6.0);
  // The solver operations need a full kinematics: false, nothing changed.
  const rMatrix before = o->GetTarget();
  EXPECT_FALSE(o->Inverse());
  EXPECT_FALSE(o->NearestConfig());
  EXPECT_FALSE(o->ConstrainParams());
  EXPECT_FALSE(o->RelaxParams());
  EXPECT_FALSE(o->ResolveJoints());
  EXPECT_EQ(o->GetJoints()[0], 1.0);
  EXPECT_EQ(o->GetTarget(), before);

  CountingSolver solver;
  std::unique_ptr<rKinObject> s(solver.CreateKinObject());
  ASSERT_NE(s->GetCustomData(), nullptr);
  ASSERT_EQ(s->GetVarSpace()->Count(), 1);
  EXPECT_EQ((*s->GetVarSpace())[0]->GetFlags() & 192u, 192u);
  EXPECT_FALSE(s->ConstrainParams());
  EXPECT_FALSE(s->RelaxParams());
  EXPECT_FALSE(s->ResolveJoints());
  // NearestConfig is Inverse, with its answer.
  rMatrix t;
  t.SetPosition(7, 0, 0);
  s->SetTarget(t);
  EXPECT_TRUE(s->NearestConfig());
  EXPECT_EQ(s->GetJoints()[0], 7.0);
  solver.answer = false;
  EXPECT_FALSE(s->NearestConfig());
  EXPECT_EQ(static_cast<CountingSolver::Data*>(s->GetCustomData())->inverses, 2);
}

TEST(KinematicsBase, CopiesAndAssignmentsAreIndependent) {
  CountingSolver solver;
  std::unique_ptr<rKinObject> a(solver.CreateKinObject());
  a->GetJoints()[0] = 1.5;
  a->GetSecondaryJoints()[0] = -2;
  rMatrix t;
  t.SetPosition(1, 2, 3);
  a->SetTarget(t);
  static_cast<CountingSolver::Data*>(a->GetCustomData())->inverses = 5;
  static_cast<rTVariable<double>*>(a->GetVarSpace()->Find("Param"))->SetValue(9);

  rKinObject copy(*a);
  EXPECT_EQ(copy.GetKinematics(), &solver);
  EXPECT_EQ(copy.GetJoints()[0], 1.5);
  EXPECT_EQ(copy.GetSecondaryJoints()[0], -2.0);
  EXPECT_EQ(copy.GetTarget(), t);
  ASSERT_NE(copy.GetCustomData(), a->GetCustomData());
  EXPECT_EQ(static_cast<CountingSolver::Data*>(copy.GetCustomData())->inverses, 5);
  auto* param = static_cast<rTVariable<double>*>(copy.GetVarSpace()->Find("Param"));
  ASSERT_NE(param, a->GetVarSpace()->Find("Param"));
  EXPECT_EQ(param->GetValue(), 9.0);
  copy.GetJoints()[0] = 0;
  EXPECT_EQ(a->GetJoints()[0], 1.5);

  // Assignment keeps the target object's kinematics and takes the rest; a
  // different joint count gets a new array, an equal one keeps it.
  SumForward fwd;
  std::unique_ptr<rKinObject> b(fwd.CreateKinObject());
  *b = *a;
  EXPECT_EQ(b->GetKinematics(), &fwd);
  EXPECT_EQ(b->GetJointCount(), 2);
  EXPECT_EQ(b->GetJoints()[0], 1.5);
  EXPECT_EQ(b->GetVarSpace()->Count(), 1);
  EXPECT_NE(b->GetCustomData(), nullptr);
  const double* array = copy.GetJoints();
  copy = *a;
  EXPECT_EQ(copy.GetJoints(), array);
  EXPECT_EQ(copy.GetVarSpace()->Count(), 1);

  rKinObject empty;
  EXPECT_EQ(empty.GetKinematics(), nullptr);
  empty = *a;
  EXPECT_EQ(empty.GetJoints()[1], a->GetJoints()[1]);
}

// --- node tree ----------------------------------------------------------------------

struct Controller : rNodeTreeKinematics::Source {
  rSimNode* root = nullptr;
  rSimNode* flange = nullptr;
  std::vector<std::string> names;
  rSimNode* GetRootNode() const override { return root; }
  rSimNode* GetFlangeNode() const override { return flange; }
  int JointCount() const override { return int(names.size()); }
  const char* JointName(int i) const override { return names[std::size_t(i)].c_str(); }
};

class NodeTree : public ::testing::Test {
protected:
  void SetUp() override {
    robot->SetName("Robot");
    robot->GetVariableSpace()->Add(reach);
    reach->SetValue(0.5);
    // The joint value variables the controller publishes in its component.
    for (const char* name : {"J1", "J2"}) robot->GetVariableSpace()->Add(new rTVariable<double>(name));
    sim.GetWorld()->AddLastChild(robot);
    controller.root = robot;
  }
  template <class L>
  L* Add(rSimNode* parent, const char* offset, const char* joint = nullptr, const char* pivot = nullptr) {
    auto* link = new L;
    parent->AddLastChild(link);
    link->GetOffset()->SetExpression(offset);
    if constexpr (std::is_base_of_v<rSimKinLink, L>) {
      if (joint) link->GetJoint()->SetExpression(joint);
    }
    if constexpr (std::is_same_v<L, rSimPivotLink>) {
      if (pivot) link->GetPivot()->SetExpression(pivot);
    }
    return link;
  }
  rMatrix Forward(rNodeTreeKinematics& k, std::initializer_list<double> joints) {
    std::unique_ptr<rKinObject> o(k.CreateKinObject());
    int i = 0;
    for (double v : joints) o->GetJoints()[i++] = v;
    EXPECT_TRUE(o->Forward());
    return o->GetTarget();
  }
  static rMatrix Ops(std::initializer_list<std::pair<char, double>> ops) {
    rMatrix m;
    for (auto [op, v] : ops) {
      switch (op) {
        case 'x': m.TranslateRelX(v); break;
        case 'y': m.TranslateRelY(v); break;
        case 'z': m.TranslateRelZ(v); break;
        case 'Z': m.RotateRelZ(v); break;
        default: m.RotateRelY(v); break;
      }
    }
    return m;
  }

  Kinetra sim;
  rSimResource* robot = new rSimResource;
  rTVariable<double>* reach = new rTVariable<double>("Reach");
  Controller controller;
};

TEST_F(NodeTree, ChainOfLinksFromRootToFlange) {
  // Base turns about Z, the arm about Y after a fixed offset; the tool is a
  // plain link whose offset uses a component variable. A joint "Spare"
  // appears in no expression.
  auto* base = Add<rSimKinLink>(robot, "Tz(0.4)", "Rz(J1)");
  auto* arm = Add<rSimKinLink>(base, "Tx(0.1)", "Ry(J2)");
  auto* tool = Add<rSimLink>(arm, "Tx(Reach)");
  controller.flange = tool;
  controller.names = {"J1", "Spare", "J2"};
  rNodeTreeKinematics k(&controller);
  k.Evaluate();
  EXPECT_EQ(k.EntryCount(), 3);
  EXPECT_EQ(k.GetJointCount(), 3);
  const rMatrix want = Ops({{'z', 0.4}, {'Z', 30}, {'x', 0.1}, {'Y', -45}, {'x', 0.5}});
  const PoseError e = Distance(Forward(k, {30, 99, -45}), want);
  EXPECT_LT(e.position, 1e-12);
  EXPECT_LT(e.rotation, 1e-12);

  // Offsets are values taken at the rebuild; joints are read every time.
  reach->SetValue(2.0);
  EXPECT_LT(Distance(Forward(k, {30, 0, -45}), want).position, 1e-12);
  k.Evaluate();
  EXPECT_GT(Distance(Forward(k, {30, 0, -45}), want).position, 1.0);
}

TEST_F(NodeTree, FlangeAgreesWithTheSceneForPivotAndPlainLinks) {
  // A kinematics must give what the scene draws: the flange pose relative
  // to the root equals the flange's world matrix (the root sits at the
  // world's origin) for a chain holding a pivot link between other links.
  auto* base = Add<rSimKinLink>(robot, "Tz(0.4)", "Rz(J1)");
  auto* pivot = Add<rSimPivotLink>(base, "Tx(1)", "Ry(J2)", "Ty(2)*Rx(30)");
  auto* tool = Add<rSimLink>(pivot, "Tx(Reach)");
  controller.flange = tool;
  controller.names = {"J1", "J2"};
  rNodeTreeKinematics k(&controller);
  k.Evaluate();
  ASSERT_EQ(k.EntryCount(), 3);
  robot->EvaluateNodeTree(true);
  robot->FinalizeFunctions();
  for (auto [j1, j2] : {std::pair{0.0, 0.0}, {90.0, 0.0}, {30.0, -45.0}, {-120.0, 75.0}}) {
    SCOPED_TRACE(testing::Message() << j1 << " " << j2);
    static_cast<rTVariable<double>*>(robot->GetVariableSpace()->Find("J1"))->SetValue(j1);
    static_cast<rTVariable<double>*>(robot->GetVariableSpace()->Find("J2"))->SetValue(j2);
    sim.Update();
    const PoseError e = Distance(Forward(k, {j1, j2}), tool->Transform()->GetWorldMatrix());
    EXPECT_LT(e.position, 1e-9);
    EXPECT_LT(e.rotation, 1e-9);
  }
}

TEST_F(NodeTree, EmptyAndBrokenChains) {
  // A flange that is not a link: the identity.
  controller.flange = robot;
  controller.names = {"J1"};
  rNodeTreeKinematics k(&controller);
  k.Evaluate();
  EXPECT_EQ(k.EntryCount(), 0);
  EXPECT_EQ(Forward(k, {10}), rMatrix());

  // A joint expression that gives nothing leaves its offset only.
  auto* link = Add<rSimKinLink>(robot, "Tz(3)", "");
  controller.flange = link;
  k.Evaluate();
  ASSERT_EQ(k.EntryCount(), 1);
  EXPECT_LT(Distance(Forward(k, {10}), Ops({{'z', 3}})).position, 1e-12);

  // Without a controller nothing is built.
  rNodeTreeKinematics none(nullptr);
  none.Evaluate();
  EXPECT_EQ(none.GetJointCount(), 0);
  EXPECT_EQ(none.EntryCount(), 0);
}

}  // namespace
