// The machine and product facts of start-up: the environment keys the
// environment information seeds (temporary and documents folders, proxy),
// the component folder from the product's settings, the proxy text rules,
// and the product selection's paths and records.
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>

#include "foundation/renvironment.h"
#include "foundation/ruri.h"
#include "rt/rtstore.h"
#include "startup/rcontactinfo.h"
#include "startup/renvironmentinfo.h"
#include "startup/rproductfamilyinfo.h"
#include "startup/rproductselection.h"
#include "testsupport.h"

namespace {

namespace fs = std::filesystem;

// The tests prepare the process variables, the stored entries and the settings file, then
// construct an rEnvironmentInfo and read back what it left in the global environment. An
// rProductSelection handed such an object derives its folders from it, while its product texts are
// tested without any environment. Both the process variables and the global environment outlive a
// single test, so the fixture clears these keys before and after each test and restores the
// variables it changed. Preparation has to come before construction, which is why a changed setup
// is followed by a new object.
const char* const kSeededKeys[] = {"Moxel.TempPath", "Moxel.MyDocuments", "Network.HTTP.Proxy.Server",
                                   "Network.HTTP.Proxy.NoProxyHosts", "Network.HTTP.Proxy.DontUseRegistry"};

// A home, configuration and temporary folder of one test, and the proxy
// variables it sets; everything back as it was at its end.
class EnvInfoFixture : public ::testing::Test {
protected:
  // Both spellings of the proxy variables are unset, so a proxy configured on the machine running
  // the tests cannot reach the expectations. The configuration folder is only named here, not
  // created; a test that wants a settings file calls Settings().
  void SetUp() override {
    for (const char* key : kSeededKeys) Env()->SetEntry(key, nullptr, 0);
    fs::create_directories(tmp.Path() / "home");
    fs::create_directories(tmp.Path() / "temp");
    Set("HOME", (tmp / "home").c_str());
    Set("XDG_CONFIG_HOME", (tmp / "config").c_str());
    Set("XDG_DATA_HOME", (tmp / "data").c_str());
    Set("TMPDIR", (tmp / "temp").c_str());
    Set("http_proxy", nullptr);
    Set("HTTP_PROXY", nullptr);
    Set("no_proxy", nullptr);
    Set("NO_PROXY", nullptr);
  }
  void TearDown() override {
    for (const char* key : kSeededKeys) Env()->SetEntry(key, nullptr, 0);
    // An empty optional means the variable did not exist before, so it is unset again rather than
    // left as an empty string.
    for (auto& [name, value] : saved_)
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
  }
  void Set(const char* name, const char* value) {
    // Only the first call for a name records the old value. SetUp() unsets http_proxy and a test
    // may then set it; recording again would save the unset state and lose the original.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      // The text is copied into a std::string because the pointer from getenv may become invalid
      // once setenv changes the variable.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // Writes below the folder XDG_CONFIG_HOME names, so it must run before the rEnvironmentInfo that
  // should see the component path.
  void Settings(const std::string& componentPath) {
    fs::create_directories(tmp.Path() / "config/Modulons");
    zstest::WriteFile(tmp / "config/Modulons/2.4.ini", "[General]\nComponentPath=" + componentPath + "\n");
  }
  static rEnvironment* Env() { return rEnvironment::GetGlobal(); }
  static std::string Text(const char* key) { return rEnvironment::GetValue<rStoreString>(Env(), key).Str(); }
  static std::vector<std::string> List(const char* key) {
    std::vector<std::string> out;
    const auto list = rEnvironment::GetValue<rEnvironment::StoreList>(Env(), key);
    for (int i = 0; i < list.Count(); ++i) out.push_back(list[i].Str());
    return out;
  }
  // The slash is appended before the conversion because the stored folder URIs end with one.
  std::string FolderUri(const char* rel) const {
    return rUri::FromLocalPath((tmp / rel + "/").c_str()).GetString().Str();
  }

  zstest::TempDir tmp;

private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace

// The http entry is picked by its exact name, so "https=" does not match. Its scheme prefix goes,
// with slashes or backslashes, and the host becomes lower case: "http=Proxy.A:80;https=secure:443"
// gives "proxy.a:80".
TEST(EnvironmentInfoProxy, TheHttpEntryOfAProxyTextAndTheNonEmptyExceptions) {
  struct Case {
    const char* text;
    const char* server;
  } cases[] = {
      {"http=Proxy.A:80;https=secure:443", "proxy.a:80"},
      {"ftp=f:21;http=Web.B:8080;https=s:1", "web.b:8080"},
      {"HTTP://Host:3128", "host:3128"},
      {"http:\\\\host:1", "host:1"},
      {"http=http://p:1;ftp=f:2", "p:1"},
      // No http entry: what stands before the first ";" stays, name and all.
      {"ftp=f:21;https=s:1", "ftp=f:21"},
      {"plain:8080", "plain:8080"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(rEnvironmentInfo::ProxyServerOf(c.text).Str(), c.server) << c.text;

  // Empty entries between semicolons are dropped and the order is kept; "<local>" passes through
  // like a host name.
  EXPECT_EQ(rEnvironmentInfo::ProxyHostsOf("a.lan;;b;<local>"), (QStringList{"a.lan", "b", "<local>"}));
  EXPECT_EQ(rEnvironmentInfo::ProxyHostsOf(";;"), QStringList());

  struct Path {
    const char* settings;
    const char* component;
  } paths[] = {{"/data/cat/", "/data/cat"}, {"/data/cat//", "/data/cat/"}, {"C:\\Cat\\", "C:\\Cat"}, {"", ""}};
  // Exactly one trailing separator is removed, slash or backslash: "/data/cat//" keeps its first
  // slash and becomes "/data/cat/".
  for (const Path& p : paths)
    EXPECT_EQ(rEnvironmentInfo::ComponentPathOf(p.settings).toStdString(), p.component) << p.settings;
}

TEST_F(EnvInfoFixture, TheTemporaryFolderIsRewrittenTheDocumentsFolderKeptAndTheProxyTakenFromTheUser) {
  // What an earlier start stored.
  rEnvironment::SetValue(Env(), "Moxel.TempPath", rStoreString("file:///old/temp/"), rEnvironment::Persisted);
  // Unlike the temporary folder, which each start overwrites, a stored documents folder wins over
  // the one the system would give.
  rEnvironment::SetValue(Env(), "Moxel.MyDocuments", rStoreString("file:///my/own/"), rEnvironment::Persisted);
  // Scheme, capitals and closing slash must all disappear, leaving "proxy.lan:3128". The
  // exceptions variable is separated by commas, and its empty middle entry is dropped.
  Set("http_proxy", "http://Proxy.Lan:3128/");
  Set("no_proxy", "localhost,,.lan");
  Settings("/srv/catalogue/");

  rEnvironmentInfo info;
  EXPECT_EQ(Text("Moxel.TempPath"), FolderUri("temp"));
  EXPECT_EQ(info.UserTempPath().toStdString(), tmp / "temp/");
  EXPECT_EQ(Text("Moxel.MyDocuments"), "file:///my/own/");
  EXPECT_EQ(Text("Network.HTTP.Proxy.Server"), "proxy.lan:3128");
  EXPECT_EQ(List("Network.HTTP.Proxy.NoProxyHosts"), (std::vector<std::string>{"localhost", ".lan"}));
  for (const char* key : {"Moxel.TempPath", "Network.HTTP.Proxy.Server", "Network.HTTP.Proxy.NoProxyHosts"})
    EXPECT_EQ(Env()->GetKeyFlags(key), rEnvironment::Persisted) << key;
  EXPECT_EQ(info.ComponentPath().toStdString(), "/srv/catalogue");
  EXPECT_EQ(info.ProgramPath(), QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());
  EXPECT_FALSE(info.SysName().isEmpty());
  // toInt() yields 0 for text that is no number, so this also rejects an empty or unreadable
  // value.
  EXPECT_GE(info.NumberOfProcessors().toInt(), 1);

  // Without a stored documents folder the user's own is made and stored.
  Env()->SetEntry("Moxel.MyDocuments", nullptr, 0);
  rEnvironmentInfo second;
  // The folder must exist on disk, not merely be named. MyDocuments() returns it without a closing
  // slash, whereas UserTempPath() has one, hence the slash added for the comparison below.
  EXPECT_TRUE(fs::is_directory(second.MyDocuments().toStdString()));
  EXPECT_EQ(Text("Moxel.MyDocuments"),
            rUri::FromLocalPath((second.MyDocuments().toStdString() + "/").c_str()).GetString().Str());
  EXPECT_EQ(Env()->GetKeyFlags("Moxel.MyDocuments"), rEnvironment::Persisted);
}

TEST_F(EnvInfoFixture, AProxySwitchedOffEmptiesTheServerAndDontUseRegistryLeavesBothKeys) {
  rEnvironment::SetValue(Env(), "Network.HTTP.Proxy.Server", rStoreString("left:1"), rEnvironment::Persisted);
  rEnvironment::StoreList hosts;
  hosts.Add(rStoreString("kept"));
  rEnvironment::SetValue(Env(), "Network.HTTP.Proxy.NoProxyHosts", hosts, rEnvironment::Persisted);
  // SetUp() left http_proxy unset, so no proxy is in use: the server is emptied, but the stored
  // exceptions stay and this variable is ignored.
  Set("no_proxy", "other");
  {
    rEnvironmentInfo off;
    EXPECT_EQ(Text("Network.HTTP.Proxy.Server"), "");
    EXPECT_EQ(List("Network.HTTP.Proxy.NoProxyHosts"), (std::vector<std::string>{"kept"}));
    EXPECT_TRUE(off.ComponentPath().isEmpty());  // no settings file
  }
  // The first part emptied the server, so it is stored again. With DontUseRegistry at 1, even a
  // set http_proxy must leave both keys alone.
  rEnvironment::SetValue(Env(), "Network.HTTP.Proxy.Server", rStoreString("left:1"), rEnvironment::Persisted);
  rEnvironment::SetValue(Env(), "Network.HTTP.Proxy.DontUseRegistry", rStoreInt(1), rEnvironment::Persisted);
  Set("http_proxy", "http://new:2");
  rEnvironmentInfo untouched;
  EXPECT_EQ(Text("Network.HTTP.Proxy.Server"), "left:1");
  EXPECT_EQ(List("Network.HTTP.Proxy.NoProxyHosts"), (std::vector<std::string>{"kept"}));
}

TEST_F(EnvInfoFixture, ThePathVariablesFollowTheProgramAndComponentFolders) {
  // The plugin folder is a sibling of the program folder: the last part of "/A/B" is replaced,
  // giving "/A/Plugins/".
  EXPECT_EQ(rProductSelection::PluginPathOf("/A/B").Str(), "/A/Plugins/");
  EXPECT_EQ(rProductSelection::PluginPathOf("").Str(), "/Plugins/");

  // Until SetEnvironment() is called the paths are empty, though the version is already known.
  rProductSelection none;
  EXPECT_EQ(none.GetVersion().Str(), "2.4");
  for (const rString* p : {&none.GetPluginPath(), &none.GetMoxelPath(), &none.GetLogicsPath()})
    EXPECT_TRUE(p->IsEmpty());

  struct Case {
    const char* settings;  // null: no settings file
    const char* root;      // the component folder the paths start with
  } cases[] = {{"/srv/cat/", "/srv/cat"}, {nullptr, ""}};
  for (const Case& c : cases) {
    // Removes the file of the previous case; otherwise the case without settings would still find
    // "/srv/cat/".
    fs::remove_all(tmp.Path() / "config");
    if (c.settings) Settings(c.settings);
    rEnvironmentInfo info;
    rProductSelection selection;
    selection.SetEnvironment(&info);
    // With no component folder the root is empty, so the paths start at "/", as in "/Moxel/".
    const std::string root = c.root;
    EXPECT_EQ(selection.GetMoxelPath().Str(), root + "/Moxel/");
    EXPECT_EQ(selection.GetBitmapPath().Str(), root + "/Bitmaps/");
    EXPECT_EQ(selection.GetMaterialPath().Str(), root + "/Materials/");
    EXPECT_EQ(selection.GetProgramPath().Str(), root + "/Programs/");
    EXPECT_EQ(selection.GetLogicsPath().Str(), root + "/Logics/");
    EXPECT_EQ(selection.GetPluginPath(), rProductSelection::PluginPathOf(info.ProgramPath().toUtf8().constData()));
  }
}

TEST(ProductSelection, TheShownTextsFollowTheFamilyAndContactRecords) {
  rContactInfo sales, support, own;
  sales.Company = "Sales Co";
  sales.WebSite = "https://sales.example";
  sales.Fax = "+1 555 0100";
  support.Company = "Help Co";
  support.WebSite = "https://help.example";
  own.WebSite = "https://own.example";
  rProductFamilyInfo family;
  family.FamilyName = "ZEMO";
  // The family and product hold plain pointers to these local records, so the records must live as
  // long as the selection is read through them.
  family.Contact = &sales;
  family.SupportContact = &support;

  rProductSelection selection;
  int changes = 0;
  QObject::connect(&selection, &rProductSelection::OnProductChanged, [&changes](QObject*) { ++changes; });
  rProductInfo product;
  product.ProductName = "Cell Designer";
  product.Family = &family;
  product.Contact = &own;
  selection.SetProduct(product);
  EXPECT_EQ(changes, 1);
  const rProductInfo& p = selection.GetProduct();
  EXPECT_EQ(p.FamilyName.Str(), "ZEMO");
  EXPECT_EQ(p.FamilyContactCompany.Str(), "Sales Co");
  EXPECT_EQ(p.FamilyContactWebSite.Str(), "https://sales.example");
  EXPECT_EQ(p.SupportCompany.Str(), "Help Co");
  EXPECT_EQ(p.SupportWebSite.Str(), "https://help.example");
  // The product's own contact is kept apart from the family's: this text comes from own, the
  // family contact texts from sales.
  EXPECT_EQ(p.ContactWebSite.Str(), "https://own.example");
  EXPECT_EQ(p.Family->Contact->Fax.Str(), "+1 555 0100");

  // A record of texts alone keeps its texts.
  rProductInfo texts;
  // Family and Contact are not set here, so there is no record to take texts from and those given
  // directly must survive SetProduct(). The new name also shows that nothing of "ZEMO" lingers.
  texts.FamilyName = "OTHER";
  texts.SupportWebSite = "https://s.example";
  selection.SetProduct(texts);
  EXPECT_EQ(selection.GetProduct().FamilyName.Str(), "OTHER");
  EXPECT_EQ(selection.GetProduct().SupportWebSite.Str(), "https://s.example");
}
