#pragma once
// Writing the catalogue map file: the map's XML form ("MAP:..." with one
// "ENTRY" per pair, in key order) replaces the file as a whole, so a write
// that fails leaves the old map readable. Shared by the commands that save a
// component and that rebuild the map.
#include "foundation/renvironment.h"
#include "foundation/rstring.h"

class rUri;

// Writes map to file (a "file" or "moxel" address); false with the reason in
// failure (when given) when the address has no local file or the file cannot
// be replaced.
bool rWriteMoxelMapFile(const rUri& file, const rEnvironment::StoreMap& map, rString* failure = nullptr);
