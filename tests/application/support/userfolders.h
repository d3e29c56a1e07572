#pragma once
// A test's own user folders, as a first start finds them: XDG_DATA_HOME and
// XDG_CONFIG_HOME below a temporary folder, and the settings file's
// "ComponentPath" naming "<data>/Modulons 2.4". Qt keeps the settings folder
// it found first in the process, so the component folder is named in the
// settings file rather than left to the data folder. Everything is put back
// when the object goes.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QSettings>
#include <QString>

namespace zsapptest {

class UserFolders {
public:
  explicit UserFolders(const std::filesystem::path& root) : components_(root / "data" / "Modulons 2.4") {
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* was = std::getenv(var);
      saved_.emplace_back(var, was ? std::optional<std::string>(was) : std::nullopt);
    }
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Modulons", "2.4");
    settings.setValue("ComponentPath", QString::fromStdString(components_.string()));
    settings.sync();
  }
  ~UserFolders() {
    {
      QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Modulons", "2.4");
      settings.remove("ComponentPath");
      settings.sync();
    }
    for (const auto& [var, value] : saved_) {
      if (value)
        setenv(var.c_str(), value->c_str(), 1);
      else
        unsetenv(var.c_str());
    }
  }
  UserFolders(const UserFolders&) = delete;
  UserFolders& operator=(const UserFolders&) = delete;

  // The catalogue's component folder the settings name.
  const std::filesystem::path& Components() const { return components_; }

private:
  std::filesystem::path components_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace zsapptest
