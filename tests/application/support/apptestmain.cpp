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

#include "apptestsupport.h"
#include "foundation/rassert.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/ruri.h"
#include "simulation/functionality/rfunctionality.h"
#include "startup/rstartup.h"
#include "testsupport.h"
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

// The names behaviour classes are shown by come from the language archive
// the build wrote where the program reads it. The table is read once per
// process, on its first use: it is read here, with the folder the program
// would give ("L10n.Base"), which is then unset again so that every test
// meets the environment it always met.
void ReadBehaviourNames() {
  rEnvironment* env = rEnvironment::GetGlobal();
  rEnvironment::SetValue<rStoreString>(env, "L10n.Base",
                                       rStoreString(rUri::FromLocalPath(ZS_LANGUAGES_DIR "/").GetString()), 0);
  rFunctionality::GetFriendlyName(nullptr);
  env->SetEntry("L10n.Base", nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  // A home of its own before Qt or the program reads any folder: the
  // shards of a run go at once, and a test that writes a setting, a
  // component or the file dialog's history must neither reach the user's
  // files nor a test of another shard.
  const zstest::PrivateHome home(argc > 0 ? argv[0] : nullptr);
  ChoosePlatform();
  // The program's own steps before the application object: its texts'
  // module and its variable types.
  rStartup::BeforeApplication();
  ReadBehaviourNames();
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
