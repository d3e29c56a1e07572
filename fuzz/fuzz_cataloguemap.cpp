// Fuzz target: catalogue map files.
// The reading is zsfuzz::ReadCatalogueMapFile in harness/cataloguemap.h; the
// tests replay the findings kept in tests/data/fuzz/cataloguemap/ through the
// same function.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harness/cataloguemap.h"
#include "harness/support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zsfuzz::IsolateProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zsfuzz::ReadCatalogueMapFile(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
