#pragma once
// Zip containers: the data is written as "pack.nwm" in the scratch folder and
// loaded through the layout reader as a user opens a component file, then
// once more named "pack.rsc". The container's "component.dat" names the
// entry to read, which must lie in the same archive.
//
// An Inline in an entry may name any file: the fuzz target reads no
// container that mentions one (fuzz_zip.cpp looks into every entry), and the
// inline reading covers Inline with names kept in the scratch folder.
#include <string_view>

#include "files.h"
#include "service/rmatreader.h"
#include "simulation/kinetra.h"
#include "support.h"

namespace zsfuzz {

inline void ReadContainer(std::string_view data) {
  InScratch here;
  for (const char* name : {"pack.nwm", "pack.rsc"}) {
    WriteScratchFile(name, data);
    Kinetra sim;
    LoadFile(sim, ScratchUri(name));
  }
  rMatReader::Clear();
}

}  // namespace zsfuzz
