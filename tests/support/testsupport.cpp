/*
 * Gives tests surroundings they can change freely: folders of their own, copies of the samples,
 * another locale, other environment keys. The scope classes make the change in the constructor and
 * undo it in the destructor, so nested ones have to end in reverse order. PrivateHome sets
 * process-wide variables, so it has to exist before any code looks up a home folder. The path
 * helpers combine folders fixed at build time with overrides from the environment.
 */
#include "testsupport.h"

#include "foundation/renvironment.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <unistd.h>

namespace zstest {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("zs-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    // False means the folder exists already, so the loop draws another number; any other failure
    // throws and ends the loop.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

namespace {

// A fresh folder below base named after the program; empty when none can be
// made there.
std::filesystem::path FreshFolderBelow(const std::filesystem::path& base, const char* program) {
  std::error_code ec;
  // An error here needs no check of its own: mkdtemp then fails too, and the empty answer tells
  // the caller.
  std::filesystem::create_directories(base, ec);
  std::string stem = program ? std::filesystem::path(program).filename().string() : std::string();
  if (stem.empty()) stem = "test";
  // mkdtemp writes the final name over the six X's, so the pattern is a writable string and holds
  // the real path afterwards. For /bin/foo_test run as process 4711 the folder is foo_test-4711-
  // and six characters.
  std::string pattern = (base / (stem + "-" + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

}  // namespace

PrivateHome::PrivateHome(const char* program) {
  path_ = FreshFolderBelow(std::filesystem::path(ZS_BINARY_DIR) / "testhome", program);
  if (path_.empty()) path_ = FreshFolderBelow(std::filesystem::temp_directory_path(), program);
  if (path_.empty()) {
    // Without a folder of its own the process must not go on with the
    // user's: a test could write into the real settings or catalogue.
    std::fprintf(stderr, "test: no private home folder could be made\n");
    std::exit(1);
  }
  const struct {
    const char* variable;
    const char* folder;
  } folders[] = {{"XDG_CONFIG_HOME", ".config"},
                 {"XDG_DATA_HOME", ".local/share"},
                 {"XDG_STATE_HOME", ".local/state"},
                 {"XDG_CACHE_HOME", ".cache"},
                 {"XDG_RUNTIME_DIR", "runtime"}};
  for (const auto& f : folders) {
    std::error_code ec;
    const std::filesystem::path dir = path_ / f.folder;
    std::filesystem::create_directories(dir, ec);
    // The 1 overwrites a value inherited from the user's session.
    setenv(f.variable, dir.c_str(), 1);
  }
  std::error_code ec;
  // The XDG rules want a runtime folder that only its owner can enter (mode 0700); replace drops
  // the bits the umask left to others.
  std::filesystem::permissions(path_ / "runtime", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ec);
  setenv("HOME", path_.c_str(), 1);
}

PrivateHome::~PrivateHome() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string DataPath(const std::string& name) {
  const char* d = std::getenv("ZS_TEST_DATA");
  return std::string(d ? d : ZS_TEST_DATA_DEFAULT) + "/" + name;
}

std::string SamplePath(const std::string& name) {
  return std::string(ZS_SAMPLES_DIR_DEFAULT) + "/" + name;
}

std::string PluginDir() {
  const char* d = std::getenv("ZS_PLUGIN_DIR");
  return d ? d : ZS_PLUGIN_DIR_DEFAULT;
}

namespace {

// Absolute, with links and ".." resolved as far as the path exists.
std::filesystem::path Resolved(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  // When resolving fails, ".." is folded by text alone and links stay as they are.
  return ec ? std::filesystem::absolute(path).lexically_normal() : resolved;
}

bool Below(const std::filesystem::path& path, const std::filesystem::path& folder) {
  // Compares whole path elements, not characters: /src/ab is not below /src/a, though its text
  // starts the same. A folder counts as below itself.
  const auto f = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first;
  // A trailing separator of the folder shows as an empty last element.
  return f == folder.end() || (std::next(f) == folder.end() && f->empty());
}

}  // namespace

bool InSourceTree(const std::string& path) {
  if (path.empty()) return false;
  const std::filesystem::path p = Resolved(path);
  // The build tree may lie inside the source tree: with /src and /src/build, /src/build/x is below
  // both and so answers false.
  return Below(p, Resolved(ZS_SOURCE_DIR)) && !Below(p, Resolved(ZS_BINARY_DIR));
}

std::string SampleCopy(const TempDir& dir, const std::string& name) {
  const std::filesystem::path copy = dir.Path() / "samples";
  // The copy is made once per dir; later calls, for other names too, get the same folder with
  // whatever the test changed in it.
  if (!std::filesystem::exists(copy))
    std::filesystem::copy(ZS_SAMPLES_DIR_DEFAULT, copy, std::filesystem::copy_options::recursive);
  return (copy / name).string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  // A file that can't be opened gives an empty text, just as an empty file does.
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A null name only asks for the current locale. The answer is copied, as later setlocale calls may
// overwrite its buffer.
ScopedLocale::ScopedLocale(const char* name) : oldC_(std::setlocale(LC_ALL, nullptr)) {
  ok_ = std::setlocale(LC_ALL, name) != nullptr;
  if (ok_) {
    try {
      // Throws when the C++ library lacks the locale; then only the C locale is switched, and Ok()
      // still says true.
      std::locale::global(std::locale(name));
    } catch (...) {
    }
  }
}

ScopedLocale::~ScopedLocale() {
  // Setting the global C++ locale also sets the C locale, here to "C", so the old C locale has to
  // be put back after it.
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, oldC_.c_str());
}

ScopedEnvKey::ScopedEnvKey(const char* key, const char* value) : key_(key) {
  rEnvironment* env = rEnvironment::GetGlobal();
  flags_ = env->GetKeyFlags(key_.c_str());
  // A clone is kept because the entry itself is replaced or removed below. For an absent key old_
  // stays null, and the destructor then removes the key again.
  if (rBagEntry* old = env->GetPtr(key_.c_str())) old_ = old->Clone();
  if (value)
    rEnvironment::SetValue<rStoreString>(env, key_.c_str(), rStoreString(value), 0);
  else
    env->SetEntry(key_.c_str(), nullptr, 0);
}

ScopedEnvKey::~ScopedEnvKey() { rEnvironment::GetGlobal()->SetEntry(key_.c_str(), old_, flags_); }

}  // namespace zstest
