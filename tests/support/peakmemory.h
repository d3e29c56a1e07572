#pragma once
// The most memory a test's process held while it did something.
#include <atomic>
#include <cstdint>
#include <thread>

namespace zstest {

// The most memory the process held at once beyond what it held when the
// object was made, counted as the memory budget counts it
// (rBuildBudget::Held), sampled on a thread of its own
// until Peak is first called. A peak seen by sampling is never more than the
// true one: a bound it breaks was broken.
class PeakMemory {
public:
  PeakMemory();
  ~PeakMemory();
  PeakMemory(const PeakMemory&) = delete;
  PeakMemory& operator=(const PeakMemory&) = delete;
  // Stops the sampling; the peak growth in bytes.
  std::int64_t Peak();

private:
  std::int64_t base_;
  std::atomic<std::int64_t> peak_{0};
  std::atomic<bool> stop_{false};
  std::thread sampler_;
};

}  // namespace zstest
