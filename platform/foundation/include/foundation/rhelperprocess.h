#pragma once
// Helper programs: work that may crash, loop or eat memory (a third-party
// reader given hostile input) done in a process of its own, so that what
// goes wrong there ends the helper and not the program.
//
// The two ends talk over one socket: the helper's standard input and output
// are its end. Every message is a 32-bit length (native order, both ends run
// on one machine) followed by that many bytes.
//
// rHelperSide is the helper's half and is header-only, so that a helper
// built without the sanitizers (whose shadow memory takes terabytes of
// address space, which a bound on it would refuse) links nothing of the
// program. rHelperProcess is the program's half.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace rHelperSide {

inline bool ReadAll(int fd, char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= std::size_t(r);
  }
  return true;
}

inline bool WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::write(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= std::size_t(r);
  }
  return true;
}

// One message from the program on standard input; false when the program
// went away or sent more than most bytes.
inline bool Receive(std::string* payload, std::uint32_t most) {
  std::uint32_t size = 0;
  if (!ReadAll(0, reinterpret_cast<char*>(&size), sizeof size) || size > most) return false;
  payload->resize(size);
  return ReadAll(0, payload->data(), size);
}

// One message to the program on standard output.
inline bool Send(std::string_view payload) {
  const std::uint32_t size = std::uint32_t(payload.size());
  return WriteAll(1, reinterpret_cast<const char*>(&size), sizeof size) &&
         WriteAll(1, payload.data(), payload.size());
}

// The process's address space now, in bytes (0 when unknown).
inline std::int64_t AddressSpace() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long pages = 0;
  const int got = std::fscanf(f, "%ld", &pages);
  std::fclose(f);
  return got == 1 ? std::int64_t(pages) * sysconf(_SC_PAGESIZE) : 0;
}

// The address space may grow by growth bytes past what it is now: an
// allocation beyond fails.
inline void BoundAddressSpace(std::int64_t growth) {
  const std::int64_t base = AddressSpace();
  if (base <= 0 || growth <= 0) return;
  const rlim_t most = rlim_t(base + growth);
  rlimit as{most, most};
  setrlimit(RLIMIT_AS, &as);
}

// The process may use so many seconds of processor time in all (the
// kernel ends it with SIGXCPU, then SIGKILL); it leaves no core file.
inline void BoundProcessorTime(std::int64_t seconds) {
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  const rlim_t s = rlim_t(seconds > 0 ? seconds : 1);
  rlimit cpu{s, s + 1};
  setrlimit(RLIMIT_CPU, &cpu);
}

}  // namespace rHelperSide

// The program's half: starts a helper program and talks to it. Not for the
// GUI thread's use where a helper's time shows, as every call waits.
class rHelperProcess {
public:
  rHelperProcess() = default;
  rHelperProcess(const rHelperProcess&) = delete;
  rHelperProcess& operator=(const rHelperProcess&) = delete;
  // Kills a helper still running and collects it.
  ~rHelperProcess();

  // The path of a helper program built beside the running program.
  static std::string Beside(const char* name);

  // Starts the program at path with no arguments, its standard error
  // discarded; false with why.
  bool Start(const std::string& path, std::string* why);

  // Sends one message; false when the helper is gone or took none of it
  // within timeoutMs.
  bool Send(std::string_view payload, int timeoutMs);

  enum Got {
    Message,   // payload holds the next message
    Ended,     // the helper closed its end (see Wait)
    TooLong,   // it announced a message longer than most: it went wrong
    TimedOut,  // nothing within timeoutMs
  };
  Got Receive(std::string* payload, std::uint32_t most, int timeoutMs);

  // Ends the helper at once.
  void Kill();
  // Waits for the helper to end (it is killed when it has not after
  // timeoutMs); the exit code, or -signal when a signal ended it.
  int Wait(int timeoutMs);

private:
  bool Fill(std::size_t n, int timeoutMs);

  pid_t pid_ = -1;
  int fd_ = -1;
  int status_ = 0;
  std::string pending_;
};
