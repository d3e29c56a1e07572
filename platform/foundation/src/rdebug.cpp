/*
 * Holds one debug level text for the whole process behind a mutex; readers get it by value, so
 * they need no lock afterwards.
 */
#include "foundation/rdebug.h"

#include <mutex>

namespace {

struct DebugLevel {
  std::mutex mutex;
  rString text;
};

DebugLevel& Level() {
  static DebugLevel level;
  return level;
}

}  // namespace

void rDebug::SetDebugLevel(const char* level) {
  DebugLevel& l = Level();
  std::lock_guard<std::mutex> lock(l.mutex);
  l.text = rString(level);
}

rString rDebug::GetDebugLevel() {
  DebugLevel& l = Level();
  std::lock_guard<std::mutex> lock(l.mutex);
  return l.text;
}
