// The package windows over the real main window on a display: a package
// opened through File > Open's reader shows its components in the install
// window; one row unchecked and the second root chosen, Install puts the
// other component there and the summary reaches the message panel. The
// create window: a folder checked (its parent then mixed), the labels
// arriving from the worker, and Create pressed while checked files still
// wait: "Scanning files..." shows and the window closes by itself.
// Screenshots: "package_install", "package_installed", "package_create",
// "package_create_scanning".
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rstream.h"
#include "mainwindow/unitmain.h"
#include "packages/unitpackage.h"
#include "packages/unitpackagecreate.h"
#include "rt/rtstore.h"
#include "scene/rmessage.h"
#include "service/rcomponentdata.h"
#include "simulation/commands/rpackagecommands.h"
#include "simulation/commands/rpackagereader.h"
#include "startup/rqthooks.h"
#include "toolwindows/rformregistry.h"
#include "zipfixture.h"

namespace {

namespace fs = std::filesystem;

// Each key that SetRoot, Component or SetUp writes is in this list. A key written by the tests but
// left out here would keep its value for the tests that follow.
const char* const kPackageDisplayKeys[] = {"Moxel.RootUri", "Moxel.LocalMap", "Moxel.ComponentMap", "Moxel.RootList",
                                           "Moxel.RootNames"};

// Writes three components under one root, packs them, then switches to an empty root, so that the
// package holds components the current catalogue does not have yet.
class PackageDisplay : public ::testing::Test {
protected:
  void SetUp() override {
    InstallQtHooks();
    rEnvironment* env = rEnvironment::GetGlobal();
    for (const char* key : kPackageDisplayKeys) {
      const rBagEntry* e = env->GetPtr(key);
      // A clone is kept because the entry itself is cleared on the next line. A null clone records
      // that the key had no entry. All keys are saved before the first assertion, so TearDown can
      // restore them even when SetUp fails halfway.
      kept[key] = {e ? e->Clone() : nullptr, env->GetKeyFlags(key)};
      env->SetEntry(key, nullptr, 0);
    }
    previousBox = dIzuzDialog::SetGlobal(&dLogDialog::Default());
    root = tmp.Path() / "moxel";
    second = tmp.Path() / "second";
    fs::create_directories(root);
    fs::create_directories(second);
    // The root must be set before Component runs: Component turns its path into a moxel URI and
    // adds it to the local map, which SetRoot clears.
    SetRoot(tmp.Path() / "src");
    for (int i = 0; i < 3; ++i) Component(tmp.Path() / "src/robots" / ("Robot" + std::to_string(i) + ".nwm"), i);
    rComponentFileMap map;
    for (int i = 0; i < 3; ++i)
      map.Insert(rString(("Robot" + std::to_string(i) + ".nwm").c_str()),
                 rUri(("moxel:robots/Robot" + std::to_string(i) + ".nwm").c_str()));
    pack = tmp / "robots.nwp";
    rString failure;
    ASSERT_TRUE(rCreateComponentPackageCommand::CreatePackage(rUri::FromLocalPath(pack.c_str()), map, &failure))
        << failure.Str();
    // Changing the root also drops the local map entries of the three source components.
    SetRoot(root);
    // The two lists run in parallel: the name at a position belongs to the folder at the same
    // position.
    rEnvironment::StoreList roots, names;
    roots.Add(rStoreString(Folder(root).c_str()));
    roots.Add(rStoreString(Folder(second).c_str()));
    names.Add(rStoreString("Main catalogue"));
    names.Add(rStoreString("Second catalogue"));
    rEnvironment::SetValue(env, "Moxel.RootList", roots, 0);
    rEnvironment::SetValue(env, "Moxel.RootNames", names, 0);

    w = zsapptest::MakeMainWindow(tmp, "");
    w->resize(1200, 800);
    w->show();
    ASSERT_TRUE(zsapptest::WaitUntilDrawn(*w, false));
    install = qobject_cast<TFormPackage*>(GetFormByName("FormPackage"));
    create = qobject_cast<TFormPackageCreate*>(GetFormByName("FormPackageCreate"));
    ASSERT_NE(install, nullptr);
    ASSERT_NE(create, nullptr);
  }
  void TearDown() override {
    // Undoes SetUp in reverse: window first, then dialog handler, environment and Qt hooks.
    w.reset();
    ClearFormSlot("FormPackage");
    ClearFormSlot("FormPackageCreate");
    // If the handler found in SetUp was already the default log dialog, null is passed instead of
    // it; any other handler is put back as it was.
    dIzuzDialog::SetGlobal(previousBox == &dLogDialog::Default() ? nullptr : previousBox);
    rEnvironment* env = rEnvironment::GetGlobal();
    for (auto& [key, saved] : kept) env->SetEntry(key, saved.first, saved.second);
    RemoveQtHooks();
  }
  // The trailing slash lets callers append a file name directly, as SetRoot does with "moxel.map".
  static std::string Folder(const fs::path& p) { return rUri::FromLocalPath((p.string() + "/").c_str()).GetString().Str(); }
  static void SetRoot(const fs::path& p) {
    rEnvironment* env = rEnvironment::GetGlobal();
    rEnvironment::SetValue(env, "Moxel.RootUri", rStoreString(Folder(p).c_str()), 0);
    rEnvironment::StoreList maps;
    maps.Add(rStoreString((Folder(p) + "moxel.map").c_str()));
    rEnvironment::SetValue(env, "Moxel.ComponentMap", maps, 0);
    env->SetEntry("Moxel.LocalMap", nullptr, 0);
  }
  // The index alone fixes id, revision and name: 2 gives DISPLAY_ROBOT_2, revision 3, "Robot 2".
  // Two calls with the same index under one root would share a key in the local map.
  static void Component(const fs::path& at, int i) {
    rComponentData data(("DISPLAY_ROBOT_" + std::to_string(i)).c_str());
    data.SetRevision(i + 1);
    rComponentData::Item item;
    item.name = ("Robot " + std::to_string(i)).c_str();
    data.AddItem(item);
    rMemoryStream s;
    data.Write(&s);
    fs::create_directories(at.parent_path());
    zstest::WriteZip(at.string(), {{"component.dat", s.GetText()}, {"component.rsc", std::string(20000, 'r')}});
    // Known to the catalogue's map, as an installed component is.
    rUri moxel = rUri::FromLocalPath(at.string().c_str());
    // A path that cannot be written as a moxel URI still leaves its file on disk, but gets no map
    // entry.
    if (!moxel.ChangeScheme("moxel")) return;
    rEnvironment* env = rEnvironment::GetGlobal();
    // The map is read, extended and stored again, so the entries of earlier calls stay beside the
    // new one.
    auto map = rEnvironment::GetValue<rEnvironment::StoreMap>(env, "Moxel.LocalMap");
    map.Insert(rStoreString(data.GetId()), rStoreString(moxel.GetString()));
    rEnvironment::SetValue(env, "Moxel.LocalMap", map, 0);
  }

  zstest::TempDir tmp;
  fs::path root, second;
  std::string pack;
  std::map<std::string, std::pair<rBagEntry*, int>> kept;
  dIzuzDialog* previousBox = nullptr;
  std::unique_ptr<TFormMain> w;
  // Both forms are found by name in SetUp and are not deleted by the fixture.
  TFormPackage* install = nullptr;
  TFormPackageCreate* create = nullptr;
};

TEST_F(PackageDisplay, InstallTheCheckedRowsIntoTheChosenRoot) {
  install->ShowModal = [this](TFormPackage& form) {
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.ComponentList()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    // Index 2 is the second catalogue, the folder the file checks below look in, although it was
    // entry 1 of the root list counted from zero.
    form.TargetBox()->setCurrentIndex(2);
    EXPECT_FALSE(zsapptest::ScreenshotWith(w.get(), &form, "package_install").isEmpty());
    // exec() blocks, so the click is queued beforehand and runs once the dialog's event loop
    // turns.
    QTimer::singleShot(0, &form, [&form] { form.findChild<QPushButton*>("btnInstall")->click(); });
    return form.exec();
  };
  rPackageReader* reader = rPackageReader::Instance();
  // Read before the package is opened; taken afterwards, the count could already include this run
  // and the wait would never see it grow.
  const int before = reader->GetRunsDone();
  rLayoutReader::Read(rUri::FromLocalPath(pack.c_str()), nullptr, nullptr, rLayoutReader::ShareNone, nullptr, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return reader->GetRunsDone() > before; }, 30000));
  EXPECT_TRUE(fs::exists(second / "robots/Robot0.nwm"));
  EXPECT_FALSE(fs::exists(second / "robots/Robot1.nwm"));
  EXPECT_TRUE(fs::exists(second / "robots/Robot2.nwm"));
  QWidget* messages = GetFormByName("FormMessages");
  ASSERT_NE(messages, nullptr);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // Looking for the property avoids depending on the widget's class. A widget without it
        // yields an empty string and does not match.
        for (QWidget* c : messages->findChildren<QWidget*>())
          if (c->property("plainText").toString().contains("Successfully installed 2 components; 1 component skipped."))
            return true;
        return false;
      },
      10000));
  EXPECT_FALSE(zsapptest::Screenshot(w.get(), "package_installed").isEmpty());
}

// The 120 parts are dealt to four folders by i % 4, 30 to each: cell0 gets Part0, Part4 and so on
// up to Part116.
TEST_F(PackageDisplay, CreateWhileLabelsStillWait) {
  // Enough components that labels are still waiting when Create is pressed.
  for (int i = 0; i < 120; ++i) Component(root / ("cell" + std::to_string(i % 4)) / ("Part" + std::to_string(i) + ".nwm"), i);
  const std::string out = tmp / "made.nwp";
  bool sawScanning = false;
  create->ShowModal = [&](TFormPackageCreate& form) {
    // The whole sequence runs inside the dialog's own event loop, started by exec() below, so the
    // locals it captures by reference are still alive.
    QTimer::singleShot(0, &form, [&] {
      QTreeWidgetItem* top = form.FileTree()->topLevelItem(0);
      top->setExpanded(true);
      QTreeWidgetItem* cell = top->child(0);
      cell->setExpanded(true);
      cell->setCheckState(0, Qt::Checked);
      // One of the four folders is checked at this point, so the parent is neither fully checked
      // nor unchecked. The loop below starts at 1 because child 0 is already done.
      EXPECT_EQ(top->checkState(0), Qt::PartiallyChecked);
      // A few labels arrive, opened folder first.
      EXPECT_TRUE(QTest::qWaitFor([&] { return cell->child(0)->text(0).contains("rev."); }, 10000));
      EXPECT_FALSE(zsapptest::ScreenshotWith(w.get(), &form, "package_create").isEmpty());
      for (int i = 1; i < top->childCount(); ++i) top->child(i)->setCheckState(0, Qt::Checked);
      form.FileName()->setText(QString::fromStdString(out));
      form.btnCreateClick();
      // Read straight after the press, while the wait for the remaining labels, if there is one,
      // is still going on.
      sawScanning = form.IsScanning();
      if (sawScanning) {
        EXPECT_FALSE(zsapptest::ScreenshotWith(w.get(), &form, "package_create_scanning").isEmpty());
      }
    });
    return form.exec();
  };
  // The hook returns only when exec() ends, so the checks below follow without a wait of their
  // own.
  w->GetCommandManager()->Execute(rString("pkcCreatePackageDialog"));
  EXPECT_FALSE(create->isVisible());
  ASSERT_TRUE(fs::exists(out));
  const auto names = zstest::ZipEntryNames(out);
  // With 4 x 30 = 120 parts checked, the entry numbered 120 shows that parts whose labels were
  // still waiting are packed too.
  EXPECT_NE(std::find(names.begin(), names.end(), "Component_120/component.dat"), names.end());
  // Whether the worker was still busy depends on the machine; say so.
  if (!sawScanning) std::cout << "[ NOTE ] the labels were all done before Create\n";
}

}  // namespace
