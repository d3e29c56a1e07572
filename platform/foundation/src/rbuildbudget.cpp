#include "foundation/rbuildbudget.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include "foundation/rmemdebug.h"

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

std::int64_t InUse() { return static_cast<std::int64_t>(rMemDebug::BytesInUse()); }

}  // namespace

rBuildBudget::Scope::Scope() {
  std::lock_guard<std::mutex> guard(Lock());
  if (depth++ == 0) {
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
  const bool over = more > limit || Used() > limit - std::max<std::int64_t>(0, more);
  if (over) refused.store(true);
  return over;
}

rString rBuildBudget::Reason() {
  const std::string text = "it needs more than " + std::to_string(Limit() >> 20) + " MB of memory";
  return rString(text.c_str());
}
