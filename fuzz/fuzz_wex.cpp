// Fuzz target: robot program files (the XML form of WEX) and routine files.
// The reading is zsfuzz::ReadWexProgram in harness/wex.h; the tests replay the
// findings kept in tests/data/fuzz/wex/ through the same function.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harness/messages.h"
#include "harness/support.h"
#include "harness/wex.h"
#include "simulation/kinetrainit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zsfuzz::IsolateProcess();
  // The value types of program files are the simulation library's.
  KinetraInit();
  zsfuzz::Messages()->MakeCurrent();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zsfuzz::ReadWexProgram(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
