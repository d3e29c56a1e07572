/*
 * Reports facts about the machine, the user and the running process from POSIX calls and from
 * /proc text files. Nothing is cached: each call asks the system again, and the processor numbers
 * reopen and scan /proc/cpuinfo per field. A failed look-up gives a neutral value, such as an
 * empty text, 0 or a count of 1, and raises no error.
 */
#include "foundation/rsysteminfo.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The value of the first line "<name>\t: <value>" of a /proc file, read
// only as far as that line (the files are small, but a bound keeps a
// strange kernel from feeding us for ever).
std::string ProcField(const char* file, const char* name) {
  std::FILE* f = std::fopen(file, "r");
  if (!f) return std::string();
  char line[512];
  std::string value;
  const std::size_t len = std::strlen(name);
  for (int n = 0; n < 4096 && std::fgets(line, sizeof line, f); ++n) {
    if (std::strncmp(line, name, len) != 0) continue;
    const char* colon = std::strchr(line + len, ':');
    if (!colon) continue;
    // Only blanks may stand between the name and the colon.
    bool blanks = true;
    // A name may begin a longer one: for "model", the line "model name : ..." has " name" before
    // the colon and is passed over.
    for (const char* c = line + len; c < colon; ++c) blanks &= *c == ' ' || *c == '\t';
    if (!blanks) continue;
    value = colon + 1;
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r' || value.back() == ' ')) value.pop_back();
    break;
  }
  std::fclose(f);
  return value;
}

int ProcNumber(const char* file, const char* name) {
  const std::string text = ProcField(file, name);
  if (text.empty()) return 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  return end != text.c_str() && v >= 0 && v < 1000000 ? int(v) : 0;
}

struct utsname Uname() {
  struct utsname u;
  // Zeroed, so that a failure reads as an empty string in the fields used below.
  if (::uname(&u) != 0) std::memset(&u, 0, sizeof u);
  return u;
}

}  // namespace

rString rSystemInfo::HostName() {
  char name[256] = {};
  // One byte less than the buffer is offered, so that a name cut short still ends with a NUL.
  if (::gethostname(name, sizeof name - 1) != 0) return rString();
  return rString(name);
}

rString rSystemInfo::UserName() {
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[4096];
  // A user without a passwd entry gives 0 with found left null, so both are tested before USER is
  // tried.
  if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
    return rString(found->pw_name);
  const char* user = std::getenv("USER");
  return rString(user ? user : "");
}

rString rSystemInfo::SysName() { return rString(Uname().sysname); }
rString rSystemInfo::SysVersion() { return rString(Uname().release); }
rString rSystemInfo::SysArch() { return rString(Uname().machine); }

int rSystemInfo::ProcessorCount() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? int(n) : 1;
}

int rSystemInfo::ProcessorLevel() { return ProcNumber("/proc/cpuinfo", "cpu family"); }

int rSystemInfo::ProcessorRevision() {
  // Model 85 with stepping 7 gives 85 * 256 + 7 = 21767.
  return ProcNumber("/proc/cpuinfo", "model") * 256 + ProcNumber("/proc/cpuinfo", "stepping");
}

int rSystemInfo::ProcessorType() {
  const rString arch = SysArch();
  if (arch == "x86_64") return 8664;
  // Matches "i386" through "i686", all reported as 386.
  if (arch.Length() == 4 && arch.StartsWith("i") && arch.EndsWith("86")) return 386;
  return 0;
}

bool rSystemInfo::IsDebugBuild() {
#ifdef NDEBUG
  return false;
#else
  return true;
#endif
}

bool rSystemInfo::IsDebuggerAttached() { return ProcNumber("/proc/self/status", "TracerPid") != 0; }
