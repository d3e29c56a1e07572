// Fuzz target: XML documents and the storables of their elements.
// The reading is zsfuzz::ReadXml in harness/xml.h; the tests replay the
// findings kept in tests/data/fuzz/xml/ through the same function.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harness/xml.h"
#include "harness/support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zsfuzz::IsolateProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zsfuzz::ReadXml(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
