// The rule framework: the built-in names and their lookup order, every rule
// family written, read and written again, the rule block's comments and
// unknown keys, result cells and their nested rules, the loader's failures,
// and rules made by plug-in libraries from the trusted folders only.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../factoryfixture.h"
#include "../layoutfixture.h"
#include "foundation/rdialog.h"
#include "foundation/rdllloader.h"
#include "foundation/rstream.h"
#include "rulefixture.h"
#include "scene/rmessage.h"
#include "simulation/rules/rsimdistributionrules.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/rules/rsimrouterule.h"
#include "simulation/rules/rsimrouting.h"
#include "simulation/rules/rtsimroutevariabletablerule.h"
#include "simulation/rules/rtsimvaluetablerule.h"
#include "testsupport.h"

using rulefx::Load;
using rulefx::Make;
using rulefx::RoundTrip;
using rulefx::Write;

TEST(RuleFrameworkTest, BuiltInNamesMakeTheirRulesInLookupOrder) {
  struct Entry {
    const char* name;
    const char* title;
  };
  const std::vector<Entry> expected = {
      {"rSimRouteIntVariableTableRule", "Int Table Rule"},
      {"rSimRouteBoolVariableTableRule", "Bool Table Rule"},
      {"rSimRouteCharVariableTableRule", "Char Table Rule"},
      {"rSimRouteDoubleVariableTableRule", "Double Table Rule"},
      {"rSimRouteFloatVariableTableRule", "Float Table Rule"},
      {"rSimRouteStringVariableTableRule", "String Table Rule"},
      {"rSimRouteFixedRule", "Fixed Rule"},
      {"rSimRouteCapacityRule", "Capacity Rule"},
      {"rSimRouteCyclicRule", "Cyclic Rule"},
      {"rSimRoutePercentageRule", "Percentage Rule"},
      {"rSimIntValueIntTableRule", "Int Table Rule"},
      {"rSimIntValueDoubleTableRule", "Double Table Rule"},
      {"rSimIntValueStringTableRule", "String Table Rule"},
      {"rSimDoubleValueBoolTableRule", "Bool Table Rule"},
      {"rSimDoubleValueIntTableRule", "Int Table Rule"},
      {"rSimDoubleValueDoubleTableRule", "Double Table Rule"},
      {"rSimDoubleValueStringTableRule", "String Table Rule"},
      {"rSimStringValueBoolTableRule", "Bool Table Rule"},
      {"rSimStringValueIntTableRule", "Int Table Rule"},
      {"rSimStringValueDoubleTableRule", "Double Table Rule"},
      {"rSimStringValueStringTableRule", "String Table Rule"},
      {"rSimUniformValueRule", "Uniform Distribution Rule"},
      {"rSimNormalValueRule", "Normal Distribution Rule"},
  };
  std::string list;
  for (const Entry& e : expected) list += std::string(list.empty() ? "" : ":") + e.name;
  EXPECT_EQ(std::string(rRuleFactory::BuiltInNames()), list);
  rRuleFactory factory;
  for (const Entry& e : expected) {
    SCOPED_TRACE(e.name);
    std::unique_ptr<rSimRule> rule(factory.NewInstance(e.name));
    ASSERT_TRUE(rule);
    EXPECT_STREQ(rule->GetTypeName(), e.name);
    EXPECT_STREQ(rule->GetTitle(), e.title);
    EXPECT_EQ(rule->GetModule(), nullptr);
  }
  // A built-in name is never registered twice, and no other name is taken.
  EXPECT_FALSE(rRuleFactory::RegisterType("rSimRouteFixedRule", []() -> rSimRule* { return nullptr; }));
  EXPECT_FALSE(rRuleFactory::RegisterType("rSimOtherRule", []() -> rSimRule* { return nullptr; }));
}

// One rule of each family, filled with rows, nested rules and fallbacks.
TEST(RuleFrameworkTest, EveryFamilyWritesReadsAndWritesTheSameText) {
  std::vector<std::unique_ptr<rSimRule>> rules;

  auto fixed = Make<rSimRouteFixedRule>("rSimRouteFixedRule");
  fixed->AddRow();
  fixed->SetRowPort(0, 0);
  fixed->GetRowResult(0)->SetPort(1);
  fixed->AddRow();
  fixed->SetRowPort(1, -1);
  auto nestedCyclic = Make<rSimRouteCyclicRule>("rSimRouteCyclicRule");
  nestedCyclic->AddRow();
  fixed->GetRowResult(1)->SetRule(nestedCyclic.release());
  fixed->GetDefaultResult().SetPort(0);
  rules.push_back(std::move(fixed));

  auto capacity = Make<rSimRouteCapacityRule>("rSimRouteCapacityRule");
  capacity->AddRow();
  capacity->SetRowPort(0, 2);
  capacity->GetErrorResult().SetPort(7);
  rules.push_back(std::move(capacity));

  auto cyclic = Make<rSimRouteCyclicRule>("rSimRouteCyclicRule");
  cyclic->SetCycleOnlyConnected(false);
  for (int i = 0; i < 3; ++i) cyclic->GetRowResult(cyclic->AddRow())->SetPort(i);
  rules.push_back(std::move(cyclic));

  auto percentage = Make<rSimRoutePercentageRule>("rSimRoutePercentageRule");
  percentage->SetRandomStream(3);
  percentage->AddRow();
  percentage->SetPercentage(0, 30);
  percentage->AddRow();
  percentage->SetPercentage(1, 70.5);
  percentage->GetErrorResult().SetPort(5);
  rules.push_back(std::move(percentage));

  auto ints = Make<rSimRouteIntVariableTableRule>("rSimRouteIntVariableTableRule");
  ints->SetVariableName("Kind");
  ints->AddRow();
  ints->SetKey(0, 4);
  ints->GetRowResult(0)->SetRule(new rSimRouteFixedRule);
  ints->GetDefaultResult().SetPort(1);
  rules.push_back(std::move(ints));

  auto bools = Make<rSimRouteBoolVariableTableRule>("rSimRouteBoolVariableTableRule");
  bools->SetVariableName("Good");
  bools->AddRow();
  bools->SetKey(0, true);
  rules.push_back(std::move(bools));

  auto chars = Make<rSimRouteCharVariableTableRule>("rSimRouteCharVariableTableRule");
  chars->AddRow();
  chars->SetKey(0, 'A');
  rules.push_back(std::move(chars));

  auto doubles = Make<rSimRouteDoubleVariableTableRule>("rSimRouteDoubleVariableTableRule");
  doubles->AddRow();
  doubles->SetKey(0, 0.1 + 0.2);
  rules.push_back(std::move(doubles));

  auto floats = Make<rSimRouteFloatVariableTableRule>("rSimRouteFloatVariableTableRule");
  floats->AddRow();
  floats->SetKey(0, 2.5f);
  rules.push_back(std::move(floats));

  auto strings = Make<rSimRouteStringVariableTableRule>("rSimRouteStringVariableTableRule");
  strings->SetVariableName("Colour name");
  strings->AddRow();
  strings->SetKey(0, "say \"red\" } {");
  rules.push_back(std::move(strings));

  auto valueTable = Make<rSimDoubleValueStringTableRule>("rSimDoubleValueStringTableRule");
  valueTable->SetVariableName("Kind");
  valueTable->AddRow();
  valueTable->SetKey(0, "x");
  valueTable->GetRowResult(0)->SetValue(1.5);
  valueTable->AddRow();
  valueTable->GetRowResult(1)->SetRule(new rSimNormalValueRule);
  valueTable->GetErrorResult().SetValue(-2);
  rules.push_back(std::move(valueTable));

  auto stringValues = Make<rSimStringValueBoolTableRule>("rSimStringValueBoolTableRule");
  stringValues->AddRow();
  stringValues->SetKey(0, true);
  stringValues->GetRowResult(0)->SetValue("yes");
  stringValues->GetDefaultResult().SetValue("no");
  rules.push_back(std::move(stringValues));

  auto intValues = Make<rSimIntValueIntTableRule>("rSimIntValueIntTableRule");
  intValues->GetDefaultResult().SetRule(new rSimIntValueDoubleTableRule);
  rules.push_back(std::move(intValues));

  auto uniform = Make<rSimUniformValueRule>("rSimUniformValueRule");
  uniform->SetRandomStream(4);
  uniform->SetMin(1.25);
  uniform->SetMax(3);
  rules.push_back(std::move(uniform));

  auto normal = Make<rSimNormalValueRule>("rSimNormalValueRule");
  normal->SetAverage(0.1);
  normal->SetDeviation(0.3);
  rules.push_back(std::move(normal));

  for (auto& rule : rules) {
    ASSERT_TRUE(rule);
    SCOPED_TRACE(rule->GetTypeName());
    EXPECT_EQ(RoundTrip(*rule), Write(*rule));
  }
  // Written forms that the reader relies on.
  EXPECT_NE(Write(*rules[6]).find("Value 65\n"), std::string::npos);   // char as its code
  EXPECT_NE(Write(*rules[8]).find("Value 2.5\n"), std::string::npos);  // float as a double
  EXPECT_NE(Write(*rules[3]).find("RandomStream 3\n"), std::string::npos);
  EXPECT_EQ(Write(*rules[2]).rfind("SimRule \"rSimRouteCyclicRule\"\n{\nCycleOnlyConnected 0\nField\n{\nRoute 0\nPort 0\n}\n", 0),
            0u);
}

TEST(RuleFrameworkTest, ReadingBodies) {
  auto empty = Load("SimRule \"rSimRouteFixedRule\"\n{\n}\n");
  auto* fixed = dynamic_cast<rSimRouteFixedRule*>(empty.get());
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->GetRowCount(), 0);
  EXPECT_EQ(fixed->GetDefaultResult().GetPort(), -1);
  EXPECT_EQ(fixed->GetErrorResult().GetPort(), -1);
  // An empty cell writes no Route line.
  EXPECT_EQ(Write(*fixed), "SimRule \"rSimRouteFixedRule\"\n{\nDefaultField\n{\n}\nErrorField\n{\n}\n}\n");

  // Comments anywhere a key may stand; an unknown key is reported and its
  // braced section skipped whole.
  factoryfx::Messages messages;
  factoryfx::TextStream text(
      "\"rSimRouteCapacityRule\"\n{\n// a line } with a brace\n/* a block { */\nBogus\n{\nField\n{\nPort 9\n}\n}\n"
      "Field\n{\nPort 3\n}\n}\nAfter",
      &messages);
  std::unique_ptr<rSimRule> rule(RuleLoader.Load(text.get()));
  auto* capacity = dynamic_cast<rSimRouteCapacityRule*>(rule.get());
  ASSERT_TRUE(capacity);
  ASSERT_EQ(capacity->GetRowCount(), 1);
  EXPECT_EQ(capacity->GetRowPort(0), 3);
  EXPECT_TRUE(messages.Has("Unknown token encountered: Bogus"));
  rString next;
  *text.get() >> next;
  EXPECT_EQ(next, "After");
}

TEST(RuleFrameworkTest, CellsHoldAValueOrANestedRule) {
  rTSimValueRuleResult<bool> flag;
  EXPECT_TRUE(flag.GetValue());  // a new bool cell is true
  rTSimValueRuleResult<int> count;
  EXPECT_EQ(count.GetValue(), 0);

  rSimValueRuleResult cell;
  cell.SetValue(5);
  auto* uniform = new rSimUniformValueRule;
  uniform->SetMin(2);
  cell.SetRule(uniform);
  rMemoryStream out;
  ASSERT_TRUE(cell.WriteField(&out, "Cell"));
  const std::string written = out.GetText();
  // The rule's whole block, then the cell's own value line.
  EXPECT_EQ(written.rfind("Cell\n{\nSimRule \"rSimUniformValueRule\"\n{\nRandomStream 0\nMin 2\nMax 20\n", 0), 0u);
  EXPECT_NE(written.find("}\nResult 5\n}\n"), std::string::npos);

  rMemoryStream in(written);
  rString name;
  in >> name;
  rSimValueRuleResult back;
  ASSERT_TRUE(back.ReadField(&in));
  ASSERT_TRUE(back.HasRule());
  EXPECT_EQ(back.GetValue(), 5);
  EXPECT_EQ(Write(*back.GetRule()), Write(*uniform));

  // A copy owns a clone of the rule; the original outlives the copy.
  {
    rSimValueRuleResult copy(cell);
    ASSERT_TRUE(copy.HasRule());
    EXPECT_NE(copy.GetRule(), cell.GetRule());
  }
  EXPECT_EQ(cell.GetRule(), uniform);
  EXPECT_EQ(uniform->GetMin(), 2);
}

// A rule whose body fails to read comes back with what it read so far, and
// the failure is posted; a type no one makes gives no rule.
TEST(RuleFrameworkTest, FailuresAreReportedAndARuleKeepsWhatItRead) {
  struct Case {
    const char* what;
    const char* text;    // after the word SimRule
    const char* posted;  // a message that must be posted
    bool whole;          // the rule read its whole body
    std::function<void(rSimRule&)> check;
  };
  auto fixed = [](rSimRule& r) -> rSimRouteFixedRule& {
    auto* f = dynamic_cast<rSimRouteFixedRule*>(&r);
    if (!f) throw std::runtime_error(std::string("not a fixed rule: ") + r.GetTypeName());
    return *f;
  };
  const Case cases[] = {
      {"body without an opening brace", "\"rSimRouteFixedRule\"\nField\n", "Error reading rule 'rSimRouteFixedRule'",
       false, [&](rSimRule& r) { EXPECT_EQ(fixed(r).GetDefaultResult().GetPort(), -1); }},
      {"row block without an opening brace", "\"rSimRouteFixedRule\"\n{\nDefaultField\n{\nRoute 2\n}\nField\nPort 1\n}\n",
       "Error reading rule 'rSimRouteFixedRule'", false,
       [&](rSimRule& r) { EXPECT_EQ(fixed(r).GetDefaultResult().GetPort(), 2); }},  // read before the fault
      {"two rules in one cell",
       "\"rSimRouteFixedRule\"\n{\nDefaultField\n{\nSimRule \"rSimRouteCyclicRule\"\n{\n}\n"
       "SimRule \"rSimRouteFixedRule\"\n{\n}\n}\n}\n",
       "A rule cell holds more than one rule: rSimRouteFixedRule", false,
       [&](rSimRule& r) {
         ASSERT_TRUE(fixed(r).GetDefaultResult().HasRule());
         EXPECT_STREQ(fixed(r).GetDefaultResult().GetRule()->GetTypeName(), "rSimRouteFixedRule");
       }},
      {"unknown nested type: skipped, the cell keeps its value",
       "\"rSimRouteFixedRule\"\n{\nDefaultField\n{\nSimRule \"rNoSuchRule\"\n{\nField\n{\nRoute 3\n}\n}\nRoute 4\n}\n}\n",
       "Unknown rule type: rNoSuchRule", true,
       [&](rSimRule& r) {
         EXPECT_FALSE(fixed(r).GetDefaultResult().HasRule());
         EXPECT_EQ(fixed(r).GetDefaultResult().GetPort(), 4);
       }},
      {"value that does not read", "\"rSimUniformValueRule\"\n{\nMax 7\nMin x\n}\n",
       "Error reading rule 'rSimUniformValueRule'", false,
       [](rSimRule& r) {
         auto* uniform = dynamic_cast<rSimUniformValueRule*>(&r);
         ASSERT_NE(uniform, nullptr);
         EXPECT_EQ(uniform->GetMax(), 7);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    factoryfx::Messages messages;
    factoryfx::TextStream text(c.text, &messages);
    std::unique_ptr<rSimRule> rule(RuleLoader.Load(text.get()));
    ASSERT_NE(rule, nullptr);
    EXPECT_TRUE(messages.Find(c.posted)) << c.posted;
    EXPECT_EQ(RuleLoader.GetErrorText().IsEmpty(), c.whole) << RuleLoader.GetErrorText().c_str();
    c.check(*rule);
  }
  {
    factoryfx::Messages messages;
    factoryfx::TextStream text("\"rNoSuchRule\"\n{\n}\n", &messages);
    EXPECT_EQ(RuleLoader.Load(text.get()), nullptr);
    EXPECT_TRUE(messages.Find("Unknown rule type: rNoSuchRule"));
  }

  // A cell whose rule fails to read holds it as far as it read and fails
  // its block.
  {
    factoryfx::Messages messages;
    factoryfx::TextStream text("\"rSimUniformValueRule\"\n{\nMax 7\nMin x\n}\n", &messages);
    rSimValueRuleResult cell;
    rString key("SimRule");
    EXPECT_FALSE(cell.ReadToken(text.get(), key));
    ASSERT_TRUE(cell.HasRule());
    EXPECT_STREQ(cell.GetRule()->GetTypeName(), "rSimUniformValueRule");
  }
  EXPECT_EQ(RuleLoader.Load(static_cast<rStream*>(nullptr)), nullptr);
  EXPECT_EQ(RuleLoader.GetErrorText(), "NULL stream");

  zstest::TempDir dir;
  dLogDialog::Default().ClearLog();
  EXPECT_EQ(RuleLoader.Load((dir.Path() / "missing.rule").string().c_str()), nullptr);
  EXPECT_EQ(RuleLoader.GetErrorText(), "Failed to create stream");
  auto shown = dLogDialog::Default().Log();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Rule Loader");
  EXPECT_TRUE(std::string(shown[0].text.c_str()).rfind("Error opening stream : ", 0) == 0);
}

// A file that ends inside a rule block fails the read, by a false answer
// (the rule comes back as read so far and is the caller's) or by "File
// corrupted" thrown from a section that cannot be skipped; a thrown read
// frees the rules made so far (the outer one and the nested ones), which
// the leak checker of the sanitizer build sees.
TEST(RuleFrameworkTest, ABodyCutShortIsReportedAndLeaksNothing) {
  const char* cases[] = {
      "\"rSimRouteCyclicRule\"\n{\nCycleOnlyConnected 1\nUnknown\n{\nRoute 1\n",
      "\"rSimRouteFixedRule\"\n{\nDefaultField\n{\nSimRule \"rSimRouteCyclicRule\"\n{\nUnknown\n{\n",
      "\"rSimRouteFixedRule\"\n{\nField\n{\nRoute 1\n",
      "\"rSimIntValueIntTableRule\"\n{\nField\n{\nSimRule \"rSimUniformValueRule\"\n{\nMin 1\n",
      "\"rSimRouteFixedRule\"\n{\n",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    factoryfx::Messages messages;
    factoryfx::TextStream stream(text, &messages);
    std::string thrown;
    try {
      std::unique_ptr<rSimRule> rule(RuleLoader.Load(stream.get()));
      EXPECT_FALSE(RuleLoader.GetErrorText().IsEmpty());
    } catch (const rMessage& m) {
      thrown = m.GetError().c_str();
    }
    EXPECT_TRUE(thrown.empty() || thrown.find("File corrupted") != std::string::npos) << thrown;
  }
}

TEST(RuleFrameworkTest, RuleFileIsReadByPath) {
  zstest::TempDir dir;
  const std::string path = (dir.Path() / "cyclic.rule").string();
  zstest::WriteFile(path, "\"rSimRouteCyclicRule\"\n{\nCycleOnlyConnected 0\n}\n");
  std::unique_ptr<rSimRule> rule(RuleLoader.Load(path.c_str()));
  auto* cyclic = dynamic_cast<rSimRouteCyclicRule*>(rule.get());
  ASSERT_TRUE(cyclic);
  EXPECT_FALSE(cyclic->GetCycleOnlyConnected());
}

using RulePluginTest = factoryfx::Plugins;

TEST_F(RulePluginTest, RuleLibraryHoldsItsModuleForAsLongAsARuleLives) {
  rRuleFactory factory;
  std::unique_ptr<rSimRule> rule(factory.NewInstance("rSampleRule"));
  ASSERT_TRUE(rule) << factory.GetErrorText().c_str();
  EXPECT_EQ(factory.GetError(), rRuleFactory::NoError);
  rDll* module = rule->GetModule();
  ASSERT_TRUE(module);
  EXPECT_EQ(module->version, "1.0");
  EXPECT_EQ(module->GetRefCount(), 1);

  std::unique_ptr<rSimRule> clone(rule->Clone());
  EXPECT_EQ(clone->GetModule(), module);
  EXPECT_EQ(module->GetRefCount(), 2);
  rule.reset();
  rDllLoader::Flush();  // the clone still holds the library
  auto* route = dynamic_cast<rSimRouteRule*>(clone.get());
  ASSERT_TRUE(route);
  EXPECT_EQ(route->Route(0, nullptr, nullptr), 2);

  // Read and written through its type name, which names the library.
  auto read = Load("SimRule \"rSampleRule\"\n{\nAnswer 5\n}\n");
  ASSERT_TRUE(read);
  EXPECT_EQ(dynamic_cast<rSimRouteRule*>(read.get())->Route(0, nullptr, nullptr), 5);
  EXPECT_EQ(RoundTrip(*read), Write(*read));
}

TEST_F(RulePluginTest, OnlyWholeLibrariesFromTheTrustedFoldersAreLoaded) {
  const std::string outside = OutsideCopy("librSampleRule.so");
  const std::string names[] = {
      "rSampleRuleNoVersion",  // lacks one of the four entry points
      outside,                 // a real rule library outside the trusted folders
      "file://" + outside,
      "rNoSuchRuleLibrary",
      "",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    rRuleFactory factory;
    std::unique_ptr<rSimRule> rule(factory.NewInstance(name.c_str()));
    EXPECT_FALSE(rule);
    EXPECT_EQ(factory.GetError(), rRuleFactory::LoadError);
    EXPECT_EQ(factory.GetErrorText(), "Dll loading error");
  }
}

// A rule whose body fails half way (a row without its brace, or a key
// without its block as the body's last, whose "}" is then read in place of
// the block's "{") is kept as far as it read and said; the rest of its body
// is stepped over, so the behaviour that holds it reads on after it and the
// component opens whole, with the node that follows.
TEST(RuleFrameworkTest, ARuleThatFailsHalfWayLeavesTheRestOfTheFileToItsReaders) {
  struct Case {
    const char* body;  // the fixed rule's body, between its braces
    int defaultPort;   // what its DefaultField holds once read
  };
  const Case cases[] = {
      {"DefaultField\n{\nRoute 2\n}\nField\nPort 1\n"
       "ErrorField\n{\nSimRule \"rSimRouteCyclicRule\"\n{\n}\nRoute 4\n}\n/* } */\n\"}\"\n",
       2},
      {"DefaultField\n{\nRoute 2\n}\nField\n", 2},
      {"DefaultField\n", -1},
      {"ErrorField\n", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    zstest::TempDir dir;
    layoutfx::Desk desk;
    zstest::MessageCollector messages({.current = true, .levels = true});
    const std::string file = dir / "router.rsc";
    zstest::WriteFile(file, std::string("#!COMPONENT\nNode \"rSimResource\"\n{\nName \"Router\"\n"
                                        "Functionality \"rSimRouting\"\n{\nId 1\nName \"Routing\"\n"
                                        "SimRule \"rSimRouteFixedRule\"\n{\n") +
                                c.body +
                                "}\nRoute 3\n}\n"
                                "Node \"rSimResource\"\n{\nName \"Second\"\n}\n}\n");
    ASSERT_TRUE(desk.Load("file://" + file)) << desk.lastError << "\n" << messages.All();
    EXPECT_TRUE(messages.Has("Error reading rule 'rSimRouteFixedRule'")) << messages.All();
    rSimNode* router = desk.World()->GetFirstChild();
    while (router && std::string(router->GetName(nullptr) ? router->GetName(nullptr) : "") != "Router")
      router = router->next;
    ASSERT_NE(router, nullptr);
    auto* routing = dynamic_cast<rSimRouting*>(static_cast<rSimResource*>(router)->FindFunctionality("Routing"));
    ASSERT_NE(routing, nullptr);
    EXPECT_EQ(routing->GetRouteResult().GetPort(), 3) << "read after the rule";
    auto* fixed = dynamic_cast<rSimRouteFixedRule*>(routing->GetRouteResult().GetRule());
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->GetDefaultResult().GetPort(), c.defaultPort) << "read before the fault";
    EXPECT_EQ(fixed->GetErrorResult().GetPort(), -1) << "stepped over";
    ASSERT_NE(router->GetFirstChild(), nullptr);
    EXPECT_STREQ(router->GetFirstChild()->GetName(nullptr), "Second");
  }
}
