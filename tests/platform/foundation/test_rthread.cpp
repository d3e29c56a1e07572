#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/rthread.h"

namespace {

// Generous bound for anything that should happen "at once" on a busy machine.
constexpr unsigned long kLong = 5000;

TEST(rEvent, ManualResetStaysSetUntilReset) {
  rEvent e(true, false);
  EXPECT_FALSE(e.Wait(1));
  e.Set();
  EXPECT_TRUE(e.Wait(0));
  EXPECT_TRUE(e.Wait(0));  // still set
  e.Reset();
  EXPECT_FALSE(e.Wait(1));

  rEvent initiallySet(true, true);
  EXPECT_TRUE(initiallySet.Wait(0));
}

TEST(rEvent, AutoResetLetsOneWaitThrough) {
  rEvent e(false, true);
  EXPECT_TRUE(e.Wait(0));
  EXPECT_FALSE(e.Wait(1));  // cleared by the first wait
  e.Set();
  e.Wait();  // returns at once
  EXPECT_FALSE(e.Wait(1));
}

TEST(rEvent, TimedWaitTimesOutAndWakesOnSet) {
  rEvent e(true, false);
  const double t0 = rTime::Clock();
  EXPECT_FALSE(e.Wait(20));
  EXPECT_GE(rTime::Clock() - t0, 0.019);

  std::thread setter([&e] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    e.Set();
  });
  EXPECT_TRUE(e.Wait(kLong));
  setter.join();
}

// Two threads handing control back and forth, as the logic adapter does.
TEST(rEvent, HandOffBetweenThreads) {
  rEvent toWorker(true, false), toMain(true, false);
  int turns = 0;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(toWorker.Wait(kLong));
      toWorker.Reset();
      ++turns;
      toMain.Set();
    }
  });
  for (int i = 0; i < 3; ++i) {
    toMain.Reset();
    toWorker.Set();
    ASSERT_TRUE(toMain.Wait(kLong));
  }
  worker.join();
  EXPECT_EQ(turns, 3);
}

struct WaitingRoutine {
  rEvent never{true, false};
  rEvent started{true, false};
  std::atomic<int> outcome{0};  // 1 returned, 2 cancelled, 3 timed out

  static void Run(void* arg) {
    auto* self = static_cast<WaitingRoutine*>(arg);
    self->started.Set();
    try {
      self->outcome = self->never.Wait(kLong) ? 1 : 3;
    } catch (const rThreadCancelled&) {
      self->outcome = 2;
      throw;  // the thread ends through its wrapper
    }
  }
};

TEST(rThread, TerminateWakesAWaitWithCancellation) {
  WaitingRoutine r;
  rThread t(&WaitingRoutine::Run, &r);
  ASSERT_TRUE(r.started.Wait(kLong));
  EXPECT_TRUE(t.IsRunning());
  const double t0 = rTime::Clock();
  t.Suspend();
  t.Terminate();
  EXPECT_LT(rTime::Clock() - t0, 2.0);  // woken, not timed out
  EXPECT_EQ(r.outcome, 2);
  EXPECT_FALSE(t.IsRunning());
  t.Terminate();  // again: harmless
}

TEST(rThread, UntimedWaitIsCancelledAndLaterWaitsThrowAtOnce) {
  struct R {
    rEvent never{true, false}, started{true, false};
    std::atomic<int> throws{0};
    static void Run(void* arg) {
      auto* self = static_cast<R*>(arg);
      self->started.Set();
      try { self->never.Wait(); } catch (const rThreadCancelled&) { ++self->throws; }
      // Once cancelled, every further wait throws without blocking.
      try { self->never.Wait(kLong); } catch (const rThreadCancelled&) { ++self->throws; }
      EXPECT_TRUE(rThread::IsCancelled());
    }
  } r;
  rThread t(&R::Run, &r);
  ASSERT_TRUE(r.started.Wait(kLong));
  t.Terminate();
  EXPECT_EQ(r.throws, 2);
}

TEST(rThread, RunsRoutineWithArgumentAndJoins) {
  std::atomic<int> value{0};
  rThread t;
  EXPECT_TRUE(t.Start([](void* a) { *static_cast<std::atomic<int>*>(a) = 42; }, &value));
  EXPECT_FALSE(t.Start([](void*) {}, nullptr));  // one routine per thread
  t.Join();
  EXPECT_EQ(value, 42);
  EXPECT_FALSE(t.IsRunning());
  EXPECT_FALSE(rThread::IsCancelled());  // not inside an rThread
}

// A runnable that signals its start, blocks until released and counts its
// runs and deletions.
struct GateRunnable : rRunnable {
  rEvent* gate;
  std::atomic<int>* ran;
  std::atomic<int>* destroyed;
  rEvent started{true, false};
  GateRunnable(rEvent* g, std::atomic<int>* r, std::atomic<int>* d) : gate(g), ran(r), destroyed(d) {}
  ~GateRunnable() override { if (destroyed) ++*destroyed; }
  void Run() override {
    started.Set();
    if (gate) gate->Wait(kLong);
    ++*ran;
  }
};

TEST(rJob, DetachedJobRunsAndDeletesItsRunnable) {
  std::atomic<int> ran{0}, destroyed{0};
  rEvent gate(true, false);
  rJob::CreateDetached(new GateRunnable(&gate, &ran, &destroyed));
  rJob::CreateDetached(new GateRunnable(nullptr, &ran, &destroyed));
  rJob::CreateDetached(nullptr);  // ignored
  EXPECT_FALSE(rJob::Finish(1));  // the first one waits at its gate
  gate.Set();
  ASSERT_TRUE(rJob::Finish(kLong));
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(destroyed, 2);
}

TEST(rJob, DeletingARunningJobWaitsForItsRunAndKeepsTheRunnable) {
  std::atomic<int> ran{0}, destroyed{0};
  rEvent gate(true, false);
  GateRunnable r(&gate, &ran, &destroyed);
  auto* job = new rJob(&r);
  ASSERT_TRUE(r.started.Wait(kLong));
  EXPECT_FALSE(job->IsDone());
  std::thread opener([&gate] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    gate.Set();
  });
  delete job;
  EXPECT_EQ(ran, 1);  // Run had returned before the delete did
  opener.join();
  EXPECT_EQ(destroyed, 0);  // the job does not own its runnable
  EXPECT_TRUE(rJob::Finish(kLong));
}

TEST(rJob, ReportsWhenDone) {
  std::atomic<int> ran{0};
  GateRunnable r(nullptr, &ran, nullptr);
  rJob job(&r);
  ASSERT_TRUE(rJob::Finish(kLong));
  EXPECT_TRUE(job.IsDone());
  EXPECT_EQ(ran, 1);
}

// A time-out too long to add to the clock (~0UL, the usual "forever") waits
// without limit: it neither ends at once nor escapes cancellation.
TEST(rThread, UnboundedTimedWaitWaitsForTheEventOrTheCancel) {
  struct R {
    rEvent event{true, false}, started{true, false};
    std::atomic<int> outcome{0};  // 1 set, 2 cancelled, 3 timed out
    static void Run(void* arg) {
      auto* self = static_cast<R*>(arg);
      self->started.Set();
      try {
        self->outcome = self->event.Wait(~0UL) ? 1 : 3;
      } catch (const rThreadCancelled&) {
        self->outcome = 2;
      }
    }
  };
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "set");
    R r;
    rThread t(&R::Run, &r);
    ASSERT_TRUE(r.started.Wait(kLong));
    if (cancel) {
      t.Terminate();
    } else {
      r.event.Set();
      t.Join();
    }
    EXPECT_EQ(r.outcome, cancel ? 2 : 1);
    EXPECT_FALSE(t.IsRunning());
  }
}

TEST(rThread, RoutineMayDeleteItsOwnThread) {
  struct R {
    rThread* self = nullptr;
    rEvent go{true, false}, done{true, false};
    static void Run(void* arg) {
      auto* r = static_cast<R*>(arg);
      r->go.Wait();
      delete r->self;  // may neither join itself nor end the process
      r->done.Set();
    }
  };
  // Static: the detached thread may still be inside done.Set when the test ends.
  static R r;
  r.self = new rThread(&R::Run, &r);
  r.go.Set();
  EXPECT_TRUE(r.done.Wait(kLong));
}

TEST(rTime, ClockIsMonotonicSeconds) {
  const double a = rTime::Clock();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const double b = rTime::Clock();
  EXPECT_GT(b - a, 0.004);
  EXPECT_LT(b - a, 5.0);
}

}  // namespace
