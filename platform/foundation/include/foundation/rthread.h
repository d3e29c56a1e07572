#pragma once
// Threads, events, background jobs and the monotonic clock.
//
// Cancellation is cooperative: rThread::Terminate raises the thread's cancel
// flag, wakes every rEvent wait of that thread and joins it. A wait on an
// rEvent inside a cancelled rThread throws rThreadCancelled, which unwinds the
// routine; the thread wrapper catches it. Routines that never wait poll
// rThread::IsCancelled().
#include <memory>

#include "foundation/rexception.h"

// Thrown by a wait inside an rThread that is being terminated.
class rThreadCancelled : public rException {
public:
  rThreadCancelled() : rException("Thread cancelled") {}
  const char* GetType() const override { return "rThreadCancelled"; }
};

// An event that threads wait on. A manual-reset event stays set until Reset;
// an auto-reset event lets one wait through and clears itself.
class rEvent {
public:
  explicit rEvent(bool manual = false, bool initial = false);
  ~rEvent();
  rEvent(const rEvent&) = delete;
  rEvent& operator=(const rEvent&) = delete;

  void Set();
  void Reset();
  // Waits until the event is set. Throws rThreadCancelled when the calling
  // rThread is cancelled before or during the wait.
  void Wait();
  // As Wait, for at most ms milliseconds; answers true when the event was set,
  // false on time-out. Time-outs of 10^12 ms and more (~0UL too) wait without
  // limit.
  bool Wait(unsigned long ms);

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

// A thread running routine(arg). The thread starts at construction (or at
// Start for a default-constructed object) and is joined by Terminate, Join or
// the destructor (which terminates a thread that still runs). A routine may
// delete its own rThread: its thread then ends, detached, when it returns.
class rThread {
public:
  using Routine = void (*)(void* arg);

  rThread();
  rThread(Routine routine, void* arg);
  ~rThread();
  rThread(const rThread&) = delete;
  rThread& operator=(const rThread&) = delete;

  // Starts routine(arg); false when a thread was already started.
  bool Start(Routine routine, void* arg);
  // Kept for callers that pause before terminating; threads are not paused.
  void Suspend() {}
  // Cancels the thread cooperatively: raises its cancel flag, wakes its event
  // waits and joins it. Harmless when the thread has ended or never started;
  // must not be called by the thread itself.
  void Terminate();
  // Waits until the routine has returned.
  void Join();
  bool IsRunning() const;

  // True inside an rThread whose Terminate has been called.
  static bool IsCancelled();

  struct Impl;

private:
  std::shared_ptr<Impl> impl_;  // shared with the running thread
};

// The body of a job.
class rRunnable {
public:
  virtual ~rRunnable() = default;
  virtual void Run() = 0;
};

// A job runs a runnable on a thread of its own.
//
// new rJob(r) starts r->Run() at once; the job does not own r. Deleting the
// job cancels it when Run has not begun yet and otherwise waits until Run has
// returned, so the runnable may be changed or destroyed after the delete.
// CreateDetached hands the runnable over: it runs on its own thread and is
// deleted when Run returns. Finish waits for every job of the process.
class rJob {
public:
  explicit rJob(rRunnable* runnable);
  ~rJob();
  rJob(const rJob&) = delete;
  rJob& operator=(const rJob&) = delete;

  // True once Run has returned (or the job was cancelled before it began).
  bool IsDone() const;

  // Runs the runnable on a thread of its own and deletes it when Run returns.
  // A null runnable is ignored.
  static void CreateDetached(rRunnable* runnable);

  // Waits until every job, owned or detached, has ended. ms = 0 waits without
  // limit, as do time-outs of 10^12 ms and more; otherwise at most ms
  // milliseconds. Answers true when none is left.
  static bool Finish(unsigned long ms = 0);

  struct Impl;

private:
  std::shared_ptr<Impl> impl_;
};

class rTime {
public:
  // Seconds on a monotonic clock; only differences are meaningful.
  static double Clock();
};
