// Saving the world as a layout file: the archive written reads back through
// the layout loader, the file replaced is kept as a numbered backup, and a
// failed save leaves the world modified.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "layoutfixture.h"
#include "rt/rtcmdevent.h"
#include "service/rcomponentdata.h"
#include "simulation/commands/rclearworldcommand.h"
#include "simulation/commands/rsavelayoutcommand.h"
#include "simulation/resource/rsimnode.h"
#include "testsupport.h"

namespace {

namespace fs = std::filesystem;

struct SaveDesk : layoutfx::Desk {
  SaveDesk() {
    manager.RegisterCommand("simSaveLayout", &save);
    manager.RegisterCommand("simClearWorld", &clear);
  }
  // Runs "simSaveLayout" as the program's save commands fire it.
  bool Save(const std::string& path) {
    lastError.clear();
    rUri target(("file:///" + path).c_str());
    manager.Execute("simSaveLayout", 3, new rTEventParam2<const rUri&, bool>(target, false));
    return lastError.empty();
  }
  rSaveLayoutCommand save;
  rClearWorldCommand clear;
};

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

}  // namespace

TEST(SaveLayout, WritesAnArchiveTheLoaderReadsBack) {
  zstest::TempDir tmp;
  SaveDesk desk;
  ASSERT_TRUE(desk.Load(layoutfx::SamplePath("cell.nwm"))) << desk.lastError;
  const std::string before = desk.LayoutText();
  desk.worldSelection.GetInfoObject()->ModifyFieldValue("ProjectName", "Cell two");
  desk.manager.SetWorldModified();

  const std::string path = tmp / "cell two.nwm";
  ASSERT_TRUE(desk.Save(path)) << desk.lastError;
  EXPECT_FALSE(desk.manager.IsWorldModified());
  EXPECT_EQ(desk.worldSelection.GetLayoutUri().GetValue().GetLocalPath().Str(), path);
  EXPECT_EQ(Names(tmp.Path()), (std::set<std::string>{"cell two.nwm"}));  // a new file needs no backup

  // The record names the content entry; the layout reads back as written.
  rTSmartRefPtr<rComponentData> data = desk.worldSelection.GetComponentData();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->GetRevision(), 1);
  EXPECT_EQ(data->GetItem(0)->name.Str(), "Cell two");

  ASSERT_TRUE(desk.manager.Execute("simClearWorld"));
  ASSERT_EQ(desk.TopCount(), 0);
  ASSERT_TRUE(desk.Load(path)) << desk.lastError;
  EXPECT_EQ(desk.LayoutText(), before);
  EXPECT_EQ(desk.worldSelection.GetInfoObject()->GetFieldValue("ProjectName").Str(), "Cell two");
  ASSERT_TRUE(desk.worldSelection.GetComponentData());
  EXPECT_EQ(desk.worldSelection.GetComponentData()->GetRevision(), 1);
  EXPECT_TRUE(desk.worldSelection.GetComponentData()->GetId().IsEmpty());

  // Saving again raises the revision and keeps the file it replaces.
  ASSERT_TRUE(desk.Save(path)) << desk.lastError;
  EXPECT_EQ(desk.worldSelection.GetComponentData()->GetRevision(), 2);
  EXPECT_EQ(Names(tmp.Path()), (std::set<std::string>{"cell two.nwm", "cell two.bk0"}));
}

TEST(SaveLayout, ReplacedFilesBecomeTheNextFreeBackup) {
  struct Case {
    const char* target;
    std::set<std::string> present;
    const char* backup;
  };
  const Case cases[] = {
      {"cell.main.nwm", {"cell.bk0", "cell.bk1"}, "cell.bk2"},  // the base ends at the first "."
      {"plain", {}, "plain.bk0"},                               // a name without "."
      {"a.nwm", {"a.bk1"}, "a.bk0"},                            // the smallest free number
  };
  for (const Case& c : cases) {
    zstest::TempDir tmp;
    SaveDesk desk;
    layoutfx::AddComponent(desk.World(), "Box");
    for (const std::string& name : c.present) zstest::WriteFile(tmp / name, "old backup");
    zstest::WriteFile(tmp / c.target, "the previous layout");
    ASSERT_TRUE(desk.Save(tmp / c.target)) << c.target << ": " << desk.lastError;
    EXPECT_EQ(zstest::ReadFile(tmp / c.backup), "the previous layout") << c.target;
    for (const std::string& name : c.present) EXPECT_EQ(zstest::ReadFile(tmp / name), "old backup") << name;
    ASSERT_TRUE(desk.manager.Execute("simClearWorld"));
    ASSERT_TRUE(desk.Load(tmp / c.target)) << c.target << ": " << desk.lastError;
    EXPECT_EQ(desk.TopCount(), 1) << c.target;
  }
}

TEST(SaveLayout, RefusedTargetsChangeNothingAndLeaveTheWorldModified) {
  zstest::TempDir tmp;
  SaveDesk desk;
  layoutfx::AddComponent(desk.World(), "Box");
  fs::create_directories(tmp.Path() / "folder.nwm");
  const std::string readOnly = tmp / "locked.nwm";
  zstest::WriteFile(readOnly, "keep me");
  ::chmod(readOnly.c_str(), 0444);

  struct Case {
    std::string target;
    const char* message;
  };
  std::vector<Case> cases = {{tmp / "folder.nwm", "Target not a file"}};
  // The super-user may write anything, so only others see the refusal.
  if (::geteuid() != 0) cases.push_back({readOnly, "Write access to file denied"});
  for (const Case& c : cases) {
    desk.manager.SetWorldModified();
    EXPECT_FALSE(desk.Save(c.target));
    EXPECT_NE(desk.lastError.find(c.message), std::string::npos) << desk.lastError;
    EXPECT_TRUE(desk.manager.IsWorldModified()) << c.target;
  }
  EXPECT_EQ(zstest::ReadFile(readOnly), "keep me");
  EXPECT_EQ(Names(tmp.Path()), (std::set<std::string>{"folder.nwm", "locked.nwm"}));  // no backup made
  ::chmod(readOnly.c_str(), 0644);
}
