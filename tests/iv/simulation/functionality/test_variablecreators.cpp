// Variable creators: parts passing on to the next behaviour get the named
// variable set (made when missing and "Create" is on), a refusing next
// behaviour makes the part wait, component signals mark the part they name,
// and the four typed creators write, read and write their blocks alike.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/functionality/rsimvariablecreator.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimresource.h"
#include "../specialfixture.h"

namespace {

// A next behaviour that refuses with a given retry time.
class Refuser : public rFunctionality {
public:
  // The value handed in is what every CheckCapacity call reports back, so a test picks the retry
  // time a creator has to deal with.
  explicit Refuser(double retry) : retry(retry) {}
  bool CheckCapacity(rSimResource*, std::uint16_t port, double* r) override {
    askedPort = port;
    *r = retry;
    return false;
  }
  double retry;
  // Stays -1 until a creator asks, which tells "never asked" apart from any real port number.
  int askedPort = -1;
};

// A component with an int creator "Marker" whose output feeds a container.
struct Line {
  // Declared before the two behaviours because their initializers call cell.Add; members are
  // initialized in the order they are declared.
  specialfx::Cell cell;
  rSimIntVariableCreator* creator = cell.Add(new rSimIntVariableCreator);
  rSimContainer* sink = cell.Add(new rSimContainer);

  Line() {
    creator->SetName("Marker");
    creator->VariableName().SetValue("Count");
    creator->Value().SetValue(3);
    // The link is set from both ends: the creator's connection 1 leads to the sink's 0, and the
    // sink's 0 leads back to the creator's 1.
    creator->SetConnection(1, sink, 0);
    sink->SetConnection(0, creator, 1);
  }
  // The part enters the creator and is processed at time 1.
  void Pass(rSimResource* part) {
    cell.sim.Run(10.0);
    part->SetEngine(cell.sim.GetEngine());
    part->MoveToFunctionality(creator, std::uint16_t(0));
    // The part has to sit at the creator's node first; otherwise finding it at the sink's node
    // later would not prove that the creator passed it on.
    EXPECT_EQ(part->GetParent(), creator->GetNode());
    part->Schedule(rSimEvent::Processing, 1.0);
    // The loop ends when Simulate reports nothing more to do. The limit of 100 steps keeps a part
    // that is rescheduled again and again from hanging the test.
    for (int i = 0; i < 100 && cell.sim.Simulate(); ++i) {
    }
  }
};

}  // namespace

// Each row gets a fresh Line and part, so no variable or switch carries over. The part must reach
// the sink in every row, whether or not it was marked, since marking must not decide if a part
// moves on.
TEST(VariableCreatorTest, MarksPartsThatMoveOn) {
  enum Existing { None, Int, Double };
  struct Case {
    const char* what;
    bool create, enabled;
    Existing existing;
    const char* result;  // "" no variable, else its type and value
  };
  const Case cases[] = {
      {"made on a part without it", true, true, None, "int 3"},
      {"not made without Create", false, true, None, ""},
      {"set on a part that has it", false, true, Int, "int 3"},
      {"a variable of another type is left alone", true, true, Double, "double 1.5"},
      {"disabled: the part passes untouched", true, false, None, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Line line;
    line.creator->CreateVariable().SetValue(c.create);
    line.creator->Enabled().SetValue(c.enabled);
    auto part = std::make_unique<rSimResource>();
    rVariableSpace* space = part->GetVariableSpace();
    if (c.existing == Int) space->Add(new rTVariable<int>("Count"));
    if (c.existing == Double) {
      auto* d = new rTVariable<double>("Count");
      d->SetValue(1.5);
      space->Add(d);
    }
    line.Pass(part.get());
    EXPECT_TRUE(line.sink->Contains(part.get()));
    EXPECT_EQ(part->GetParent(), line.sink->GetNode());
    // Reads as three outcomes: 1 when the variable was made, 0 when there was none and none was
    // made, and 1 when the part brought its own. In the Double row the 1 also shows that no second
    // "Count" was added beside the one of another type.
    EXPECT_EQ(space->Count(), c.existing == None && *c.result ? 1 : c.existing == None ? 0 : 1);
    std::string result;
    // The casts tell the type of whatever is stored under the name. If nothing is found both give
    // null and the result stays "", matching the rows that expect no variable.
    if (auto* i = dynamic_cast<rTVariable<int>*>(space->Find("Count"))) result = "int " + std::to_string(i->GetValue());
    if (auto* d = dynamic_cast<rTVariable<double>*>(space->Find("Count")))
      result = d->GetValue() == 1.5 ? "double 1.5" : "double changed";
    EXPECT_EQ(result, c.result);
  }
}

TEST(VariableCreatorTest, RefusedPartsWaitAndUnconnectedCreatorsIdle) {
  struct Case {
    double retry;
    double answer;
  };
  // A positive retry time is answered as it is, 0.5 for 0.5, while -1 and 0 both become a wait of
  // 1.
  for (const Case& c : {Case{0.5, 0.5}, Case{-1.0, 1.0}, Case{0.0, 1.0}}) {
    SCOPED_TRACE(c.retry);
    rSimIntVariableCreator creator;
    creator.VariableName().SetValue("Count");
    Refuser next(c.retry);
    // Port 7 differs from the -1 that askedPort starts with and from the usual 0, so the check
    // below proves that the connection's own port number is passed on.
    creator.SetConnection(1, &next, 7);
    rSimResource part;
    rSimEvent& event = part;
    // Starts as Idle so that finding Processing afterwards shows ProcessEvent set it; the part is
    // to be processed again after the wait.
    rSimEvent::Type state = rSimEvent::Idle;
    EXPECT_EQ(creator.ProcessEvent(&event, &state), c.answer);
    EXPECT_EQ(state, rSimEvent::Processing);
    EXPECT_EQ(next.askedPort, 7);
    EXPECT_EQ(part.GetVariableSpace()->Count(), 0);  // marked only when accepted
  }
  rSimIntVariableCreator loose;
  rSimResource part;
  // Starts as Hold, and still being Hold after the call shows that a creator with no next
  // behaviour leaves the state alone and answers 0.
  rSimEvent::Type state = rSimEvent::Hold;
  EXPECT_EQ(loose.ProcessEvent(&part, &state), 0.0);
  EXPECT_EQ(state, rSimEvent::Hold);
  EXPECT_THROW(loose.ProcessEvent(nullptr, &state), rAssertFailure);
  EXPECT_THROW(loose.Add(&part, std::uint16_t(0)), rAssertFailure);
  EXPECT_THROW(loose.Remove(nullptr), rAssertFailure);

  // A new creator is on and passes the capacity test to the next behaviour;
  // switched off, it refuses with -1.
  Refuser next(0.25);
  loose.SetConnection(1, &next, 0);
  EXPECT_TRUE(loose.TestFlag(rFunctionality::FlagOn));
  double retry = 0.0;
  EXPECT_FALSE(loose.CheckCapacity(&part, std::uint16_t(0), &retry));
  EXPECT_EQ(retry, 0.25);
  // The retry variable still holds 0.25 from the call before, so the -1 must have been written by
  // the switched-off creator itself and not by the next behaviour.
  loose.ClearFlag(rFunctionality::FlagOn);
  EXPECT_FALSE(loose.CheckCapacity(&part, std::uint16_t(0), &retry));
  EXPECT_EQ(retry, -1.0);
}

TEST(VariableCreatorTest, ComponentSignalMarksItsPart) {
  rSimStringVariableCreator creator;
  creator.VariableName().SetValue("Tag");
  creator.Value().SetValue("red");
  rSimResource part;
  rSimResourcePtrSignal named;
  named.SetValue(&part);
  rSimBoolSignal other;
  rSimResourcePtrSignal empty;

  // Neither signal names a part: one carries a bool, the other a part pointer that was never set.
  // Both must pass without effect.
  creator.ProcessSignal(&other);
  creator.ProcessSignal(&empty);
  EXPECT_EQ(part.GetVariableSpace()->Count(), 0);
  creator.Enabled().SetValue(false);
  creator.ProcessSignal(&named);
  EXPECT_EQ(part.GetVariableSpace()->Count(), 0);
  creator.Enabled().SetValue(true);
  // The same signal that did nothing while disabled now marks the part. The creator has no
  // connection here, so marking by signal does not depend on a next behaviour.
  creator.ProcessSignal(&named);
  auto* tag = dynamic_cast<rTVariable<rString>*>(part.GetVariableSpace()->Find("Tag"));
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->GetValue(), rString("red"));
}

TEST(VariableCreatorTest, BlocksReadBackToTheSameText) {
  struct Case {
    const char* type;
    // Value() has a different type in each creator, so it is set through the concrete class. The
    // casts are unchecked: the class in a row's function must be the one its type string names.
    std::function<void(rFunctionality&)> set;
    // The value as the block spells it, not as it is held: the string a "b" c is written in quotes
    // with its inner quotes escaped.
    const char* value;
  };
  const Case cases[] = {
      {"rSimIntVariableCreator", [](rFunctionality& f) { static_cast<rSimIntVariableCreator&>(f).Value().SetValue(-12); },
       "-12"},
      {"rSimBoolVariableCreator", [](rFunctionality& f) { static_cast<rSimBoolVariableCreator&>(f).Value().SetValue(true); },
       "1"},
      {"rSimDoubleVariableCreator",
       [](rFunctionality& f) { static_cast<rSimDoubleVariableCreator&>(f).Value().SetValue(0.1); }, "0.1"},
      {"rSimStringVariableCreator",
       [](rFunctionality& f) { static_cast<rSimStringVariableCreator&>(f).Value().SetValue("a \"b\" c"); },
       "\"a \\\"b\\\" c\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    specialfx::Cell cell;
    rFunctionalityFactory factory;
    rFunctionality* made = factory.NewInstance(c.type);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetTypeName(), c.type);
    EXPECT_TRUE(made->TestFlag(rFunctionality::FlagOn));  // a creator made in the Create window works at once
    auto* creator = cell.Add(static_cast<rSimVariableCreator*>(made));
    auto* sink = cell.Add(new rSimContainer);
    creator->SetName("Marker");
    creator->VariableName().SetValue("Part name");
    creator->CreateVariable().SetValue(false);
    creator->SetConnection(1, sink, 0);
    c.set(*creator);

    const std::string text = specialfx::Write(*creator);
    EXPECT_NE(text.find("Enabled 1\nVariable \"Part name\"\nCreate 0\nConnection \"Input\"\n"), std::string::npos);
    // The closing brace in the searched text pins Value as the last entry of the block.
    EXPECT_NE(text.find(std::string("\nValue ") + c.value + "\n}\n"), std::string::npos) << text;
    std::unique_ptr<rFunctionality> read = specialfx::Load(text, cell.component);
    ASSERT_NE(read, nullptr);
    // The component is set before Resolve, which needs it to turn the connection that was read
    // into a pointer to the sink.
    read->SetNode(cell.component, false);
    read->Resolve();
    EXPECT_EQ(read->GetConnection(1)->GetConnection(), sink);
    EXPECT_EQ(specialfx::Write(*read), text);
    // A copy carries the same value and switches.
    std::unique_ptr<rFunctionality> copy(creator->Clone());
    EXPECT_STREQ(copy->GetTypeName(), c.type);
    copy->SetNode(cell.component, false);
    copy->Resolve();
    EXPECT_EQ(specialfx::Write(*copy), text);
  }
}

// The parameter tabs list a variable without flag 512 only: a new creator
// lists its variable name alone, a copy none of its settings.
TEST(VariableCreatorTest, OnlyTheVariableNameIsListedAmongTheParameters) {
  // Keyed by name so the checks don't depend on the order of the variables; at() throws for a
  // missing name, so an absent variable fails the test instead of reading as 0.
  auto flagsOf = [](rFunctionality& f) {
    std::map<std::string, unsigned> flags;
    for (int i = 0; i < f.VariableCount(); ++i)
      flags[f.GetVariable(i)->GetName().c_str()] = f.GetVariable(i)->GetFlags();
    return flags;
  };
  rSimIntVariableCreator made;
  const std::map<std::string, unsigned> fresh = flagsOf(made);
  EXPECT_EQ(fresh.at("Enabled"), 512u);
  EXPECT_EQ(fresh.at("Create"), 512u);
  // 520 is 512 + 8, so the connections carry flag 512 as well and stay unlisted.
  EXPECT_EQ(fresh.at("Connections"), 520u);
  EXPECT_EQ(fresh.at("VariableName") & 512u, 0u);
  std::unique_ptr<rFunctionality> copy(made.Clone());
  const std::map<std::string, unsigned> copied = flagsOf(*copy);
  // Here VariableName is 512 too, unlike in the new creator above, where that bit was clear.
  for (const char* name : {"Enabled", "Create", "VariableName"}) EXPECT_EQ(copied.at(name), 512u) << name;
  EXPECT_EQ(copied.at("Connections"), 520u);
}
