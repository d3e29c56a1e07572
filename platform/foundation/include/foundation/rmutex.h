#pragma once
// The recursive mutex of the libraries and its scope guard.
#include <mutex>

class rMutex {
public:
  void Lock() { m_.lock(); }
  void Unlock() { m_.unlock(); }
  bool TryLock() { return m_.try_lock(); }
  // BasicLockable, so that std::lock_guard and condition variables work too.
  void lock() { m_.lock(); }
  void unlock() { m_.unlock(); }
  bool try_lock() { return m_.try_lock(); }

private:
  std::recursive_mutex m_;
};

class rMutexLock {
public:
  explicit rMutexLock(rMutex& m) : m_(m) { m_.Lock(); }
  rMutexLock(rMutex* m) : m_(*m) { m_.Lock(); }
  ~rMutexLock() { m_.Unlock(); }
  rMutexLock(const rMutexLock&) = delete;
  rMutexLock& operator=(const rMutexLock&) = delete;

private:
  rMutex& m_;
};
