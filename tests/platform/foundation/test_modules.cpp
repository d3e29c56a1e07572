// Plug-in libraries and modules: the trust rules of the loader, the plug-in
// factory, the module list's discovery and the module type sentries.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <vector>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "../../../plugins/testmodule/testobject.h"
#include "foundation/rdllloader.h"
#include "foundation/renvironment.h"
#include "foundation/rmodule.h"
#include "rt/rtcleanup.h"
#include "rt/rtdllfactory.h"
#include "rt/rtmodtypesentry.h"
#include "testsupport.h"

namespace fs = std::filesystem;

namespace {

// The packages of this program's test libraries; the plug-in folder also
// holds the simulation library's sample modules.
std::vector<rModPackage*> TestPackages(rModuleList& list) {
  // The result keeps the list's order and borrows its pointers, so it must not outlive the list it
  // was taken from.
  std::vector<rModPackage*> out;
  for (rModPackage* p : list.GetPackages())
    if (p->GetName().StartsWith("libtestmodule")) out.push_back(p);
  return out;
}

}  // namespace

namespace {

// The path is canonical because the tests compare it with rDll::GetPath(), which reports the
// resolved file. canonical() throws when the file does not exist, so a library that was not built
// ends the test here.
std::string PluginFile(const char* name) { return fs::canonical(zstest::PluginDir() + "/" + name).string(); }

// RTLD_NOLOAD makes dlopen return a handle just when the library is already in the process, so
// asking does not load it. A successful probe still adds a reference. The dlclose gives it back,
// as otherwise the question itself would keep the library mapped and the later "not mapped" checks
// would fail.
bool IsMapped(const std::string& path) {
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) ::dlclose(h);
  return h != nullptr;
}

// The greeter module of the test library: reads its greeting from the
// library, or from its description without touching the library.
class GreeterModule : public rModule {
public:
  // The override has to be called from this constructor: while the rModule base is being built, a
  // virtual call would not reach GreeterModule. An exception from a missing entry leaves the
  // constructor, so no module comes into being.
  GreeterModule(rModPackage* p, int index) : rModule(p, index) { ReadFromModule(); }
  // No entry is asked for here, which is what lets a described module exist while its library
  // stays unmapped. Without a GREETING element the greeting keeps its default value.
  GreeterModule(rModPackage* p, const rXMLTree::Element* e) : rModule(p, e) {
    if (auto* g = e->FirstSubElementWithName("GREETING")) greeting = g->GetText();
  }
  int GetType() const override { return kTestGreeterType; }
  void ReadFromModule() override {
    rModule::ReadFromModule();
    // The pointer is called without a null check because GetEntry reports a missing entry by
    // throwing rException.
    greeting = reinterpret_cast<const char* (*)()>(GetEntry("TMGetGreeting"))();
  }
  // The new object is registered with the module before it is handed out. That count keeps the
  // package loaded, and it drops again when the object is deleted. The caller owns the result.
  TestPluginObject* Create() {
    auto* o = reinterpret_cast<TestPluginObject* (*)()>(GetEntry("_NWMNewInstance"))();
    RegisterObject(o);
    return o;
  }
  rString greeting;
};

// A module type whose library lacks the entry it needs.
class BrokenModule : public rModule {
public:
  // The lookup throws during construction, so discovery gets no module of this type and keeps the
  // exception's text as a scan error instead.
  BrokenModule(rModPackage* p, int index) : rModule(p, index) { GetEntry("TMMissing"); }
  BrokenModule(rModPackage* p, const rXMLTree::Element* e) : rModule(p, e) {}
  int GetType() const override { return kTestBrokenType; }
};

// Trusts the built plug-in folder (plus an XDG data folder of its own) and
// lets every library go at the end.
class Plugins : public ::testing::Test {
protected:
  void SetUp() override {
    // The old value is copied into a string before setenv runs, since the pointer from getenv may
    // no longer be valid after the environment changes.
    const char* old = std::getenv("XDG_DATA_HOME");
    oldXdg_ = old ? std::make_unique<std::string>(old) : nullptr;
    ::setenv("XDG_DATA_HOME", xdg_.Path().c_str(), 1);
    Trust({zstest::PluginDir()});
  }
  void TearDown() override {
    // Libraries that nobody holds are closed here, so a later test that checks whether one is
    // mapped does not see leftovers of this one.
    rDllLoader::Flush();
    if (oldXdg_)
      ::setenv("XDG_DATA_HOME", oldXdg_->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    // Tests replace the folder list, and it belongs to the global module list, so it is set back
    // for whatever runs next in the same process.
    Trust({zstest::PluginDir()});
  }
  // The folders are set on the global list, yet they also govern rDllLoader and the local
  // rModuleList objects that the tests scan with. A call replaces the earlier folders rather than
  // adding to them.
  static void Trust(const std::vector<rString>& folders) { rModuleList::GetGlobal()->SetPluginFolders(folders); }
  // A copy of the test library under another name.
  static std::string CopyLibrary(const fs::path& folder, const char* name) {
    // Creates missing parents too, which the nested data folder of the XDG test needs.
    fs::create_directories(folder);
    fs::path to = folder / name;
    fs::copy_file(PluginFile("libtestmodule.so"), to, fs::copy_options::overwrite_existing);
    // Canonical for the same reason as PluginFile: the result is compared with the paths the
    // loader reports.
    return fs::canonical(to).string();
  }

  // Stands in for XDG_DATA_HOME during each test, so the user's real data folder plays no part.
  zstest::TempDir xdg_;
  // Not passed to Trust by any test, so libraries copied here must be refused.
  zstest::TempDir outside_;

private:
  // Null means the variable was unset, which TearDown must tell apart from a variable set to an
  // empty string.
  std::unique_ptr<std::string> oldXdg_;
};

// Six spellings of one library must all resolve to the same canonical path and to the same rDll
// record, so a file is not loaded twice under two names.
TEST_F(Plugins, LoadsTrustedLibrariesThroughTheirEntries) {
  const std::string real = PluginFile("libtestmodule.so");
  const std::string folderUri = "file://" + fs::canonical(zstest::PluginDir()).string();
  Trust({rString(folderUri + "/")});  // the folder given as a URI, as the environment stores it
  struct Case {
    const char* what;
    std::string name;
  } cases[] = {
      {"bare name", "testmodule"},
      {"name with prefix", "libtestmodule"},
      {"file name", "libtestmodule.so"},
      {"absolute path", real},
      {"file URI", "file://" + real},
      {"relative path that stays inside", "./libtestmodule.so"},
  };
  rDll* first = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rDll* d = rDllLoader::Load(rString(c.name));
    ASSERT_NE(d, nullptr) << rDllLoader::GetLastErrorDetail().c_str();
    EXPECT_EQ(d->GetPath(), rString(real));
    EXPECT_EQ(rDllLoader::GetLastError(), rString(""));
    auto name = reinterpret_cast<const char* (*)()>(d->GetSymbol("_NWMGetName"));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name(), "testmodule");
    // At this level a missing symbol is a null pointer, unlike rModule::GetEntry, which throws.
    EXPECT_EQ(d->GetSymbol("NoSuchEntry"), nullptr);
    if (!first) first = d;
    EXPECT_EQ(d, first) << "one record per file";
  }
  EXPECT_TRUE(IsMapped(real));
  // Loading alone does not count as holding: after six loads the library has no holder, so Flush
  // closes it. The records d and first are not used past this point.
  rDllLoader::Flush();
  EXPECT_FALSE(IsMapped(real)) << "Flush closes what nobody holds";
}

TEST_F(Plugins, RefusesLibrariesOutsideTheTrustedFolders) {
  const std::string copy = CopyLibrary(outside_.Path(), "liboutside.so");
  const std::string plugins = fs::canonical(zstest::PluginDir()).string();
  // A trusted folder of its own, holding a link that leads outside.
  zstest::TempDir trusted;
  // The link's own path lies in a trusted folder and the name "linked" leads to liblinked.so, so
  // the refusal has to come from resolving the link to its target.
  fs::create_symlink(copy, trusted.Path() / "liblinked.so");
  Trust({rString(plugins), rString(trusted.Path().string())});

  const std::string climbing = fs::relative(copy, plugins).string();
  // Makes sure the case really starts by climbing out of the plug-in folder; otherwise it would
  // test an ordinary relative path.
  ASSERT_EQ(climbing.rfind("../", 0), 0u);
  struct Case {
    const char* what;
    std::string name;
  } cases[] = {
      {"absolute path outside", copy},
      {"file URI outside", "file://" + copy},
      {"relative path that climbs out", climbing},
      {"link inside that leads outside", "linked"},
      {"another scheme", "http://127.0.0.1/liboutside.so"},
      {"an archive entry", "file://" + plugins + "/libtestmodule.so#entry"},
      {"no name", ""},
      {"a name nothing matches", "outside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + std::string(": ") + c.name);
    EXPECT_EQ(rDllLoader::Load(rString(c.name)), nullptr);
    EXPECT_EQ(rDllLoader::GetLastError(), rString("Dll loading error"));
    EXPECT_FALSE(rDllLoader::GetLastErrorDetail().IsEmpty());
    // The rUri overload must refuse the same names as the string overload, and IsTrusted must
    // agree with both.
    EXPECT_EQ(rDllLoader::Load(rUri(c.name.c_str())), nullptr);
    EXPECT_FALSE(rDllLoader::IsTrusted(rString(c.name)));
  }
  EXPECT_FALSE(IsMapped(copy)) << "a refused library is never opened";
}

TEST_F(Plugins, TrustsTheDataFolderOfTheUser) {
  // SetUp trusts just the built folder by name, so this load succeeds because Modulons/2.4/Plugins
  // below XDG_DATA_HOME is trusted in addition.
  const std::string copy = CopyLibrary(xdg_.Path() / "Modulons" / "2.4" / "Plugins", "libxdgcopy.so");
  rDll* d = rDllLoader::Load("xdgcopy");
  ASSERT_NE(d, nullptr) << rDllLoader::GetLastErrorDetail().c_str();
  EXPECT_EQ(d->GetPath(), rString(copy));
  EXPECT_TRUE(rDllLoader::IsTrusted(rString(copy)));
}

TEST_F(Plugins, FactoryMakesObjectsAndReportsBothFailures) {
  {
    // The block ends the factory's life before the last check of the test. Both objects are
    // declared after the factory, so they are destroyed first and have let their libraries go when
    // the factory flushes.
    rTDllFactory<TestPluginObject> factory(kTestObjectKind);
    std::unique_ptr<TestPluginObject> o(factory.NewInstance("testmodule"));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(factory.GetStatus(), 0);
    EXPECT_TRUE(factory.GetMessage().IsEmpty());
    EXPECT_STREQ(o->Hello(), "hello from the test plug-in");
    rDll* d = o->GetDll();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, rString("testmodule"));
    EXPECT_EQ(d->description, rString("A plug-in for the tests"));
    EXPECT_EQ(d->version, rString("1.2.3.4"));
    // The count comes from the living object, not from the load. It is what makes the Flush below
    // skip this library.
    EXPECT_EQ(d->GetRefCount(), 1) << "the object holds its library";
    rDllLoader::Flush();
    EXPECT_STREQ(o->Hello(), "hello from the test plug-in") << "a held library stays loaded";

    // Status 1 means that the library could not be loaded, whether it was not found, as here, or
    // refused, as with the outside copy below. Callers see the same status for both.
    EXPECT_EQ(factory.NewInstance("nosuchlibrary"), nullptr);
    EXPECT_EQ(factory.GetStatus(), 1);
    EXPECT_EQ(factory.GetMessage(), rString("Dll loading error"));

    const std::string copy = CopyLibrary(outside_.Path(), "libfactorycopy.so");
    EXPECT_EQ(factory.NewInstance(rString(copy)), nullptr);
    EXPECT_EQ(factory.GetStatus(), 1);
    EXPECT_FALSE(IsMapped(copy));

    // This library does load but yields no object, which is status 2 and has a message of its own.
    EXPECT_EQ(factory.NewInstance("testmodule_noinstance"), nullptr);
    EXPECT_EQ(factory.GetStatus(), 2);
    EXPECT_EQ(factory.GetMessage(), rString("Object instance creation error"));

    // A library with the four entries and no kind entry makes its object.
    std::unique_ptr<TestPluginObject> unstated(factory.NewInstance("testmodule_nokind"));
    ASSERT_NE(unstated, nullptr) << factory.GetMessage().c_str();
    EXPECT_EQ(factory.GetStatus(), 0);
    EXPECT_TRUE(factory.GetMessage().IsEmpty());
    EXPECT_STREQ(unstated->Hello(), "hello from the test plug-in");
    // A library that states no kind reports an empty string, and the factory accepts it.
    EXPECT_EQ(unstated->GetDll()->GetKind(), rString());
  }
  EXPECT_FALSE(IsMapped(PluginFile("libtestmodule_noinstance.so"))) << "the factory flushes when it goes";
}

// The instance entry is called through the factory's own function type: a
// library that states another kind is refused before its entry runs, with a
// message naming the class and the library.
TEST_F(Plugins, FactoryRefusesLibrariesOfAnotherKind) {
  struct Case {
    const char* kind;     // the factory's
    const char* library;  // the name asked for
    const char* because;  // in the message
  };
  const Case cases[] = {
      {rPluginKind::Node, "testmodule", "makes objects of kind \"testobject\", not \"node\""},
      {rPluginKind::Rule, "testmodule", "makes objects of kind \"testobject\", not \"rule\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.library);
    // The object type is the same as in the test above and just the kind string differs, so status
    // 3 can come from nothing but the comparison of kinds.
    rTDllFactory<TestPluginObject> factory(c.kind);
    EXPECT_EQ(factory.NewInstance(c.library), nullptr);
    EXPECT_EQ(factory.GetStatus(), 3);
    const std::string message = factory.GetMessage().Str();
    // rfind with position 0 matches at the start alone, so this checks that the message begins
    // with the name as it was asked for, while the next check wants the full path of the file.
    EXPECT_EQ(message.rfind(std::string(c.library) + " is not made: ", 0), 0u) << message;
    EXPECT_NE(message.find(PluginFile((std::string("lib") + c.library + ".so").c_str())), std::string::npos)
        << message;
    EXPECT_NE(message.find(c.because), std::string::npos) << message;
  }
  rDll* d = rDllLoader::Load("testmodule");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetKind(), rString(kTestObjectKind));
  EXPECT_NE(d->GetInstanceEntry(kTestObjectKind), nullptr);
  EXPECT_EQ(d->GetInstanceEntry(rPluginKind::Behaviour), nullptr);
  // Stating nothing refuses no kind.
  rDll* unstated = rDllLoader::Load("testmodule_nokind");
  ASSERT_NE(unstated, nullptr);
  // Starts with a text so that the check below proves the call clears it on success, rather than
  // leaving it untouched.
  rString refusal("unchanged");
  EXPECT_NE(unstated->GetInstanceEntry(rPluginKind::Rule, &refusal), nullptr);
  EXPECT_TRUE(refusal.IsEmpty()) << refusal.c_str();
}

TEST_F(Plugins, ModuleListFindsModulesAndKeepsLibrariesWhileObjectsLive) {
  // The sentries must exist before LoadPlugins, because the scan makes modules of the types that
  // are registered while it runs.
  rTModTypeSentry<GreeterModule> greeters(kTestGreeterType);
  rTModTypeSentry<BrokenModule> broken(kTestBrokenType);
  rModuleList list;
  list.LoadPlugins();
  // The scan runs on a thread of its own, so modules and errors are read after this wait.
  list.WaitForPlugins();

  rTQTable<rModule*> found = list.GetModules(kTestGreeterType);
  ASSERT_EQ(found.Count(), 2);  // the library and its no-instance twin, in file order
  auto* g = dynamic_cast<GreeterModule*>(found[0]);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetName(), rString("testmodule"));
  EXPECT_EQ(g->GetVersion(), rString("1.2.3.4"));
  EXPECT_EQ(g->GetDescription(), rString("A plug-in for the tests"));
  EXPECT_EQ(g->greeting, rString("hello"));
  EXPECT_EQ(g->GetPackage()->GetName(), rString("libtestmodule.so"));
  EXPECT_EQ(found[1]->GetPackage()->GetName(), rString("libtestmodule_noinstance.so"));
  EXPECT_EQ(list.FindModule(kTestGreeterType, nullptr, nullptr), g);
  // The second argument of FindModule is handed to the callback as it is. The cast to void* drops
  // const, but the callback just reads the name. With no callback, the first module of the type is
  // returned.
  auto byPackage = [](rModule* m, void* name) { return m->GetPackage()->GetName() == static_cast<const char*>(name); };
  EXPECT_EQ(list.FindModule(kTestGreeterType, byPackage, (void*)"libtestmodule_noinstance.so"), found[1]);
  EXPECT_EQ(list.FindModule(kTestGreeterType, byPackage, (void*)"libnone.so"), nullptr);

  // The broken type made no module; its failure is kept.
  EXPECT_EQ(list.GetModules(kTestBrokenType).Count(), 0);
  rTQTable<rString> errors = list.GetScanErrors();
  // At least one rather than exactly one, since other libraries in the folder may add errors of
  // their own. Scanning in file order puts this one first.
  ASSERT_GE(errors.Count(), 1);
  EXPECT_EQ(errors[0], rString("libtestmodule.so: Missing module entry: TMMissing"));

  // Discovery lets the library go; an object of the module holds it.
  rModPackage* package = g->GetPackage();
  // Reading the modules needed the library, but the modules themselves do not hold it. The objects
  // they make do.
  EXPECT_FALSE(package->IsLoaded());
  TestPluginObject* o = g->Create();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetModule(), g);
  EXPECT_TRUE(package->IsLoaded());
  EXPECT_EQ(package->GetRefCount(), 1);
  EXPECT_EQ(package->GetVersion(), rString("1.2.3.4"));
  {
    // A copy made by the same code belongs to the same module.
    struct Local : TestPluginObject {
      const char* Hello() const override { return ""; }
    };
    Local a;
    // Brings the module's count to 2, next to o. The copy b then registers itself, which makes 3,
    // and leaving the block takes both off again, back to 1.
    g->RegisterObject(&a);
    Local b(a);
    EXPECT_EQ(g->GetRefCount(), 3);
  }
  EXPECT_EQ(g->GetRefCount(), 1);
  // The last object goes, so the count falls from 1 to 0 and the package unloads its library.
  delete o;
  EXPECT_EQ(g->GetRefCount(), 0);
  EXPECT_FALSE(package->IsLoaded());

  // Unregistering a type removes its modules but leaves the packages in the list.
  list.UnregisterModuleType(kTestGreeterType);
  EXPECT_EQ(list.GetModules(kTestGreeterType).Count(), 0);
  EXPECT_EQ(TestPackages(list).size(), 2u);
}

TEST_F(Plugins, FrozenListKeepsItsLibrariesLoaded) {
  rTModTypeSentry<GreeterModule> greeters(kTestGreeterType);
  rModuleList list;
  // Comes before the scan because discovery otherwise lets each library go once it has been read,
  // as the test above shows.
  list.FreezePlugins();
  list.LoadPlugins();
  list.WaitForPlugins();
  std::vector<rModPackage*> packages = TestPackages(list);
  ASSERT_EQ(packages.size(), 2u);
  for (rModPackage* p : packages) EXPECT_TRUE(p->IsLoaded()) << p->GetName().c_str();
}

TEST_F(Plugins, DescriptionMakesModulesWithoutLoadingTheLibrary) {
  rTModTypeSentry<GreeterModule> greeters(kTestGreeterType);
  zstest::TempDir folder;
  const std::string copy = CopyLibrary(folder.Path(), "libdescribed.so");
  // Three entries, one usable. The second names another library. The third has type 4294967299,
  // which is 4294967296 + 3 and would become 3, the greeter type, if cut to 32 bits, so it must be
  // rejected rather than narrowed.
  zstest::WriteFile(folder / "libdescribed.module.xml",
                    "<MODULES>\n"
                    "<MODULE TYPE=\"3\" NAME=\"described\" VERSION=\"2.0\" DESCRIPTION=\"from XML\" "
                    "LIBRARY=\"libdescribed.so\"><GREETING>salut</GREETING></MODULE>\n"
                    "<MODULE TYPE=\"3\" NAME=\"elsewhere\" LIBRARY=\"libother.so\"/>\n"
                    // a type number that wraps to 3 is no type at all
                    "<MODULE TYPE=\"4294967299\" NAME=\"wrapped\" LIBRARY=\"libdescribed.so\"/>\n"
                    "</MODULES>\n");
  Trust({rString(folder.Path().string())});
  rModuleList list;
  list.LoadPlugins();
  list.WaitForPlugins();

  rTQTable<rModule*> found = list.GetModules(kTestGreeterType);
  // The copied library could supply a greeter of its own, so a count of 1 also shows that the
  // description takes the place of reading the library.
  ASSERT_EQ(found.Count(), 1) << "a description binds only its own library";
  auto* g = dynamic_cast<GreeterModule*>(found[0]);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetName(), rString("described"));
  EXPECT_EQ(g->greeting, rString("salut"));
  EXPECT_FALSE(IsMapped(copy));
  EXPECT_EQ(list.GetScanErrors().Count(), 1);

  // The description round-trips through Serialize.
  std::unique_ptr<rXMLTree::Element> e(g->Serialize());
  // Built without a package, which works because this constructor reads nothing but the element.
  GreeterModule back(nullptr, e.get());
  EXPECT_EQ(back.GetName(), rString("described"));
  EXPECT_EQ(back.GetVersion(), rString("2.0"));
  EXPECT_EQ(back.GetDescription(), rString("from XML"));
  EXPECT_EQ(rString(e->GetAttribute("LIBRARY")), rString("libdescribed.so"));

  // Its entries are looked up when needed, through the same trust checks.
  std::unique_ptr<TestPluginObject> o(g->Create());
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(IsMapped(copy));
}

// A description nested without end is refused on the scanning thread with
// the file's name and the place, and makes no modules.
TEST_F(Plugins, DeeplyNestedDescriptionIsAScanError) {
  rTModTypeSentry<GreeterModule> greeters(kTestGreeterType);
  zstest::TempDir folder;
  CopyLibrary(folder.Path(), "libdescribed.so");
  std::string text = "<MODULES>\n<MODULE TYPE=\"3\" NAME=\"deep\">";
  for (int i = 0; i < 200000; ++i) text += "<a>";
  for (int i = 0; i < 200000; ++i) text += "</a>";
  text += "</MODULE>\n</MODULES>\n";
  zstest::WriteFile(folder / "libdescribed.module.xml", text);
  Trust({rString(folder.Path().string())});
  rModuleList list;
  list.LoadPlugins();
  list.WaitForPlugins();
  // The library beside the description could supply a greeter, as the copies in other tests do.
  // Zero modules show that a failed description does not fall back to reading the library.
  EXPECT_EQ(list.GetModules(kTestGreeterType).Count(), 0);
  rTQTable<rString> errors = list.GetScanErrors();
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors[0].Str().rfind("libdescribed.module.xml: XML error at line 2, column ", 0), 0u) << errors[0].c_str();
  EXPECT_NE(errors[0].Str().find("nested too deeply"), std::string::npos) << errors[0].c_str();
}

TEST_F(Plugins, PluginPathOfTheEnvironmentNamesTheFolders) {
  rTModTypeSentry<GreeterModule> greeters(kTestGreeterType);
  zstest::TempDir folder;
  const std::string copy = CopyLibrary(folder.Path(), "libfromenv.so");
  rEnvironment* env = rEnvironment::GetGlobal();
  // The value has a blank entry before the semicolon, then a folder written as a file URI with a
  // closing slash. The blank one must be skipped and the URI understood.
  rEnvironment::SetValue<rString>(env, "PlugIn.Path", rString(" ; file://" + folder.Path().string() + "/"), 0);
  rModuleList list;
  list.LoadPlugins();
  list.WaitForPlugins();
  // Taken back before the assertions: a failing ASSERT leaves the test at once and would leave the
  // setting in the global environment for later tests.
  env->SetEntry("PlugIn.Path", nullptr, 0);

  rTQTable<rModule*> found = list.GetModules(kTestGreeterType);
  ASSERT_EQ(found.Count(), 1);
  EXPECT_EQ(found[0]->GetPackage()->GetPath(), rString(copy));
  // The environment's value replaced the folders that SetUp had set, for the loader as well as for
  // the list.
  EXPECT_EQ(rDllLoader::Load("testmodule"), nullptr) << "the built folder is no longer trusted";
}

TEST(Modules, MissingEntryAndModulesMadeInCode) {
  rModule m("inline", "1.0", "made in code", 9);
  EXPECT_EQ(m.GetType(), 9);
  // With no library behind it there is nothing to load, and that counts as success.
  EXPECT_TRUE(m.LoadModule());
  EXPECT_EQ(rModule::ModFuncName("LRRead"), rString("LRRead"));
  try {
    // _NWMGetName is the first entry the base class asks for, so its name is the one in the
    // exception.
    m.ReadFromModule();
    FAIL() << "a module without a library has no entries";
  } catch (const rException& e) {
    EXPECT_EQ(e.GetError(), rString("Missing module entry: _NWMGetName"));
  }
}

// Runs body with an empty clean-up chain of its own and deletes that chain
// afterwards; the test program's own chain is left alone.
template <class Fn>
void WithOwnChain(Fn body, bool deleteInside) {
  // The head is a static shared by the whole program, so it is saved, emptied for the body and put
  // back afterwards.
  rCleanup* saved = rCleanupModule::head;
  rCleanupModule::head = nullptr;
  body();
  if (deleteInside) rCleanup::DeleteModuleChain();
  // Read again because the body may have added links. After a deletion inside, whatever is left
  // may be null, and deleting null does nothing.
  rCleanup* mine = rCleanupModule::head;
  rCleanupModule::head = saved;
  delete mine;
}

TEST(Modules, SentryAndFinalizerDetachWhicheverGoesFirst) {
  constexpr int type = 11;
  // Gives the global list a module of this type, so that the count of 0 further down shows a
  // removal and not a list that was empty from the start.
  rModuleList::GetGlobal()->AddModule(new rModule("typed", "1", "", type));
  WithOwnChain([] {
    rTModTypeSentry<GreeterModule> sentry(type);
    EXPECT_EQ(rModule::TypeMap[type], &rTModTypeSentry<GreeterModule>::Create);
    ASSERT_NE(sentry.finalizer, nullptr);
    rCleanup::DeleteModuleChain();
    // The finalizer clears the sentry's pointer to it as it goes, so the sentry's destructor,
    // which runs afterwards, does not reach a deleted object.
    EXPECT_EQ(sentry.finalizer, nullptr);
    EXPECT_EQ(rModule::TypeMap[type], nullptr);
    EXPECT_EQ(rModuleList::GetGlobal()->GetModules(type).Count(), 0);
  }, false);  // the sentry goes after its finalizer

  rModule::Creator kept = nullptr;
  WithOwnChain([&kept] {
    { rTModTypeSentry<GreeterModule> sentry(type); }
    // Taken after the sentry's scope has closed but before the chain is deleted, so the comparison
    // below shows what the finalizer alone changed.
    kept = rModule::TypeMap[type];
  }, true);  // the sentry went first: its finalizer leaves the type map alone
  EXPECT_EQ(rModule::TypeMap[type], kept);
  // Without this the equality above would also hold if the sentry's own destructor had already
  // cleared the entry.
  EXPECT_NE(kept, nullptr);
  // The creator outlived its sentry, so the test clears the slot itself and later scans find no
  // creator for this type.
  rModule::TypeMap[type] = nullptr;
}

}  // namespace
