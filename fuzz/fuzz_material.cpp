// Fuzz target: material files (3D Studio material chunks).
// The reading is zsfuzz::ReadMaterialFile in harness/material.h; the tests
// replay the findings kept in tests/data/fuzz/material/ through the same
// function.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harness/material.h"
#include "harness/messages.h"
#include "harness/support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zsfuzz::IsolateProcess();
  zsfuzz::Messages()->MakeCurrent();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zsfuzz::ReadMaterialFile(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
