// Fuzz target: the token reader of components and layouts.
// The reading is zsfuzz::ReadLayout in harness/layout.h; the tests replay the
// findings kept in tests/data/fuzz/layout/ through the same function.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harness/layout.h"
#include "harness/support.h"
#include "harness/messages.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zsfuzz::IsolateProcess();
  zsfuzz::Messages()->MakeCurrent();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zsfuzz::ReadLayout(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
