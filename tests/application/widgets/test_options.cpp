// The options dialog without a display: the root fields read and written,
// the path checks, the component-map edits, the map rebuild on changed
// roots, the languages, the clock format, the root-list editor, and the 3D
// World page's limits, codes, defaults and colours against a live floor set
// and a view traverser.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "catalogue/unitbrowser.h"
#include "commands/rcommander.h"
#include "editortestsupport.h"
#include "local/rxltdetail.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/rstream.h"
#include "foundation/rstrtrie.h"
#include "foundation/ruri.h"
#include "mainwindow/unitmain.h"
#include "options/unitoptions.h"
#include "ropengltraverser.h"
#include "rt/rtcommand.h"
#include "scene/rbitmap.h"
#include "scene/rfloorset.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "service/rbitmapreader.h"
#include "simcontext/rsimcontext.h"
#include "startup/rparameterinfo.h"
#include "startup/rproductselection.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"

namespace {
namespace fs = std::filesystem;
using OptionsStringList = rTStoreList<rStoreString>;

// Counts the runs of the command it stands in for.
struct OptionsRunCounter : rTCommand1<int> {
  // Run is the single state of the command, entered at SubStep.
  OptionsRunCounter() : rTCommand1(SubStep) { AddState(&OptionsRunCounter::Run); }
  void Run() {
    ++runs;
    // No next state ends the command after one step, so each start adds exactly one to runs.
    SetNextState(nullptr);
  }
  int runs = 0;
};

// The environment keys the dialog writes, as they were before a test.
const char* const kOptionsKeys[] = {
    "Moxel.MaterialUri", "Moxel.BitmapUri", "Moxel.RootList", "Moxel.RootNames", "Moxel.List",
    "Moxel.ComponentMap", "Application.NoRebuildMoxel", "L10n.Language", "L10n.Base",
    "CurrentProduct.Simulation.SimulationScale", "World.Floor.Enabled", "World.Floor.AutoSize",
    "World.Grid.Enabled", "World.Floor.SizeX", "World.Floor.SizeY", "World.Grid.SpacingX", "World.Grid.SpacingY",
    "World.Grid.MajorWidth", "World.Grid.MajorStyle", "World.Floor.Color", "World.Grid.MajorColor",
    "World.Grid.MinorColor", "World.Texture.Enabled", "World.Transparancy.Enabled",
    "Render.Platform.SetSizeCull.Threshold", "Render.Platform.Optimization", "World.Background.Color"};

// Runs the dialog against a real main window and the process-wide environment. SetUp saves the
// keys and builds the window, a test works on the fields and reads the keys back, and TearDown
// puts the keys back so that tests don't influence each other. Message boxes are logged instead of
// shown, and the helpers read that log.
class OptionsDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    rEnvironment* env = rEnvironment::GetGlobal();
    for (const char* key : kOptionsKeys) {
      const rBagEntry* e = env->GetPtr(key);
      // The environment keeps its own entry, which a test may replace, so a clone is saved
      // together with the flags. Null records that the key was absent. This runs before the window
      // is made, because starting the window may write keys too.
      kept[key] = {e ? e->Clone() : nullptr, env->GetKeyFlags(key)};
    }
    window = std::make_unique<TFormMain>(nullptr,
                                         new rParameterInfo(nullptr, {"Zemostudio"}, rString(tmp / "Zemostudio")));
    // The traverser stands in for the one of a view. The dialog reads and writes the detail
    // threshold and the background colour through it.
    Sim()->SetDsgTraverser(&traverser);
    // Registered once the window and its command manager exist, under the name the dialog runs to
    // rebuild the map. The rebuild is thereby counted and not carried out.
    window->GetCommandManager()->RegisterCommand("simGenerateMoxelMap", &generate);
    // The window is the parent and deletes the dialog. Any test that resets the window must treat
    // this pointer as dead from then on.
    dialog = new TFormOptions(window.get());
    // These folders exist for every test; one that needs a missing folder uses another name below
    // the same directory.
    for (const char* d : {"bitmaps", "materials", "a", "b"}) fs::create_directories(tmp.Path() / d);
  }
  void TearDown() override {
    // The traverser is detached while the simulation context still exists, and the keys are
    // restored after the window is gone, so that nothing the window writes on its way out stays
    // behind.
    Sim()->SetDsgTraverser(nullptr);
    window.reset();
    rEnvironment* env = rEnvironment::GetGlobal();
    for (auto& [key, saved] : kept) env->SetEntry(key, saved.first, saved.second);
    // A test's language goes with its keys.
    rxltUnload();
  }
  // Asked from the window on each call and not kept, since some tests replace the window and with
  // it the context.
  rSimContext* Sim() { return window->GetSimContext(); }
  QLineEdit* Edit(const char* name) { return dialog->findChild<QLineEdit*>(name); }
  QComboBox* Combo(const char* name) { return dialog->findChild<QComboBox*>(name); }
  QCheckBox* Check(const char* name) { return dialog->findChild<QCheckBox*>(name); }
  // Builds the path and does not create the folder.
  std::string Dir(const char* name) { return tmp / name; }
  // Roots are stored as file addresses but typed and shown as plain paths; this gives the stored
  // form for comparisons.
  static std::string FileUri(const std::string& path) { return rUri::FromLocalPath(rString(path)).GetString().Str(); }
  static std::vector<std::string> Strings(const char* key) {
    std::vector<std::string> out;
    const auto list = rEnvironment::GetValue<OptionsStringList>(rEnvironment::GetGlobal(), key);
    for (int i = 0; i < list.Count(); ++i) out.push_back(list[i].Str());
    return out;
  }
  static void SetStrings(const char* key, const std::vector<std::string>& values) {
    OptionsStringList list;
    for (const auto& v : values) list.Add(rStoreString(v.c_str()));
    rEnvironment::SetValue(rEnvironment::GetGlobal(), key, list, rEnvironment::Persisted);
  }
  // Fields that pass the folder checks, with the given roots.
  void ValidPaths(const std::string& roots) {
    Edit("EditBitmapUri")->setText(QString::fromStdString(Dir("bitmaps")));
    Edit("EditMaterialUri")->setText(QString::fromStdString(Dir("materials")));
    Edit("EditRootUri")->setText(QString::fromStdString(roots));
    // The language field gets the language already stored, so applying is no language change and
    // raises no message box.
    Combo("ComboBoxLanguages")->setEditText(
        QString::fromUtf8(rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), "L10n.Language").c_str()));
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    // One string per box in the form "text | caption", which is how the tests spell the boxes they
    // expect.
    for (const auto& r : dLogDialog::Default().Log()) out.push_back(r.text.Str() + " | " + r.caption.Str());
    return out;
  }

  zstest::TempDir tmp;
  zsapptest::LoggedBoxes boxes;
  // Per key the cloned entry, null if the key was absent, and its flags.
  std::map<std::string, std::pair<rBagEntry*, int>> kept;
  rOpenGLTraverser traverser{nullptr};
  OptionsRunCounter generate;
  // Declared after the traverser and the command that it borrows, so it would be destroyed before
  // them even if TearDown did not reset it first.
  std::unique_ptr<TFormMain> window;
  TFormOptions* dialog = nullptr;  // the window's
};

// --- "General" -------------------------------------------------------------------------------------------

TEST_F(OptionsDialogTest, LocalRootFieldIsParsedWrittenAndShownAgain) {
  // SetUp created a and b; "gone" is a path without a folder.
  const std::string a = Dir("a"), b = Dir("b"), gone = Dir("gone");
  struct Case {
    std::string field;
    std::vector<std::string> names, roots;
    std::string shownAgain;
  };
  // A name runs up to the next "," and a path up to the next ";". In the last row the text after
  // the first path is " ;NoPath;Empty,": the name up to the comma is trimmed to ";NoPath;Empty",
  // and the empty path behind it is stored as "file:".
  const Case cases[] = {
      {"Main," + a + ";Extra," + b, {"Main", "Extra"}, {FileUri(a), FileUri(b)}, "Main," + a + ";Extra," + b},
      // Only the second root exists: accepted, both written.
      {"Gone," + gone + ";Here," + b, {"Gone", "Here"}, {FileUri(gone), FileUri(b)}, "Gone," + gone + ";Here," + b},
      // Without a "," the name runs on into the next piece.
      {"Main;Extra," + a, {"Main;Extra"}, {FileUri(a)}, "Main;Extra," + a},
      {" Spaced , " + a + " ", {"Spaced"}, {FileUri(a)}, "Spaced," + a},
      // A piece without a path is written as parsed: its path, resolved
      // against "file:", names no folder.
      {"Main," + a + ";Extra,", {"Main", "Extra"}, {FileUri(a), "file:"}, "Main," + a + ";Extra,file:"},
      {"Main," + a + "; ;NoPath;Empty,", {"Main", ";NoPath;Empty"}, {FileUri(a), "file:"},
       "Main," + a + ";;NoPath;Empty,file:"},
  };
  for (const Case& c : cases) {
    ValidPaths(c.field);
    ASSERT_TRUE(dialog->ApplyPathSettings()) << c.field << "\n" << ::testing::PrintToString(Boxes());
    EXPECT_EQ(Strings("Moxel.RootNames"), c.names) << c.field;
    EXPECT_EQ(Strings("Moxel.RootList"), c.roots) << c.field;
    // The field is emptied first, so the text compared below can come from the stored keys alone.
    Edit("EditRootUri")->clear();
    dialog->LoadPathSettings();
    EXPECT_EQ(Edit("EditRootUri")->text().toStdString(), c.shownAgain);
    // The bitmaps folder, too, must come back as a plain path and not as an address.
    EXPECT_EQ(Edit("EditBitmapUri")->text().toStdString(), Dir("bitmaps"));
  }
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

// The first start's web root has an empty address (no web catalogue is
// configured): Apply with nothing changed keeps it, and so does every later
// Apply.
TEST_F(OptionsDialogTest, ApplyKeepsAWebRootWithoutAnAddress) {
  // One web root with a name and an empty address. The other path keys are filled below with valid
  // values, so that Apply succeeds without anything being typed.
  rCatalogueList listed;
  listed.Add(TFormBrowser::cataloguedata("Web Resources", rUri()));
  rEnvironment::SetValue(rEnvironment::GetGlobal(), "Moxel.List", listed, rEnvironment::Persisted);
  SetStrings("Moxel.RootList", {FileUri(Dir("a"))});
  SetStrings("Moxel.RootNames", {"Main"});
  rEnvironment::SetValue(rEnvironment::GetGlobal(), "Moxel.BitmapUri", rStoreString(FileUri(Dir("bitmaps")).c_str()),
                         rEnvironment::Persisted);
  rEnvironment::SetValue(rEnvironment::GetGlobal(), "Moxel.MaterialUri",
                         rStoreString(FileUri(Dir("materials")).c_str()), rEnvironment::Persisted);
  // The second round starts from what the first one stored, where the address is no longer empty,
  // and must leave it unchanged.
  for (int apply = 0; apply < 2; ++apply) {
    SCOPED_TRACE(apply);
    dialog->show();
    // "Web Resources," has 14 characters: the name and the comma are compared, the address behind
    // them is not.
    EXPECT_EQ(Edit("EditWebRootUri")->text().toStdString().substr(0, 14), "Web Resources,");
    dialog->findChild<QPushButton*>("ButtonApply")->click();
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    // This local list hides the fixture's map of the same name inside the loop.
    const auto kept = rEnvironment::GetValue<rCatalogueList>(rEnvironment::GetGlobal(), "Moxel.List");
    ASSERT_EQ(kept.Count(), 1);
    EXPECT_EQ(kept[0].Name.Str(), "Web Resources");
    // Resolved against the program, the empty address names the program's
    // file, which as a folder lists nothing.
    EXPECT_EQ(std::string(kept[0].Uri.GetLocalPath().c_str()),
              QCoreApplication::applicationFilePath().toStdString());
    // Hidden so that the next round's show() loads the fields from the keys again.
    dialog->hide();
  }
  EXPECT_EQ(Strings("Moxel.RootNames"), std::vector<std::string>{"Main"});
}

TEST_F(OptionsDialogTest, PathChecksStopInOrderAndWriteNothing) {
  // A marker value: if a refused Apply wrote anything to the roots, it would be gone.
  SetStrings("Moxel.RootList", {"file:///kept/"});
  const std::string ok = Dir("a"), missing = Dir("missing");
  struct Case {
    std::string bitmaps, materials, roots, message;
  };
  // In the first row both folders are missing and just the bitmaps message is expected, so the
  // checks stop at the first failure. In the third, neither the missing folder nor the piece
  // without a path counts as a valid root.
  const Case cases[] = {
      {missing, missing, "x," + ok, "Bitmaps path is not valid.\nPlease correct before proceeding. | Information"},
      {ok, missing, "x," + ok, "Materials path is not valid.\nPlease correct before proceeding. | Information"},
      {ok, ok, "x," + missing + ";y,",
       "There must be at least one valid root path.\nPlease correct before proceeding. | Information"},
      {ok, ok, "", "There must be at least one valid root path.\nPlease correct before proceeding. | Information"},
  };
  for (const Case& c : cases) {
    dLogDialog::Default().ClearLog();
    Edit("EditBitmapUri")->setText(QString::fromStdString(c.bitmaps));
    Edit("EditMaterialUri")->setText(QString::fromStdString(c.materials));
    Edit("EditRootUri")->setText(QString::fromStdString(c.roots));
    EXPECT_FALSE(dialog->ApplyAll(false));
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.message});
    // The marker is still there although the roots are the last to be checked: nothing is written
    // before all checks have passed.
    EXPECT_EQ(Strings("Moxel.RootList"), std::vector<std::string>{"file:///kept/"});
  }
  // An address of another scheme is not looked for.
  dLogDialog::Default().ClearLog();
  ValidPaths("x," + ok);
  Edit("EditBitmapUri")->setText("http://pictures.example/lib/");
  // The host is not contacted and no folder is required; the address is stored just as typed.
  EXPECT_TRUE(dialog->ApplyPathSettings());
  EXPECT_EQ(rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), "Moxel.BitmapUri").Str(),
            "http://pictures.example/lib/");
}

// A relative folder is checked where it is stored: beside the program.
// Checked as typed (against the current folder) a folder there would pass
// and the key would name one beside the program that does not exist.
TEST_F(OptionsDialogTest, ARelativeFolderIsCheckedWhereItWillBeRead) {
  const QString before = QDir::currentPath();
  const std::string typed = "only-beside-the-current-folder";
  // The folder is made in the temporary directory, which becomes the current one, and not beside
  // the program.
  fs::create_directories(tmp.Path() / typed);
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(tmp.Path().string())));
  ValidPaths("x," + Dir("a"));
  Edit("EditBitmapUri")->setText(QString::fromStdString(typed));
  const bool applied = dialog->ApplyPathSettings();
  // The current folder belongs to the whole process, so it is put back before any check can report
  // a failure.
  QDir::setCurrent(before);
  EXPECT_FALSE(applied);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Bitmaps path is not valid.\nPlease correct before proceeding. | Information"});
  // Confirms the premise of the test, and also that the refused Apply did not create the folder.
  EXPECT_FALSE(fs::exists(fs::path(QCoreApplication::applicationDirPath().toStdString()) / typed));
}

// A root whose folder name holds "#" or "%" names that folder: read as an
// address, "<dir>/p#q" would be the folder "<dir>/p" with a fragment.
TEST_F(OptionsDialogTest, ARootFolderNamedWithHashOrPercentIsThatFolder) {
  // Unescaped, "%20" would be read as a space and name the folder "r s", just as "#" would cut the
  // other name short.
  for (const char* name : {"p#q", "r%20s"}) {
    SCOPED_TRACE(name);
    dLogDialog::Default().ClearLog();
    fs::create_directories(tmp.Path() / name);
    ValidPaths("x," + Dir(name));
    EXPECT_TRUE(dialog->ApplyPathSettings());
    EXPECT_TRUE(Boxes().empty());
    const auto roots = Strings("Moxel.RootList");
    ASSERT_EQ(roots.size(), 1u);
    // The stored text is parsed as an address again, as a reader of the key would do. The original
    // name comes back only if both characters were escaped when it was stored.
    EXPECT_EQ(std::string(rUri(rString(roots[0].c_str())).GetLocalPath().c_str()), Dir(name));
  }
}

// The bitmaps folder chosen in the dialog becomes the folder where pictures
// of material files are also looked for; a web address is never asked.
TEST_F(OptionsDialogTest, TheBitmapsFolderBecomesTheBitmapLibrary) {
  // A picture 3 pixels wide; the width identifies it below as the one written here.
  rBitmap pixels(3, 2, 3);
  ASSERT_TRUE(rBitmapReader::WriteBitmap(rUri::FromLocalPath(rString(Dir("bitmaps") + "/grain.png")), pixels,
                                         nullptr, nullptr));
  ValidPaths("x," + Dir("a"));
  dialog->findChild<QPushButton*>("ButtonApply")->click();
  ASSERT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
  // Polled for up to five seconds, so the test does not depend on the library being in place the
  // moment the click returns.
  EXPECT_TRUE(QTest::qWaitFor([] { return rBitmapReader::ReadLibraryTexture("grain.png") != nullptr; }, 5000));
  std::shared_ptr<rBitmap> found = rBitmapReader::ReadLibraryTexture("grain.png");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetWidth(), 3);

  Edit("EditBitmapUri")->setText("http://pictures.example/lib/");
  dialog->findChild<QPushButton*>("ButtonApply")->click();
  EXPECT_TRUE(QTest::qWaitFor([] { return rBitmapReader::GetLibrary() == "http://pictures.example/lib/"; }, 5000));
  rString why;
  // With a web address as the library the lookup gives no picture, but it has to give a reason.
  EXPECT_EQ(rBitmapReader::ReadLibraryTexture("grain.png", &why), nullptr);
  EXPECT_FALSE(why.IsEmpty());
  // The library is shared by the whole process. Without this reset, later tests would still look
  // in the address set here.
  rBitmapReader::InitLibrary(nullptr);
}

TEST_F(OptionsDialogTest, WebRootsReplaceTheirMapsAfterTheFirstEntry) {
  // Old web roots (their maps in the component map, one of them first) and
  // three new ones, of which the first and the third hold a map.
  for (const char* d : {"old1", "old2", "webA", "webB", "webC"}) fs::create_directories(tmp.Path() / d);
  // Empty files suffice, as the test compares the addresses of the maps and not their contents.
  // webB gets none.
  for (const char* d : {"webA", "webC"}) zstest::WriteFile(tmp / (std::string(d) + "/moxel.map"), "");
  // The trailing slash makes the address that of a folder, so that "moxel.map" can be appended
  // directly.
  auto dirUri = [this](const char* d) { return FileUri(Dir(d)) + "/"; };
  rCatalogueList old;
  old.Add(TFormBrowser::cataloguedata("Old1", rUri(dirUri("old1"))));
  old.Add(TFormBrowser::cataloguedata("Old2", rUri(dirUri("old2"))));
  rEnvironment::SetValue(rEnvironment::GetGlobal(), "Moxel.List", old, rEnvironment::Persisted);
  // The first entry is the map of an old web root on purpose. Applying keeps whatever is first,
  // removes old1's map from the third place and inserts the maps of webA and webC behind the first
  // entry: old2, webA, webC, other, last.
  SetStrings("Moxel.ComponentMap",
             {dirUri("old2") + "moxel.map", "moxel:other.map", dirUri("old1") + "moxel.map", "moxel:last.map"});

  ValidPaths("x," + Dir("a"));
  Edit("EditWebRootUri")
      ->setText(QString::fromStdString("A," + dirUri("webA") + ";B," + dirUri("webB") + ";C," + dirUri("webC")));
  ASSERT_TRUE(dialog->ApplyPathSettings());
  EXPECT_EQ(Strings("Moxel.ComponentMap"),
            (std::vector<std::string>{dirUri("old2") + "moxel.map", dirUri("webA") + "moxel.map",
                                      dirUri("webC") + "moxel.map", "moxel:other.map", "moxel:last.map"}));
  const auto listed = rEnvironment::GetValue<rCatalogueList>(rEnvironment::GetGlobal(), "Moxel.List");
  ASSERT_EQ(listed.Count(), 3);
  EXPECT_EQ(listed[1].Name.Str(), "B");  // kept without a map
  EXPECT_EQ(listed[1].Uri.GetString().Str(), dirUri("webB"));
  dialog->LoadPathSettings();
  // Web roots are shown as addresses, unlike local roots, which come back as paths.
  EXPECT_EQ(Edit("EditWebRootUri")->text().toStdString(),
            "A," + dirUri("webA") + ";B," + dirUri("webB") + ";C," + dirUri("webC"));

  // An empty field empties the list and takes the web maps out again.
  Edit("EditWebRootUri")->clear();
  ASSERT_TRUE(dialog->ApplyPathSettings());
  EXPECT_EQ(rEnvironment::GetValue<rCatalogueList>(rEnvironment::GetGlobal(), "Moxel.List").Count(), 0);
  // The first entry stays this time as well, and the other entries keep their order.
  EXPECT_EQ(Strings("Moxel.ComponentMap"),
            (std::vector<std::string>{dirUri("old2") + "moxel.map", "moxel:other.map", "moxel:last.map"}));
}

TEST_F(OptionsDialogTest, MapIsRebuiltOnTheFirstApplyWithChangedRootsOnly) {
  // The window may have stored roots when it started. Removing the key makes the first Apply a
  // change whatever the roots are.
  rEnvironment::GetGlobal()->SetEntry("Moxel.RootList", nullptr, 0);
  ValidPaths("x," + Dir("a"));
  ASSERT_TRUE(dialog->ApplyAll(false));
  EXPECT_EQ(generate.runs, 1);  // the key was not set
  // The second Apply finds the roots it has just stored and must not start the command again.
  ASSERT_TRUE(dialog->ApplyAll(false));
  EXPECT_EQ(generate.runs, 1);
  Edit("EditRootUri")->setText(QString::fromStdString("x," + Dir("a") + ";y," + Dir("b")));
  ASSERT_TRUE(dialog->ApplyAll(false));
  EXPECT_EQ(generate.runs, 2);
  // The same roots after showing them again are no change.
  dialog->LoadPathSettings();
  ASSERT_TRUE(dialog->ApplyAll(false));
  EXPECT_EQ(generate.runs, 2);
}

TEST_F(OptionsDialogTest, LanguagesComeFromArchiveNamesAndAChangeIsStoredAsTyped) {
  const fs::path lang = tmp.Path() / "lang";
  fs::create_directories(lang / "Fr.nwd");  // a folder, not an archive
  // The suffix counts in any case, so "En.NWD" gives "En". "en.nwd.bak" ends differently, and
  // "x.nwd.nwd" is left out because its name still contains the suffix once the last one is
  // removed.
  for (const char* f : {"En.NWD", "de.nwd", "en.nwd.bak", "x.nwd.nwd", "readme.txt"})
    zstest::WriteFile((lang / f).string(), "");
  rEnvironment* env = rEnvironment::GetGlobal();
  rEnvironment::SetValue(env, "L10n.Base", rStoreString(FileUri(lang.string()).c_str()), 0);
  rEnvironment::SetValue(env, "L10n.Language", rStoreString("En"), 0);
  dialog->LoadLanguages();
  QStringList items;
  for (int i = 0; i < Combo("ComboBoxLanguages")->count(); ++i) items << Combo("ComboBoxLanguages")->itemText(i);
  // A folder listing has no dependable order. This sort is case-sensitive, which puts "En" before
  // "de".
  items.sort();
  EXPECT_EQ(items, (QStringList{"En", "de"}));
  EXPECT_EQ(Combo("ComboBoxLanguages")->currentText(), "En");

  ValidPaths("x," + Dir("a"));
  ASSERT_TRUE(dialog->ApplyPathSettings());
  // ValidPaths typed the language that is stored already, so no notice about a change may appear.
  EXPECT_TRUE(Boxes().empty());
  Combo("ComboBoxLanguages")->setEditText("Klingon");  // no archive: stored as typed
  ASSERT_TRUE(dialog->ApplyPathSettings());
  EXPECT_EQ(rEnvironment::GetValue<rStoreString>(env, "L10n.Language").Str(), "Klingon");
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "The language will be changed, next time you start the program. | Changing Language"});
}

TEST_F(OptionsDialogTest, OnlyLanguageArchivesAreListedAndTheStoredLanguageIsTheText) {
  const fs::path lang = tmp.Path() / "nolang";
  fs::create_directories(lang);
  rEnvironment* env = rEnvironment::GetGlobal();
  rEnvironment::SetValue(env, "L10n.Base", rStoreString(FileUri(lang.string()).c_str()), 0);
  // A stored language without an archive: it must be the text of the box without becoming an entry
  // of its list.
  rEnvironment::SetValue(env, "L10n.Language", rStoreString("de"), 0);  // chosen, not yet in force
  dialog->LoadLanguages();
  QStringList items;
  for (int i = 0; i < Combo("ComboBoxLanguages")->count(); ++i) items << Combo("ComboBoxLanguages")->itemText(i);
  // The list holds the archives of the folder and nothing else: the
  // language in force is offered only through its archive.
  EXPECT_TRUE(items.isEmpty()) << items.join(',').toStdString();
  EXPECT_EQ(Combo("ComboBoxLanguages")->currentText(), "de");
}

TEST_F(OptionsDialogTest, ClockFormatIsLoadedAndGivenToTheSimulation) {
  rEnvironment* env = rEnvironment::GetGlobal();
  env->SetEntry("CurrentProduct.Simulation.SimulationScale", nullptr, 0);
  dialog->LoadTimeScale();
  // Without a stored key the second format is the default.
  EXPECT_EQ(Combo("TimeScaleComboBox")->currentIndex(), 1);
  EXPECT_EQ(Combo("TimeScaleComboBox")->count(), 5);
  rEnvironment::SetValue(env, "CurrentProduct.Simulation.SimulationScale", rStoreInt(3), 1);
  dialog->LoadTimeScale();
  // The stored number is the index of the entry: 3 is the fourth of the five formats.
  EXPECT_EQ(Combo("TimeScaleComboBox")->currentText(), "Months : Days : Hours");
  Combo("TimeScaleComboBox")->setCurrentIndex(0);
  dialog->ApplyTimeScale();
  EXPECT_EQ(rEnvironment::GetValue<rStoreInt>(env, "CurrentProduct.Simulation.SimulationScale").value, 0);
  EXPECT_EQ(env->GetKeyFlags("CurrentProduct.Simulation.SimulationScale"), rEnvironment::Persisted);
  // Applying must reach both places, the key for the next start and the running simulation.
  EXPECT_EQ(Sim()->GetTimeScale(), 0);
}

TEST_F(OptionsDialogTest, TheClockPageIsDecidedOnceWhenTheDialogIsMade) {
  // The main window makes its tool windows before it sets its "ZEMO"
  // product: its own dialog hides the page all the same, and keeps it so
  // whatever product comes later.
  auto* own = qobject_cast<TFormOptions*>(GetFormByName("FormOptions"));
  ASSERT_NE(own, nullptr);
  // The product is already set at this point, so the hidden page below can't be explained by a
  // product that is still missing.
  ASSERT_EQ(window->GetCurrentProduct()->GetProduct().FamilyName, rString("ZEMO"));
  QTabWidget* pages = own->findChild<QTabWidget*>("PageControl1");
  EXPECT_FALSE(pages->isTabVisible(2));
  // A copy, so a changed family name takes effect only through SetProduct.
  rProductInfo product = window->GetCurrentProduct()->GetProduct();
  product.FamilyName = "Cellworks";
  window->GetCurrentProduct()->SetProduct(product);
  EXPECT_FALSE(pages->isTabVisible(2)) << "the page followed a later product";
  // A dialog made under that product shows it, and keeps it after the
  // "ZEMO" product comes back.
  auto made = std::make_unique<TFormOptions>(window.get());
  // The second dialog is held by the test and deleted before the window, its parent, which by then
  // no longer lists it as a child.
  QTabWidget* madePages = made->findChild<QTabWidget*>("PageControl1");
  EXPECT_TRUE(madePages->isTabVisible(2));
  product.FamilyName = "ZEMO";
  window->GetCurrentProduct()->SetProduct(product);
  EXPECT_TRUE(madePages->isTabVisible(2)) << "the page followed a later product";
}

TEST_F(OptionsDialogTest, AFirstStartMakesTheBitmapAndMaterialFoldersSoOkAndApplyPass) {
  // A fresh install: no folder keys, the component folder of the settings.
  Sim()->SetDsgTraverser(nullptr);
  // This deletes the fixture's dialog as well; the member is set anew further down, and nothing
  // may use it in between.
  window.reset();
  rEnvironment* env = rEnvironment::GetGlobal();
  const char* const folderKeys[] = {"Moxel.RootUri", "Moxel.MyComponents", "Moxel.MyLayouts",
                                    "Moxel.SystemMaterialUri", "Moxel.LegacyMaterialUri"};
  // TearDown does not know these five keys, so the test saves them and restores them itself. The
  // bitmap and material keys below are among those TearDown restores.
  std::vector<std::pair<rBagEntry*, int>> folderKept;
  for (const char* key : folderKeys) {
    const rBagEntry* e = env->GetPtr(key);
    folderKept.emplace_back(e ? e->Clone() : nullptr, env->GetKeyFlags(key));
  }
  for (const char* key : folderKeys) env->SetEntry(key, nullptr, 0);
  for (const char* key : {"Moxel.BitmapUri", "Moxel.MaterialUri"}) env->SetEntry(key, nullptr, 0);
  const fs::path components = tmp.Path() / "Modulons 2.4";
  {
    // The block ends the settings object after its sync, so the path is in the user's file before
    // the new window starts and looks for it.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Modulons", "2.4");
    settings.setValue("ComponentPath", QString::fromStdString(components.string()));
    settings.sync();
  }
  window = std::make_unique<TFormMain>(nullptr,
                                       new rParameterInfo(nullptr, {"Zemostudio"}, rString(tmp / "Zemostudio")));
  Sim()->SetDsgTraverser(&traverser);
  window->GetCommandManager()->RegisterCommand("simGenerateMoxelMap", &generate);
  {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Modulons", "2.4");
    // Taken out as soon as the window has started: this is the user's real settings file, and the
    // temporary path must not remain in it.
    settings.remove("ComponentPath");
    settings.sync();
  }
  // Starting the window has to create both folders, because the path checks refuse a folder that
  // does not exist.
  EXPECT_TRUE(fs::is_directory(components / "My Bitmaps"));
  EXPECT_TRUE(fs::is_directory(components / "My Materials"));

  // The window's own dialog takes its fields as stored, and both buttons
  // write.
  dialog = qobject_cast<TFormOptions*>(GetFormByName("FormOptions"));
  ASSERT_NE(dialog, nullptr);
  dialog->show();
  EXPECT_TRUE(fs::is_directory(Edit("EditBitmapUri")->text().toStdString()));
  EXPECT_TRUE(fs::is_directory(Edit("EditMaterialUri")->text().toStdString()));
  // The root is the one field filled by hand; bitmaps and materials stay as the start left them.
  Edit("EditRootUri")->setText(QString::fromStdString("Main," + Dir("a")));
  EXPECT_TRUE(dialog->ApplyAll(false));
  // The first box is read only when the expectation fails, and then the list is not empty.
  EXPECT_TRUE(Boxes().empty()) << Boxes().front();
  EXPECT_TRUE(dialog->ApplyAll(true));
  // The window deleted next owns this dialog.
  dialog = nullptr;
  Sim()->SetDsgTraverser(nullptr);
  window.reset();
  for (std::size_t i = 0; i < std::size(folderKeys); ++i)
    env->SetEntry(folderKeys[i], folderKept[i].first, folderKept[i].second);
  // TearDown reaches the simulation context through the window, so there must be one again. It is
  // made after the folder keys are back, so that it starts with the values of before the test.
  window = std::make_unique<TFormMain>(nullptr,
                                       new rParameterInfo(nullptr, {"Zemostudio"}, rString(tmp / "Zemostudio")));
  Sim()->SetDsgTraverser(&traverser);
}

TEST_F(OptionsDialogTest, TheZemoFamilyHidesTheClockPageYetItsValueIsStillWritten) {
  // The family name is compared with its case: "zemo" keeps the page.
  for (const auto& [family, hidden] : {std::pair{"ZEMO", true}, std::pair{"zemo", false}, std::pair{"Cellworks", false}}) {
    rProductInfo product = window->GetCurrentProduct()->GetProduct();
    product.FamilyName = family;
    window->GetCurrentProduct()->SetProduct(product);
    // A new dialog for each family, because the page is decided while the dialog is being made.
    auto* made = new TFormOptions(window.get());
    EXPECT_EQ(made->findChild<QTabWidget*>("PageControl1")->isTabVisible(2), !hidden) << family;
    made->show();
    // Set after show(), which loads the fields and would overwrite it. The box is usable although
    // its page may be hidden.
    made->findChild<QComboBox*>("TimeScaleComboBox")->setCurrentIndex(4);
    made->findChild<QLineEdit*>("EditBitmapUri")->setText(QString::fromStdString(Dir("bitmaps")));
    made->findChild<QLineEdit*>("EditMaterialUri")->setText(QString::fromStdString(Dir("materials")));
    made->findChild<QLineEdit*>("EditRootUri")->setText(QString::fromStdString("x," + Dir("a")));
    EXPECT_TRUE(made->ApplyAll(true)) << family;
    EXPECT_EQ(rEnvironment::GetValue<rStoreInt>(rEnvironment::GetGlobal(), "CurrentProduct.Simulation.SimulationScale")
                  .value,
              4)
        << family;
    // Back to 1, so that the 4 expected in the next round has to come from that round's own Apply.
    rEnvironment::SetValue(rEnvironment::GetGlobal(), "CurrentProduct.Simulation.SimulationScale", rStoreInt(1), 1);
    delete made;
  }
}

TEST_F(OptionsDialogTest, RootListEditorMovesRemovesAddsAndCancelKeepsTheField) {
  Edit("EditRootUri")->setText("A,/a;B,/b;C,/c");
  // Each step: the button, the row selected before it (-1: none), the list after.
  struct Step {
    // The tags are 1 for add, 2 for remove, 3 for up and 4 for down.
    int tag, row;
    QStringList after;
  };
  // The steps build on each other. From A, B, C, moving row 0 down gives B, A, C; moving row 2 up
  // gives B, C, A; removing row 1 gives B, A. Moves past either end and a removal without a
  // selection change nothing.
  const std::vector<Step> steps = {
      {3, 0, {"A,/a", "B,/b", "C,/c"}},  // "Move Up" on the first
      {4, 2, {"A,/a", "B,/b", "C,/c"}},  // "Move Down" on the last
      {4, 0, {"B,/b", "A,/a", "C,/c"}},
      {3, 2, {"B,/b", "C,/c", "A,/a"}},
      {2, -1, {"B,/b", "C,/c", "A,/a"}},  // "Remove" without a selection
      {2, 1, {"B,/b", "A,/a"}},
      {1, -1, {"B,/b", "A,/a", "New,/new"}},  // "Add" through the add dialog
  };
  std::vector<std::string> titles;
  // Replaces the modal run of a form; true stands for its OK button. The add button opens its form
  // from inside the list form, so this function is entered a second time while the first call is
  // still running, and the object name tells the two apart.
  dialog->RunDialog = [&](QDialog& form) {
    titles.push_back(form.windowTitle().toStdString());
    if (form.objectName() == "AddRootForm") {
      form.findChild<QLineEdit*>("DescriptionEdit")->setText("New");
      form.findChild<QLineEdit*>("AddressEdit")->setText("/new");
      return true;
    }
    auto* list = form.findChild<QListWidget*>("RootList");
    for (const Step& s : steps) {
      list->setCurrentRow(s.row);
      // With row -1 the selection is cleared too, so the button finds neither a current nor a
      // selected row.
      if (s.row < 0) list->clearSelection();
      dialog->RootListButton(s.tag, list, false);
      QStringList items;
      for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
      EXPECT_EQ(items, s.after) << "tag " << s.tag << " row " << s.row;
    }
    return true;
  };
  dialog->EditRootList(false);
  EXPECT_EQ(Edit("EditRootUri")->text(), "B,/b;A,/a;New,/new");
  // Two titles in all: the list form ran once, and the add form once from inside it.
  EXPECT_EQ(titles, (std::vector<std::string>{"Moxelbook Root Directories", "Add Root"}));

  dialog->RunDialog = [&](QDialog& form) {
    // takeItem hands the item over to the caller, hence the delete. The form is then cancelled,
    // and its shortened list must not reach the field.
    delete form.findChild<QListWidget*>("RootList")->takeItem(0);
    return false;
  };
  dialog->EditRootList(true);
  EXPECT_EQ(Edit("EditRootUri")->text(), "B,/b;A,/a;New,/new");
}

// With a language whose table has the add dialog's words, its title and
// buttons are translated and its two labels stay as the form has them.
TEST_F(OptionsDialogTest, TheAddDialogsLabelsStayUntranslated) {
  zstest::TempDir languages;
  std::string table;
  // The table does hold words for both labels. If they still show the English text, that is the
  // dialog's doing and not a missing entry.
  for (const auto& [k, v] : std::vector<std::pair<const char*, const char*>>{
           {"Description:", "Beschreibung:"}, {"Address:", "Adresse:"}, {"Add Web Root", "Web-Wurzel hinzu"},
           {"Cancel", "Abbrechen"}})
    table += std::string(rStrTrie::Escape(k).c_str()) + "\t" + rStrTrie::Escape(v).c_str() + "\n";
  // Both modules get the same table, each in its own .dat inside one archive, chosen by the
  // fragment of the address.
  for (const char* module : {"Kinetra", "rPelixon"}) {
    rUri uri(("file://" + (languages / "de.nwd")).c_str());
    uri.SetFragment((std::string(module) + ".dat").c_str());
    std::unique_ptr<rStream> out(uri.Open(14));
    ASSERT_TRUE(out && out->Assert());
    out->WriteText(table.c_str());
    out->Close();
  }
  rEnvironment* env = rEnvironment::GetGlobal();
  rEnvironment::SetValue(env, "L10n.Base", rStoreString(("file://" + languages.Path().string()).c_str()),
                         rEnvironment::RunTime);
  rEnvironment::SetValue(env, "L10n.Language", rStoreString("de"), rEnvironment::RunTime);
  // Drops the words already loaded, so that the next lookup reads the language just set.
  rxltUnload();
  std::vector<std::string> seen;
  dialog->RunDialog = [&](QDialog& form) {
    // The first form to run is the list, which presses add with the web flag below; that brings
    // this function back for the add form, whose texts are recorded before it is cancelled.
    if (form.objectName() == "AddWebRootForm") {
      seen = {form.windowTitle().toStdString(), form.findChild<QLabel*>("DescriptionLabel")->text().toStdString(),
              form.findChild<QLabel*>("AddressLabel")->text().toStdString(),
              form.findChild<QPushButton*>("Cancel")->text().toStdString()};
      return false;
    }
    dialog->RootListButton(1, form.findChild<QListWidget*>("RootList"), true);
    return false;
  };
  dialog->EditRootList(true);
  // The loaded words go before the next test, along with the temporary archive they came from.
  rxltUnload();
  EXPECT_EQ(seen, (std::vector<std::string>{"Web-Wurzel hinzu", "Description:", "Address:", "Abbrechen"}));
}

TEST_F(OptionsDialogTest, FolderChoosersFillTheirFieldAndACancelLeavesIt) {
  std::vector<std::string> asked;
  QString answer;  // empty: the user cancels
  // Replaces the folder chooser. The answer is captured by reference, so assigning it later
  // changes what the next chooser returns.
  dialog->AskFolder = [&](const QString& title, const QString& start, QString& chosen) {
    asked.push_back(title.toStdString() + " @ " + start.toStdString());
    chosen = answer;
    return !answer.isEmpty();
  };
  Edit("EditMaterialUri")->setText("/start/materials");
  dialog->findChild<QPushButton*>("ButtonMaterialsBrowse")->click();
  // The cancelled chooser handed back an empty path, which must not overwrite the field.
  EXPECT_EQ(Edit("EditMaterialUri")->text(), "/start/materials");
  answer = "/chosen/bitmaps";
  Edit("EditBitmapUri")->setText("/start/bitmaps");
  dialog->findChild<QPushButton*>("ButtonBitmapsBrowse")->click();
  EXPECT_EQ(Edit("EditBitmapUri")->text(), "/chosen/bitmaps");

  // The add dialog's "..." fills the address of a local root.
  answer = "/chosen/root";
  dialog->RunDialog = [&](QDialog& form) {
    if (form.objectName() == "AddRootForm") {
      form.findChild<QLineEdit*>("DescriptionEdit")->setText("Mine");
      form.findChild<QLineEdit*>("AddressEdit")->setText("/start/root");
      // The chooser starts from the address typed just before and replaces it, which is why the
      // root ends up with the chosen folder and not with "/start/root".
      form.findChild<QPushButton*>("AddressBrowse")->click();
      return true;
    }
    dialog->RootListButton(1, form.findChild<QListWidget*>("RootList"), false);
    return true;
  };
  // Emptied so that the field holds nothing but the root added here.
  Edit("EditRootUri")->clear();
  dialog->EditRootList(false);
  EXPECT_EQ(Edit("EditRootUri")->text(), "Mine,/chosen/root");
  EXPECT_EQ(asked, (std::vector<std::string>{"Select a directory for Materials @ /start/materials",
                                             "Select a directory for Bitmaps @ /start/bitmaps",
                                             "Select a directory for Root @ /start/root"}));
}

// --- "3D World" --------------------------------------------------------------------------------------------

TEST_F(OptionsDialogTest, NumericFieldsKeepTheirLimitsAndRestoreTheLastValue) {
  // Loading also gives each field its last accepted value, to which a refused entry falls back.
  dialog->LoadWorldSettings();
  struct Case {
    const char* field;
    const char* text;
    std::string message;  // empty: accepted
  };
  // The limits belong to the range: 0.001, 1000000, 1 and 5 are accepted. "nan" and "inf" count as
  // numbers and fail the range, "12ab" is no number at all, and "2.5" is refused because the width
  // takes integers. The rows run in order, each accepted value being the one a later row on that
  // field restores.
  const Case cases[] = {
      {"EditSpacingX", "0.001", ""},
      {"EditSpacingX", "1000000", ""},
      {"EditSpacingX", "0.0009",
       "Variable value outside limits (0.001 - 1e+06)\nYour original value has been reset."},
      {"EditSpacingX", "12ab",
       "Only floating point values are allowed.\nValid limits are: (0.001 - 1e+06)\nYour original values has been "
       "reset."},
      {"EditSpacingY", "nan", "Variable value outside limits (0.001 - 1e+06)\nYour original value has been reset.)"},
      {"EditFloorSizeX", "1", ""},
      {"EditFloorSizeX", "0.5", "Variable value outside limits (1 - 1e+06)\nYour original value has been reset.)"},
      {"EditFloorSizeY", "inf", "Variable value outside limits (1 - 1e+06)\nYour original value has been reset.)"},
      {"EditMajorLineWidth", "5", ""},
      {"EditMajorLineWidth", "2.5",
       "Only integer are allowed.\nValid limits are: (1 - 5)\nYour original value has been reset."},
      {"EditMajorLineWidth", "6", "Variable value outside limits (1 - 5)\nYour original value has been reset.)"},
  };
  for (const Case& c : cases) {
    dLogDialog::Default().ClearLog();
    QLineEdit* field = Edit(c.field);
    const QString before = field->text();
    field->setText(c.text);
    EXPECT_EQ(dialog->NumericFieldExit(field), c.message.empty()) << c.field << " " << c.text;
    if (c.message.empty()) {
      EXPECT_TRUE(Boxes().empty());
      EXPECT_EQ(field->text(), c.text);
    } else {
      EXPECT_EQ(Boxes(), std::vector<std::string>{c.message + " | Information"}) << c.field << " " << c.text;
      // The last accepted value comes back as the field writes numbers.
      EXPECT_EQ(field->text(), QString::asprintf("%g", before.toDouble())) << c.field << " " << c.text;
    }
  }
}

// The finest spacing the fields take (0.001 on both axes) under the default
// plate would be twenty million grid lines of several gigabytes: the floor
// leaves its grid out within the memory budget, keeps its plate, and so does
// the next start that reads the stored spacing.
TEST_F(OptionsDialogTest, TheFinestGridSpacingLeavesTheGridOutNowAndAtTheNextStart) {
  dialog->LoadWorldSettings();
  for (const char* name : {"EditSpacingX", "EditSpacingY"}) {
    Edit(name)->setText("0.001");
    // Leaving the field is what accepts the typed value; this call stands in for it before the
    // settings are applied.
    ASSERT_TRUE(dialog->NumericFieldExit(Edit(name)));
  }
  dialog->ApplyWorldSettings();
  rEnvironment* env = rEnvironment::GetGlobal();
  EXPECT_EQ(rEnvironment::GetValue<rStoreDouble>(env, "World.Grid.SpacingX").value, 0.001);
  // The first round looks at the floor right after Apply, the second at the floor of a new window
  // that read the stored spacing.
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start == 0 ? "applied" : "next start");
    // Fetched again in each round, since the floor of the first one is destroyed with its window.
    const rFloorSet& floor = Sim()->Floor;
    EXPECT_EQ(floor.GetSpacingY(), 0.001);
    // The count follows from the size and the spacing even though no line is built: a plate of
    // 10000 would give 10000 / 0.001 * 0.5 = 5000000.
    EXPECT_EQ(floor.GetGridCountX(), int(floor.GetSizeX() / 0.001 * 0.5));
    EXPECT_EQ(floor.GetMinorGrid()->LineCount() + floor.GetMajorGrid()->LineCount(), 0);
    EXPECT_EQ(floor.GetPlate()->PolygonCount(), 1);
    if (start == 0) {
      Sim()->SetDsgTraverser(nullptr);
      // The fixture's dialog goes with the window and is not used again in this test.
      window.reset();
      window = std::make_unique<TFormMain>(nullptr,
                                           new rParameterInfo(nullptr, {"Zemostudio"}, rString(tmp / "Zemostudio")));
      Sim()->SetDsgTraverser(&traverser);
      // What the view does once its context is ready (it has none here).
      Sim()->ReadEnvironment();
    }
  }
}

TEST_F(OptionsDialogTest, AFractionalWidthIsShownTruncatedAndRestoredExactly) {
  rFloorSet& floor = Sim()->Floor;
  // The width can hold a fraction, but the field takes integers.
  floor.SetMajorWidth(2.7f);
  dialog->LoadWorldSettings();
  QLineEdit* width = Edit("EditMajorLineWidth");
  EXPECT_EQ(width->text(), "2");
  // 9 is above the limit of 5. The refusal restores the exact value kept at loading, so the field
  // changes from "2" to "2.7".
  width->setText("9");
  EXPECT_FALSE(dialog->NumericFieldExit(width));
  EXPECT_EQ(width->text(), "2.7");
  // What is applied is the kept number and not the truncated text shown at first, so opening and
  // applying the dialog does not alter the width.
  dialog->ApplyWorldSettings();
  EXPECT_FLOAT_EQ(floor.GetMajorWidth(), 2.7f);
}

TEST_F(OptionsDialogTest, UnlistedStyleAndThresholdShowTheirFallbacksAndWriteThem) {
  struct Case {
    int style;
    double threshold;
    const char *styleShown, *thresholdShown;
    int styleWritten;
    double thresholdWritten;
  };
  // An unlisted style shows "None", whose code is 11: style 7 is therefore written back as 11. A
  // threshold is cut to an integer before it is looked up, so 15.9 finds "15 pixels" and is
  // written as 15, while 7 is not listed and falls back to 1.
  const Case cases[] = {
      {11, 7, "None", "1 pixel", 11, 1},
      {7, 15.9, "None", "15 pixels", 11, 15},
      {5, 20, "Every 5th Line", "20 pixels", 5, 20},
      {10, 1e300, "Every 10th Line", "1 pixel", 10, 1},  // beyond the integers
  };
  for (const Case& c : cases) {
    Sim()->Floor.SetMajorStyle(c.style);
    traverser.SetDetailThreshold(c.threshold);
    dialog->LoadWorldSettings();
    EXPECT_EQ(Combo("ComboBoxMajorLineStyle")->currentText(), c.styleShown);
    EXPECT_EQ(Combo("ComboBoxDisplayThreshold")->currentText(), c.thresholdShown);
    dialog->ApplyWorldSettings();
    EXPECT_EQ(Sim()->Floor.GetMajorStyle(), c.styleWritten);
    EXPECT_EQ(traverser.GetDetailThreshold(), c.thresholdWritten);
    rEnvironment* env = rEnvironment::GetGlobal();
    EXPECT_EQ(rEnvironment::GetValue<rStoreInt>(env, "World.Grid.MajorStyle").value, c.styleWritten);
    EXPECT_EQ(rEnvironment::GetValue<rStoreDouble>(env, "Render.Platform.SetSizeCull.Threshold").value,
              c.thresholdWritten);
  }
}

TEST_F(OptionsDialogTest, DefaultThenCancelChangesNothingDefaultThenApplyWritesTheDefaults) {
  rFloorSet& floor = Sim()->Floor;
  // Three values that differ from the defaults, so that a default slipping through would show.
  floor.SetSpacingX(250);
  floor.SetFloorEnabled(false);
  traverser.SetBackgroundColor(1, 1, 1);
  dialog->show();  // loads the controls
  rEnvironment* env = rEnvironment::GetGlobal();
  // The whole environment as text, to catch a change in any key and not just in those of this
  // page. The element belongs to the caller and is deleted once its text is taken.
  const auto stored = [env] {
    rXMLTree::Element* e = env->Serialize();
    rString text = e->ToString();
    delete e;
    return text.Str();
  };
  const std::string before = stored();
  dialog->findChild<QPushButton*>("ButtonDefault")->click();
  // The button fills the controls and nothing else; floor, traverser and keys follow at Apply.
  EXPECT_EQ(Edit("EditSpacingX")->text(), "1000");
  dialog->findChild<QPushButton*>("ButtonCancel")->click();
  EXPECT_EQ(floor.GetSpacingX(), 250);
  EXPECT_FALSE(floor.GetFloorEnabled());
  EXPECT_EQ(traverser.GetBackgroundColor()[0], 1.0f);
  EXPECT_EQ(stored(), before);

  // Cancel closed the dialog. Showing it again loads the controls anew, and the defaults are then
  // requested a second time.
  dialog->show();
  dialog->ButtonDefaultClick();
  dialog->ApplyWorldSettings();
  const rStoreVector bg = rEnvironment::GetValue<rStoreVector>(env, "World.Background.Color");
  // The default background is the byte colour 0, 98, 196, stored as fractions of 255; the
  // tolerance allows for the rounding of the division.
  EXPECT_NEAR(bg.x, 0.0, 1e-6);
  EXPECT_NEAR(bg.y, 98.0 / 255.0, 1e-6);
  EXPECT_NEAR(bg.z, 196.0 / 255.0, 1e-6);
  EXPECT_EQ(floor.GetSpacingX(), 1000);
  EXPECT_EQ(floor.GetMajorStyle(), 10);
  EXPECT_TRUE(floor.GetFloorEnabled());
  const rStoreVector minor = rEnvironment::GetValue<rStoreVector>(env, "World.Grid.MinorColor");
  EXPECT_NEAR(minor.x, 128.0 / 255.0, 1e-6);
  EXPECT_EQ(env->GetKeyFlags("World.Background.Color"), rEnvironment::Persisted);
}

TEST_F(OptionsDialogTest, ColoursTruncateToBytesAndAutoResizeTravelsWithTheFloorOff) {
  rMaterial* floorMaterial = Sim()->Floor.GetFloorMaterial();
  // Cut to bytes: 0.999 * 255 = 254.7 gives FE, 0.5 * 255 = 127.5 gives 7F, and 0.0039 * 255 =
  // 0.99 gives 00. Red is the lowest byte of the word, hence 0x007FFE.
  floorMaterial->SetDiffuse(0.999f, 0.5f, 0.0039f);
  Sim()->Floor.SetFloorEnabled(true);
  Sim()->SetAutoResizeFloor(true);
  dialog->LoadWorldSettings();
  EXPECT_EQ(TFormOptions::ColourWord(dialog->FieldColour(Edit("EditFloorColor"))), 0x007FFEu);
  // A channel above 1 stays in its byte: 1.2 times 255 would carry into
  // green (0x000132, another colour).
  floorMaterial->SetDiffuse(1.2f, 0.0f, 0.0f);
  dialog->LoadWorldSettings();
  EXPECT_EQ(TFormOptions::ColourWord(dialog->FieldColour(Edit("EditFloorColor"))), 0x0000FFu);
  floorMaterial->SetDiffuse(0.999f, 0.5f, 0.0039f);

  // The floor switched off greys "Auto Resize" with its check mark kept.
  Check("CheckBoxEnableFloor")->setChecked(false);
  EXPECT_FALSE(Check("CheckBoxAutoResizeFloor")->isEnabled());
  EXPECT_TRUE(Check("CheckBoxAutoResizeFloor")->isChecked());
  EXPECT_FALSE(Edit("EditFloorSizeX")->isEnabled());
  // The box is disabled but can still be changed from code. Its state has to be applied although
  // the floor is off.
  Check("CheckBoxAutoResizeFloor")->setChecked(false);
  // Replaces the colour chooser with a fixed answer; true means that a colour was chosen.
  dialog->AskColor = [](QColor& c) {
    c = QColor(10, 20, 30);
    return true;
  };
  dialog->findChild<QPushButton*>("ButtonSetColorMinorLine")->click();
  dialog->ApplyWorldSettings();
  EXPECT_FALSE(Sim()->GetAutoResizeFloor());
  EXPECT_FALSE(Sim()->Floor.GetFloorEnabled());
  const float* minor = Sim()->Floor.GetMinorGridMaterial()->GetDiffuse();
  // Green is the channel checked: byte 20 of the chosen colour as a fraction of 255.
  EXPECT_FLOAT_EQ(minor[1], 20.0f / 255.0f);
  EXPECT_EQ(rEnvironment::GetValue<rStoreInt>(rEnvironment::GetGlobal(), "World.Floor.AutoSize").value, 0);
}

}  // namespace

namespace {

// The world's default colours are rounded decimals just below the byte grid:
// silver 0.752941 shows as byte 191. An Apply that changed no colour keeps
// every colour as it was; written back from its swatch, silver would become
// 191/255 at the first Apply, a colour the user never touched.
TEST_F(OptionsDialogTest, AnApplyThatChangedNoColourKeepsEveryColourAsItWas) {
  rMaterial* floorMaterial = Sim()->Floor.GetFloorMaterial();
  floorMaterial->SetDiffuse(0.752941f, 0.752941f, 0.768627f);
  dialog->LoadWorldSettings();
  // 0.752941 * 255 = 191.99996 is cut to 191 (BF), and 0.768627 * 255 = 195.9999 to 195 (C3). Blue
  // is the highest byte, so the word is 0xC3BFBF.
  EXPECT_EQ(TFormOptions::ColourWord(dialog->FieldColour(Edit("EditFloorColor"))), 0xC3BFBFu);
  dialog->ApplyWorldSettings();
  const float* diffuse = Sim()->Floor.GetFloorMaterial()->GetDiffuse();
  // Compared exactly: a detour through the byte would give 191 / 255 = 0.74902.
  EXPECT_EQ(diffuse[0], 0.752941f);
  EXPECT_EQ(diffuse[2], 0.768627f);
}

}  // namespace
