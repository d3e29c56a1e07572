#include "foundation/rinternet.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace {

// Letters, digits, '-', '.' and '_' (which some local names carry); nothing
// that a resolver could read as anything but a name.
bool LooksLikeHostName(const char* name, bool& numeric) {
  const std::size_t n = std::strlen(name);
  if (n == 0 || n > 253) return false;
  numeric = true;
  for (const char* c = name; *c; ++c) {
    const unsigned char u = static_cast<unsigned char>(*c);
    const bool digitOrDot = (u >= '0' && u <= '9') || u == '.';
    const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '-' || u == '_';
    if (!digitOrDot && !letter) return false;
    numeric &= digitOrDot;
  }
  return true;
}

// What the resolver gives for a checked name (see GetHostByName).
std::uint32_t ResolveName(const char* name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return 0;
  std::uint32_t first = 0, outside = 0;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family != AF_INET || !a->ai_addr || a->ai_addrlen < sizeof(sockaddr_in)) continue;
    const std::uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
    if (!first) first = address;
    if (!outside && (address >> 24) != 127) outside = address;
  }
  freeaddrinfo(found);
  return outside ? outside : first;
}

}  // namespace

rInternet* rInternet::GetGlobal() {
  static rInternet* global = new rInternet;
  return global;
}

rString rInternet::GetHostName() const {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return rString();
  return rString(name);
}

namespace {

// The answer that needs no resolver: a dotted address is its own answer, and
// anything else that is no host name (a broken dotted address among them)
// is none. False when the name must go to the resolver.
bool AnswerWithoutResolver(const char* name, std::uint32_t& address) {
  address = 0;
  if (!name) return true;
  in_addr dotted{};
  if (inet_pton(AF_INET, name, &dotted) == 1) {
    address = ntohl(dotted.s_addr);
    return true;
  }
  bool numeric = false;
  return !LooksLikeHostName(name, numeric) || numeric;
}

}  // namespace

std::uint32_t rInternet::GetHostByName(const char* name) const {
  std::uint32_t address = 0;
  return AnswerWithoutResolver(name, address) ? address : ResolveName(name);
}

std::uint32_t rInternet::GetHostByName(const char* name, double seconds) const {
  if (std::uint32_t address = 0; AnswerWithoutResolver(name, address)) return address;
  if (!(seconds > 0.0)) return 0;  // also NaN: no time to ask at all
  // The resolver cannot be told to give up, so it asks on a thread of its
  // own; the caller waits for it only so long. A look-up that outlives the
  // wait finishes there and its answer goes with the shared record.
  struct Lookup {
    std::mutex m;
    std::condition_variable done;
    bool finished = false;
    std::uint32_t address = 0;
  };
  auto lookup = std::make_shared<Lookup>();
  try {
    std::thread([lookup, text = std::string(name)] {
      const std::uint32_t address = ResolveName(text.c_str());
      std::lock_guard<std::mutex> hold(lookup->m);
      lookup->address = address;
      lookup->finished = true;
      lookup->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return 0;  // no thread to be had: no answer in time either
  }
  std::unique_lock<std::mutex> hold(lookup->m);
  lookup->done.wait_for(hold, std::chrono::duration<double>(std::min(seconds, 3600.0)),
                        [&] { return lookup->finished; });
  return lookup->finished ? lookup->address : 0;
}

rString rInternet::AddressText(std::uint32_t a) {
  char text[20];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", (a >> 24) & 255u, (a >> 16) & 255u, (a >> 8) & 255u, a & 255u);
  return rString(text);
}
