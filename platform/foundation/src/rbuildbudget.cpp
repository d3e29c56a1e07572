#include "foundation/rbuildbudget.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include "foundation/rmemdebug.h"

// Defined by the sanitizer runtimes; absent (null) in a plain build.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}
int depth = 0;                     // open scopes, under Lock()
std::int64_t base = 0;             // bytes in use when the outermost opened
std::atomic<bool> refused{false};  // Exceeded answered true in this operation
std::atomic<std::int64_t> setLimit{0};

std::int64_t DefaultLimit() {
  static const std::int64_t limit = [] {
    const std::int64_t cap = std::int64_t(1) << 30;
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0) return cap;
    return std::min(cap, std::int64_t(pages) * std::int64_t(size) / 4);
  }();
  return limit;
}

// The memory the process holds now. Under a sanitizer its allocator's own
// count, which costs a read of a counter. Otherwise the anonymous memory the
// kernel counts for the process (resident pages less the file-backed ones):
// the C library's statistics walk every free block of the heap, so asked at
// each page of a parse or each placement of a mesh they would cost more the
// more fragmented the heap is; the kernel's counters cost the same always.
std::int64_t InUse() {
  if (__sanitizer_get_current_allocated_bytes) return static_cast<std::int64_t>(rMemDebug::BytesInUse());
  static const int statm = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  static const long page = sysconf(_SC_PAGESIZE);
  if (statm >= 0 && page > 0) {
    char text[128];
    const ssize_t n = pread(statm, text, sizeof text - 1, 0);
    if (n > 0) {
      text[n] = 0;
      long long size = 0, resident = 0, shared = 0;
      if (std::sscanf(text, "%lld %lld %lld", &size, &resident, &shared) == 3 && resident >= shared)
        return (resident - shared) * page;
    }
  }
  return static_cast<std::int64_t>(rMemDebug::BytesInUse());
}

}  // namespace

rBuildBudget::Scope::Scope() {
  std::lock_guard<std::mutex> guard(Lock());
  if (depth++ == 0) {
    // Pages the allocator kept from earlier work would be reused unseen by
    // the kernel's count: handed back first, what the operation builds is
    // counted from what the process really uses.
    if (!__sanitizer_get_current_allocated_bytes) malloc_trim(0);
    base = InUse();
    refused.store(false);
  }
}

rBuildBudget::Scope::~Scope() {
  std::lock_guard<std::mutex> guard(Lock());
  if (--depth == 0 && refused.exchange(false)) {
    // What a refused operation built is freed by now, but the allocator
    // keeps freed small blocks for reuse and gives back only the free room
    // at the top of its heap: millions of small nodes freed below a block
    // still in use stay with the process (a tree of 4 M empty elements: 675
    // of 736 MB, all freed). They go back to the system here.
    malloc_trim(0);
  }
}

std::int64_t rBuildBudget::Limit() {
  const std::int64_t set = setLimit.load();
  return set > 0 ? set : DefaultLimit();
}

void rBuildBudget::SetLimit(std::int64_t bytes) { setLimit.store(bytes > 0 ? bytes : 0); }

std::int64_t rBuildBudget::Held() { return InUse(); }

bool rBuildBudget::Active() {
  std::lock_guard<std::mutex> guard(Lock());
  return depth > 0;
}

std::int64_t rBuildBudget::Used() {
  std::int64_t from;
  {
    std::lock_guard<std::mutex> guard(Lock());
    if (depth == 0) return 0;
    from = base;
  }
  return std::max<std::int64_t>(0, InUse() - from);
}

bool rBuildBudget::Exceeded(std::int64_t more) {
  const std::int64_t limit = Limit();
  const std::int64_t room = limit - std::max<std::int64_t>(0, more);
  bool over = more > limit || Used() > room;
  if (over && more <= limit && !__sanitizer_get_current_allocated_bytes) {
    // The kernel still counts pages the allocator keeps after they were
    // freed (a pallet that went, a refused document): they go back to the
    // system before the operation is judged, so memory given back is room
    // again.
    malloc_trim(0);
    over = Used() > room;
  }
  if (over) refused.store(true);
  return over;
}

rString rBuildBudget::Reason() {
  const std::string text = "it needs more than " + std::to_string(Limit() >> 20) + " MB of memory";
  return rString(text.c_str());
}
