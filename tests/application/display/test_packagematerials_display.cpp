// A component that uses one of the user's own materials, on its way to
// another machine, in the real main window from a fresh start: saved into
// the catalogue, packed with File > Create Component Package, whose message
// panel then names the material the package leaves behind with its
// component and says where the package was written; loaded where the
// material library lacks that material, the message panel names the
// material and the component. Materials every installation has (a system
// material, a plain colour) are not named.
// Screenshots: "packagematerials-1-written", "packagematerials-2-loaded".
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "apptestsupport.h"
#include "userfolders.h"
#include "commands/rcommander.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/ruri.h"
#include "mainwindow/unitmain.h"
#include "packages/unitpackagecreate.h"
#include "rt/rtcommand.h"
#include "rt/rtqtable.h"
#include "rt/rtstore.h"
#include "scene/rmaterial.h"
#include "service/rcommandmanager.h"
#include "service/rmatreader.h"
#include "simcontext/rsimcontext.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "startup/rqthooks.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"

namespace {

namespace fs = std::filesystem;

const char* const kPackageMaterialKeys[] = {
    "Moxel.RootUri",     "Moxel.BitmapUri",  "Moxel.SystemMaterialUri", "Moxel.LegacyMaterialUri",
    "Moxel.MaterialUri", "Moxel.MyComponents", "Moxel.MyLayouts",       "Moxel.MyDocuments",
    "Moxel.List",        "Moxel.RootList",   "Moxel.RootNames",         "Moxel.ComponentMap",
    "Moxel.LocalMap",    "L10n.Language",    "Scene.Lights"};

// Writes a material file of the names.
void PackageMaterialFile(const fs::path& file, std::initializer_list<const char*> names) {
  fs::create_directories(file.parent_path());
  rTQTable<rMaterial*> list;
  for (const char* name : names) list.Add(new rMaterial(name));
  const int written = rMatReader::WriteMatFromList(rUri::FromLocalPath(file.string().c_str()), list,
                                                   rMatReader::FindWriter(nullptr, "r3dsmat"));
  for (int i = 0; i < list.Count(); ++i) delete list[i];
  ASSERT_EQ(written, rMatReader::FileOk);
}

// Whether the message panel shows a text that holds every one of parts.
bool PackageMaterialPanelShows(std::initializer_list<std::string> parts) {
  QWidget* messages = GetFormByName("FormMessages");
  if (!messages) return false;
  for (QWidget* c : messages->findChildren<QWidget*>()) {
    // One message (a line of the panel) holds them all.
    for (const QString& line : c->property("plainText").toString().split('\n')) {
      bool all = !line.isEmpty();
      for (const std::string& p : parts) all = all && line.contains(QString::fromStdString(p));
      if (all) return true;
    }
  }
  return false;
}

class PackageMaterials : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallQtHooks();
    for (const char* key : kPackageMaterialKeys) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
    previousBox = dIzuzDialog::SetGlobal(&dLogDialog::Default());
    dLogDialog::Default().ClearLog();
    folders.emplace(tmp.Path());
    components = folders->Components();
    // The program's system materials hold a "Steel"; the user's own folder
    // a "MyBlue".
    const fs::path system = tmp.Path() / "prog" / "Materials" / "SystemMaterials.3ds";
    ASSERT_NO_FATAL_FAILURE(PackageMaterialFile(system, {"Steel"}));
    rEnvironment::SetValue(rEnvironment::GetGlobal(), "Moxel.SystemMaterialUri",
                           rStoreString(rUri::FromLocalPath(system.string().c_str()).GetString()), 1);
    ASSERT_NO_FATAL_FAILURE(PackageMaterialFile(components / "My Materials" / "mine.3ds", {"MyBlue"}));
  }
  void TearDown() override {
    window.reset();
    ClearFormSlot("FormPackageCreate");
    rMatReader::ClearLibrary();
    for (const char* key : kPackageMaterialKeys) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
    folders.reset();
    dLogDialog::Default().ClearLog();
    dIzuzDialog::SetGlobal(previousBox == &dLogDialog::Default() ? nullptr : previousBox);
    RemoveQtHooks();
  }
  void Start() {
    window = zsapptest::MakeMainWindow(tmp, "", {});
    window->resize(1400, 900);
    window->show();
    ASSERT_TRUE(zsapptest::WaitUntilDrawn(*window, false));
  }
  QAction* MenuItem(std::initializer_list<const char*> path) { return zsapptest::MenuBarItem(*window, path); }
  rCommandManager& Manager() { return window->GetCommandManager()->GetManager(); }
  rSimNode* World() { return window->GetSimContext()->Simulation.GetWorld(); }

  zstest::TempDir tmp;
  fs::path components;
  std::optional<zsapptest::UserFolders> folders;
  std::unique_ptr<TFormMain> window;
  dIzuzDialog* previousBox = nullptr;
};

TEST_F(PackageMaterials, APackageNamesTheUsersMaterialItLeavesBehindAndTheLoadNamesItMissing) {
  ASSERT_NO_FATAL_FAILURE(Start());
  rMaterial* mine = rMatReader::FindMaterial("MyBlue");
  ASSERT_TRUE(mine && !mine->IsSystem()) << "the user's material is not in the library";

  // The sample arm painted in the user's material, a system material and a
  // plain colour, saved into the catalogue.
  std::string text = zstest::ReadFile(zstest::SamplePath("arm.rsc"));
  // Without the sample's identifier: the second machine reads the file
  // rather than reusing a component of that identifier.
  const std::size_t id = text.find("NWID \"sample-arm\"");
  ASSERT_NE(id, std::string::npos);
  text.erase(id, text.find('\n', id) - id);
  for (const char* to : {"\"MyBlue\"", "\"Steel\""}) {
    const std::size_t at = text.find("\"dark grey\"");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 11, to);
  }
  const std::string painted = tmp / "arm.rsc";
  zstest::WriteFile(painted, text);
  ASSERT_TRUE(Manager().Execute("simLoadLayout", 0,
                                new rTEventParam1<const rUri&>(rUri::FromLocalPath(painted.c_str()))));
  auto* arm = dynamic_cast<rSimResource*>(zsapptest::FindNode(World(), "Arm"));
  ASSERT_NE(arm, nullptr);
  const fs::path saved = components / "Moxel" / "Mine" / "Arm.nwm";
  fs::create_directories(saved.parent_path());
  ASSERT_TRUE(Manager().Execute("simSaveComponent", 0,
                                new rTEventParam3<const rUri&, rSimResource*, bool>(
                                    rUri::FromLocalPath(saved.string().c_str()), arm, false)));
  ASSERT_TRUE(fs::is_regular_file(saved));

  // File > Create Component Package with the "Mine" folder checked; the
  // window lists the catalogue's root.
  rEnvironment::StoreList roots;
  roots.Add(rStoreString(rUri::FromLocalPath(((components / "Moxel").string() + "/").c_str()).GetString()));
  rEnvironment::SetValue(rEnvironment::GetGlobal(), "Moxel.RootList", roots, 0);
  auto* create = qobject_cast<TFormPackageCreate*>(GetFormByName("FormPackageCreate"));
  ASSERT_NE(create, nullptr);
  const std::string made = tmp / "mine.nwp";
  bool checked = false;
  create->ShowModal = [&](TFormPackageCreate& form) {
    QTimer::singleShot(0, &form, [&] {
      QTreeWidgetItem* mineFolder = nullptr;
      std::function<void(QTreeWidgetItem*)> find = [&](QTreeWidgetItem* item) {
        if (item->text(0) == "Mine") mineFolder = item;
        item->setExpanded(true);
        for (int i = 0; i < item->childCount() && !mineFolder; ++i) find(item->child(i));
      };
      QTreeWidget* tree = form.FileTree();
      for (int i = 0; i < tree->topLevelItemCount() && !mineFolder; ++i) find(tree->topLevelItem(i));
      if (mineFolder) {
        mineFolder->setCheckState(0, Qt::Checked);
        checked = true;
      }
      form.FileName()->setText(QString::fromStdString(made));
      form.btnCreateClick();
    });
    return form.exec();
  };
  QAction* createItem = MenuItem({"File", "Create Component Package"});
  ASSERT_NE(createItem, nullptr);
  createItem->trigger();
  ASSERT_TRUE(checked) << "no Mine folder in the create window";
  ASSERT_TRUE(fs::exists(made)) << "no package written";
  EXPECT_TRUE(QTest::qWaitFor([&] { return PackageMaterialPanelShows({"MyBlue", "Arm"}); }, 5000))
      << "the package leaves the user's material behind without a word";
  EXPECT_TRUE(QTest::qWaitFor([&] { return PackageMaterialPanelShows({"written", made}); }, 5000))
      << "the message panel does not say where the package was written";
  EXPECT_FALSE(PackageMaterialPanelShows({"'Steel'"})) << "a system material was named as left behind";
  EXPECT_FALSE(PackageMaterialPanelShows({"'green'"})) << "a plain colour was named as left behind";
  EXPECT_FALSE(zsapptest::Screenshot(window.get(), "packagematerials-1-written").isEmpty());

  // Another machine: its library lacks "MyBlue". The component loaded
  // there names the material and the component.
  ASSERT_TRUE(Manager().Execute("simClearWorld", 0, nullptr));
  fs::remove(components / "My Materials" / "mine.3ds");
  rMatReader::ClearLibrary();
  ASSERT_EQ(rMatReader::FindMaterial("MyBlue"), nullptr);
  ASSERT_TRUE(Manager().Execute("simLoadLayout", 0,
                                new rTEventParam1<const rUri&>(rUri::FromLocalPath(saved.string().c_str()))));
  EXPECT_NE(zsapptest::FindNode(World(), "Arm"), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return PackageMaterialPanelShows({"MyBlue", "Arm", "library"}); }, 5000))
      << "the missing material is not named where the component is loaded";
  EXPECT_FALSE(zsapptest::Screenshot(window.get(), "packagematerials-2-loaded").isEmpty());
}

}  // namespace
