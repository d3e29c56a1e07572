// Fuzz target: the records a controller sends over the controller link.
// The reading is zsfuzz::ReadNexRecord in harness/nexrecord.h; the tests
// replay the findings kept in tests/data/fuzz/nexrecord/ through the same
// function.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harness/nexrecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zsfuzz::ReadNexRecord(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
