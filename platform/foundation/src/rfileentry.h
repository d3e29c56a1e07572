#pragma once
// The entry of a local file or folder (internal to the library).
#include <string>

#include "foundation/ruri.h"

// Fills e from the file system's record of path, under the given name;
// false (e untouched) when path names nothing.
bool rStatFileEntry(const std::string& path, const rString& name, rFileSystem::Entry& e);
