// Test main of the program's tests: the OpenGL format is fixed before the
// application object exists (as the program does), the platform is chosen
// from what the test executable was built for, and failed internal checks
// throw, as in the library tests.
#include <QApplication>
#include <QSurfaceFormat>
#include <cstdlib>
#include <gtest/gtest.h>

#include "apptestsupport.h"
#include "foundation/rassert.h"

namespace {

void ChoosePlatform() {
  if (std::string(ZS_TEST_PLATFORM) == "offscreen") {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // scripts/test starts one X server for the run and names it here.
  if (const char* d = std::getenv("ZS_TEST_DISPLAY"); d && *d) setenv("DISPLAY", d, 1);
}

}  // namespace

int main(int argc, char** argv) {
  ChoosePlatform();
  zsapptest::SetDefaultSurfaceFormat();
  QApplication app(argc, argv);
  rSetAssertHandler(&rThrowingAssertHandler);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
