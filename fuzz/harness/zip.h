#pragma once
// Zip containers: the data is written as "pack.nwm" in the scratch folder and
// loaded through the layout reader as a user opens a component file, then
// once more named "pack.rsc". The container's "component.dat" names the
// entry to read, which must lie in the same archive.
//
// A container that mentions "Inline" (in its bytes or in any entry, looked
// at up to 64 MB per entry) is not read: an Inline may name any file, and
// the inline reading covers it with names kept in the scratch folder.
#include <string>
#include <string_view>

#include <zip.h>

#include "files.h"
#include "service/rmatreader.h"
#include "simulation/kinetra.h"
#include "support.h"

namespace zsfuzz {

namespace detail {

inline bool ContainerMentionsInline(const std::string& path, std::string_view bytes) {
  if (MentionsInline(bytes)) return true;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return false;
  bool found = false;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count && !found; ++i) {
    zip_file_t* entry = zip_fopen_index(archive, zip_uint64_t(i), 0);
    if (!entry) continue;
    std::string window;
    char buffer[1 << 16];
    for (std::size_t total = 0; total < (std::size_t(64) << 20) && !found;) {
      zip_int64_t got = zip_fread(entry, buffer, sizeof buffer);
      if (got <= 0) break;
      total += std::size_t(got);
      // Keep the last bytes, so that a word across two reads is seen.
      window.erase(0, window.size() > 8 ? window.size() - 8 : 0);
      window.append(buffer, std::size_t(got));
      found = MentionsInline(window);
    }
    zip_fclose(entry);
  }
  zip_discard(archive);
  return found;
}

}  // namespace detail

inline void ReadContainer(std::string_view data) {
  InScratch here;
  WriteScratchFile("pack.nwm", data);
  if (detail::ContainerMentionsInline(Scratch() + "/pack.nwm", data)) return;
  WriteScratchFile("pack.rsc", data);
  for (const char* name : {"pack.nwm", "pack.rsc"}) {
    Kinetra sim;
    LoadFile(sim, ScratchUri(name));
  }
  rMatReader::Clear();
}

}  // namespace zsfuzz
