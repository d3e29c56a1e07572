// Saving the world as a layout file: the archive written reads back through
// the layout loader with the files its components refer to, the file
// replaced is kept as a numbered backup, and a save that fails or is killed
// half-way leaves the previous file whole and the world as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "foundation/rarchive.h"
#include "foundation/renvironment.h"
#include "../layoutfixture.h"
#include "rt/rtcmdevent.h"
#include "service/rcomponentdata.h"
#include "simulation/commands/rclearworldcommand.h"
#include "simulation/commands/rsavecomponentcommand.h"
#include "simulation/commands/rsavelayoutcommand.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "testsupport.h"
#include "zipfixture.h"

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

// --- the sample robot cell ---------------------------------------------------

const char* const kPrograms[] = {"robotcell_robot1.xml", "robotcell_robot2.xml", "robotcell_gripper.xml"};
const char* const kRobots[] = {"Robot1", "Robot2", "Gripper"};

// A copy of the sample cell (its text and the program files beside it) in
// folder; answers the layout's path.
std::string CopyRobotCell(const fs::path& folder) {
  fs::create_directories(folder);
  fs::copy_file(zstest::SamplePath("robotcell.nwm"), folder / "robotcell.nwm");
  for (const char* p : kPrograms) fs::copy_file(zstest::SamplePath(p), folder / p);
  return (folder / "robotcell.nwm").string();
}

void RemovePrograms(const fs::path& folder) {
  for (const char* p : kPrograms) fs::remove(folder / p);
}

rWexExecutor* ExecutorOf(rSimNode* world, const char* component) {
  for (rSimNode* c = world->GetFirstChild(); c; c = c->GetNextSibling())
    if (std::string(c->GetName(nullptr)) == component) return dynamic_cast<rWexExecutor*>(c->FindFunctionality("Program"));
  return nullptr;
}

// The statements the cell's robots start in a run from the start:
// (time, robot, statement index).
using Trace = std::vector<std::tuple<double, std::string, int>>;

Trace RunCell(layoutfx::Desk& desk, double seconds) {
  struct Tap {
    Trace* trace;
    std::string name;
    Kinetra* sim;
    int On(int index) {
      trace->emplace_back(sim->GetEngine()->GetTime(), name, index);
      return 0;
    }
  };
  Trace trace;
  rEventClient client;
  std::vector<std::unique_ptr<Tap>> taps;
  desk.sim.Reset();
  for (const char* robot : kRobots) {
    rWexExecutor* e = ExecutorOf(desk.World(), robot);
    if (!e) continue;
    taps.push_back(std::make_unique<Tap>(Tap{&trace, robot, &desk.sim}));
    Connect(e->GetStatementEvent(), taps.back().get(), &Tap::On, &client);
  }
  desk.sim.Run(seconds);
  while (desk.sim.Simulate()) {
  }
  client.DisconnectAll();
  return trace;
}

// Whether every robot of the cell holds its program.
bool ProgramsLoaded(layoutfx::Desk& desk) {
  for (const char* robot : kRobots) {
    rWexExecutor* e = ExecutorOf(desk.World(), robot);
    if (!e || !e->GetProgram()) return false;
  }
  return true;
}

// The archive writer's test hook for one scope.
struct WriteHook {
  explicit WriteHook(rArchiveWriter::WriteHook hook) { rArchiveWriter::SetWriteHook(hook); }
  ~WriteHook() { rArchiveWriter::SetWriteHook(nullptr); }
};
bool FailHalfWay(std::int64_t written, std::int64_t total) { return written < total / 2; }
bool FailAtTheEnd(std::int64_t written, std::int64_t total) { return written < total; }
bool KillHalfWay(std::int64_t written, std::int64_t total) {
  if (written >= total / 2) ::kill(::getpid(), SIGKILL);
  return true;
}

}  // namespace

TEST(SaveLayout, WritesAnArchiveTheLoaderReadsBack) {
  zstest::TempDir tmp;
  SaveDesk desk;
  ASSERT_TRUE(desk.Load(zstest::SamplePath("cell.nwm"))) << desk.lastError;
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

TEST(SaveLayout, TheRobotProgramsTravelInTheArchiveAndTheCellRunsTheSame) {
  Trace reference;
  {
    SaveDesk desk;
    ASSERT_TRUE(desk.Load(zstest::SamplePath("robotcell.nwm"))) << desk.lastError;
    reference = RunCell(desk, 300.0);
  }
  ASSERT_GT(reference.size(), 30u);

  struct Case {
    const char* name;
    bool packedFirst;  // the layout saved is itself an archive holding the programs
    bool overItself;   // saved under the name it was opened from
  };
  const Case cases[] = {
      {"text layout under a new name", false, false},
      {"text layout over itself", false, true},
      {"packed layout under a new name", true, false},
      {"packed layout over itself", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zstest::TempDir tmp;
    std::string from = CopyRobotCell(tmp.Path() / "src");
    SaveDesk desk;
    if (c.packedFirst) {
      ASSERT_TRUE(desk.Load(from)) << desk.lastError;
      from = tmp / "packed.nwm";
      ASSERT_TRUE(desk.Save(from)) << desk.lastError;
      ASSERT_TRUE(desk.manager.Execute("simClearWorld"));
      RemovePrograms(tmp.Path() / "src");
    }
    ASSERT_TRUE(desk.Load(from)) << desk.lastError;
    ASSERT_TRUE(ProgramsLoaded(desk));
    fs::create_directories(tmp.Path() / "moved");
    const std::string target = c.overItself ? from : tmp / "moved/cell copy.nwm";
    ASSERT_TRUE(desk.Save(target)) << desk.lastError;

    // Only the archive holds the programs now, each at the entry its
    // reference names.
    RemovePrograms(tmp.Path() / "src");
    for (const char* p : kPrograms) {
      rFileSystem::Entry entry;
      EXPECT_EQ(rUri(("file://" + target + "#" + p).c_str()).GetEntry(entry), rUri::EntryExists) << p;
    }
    ASSERT_TRUE(desk.manager.Execute("simClearWorld"));
    ASSERT_TRUE(desk.Load(target)) << desk.lastError;
    EXPECT_TRUE(ProgramsLoaded(desk));
    const Trace again = RunCell(desk, 300.0);
    ASSERT_EQ(again.size(), reference.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
      ASSERT_EQ(std::get<1>(again[i]), std::get<1>(reference[i])) << i;
      ASSERT_EQ(std::get<2>(again[i]), std::get<2>(reference[i])) << i;
      ASSERT_NEAR(std::get<0>(again[i]), std::get<0>(reference[i]), 1e-9) << i;
    }
  }
}

// A saved robot cell in a folder of its own: the previous file a failed save
// must leave whole.
struct SavedCell {
  SavedCell() {
    source = CopyRobotCell(tmp.Path() / "src");
    EXPECT_TRUE(desk.Load(source)) << desk.lastError;
    path = tmp / "cell.nwm";
    EXPECT_TRUE(desk.Save(path)) << desk.lastError;
    RemovePrograms(tmp.Path() / "src");
    // The world as the saved file gives it (its programs now in the archive).
    EXPECT_TRUE(desk.manager.Execute("simClearWorld"));
    EXPECT_TRUE(desk.Load(path)) << desk.lastError;
    bytes = zstest::ReadFile(path);
    text = desk.LayoutText();
    names = Names(tmp.Path());
    revision = desk.worldSelection.GetComponentData()->GetRevision();
    layoutUri = desk.worldSelection.GetLayoutUri().GetValue();
    desk.manager.SetWorldModified();
  }
  // The previous file is whole under its name and loads as it was saved.
  void ExpectPreviousFileWhole() {
    EXPECT_EQ(zstest::ReadFile(path), bytes);
    ASSERT_TRUE(desk.manager.Execute("simClearWorld"));
    ASSERT_TRUE(desk.Load(path)) << desk.lastError;
    EXPECT_EQ(desk.LayoutText(), text);
    EXPECT_TRUE(ProgramsLoaded(desk));
  }

  zstest::TempDir tmp;
  SaveDesk desk;
  std::string source, path, bytes, text;
  std::set<std::string> names;
  int revision = 0;
  rUri layoutUri;
};

TEST(SaveLayout, AFailedWriteLeavesThePreviousFileTheAddressAndTheRevision) {
  struct Case {
    const char* name;
    rArchiveWriter::WriteHook hook;
    bool overItself;
  };
  const Case cases[] = {
      {"half-way over itself", &FailHalfWay, true},
      {"after the last byte over itself", &FailAtTheEnd, true},
      {"half-way under a new name", &FailHalfWay, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SavedCell cell;
    const std::string target = c.overItself ? cell.path : cell.tmp / "other.nwm";
    {
      WriteHook hook(c.hook);
      EXPECT_FALSE(cell.desk.Save(target));
    }
    EXPECT_NE(cell.desk.lastError.find("Write stopped"), std::string::npos) << cell.desk.lastError;
    // Neither a temporary file nor a backup is left; the world is as it was.
    EXPECT_EQ(Names(cell.tmp.Path()), cell.names);
    EXPECT_EQ(cell.desk.worldSelection.GetComponentData()->GetRevision(), cell.revision);
    EXPECT_EQ(cell.desk.worldSelection.GetLayoutUri().GetValue(), cell.layoutUri);
    EXPECT_TRUE(cell.desk.manager.IsWorldModified());
    cell.ExpectPreviousFileWhole();
  }
}

TEST(SaveLayout, AWriterKilledHalfWayLeavesThePreviousFileWhole) {
  SavedCell cell;
  ASSERT_GT(cell.bytes.size(), 2 * rArchiveWriter::PieceSize) << "the archive is written in several pieces";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rArchiveWriter::SetWriteHook(&KillHalfWay);
    cell.desk.Save(cell.path);
    ::_exit(3);  // the hook did not run: the parent sees a plain exit
  }
  int status = 0;
  pid_t done = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (done == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "the saving child did not end";
  }
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  // The killed writer's temporary file may remain; the name holds the
  // previous file.
  cell.ExpectPreviousFileWhole();
}

namespace {

// The record of the package at path.
rComponentData RecordOfPackage(const std::string& path) {
  rComponentData record;
  rUri u(("file://" + path + "#component.dat").c_str());
  std::unique_ptr<rStream> in(u.Open(0));
  EXPECT_TRUE(in && in->Assert()) << path;
  if (in && in->Assert()) record.Read(in.get());
  return record;
}

// The catalogue for one test: its root folder ("Moxel.RootUri") and the map
// from identifiers to catalogue addresses ("Moxel.LocalMap"); both are
// taken away again at the end.
struct SaveCatalogue {
  explicit SaveCatalogue(const fs::path& root) {
    fs::create_directories(root);
    rEnvironment* env = rEnvironment::GetGlobal();
    rEnvironment::SetValue(env, "Moxel.RootUri", rStoreString(rUri::FromLocalPath((root.string() + "/").c_str()).GetString()), 0);
    rEnvironment::SetValue(env, "Moxel.LocalMap", rEnvironment::StoreMap(), 0);
  }
  ~SaveCatalogue() {
    rEnvironment* env = rEnvironment::GetGlobal();
    env->SetEntry("Moxel.RootUri", nullptr, 0);
    env->SetEntry("Moxel.LocalMap", nullptr, 0);
  }
  void Map(const char* id, const char* address) {
    rEnvironment::WithStoreMap(rEnvironment::GetGlobal(), "Moxel.LocalMap", [&](rEnvironment::StoreMap& map) {
      map.Insert(rStoreString(id), rStoreString(address));
    });
  }
};

}  // namespace

TEST(SaveLayout, TheEntriesComeInOrderAndTheVersionMapCountsChangedFiles) {
  zstest::TempDir tmp;
  SaveDesk desk;
  ASSERT_TRUE(desk.Load(CopyRobotCell(tmp.Path() / "src"))) << desk.lastError;
  const std::string path = tmp / "cell.nwm";
  ASSERT_TRUE(desk.Save(path)) << desk.lastError;

  // The content first, the files it refers to, the record last.
  const std::vector<std::string> entries = zstest::ZipEntryNames(path);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries.front(), "layout.rsc");
  EXPECT_EQ(entries.back(), "component.dat");
  EXPECT_EQ(std::set<std::string>(entries.begin() + 1, entries.end() - 1), std::set<std::string>(std::begin(kPrograms), std::end(kPrograms)));

  const rComponentData first = RecordOfPackage(path);
  EXPECT_EQ(first.GetRevision(), 1);
  EXPECT_TRUE(first.GetId().IsEmpty());
  ASSERT_EQ(first.GetItemCount(), 1);
  EXPECT_EQ(first.GetItems()[0].resource, rUri(("file://" + path + "#layout.rsc").c_str()));
  EXPECT_EQ(first.GetVersionMap().GetRevision("layout.rsc"), 1);
  for (const char* p : kPrograms) EXPECT_EQ(first.GetVersionMap().GetRevision(p), 1) << p;

  // Saved again unchanged: the files keep their revisions; a renamed
  // component changes the layout's text only.
  ASSERT_TRUE(desk.Save(path)) << desk.lastError;
  EXPECT_EQ(RecordOfPackage(path).GetRevision(), 2);
  EXPECT_EQ(RecordOfPackage(path).GetVersionMap().GetRevision("layout.rsc"), 1);
  desk.World()->GetFirstChild()->SetName("Renamed");
  ASSERT_TRUE(desk.Save(path)) << desk.lastError;
  const rComponentData third = RecordOfPackage(path);
  EXPECT_EQ(third.GetRevision(), 3);
  EXPECT_EQ(third.GetVersionMap().GetRevision("layout.rsc"), 2);
  for (const char* p : kPrograms) EXPECT_EQ(third.GetVersionMap().GetRevision(p), 1) << p;
  EXPECT_EQ(Names(tmp.Path()), (std::set<std::string>{"src", "cell.nwm", "cell.bk0", "cell.bk1"}));
  // The world's own record follows the file.
  EXPECT_EQ(desk.worldSelection.GetComponentData()->GetVersionMap().GetRevision("layout.rsc"), 2);
}

TEST(SaveLayout, AnUnreadableRecordInTheFileReplacedStopsTheSave) {
  zstest::TempDir tmp;
  SaveDesk desk;
  layoutfx::AddComponent(desk.World(), "Box");
  const std::string path = tmp / "cell.nwm";
  zstest::WriteZip(path, {{"layout.rsc", "COMPONENT"}, {"component.dat", "<COMPONENT_DATA REVISION=\"x\"><ITEM"}});
  const std::string before = zstest::ReadFile(path);
  desk.manager.SetWorldModified();
  EXPECT_FALSE(desk.Save(path));
  EXPECT_NE(desk.lastError.find("Saving layout to file"), std::string::npos) << desk.lastError;
  EXPECT_EQ(zstest::ReadFile(path), before);
  EXPECT_EQ(Names(tmp.Path()), (std::set<std::string>{"cell.nwm"}));
  EXPECT_TRUE(desk.manager.IsWorldModified());
}

TEST(SaveLayout, AnUnwritableFolderLeavesThePreviousFileWhole) {
  if (::geteuid() == 0) GTEST_SKIP() << "the super-user writes into any folder";
  SavedCell cell;
  ::chmod(cell.tmp.Path().c_str(), 0555);
  EXPECT_FALSE(cell.desk.Save(cell.path));
  ::chmod(cell.tmp.Path().c_str(), 0755);
  EXPECT_FALSE(cell.desk.lastError.empty());
  EXPECT_EQ(Names(cell.tmp.Path()), cell.names);
  EXPECT_TRUE(cell.desk.manager.IsWorldModified());
  cell.ExpectPreviousFileWhole();
}

TEST(SaveLayout, FilesOfTheCatalogueStayOutsideAsIdentifiers) {
  zstest::TempDir tmp;
  SaveCatalogue catalogue(tmp.Path() / "catalogue");
  const std::string root = (tmp.Path() / "catalogue").string();
  catalogue.Map("prog-7", "moxel:cell/robot.xml");
  struct Case {
    std::string uri;
    bool layoutOut, componentOut;
    const char* becomes;  // the reference kept outside; null: unchanged
  };
  const std::vector<Case> cases = {
      {"nwid:prog-3", true, true, nullptr},
      {"NWID:prog-3", true, true, "nwid:prog-3"},  // the scheme reads in lower case
      {"moxel:cell/robot.xml", true, true, "nwid:prog-7"},
      {rUri::FromLocalPath((root + "/cell/robot.xml").c_str()).GetString().Str(), true, true, "nwid:prog-7"},
      {"moxel:cell/other.xml", false, false, nullptr},
      {"file:///elsewhere/robot.xml", false, false, nullptr},
      // A file inside an archive always travels with a component.
      {"moxel:cell/robot.xml#inner.xml", false, false, nullptr},
  };
  rSaveLayoutCommand::LayoutSel layout;
  rSaveComponentCommand::ComponentSel component;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    for (int which = 0; which < 2; ++which) {
      rUri uri(c.uri.c_str());
      const bool out = which == 0 ? layout.IsExternal(nullptr, uri) : component.IsExternal(nullptr, uri);
      EXPECT_EQ(out, which == 0 ? c.layoutOut : c.componentOut) << which;
      EXPECT_EQ(uri.GetString().Str(), c.becomes ? std::string(c.becomes) : c.uri) << which;
    }
  }

  // A layout whose programs lie in the catalogue refers to them by their
  // identifiers and reads back with them.
  SaveDesk desk;
  const std::string from = CopyRobotCell(tmp.Path() / "catalogue" / "cell");
  for (const char* p : kPrograms) catalogue.Map((std::string("id-") + p).c_str(), (std::string("moxel:cell/") + p).c_str());
  ASSERT_TRUE(desk.Load(rUri::FromLocalPath(from.c_str()))) << desk.lastError;
  ASSERT_TRUE(ProgramsLoaded(desk));
  const std::string target = tmp / "out.nwm";
  ASSERT_TRUE(desk.Save(target)) << desk.lastError;
  EXPECT_EQ(zstest::ZipEntryNames(target), (std::vector<std::string>{"layout.rsc", "component.dat"}));
  std::unique_ptr<rStream> text(rUri(("file://" + target + "#layout.rsc").c_str()).Open(0));
  ASSERT_TRUE(text && text->Assert());
  const std::string written = text->ReadAll().Str();
  for (const char* p : kPrograms) EXPECT_NE(written.find(std::string("nwid:id-") + p), std::string::npos) << p;
  ASSERT_TRUE(desk.manager.Execute("simClearWorld"));
  ASSERT_TRUE(desk.Load(target)) << desk.lastError;
  EXPECT_TRUE(ProgramsLoaded(desk));
}
