// Fuzz target: component packages.
// The reading is zsfuzz::ReadPackage in harness/package.h; the tests replay
// the findings kept in tests/data/fuzz/package/ through the same function.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harness/messages.h"
#include "harness/package.h"
#include "harness/support.h"
#include "simulation/kinetrainit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zsfuzz::IsolateProcess();
  KinetraInit();
  zsfuzz::Messages()->MakeCurrent();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zsfuzz::ReadPackage(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
