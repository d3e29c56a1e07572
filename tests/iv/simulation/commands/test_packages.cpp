// Component packages over a temporary catalogue: the package a layout
// exports, reading it back (status and pre-selection against what is
// installed), installing it (names, targets, the catalogue map, the report)
// and packages from elsewhere that try to write outside the catalogue.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../layoutfixture.h"
#include "foundation/rarchive.h"
#include "foundation/rdirectory.h"
#include "foundation/renvironment.h"
#include "foundation/rmainthread.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "foundation/rxmltree.h"
#include "messagecollector.h"
#include "rt/rtcmdevent.h"
#include "rt/rtcommand.h"
#include "rt/rtstore.h"
#include "service/rcomponentdata.h"
#include "simulation/commands/rpackagecommands.h"
#include "simulation/commands/rpackagereader.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "testsupport.h"
#include "zipfixture.h"

namespace {

namespace fs = std::filesystem;
using PkgEntry = rPackageReader::Entry;

rEnvironment* PkgEnv() { return rEnvironment::GetGlobal(); }

std::string PkgRecord(const char* id, int revision, const char* name) {
  rComponentData data(id ? id : "");
  data.SetRevision(revision);
  rComponentData::Item item;
  item.name = name;
  data.AddItem(item);
  rMemoryStream s;
  data.Write(&s);
  return s.GetText();
}

// A catalogue root below a temporary folder, with its keys set for the test
// and taken away at its end. "out" beside the root is where nothing may
// appear.
struct PkgCatalogue {
  PkgCatalogue() : root(tmp.Path() / "moxel") {
    fs::create_directories(root);
    for (const char* key : kKeys) PkgEnv()->SetEntry(key, nullptr, 0);
    rEnvironment::SetValue(PkgEnv(), "Moxel.RootUri", rStoreString(RootUri().c_str()), 0);
    rEnvironment::StoreList maps;
    maps.Add(rStoreString((RootUri() + "moxel.map").c_str()));
    rEnvironment::SetValue(PkgEnv(), "Moxel.ComponentMap", maps, 0);
  }
  ~PkgCatalogue() {
    for (const char* key : kKeys) PkgEnv()->SetEntry(key, nullptr, 0);
  }
  std::string RootUri() const { return rUri::FromLocalPath((root.string() + "/").c_str()).GetString().Str(); }

  // A component file at rel with a record (id, revision, item name), a
  // content entry and an icon in a sub-folder; mapped when it has an id.
  void Component(const std::string& rel, const char* id, int revision, const char* name,
                 const std::string& content = "content") {
    const fs::path path = root / rel;
    fs::create_directories(path.parent_path());
    zstest::WriteZip(path.string(), {{"component.dat", PkgRecord(id, revision, name)},
                                     {"component.rsc", content},
                                     {"icons/icon.png", "png:" + rel}});
    if (id && *id) Map(id, "moxel:" + rel);
  }
  void Map(const std::string& id, const std::string& value) {
    auto map = rEnvironment::GetValue<rEnvironment::StoreMap>(PkgEnv(), "Moxel.LocalMap");
    map.Insert(rStoreString(id.c_str()), rStoreString(value.c_str()));
    rEnvironment::SetValue(PkgEnv(), "Moxel.LocalMap", map, 0);
  }
  std::map<std::string, std::string> LocalMap() const {
    std::map<std::string, std::string> out;
    auto map = rEnvironment::GetValue<rEnvironment::StoreMap>(PkgEnv(), "Moxel.LocalMap");
    for (int i = 0; i < map.Count(); ++i) out[map.At(i).key.Str()] = map.At(i).value.Str();
    return out;
  }
  // Every file below the temporary folder, outside the catalogue root and
  // the packages folder.
  std::vector<std::string> Strays() const {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(tmp.Path(), fs::directory_options::skip_permission_denied)) {
      const std::string p = e.path().string();
      if (p.rfind(root.string(), 0) == 0 || p.rfind((tmp.Path() / "packs").string(), 0) == 0) continue;
      if (e.is_regular_file()) out.push_back(p);
    }
    return out;
  }
  std::string Pack(const std::string& name) const {
    fs::create_directories(tmp.Path() / "packs");
    return (tmp.Path() / "packs" / name).string();
  }

  static constexpr const char* kKeys[] = {"Moxel.RootUri", "Moxel.LocalMap", "Moxel.ComponentMap",
                                          "PackageInstaller.IgnoreMoxel", "Moxel.MyDocuments"};
  zstest::TempDir tmp;
  fs::path root;
};

// A package written from moxel addresses keyed by file name.
std::string MakePackage(PkgCatalogue& cat, const std::string& name, const std::vector<std::string>& rels) {
  rComponentFileMap map;
  for (const auto& rel : rels) map.Insert(rString(fs::path(rel).filename().string().c_str()), rUri(("moxel:" + rel).c_str()));
  const std::string path = cat.Pack(name);
  rString failure;
  EXPECT_TRUE(rCreateComponentPackageCommand::CreatePackage(rUri::FromLocalPath(path.c_str()), map, &failure))
      << failure.Str();
  return path;
}

// Reads packages through the layout reader, as File > Open does, and answers
// the read event like the install window: the recorded table, then the
// selection and target the test chose.
struct PkgOpener {
  PkgOpener() {
    reader = rPackageReader::Instance();
    Connect(reader->GetReadEvent(), this, &PkgOpener::OnRead, &client);
    reader->SetFinishedHandler([this](const rPackageReader::Report& r) {
      std::lock_guard<std::mutex> lock(m);
      reports.push_back(r);
      done.notify_all();
    });
  }
  ~PkgOpener() {
    reader->SetFinishedHandler(nullptr);
    client.DisconnectAll();
  }
  void OnRead(const rUri&, rPackageReader::EntryTable& entries, bool& accept, rUri& target) {
    seen.clear();
    target = rUri(targetText.c_str());
    for (PkgEntry& e : entries) {
      // As the install window does when the user picks the target.
      if (judgeForTarget && e.valid) rPackageReader::Judge(e, target);
      seen.push_back(e);
      if (choose) e.selected = choose(e);
    }
    accept = install;
  }
  // Opens the package; with install set waits until its installation is
  // reported and answers that report.
  rPackageReader::Report Open(const std::string& path) {
    std::size_t before;
    {
      std::lock_guard<std::mutex> lock(m);
      before = reports.size();
    }
    try {
      rLayoutReader::Read(rUri::FromLocalPath(path.c_str()), nullptr, nullptr, rLayoutReader::ShareNone, nullptr,
                          nullptr);
    } catch (const rMessage& m) {
      ADD_FAILURE() << m.GetError().Str();
      return {};
    }
    if (!install) return {};
    std::unique_lock<std::mutex> lock(m);
    if (!done.wait_for(lock, std::chrono::seconds(60), [&] { return reports.size() > before; })) {
      ADD_FAILURE() << "the installation of " << path << " did not end";
      return {};
    }
    return reports.back();
  }
  rPackageReader* reader;
  rEventClient client;
  std::vector<PkgEntry> seen;
  std::function<bool(const PkgEntry&)> choose;
  bool install = true;
  bool judgeForTarget = false;
  std::string targetText = "moxel:";
  std::mutex m;
  std::condition_variable done;
  std::vector<rPackageReader::Report> reports;
};

std::vector<std::string> Notes(const rPackageReader::Report& r) {
  std::vector<std::string> out;
  for (const auto& l : r.lines) out.push_back((l.note ? "" : "! ") + l.text.Str());
  return out;
}

std::string ZipText(const std::string& archive, const std::string& entry) {
  rUri u = rUri::FromLocalPath(archive.c_str());
  u.SetFragment(entry.c_str());
  std::unique_ptr<rStream> in(u.Open(rUri::Binary));
  if (!in->Assert()) return "<" + in->GetErrorText().Str() + ">";
  return in->ReadAll().Str();
}

class PkgFakeSaveDialog : public rTCommand4<rUri&, bool&, rString&, const rString&> {
public:
  PkgFakeSaveDialog() : rTCommand4(rCommand::SubStep) {
    SetDoesNotChangeWorld(true);
    AddState(&PkgFakeSaveDialog::Run);
  }
  void Run() {
    Param* p = GetParam();
    if (!p) return;
    startFolder = p->Get1().GetString().Str();
    filter = p->Get3().Str();
    title = p->Get4().Str();
    if (answer.empty()) return;
    p->Get1() = rUri::FromLocalPath(answer.c_str());
    p->Get2() = true;
  }
  std::string answer;
  std::string startFolder, filter, title;
};

}  // namespace

// A layout whose components include a creator's template and two files of
// one name exports one package: the description in its exact bytes, the
// root record that leads to it, each component's files copied whole.
TEST(Packages, ExportingALayoutWritesTheGoldenDescriptionAndRecord) {
  PkgCatalogue cat;
  cat.Component("robots/Robot.nwm", "ROBOT", 2, "Robot");
  cat.Component("parts/Box.nwm", "BOX", 1, "Box");
  cat.Component("a/Table.nwm", "TABLE_A", 1, "Table A");
  cat.Component("b/Table.nwm", "TABLE_B", 1, "Table B");
  cat.Component("loose/Plain.nwm", "", 0, "Plain");

  layoutfx::Desk desk;
  auto give = [](rSimResource* r, const char* id) { r->GetResourceClass()->SetComponentData(new rComponentData(id)); };
  rSimResource* robot = layoutfx::AddComponent(desk.World(), "Robot");
  give(robot, "ROBOT");
  auto* creator = new rResourceCreator;
  robot->AddFunctionality(creator);
  auto* box = new rSimResource;
  box->SetName("Box");
  give(box, "BOX");
  creator->SetTemplate(box);
  give(layoutfx::AddComponent(desk.World(), "TableA"), "TABLE_A");
  give(layoutfx::AddComponent(desk.World(), "TableB"), "TABLE_B");
  layoutfx::AddComponent(desk.World(), "Plain");           // no identifier: not packed
  give(layoutfx::AddComponent(desk.World(), "Gone"), "GONE");  // unknown to the catalogue

  rEnumMoxelComponentsCommand enumerate;
  rCreateComponentPackageCommand create;
  rExportComponentPackageCommand exportCommand;
  PkgFakeSaveDialog dialog;
  desk.manager.RegisterCommand("pkgEnumMoxelComponents", &enumerate);
  desk.manager.RegisterCommand("pkgCreateComponentPackage", &create);
  desk.manager.RegisterCommand("pkgExportComponentPackage", &exportCommand);
  desk.manager.RegisterCommand("dlgGenericFileSave", &dialog);
  rEnvironment::SetValue(PkgEnv(), "Moxel.MyDocuments", rStoreString(cat.Pack("").c_str()), 0);
  struct WarningLog {
    void On(int, const rString& text) { texts.push_back(text.Str()); }
    rEventClient client;
    std::vector<std::string> texts;
  } warnings;
  Connect(desk.manager.GetWarningEvent(), &warnings, &WarningLog::On, &warnings.client);

  // Cancelled: nothing written.
  desk.manager.Execute("pkgExportComponentPackage", 0, nullptr);
  EXPECT_EQ(dialog.title, "Export Component Package");
  EXPECT_EQ(dialog.filter, "Packages|*.nwp");
  EXPECT_TRUE(fs::is_empty(cat.tmp.Path() / "packs"));

  dialog.answer = cat.Pack("components.nwp");
  desk.manager.Execute("pkgExportComponentPackage", 0, nullptr);
  const std::string pack = dialog.answer;
  ASSERT_TRUE(fs::exists(pack));
  EXPECT_EQ(ZipText(pack, "package.dat"),
            "<Package>\n"
            "<File file=\"Component_1\" moxel=\"parts/Box.nwm\"/>\n"
            "<File file=\"Component_2\" moxel=\"robots/Robot.nwm\"/>\n"
            "<File file=\"Component_3\" moxel=\"b/Table.nwm\"/>\n"
            "</Package>\n");
  // The table of the same file name that the package cannot hold is named.
  const auto leftOut = std::count_if(warnings.texts.begin(), warnings.texts.end(), [](const std::string& t) {
    return t.find("a/Table.nwm is not packed") != std::string::npos && t.find("b/Table.nwm") != std::string::npos;
  });
  EXPECT_GE(leftOut, 1) << ::testing::PrintToString(warnings.texts);
  rComponentData root;
  {
    rUri u = rUri::FromLocalPath(pack.c_str());
    u.SetFragment("component.dat");
    std::unique_ptr<rStream> in(u.Open(rUri::Binary));
    ASSERT_TRUE(root.Read(in.get()));
  }
  EXPECT_EQ(root.GetId(), "");
  ASSERT_EQ(root.GetItemCount(), 1);
  EXPECT_EQ(root.GetItem(0)->name, "components.nwp");
  EXPECT_EQ(root.GetItem(0)->resource.GetFragment(), "package.dat");
  EXPECT_EQ(ZipText(pack, "Component_2/icons/icon.png"), "png:robots/Robot.nwm");
  EXPECT_EQ(ZipText(pack, "Component_3/component.dat"), PkgRecord("TABLE_B", 1, "Table B"));
  // Written whole and renamed: no temporary file stays.
  EXPECT_EQ(std::distance(fs::directory_iterator(cat.tmp.Path() / "packs"), fs::directory_iterator()), 1);
}

// Installing into an empty catalogue, again, then with a higher and a lower
// revision: what each read finds and pre-selects, and where files go.
TEST(Packages, StatusAndPreSelectionFollowTheInstalledRevision) {
  PkgCatalogue source;
  source.Component("robots/Robot.nwm", "ROBOT", 2, "Robot", "v2");
  source.Component("loose/Plain.nwm", "", 0, "Plain");
  const std::string pack = MakePackage(source, "two.nwp", {"robots/Robot.nwm", "loose/Plain.nwm"});
  source.Component("robots/Robot.nwm", "ROBOT", 3, "Robot", "v3");
  const std::string higher = MakePackage(source, "higher.nwp", {"robots/Robot.nwm"});
  source.Component("robots/Robot.nwm", "ROBOT", 1, "Robot", "v1");
  const std::string lower = MakePackage(source, "lower.nwp", {"robots/Robot.nwm"});

  PkgCatalogue cat;  // the empty catalogue the packages go into
  zstest::MessageCollector messages({.current = true});
  PkgOpener open;
  struct Step {
    std::string package;
    std::vector<std::pair<int, bool>> statusAndSelected;  // in package order
    std::string robotContent;                            // after the installation
  };
  const Step steps[] = {
      {pack, {{3, true}, {3, true}}, "v2"},  // Plain sorts before Robot
      {pack, {{0, false}, {0, false}}, "v2"},
      {higher, {{1, true}}, "v3"},
      {lower, {{2, false}}, "v3"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.package);
    open.Open(s.package);
    std::vector<std::pair<int, bool>> got;
    for (const PkgEntry& e : open.seen) got.emplace_back(e.status, e.selected);
    EXPECT_EQ(got, s.statusAndSelected);
    EXPECT_EQ(ZipText((cat.root / "robots/Robot.nwm").string(), "component.rsc"), s.robotContent);
  }
  EXPECT_EQ(cat.LocalMap(), (std::map<std::string, std::string>{{"ROBOT", "moxel:robots/Robot.nwm"}}));
  EXPECT_TRUE(fs::exists(cat.root / "loose/Plain.nwm"));
  EXPECT_EQ(ZipText((cat.root / "robots/Robot.nwm").string(), "icons/icon.png"), "png:robots/Robot.nwm");
  EXPECT_TRUE(cat.Strays().empty());
  // Only whole files: no part of an installation is left beside them.
  for (auto& e : fs::recursive_directory_iterator(cat.root))
    EXPECT_EQ(e.path().filename().string().find(".installing"), std::string::npos) << e.path();
  // A run clears the entries it was given; a read that is not accepted
  // keeps its entries until the next read.
  EXPECT_EQ(open.reader->GetEntries().Count(), 0);
  open.install = false;
  open.Open(pack);
  EXPECT_EQ(open.reader->GetEntries().Count(), 2);
}

// An installed file whose record opens is compared by revision, also when
// the record does not parse (it then has revision 0); only one whose
// record cannot be opened is not installed.
TEST(Packages, AnInstalledRecordThatOpensIsComparedByRevision) {
  PkgCatalogue cat;
  struct Case {
    const char* what;
    std::vector<zstest::ZipEntry> installed;
    int status;
    const char* destination;
  };
  const Case cases[] = {
      {"a record cut short", {{"component.dat", "<COMPONENT_DATA REVISION="}, {"component.rsc", "x"}},
       rPackageReader::Updated, "parts/X.nwm"},
      {"no record", {{"component.rsc", "x"}}, rPackageReader::New, "parts/X_1.nwm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(cat.root / "parts");
    zstest::WriteZip((cat.root / "parts/X.nwm").string(), c.installed);
    rPackageReader::Entry e;
    e.cataloguePath = "parts/X.nwm";
    e.revision = 2;
    rPackageReader::Judge(e, rUri("moxel:"));
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.destination.GetLocalPath().Str(), (cat.root / c.destination).string());
  }
}

// New components never overwrite: Robot_1, Robot_2, a_1 for a.b; both the
// automatic target and a chosen root write at the package's path, never
// over a copy the catalogue map places elsewhere; the report's texts.
TEST(Packages, NewNamesTargetsAndTheReport) {
  PkgCatalogue source;
  source.Component("robots/Robot.nwm", "NEW_ROBOT", 1, "Robot");
  source.Component("a.b.nwm", "NEW_AB", 1, "Dotted");
  source.Component("moved/Conveyor.nwm", "CONV", 5, "Conveyor", "new");
  const std::string pack = MakePackage(source, "p.nwp", {"robots/Robot.nwm", "a.b.nwm", "moved/Conveyor.nwm"});

  PkgCatalogue cat;
  cat.Component("robots/Robot.nwm", "OTHER", 1, "Another robot");
  cat.Component("robots/Robot_1.nwm", "OTHER1", 1, "Yet another");
  cat.Component("a.b.nwm", "OTHER_AB", 1, "Taken");
  cat.Component("lines/Conveyor.nwm", "CONV", 4, "Conveyor", "old");
  PkgOpener open;
  zstest::MessageCollector messages({.current = true});

  rPackageReader::Report r = open.Open(pack);
  EXPECT_TRUE(fs::exists(cat.root / "robots/Robot_2.nwm"));
  EXPECT_TRUE(fs::exists(cat.root / "a_1.nwm"));
  // The conveyor the map places elsewhere is new at the package's path: the
  // copy in "lines" stays as it was, and the map names the new one.
  EXPECT_EQ(ZipText((cat.root / "moved/Conveyor.nwm").string(), "component.rsc"), "new");
  EXPECT_EQ(ZipText((cat.root / "lines/Conveyor.nwm").string(), "component.rsc"), "old");
  auto map = cat.LocalMap();
  EXPECT_EQ(map["NEW_ROBOT"], "moxel:robots/Robot_2.nwm");
  EXPECT_EQ(map["NEW_AB"], "moxel:a_1.nwm");
  EXPECT_EQ(map["CONV"], "moxel:moved/Conveyor.nwm");
  EXPECT_EQ(r.installed, 3);
  EXPECT_EQ(Notes(r).back(), "Successfully installed 3 components.");
  EXPECT_NE(messages.All().find("Installing component 'Conveyor' to"), std::string::npos) << messages.All();
  // Each copy is titled with the folders it copies between: the package's
  // component folder and the file installed.
  for (const char* written : {"robots/Robot_2.nwm", "a_1.nwm", "moved/Conveyor.nwm"}) {
    const std::string all = messages.All();
    const std::size_t at = all.find("Moving files from ");
    EXPECT_NE(at, std::string::npos) << all;
    EXPECT_NE(all.find(written, at), std::string::npos) << written << "\n" << all;
  }
  // The written map file holds the same pairs.
  rXMLTree tree;
  ASSERT_TRUE(tree.ReadText(zstest::ReadFile((cat.root / "moxel.map").string()).c_str()));
  EXPECT_EQ(rEnvironment::StoreMap(tree.GetRoot()).Count(), int(map.size()));

  // A chosen root: the package's own path below it.
  const fs::path other = cat.tmp.Path() / "moxel" / "second";
  fs::create_directories(other);
  open.targetText = rUri::FromLocalPath((other.string() + "/").c_str()).GetString().Str();
  open.choose = [](const PkgEntry& e) { return e.name == "Conveyor"; };
  r = open.Open(pack);
  EXPECT_EQ(ZipText((other / "moved/Conveyor.nwm").string(), "component.rsc"), "new");
  EXPECT_EQ(Notes(r).back(), "Successfully installed 1 component; 2 components skipped.");
}

TEST(Packages, SummaryTexts) {
  PkgCatalogue cat;
  struct Case {
    int selected, unselected;
    std::string text;
  };
  const Case cases[] = {
      {1, 1, "Successfully installed 1 component; 1 component skipped."},
      {1, 2, "Successfully installed 1 component; 2 components skipped."},
      {1, 0, "Successfully installed 1 component."},
      {2, 1, "Successfully installed 2 components; 1 component skipped."},
      {2, 2, "Successfully installed 2 components; 2 components skipped."},
      {2, 0, "Successfully installed 2 components."},
      {0, 1, "No components installed; 1 component skipped."},
      {0, 2, "No components installed; 2 components skipped."},
      {0, 0, "No components installed."},
  };
  std::vector<std::string> rels;
  for (int i = 0; i < 4; ++i) {
    rels.push_back("c/C" + std::to_string(i) + ".nwm");
    cat.Component(rels.back(), "", 0, ("C" + std::to_string(i)).c_str());
  }
  const std::string pack = MakePackage(cat, "four.nwp", rels);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    rPackageReader::EntryTable entries;
    for (int i = 0; i < c.selected + c.unselected; ++i) {
      PkgEntry e;
      rUri at = rUri::FromLocalPath(pack.c_str());
      at.SetFragment(("Component_" + std::to_string(i + 1) + "/component.dat").c_str());
      e.location = at;
      e.cataloguePath = ("s/" + std::to_string(i) + ".nwm").c_str();
      e.name = "C";
      e.selected = i < c.selected;
      entries.Add(e);
    }
    const rPackageReader::Report r = rPackageReader::Install(rUri::FromLocalPath(pack.c_str()), entries, rUri("moxel:"));
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back().text.Str(), c.text);
  }
}

// "PackageInstaller.IgnoreMoxel" leaves the map alone; without
// "Moxel.ComponentMap" the map goes to "moxel:moxel.map" and the key is set.
TEST(Packages, CatalogueMapKeys) {
  PkgCatalogue source;
  source.Component("r/Robot.nwm", "R1", 1, "Robot");
  const std::string pack = MakePackage(source, "p.nwp", {"r/Robot.nwm"});
  PkgCatalogue cat;
  PkgOpener open;
  zstest::MessageCollector messages({.current = true});

  rEnvironment::SetValue(PkgEnv(), "PackageInstaller.IgnoreMoxel", rStoreInt(1), 0);
  open.Open(pack);
  EXPECT_TRUE(fs::exists(cat.root / "r/Robot.nwm"));
  EXPECT_TRUE(cat.LocalMap().empty());
  EXPECT_FALSE(fs::exists(cat.root / "moxel.map"));
  EXPECT_EQ(open.reader->GetEntries().Count(), 1) << "a run that leaves the map alone ends before the entries go";

  PkgEnv()->SetEntry("PackageInstaller.IgnoreMoxel", nullptr, 0);
  PkgEnv()->SetEntry("Moxel.ComponentMap", nullptr, 0);
  open.Open(pack);
  auto maps = rEnvironment::GetValue<rEnvironment::StoreList>(PkgEnv(), "Moxel.ComponentMap");
  ASSERT_EQ(maps.Count(), 1);
  EXPECT_EQ(rString(maps[0]), "moxel:moxel.map");
  EXPECT_TRUE(fs::exists(cat.root / "moxel.map"));
  EXPECT_EQ(cat.LocalMap()["R1"], "moxel:r/Robot_1.nwm");
}

// Packages from elsewhere: paths that leave the catalogue, component folders
// that leave the package, entries that climb out of their folder and a
// record that does not read. Nothing is written outside the root; each bad
// entry is reported and not installed.
TEST(Packages, HostilePackagesWriteNothingOutsideTheRoot) {
  PkgCatalogue cat;
  PkgOpener open;
  zstest::MessageCollector messages({.current = true});
  const std::string rootRecord = [] {
    rComponentData d;
    rComponentData::Item item;
    item.name = "evil.nwp";
    item.resource = rUri("package.dat");
    d.AddItem(item);
    rMemoryStream s;
    d.Write(&s);
    return s.GetText();
  }();
  struct Case {
    const char* what;
    std::string file, moxel;
    std::vector<zstest::ZipEntry> extra;  // besides a good Component_1
    bool installs;
    std::string problem = {};  // a part of the entry's problem
  };
  const std::string good = PkgRecord("EVIL", 1, "Evil");
  const Case cases[] = {
      {"climbing catalogue path", "Component_1", "../../out/evil.nwm", {}, false},
      {"absolute catalogue path", "Component_1", (cat.tmp.Path() / "out/evil.nwm").string(), {}, false},
      {"scheme", "Component_1", "file:///tmp/evil.nwm", {}, false},
      {"drive", "Component_1", "C:/evil.nwm", {}, false},
      {"backslashes", "Component_1", "..\\..\\evil.nwm", {}, false},
      {"climbing folder", "../Component_1", "ok/evil.nwm", {}, false},
      {"unreadable record", "Component_2", "ok/evil.nwm", {{"Component_2/component.dat", "not a record"}}, false},
      {"entry climbing out", "Component_1", "ok/climb.nwm", {{"Component_1/../../../out/evil.txt", "x"}}, false},
      {"plain", "Component_1", "ok/fine.nwm", {}, true},
      // The same folder as without the "/"; an empty folder builds its
      // location from the description's own address, where no record lies.
      {"folder ending in a slash",
       "Component_3/",
       "ok/slash.nwm",
       {{"Component_3/component.dat", PkgRecord("SLASH", 1, "Slash")}, {"Component_3/component.rsc", "slash"}},
       true},
      {"empty folder", "", "ok/root.nwm", {}, false, "No entry \"package.dat/component.dat\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<zstest::ZipEntry> entries = {
        {"component.dat", rootRecord},
        {"package.dat", "<Package>\n<File file=\"" + c.file + "\" moxel=\"" + c.moxel + "\"/>\n</Package>"},
        {"Component_1/component.dat", good},
        {"Component_1/component.rsc", "rsc"}};
    entries.insert(entries.end(), c.extra.begin(), c.extra.end());
    const std::string pack = cat.Pack(std::string(c.what) + ".nwp");
    zstest::WriteZip(pack, entries);
    const rPackageReader::Report r = open.Open(pack);
    ASSERT_EQ(open.seen.size(), 1u);
    const PkgEntry& e = open.seen[0];
    EXPECT_EQ(e.valid, c.installs || std::string(c.what) == "entry climbing out") << e.problem.Str();
    EXPECT_NE(e.status == rPackageReader::New && !e.valid, true);
    EXPECT_EQ(r.installed, c.installs ? 1 : 0) << ::testing::PrintToString(Notes(r));
    EXPECT_TRUE(cat.Strays().empty()) << ::testing::PrintToString(cat.Strays());
    if (!c.problem.empty()) EXPECT_NE(e.problem.Str().find(c.problem), std::string::npos) << e.problem.Str();
  }
  EXPECT_TRUE(fs::exists(cat.root / "ok/fine.nwm"));
  EXPECT_EQ(ZipText((cat.root / "ok/slash.nwm").string(), "component.rsc"), "slash");
  EXPECT_FALSE(fs::exists(cat.root / "ok/climb.nwm"));  // a copy with errors replaces nothing
  EXPECT_NE(messages.All().find("its name leaves its folder"), std::string::npos);
}

// A folder walk never follows a symbolic link: a link back up is neither
// counted nor copied, and the copy says so.
TEST(Packages, FolderWalksFollowNoLink) {
  zstest::TempDir tmp;
  fs::create_directories(tmp.Path() / "src/sub");
  zstest::WriteFile((tmp.Path() / "src/a.txt").string(), "1234");
  zstest::WriteFile((tmp.Path() / "src/sub/b.txt").string(), "56");
  fs::create_directory_symlink(tmp.Path() / "src", tmp.Path() / "src/sub/loop");
  rDirectory src(rUri::FromLocalPath((tmp.Path() / "src/").string().c_str()));
  ASSERT_TRUE(src.IsOk());
  EXPECT_EQ(rGetFolderSize(src), 6);

  const rString zip((tmp.Path() / "out.zip").string());
  rString why;
  ASSERT_TRUE(rArchiveModule::CreateEmpty(zip, why));
  std::vector<rPackageReader::Line> lines;
  {
    rArchiveModule::Instance hold;
    rUri at = rUri::FromLocalPath(zip);
    at.SetFragment(".");
    rDirectory dst(at);
    EXPECT_EQ(rMoveFiles(src, dst, nullptr, lines), 1);
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].text.Str().find("Refused entry loop"), std::string::npos) << lines[0].text.Str();
  EXPECT_NE(lines[0].text.Str().find("it is a link"), std::string::npos) << lines[0].text.Str();
  auto names = zstest::ZipEntryNames(zip.Str());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "sub/", "sub/b.txt"}));
}

// An unpacked package is the folder that holds its description: only the
// files and folders inside it are its own. A component folder, a record or
// a file reached through a link is refused with a message, and a ladder of
// folders each linking twice to the next (2^40 ways down) is walked at
// once instead of for ever.
TEST(Packages, AnUnpackedPackageFollowsNoLink) {
  struct Case {
    const char* what;
    // Makes the component's folder below the package folder; out is a
    // folder outside the package holding "secret" (a private key).
    std::function<void(const fs::path& component, const fs::path& out)> make;
    bool valid;           // the entry reads; else it is shown invalid
    const char* message;  // in the entry's problem or the installation's messages
  };
  auto plain = [](const fs::path& c) {
    fs::create_directories(c);
    zstest::WriteFile((c / "component.dat").string(), PkgRecord("LINKED", 1, "Linked"));
    zstest::WriteFile((c / "component.rsc").string(), "rsc");
  };
  const Case cases[] = {
      {"a private key linked among the files",
       [&](const fs::path& c, const fs::path& out) {
         plain(c);
         fs::create_symlink(out / "secret", c / "id_rsa");
       },
       true, "Refused entry id_rsa"},
      {"a ladder of folder links",
       [&](const fs::path& c, const fs::path&) {
         plain(c);
         for (int i = 0; i < 40; ++i) {
           const fs::path rung = c / "ladder" / ("r" + std::to_string(i));
           fs::create_directories(rung);
           const fs::path next = c / "ladder" / ("r" + std::to_string(i + 1));
           fs::create_directory_symlink(next, rung / "a");
           fs::create_directory_symlink(next, rung / "b");
         }
         fs::create_directories(c / "ladder/r40");
         zstest::WriteFile((c / "ladder/r40/x").string(), "x");
       },
       true, "Refused entry a"},
      {"the component folder a link",
       [&](const fs::path& c, const fs::path& out) {
         plain(out / "elsewhere");
         fs::create_directory_symlink(out / "elsewhere", c);
       },
       false, "is a link"},
      {"the record a link",
       [&](const fs::path& c, const fs::path& out) {
         fs::create_directories(c);
         zstest::WriteFile((out / "record.dat").string(), PkgRecord("LINKED", 1, "Linked"));
         fs::create_symlink(out / "record.dat", c / "component.dat");
       },
       false, "is a link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PkgCatalogue cat;
    PkgOpener open;
    const fs::path out = cat.tmp.Path() / "home";
    fs::create_directories(out);
    zstest::WriteFile((out / "secret").string(), "-----BEGIN PRIVATE KEY-----");
    const fs::path unpacked = cat.tmp.Path() / "packs/unpacked";
    fs::create_directories(unpacked);
    zstest::WriteFile((unpacked / "package.dat").string(),
                      "<Package>\n<File file=\"Component_1\" moxel=\"linked/Linked.nwm\"/>\n</Package>");
    c.make(unpacked / "Component_1", out);
    const rPackageReader::Report r = open.Open((unpacked / "package.dat").string());
    ASSERT_EQ(open.seen.size(), 1u);
    EXPECT_EQ(open.seen[0].valid, c.valid) << open.seen[0].problem.Str();
    const std::string said = open.seen[0].problem.Str() + ::testing::PrintToString(Notes(r));
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
    // A valid entry's copy meets the link and fails; an invalid one is
    // never installed.
    EXPECT_EQ(r.installed, 0) << ::testing::PrintToString(Notes(r));
    EXPECT_EQ(r.failed, c.valid ? 1 : 0);
    EXPECT_FALSE(fs::exists(cat.root / "linked/Linked.nwm"));
    for (auto& e : fs::recursive_directory_iterator(cat.root))
      EXPECT_NE(e.path().extension(), ".nwm") << e.path();  // nor a part of one
  }
}

// A package unpacked into a folder is opened through its "package.dat": its
// records and files are whatever the folder holds. A record larger than the
// entry bound is refused without being read, and a pipe among a component's
// files is refused instead of waited on (the opener below is what would
// release a copy that waits).
TEST(Packages, AnUnpackedPackageReadsAndCopiesOnlyBoundedRegularFiles) {
  PkgCatalogue cat;
  PkgOpener open;
  zstest::MessageCollector messages({.current = true});
  struct KeepEntryBound {
    ~KeepEntryBound() { rEnvironment::GetGlobal()->SetEntry("Moxel.MaxEntrySize", nullptr, 0); }
  } keep;
  rEnvironment::SetValue(PkgEnv(), "Moxel.MaxEntrySize", rStoreInt(4096), 0);

  const fs::path unpacked = cat.tmp.Path() / "packs/unpacked";
  auto describe = [&](const std::string& moxel) {
    fs::create_directories(unpacked / "Component_1");
    zstest::WriteFile((unpacked / "package.dat").string(),
                      "<Package>\n<File file=\"Component_1\" moxel=\"" + moxel + "\"/>\n</Package>");
  };

  // A record padded past the bound: refused, nothing installed.
  describe("big/Big.nwm");
  zstest::WriteFile((unpacked / "Component_1/component.dat").string(),
                    PkgRecord("BIG", 1, "Big") + std::string(8192, ' '));
  rPackageReader::Report r = open.Open((unpacked / "package.dat").string());
  ASSERT_EQ(open.seen.size(), 1u);
  EXPECT_FALSE(open.seen[0].valid);
  EXPECT_NE(open.seen[0].problem.Str().find("larger than the limit"), std::string::npos) << open.seen[0].problem.Str();
  EXPECT_EQ(r.installed, 0);
  EXPECT_FALSE(fs::exists(cat.root / "big"));

  // A pipe beside a good record: the component is not installed, and the
  // copy never opened the pipe.
  fs::remove_all(unpacked);
  describe("pipe/Pipe.nwm");
  zstest::WriteFile((unpacked / "Component_1/component.dat").string(), PkgRecord("PIPE", 1, "Pipe"));
  const std::string fifo = (unpacked / "Component_1/pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> stop{false};
  std::atomic<bool> released{false};
  std::thread opener([&] {
    while (!stop) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // succeeds only while a reader waits
      if (fd >= 0) {
        released = true;
        ::close(fd);
      }
      std::this_thread::yield();
    }
  });
  r = open.Open((unpacked / "package.dat").string());
  stop = true;
  opener.join();
  EXPECT_FALSE(released) << "the copy opened the pipe";
  ASSERT_EQ(open.seen.size(), 1u);
  EXPECT_TRUE(open.seen[0].valid) << open.seen[0].problem.Str();
  EXPECT_EQ(r.installed, 0) << ::testing::PrintToString(Notes(r));
  EXPECT_EQ(r.failed, 1);
  EXPECT_FALSE(fs::exists(cat.root / "pipe/Pipe.nwm"));
  EXPECT_NE(messages.All().find("not a regular file"), std::string::npos) << messages.All();
}

// A component file that cannot be copied into the package is reported, and
// the package is written with what was copied, listing every component.
TEST(Packages, ACopyErrorIsReportedAndThePackageHoldsTheRest) {
  PkgCatalogue cat;
  zstest::MessageCollector messages({.current = true});
  struct KeepEntryBound {
    ~KeepEntryBound() { rEnvironment::GetGlobal()->SetEntry("Moxel.MaxEntrySize", nullptr, 0); }
  } keep;
  cat.Component("a/A.nwm", "PKA", 1, "A");
  cat.Component("b/B.nwm", "PKB", 1, "B", std::string(8192, 'x'));
  rEnvironment::SetValue(PkgEnv(), "Moxel.MaxEntrySize", rStoreInt(4096), 0);
  rComponentFileMap map;
  map.Insert(rString("A.nwm"), rUri("moxel:a/A.nwm"));
  map.Insert(rString("B.nwm"), rUri("moxel:b/B.nwm"));
  const std::string path = cat.Pack("two.nwp");
  rString failure;
  ASSERT_TRUE(rCreateComponentPackageCommand::CreatePackage(rUri::FromLocalPath(path.c_str()), map, &failure))
      << failure.Str();
  EXPECT_FALSE(messages.posted.empty()) << "the copy error is not reported";
  rUri description = rUri::FromLocalPath(path.c_str());
  description.SetFragment("package.dat");
  std::unique_ptr<rStream> in(description.Open(rUri::Binary));
  ASSERT_TRUE(in->Assert());
  const std::string text = in->ReadAll().Str();
  EXPECT_NE(text.find("moxel=\"a/A.nwm\""), std::string::npos) << text;
  EXPECT_NE(text.find("moxel=\"b/B.nwm\""), std::string::npos) << text;
}

// A package whose writing fails half way (the disk takes no more: here the
// process's file size limit) leaves the package it was to replace whole and
// readable, and no part file beside it.
TEST(Packages, AFailedWriteKeepsTheExistingPackageWhole) {
  PkgCatalogue cat;
  cat.Component("a/A.nwm", "PKA", 1, "A");
  const std::string path = MakePackage(cat, "kept.nwp", {"a/A.nwm"});
  auto bytes = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string before = bytes(path);
  ASSERT_FALSE(before.empty());
  // Bytes that do not compress, so that the new package is large.
  std::string noise(std::size_t(1) << 20, '\0');
  std::uint32_t x = 2463534242u;
  for (char& c : noise) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = char(x & 0xff);
  }
  cat.Component("b/B.nwm", "PKB", 1, "B", noise);
  rComponentFileMap map;
  map.Insert(rString("A.nwm"), rUri("moxel:a/A.nwm"));
  map.Insert(rString("B.nwm"), rUri("moxel:b/B.nwm"));
  rString failure;
  {
    // Writes past 256 KiB fail with EFBIG instead of ending the process.
    struct FileSizeLimit {
      rlimit old{};
      void (*oldHandler)(int) = SIG_DFL;
      explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit now = old;
        now.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &now);
      }
      ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
      }
    } limit(256 << 10);
    ASSERT_GT(rlim_t(256 << 10), rlim_t(before.size()));
    EXPECT_FALSE(rCreateComponentPackageCommand::CreatePackage(rUri::FromLocalPath(path.c_str()), map, &failure))
        << "a package the disk could not take is reported written";
  }
  EXPECT_FALSE(failure.IsEmpty());
  EXPECT_EQ(bytes(path), before) << "the package being replaced was lost";
  for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
    EXPECT_EQ(e.path(), fs::path(path)) << "left beside the package";
  rUri description = rUri::FromLocalPath(path.c_str());
  description.SetFragment("package.dat");
  std::unique_ptr<rStream> in(description.Open(rUri::Binary));
  ASSERT_TRUE(in->Assert());
  EXPECT_NE(in->ReadAll().Str().find("moxel=\"a/A.nwm\""), std::string::npos);
}

// Every "File" element is an entry, one naming a component again too: each
// is installed, a repeated path under the next free name, and a package of
// thousands of small components lists and installs whole. Many entries may
// name one large record, so what a read holds for its entries and their
// records is kept within the archives' memory budget: a description that
// passes it is refused whole, however few entries it lists.
TEST(Packages, EveryFileElementIsAnEntryAndAReadBeyondTheMemoryBudgetIsRefused) {
  PkgCatalogue cat;
  PkgOpener open;
  zstest::MessageCollector messages({.current = true});
  const std::string rootRecord = [] {
    rComponentData d;
    rComponentData::Item item;
    item.name = "many.nwp";
    item.resource = rUri("package.dat");
    d.AddItem(item);
    rMemoryStream s;
    d.Write(&s);
    return s.GetText();
  }();
  auto pack = [&](const std::string& name, const std::string& files, std::vector<zstest::ZipEntry> components) {
    const std::string path = cat.Pack(name);
    components.insert(components.begin(),
                      {{"component.dat", rootRecord}, {"package.dat", "<Package>\n" + files + "</Package>"}});
    zstest::WriteZip(path, components);
    return path;
  };
  const std::vector<zstest::ZipEntry> once = {{"Component_1/component.dat", PkgRecord("ONCE", 1, "Once")},
                                              {"Component_1/component.rsc", "rsc"}};
  struct Case {
    const char* what;
    std::string line;  // one "File" element, %d the copy's number
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {"the same element", "<File file=\"Component_1\" moxel=\"parts/Once.nwm\"/>\n",
       {"Once.nwm", "Once_1.nwm", "Once_2.nwm"}},
      {"the same folder under other paths", "<File file=\"Component_1\" moxel=\"parts/Once%d.nwm\"/>\n",
       {"Once1.nwm", "Once2.nwm", "Once3.nwm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string files;
    for (int i = 1; i <= 3; ++i) {
      std::string line = c.line;
      if (const std::size_t at = line.find("%d"); at != std::string::npos) line.replace(at, 2, std::to_string(i));
      files += line;
    }
    fs::remove_all(cat.root / "parts");
    const rPackageReader::Report r = open.Open(pack(std::string(c.what) + ".nwp", files, once));
    EXPECT_EQ(open.seen.size(), 3u);
    EXPECT_EQ(r.installed, 3) << ::testing::PrintToString(Notes(r));
    std::vector<std::string> written;
    for (auto& e : fs::directory_iterator(cat.root / "parts")) written.push_back(e.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, c.written);
  }

  // Five thousand small components are listed whole, each in a folder of
  // its own or all naming one folder under paths of their own; the second
  // package installs (the first and the last chosen: copying them all
  // takes minutes under the sanitizers, and sizing five thousand folders of
  // one archive half a minute).
  {
    constexpr int kMany = 5000;
    std::string own, shared;
    std::vector<zstest::ZipEntry> components;
    for (int i = 1; i <= kMany; ++i) {
      const std::string n = std::to_string(i);
      own += "<File file=\"Component_" + n + "\" moxel=\"many/C" + n + ".nwm\"/>\n";
      shared += "<File file=\"Component_1\" moxel=\"many/C" + n + ".nwm\"/>\n";
      components.push_back({"Component_" + n + "/component.dat", PkgRecord(("C" + n).c_str(), 1, ("C" + n).c_str())});
      components.push_back({"Component_" + n + "/component.rsc", "rsc " + n});
    }
    open.install = false;
    open.Open(pack("many.nwp", own, components));
    open.install = true;
    ASSERT_EQ(open.seen.size(), std::size_t(kMany));
    for (std::size_t i : {std::size_t(0), std::size_t(kMany - 1)}) {
      EXPECT_TRUE(open.seen[i].valid) << open.seen[i].problem.Str();
      EXPECT_EQ(open.seen[i].name.Str(), "C" + std::to_string(i + 1));
      EXPECT_EQ(open.seen[i].status, rPackageReader::New);
    }
    open.choose = [](const PkgEntry& e) {
      return e.cataloguePath == rString("many/C1.nwm") || e.cataloguePath == rString("many/C5000.nwm");
    };
    const rPackageReader::Report r =
        open.Open(pack("shared.nwp", shared,
                       {{"Component_1/component.dat", PkgRecord(nullptr, 1, "Shared")},
                        {"Component_1/component.rsc", "rsc"}}));
    open.choose = nullptr;
    ASSERT_EQ(open.seen.size(), std::size_t(kMany));
    EXPECT_EQ(r.installed, 2) << ::testing::PrintToString(Notes(r));
    EXPECT_EQ(r.skipped, kMany - 2);
    EXPECT_EQ(ZipText((cat.root / "many/C1.nwm").string(), "component.rsc"), "rsc");
    EXPECT_EQ(ZipText((cat.root / "many/C5000.nwm").string(), "component.rsc"), "rsc");
    fs::remove_all(cat.root / "many");
  }

  // One record of a component of many files, some 300 KiB, named by every
  // entry: under a budget of 4 MiB ten entries list, forty are refused
  // whole: no table, nothing installed.
  constexpr std::int64_t kBudget = std::int64_t(4) << 20;
  struct ReadBudget {
    ReadBudget() { rArchiveModule::SetMemoryBudget(kBudget); }
    ~ReadBudget() { rArchiveModule::SetMemoryBudget(0); }
  } budget;
  std::string large = "<COMPONENT_DATA NWID=\"LARGE\" REVISION=\"1\">\n<ITEM NAME=\"Large\"/>\n<VERSIONS>\n";
  for (int i = 0; i < 8000; ++i) large += "<FILE NAME=\"part" + std::to_string(i) + ".bin\" REVISION=\"1\"/>\n";
  large += "</VERSIONS>\n</COMPONENT_DATA>\n";
  ASSERT_GT(large.size(), std::size_t(kBudget / 16));
  const std::vector<zstest::ZipEntry> largeComponent = {{"Component_1/component.dat", large},
                                                        {"Component_1/component.rsc", "rsc"}};
  auto listing = [](int count) {
    std::string files;
    for (int i = 1; i <= count; ++i)
      files += "<File file=\"Component_1\" moxel=\"large/L" + std::to_string(i) + ".nwm\"/>\n";
    return files;
  };
  open.install = false;
  open.Open(pack("ten.nwp", listing(10), largeComponent));
  ASSERT_EQ(open.seen.size(), 10u);
  EXPECT_TRUE(open.seen[9].valid) << open.seen[9].problem.Str();
  EXPECT_EQ(open.seen[9].name.Str(), "Large");
  open.install = true;

  const std::string endless = pack("endless.nwp", listing(40), largeComponent);
  open.seen.clear();
  const int runs = open.reader->GetRunsDone();
  std::string refused;
  try {
    rLayoutReader::Read(rUri::FromLocalPath(endless.c_str()), nullptr, nullptr, rLayoutReader::ShareNone, nullptr,
                        nullptr);
  } catch (const rMessage& m) {
    refused = m.GetError().Str();
  }
  EXPECT_NE((refused + messages.All()).find("need more than the 4194304 bytes of memory a package read may take"),
            std::string::npos)
      << refused << messages.All();
  EXPECT_TRUE(open.seen.empty());
  EXPECT_EQ(open.reader->GetRunsDone(), runs);
  EXPECT_FALSE(fs::exists(cat.root / "large"));
}

// Below a chosen root the file that would be replaced is the root's own,
// not the catalogue's copy the map names: a newer one there is "Old" and is
// left alone. For the catalogue the file shown is the mapped one, and the
// installation writes exactly there.
TEST(Packages, EachTargetIsJudgedAgainstTheFileItWouldReplace) {
  PkgCatalogue source;
  source.Component("parts/Press.nwm", "PRESS", 2, "Press", "v2");
  const std::string pack = MakePackage(source, "press.nwp", {"parts/Press.nwm"});

  PkgCatalogue cat;
  cat.Component("lines/Press.nwm", "PRESS", 1, "Press", "v1");  // the catalogue's copy, elsewhere
  const fs::path second = cat.root / "second";
  fs::create_directories(second / "parts");
  zstest::WriteZip((second / "parts/Press.nwm").string(),
                   {{"component.dat", PkgRecord("PRESS", 5, "Press")}, {"component.rsc", "v5"}});
  const rUri secondRoot = rUri::FromLocalPath((second.string() + "/").c_str());
  PkgOpener open;
  zstest::MessageCollector messages({.current = true});

  // What each target judges, straight from the reader.
  open.install = false;
  open.Open(pack);
  ASSERT_EQ(open.seen.size(), 1u);
  struct Case {
    const char* what;
    rUri target;
    int status;
    bool selected;
    std::string destination;
  };
  const Case cases[] = {
      {"the catalogue: the package's path, not the copy mapped elsewhere", rUri("moxel:"), rPackageReader::New,
       true, (cat.root / "parts/Press.nwm").string()},
      {"a chosen root: its own file", secondRoot, rPackageReader::Old, false, (second / "parts/Press.nwm").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PkgEntry e = open.seen[0];
    rPackageReader::Judge(e, c.target);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.selected, c.selected);
    EXPECT_EQ(e.destination.GetLocalPath().Str(), c.destination);
  }
  EXPECT_EQ(open.seen[0].destination.GetLocalPath().Str(), (cat.root / "parts/Press.nwm").string());

  // A handler that keeps the pre-selection made for the catalogue and then
  // picks the root: the newer file there stays.
  open.install = true;
  open.targetText = secondRoot.GetString().Str();
  rPackageReader::Report r = open.Open(pack);
  EXPECT_EQ(r.installed, 0);
  EXPECT_EQ(ZipText((second / "parts/Press.nwm").string(), "component.rsc"), "v5");
  // Shown as "Old" for that root and asked for explicitly, it is
  // reinstalled there, and only there.
  open.judgeForTarget = true;
  open.choose = [](const PkgEntry& e) { return e.status == rPackageReader::Old; };
  r = open.Open(pack);
  EXPECT_EQ(r.installed, 1);
  EXPECT_EQ(ZipText((second / "parts/Press.nwm").string(), "component.rsc"), "v2");
  EXPECT_EQ(ZipText((cat.root / "lines/Press.nwm").string(), "component.rsc"), "v1");

  // The catalogue: written at the package's path; the copy the map places
  // elsewhere stays.
  open.choose = nullptr;
  open.targetText = "moxel:";
  r = open.Open(pack);
  EXPECT_EQ(r.installed, 1);
  EXPECT_EQ(ZipText((cat.root / "parts/Press.nwm").string(), "component.rsc"), "v2");
  EXPECT_EQ(ZipText((cat.root / "lines/Press.nwm").string(), "component.rsc"), "v1");
}

// A component saved under another name without a new identifier shares it
// with the file the catalogue map names. Its package installs at its own
// path: judged against the file there when that carries the identifier,
// new beside it when that is another component; the mapped file is never
// written.
TEST(Packages, AnIdentifierMappedElsewhereIsJudgedAndWrittenAtThePackagesPath) {
  PkgCatalogue source;
  source.Component("My Components/My Table.nwm", "TABLE", 3, "My Table", "mine v3");
  const std::string pack = MakePackage(source, "mine.nwp", {"My Components/My Table.nwm"});

  struct Case {
    const char* what;
    const char* atPathId;  // the file at the package's path; null: none
    int status;
    const char* written;  // after the installation
  };
  const Case cases[] = {
      {"the same identifier, older", "TABLE", rPackageReader::Updated, "My Components/My Table.nwm"},
      {"nothing there", nullptr, rPackageReader::New, "My Components/My Table.nwm"},
      {"another component there", "OTHER", rPackageReader::New, "My Components/My Table_1.nwm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PkgCatalogue cat;
    cat.Component("Moxel/Starter/Table.nwm", "TABLE", 1, "Table", "shipped");
    if (c.atPathId) {
      const fs::path at = cat.root / "My Components/My Table.nwm";
      fs::create_directories(at.parent_path());
      zstest::WriteZip(at.string(), {{"component.dat", PkgRecord(c.atPathId, 2, "At the path")},
                                     {"component.rsc", "at the path"}});
    }
    const std::string shipped = zstest::ReadFile((cat.root / "Moxel/Starter/Table.nwm").string());
    PkgOpener open;
    rPackageReader::Report r = open.Open(pack);
    ASSERT_EQ(open.seen.size(), 1u);
    EXPECT_EQ(open.seen[0].status, c.status);
    EXPECT_EQ(open.seen[0].destination.GetLocalPath().Str(), (cat.root / c.written).string());
    EXPECT_EQ(r.installed, 1);
    EXPECT_EQ(ZipText((cat.root / c.written).string(), "component.rsc"), "mine v3");
    EXPECT_EQ(zstest::ReadFile((cat.root / "Moxel/Starter/Table.nwm").string()), shipped);
    if (c.atPathId && std::string(c.atPathId) == "OTHER")
      EXPECT_EQ(ZipText((cat.root / "My Components/My Table.nwm").string(), "component.rsc"), "at the path");
  }
}

// A package whose directory points every component's file at one stored
// body is small on disk but writes that body once per component: an
// installation the catalogue's disk cannot hold is refused whole, naming
// the package, and leaves nothing behind; one the disk holds installs every
// component. The bound is the disk's free space, whatever its size.
TEST(Packages, AnInstallationTheDiskCannotHoldIsRefusedWhole) {
  PkgCatalogue cat;
  PkgOpener open;
  zstest::MessageCollector messages({.current = true});
  struct ScopedLimit {
    explicit ScopedLimit(std::int64_t bytes) { rPackageReader::SetFreeBytes(bytes); }
    ~ScopedLimit() { rPackageReader::SetFreeBytes(0); }
  };
  {
    const std::uintmax_t before = fs::space(cat.root).available;
    const std::int64_t free = rPackageReader::FreeBytes(cat.root.string());
    const std::uintmax_t after = fs::space(cat.root).available;
    EXPECT_GE(std::uintmax_t(free), std::min(before, after));
    EXPECT_LE(std::uintmax_t(free), std::max(before, after));
    // A root not made yet is on the disk of its nearest folder.
    const std::int64_t below = rPackageReader::FreeBytes((cat.root / "not/yet").string());
    EXPECT_GT(below, 0);
  }

  constexpr int kComponents = 8;
  std::string body(4096, '\0');
  std::uint32_t x = 2463534242u;  // xorshift: bytes no deflater shrinks
  for (char& c : body) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = char(x & 0xff);
  }
  rComponentData rootData;
  rComponentData::Item rootItem;
  rootItem.name = "shared.nwp";
  rootItem.resource = rUri("package.dat");
  rootData.AddItem(rootItem);
  rMemoryStream rootRecord;
  rootData.Write(&rootRecord);
  std::vector<zstest::ZipEntry> entries = {{"component.dat", rootRecord.GetText()}, {"package.dat", ""}};
  std::string description = "<Package>\n";
  for (int i = 1; i <= kComponents; ++i) {
    const std::string folder = "Component_" + std::to_string(i);
    description += "<File file=\"" + folder + "\" moxel=\"shared/C" + std::to_string(i) + ".nwm\"/>\n";
    entries.push_back({folder + "/component.dat", PkgRecord("", 1, ("C" + std::to_string(i)).c_str())});
    entries.push_back({folder + "/component.rsc", i == 1 ? body : std::string(), true});
  }
  entries[1].data = description + "</Package>";
  const std::string pack = cat.Pack("shared.nwp");
  zstest::WriteZip(pack, entries);
  for (int i = 2; i <= kComponents; ++i)
    zstest::ShareZipBody(pack, "Component_" + std::to_string(i) + "/component.rsc", "Component_1/component.rsc");
  ASSERT_LT(fs::file_size(pack), body.size() * 2);

  auto written = [&] {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(cat.root))
      if (e.is_regular_file()) out.push_back(e.path().filename().string());
    return out;
  };
  {
    // Room for all the components but one.
    ScopedLimit limit(std::int64_t(body.size()) * (kComponents - 1));
    const rPackageReader::Report r = open.Open(pack);
    ASSERT_EQ(open.seen.size(), std::size_t(kComponents));
    EXPECT_EQ(r.installed, 0);
    EXPECT_EQ(r.failed, kComponents);
    EXPECT_TRUE(written().empty()) << ::testing::PrintToString(written());
    EXPECT_TRUE(cat.Strays().empty()) << ::testing::PrintToString(cat.Strays());
    const std::string all = ::testing::PrintToString(Notes(r)) + messages.All();
    EXPECT_NE(all.find("Unable to install package " + pack), std::string::npos) << all;
    EXPECT_NE(all.find("more than the 28672 bytes free on the disk of"), std::string::npos) << all;
  }
  {
    ScopedLimit limit(std::int64_t(body.size() + 256) * kComponents);
    const rPackageReader::Report r = open.Open(pack);
    EXPECT_EQ(r.installed, kComponents) << ::testing::PrintToString(Notes(r));
    for (int i = 1; i <= kComponents; ++i)
      EXPECT_EQ(ZipText((cat.root / ("shared/C" + std::to_string(i) + ".nwm")).string(), "component.rsc"), body);
  }

  // A directory that lists a file far smaller than it inflates to: the
  // entry is refused where it passes the size its headers give, so the
  // copy stops there and the component fails with the reader's message.
  fs::remove_all(cat.root / "shared");
  const std::string liar = cat.Pack("liar.nwp");
  zstest::WriteZip(liar,
                   {{"component.dat", rootRecord.GetText()},
                    {"package.dat", "<Package>\n<File file=\"Component_1\" moxel=\"shared/Liar.nwm\"/>\n</Package>"},
                    {"Component_1/component.dat", PkgRecord("", 1, "Liar")},
                    {"Component_1/component.rsc", std::string(1 << 20, 'z')}});
  zstest::PatchZipEntry(liar, "Component_1/component.rsc", zstest::ZipField::UncompressedSize, 10);
  const rPackageReader::Report r = open.Open(liar);
  EXPECT_EQ(r.installed, 0);
  EXPECT_EQ(r.failed, 1);
  EXPECT_FALSE(fs::exists(cat.root / "shared/Liar.nwm"));
  EXPECT_TRUE(fs::is_empty(cat.root / "shared")) << ::testing::PrintToString(written());
  EXPECT_NE(messages.All().find("more than the 10 bytes its header gives"), std::string::npos) << messages.All();
}

namespace {

// The materials a component text names: "Material" keys with a quoted
// name, each once; quoted texts and comments that hold the word are no key.
TEST(Packages, TheMaterialsAComponentTextNames) {
  const struct {
    const char* text;
    std::vector<std::string> names;
  } cases[] = {
      {"Material \"MyBlue\"\nMaterial \"red\"\nMaterial \"MyBlue\"", {"MyBlue", "red"}},
      {"Name \"Material \\\"Fake\\\"\"\nMaterial \"Real\"", {"Real"}},
      {"// Material \"Commented\"\n/* Material \"Block\" */ Material \"Kept\"", {"Kept"}},
      {"Material \"\"\nMaterial bare\nMaterials \"Other\"", {}},
      {"Material \"Esc\\\\aped \\\"q\\\"\"", {"Esc\\aped \"q\""}},
      {"Material \"Unclosed", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const rString& n : rCreateComponentPackageCommand::MaterialNames(c.text)) got.push_back(n.Str());
    EXPECT_EQ(got, c.names) << c.text;
  }
}

}  // namespace

namespace {

// Reads a package as the catalogue does; what a refusal says (its error and
// detail), or empty when the read went through.
std::string ReadPackageRefusal(const std::string& pack) {
  try {
    rLayoutReader::Read(rUri::FromLocalPath(pack.c_str()), nullptr, nullptr, rLayoutReader::ShareNone, nullptr,
                        nullptr);
  } catch (const rMessage& m) {
    return m.GetError().Str() + " " + m.GetDetail().Str();
  }
  return std::string();
}

// A package whose root record leads to its description, with the given
// description lines and further entries.
std::string PkgZip(PkgCatalogue& cat, const std::string& name, const std::string& files,
                   std::vector<zstest::ZipEntry> entries) {
  rComponentData d;
  rComponentData::Item item;
  item.name = name.c_str();
  item.resource = rUri("package.dat");
  d.AddItem(item);
  rMemoryStream s;
  d.Write(&s);
  entries.insert(entries.begin(), {{"component.dat", s.GetText()}, {"package.dat", "<Package>\n" + files + "</Package>"}});
  const std::string path = cat.Pack(name);
  zstest::WriteZip(path, entries);
  return path;
}

}  // namespace

// A package opened while an installation still runs waits for it, but only
// so long: the read, which holds the GUI thread, is then refused with a
// message, and the installation goes on to its end.
TEST(Packages, AReadWaitsForARunningInstallationOnlySoLong) {
  PkgCatalogue cat;
  PkgOpener open;
  zstest::MessageCollector messages({.current = true});
  const std::string files = "<File file=\"Component_1\" moxel=\"held/Held.nwm\"/>\n";
  const std::vector<zstest::ZipEntry> component = {{"Component_1/component.dat", PkgRecord("HELD", 1, "Held")},
                                                   {"Component_1/component.rsc", "rsc"}};
  const std::string first = PkgZip(cat, "first.nwp", files, component);
  const std::string second = PkgZip(cat, "second.nwp", files, component);

  // The installation's first report to the GUI thread is held, and with it
  // the installation, until the test lets it go (or a minute has passed).
  std::mutex m;
  std::condition_variable cv;
  bool held = false, release = false;
  const std::thread::id testThread = std::this_thread::get_id();
  rMainThread::Poster previous = rMainThread::SetPoster([&](std::function<void()> fn) {
    if (std::this_thread::get_id() != testThread) {
      std::unique_lock<std::mutex> lock(m);
      if (!held) {
        held = true;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
      }
    }
    fn();
  });
  struct Restore {
    rMainThread::Poster poster;
    ~Restore() { rMainThread::SetPoster(poster); }
  } restore{previous};

  const int runs = open.reader->GetRunsDone();
  rLayoutReader::Read(rUri::FromLocalPath(first.c_str()), nullptr, nullptr, rLayoutReader::ShareNone, nullptr,
                      nullptr);
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return held; }));
  }
  open.seen.clear();
  std::string refused;
  try {
    rLayoutReader::Read(rUri::FromLocalPath(second.c_str()), nullptr, nullptr, rLayoutReader::ShareNone, nullptr,
                        nullptr);
  } catch (const rMessage& e) {
    refused = e.GetError().Str();
  }
  bool stillHeld;
  {
    std::lock_guard<std::mutex> lock(m);
    stillHeld = !release;
    release = true;
  }
  cv.notify_all();
  EXPECT_TRUE(stillHeld);
  EXPECT_NE((refused + messages.All()).find("still being installed"), std::string::npos) << refused << messages.All();
  EXPECT_TRUE(open.seen.empty()) << "the second package was read";
  std::unique_lock<std::mutex> lock(open.m);
  ASSERT_TRUE(open.done.wait_for(lock, std::chrono::seconds(60), [&] { return open.reader->GetRunsDone() > runs; }));
  EXPECT_EQ(open.reports.back().installed, 1);
}

// A component record is read within a record's budget: the record the
// writer writes for a component of twenty thousand files reads back; one
// beyond the budget is refused before it is inflated (by its header) or
// read (by its size), packed or unpacked.
TEST(Packages, AComponentRecordIsReadWithinARecordsBudget) {
  PkgCatalogue cat;
  PkgOpener open;
  open.install = false;
  rComponentData many("MANY");
  rComponentData::Item item;
  item.name = "Many";
  item.description = std::string(2000, 'd').c_str();
  many.AddItem(item);
  rTQTable<rTKeyValue<rString, int>> revisions;
  for (int i = 0; i < 20000; ++i) revisions.Add(rTKeyValue<rString, int>(Format("geometry/part%05d.stl", i), 3));
  many.GetVersionMap().InsertAll(revisions);
  rMemoryStream written;
  ASSERT_TRUE(many.Write(&written));
  const std::string huge = "<COMPONENT_DATA NWID=\"HUGE\" REVISION=\"1\">\n<ITEM NAME=\"Huge\"/>\n" +
                           std::string(std::size_t(rComponentData::MaxRecordSize), ' ') + "</COMPONENT_DATA>\n";
  const std::string files =
      "<File file=\"Component_1\" moxel=\"a/Many.nwm\"/>\n<File file=\"Component_2\" moxel=\"a/Huge.nwm\"/>\n";
  const std::string packed = PkgZip(cat, "records.nwp", files,
                                    {{"Component_1/component.dat", written.GetText()},
                                     {"Component_2/component.dat", huge}});
  const fs::path unpacked = cat.tmp.Path() / "packs/unpacked";
  fs::create_directories(unpacked / "Component_1");
  fs::create_directories(unpacked / "Component_2");
  zstest::WriteFile((unpacked / "package.dat").string(), "<Package>\n" + files + "</Package>");
  zstest::WriteFile((unpacked / "Component_1/component.dat").string(), written.GetText());
  zstest::WriteFile((unpacked / "Component_2/component.dat").string(), huge);

  const struct {
    std::string package;
    const char* refusal;
  } cases[] = {
      {packed, "its header gives"},
      {(unpacked / "package.dat").string(), "is larger than the limit of 16777216 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package);
    open.Open(c.package);
    ASSERT_EQ(open.seen.size(), 2u);
    EXPECT_TRUE(open.seen[0].valid) << open.seen[0].problem.Str();
    EXPECT_EQ(open.seen[0].name.Str(), "Many");
    EXPECT_EQ(open.seen[0].id.Str(), "MANY");
    EXPECT_FALSE(open.seen[1].valid);
    EXPECT_NE(open.seen[1].problem.Str().find(c.refusal), std::string::npos) << open.seen[1].problem.Str();
  }
}

// An installation keeps the content of the entries it reads and writes
// within the archives' memory budget, whatever they hold: entries far
// larger than the budget reach the catalogue whole.
TEST(Packages, AnInstallationKeepsEntriesWithinTheMemoryBudget) {
  PkgCatalogue cat;
  PkgOpener open;
  constexpr std::int64_t kBudget = 256 << 10;
  struct Budget {
    Budget() { rArchiveModule::SetMemoryBudget(kBudget); }
    ~Budget() { rArchiveModule::SetMemoryBudget(0); }
  } budget;
  const std::string zeros(std::size_t(2) << 20, '\0');
  const std::string pack =
      PkgZip(cat, "zeros.nwp", "<File file=\"Component_1\" moxel=\"big/Zeros.nwm\"/>\n",
             {{"Component_1/component.dat", PkgRecord("ZEROS", 1, "Zeros")},
              {"Component_1/a.bin", zeros},
              {"Component_1/data/b.bin", zeros}});
  rArchiveModule::ResetPeakHeldBytes();
  const rPackageReader::Report r = open.Open(pack);
  EXPECT_EQ(r.installed, 1) << ::testing::PrintToString(Notes(r));
  EXPECT_LE(rArchiveModule::PeakHeldBytes(), kBudget);
  const std::string installed = (cat.root / "big/Zeros.nwm").string();
  EXPECT_TRUE(ZipText(installed, "a.bin") == zeros);
  EXPECT_TRUE(ZipText(installed, "data/b.bin") == zeros);
  EXPECT_LE(rArchiveModule::PeakHeldBytes(), kBudget);
}

// The description is read within the read's budget before it is parsed,
// and each entry counts the install window's row that shows it: a package
// of one huge attribute, or of one component listed thousands of times,
// is refused whole; a package of the same component listed a hundred times
// is listed.
TEST(Packages, ADescriptionIsReadWithinTheReadsBudget) {
  PkgCatalogue cat;
  PkgOpener open;
  open.install = false;
  constexpr std::int64_t kBudget = std::int64_t(4) << 20;
  struct ReadBudget {
    ReadBudget() { rArchiveModule::SetMemoryBudget(kBudget); }
    ~ReadBudget() { rArchiveModule::SetMemoryBudget(0); }
  } budget;
  const std::vector<zstest::ZipEntry> component = {{"Component_1/component.dat", PkgRecord("ROW", 1, "Row")},
                                                   {"Component_1/component.rsc", "rsc"}};
  auto listing = [](int count) {
    std::string files;
    for (int i = 0; i < count; ++i) files += "<File file=\"Component_1\" moxel=\"rows/Row.nwm\"/>\n";
    return files;
  };
  struct Case {
    const char* what;
    std::string files;
    std::size_t listed;  // 0: refused
  };
  const Case cases[] = {
      {"one attribute of 2 MiB", "<File file=\"Component_1\" moxel=\"" + std::string(std::size_t(2) << 20, 'a') +
                                     ".nwm\"/>\n",
       0},
      {"one component listed 4000 times", listing(4000), 0},
      {"one component listed 100 times", listing(100), 100},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zstest::MessageCollector messages({.current = true});
    open.seen.clear();
    const std::string pack = PkgZip(cat, "rows" + std::to_string(++n) + ".nwp", c.files, component);
    const std::string refused = ReadPackageRefusal(pack);
    EXPECT_EQ(open.seen.size(), c.listed);
    const bool said = (refused + messages.All()).find("need more than the 4194304 bytes of memory a package read "
                                                      "may take") != std::string::npos;
    EXPECT_EQ(said, c.listed == 0) << refused << messages.All();
  }
}

// A package's own "component.dat", the record that leads to its
// description, is read within a record's budget like every other: one
// beyond it is refused by its size before it is inflated or parsed, and the
// package is not listed.
TEST(Packages, AnArchivesOwnRecordIsReadWithinTheRecordBudget) {
  PkgCatalogue cat;
  PkgOpener open;
  open.install = false;
  zstest::MessageCollector messages({.current = true});
  rComponentData d;
  rComponentData::Item item;
  item.name = "big.nwp";
  // The writer escapes a description a character at a time: written short,
  // then grown in the written text to one character beyond the budget.
  const std::string mark = "DESCRIPTION-TO-GROW";
  item.description = mark.c_str();
  item.resource = rUri("package.dat");
  d.AddItem(item);
  rMemoryStream s;
  ASSERT_TRUE(d.Write(&s));
  std::string record = s.GetText();
  const std::size_t at = record.find(mark);
  ASSERT_NE(at, std::string::npos) << record;
  record.replace(at, mark.size(), std::size_t(rComponentData::MaxRecordSize) + 1, 'd');
  const std::string pack = cat.Pack("big.nwp");
  zstest::WriteZip(pack, {{"component.dat", record},
                          {"package.dat", "<Package>\n<File file=\"Component_1\" moxel=\"big/Big.nwm\"/>\n</Package>"},
                          {"Component_1/component.dat", PkgRecord("BIG", 1, "Big")},
                          {"Component_1/component.rsc", "rsc"}});
  const std::string refused = ReadPackageRefusal(pack);
  EXPECT_TRUE(open.seen.empty());
  EXPECT_NE((refused + messages.All()).find("more than the limit of 16777216 bytes"), std::string::npos)
      << refused << messages.All();
}
