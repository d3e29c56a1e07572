// Fuzz target: pictures of any format the bitmap reader knows.
// The reading is zsfuzz::ReadPicture in harness/picture.h; the tests replay the
// findings kept in tests/data/fuzz/picture/ through the same function.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harness/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zsfuzz::ReadPicture(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
