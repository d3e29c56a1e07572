/*
 * Reads http and https addresses into memory with libcurl and installs itself as the stream reader
 * for both schemes. Fetch does the work: it combines the request's bounds with the shared limits,
 * takes the proxy from the environment and runs one transfer per address, following redirections
 * itself. The callbacks Collect and Progress store the bytes and stop a transfer that is cancelled
 * or too large, leaving the cause in a Transfer record for Fetch to turn into a message. The
 * shared limits are guarded by a mutex and copied at the start of each fetch.
 */
#include "foundation/rhttpreader.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <string>

#include "foundation/rarchive.h"
#include "foundation/renvironment.h"
#include "foundation/rschemehandler.h"
#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "rt/rtstore.h"

namespace {

std::mutex& LimitsMutex() {
  // Allocated and not destroyed, so it can still be used while other static objects are torn down
  // at exit; the limits below are held the same way.
  static auto* m = new std::mutex;
  return *m;
}

rHttpReader::Limits& CurrentLimits() {
  static auto* limits = new rHttpReader::Limits;
  return *limits;
}

void GlobalInit() {
  static std::once_flag once;
  // The guard makes concurrent first fetches wait until curl's global set-up is complete.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Shared by Fetch and the two callbacks. The flags are needed because curl itself reports just a
// write error or an abort, not why the callback stopped.
struct Transfer {
  std::string* body;
  std::int64_t max;
  const std::atomic<bool>* cancel;
  const std::function<void(std::int64_t)>* progress;
  bool tooLarge = false;
  bool cancelled = false;
};

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (t->cancel && t->cancel->load()) {
    t->cancelled = true;
    return 0;
  }
  // Tested before appending, so the body does not grow past max: with max 100 and 90 bytes held, a
  // block of 20 is refused. This also covers answers that declare no length.
  if (std::int64_t(t->body->size() + n) > t->max) {
    t->tooLarge = true;
    return 0;  // ends the transfer with a write error
  }
  t->body->append(data, n);
  return n;
}

// Ends the transfer when it is cancelled; tells the bytes so far.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->cancel && t->cancel->load()) {
    t->cancelled = true;
    return 1;
  }
  // curl calls this repeatedly, also while no data arrives, so the same count may be told more
  // than once. An empty progress function is skipped.
  if (*t->progress) (*t->progress)(std::int64_t(t->body->size()));
  return 0;
}

// Only "http:" and "https:" addresses are followed (any case).
bool IsWebAddress(const std::string& address) {
  const std::size_t colon = address.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = address.substr(0, colon);
  for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "http" || scheme == "https";
}

// Builds the comma-separated form that CURLOPT_NOPROXY takes; an empty list gives an empty text.
rString Join(const rEnvironment::StoreList& hosts) {
  rString out;
  for (int i = 0; i < hosts.Count(); ++i) {
    if (i) out += ",";
    out += hosts[i];
  }
  return out;
}

rStream* Open(const rString& address) {
  std::string body;
  rString why;
  // The reason of a failed fetch travels in the stream that is returned, since a reader has no
  // other way to report it.
  if (!rHttpReader::Fetch(address, body, &why)) return rNewFailedStream(address, why);
  auto* s = new rMemoryStream(std::move(body));
  s->SetUriText(address);
  return s;
}

}  // namespace

void rHttpReader::Install() {
  GlobalInit();
  rSchemeHandler::InstallReader("http", &Open);
  rSchemeHandler::InstallReader("https", &Open);
}

void rHttpReader::Remove() {
  rSchemeHandler::InstallReader("http", nullptr);
  rSchemeHandler::InstallReader("https", nullptr);
}

void rHttpReader::SetLimits(const Limits& limits) {
  std::lock_guard lock(LimitsMutex());
  CurrentLimits() = limits;
}

rHttpReader::Limits rHttpReader::GetLimits() {
  std::lock_guard lock(LimitsMutex());
  return CurrentLimits();
}

bool rHttpReader::Fetch(const rString& address, std::string& body, rString* why) {
  return Fetch(address, body, why, Request());
}

// On success body holds the whole answer and request.from, if given, the address that finally
// answered. On failure body is empty and why, if given, holds the reason; a partial answer is not
// handed out.
bool rHttpReader::Fetch(const rString& address, std::string& body, rString* why, const Request& request) {
  GlobalInit();
  body.clear();
  const Limits limits = GetLimits();
  // A request can tighten the shared limit but not widen it: with a limit of 1000, asking for 200
  // gives 200, while 5000 or 0 gives 1000. The time below follows the same rule.
  const std::int64_t maxBytes =
      request.maxBytes > 0 ? std::min(request.maxBytes, limits.maxBytes) : limits.maxBytes;
  const long totalMs =
      request.timeoutMs > 0 ? std::min(request.timeoutMs, limits.transferTimeoutMs) : limits.transferTimeoutMs;
  // Fixed once, so that a chain of redirections shares the total time instead of starting it anew
  // at each step.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs);
  CURL* curl = curl_easy_init();
  if (!curl) {
    if (why) *why = rLocalText("Cannot read %1: the transfer could not be set up", address.c_str());
    return false;
  }
  rEnvironment* env = rEnvironment::GetGlobal();
  const rString proxy = rEnvironment::GetValue<rStoreString>(env, "Network.HTTP.Proxy.Server");
  const rString direct = Join(rEnvironment::GetValue<rEnvironment::StoreList>(env, "Network.HTTP.Proxy.NoProxyHosts"));

  Transfer transfer{&body, maxBytes, request.cancel, &request.progress};
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirections are followed here, one by one, so that each address is
  // checked before it is asked.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Lets curl refuse at once when the server declares a larger size; Collect counts the bytes in
  // the other cases.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
  // Keeps curl from using signals for its timeouts, which would be unsuitable in a process with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  // The environment's proxy alone decides; an empty text turns off the
  // proxy variables of the process too.
  curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, direct.c_str());

  rString reason;
  std::string current = address.c_str();
  // Another round follows just after an accepted redirection; every other outcome reaches a break,
  // with reason left empty on success.
  for (int redirections = 0;; ++redirections) {
    // Drops what the redirecting answer carried, so that its text does not precede the final one
    // and does not count towards the size.
    body.clear();
    *error = 0;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (request.cancel && request.cancel->load()) {
      reason = rLocalText("Cannot read %1: cancelled", address.c_str());
      break;
    }
    // Besides reporting the timeout, this keeps 0 from reaching CURLOPT_TIMEOUT_MS, where it would
    // mean no limit.
    if (left <= 0) {
      reason = rLocalText("Cannot read %1: no answer within %2 ms", address.c_str(), std::to_string(totalMs).c_str());
      break;
    }
    curl_easy_setopt(curl, CURLOPT_URL, current.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(limits.connectTimeoutMs, long(left)));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(left));
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    // curl gives the target as an absolute address, even when the server sent a relative one. A
    // 3xx answer without a target, such as 304, leaves location null and counts as a successful
    // read.
    if (code == CURLE_OK && status >= 300 && status < 400) curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);

    // The flags come before the general curl error, because a stop by a callback also shows up as
    // a failing code.
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
      reason = rLocalText("Cannot read %1: the answer is larger than %2 bytes", address.c_str(),
                          std::to_string(maxBytes).c_str());
    else if (transfer.cancelled)
      reason = rLocalText("Cannot read %1: cancelled", address.c_str());
    else if (code != CURLE_OK)
      reason = rLocalText("Cannot read %1: %2", address.c_str(), *error ? error : curl_easy_strerror(code));
    else if (status >= 400)
      reason = rLocalText("Cannot read %1: the server answered %2", address.c_str(), std::to_string(status).c_str());
    else if (location) {
      // The text belongs to the curl handle and may go with the next transfer, so it is copied.
      const std::string target = location;
      // With maxRedirects 5, redirections 0 to 4 are followed and the sixth is refused.
      if (redirections >= limits.maxRedirects)
        reason = rLocalText("Cannot read %1: more than %2 redirections", address.c_str(),
                            std::to_string(limits.maxRedirects).c_str());
      else if (!IsWebAddress(target) || (request.followRedirect && !request.followRedirect(rString(target.c_str()))))
        reason = rLocalText("Cannot read %1: it is redirected to %2, which is not read", address.c_str(),
                            target.c_str());
      else {
        current = target;
        continue;
      }
    }
    break;
  }
  curl_easy_cleanup(curl);
  if (reason.IsEmpty()) {
    if (request.from) *request.from = rString(current.c_str());
    return true;
  }
  body.clear();
  if (why) *why = reason;
  return false;
}
