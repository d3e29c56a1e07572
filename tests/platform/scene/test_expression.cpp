// rExpression: a formula over a space of joint variables and the component
// variables behind them, as kinematic links evaluate it: values and types,
// texts that do not compile or cannot be evaluated, and variables that
// change, appear or are replaced after compilation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/rmatrix.h"
#include "rt/rtvariable.h"
#include "scene/rexpression.h"
#include "scene/rmathnode.h"
#include "scene/rvariablespace.h"

namespace {

// Joint variables J1, J2 (int n as well) in front of a component space
// holding L.
struct Spaces {
  rVariableSpace component;
  rFilterVarSpace joints;
  rTVariable<double>* j1 = new rTVariable<double>("J1");
  rTVariable<double>* j2 = new rTVariable<double>("J2");
  rTVariable<int>* n = new rTVariable<int>("n");
  rTVariable<double>* length = new rTVariable<double>("L");

  Spaces() {
    j1->SetValue(30.0);
    j2->SetValue(-2.0);
    n->SetValue(4);
    length->SetValue(0.5);
    joints.Add(j1);
    joints.Add(j2);
    joints.Add(n);
    component.Add(length);
    joints.SetVarSpace(&component);
  }
};

rMatrix Expected(const std::vector<std::string>& steps, double j1, double l) {
  rMatrix m;
  for (const std::string& s : steps) {
    if (s == "Tz(L)") m.TranslateRelZ(l);
    if (s == "Rz(J1)") m.RotateRelZ(j1);
    if (s == "Tx(1)") m.TranslateRelX(1.0);
  }
  return m;
}

TEST(Expression, NumbersOverJointAndComponentVariables) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"J1 * 2", 60.0},        {"J1 + L", 30.5}, {"-J2 / L", 4.0},
      {"n / 3 + 0.25", 1.25},  // int division first
      {"J2 < 0 ? L : 1", 0.5},
  };
  Spaces s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    rExpression e("", &s.joints);
    ASSERT_TRUE(e.SetExpression(c.text, true));
    EXPECT_EQ(e.GetExpression(), rString(c.text));
    const double* v = e.EvaluateAs<double>();
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(*v, c.value, 1e-12);
    EXPECT_EQ(e.GetError(), nullptr);
  }
}

TEST(Expression, JointMatricesFollowTheJointValue) {
  struct Case {
    const char* text;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {"Rz(J1)", {"Rz(J1)"}},
      {"Tz(L) * Rz(J1)", {"Tz(L)", "Rz(J1)"}},
      {"Tz(L) . Rz(J1) . Tx(1)", {"Tz(L)", "Rz(J1)", "Tx(1)"}},
  };
  Spaces s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    rExpression e(c.text, &s.joints);  // compiled at the first use
    for (double j : {30.0, -135.0, 90.0}) {
      s.j1->SetValue(j);
      ASSERT_EQ(e.GetType(), rTFuncUtil<rMatrix>::GetGlobal());
      const rMatrix* m = e.EvaluateAs<rMatrix>();
      ASSERT_NE(m, nullptr);
      EXPECT_TRUE(m->Equals(Expected(c.steps, j, 0.5), 1e-12, 1e-12)) << "J1 = " << j;
      EXPECT_EQ(e.EvaluateAs<double>(), nullptr);  // a matrix is no double
    }
  }
}

TEST(Expression, NoValueForEmptyBadOrFailingTexts) {
  Spaces s;
  rExpression e("", &s.joints);
  EXPECT_EQ(e.Evaluate(), nullptr);  // the empty text: no value, no error
  EXPECT_EQ(e.GetType(), nullptr);
  EXPECT_EQ(e.GetError(), nullptr);
  EXPECT_TRUE(e.SetExpression("", true));

  for (const char* bad : {"J1 +", "Rz(J1", "J1 * Nowhere", "Rz(J1, J2)"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(e.SetExpression(bad, true));
    ASSERT_NE(e.GetError(), nullptr);
    EXPECT_EQ(e.Evaluate(), nullptr);
    EXPECT_EQ(e.GetType(), nullptr);
  }
  // Not compiled at once: the failure shows at the first use.
  EXPECT_TRUE(e.SetExpression("J1 +", false));
  EXPECT_EQ(e.GetError(), nullptr);
  EXPECT_EQ(e.Evaluate(), nullptr);
  EXPECT_NE(e.GetError(), nullptr);

  // Compiles, but the value cannot be computed while n is 0.
  ASSERT_TRUE(e.SetExpression("10 / n", true));
  s.n->SetValue(0);
  EXPECT_EQ(e.Evaluate(), nullptr);
  ASSERT_NE(e.GetError(), nullptr);
  s.n->SetValue(5);
  const int* v = e.EvaluateAs<int>();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(*v, 2);
  EXPECT_EQ(e.GetError(), nullptr);
}

TEST(Expression, NamesResolveAgainAfterTheSpaceChanges) {
  Spaces s;
  // A name missing at compile time is found once the space gains it.
  rExpression late("J3 + 1", &s.joints);
  EXPECT_EQ(late.Evaluate(), nullptr);
  auto* j3 = new rTVariable<double>("J3");
  j3->SetValue(2.0);
  s.component.Add(j3);  // behind the filter: the base space changed
  const double* v = late.EvaluateAs<double>();
  ASSERT_NE(v, nullptr);
  EXPECT_DOUBLE_EQ(*v, 3.0);

  // A joint variable deleted and made anew under its name (a rebuild of the
  // joints) is read through the new variable.
  rExpression e("J1 * 2", &s.joints);
  ASSERT_NE(e.EvaluateAs<double>(), nullptr);
  ASSERT_TRUE(s.joints.Remove(s.j1));
  s.j1 = new rTVariable<double>("J1");
  s.j1->SetValue(7.0);
  s.joints.Add(s.j1);
  v = e.EvaluateAs<double>();
  ASSERT_NE(v, nullptr);
  EXPECT_DOUBLE_EQ(*v, 14.0);

  // The variable gone for good: no value, and no stale read.
  ASSERT_TRUE(s.joints.Remove(s.j1));
  EXPECT_EQ(e.Evaluate(), nullptr);
  EXPECT_NE(e.GetError(), nullptr);

  // Another space.
  rVariableSpace other;
  auto* j1 = new rTVariable<double>("J1");
  j1->SetValue(-1.0);
  other.Add(j1);
  e.SetSpace(&other);
  v = e.EvaluateAs<double>();
  ASSERT_NE(v, nullptr);
  EXPECT_DOUBLE_EQ(*v, -2.0);
}

TEST(Expression, CopiesAreIndependent) {
  Spaces s;
  rExpression a("J1 + 1", &s.joints);
  ASSERT_NE(a.Evaluate(), nullptr);
  rExpression b(a);
  EXPECT_EQ(b.GetSpace(), &s.joints);
  b.SetExpression("J1 - 1", true);
  rExpression c;
  c = b;
  a.SetExpression("", true);
  EXPECT_EQ(a.Evaluate(), nullptr);
  ASSERT_NE(b.EvaluateAs<double>(), nullptr);
  EXPECT_DOUBLE_EQ(*b.EvaluateAs<double>(), 29.0);
  ASSERT_NE(c.EvaluateAs<double>(), nullptr);
  EXPECT_DOUBLE_EQ(*c.EvaluateAs<double>(), 29.0);
  auto& same = c;
  c = same;  // self-assignment keeps the text
  EXPECT_EQ(c.GetExpression(), rString("J1 - 1"));
}

}  // namespace
