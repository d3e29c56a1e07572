#pragma once
// The catalogue map file: the map's XML form ("MAP:..." with one "ENTRY"
// per pair, in key order). Writing replaces the file as a whole, so a write
// that fails leaves the old map readable. Shared by the commands that save a
// component and that rebuild the map, and by the program's start, which
// reads the map so that the catalogue's components are known by their
// identifiers from the first start on.
#include "foundation/renvironment.h"
#include "foundation/rstring.h"

class rUri;

// Writes map to file (a "file" or "moxel" address); false with the reason in
// failure (when given) when the address has no local file or the file cannot
// be replaced.
bool rWriteMoxelMapFile(const rUri& file, const rEnvironment::StoreMap& map, rString* failure = nullptr);

// How reading a map file went.
enum class rMoxelMapRead { Read, Missing, Failed };

// Reads the map file at file (a "file" or "moxel" address) into map. Missing
// when no regular file is there (map left alone); Failed, with the reason in
// failure (when given), when the file is there but cannot be read or holds
// no map.
rMoxelMapRead rReadMoxelMapFile(const rUri& file, rEnvironment::StoreMap& map, rString* failure = nullptr);

// The map in memory at start: when "Moxel.LocalMap" is not set, the first
// file of "Moxel.ComponentMap" is read into it (for this run only; the file
// stays the stored form). A file that is there but unreadable is reported on
// the current message context ("Error reading Moxel map in %1.") and leaves
// the key unset; no file leaves it unset without a word (an empty catalogue).
// True when the key was set here. GUI thread.
bool rReadMoxelMapAtStart();
