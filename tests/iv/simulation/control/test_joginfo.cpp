// Jog descriptions: what the block writes (and leaves out), the older "Sign"
// folded into the scale, copies, and the jogged parameter named among the
// component's parameters.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "jointfixture.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/control/rjoginfo.h"
#include "simulation/resource/rsimworld.h"

namespace {

// Checks jog descriptions largely through their text form. The tests fill a jog by reading a block
// or through its accessors, write it out and search the result for whole key lines with Has, so
// both values and missing keys are covered. Where a name has to find a parameter, the jog is first
// placed in the component of a joint cell and resolved there.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(JogInfoTest, DefaultsWriteOnlyTheKeysThatAlwaysAppear) {
  rJogInfo jog;
  EXPECT_EQ(jog.GetDof().GetValue(), "RZ");
  EXPECT_EQ(jog.GetDof().GetStepCount(), 6);
  EXPECT_EQ(jog.GetDof().GetStep(0), "TX");
  const std::string text = jointfx::Write(jog);
  EXPECT_TRUE(Has(text, "Dof \"RZ\"\n")) << text;
  EXPECT_TRUE(Has(text, "Message \"Drag Mouse To Jog Axis\"\n")) << text;
  // Has matches anywhere in the text, so a key fails this check even if it is written with a
  // default value.
  for (const char* absent : {"ReferenceFrame", "Scale", "Sign", "VariableName"})
    EXPECT_FALSE(Has(text, absent)) << absent << "\n" << text;
}

TEST(JogInfoTest, AnOldSignFoldsIntoTheScaleAndIsNotWrittenBack) {
  rJogInfo jog;
  ASSERT_TRUE(jointfx::Read(jog, "Functionality \"rJogInfo\"\n{\nScale 2\nSign -3\nDof \"TX\"\n}\n"));
  // Only the direction of the sign is kept: -3 is read as -1. The scale stays 2 until Finalize.
  EXPECT_EQ(jog.GetSign(), -1);
  std::unique_ptr<rJogInfo> copy(static_cast<rJogInfo*>(jog.Clone()));
  // A copy taken before Finalize gets the scale 2 but not the pending sign, so it reports 1.
  EXPECT_EQ(copy->GetSign(), 1);
  EXPECT_EQ(copy->GetScale().GetValue(), 2.0);
  jog.Finalize();
  EXPECT_EQ(jog.GetScale().GetValue(), -2.0);
  // Folding must happen once: 2 * -1 gives -2, and a second call must not turn it back to 2.
  jog.Finalize();
  EXPECT_EQ(jog.GetScale().GetValue(), -2.0);
  const std::string text = jointfx::Write(jog);
  EXPECT_TRUE(Has(text, "Scale -2\n")) << text;
  EXPECT_FALSE(Has(text, "Sign")) << text;
  EXPECT_TRUE(Has(text, "Dof \"TX\"\n")) << text;
}

TEST(JogInfoTest, ReferenceFrameNearTheIdentityIsLeftOut) {
  struct Case {
    double dx;
    bool written;
  } cases[] = {{0.05, false}, {5.0, true}};
  for (const Case& c : cases) {
    rJogInfo jog;
    rMatrix m;
    m(0, 3) = c.dx;
    jog.GetOffset().SetValue(m);
    const std::string text = jointfx::Write(jog);
    EXPECT_EQ(Has(text, "ReferenceFrame"), c.written) << text;
    rJogInfo back;
    ASSERT_TRUE(jointfx::Read(back, text));
    // The offset 0.05 was not written, so it reads back as exactly 0, while 5.0 survives the round
    // trip.
    EXPECT_EQ(back.GetOffset().GetValue()(0, 3), c.written ? c.dx : 0.0);
  }
}

TEST(JogInfoTest, TheJoggedParameterIsNamedInTheComponent) {
  jointfx::Cell c({{"Lift", "0", "100"}});
  auto* jog = new rJogInfo;
  ASSERT_TRUE(jointfx::Read(*jog, "Functionality \"rJogInfo\"\n{\nVariableName \"Lift\"\nDof \"TZ\"\n}\n"));
  c.component->AddFunctionality(jog);
  c.component->ResolveFunctions();  // as loading does: resolvers valid, behaviours resolved
  // Comparing addresses shows that the jog refers to the joint's own value variable, not to
  // another one with an equal value.
  EXPECT_EQ(jog->GetVariable().Get(), &c.controller->GetJoint(0)->GetJointVar());
  const std::string text = jointfx::Write(*jog);
  EXPECT_TRUE(Has(text, "VariableName \"Lift\"\n")) << text;
  // The copy refers to the parameter of the same name.
  std::unique_ptr<rJogInfo> copy(static_cast<rJogInfo*>(jog->Clone()));
  EXPECT_TRUE(Has(jointfx::Write(*copy), "VariableName \"Lift\"\n"));

  // A name the component has no parameter for names nothing: it is not
  // written back.
  auto* lost = new rJogInfo;
  ASSERT_TRUE(jointfx::Read(*lost, "Functionality \"rJogInfo\"\n{\nVariableName \"Nope\"\nDof \"TZ\"\n}\n"));
  c.component->AddFunctionality(lost);
  c.component->ResolveFunctions();
  EXPECT_EQ(lost->GetVariable().Get(), nullptr);
  const std::string none = jointfx::Write(*lost);
  EXPECT_FALSE(Has(none, "VariableName")) << none;
  EXPECT_TRUE(Has(none, "Dof \"TZ\"\n")) << none;
}
