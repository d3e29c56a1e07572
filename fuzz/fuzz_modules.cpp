// Fuzz target: module package descriptions.
// The reading is zsfuzz::ReadModuleDescription in harness/modules.h; the tests replay the
// findings kept in tests/data/fuzz/modules/ through the same function.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harness/modules.h"
#include "harness/support.h"
#include "simulation/resource/rlayoutreader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zsfuzz::IsolateProcess();
  // The simulation library registers the types the reading makes; a call
  // into it keeps the linker from dropping it.
  rLayoutReader::GetManager();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zsfuzz::ReadModuleDescription(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
