// Fuzz target: zip containers with "component.dat", loaded as component files.
// The reading is zsfuzz::ReadContainer in harness/zip.h; the tests replay the
// findings kept in tests/data/fuzz/zip/ through the same function.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <zip.h>

#include "harness/messages.h"
#include "harness/support.h"
#include "harness/zip.h"

namespace {

// True when the bytes or any entry of the container (looked at up to 64 MB
// per entry) hold the word "inline". Such containers are not read: an
// Inline may name any file of the machine.
bool MentionsInlineAnywhere(std::string_view bytes) {
  if (zsfuzz::MentionsInline(bytes)) return true;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (!archive) {
    if (source) zip_source_free(source);
    return false;
  }
  bool found = false;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count && !found; ++i) {
    zip_file_t* entry = zip_fopen_index(archive, zip_uint64_t(i), 0);
    if (!entry) continue;
    std::string window;
    static char buffer[1 << 16];
    for (std::size_t total = 0; total < (std::size_t(64) << 20) && !found;) {
      zip_int64_t got = zip_fread(entry, buffer, sizeof buffer);
      if (got <= 0) break;
      total += std::size_t(got);
      // Keep the last bytes, so that a word across two reads is seen.
      window.erase(0, window.size() > 8 ? window.size() - 8 : 0);
      window.append(buffer, std::size_t(got));
      found = zsfuzz::MentionsInline(window);
    }
    zip_fclose(entry);
  }
  zip_discard(archive);  // also frees the source
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zsfuzz::IsolateProcess();
  zsfuzz::Messages()->MakeCurrent();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (MentionsInlineAnywhere(bytes)) return 0;
  zsfuzz::ReadContainer(bytes);
  return 0;
}
