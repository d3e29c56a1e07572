// The expression language: values and types of texts, error titles and
// ranges, the matrix conventions of the position functions, variables that
// change after compilation, local function registries, and untyped
// expression variables.
#include <gtest/gtest.h>

#include "messagecollector.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "foundation/rvector.h"
#include "rt/rtexpressionvariable.h"
#include "rt/rtvariable.h"
#include "scene/rexpressionvariable.h"
#include "scene/rfuncregistry.h"
#include "scene/rmathnode.h"
#include "scene/rmessage.h"
#include "scene/rvariablespace.h"

namespace {

// A space with one variable of each value type, and a behaviour's variable.
struct Space {
  rVariableSpace space;
  // The four pointers are handed to the space by Add, which then owns them; they stay usable here
  // until a test removes the variable.
  rTVariable<double>* a = new rTVariable<double>("a");
  rTVariable<int>* n = new rTVariable<int>("n");
  rTVariable<bool>* flag = new rTVariable<bool>("flag");
  rTVariable<rString>* s = new rTVariable<rString>("s");
  // A plain member, not a heap object, so it is entered with AddVar and not with the owning Add.
  // Its name contains "::" and is still read as one name in a text.
  rTVariable<double> behaviourVar{"Beh::Var"};

  Space() {
    // The tables rely on these values: "n * a" is 7 * 2.5 = 17.5, "n / 2" is 3 and "Beh::Var + 1"
    // is 5.
    a->SetValue(2.5);
    n->SetValue(7);
    flag->SetValue(true);
    s->SetValue("ab");
    behaviourVar.SetValue(4.0);
    space.Add(a);
    space.Add(n);
    space.Add(flag);
    space.Add(s);
    space.AddVar(&behaviourVar);
  }
};

// Takes ownership of the raw node MakeNode returns. The result is null for a blank text, and a
// text that does not compile throws rMathException out of this call.
std::unique_ptr<rMathNode> Make(const char* text, const rVariableSpace* space = nullptr,
                                const rFuncRegistry* registry = nullptr) {
  return std::unique_ptr<rMathNode>(rMathNode::MakeNode(text, space, registry));
}

// Values are compared by their text; doubles, vectors and matrices to 1e-9.
bool SameValue(const rFuncUtil* type, const void* value, const std::string& expected) {
  rString have = type->ToText(value);
  // Functions such as sin(30) need not give exactly 0.5, so doubles are compared within a
  // tolerance and not by their digits.
  if (type == rTFuncUtil<double>::GetGlobal()) return std::fabs(*static_cast<const double*>(value) - std::stod(expected)) < 1e-9;
  if (type == rTFuncUtil<rVector>::GetGlobal()) {
    rVector want;
    const rVector& v = *static_cast<const rVector*>(value);
    // An expected text that does not parse as a vector counts as a mismatch.
    return rVector::FromText(expected, want) && (v - want).Length() < 1e-9;
  }
  if (type == rTFuncUtil<rMatrix>::GetGlobal()) {
    rMatrix want;
    return rMatrix::FromText(expected, want) && static_cast<const rMatrix*>(value)->Equals(want, 1e-9, 1e-9);
  }
  // Ints, bools and strings are exact, so their text must match character for character; a bool
  // reads "1" or "0".
  return have.Str() == expected;
}

// The type is the name the node's rFuncUtil reports, and the value is written the way ToText
// writes it.
struct ValueCase {
  const char* text;
  const char* type;
  const char* value;
};

// Unary minus binds tighter than "^", so "-2 ^ 2" is 4, and "^" groups from the right: "2 ^ 3 ^ 2"
// is 2 ^ 9 = 512. "+" comes before "<<", so "1 << 2 + 1" is 1 << 3 = 8. Ints are 32 bits wide and
// wrap: 0xFFFFFFFF reads as -1, and 2147483647 + 1 as the lowest int. A shift of 40 gives 0. A
// matrix is written as 16 numbers with the position in the last four, so Tx(1).Ty(2) ends in "1 2
// 0 1".
const ValueCase kValues[] = {
    // numbers and their tokens
    {"  42  ", "int", "42"},
    {"0x1F", "int", "31"},
    {"0xFFFFFFFF", "int", "-1"},
    {".5", "double", "0.5"},
    {"1e-3", "double", "0.001"},
    {"2.", "double", "2"},
    {"2.e1", "double", "20"},
    {"1.5 + 1", "double", "2.5"},
    // precedence and associativity
    {"1 + 2 * 3", "int", "7"},
    {"(1 + 2) * 3", "int", "9"},
    {"1 + 2 == 3", "bool", "1"},
    {"2 ^ 3 ^ 2", "double", "512"},
    {"-2 ^ 2", "double", "4"},
    {"2 ^ -1", "double", "0.5"},
    {"1 << 2 + 1", "int", "8"},
    {"6 & 3 | 8", "int", "10"},
    {"1 ? 2 : 0 ? 3 : 4", "int", "2"},
    {"0 ? 1 : 0 ? 3 : 4", "int", "4"},
    {"1 < 2 && 2 < 1 || 1", "bool", "1"},
    // integer arithmetic stays int; mixed gives double
    {"7 / 2", "int", "3"},
    {"-7 / 2", "int", "-3"},
    {"-7 % 3", "int", "-1"},
    {"7 / 2.0", "double", "3.5"},
    {"7.5 % 2", "double", "1.5"},
    {"2147483647 + 1", "int", "-2147483648"},
    {"1 << 40", "int", "0"},
    {"-16 >> 2", "int", "-4"},
    {"~0", "int", "-1"},
    {"0 ? 2 : 3.5", "double", "3.5"},
    // logic and comparison
    {"!0", "bool", "1"},
    {"0 || 3", "bool", "1"},
    {"1 == 1.0", "bool", "1"},
    {"\"ab\" < \"b\"", "bool", "1"},
    {"Vec(1, 2, 3) == Vec(1, 2, 3)", "bool", "1"},
    {"Tx(1) != Tx(1)", "bool", "0"},
    // strings
    {"\"a\" + \"b\"", "string", "ab"},
    {"\"q\\\"\\\\\"", "string", "q\"\\"},
    // variables
    {"n * a", "double", "17.5"},
    {"n / 2", "int", "3"},
    {"Beh::Var + 1", "double", "5"},
    {"flag && n > 6", "bool", "1"},
    {"s + \"c\"", "string", "abc"},
    // functions (degrees throughout)
    {"sin(30)", "double", "0.5"},
    {"cos(60)", "double", "0.5"},
    {"atan2(1, 1)", "double", "45"},
    {"asin(1)", "double", "90"},
    {"deg(PI)", "double", "180"},
    {"rad(180) - PI()", "double", "0"},
    {"abs(-3)", "int", "3"},
    {"abs(-2.5)", "double", "2.5"},
    {"min(3, 2.5)", "double", "2.5"},
    {"max(2, 5)", "int", "5"},
    {"sqrt(16)", "double", "4"},
    {"round(2.5) + floor(-1.5) + ceil(0.2)", "double", "2"},
    {"pow(2, 10)", "double", "1024"},
    {"log10(1000) + log(exp(2))", "double", "5"},
    // vectors and matrices
    {"Vec(1, 2, 3) * 2", "vector", "2 4 6"},
    {"2 * Vec(1, 2, 3) - Vec(1, 1, 1)", "vector", "1 3 5"},
    {"-Vec(1, 0, 0) / 2", "vector", "-0.5 0 0"},
    {"Tx(1).Ty(2)", "matrix", "1 0 0 0 0 1 0 0 0 0 1 0 1 2 0 1"},
    {"Tx(1) * Ty(2)", "matrix", "1 0 0 0 0 1 0 0 0 0 1 0 1 2 0 1"},
    {"Pos(1, 2, 3)", "matrix", "1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1"},
    {"Vec(1, 2, 3).Rz(90)", "matrix", "0 1 0 0 -1 0 0 0 0 0 1 0 1 2 3 1"},
    {"Tx(1).Rz(90) * Vec(1, 0, 0)", "vector", "1 1 0"},
};

// The type is checked beside the value, since "2." and "2" would otherwise look alike. For a
// product with a vector, Tx(1).Rz(90) * Vec(1, 0, 0) first turns the vector to (0, 1, 0) and then
// moves it by 1 along X, which gives (1, 1, 0).
TEST(ExpressionLanguage, ValuesAndTypes) {
  Space sp;
  for (const ValueCase& c : kValues) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<rMathNode> node;
    ASSERT_NO_THROW(node = Make(c.text, &sp.space));
    // An ASSERT leaves the test function, so a text without a node stops the loop here before the
    // null pointer is used.
    ASSERT_TRUE(node);
    ASSERT_NE(node->GetType(), nullptr);
    EXPECT_STREQ(node->GetType()->GetName(), c.type);
    const void* v = node->Evaluate();
    EXPECT_TRUE(SameValue(node->GetType(), v, c.value)) << "got " << node->GetType()->ToText(v).c_str();
  }
}

TEST(ExpressionLanguage, BlankTextsGiveNoNode) {
  // Blank text is not an error: MakeNode returns null and does not throw, so callers have to check
  // the node before using it.
  for (const char* text : {"", "   ", " \t\n"}) EXPECT_EQ(Make(text), nullptr) << '"' << text << '"';
  EXPECT_EQ(rMathNode::MakeNode(nullptr, nullptr), nullptr);
}

// The range is half open and counts characters from 0: in "1 +" the "+" is start 2, end 3.
struct ErrorCase {
  const char* text;
  const char* title;
  int start;
  int end;
};

// Blanks at the end are not blamed: "1 +   " still points at the "+". In the row with the accented
// letter the "@" is character 4, although it is byte 5. "==" binds tighter than "|", so "1 | 2 ==
// 2" is an int combined with a bool, and the range marks the "|" at 2. For an operator of two
// characters such as "<<" the range spans both, 4 to 6.
const ErrorCase kErrors[] = {
    // the text ends too early: its last character
    {"1 +", "Syntax Error", 2, 3},
    {"1 +   ", "Syntax Error", 2, 3},
    {"1 ? 2", "Syntax Error", 4, 5},
    // an unmatched "("
    {"(1 + 2", "Syntax Error", 0, 1},
    {"Tx(1", "Syntax Error", 2, 3},
    {"max(1, (2)", "Syntax Error", 3, 4},
    // the unexpected token
    {"1 + 2)", "Syntax Error", 5, 6},
    {"1 2", "Syntax Error", 2, 3},
    {"max(1,)", "Syntax Error", 6, 7},
    {"a = 1", "Syntax Error", 2, 3},
    {"1 @ 2", "Syntax Error", 2, 3},
    {"\"\xC3\xA9\" @", "Syntax Error", 4, 5},  // offsets count characters, not bytes
    {"\"abc", "Syntax Error", 0, 4},
    {"99999999999", "Syntax Error", 0, 11},
    // the unknown symbol
    {"foo + 1", "Unknown Name", 0, 3},
    {"1 + foo(2)", "Unknown Name", 4, 7},
    // the operator (or function) that cannot take its operands
    {"1 + \"a\"", "Type Mismatch", 2, 3},
    {"Tx(1) + 1", "Type Mismatch", 6, 7},
    {"1 | 2 == 2", "Type Mismatch", 2, 3},
    {"1.5 << 1", "Type Mismatch", 4, 6},
    {"!Tx(1)", "Type Mismatch", 0, 1},
    {"a ? Tx(1) : 1", "Type Mismatch", 2, 3},
    {"1 . 2", "Type Mismatch", 2, 3},
    {"Tx(\"a\")", "Type Mismatch", 0, 2},
    {"min(1, 2, 3)", "Type Mismatch", 0, 3},
};

TEST(ExpressionLanguage, ErrorTitlesAndRanges) {
  Space sp;
  for (const ErrorCase& c : kErrors) {
    SCOPED_TRACE(c.text);
    try {
      Make(c.text, &sp.space);
      // Reached when Make returned normally; without it a text that wrongly compiles would pass
      // unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const rMathException& e) {
      EXPECT_STREQ(e.GetTitle().c_str(), c.title) << e.GetMessage().c_str();
      EXPECT_EQ(e.GetStart(), c.start) << e.GetMessage().c_str();
      EXPECT_EQ(e.GetEnd(), c.end) << e.GetMessage().c_str();
      // The exception carries the complete text, so the range can be applied to it without knowing
      // where the text came from.
      EXPECT_STREQ(e.GetExpression().c_str(), c.text);
    }
  }
}

// Texts from files may be hostile: nesting is limited instead of exhausting
// the stack.
TEST(ExpressionLanguage, DeepNestingIsASyntaxError) {
  Space sp;
  // Builds the first operand followed by 50000 repeats, for example "2^2^2...", which nests to the
  // right, or "a+a+a...", which nests to the left.
  auto chain = [](const char* first, const char* next) {
    std::string t = first;
    for (int i = 0; i < 50000; ++i) t += next;
    return t;
  };
  // Four ways to nest: open parentheses, prefix operators, a right-grouping operator and a
  // left-grouping one. The last has no recursion in its grammar's right operand, yet its tree is
  // just as deep.
  const std::string deep[] = {std::string(100000, '(') + "1", std::string(100000, '-') + "1",
                              chain("2", "^2"), chain("a", "+a")};
  for (const std::string& text : deep) {
    try {
      Make(text.c_str(), &sp.space);
      ADD_FAILURE() << "no error";
    } catch (const rMathException& e) {
      // Only the title is checked, because the place where the limit is met depends on the limit
      // itself.
      EXPECT_STREQ(e.GetTitle().c_str(), "Syntax Error");
    }
  }
  std::string fine = "a";
  for (int i = 0; i < 200; ++i) fine += "+(a)";
  // One "a" and 200 more make 201 terms of 2.5, or 502.5. Halves are exact in a double, so == is
  // right here. The text shows that closed parentheses beside each other and a chain of moderate
  // length stay within the limit.
  EXPECT_EQ(*Make(fine.c_str(), &sp.space)->EvaluateAs<double>(), 201 * 2.5);
}

TEST(ExpressionLanguage, IntegerDivisionByZeroIsAnErrorOfTheOperator) {
  rVariableSpace space;
  // No value is set, and the test relies on a new int variable starting at 0.
  auto* z = new rTVariable<int>("z");
  space.Add(z);
  // This has to compile although z is 0 now: the divisor is read when the node is evaluated, and
  // that is where the error arises.
  auto node = Make("10 / z", &space);
  try {
    node->Evaluate();
    ADD_FAILURE() << "no error";
  } catch (const rMathException& e) {
    // In "10 / z" the "/" is character 3, so an error during evaluation marks its operator just as
    // a compile error does.
    EXPECT_EQ(e.GetStart(), 3);
    EXPECT_EQ(e.GetEnd(), 4);
  }
  // A constant division by zero is not folded away at compile time.
  EXPECT_THROW(Make("1 % 0")->Evaluate(), rMathException);
  z->SetValue(-1);
  // The division comes first: -2147483647 - (-1) = -2147483646.
  auto wrap = Make("-2147483647 - 1 / z", &space);  // 1 / -1 = -1
  EXPECT_EQ(*wrap->EvaluateAs<int>(), -2147483646);
  // The true quotient, 2147483648, does not fit an int, and in C++ this division is undefined and
  // can trap. The language wraps it to the lowest int instead. The expected value is written as a
  // subtraction because 2147483648 is not an int literal.
  auto minDiv = Make("(-2147483647 - 1) / z", &space);
  EXPECT_EQ(*minDiv->EvaluateAs<int>(), -2147483647 - 1);
}

// ------------------------------------------------------------- matrices ---

TEST(ExpressionMatrices, ProductTranslatesThenTurnsInTheMovedFrame) {
  auto node = Make("Tx(1).Rz(90)");
  ASSERT_TRUE(node);
  rMatrix m;
  // The reference is built with the relative operations in the same order as the text is read,
  // from left to right.
  m.TranslateRelX(1);
  m.RotateRelZ(90);
  EXPECT_TRUE(node->EvaluateAs<rMatrix>()->Equals(m, 1e-12, 1e-12));
  // The frame's origin is at x = 1; its X axis now points along base Y.
  const rMatrix& r = *node->EvaluateAs<rMatrix>();
  EXPECT_TRUE(r.GetP() == rVector(1, 0, 0));
  EXPECT_NEAR(r.GetN().y, 1.0, 1e-12);
  // The other order turns first, then moves along the turned X axis.
  auto other = Make("Rz(90).Tx(1)");
  // Turning first makes the X axis point along base Y, so the step of 1 ends at (0, 1, 0). The x
  // part may keep a rounding remainder, hence the tolerance.
  EXPECT_NEAR(other->EvaluateAs<rMatrix>()->GetP().y, 1.0, 1e-12);
  EXPECT_NEAR(other->EvaluateAs<rMatrix>()->GetP().x, 0.0, 1e-12);
}

TEST(ExpressionMatrices, RzRyRxIsTheWprPose) {
  rVariableSpace space;
  auto* w = new rTVariable<double>("w");
  auto* p = new rTVariable<double>("p");
  auto* r = new rTVariable<double>("r");
  space.Add(w);
  space.Add(p);
  space.Add(r);
  // Compiled once and evaluated for all the angles, so the loop also depends on the variables
  // being read afresh.
  auto node = Make("Rz(r).Ry(p).Rx(w)", &space);
  // The columns are w, p, r, in the order SetWPR takes them. In the last row p is 90, where
  // different angle triples describe the same pose; comparing matrices avoids that ambiguity.
  const double angles[][3] = {{10, 20, 30}, {-45, 60, 170}, {90, -30, -120}, {0, 90, 0}};
  for (const auto& a : angles) {
    w->SetValue(a[0]);
    p->SetValue(a[1]);
    r->SetValue(a[2]);
    rMatrix m;
    m.SetWPR(a[0], a[1], a[2]);
    EXPECT_TRUE(node->EvaluateAs<rMatrix>()->Equals(m, 1e-12, 1e-12)) << a[0] << " " << a[1] << " " << a[2];
  }
}

// ------------------------------------------------------------ variables ---

TEST(ExpressionVariables, VariablesAreReadAtEachEvaluation) {
  Space sp;
  auto node = Make("Tx(a).Rz(n)", &sp.space);
  sp.a->SetValue(3);
  // Rz(n) turns about the origin that Tx(a) has already moved, so the position stays at x = 3
  // whatever n is.
  EXPECT_EQ(node->EvaluateAs<rMatrix>()->GetP().x, 3.0);
  EXPECT_FALSE(node->IsConstant());
  // Constant parts are computed once.
  EXPECT_TRUE(Make("Tx(1).Ty(2 * 3)")->IsConstant());
}

TEST(ExpressionVariables, RenamedOrDeletedVariableAsksForARecompile) {
  Space sp;
  auto renamed = Make("a * 2", &sp.space);
  auto deleted = Make("n + 1", &sp.space);
  EXPECT_EQ(*renamed->EvaluateAs<double>(), 5.0);
  sp.a->SetName("b");
  // The node does not follow the variable to its new name. The exception tells the owner of the
  // node to compile the text again.
  EXPECT_THROW(renamed->Evaluate(), rRecompileException);
  sp.space.Remove(sp.n);  // the space owned it: deleted
  EXPECT_THROW(deleted->Evaluate(), rRecompileException);
  // A new variable of that name is found by compiling again, or by Remap.
  sp.space.Add(new rTVariable<int>("n"));
  // Remap looks the names up again in the given space without parsing the text. The new n starts
  // at 0, so the result is 1.
  deleted->Remap(&sp.space);
  EXPECT_EQ(*deleted->EvaluateAs<int>(), 1);
}

TEST(ExpressionVariables, CloneAndRemapBindToAnotherSpace) {
  Space one;
  Space two;
  two.a->SetValue(10);
  auto node = Make("a + 1", &one.space);
  // Clone returns a raw pointer that the caller has to own.
  std::unique_ptr<rMathNode> copy(node->Clone());
  copy->Remap(&two.space);
  // Rebinding the copy leaves the original on its own space: 2.5 + 1 = 3.5 here against 10 + 1 =
  // 11 for the copy.
  EXPECT_EQ(*node->EvaluateAs<double>(), 3.5);
  EXPECT_EQ(*copy->EvaluateAs<double>(), 11.0);
  rVariableSpace empty;
  // A name the new space lacks does not make Remap throw; the failure comes at the next Evaluate.
  copy->Remap(&empty);
  EXPECT_THROW(copy->Evaluate(), rRecompileException);
}

// ---------------------------------------------------- function registries ---

void Value(void* r, const void* const* a, void*) { *static_cast<int*>(r) = *static_cast<const int*>(a[0]) * 65536; }

TEST(FunctionRegistries, ShortcutCodeFromLocalRegistryAndVariables) {
  rVariableSpace space;
  const std::pair<const char*, int> names[] = {{"S_CTRL", 4}, {"KEY", 4096}, {"DOWN", 16384}};
  for (const auto& [name, value] : names) {
    auto* v = new rTVariable<int>(name);
    v->SetValue(value);
    space.Add(v);
  }
  rFuncRegistry registry("VALUE");
  const rFuncUtil* i = rTFuncUtil<int>::GetGlobal();
  // The arguments are the name, the parameter types, the result type and the callback. The
  // callback receives untyped pointers, so the types given here must match its casts.
  ASSERT_TRUE(registry.RegisterFunction("VALUE", {i}, i, Value));
  EXPECT_FALSE(registry.RegisterFunction("VALUE", {i}, i, Value));  // the first registration stays
  auto node = Make("S_CTRL | KEY | VALUE(0x58) | DOWN", &space, &registry);
  ASSERT_TRUE(node);
  ASSERT_EQ(node->GetType(), i);
  // 0x58 is 88, and 88 * 65536 = 5767168. The four parts share no bits, so "|" acts as a sum:
  // 5787652.
  EXPECT_EQ(*node->EvaluateAs<int>(), 4 | 4096 | 0x58 * 65536 | 16384);
  // Without the registry VALUE is unknown.
  EXPECT_THROW(Make("S_CTRL | VALUE(0x58)", &space), rMathException);
}

// The user data is the number itself packed into the pointer, not an address, so it must not be
// dereferenced. The registrations below pack it with the reverse casts.
void Constant(void* r, const void* const*, void* data) { *static_cast<int*>(r) = int(reinterpret_cast<std::intptr_t>(data)); }

TEST(FunctionRegistries, BareNamesAreFunctionsWithoutArguments) {
  rFuncRegistry registry;
  const rFuncUtil* i = rTFuncUtil<int>::GetGlobal();
  // The Pure flag permits computing the call once at compile time, which is why the whole text
  // counts as constant below.
  registry.RegisterFunction("S_SHIFT", {}, i, Constant, reinterpret_cast<void*>(std::intptr_t(1)), rFuncRegistry::Pure);
  registry.RegisterFunction("M_LEFT", {}, i, Constant, reinterpret_cast<void*>(std::intptr_t(1032)), rFuncRegistry::Pure);
  auto node = Make("S_SHIFT | M_LEFT()", nullptr, &registry);
  // 1032 has its lowest bit clear, so 1 | 1032 = 1033. The name works both with and without
  // parentheses.
  EXPECT_EQ(*node->EvaluateAs<int>(), 1033);
  EXPECT_TRUE(node->IsConstant());
}

// INPUT(n): the value of input n of the object given as user data.
struct Inputs {
  bool values[4] = {false, true, false, true};
  int calls = 0;
};
// Answers false for missing user data and for an index outside 0 to 3, so a text with a bad index
// cannot read past the array. Calls with user data are counted.
void Input(void* r, const void* const* a, void* data) {
  auto* in = static_cast<Inputs*>(data);
  int n = *static_cast<const int*>(a[0]);
  *static_cast<bool*>(r) = in && n >= 0 && n < 4 && in->values[n];
  if (in) ++in->calls;
}

TEST(FunctionRegistries, UserDataIsSetThroughTheNodeWalk) {
  rFuncRegistry registry("INPUT");
  // Registered without the Pure flag, so no call is folded while compiling, before the user data
  // is there.
  registry.RegisterFunction("INPUT", {rTFuncUtil<int>::GetGlobal()}, rTFuncUtil<bool>::GetGlobal(), Input);
  auto node = Make("INPUT(1) && !INPUT(2) || INPUT(0)", nullptr, &registry);
  Inputs inputs;
  int found = 0;
  for (auto it = node->Begin(), end = node->End(); it != end; ++it) {
    // The walk also visits operators and constants, for which the cast gives null; comparing the
    // callback then picks out INPUT among the function nodes.
    auto* f = dynamic_cast<rFuncNode*>(&*it);
    if (f && f->GetCallback() == Input) {
      f->SetUserData(&inputs);
      ++found;
    }
  }
  // All three calls are found, including INPUT(0), which the first evaluation does not reach.
  EXPECT_EQ(found, 3);
  // INPUT(1) is true and INPUT(2) is false, so the "&&" part is true and "||" skips INPUT(0): two
  // calls.
  EXPECT_TRUE(*node->EvaluateAs<bool>());
  // Functions without the pure flag are called at each evaluation, and
  // && and || evaluate their right side only when it decides.
  EXPECT_EQ(inputs.calls, 2);
  // Now "&&" stops after INPUT(1), and "||" has to ask INPUT(0), which is false. That is two
  // further calls, four in total.
  inputs.values[1] = false;
  EXPECT_FALSE(*node->EvaluateAs<bool>());
  EXPECT_EQ(inputs.calls, 4);
}

// Results that the real abs(-1.0) = 1 cannot give, so the value shows which registry supplied the
// function.
void Fortytwo(void* r, const void* const*, void*) { *static_cast<double*>(r) = 42; }
void Zero(void* r, const void* const*, void*) { *static_cast<double*>(r) = 0; }

TEST(FunctionRegistries, LocalRegistriesAreSearchedFirst) {
  rFuncRegistry local;
  local.RegisterFunction("abs", {rTFuncUtil<double>::GetGlobal()}, rTFuncUtil<double>::GetGlobal(), Fortytwo);
  EXPECT_EQ(*Make("abs(-1.0)", nullptr, &local)->EvaluateAs<double>(), 42.0);
  EXPECT_EQ(*Make("abs(-1.0)")->EvaluateAs<double>(), 1.0);
  // A stack of registries: in table order, the global one last.
  rFuncRegistry other;
  other.RegisterFunction("abs", {rTFuncUtil<double>::GetGlobal()}, rTFuncUtil<double>::GetGlobal(), Zero);
  rTQTable<const rFuncRegistry*> stack;
  // The table order decides: other comes before local, so its Zero wins and the result is 0.
  stack.Add(&other);
  stack.Add(&local);
  std::unique_ptr<rMathNode> n(rMathNode::MakeNode("abs(-1.0)", nullptr, stack));
  EXPECT_EQ(*n->EvaluateAs<double>(), 0.0);
}

// ---------------------------------------------------------------- casts ---

TEST(CastNodes, TheCastTableAndNothingElse) {
  // A cast node takes its registries as a table, even when the global one is all it needs.
  rTQTable<const rFuncRegistry*> registries;
  registries.Add(rFuncRegistry::GetGlobal());
  struct Case {
    const char* text;
    const rFuncUtil* to;
    const char* value;
  };
  // A double is cut towards zero, so -2.9 gives -2, and one too large stops at the highest int
  // instead of wrapping. Any non-zero number is true, so 0.5 becomes 1. A vector becomes a matrix
  // that moves without turning.
  const Case ok[] = {
      {"2.9", rTFuncUtil<int>::GetGlobal(), "2"},
      {"-2.9", rTFuncUtil<int>::GetGlobal(), "-2"},
      {"1e300", rTFuncUtil<int>::GetGlobal(), "2147483647"},
      {"3", rTFuncUtil<double>::GetGlobal(), "3"},
      {"0.5", rTFuncUtil<bool>::GetGlobal(), "1"},
      {"0", rTFuncUtil<bool>::GetGlobal(), "0"},
      {"1 < 2", rTFuncUtil<int>::GetGlobal(), "1"},
      {"1 > 2", rTFuncUtil<double>::GetGlobal(), "0"},
      {"Vec(1, 2, 3)", rTFuncUtil<rMatrix>::GetGlobal(), "1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1"},
      {"\"x\"", rTFuncUtil<rString>::GetGlobal(), "x"},
  };
  for (const Case& c : ok) {
    SCOPED_TRACE(c.text);
    // The raw node goes straight into the cast, which owns it once the constructor has succeeded.
    rCastNode cast(c.to, rMathNode::MakeNode(c.text, nullptr), registries);
    EXPECT_EQ(cast.GetType(), c.to);
    EXPECT_TRUE(SameValue(c.to, cast.Evaluate(), c.value)) << c.to->ToText(cast.Evaluate()).c_str();
  }
  const std::pair<const char*, const rFuncUtil*> refused[] = {
      {"1.5", rTFuncUtil<rMatrix>::GetGlobal()},
      {"Tx(1)", rTFuncUtil<rVector>::GetGlobal()},
      {"\"1\"", rTFuncUtil<int>::GetGlobal()},
      {"1", rTFuncUtil<rString>::GetGlobal()},
  };
  for (const auto& [text, to] : refused) {
    SCOPED_TRACE(text);
    std::unique_ptr<rMathNode> node(rMathNode::MakeNode(text, nullptr));
    // The unique_ptr keeps the node while the constructor throws. If a refused cast freed its
    // operand, the node would be used and deleted a second time below.
    EXPECT_THROW(rCastNode(to, node.get(), registries), rMathException);
    EXPECT_NE(node->Evaluate(), nullptr);  // the caller still owns it
  }
}

// ------------------------------------------------- expression variables ---

struct ExpressionVariableTest : ::testing::Test {
  // Declared before the space and so destroyed after it; it is still there while the variables go.
  // The tests read the reported messages from its texts.
  zstest::MessageCollector collector{{.name = "test", .current = true, .whole = true, .levels = true}};
  rVariableSpace space;
  // The space takes ownership, and the pointer returned is for use while the variable stays in the
  // space.
  rExpressionVariable* Add(const char* name, const char* text) {
    auto* v = new rExpressionVariable(name, text);
    space.Add(v);
    return v;
  }
};

TEST_F(ExpressionVariableTest, TakesTheTypeOfItsTextAndReadsOtherExpressions) {
  auto* x = new rTVariable<double>("x");
  x->SetValue(2);
  space.Add(x);
  rExpressionVariable* twice = Add("twice", "x * 2");
  rExpressionVariable* more = Add("more", "twice + 1");
  ASSERT_EQ(more->GetValType(), rTFuncUtil<double>::GetGlobal());
  // With x = 2, twice is 4 and more is 5; once x is 3 the same call gives 7, without any text
  // being set again.
  EXPECT_EQ(*static_cast<double*>(more->GetPtr()), 5.0);
  x->SetValue(3);
  EXPECT_EQ(*static_cast<double*>(more->GetPtr()), 7.0);
  // The referenced text changes its type: the reader compiles again.
  twice->SetExpression("Tx(x)");
  EXPECT_EQ(more->GetPtr(), nullptr);
  // A matrix plus 1 cannot compile, so the reader loses its value. The error is reported as one
  // message naming the mismatch, since GetPtr does not throw.
  EXPECT_TRUE(collector.texts.size() == 1u && collector.texts[0].find("Type Mismatch") != std::string::npos);
}

TEST_F(ExpressionVariableTest, CircularReferencesAreReported) {
  // B does not exist yet when A is added. The name is looked up when the value is asked for, by
  // which time both are in place.
  rExpressionVariable* a = Add("A", "B + 1");
  Add("B", "A + 1");
  EXPECT_EQ(a->GetPtr(), nullptr);
  EXPECT_FALSE(a->Valid());
  ASSERT_NE(a->GetCompileError(), nullptr);
  // Starting from A, the search goes to B and comes back to A, so A is the name reported.
  EXPECT_NE(std::string(a->GetCompileError()->GetMessage().c_str()).find("Circular reference to A"), std::string::npos);
  rExpressionVariable* self = Add("C", "C * 2");
  EXPECT_EQ(self->GetPtr(), nullptr);
  EXPECT_NE(std::string(self->GetCompileError()->GetMessage().c_str()).find("Circular reference to C"), std::string::npos);
}

TEST_F(ExpressionVariableTest, RenamedVariableIsReportedOnceAndTheValueGoes) {
  auto* x = new rTVariable<double>("x");
  space.Add(x);
  rExpressionVariable* e = Add("e", "x + 1");
  ASSERT_NE(e->GetPtr(), nullptr);
  x->SetName("y");
  // A null answer is repeated for each read, but the message count below shows that repeated reads
  // do not repeat the report.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(e->GetPtr(), nullptr);
  ASSERT_EQ(collector.texts.size(), 1u);
  EXPECT_NE(collector.texts[0].find("Unknown name x"), std::string::npos);
  // A variable of that name arriving in the space mends it.
  auto* again = new rTVariable<double>("x");
  again->SetValue(4);
  space.Add(again);
  ASSERT_NE(e->GetPtr(), nullptr);
  // The new x holds 4, so the value is 5. The text was not set again; the arrival of the name was
  // enough.
  EXPECT_EQ(*static_cast<double*>(e->GetPtr()), 5.0);
}

// A text naming a variable still to come: the variable made under another
// name and then renamed to the one the text names mends it.
TEST_F(ExpressionVariableTest, AVariableRenamedToTheNameItLacksMendsIt) {
  rExpressionVariable* e = Add("e", "BaseLength * 2");
  EXPECT_EQ(e->GetPtr(), nullptr);
  auto* made = new rTVariable<double>("Real_1");
  made->SetValue(150);
  space.Add(made);
  // Real_1 has joined the space, but its name is not the one the text asks for, so there is still
  // no value.
  EXPECT_EQ(e->GetPtr(), nullptr);
  // No variable is added or removed here, so the rename by itself has to lead to a new lookup; 150
  // * 2 = 300 follows.
  made->SetName("BaseLength");
  ASSERT_NE(e->GetPtr(), nullptr);
  EXPECT_EQ(*static_cast<double*>(e->GetPtr()), 300.0);
}

TEST_F(ExpressionVariableTest, SetExpressionThrowsButKeepsTheText) {
  rExpressionVariable* e = Add("e", "1");
  int changes = 0;
  struct Counter {
    int* n;
    void On(rVariable*) { ++*n; }
  } counter{&changes};
  // Declared after the counter, so the connection is cut before the counter it calls goes out of
  // scope.
  rEventClient c;
  Connect(e->changeEvent, &counter, &Counter::On, &c);
  EXPECT_THROW(e->SetExpression("1 +"), rMathException);
  EXPECT_STREQ(e->GetExpression().c_str(), "1 +");
  // The failed text counts as a change too: it has replaced the old one, and listeners are told
  // once although the call throws.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(e->GetPtr(), nullptr);
  EXPECT_TRUE(collector.texts.empty());  // the caller was told already
  e->SetExpression("2 * 3");
  // Two ints multiply to an int, so the value pointer is read as int; reading it as double would
  // be wrong.
  EXPECT_EQ(*static_cast<int*>(e->GetPtr()), 6);
}

TEST_F(ExpressionVariableTest, ValueIsTheQuotedText) {
  rExpressionVariable* e = Add("e", "Tx(1).Rz(\"a\" == \"a\" ? 90 : 0)");
  rMemoryStream out;
  ASSERT_TRUE(e->WriteValue(&out));
  rString written(out.GetText());
  // The written form has quotes around the text and a backslash before each inner quote, so that
  // reading can find where the text ends.
  EXPECT_STREQ(written.c_str(), "\"Tx(1).Rz(\\\"a\\\" == \\\"a\\\" ? 90 : 0)\"");
  // This variable belongs to no space; reading back the text does not need one.
  rExpressionVariable back("e");
  rMemoryStream in(written.Str());
  ASSERT_TRUE(back.ReadValue(&in));
  EXPECT_EQ(back.GetExpression(), e->GetExpression());
}

TEST(ConvertFromOld, StatementsBecomeOneExpression) {
  struct Case {
    const char* old;
    const char* now;
  };
  // Each temporary is replaced by its current value in parentheses, which keeps the precedence.
  // For "k = 2; k = k * 3; RESULT = k + 1", k becomes "2", then "(2) * 3", and the result is "((2)
  // * 3) + 1". A text without an assignment to the result name comes back unchanged.
  const Case cases[] = {
      {"RESULT = Tx(100);", "Tx(100)"},
      {"t = Tx(a); r = Rz(J1); RESULT = t * r;", "(Tx(a)) * (Rz(J1))"},
      {"k = 2; k = k * 3; RESULT = k + 1", "((2) * 3) + 1"},
      {"x = 1;\nRESULT = Tx(x) * Ty(x == 1 ? 2 : 3);", "Tx((1)) * Ty((1) == 1 ? 2 : 3)"},
      {"Tx(100).Rz(J1)", "Tx(100).Rz(J1)"},        // no RESULT: kept
      {"OTHER = 1;", "OTHER = 1;"},                // kept as well
      {"RESULT == 1", "RESULT == 1"},              // a comparison is no assignment
      {"s = \"a;b\"; RESULT = s", "(\"a;b\")"},   // ";" inside a string
  };
  for (const Case& c : cases) EXPECT_STREQ(rExpressionVariable::ConvertOldText(c.old, "RESULT").c_str(), c.now) << c.old;
  // Temporaries that double the text at each statement are not expanded
  // without bound: such a text is kept.
  std::string doubling = "t = x;";
  // The number of copies of x doubles with each statement, so 40 of them would give 2 to the power
  // of 40, about 1.1 million million.
  for (int i = 0; i < 40; ++i) doubling += " t = t + t;";
  doubling += " RESULT = t;";
  EXPECT_EQ(rExpressionVariable::ConvertOldText(doubling.c_str(), "RESULT").Str(), doubling);
  // An old "*" between matrices means the same as ".".
  auto old = Make(rExpressionVariable::ConvertOldText("t = Tx(1); RESULT = t * Rz(90);", "RESULT").c_str());
  auto now = Make("Tx(1).Rz(90)");
  EXPECT_TRUE(*old->EvaluateAs<rMatrix>() == *now->EvaluateAs<rMatrix>());
}

}  // namespace

// Expressions read from a file may name each other in a long chain: v0 reads
// v1, v1 reads v2 and so on. Compiling and evaluating such a chain recurses
// once per variable, so it is refused with an error before the stack runs
// out, in the untyped form (compiled through the chain) and the typed form
// (evaluated through the chain), and a chain of a sensible length works.
// Nothing is left counted after a refusal: the short chain runs again.
template <class Var>
void CheckChain(int length, bool refused) {
  rVariableSpace space;
  for (int i = 0; i < length; ++i) {
    // The last variable holds "1" and each one before it adds 1, so v0 equals the length. For
    // length 3 the texts are "v1 + 1", "v2 + 1" and "1", and v0 is 3.
    std::string text = i + 1 < length ? "v" + std::to_string(i + 1) + " + 1" : "1";
    space.Add(new Var(("v" + std::to_string(i)).c_str(), text.c_str()));
  }
  // Both forms are handled through rExpressionVariable, so the cast has to succeed for the typed
  // variable as well.
  auto* first = dynamic_cast<rExpressionVariable*>(space.Find("v0"));
  ASSERT_NE(first, nullptr);
  try {
    // Throws when there is no value, unlike GetPtr, so the refusal arrives in the catch block
    // below.
    const void* v = first->EvaluateForReference();
    EXPECT_FALSE(refused) << length;
    // The typed form yields a double. The untyped one takes the type of its text, and a chain of
    // int additions gives an int.
    if (first->GetValType() == rTFuncUtil<double>::GetGlobal()) {
      EXPECT_EQ(*static_cast<const double*>(v), double(length));
    } else {
      EXPECT_EQ(*static_cast<const int*>(v), length);
    }
  } catch (const rMathException& e) {
    EXPECT_TRUE(refused) << length << ": " << e.GetError().c_str();
    // The untyped form keeps its compile failure and answers no value.
    rString why = first->GetCompileError() ? first->GetCompileError()->GetError() : e.GetError();
    // The reason is checked too, so an unrelated failure such as an unknown name does not pass for
    // the depth limit.
    EXPECT_NE(why.Str().find("nested too deeply"), std::string::npos) << why.c_str();
  }
}

TEST(ExpressionVariables, LongChainsOfReferencesAreRefused) {
  CheckChain<rExpressionVariable>(40, false);
  CheckChain<rTExpressionVariable<double>>(40, false);
  CheckChain<rExpressionVariable>(5000, true);
  CheckChain<rTExpressionVariable<double>>(5000, true);
  CheckChain<rExpressionVariable>(40, false);
  CheckChain<rTExpressionVariable<double>>(40, false);
}
