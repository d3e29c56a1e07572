#pragma once
// Helpers shared by the test programs.
#include <filesystem>
#include <string>

class rBagEntry;

namespace zstest {

// A fresh folder below the system's temporary folder, removed with the object.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

// Gives the test process a home of its own: HOME and the XDG folders
// (config, data, cache, state, runtime) point into a fresh folder below the
// build tree's "testhome" (below the system's temporary folder when that
// cannot be made), so no test reads or writes the user's settings, catalogue
// or documents, and no two test processes share a settings file. Called by
// the test mains before anything else; the folder is removed with the
// object. Child processes inherit the environment.
class PrivateHome {
public:
  explicit PrivateHome(const char* program);
  ~PrivateHome();
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;
  const std::filesystem::path& Path() const { return path_; }

private:
  std::filesystem::path path_;
};

// tests/data/<name> of the source tree.
std::string DataPath(const std::string& name);
// samples/<name> of the source tree (the hand-written samples).
std::string SamplePath(const std::string& name);
// The folder the plug-in modules of plugins/ are built into.
std::string PluginDir();

// True for a path in the source tree (the fixtures, the samples, the code)
// outside the build tree; links and "..", resolved. Tests never write there:
// they work on copies in a TempDir, and the test support refuses a save
// target for which this holds.
bool InSourceTree(const std::string& path);
// Copies the samples folder into dir (as dir/samples) and answers the copy
// of samples/<name>, so a test that opens a sample, and any dialog that
// then offers its folder, works on the copy.
std::string SampleCopy(const TempDir& dir, const std::string& name);

std::string ReadFile(const std::string& path);

// Switches the process (C and C++ locales) to another locale for one scope;
// Ok() is false when the machine lacks it. Files must not change with it.
class ScopedLocale {
public:
  explicit ScopedLocale(const char* name = "de_DE.UTF-8");
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
  bool Ok() const { return ok_; }

private:
  std::string oldC_;
  bool ok_ = false;
};
void WriteFile(const std::string& path, const std::string& text);

// Sets an environment text key (or, with null, removes it) for one scope and
// then puts back the old value with its flags.
class ScopedEnvKey {
public:
  ScopedEnvKey(const char* key, const char* value);
  ScopedEnvKey(const char* key, const std::string& value) : ScopedEnvKey(key, value.c_str()) {}
  ~ScopedEnvKey();
  ScopedEnvKey(const ScopedEnvKey&) = delete;
  ScopedEnvKey& operator=(const ScopedEnvKey&) = delete;

private:
  std::string key_;
  rBagEntry* old_ = nullptr;
  int flags_ = 0;
};

}  // namespace zstest
