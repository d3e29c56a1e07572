// Positions bound to a controller: binding, unbinding on the controller's
// point event, copies, base names and the move-home statement.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "simulation/control/rsimcontroller.h"
#include "simulation/mechanism/rjointset.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "wexfixture.h"
#include "../control/jointfixture.h"

namespace {

const char* const kPosition =
    "<wxf2_PureMotionStatement>\n<Target>\n<Joints>\n<DOUBLE>4</DOUBLE>\n<DOUBLE>-2</DOUBLE>\n</Joints>\n"
    "<Parameters>\n<VALUE name=\"Interpolator\">Joint</VALUE>\n</Parameters>\n</Target>\n"
    "<Frame FLAGS=\"1\" NAME=\"P7\"><MATRIX>1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1</MATRIX></Frame>\n"
    "</wxf2_PureMotionStatement>";

struct WexMotion : ::testing::Test {
  jointfx::Cell cell{{{"J1", "-10", "10", 1.0}, {"J2", "-10", "10", 2.0}}};
  wexfx::Runtime runtime;
  wexfx::Runtime bare;  // an executor without a controller
  std::unique_ptr<rWexProgram> program;

  void SetUp() override {
    runtime.component = cell.component;
    runtime.controller = cell.controller;
    program = std::make_unique<rWexProgram>(&runtime);
  }
  rWexMotionStatement* Read(rWexRoutine* routine, const char* text = kPosition) {
    std::unique_ptr<rXMLTree::Element> e(wexfx::Parse(text));
    auto* s = new rWexMotionStatement(e.get(), routine);
    routine->AddStatement(s);
    return s;
  }
};

TEST_F(WexMotion, WithoutAControllerTheStoredTargetIsWrittenUnchanged) {
  rWexProgram lone(&bare);
  rWexMotionStatement* s = Read(lone.GetMainRoutine());
  EXPECT_EQ(s->GetTarget(), nullptr);
  EXPECT_FALSE(s->IsBound());
  EXPECT_EQ(wexfx::XmlOf(s->Serialize()), kPosition);
  EXPECT_EQ(s->Clone(lone.GetMainRoutine()), nullptr);
}

TEST_F(WexMotion, BindsOnFirstUseAndUnbindsWhenTheControllerDropsItsPoint) {
  rWexMotionStatement* s = Read(program->GetMainRoutine());
  EXPECT_FALSE(s->IsBound());
  rJointSet* joints = s->GetTarget();
  ASSERT_NE(joints, nullptr);
  EXPECT_TRUE(s->IsBound());
  EXPECT_EQ(s->GetStoredTarget(), nullptr);
  EXPECT_DOUBLE_EQ(joints->GetValue(0), 4.0);
  EXPECT_DOUBLE_EQ(joints->GetValue(1), -2.0);
  std::string bound = wexfx::XmlOf(s->Serialize());

  cell.controller->ClearPoint();
  EXPECT_FALSE(s->IsBound());
  ASSERT_NE(s->GetStoredTarget(), nullptr);
  // The stored form is the joint set's: writing again gives the same text,
  // and binding again gives the same joints.
  EXPECT_EQ(wexfx::XmlOf(s->Serialize()), bound);
  rJointSet* again = s->GetTarget();
  ASSERT_NE(again, nullptr);
  EXPECT_DOUBLE_EQ(again->GetValue(0), 4.0);
  EXPECT_DOUBLE_EQ(again->GetValue(1), -2.0);
}

// The positions of a program read before its robot was known bind when the
// program is told (as the executor does once its controller is resolved),
// so their markers show in the view before the program first runs.
TEST_F(WexMotion, BindingAProgramBindsEveryRoutinesPositions) {
  rWexMotionStatement* inMain = Read(program->GetMainRoutine());
  rWexMotionStatement* inSub = Read(program->AddRoutine("Sub"));
  rWexProgram lone(&bare);
  rWexMotionStatement* alone = Read(lone.GetMainRoutine());
  program->BindPositions();
  lone.BindPositions();
  EXPECT_TRUE(inMain->IsBound());
  EXPECT_TRUE(inSub->IsBound());
  EXPECT_FALSE(alone->IsBound()) << "no controller: the stored target stays";
}

TEST_F(WexMotion, CopiesTakeTheMarkerAndTheJoints) {
  rWexMotionStatement* s = Read(program->GetMainRoutine());
  rWexRoutine* other = program->AddRoutine("Other");
  // Unbound source: through the stored element.
  auto* unbound = static_cast<rWexMotionStatement*>(s->Clone(other));
  ASSERT_NE(unbound, nullptr);
  other->AddStatement(unbound);
  EXPECT_EQ(unbound->GetRoutine(), other);
  EXPECT_STREQ(unbound->GetMarker().GetName().c_str(), "P7");
  EXPECT_EQ(unbound->GetMarker().GetUserData(), unbound);
  // Bound source: through a new joint set of the controller.
  s->GetTarget()->SetValue(0, 9.0);
  auto* bound = static_cast<rWexMotionStatement*>(s->Clone(other));
  ASSERT_NE(bound, nullptr);
  other->AddStatement(bound);
  EXPECT_TRUE(bound->IsBound());
  EXPECT_NE(bound->GetTarget(), s->GetTarget());
  EXPECT_DOUBLE_EQ(bound->GetTarget()->GetValue(0), 9.0);
  EXPECT_EQ(bound->GetMarker().GetUserData(), bound);

  // A copied routine copies its positions; a copy into a program without a
  // controller leaves them out.
  rWexRoutine copied(*program->GetMainRoutine(), program.get());
  EXPECT_EQ(copied.GetStatementCount(), 1);
  rWexProgram lone(&bare);
  rWexRoutine empty(*program->GetMainRoutine(), &lone);
  EXPECT_EQ(empty.GetStatementCount(), 0);
}

TEST_F(WexMotion, SetBaseNameLeavesOneBaseValue) {
  rWexProgram lone(&bare);
  rWexMotionStatement* s = Read(lone.GetMainRoutine());
  s->SetBaseName("B1");
  s->SetBaseName("B2");
  std::string target = wexfx::Xml(s->GetStoredTarget());
  EXPECT_EQ(target.find("\"Base\">B1"), std::string::npos) << target;
  auto first = target.find("name=\"Base\"");
  ASSERT_NE(first, std::string::npos) << target;
  EXPECT_EQ(target.find("name=\"Base\"", first + 1), std::string::npos) << target;
  EXPECT_NE(target.find("<VALUE name=\"Base\">B2</VALUE>"), std::string::npos) << target;
}

TEST_F(WexMotion, PathVisibilityAndSelectionShowInTheMarkerSet) {
  rWexRoutine* main = program->GetMainRoutine();
  rWexMotionStatement* s = Read(main);
  EXPECT_TRUE(s->GetVisibility());
  main->SetPathVisibility(false);
  EXPECT_FALSE(s->GetVisibility());
  rWexMotionStatement* later = Read(main);  // inserting takes the routine's flag
  EXPECT_FALSE(later->GetVisibility());
  s->SetSelected(true);
  EXPECT_TRUE(s->GetSelected());
  EXPECT_TRUE(s->GetMarkerSet().TestFlags(rWexMotionStatement::MarkerAlways));

  program->Hold();
  EXPECT_TRUE(s->IsHeld());
  rWexMotionStatement* held = Read(main);
  EXPECT_TRUE(held->IsHeld());  // made while the program is held
  program->Release();
  EXPECT_FALSE(s->IsHeld());
}

TEST_F(WexMotion, MoveHomeTargetsTheInitialValuesAgainAfterAReset) {
  auto* home = new rWexHomeStatement(program->GetMainRoutine());
  program->GetMainRoutine()->AddStatement(home);
  EXPECT_EQ(wexfx::XmlOf(home->Serialize()), "<MoveHome/>");
  rJointSet* target = home->GetTarget();
  ASSERT_NE(target, nullptr);
  EXPECT_DOUBLE_EQ(target->GetValue(0), 1.0);
  EXPECT_DOUBLE_EQ(target->GetValue(1), 2.0);
  target->SetValue(0, 7.0);
  EXPECT_DOUBLE_EQ(home->GetTarget()->GetValue(0), 1.0);  // refreshed on every call

  cell.controller->ClearPoint();
  rJointSet* fresh = home->GetTarget();
  ASSERT_NE(fresh, nullptr);
  EXPECT_DOUBLE_EQ(fresh->GetValue(1), 2.0);
}

}  // namespace
