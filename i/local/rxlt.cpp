#include "local/rxlt.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/rassert.h"
#include "foundation/renvironment.h"
#include "foundation/rmutex.h"
#include "foundation/rstream.h"
#include "foundation/rstrtrie.h"
#include "foundation/ruri.h"
#include "local/rxltdetail.h"
#include "local/rxltlanguage.h"
#include "local/rxlttext.h"

namespace {

constexpr int kMaxArgs = 32;
constexpr std::size_t kRingSize = rxltRingSize;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The results of one thread. Each thread writes its own buffer, so a result
// can only be overwritten by later results of the same thread.
struct Ring {
  char buf[kRingSize];
  std::size_t pos = 0;  // where the next result begins
};

thread_local std::unique_ptr<Ring> tlRing;

Ring& ThreadRing() {
  if (!tlRing) tlRing = std::make_unique<Ring>();
  return *tlRing;
}

// Writes one result into the ring. The result is kept in one piece: when it
// would reach the end of the buffer, what is written so far moves to the
// start of the buffer and writing continues behind it.
class RingWriter {
public:
  explicit RingWriter(Ring& r) : r_(r), start_(r.pos) {}

  void Put(char c) {
    if (Room(1)) r_.buf[r_.pos++] = c;
  }

  void Put(const char* s) {
    std::size_t n = Room(std::strlen(s));
    std::memcpy(r_.buf + r_.pos, s, n);
    r_.pos += n;
  }

  // Terminates the result and answers its start.
  const char* Finish() {
    r_.buf[r_.pos++] = '\0';
    if (r_.pos >= kRingSize) r_.pos = 0;
    return r_.buf + start_;
  }

private:
  // How many of n more bytes fit in front of the terminating zero; fewer than
  // n only for a single result longer than the whole buffer, which is cut.
  std::size_t Room(std::size_t n) {
    if (r_.pos + n < kRingSize) return n;
    if (start_ > 0) {
      std::memmove(r_.buf, r_.buf + start_, r_.pos - start_);
      r_.pos -= start_;
      start_ = 0;
    }
    if (r_.pos + n < kRingSize) return n;
    return kRingSize - 1 - r_.pos;
  }

  Ring& r_;
  std::size_t start_;
};

// The arguments a key takes: one for each "%" followed by a digit. "%%" is a
// literal percent sign and takes none.
int CountPlaceholders(const char* key) {
  int n = 0;
  for (const char* p = key; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (!*p) break;
    if (IsDigit(*p)) ++n;
  }
  return n;
}

// Formats text with its placeholders filled in:
//   "%n"  the n-th argument (1 to 32); nothing for a null or missing argument,
//         for 0 and for numbers above 32;
//   "%%"  one "%";
//   "%x"  x itself, for any other character;
//   a "%" at the end is dropped.
// A "%" right after a placeholder's digits ends the placeholder and begins
// the next one.
void FormatInto(RingWriter& w, const char* text, const char* const args[kMaxArgs]) {
  const char* p = text;
  while (*p) {
    char c = *p++;
    if (c != '%') {
      w.Put(c);
      continue;
    }
    if (!*p) break;
    if (IsDigit(*p)) {
      unsigned n = 0;
      for (; IsDigit(*p); ++p)
        if (n <= kMaxArgs) n = n * 10 + unsigned(*p - '0');  // saturates above 32
      if (n >= 1 && n <= kMaxArgs && args[n - 1]) w.Put(args[n - 1]);
      continue;
    }
    w.Put(*p++);  // "%%" and "%x" alike give the second character
  }
}

}  // namespace

// The state of one binary's module. Never destroyed, so that texts can still
// be translated while the process exits.
struct rxltModule {
  rMutex mutex;
  bool hasModule = false;
  std::string module;
  rStrTrie* table = nullptr;  // locked once loaded
  bool hasAttempt = false;
  std::string lastAttempt;   // address of the last load attempt
  std::string lastSettings;  // module, base and language that gave that address
  std::string tableLanguage;  // the language of the loaded table
  bool loading = false;     // one call is loading; the others go on without a table
};

namespace {

using ModuleState = rxltModule;

// Every module made, so that rxltUnload reaches them all.
struct XltModuleList {
  std::mutex mutex;
  std::vector<rxltModule*> modules;
};

XltModuleList& XltModules() {
  static XltModuleList* list = new XltModuleList;
  return *list;
}

// A stored string of the global environment; the default only when the key
// is absent (an empty text is taken as it is).
rString EnvText(const char* key, const char* def) {
  rEnvironment* env = rEnvironment::GetGlobal();
  if (!env->IsSet(key)) return rString(def);
  return rEnvironment::GetValue<rStoreString>(env, key);
}

// "<L10n.Base>/<L10n.Language>.nwd#<module>.dat"
rUri TableAddress(const std::string& module, const rString& base, const rString& language) {
  rUri uri(base);
  uri.ChangeToDir();
  uri += language.c_str();
  uri += ".nwd";
  uri.ChangeToFile();
  uri.SetFragment((module + ".dat").c_str());
  return uri;
}

// The table at uri, locked; null when the entry cannot be opened.
rStrTrie* ReadTable(const rUri& uri) {
  std::unique_ptr<rStream> st(uri.Open(0));
  if (!st) return nullptr;
  std::unique_ptr<rStrTrie> table;
  if (st->Assert()) {
    table = std::make_unique<rStrTrie>(*st);
    table->Lock();
  }
  st->Close();
  return table.release();
}

// Loads the table when none is loaded, a module is named and no other call
// is loading. Called and returns with the module mutex held. The mutex is
// released while the environment and the archive are read: environment
// listeners run under the environment's lock and may translate texts, so
// this mutex is never held while waiting for the environment's.
void LoadTable(std::unique_lock<rMutex>& lk, ModuleState& s) {
  if (s.table || !s.hasModule || s.loading) return;
  s.loading = true;
  const std::string module = s.module;
  lk.unlock();

  // Without a table every text comes here: the address is built (and the
  // archive tried) only when the module or the settings changed since the
  // last attempt. An address that failed once is not tried again.
  rString base, language;
  std::string settings;
  try {
    base = EnvText("L10n.Base", "file:///.");
    language = EnvText("L10n.Language", "en");
    settings = module + '\n' + base.c_str() + '\n' + language.c_str();
  } catch (...) {
    lk.lock();
    s.loading = false;
    throw;
  }
  lk.lock();
  if (s.hasAttempt && settings == s.lastSettings) {
    s.loading = false;
    return;
  }
  const bool hadAttempt = s.hasAttempt;
  const std::string lastAttempt = s.lastAttempt;
  lk.unlock();

  rStrTrie* table = nullptr;
  std::string address;
  bool attempted = false;
  try {
    rUri uri = TableAddress(module, base, language);
    address = uri.GetString().c_str();
    if (!hadAttempt || address != lastAttempt) {
      attempted = true;
      table = ReadTable(uri);
    }
  } catch (...) {
    lk.lock();
    s.loading = false;
    throw;
  }

  lk.lock();
  if (attempted) {
    s.table = table;
    s.tableLanguage = table ? language.c_str() : "";
    s.hasAttempt = true;
    s.lastAttempt = address;
  }
  s.lastSettings = settings;
  s.loading = false;
}

// The text to format for key: its translation, or key itself.
const char* Lookup(const ModuleState& s, const char* key) {
  if (!s.table) return key;
  const char* t = (*s.table)[key];
  return t ? t : key;
}

// Writes key's text (its translation, or key itself without a module) into
// the ring with write(w, text) and answers the result. The ring is written
// only once the table is loaded.
template <class Write>
const char* WriteText(rxltModule* module, const char* key, Write write) {
  if (!module) {
    RingWriter w(ThreadRing());
    write(w, key);
    return w.Finish();
  }
  ModuleState& s = *module;
  std::unique_lock<rMutex> lk(s.mutex);
  LoadTable(lk, s);
  RingWriter w(ThreadRing());
  write(w, Lookup(s, key));
  return w.Finish();
}

}  // namespace

rxltModule* rxltNewModule() {
  auto* m = new rxltModule;
  XltModuleList& list = XltModules();
  std::lock_guard<std::mutex> lk(list.mutex);
  list.modules.push_back(m);
  return m;
}

const char* rxltFormat(rxltModule* module, const char* key, const char* const* given, int given_count) {
  if (!key || !*key) return "";

  if (CountPlaceholders(key) > kMaxArgs) {
    // Reported before anything is locked, so a handler that throws leaves
    // the module usable.
    rGlobalAssert(false, "i/local/rxlt", __LINE__, "more than 32 placeholders in a text");
  }
  const char* args[kMaxArgs] = {};
  for (int i = 0; given && i < given_count && i < kMaxArgs; ++i) args[i] = given[i];

  return WriteText(module, key, [&args](RingWriter& w, const char* text) { FormatInto(w, text, args); });
}

const char* rxltLookupText(rxltModule* module, const char* key) {
  if (!key || !*key) return "";
  return WriteText(module, key, [](RingWriter& w, const char* text) { w.Put(text); });
}

void rxltNameModule(rxltModule* module, const char* name) {
  if (!module) return;
  ModuleState& s = *module;
  std::lock_guard<rMutex> lk(s.mutex);
  s.hasModule = name != nullptr;
  s.module = name ? name : "";
}

std::string rxltLanguageOf(rxltModule* module) {
  if (!module) return "en";
  ModuleState& s = *module;
  std::unique_lock<rMutex> lk(s.mutex);
  LoadTable(lk, s);
  return s.table ? s.tableLanguage : std::string("en");
}

void rxltUnload() {
  XltModuleList& list = XltModules();
  std::lock_guard<std::mutex> all(list.mutex);
  for (rxltModule* m : list.modules) {
    ModuleState& s = *m;
    std::lock_guard<rMutex> lk(s.mutex);
    delete s.table;
    s.table = nullptr;
    s.tableLanguage.clear();
    s.hasAttempt = false;
    s.lastAttempt.clear();
    s.lastSettings.clear();
  }
}
