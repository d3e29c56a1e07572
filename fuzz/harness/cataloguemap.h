#pragma once
// Catalogue map files (component identifier -> catalogue address, the XML
// form of a stored map): the data is read as the commands that save a
// component and rebuild the map read the file, and each address is parsed
// and turned to a file address as a look-up turns it. A map that read is
// written as the map file "moxel.map" of the scratch folder; that file reads
// back to the same pairs.
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "foundation/renvironment.h"
#include "foundation/rexception.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "foundation/rxmltree.h"
#include "simulation/commands/rmoxelmapfile.h"
#include "support.h"

namespace zsfuzz {

namespace detail {

// False when the text is no map (a thrown refusal counts as no map).
inline bool ReadCatalogueMap(const std::string& text, rEnvironment::StoreMap& map) {
  rMemoryStream in(text);
  rXMLTree tree;
  if (!tree.Read(in) || !tree.GetRoot()) return false;
  try {
    map = rEnvironment::StoreMap(tree.GetRoot());
  } catch (const rException&) {
    return false;
  }
  return true;
}

inline std::string MapText(const rEnvironment::StoreMap& map) {
  std::string out;
  for (int i = 0; i < map.Count(); ++i)
    out += map.At(i).key.Str() + " -> " + map.At(i).value.Str() + "\n";
  return out;
}

}  // namespace detail

inline void ReadCatalogueMapFile(std::string_view data) {
  rEnvironment::StoreMap map;
  if (!detail::ReadCatalogueMap(std::string(data), map)) return;
  for (int i = 0; i < map.Count() && i < 64; ++i) {
    rUri address(map.At(i).value.c_str());
    address.ChangeScheme("file");
  }
  const std::string file = Scratch() + "/moxel.map";
  rString failure;
  if (!rWriteMoxelMapFile(rUri(("file://" + file).c_str()), map, &failure))
    RoundTripFailed("a map that read is not written", detail::MapText(map), failure.c_str());
  std::ifstream in(file, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  rEnvironment::StoreMap again;
  if (!detail::ReadCatalogueMap(written, again)) RoundTripFailed("a written map does not read back", written, "");
  if (detail::MapText(again) != detail::MapText(map))
    RoundTripFailed("a written map reads back to other pairs", detail::MapText(map), detail::MapText(again));
}

}  // namespace zsfuzz
