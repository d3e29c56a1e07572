// Start-up and shut-down of the program on temporary folders: the
// environment file, its defaults and where it lives.
#include <QFileInfo>
#include <filesystem>
#include <gtest/gtest.h>

#include "foundation/renvironment.h"
#include "foundation/ruri.h"
#include "startup/rstartup.h"
#include "rt/rtstore.h"
#include "testsupport.h"

namespace {

const char* const kDefaultKeys[] = {"Moxel.ComponentMap", "Moxel.ErrorLog", "PlugIn.Path", "Cache.LocalDir",
                                    "Cache.Life", "Cache.Size", "L10n.Base", "Moxel.SystemBitmapUri"};

// The process has one environment: each test starts without the keys.
void ForgetDefaultKeys() {
  for (const char* key : kDefaultKeys) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
}

class StartupTest : public ::testing::Test {
protected:
  void SetUp() override {
    ForgetDefaultKeys();
    std::filesystem::create_directories(tmp.Path() / "A" / "Bin");
    folders.programPath = tmp / "A/Bin/Zemostudio";
    folders.dataHome = tmp / "data";
    folders.configHome = tmp / "config";
  }
  void TearDown() override { ForgetDefaultKeys(); }

  rString Uri(const char* rel) const {
    return rUri(rUri(rString("file:///") + folders.programPath), rel).GetString();
  }

  zstest::TempDir tmp;
  rStartupFolders folders;
};

TEST_F(StartupTest, FirstStartWritesTheDefaultsAndTheFileAndTheNextStartReadsThem) {
  rEnvironment* env = rEnvironment::GetGlobal();
  {
    rStartup startup(folders);
    startup.Prepare();
    EXPECT_TRUE(QFileInfo(QString::fromUtf8((tmp / "data/Modulons/2.4").c_str())).isDir());
    EXPECT_EQ(startup.GetEnvironmentFile(), rString(tmp / "A/Bin/environment.env"));
    ASSERT_TRUE(startup.Finish());
  }
  ASSERT_TRUE(std::filesystem::exists(tmp / "A/Bin/environment.env"));
  ForgetDefaultKeys();

  rStartup again(folders);
  again.Prepare();
  for (const char* key : kDefaultKeys) {
    EXPECT_TRUE(env->IsSet(key)) << key;
    EXPECT_EQ(env->GetKeyFlags(key), 1) << key;
  }
  auto maps = rEnvironment::GetValue<rTStoreList<rStoreString>>(env, "Moxel.ComponentMap");
  ASSERT_EQ(maps.Count(), 1);
  EXPECT_EQ(rString(maps[0]), rString("moxel:moxel.map"));
  struct Case {
    const char* key;
    const char* rel;
  } strings[] = {{"Moxel.ErrorLog", "error.log"},
                 {"PlugIn.Path", "../Plugins/"},
                 {"Cache.LocalDir", "../Cache/"},
                 {"L10n.Base", "../Languages/"},
                 {"Moxel.SystemBitmapUri", "../Bitmaps/"}};
  for (const Case& c : strings) EXPECT_EQ(rString(rEnvironment::GetValue<rStoreString>(env, c.key)), Uri(c.rel)) << c.key;
  // The folder beside the program's folder.
  EXPECT_EQ(rUri(rString(rEnvironment::GetValue<rStoreString>(env, "PlugIn.Path"))).GetLocalPath(),
            rString((tmp.Path() / "A" / "Plugins").string() + "/"));
  EXPECT_EQ(int(rEnvironment::GetValue<rStoreInt>(env, "Cache.Life")), 7);
  EXPECT_EQ(int(rEnvironment::GetValue<rStoreInt>(env, "Cache.Size")), 100000);
}

TEST_F(StartupTest, AValueInTheFileSurvivesARestart) {
  rEnvironment* env = rEnvironment::GetGlobal();
  {
    rStartup startup(folders);
    startup.Prepare();
    rEnvironment::SetValue<rStoreInt>(env, "Cache.Life", rStoreInt(30), 1);
    ASSERT_TRUE(startup.Finish());
  }
  ForgetDefaultKeys();
  rStartup again(folders);
  again.Prepare();
  EXPECT_EQ(int(rEnvironment::GetValue<rStoreInt>(env, "Cache.Life")), 30);
}

TEST_F(StartupTest, RunTimePointersAreNeverWritten) {
  rEnvironment* env = rEnvironment::GetGlobal();
  {
    rStartup startup(folders);
    startup.Prepare();
    int anything = 0;
    StoreEnvPointer(env, "Runtime.AppPointer", &anything, 0);
    ASSERT_TRUE(startup.Finish());
    env->SetEntry("Runtime.AppPointer", nullptr, 0);
  }
  EXPECT_EQ(zstest::ReadFile(tmp / "A/Bin/environment.env").find("Runtime.AppPointer"), std::string::npos);
}

TEST_F(StartupTest, AProgramFolderThatCannotBeWrittenKeepsTheFileInTheConfigFolder) {
  folders.programPath = tmp / "readonly/Bin/Zemostudio";  // a folder nobody can write into
  {
    rStartup startup(folders);
    EXPECT_EQ(startup.GetEnvironmentFile(), rString(tmp / "config/Modulons/2.4/environment.env"));
    startup.Prepare();
    rEnvironment::SetValue<rStoreInt>(rEnvironment::GetGlobal(), "Cache.Life", rStoreInt(12), 1);
    ASSERT_TRUE(startup.Finish());
  }
  ForgetDefaultKeys();
  rStartup again(folders);
  again.Prepare();
  EXPECT_EQ(int(rEnvironment::GetValue<rStoreInt>(rEnvironment::GetGlobal(), "Cache.Life")), 12);
}

TEST_F(StartupTest, WithoutAStartUpNothingIsWritten) { EXPECT_FALSE(rStartup::WriteEnvironment()); }

}  // namespace
