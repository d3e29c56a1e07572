// The shutdown guard: a fatal signal after the main window is gone ends the
// process at once, naming the signal, with a failure status.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "startup/rshutdownguard.h"

namespace {

TEST(ShutdownGuardDeathTest, AFatalSignalEndsTheProcessNamingItWithAFailureStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    int signal;
    const char* name;
  } cases[] = {{SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGABRT, "SIGABRT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          rShutdownGuard::Install();
          std::raise(c.signal);
        },
        ::testing::ExitedWithCode(128 + c.signal),
        "fatal signal " + std::to_string(c.signal) + " \\(" + c.name + "\\) while shutting down");
  }
}

}  // namespace
