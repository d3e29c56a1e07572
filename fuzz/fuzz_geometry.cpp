// Fuzz target: geometry files and the side files they name.
// The reading is zsfuzz::ReadGeometry in harness/geometry.h; the tests replay
// the findings kept in tests/data/fuzz/geometry/ through the same function.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harness/geometry.h"
#include "harness/messages.h"
#include "harness/support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zsfuzz::IsolateProcess();
  zsfuzz::Messages()->MakeCurrent();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zsfuzz::ReadGeometry(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
