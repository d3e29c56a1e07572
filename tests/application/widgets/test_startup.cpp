// Start-up and shut-down of the program on temporary folders: the
// environment file, its defaults and where it lives; the program's variable
// types entered before the application.
#include <QFileInfo>
#include <filesystem>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>

#include "foundation/renvironment.h"
#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "foundation/rvector.h"
#include "rt/rtstore.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "mainwindow/unitmain.h"
#include "simcontext/rsimcontext.h"
#include "startup/rparameterinfo.h"
#include "startup/rstartup.h"
#include "testsupport.h"

namespace {

// The fixture clears these keys around each test, and the first test expects each of them to be
// set with flag 1 after a start, so a key belongs here only if Prepare gives it a default.
const char* const kDefaultKeys[] = {"Moxel.ComponentMap", "Moxel.ErrorLog", "PlugIn.Path", "Cache.LocalDir",
                                    "Cache.Life", "Cache.Size", "L10n.Base", "Moxel.SystemBitmapUri"};

// The process has one environment: each test starts without the keys.
void ForgetDefaultKeys() {
  // A null value clears the entry, so a later IsSet or GetValue can't see what an earlier test
  // left in the process.
  for (const char* key : kDefaultKeys) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
}

// Gives each test its own temporary folder tree and a startup description pointing into it. The
// keys are cleared before and after, because the environment is global and outlives the fixture.
class StartupTest : public ::testing::Test {
protected:
  void SetUp() override {
    ForgetDefaultKeys();
    // Only A/Bin is created. The program file itself never exists, and the data and config folders
    // are left for the startup code to make.
    std::filesystem::create_directories(tmp.Path() / "A" / "Bin");
    folders.programPath = tmp / "A/Bin/Zemostudio";
    folders.dataHome = tmp / "data";
    folders.configHome = tmp / "config";
  }
  void TearDown() override { ForgetDefaultKeys(); }

  // Resolves a relative path against the program file, not its folder: from A/Bin/Zemostudio,
  // "error.log" gives A/Bin/error.log and "../Plugins/" gives A/Plugins/.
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
    // SetUp made no data folder, so finding it here shows that Prepare created the whole path.
    EXPECT_TRUE(QFileInfo(QString::fromUtf8((tmp / "data/Modulons/2.4").c_str())).isDir());
    EXPECT_EQ(startup.GetEnvironmentFile(), rString(tmp / "A/Bin/environment.env"));
    ASSERT_TRUE(startup.Finish());
  }
  ASSERT_TRUE(std::filesystem::exists(tmp / "A/Bin/environment.env"));
  // Without this the second start would find the values still in memory, and the checks below
  // would pass even if nothing had been read or set again.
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
  // The stored strings are full URIs, already resolved against the program's path, so they are
  // compared with Uri() and not with the relative text.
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
    // Set after Prepare, so that it replaces the default. 30 differs from the default 7, so
    // reading 30 after the restart can only come from the file.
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
    // Cleared after Finish, so that the entry is still present while the file is written, and
    // before the local it points to goes out of scope.
    env->SetEntry("Runtime.AppPointer", nullptr, 0);
  }
  EXPECT_EQ(zstest::ReadFile(tmp / "A/Bin/environment.env").find("Runtime.AppPointer"), std::string::npos);
}

TEST_F(StartupTest, AProgramFolderThatCannotBeWrittenKeepsTheFileInTheConfigFolder) {
  folders.programPath = tmp / "readonly/Bin/Zemostudio";  // a folder nobody can write into
  {
    rStartup startup(folders);
    // Asked before Prepare: the choice between the program's folder and the config folder is
    // already settled by then. SetUp creates only A/Bin, so this program path has no folder to
    // hold the file.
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

// No rStartup is alive in this test, and the static call reports that by returning false.
TEST_F(StartupTest, WithoutAStartUpNothingIsWritten) { EXPECT_FALSE(rStartup::WriteEnvironment()); }

// A light dimmed and never stored while the window lived (the light command
// not ended) is in the file the session writes at its end: the window's
// parts store the lights as they go.
TEST_F(StartupTest, TheFileWrittenAtTheEndHoldsTheLightsAsTheWindowLeftThem) {
  rEnvironment* env = rEnvironment::GetGlobal();
  // This key is not among the default keys, so the fixture does not clear it. The test does so
  // itself, here and again after the session, to keep lights from leaking between tests.
  env->SetEntry("Scene.Lights", nullptr, 0);
  {
    rStartup startup(folders);
    startup.Prepare();
    auto* parameters = new rParameterInfo(nullptr, {"Zemostudio"}, rString(tmp / "Zemostudio"));
    // The callback gets the live window, dims the light directly and closes the window without
    // storing anything. The test never calls Finish itself, yet the file must be complete once
    // this scope ends.
    TFormMain::RunSession(startup, parameters, [](TFormMain& window) {
      window.GetSimContext()->AmbientLight.SetIntensity(0.625);
      window.close();
    });
  }
  env->SetEntry("Scene.Lights", nullptr, 0);
  const std::string file = zstest::ReadFile(tmp / "A/Bin/environment.env");
  const std::size_t ambient = file.find("LIGHT_AMBIENT");
  ASSERT_NE(ambient, std::string::npos) << file;
  // Searching from one past the start keeps the ambient entry from finding itself. The text is
  // then cut at the next light, or runs to the end of the file if there is none, so a 0.625
  // belonging to another light can't satisfy the check. 0.625 is 5/8, exact in binary, so it
  // prints without rounding.
  const std::size_t next = file.find("LIGHT_", ambient + 1);
  EXPECT_NE(file.substr(ambient, next == std::string::npos ? std::string::npos : next - ambient).find("0.625"),
            std::string::npos)
      << file;
}

}  // namespace

// A component's stored variables of the types the program adds are read
// back with their values and steps, not dropped as unknown types.
TEST(ProgramVariableTypes, StoredVariablesOfTheProgramsTypesReadBack) {
  // The types must be entered before anything is read, or Read would drop the variables as
  // unknown.
  rStartup::BeforeApplication();
  rVariableSpace space;
  space.SetName("Cell");
  auto* colour = new rTEnumVariable<rString>("Colour");
  colour->AddNamedStep(rString("red"), "Red");
  colour->AddNamedStep(rString("blue"), "Blue");
  colour->SetValue("blue");
  auto* speed = new rTEnumVariable<double>("Speed");
  speed->AddNamedStep(0.5, "Slow");
  speed->SetValue(0.5);
  auto* direction = new rTStepVariable<rVector>("Direction");
  // The value set next equals this step, as with the pose and the two enumerations; only the
  // button has a value and no steps.
  direction->AddStep(rVector(0, 0, 1));
  direction->SetValue(rVector(0, 0, 1));
  auto* pose = new rTStepVariable<rMatrix>("Pose");
  rMatrix m(1);
  m.SetPosition(1, 2, 3);
  pose->AddStep(m);
  pose->SetValue(m);
  auto* press = new rButtonVariable("Press");
  press->SetValue(3);
  for (rVariable* v : std::initializer_list<rVariable*>{colour, speed, direction, pose, press}) space.Add(v);

  rMemoryStream out;
  ASSERT_TRUE(space.Write(&out));
  const std::string text = out.GetText();
  rVariableSpace back;
  back.SetName("Cell");  // the owner names its space; the block's name is not read
  // Read expects the text after the block's leading keyword, so the 13 characters of
  // "VariableSpace" are skipped.
  rMemoryStream in(text.substr(std::string("VariableSpace").size()));
  ASSERT_TRUE(back.Read(&in)) << text;
  for (const char* name : {"Colour", "Speed", "Direction", "Pose", "Press"}) {
    rVariable* read = back.Find(name);
    ASSERT_NE(read, nullptr) << name << " was dropped from\n" << text;
    // Comparing the type name as well catches a variable that came back under the right name but
    // as another type.
    EXPECT_STREQ(read->GetTypeName(), space.Find(name)->GetTypeName());
  }
  auto* colourBack = dynamic_cast<rTEnumVariable<rString>*>(back.Find("Colour"));
  ASSERT_NE(colourBack, nullptr);
  EXPECT_EQ(colourBack->GetValue(), "blue");
  EXPECT_STREQ(colourBack->GetStepName(0), "Red");
  auto* poseBack = dynamic_cast<rTStepVariable<rMatrix>*>(back.Find("Pose"));
  ASSERT_NE(poseBack, nullptr);
  EXPECT_TRUE(poseBack->Valid());
  rMemoryStream again;
  // Writing the copy again and comparing whole texts covers what is not checked one by one, such
  // as the steps of "Speed" and "Direction" or the value of "Press".
  ASSERT_TRUE(back.Write(&again));
  EXPECT_EQ(again.GetText(), text);
}
