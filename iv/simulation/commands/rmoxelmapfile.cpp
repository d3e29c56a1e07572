#include "simulation/commands/rmoxelmapfile.h"

#include "foundation/rfilereplace.h"
#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "foundation/ruri.h"
#include "foundation/rxmltree.h"

bool rWriteMoxelMapFile(const rUri& file, const rEnvironment::StoreMap& map, rString* failure) {
  const rString path = file.GetLocalPath();
  if (path.IsEmpty()) {
    if (failure) *failure = rLocalText("\"%1\" names no local file", file.GetString().c_str());
    return false;
  }
  rXMLTree tree(map.Serialize());
  return rReplaceFile(path.c_str(), [&tree](rStream& s) { tree.Write(s); }, failure);
}
