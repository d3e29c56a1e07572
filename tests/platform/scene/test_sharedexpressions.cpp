// Shared parsed forms: a text compiled through a family gives, in every
// space, the tree a fresh compile gives there (value, type, the variables it
// reads, its errors), while each space gets a tree of its own.
#include <gtest/gtest.h>

#include "messagecollector.h"

#include <functional>
#include <memory>
#include <string>

#include "rt/rtexpressionvariable.h"
#include "rt/rtvariable.h"
#include "scene/rfuncregistry.h"
#include "scene/rmathnode.h"
#include "scene/rsharedexpressions.h"
#include "scene/rvariablespace.h"

namespace {

// A link's view of its component: joint variables J1 and n in front of the
// component's space holding L, as the links of one component see them.
struct Component {
  rVariableSpace variables;
  rFilterVarSpace link;
  rTVariable<double>* j1 = new rTVariable<double>("J1");
  rTVariable<int>* n = new rTVariable<int>("n");
  rTVariable<double>* length = new rTVariable<double>("L");

  Component(double j1Value, int nValue, double lengthValue) {
    j1->SetValue(j1Value);
    n->SetValue(nValue);
    length->SetValue(lengthValue);
    link.Add(j1);
    link.Add(n);
    variables.Add(length);
    link.SetVarSpace(&variables);
  }
};

using Tree = std::unique_ptr<rMathNode>;

// The value and type of a tree as text, or the title of what it threw.
std::string Outcome(const std::function<rMathNode*()>& compile) {
  Tree tree;
  try {
    tree.reset(compile());
    if (!tree) return "none";
    const void* v = tree->Evaluate();
    return tree->GetType()->GetName() + std::string(" ") + tree->GetType()->ToText(v).Str();
  } catch (const rMathException& e) {
    return std::string(tree ? "evaluation " : "compile ") + "error: " + e.GetTitle().Str() + " " + e.GetMessage().Str();
  }
}

std::string Shared(rSharedExpressions& family, const char* text, const rVariableSpace* space) {
  return Outcome([&] { return family.Compile(text, space); });
}

std::string Fresh(const char* text, const rVariableSpace* space) {
  return Outcome([&] { return rMathNode::MakeNode(text, space); });
}

const char* const kTexts[] = {
    "Rz(J1)", "Ry(J1*2).Tx(L)", "Tx(200)", "PI*J1", "n / 3 + J1", "J1 > 0 ? Tx(L) : Ty(L)", "", "Tx(J1",
};

}  // namespace

TEST(SharedExpressions, EveryComponentGetsWhatAFreshCompileGivesIt) {
  rSharedExpressions family;
  Component first(30, 7, 0.5), second(-45, 2, 2), third(90, -4, 10);
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    for (Component* c : {&first, &second, &third}) EXPECT_EQ(Shared(family, text, &c->link), Fresh(text, &c->link));
  }
  // One form per text that compiled; blank and failing texts keep none.
  EXPECT_EQ(family.Count(), 6);
}

TEST(SharedExpressions, EachCopyReadsItsOwnVariables) {
  rSharedExpressions family;
  Component a(10, 1, 1), b(20, 1, 1);
  Tree inA(family.Compile("J1 * 2 + L", &a.link));
  Tree inB(family.Compile("J1 * 2 + L", &b.link));
  ASSERT_TRUE(inA && inB);
  EXPECT_NE(inA.get(), inB.get());
  EXPECT_EQ(*inA->EvaluateAs<double>(), 21.0);
  EXPECT_EQ(*inB->EvaluateAs<double>(), 41.0);
  b.j1->SetValue(100);
  b.length->SetValue(3);
  EXPECT_EQ(*inB->EvaluateAs<double>(), 203.0);
  EXPECT_EQ(*inA->EvaluateAs<double>(), 21.0);
  // A copy outlives the space the form was made in.
  inA.reset();
  Tree again;
  {
    Component gone(1, 1, 1);
    again.reset(family.Compile("J1 * 2 + L", &gone.link));
  }
  Tree later(family.Compile("J1 * 2 + L", &b.link));
  EXPECT_EQ(*later->EvaluateAs<double>(), 203.0);
  // A variable that dies after the copy was made asks for a recompile, as
  // in any compiled tree.
  b.link.Remove(b.j1);
  EXPECT_THROW(inB->Evaluate(), rRecompileException);
}

TEST(SharedExpressions, NamesThatMeanSomethingElseCompileAfresh) {
  struct Case {
    const char* what;
    const char* text;
    std::function<void(Component&)> change;  // what the second component has instead
  };
  const Case cases[] = {
      {"an int where the form read a double", "J1 / 2", [](Component& c) {
         c.link.Remove(c.j1);
         auto* j1 = new rTVariable<int>("J1");
         j1->SetValue(5);
         c.link.Add(j1);
       }},
      {"a variable where the form called a function", "PI * 2", [](Component& c) {
         auto* pi = new rTVariable<double>("PI");
         pi->SetValue(3);
         c.link.Add(pi);
       }},
      {"no variable where the form read one", "J1 + 1", [](Component& c) { c.link.Remove(c.j1); }},
      {"an expression variable", "J1 + 1", [](Component& c) {
         c.link.Remove(c.j1);
         c.link.Add(new rTExpressionVariable<double>("J1", "L * 4"));
       }},
      {"a string", "J1 + J1", [](Component& c) {
         c.link.Remove(c.j1);
         auto* s = new rTVariable<rString>("J1");
         s->SetValue("ab");
         c.link.Add(s);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rSharedExpressions family;
    Component usual(30, 7, 0.5), other(30, 7, 0.5);
    c.change(other);
    EXPECT_EQ(Shared(family, c.text, &usual.link), Fresh(c.text, &usual.link));
    EXPECT_EQ(Shared(family, c.text, &other.link), Fresh(c.text, &other.link));
    // The first form stays for the components it fits.
    EXPECT_EQ(Shared(family, c.text, &usual.link), Fresh(c.text, &usual.link));
  }
}

TEST(SharedExpressions, TextsReadingExpressionVariablesAreNotKept) {
  // Two alike components: one compiles through the family, the other afresh
  // (an expression variable keeps what its own compile found).
  rSharedExpressions family;
  Component shared(30, 7, 0.5), fresh(30, 7, 0.5);
  for (Component* c : {&shared, &fresh}) {
    c->link.Add(new rTExpressionVariable<double>("Reach", "L * 4"));
    c->link.Add(new rTExpressionVariable<double>("Loop", "Loop + 1"));
  }
  EXPECT_EQ(Shared(family, "Reach + J1", &shared.link), Fresh("Reach + J1", &fresh.link));
  // A cycle is still found where the text is compiled.
  EXPECT_EQ(Shared(family, "Loop * 2", &shared.link), Fresh("Loop * 2", &fresh.link));
  EXPECT_EQ(family.Count(), 0);
}

TEST(SharedExpressions, FunctionsRegisteredAfterAFormAreSeen) {
  // Only a double form at first: the int argument converts.
  static const auto half = [](void* r, const void* const* a, void*) {
    *static_cast<double*>(r) = *static_cast<const double*>(a[0]) / 2;
  };
  static const auto twice = [](void* r, const void* const* a, void*) {
    *static_cast<int*>(r) = *static_cast<const int*>(a[0]) * 2;
  };
  rFuncRegistry* global = rFuncRegistry::GetGlobal();
  const rFuncUtil* d = rTFuncUtil<double>::GetGlobal();
  const rFuncUtil* i = rTFuncUtil<int>::GetGlobal();
  ASSERT_TRUE(global->RegisterFunction("sharedFormsTestScale", {d}, d, half));
  rSharedExpressions family;
  Component c(30, 7, 0.5);
  EXPECT_EQ(Shared(family, "sharedFormsTestScale(n)", &c.link), "double 3.5");
  // An exact int form now wins, as it does for a fresh compile.
  ASSERT_TRUE(global->RegisterFunction("sharedFormsTestScale", {i}, i, twice));
  EXPECT_EQ(Shared(family, "sharedFormsTestScale(n)", &c.link), "int 14");
  EXPECT_EQ(Fresh("sharedFormsTestScale(n)", &c.link), "int 14");
}

TEST(SharedExpressions, AFamilyKeepsABoundedNumberOfTexts) {
  rSharedExpressions family;
  Component c(30, 7, 0.5);
  for (int k = 0; k < 3 * rSharedExpressions::MaxForms; ++k) {
    std::string text = "Tx(" + std::to_string(k) + ") . Rz(J1)";
    EXPECT_EQ(Shared(family, text.c_str(), &c.link), Fresh(text.c_str(), &c.link));
  }
  EXPECT_EQ(family.Count(), rSharedExpressions::MaxForms);
}

// An expression variable that compiles through a family, as a link's do.
class FamilyVariable : public rTExpressionVariable<double> {
public:
  FamilyVariable(rSharedExpressions* family, const char* text) : rTExpressionVariable<double>("V", text), family_(family) {}
  rSharedExpressions* GetSharedForms() const override { return family_; }

private:
  rSharedExpressions* family_;
};

TEST(SharedExpressions, ExpressionVariablesOfAFamilyCompileThroughIt) {
  zstest::MessageCollector collector{{.name = "test", .current = true, .whole = true, .levels = true}};
  rSharedExpressions family;
  Component a(10, 3, 1), b(20, 3, 2);
  auto* va = new FamilyVariable(&family, "J1 + n");
  auto* vb = new FamilyVariable(&family, "J1 + n");
  a.link.Add(va);
  b.link.Add(vb);
  EXPECT_EQ(*va->Evaluate(), 13.0);
  EXPECT_EQ(*vb->Evaluate(), 23.0);
  EXPECT_EQ(family.Count(), 1);
  // A text that does not compile is kept in error as without a family.
  auto* bad = new FamilyVariable(&family, "J1 +");
  a.link.Add(bad);
  EXPECT_EQ(*bad->Evaluate(), 0.0);
  EXPECT_TRUE(bad->IsInError());
  EXPECT_EQ(family.Count(), 1);
  EXPECT_EQ(collector.texts.size(), 1u) << collector.All();
}
