#include "foundation/rthread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace {

// The stop token of the rThread running on this thread; a default token (no
// stop possible) everywhere else.
thread_local std::stop_token tlStop;

// Counts the jobs that have not ended yet, for rJob::Finish. Never destroyed:
// detached jobs may still end while the process exits.
struct JobCounter {
  std::mutex m;
  std::condition_variable cv;
  long running = 0;
};

// Time-outs at least this long (about 31 years) wait without limit: adding
// them to the clock's present would overflow and end the wait at once.
constexpr unsigned long kUnbounded = 1000000000000UL;

JobCounter& Jobs() {
  static JobCounter* c = new JobCounter;
  return *c;
}

}  // namespace

// ---- rEvent ---------------------------------------------------------------

struct rEvent::Impl {
  std::mutex m;
  std::condition_variable_any cv;
  bool manual = false;
  bool set = false;
};

rEvent::rEvent(bool manual, bool initial) : impl_(std::make_unique<Impl>()) {
  impl_->manual = manual;
  impl_->set = initial;
}

rEvent::~rEvent() = default;

void rEvent::Set() {
  {
    std::lock_guard lk(impl_->m);
    impl_->set = true;
  }
  // An auto-reset event lets one waiter through, but waking all is harmless:
  // the first one to take the lock clears the flag and the others wait again.
  impl_->cv.notify_all();
}

void rEvent::Reset() {
  std::lock_guard lk(impl_->m);
  impl_->set = false;
}

void rEvent::Wait() {
  std::unique_lock lk(impl_->m);
  const std::stop_token st = tlStop;
  if (st.stop_requested()) throw rThreadCancelled();
  auto isSet = [this] { return impl_->set; };
  if (st.stop_possible()) {
    if (!impl_->cv.wait(lk, st, isSet)) throw rThreadCancelled();
  } else {
    impl_->cv.wait(lk, isSet);
  }
  if (!impl_->manual) impl_->set = false;
}

bool rEvent::Wait(unsigned long ms) {
  if (ms >= kUnbounded) {
    Wait();
    return true;
  }
  std::unique_lock lk(impl_->m);
  const std::stop_token st = tlStop;
  if (st.stop_requested()) throw rThreadCancelled();
  auto isSet = [this] { return impl_->set; };
  const auto timeout = std::chrono::milliseconds(ms);
  bool got;
  if (st.stop_possible()) {
    got = impl_->cv.wait_for(lk, st, timeout, isSet);
    if (!got && st.stop_requested()) throw rThreadCancelled();
  } else {
    got = impl_->cv.wait_for(lk, timeout, isSet);
  }
  if (got && !impl_->manual) impl_->set = false;
  return got;
}

// ---- rThread --------------------------------------------------------------

struct rThread::Impl {
  std::jthread thread;
  std::atomic<bool> running{false};
};

rThread::rThread() : impl_(std::make_shared<Impl>()) {}

rThread::rThread(Routine routine, void* arg) : rThread() { Start(routine, arg); }

rThread::~rThread() {
  Terminate();
  // A routine that deletes its own thread object cannot join itself: the
  // thread runs on, detached, and ends when the routine returns (the wrapper
  // holds its own reference to the shared state).
  std::jthread& t = impl_->thread;
  if (t.joinable()) t.detach();
}

bool rThread::Start(Routine routine, void* arg) {
  if (!routine || impl_->thread.joinable()) return false;
  impl_->running = true;
  std::shared_ptr<Impl> impl = impl_;
  impl_->thread = std::jthread([impl, routine, arg](std::stop_token st) {
    tlStop = st;
    try {
      routine(arg);
    } catch (const rThreadCancelled&) {
      // The normal end of a terminated thread.
    }
    tlStop = std::stop_token();
    impl->running = false;
  });
  return true;
}

void rThread::Terminate() {
  std::jthread& t = impl_->thread;
  if (!t.joinable()) return;
  t.request_stop();
  // A thread cannot join itself: it only raises its own flag and ends when
  // its routine returns.
  if (t.get_id() == std::this_thread::get_id()) return;
  t.join();
}

void rThread::Join() {
  std::jthread& t = impl_->thread;
  if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
}

bool rThread::IsRunning() const { return impl_->running; }

bool rThread::IsCancelled() { return tlStop.stop_requested(); }

// ---- rJob -----------------------------------------------------------------

struct rJob::Impl {
  enum State { Pending, Running, Done };
  std::mutex m;
  std::condition_variable cv;
  State state = Pending;
  bool cancelled = false;
  rRunnable* runnable = nullptr;
  bool owned = false;  // detached: the job deletes the runnable
  std::thread thread;

  // The body of the job's thread.
  static void Body(std::shared_ptr<Impl> self) {
    bool run;
    {
      std::lock_guard lk(self->m);
      run = !self->cancelled;
      if (run) self->state = Running;
    }
    if (run) self->runnable->Run();
    if (self->owned) delete self->runnable;
    {
      std::lock_guard lk(self->m);
      self->runnable = nullptr;
      self->state = Done;
    }
    self->cv.notify_all();
    JobCounter& c = Jobs();
    {
      std::lock_guard lk(c.m);
      --c.running;
    }
    c.cv.notify_all();
  }

  static std::shared_ptr<Impl> Launch(rRunnable* r, bool owned) {
    auto impl = std::make_shared<Impl>();
    impl->runnable = r;
    impl->owned = owned;
    {
      JobCounter& c = Jobs();
      std::lock_guard lk(c.m);
      ++c.running;
    }
    impl->thread = std::thread(&Impl::Body, impl);
    return impl;
  }
};

rJob::rJob(rRunnable* runnable) {
  if (runnable) impl_ = Impl::Launch(runnable, false);
}

rJob::~rJob() {
  if (!impl_) return;
  {
    std::lock_guard lk(impl_->m);
    if (impl_->state == Impl::Pending) impl_->cancelled = true;
  }
  std::thread& t = impl_->thread;
  if (!t.joinable()) return;
  // A runnable that deletes its own job cannot wait for itself.
  if (t.get_id() == std::this_thread::get_id())
    t.detach();
  else
    t.join();
}

bool rJob::IsDone() const {
  if (!impl_) return true;
  std::lock_guard lk(impl_->m);
  return impl_->state == Impl::Done;
}

void rJob::CreateDetached(rRunnable* runnable) {
  if (!runnable) return;
  auto impl = Impl::Launch(runnable, true);
  impl->thread.detach();
}

bool rJob::Finish(unsigned long ms) {
  JobCounter& c = Jobs();
  std::unique_lock lk(c.m);
  auto none = [&c] { return c.running == 0; };
  if (ms == 0 || ms >= kUnbounded) {
    c.cv.wait(lk, none);
    return true;
  }
  return c.cv.wait_for(lk, std::chrono::milliseconds(ms), none);
}

// ---- rTime ----------------------------------------------------------------

double rTime::Clock() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
