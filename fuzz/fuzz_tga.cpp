// Fuzz target: TGA pictures of skins.
// The reading is zsfuzz::ReadTga in harness/tga.h; the tests replay the
// findings kept in tests/data/fuzz/tga/ through the same function.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harness/tga.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zsfuzz::ReadTga(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
