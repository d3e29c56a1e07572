// Fuzz target: the expression language.
// The reading is zsfuzz::CompileExpression in harness/expression.h; the tests replay the
// findings kept in tests/data/fuzz/expression/ through the same function.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harness/expression.h"
#include "harness/support.h"
#include "harness/messages.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zsfuzz::IsolateProcess();
  zsfuzz::Messages()->MakeCurrent();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zsfuzz::CompileExpression(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
