// The joint controller's list: publishing joints as component parameters,
// references by name and id, the "Joints" block (six joints written, read and
// written again; appending; malformed blocks), placement marks resolved by
// Finalize, lending and borrowing through a joint export field, and the
// behaviour factory.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rstream.h"
#include "jointfixture.h"
#include "scene/rvariablespace.h"
#include "simulation/control/rsimjointexportfield.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/kinetrainit.h"
#include "simulation/resource/rsimworld.h"

using jointfx::Cell;
using jointfx::JointDesc;

namespace {

const std::vector<JointDesc> kSix = {{"J1", "-170", "170", 10.0}, {"J2", "-90", "J1 + 100", -5.0},
                                     {"J3", "-60", "210"},        {"J4", "-180", "180"},
                                     {"J5", "-120", "120", 30.0}, {"J6", "-360", "360"}};

struct Points {
  int On(rSimController*, bool valid) {
    seen.push_back(valid);
    return 0;
  }
  std::vector<bool> seen;
  rEventClient client;
};

}  // namespace

TEST(ControllerTest, AssociationPublishesJointsAndAppliesInitialValues) {
  Cell c(kSix);
  rVariableSpace* space = c.component->GetVariableSpace();
  for (int i = 0; i < 6; ++i) {
    rSimJointInfo* j = c.controller->GetJoint(i);
    EXPECT_EQ(space->Find(j->Name.c_str()), &j->GetJointVar());
    EXPECT_EQ(j->GetOriginalIndex(), i);
    EXPECT_EQ(j->GetIndex(), i);
    EXPECT_EQ(j->GetOwner(), c.controller);
    EXPECT_EQ(c.Value(i), j->InitialValue);
  }
  // Limits are evaluated in the component's space, over other joints.
  EXPECT_DOUBLE_EQ(c.controller->GetJoint(1)->GetMaxValue(), 110.0);
  // Editing a joint parameter moves the joint through the controller.
  auto* j1 = static_cast<rTVariable<double>*>(space->Find("J1"));
  j1->SetValue(-20.0);
  EXPECT_EQ(c.Value(0), -20.0);
  EXPECT_DOUBLE_EQ(c.controller->GetJoint(1)->GetMaxValue(), 80.0);
  // The controller's own reference variable is among its parameters.
  EXPECT_NE(space->Find("Ctrl::Joints"), nullptr);
}

TEST(ControllerTest, UnassociatingWithdrawsTheJointParameters) {
  Cell c({{"A", "", ""}, {"A", "", ""}});
  rVariableSpace* space = c.component->GetVariableSpace();
  c.component->RemoveFunctionality(c.controller);
  EXPECT_EQ(space->Find("A"), nullptr);
  EXPECT_EQ(c.controller->GetJoint(0)->GetValueStorage(), nullptr);
  delete c.controller;
}

TEST(ControllerTest, ResolvesJointsByNameAndOneBasedId) {
  Cell c({{"A", "", ""}, {"B", "", ""}, {"A", "", ""}});
  rSimController::JointResolver& r = c.controller->GetJointResolver();
  EXPECT_TRUE(r.IsValid());
  EXPECT_EQ(r.ResolveName("A"), c.controller->GetJoint(0));
  EXPECT_EQ(r.ResolveName("B"), c.controller->GetJoint(1));
  EXPECT_EQ(r.ResolveName("C"), nullptr);
  EXPECT_EQ(r.ResolveID(1), c.controller->GetJoint(0));
  EXPECT_EQ(r.ResolveID(3), c.controller->GetJoint(2));
  EXPECT_EQ(r.ResolveID(0), nullptr);
  EXPECT_EQ(r.ResolveID(4), nullptr);
  EXPECT_EQ(r.GetName(c.controller->GetJoint(1)), "B");
  // The id follows the original index, wherever the joint stands now.
  c.controller->GetJoint(2)->SetOriginalIndex(3);
  EXPECT_EQ(r.GetID(c.controller->GetJoint(2)), 4u);
  rSimJointInfo loose;
  loose.SetIndex(6);
  EXPECT_EQ(r.GetID(&loose), 7u);
  int n = 0;
  for (auto it = r.Begin(); it != r.End(); ++it) ++n;
  EXPECT_EQ(n, 3);
  EXPECT_EQ(c.controller->GetJoint(-1), nullptr);
  EXPECT_EQ(c.controller->GetJoint(3), nullptr);
}

TEST(ControllerTest, SixJointsWrittenReadAndWrittenAgainGiveTheSameText) {
  Cell c(kSix);
  const std::string text = jointfx::Write(*c.controller);
  ASSERT_NE(text.find("Joints \"\"\n{\nJointInfo \"rSimJointInfo\""), std::string::npos) << text;

  rSimController back;
  ASSERT_TRUE(jointfx::Read(back, text));
  ASSERT_EQ(back.JointCount(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(back.GetJoint(i)->Name, kSix[std::size_t(i)].name);
    EXPECT_EQ(back.GetJoint(i)->GetOriginalIndex(), i);
    EXPECT_EQ(back.GetJoint(i)->GetOwner(), &back);
  }
  EXPECT_EQ(jointfx::Write(back), text);
}

TEST(ControllerTest, EmptyListAndASecondJointsBlockThatAppends) {
  rSimController empty;
  empty.SetName("E");
  const std::string none = jointfx::Write(empty);
  EXPECT_NE(none.find("Joints \"\"\n{\n}\n"), std::string::npos) << none;
  rSimController back;
  ASSERT_TRUE(jointfx::Read(back, none));
  EXPECT_EQ(back.JointCount(), 0);

  const std::string one = "Functionality \"rSimController\"\n{\nJoints \"\"\n{\n"
                          "JointInfo \"rSimJointInfo\"\n{\nName \"X\"\n}\n}\n"
                          "Joints \"\"\n{\nJointInfo \"rSimJointInfo\"\n{\nName \"X\"\n}\n}\n}\n";
  rSimController twice;
  ASSERT_TRUE(jointfx::Read(twice, one));
  ASSERT_EQ(twice.JointCount(), 2);
  EXPECT_EQ(twice.GetJoint(1)->GetOriginalIndex(), 1);
}

TEST(ControllerTest, MalformedJointsBlocksFailTheirKey) {
  const char* bad[] = {
      "Joints \"\" JointInfo",                                               // no brace
      "Joints \"\" { Node \"rSimJointInfo\" { } }",                           // not a joint
      "Joints \"\" { JointInfo \"rSimJointInfo\" { Name \"A\" } JointInfo",  // cut off
  };
  for (const char* text : bad) {
    rSimController c;
    rMemoryStream s(text);
    rString key;
    s >> key;
    EXPECT_FALSE(c.ReadToken(&s, key)) << text;
  }
  // The joints read before the fault stay.
  rSimController c;
  rMemoryStream s(bad[2]);
  rString key;
  s >> key;
  c.ReadToken(&s, key);
  EXPECT_EQ(c.JointCount(), 1);
}

TEST(ControllerTest, FinalizeMovesMarkedJointsToTheirPlace) {
  Cell c({{"A", "", ""}, {"B", "", ""}, {"C", "", ""}});
  rSimController other;
  // C belongs to another controller and is marked for position 0.
  rSimJointInfo* lent = c.controller->GetJoint(2);
  lent->SetOwner(&other, ~0);
  c.controller->Finalize();
  EXPECT_EQ(c.controller->GetJoint(0), lent);
  EXPECT_EQ(lent->GetIndex(), 0);
  // The displaced joint stands where the marked one was, with its old index.
  EXPECT_EQ(c.controller->GetJoint(2)->Name, "A");
  EXPECT_EQ(c.controller->GetJoint(2)->GetIndex(), 0);
  // A mark beyond the list keeps the joint where it stands.
  lent->SetOwner(&other, ~7);
  c.controller->Finalize();
  EXPECT_EQ(c.controller->GetJoint(0), lent);
  EXPECT_EQ(lent->GetIndex(), 0);
  lent->SetOwner(c.controller, 0);
  c.controller->ReindexJoints();
  EXPECT_EQ(c.controller->GetJoint(2)->GetIndex(), 2);
}

TEST(ControllerTest, ReindexWaitsWhileAMarkIsPresent) {
  Cell c({{"A", "", ""}, {"B", "", ""}});
  c.controller->GetJoint(0)->SetIndex(5);
  c.controller->GetJoint(1)->SetIndex(-1);
  c.controller->ReindexJoints();
  EXPECT_EQ(c.controller->GetJoint(0)->GetIndex(), 5);
  c.controller->GetJoint(1)->SetIndex(9);
  c.controller->ReindexJoints();
  EXPECT_EQ(c.controller->GetJoint(0)->GetIndex(), 0);
  EXPECT_EQ(c.controller->GetJoint(1)->GetIndex(), 1);
}

TEST(ControllerTest, AnExportFieldLendsJointsAndTakesThemBack) {
  Cell c({{"Base", "", ""}});
  auto* tool = new rSimResource;
  tool->SetName("Tool");
  c.sim.GetWorld()->AddLastChild(tool);
  rSimController* lender = c.AddController(tool, {{"Finger", "0", "50", 5.0}, {"Wrist", "", ""}});
  Points points;
  Connect(c.controller->GetPointEvent(), &points, &Points::On, &points.client);

  rSimJointExportField borrowing(c.controller, false);
  rSimJointExportField lending(lender, true);
  EXPECT_FALSE(borrowing.Connect(&borrowing));
  ASSERT_TRUE(borrowing.Connect(&lending));
  EXPECT_FALSE(lending.Connect(&borrowing));
  ASSERT_EQ(c.controller->JointCount(), 3);
  rSimJointInfo* finger = lender->GetJoint(0);
  EXPECT_EQ(c.controller->GetJoint(1), finger);
  EXPECT_EQ(lender->JointCount(), 2);
  EXPECT_EQ(finger->GetOwner(), lender);
  EXPECT_EQ(finger->GetIndex(), 1);
  EXPECT_TRUE(finger->IsExported());
  EXPECT_EQ(c.Value(1), 5.0);
  EXPECT_FALSE(points.seen.empty());
  EXPECT_TRUE(points.seen.back());
  // The borrowing component does not list the lent joint's parameter, and
  // does not write the joint.
  EXPECT_EQ(c.component->GetVariableSpace()->Find("Finger"), nullptr);
  EXPECT_EQ(jointfx::Write(*c.controller).find("Finger"), std::string::npos);
  // Editing the lent joint's parameter moves that joint, not whatever stands
  // at the same place in its own controller.
  auto* wristVar = &lender->GetJoint(1)->GetJointVar();
  finger->GetJointVar().SetValue(20.0);
  EXPECT_EQ(finger->GetJointValue(), 20.0);
  EXPECT_EQ(wristVar->GetValue(), 0.0);
  // The borrower drives it with its own positions.
  EXPECT_TRUE(c.controller->SetJointValue(2, 7.0));
  EXPECT_EQ(lender->GetJoint(1)->GetJointValue(), 7.0);

  ASSERT_TRUE(lending.UnConnect(&borrowing));
  EXPECT_EQ(c.controller->JointCount(), 1);
  EXPECT_EQ(finger->GetIndex(), 0);
  EXPECT_EQ(lender->GetJoint(1)->GetIndex(), 1);
  EXPECT_EQ(finger->GetExporter(), nullptr);
  EXPECT_FALSE(lending.UnConnect(&borrowing));
}

TEST(ControllerTest, ALenderThatGoesAwayEndsTheLoan) {
  Cell c({{"Base", "", ""}});
  auto* tool = new rSimResource;
  tool->SetName("Tool");
  c.sim.GetWorld()->AddLastChild(tool);
  rSimController* lender = c.AddController(tool, {{"Finger", "", ""}});
  rSimJointExportField borrowing(c.controller, false);
  rSimJointExportField lending(lender, true);
  ASSERT_TRUE(borrowing.Connect(&lending));
  ASSERT_EQ(c.controller->JointCount(), 2);
  tool->RemoveFunctionality(lender);
  delete lender;
  EXPECT_EQ(c.controller->JointCount(), 1);
  EXPECT_EQ(borrowing.GetPeer(), nullptr);
}

TEST(ControllerTest, CopiesOwnTheirJoints) {
  Cell c(kSix);
  std::unique_ptr<rSimController> copy(static_cast<rSimController*>(c.controller->Clone()));
  ASSERT_EQ(copy->JointCount(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NE(copy->GetJoint(i), c.controller->GetJoint(i));
    EXPECT_EQ(copy->GetJoint(i)->GetOwner(), copy.get());
    EXPECT_EQ(copy->GetJoint(i)->Name, c.controller->GetJoint(i)->Name);
  }
}

TEST(ControllerTest, TheFactoryMakesControllersAndJogDescriptions) {
  KinetraInit();
  rFunctionalityFactory factory;
  std::unique_ptr<rFunctionality> ctrl(factory.NewInstance("rSimController"));
  ASSERT_NE(ctrl, nullptr);
  EXPECT_STREQ(ctrl->GetTypeName(), "rSimController");
  std::unique_ptr<rFunctionality> jog(factory.NewInstance("rJogInfo"));
  ASSERT_NE(jog, nullptr);
  EXPECT_STREQ(jog->GetTypeName(), "rJogInfo");
}

TEST(ControllerTest, LoansOfUnplacedJointsAndOfDyingBorrowersEndCleanly) {
  Cell c({{"Base", "", ""}});
  // A lender outside any component, whose joint never got an original index.
  rSimController loose;
  auto* joint = jointfx::MakeJoint({"Free", "", ""});
  joint->SetOwner(&loose, 0);
  loose.AddItem(joint);
  ASSERT_EQ(joint->GetOriginalIndex(), -1);
  {
    rSimJointExportField borrowing(c.controller, false);
    rSimJointExportField lending(&loose, true);
    ASSERT_TRUE(borrowing.Connect(&lending));
    EXPECT_EQ(joint->GetIndex(), 1);
  }
  EXPECT_EQ(c.controller->JointCount(), 1);
  EXPECT_EQ(joint->GetIndex(), 0);  // back to its place in its own list

  // A borrower that goes away gives the joints back.
  auto* borrower = new rSimController;
  rSimJointExportField borrowing(borrower, false);
  rSimJointExportField lending(c.controller, true);
  ASSERT_TRUE(borrowing.Connect(&lending));
  ASSERT_EQ(borrower->JointCount(), 1);
  delete borrower;
  EXPECT_EQ(lending.GetPeer(), nullptr);
  EXPECT_EQ(c.controller->GetJoint(0)->GetExporter(), nullptr);
  EXPECT_EQ(c.controller->JointCount(), 1);
}
