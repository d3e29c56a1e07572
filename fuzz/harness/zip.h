#pragma once
// Zip containers: the data is written as "pack.nwm" in the scratch folder and
// loaded through the layout reader as a user opens a component file, then
// once more named "pack.rsc". The container's "component.dat" names the
// entry to read, which must lie in the same archive.
//
// Only data whose names cannot leave the scratch folder is read: the reader
// takes bytes that start with "PK" as a container, so every entry of such
// data (inflated as far as 64 MB) must pass NamesStayInScratch; any other
// data is read as text and must pass it itself. An entry may then name
// others (Inline, templates, program files) only inside the scratch folder,
// the current folder of the reading.
#include <string>
#include <string_view>

#include <zip.h>

#include "files.h"
#include "service/rmatreader.h"
#include "simulation/kinetra.h"
#include "support.h"

namespace zsfuzz {

namespace detail {

// False when an entry of the container holds a name that may leave the
// scratch folder; an archive or entry libzip cannot open is not read by the
// layout reader either.
inline bool EntriesStayInScratch(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (!archive) {
    if (source) zip_source_free(source);
    return true;
  }
  bool stays = true;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count && stays; ++i) {
    zip_file_t* entry = zip_fopen_index(archive, zip_uint64_t(i), 0);
    if (!entry) continue;
    std::string text;
    static char buffer[1 << 16];
    while (stays && text.size() < (std::size_t(64) << 20)) {
      zip_int64_t got = zip_fread(entry, buffer, sizeof buffer);
      if (got <= 0) break;
      text.append(buffer, std::size_t(got));
    }
    // An entry too large to look through is not read.
    stays = text.size() < (std::size_t(64) << 20) && NamesStayInScratch(text);
    zip_fclose(entry);
  }
  zip_discard(archive);  // also frees the source
  return stays;
}

}  // namespace detail

inline void ReadContainer(std::string_view data) {
  const bool container = data.size() >= 2 && data[0] == 'P' && data[1] == 'K';
  if (container ? !detail::EntriesStayInScratch(data) : !NamesStayInScratch(data)) return;
  InScratch here;
  for (const char* name : {"pack.nwm", "pack.rsc"}) {
    WriteScratchFile(name, data);
    Kinetra sim;
    LoadFile(sim, ScratchUri(name));
  }
  rMatReader::Clear();
}

}  // namespace zsfuzz
