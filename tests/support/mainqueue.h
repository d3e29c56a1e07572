#pragma once
// A stand-in for the program's GUI thread in library tests: while it lives,
// rMainThread::Post queues the work here instead of running it inline, and
// the test runs it on its own thread with Drain (or WaitFor). Posts from any
// thread; draining on the test's thread only.
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "foundation/rmainthread.h"

namespace zstest {

class MainQueue {
public:
  MainQueue() {
    previous_ = rMainThread::SetPoster([this](std::function<void()> fn) {
      std::lock_guard<std::mutex> hold(m_);
      ++posted_;
      q_.push_back(std::move(fn));
    });
  }
  ~MainQueue() {
    rMainThread::SetPoster(previous_);
    Drain();
  }
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // Runs what was queued, also what the work queues meanwhile; the count run.
  int Drain() {
    int n = 0;
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard<std::mutex> hold(m_);
        if (q_.empty()) return n;
        fn = std::move(q_.front());
        q_.pop_front();
      }
      fn();
      ++n;
    }
  }
  // Drains until done() holds; false when it still does not after seconds.
  bool WaitFor(const std::function<bool()>& done, double seconds = 10.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      Drain();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::yield();
    }
  }
  // Work posted since construction.
  int Posted() {
    std::lock_guard<std::mutex> hold(m_);
    return posted_;
  }

private:
  std::mutex m_;
  std::deque<std::function<void()>> q_;
  int posted_ = 0;
  rMainThread::Poster previous_;
};

}  // namespace zstest
