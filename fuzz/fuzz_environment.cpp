// Fuzz target: the environment file.
// The reading is zsfuzz::ReadEnvironment in harness/environment.h; the tests replay the
// findings kept in tests/data/fuzz/environment/ through the same function.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harness/environment.h"
#include "harness/support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zsfuzz::IsolateProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zsfuzz::ReadEnvironment(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
