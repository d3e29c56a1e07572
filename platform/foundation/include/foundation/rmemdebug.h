#pragma once
// Memory marks for developers: how much more heap the process holds now than
// at a mark. SetMark takes the allocator's count of bytes in use; DumpUnfreed
// tells how many bytes are in use beyond it (a negative figure when more was
// freed than allocated since). It answers "does this grow?", not "what
// leaked": the count is the whole process's, every thread's allocations
// included, so run what is measured alone.
//
// The count comes from the allocator in use: the sanitizer runtime's own
// count when the program runs under one, else the C library's statistics
// (small blocks of the main arena plus large mapped blocks; blocks that
// other threads keep in arenas of their own are not seen). Reading it is
// cheap (no walk over the heap); nothing is hooked into allocation.
// Thread-safe.
#include <cstddef>

#include "foundation/rstring.h"

class rMemDebug {
public:
  // Bytes of heap in use by the process now.
  static std::size_t BytesInUse();

  // Takes the mark (a mark set before is replaced).
  static void SetMark();
  // Drops the mark.
  static void ResetMark();
  static bool HasMark();
  // Bytes in use now minus bytes in use at the mark; 0 without a mark.
  static long long UnfreedSinceMark();

  // "Unfreed since mark: N bytes (in use: U, at mark: M)", or "No memory
  // mark set (in use: U)"; written as a line to the standard error stream
  // and answered.
  static rString DumpUnfreed();
};
