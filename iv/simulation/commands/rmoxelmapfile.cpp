/*
 * Moves the catalogue map between memory and its XML file. Writing serializes the map into a tree
 * and replaces the file with it; reading goes from stream to tree to map and reports each way it
 * can end as an enum value. The start-up function builds on the reader and stores the result in
 * the environment, turning a failed read into a message.
 */
#include "simulation/commands/rmoxelmapfile.h"

#include <memory>

#include "foundation/rexception.h"
#include "foundation/rfilereplace.h"
#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "foundation/ruri.h"
#include "foundation/rxmltree.h"
#include "rt/rtstore.h"
#include "scene/rmessage.h"

bool rWriteMoxelMapFile(const rUri& file, const rEnvironment::StoreMap& map, rString* failure) {
  const rString path = file.GetLocalPath();
  if (path.IsEmpty()) {
    if (failure) *failure = rLocalText("\"%1\" names no local file", file.GetShownText().c_str());
    return false;
  }
  // The writer lambda holds this tree by reference, so the tree has to stay alive for the whole
  // rReplaceFile call.
  rXMLTree tree(map.Serialize());
  return rReplaceFile(path.c_str(), [&tree](rStream& s) { tree.Write(s); }, failure);
}

rMoxelMapRead rReadMoxelMapFile(const rUri& file, rEnvironment::StoreMap& map, rString* failure) {
  rFileSystem::Entry entry;
  if (file.GetEntry(entry) != rUri::EntryExists || entry.type != rFileSystem::File) return rMoxelMapRead::Missing;
  std::unique_ptr<rStream> in(file.OpenNamed(0));
  if (!in || !in->Assert()) {
    // Without a stream there is no error text to pass on, so the reason is then empty.
    if (failure) *failure = in ? in->GetErrorText() : rString();
    return rMoxelMapRead::Failed;
  }
  rXMLTree tree;
  if (!tree.Read(*in) || !tree.GetRoot()) {
    if (failure) *failure = tree.LastError();
    return rMoxelMapRead::Failed;
  }
  try {
    // If the constructor throws, the assignment is not reached and the caller's map keeps its
    // content.
    map = rEnvironment::StoreMap(tree.GetRoot());
  } catch (const rException& e) {
    if (failure) *failure = e.GetError();
    return rMoxelMapRead::Failed;
  }
  return rMoxelMapRead::Read;
}

bool rReadMoxelMapAtStart() {
  rEnvironment* env = rEnvironment::GetGlobal();
  if (env->IsSet("Moxel.LocalMap")) return false;
  const auto files = rEnvironment::GetValue<rEnvironment::StoreList>(env, "Moxel.ComponentMap");
  if (files.Count() == 0) return false;
  // Later entries of the list are not consulted, even when this first file is missing.
  const rUri mapFile{rString(files[0])};
  rEnvironment::StoreMap map;
  rString failure;
  switch (rReadMoxelMapFile(mapFile, map, &failure)) {
    case rMoxelMapRead::Missing: return false;
    case rMoxelMapRead::Failed:
      rMessageContext::Get()->AddMessage(
          rMessage(rLocalText("Error reading Moxel map in %1.", mapFile.GetShownText().c_str()), failure, rMessage::Highlight));
      return false;
    case rMoxelMapRead::Read: break;
  }
  rEnvironment::SetValue(env, "Moxel.LocalMap", map, rEnvironment::RunTime);
  return true;
}
