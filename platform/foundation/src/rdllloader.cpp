/*
 * Finds shared libraries in a set of plug-in folders, loads them and keeps one rDll for each real
 * path. A request becomes a local path, Resolve matches it against the folders from
 * TrustedFolders, and Load either returns the rDll already listed or opens the file. Loaded
 * libraries stay until Flush finds them without references. One mutex guards the list and the
 * folder setting, while error texts are kept per thread, so GetLastError must be asked on the
 * thread whose Load failed.
 */
#include "foundation/rdllloader.h"

#include "foundation/ruri.h"
#include "foundation/rtexthook.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace {

// The data folder's version, as in $XDG_DATA_HOME/Modulons/<version>.
constexpr const char* kDataVersion = "2.4";

struct LoaderState {
  std::mutex mutex;
  std::vector<rDll*> libraries;
  bool pluginPathSet = false;
  std::vector<rString> pluginPath;
};

// Never destroyed: libraries may still be in use while statics go away.
LoaderState& State() {
  static LoaderState* s = new LoaderState;
  return *s;
}

thread_local rString tlError;
thread_local rString tlDetail;

void Fail(const char* detail, const rString& what) {
  tlError = rLocalText("Dll loading error");
  tlDetail = rString(detail) + ": " + what;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A file URI as a local path; plain paths pass unchanged. Any other scheme
// answers false.
bool ToLocalPath(const rString& text, std::string& path) {
  const std::string& s = text.Str();
  std::size_t colon = s.find("://");
  if (colon == std::string::npos) {
    path = s;
    return true;
  }
  rString scheme(s.substr(0, colon));
  if (!scheme.EqualsIC("file")) return false;
  std::string rest = s.substr(colon + 3);
  // The erase takes nine of the ten characters and leaves the slash: "localhost/opt/a.so" becomes
  // "/opt/a.so". Any other host fails the next test, as its text does not begin with a slash.
  if (rest.rfind("localhost/", 0) == 0) rest.erase(0, 9);
  if (rest.empty() || rest[0] != '/') return false;
  path.clear();
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // An escape needs two hex digits: "%4a" gives 4 * 16 + 10 = 74, the letter J. A percent sign
    // without them is kept as it is.
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
      path += char(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  // A fragment or query names no part of a library file.
  return path.find_first_of("#?") == std::string::npos;
}

bool RealPath(const std::string& path, std::string& real) {
  // A null byte would end the C string early, and a different file would be resolved than the one
  // named.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  char buf[PATH_MAX];
  if (!::realpath(path.c_str(), buf)) return false;
  real = buf;
  return true;
}

bool IsDirectory(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ProgramFolder() {
  std::string exe;
  if (!RealPath("/proc/self/exe", exe)) return std::string();
  return exe.substr(0, exe.rfind('/'));
}

std::string XdgPluginFolder() {
  std::string base;
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative value is ignored, as the XDG convention asks, and the default below HOME is used.
  if (data && data[0] == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return std::string();
    base = std::string(home) + "/.local/share";
  }
  return base + "/Modulons/" + kDataVersion + "/Plugins";
}

// Real paths of the trusted folders that exist. Caller holds the lock.
std::vector<std::string> TrustedFolders(LoaderState& s) {
  std::vector<std::string> wanted;
  // Folders given to SetPluginPath replace the program's own Plugins folder; the user's data
  // folder is searched last in both cases.
  if (s.pluginPathSet) {
    for (const rString& f : s.pluginPath) {
      std::string p;
      if (ToLocalPath(f, p)) wanted.push_back(p);
    }
  } else {
    std::string prog = ProgramFolder();
    if (!prog.empty()) wanted.push_back(prog + "/../Plugins");
  }
  wanted.push_back(XdgPluginFolder());
  std::vector<std::string> out;
  for (const std::string& w : wanted) {
    std::string real;
    if (!RealPath(w, real) || !IsDirectory(real)) continue;
    bool seen = false;
    for (const std::string& o : out) seen = seen || o == real;
    if (!seen) out.push_back(real);
  }
  return out;
}

bool Inside(const std::string& real, const std::string& folder) {
  if (folder == "/") return real.size() > 1;
  // The slash after the prefix matters: for the folder "/opt/plug" the file "/opt/plugins/a.so"
  // matches the prefix but has an "i" there and is refused.
  return real.size() > folder.size() + 1 && real.compare(0, folder.size(), folder) == 0 &&
         real[folder.size()] == '/';
}

// A candidate that exists, is a regular file and whose real path lies inside
// one of the folders.
bool Accept(const std::string& candidate, const std::vector<std::string>& folders, std::string& real) {
  // Resolved before it is compared, so a link or a ".." leading out of the folders is judged by
  // where it ends.
  if (!RealPath(candidate, real) || !IsRegularFile(real)) return false;
  for (const std::string& f : folders)
    if (Inside(real, f)) return true;
  return false;
}

bool EndsWith(const std::string& s, const char* suffix) {
  std::string t(suffix);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Caller holds the lock. Answers "" and sets the thread's error when the
// name leads to no trusted library.
std::string Resolve(LoaderState& s, const rString& pathOrName) {
  std::string path;
  if (pathOrName.IsEmpty() || !ToLocalPath(pathOrName, path) || path.empty()) {
    Fail("not a library path", pathOrName);
    return std::string();
  }
  std::vector<std::string> folders = TrustedFolders(s);
  std::string real;
  if (path[0] == '/') {
    if (Accept(path, folders, real)) return real;
  } else if (path.find('/') == std::string::npos) {
    // "mesh" is tried as libmesh.so and then mesh.so, while "mesh.so" is first tried as it stands.
    // Each form goes through all folders before the next one, so the form outranks the folder
    // order.
    std::vector<std::string> names;
    if (EndsWith(path, ".so")) names.push_back(path);
    names.push_back("lib" + path + ".so");
    names.push_back(path + ".so");
    for (const std::string& n : names)
      for (const std::string& f : folders)
        if (Accept(f + "/" + n, folders, real)) return real;
  } else {
    // A relative path counts from each trusted folder and must stay inside.
    for (const std::string& f : folders)
      if (Accept(f + "/" + path, folders, real)) return real;
  }
  Fail("not a library inside a trusted plug-in folder", pathOrName);
  return std::string();
}

}  // namespace

void* rDll::GetSymbol(const char* name) const {
  if (!handle_ || !name || !*name) return nullptr;
  return ::dlsym(handle_, name);
}

// Runs code of the library; one without the entry, or whose entry gives null, yields an empty
// kind.
rString rDll::GetKind() const {
  auto entry = reinterpret_cast<const char* (*)()>(GetSymbol("_NWMGetKind"));
  const char* kind = entry ? entry() : nullptr;
  return rString(kind ? kind : "");
}

void* rDll::GetInstanceEntry(const char* kind, rString* refusal) const {
  const rString stated = GetKind();
  const rString wanted(kind ? kind : "");
  rString why;
  // A library without the kind entry is taken at its word: its instance
  // entry is meant for the factory that names it.
  if (!stated.IsEmpty() && stated != wanted)
    why = rLocalText("the plug-in %1 makes objects of kind \"%2\"", path_.c_str(), stated.c_str()) +
          rLocalText(", not \"%1\"", wanted.c_str());
  void* entry = why.IsEmpty() ? GetSymbol("_NWMNewInstance") : nullptr;
  if (why.IsEmpty() && !entry) why = rLocalText("the plug-in %1 has no \"_NWMNewInstance\"", path_.c_str());
  if (refusal) *refusal = why;
  return entry;
}

// The lock is held through dlopen, which runs the library's initialisers, so these must not call
// back into the loader: the mutex is not recursive.
rDll* rDllLoader::Load(const rString& pathOrName, bool hold) {
  LoaderState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  tlError = rString();
  tlDetail = rString();
  std::string real = Resolve(s, pathOrName);
  if (real.empty()) return nullptr;
  for (rDll* d : s.libraries) {
    if (d->path_.Str() == real) {
      if (hold) d->AddRef();
      return d;
    }
  }
  ::dlerror();
  // RTLD_NOW makes missing functions fail here and not at a later call; RTLD_LOCAL keeps the
  // library's symbols from being used to resolve libraries loaded afterwards.
  void* handle = ::dlopen(real.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    Fail(why ? why : "the library did not open", rString(real));
    return nullptr;
  }
  rDll* d = new rDll(handle, rString(real));
  // Without hold no reference is added, and Flush removes a library whose count is not above zero.
  if (hold) d->AddRef();
  s.libraries.push_back(d);
  return d;
}

rDll* rDllLoader::Load(const rUri& uri, bool hold) {
  const rString& scheme = uri.GetScheme();
  bool local = scheme.IsEmpty() || scheme.EqualsIC("file");
  if (!local || uri.HasFragment() || uri.GetPath().IsEmpty()) {
    tlError = rString();
    Fail("not a library path", uri.GetString());
    return nullptr;
  }
  return Load(scheme.IsEmpty() ? uri.GetPath() : uri.GetLocalPath(), hold);
}

// Unused libraries leave the list under the lock but are closed after it is released, because
// dlclose may run library code that calls the loader.
void rDllLoader::Flush() {
  LoaderState& s = State();
  std::vector<rDll*> unused;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto& libs = s.libraries;
    for (std::size_t i = 0; i < libs.size();) {
      if (libs[i]->GetRefCount() <= 0) {
        unused.push_back(libs[i]);
        libs.erase(libs.begin() + std::ptrdiff_t(i));
      } else {
        ++i;
      }
    }
  }
  for (rDll* d : unused) {
    ::dlclose(d->handle_);
    delete d;
  }
}

rString rDllLoader::FindTrusted(const rString& pathOrName) {
  LoaderState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Resolve records an error for a name it cannot find; a mere question must not overwrite the one
  // from the last Load.
  rString keepError = tlError, keepDetail = tlDetail;
  std::string real = Resolve(s, pathOrName);
  tlError = keepError;
  tlDetail = keepDetail;
  return rString(real);
}

bool rDllLoader::IsTrusted(const rString& path) {
  std::string p;
  // Only an absolute path can be asked about; a bare name would be searched for instead. The lock
  // is left to FindTrusted, which takes it itself.
  if (!ToLocalPath(path, p) || p.empty() || p[0] != '/') return false;
  return !FindTrusted(path).IsEmpty();
}

void rDllLoader::SetPluginPath(const std::vector<rString>& folders) {
  LoaderState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Set even for an empty list, which then leaves only the user's data folder. Libraries already
  // loaded stay loaded.
  s.pluginPathSet = true;
  s.pluginPath = folders;
}

std::vector<rString> rDllLoader::GetTrustedFolders() {
  LoaderState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::vector<rString> out;
  for (const std::string& f : TrustedFolders(s)) out.emplace_back(f);
  return out;
}

rString rDllLoader::GetLastError() { return tlError; }
rString rDllLoader::GetLastErrorDetail() { return tlDetail; }
