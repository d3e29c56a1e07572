// The variable space: its block, the factory, batches and filtered lookup.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "foundation/rxmltree.h"
#include "rt/rtvariable.h"
#include "scene/rmemovariable.h"
#include "scene/rmessage.h"
#include "scene/rvariablespace.h"
#include "messagecollector.h"

namespace {

// Each V yields its own function, whose address serves as the creator. UnregisterType needs that
// same address again, which is why the rows keep it.
template <class V>
rVariable* Make() {
  return new V();
}

// The scene library registers only its own kinds; the typed ones are
// registered here as the simulation library does at load.
struct Types {
  struct Row {
    const char* name;
    rVariable::Creator create;
  };
  // The names are the stored forms, which differ from the C++ spelling: int is stored as rInt and
  // double as rDouble. A block finds its creator by this exact text.
  std::vector<Row> rows = {
      {"rTVariable<rInt>", &Make<rTVariable<int>>},
      {"rTVariable<rDouble>", &Make<rTVariable<double>>},
      {"rTVariable<rString>", &Make<rTVariable<rString>>},
      {"rTVariable<rMatrix>", &Make<rTVariable<rMatrix>>},
      {"rTStepVariable<rInt>", &Make<rTStepVariable<int>>},
      {"rTLimitVariable<rDouble>", &Make<rTLimitVariable<double>>},
      {"rTEnumVariable<rInt>", &Make<rTEnumVariable<int>>},
  };
  Types() {
    for (const Row& r : rows) rVariable::RegisterType(r.name, r.create);
  }
  ~Types() {
    for (const Row& r : rows) rVariable::UnregisterType(r.name, r.create);
  }
};

// The types member keeps the typed kinds registered for as long as one test runs. Its destructor
// takes them out again, so tests outside this fixture do not depend on them.
struct VariableSpaceTest : ::testing::Test {
  Types types;
  zstest::MessageCollector messages{{.name = "Reader", .whole = true}};

  // Reads text (after the keyword) into space with messages on context.
  bool ReadInto(rVariableSpace& space, const std::string& text) {
    rMemoryStream s(text);
    messages.context.AttachTo(&s);
    // The result is kept rather than returned at once, so that the collector is also taken off the
    // stream after a failed read.
    bool ok = space.Read(&s);
    s.SetContext("Messages", nullptr);
    return ok;
  }
  static std::string WriteOf(const rVariableSpace& space) {
    rMemoryStream s;
    EXPECT_TRUE(space.Write(&s));
    return s.GetText();
  }
  // Write, then read back after the keyword as a component does.
  bool RoundTrip(const rVariableSpace& from, rVariableSpace& to) {
    std::string text = WriteOf(from);
    EXPECT_EQ(text.rfind("VariableSpace ", 0), 0u) << text;
    // Only the keyword is cut off. The blank after it stays, as does the quoted owner name that
    // comes before the brace.
    return ReadInto(to, text.substr(std::string("VariableSpace").size()));
  }
};

TEST_F(VariableSpaceTest, BlockReadsBackTheSameVariables) {
  rVariableSpace space;
  space.SetName("Conveyor");
  auto* count = new rTVariable<int>("Count");
  count->SetValue(-7);
  count->SetFlags(60 | rVariable::Rebuild);
  // 65538 does not fit in 16 bits. A group narrowed on the way would come back as 2.
  count->SetGroup(65536 + 2);
  space.Add(count);
  auto* label = new rTVariable<rString>("Label");
  // Quotes, a line break, braces and a backslash all mean something in the block's syntax, so this
  // value comes back intact only if the writer escapes what the reader would otherwise act on.
  label->SetValue("say \"hi\"\n{ C:\\dir }");
  label->SetFlags(rVariable::Protected | rVariable::StateImage);
  space.Add(label);
  auto* speed = new rTLimitVariable<double>("Speed", 0.1, 2500);
  speed->SetValue(3000.5);  // outside: kept and stored as it is
  space.Add(speed);
  auto* mode = new rTEnumVariable<int>("Mode");
  mode->AddNamedStep(10, "Slow");
  mode->AddNamedStep(20, "Fast \"x\"");
  mode->SetValue(20);
  space.Add(mode);
  auto* frame = new rTVariable<rMatrix>("Frame");
  rMatrix m;
  // The offset of 0.1 and the rotation give entries with long fractions, so the exact comparison
  // further down fails if the text drops digits.
  m.TranslateRelX(0.1);
  m.RotateRelZ(33);
  frame->SetValue(m);
  space.Add(frame);
  auto* memo = new rMemoVariable("Note");
  memo->SetValue("line 1\nline 2");
  space.Add(memo);
  rTVariable<int> borrowed("Gripper::Force");  // a behaviour's member
  // AddVar enters the variable without handing it over. The space must not delete this local
  // object, and Write leaves it out.
  space.AddVar(&borrowed);

  rVariableSpace back;
  ASSERT_TRUE(RoundTrip(space, back));
  EXPECT_TRUE(messages.texts.empty());
  ASSERT_EQ(back.Count(), 6);  // the borrowed one stays with its behaviour
  EXPECT_EQ(back.Find("Gripper::Force"), nullptr);
  // Comparing by index works because the borrowed variable was entered last: positions 0 to 5 name
  // the same variables in both spaces.
  for (int i = 0; i < back.Count(); ++i) {
    SCOPED_TRACE(space[i]->GetName().c_str());
    EXPECT_EQ(back[i]->GetName(), space[i]->GetName());
    EXPECT_STREQ(back[i]->GetTypeName(), space[i]->GetTypeName());
    EXPECT_EQ(back[i]->GetFlags(), space[i]->GetFlags());
    EXPECT_EQ(back[i]->GetGroup(), space[i]->GetGroup());
    EXPECT_TRUE(back.Owns(back[i]));
  }
  EXPECT_EQ(static_cast<rTVariable<int>*>(back[0])->GetValue(), -7);
  EXPECT_EQ(static_cast<rTVariable<rString>*>(back[1])->GetValue(), label->GetValue());
  auto* speedBack = dynamic_cast<rTLimitVariable<double>*>(back[2]);
  ASSERT_NE(speedBack, nullptr);
  EXPECT_EQ(speedBack->GetValue(), 3000.5);
  EXPECT_EQ(speedBack->GetMin(), 0.1);
  EXPECT_EQ(speedBack->GetMax(), 2500);
  // 3000.5 lies above the maximum of 2500. Reading neither clamps nor refuses it, so the variable
  // comes back with its value and reports itself invalid.
  EXPECT_FALSE(speedBack->Valid());
  auto* modeBack = dynamic_cast<rTEnumVariable<int>*>(back[3]);
  ASSERT_NE(modeBack, nullptr);
  ASSERT_EQ(modeBack->GetStepCount(), 2);
  EXPECT_STREQ(modeBack->GetStepName(1), "Fast \"x\"");
  // The steps are 10 and 20 and the value is 20, so the current step is the one at index 1.
  EXPECT_EQ(modeBack->GetCurrentStep(), 1);
  EXPECT_TRUE(modeBack->Valid());
  EXPECT_TRUE(static_cast<rTVariable<rMatrix>*>(back[4])->GetValue() == m);  // exact doubles
  EXPECT_NE(dynamic_cast<rMemoVariable*>(back[5]), nullptr);
  EXPECT_EQ(static_cast<rTVariable<rString>*>(back[5])->GetValue(), "line 1\nline 2");
  // The block is stable: written again it is the same text, apart from the
  // owner name that the reader drops.
  back.SetName("Conveyor");
  EXPECT_EQ(WriteOf(back), WriteOf(space));
}

TEST_F(VariableSpaceTest, BlockLayout) {
  rVariableSpace space;
  auto* v = new rTStepVariable<int>("Lane");
  v->AddStep(10);
  v->AddStep(20);
  v->SetValue(20);
  space.Add(v);
  // The value stands before the steps, so a reader meets 20 while the variable has no steps yet
  // and must accept it. An unnamed space still writes its name as an empty pair of quotes, and the
  // list of steps ends with a blank.
  EXPECT_EQ(WriteOf(space),
            "VariableSpace \"\"\n{\n"
            "Variable \"rTStepVariable<rInt>\"\n{\n"
            "Name \"Lane\"\nFlags 60\nGroup 0\nValue 20\nStepCount 2\nSteps 10 20 \n"
            "}\n}\n");
}

TEST_F(VariableSpaceTest, UnknownTypesAndKeysAreSkippedAndReadingGoesOn) {
  rVariableSpace space;
  // The section of the unknown type holds a quoted closing brace and a nested pair. A skip that
  // counted the quoted one would end a level too early, and A and B would not be read properly.
  ASSERT_TRUE(ReadInto(space,
                       " \"Owner\"\n{\n"
                       "Variable \"rTVariable<rGadget>\"\n{\nName \"G\"\nValue { nested \"}\" { } }\n}\n"
                       "Variable \"rTVariable<rInt>\"\n{\nName \"A\"\nColour { 1 2 }\nValue 5\n}\n"
                       "Variable \"rTVariable<rInt>\"\n{\nName \"B\"\nValue 6\n}\n"
                       "}\n"));
  ASSERT_EQ(space.Count(), 2);
  EXPECT_EQ(static_cast<rTVariable<int>*>(space.Find("A"))->GetValue(), 5);
  EXPECT_EQ(static_cast<rTVariable<int>*>(space.Find("B"))->GetValue(), 6);
  // Skipping is reported but is no failure: there is one message for each unknown thing and none
  // for what lies inside a skipped section. For an unknown type the message also names the type.
  ASSERT_EQ(messages.texts.size(), 2u);
  EXPECT_EQ(messages.texts[0], "Unknown token encountered: Variable \"rTVariable<rGadget>\"");
  EXPECT_EQ(messages.texts[1], "Unknown token encountered: Colour");
}

TEST_F(VariableSpaceTest, MalformedBlocksFailTheRead) {
  const struct {
    const char* what;
    const char* text;
  } cases[] = {
      {"no opening brace", " Variable"},
      {"missing close brace", " {\nVariable \"rTVariable<rInt>\"\n{\nName \"A\"\nValue 5\n}\n"},
      {"unknown type cut off", " {\nVariable \"rX\"\n{ Name \"A\"\n"},
      {"bad value", " {\nVariable \"rTVariable<rInt>\"\n{\nValue x\n}\n}\n"},
      {"huge step count", " {\nVariable \"rTEnumVariable<rInt>\"\n{\nStepCount 2000000000\n}\n}\n"},
  };
  // Each case starts with a new space. Skipping has its limits too: an unknown type whose section
  // never closes fails the read, although a complete one is passed over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rVariableSpace space;
    EXPECT_FALSE(ReadInto(space, c.text));
  }
  // A section nested far too deep under an unknown key is refused, not skipped.
  std::string deep = " {\nVariable \"rTVariable<rInt>\"\n{\nName \"A\"\nColour ";
  // The braces go 200000 levels deep, far past the limit of 256. A reader that called itself once
  // per brace without a limit could run out of stack here.
  deep += std::string(200000, '{') + std::string(200000, '}') + "\n}\n}\n";
  rVariableSpace space;
  rMemoryStream s(deep);
  // The stream is read directly rather than through ReadInto, because its error text is needed
  // afterwards.
  EXPECT_FALSE(space.Read(&s));
  EXPECT_NE(s.GetErrorText().Str().find("Nesting too deep (more than 256 levels) at <stream>, line 5"), std::string::npos)
      << s.GetErrorText().c_str();
  // The name A was read before the failure, but a variable whose section fails is not left in the
  // space.
  EXPECT_EQ(space.Count(), 0);
}

TEST_F(VariableSpaceTest, NegativeStepCountReadsAsNoSteps) {
  // A negative count is no steps: the variable and those after it still load.
  rVariableSpace space;
  // With no steps the Steps line is empty. The reader must take no number from it, or it would run
  // into the closing brace and lose the variables that follow.
  ASSERT_TRUE(ReadInto(space,
                       " \"Owner\"\n{\n"
                       "Variable \"rTStepVariable<rInt>\"\n{\nName \"Lane\"\nValue 4\nStepCount -3\nSteps \n}\n"
                       "Variable \"rTEnumVariable<rInt>\"\n{\nName \"Mode\"\nStepCount -1\nSteps \n}\n"
                       "Variable \"rTVariable<rInt>\"\n{\nName \"After\"\nValue 6\n}\n"
                       "}\n"));
  ASSERT_EQ(space.Count(), 3);
  auto* lane = dynamic_cast<rTStepVariable<int>*>(space.Find("Lane"));
  ASSERT_NE(lane, nullptr);
  EXPECT_EQ(lane->GetValue(), 4);
  EXPECT_EQ(lane->GetStepCount(), 0);
  // A step variable is valid when its value is one of its steps. Without steps the 4 is kept but
  // cannot be valid.
  EXPECT_FALSE(lane->Valid());
  auto* mode = dynamic_cast<rTEnumVariable<int>*>(space.Find("Mode"));
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->GetStepCount(), 0);
  EXPECT_EQ(static_cast<rTVariable<int>*>(space.Find("After"))->GetValue(), 6);
  EXPECT_TRUE(messages.texts.empty());
}

TEST_F(VariableSpaceTest, ExistingNameOnlyReceivesTheValue) {
  rVariableSpace space;
  rTStepVariable<int> lane("Lane");  // made by the owner, with its setup
  lane.AddStep(1);
  lane.AddStep(2);
  lane.SetFlags(8);
  space.AddVar(&lane);
  int changes = 0, owner = 0;
  struct Counter {
    int* n;
    void On(rVariable*) { ++*n; }
  } counter{&changes};
  rEventClient c;
  // The handler is connected after the steps and flags are set, so the count covers just what the
  // read does.
  Connect(lane.changeEvent, &counter, &Counter::On, &c);
  space.SetOwner(&owner, [](void* o, rVariable*) { ++*static_cast<int*>(o); });

  // The block deliberately names another type. The variable is found by its name and reads the
  // value itself, while the flags of 63 and the group of 4 are dropped in favour of the owner's 8
  // and 0.
  ASSERT_TRUE(ReadInto(space,
                       " {\nVariable \"rTVariable<rDouble>\"\n{\nName \"Lane\"\nFlags 63\nGroup 4\nValue 2\n}\n}\n"));
  EXPECT_EQ(space.Count(), 1);
  EXPECT_EQ(space[0], &lane);
  EXPECT_EQ(lane.GetValue(), 2);
  EXPECT_EQ(lane.GetFlags(), 8u);
  EXPECT_EQ(lane.GetGroup(), 0);
  EXPECT_EQ(lane.GetStepCount(), 2);
  EXPECT_TRUE(lane.Valid());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(owner, 1);
}

// Records the names in the order the space tells them. It can also remove a variable in the middle
// of a delivery, to test that the space copes with a list that changes while it is being worked
// through.
struct Owner {
  std::vector<std::string> told;
  rVariableSpace* space = nullptr;
  rVariable* removeOnFirst = nullptr;
  static void Callback(void* o, rVariable* v) {
    auto* self = static_cast<Owner*>(o);
    self->told.push_back(v->GetName().c_str());
    if (self->removeOnFirst) {
      self->space->Remove(self->removeOnFirst);
      // Remove also deletes the variable, so the pointer is cleared: it must be used once only.
      self->removeOnFirst = nullptr;
    }
  }
};

TEST(VariableSpaceBatch, ChangesAreToldOncePerVariableAtTheOuterEnd) {
  rVariableSpace space;
  Owner owner;
  owner.space = &space;
  space.SetOwner(&owner, &Owner::Callback);
  auto* a = new rTVariable<int>("A");
  auto* b = new rTVariable<int>("B");
  auto* c = new rTVariable<int>("C");
  space.Add(a);
  space.Add(b);
  space.Add(c);

  a->SetValue(1);
  // Outside a batch the owner is told at once.
  EXPECT_EQ(owner.told, std::vector<std::string>({"A"}));
  owner.told.clear();

  // The first changes come in the order B, A, C, and the repeated ones add nothing to that list.
  // Neither Resolve nor the inner BatchEnd may tell the owner while the outer batch is open.
  space.BatchBegin();
  b->SetValue(1);
  a->SetValue(2);
  b->SetValue(3);
  space.BatchBegin();
  a->SetValue(4);
  c->SetValue(1);
  space.Resolve();
  space.BatchEnd();
  EXPECT_TRUE(owner.told.empty());
  // The first callback removes C, which was still waiting.
  owner.removeOnFirst = c;
  space.BatchEnd();
  // B's callback removes C, so C is dropped from those still waiting, and its deleted object must
  // not be touched.
  EXPECT_EQ(owner.told, std::vector<std::string>({"B", "A"}));
  EXPECT_EQ(space.Count(), 2);
  EXPECT_FALSE(space.InBatch());
}

TEST(VariableSpaceMembership, VariablesAndSpacesMayDieInEitherOrder) {
  auto space = std::make_unique<rVariableSpace>();
  std::vector<std::pair<rVariable*, bool>> events;
  struct Watch {
    std::vector<std::pair<rVariable*, bool>>* e;
    void On(rVariableSpace*, rVariable* v, bool added) { e->push_back({v, added}); }
  } watch{&events};
  rEventClient client;
  Connect(space->addRemoveEvent, &watch, &Watch::On, &client);

  auto member = std::make_unique<rTVariable<int>>("Beh::X");
  space->AddVar(member.get());
  space->AddVar(member.get());  // entered once
  auto* owned = new rTVariable<int>("Y");
  space->Add(owned);
  EXPECT_EQ(member->GetSpace(), space.get());
  EXPECT_EQ(space->Count(), 2);

  // The destructor takes the variable out of its space, which would otherwise keep a pointer to a
  // dead object.
  member.reset();  // a dying behaviour's member leaves the space
  EXPECT_EQ(space->Count(), 1);
  EXPECT_EQ(space->Find("Beh::X"), nullptr);

  rTVariable<int> kept("Z");
  space->AddVar(&kept);
  EXPECT_TRUE(space->Remove(owned, false));  // taken out, not deleted
  EXPECT_EQ(owned->GetSpace(), nullptr);
  // Remove with false gives ownership back to the caller, who must delete the variable.
  delete owned;
  // The five events are member in, owned in, member out, kept in and owned out. Entering member a
  // second time raised none.
  EXPECT_EQ(events.size(), 5u);
  space.reset();  // the borrowed one lives on, knowing no space
  EXPECT_EQ(kept.GetSpace(), nullptr);
  // A change after the space has died must not try to reach it.
  kept.SetValue(3);
}

// Small spaces are searched entry by entry, large ones through a name table:
// both sizes must answer alike.
TEST(VariableSpaceLookup, FindAnswersTheFirstOfANameThroughRenamesAndRemovals) {
  for (int fillers : {3, 40}) {
    SCOPED_TRACE(fillers);
    rVariableSpace space;
    std::vector<rVariable*> filler;
    for (int i = 0; i < fillers; ++i) {
      // The space owns these variables. The raw pointers serve for comparison and are valid only
      // until the variable is removed or deleted.
      filler.push_back(new rTVariable<int>(("V" + std::to_string(i)).c_str()));
      space.Add(filler.back());
    }
    auto* a = new rTVariable<int>("Dup");
    auto* b = new rTVariable<int>("Dup");
    space.Add(a);
    space.Add(b);
    space.Add(a);  // entered once
    ASSERT_EQ(space.Count(), fillers + 2);
    EXPECT_EQ(space.Find("Dup"), a);
    EXPECT_EQ(space.Find("dup"), nullptr);  // names are case-sensitive
    EXPECT_EQ(space.Find("V1"), filler[1]);
    EXPECT_EQ(space.Find(""), nullptr);

    // Taken out and entered again, a comes after b.
    ASSERT_TRUE(space.Remove(a, false));
    EXPECT_EQ(space.Find("Dup"), b);
    space.Add(a);
    EXPECT_EQ(space.Find("Dup"), b);
    EXPECT_EQ(space[space.Count() - 1], a);

    // Renames, also of a variable another space borrows and through the
    // block's key.
    rVariableSpace other;
    // b now sits in two spaces, so a rename has to reach the lookup of both, not just that of its
    // owner.
    other.AddVar(b);
    b->SetName("Other");
    EXPECT_EQ(space.Find("Dup"), a);
    EXPECT_EQ(space.Find("Other"), b);
    EXPECT_EQ(other.Find("Other"), b);
    filler[0]->SetName("Dup");  // earlier in the order than a
    // The answer follows the position in the space and not the time of naming: filler[0] got the
    // name last but stands first.
    EXPECT_EQ(space.Find("Dup"), filler[0]);
    EXPECT_EQ(space.Find("V0"), nullptr);
    rMemoryStream name("\"Renamed\"");
    // Reading a block sets the name through ReadToken, so this path must keep the lookup up to
    // date just as SetName does.
    ASSERT_TRUE(filler[0]->ReadToken("Name", &name));
    EXPECT_EQ(space.Find("Renamed"), filler[0]);
    EXPECT_EQ(space.Find("Dup"), a);
    b->SetName("Other");  // the same name again changes nothing
    EXPECT_EQ(space.Find("Other"), b);

    // A variable that dies leaves its name behind.
    delete filler[1];
    EXPECT_EQ(space.Find("V1"), nullptr);
    EXPECT_EQ(space.Count(), fillers + 1);
    EXPECT_EQ(space[1], filler[2]);  // the order stays

    // Shrinking to a few and growing again keeps the answers.
    while (space.Count() > 2) space.Remove(space[0]);
    EXPECT_EQ(space.Find("Dup"), a);
    EXPECT_EQ(space.Find("Other"), b);
    for (int i = 0; i < fillers; ++i) space.Add(new rTVariable<int>("Dup"));
    // The new ones are entered behind a, so a remains the first of the name.
    EXPECT_EQ(space.Find("Dup"), a);
    space.Clear();
    EXPECT_EQ(space.Find("Dup"), nullptr);
    EXPECT_EQ(other.Find("Other"), nullptr);  // b was owned by space
  }
}

TEST(VariableSpaceBatch, ALargeBatchTellsEachVariableOnceInTheOrderOfFirstChange) {
  rVariableSpace space;
  Owner owner;
  owner.space = &space;
  space.SetOwner(&owner, &Owner::Callback);
  std::vector<rTVariable<int>*> vars;
  for (int i = 0; i < 40; ++i) {
    vars.push_back(new rTVariable<int>(std::to_string(i).c_str()));
    space.Add(vars.back());
  }
  space.BatchBegin();
  // The changes run from 39 down to 0, against the order of entry, so the result shows which of
  // the two orders the space follows.
  for (int i = 39; i >= 0; --i) vars[std::size_t(i)]->SetValue(i);
  for (rTVariable<int>* v : vars) v->SetValue(7);  // already waiting
  // The variable is deleted while it waits, so the batch must forget it at once.
  space.Remove(vars[5]);  // waiting, then gone
  owner.removeOnFirst = vars[0];  // the last to come, taken out by the first callback
  space.BatchEnd();
  // The names run from 39 down to 1 without 5, which makes 38. Variable 0 is missing because the
  // callback for 39 removed it before its turn.
  std::vector<std::string> expected;
  for (int i = 39; i >= 1; --i)
    if (i != 5) expected.push_back(std::to_string(i));
  EXPECT_EQ(owner.told, expected);

  // A new batch starts from nothing waiting.
  owner.told.clear();
  space.BatchBegin();
  vars[1]->SetValue(2);
  space.BatchEnd();
  EXPECT_EQ(owner.told, std::vector<std::string>({"1"}));
}

TEST(VariableSpaceIteration, WalksTheVariablesInOrder) {
  rVariableSpace space;
  for (const char* n : {"A", "B", "C"}) space.Add(new rTVariable<int>(n));
  std::string names;
  // The iterator knows its own end, so the loop asks AtEnd instead of comparing with End.
  for (rTIterator<rVariable*> it = space.Begin(); !it.AtEnd(); ++it) names += (*it)->GetName().c_str();
  EXPECT_EQ(names, "ABC");
  EXPECT_TRUE(space.End().AtEnd());
  rVariableSpace empty;
  EXPECT_TRUE(empty.Begin().AtEnd());
}

TEST(FilterVarSpace, OwnVariablesFirstThenTheBaseSpace) {
  rVariableSpace component;
  component.Add(new rTVariable<int>("Length"));
  component.Add(new rTVariable<int>("Width"));
  rFilterVarSpace feature;
  EXPECT_EQ(feature.Find("Length"), nullptr);  // no base yet
  feature.SetVarSpace(&component);
  auto* own = new rTVariable<int>("Length");
  feature.Add(own);
  // Both spaces hold a Length, and the own one hides that of the base.
  EXPECT_EQ(feature.Find("Length"), own);
  EXPECT_EQ(feature.Find("Width"), component.Find("Width"));
  EXPECT_EQ(feature.Find("Height"), nullptr);
  EXPECT_EQ(feature.Count(), 1);  // the own variables only
}

TEST_F(VariableSpaceTest, ValuesAsXmlAreLookedUpAsTheyAreRead) {
  rVariableSpace set;
  auto* kind = new rTVariable<rString>("Interpolator");
  kind->SetValue("Joint");
  set.Add(kind);
  auto* speed = new rTVariable<double>("Interpolator::JointSpeed");
  speed->SetValue(0.25);
  set.Add(speed);
  auto* base = new rTVariable<rString>("Base");
  base->SetValue("Robot base \"1\"");
  set.Add(base);
  rXMLTree::Element params("Parameters");
  set.SerializeValues(params);
  // The entries stand in the order of the space, which matters for reading: Interpolator must come
  // before the parameter that depends on it. Quotes stay as they are inside element text.
  EXPECT_EQ(params.ToString(),
            "<Parameters>\n<VALUE name=\"Interpolator\">Joint</VALUE>\n"
            "<VALUE name=\"Interpolator::JointSpeed\">0.25</VALUE>\n"
            "<VALUE name=\"Base\">Robot base \"1\"</VALUE>\n</Parameters>");

  // Choosing the interpolator re-creates its parameters: the values after it
  // must land in the new ones.
  rVariableSpace target;
  auto* kindBack = new rTVariable<rString>("Interpolator");
  target.Add(kindBack);
  target.Add(new rTVariable<rString>("Base"));
  struct Recreate {
    rVariableSpace* space;
    void On(rVariable*) {
      // This runs in the middle of ReadValues, as soon as Interpolator gets its value, and changes
      // the very space that is being filled.
      if (rVariable* old = space->Find("Interpolator::JointSpeed")) space->Remove(old);
      space->Add(new rTVariable<double>("Interpolator::JointSpeed"));
    }
  } recreate{&target};
  rEventClient c;
  Connect(kindBack->changeEvent, &recreate, &Recreate::On, &c);
  // target has no JointSpeed until the handler adds it. Looking up the names beforehand would find
  // just two of them, so each must be looked up when its entry is reached.
  EXPECT_EQ(target.ReadValues(params), 3);
  EXPECT_EQ(kindBack->GetValue(), "Joint");
  EXPECT_EQ(static_cast<rTVariable<double>*>(target.Find("Interpolator::JointSpeed"))->GetValue(), 0.25);
  EXPECT_EQ(static_cast<rTVariable<rString>*>(target.Find("Base"))->GetValue(), "Robot base \"1\"");
}

TEST(VariableFactory, FirstRegistrationWinsAndUnregisterNeedsTheSameCreator) {
  // The two creators give their variables different names, so the name of the result tells which
  // one ran.
  auto a = [] () -> rVariable* { return new rTVariable<int>("a"); };
  auto b = [] () -> rVariable* { return new rTVariable<int>("b"); };
  EXPECT_TRUE(rVariable::RegisterType("test.Kind", a));
  EXPECT_FALSE(rVariable::RegisterType("test.Kind", b));
  rVariable::UnregisterType("test.Kind", b);  // not its registration
  std::unique_ptr<rVariable> v(rVariable::Create("test.Kind"));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetName(), "a");
  rVariable::UnregisterType("test.Kind", a);
  // With its creator unregistered the type is unknown again, and Create answers null.
  EXPECT_EQ(rVariable::Create("test.Kind"), nullptr);
  // The memo kind can be made without the fixture's table, since the scene library registers it
  // itself.
  std::unique_ptr<rVariable> memo(rVariable::Create("rMemoVariable"));
  EXPECT_NE(dynamic_cast<rMemoVariable*>(memo.get()), nullptr);
}

}  // namespace
