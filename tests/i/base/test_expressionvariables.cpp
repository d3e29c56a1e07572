// Typed expression variables: the matrix expressions of the kinematic links
// and their behaviour on empty, faulty and mistyped texts, on variables that
// change under a compiled tree, and in a stored variable block.
#include <gtest/gtest.h>

#include "messagecollector.h"

#include <string>
#include <vector>

#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "foundation/rvector.h"
#include "rt/rtexpressionvariable.h"
#include "rt/rtvariable.h"
#include "scene/rmessage.h"
#include "scene/rvariablespace.h"

namespace {

// A component's space with a joint value J1 and two lengths, and a link's
// "Joint" expression in it.
struct LinkSpace : ::testing::Test {
  zstest::MessageCollector posted{{.name = "test", .current = true, .whole = true, .levels = true}};
  rVariableSpace space;
  rTVariable<double>* j1 = new rTVariable<double>("J1");
  rTExpressionVariable<rMatrix>* joint = new rTExpressionVariable<rMatrix>("Joint");

  void SetUp() override {
    auto* a = new rTVariable<double>("a");
    auto* b = new rTVariable<int>("b");
    a->SetValue(100);
    b->SetValue(20);
    space.Add(j1);
    space.Add(a);
    space.Add(b);
    space.Add(joint);
  }
  static rMatrix Link(double a, double b, double j) {
    rMatrix m;
    m.TranslateRelX(a);
    m.TranslateRelY(b);
    m.RotateRelZ(j);
    return m;
  }
};

TEST_F(LinkSpace, JointExpressionFollowsItsVariables) {
  joint->SetExpression("Tx(a).Ty(b).Rz(J1)");
  for (double j : {0.0, 30.0, -90.0, 179.5}) {
    j1->SetValue(j);
    EXPECT_TRUE(joint->Evaluate()->Equals(Link(100, 20, j), 1e-12, 1e-12)) << j;
  }
  EXPECT_EQ(joint->GetPtr(), joint->Evaluate());
  EXPECT_STREQ(joint->GetTypeName(), "rTExpressionVariable<rMatrix>");
  EXPECT_EQ(joint->GetValType(), rTFuncUtil<rMatrix>::GetGlobal());
}

// Only an empty text is no expression: a blank one gives the default as
// well, but stands in error (quietly) until a text that compiles replaces it.
TEST_F(LinkSpace, EmptyTextGivesTheDefaultWithoutErrorABlankOneInError) {
  const struct {
    const char* text;
    bool inError;
  } cases[] = {{"", false}, {"  ", true}, {"\t\n", true}};
  for (const auto& c : cases) {
    joint->SetExpression(c.text);
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(*joint->Evaluate() == rMatrix()) << '"' << c.text << '"';
      EXPECT_EQ(joint->IsInError(), c.inError) << '"' << c.text << '"';
    }
  }
  joint->SetExpression("Tx(a)");
  EXPECT_EQ(joint->Evaluate()->GetP().x, 100.0);
  EXPECT_FALSE(joint->IsInError());
  EXPECT_TRUE(posted.texts.empty());
}

// A text that does not compile gives the default matrix and is reported
// once, as a message, however often it is evaluated (and compiled again).
TEST_F(LinkSpace, FaultyTextIsReportedOnceAndKeepsTheDefault) {
  rTExpressionVariable<rMatrix> offset("Offset", "Tx(100).Rz(");
  space.AddVar(&offset);
  EXPECT_TRUE(*offset.Evaluate() == rMatrix());
  EXPECT_TRUE(offset.IsInError());
  EXPECT_FALSE(offset.Valid());
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(*offset.Evaluate() == rMatrix());
  EXPECT_TRUE(offset.IsInError());
  ASSERT_EQ(posted.texts.size(), 1u);
  EXPECT_NE(posted.texts[0].find("Offset"), std::string::npos);
  EXPECT_NE(posted.texts[0].find("Syntax Error"), std::string::npos);
  // A new text is compiled at once.
  offset.SetExpression("Tx(100)");
  EXPECT_FALSE(offset.IsInError());
  EXPECT_EQ(offset.Evaluate()->GetP().x, 100.0);
  space.Remove(&offset, false);
}

// A variable in error is compiled again at its next evaluation, whatever
// changed meanwhile: here one variable left the space and the missing one
// came, the count of the space staying the same.
TEST_F(LinkSpace, AnEvaluationInErrorCompilesAgain) {
  EXPECT_THROW(joint->SetExpression("Tx(c)"), rMathException);
  EXPECT_TRUE(*joint->Evaluate() == rMatrix());
  rVariable* a = space.Find("a");
  ASSERT_NE(a, nullptr);
  space.Remove(a);
  auto* c = new rTVariable<double>("c");
  c->SetValue(42);
  space.Add(c);
  EXPECT_EQ(joint->Evaluate()->GetP().x, 42.0);
  EXPECT_FALSE(joint->IsInError());
}

TEST_F(LinkSpace, MissingNameIsMendedWhenTheVariableArrives) {
  EXPECT_THROW(joint->SetExpression("Rz(J2)"), rMathException);
  // SetExpression told the caller; evaluation posts nothing more.
  EXPECT_TRUE(*joint->Evaluate() == rMatrix());
  EXPECT_TRUE(joint->IsInError());
  EXPECT_TRUE(posted.texts.empty());
  auto* j2 = new rTVariable<double>("J2");
  j2->SetValue(90);
  space.Add(j2);
  EXPECT_FALSE(*joint->Evaluate() == rMatrix());
  EXPECT_FALSE(joint->IsInError());
}

TEST_F(LinkSpace, OtherTypesAreCastOrRefused) {
  joint->SetExpression("Vec(1, 2, 3)");
  EXPECT_TRUE(joint->Evaluate()->GetP() == rVector(1, 2, 3));
  rTExpressionVariable<double> length("Length", "b");  // int
  space.AddVar(&length);
  EXPECT_EQ(*length.Evaluate(), 20.0);
  // A tree compiled through the untyped interface gets its cast as well.
  length.SetExpression("b / 3");
  ASSERT_TRUE(length.TryCompile());
  EXPECT_EQ(*length.Evaluate(), 6.0);
  space.Remove(&length, false);

  joint->SetExpression("a * 1.5");
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      joint->Evaluate();
      ADD_FAILURE() << "no type mismatch";
    } catch (const rTypeMismatchException& e) {
      EXPECT_STREQ(e.GetMessage().c_str(), "Expression is of type double; must be of type matrix");
      EXPECT_STREQ(e.GetTitle().c_str(), "Type mismatch");
      EXPECT_STREQ(e.GetExpression().c_str(), "a * 1.5");
      EXPECT_EQ(e.GetStart(), 0);
      EXPECT_EQ(e.GetEnd(), 7);
    }
    EXPECT_EQ(joint->GetRoot(), nullptr);
  }
}

TEST_F(LinkSpace, ReplacedVariableRecompilesTransparently) {
  joint->SetExpression("Rz(J1)");
  j1->SetValue(90);
  EXPECT_NEAR(joint->Evaluate()->GetN().y, 1.0, 1e-12);
  space.Remove(j1);  // deleted
  auto* replacement = new rTVariable<int>("J1");
  replacement->SetValue(180);
  space.Add(replacement);
  EXPECT_NEAR(joint->Evaluate()->GetN().x, -1.0, 1e-12);
  EXPECT_FALSE(joint->IsInError());
  // Renamed away: reported once, default value.
  replacement->SetName("J9");
  EXPECT_TRUE(*joint->Evaluate() == rMatrix());
  EXPECT_TRUE(*joint->Evaluate() == rMatrix());
  ASSERT_EQ(posted.texts.size(), 1u);
  EXPECT_NE(posted.texts[0].find("Unknown name J1"), std::string::npos);
}

TEST_F(LinkSpace, CircularReferenceReachesTheOwner) {
  auto* other = new rTExpressionVariable<rMatrix>("Other", "Joint.Tx(1)");
  space.Add(other);
  joint->SetExpression("Other");
  try {
    joint->Evaluate();
    ADD_FAILURE() << "no error";
  } catch (const rMathException& e) {
    EXPECT_NE(std::string(e.GetMessage().c_str()).find("Circular reference to"), std::string::npos);
  }
  // The variable is usable again afterwards.
  other->SetExpression("Tx(1)");
  EXPECT_EQ(joint->Evaluate()->GetP().x, 1.0);
}

TEST_F(LinkSpace, StoredBlockAndOlderFormReadBack) {
  joint->SetExpression("Tx(a).Rz(J1 * 2)");
  rMemoryStream out;
  ASSERT_TRUE(space.Write(&out));
  rVariableSpace copy;
  rMemoryStream in(out.GetText());
  rString keyword;
  ASSERT_TRUE(in.ReadWord(keyword));
  ASSERT_TRUE(copy.Read(&in));
  auto* back = dynamic_cast<rTExpressionVariable<rMatrix>*>(copy.Find("Joint"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetExpression(), joint->GetExpression());
  EXPECT_TRUE(*back->Evaluate() == *joint->Evaluate());

  rMemoryStream old("\"t = Tx(a); RESULT = t * Rz(J1);\"");
  ASSERT_TRUE(joint->ReadToken("Expression", &old));
  EXPECT_STREQ(joint->GetExpression().c_str(), "(Tx(a)) * Rz(J1)");
}

}  // namespace
