// The typed variables of the simulation library: values, steps, limits,
// names, events and their text in the variable block.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "foundation/rvector.h"
#include "rt/rtvariable.h"
#include "scene/rfuncutil.h"
#include "variablesupport.h"

namespace {

using zstest::ContentOf;
using zstest::EventCount;
using zstest::ReadKeys;

// Creates each type by its registered name, as a reader of stored text must, and checks that the
// object reports the same name back. The value type is compared by address with the object
// GetGlobal returns, so variables of one value type have to share that object. A clone made
// through the base class must keep its full type.
TEST(TypedVariables, LibraryTypesAreRegisteredUnderTheirNames) {
  const struct {
    const char* name;
    const rFuncUtil* type;
  } rows[] = {
      {"rTVariable<rBool>", rTFuncUtil<bool>::GetGlobal()},
      {"rTVariable<rInt>", rTFuncUtil<int>::GetGlobal()},
      {"rTVariable<rDouble>", rTFuncUtil<double>::GetGlobal()},
      {"rTVariable<rVector>", rTFuncUtil<rVector>::GetGlobal()},
      {"rTVariable<rMatrix>", rTFuncUtil<rMatrix>::GetGlobal()},
      {"rTVariable<rString>", rTFuncUtil<rString>::GetGlobal()},
      {"rTVariable<rUri>", rTFuncUtil<rUri>::GetGlobal()},
      {"rTStepVariable<rInt>", rTFuncUtil<int>::GetGlobal()},
      {"rTStepVariable<rDouble>", rTFuncUtil<double>::GetGlobal()},
      {"rTStepVariable<rString>", rTFuncUtil<rString>::GetGlobal()},
      {"rTLimitVariable<rInt>", rTFuncUtil<int>::GetGlobal()},
      {"rTLimitVariable<rDouble>", rTFuncUtil<double>::GetGlobal()},
      {"rTEnumVariable<rInt>", rTFuncUtil<int>::GetGlobal()},
  };
  // Create and Clone hand over objects the caller must delete, hence the unique_ptr around each.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::unique_ptr<rVariable> v(rVariable::Create(r.name));
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->GetTypeName(), r.name);
    EXPECT_EQ(v->GetValType(), r.type);
    EXPECT_EQ(v->GetFlags(), 60u);
    EXPECT_TRUE(v->GetName().IsEmpty());
    std::unique_ptr<rVariable> clone(v->Clone());
    EXPECT_STREQ(clone->GetTypeName(), r.name);
  }
  EXPECT_EQ(rVariable::Create("rTVariable<rButton>"), nullptr);  // the program's row
}

TEST(TypedVariables, ValueTextsReadAndWriteBack) {
  const struct {
    const char* type;
    const char* in;
    const char* out;
  } rows[] = {
      {"rTVariable<rBool>", "1", "1"},
      {"rTVariable<rBool>", "0", "0"},
      {"rTVariable<rInt>", "-42", "-42"},
      {"rTVariable<rDouble>", "0.1", "0.1"},
      {"rTVariable<rDouble>", "1e-3", "0.001"},
      {"rTVariable<rVector>", "1 -2.5 0", "1 -2.5 0"},
      {"rTVariable<rMatrix>", "0 1 0 0 -1 0 0 0 0 0 1 0 7 8 9 1", "0 1 0 0 -1 0 0 0 0 0 1 0 7 8 9 1"},
      {"rTVariable<rString>", "\"a \\\"b\\\" C:\\dir\"", "\"a \\\"b\\\" C:\\\\dir\""},
      {"rTVariable<rUri>", "\"file:///cell/a b.lay\"", "\"file:///cell/a b.lay\""},
      {"rTStepVariable<rString>", "\"\"", "\"\""},
  };
  // Each value goes through a fresh variable and a fresh stream. The output is the normal form,
  // not a copy of the input: 1e-3 comes back as 0.001, and a lone backslash before d is accepted
  // on reading but written doubled.
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " " + r.in);
    std::unique_ptr<rVariable> v(rVariable::Create(r.type));
    rMemoryStream in(r.in);
    ASSERT_TRUE(v->ReadValue(&in));
    rMemoryStream out;
    ASSERT_TRUE(v->WriteValue(&out));
    EXPECT_EQ(out.GetText(), r.out);
  }
  const struct {
    const char* type;
    const char* in;
  } bad[] = {{"rTVariable<rInt>", "x1"}, {"rTVariable<rDouble>", ""}, {"rTVariable<rMatrix>", "1 2 3"},
             {"rTVariable<rString>", "\"open"}, {"rTVariable<rBool>", "2"}, {"rTVariable<rBool>", "-1"},
             {"rTVariable<rBool>", "true"}};  // a bool is the digit 0 or 1
  // Covers a wrong first character, empty input, too few numbers, a missing closing quote and a
  // bool out of range. The result of ReadValue is what is checked, not the value left behind.
  for (const auto& r : bad) {
    SCOPED_TRACE(std::string(r.type) + " " + r.in);
    std::unique_ptr<rVariable> v(rVariable::Create(r.type));
    rMemoryStream in(r.in);
    EXPECT_FALSE(v->ReadValue(&in));
  }
}

TEST(TypedVariables, ExternalStorageAndClones) {
  double member = 1.5;
  {
    // Given a pointer, the variable works directly on the caller's double and holds no copy, so
    // the member must outlive it. The inner block ends the variable's life before the last check
    // of the member.
    auto v = std::make_unique<rTVariable<double>>("Speed", &member);
    EXPECT_EQ(v->GetPtr(), &member);
    v->SetValue(2.5);
    EXPECT_EQ(member, 2.5);
    member = 3.5;  // the owner writes its member directly
    EXPECT_EQ(v->GetValue(), 3.5);
    v->SetFlags(8);
    // The clone takes value, flags and name but gets storage of its own. If it shared the pointer,
    // setting the clone to 9 would overwrite the owner's member.
    std::unique_ptr<rVariable> clone(v->Clone());
    auto* c = dynamic_cast<rTVariable<double>*>(clone.get());
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->GetPtr(), &member);
    EXPECT_EQ(c->GetValue(), 3.5);
    EXPECT_EQ(c->GetFlags(), 8u);
    EXPECT_EQ(c->GetName(), "Speed");
    c->SetValue(9);
    EXPECT_EQ(member, 3.5);
  }
  EXPECT_EQ(member, 3.5);  // destroying the variable left the member alone
}

TEST(StepVariables, ValidityFollowsEnabledSteps) {
  rTStepVariable<int> v("Lane");
  // Without steps no value can match, so the variable is invalid and its current step is -1.
  EXPECT_FALSE(v.Valid());
  EXPECT_EQ(v.GetCurrentStep(), -1);
  EXPECT_FALSE(v.SelectStep(0));

  // AddStep answers the new number of steps, not the index of the added one.
  EXPECT_EQ(v.AddStep(5), 1);
  v.SetValue(5);
  EXPECT_TRUE(v.Valid());
  // Steps are enabled and disabled by index, while RemoveStep takes the step's value; mixing the
  // two up compiles without complaint for int.
  v.DisableStep(0);
  EXPECT_FALSE(v.Valid());
  EXPECT_EQ(v.GetValue(), 5);  // never refused
  v.EnableAllSteps();
  EXPECT_TRUE(v.Valid());
  v.SetValue(6);
  EXPECT_FALSE(v.Valid());
  EXPECT_EQ(v.GetValue(), 6);

  // Equal steps: the first one counts and goes first.
  v.ClearSteps();
  v.AddStep(3);
  v.AddStep(5);
  v.AddStep(5);
  // Disables the first of the two steps 5. The second, at index 2, stays enabled but doesn't
  // count, since the value is matched to the first equal step.
  v.DisableStep(1);
  v.SetValue(5);
  EXPECT_EQ(v.GetCurrentStep(), 1);
  EXPECT_FALSE(v.Valid());  // the first equal step is disabled
  // Takes out index 1 and answers the two steps that are left. The enabled 5 moves down to index
  // 1, which makes the unchanged value valid.
  EXPECT_EQ(v.RemoveStep(5), 2);
  EXPECT_EQ(v.GetCurrentStep(), 1);
  EXPECT_TRUE(v.Valid());  // the enabled flags moved with their steps

  // Out of range.
  EXPECT_FALSE(v.SetStep(2, 1));
  EXPECT_FALSE(v.SetStep(-1, 1));
  EXPECT_EQ(v.GetStep(7), 0);
  EXPECT_FALSE(v.SelectStep(2));
  // Enabling or disabling an index that doesn't exist must be ignored without touching the two
  // real steps.
  v.EnableStep(9);
  v.DisableStep(-1);
  EXPECT_TRUE(v.SelectStep(0));
  EXPECT_EQ(v.GetValue(), 3);

  rTStepVariable<double> d;
  d.AddStep(std::nan(""));
  d.SetValue(std::nan(""));
  EXPECT_FALSE(d.Valid());  // exact equality: NaN is never a step
  rTStepVariable<rString> s;
  // A missing step reads as the default of the value type: 0 for int, the empty string here.
  EXPECT_EQ(s.GetStep(0), "");
}

TEST(StepVariables, StepKeysReadAndWrite) {
  rTStepVariable<int> v("Lane");
  v.AddStep(10);
  v.AddStep(20);
  v.AddStep(30);
  v.DisableStep(1);
  v.SetValue(20);
  // The text lists the steps but not that step 20 is disabled, so this state is lost when a block
  // is written and read. A space follows each step, the last one included.
  EXPECT_EQ(ContentOf(v), "Name \"Lane\"\nFlags 60\nGroup 0\nValue 20\nStepCount 3\nSteps 10 20 30 \n");

  const struct {
    const char* text;
    int count;
    int second;
    bool enabled;
  } rows[] = {
      {"StepCount 2 Steps 7 9", 2, 9, true},
      {"StepCount 2", 2, 0, false},  // created, not yet read: disabled
      {"Steps 7 9 11", 3, 9, true},  // without a count: the owner's steps are overwritten
      {"StepCount 0 Steps", 0, 0, false},
      {"StepCount -3 Steps", 0, 0, false},  // a negative count is no steps, not a failed read
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    rTStepVariable<int> back(v);
    // Value 0 is set so that it equals the default steps of the row with a bare StepCount 2. With
    // the copied 20 no step would match, and the check below would pass without testing the
    // disabled state.
    back.SetValue(0);
    // The copy starts with three steps of which index 1 is disabled. Reading a step enables it,
    // which is why the row without a count expects index 1 to be enabled.
    EventCount n(back);
    ASSERT_TRUE(ReadKeys(back, r.text));
    EXPECT_EQ(n.setup, 0) << "a read block signals nothing";
    ASSERT_EQ(back.GetStepCount(), r.count);
    EXPECT_EQ(back.GetStep(1), r.second);
    EXPECT_EQ(back.IsStepEnabled(1), r.enabled);
    if (r.count == 2 && !r.enabled) {
      EXPECT_FALSE(back.Valid());  // value 0 equals the default steps
    }
  }
  // Unlike the text, a clone carries the enabled flags along with the steps.
  std::unique_ptr<rVariable> c(v.Clone());
  auto* sc = dynamic_cast<rTStepVariable<int>*>(c.get());
  ASSERT_NE(sc, nullptr);
  EXPECT_EQ(sc->GetStepCount(), 3);
  EXPECT_FALSE(sc->IsStepEnabled(1));
  EXPECT_TRUE(sc->IsStepEnabled(2));
}

TEST(LimitVariables, LimitsDecideValidityOnly) {
  rTLimitVariable<int> v("Count", 0, 10);
  EventCount n(v);
  const struct {
    int value;
    bool valid;
  } rows[] = {{0, true}, {10, true}, {11, false}, {-1, false}, {5, true}};
  // Both limits are inclusive. A value outside is stored all the same, and validity is just
  // reported.
  for (const auto& r : rows) {
    v.SetValue(r.value);
    EXPECT_EQ(v.GetValue(), r.value);
    EXPECT_EQ(v.Valid(), r.valid) << r.value;
  }
  v.SetValue(11);
  // The loop above has already raised change events, so the counters are cleared to leave those of
  // SetMax.
  n.change = n.setup = 0;
  v.SetMax(20);
  EXPECT_TRUE(v.Valid());
  EXPECT_EQ(v.GetValue(), 11);
  // Moving a limit is a setup event, even though it turns the value 11 from invalid to valid; the
  // value itself hasn't changed, so no change event follows.
  EXPECT_EQ(n.setup, 1);
  EXPECT_EQ(n.change, 0);
  v.SetMin(30);  // not checked against Max
  EXPECT_EQ(v.GetMin(), 30);
  EXPECT_FALSE(v.Valid());

  rTLimitVariable<double> d("Speed", -1.5, 1.5);
  // Comparisons with NaN are false, so the value must be found invalid. A test written as "not
  // below Min and not above Max" would let it pass.
  d.SetValue(std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(d.Valid());
  EXPECT_EQ(ContentOf(d), "Name \"Speed\"\nFlags 60\nGroup 0\nValue nan\nMin -1.5\nMax 1.5\n");
  rTLimitVariable<double> back;
  EXPECT_EQ(back.GetMin(), 0.0);
  EXPECT_EQ(back.GetMax(), 0.0);
  // The value comes before its limits in the text. While it is read the limits are still 0 and 0,
  // so 0.5 must be stored without being refused.
  ASSERT_TRUE(ReadKeys(back, "Name \"Speed\" Value 0.5 Min -1.5 Max 1.5"));
  EXPECT_EQ(back.GetMin(), -1.5);
  EXPECT_EQ(back.GetMax(), 1.5);
  EXPECT_TRUE(back.Valid());
  std::unique_ptr<rVariable> c(back.Clone());
  EXPECT_EQ(static_cast<rTLimitVariable<double>*>(c.get())->GetMax(), 1.5);
}

TEST(TypedVariables, WhichOperationsFireWhichEvent) {
  rTEnumVariable<int> v("Mode");
  v.AddNamedStep(1, "One");
  v.AddNamedStep(2, "Two");
  v.SetValue(1);
  // Two kinds of event are kept apart: change for the value and setup for the list of steps.
  // SetValue fires even if the value stays the same, while a refused operation, enabling or
  // disabling steps, and reading a block fire nothing.
  const struct {
    const char* what;
    void (*act)(rTEnumVariable<int>&);
    int change;
    int setup;
  } rows[] = {
      {"SetValue, same value", [](rTEnumVariable<int>& x) { x.SetValue(1); }, 1, 0},
      {"SetValue, not a step", [](rTEnumVariable<int>& x) { x.SetValue(99); }, 1, 0},
      {"SelectStep", [](rTEnumVariable<int>& x) { x.SelectStep(1); }, 1, 0},
      {"SelectStep out of range", [](rTEnumVariable<int>& x) { x.SelectStep(5); }, 0, 0},
      {"AddStep", [](rTEnumVariable<int>& x) { x.AddStep(3); }, 0, 1},
      {"AddNamedStep", [](rTEnumVariable<int>& x) { x.AddNamedStep(3, "Three"); }, 0, 1},
      {"SetStep", [](rTEnumVariable<int>& x) { x.SetStep(0, 4); }, 0, 1},
      {"SetNamedStep", [](rTEnumVariable<int>& x) { x.SetNamedStep(0, 4, "Four"); }, 0, 1},
      {"SetNamedStep out of range", [](rTEnumVariable<int>& x) { x.SetNamedStep(2, 4, "x"); }, 0, 0},
      {"RemoveStep", [](rTEnumVariable<int>& x) { x.RemoveStep(2); }, 0, 1},
      {"RemoveStep of no step", [](rTEnumVariable<int>& x) { x.RemoveStep(7); }, 0, 0},
      {"ClearSteps", [](rTEnumVariable<int>& x) { x.ClearSteps(); }, 0, 1},
      {"Enable and disable", [](rTEnumVariable<int>& x) { x.DisableStep(0); x.EnableAllSteps(); }, 0, 0},
      {"Steps read from a stream", [](rTEnumVariable<int>& x) { ReadKeys(x, "StepCount 1 Steps \"A\" 5"); }, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row works on its own copy of the two steps 1 and 2, so no row sees what an earlier one
    // did. The counter is attached after copying.
    rTEnumVariable<int> x(v);
    EventCount n(x);
    r.act(x);
    EXPECT_EQ(n.change, r.change);
    EXPECT_EQ(n.setup, r.setup);
  }
}

TEST(EnumVariables, NamesStayWithTheirSteps) {
  rTEnumVariable<int> v("Mode");
  v.AddStep(0);  // a step without a name
  v.AddNamedStep(10, "Slow");
  v.AddNamedStep(20, "Fast \"2\"");
  v.SetValue(20);
  // EXPECT_STREQ tells an empty string from a null pointer. An existing step without a name
  // answers the empty string, an index without a step answers null, and callers have to check for
  // null before using the name.
  EXPECT_STREQ(v.GetStepName(0), "");
  EXPECT_STREQ(v.GetStepName(1), "Slow");
  EXPECT_STREQ(v.GetStepName(2), "Fast \"2\"");
  EXPECT_EQ(v.GetStepName(3), nullptr);
  EXPECT_EQ(v.GetStepName(-1), nullptr);
  // In the text the name comes before its step. A step without a name still writes an empty pair
  // of quotes, otherwise the reader would lose the pairing, and quotes inside a name are escaped.
  EXPECT_EQ(ContentOf(v),
            "Name \"Mode\"\nFlags 60\nGroup 0\nValue 20\nStepCount 3\nSteps \"\" 0 \"Slow\" 10 \"Fast \\\"2\\\"\" 20 \n");

  rTEnumVariable<int> back("Mode");
  // Reading the written text into a new variable must restore steps, names and value, escaped
  // quotes included.
  ASSERT_TRUE(ReadKeys(back, ContentOf(v)));
  ASSERT_EQ(back.GetStepCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back.GetStep(i), v.GetStep(i));
    EXPECT_STREQ(back.GetStepName(i), v.GetStepName(i));
  }
  EXPECT_EQ(back.GetValue(), 20);
  EXPECT_TRUE(back.Valid());

  std::unique_ptr<rVariable> c(v.Clone());
  auto* ec = dynamic_cast<rTEnumVariable<int>*>(c.get());
  ASSERT_NE(ec, nullptr);
  EXPECT_STREQ(ec->GetStepName(2), "Fast \"2\"");

  // Removes the step whose value is 10, at index 1. The name of step 20 has to move down with it,
  // or index 1 would still answer Slow.
  v.RemoveStep(10);
  EXPECT_STREQ(v.GetStepName(1), "Fast \"2\"");
  EXPECT_TRUE(v.SetNamedStep(0, 5, "Five"));
  EXPECT_STREQ(v.GetStepName(0), "Five");
  v.ClearSteps();
  v.AddStep(1);
  EXPECT_STREQ(v.GetStepName(0), "");  // no stale name
}

// A plug-in's enum variable written to the published names: it overrides
// the named operations, which the library's class calls also for AddStep
// and SetStep given a name.
class CountingEnum : public rTEnumVariable<double> {
public:
  explicit CountingEnum(const char* name) : rTEnumVariable<double>(name) {}
  // Counts the call and passes it on. The qualified name picks the base version; a plain call
  // would be dispatched back here and recurse without end.
  int AddNamedStep(double v, const char* name) override {
    ++named;
    return rTEnumVariable<double>::AddNamedStep(v, name);
  }
  // The count goes up before the base class decides, so calls refused for a bad index are counted
  // too.
  bool SetNamedStep(int index, double v, const char* name) override {
    ++named;
    return rTEnumVariable<double>::SetNamedStep(index, v, name);
  }
  int named = 0;
};

TEST(EnumVariables, APlugInOverridesTheNamedStepOperations) {
  CountingEnum plugin("Speed");
  // Calls go through a reference to the library's class, so the overrides are reached by virtual
  // dispatch alone, as they would be from code that doesn't know the derived type.
  rTEnumVariable<double>& v = plugin;
  EXPECT_EQ(v.AddNamedStep(0.5, "Slow"), 1);
  EXPECT_EQ(v.AddNamedStep(2.0, "Fast"), 2);
  EXPECT_TRUE(v.SetNamedStep(1, 3.0, "Faster"));
  EXPECT_FALSE(v.SetNamedStep(2, 4.0, "None"));
  // Two adds and two sets, the refused one at index 2 included.
  EXPECT_EQ(plugin.named, 4);
  EXPECT_EQ(v.GetStep(1), 3.0);
  EXPECT_STREQ(v.GetStepName(1), "Faster");
  EXPECT_STREQ(v.GetStepName(0), "Slow");
  // AddStep and SetStep with a name are the named operations.
  EXPECT_EQ(v.AddStep(5.0, "Fastest"), 3);
  EXPECT_TRUE(v.SetStep(2, 6.0, "Top"));
  // Exactly two more: AddStep and SetStep with a name reach the override once each. A higher
  // number would mean that a call passes through it twice.
  EXPECT_EQ(plugin.named, 6);
  EXPECT_STREQ(v.GetStepName(2), "Top");
}

}  // namespace
