#pragma once
// Hands work to the GUI thread. Other threads reach GUI state only through
// Post. The libraries run the work inline; the program installs a poster that
// queues it on its event loop.
#include <functional>

class rMainThread {
public:
  using Poster = std::function<void(std::function<void()>)>;

  // Runs fn on the GUI thread: inline with the default poster.
  static void Post(std::function<void()> fn);
  // Whether a function handed to Post runs now on this thread, called by the
  // installed poster (from the GUI thread's event loop); false for the
  // inline default, which runs it in the poster's own work.
  static bool InPostedWork();
  // Installs a poster; an empty one restores the inline default. Answers the
  // previous poster (empty for the default).
  static Poster SetPoster(Poster poster);
};
