// Fuzz target: component templates read by a creator.
// The reading is zsfuzz::ReadTemplate in harness/template.h; the tests replay the
// findings kept in tests/data/fuzz/template/ through the same function.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harness/messages.h"
#include "harness/support.h"
#include "harness/template.h"
#include "simulation/kinetrainit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zsfuzz::IsolateProcess();
  // The node and behaviour classes are the simulation library's.
  KinetraInit();
  zsfuzz::Messages()->MakeCurrent();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zsfuzz::ReadTemplate(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
