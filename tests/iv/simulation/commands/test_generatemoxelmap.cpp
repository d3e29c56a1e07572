// Rebuilding the catalogue map from the component files below the catalogue
// root: which files are mapped, which of several files with one identifier
// wins and what is reported, where the map is written, and a walk that meets
// a symbolic link back up its own way.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/renvironment.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "foundation/rxmltree.h"
#include "messagecollector.h"
#include "rt/rtstore.h"
#include "service/rcomponentdata.h"
#include "simulation/commands/rgeneratemoxelmapcommand.h"
#include "testsupport.h"
#include "zipfixture.h"

namespace {

namespace fs = std::filesystem;

const char* const kDuplicateText = "Multiple components with same nwid. Picking the one with latest revision.";

// A catalogue root of one test; the catalogue keys are taken away at its end.
struct MoxelMapCatalogue {
  explicit MoxelMapCatalogue(const fs::path& folder) : root(folder) {
    fs::create_directories(root);
    for (const char* key : kKeys) Env()->SetEntry(key, nullptr, 0);
    rEnvironment::SetValue(Env(), "Moxel.RootUri",
                           rStoreString(rUri::FromLocalPath((root.string() + "/").c_str()).GetString()), 0);
  }
  ~MoxelMapCatalogue() {
    for (const char* key : kKeys) Env()->SetEntry(key, nullptr, 0);
  }
  static rEnvironment* Env() { return rEnvironment::GetGlobal(); }

  // A component file at rel (below the root) whose record carries id and
  // revision; a null id writes a record that cannot be read.
  void Component(const std::string& rel, const char* id, int revision = 0) const {
    const fs::path path = root / rel;
    fs::create_directories(path.parent_path());
    std::string record = "not a record";
    if (id) {
      rComponentData data(id);
      data.SetRevision(revision);
      rMemoryStream s;
      data.Write(&s);
      record = s.GetText();
    }
    zstest::WriteZip(path.string(), {{"component.dat", record}});
  }

  rEnvironment::StoreMap LocalMap() const {
    return rEnvironment::GetValue<rEnvironment::StoreMap>(Env(), "Moxel.LocalMap");
  }

  static constexpr const char* kKeys[] = {"Moxel.RootUri", "Moxel.LocalMap", "Moxel.ComponentMap",
                                          "Application.NoRebuildMoxel", "Application.MoxelGenerateHook"};
  fs::path root;
};

std::vector<std::pair<std::string, std::string>> PairsOf(const rEnvironment::StoreMap& map) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < map.Count(); ++i) pairs.emplace_back(map.At(i).key.Str(), map.At(i).value.Str());
  return pairs;
}

rEnvironment::StoreMap MoxelMapInFile(const std::string& path) {
  rXMLTree tree;
  EXPECT_TRUE(tree.ReadText(zstest::ReadFile(path).c_str())) << path;
  return tree.GetRoot() ? rEnvironment::StoreMap(tree.GetRoot()) : rEnvironment::StoreMap();
}

// The posts whose text, or the text of a message they belong to, holds part.
int CountMoxelMapPosts(const zstest::MessageCollector& messages, const std::string& part) {
  int n = 0;
  for (const zstest::Posted& p : messages.posted) n += p.all.find(part) != std::string::npos;
  return n;
}

}  // namespace

TEST(GenerateMoxelMap, OneFilePerIdentifierLatestRevisionFirstFoundAmongEqualsOnlyComponentFiles) {
  zstest::TempDir tmp;
  MoxelMapCatalogue cat(tmp.Path() / "moxel");
  // One identifier three times, in walk order with the revisions 2, 5, 5.
  cat.Component("a/one.nwm", "X", 2);
  cat.Component("b/two.nwm", "X", 5);
  cat.Component("c/three.nwm", "X", 5);
  // What is and what is not a component file of the map.
  cat.Component("deep/er/still/Caps.NWM", "CAPS");
  cat.Component("a.b.nwm", "DOTTED");
  cat.Component("package.nwp", "PACKAGE");
  cat.Component("archive.zip", "ZIP");
  cat.Component("broken.nwm", nullptr);
  cat.Component("anonymous.nwm", "");

  zstest::MessageCollector messages({.current = true});
  rGenerateMoxelMapCommand command;
  // Other components rebuild the map through the published hook.
  const auto hook =
      rEnvironment::GetValue<rMoxelGenerateHook>(MoxelMapCatalogue::Env(), "Application.MoxelGenerateHook");
  ASSERT_EQ(hook, &GenerateMoxelMap);
  hook();

  const std::vector<std::pair<std::string, std::string>> expected = {
      {"CAPS", "moxel:deep/er/still/Caps.NWM"}, {"X", "moxel:b/two.nwm"}};
  EXPECT_EQ(PairsOf(cat.LocalMap()), expected);
  EXPECT_EQ(CountMoxelMapPosts(messages, kDuplicateText), 2) << messages.All();
  // The report names the new file and the one mapped already.
  bool namesBoth = false;
  for (const zstest::Posted& p : messages.posted)
    namesBoth |= p.all.find(" nwid: X") != std::string::npos && p.all.find("three.nwm") != std::string::npos &&
                 p.all.find("two.nwm") != std::string::npos;
  EXPECT_TRUE(namesBoth) << messages.All();

  // No map file was named: the catalogue's own becomes the first, stored.
  auto files = rEnvironment::GetValue<rEnvironment::StoreList>(MoxelMapCatalogue::Env(), "Moxel.ComponentMap");
  ASSERT_EQ(files.Count(), 1);
  EXPECT_EQ(rString(files[0]), rString("moxel:moxel.map"));
  EXPECT_EQ(MoxelMapCatalogue::Env()->GetKeyFlags("Moxel.ComponentMap"), rEnvironment::Persisted);
  EXPECT_EQ(PairsOf(MoxelMapInFile((cat.root / "moxel.map").string())), expected);
  EXPECT_EQ(rEnvironment::GetValue<rStoreInt>(MoxelMapCatalogue::Env(), "Application.NoRebuildMoxel").value, 1);
}

TEST(GenerateMoxelMap, EachRunStartsEmptyAndAnUnwritableMapFileIsReportedWhileTheLocalMapIsStillSet) {
  zstest::TempDir tmp;
  MoxelMapCatalogue cat(tmp.Path() / "moxel");
  // A map left from before holds an entry the catalogue no longer has.
  rEnvironment::StoreMap old;
  old.Insert(rStoreString("GONE"), rStoreString("moxel:gone.nwm"));
  rEnvironment::SetValue(MoxelMapCatalogue::Env(), "Moxel.LocalMap", old, rEnvironment::Persisted);
  rEnvironment::StoreList files;
  files.Add(rStoreString(rUri::FromLocalPath((tmp / "missing/folder/moxel.map").c_str()).GetString()));
  files.Add(rStoreString("moxel:second.map"));
  rEnvironment::SetValue(MoxelMapCatalogue::Env(), "Moxel.ComponentMap", files, rEnvironment::Persisted);

  zstest::MessageCollector messages({.current = true});
  GenerateMoxelMap();
  EXPECT_TRUE(PairsOf(cat.LocalMap()).empty());
  EXPECT_EQ(MoxelMapCatalogue::Env()->GetKeyFlags("Moxel.LocalMap"), rEnvironment::Persisted);
  EXPECT_EQ(CountMoxelMapPosts(messages, "Unable to update Moxel map in /"), 1) << messages.All();
  // Nothing else is tried: the list stays and no other file is written.
  EXPECT_EQ(rEnvironment::GetValue<rEnvironment::StoreList>(MoxelMapCatalogue::Env(), "Moxel.ComponentMap").Count(),
            2);
  EXPECT_FALSE(fs::exists(cat.root / "second.map"));

  // An empty catalogue still writes a map, without entries.
  rEnvironment::SetValue(MoxelMapCatalogue::Env(), "Moxel.ComponentMap", rEnvironment::StoreList(), 0);
  GenerateMoxelMap();
  ASSERT_TRUE(fs::exists(cat.root / "moxel.map"));
  EXPECT_TRUE(PairsOf(MoxelMapInFile((cat.root / "moxel.map").string())).empty());
}

TEST(GenerateMoxelMap, ALinkBackUpTheWalksWayIsNotEnteredAgain) {
  zstest::TempDir tmp;
  MoxelMapCatalogue cat(tmp.Path() / "moxel");
  cat.Component("robots/arm.nwm", "ARM");
  cat.Component("robots/grippers/claw.nwm", "CLAW");
  // A link to the root and one to the folder itself, below the files.
  fs::create_directory_symlink(cat.root, cat.root / "robots/grippers/up");
  fs::create_directory_symlink(cat.root / "robots", cat.root / "robots/again");
  // A link to a folder beside the way is walked like any folder.
  cat.Component("conveyors/belt.nwm", "BELT");
  fs::create_directory_symlink(cat.root / "conveyors", cat.root / "robots/belts");

  zstest::MessageCollector messages({.current = true});
  GenerateMoxelMap();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"ARM", "moxel:robots/arm.nwm"}, {"BELT", "moxel:conveyors/belt.nwm"}, {"CLAW", "moxel:robots/grippers/claw.nwm"}};
  EXPECT_EQ(PairsOf(cat.LocalMap()), expected);
  // The belt is found twice (its own folder and the link beside the way).
  EXPECT_EQ(CountMoxelMapPosts(messages, kDuplicateText), 1) << messages.All();
}
