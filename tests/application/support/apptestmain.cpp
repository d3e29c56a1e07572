// Test main of the program's tests: the OpenGL format is fixed before the
// application object exists (as the program does), the platform is chosen
// from what the test executable was built for, failed internal checks
// throw, as in the library tests, and a window left waiting for an answer
// fails its test instead of hanging the run.
#include <QApplication>
#include <QSurfaceFormat>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "foundation/rassert.h"
#include "toolwindows/unitcredits.h"

namespace {

void ChoosePlatform() {
  if (std::string(ZS_TEST_PLATFORM) == "offscreen") {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // scripts/test starts one X server for the run and names it here.
  if (const char* d = std::getenv("ZS_TEST_DISPLAY"); d && *d) setenv("DISPLAY", d, 1);
  // Mesa unloads its software driver when the display closes, before the
  // leak check runs; the driver's one-time allocations then have no module
  // to be matched against the suppressions. Keep it loaded to the end.
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu/dri", "/usr/lib64/dri", "/usr/lib/dri"})
    if (dlopen((std::string(dir) + "/swrast_dri.so").c_str(), RTLD_LAZY | RTLD_NODELETE)) break;
}

// Each test process keeps the user's settings file to itself: the shards of
// a run go at once, and a test that writes a setting there (the component
// folder of a fresh start, say) must not reach a test of another shard that
// starts its window at that moment.
void PrivateSettingsFolder() {
  const char* base = std::getenv("XDG_CONFIG_HOME");
  if (!base || !*base) return;
  std::string pattern = std::string(base) + "/process-XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  if (mkdtemp(path.data())) setenv("XDG_CONFIG_HOME", path.data(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  ChoosePlatform();
  PrivateSettingsFolder();
  zsapptest::SetDefaultSurfaceFormat();
  QApplication app(argc, argv);
  rSetAssertHandler(&rThrowingAssertHandler);
  zsapptest::InstallModalWatchdog();
  // The credits a save or a load asks for are confirmed unchanged; tests of
  // the credits window script it themselves.
  TFormCredits::DefaultRunModal() = [](TFormCredits&) { return int(TFormCredits::ResultOk); };
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
