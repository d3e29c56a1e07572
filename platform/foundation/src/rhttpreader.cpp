#include "foundation/rhttpreader.h"

#include <curl/curl.h>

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
  static auto* m = new std::mutex;
  return *m;
}

rHttpReader::Limits& CurrentLimits() {
  static auto* limits = new rHttpReader::Limits;
  return *limits;
}

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  std::string* body;
  std::int64_t max;
  bool tooLarge = false;
};

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (std::int64_t(t->body->size() + n) > t->max) {
    t->tooLarge = true;
    return 0;  // ends the transfer with a write error
  }
  t->body->append(data, n);
  return n;
}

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
  GlobalInit();
  body.clear();
  const Limits limits = GetLimits();
  CURL* curl = curl_easy_init();
  if (!curl) {
    if (why) *why = rLocalText("Cannot read %1: the transfer could not be set up", address.c_str());
    return false;
  }
  rEnvironment* env = rEnvironment::GetGlobal();
  const rString proxy = rEnvironment::GetValue<rStoreString>(env, "Network.HTTP.Proxy.Server");
  const rString direct = Join(rEnvironment::GetValue<rEnvironment::StoreList>(env, "Network.HTTP.Proxy.NoProxyHosts"));

  Transfer transfer{&body, limits.maxBytes};
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(limits.maxRedirects));
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxBytes));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.transferTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  // The environment's proxy alone decides; an empty text turns off the
  // proxy variables of the process too.
  curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, direct.c_str());

  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);

  rString reason;
  if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
    reason = rLocalText("Cannot read %1: the answer is larger than %2 bytes", address.c_str(),
                        std::to_string(limits.maxBytes).c_str());
  else if (code == CURLE_TOO_MANY_REDIRECTS)
    reason = rLocalText("Cannot read %1: more than %2 redirections", address.c_str(),
                        std::to_string(limits.maxRedirects).c_str());
  else if (code != CURLE_OK)
    reason = rLocalText("Cannot read %1: %2", address.c_str(), *error ? error : curl_easy_strerror(code));
  else if (status >= 400)
    reason = rLocalText("Cannot read %1: the server answered %2", address.c_str(), std::to_string(status).c_str());
  if (reason.IsEmpty()) return true;
  body.clear();
  if (why) *why = reason;
  return false;
}
