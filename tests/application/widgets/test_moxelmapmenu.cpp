// The catalogue map rebuild reached as the user reaches it: the main
// window's Tools > Refresh Component Map runs "simGenerateMoxelMap".
#include <QAction>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

#include "commands/rcommander.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "mainwindow/unitmain.h"
#include "rt/rtstore.h"
#include "service/rcommandmanager.h"
#include "service/rcomponentdata.h"
#include "startup/rparameterinfo.h"
#include "testsupport.h"
#include "zipfixture.h"

namespace {

// Drives a catalogue rebuild through the main window's own action, against a temporary catalogue
// holding one component, then checks the resulting map in the environment and on disk. The
// environment is shared by the whole process, so the fixture sets these keys to null before and
// after each test.
const char* const kMoxelMenuKeys[] = {"Moxel.RootUri", "Moxel.ComponentMap", "Moxel.LocalMap",
                                      "Application.NoRebuildMoxel"};

class MoxelMapMenu : public ::testing::Test {
protected:
  void SetUp() override {
    previous = dIzuzDialog::SetGlobal(&dLogDialog::Default());
    for (const char* key : kMoxelMenuKeys) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  }
  void TearDown() override {
    // The window goes first, while the log dialog is still installed and the temporary directory
    // still exists.
    window.reset();
    dIzuzDialog::SetGlobal(previous == &dLogDialog::Default() ? nullptr : previous);
    for (const char* key : kMoxelMenuKeys) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
    rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
  }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
  dIzuzDialog* previous = nullptr;
};

}  // namespace

TEST_F(MoxelMapMenu, RefreshComponentMapRebuildsTheMapOfTheCatalogue) {
  rEnvironment* env = rEnvironment::GetGlobal();
  const std::filesystem::path root = tmp.Path() / "catalogue";
  std::filesystem::create_directories(root / "Moxel/Robots");
  rComponentData record("ROBOT-1");
  // The record is written to memory because its text becomes the component.dat entry of the zip.
  rMemoryStream s;
  record.Write(&s);
  zstest::WriteZip((root / "Moxel/Robots/arm.nwm").string(), {{"component.dat", s.GetText()}});
  // The trailing slash makes the URI name a directory; without it, relative resolution would drop
  // "catalogue".
  rEnvironment::SetValue(env, "Moxel.RootUri",
                         rStoreString(rUri::FromLocalPath((root.string() + "/").c_str()).GetString()), 0);

  window = std::make_unique<TFormMain>(nullptr,
                                       new rParameterInfo(nullptr, {"Zemostudio"}, rString(tmp / "Zemostudio")));
  QAction* refresh = window->findChild<QAction*>("miRefreshComponentMap");
  ASSERT_NE(refresh, nullptr);
  ASSERT_TRUE(refresh->isEnabled());
  refresh->trigger();
  // Polls for up to 10 seconds while events keep running, so the rebuild may finish after
  // trigger() returns. SetUp nulled this entry, so a 1 cannot be left over from an earlier test.
  ASSERT_TRUE(QTest::qWaitFor(
      [env] { return rEnvironment::GetValue<rStoreInt>(env, "Application.NoRebuildMoxel").value == 1; }, 10000));
  const auto map = rEnvironment::GetValue<rEnvironment::StoreMap>(env, "Moxel.LocalMap");
  // The key is the record's name, not the file name "arm"; the value is the path below the root.
  ASSERT_EQ(map.Count(), 1);
  EXPECT_EQ(map.At(0).key.Str(), "ROBOT-1");
  EXPECT_EQ(map.At(0).value.Str(), "moxel:Moxel/Robots/arm.nwm");
  EXPECT_TRUE(std::filesystem::exists(root / "moxel.map"));
  // Rebuilding the map changes no layout.
  EXPECT_FALSE(window->GetCommandManager()->GetManager().IsWorldModified());
}
