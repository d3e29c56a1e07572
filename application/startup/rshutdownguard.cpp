#include "startup/rshutdownguard.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstring>

namespace {

std::atomic<bool> armed{false};

struct Fatal {
  int number;
  const char* name;
};
constexpr Fatal kFatal[] = {{SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"},
                            {SIGABRT, "SIGABRT"}};

// Only async-signal-safe calls: the line is put together by hand and
// written with one write().
void Append(char*& at, const char* end, const char* text) {
  while (*text && at < end) *at++ = *text++;
}

void OnFatalSignal(int signal) {
  char line[96];
  char* at = line;
  const char* end = line + sizeof line;
  Append(at, end, "Zemostudio: fatal signal ");
  char digits[12];
  int n = 0;
  for (unsigned v = unsigned(signal); n == 0 || v; v /= 10) digits[n++] = char('0' + v % 10);
  while (n > 0 && at < end) *at++ = digits[--n];
  for (const Fatal& f : kFatal)
    if (f.number == signal) {
      Append(at, end, " (");
      Append(at, end, f.name);
      Append(at, end, ")");
    }
  Append(at, end, " while shutting down\n");
  ssize_t ignored = write(STDERR_FILENO, line, size_t(at - line));
  (void)ignored;
  _exit(128 + signal);
}

}  // namespace

void rShutdownGuard::Arm() { armed = true; }

bool rShutdownGuard::Armed() { return armed; }

void rShutdownGuard::Install() {
  // A stack overflow leaves no room on the faulting stack for the handler:
  // it runs on a stack of its own. One the thread has already (a sanitizer's)
  // is kept when it holds the handler, which needs little.
  static char alternate[64 * 1024];
  constexpr std::size_t kEnough = 16 * 1024;
  stack_t current;
  if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) || current.ss_size < kEnough) {
    stack_t own;
    std::memset(&own, 0, sizeof own);
    own.ss_sp = alternate;
    own.ss_size = sizeof alternate;
    sigaltstack(&own, nullptr);
  }
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  // A second fault inside the handler takes the default action instead of
  // looping.
  action.sa_flags = SA_RESETHAND | SA_ONSTACK;
  for (const Fatal& f : kFatal) sigaction(f.number, &action, nullptr);
}
