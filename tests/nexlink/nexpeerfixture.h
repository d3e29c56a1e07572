#pragma once
// Starts the loopback controller (nexpeer) for one test and stops it by its
// pid: the peer serves the Tav program on 127.0.0.1 and pushes state records
// on command. Needs a portmapper: the tests run beside a private one
// (privateportmapper.sh, their CTest launcher) and skip without it. Used by
// the controller link benchmark as well.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

// The test runs beside a portmapper of its own (started through
// privateportmapper.sh); the machine's portmapper is never used, so that two
// runs on one machine never meet.
inline bool NexPrivatePortmapper() {
  const char* v = std::getenv("ZS_NEX_PORTMAPPER");
  return v && std::string(v) == "private";
}
// First statement of a test that registers with a portmapper or calls one.
#define NEX_NEEDS_PRIVATE_PORTMAPPER()                                                             \
  do {                                                                                             \
    if (!NexPrivatePortmapper())                                                                   \
      GTEST_SKIP() << "needs a private portmapper: run it through ctest or "                       \
                      "tests/nexlink/privateportmapper.sh <test executable>";                      \
  } while (0)

#ifndef ZS_NEXPEER_PATH
#define ZS_NEXPEER_PATH "nexpeer"
#endif

class NexPeer {
public:
  // The peer's log of served calls, one "<procedure> <detail>" per line.
  std::string log;

  bool Start(double stallSeconds = 2.0) { return Launch({"--stall", std::to_string(stallSeconds)}); }
  // Starts the peer as the controller host's portmapper on 127.0.0.1 port
  // 111, answering every call in mode (nexpeer.cpp lists them); the test
  // has stopped the real one.
  bool StartPortmapper(const std::string& mode) { return Launch({"--portmapper", mode}); }

  // Sends one state record; the peer's answer ("pushed 0" when delivered).
  std::string Push(const std::string& command) { return Command("push " + command); }
  // Sends count records from source one after the other; how many the
  // workstation answered.
  int Burst(const std::string& source, int count) {
    const std::string answer = Command("burst " + source + " " + std::to_string(count));
    return answer.rfind("burst ", 0) == 0 ? std::atoi(answer.c_str() + 6) : -1;
  }
  // One command line to the peer; its answer line.
  std::string Command(const std::string& line) {
    std::fprintf(toPeer_, "%s\n", line.c_str());
    std::fflush(toPeer_);
    return ReadLine();
  }

  std::string Log() const {
    std::ifstream f(log);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  // Waits (bounded) until the log holds text.
  bool WaitLog(const std::string& text) const {
    return WaitFor([&] { return Log().find(text) != std::string::npos; });
  }

  static bool WaitFor(const std::function<bool()>& done, double seconds = 10.0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::yield();
    }
    return true;
  }

  ~NexPeer() {
    if (toPeer_) std::fclose(toPeer_);  // the peer unregisters and ends
    if (pid_ > 0) {
      int status = 0;
      if (!WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 5.0)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
    if (fromPeer_) std::fclose(fromPeer_);
    if (!log.empty()) std::remove(log.c_str());
  }

private:
  // Starts the peer with its log and one option; true once it is ready.
  bool Launch(const std::pair<std::string, std::string>& option) {
    char tmpl[] = "/tmp/nexpeer-log-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return false;
    close(fd);
    log = tmpl;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    const char* path = std::getenv("ZS_NEXPEER") ? std::getenv("ZS_NEXPEER") : ZS_NEXPEER_PATH;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execl(path, path, "--log", log.c_str(), option.first.c_str(), option.second.c_str(), (char*)nullptr);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toPeer_ = fdopen(in[1], "w");
    fromPeer_ = fdopen(out[0], "r");
    return ReadLine() == "ready";
  }
  std::string ReadLine() {
    char buf[512];
    if (!fromPeer_ || !std::fgets(buf, sizeof buf, fromPeer_)) return {};
    std::string s = buf;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  pid_t pid_ = -1;
  FILE* toPeer_ = nullptr;
  FILE* fromPeer_ = nullptr;
};
