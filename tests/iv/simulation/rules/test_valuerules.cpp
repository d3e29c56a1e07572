// Value rules: the uniform and normal draws over the shared generator, the
// fallback results of a value rule, the value tables (first equal key, exact
// double keys, checked variable types, nested rules, row operations and
// copies), and the process values that publish a rule's result.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "../specialfixture.h"
#include "foundation/rrandom.h"
#include "rt/rtvariable.h"
#include "rulefixture.h"
#include "scene/rvariablespace.h"
#include "simulation/rules/rdistribution.h"
#include "simulation/rules/rsimdistributionrules.h"
#include "simulation/rules/rsimprocessvalue.h"
#include "simulation/rules/rtsimvaluetablerule.h"

namespace {

// Restarts the shared generator for a test and leaves it as it found it.
struct Seeded {
  explicit Seeded(std::uint64_t seed) { rRandom::Seed(seed); }
  ~Seeded() { rRandom::Seed(rRandom::kDefaultSeed); }
};

}  // namespace

TEST(DistributionTest, DrawsStayWithinTheirBounds) {
  Seeded seed(3);
  for (int i = 0; i < 2000; ++i) {
    EXPECT_EQ(rDistribution::Uniform(10, 10), 10);
    double reversed = rDistribution::Uniform(20, 10);
    EXPECT_GE(reversed, 10);
    EXPECT_LT(reversed, 20);
    EXPECT_EQ(rDistribution::Normal(5, 0), 5);
    // The clamp of the polar method bounds every draw.
    EXPECT_LE(std::fabs(rDistribution::Normal(0, 1)), 4.2919);
  }
  // A negative deviation is the same distribution, mirrored draw by draw.
  rRandom::Seed(8);
  double plus = rDistribution::Normal(1, 2);
  rRandom::Seed(8);
  double minus = rDistribution::Normal(1, -2);
  EXPECT_DOUBLE_EQ(plus - 1, 1 - minus);
}

TEST(DistributionTest, StreamsShareOneSequenceAndASeedRepeatsIt) {
  rSimUniformValueRule a, b;
  a.SetRandomStream(1);
  b.SetRandomStream(2);
  Seeded seed(11);
  double first = a.GetValue(0, nullptr, nullptr);
  double second = b.GetValue(0, nullptr, nullptr);
  rRandom::Seed(11);
  EXPECT_EQ(rDistribution::Uniform(10, 20), first);
  EXPECT_EQ(rDistribution::Uniform(10, 20), second);

  rSimNormalValueRule normal;
  normal.SetAverage(0);
  rRandom::Seed(11);
  std::vector<double> run1, run2;
  for (int i = 0; i < 50; ++i) run1.push_back(normal.GetValue(-1, nullptr, nullptr));
  rRandom::Seed(11);
  for (int i = 0; i < 50; ++i) run2.push_back(normal.GetValue(-1, nullptr, nullptr));
  EXPECT_EQ(run1, run2);
  bool negative = false;
  for (double d : run1) negative = negative || d < 0;
  EXPECT_TRUE(negative);  // a normal draw around 0 may be negative
}

TEST(ValueRuleTest, RulesWithoutATableHaveNoRows) {
  rSimUniformValueRule rule;
  EXPECT_EQ(rule.GetRowCount(), 0);
  EXPECT_EQ(rule.GetRow(0), nullptr);
  EXPECT_EQ(rule.AddRow(), -1);
  rule.SetRow(0, nullptr);
  EXPECT_EQ(rule.RemoveRow(0), -1);
  EXPECT_EQ(rule.GetRowCount(), 0);
}

TEST(ValueRuleTest, TablesAnswerByThePartsVariable) {
  rulefx::Part part;
  part.Set<rTVariable<rString>>("Kind", rString("B"));
  part.Set<rTVariable<double>>("Length", 0.1000001);
  part.Set<rTVariable<int>>("Count", 3);
  rSimResource* p = &part.resource;

  rSimDoubleValueStringTableRule byKind;
  byKind.SetVariableName("Kind");
  byKind.GetDefaultResult().SetValue(-1);
  byKind.GetErrorResult().SetValue(-2);
  EXPECT_EQ(byKind.GetValue(0, p, nullptr), -1);  // no rows: the default
  for (const char* key : {"A", "B", "B"}) {
    int row = byKind.AddRow();
    byKind.SetKey(row, key);
    byKind.GetRowResult(row)->SetValue(row + 10);
  }
  EXPECT_EQ(byKind.GetValue(0, p, nullptr), 11);  // the earlier of two equal keys
  // A row holding a rule answers with the rule, for the same part.
  auto* nested = new rSimDoubleValueIntTableRule;
  nested->SetVariableName("Count");
  nested->SetKey(nested->AddRow(), 3);
  nested->GetRowResult(0)->SetValue(33);
  byKind.GetRowResult(1)->SetRule(nested);
  EXPECT_EQ(byKind.GetValue(0, p, nullptr), 33);

  rSimIntValueDoubleTableRule byLength;
  byLength.SetVariableName("Length");
  byLength.GetDefaultResult().SetValue(7);
  byLength.GetErrorResult().SetValue(8);
  byLength.SetKey(byLength.AddRow(), 0.1);
  EXPECT_EQ(byLength.GetValue(0, p, nullptr), 7);  // exact keys only
  // A row added and not keyed answers for the key type's zero.
  rSimStringValueIntTableRule fresh;
  fresh.SetVariableName("Zero");
  EXPECT_EQ(fresh.AddRow(), 0);
  EXPECT_EQ(fresh.AddRow(), 1);
  part.Set<rTVariable<int>>("Zero", 0);
  fresh.GetRowResult(0)->SetValue("zero");
  EXPECT_EQ(fresh.GetValue(0, p, nullptr), "zero");

  // No variable of that name, or one of another type: the error result.
  byLength.SetVariableName("Missing");
  EXPECT_EQ(byLength.GetValue(0, p, nullptr), 8);
  byLength.SetVariableName("Kind");
  EXPECT_EQ(byLength.GetValue(0, p, nullptr), 8);
  EXPECT_EQ(byLength.GetValue(0, nullptr, nullptr), 8);
  // A fallback that holds a rule answers with it.
  auto* uniform = new rSimUniformValueRule;
  uniform->SetMin(4);
  uniform->SetMax(4);
  byKind.GetErrorResult().SetRule(uniform);
  byKind.SetVariableName("Missing");
  EXPECT_EQ(byKind.GetValue(0, p, nullptr), 4);
}

TEST(ValueRuleTest, RowsAreOwnedCopiedAndRemovedWithTheirRules) {
  rSimDoubleValueIntTableRule rule;
  for (int i = 0; i < 3; ++i) rule.SetKey(rule.AddRow(), i);
  rule.GetRowResult(0)->SetRule(new rSimNormalValueRule);
  rule.GetDefaultResult().SetRule(new rSimUniformValueRule);

  std::unique_ptr<rSimRule> copy(rule.Clone());
  auto* clone = dynamic_cast<rSimDoubleValueIntTableRule*>(copy.get());
  ASSERT_TRUE(clone);
  EXPECT_NE(clone->GetRowResult(0)->GetRule(), rule.GetRowResult(0)->GetRule());
  EXPECT_NE(clone->GetDefaultResult().GetRule(), rule.GetDefaultResult().GetRule());
  EXPECT_EQ(clone->RemoveRow(0), 0);
  copy.reset();
  EXPECT_EQ(rule.GetRowCount(), 3);
  EXPECT_TRUE(rule.GetRowResult(0)->HasRule());

  EXPECT_EQ(rule.RemoveRow(-1), -1);
  EXPECT_EQ(rule.RemoveRow(3), -1);
  EXPECT_EQ(rule.RemoveRow(2), -1);
  EXPECT_EQ(rule.RemoveRow(0), 0);
  EXPECT_EQ(rule.GetRowCount(), 1);
  EXPECT_EQ(rule.GetKey(0), 1);

  // Swapping through SetRow, as the editor does.
  rule.SetKey(rule.AddRow(), 5);
  rSimRuleResult* a = rule.GetRow(0);
  rSimRuleResult* b = rule.GetRow(1);
  rule.SetRow(0, b);
  rule.SetRow(1, a);
  EXPECT_EQ(rule.GetKey(0), 5);
  EXPECT_EQ(rule.GetKey(1), 1);
}

TEST(ProcessValueTest, PublishesItsVariableUnderItsName) {
  specialfx::Cell cell;
  auto* cycle = cell.Add(new rSimProcessValue);
  cycle->SetName("Cycle");
  auto* count = cell.Add(new rSimIntProcessValue);
  count->SetName("Count");
  auto* flag = cell.Add(new rSimBoolProcessValue);
  flag->SetName("Flag");
  rVariableSpace* space = cell.component->GetVariableSpace();
  ASSERT_TRUE(space->Find("Cycle"));
  EXPECT_EQ(space->Find("Cycle"), &cycle->GetValueVariable());
  EXPECT_EQ(space->Find("Count::Value"), &count->GetValueVariable());
  EXPECT_EQ(space->Find("Cycle")->GetFlags(), 31u);
  EXPECT_TRUE(flag->GetValueVariable().GetResult().GetValue());  // a new bool holds true

  // A uniform rule answers anew at every call; the stored value is kept.
  cycle->GetValueVariable().GetResult().SetValue(5);
  auto* uniform = new rSimUniformValueRule;
  cycle->GetValueVariable().GetResult().SetRule(uniform);
  Seeded seed(5);
  double a = cycle->ProcessValue(-1, nullptr, cycle);
  double b = cycle->ProcessValue(-1, nullptr, cycle);
  EXPECT_NE(a, b);
  EXPECT_GE(a, 10);
  EXPECT_NE(specialfx::Write(*cycle).find("Result 5\n"), std::string::npos);
  // Taken as a time, a negative draw counts as 0.
  uniform->SetMin(-3);
  uniform->SetMax(-2);
  EXPECT_LT(cycle->ProcessValue(-1, nullptr, cycle), 0);
  EXPECT_EQ(cycle->ProcessTime(-1, nullptr, cycle), 0);

  cell.component->RemoveFunctionality(count);
  EXPECT_FALSE(space->Find("Count::Value"));
  delete count;
}

TEST(ProcessValueTest, TextsAndBlocks) {
  rSimValueVariable value;
  EXPECT_TRUE(value.SetValueText("3.5"));
  rString text;
  value.GetValueText(text);
  EXPECT_EQ(text, "3.5");
  value.GetResult().SetRule(new rSimNormalValueRule);
  value.SetValueText("7");
  EXPECT_EQ(value.GetResult().GetValue(), 3.5);
  value.GetValueText(text);
  EXPECT_EQ(text, "Normal Distribution Rule");
  rSimRouteVariable route("Route");
  route.GetValueText(text);
  EXPECT_EQ(text, "-1");

  specialfx::Cell cell;
  struct Case {
    const char* block;
    const char* type;
  };
  const Case cases[] = {
      {"Functionality \"rSimProcessValue\"\n{\nId 1\nName \"Cycle\"\nResult 2.5\n}\n", "rSimProcessValue"},
      {"Functionality \"rSimStringProcessValue\"\n{\nId 2\nName \"Label\"\nSimRule \"rSimStringValueIntTableRule\"\n{\n"
       "Variable \"Count\"\nDefaultField\n{\nResult \"none\"\n}\nErrorField\n{\nResult \"\"\n}\n}\nResult \"x\"\n}\n",
       "rSimStringProcessValue"},
      {"Functionality \"rSimBoolProcessValue\"\n{\nId 3\nName \"On\"\nResult 0\n}\n", "rSimBoolProcessValue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::unique_ptr<rFunctionality> f = specialfx::Load(c.block, cell.component);
    ASSERT_TRUE(f);
    EXPECT_STREQ(f->GetTypeName(), c.type);
    EXPECT_EQ(specialfx::Write(*f), c.block);
  }
  std::unique_ptr<rFunctionality> f = specialfx::Load(cases[0].block, cell.component);
  EXPECT_EQ(dynamic_cast<rSimProcessValue*>(f.get())->ProcessValue(-1, nullptr, nullptr), 2.5);
  std::unique_ptr<rFunctionality> copy(f->Clone());
  EXPECT_EQ(dynamic_cast<rSimProcessValue*>(copy.get())->GetValueVariable().GetName(), "Cycle");
}
