#pragma once
// Helpers shared by the test programs.
#include <filesystem>
#include <string>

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

// tests/data/<name> of the source tree.
std::string DataPath(const std::string& name);
// The folder the plug-in modules of plugins/ are built into.
std::string PluginDir();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

}  // namespace zstest
