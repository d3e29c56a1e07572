/*
 * Runs a helper program and exchanges messages with it over a socket pair that serves as its
 * standard input and output. Start spawns the helper, Send and Receive move a 32-bit length
 * followed by the payload, each call under one deadline, and Kill and Wait end and reap the
 * process. A pid_ above 0 means a child still to be reaped, and an fd_ of 0 or more an open
 * channel. pending_ keeps the received bytes of a message that is not yet complete.
 */
#include "foundation/rhelperprocess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

// Milliseconds left of a wait that began at start.
int HelperLeft(std::chrono::steady_clock::time_point start, int timeoutMs) {
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // With 1000 ms allowed and 300 spent, 700 are left. The result stops at 0 because poll takes a
  // negative timeout as an endless wait.
  return spent.count() >= timeoutMs ? 0 : int(timeoutMs - spent.count());
}

}  // namespace

rHelperProcess::~rHelperProcess() {
  if (pid_ > 0) {
    // Kill comes first so that Wait normally returns soon; waiting also reaps the child, which
    // would otherwise stay as a zombie.
    Kill();
    Wait(5000);
  }
  if (fd_ >= 0) ::close(fd_);
}

std::string rHelperProcess::Beside(const char* name) {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return name;
  // readlink writes no terminating zero, so the length is passed on. From "/opt/app/main" and
  // "helper" the result is "/opt/app/helper".
  std::string path(self, std::size_t(n));
  const std::size_t slash = path.rfind('/');
  return path.substr(0, slash == std::string::npos ? 0 : slash + 1) + name;
}

bool rHelperProcess::Start(const std::string& path, std::string* why) {
  auto fail = [why](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  if (::access(path.c_str(), X_OK) != 0) return fail("it is missing or cannot be run");
  int ends[2];
  // Both ends close on exec, but the copies that dup2 makes as descriptors 0 and 1 stay open in
  // the helper. Were the helper to keep our end, it would not see the end of input when we close
  // it.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return fail(std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The helper starts with no signal blocked and the default handling of
  // the ones its bounds end it with, whatever the calling thread has.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGXCPU, SIGPIPE, SIGSEGV, SIGABRT, SIGBUS, SIGPROF}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = -1;
  // posix_spawn returns the error number itself, so errno is not consulted here.
  const int error = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(ends[1]);
  if (error != 0) {
    ::close(ends[0]);
    return fail(std::strerror(error));
  }
  pid_ = pid;
  fd_ = ends[0];
  return true;
}

bool rHelperProcess::Send(std::string_view payload, int timeoutMs) {
  if (fd_ < 0) return false;
  // The length goes out in the machine's own byte order, which suits two processes on one machine.
  const std::uint32_t size = std::uint32_t(payload.size());
  // The length, then the payload as it is (a file's bytes: no copy).
  const std::string_view parts[] = {std::string_view(reinterpret_cast<const char*>(&size), sizeof size), payload};
  const auto start = std::chrono::steady_clock::now();
  for (std::string_view part : parts) {
    std::size_t sent = 0;
    while (sent < part.size()) {
      pollfd p{fd_, POLLOUT, 0};
      // The time left is worked out anew for each poll, so length and payload share one deadline.
      const int ready = ::poll(&p, 1, HelperLeft(start, timeoutMs));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE, and MSG_DONTWAIT keeps
      // a large send from blocking past the deadline.
      const ssize_t n = ::send(fd_, part.data() + sent, part.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) return false;
      sent += std::size_t(n);
    }
  }
  return true;
}

// Reads until pending_ holds n bytes; false at the helper's end or the
// deadline (told apart by the caller).
bool rHelperProcess::Fill(std::size_t n, int timeoutMs) {
  const auto start = std::chrono::steady_clock::now();
  char buffer[1 << 16];
  while (pending_.size() < n) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, HelperLeft(start, timeoutMs));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // Asks for no more than is missing, so bytes of a following message stay in the socket and
    // Receive can clear pending_ afterwards.
    const ssize_t got = ::recv(fd_, buffer, std::min(sizeof buffer, n - pending_.size()), MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // Closing the descriptor here is what lets Receive tell Ended (fd_ below 0) from TimedOut.
    if (got <= 0) {
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    pending_.append(buffer, std::size_t(got));
  }
  return true;
}

rHelperProcess::Got rHelperProcess::Receive(std::string* payload, std::uint32_t most, int timeoutMs) {
  if (fd_ < 0) return Ended;
  const auto start = std::chrono::steady_clock::now();
  std::uint32_t size = 0;
  // After a timeout the bytes read so far stay in pending_, and the next call continues the same
  // message.
  if (!Fill(sizeof size, timeoutMs)) return fd_ < 0 ? Ended : TimedOut;
  std::memcpy(&size, pending_.data(), sizeof size);
  // Checked before the payload is read, so an oversized length makes nothing grow.
  if (size > most) return TooLong;
  if (!Fill(sizeof size + size, HelperLeft(start, timeoutMs))) return fd_ < 0 ? Ended : TimedOut;
  *payload = pending_.substr(sizeof size);
  pending_.clear();
  return Message;
}

void rHelperProcess::Kill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

// Gives the exit code, or the negative signal number when a signal ended the helper (SIGKILL gives
// -9), or -1 when waitpid fails. Later calls return the stored status. At the deadline the helper
// is killed and the wait extended by 5000 ms, so the call still ends by reaping it.
int rHelperProcess::Wait(int timeoutMs) {
  if (pid_ <= 0) return status_;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Forgetting the pid keeps a later Kill from hitting another process that has been given the
      // same number.
      pid_ = -1;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
      return status_;
    }
    if (done < 0 && errno != EINTR) {
      pid_ = -1;
      status_ = -1;
      return status_;
    }
    if (HelperLeft(start, timeoutMs) == 0) {
      ::kill(pid_, SIGKILL);
      timeoutMs += 5000;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}
