/*
 * A sampling thread compares the held memory with the figure taken at construction and keeps the
 * largest growth; Peak stops and joins it before reading the result.
 */
#include "peakmemory.h"

#include "foundation/rbuildbudget.h"

namespace zstest {

PeakMemory::PeakMemory() : base_(rBuildBudget::Held()) {
  sampler_ = std::thread([this] {
    while (!stop_.load()) {
      const std::int64_t grown = rBuildBudget::Held() - base_;
      if (grown > peak_.load()) peak_.store(grown);
      std::this_thread::yield();
    }
  });
}

PeakMemory::~PeakMemory() { Peak(); }

std::int64_t PeakMemory::Peak() {
  stop_.store(true);
  // A later call finds the thread already joined and just returns the value.
  if (sampler_.joinable()) sampler_.join();
  return peak_.load();
}

}  // namespace zstest
