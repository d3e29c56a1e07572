// The variable types the program builds on the scene templates: the button
// variable, step variables over real numbers, vectors and matrices, and
// enumerations over real numbers and strings.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "foundation/rvector.h"
#include "rt/rtvariable.h"
#include "scene/rfuncutil.h"
#include "variablesupport.h"

namespace {

using zstest::ContentOf;
using zstest::EventCount;
using zstest::ReadKeys;

// The step or enumeration block after the common part.
std::string StepBlock(rVariable& v) {
  std::string text = ContentOf(v);
  std::size_t at = text.find("StepCount");
  return at == std::string::npos ? text : text.substr(at);
}

template <class V>
void ExpectType(const char* name, const rFuncUtil* type) {
  SCOPED_TRACE(name);
  V v("Param");
  EXPECT_STREQ(v.GetTypeName(), name);
  EXPECT_EQ(v.GetValType(), type);
  EXPECT_EQ(v.GetFlags(), 60u);
  std::unique_ptr<rVariable> clone(v.Clone());
  EXPECT_NE(dynamic_cast<V*>(clone.get()), nullptr);
  EXPECT_STREQ(clone->GetTypeName(), name);
}

}  // namespace

TEST(ProgramVariables, TypeNames) {
  ExpectType<rButtonVariable>("rTVariable<rButton>", rTFuncUtil<short>::GetGlobal());
  ExpectType<rTStepVariable<double>>("rTStepVariable<rDouble>", rTFuncUtil<double>::GetGlobal());
  ExpectType<rTStepVariable<rVector>>("rTStepVariable<rVector>", rTFuncUtil<rVector>::GetGlobal());
  ExpectType<rTStepVariable<rMatrix>>("rTStepVariable<rMatrix>", rTFuncUtil<rMatrix>::GetGlobal());
  ExpectType<rTEnumVariable<int>>("rTEnumVariable<rInt>", rTFuncUtil<int>::GetGlobal());
  ExpectType<rTEnumVariable<double>>("rTEnumVariable<rDouble>", rTFuncUtil<double>::GetGlobal());
  ExpectType<rTEnumVariable<rString>>("rTEnumVariable<rString>", rTFuncUtil<rString>::GetGlobal());
  static_assert(std::is_same_v<rButtonVariable, rTVariable<short>>);
}

TEST(ProgramVariables, ButtonValueTravelsAsOneInteger) {
  rButtonVariable b("Press");
  b.SetValue(-2);
  rMemoryStream out;
  ASSERT_TRUE(b.WriteValue(&out));
  EXPECT_EQ(out.GetText(), "-2");
  rButtonVariable back;
  rMemoryStream in(out.GetText());
  ASSERT_TRUE(back.ReadValue(&in));
  EXPECT_EQ(back.GetValue(), -2);
  EXPECT_TRUE(back.Valid());
  EXPECT_TRUE(back.Explain().IsEmpty());
  EXPECT_EQ(back.ValueArgs(), nullptr);
  EXPECT_EQ(*static_cast<short*>(back.GetPtr()), -2);
  std::unique_ptr<rVariable> clone(b.Clone());
  b.SetValue(7);
  EXPECT_EQ(static_cast<rButtonVariable*>(clone.get())->GetValue(), -2);  // own storage
  // A value that does not fit 16 bits is kept in its low 16 bits.
  const struct {
    const char* text;
    short value;
  } wide[] = {{"70000", 4464}, {"-32769", 32767}, {"65535", -1}, {"32767", 32767}};
  for (const auto& w : wide) {
    SCOPED_TRACE(w.text);
    rMemoryStream big(w.text);
    EXPECT_TRUE(back.ReadValue(&big));
    EXPECT_EQ(back.GetValue(), w.value);
  }
  // No step block of its own.
  EXPECT_EQ(StepBlock(b).find("StepCount"), std::string::npos);
}

TEST(ProgramVariables, EnumerationBlocksReadBack) {
  rTEnumVariable<double> empty("Mode");
  EXPECT_EQ(StepBlock(empty), "StepCount 0\nSteps \n");
  rTEnumVariable<double> emptyBack("Mode");
  emptyBack.AddNamedStep(3.0, "stale");
  ASSERT_TRUE(ReadKeys(emptyBack, StepBlock(empty)));
  EXPECT_EQ(emptyBack.GetStepCount(), 0);

  rTEnumVariable<double> onOff("Switch");
  EXPECT_EQ(onOff.AddStep(0.0, "Off"), 1);
  EXPECT_EQ(onOff.AddStep(2.0, "Two"), 2);
  EXPECT_TRUE(onOff.SetStep(1, 1.0, "On"));
  EXPECT_FALSE(onOff.SetStep(2, 3.0, "Three"));
  onOff.DisableStep(1);  // flags are not written
  EXPECT_EQ(StepBlock(onOff), "StepCount 2\nSteps \"Off\" 0 \"On\" 1 \n");
  rTEnumVariable<double> back("Switch");
  EventCount n(back);
  ASSERT_TRUE(ReadKeys(back, StepBlock(onOff)));
  EXPECT_EQ(n.setup, 2);  // each step key read changes the step list
  EXPECT_EQ(n.change, 0);
  ASSERT_EQ(back.GetStepCount(), 2);
  EXPECT_STREQ(back.GetStepName(0), "Off");
  EXPECT_STREQ(back.GetStepName(1), "On");
  EXPECT_EQ(back.GetStep(0), 0.0);
  EXPECT_EQ(back.GetStep(1), 1.0);
  EXPECT_TRUE(back.IsStepEnabled(0));
  EXPECT_TRUE(back.IsStepEnabled(1));

  rTEnumVariable<rString> colours("Colour");
  colours.AddNamedStep(rString("r"), "Red");
  colours.AddNamedStep(rString("g b"), "Green \"and\" blue");
  rTEnumVariable<rString> cBack("Colour");
  ASSERT_TRUE(ReadKeys(cBack, StepBlock(colours)));
  ASSERT_EQ(cBack.GetStepCount(), 2);
  EXPECT_EQ(cBack.GetStep(1), "g b");
  EXPECT_STREQ(cBack.GetStepName(1), "Green \"and\" blue");
  EXPECT_TRUE(cBack.SelectStep(1));
  EXPECT_EQ(cBack.GetValue(), "g b");
  EXPECT_EQ(cBack.GetCurrentStep(), 1);
  EXPECT_TRUE(cBack.Valid());
}

TEST(ProgramVariables, StepsOverVectorsAndMatrices) {
  rTStepVariable<rMatrix> pose("Pose");
  EXPECT_FALSE(pose.Valid());  // no step equals the default value
  EXPECT_EQ(pose.GetStep(0), rMatrix(0));  // outside the steps: the zero matrix
  rMatrix a;
  a.TranslateRelX(10);
  EXPECT_EQ(pose.AddStep(a), 1);
  EXPECT_EQ(pose.AddStep(rMatrix()), 2);
  EXPECT_TRUE(pose.Valid());  // the default (identity) value is step 1
  rTStepVariable<rMatrix> poseBack("Pose");
  ASSERT_TRUE(ReadKeys(poseBack, StepBlock(pose)));
  ASSERT_EQ(poseBack.GetStepCount(), 2);
  EXPECT_EQ(poseBack.GetStep(0), a);

  rTStepVariable<rVector> dir("Dir");
  EXPECT_EQ(dir.GetStep(-1), rVector(0));
  const rVector x(1, 0, 0), y(0, 1, 0);
  dir.AddStep(y);
  dir.AddStep(x);
  dir.AddStep(y);
  dir.DisableStep(0);
  dir.SetValue(y);
  EXPECT_EQ(dir.FindCurrentStep(), 0);  // the first equal step
  EXPECT_FALSE(dir.Valid());            // and its flag decides
  EventCount n(dir);
  EXPECT_EQ(dir.RemoveStep(y), 2);  // only the first equal step
  EXPECT_EQ(n.setup, 1);
  EXPECT_EQ(dir.GetStep(1), y);
  EXPECT_TRUE(dir.IsStepEnabled(1));  // flags moved with their steps
  EXPECT_EQ(dir.RemoveStep(rVector(0, 0, 1)), 2);
  EXPECT_EQ(n.setup, 1);  // no step removed, no notification
  EXPECT_FALSE(dir.SetStep(2, x));  // index == count: refused, nothing appended
  EXPECT_EQ(dir.GetStepCount(), 2);
  EXPECT_EQ(dir.DisableAllSteps(), 2);
  EXPECT_EQ(dir.EnableAllSteps(), 2);
  EXPECT_EQ(n.setup, 1);  // flags raise nothing
  EXPECT_EQ(n.change, 0);

  rTStepVariable<rVector> dirBack("Dir");
  ASSERT_TRUE(ReadKeys(dirBack, StepBlock(dir)));
  ASSERT_EQ(dirBack.GetStepCount(), 2);
  EXPECT_EQ(dirBack.GetStep(0), x);
  EXPECT_EQ(dirBack.GetStep(1), y);
}

// Steps read from a stream change the step list, as adding or setting them
// does: each of the keys "StepCount" and "Steps" raises the setup change
// (and no value change) on the program's own step variables.
TEST(ProgramVariables, StepsReadFromAStreamRaiseTheSetupChange) {
  const auto count = [](rVariable& v, const std::string& text) {
    EventCount n(v);
    EXPECT_TRUE(ReadKeys(v, text)) << text;
    EXPECT_EQ(n.change, 0) << text;
    return n.setup;
  };
  rTEnumVariable<double> number("E");
  EXPECT_EQ(count(number, "StepCount 2 Steps \"Off\" 0 \"On\" 1"), 2);
  rTEnumVariable<rString> text("T");
  EXPECT_EQ(count(text, "StepCount 1 Steps \"Red\" \"r\""), 2);
  rTStepVariable<rVector> vector("V");
  EXPECT_EQ(count(vector, StepBlock(vector)), 2);
  rTStepVariable<rMatrix> matrix("M");
  matrix.AddStep(rMatrix());
  EXPECT_EQ(count(matrix, StepBlock(matrix)), 2);
  EXPECT_EQ(count(vector, "StepCount 1"), 1);
}

// A step table longer than a round count reads; only a count whose tables
// would outgrow one entry's memory budget is refused.
TEST(ProgramVariables, ALongStepTableReads) {
  rTStepVariable<int> many("Many");
  ASSERT_TRUE(ReadKeys(many, "StepCount 2000000\n"));
  ASSERT_EQ(many.GetStepCount(), 2000000);
  EXPECT_FALSE(many.IsStepEnabled(1999999)) << "no value read for it";

  rTStepVariable<int> huge("Huge");
  EXPECT_FALSE(ReadKeys(huge, "StepCount 2000000000\n"));
  EXPECT_EQ(huge.GetStepCount(), 0);
}
