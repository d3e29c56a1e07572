// The shutdown guard: a fatal signal after the main window is gone ends the
// process at once, naming the signal, with a failure status.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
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

// Deep enough to run out of any stack: frames that are not folded away.
volatile bool guardStop = false;
int GuardRecurse(int depth) {
  volatile char frame[1024];
  frame[0] = char(depth);
  if (guardStop) return frame[0];
  return GuardRecurse(depth + 1) + frame[0];
}

// A stack overflow leaves no room on the stack that overflowed: the handler
// runs on its own and still names the signal.
TEST(ShutdownGuardDeathTest, AStackOverflowIsReportedLikeAnyFatalSignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        rShutdownGuard::Install();
        std::exit(GuardRecurse(0));
      },
      ::testing::ExitedWithCode(128 + SIGSEGV),
      "fatal signal " + std::to_string(SIGSEGV) + " \\(SIGSEGV\\) while shutting down");
}

}  // namespace
