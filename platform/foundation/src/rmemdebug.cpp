/*
 * Measures heap growth between two points: SetMark stores the current byte count in one shared
 * atomic, and the later calls subtract it from a fresh count.
 */
#include "foundation/rmemdebug.h"

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <string>

// Defined by the sanitizer runtimes; absent (null) in a plain build.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

// The byte count at the mark; -1 while no mark is set.
std::atomic<long long>& Mark() {
  static std::atomic<long long> mark{-1};
  return mark;
}

}  // namespace

std::size_t rMemDebug::BytesInUse() {
  // The weak symbol's address is null unless a sanitizer runtime is linked in, so it is tested
  // before the call.
  if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
  const struct mallinfo2 info = mallinfo2();
  // hblkhd adds the blocks malloc mapped directly, which uordblks leaves out.
  return info.uordblks + info.hblkhd;
}

void rMemDebug::SetMark() { Mark().store(static_cast<long long>(BytesInUse())); }

void rMemDebug::ResetMark() { Mark().store(-1); }

bool rMemDebug::HasMark() { return Mark().load() >= 0; }

long long rMemDebug::UnfreedSinceMark() {
  const long long mark = Mark().load();
  // Negative when more was freed than allocated: mark 1000, now 900 gives -100.
  return mark < 0 ? 0 : static_cast<long long>(BytesInUse()) - mark;
}

rString rMemDebug::DumpUnfreed() {
  const long long mark = Mark().load();
  const long long inUse = static_cast<long long>(BytesInUse());
  std::string text;
  if (mark < 0)
    text = "No memory mark set (in use: " + std::to_string(inUse) + ")";
  else
    text = "Unfreed since mark: " + std::to_string(inUse - mark) + " bytes (in use: " + std::to_string(inUse) +
           ", at mark: " + std::to_string(mark) + ")";
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  return rString(text.c_str());
}
