// Fuzz target: words, comments, numbers and braced sections of the token text, skipped by the section tokenizer.
// The reading is zsfuzz::ReadSections in harness/sections.h; the tests replay the
// findings kept in tests/data/fuzz/sections/ through the same function.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harness/sections.h"
#include "harness/support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zsfuzz::IsolateProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zsfuzz::ReadSections(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
