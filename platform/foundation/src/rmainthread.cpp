#include "foundation/rmainthread.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& PosterMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

rMainThread::Poster& Installed() {
  static rMainThread::Poster* p = new rMainThread::Poster;
  return *p;
}

// Posted functions running on this thread, one inside another.
thread_local int postedDepth = 0;

}  // namespace

bool rMainThread::InPostedWork() { return postedDepth > 0; }

void rMainThread::Post(std::function<void()> fn) {
  if (!fn) return;
  Poster poster;
  {
    std::lock_guard lk(PosterMutex());
    poster = Installed();
  }
  // Called outside the lock: an inline run may post again.
  if (poster)
    poster([fn = std::move(fn)] {
      ++postedDepth;
      struct Leave {
        ~Leave() { --postedDepth; }
      } leave;
      fn();
    });
  else
    fn();
}

rMainThread::Poster rMainThread::SetPoster(Poster poster) {
  std::lock_guard lk(PosterMutex());
  return std::exchange(Installed(), std::move(poster));
}
