// Fuzz target: feature text, read and evaluated.
// The reading is zsfuzz::ReadFeatures in harness/features.h; the tests replay the
// findings kept in tests/data/fuzz/features/ through the same function.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harness/features.h"
#include "harness/support.h"
#include "harness/messages.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zsfuzz::IsolateProcess();
  zsfuzz::Messages()->MakeCurrent();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zsfuzz::ReadFeatures(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
