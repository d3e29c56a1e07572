// Test main: the process keeps to a home of its own (never the user's
// settings or files, never another test process's), and failed internal
// checks throw rAssertFailure, so tests can tell "is an assertion failure"
// apart from a crash.
#include <gtest/gtest.h>

#include "foundation/rassert.h"
#include "testsupport.h"

int main(int argc, char** argv) {
  const zstest::PrivateHome home(argc > 0 ? argv[0] : nullptr);
  rSetAssertHandler(&rThrowingAssertHandler);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
