// Behaviour modules: a module described in XML that loads its library only
// when a behaviour is made, one read from its library, the first of two
// modules of one name, and libraries that lack the entries.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../factoryfixture.h"
#include "foundation/rexception.h"
#include "foundation/rmodule.h"
#include "foundation/rxmltree.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/functionality/rfunctionalitymodule.h"

using factoryfx::Plugins;

namespace {

// The description of a module of package that declares name.
std::unique_ptr<rXMLTree::Element> Description(const char* name) {
  rFunctionalityModule written("described", "1.0", "a described module", name);
  return std::unique_ptr<rXMLTree::Element>(written.Serialize());
}

// Makes the behaviour it was given once, and says how often it was asked.
class HandingModule : public rFunctionalityModule {
public:
  HandingModule(const char* name, rFunctionality* f) : rFunctionalityModule("handing", "1", "test", name), f_(f) {}
  rFunctionality* CreateFunctionality() override {
    ++asked;
    rFunctionality* f = f_;
    f_ = nullptr;
    return f;
  }
  int asked = 0;

private:
  rFunctionality* f_;
};

class Marked : public rFunctionality {
public:
  explicit Marked(int mark) : mark(mark) {}
  const char* GetTypeName() const override { return "rTwinBehaviour"; }
  int mark;
};

}  // namespace

TEST_F(Plugins, ADescribedModuleLoadsItsLibraryOnlyToMakeABehaviour) {
  // Lives as long as the process's module list, which keeps the module.
  static rModPackage package(rString(PluginFile("libsamplebehaviour.so").c_str()));
  std::unique_ptr<rXMLTree::Element> description = Description("rDescribedSample");
  auto* module = new rFunctionalityModule(&package, description.get());
  EXPECT_EQ(module->GetFunctionalityName(), rString("rDescribedSample"));
  rModuleList::GetGlobal()->AddModule(module);
  const bool loadedBefore = package.IsLoaded();

  rFunctionalityFactory factory;
  std::unique_ptr<rFunctionality> f(factory.NewInstance("rDescribedSample"));
  ASSERT_NE(f, nullptr) << "found by the described name";
  EXPECT_STREQ(f->GetTypeName(), "rSampleBehaviour") << "made by the library's entry";
  EXPECT_EQ(static_cast<rModuleObject*>(f.get())->GetModule(), module) << "keeps its module in use";
  EXPECT_FALSE(loadedBefore) << "the description alone does not load the library";
  EXPECT_TRUE(package.IsLoaded());
}

TEST_F(Plugins, AModuleOfALibraryWithoutTheEntriesIsAModuleError) {
  static rModPackage userlogic(rString(PluginFile("libuserlogic.so").c_str()));
  try {
    rFunctionalityModule read(&userlogic, 0);
    FAIL() << "made without FUGetFuncName";
  } catch (const rException& e) {
    EXPECT_NE(std::string(e.GetError().c_str()).find("FUGetFuncName"), std::string::npos) << e.GetError().c_str();
  }

  // Described, it is found by name, cannot make the behaviour, and the
  // factory goes on to its other sources (which know no such name).
  std::unique_ptr<rXMLTree::Element> description = Description("rEntrylessBehaviour");
  auto* module = new rFunctionalityModule(&userlogic, description.get());
  rModuleList::GetGlobal()->AddModule(module);
  EXPECT_THROW(module->CreateFunctionality(), rException);
  rFunctionalityFactory factory;
  EXPECT_EQ(factory.NewInstance("rEntrylessBehaviour"), nullptr);
}

TEST_F(Plugins, AModuleReadFromItsLibraryTakesTheNameItExports) {
  static rModPackage package(rString(PluginFile("libsamplebehaviour.so").c_str()));
  rFunctionalityModule read(&package, 0);
  EXPECT_EQ(read.GetFunctionalityName(), rString("rSampleBehaviour"));
  EXPECT_EQ(read.GetName(), rString("samplebehaviour"));
  std::unique_ptr<rFunctionality> f(read.CreateFunctionality());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(static_cast<rModuleObject*>(f.get())->GetModule(), &read);
}

TEST_F(Plugins, OfTwoModulesOfOneNameTheFirstInTheListMakesTheBehaviour) {
  auto* first = new HandingModule("rTwinBehaviour", new Marked(1));
  auto* second = new HandingModule("rTwinBehaviour", new Marked(2));
  rModuleList::GetGlobal()->AddModule(first);
  rModuleList::GetGlobal()->AddModule(second);
  rFunctionalityFactory factory;
  std::unique_ptr<rFunctionality> f(factory.NewInstance("rTwinBehaviour"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(static_cast<Marked*>(f.get())->mark, 1);
  EXPECT_EQ(second->asked, 0);

  // The first now makes nothing: null is handed on, and nothing is bound.
  EXPECT_EQ(factory.NewInstance("rTwinBehaviour"), nullptr);
  EXPECT_EQ(first->asked, 2);
  EXPECT_EQ(second->asked, 0) << "the first matching module answers";
  delete second->CreateFunctionality();
}
