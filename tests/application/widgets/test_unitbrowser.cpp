// The catalogue root records and their list: XML forms, reading, the
// registry and the environment file; the first-start defaults, the root
// set, reading a catalogue folder, and what a web page's links may do.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apptestsupport.h"
#include "loopbacksite.h"
#include "mainqueue.h"
#include "catalogue/rwebfetch.h"
#include "catalogue/unitbrowser.h"
#include "foundation/rassert.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "mainwindow/unitmain.h"
#include "startup/rparameterinfo.h"
#include "messagecollector.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "zipfixture.h"

namespace {

using Record = TFormBrowser::cataloguedata;

rString Xml(const rStorable& s) {
  std::unique_ptr<rXMLTree::Element> e(s.Serialize());
  return e->ToString();
}

std::unique_ptr<rXMLTree> Parse(const char* text) {
  auto tree = std::make_unique<rXMLTree>();
  EXPECT_TRUE(tree->ReadText(text)) << tree->LastError().c_str();
  return tree;
}

TEST(CatalogueList, BothTypesAreRegisteredUnderTheirNames) {
  EXPECT_EQ(rString(rCatalogueList::GetXMLName()), rString("LIST:Catalogue"));
  EXPECT_NE(rFindStorableCreator("Catalogue"), nullptr);
  EXPECT_NE(rFindStorableCreator("LIST:Catalogue"), nullptr);

  auto tree = Parse("<LIST:Catalogue><Catalogue><Name>A</Name><Uri>file:///a/</Uri></Catalogue></LIST:Catalogue>");
  std::unique_ptr<rBagEntry> entry(rCreateStorable(tree->GetRoot()));
  auto* list = dynamic_cast<rBag::TEntry<rCatalogueList>*>(entry.get());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Get()->Count(), 1);
}

TEST(CatalogueList, WritesTheDocumentedForms) {
  rCatalogueList empty;
  std::unique_ptr<rXMLTree::Element> e(empty.Serialize());
  ASSERT_EQ(e->ChildCount(), 1);
  EXPECT_EQ(e->GetChild(0)->ToString(), rString("\n"));
  EXPECT_EQ(rCatalogueList(e.get()).Count(), 0);

  rCatalogueList list;
  list.Add(Record("My Components", rUri("file:///home/u/My Components/")));
  list.Add(Record("Shared", rUri("moxel:Moxel/")));
  EXPECT_EQ(Xml(list),
            rString("<LIST:Catalogue>\n"
                    "<Catalogue><Name>My Components</Name>\n<Uri>file:///home/u/My Components/</Uri>\n</Catalogue>\n"
                    "<Catalogue><Name>Shared</Name>\n<Uri>moxel:Moxel/</Uri>\n</Catalogue>\n"
                    "</LIST:Catalogue>"));
}

TEST(CatalogueList, ReadsCatalogueChildrenOnly) {
  struct Case {
    const char* xml;
    int records;
    const char* firstName;
    const char* firstUri;
  };
  const Case cases[] = {
      {"<LIST:Catalogue><Catalogue><Name>A</Name><Uri>file:///a/</Uri></Catalogue>text<Other/></LIST:Catalogue>", 1,
       "A", "file:///a/"},
      {"<LIST:Catalogue>\n</LIST:Catalogue>", 0, "", ""},
      {"<LIST:Catalogue><Catalogue><Uri>moxel:x/</Uri><Name>B</Name></Catalogue></LIST:Catalogue>", 1, "B",
       "moxel:x/"},
      {"<LIST:Catalogue><Catalogue><Name>1</Name><Name>2</Name><Uri>u</Uri><Uri>v</Uri></Catalogue></LIST:Catalogue>",
       1, "1", "u"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    auto tree = Parse(c.xml);
    rCatalogueList list(tree->GetRoot());
    ASSERT_EQ(list.Count(), c.records);
    if (c.records == 0) continue;
    EXPECT_EQ(list[0].Name, rString(c.firstName));
    EXPECT_EQ(list[0].Uri.GetString(), rString(c.firstUri));
  }
}

// A record without its name or address is the "Moxel Catalogue error" box;
// each field is read from its own element (a missing one stays empty), and
// the records around it are read as usual.
TEST(CatalogueList, ARecordLackingItsNameOrAddressIsTheCatalogueErrorBox) {
  struct Case {
    const char* record;
    const char* name;
    const char* uri;
  };
  const Case cases[] = {
      {"<Catalogue><Name>Kept</Name>\n</Catalogue>", "Kept", ""},
      {"<Catalogue><Uri>https://example.com/cat/</Uri></Catalogue>", "", "https://example.com/cat/"},
      {"<Catalogue/>", "", ""},
      {"<Catalogue><name>lower</name><URI>file:///x/</URI></Catalogue>", "", ""},
  };
  dIzuzDialog* previousBox = dIzuzDialog::SetGlobal(&dLogDialog::Default());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    dLogDialog::Default().ClearLog();
    const std::string xml = std::string("<LIST:Catalogue><Catalogue><Name>Before</Name><Uri>file:///b/</Uri></Catalogue>") +
                            c.record + "<Catalogue><Name>After</Name><Uri>file:///c/</Uri></Catalogue></LIST:Catalogue>";
    auto tree = Parse(xml.c_str());
    rCatalogueList list(tree->GetRoot());
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[1].Name, rString(c.name));
    EXPECT_EQ(list[1].Uri.GetString(), rString(c.uri));
    EXPECT_EQ(list[0].Uri.GetString(), rString("file:///b/"));
    EXPECT_EQ(list[2].Name, rString("After"));
    const auto boxes = dLogDialog::Default().Log();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, rString("Moxel Catalogue error"));
    EXPECT_EQ(boxes[0].caption, rString("Error"));
    EXPECT_EQ(boxes[0].type, dIzuzDialog::Error);
    EXPECT_EQ(boxes[0].buttons, dIzuzDialog::ButtonsOK);
  }
  // Whole records show no box.
  dLogDialog::Default().ClearLog();
  auto tree = Parse("<LIST:Catalogue><Catalogue><Name></Name><Uri></Uri></Catalogue></LIST:Catalogue>");
  EXPECT_EQ(rCatalogueList(tree->GetRoot()).Count(), 1);
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
  dLogDialog::Default().ClearLog();
  dIzuzDialog::SetGlobal(previousBox == &dLogDialog::Default() ? nullptr : previousBox);
}

TEST(CatalogueList, SurvivesTheEnvironmentFile) {
  zstest::TempDir tmp;
  rCatalogueList list;
  list.Add(Record("Ünïcode & <marks>", rUri("file:///tmp/a b/")));
  list.Add(Record("", rUri()));
  {
    rEnvironment env;
    rEnvironment::SetValue<rCatalogueList>(&env, "Moxel.List", list, 1);
    rString error;
    ASSERT_TRUE(env.Write((tmp / "environment.env").c_str(), &error)) << error.c_str();
  }
  rEnvironment again;
  rString error;
  ASSERT_TRUE(again.Read((tmp / "environment.env").c_str(), &error)) << error.c_str();
  EXPECT_TRUE(error.IsEmpty()) << error.c_str();  // nothing kept as raw XML
  auto back = rEnvironment::GetValue<rCatalogueList>(&again, "Moxel.List");
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[0].Name, list[0].Name);
  EXPECT_EQ(back[0].Uri, list[0].Uri);
  EXPECT_TRUE(back[1].Name.IsEmpty());
  EXPECT_EQ(back[1].Uri.GetParseState(), rUri::Empty);
}

// --- the browser over the catalogue keys ----------------------------------

using BrowserStringList = rTStoreList<rStoreString>;
const char* const kBrowserCatalogueKeys[] = {"Moxel.List",   "Moxel.RootList",     "Moxel.RootNames", "Moxel.ComponentMap",
                                      "Moxel.RootUri", "Moxel.MyComponents", "Moxel.MyLayouts"};

BrowserStringList BrowserStrings(std::vector<std::string> texts) {
  BrowserStringList list;
  for (const std::string& t : texts) list.Add(rStoreString(t.c_str()));
  return list;
}

std::vector<std::string> BrowserTexts(const BrowserStringList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i].c_str());
  return out;
}

// Each test starts and ends without catalogue keys in the environment. The
// browser is made as the program makes it, owned by a main window (of the
// plain product, which makes no browser of its own).
class BrowserKeys : public ::testing::Test {
protected:
  void SetUp() override { Clear(); }
  void TearDown() override {
    browser.reset();
    window.reset();
    Clear();
  }
  TFormMain* Main() {
    if (!window) window = zsapptest::MakeMainWindow(mainFolder, nullptr);
    return window.get();
  }
  std::unique_ptr<TFormBrowser> NewBrowser() { return std::make_unique<TFormBrowser>(Main()); }
  static void Clear() {
    for (const char* key : kBrowserCatalogueKeys) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  }
  static rEnvironment* Env() { return rEnvironment::GetGlobal(); }
  static void SetStrings(const char* key, std::vector<std::string> texts) {
    rEnvironment::SetValue<BrowserStringList>(Env(), key, BrowserStrings(std::move(texts)), 1);
  }
  static std::vector<std::string> GetStrings(const char* key) {
    return BrowserTexts(rEnvironment::GetValue<BrowserStringList>(Env(), key));
  }
  std::vector<std::string> RootNames() const {
    std::vector<std::string> out;
    for (int i = 0; i < browser->GetRoots().Count(); ++i) out.push_back(browser->GetRoots()[i]->Name.c_str());
    return out;
  }
  zstest::TempDir mainFolder;
  std::unique_ptr<TFormMain> window;
  std::unique_ptr<TFormBrowser> browser;
};

TEST_F(BrowserKeys, FirstStartDefaultsPutTheCataloguesOwnMapFirst) {
  struct Case {
    const char* what;
    const char* webCat;
    bool listSet;
    std::vector<std::string> heldMaps;  // empty: key unset
    std::vector<std::string> listed;    // names of "Moxel.List"
    std::vector<std::string> maps;      // "Moxel.ComponentMap" afterwards (empty: unset)
  };
  const Case cases[] = {
      {"first start with a web catalogue", "http://cat.example/moxel/", false, {"file:///p/moxel.map"},
       {"Web Resources"},
       {"moxel:moxel.map", "file:///p/moxel.map", "http://cat.example/moxel/moxel.map"}},
      {"the own map held already stays once", "https://cat.example/", false, {"moxel:moxel.map", "file:///q.map"},
       {"Web Resources"},
       {"moxel:moxel.map", "file:///q.map", "https://cat.example/moxel.map"}},
      {"no web catalogue: a web root without an address, no web map", "", false, {}, {"Web Resources"},
       {"moxel:moxel.map"}},
      {"not the first start: nothing written", "http://cat.example/", true, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    zstest::TempDir tmp;
    const std::string inst = "file://" + tmp / "inst/Components", mine = "file://" + tmp / "u/My Components/",
                      layouts = "file://" + tmp / "u/My Layouts/";
    rEnvironment::SetValue<rStoreString>(Env(), "Moxel.RootUri", rStoreString(inst.c_str()), 1);
    rEnvironment::SetValue<rStoreString>(Env(), "Moxel.MyComponents", rStoreString(mine.c_str()), 1);
    rEnvironment::SetValue<rStoreString>(Env(), "Moxel.MyLayouts", rStoreString(layouts.c_str()), 1);
    if (c.listSet) rEnvironment::SetValue<rCatalogueList>(Env(), "Moxel.List", rCatalogueList(), 1);
    if (!c.heldMaps.empty()) SetStrings("Moxel.ComponentMap", c.heldMaps);

    TFormBrowser::WriteFirstStartDefaults(rString(c.webCat));

    const rCatalogueList listed = rEnvironment::GetValue<rCatalogueList>(Env(), "Moxel.List");
    ASSERT_EQ(listed.Count(), int(c.listed.size()));
    if (!c.listed.empty()) {
      EXPECT_EQ(listed[0].Name, rString(c.listed[0].c_str()));
      EXPECT_EQ(listed[0].Uri.GetString(), rString(c.webCat));
    }
    EXPECT_EQ(GetStrings("Moxel.ComponentMap"), c.maps);
    if (c.listSet) {
      EXPECT_FALSE(Env()->IsSet("Moxel.RootNames"));
      EXPECT_FALSE(Env()->IsSet("Moxel.RootList"));
      EXPECT_FALSE(std::filesystem::exists(tmp / "u"));
      continue;
    }
    for (const char* key : {"Moxel.List", "Moxel.RootNames", "Moxel.RootList", "Moxel.ComponentMap"})
      EXPECT_EQ(Env()->GetKeyFlags(key), 1) << key;
    EXPECT_EQ(GetStrings("Moxel.RootNames"),
              (std::vector<std::string>{"Local Components", "My Components", "My Layouts"}));
    EXPECT_EQ(GetStrings("Moxel.RootList"), (std::vector<std::string>{inst + "/Moxel/", mine, layouts}));
    // Only the keys are written: a folder that is missing stays missing
    // (and lists nothing).
    for (const char* folder : {"inst", "u"}) EXPECT_FALSE(std::filesystem::exists(tmp / folder)) << folder;
  }
}

// Once "Moxel.List" is set the stored roots are the user's, as they are,
// an empty one included.
TEST_F(BrowserKeys, StoredRootsAreKeptAsTheyAre) {
  zstest::TempDir tmp;
  const std::string at = "file://" + tmp.Path().string();
  rEnvironment::SetValue<rStoreString>(Env(), "Moxel.RootUri", rStoreString((at + "/C/").c_str()), 1);
  rEnvironment::SetValue<rStoreString>(Env(), "Moxel.MyComponents", rStoreString((at + "/C/My Components/").c_str()), 1);
  rEnvironment::SetValue<rCatalogueList>(Env(), "Moxel.List", rCatalogueList(), 1);
  const std::vector<std::string> names{"Local Components", "My Components", "My Layouts"};
  SetStrings("Moxel.RootNames", names);
  SetStrings("Moxel.RootList", {"Moxel/", "", ""});

  TFormBrowser::WriteFirstStartDefaults(rString("http://cat.example/"));

  EXPECT_EQ(GetStrings("Moxel.RootList"), (std::vector<std::string>{"Moxel/", "", ""}));
  EXPECT_EQ(GetStrings("Moxel.RootNames"), names);
  EXPECT_FALSE(std::filesystem::exists(tmp / "C"));
}

// The program's start: the main window sets the folder keys before it makes
// the catalogue, so the first start's roots name the real folders.
TEST_F(BrowserKeys, TheFirstStartOfTheProgramListsTheComponentFolders) {
  zstest::TempDir tmp;
  std::vector<std::unique_ptr<zstest::ScopedEnvKey>> keys;
  for (const char* key : {"Moxel.BitmapUri", "Moxel.MaterialUri", "Moxel.SystemMaterialUri", "Moxel.LegacyMaterialUri",
                          "Render.Platform.Optimization", "L10n.Language", "Application.Docking"})
    keys.push_back(std::make_unique<zstest::ScopedEnvKey>(key, nullptr));
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Modulons", "2.4");
  settings.setValue("ComponentPath", QString::fromStdString(tmp / "Components"));
  settings.sync();
  std::filesystem::create_directories(tmp / "Components/Moxel");
  zstest::WriteZip(tmp / "Components/Moxel/Press.nwm", {{"component.dat", "<COMPONENT_DATA NWID=\"p\" REVISION=\"1\">"
                                                                          "<ITEM NAME=\"Press\"/></COMPONENT_DATA>"}});
  std::unique_ptr<TFormMain> window = zsapptest::MakeMainWindow(tmp, "TabPanel1=FormBrowser\n");
  settings.remove("ComponentPath");
  settings.sync();

  const std::string root = "file://" + tmp / "Components/";
  EXPECT_EQ(GetStrings("Moxel.RootList"),
            (std::vector<std::string>{root + "Moxel/", root + "My Components/", root + "My Layouts/"}));
  auto* shown = qobject_cast<TFormBrowser*>(GetFormByName("FormBrowser"));
  ASSERT_NE(shown, nullptr);
  ASSERT_GE(shown->GetRoots().Count(), 3);
  EXPECT_EQ(std::string(shown->GetRoots()[1]->Name.c_str()), "My Components");
  shown->GetTree()->setCurrentItem(shown->GetRoots()[0]->Node);
  ASSERT_EQ(shown->GetListModel()->rowCount(), 1);
  EXPECT_EQ(shown->GetListModel()->item(0, 0)->text(), "Press");
  window.reset();
}

TEST_F(BrowserKeys, RootsPairNamesWithAddressesAndALaterAddressReplacesAnEarlierOne) {
  struct Case {
    const char* what;
    std::vector<std::string> list;   // "Moxel.RootList" (empty: unset)
    std::vector<std::string> names;  // "Moxel.RootNames" (empty: unset)
    bool listed;                     // "Moxel.List" holds {"Web", "file:///a"}
    std::vector<std::string> roots;  // names of the roots, in tree order
  };
  const Case cases[] = {
      {"fewer names: the rest are named by their address", {"file:///a/", "file:///b/", "file:///c/"}, {"A"}, false,
       {"A", "file:///b/", "file:///c/"}},
      {"more names: the surplus is ignored", {"file:///a/"}, {"A", "B", "C"}, false, {"A"}},
      {"the same address twice: the later one, last", {"file:///a/", "file:///b/"}, {"A", "B"}, true, {"B", "Web"}},
      {"addresses without names: named by themselves", {"file:///a/", "file:///b/"}, {}, false,
       {"file:///a/", "file:///b/"}},
      {"neither key: the listed roots alone", {}, {}, true, {"Web"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    browser.reset();
    Clear();
    rCatalogueList listed;
    if (c.listed) listed.Add(Record("Web", rUri("file:///a")));
    rEnvironment::SetValue<rCatalogueList>(Env(), "Moxel.List", listed, 1);  // no first-start defaults
    if (!c.list.empty()) SetStrings("Moxel.RootList", c.list);
    if (!c.names.empty()) SetStrings("Moxel.RootNames", c.names);

    browser = NewBrowser();
    EXPECT_EQ(RootNames(), c.roots);
    QTreeWidget* tree = browser->GetTree();
    ASSERT_EQ(tree->topLevelItemCount(), int(c.roots.size()));
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      EXPECT_EQ(tree->topLevelItem(i)->text(0).toStdString(), c.roots[std::size_t(i)]);
    if (!c.list.empty() && c.names.empty()) {
      EXPECT_EQ(GetStrings("Moxel.RootNames"), c.list);
      EXPECT_EQ(Env()->GetKeyFlags("Moxel.RootNames"), 1);
    }
  }
  // Rebuilding gives the same roots, not twice as many.
  browser->RefreshMoxelbook1Click();
  EXPECT_EQ(RootNames(), std::vector<std::string>{"Web"});
}

// --- reading a catalogue folder -----------------------------------------------

std::string BrowserPng(QRgb corner) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(qRgb(200, 30, 30));
  image.setPixel(0, 0, corner);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

std::string BrowserComponentDat(const std::vector<const char*>& names, const char* icon) {
  std::string text = "<COMPONENT_DATA NWID=\"id-" + std::string(names[0]) + "\" REVISION=\"1\">\n";
  for (const char* n : names)
    text += std::string("<ITEM NAME=\"") + n + "\" DESCRIPTION=\"About " + n + "\"" +
            (icon ? std::string(" ICON=\"") + icon + "\"" : std::string()) + " RESOURCE=\"part.rsc\"/>\n";
  return text + "</COMPONENT_DATA>\n";
}

// root/
//   Belts/                      a folder (a node)
//     Belt.NWM                  a component file in capitals: three items
//     Back -> ..                a link back to the root (a node as well)
//   Feeder/Component.DAT        a component folder: an entry of root
//   Crate.zip                   a component file: one item, no icon
//   Pack.nwp                    a package: skipped
//   Odd.nwm/                    a folder named like a component: a node
//   notes.txt                   anything else: skipped
class CatalogueFolder : public BrowserKeys {
protected:
  void SetUp() override {
    BrowserKeys::SetUp();
    namespace fs = std::filesystem;
    root = tmp / "root";
    fs::create_directories(root + "/Belts");
    fs::create_directories(root + "/Feeder");
    fs::create_directories(root + "/Odd.nwm/Inner");
    zstest::WriteZip(root + "/Belts/Belt.NWM", {{"component.dat", BrowserComponentDat({"Belt", "Curve", "Merge"}, "icon.png")},
                                                {"icon.png", BrowserPng(qRgb(255, 255, 255))}});
    fs::create_directory_symlink("..", root + "/Belts/Back");
    zstest::WriteFile(root + "/Feeder/Component.DAT", BrowserComponentDat({"Feeder"}, "icon.png"));
    zstest::WriteFile(root + "/Feeder/icon.png", BrowserPng(qRgb(0, 0, 0)));
    zstest::WriteZip(root + "/Crate.zip", {{"component.dat", BrowserComponentDat({"Crate"}, nullptr)}});
    zstest::WriteZip(root + "/Pack.nwp", {{"component.dat", BrowserComponentDat({"Packed"}, nullptr)}});
    zstest::WriteFile(root + "/notes.txt", "not a component");
    SetStrings("Moxel.RootList", {"file://" + root + "/"});
    SetStrings("Moxel.RootNames", {"Fixture"});
    rEnvironment::SetValue<rCatalogueList>(Env(), "Moxel.List", rCatalogueList(), 1);
    browser = NewBrowser();
  }
  std::vector<std::string> Children(QTreeWidgetItem* node) const {
    std::vector<std::string> out;
    for (int i = 0; i < node->childCount(); ++i) out.push_back(node->child(i)->text(0).toStdString());
    return out;
  }
  std::vector<std::string> EntryNames(const TFormBrowser::cataloguedata* record) const {
    std::vector<std::string> out;
    for (int i = 0; i < record->Entries.Count(); ++i) out.push_back(record->Entries[i]->Name.c_str());
    return out;
  }
  zstest::TempDir tmp;
  std::string root;
};

TEST_F(CatalogueFolder, FoldersAreNodesComponentFoldersAndFilesAreEntries) {
  QTreeWidgetItem* top = browser->GetTree()->topLevelItem(0);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(Children(top), (std::vector<std::string>{"Belts", "Odd.nwm"}));
  // Two levels at once, one more for each node opened: the link back to
  // the root is a folder like any other, read as far as the user opens it.
  QTreeWidgetItem* belts = top->child(0);
  EXPECT_EQ(Children(belts), std::vector<std::string>{"Back"});
  EXPECT_EQ(Children(top->child(1)), std::vector<std::string>{"Inner"});
  top->setExpanded(true);
  belts->setExpanded(true);
  ASSERT_EQ(Children(belts), std::vector<std::string>{"Back"});
  EXPECT_EQ(Children(belts->child(0)), (std::vector<std::string>{"Belts", "Odd.nwm"}));

  TFormBrowser::cataloguedata* record = TFormBrowser::RecordOf(top);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->ReadStamp, 0.0);
  browser->ReadFolder(record);
  EXPECT_NE(record->ReadStamp, 0.0);
  EXPECT_EQ(EntryNames(record), (std::vector<std::string>{"Crate", "Feeder"}));
  EXPECT_EQ(record->Entries[0]->ImageIndex, -1);
  EXPECT_EQ(record->Entries[1]->Description, rString("About Feeder"));
  EXPECT_EQ(record->Entries[1]->Uri.GetString(), rString(("file://" + root + "/Feeder/Component.DAT").c_str()));
  EXPECT_FALSE(record->Entries[0]->Uri.HasFragment());

  TFormBrowser::cataloguedata* beltRecord = TFormBrowser::RecordOf(belts);
  const int iconsBefore = browser->GetIconCount();
  browser->ReadFolder(beltRecord);
  ASSERT_EQ(EntryNames(beltRecord), (std::vector<std::string>{"Belt", "Curve", "Merge"}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(beltRecord->Entries[i]->Uri.GetString(), rString(("file://" + root + "/Belts/Belt.NWM").c_str()));
    EXPECT_EQ(beltRecord->Entries[i]->ImageIndex, iconsBefore + i);
  }
  // Icons: 64 and 24 pixels, transparent where the corner's colour is.
  const QImage large = browser->GetLargeIcon(iconsBefore).toImage();
  EXPECT_EQ(large.size(), QSize(64, 64));
  EXPECT_EQ(browser->GetSmallIcon(iconsBefore).size(), QSize(24, 24));
  EXPECT_EQ(qAlpha(large.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(large.pixel(32, 32)), 255);
  // A second reading adds the icons again.
  browser->ReadFolder(beltRecord);
  EXPECT_EQ(browser->GetIconCount(), iconsBefore + 6);
}

// An uncompressed 24-bit Targa picture, rows from the top: red with its
// corner pixel in the given colour.
std::string BrowserTga(QRgb corner) {
  std::string bytes(18, '\0');
  bytes[2] = 2;  // true colour, uncompressed
  bytes[12] = 8;
  bytes[14] = 8;
  bytes[16] = 24;
  bytes[17] = 0x20;  // top-left origin
  for (int i = 0; i < 64; ++i) {
    const QRgb c = i == 0 ? corner : qRgb(200, 30, 30);
    bytes += char(qBlue(c));
    bytes += char(qGreen(c));
    bytes += char(qRed(c));
  }
  return bytes;
}

TEST_F(CatalogueFolder, IconsAreReadInEveryPictureFormatOfTheLibrary) {
  struct Case {
    const char* icon;
    std::string bytes;
    bool read;
  };
  const Case cases[] = {
      {"icon.tga", BrowserTga(qRgb(255, 255, 255)), true},
      {"icon.TGA", BrowserTga(qRgb(0, 0, 0)), true},
      {"icon.png", BrowserPng(qRgb(255, 255, 255)), true},
      {"broken.tga", "not a picture at all", false},
      {"icon.txt", BrowserPng(qRgb(255, 255, 255)), false},  // no picture format by that name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.icon);
    const std::string file = root + "/Icons.nwm";
    zstest::WriteZip(file, {{"component.dat", BrowserComponentDat({"Iconic"}, c.icon)}, {c.icon, c.bytes}});
    rTQTable<TFormBrowser::componentdata*> entries;
    rUri address(rString(("file://" + file).c_str()));
    address.SetFragment("component.dat");
    ASSERT_TRUE(browser->ReadComponentData(address, entries));
    ASSERT_EQ(entries.Count(), 1);
    const int index = entries[0]->ImageIndex;
    delete entries[0];
    if (!c.read) {
      EXPECT_EQ(index, -1);
      continue;
    }
    ASSERT_GE(index, 0);
    const QImage large = browser->GetLargeIcon(index).toImage();
    EXPECT_EQ(large.size(), QSize(64, 64));
    EXPECT_EQ(browser->GetSmallIcon(index).size(), QSize(24, 24));
    EXPECT_EQ(qAlpha(large.pixel(0, 0)), 0);  // the corner's colour is transparent
    const QRgb middle = large.pixel(32, 32);
    EXPECT_EQ(qAlpha(middle), 255);
    EXPECT_GT(qRed(middle), 150);
    EXPECT_LT(qGreen(middle), 80);
  }
}

TEST_F(CatalogueFolder, AComponentRecordThatCannotBeReadIsANoteAndTheOthersStay) {
  // Beside Belt.NWM: a component file whose record is no record, one whose
  // archive holds none, and one whose icon is missing.
  zstest::WriteZip(root + "/Belts/Broken.nwm", {{"component.dat", "<NOT_A_RECORD/>"}});
  zstest::WriteZip(root + "/Belts/Empty.nwm", {{"other.txt", "no record here"}});
  zstest::WriteZip(root + "/Belts/Plain.nwm", {{"component.dat", BrowserComponentDat({"Plain"}, "missing.png")}});
  zstest::MessageCollector notes({"Browser", true});
  TFormBrowser::cataloguedata* beltRecord = TFormBrowser::RecordOf(browser->GetTree()->topLevelItem(0)->child(0));
  browser->ReadFolder(beltRecord);
  EXPECT_EQ(EntryNames(beltRecord), (std::vector<std::string>{"Belt", "Curve", "Merge", "Plain"}));
  EXPECT_EQ(beltRecord->Entries[3]->ImageIndex, -1);
  ASSERT_EQ(notes.texts.size(), 1u);
  EXPECT_EQ(notes.texts[0].rfind("Error Reading: ", 0), 0u) << notes.texts[0];
}

TEST_F(CatalogueFolder, SelectingShowsTheEntriesOnceAndRefreshReadsAgain) {
  QTreeWidgetItem* top = browser->GetTree()->topLevelItem(0);
  browser->GetTree()->setCurrentItem(top);
  QStandardItemModel* model = browser->GetListModel();
  ASSERT_EQ(model->rowCount(), 2);
  EXPECT_EQ(model->item(0, 2)->text(), "Crate.zip");
  EXPECT_EQ(model->item(1, 2)->text(), "Component.DAT");
  // Ordered by file name, ignoring case; "Name" orders back.
  browser->lvCatalogueColumnClick(2);
  EXPECT_EQ(model->item(0, 0)->text(), "Feeder");
  browser->lvCatalogueColumnClick(0);
  EXPECT_EQ(model->item(0, 0)->text(), "Crate");

  // Read once: a component added later shows after "Refresh Directory".
  zstest::WriteZip(root + "/Able.nwm", {{"component.dat", BrowserComponentDat({"Able"}, nullptr)}});
  browser->GetTree()->setCurrentItem(top->child(0));
  browser->GetTree()->setCurrentItem(top);
  EXPECT_EQ(model->rowCount(), 2);
  browser->RefreshSelectedFolder();
  ASSERT_EQ(model->rowCount(), 3);
  EXPECT_EQ(model->item(0, 0)->text(), "Able");

  // Rebuilding the roots frees the records: the list lets go of their
  // entries first.
  ASSERT_TRUE(browser->SelectEntryRow(0));
  browser->RefreshMoxelbook1Click();
  EXPECT_EQ(model->rowCount(), 0);
  EXPECT_EQ(browser->EntryAtRow(0), nullptr);
}

// --- web links -----------------------------------------------------------------

TEST_F(BrowserKeys, WebLinksShowInPlaceMailGoesToTheDesktopAndComponentsComeOnlyFromAWebRoot) {
  rCatalogueList listed;
  listed.Add(Record("Web", rUri("http://127.0.0.1:8123/cat/")));
  listed.Add(Record("Secure", rUri("https://127.0.0.1:8125/")));
  rEnvironment::SetValue<rCatalogueList>(Env(), "Moxel.List", listed, 1);
  browser = NewBrowser();
  ASSERT_EQ(RootNames(), (std::vector<std::string>{"Web", "Secure"}));
  // A web root ("http") has no folders and no entries; an "https" root is
  // read as a folder, which holds none.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(browser->GetTree()->topLevelItem(i)->childCount(), 0);
    browser->ReadFolder(browser->GetRoots()[i]);
    EXPECT_EQ(browser->GetRoots()[i]->Entries.Count(), 0);
  }
  EXPECT_EQ(browser->GetRoots()[0]->ReadStamp, 0.0);

  std::vector<QUrl> opened;
  TFormBrowser::OpenUrlHook previous =
      TFormBrowser::SetOpenUrlHook([&opened](const QUrl& url) { opened.push_back(url); return true; });
  dIzuzDialog* previousBox = dIzuzDialog::SetGlobal(&dLogDialog::Default());
  dLogDialog::Default().ClearLog();
  enum Box { None, Refused, Unreachable };
  struct Case {
    const char* link;
    bool desktop;
    Box box;  // Refused: a box says it is not loaded; Unreachable: the page was asked for here
  };
  const Case cases[] = {
      {"http://127.0.0.1:1/page.html", false, Unreachable},  // a web page: shown in place, not on the desktop
      {"mailto:sales@example.com", true, None},
      {"file:///etc/passwd", false, None},
      {"javascript:alert(1)", false, None},
      {"http://other.example/parts/Press.NWM", false, Refused},
      {"https://127.0.0.1:8123/parts/Press.nwm", false, Refused},  // another origin: another scheme
      {"http://127.0.0.1:8124/parts/Press.nwp", false, Refused},   // another port
      {"https://127.0.0.1:8125/Press.nwm", false, Refused},        // an https root is no web root
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    opened.clear();
    dLogDialog::Default().ClearLog();
    browser->CppWebBrowser1BeforeNavigate2(QUrl(c.link));
    EXPECT_EQ(opened.size(), c.desktop ? 1u : 0u);
    const auto log = dLogDialog::Default().Log();
    ASSERT_EQ(log.size(), c.box == None ? 0u : 1u);
    if (c.box == Refused) {
      EXPECT_NE(std::string(log[0].text.c_str()).find(c.link), std::string::npos);
      EXPECT_EQ(log[0].type, dIzuzDialog::Warning);
    } else if (c.box == Unreachable) {
      EXPECT_EQ(log[0].caption, rString("Network error"));
    }
  }
  // Selecting the https root shows its (empty) list, not a page.
  dLogDialog::Default().ClearLog();
  browser->GetTree()->setCurrentItem(browser->GetTree()->topLevelItem(1));
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
  EXPECT_FALSE(browser->IsWebViewShown());
  EXPECT_EQ(browser->GetListModel()->rowCount(), 0);

  dLogDialog::Default().ClearLog();
  dIzuzDialog::SetGlobal(previousBox == &dLogDialog::Default() ? nullptr : previousBox);
  TFormBrowser::SetOpenUrlHook(previous);
}

// A web site on the loopback with fixed answers (404 otherwise); it notes
// every path asked for.
class BrowserSite : public zsapptest::LoopbackSite {
public:
  BrowserSite() { EXPECT_TRUE(Listening()); }
};

TEST_F(BrowserKeys, AWebPageGetsItsPicturesAndStyleFromTheWebRootOnlyAndLinksNavigateInPlace) {
  BrowserSite site, other;
  other.pages["/spy.png"] = {"image/png", QByteArray::fromStdString(BrowserPng(qRgb(1, 2, 3)))};
  site.pages["/cat/"] = {"text/html", QByteArray::fromStdString(
                                          "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"></head><body>"
                                          "<p class=\"lead\">Presses</p><img src=\"pictures/press.png\">"
                                          "<img src=\"" + other.Root() + "/spy.png\">"
                                          "<a href=\"more.html\">More</a></body></html>")};
  site.pages["/cat/style.css"] = {"text/css", ".lead { color: #1060c0; }"};
  site.pages["/cat/pictures/press.png"] = {"image/png", QByteArray::fromStdString(BrowserPng(qRgb(40, 110, 200)))};
  site.pages["/cat/more.html"] = {"text/html", "<html><body><p>More presses</p></body></html>"};
  const std::string address = site.Root() + "/cat/";
  rCatalogueList listed;
  listed.Add(Record("Web", rUri(address.c_str())));
  rEnvironment::SetValue<rCatalogueList>(Env(), "Moxel.List", listed, 1);
  zstest::ScopedEnvKey direct("Network.HTTP.Proxy.Server", nullptr);
  browser = NewBrowser();
  std::vector<QUrl> opened;
  TFormBrowser::OpenUrlHook previous =
      TFormBrowser::SetOpenUrlHook([&opened](const QUrl& url) { opened.push_back(url); return true; });
  dIzuzDialog* previousBox = dIzuzDialog::SetGlobal(&dLogDialog::Default());
  dLogDialog::Default().ClearLog();

  browser->GetTree()->setCurrentItem(browser->GetTree()->topLevelItem(0));
  ASSERT_TRUE(browser->IsWebViewShown());
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
  QTextDocument* page = browser->GetWebView()->document();
  const QImage picture =
      page->resource(QTextDocument::ImageResource, QUrl(QString::fromStdString(address + "pictures/press.png")))
          .value<QImage>();
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.pixel(4, 4), qRgb(200, 30, 30));
  EXPECT_TRUE(other.requested.empty());  // another site is never asked
  EXPECT_EQ(std::count(site.requested.begin(), site.requested.end(), QByteArray("/cat/style.css")), 1);
  const QTextBlock lead = page->findBlock(page->toPlainText().indexOf("Presses"));
  EXPECT_EQ(lead.begin().fragment().charFormat().foreground().color(), QColor(0x10, 0x60, 0xc0));

  // An ordinary link shows its page here, not on the desktop.
  browser->CppWebBrowser1BeforeNavigate2(QUrl(QString::fromStdString(address + "more.html")));
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(browser->GetWebView()->toPlainText().contains("More presses"));

  dLogDialog::Default().ClearLog();
  dIzuzDialog::SetGlobal(previousBox == &dLogDialog::Default() ? nullptr : previousBox);
  TFormBrowser::SetOpenUrlHook(previous);
}

// A page that names local files, a device, a "data:" picture, a picture
// redirected to another port and a style sheet on disk: the view shows only
// what was fetched for the page from its web root, and nothing else is read.
TEST_F(BrowserKeys, AWebPageLoadsNothingButWhatWasFetchedForIt) {
  zstest::TempDir tmp;
  const std::string secret = tmp / "secret.png";
  zstest::WriteFile(secret, BrowserPng(qRgb(9, 9, 9)));
  const std::string sheet = tmp / "secret.css";
  zstest::WriteFile(sheet, ".lead { color: #ff0000; }");
  QByteArray png = QByteArray::fromStdString(BrowserPng(qRgb(7, 7, 7)));
  const std::string inlined = "data:image/png;base64," + png.toBase64().toStdString();
  BrowserSite site, other;
  other.pages["/spy.png"] = {"image/png", QByteArray::fromStdString(BrowserPng(qRgb(1, 2, 3)))};
  site.moved["/cat/moved.png"] = other.Root() + "/spy.png";
  site.pages["/cat/"] = {"text/html", QByteArray::fromStdString(
                                          "<html><head><link rel=\"stylesheet\" href=\"file://" + sheet + "\"></head>"
                                          "<body><p class=\"lead\">Presses</p>"
                                          "<img src=\"pictures/press.png\">"
                                          "<img src=\"file:///dev/zero\">"
                                          "<img src=\"file://" + secret + "\">"
                                          "<img src=\"" + inlined + "\">"
                                          "<img src=\"moved.png\"></body></html>")};
  site.pages["/cat/pictures/press.png"] = {"image/png", QByteArray::fromStdString(BrowserPng(qRgb(40, 110, 200)))};
  const std::string address = site.Root() + "/cat/";
  rCatalogueList listed;
  listed.Add(Record("Web", rUri(address.c_str())));
  rEnvironment::SetValue<rCatalogueList>(Env(), "Moxel.List", listed, 1);
  zstest::ScopedEnvKey direct("Network.HTTP.Proxy.Server", nullptr);
  browser = NewBrowser();
  dIzuzDialog* previousBox = dIzuzDialog::SetGlobal(&dLogDialog::Default());
  dLogDialog::Default().ClearLog();

  browser->GetTree()->setCurrentItem(browser->GetTree()->topLevelItem(0));
  ASSERT_TRUE(browser->IsWebViewShown());
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
  // The page is laid out and painted as the user would see it.
  QTextBrowser* view = browser->GetWebView();
  view->resize(600, 400);
  view->grab();
  QTextDocument* page = view->document();
  auto picture = [page](const std::string& name) {
    return page->resource(QTextDocument::ImageResource, QUrl(QString::fromStdString(name))).value<QImage>();
  };
  EXPECT_FALSE(picture(address + "pictures/press.png").isNull());
  // What was not fetched is a transparent pixel.
  for (const std::string& name : {std::string("file:///dev/zero"), "file://" + secret, inlined, address + "moved.png"}) {
    SCOPED_TRACE(name.substr(0, 60));
    const QImage shown = picture(name);
    ASSERT_EQ(shown.size(), QSize(1, 1));
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
  }
  const QVariant style = page->resource(QTextDocument::StyleSheetResource, QUrl(QString::fromStdString("file://" + sheet)));
  EXPECT_TRUE(style.toString().isEmpty());
  // The redirection to the other port was not followed; the web root was
  // asked for its own resources only.
  EXPECT_TRUE(other.requested.empty());
  std::vector<QByteArray> asked = site.requested;
  std::sort(asked.begin(), asked.end());
  // The root is asked for at its file form, which leads on to its folder.
  EXPECT_EQ(asked, (std::vector<QByteArray>{"/cat", "/cat/", "/cat/moved.png", "/cat/pictures/press.png"}));

  dLogDialog::Default().ClearLog();
  dIzuzDialog::SetGlobal(previousBox == &dLogDialog::Default() ? nullptr : previousBox);
}

// A page with what it names is read within one time bound; a read that
// lasts shows a progress window from which the user cancels the page.
TEST_F(BrowserKeys, AWebPageIsReadWithinItsTimeBoundAndTheUserCanCancelIt) {
  BrowserSite site;
  site.pages["/cat/"] = {"text/html", "<html><body><p>Presses</p><img src=\"slow.png\"></body></html>"};
  site.pages["/quick/"] = {"text/html", "<html><body><p>Feeders</p></body></html>"};
  site.silent.push_back("/cat/slow.png");
  site.silent.push_back("/hung/");
  rCatalogueList listed;
  listed.Add(Record("Web", rUri((site.Root() + "/cat/").c_str())));
  listed.Add(Record("Hung", rUri((site.Root() + "/hung/").c_str())));
  rEnvironment::SetValue<rCatalogueList>(Env(), "Moxel.List", listed, 1);
  zstest::ScopedEnvKey direct("Network.HTTP.Proxy.Server", nullptr);
  browser = NewBrowser();
  dIzuzDialog* previousBox = dIzuzDialog::SetGlobal(&dLogDialog::Default());
  dLogDialog::Default().ClearLog();
  const std::chrono::milliseconds limit = rWebFetch::TimeLimit();
  QTreeWidget* tree = browser->GetTree();
  using Clock = std::chrono::steady_clock;

  // A picture that never comes is left out when the page's time is over
  // (well before the reader's own two minutes for one read).
  rWebFetch::TimeLimit() = std::chrono::milliseconds(1500);
  auto start = Clock::now();
  tree->setCurrentItem(tree->topLevelItem(0));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
  EXPECT_TRUE(browser->IsWebViewShown());
  EXPECT_TRUE(browser->GetWebView()->toPlainText().contains("Presses"));
  EXPECT_TRUE(dLogDialog::Default().Log().empty());

  // A page that never comes is the "Web components unavailable" box.
  start = Clock::now();
  tree->setCurrentItem(tree->topLevelItem(1));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
  auto boxes = dLogDialog::Default().Log();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, rString("Network error"));
  dLogDialog::Default().ClearLog();

  // With time to spare, the progress window comes up, modal, and its
  // "Cancel" ends the page at once: no box, the page before stays.
  rWebFetch::TimeLimit() = std::chrono::milliseconds(60000);
  tree->setCurrentItem(nullptr);
  browser->CppWebBrowser1BeforeNavigate2(QUrl(QString::fromStdString(site.Root() + "/quick/")));
  ASSERT_TRUE(browser->GetWebView()->toPlainText().contains("Feeders"));
  bool wasModal = false;
  QTimer canceller;
  QObject::connect(&canceller, &QTimer::timeout, [&] {
    auto* progress = browser->findChild<QProgressDialog*>("WebFetchProgress");
    if (!progress || !progress->isVisible()) return;
    wasModal = progress->isModal() && QApplication::activeModalWidget() == progress;
    QPushButton* cancel = progress->findChild<QPushButton*>();
    if (cancel) QTest::mouseClick(cancel, Qt::LeftButton);
    canceller.stop();
  });
  canceller.start(20);
  start = Clock::now();
  browser->CppWebBrowser1BeforeNavigate2(QUrl(QString::fromStdString(site.Root() + "/hung/")));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
  EXPECT_FALSE(canceller.isActive());
  EXPECT_TRUE(wasModal);
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
  EXPECT_TRUE(browser->GetWebView()->toPlainText().contains("Feeders"));
  EXPECT_EQ(browser->findChild<QProgressDialog*>("WebFetchProgress"), nullptr);

  rWebFetch::TimeLimit() = limit;
  dLogDialog::Default().ClearLog();
  dIzuzDialog::SetGlobal(previousBox == &dLogDialog::Default() ? nullptr : previousBox);
}

// The catalogue on a loopback site with the browser over it; boxes go to
// the log.
class BrowserWebPages : public BrowserKeys {
 protected:
  void Open(const std::string& path) {
    rCatalogueList listed;
    listed.Add(Record("Web", rUri((site.Root() + path).c_str())));
    rEnvironment::SetValue<rCatalogueList>(Env(), "Moxel.List", listed, 1);
    browser = NewBrowser();
    previousBox = dIzuzDialog::SetGlobal(&dLogDialog::Default());
    dLogDialog::Default().ClearLog();
    browser->GetTree()->setCurrentItem(browser->GetTree()->topLevelItem(0));
    ASSERT_TRUE(browser->IsWebViewShown());
  }
  void TearDown() override {
    dLogDialog::Default().ClearLog();
    if (previousBox) dIzuzDialog::SetGlobal(previousBox == &dLogDialog::Default() ? nullptr : previousBox);
    BrowserKeys::TearDown();
  }
  // Shows a page of the site in place, laid out and painted as the user
  // would see it.
  void Show(const std::string& path) {
    browser->CppWebBrowser1BeforeNavigate2(QUrl(QString::fromStdString(site.Root() + path)));
    QTextBrowser* view = browser->GetWebView();
    view->resize(600, 400);
    view->grab();
  }
  QVariant Resource(int type, const std::string& name) const {
    return browser->GetWebView()->document()->resource(type, QUrl(QString::fromStdString(name)));
  }
  BrowserSite site;
  zstest::ScopedEnvKey direct{"Network.HTTP.Proxy.Server", nullptr};
  dIzuzDialog* previousBox = nullptr;
};

// A picture the page names but that was not fetched for it is a transparent
// pixel: the view never reads the name itself, be it a local file named by
// its bare path, a FIFO (which would block for good) or a device.
TEST_F(BrowserWebPages, APictureNotFetchedForThePageIsATransparentPixelNeverALocalFile) {
  zstest::TempDir tmp;
  const std::string secret = tmp / "secret.png";
  zstest::WriteFile(secret, BrowserPng(qRgb(9, 9, 9)));
  const std::string fifo = tmp / "fifo.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  site.pages["/cat/"] = {"text/html", "<html><body><p>Presses</p></body></html>"};
  Open("/cat/");
  // The file first: before anything else, it shows whether the view reads
  // names itself.
  const std::string names[] = {secret,      "file://" + secret, fifo,       "file://" + fifo,
                               "/dev/zero", "file:///dev/zero", "/dev/null"};
  int n = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string path = "/cat/page" + std::to_string(n++) + ".html";
    site.pages[QByteArray::fromStdString(path)] = {
        "text/html", QByteArray::fromStdString("<html><body><p>Shown</p><img src=\"" + name + "\"></body></html>")};
    Show(path);
    ASSERT_TRUE(browser->GetWebView()->toPlainText().contains("Shown"));
    EXPECT_TRUE(dLogDialog::Default().Log().empty());
    const QVariant picture = Resource(QTextDocument::ImageResource, name);
    const QImage image = picture.value<QImage>();
    ASSERT_EQ(image.size(), QSize(1, 1)) << picture.typeName();
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
  }
}

// The page-layout helpers this process runs now (children named zswebpage).
int BrowserHelpers() {
  int n = 0;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", failed)) {
    std::error_code gone;
    if (!std::filesystem::exists(entry.path() / "status", gone)) continue;
    const std::string status = zstest::ReadFile((entry.path() / "status").string());
    if (status.find("Name:\tzswebpage\n") != std::string::npos &&
        status.find("PPid:\t" + std::to_string(getpid()) + "\n") != std::string::npos)
      ++n;
  }
  return n;
}

// Markup that would hold the program up while the document is built or laid
// out is refused before it reaches the document: the box names the bound and
// the page before stays. A page just within the bounds is shown.
TEST_F(BrowserWebPages, HostileMarkupIsRefusedBeforeItReachesTheDocument) {
  site.pages["/cat/"] = {"text/html", "<html><body><p>Feeders</p></body></html>"};
  const auto repeat = [](const char* piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return QByteArray::fromStdString(out);
  };
  struct Case {
    const char* path;
    QByteArray page;
    const char* why;
  };
  const Case cases[] = {
      {"/cat/tables.html", "<html><body>" + repeat("<table><tr><td>", 25) + "x", "too large to lay out"},
      {"/cat/nested.html", repeat("<table><tr><td>a</td><td>", 22) + "x" + repeat("</td></tr></table>", 22),
       "too large to lay out"},
      {"/cat/divisions.html", "<html><body>" + repeat("<div>", 32000) + "x", "nest more than"},
      {"/cat/span.html", "<table><tr>" + repeat("<td colspan=20480>x</td>", 20) + "</tr></table>", "too large to lay out"},
      // The layout would never end: lines far down, through the page's own
      // lengths, its style sheet's, or plain text a character a line.
      {"/cat/margins.html", "<html><body>" + repeat("<p style=\"margin-top:100000px\">x</p>", 90), "lay out"},
      {"/cat/sheet.html",
       "<html><head><link rel=stylesheet href=tall.css></head><body>" + repeat("<p>x</p>", 90) + "</body></html>",
       "lay out"},
      {"/cat/lines.txt", repeat("x\n", 600000), "too high"},
      // Within every count of the markup, but not within what the helper
      // may spend on it; or dear in what the markup counts.
      {"/cat/words.html", "<table width=1><tr><td>" + repeat("x ", 1000000) + "</td></tr></table>", "too long"},
      {"/cat/selectors.html", "<style>" + repeat("p.c,", 200000) + "p{color:red}</style>" + repeat("<p>x</p>", 100),
       "style rules are too many"},
      {"/cat/names.html", "<style>" + [&] {
         std::string out;
         for (int i = 0; i < 5000; ++i) out += "@import \"" + std::to_string(i) + "/../a.css\";\n";
         return QByteArray::fromStdString(out);
       }() + "</style><p>x</p>", "names more than"},
  };
  site.pages["/cat/tall.css"] = {"text/css", "p { margin-top: 100000px }"};
  site.pages["/cat/a.png"] = {"image/png", QByteArray::fromStdString(BrowserPng(qRgb(40, 110, 200)))};
  Open("/cat/");
  ASSERT_TRUE(browser->GetWebView()->toPlainText().contains("Feeders"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    site.pages[c.path] = {"text/html", c.page};
    dLogDialog::Default().ClearLog();
    Show(c.path);
    const auto boxes = dLogDialog::Default().Log();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string text = boxes[0].text.c_str();
    EXPECT_NE(text.find("is not shown"), std::string::npos) << text;
    EXPECT_NE(text.find(c.why), std::string::npos) << text;
    EXPECT_TRUE(browser->GetWebView()->toPlainText().contains("Feeders"));
    EXPECT_EQ(BrowserHelpers(), 0);
  }
  site.pages["/cat/within.html"] = {"text/html", "<html><body>" + repeat("<table><tr><td>", 8) + "Within" +
                                                     repeat("</td></tr></table>", 8) + repeat("<div>", 200) +
                                                     "</body></html>"};
  dLogDialog::Default().ClearLog();
  Show("/cat/within.html");
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
  EXPECT_TRUE(browser->GetWebView()->toPlainText().contains("Within"));
}

// Pages that are large in counts but within what laying them out costs and
// what their pictures weigh are shown whole: many small elements, tables
// nested deep, a cell spanning many columns, many distinct pictures.
TEST_F(BrowserWebPages, PagesWithinTheBudgetsAreShownWhole) {
  const auto repeat = [](const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  std::string pictures = "<p>Pictured</p>";
  for (int i = 0; i < 80; ++i) {
    const std::string name = "p" + std::to_string(i) + ".png";
    site.pages[QByteArray::fromStdString("/cat/" + name)] = {"image/png",
                                                             QByteArray::fromStdString(BrowserPng(qRgb(40, 110, 200)))};
    pictures += "<img src=\"" + name + "\">";
  }
  struct Case {
    const char* path;
    std::string page;
    const char* text;
  };
  const Case cases[] = {
      {"/cat/elements.html", "<p>Many</p><p>" + repeat("<b></b>", 21000) + "x</p>", "Many"},
      {"/cat/tables.html", repeat("<table>", 13) + "<p>Deep</p>", "Deep"},
      {"/cat/span.html", "<table><tr><td colspan=40 rowspan=40>Wide</td></tr></table>", "Wide"},
      {"/cat/pictures.html", pictures, "Pictured"},
  };
  site.pages["/cat/"] = {"text/html", "<html><body><p>Feeders</p></body></html>"};
  Open("/cat/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    site.pages[c.path] = {"text/html", QByteArray::fromStdString(c.page)};
    dLogDialog::Default().ClearLog();
    Show(c.path);
    EXPECT_TRUE(dLogDialog::Default().Log().empty()) << dLogDialog::Default().Log()[0].text.c_str();
    EXPECT_TRUE(browser->GetWebView()->toPlainText().contains(c.text));
  }
  for (int i : {0, 63, 64, 79})
    EXPECT_EQ(Resource(QTextDocument::ImageResource, site.Root() + "/cat/p" + std::to_string(i) + ".png")
                  .value<QPixmap>()
                  .toImage()
                  .pixel(4, 4),
              qRgb(200, 30, 30))
        << i;
}

// Pages that held the program up for seconds or minutes, as the user opens
// them: one style sheet or picture under thousands of spellings is fetched,
// applied or decoded once and the page shown; a page the helper cannot
// finish is refused; all the while the program answers its events.
TEST_F(BrowserWebPages, HostilePagesAreShownWithEachResourceOnceOrRefusedWhileTheProgramAnswers) {
  site.pages["/cat/"] = {"text/html", "<html><body><p>Feeders</p></body></html>"};
  std::string rules;
  for (int i = 0; i < 1000; ++i) rules += ".c" + std::to_string(i) + " { color: #1060c0 }\n";
  site.pages["/cat/b.css"] = {"text/css", QByteArray::fromStdString(rules)};
  site.pages["/cat/a.png"] = {"image/png", QByteArray::fromStdString(BrowserPng(qRgb(40, 110, 200)))};
  auto spellings = [](const char* before, const char* after, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += before + std::to_string(i) + after;
    return out;
  };
  struct Case {
    const char* path;
    std::string page;
    const char* text;         // shown, with this text
    const char* resource;     // asked for once
  };
  const Case cases[] = {
      {"/cat/imports.html",
       "<style>" + spellings("@import \"", "/../b.css\";\n", 3000) + "</style><p class=c5>Imported</p>", "Imported",
       "/cat/b.css"},
      {"/cat/links.html", spellings("<link rel=stylesheet href=\"", "/../b.css\"/>", 3000) + "<p class=c5>Linked</p>",
       "Linked", "/cat/b.css"},
      {"/cat/pictures.html", "<p>Pictured</p>" + spellings("<img src=\"", "/../a.png\">", 200), "Pictured",
       "/cat/a.png"},
      {"/cat/closes.html", "<p>Closed</p>" + [] {
                                 std::string out;
                                 for (int i = 0; i < 250; ++i) out += "<div>";
                                 for (int i = 0; i < 500000; ++i) out += "</x>";
                                 return out;
                               }(),
       "Closed", nullptr},
  };
  Open("/cat/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    site.pages[c.path] = {"text/html", QByteArray::fromStdString(c.page)};
    site.requested.clear();
    dLogDialog::Default().ClearLog();
    Show(c.path);
    EXPECT_TRUE(dLogDialog::Default().Log().empty());
    ASSERT_TRUE(browser->GetWebView()->toPlainText().contains(c.text));
    if (c.resource) {
      EXPECT_EQ(std::count(site.requested.begin(), site.requested.end(), QByteArray(c.resource)), 1);
    }
  }
  // The sheets applied; every spelling of the picture is the one decoded
  // picture.
  Show("/cat/imports.html");
  QTextDocument* page = browser->GetWebView()->document();
  EXPECT_EQ(page->findBlock(page->toPlainText().indexOf("Imported")).begin().fragment().charFormat().foreground().color(),
            QColor(0x10, 0x60, 0xc0));
  Show("/cat/pictures.html");
  const QPixmap first = Resource(QTextDocument::ImageResource, site.Root() + "/cat/0/../a.png").value<QPixmap>();
  const QPixmap last = Resource(QTextDocument::ImageResource, site.Root() + "/cat/199/../a.png").value<QPixmap>();
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first.cacheKey(), last.cacheKey());

  // A page the helper cannot finish in its time: refused, the helper gone,
  // and the program answered its events while the helper worked.
  site.pages["/cat/words.html"] = {
      "text/html", "<table width=1><tr><td>" + QByteArray("x ").repeated(1000000) + "</td></tr></table>"};
  int answered = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&answered] { ++answered; });
  tick.start(10);
  dLogDialog::Default().ClearLog();
  Show("/cat/words.html");
  tick.stop();
  const auto boxes = dLogDialog::Default().Log();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(std::string(boxes[0].text.c_str()).find("too long"), std::string::npos) << boxes[0].text.c_str();
  EXPECT_GT(answered, 0);
  EXPECT_EQ(BrowserHelpers(), 0);
  EXPECT_TRUE(browser->GetWebView()->toPlainText().contains("Pictured"));
}

// Cancel ends the helper at once, whatever it is doing: no box, the page
// before stays, no helper left.
TEST_F(BrowserWebPages, CancelEndsTheHelperAtOnce) {
  site.pages["/cat/"] = {"text/html", "<html><body><p>Feeders</p></body></html>"};
  site.pages["/cat/waits.html"] = {"text/html",
                                   "<html><head><link rel=stylesheet href=never.css></head><body>x</body></html>"};
  site.silent.push_back("/cat/never.css");
  Open("/cat/");
  int helpers = -1;
  QTimer canceller;
  QObject::connect(&canceller, &QTimer::timeout, [&] {
    auto* progress = browser->findChild<QProgressDialog*>("WebFetchProgress");
    if (!progress || !progress->isVisible()) return;
    helpers = BrowserHelpers();
    QPushButton* cancel = progress->findChild<QPushButton*>();
    if (cancel) QTest::mouseClick(cancel, Qt::LeftButton);
    canceller.stop();
  });
  canceller.start(20);
  Show("/cat/waits.html");
  EXPECT_FALSE(canceller.isActive());
  EXPECT_EQ(helpers, 1);  // the helper was at work when the user cancelled
  EXPECT_EQ(BrowserHelpers(), 0);
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
  EXPECT_TRUE(browser->GetWebView()->toPlainText().contains("Feeders"));
}

QByteArray BrowserLargePng(int width, int height) {
  QImage image(width, height, QImage::Format_Mono);
  image.fill(1);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A picture small on the wire but large once decoded is decoded at the size
// the page shows it at, and kept as it is painted; one whose header says it
// is too large is not decoded at all.
TEST_F(BrowserWebPages, PicturesAreDecodedAtTheSizeShownAndTooLargeOnesNotAtAll) {
  site.pages["/cat/"] = {"text/html",
                         "<html><body><p>Presses</p><img src=\"large.png\" width=\"40\" height=\"30\">"
                         "<img src=\"wide.png\"><img src=\"small.png\"></body></html>"};
  site.pages["/cat/large.png"] = {"image/png", BrowserLargePng(4096, 4096)};
  site.pages["/cat/wide.png"] = {"image/png", BrowserLargePng(20000, 1)};
  site.pages["/cat/small.png"] = {"image/png", QByteArray::fromStdString(BrowserPng(qRgb(40, 110, 200)))};
  Open("/cat/");
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
  QTextBrowser* view = browser->GetWebView();
  view->resize(600, 400);
  view->grab();
  const std::string root = site.Root() + "/cat/";
  const qreal ratio = std::max<qreal>(1.0, view->devicePixelRatioF());
  const QVariant large = Resource(QTextDocument::ImageResource, root + "large.png");
  EXPECT_EQ(large.typeId(), QMetaType::QPixmap);  // no conversion on every paint
  EXPECT_EQ(large.value<QPixmap>().size(), QSize(int(std::ceil(40 * ratio)), int(std::ceil(30 * ratio))));
  EXPECT_EQ(Resource(QTextDocument::ImageResource, root + "wide.png").value<QImage>().size(), QSize(1, 1));
  EXPECT_EQ(Resource(QTextDocument::ImageResource, root + "small.png").value<QPixmap>().toImage().pixel(4, 4),
            qRgb(200, 30, 30));
  std::vector<QByteArray> asked = site.requested;
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<QByteArray>{"/cat", "/cat/", "/cat/large.png", "/cat/small.png", "/cat/wide.png"}));
}

// A page's own style sheets are fetched with it, also when its links give no
// type and through the sheets' imports, from the web root only, and applied.
TEST_F(BrowserWebPages, APagesOwnStyleSheetsAreFetchedAndApplied) {
  BrowserSite other;
  other.pages["/spy.css"] = {"text/css", ".lead { color: #ff0000; }"};
  site.pages["/cat/"] = {
      "text/html",
      QByteArray::fromStdString("<html><head><link rel=\"stylesheet\" href=\"style.css\">"
                                "<link rel=\"stylesheet\" href=\"" +
                                other.Root() +
                                "/spy.css\"></head>"
                                "<body><p class=\"lead\">Presses</p><p class=\"note\">Feeders</p></body></html>")};
  site.pages["/cat/style.css"] = {"text/css", "@import url(more.css);\n.lead { color: #1060c0; }"};
  site.pages["/cat/more.css"] = {"text/css", ".note { color: #20a040; }"};
  Open("/cat/");
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
  QTextDocument* page = browser->GetWebView()->document();
  auto colour = [page](const char* text) {
    const QTextBlock block = page->findBlock(page->toPlainText().indexOf(text));
    return block.begin().fragment().charFormat().foreground().color();
  };
  EXPECT_EQ(colour("Presses"), QColor(0x10, 0x60, 0xc0));
  EXPECT_EQ(colour("Feeders"), QColor(0x20, 0xa0, 0x40));
  EXPECT_TRUE(other.requested.empty());
  for (const char* sheet : {"/cat/style.css", "/cat/more.css"})
    EXPECT_EQ(std::count(site.requested.begin(), site.requested.end(), QByteArray(sheet)), 1) << sheet;
}

// The helper laid the page out at the view's font only: at a larger one a
// page within the height bound may reach where the document's layout never
// ends. So the page is not zoomed, by the wheel or by the keys.
TEST_F(BrowserWebPages, APageKeepsTheFontItWasLaidOutAt) {
  site.pages["/cat/"] = {"text/html", "<html><body><p>Presses</p><p>Feeders</p></body></html>"};
  Open("/cat/");
  QTextBrowser* view = browser->GetWebView();
  ASSERT_TRUE(view->toPlainText().contains("Feeders"));
  view->resize(600, 400);
  view->grab();
  zsapptest::ExpectZoomChangesNothing(view);
}

// The browser hears "Moxel.RootList" on the GUI thread, whatever thread
// changed it: two changes before the GUI thread runs come as one, with the
// second list. Its roots stay as the catalogue was read.
TEST_F(BrowserKeys, TheRootListIsHeardOnTheGuiThreadOnceWithTheLatestList) {
  zstest::MainQueue gui;
  rEnvironment::SetValue<rCatalogueList>(Env(), "Moxel.List", rCatalogueList(), 1);
  browser = NewBrowser();
  const std::vector<std::string> roots = RootNames();
  struct Heard {
    std::vector<std::vector<std::string>> lists;
    std::vector<std::thread::id> threads;
    void On(const char* key, const BrowserStringList* list) {
      EXPECT_STREQ(key, "Moxel.RootList");
      lists.push_back(list ? BrowserTexts(*list) : std::vector<std::string>{"null"});
      threads.push_back(std::this_thread::get_id());
    }
  } heard;
  rEventClient client;
  Connect(browser->GetRootListEvent(), &heard, &Heard::On, &client);
  std::thread setter([] {
    SetStrings("Moxel.RootList", {"file:///first/"});
    SetStrings("Moxel.RootList", {"file:///second/"});
  });
  setter.join();
  EXPECT_TRUE(heard.lists.empty());
  ASSERT_TRUE(gui.WaitFor([&] { return !heard.lists.empty(); }));
  gui.Drain();
  EXPECT_EQ(heard.lists, (std::vector<std::vector<std::string>>{{"file:///second/"}}));
  EXPECT_EQ(heard.threads, (std::vector<std::thread::id>{std::this_thread::get_id()}));
  EXPECT_EQ(RootNames(), roots);
  client.DisconnectAll();
}

// An owner that is not the main window: the browser takes the application's
// main window (its colour shows it); with no main window at all its
// creation is an internal fault.
TEST_F(BrowserKeys, TheFormNameCreatesTheBrowserWithTheMainWindowAndNoneWithout) {
  rEnvironment::SetValue<rCatalogueList>(Env(), "Moxel.List", rCatalogueList(), 1);
  {
    QWidget owner;
    EXPECT_THROW(CreateFormByName(&owner, "FormBrowser"), rAssertFailure);
    EXPECT_EQ(GetFormByName("FormBrowser"), nullptr);
    try {
      TFormBrowser bare(nullptr);
      ADD_FAILURE() << "a browser without a main window was made";
    } catch (const rAssertFailure& failure) {
      EXPECT_TRUE(failure.file.EndsWith("unitbrowser.cpp")) << failure.file.c_str();
    }
  }
  TFormMain* main = Main();
  QWidget owner;
  QWidget* w = CreateFormByName(&owner, "FormBrowser");
  ASSERT_NE(qobject_cast<TFormBrowser*>(w), nullptr);
  EXPECT_EQ(w->objectName(), "FormBrowser");
  EXPECT_EQ(w->windowTitle(), "Moxel");
  EXPECT_EQ(w->palette().color(QPalette::Window), main->GetParameters()->GetColor(1));
  delete w;
  ClearFormSlot("FormBrowser");
}

}  // namespace
