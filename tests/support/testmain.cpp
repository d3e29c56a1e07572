// Test main: failed internal checks throw rAssertFailure, so tests can tell
// "is an assertion failure" apart from a crash.
#include <gtest/gtest.h>

#include "foundation/rassert.h"

int main(int argc, char** argv) {
  rSetAssertHandler(&rThrowingAssertHandler);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
