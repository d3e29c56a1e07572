/*
 * Rebuilds the map from component ids to catalogue addresses by walking the folders below the
 * moxel: root. GenerateMoxelMap clears the shared build state, walks once to count and once to
 * read, then writes the map file and publishes the map in the environment. WalkComponentFiles
 * finds the files and AddComponentToMap settles which file an id points to. These functions share
 * one MoxelMapBuild through Build(), so the root must be set before a walk and two rebuilds must
 * not overlap.
 */
#include "simulation/commands/rgeneratemoxelmapcommand.h"

#include <sys/stat.h>

#include <memory>
#include <utility>
#include <vector>

#include "foundation/rdirectory.h"
#include "foundation/renvironment.h"
#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "foundation/ruri.h"
#include "rt/rtstore.h"
#include "scene/rmessage.h"
#include "service/rcomponentdata.h"
#include "simulation/commands/rmoxelmapfile.h"

namespace {

const char* const kComponentMapKey = "Moxel.ComponentMap";
const char* const kLocalMapKey = "Moxel.LocalMap";
const char* const kDefaultMapFile = "moxel:moxel.map";

// A folder's identity on the disk, so that one reached again through a
// symbolic link is recognised.
struct FolderId {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderId&) const = default;
};

// The state of one rebuild (GUI thread only).
struct MoxelMapBuild {
  rEnvironment::StoreMap map;
  rUri root;
  std::vector<FolderId> path;  // the folders the walk is inside of
};

MoxelMapBuild& Build() {
  // Created on first use and never deleted, so the reference stays valid even during program exit.
  static auto* build = new MoxelMapBuild;
  return *build;
}

bool FolderIdOf(const rDirectory& dir, FolderId& id) {
  const rString local = dir.GetUri(".").GetLocalPath();
  struct stat st;
  // stat follows symbolic links, so a link and its target folder give the same device and inode.
  if (local.IsEmpty() || ::stat(local.c_str(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

// The record of the component file at address; false when it cannot be read.
bool ReadComponentRecord(rUri address, rComponentData& record) {
  address.SetFragment("component.dat");
  std::unique_ptr<rStream> in(address.Open(0));
  if (!in || !in->Assert()) return false;
  try {
    return record.Read(in.get());
  } catch (const rMessage&) {
    return false;
  }
}

// The text after the first "." of a file name; empty without one.
rString ExtensionOf(const rString& name) {
  // Everything after the first dot counts: for a.b.nwm the result is b.nwm, which does not match
  // nwm in the walk.
  const int dot = name.Pos('.');
  return dot < 0 ? rString() : name.Substring(dot + 1);
}

}  // namespace

rGenerateMoxelMapCommand::rGenerateMoxelMapCommand() : rCommand(Interactive) {
  SetName("GenerateMoxelMap");
  // Rebuilding the map changes no layout: it must not ask for a save.
  SetDoesNotChangeWorld(true);
  AddState(&rGenerateMoxelMapCommand::StartState);
  // The hook is a free function, not a member, so it does not depend on this command staying
  // alive.
  rEnvironment::SetValue<rMoxelGenerateHook>(rEnvironment::GetGlobal(), "Application.MoxelGenerateHook",
                                             &GenerateMoxelMap, rEnvironment::RunTime);
}

rGenerateMoxelMapCommand::~rGenerateMoxelMapCommand() = default;

void rGenerateMoxelMapCommand::StartState() { GenerateMoxelMap(); }

void GenerateMoxelMap() {
  MoxelMapBuild& build = Build();
  build.map.Clear();
  build.path.clear();
  build.root = rUri("moxel:.");
  build.root.ChangeToDir();

  {
    // The first walk only counts, which gives the progress its total; the second reads the files
    // and advances by one for each. The inner scope ends the progress before the map is written.
    int counter = 0;
    rProgressContext::Instance progress(rLocalText("Rebuilding Moxelbook map..."), true, false);
    rDirectory counting(build.root);
    WalkComponentFiles(counting, &counter, nullptr);
    progress.Reset(counter);
    rDirectory working(build.root);
    WalkComponentFiles(working, nullptr, &progress);
  }

  rEnvironment* env = rEnvironment::GetGlobal();
  rEnvironment::SetValue(env, "Application.NoRebuildMoxel", rStoreInt(1), rEnvironment::RunTime);

  auto files = rEnvironment::GetValue<rEnvironment::StoreList>(env, kComponentMapKey);
  // files[0] is read below, so an empty list must get an entry first.
  if (files.Count() == 0) {
    files.Clear();
    files.Add(rStoreString(kDefaultMapFile));
    rEnvironment::SetValue(env, kComponentMapKey, files, rEnvironment::Persisted);
  }
  const rUri mapFile{rString(files[0])};
  rString failure;
  if (!rWriteMoxelMapFile(mapFile, build.map, &failure))
    rMessageContext::Get()->AddMessage(
        rMessage(rLocalText("Unable to update Moxel map in %1.", mapFile.GetShownText().c_str()), failure, 0));

  // The layout reader and the component saves share the map from here on.
  const int flags = env->IsSet(kLocalMapKey) ? env->GetKeyFlags(kLocalMapKey) : rEnvironment::RunTime;
  // Reached even when the map file could not be written, so the running program still gets the new
  // map. A key that exists keeps its flags.
  rEnvironment::SetValue(env, kLocalMapKey, build.map, flags);
}

// A non-null counter selects counting, and then no file is opened. Without a counter the files are
// added to the map, and progress may be null.
bool WalkComponentFiles(rDirectory& dir, int* counter, rProgressContext::Instance* progress) {
  MoxelMapBuild& build = Build();
  FolderId id{};
  const bool known = FolderIdOf(dir, id);
  // A folder whose identity cannot be read is still walked, only without the loop check.
  if (known) {
    for (const FolderId& on : build.path)
      if (on == id) return true;  // a link back up the walk's own way
    build.path.push_back(id);
  }
  for (int i = 0; i < dir.GetCount(); ++i) {
    const rFileSystem::Entry& entry = dir.GetAt(i);
    if (entry.type == rFileSystem::Directory) {
      if (entry.name == "." || entry.name == "..") continue;
      rDirectory sub(dir, entry.name.c_str());
      if (sub.IsOk()) WalkComponentFiles(sub, counter, progress);
    } else if (entry.type == rFileSystem::File) {
      if (!ExtensionOf(entry.name).EqualsIC("nwm")) continue;
      if (counter) {
        ++*counter;
      } else {
        AddComponentToMap(dir.GetUri(entry.name.c_str()).GetString());
        if (progress) progress->Advance(1);
      }
    }
  }
  // Leaves just the enclosing folders in path, so a sibling that links to this folder is not
  // mistaken for a loop.
  if (known) build.path.pop_back();
  return true;
}

// Answers whether the map now points to this file. False means an unreadable record, an empty id,
// or an id already held by a file of the same or a later revision.
bool AddComponentToMap(const rString& address) {
  MoxelMapBuild& build = Build();
  const rUri file(address);
  rString catalogue = file.GetRelPathTo(build.root);
  catalogue.Insert(0, "moxel:");

  rComponentData record;
  if (!ReadComponentRecord(file, record)) return false;
  const rString& id = record.GetId();
  if (id.IsEmpty()) return false;

  const rStoreString key(id);
  const int at = build.map.FindKey(key);
  if (at < 0) {
    build.map.Insert(key, rStoreString(catalogue));
    return true;
  }

  // Undoes the catalogue form to reach the earlier file: moxel:a/b.nwm loses its six-character
  // prefix and the root's text is put in front.
  rString mapped = build.map.At(at).value;
  if (mapped.StartsWith("moxel:")) mapped.DeleteSubstring(0, 6);
  const rString mappedAddress = build.root.GetString() + mapped;
  rComponentData previous;
  // The result is not checked: if the earlier file cannot be read, the comparison uses whatever
  // revision previous then holds.
  ReadComponentRecord(rUri(mappedAddress), previous);
  rMessageContext::Get()->AddMessage(rMessage(
      rLocalText("Multiple components with same nwid. Picking the one with latest revision.") + " nwid: " + id,
      address + "\n" + mappedAddress, 0));
  // Strictly greater, so on a tie the file found first stays. With revisions 3, 5 and 5 in that
  // order, the second file ends up in the map.
  if (record.GetRevision() > previous.GetRevision()) {
    build.map.Insert(key, rStoreString(catalogue));
    return true;
  }
  return false;
}
