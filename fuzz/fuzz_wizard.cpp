// Fuzz target: component wizard files.
// The reading is zsfuzz::ReadWizard in harness/wizard.h; the tests replay the
// findings kept in tests/data/fuzz/wizard/ through the same function.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harness/messages.h"
#include "harness/support.h"
#include "harness/wizard.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zsfuzz::IsolateProcess();
  zsfuzz::Messages()->MakeCurrent();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zsfuzz::ReadWizard(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
