// Fuzz target: variable-space blocks.
// The reading is zsfuzz::ReadVariables in harness/variables.h; the tests replay the
// findings kept in tests/data/fuzz/variables/ through the same function.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harness/variables.h"
#include "harness/support.h"
#include "simulation/resource/rlayoutreader.h"
#include "harness/messages.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zsfuzz::IsolateProcess();
  // The simulation library registers the types the reading makes; a call
  // into it keeps the linker from dropping it.
  rLayoutReader::GetManager();
  zsfuzz::Messages()->MakeCurrent();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zsfuzz::ReadVariables(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
