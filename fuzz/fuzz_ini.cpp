// Fuzz target: the program's ini file.
// The reading is zsfuzz::ReadIniFile in harness/ini.h; the tests replay the
// findings kept in tests/data/fuzz/ini/ through the same function.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harness/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zsfuzz::ReadIniFile(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
