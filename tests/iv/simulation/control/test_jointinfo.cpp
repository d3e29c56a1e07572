// Joint information: limits from expressions (open sides, other joints in the
// expressions, unparseable and non-numeric texts), the tolerance of
// CheckLimits against the exact clamp of SetJointValue, turn counting, the
// JointInfo block and placement marks of copies of lent joints.
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/control/rsimjointexportfield.h"
#include "simulation/control/rsimjointinfo.h"

namespace {

// A joint with its own value storage and limit texts, evaluated in a space
// that also holds the variable "Reach".
struct Joint {
  Joint(const char* min, const char* max) {
    reach = new rTVariable<double>("Reach");
    reach->SetValue(100.0);
    space.Add(reach);
    joint.MinValueExpression = min;
    joint.MaxValueExpression = max;
    joint.SetValueStorage(&value);
    joint.SetVariableSpace(&space);
  }
  rVariableSpace space;
  rTVariable<double>* reach;
  rSimJointInfo joint;
  double value = 0.0;
};

std::string Written(rSimJointInfo& j) {
  rMemoryStream s;
  s << j;
  return s.GetText();
}

// Reads a JointInfo block (keyword and class name first) into j.
void ReadInto(rSimJointInfo& j, const std::string& text) {
  rMemoryStream s(text);
  rString keyword, type;
  s >> keyword >> type;
  s >> j;
}

}  // namespace

TEST(JointInfoTest, WithoutExpressionsBothSidesAreOpen) {
  rSimJointInfo j;
  EXPECT_EQ(j.GetMinValue(), -DBL_MAX);
  EXPECT_EQ(j.GetMaxValue(), DBL_MAX);
  EXPECT_TRUE(j.CheckLimits(1e300));
  EXPECT_TRUE(j.CheckLimits(-1e300));
  // A space set later parses the texts; an empty text stays open.
  Joint k("", "90");
  EXPECT_EQ(k.joint.GetMinValue(), -DBL_MAX);
  EXPECT_EQ(k.joint.GetMaxValue(), 90.0);
}

TEST(JointInfoTest, LimitExpressionsFollowTheVariablesTheyName) {
  Joint k("-Reach / 2", "Reach");
  EXPECT_DOUBLE_EQ(k.joint.GetMinValue(), -50.0);
  EXPECT_DOUBLE_EQ(k.joint.GetMaxValue(), 100.0);
  // The value variable carries the limits of the last recalculation.
  EXPECT_DOUBLE_EQ(k.joint.GetJointVar().GetMin(), -50.0);
  EXPECT_DOUBLE_EQ(k.joint.GetJointVar().GetMax(), 100.0);
  k.reach->SetValue(40.0);
  EXPECT_DOUBLE_EQ(k.joint.GetMaxValue(), 40.0);
  EXPECT_FALSE(k.joint.CheckLimits(41.0));
}

TEST(JointInfoTest, UnparseableTextOpensItsSideAndOtherTypesGiveZero) {
  Joint bad("(((", "1 == 1");
  EXPECT_EQ(bad.joint.GetMinValue(), -DBL_MAX);
  EXPECT_EQ(bad.joint.GetMaxValue(), 0.0);
  Joint ints("-3", "7");
  EXPECT_EQ(ints.joint.GetMinValue(), -3.0);
  EXPECT_EQ(ints.joint.GetMaxValue(), 7.0);
}

TEST(JointInfoTest, CheckLimitsToleratesWhatSetJointValueClamps) {
  Joint k("-180", "180");
  struct Case {
    double v;
    bool check;
  } cases[] = {{180.0, true},       {180.0 + 0.5e-6, true}, {180.0 + 1e-6, false}, {-180.0, true},
               {-180.0 - 0.5e-6, true}, {-180.0 - 1e-6, false}, {0.0, true}};
  for (const Case& c : cases) EXPECT_EQ(k.joint.CheckLimits(c.v), c.check) << c.v;

  struct SetCase {
    double v;
    bool clamp;
    bool within;
    double stored;
  } sets[] = {{180.0, true, true, 180.0},
              {180.0000001, true, false, 180.0},
              {180.0000001, false, false, 180.0000001},
              {-500.0, true, false, -180.0},
              {-500.0, false, false, -500.0},
              {12.5, true, true, 12.5}};
  for (const SetCase& c : sets) {
    k.joint.SetClamp(c.clamp);
    EXPECT_EQ(k.joint.SetJointValue(c.v), c.within) << c.v;
    EXPECT_EQ(k.value, c.stored) << c.v;
  }
}

TEST(JointInfoTest, SetJointValueDoesNotNotifyButEditingTheVariableReachesTheJoint) {
  Joint k("0", "10");
  int changes = 0;
  rEventClient client;
  struct Counter {
    int* n;
    int On(rVariable*) { return ++*n; }
  } counter{&changes};
  Connect(k.joint.GetJointVar().changeEvent, &counter, &Counter::On, &client);
  k.joint.SetJointValue(5.0);
  EXPECT_EQ(changes, 0);
  // Without an owner the joint has nobody to move it; nothing breaks.
  k.joint.GetJointVar().SetValue(3.0);
  EXPECT_EQ(changes, 1);
}

TEST(JointInfoTest, TurnsCountFromHalfADegreeBeforeHalfATurn) {
  struct Case {
    const char* min;
    const char* max;
    int negative;
    int positive;
  } limits[] = {{"-360", "360", 0, 0}, {"-540", "540", -1, 1}, {"-539", "539", 0, 0},
                {"-900", "900", -2, 2}, {"10", "20", 0, 0},    {"-20", "-10", 0, 0}};
  for (const Case& c : limits) {
    Joint k(c.min, c.max);
    EXPECT_EQ(k.joint.GetPossibleNegativeTurns(), c.negative) << c.min;
    EXPECT_EQ(k.joint.GetPossiblePositiveTurns(), c.positive) << c.max;
  }
  struct Value {
    double v;
    int turn;
  } values[] = {{539.6, 1}, {539.4, 0}, {-200.0, 0}, {-539.6, -1}, {0.0, 0}, {900.0, 2}};
  Joint k("", "");
  for (const Value& c : values) {
    k.value = c.v;
    EXPECT_EQ(k.joint.GetCurrentTurn(), c.turn) << c.v;
  }
}

TEST(JointInfoTest, BlockReadsBackWhatItWrites) {
  rSimJointInfo j;
  j.Name = "Axis \"3\"";
  j.MinValueExpression = "-Reach";
  j.MaxValueExpression = "Reach * 2";
  j.InitialValue = 12.25;
  j.MaxSpeed = 150.0;
  j.MaxAcceleration = 0.1;
  j.MaxDeceleration = 700.0;
  j.LagTime = 0.5;
  j.SettleTime = 0.25;
  j.SetIndex(2);
  j.Type = rSimJointInfo::Translational;
  const std::string text = Written(j);
  EXPECT_EQ(text.rfind("JointInfo \"rSimJointInfo\"\n{\nName ", 0), 0u) << text;

  rSimJointInfo back;
  ReadInto(back, text);
  EXPECT_EQ(back.Name, j.Name);
  EXPECT_EQ(back.MinValueExpression, j.MinValueExpression);
  EXPECT_EQ(back.MaxValueExpression, j.MaxValueExpression);
  EXPECT_EQ(back.InitialValue, 12.25);
  EXPECT_EQ(back.LoadedInitialValue, 12.25);
  EXPECT_EQ(back.MaxSpeed, 150.0);
  EXPECT_EQ(back.MaxAcceleration, 0.1);
  EXPECT_EQ(back.MaxDeceleration, 700.0);
  EXPECT_EQ(back.LagTime, 0.5);
  EXPECT_EQ(back.SettleTime, 0.25);
  EXPECT_EQ(back.GetIndex(), 2);
  EXPECT_EQ(back.Type, rSimJointInfo::Translational);
  EXPECT_EQ(Written(back), text);
}

TEST(JointInfoTest, BlockReaderToleratesOddInput) {
  struct Case {
    const char* text;
    rSimJointInfo::JointType type;
    double speed;
    const char* name;
  } cases[] = {
      // No JointType: the type stays as it was.
      {"JointInfo \"rSimJointInfo\" { Name \"A\" }", rSimJointInfo::Rotational, 100.0, "A"},
      // Only the exact upper-case word is translational.
      {"JointInfo \"rSimJointInfo\" { JointType \"translational\" }", rSimJointInfo::Rotational, 100.0, ""},
      // A comment and an unknown key (its line skipped) in between.
      {"JointInfo \"rSimJointInfo\" {\n/* MaxSpeed 1 */ MaxSpeed 7\nColour 1 2 3\nName \"B\"\n}",
       rSimJointInfo::Rotational, 7.0, "B"},
      // Cut off by the end of the stream: what was read stays.
      {"JointInfo \"rSimJointInfo\" { MaxSpeed 9 Name \"C\"", rSimJointInfo::Rotational, 9.0, "C"},
      // No brace: nothing is read.
      {"JointInfo \"rSimJointInfo\" MaxSpeed 9", rSimJointInfo::Rotational, 100.0, ""},
  };
  for (const Case& c : cases) {
    rSimJointInfo j;
    ReadInto(j, c.text);
    EXPECT_EQ(j.Type, c.type) << c.text;
    EXPECT_EQ(j.MaxSpeed, c.speed) << c.text;
    EXPECT_EQ(j.Name, c.name) << c.text;
  }
}

TEST(JointInfoTest, LentJointsAreWrittenAndCopiedWithTheirPlacementMark) {
  rSimJointExportField field;
  rSimJointInfo j;
  j.SetIndex(2);
  j.SetExporter(&field);
  EXPECT_TRUE(j.IsExported());
  EXPECT_NE(Written(j).find("Index -3\n"), std::string::npos);
  std::unique_ptr<rSimJointInfo> copy(j.Clone());
  EXPECT_EQ(copy->GetIndex(), -3);
  EXPECT_EQ(copy->GetExporter(), nullptr);
  EXPECT_EQ(copy->GetOriginalIndex(), -1);
  // A field that does not export makes no mark; a dead field is forgotten.
  field.SetExport(false);
  EXPECT_FALSE(j.IsExported());
  EXPECT_EQ(std::unique_ptr<rSimJointInfo>(j.Clone())->GetIndex(), 0);
  {
    rSimJointExportField shortLived;
    j.SetExporter(&shortLived);
  }
  EXPECT_EQ(j.GetExporter(), nullptr);
}

TEST(JointInfoTest, CopiesTakeTheLimitsAndAssignmentKeepsTheirPlace) {
  Joint k("-10", "20");
  rSimJointInfo copy(k.joint);
  EXPECT_EQ(copy.GetMinValue(), -10.0);
  EXPECT_EQ(copy.GetMaxValue(), 20.0);
  EXPECT_EQ(copy.GetValueStorage(), nullptr);

  rSimJointInfo target;
  target.SetIndex(4);
  target.Type = rSimJointInfo::Translational;
  target = k.joint;
  EXPECT_EQ(target.GetMaxValue(), 20.0);
  EXPECT_EQ(target.GetIndex(), 4);
  EXPECT_EQ(target.Type, rSimJointInfo::Translational);
}

TEST(JointInfoTest, RestoringAMissingOriginalIndexIsAnInternalFault) {
  rSimJointInfo j;
  j.SetIndex(3);
  EXPECT_THROW(j.RestoreOriginalIndex(), rAssertFailure);
  j.SetOriginalIndex(1);
  j.RestoreOriginalIndex();
  EXPECT_EQ(j.GetIndex(), 1);
}
