// Creating nodes and behaviours by name: the registration tables, behaviour
// modules and plug-in libraries, the trust rule for names read from files,
// and the node and behaviour loaders that use them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "../factoryfixture.h"
#include "foundation/rdllloader.h"
#include "foundation/rmodule.h"
#include "foundation/rstream.h"
#include "foundation/rxmltree.h"
#include "../nodefixture.h"
#include "scene/rmessage.h"
#include "scene/rsaveable.h"
#include "scene/rtypename.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/functionality/rfunctionalitymodule.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/resource/rsimnodeloader.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "simulation/rules/rsimrouting.h"
#include "simulation/wex/execution/rwexexecutor.h"

using factoryfx::Messages;
using factoryfx::Plugins;
using factoryfx::TextStream;
using nodefx::Lines;
using nodefx::ThrownText;

namespace {

std::string Dump(const Messages& m) {
  std::string out;
  for (const auto& p : m.posted) out += "\n[" + p.text + "|" + p.all + "]";
  return out;
}

// Reads a node block (keyword first) at the top level: the post-load
// sequence runs on the result.
std::unique_ptr<rSimNode> Load(const std::string& text, Messages* msgs) {
  TextStream s(text, msgs);
  return std::unique_ptr<rSimNode>(rSimNodeLoader::Load(s.get(), nullptr));
}

// --- the behaviour factory ---

TEST(BehaviourFactory, OnlyBuiltInNamesEnterTheTableAndTheFirstCreatorStays) {
  auto make = []() -> rFunctionality* { return new rFunctionality; };
  EXPECT_FALSE(rFunctionalityFactory::RegisterType("rSimContainer", make)) << "already registered";
  EXPECT_FALSE(rFunctionalityFactory::RegisterType("rMyOwnBehaviour", make)) << "not a built-in name";
  EXPECT_FALSE(rFunctionalityFactory::RegisterType("rsimcontainer", make)) << "names match exactly";
  EXPECT_FALSE(rFunctionalityFactory::RegisterType("rSimLogic", make)) << "logic types come from libraries";
  EXPECT_FALSE(rFunctionalityFactory::RegisterType(nullptr, make));
  EXPECT_FALSE(rFunctionalityFactory::RegisterType("rKinTricept", nullptr));

  rFunctionalityFactory factory;
  std::unique_ptr<rFunctionality> f(factory.NewInstance("rSimContainer"));
  EXPECT_NE(dynamic_cast<rSimContainer*>(f.get()), nullptr);
}

TEST(BehaviourFactory, MakesTheRegisteredClassesOfTheCore) {
  struct Case {
    const char* name;
    bool (*is)(rFunctionality*);
  } cases[] = {
      {"rSimContainer", [](rFunctionality* f) { return dynamic_cast<rSimContainer*>(f) != nullptr; }},
      {"rSimInterface", [](rFunctionality* f) { return dynamic_cast<rSimInterface*>(f) != nullptr; }},
      {"rSimRouting", [](rFunctionality* f) { return dynamic_cast<rSimRouting*>(f) != nullptr; }},
      {"rWexExecutor", [](rFunctionality* f) { return dynamic_cast<rWexExecutor*>(f) != nullptr; }},
  };
  rFunctionalityFactory factory;
  for (const Case& c : cases) {
    std::unique_ptr<rFunctionality> f(factory.NewInstance(c.name));
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_TRUE(c.is(f.get())) << c.name;
    EXPECT_EQ(f->GetNode(), nullptr) << "not attached: " << c.name;
  }
}

TEST_F(Plugins, BehaviourFactoryFindsModulesAndLibrariesAfterTheBuiltInNames) {
  rFunctionalityFactory factory;

  // A behaviour module found in the plug-in folder.
  std::unique_ptr<rFunctionality> sample(factory.NewInstance("rSampleBehaviour"));
  ASSERT_NE(sample, nullptr);
  EXPECT_STREQ(sample->GetTypeName(), "rSampleBehaviour");
  rModule* module = static_cast<rModuleObject*>(sample.get())->GetModule();
  ASSERT_NE(module, nullptr) << "bound to the module that made it";
  EXPECT_EQ(module->GetName(), rString("samplebehaviour"));

  // The same library bound through its instance entry, by its bare name.
  std::unique_ptr<rFunctionality> byLibrary(factory.NewInstance("samplebehaviour"));
  ASSERT_NE(byLibrary, nullptr);
  EXPECT_STREQ(byLibrary->GetTypeName(), "rSampleBehaviour");
  EXPECT_EQ(factory.GetDllFactory().GetStatus(), 0);

  // A name nobody knows, and a built-in name that nothing registered (when
  // one is left), give null through every source.
  std::vector<std::string> unknown{"rNoSuchBehaviour"};
  std::stringstream names(rFunctionalityFactory::BuiltInNames());
  for (std::string name; std::getline(names, name, ':');) {
    if (!rFunctionalityFactory::FindType(rString(name))) {
      unknown.push_back(name);
      break;
    }
  }
  for (const std::string& entry : unknown) {
    const char* name = entry.c_str();
    EXPECT_EQ(factory.NewInstance(name), nullptr) << name;
    EXPECT_EQ(factory.GetDllFactory().GetStatus(), 1) << name;
    EXPECT_EQ(factory.GetDllFactory().GetMessage(), rString("Dll loading error")) << name;
  }

  // A library location outside the trusted folders is never loaded.
  std::string outside = OutsideCopy("libsamplebehaviour.so");
  for (const std::string& name : {outside, "file://" + outside}) {
    EXPECT_EQ(factory.NewInstance(rString(name)), nullptr) << name;
    EXPECT_EQ(factory.GetDllFactory().GetStatus(), 1) << name;
  }
}

// Counts how often it was asked; declares a built-in name.
class CountingModule : public rFunctionalityModule {
public:
  explicit CountingModule(const char* funcName) : rFunctionalityModule("counting", "1", "test", funcName) {}
  rFunctionality* CreateFunctionality() override {
    ++asked;
    return nullptr;
  }
  int asked = 0;
};

TEST_F(Plugins, ABuiltInNameNeverReachesAModuleThatDeclaresIt) {
  // The module stays in the process's list; it declares a name that the
  // built-in table always answers.
  auto* module = new CountingModule("rSimContainer");
  rModuleList::GetGlobal()->AddModule(module);
  rFunctionalityFactory factory;
  std::unique_ptr<rFunctionality> f(factory.NewInstance("rSimContainer"));
  EXPECT_NE(dynamic_cast<rSimContainer*>(f.get()), nullptr);
  EXPECT_EQ(module->asked, 0);

  rString name("rSimContainer");
  EXPECT_TRUE(rFunctionalityFactory::TestFuncModule(module, &name));
  rString other("rSimContainers");
  EXPECT_FALSE(rFunctionalityFactory::TestFuncModule(module, &other));
  rModule plain("plain", "1", "not a behaviour module", 13);
  EXPECT_FALSE(rFunctionalityFactory::TestFuncModule(&plain, &name));
}

TEST(FunctionalityModule, ADescriptionKeepsItsTypeNameThroughSerialize) {
  rFunctionalityModule written("m", "2.4", "a module", "rSampleBehaviour");
  std::unique_ptr<rXMLTree::Element> e(written.Serialize());
  EXPECT_EQ(e->GetAttribute("TYPE"), std::string("13"));
  rFunctionalityModule read(nullptr, e.get());
  EXPECT_EQ(read.GetFunctionalityName(), rString("rSampleBehaviour"));
  EXPECT_EQ(read.GetType(), 13);
  EXPECT_EQ(read.GetName(), rString("m"));
}

// --- the behaviour loader ---

TEST_F(Plugins, BehaviourBlocksOfUnknownTypesAreReportedAndSkipped) {
  struct Case {
    const char* block;
    const char* message;  // the "Unknown functionality type" message
  } cases[] = {
      {"Functionality \"rNoSuchBehaviour\" { Id 4 Nested { a b } }", "Unknown functionality type: rNoSuchBehaviour"},
      // A block-less unknown type leaves the next key alone.
      {"Functionality \"rNoSuchBehaviour\"", "Unknown functionality type: rNoSuchBehaviour"},
  };
  for (const Case& c : cases) {
    Messages msgs;
    std::unique_ptr<rSimNode> node = Load(std::string("Node \"rSimResource\" {\n") + c.block +
                                              "\nName \"After\"\nFunctionality \"rSimContainer\" { Id 2 }\n}\n",
                                          &msgs);
    ASSERT_NE(node, nullptr) << c.block;
    EXPECT_TRUE(msgs.Has(c.message)) << c.block;
    EXPECT_STREQ(node->GetName(nullptr), "After") << c.block;
    ASSERT_EQ(node->Functionalities().count, 1) << c.block;
    EXPECT_NE(dynamic_cast<rSimContainer*>(node->Functionalities().head), nullptr);
  }
}

TEST_F(Plugins, ADamagedBlockAfterAnUnknownTypeIsFileCorrupted) {
  Messages msgs;
  std::string text = ThrownText([&] { Load("Node \"rSimResource\" {\nFunctionality \"rNoSuchBehaviour\" { Id 4 \n", &msgs); });
  EXPECT_NE(text.find("File corrupted"), std::string::npos) << text;
}

TEST_F(Plugins, AModuleBehaviourReadsAndWritesItsBlock) {
  Messages msgs;
  const std::string text =
      "Node \"rSimResource\"\n{\nName \"C\"\nId 1\nNodeClass \n{\nId 1\nName \"\"\n}\n"
      "Functionality \"rSampleBehaviour\"\n{\nId 1\nName \"Counter\"\nCount 7\n}\n"
      "Location 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n}\n";
  std::unique_ptr<rSimNode> node = Load(text, &msgs);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->Functionalities().count, 1);
  EXPECT_STREQ(node->Functionalities().head->GetTypeName(), "rSampleBehaviour");
  std::string written = nodefx::WriteTree(node.get());
  EXPECT_NE(written.find("Functionality \"rSampleBehaviour\"\n{\nId 1\nName \"Counter\"\nCount 7\n}\n"),
            std::string::npos)
      << written;
}

TEST_F(Plugins, BehaviourLibrariesOutsideTheTrustedFoldersAreRefusedAndSkipped) {
  const std::string outside = OutsideCopy("libsamplebehaviour.so");
  struct Case {
    std::string block;
    std::string refused;  // the location named in the refusal
  } cases[] = {
      {"Functionality \"" + outside + "\" { Id 4 Count 1 }", outside},
      {"Functionality \"file://" + outside + "\" { Id 4 }", "file://" + outside},
      {"Functionality \"../../" + outside.substr(1) + "\" { Id 4 }", "../../" + outside.substr(1)},
  };
  for (const Case& c : cases) {
    Messages msgs;
    std::unique_ptr<rSimNode> node;
    ASSERT_NO_THROW(node = Load("Node \"rSimResource\" {\n" + c.block + "\nName \"After\"\n}\n", &msgs)) << c.block;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Functionalities().count, 0) << c.block;
    EXPECT_STREQ(node->GetName(nullptr), "After") << "loading went on: " << c.block;
    const factoryfx::Posted* refusal = msgs.Find("Library '" + c.refused + "' was not loaded");
    ASSERT_NE(refusal, nullptr) << c.block << Dump(msgs);
    EXPECT_TRUE(refusal->flags & rMessage::Error) << c.block;
  }
}

TEST_F(Plugins, LogicLibrariesOutsideTheTrustedFoldersOrMissingFailTheLoad) {
  const std::string outside = OutsideCopy("libsamplebehaviour.so");
  const std::string missing = PluginFile("libsamplebehaviour.so") + ".gone";
  struct Case {
    std::string block;
    std::string first;   // the first line of the failure below the node
    std::string reason;  // the line beneath it
  } cases[] = {
      {"Functionality \"rSimLogic\" \"" + outside + "\" { Id 4 }", "Error loading logic DLL: " + outside,
       "Dll loading error: not a library inside a trusted plug-in folder: "},
      {"Functionality \"rKinematics\" \"" + outside + "\" { Id 4 }", "Error loading logic DLL: " + outside,
       "Dll loading error: not a library inside a trusted plug-in folder: "},
      {"Functionality \"rSimLogicAdapter\" \"" + outside + "#lib.so\" { Id 4 }",
       "Error loading logic DLL: " + outside + "#lib.so", "Dll loading error: an archive entry is never loaded"},
      {"Functionality \"rKinematicsInterface\" \"" + missing + "\" { Id 4 }", "Error loading logic DLL: " + missing,
       "Dll loading error: no such library file: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    Messages msgs;
    std::string thrown =
        ThrownText([&] { Load("Node \"rSimResource\" {\nName \"Robot\"\n" + c.block + "\n}\n", &msgs); });
    std::vector<std::string> lines = Lines(thrown);
    ASSERT_EQ(lines.size(), 3u) << thrown;
    EXPECT_EQ(lines[0], "Reading node: Robot (rSimResource)");
    EXPECT_EQ(lines[1], c.first + ": Unable to find current version: 2.4");
    EXPECT_EQ(lines[2].rfind(c.reason, 0), 0u) << thrown;
  }
}

// --- the node factory and loader ---

TEST(NodeFactory, OnlyBuiltInNodeNamesEnterTheTable) {
  auto make = []() -> rSimNode* { return new rSimWorld; };
  EXPECT_FALSE(rSimNodeFactory::RegisterType("rSimResource", make)) << "already registered";
  EXPECT_FALSE(rSimNodeFactory::RegisterType("rMyNode", make));
  rSimNodeFactory factory;
  std::unique_ptr<rSimNode> world(factory.NewInstance("rSimWorld"));
  EXPECT_NE(dynamic_cast<rSimWorld*>(world.get()), nullptr);
  std::unique_ptr<rSimNode> resource(factory.NewInstance("rSimResource"));
  EXPECT_NE(dynamic_cast<rSimResource*>(resource.get()), nullptr);
}

TEST(NodeLoader, KeywordsAndTheirFailures) {
  struct Case {
    const char* text;
    const char* thrown;  // expected inside the thrown text
    const char* status;  // m_status afterwards
  } cases[] = {
      {"Wrong \"rSimResource\" { }", "Unknown Token\"Wrong\"", "Unknown Token\"Wrong\""},
      {"Node", "No node type found", "No node type found"},
      {"Node \"rNoSuchNode\" { }", "Failed to create node: rNoSuchNode", "Failed to create node"},
      {"Inline", "Missing URI in Inline", "Missing URI in Inline"},
      // A failed read is passed on wrapped; the status says what failed.
      {"Node \"rSimResource\" { Location 1 2 }", "Streaming error", "Failed to load node"},
  };
  for (const Case& c : cases) {
    Messages msgs;
    std::string text = ThrownText([&] { Load(c.text, &msgs); });
    EXPECT_NE(text.find(c.thrown), std::string::npos) << c.text << " threw " << text;
    EXPECT_EQ(rSimNodeLoader::m_status, rString(c.status)) << c.text;
  }
  EXPECT_EQ(rSimNodeLoader::m_node_factory.GetDllFactory().GetStatus(), 1);
  EXPECT_EQ(ThrownText([] { rSimNodeLoader::Load(static_cast<rStream*>(nullptr), nullptr); }), "NULL stream");
}

TEST(NodeLoader, GroupAndJointKeywordsReadLikeNodeAndRetiredJointNamesAreMapped) {
  for (const char* keyword : {"Node", "Group", "Resource", "Joint"}) {
    Messages msgs;
    std::unique_ptr<rSimNode> n = Load(std::string(keyword) + " \"rSimResource\" { Name \"K\" }", &msgs);
    EXPECT_NE(dynamic_cast<rSimResource*>(n.get()), nullptr) << keyword;
    EXPECT_TRUE(msgs.Has("Type: rSimResource")) << keyword;
  }
  struct Case {
    const char* old;
    const char* now;
  } cases[] = {{"rSimJoint", "rSimLink"}, {"rSimLinkJoint", "rSimKinLink"}, {"rSimPivotJoint", "rSimPivotLink"}};
  for (const Case& c : cases) {
    Messages msgs;
    std::unique_ptr<rSimNode> n;
    std::string thrown;
    try {
      n = Load(std::string("Node \"rSimResource\" { Joint \"") + c.old + "\" { } }", &msgs);
    } catch (const rMessage& m) {
      thrown = m.GetError().c_str();
    }
    EXPECT_TRUE(msgs.Has(std::string("Old style joint type encountered: ") + c.old + " => " + c.now)) << c.old;
    // The new class is made (or, while it is not built, named in the failure).
    if (n) {
      ASSERT_NE(n->GetFirstChild(), nullptr);
      const auto& child = *n->GetFirstChild();
      EXPECT_EQ(rRuntimeClassName(typeid(child)), std::string(c.now));
    } else {
      EXPECT_NE(thrown.find(std::string("Failed to create node: ") + c.now), std::string::npos) << thrown;
    }
  }
}

TEST(NodeLoader, OnlyATopLevelLoadRunsThePostLoadSequence) {
  const std::string text = "Node \"rSimResource\" { Functionality \"rSimContainer\" { Id 1 } }";
  {
    Messages msgs;
    std::unique_ptr<rSimNode> top = Load(text, &msgs);
    ASSERT_EQ(top->Functionalities().count, 1);
    EXPECT_STREQ(top->Functionalities().head->GetName(), "rSimContainer_1") << "finalized";
    EXPECT_TRUE(msgs.Has("Updating dependencies"));
    EXPECT_TRUE(msgs.Has("Processing component(s)"));
  }
  {
    Messages msgs;
    rSimWorld world;
    TextStream s(text, &msgs);
    rSimNode* child = rSimNodeLoader::Load(s.get(), &world);
    ASSERT_EQ(world.GetFirstChild(), child);
    EXPECT_EQ(child->Functionalities().head->GetName(), nullptr) << "not finalized";
    EXPECT_FALSE(msgs.Has("Updating dependencies"));
  }
}

TEST(NodeLoader, AFailedComponentUnderTheWorldIsDeletedAndOneUnderANodeStays) {
  Messages msgs;
  rSimWorld world;
  {
    TextStream s("Node \"rSimResource\" { Location 1 }", &msgs);
    EXPECT_THROW(rSimNodeLoader::Load(s.get(), &world), rMessage);
    EXPECT_EQ(world.GetFirstChild(), nullptr);
  }
  rSimResource* parent = new rSimResource;
  world.AddLastChild(parent);
  TextStream s("\"rSimResource\" { Location 1 }", &msgs);
  EXPECT_THROW(rSimNodeLoader::Load(s.get(), "Node", parent), rMessage);
  EXPECT_NE(parent->GetFirstChild(), nullptr) << "the enclosing load cleans up";
}

// A component reads under a save context of its own: a read that succeeds
// puts the stream's own one back (or none), a failed one leaves the fresh
// one on the stream, which the caller then drops.
TEST(NodeLoader, OnlyASuccessfulComponentReadPutsTheStreamsSaveContextBack) {
  const struct {
    const char* text;
    bool outer;
    bool fails;
  } rows[] = {
      {"Node \"rSimResource\" { Name \"A\" }", false, false},
      {"Node \"rSimResource\" { Name \"A\" }", true, false},
      {"Node \"rSimResource\" { Location 1 }", false, true},
      {"Node \"rSimResource\" { Location 1 }", true, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.text) + (r.outer ? ", with a context" : ", without"));
    Messages msgs;
    rSaveContext outer;
    TextStream s(r.text, &msgs);
    if (r.outer) outer.AddToStream(s.get());
    std::unique_ptr<rSimNode> node;
    if (r.fails) {
      EXPECT_THROW(node.reset(rSimNodeLoader::Load(s.get(), nullptr)), rMessage);
      rSaveContext* left = rSaveContext::Get(s.get());
      EXPECT_NE(left, nullptr);
      EXPECT_NE(left, &outer);
    } else {
      node.reset(rSimNodeLoader::Load(s.get(), nullptr));
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(rSaveContext::Get(s.get()), r.outer ? &outer : nullptr);
    }
  }
}

TEST_F(Plugins, APlugInNodeLoadsFromThePlugInFolderAndWritesBackTheSameBlock) {
  Messages msgs;
  const std::string block =
      "Node \"rSampleNode\"\n{\nName \"Plugged\"\nId 2\nNodeClass \n{\nId 2\nName \"\"\n}\nSize 2.5\n}\n";
  std::unique_ptr<rSimNode> top =
      Load("Node \"rSimResource\"\n{\nName \"C\"\nId 1\nNodeClass \n{\nId 1\nName \"\"\n}\n" + block +
               "Location 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n}\n",
           &msgs);
  ASSERT_NE(top->GetFirstChild(), nullptr);
  const auto& child = *top->GetFirstChild();
  EXPECT_EQ(rRuntimeClassName(typeid(child)), std::string("rSampleNode"));
  std::string written = nodefx::WriteTree(top.get());
  EXPECT_NE(written.find(block), std::string::npos) << written;
  // And it reads back from what it wrote.
  std::unique_ptr<rSimNode> again = Load(written, &msgs);
  EXPECT_EQ(nodefx::WriteTree(again.get()), written);
}

TEST_F(Plugins, NodeLibrariesOutsideTheTrustedFoldersFailTheLoadWithTheReason) {
  const std::string outside = OutsideCopy("librSampleNode.so");
  const std::string reason = "Dll loading error: not a library inside a trusted plug-in folder: " + outside;
  {
    Messages msgs;
    std::string thrown = ThrownText([&] {
      Load("Node \"rSimResource\" {\nName \"Cell\"\nNode \"" + outside + "\" { Name \"Evil\" }\n}\n", &msgs);
    });
    EXPECT_EQ(thrown, "Reading node: Cell (rSimResource)\nFailed to create node: " + outside + "\n" + reason);
    EXPECT_EQ(rSimNodeLoader::m_status, rString("Failed to load node")) << "the outer node's status comes last";
  }
  // At the top of a file as well: a failure, never a missing node.
  Messages msgs;
  EXPECT_EQ(ThrownText([&] { Load("Node \"" + outside + "\" { }", &msgs); }),
            "Failed to create node: " + outside + "\n" + reason);
  EXPECT_EQ(rSimNodeLoader::m_status, rString("Failed to create node"));
  EXPECT_EQ(rSimNodeLoader::m_node_factory.GetDllFactory().GetStatus(), 1);
}

// A library is called through the function type of what the block reads:
// one that makes another kind of object is refused before its entry runs,
// with a message naming the class and the library.
TEST_F(Plugins, APlugInOfAnotherKindIsRefusedWhereverItIsNamed) {
  struct Case {
    const char* title;
    std::string text;     // a node block naming the plug-in
    const char* name;     // as named
    const char* library;  // the library file
    const char* kinds;    // stated, then wanted
    bool thrown;          // fails the load (a node), else reported
  };
  const std::string head = "Node \"rSimResource\" {\nName \"Cell\"\n";
  const Case cases[] = {
      {"a behaviour library as a node", head + "Node \"samplebehaviour\" { }\n}\n", "samplebehaviour",
       "libsamplebehaviour.so", "\"behaviour\", not \"node\"", true},
      {"a rule library as a node", head + "Node \"rSampleRule\" { }\n}\n", "rSampleRule", "librSampleRule.so",
       "\"rule\", not \"node\"", true},
      {"a node library as a behaviour", head + "Functionality \"rSampleNode\" { Id 2 }\n}\n", "rSampleNode",
       "librSampleNode.so", "\"node\", not \"behaviour\"", false},
      {"a behaviour library as a rule",
       head + "Functionality \"rSimRouting\" { Id 2 SimRule \"samplebehaviour\" { Field { } } }\n}\n",
       "samplebehaviour", "libsamplebehaviour.so", "\"behaviour\", not \"rule\"", false},
      {"a node library as a rule",
       head + "Functionality \"rSimRouting\" { Id 2 SimRule \"rSampleNode\" { } }\n}\n", "rSampleNode",
       "librSampleNode.so", "\"node\", not \"rule\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Messages msgs;
    std::string text;
    std::unique_ptr<rSimNode> node;
    if (c.thrown) {
      text = ThrownText([&] { node = Load(c.text, &msgs); });
    } else {
      node = Load(c.text, &msgs);
      ASSERT_NE(node, nullptr) << Dump(msgs);
      for (const auto& p : msgs.posted)
        if (p.all.find(" is not made: ") != std::string::npos) text = p.all;
    }
    EXPECT_NE(text.find(std::string(c.name) + " is not made: the plug-in " + PluginFile(c.library) +
                        " makes objects of kind " + c.kinds),
              std::string::npos)
        << text << Dump(msgs);
  }
}

// --- Inline ---

class InlineFiles : public ::testing::Test {
protected:
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir_ / name;
    zstest::WriteFile(path, text);
    return path;
  }
  zstest::TempDir dir_;
};

TEST_F(InlineFiles, AnInlineFileLoadsUnderTheSameParentWithTheSameMessages) {
  std::string inner = Write("inner.rsc", "Node \"rSimResource\" { Name \"Inner\" }\n");
  // A file whose block is an Inline of another file, itself inlined.
  std::string middle = Write("middle.rsc", "Inline \"" + inner + "\"\n");
  Messages msgs;
  rSimWorld world;
  TextStream s("Inline \"" + middle + "\"", &msgs);
  rSimNode* n = rSimNodeLoader::Load(s.get(), &world);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(world.GetFirstChild(), n);
  EXPECT_STREQ(n->GetName(nullptr), "Inner");
  EXPECT_TRUE(msgs.Has("Type: rSimResource")) << "the inline file posts on the same context";
}

TEST_F(InlineFiles, InlineCyclesStopWithAnErrorInsteadOfRecursing) {
  std::string self = dir_ / "self.rsc";
  Write("self.rsc", "Inline \"" + self + "\"\n");
  std::string a = dir_ / "a.rsc", b = dir_ / "b.rsc";
  Write("a.rsc", "Inline \"" + b + "\"\n");
  Write("b.rsc", "Inline \"" + a + "\"\n");
  // The same file by another spelling is the same file.
  std::string c = dir_ / "c.rsc";
  Write("c.rsc", "Inline \"" + (dir_ / "./c.rsc") + "\"\n");
  for (const std::string& file : {self, a, c}) {
    Messages msgs;
    rSimWorld world;
    std::string text = ThrownText([&] { rSimNodeLoader::Load(file.c_str(), &world, &msgs.context); });
    EXPECT_NE(text.find("Inline reference forms a cycle"), std::string::npos) << text;
    EXPECT_EQ(world.GetFirstChild(), nullptr);
  }
}

TEST_F(InlineFiles, AFileThatCannotBeOpenedIsAnErrorOpeningStream) {
  Messages msgs;
  std::string missing = dir_ / "missing.rsc";
  std::string text = ThrownText([&] { rSimNodeLoader::Load(missing.c_str(), nullptr, &msgs.context); });
  EXPECT_NE(text.find("Error opening stream"), std::string::npos) << text;
  EXPECT_EQ(rSimNodeLoader::m_status, rString("Failed to create stream"));
}

}  // namespace
