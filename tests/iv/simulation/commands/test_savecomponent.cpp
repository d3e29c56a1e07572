// Saving single components: the identity a component keeps or gets, the
// previous package its version map is counted against, the walk that hands
// out a new identifier, a failed save that puts every identity back, the
// unregistered save of the selection, and the catalogue map of save-as.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "foundation/rarchive.h"
#include "foundation/renvironment.h"
#include "foundation/rxmltree.h"
#include "messagecollector.h"
#include "rt/rtstore.h"
#include "service/rcomponentdata.h"
#include "simulation/resource/rsimnodeclass.h"
#include "snapshotdesk.h"
#include "packagerecord.h"
#include "testsupport.h"
#include "zipfixture.h"

namespace {

namespace fs = std::filesystem;

rComponentData* DataOf(rSimResource* r) { return r->GetResourceClass()->GetComponentData(); }

rComponentData* GiveData(rSimResource* r, const char* id, int revision = 0) {
  auto* d = new rComponentData(id);
  d->SetRevision(revision);
  r->GetResourceClass()->SetComponentData(d);
  return d;
}

// A package at path as an older save left it: its text and a record whose
// version map lists the text at revision.
void WriteOldPackage(const std::string& path, int revision) {
  rComponentData record("old");
  record.GetVersionMap().SetRevision("component.rsc", revision);
  rMemoryStream s;
  record.Write(&s);
  zstest::WriteZip(path, {{"component.rsc", "COMPONENT\nan older text\n"}, {"component.dat", s.GetText()}});
}

// The catalogue keys of one test, taken away at its end: the root, the
// identifier map and the list of map files.
struct CatalogueKeys {
  explicit CatalogueKeys(const fs::path& root) {
    fs::create_directories(root);
    rEnvironment::SetValue(Env(), "Moxel.RootUri",
                           rStoreString(rUri::FromLocalPath((root.string() + "/").c_str()).GetString()), 0);
  }
  ~CatalogueKeys() {
    for (const char* key : {"Moxel.RootUri", "Moxel.LocalMap", "Moxel.ComponentMap"}) Env()->SetEntry(key, nullptr, 0);
  }
  static rEnvironment* Env() { return rEnvironment::GetGlobal(); }
  void Map(const char* id, const rString& address) {
    if (!Env()->IsSet("Moxel.LocalMap")) rEnvironment::SetValue(Env(), "Moxel.LocalMap", rEnvironment::StoreMap(), 0);
    rEnvironment::WithStoreMap(Env(), "Moxel.LocalMap",
                               [&](rEnvironment::StoreMap& m) { m.Insert(rStoreString(id), rStoreString(address)); });
  }
  void MapFiles(const std::string& path) {
    rEnvironment::StoreList list;
    list.Add(rStoreString(rUri::FromLocalPath(path.c_str()).GetString()));
    rEnvironment::SetValue(Env(), "Moxel.ComponentMap", list, 0);
  }
};

std::string MapFileWith(const std::string& path, const std::vector<std::pair<const char*, const char*>>& entries) {
  rEnvironment::StoreMap map;
  for (const auto& [k, v] : entries) map.Insert(rStoreString(k), rStoreString(v));
  rXMLTree tree(map.Serialize());
  zstest::WriteFile(path, tree.ToString().Str());
  return path;
}

rEnvironment::StoreMap MapInFile(const std::string& path) {
  rXMLTree tree;
  EXPECT_TRUE(tree.ReadText(zstest::ReadFile(path).c_str())) << path;
  return tree.GetRoot() ? rEnvironment::StoreMap(tree.GetRoot()) : rEnvironment::StoreMap();
}

std::string ValueOf(const rEnvironment::StoreMap& map, const rString& key) {
  const int i = map.FindKey(rStoreString(key));
  return i < 0 ? std::string() : map.At(i).value.Str();
}

const std::regex kGeneratedId("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");

}  // namespace

TEST(SaveComponent, TheIdentityIsKeptOrMadeAndTheVersionMapCountsAgainstThePreviousPackage) {
  zstest::TempDir tmp;
  CatalogueKeys keys(tmp.Path() / "catalogue");
  // The catalogue's package of "X" lists the text at revision 7.
  WriteOldPackage(tmp / "catalogue/x.nwm", 7);
  rUri catalogued = rUri::FromLocalPath((tmp / "catalogue/x.nwm").c_str());
  ASSERT_TRUE(catalogued.ChangeScheme("moxel"));
  keys.Map("X", catalogued.GetString());

  snapfx::SaveIconDesk desk(false);
  rSimResource* known = layoutfx::AddComponent(desk.World(), "Known");
  GiveData(known, "X", 4);
  rSimResource* fresh = layoutfx::AddComponent(desk.World(), "Fresh");

  // A new file: the previous package of a component with an id is the
  // catalogue's package of that id.
  const std::string a = tmp / "known.nwm";
  ASSERT_TRUE(desk.SaveComponent(a, known, false)) << desk.lastError;
  EXPECT_EQ(DataOf(known)->GetId().Str(), "X");
  EXPECT_EQ(DataOf(known)->GetRevision(), 5);
  EXPECT_EQ(DataOf(known)->GetVersionMap().GetRevision("component.rsc"), 8);
  EXPECT_EQ(known->GetResourceClass()->GetSourceUri(), rUri::FromLocalPath(a.c_str()));
  EXPECT_EQ(zstest::ZipEntryNames(a), (std::vector<std::string>{"component.rsc", "component.dat"}));
  rComponentData written = zstest::PackageRecord(a);
  EXPECT_EQ(written.GetId().Str(), "X");
  EXPECT_EQ(written.GetRevision(), 5);
  rUri content = rUri::FromLocalPath(a.c_str());
  content.SetFragment("component.rsc");
  ASSERT_EQ(written.GetItemCount(), 1);
  EXPECT_EQ(written.GetItems()[0].resource, content);

  // Over the same file: the previous package is the file replaced (whose
  // text is the same), even though the id names another package.
  ASSERT_TRUE(desk.SaveComponent(a, known, false)) << desk.lastError;
  EXPECT_EQ(DataOf(known)->GetRevision(), 6);
  EXPECT_EQ(DataOf(known)->GetVersionMap().GetRevision("component.rsc"), 8);
  EXPECT_TRUE(fs::exists(tmp / "known.bk0"));

  // A component without a record gets one, with an item and a new id.
  ASSERT_EQ(DataOf(fresh), nullptr);
  ASSERT_TRUE(desk.SaveComponent(tmp / "fresh.nwm", fresh, false)) << desk.lastError;
  ASSERT_NE(DataOf(fresh), nullptr);
  EXPECT_TRUE(std::regex_match(DataOf(fresh)->GetId().Str(), kGeneratedId)) << DataOf(fresh)->GetId().Str();
  EXPECT_EQ(DataOf(fresh)->GetRevision(), 1);
  EXPECT_EQ(DataOf(fresh)->GetItemCount(), 1);
  EXPECT_EQ(DataOf(fresh)->GetVersionMap().GetRevision("component.rsc"), 1);

  // The package reads back as the component.
  ASSERT_TRUE(desk.Load(rUri::FromLocalPath(a.c_str()))) << desk.lastError;
  EXPECT_EQ(desk.TopCount(), 3);
}

TEST(SaveComponent, ANewIdentifierReplacesTheOldOneWhereverItWasShared) {
  zstest::TempDir tmp;
  snapfx::SaveIconDesk desk(false);
  rSimResource* top = layoutfx::AddComponent(desk.World(), "Top");
  rSimResource* ownCopy = layoutfx::AddComponent(top, "OwnCopy");    // its own record, with the same id
  rSimResource* shared = layoutfx::AddComponent(top, "Shared");      // the top's record itself
  rSimResource* other = layoutfx::AddComponent(ownCopy, "Other");    // another id
  rComponentData* topData = GiveData(top, "X", 2);
  GiveData(ownCopy, "X");
  shared->GetResourceClass()->SetComponentData(topData);
  GiveData(other, "Y");

  ASSERT_TRUE(desk.SaveComponent(tmp / "top.nwm", top, false)) << desk.lastError;
  EXPECT_EQ(DataOf(top)->GetId().Str(), "X") << "without the flag the id stays";
  EXPECT_EQ(DataOf(ownCopy)->GetId().Str(), "X");

  ASSERT_TRUE(desk.SaveComponent(tmp / "top2.nwm", top, true)) << desk.lastError;
  const std::string now = DataOf(top)->GetId().Str();
  EXPECT_TRUE(std::regex_match(now, kGeneratedId)) << now;
  EXPECT_EQ(DataOf(shared)->GetId().Str(), now);
  EXPECT_TRUE(DataOf(ownCopy)->GetId().IsEmpty());
  EXPECT_EQ(DataOf(other)->GetId().Str(), "Y");
  // The text written carries the new id.
  std::unique_ptr<rStream> in(rUri(("file://" + (tmp / "top2.nwm") + "#component.rsc").c_str()).Open(0));
  ASSERT_TRUE(in && in->Assert());
  EXPECT_NE(in->ReadAll().Str().find(now), std::string::npos);
}

TEST(SaveComponent, AFailedSavePutsEveryIdentityBackAndLeavesTheFile) {
  zstest::TempDir tmp;
  snapfx::SaveIconDesk desk(false);
  rSimResource* top = layoutfx::AddComponent(desk.World(), "Top");
  rSimResource* sub = layoutfx::AddComponent(top, "Sub");
  rSimResource* bare = layoutfx::AddComponent(desk.World(), "Bare");
  GiveData(top, "X", 3);
  GiveData(sub, "X");
  const std::string path = tmp / "top.nwm";
  zstest::WriteFile(path, "the previous file");
  const rUri source = top->GetResourceClass()->GetSourceUri();

  struct Hook {
    static bool Full(std::int64_t written, std::int64_t total) { return written < total / 2; }
  };
  rArchiveWriter::SetWriteHook(&Hook::Full);
  const bool savedTop = desk.SaveComponent(path, top, true);
  const bool savedBare = desk.SaveComponent(tmp / "bare.nwm", bare, false);
  rArchiveWriter::SetWriteHook(nullptr);
  EXPECT_FALSE(savedTop);
  EXPECT_FALSE(savedBare);
  EXPECT_NE(desk.lastError.find("Write stopped"), std::string::npos) << desk.lastError;

  EXPECT_EQ(DataOf(top)->GetId().Str(), "X");
  EXPECT_EQ(DataOf(top)->GetRevision(), 3);
  EXPECT_EQ(DataOf(top)->GetItemCount(), 0);
  EXPECT_EQ(DataOf(sub)->GetId().Str(), "X");
  EXPECT_EQ(top->GetResourceClass()->GetSourceUri(), source);
  EXPECT_EQ(DataOf(bare), nullptr);
  EXPECT_EQ(zstest::ReadFile(path), "the previous file");
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(tmp.Path())) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"top.nwm"}));
}

TEST(SaveUnregisteredComponent, NamesTheFirstSelectedComponentAndSavesIt) {
  zstest::TempDir tmp;
  zstest::MessageCollector messages({.current = true});
  snapfx::SaveIconDesk desk(false);
  rSimResource* first = layoutfx::AddComponent(desk.World(), "First");
  rSimResource* second = layoutfx::AddComponent(desk.World(), "Second");
  auto run = [&](const std::string& path, bool newId) {
    desk.lastError.clear();
    return desk.manager.Execute("simSaveUnregisteredComponent", 0,
                                new rTEventParam4<const rUri&, const rString&, const rString&, bool>(
                                    rUri::FromLocalPath(path.c_str()), "Feeder", "Feeds parts", newId));
  };

  // Nothing selected: a message, and nothing saved.
  EXPECT_TRUE(run(tmp / "none.nwm", false));
  EXPECT_TRUE(messages.Has("No component selected.")) << messages.All();
  EXPECT_FALSE(fs::exists(tmp / "none.nwm"));
  EXPECT_EQ(DataOf(first), nullptr);

  desk.Select({first, second});
  ASSERT_TRUE(run(tmp / "feeder.nwm", false)) << desk.lastError;
  ASSERT_NE(DataOf(first), nullptr);
  EXPECT_EQ(DataOf(second), nullptr);
  const rComponentData written = zstest::PackageRecord(tmp / "feeder.nwm");
  ASSERT_EQ(written.GetItemCount(), 1);
  EXPECT_EQ(written.GetItems()[0].name.Str(), "Feeder");
  EXPECT_EQ(written.GetItems()[0].description.Str(), "Feeds parts");
  const rString id = DataOf(first)->GetId();

  // With the flag the save goes through save-as: a new id.
  ASSERT_TRUE(run(tmp / "feeder2.nwm", true)) << desk.lastError;
  EXPECT_NE(DataOf(first)->GetId(), id);
  EXPECT_EQ(zstest::PackageRecord(tmp / "feeder2.nwm").GetId(), DataOf(first)->GetId());
}

TEST(SaveComponentAs, TheCatalogueMapGetsTheNewIdentifierButAnUnreadableMapFileIsNeverOverwritten) {
  struct Case {
    const char* name;
    bool inCatalogue;
    bool localMap;        // "Moxel.LocalMap" set (with "L" -> "moxel:l.nwm")
    const char* mapFile;  // the map file's content: "valid" (with "F"), "broken", or null: missing
    const char* posted;   // a message posted, or null: none
    bool fileWritten;     // the map file holds the new id afterwards
    bool keepsF;          // the stored map holds the file's entry "F"
    bool saveFails = false;  // the target is a folder: the save itself fails
  };
  const Case cases[] = {
      {"outside the catalogue", false, false, "valid", nullptr, false, false},
      {"local map set", true, true, "broken", nullptr, true, false},
      {"map file read", true, false, "valid", nullptr, true, true},
      {"map file broken", true, false, "broken", "Error reading Moxel map in", false, false},
      {"map file missing", true, false, nullptr, "Unable to read Moxel map in", true, false},
      {"the save fails", true, false, "valid", nullptr, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zstest::TempDir tmp;
    zstest::MessageCollector messages({.current = true, .whole = true, .levels = true});
    CatalogueKeys keys(tmp.Path() / "catalogue");
    if (c.localMap) keys.Map("L", "moxel:l.nwm");
    const std::string mapPath = tmp / "components.xml";
    if (c.mapFile && std::string(c.mapFile) == "valid") MapFileWith(mapPath, {{"F", "moxel:f.nwm"}});
    if (c.mapFile && std::string(c.mapFile) == "broken") zstest::WriteFile(mapPath, "<MAP:STRING:STRING><ENTRY>");
    const std::string before = c.mapFile ? zstest::ReadFile(mapPath) : std::string();
    keys.MapFiles(mapPath);

    snapfx::SaveIconDesk desk(false);
    rSimResource* part = layoutfx::AddComponent(desk.World(), "Part");
    GiveData(part, "OLD");
    const std::string target = c.inCatalogue ? tmp / "catalogue/part.nwm" : tmp / "part.nwm";
    if (c.saveFails) fs::create_directories(target);
    desk.manager.Execute("simSaveComponentAs", 0,
                         new rTEventParam2<const rUri&, rSimResource*>(rUri::FromLocalPath(target.c_str()), part));
    if (c.saveFails) {
      // Nothing of the catalogue is touched when the save did not happen.
      EXPECT_NE(desk.lastError.find("Target not a file"), std::string::npos) << desk.lastError;
      EXPECT_EQ(DataOf(part)->GetId().Str(), "OLD");
      EXPECT_FALSE(CatalogueKeys::Env()->IsSet("Moxel.LocalMap"));
      EXPECT_EQ(zstest::ReadFile(mapPath), before);
      continue;
    }
    EXPECT_TRUE(desk.lastError.empty()) << desk.lastError;
    const rString id = DataOf(part)->GetId();
    EXPECT_TRUE(std::regex_match(id.Str(), kGeneratedId)) << id.Str();

    if (!c.inCatalogue) {
      EXPECT_FALSE(CatalogueKeys::Env()->IsSet("Moxel.LocalMap"));
      EXPECT_EQ(zstest::ReadFile(mapPath), before);
      continue;
    }
    rUri address = rUri::FromLocalPath(target.c_str());
    ASSERT_TRUE(address.ChangeScheme("moxel"));
    const auto stored = rEnvironment::GetValue<rEnvironment::StoreMap>(CatalogueKeys::Env(), "Moxel.LocalMap");
    EXPECT_EQ(ValueOf(stored, id), address.GetString().Str());
    EXPECT_EQ(ValueOf(stored, "L"), c.localMap ? "moxel:l.nwm" : "");
    EXPECT_EQ(ValueOf(stored, "F"), c.keepsF ? "moxel:f.nwm" : "");
    if (c.posted)
      EXPECT_TRUE(messages.Has(c.posted)) << messages.All();
    else
      EXPECT_TRUE(messages.texts.empty()) << messages.All();
    if (c.fileWritten) {
      const auto inFile = MapInFile(mapPath);
      EXPECT_EQ(ValueOf(inFile, id), address.GetString().Str());
      EXPECT_EQ(inFile.Count(), stored.Count());
    } else {
      EXPECT_EQ(zstest::ReadFile(mapPath), before);
    }
  }
}

// A plain save of the selected component (no new identifier) is a save and
// no more: the catalogue map, in the environment and in its file, is what
// it was, wherever the file goes. Only save-as enters an identifier.
TEST(SaveUnregisteredComponent, APlainSaveLeavesTheCatalogueMapAlone) {
  struct Case {
    const char* name;
    const char* id;        // the component's identifier before the save ("": a new component)
    const char* mappedTo;  // the map's entry for it before, or null
    bool inCatalogue;
  };
  const Case cases[] = {
      {"a new component into the catalogue", "", nullptr, true},
      {"a known identifier without an entry", "K", nullptr, true},
      {"a mapped identifier keeps its file", "M", "moxel:elsewhere.nwm", true},
      {"outside the catalogue", "", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zstest::TempDir tmp;
    zstest::MessageCollector messages({.current = true});
    CatalogueKeys keys(tmp.Path() / "catalogue");
    const std::string mapPath = tmp / "moxel.map";
    keys.MapFiles(MapFileWith(mapPath, {{"F", "moxel:f.nwm"}}));
    const std::string mapText = zstest::ReadFile(mapPath);
    if (c.mappedTo) keys.Map(c.id, c.mappedTo);
    snapfx::SaveIconDesk desk(false);
    rSimResource* part = layoutfx::AddComponent(desk.World(), "Part");
    if (*c.id) GiveData(part, c.id);
    desk.Select({part});
    const std::string target = c.inCatalogue ? tmp / "catalogue/My Components/part.nwm" : tmp / "part.nwm";
    fs::create_directories(fs::path(target).parent_path());
    ASSERT_TRUE(desk.manager.Execute("simSaveUnregisteredComponent", 0,
                                     new rTEventParam4<const rUri&, const rString&, const rString&, bool>(
                                         rUri::FromLocalPath(target.c_str()), "Part", "", false)))
        << desk.lastError;
    ASSERT_TRUE(fs::is_regular_file(target));
    const rString id = DataOf(part)->GetId();
    ASSERT_FALSE(id.IsEmpty());
    EXPECT_EQ(CatalogueKeys::Env()->IsSet("Moxel.LocalMap"), c.mappedTo != nullptr);
    const auto stored = rEnvironment::GetValue<rEnvironment::StoreMap>(CatalogueKeys::Env(), "Moxel.LocalMap");
    EXPECT_EQ(ValueOf(stored, id), c.mappedTo ? c.mappedTo : "");
    EXPECT_EQ(zstest::ReadFile(mapPath), mapText);
  }
}

// The open layout's file is never written over by a component, by whichever
// save and however its name is spelt (through a link, with "..", a hard
// link); another file still saves.
TEST(SaveComponent, TheOpenLayoutsFileIsRefusedAndKeptWhole) {
  zstest::TempDir tmp;
  snapfx::SaveIconDesk desk(false);
  rSimResource* conveyor = layoutfx::AddComponent(desk.World(), "Conveyor");
  desk.Select({conveyor});
  fs::create_directories(tmp.Path() / "cells");
  const std::string layout = tmp / "cells/cell.nwl";
  zstest::WriteFile(layout, "the layout");
  fs::create_directory_symlink(tmp.Path() / "cells", tmp.Path() / "linked");
  // A hard link has a canonical path of its own: only the file's identity
  // (device and inode, as through a bind mount) tells it is the layout.
  fs::create_hard_link(layout, tmp.Path() / "cells/hardlink.nwl");
  desk.worldSelection.GetLayoutUri().SetValue(rUri::FromLocalPath(layout.c_str()));

  const std::vector<std::string> spellings = {layout, tmp / "cells/../cells/cell.nwl", tmp / "linked/cell.nwl",
                                              tmp / "cells/hardlink.nwl"};
  for (const std::string& path : spellings) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(desk.SaveComponent(path, conveyor, false));
    EXPECT_NE(desk.lastError.find("it is the file of the open layout"), std::string::npos) << desk.lastError;
    desk.lastError.clear();
    desk.manager.Execute("simSaveUnregisteredComponent", 0,
                         new rTEventParam4<const rUri&, const rString&, const rString&, bool>(
                             rUri::FromLocalPath(path.c_str()), "Conveyor", "", true));
    EXPECT_NE(desk.lastError.find("it is the file of the open layout"), std::string::npos) << desk.lastError;
    EXPECT_EQ(zstest::ReadFile(layout), "the layout");
  }
  EXPECT_EQ(DataOf(conveyor), nullptr) << "the record is left as it was";
  // The catalogue's form of the same file is the same file.
  {
    CatalogueKeys keys(tmp.Path());
    rUri moxel = rUri::FromLocalPath(layout.c_str());
    ASSERT_TRUE(moxel.ChangeScheme("moxel"));
    EXPECT_TRUE(rIsSameLocalFile(moxel, desk.worldSelection.GetLayoutUri().GetValue()));
  }
  EXPECT_FALSE(rIsSameLocalFile(rUri("http://example.com/cell.nwl"), rUri("http://example.com/cell.nwl")));

  ASSERT_TRUE(desk.SaveComponent(tmp / "cells/conveyor.nwm", conveyor, false)) << desk.lastError;
  EXPECT_TRUE(fs::is_regular_file(tmp / "cells/conveyor.nwm"));
  EXPECT_EQ(zstest::ReadFile(layout), "the layout");
}
