/*
 * Reports a failed check to the registered sinks in the order they were added, then to one
 * replaceable handler that decides the outcome. If the handler returns, as the default does under
 * NDEBUG, rGlobalAssert gives false and the caller carries on. A mutex guards the sink list, while
 * the handler is swapped atomically.
 */
#include "foundation/rassert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {
void defaultHandler(const char* file, int line, const char* text) {
  std::fprintf(stderr, "Assertion failed: %s (%s:%d)\n", text ? text : "", file ? file : "?", line);
  std::fflush(stderr);
#ifndef NDEBUG
  std::abort();
#endif
}

std::atomic<rAssertHandler> g_handler{&defaultHandler};
std::mutex g_sinkMutex;
// Built on first use, so sinks can be added during static initialisation; hold g_sinkMutex while
// using the result.
std::vector<rAssertSink>& sinks() {
  static std::vector<rAssertSink> s;
  return s;
}
}  // namespace

bool rGlobalAssert(bool cond, const char* file, int line, const char* text) {
  if (cond) return true;
  std::vector<rAssertSink> copy;
  {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    // Sinks run on a copy, outside the lock, so one may add or remove sinks without deadlocking.
    copy = sinks();
  }
  for (auto sink : copy) sink(file, line, text);
  g_handler.load()(file, line, text);
  return false;
}

rAssertHandler rSetAssertHandler(rAssertHandler handler) {
  // Null restores the default; the previous handler is returned so the caller can put it back.
  return g_handler.exchange(handler ? handler : &defaultHandler);
}

void rAddAssertSink(rAssertSink sink) {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  sinks().push_back(sink);
}

void rRemoveAssertSink(rAssertSink sink) {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  auto& s = sinks();
  for (auto it = s.begin(); it != s.end(); ++it)
    if (*it == sink) {
      // Drops one match only: a sink added twice still runs once after this.
      s.erase(it);
      break;
    }
}

rAssertFailure::rAssertFailure(const char* f, int l, const char* text)
    : rException(Format("Assertion failed: %s (%s:%d)", text ? text : "", f ? f : "?", l)),
      file(f ? f : ""),
      line(l) {}

// The exception leaves through rGlobalAssert, after the sinks have run.
void rThrowingAssertHandler(const char* file, int line, const char* text) {
  throw rAssertFailure(file, line, text);
}
