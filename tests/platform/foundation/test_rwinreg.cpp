// "winreg:" values: the product's settings file and the user's proxy from the
// process environment, read through rUri as the program reads registry
// values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "foundation/rwinreg.h"
#include "testsupport.h"

namespace {

// Sets (or with null unsets) environment variables for one scope.
class WinRegScopedEnv {
public:
  void Set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~WinRegScopedEnv() {
    for (auto& [name, value] : saved_)
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
  }

private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// The bytes an address opens to through rUri, or nullopt when it fails.
std::optional<std::string> WinRegRead(const std::string& address) {
  std::unique_ptr<rStream> in(rUri(address.c_str()).Open(rUri::Binary));
  if (!in || !in->Assert()) return std::nullopt;
  return std::string(in->ReadAll().Str());
}

const char* const kComponentPath = "winreg:HKEY_LOCAL_MACHINE\\SOFTWARE\\Modulons\\2.4\\ComponentPath";
const char* const kInternet = "winreg:HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\";

}  // namespace

TEST(WinReg, ProductValuesComeFromTheGeneralSectionOfTheSettingsFile) {
  zstest::TempDir tmp;
  WinRegScopedEnv env;
  env.Set("XDG_CONFIG_HOME", tmp.Path().c_str());
  std::filesystem::create_directories(tmp.Path() / "Modulons");
  const std::string file = tmp / "Modulons/2.4.ini";
  struct Case {
    const char* text;  // the settings file; null: none
    std::optional<std::string> value;
  } cases[] = {
      {"[General]\nComponentPath=/data/My Catalogue/\n", "/data/My Catalogue/"},
      // Written quoted, with escapes, by the settings writer.
      {"[General]\ncomponentpath=\" /a,b \\\"q\\\" \\\\x \\x00e9\"\n", " /a,b \"q\" \\x \xc3\xa9"},
      {"[Other]\nComponentPath=/elsewhere\n[General]\nOther=1\nComponentPath = /here \n", "/here"},
      {"[Other]\nComponentPath=/elsewhere\n", std::nullopt},
      {"ComponentPath=/before/any/section\n", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(file);
    if (c.text) zstest::WriteFile(file, c.text);
    EXPECT_EQ(WinRegRead(kComponentPath), c.value) << (c.text ? c.text : "(no file)");
  }

  // Only a regular file of a sane size is read; nothing is ever written.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  EXPECT_EQ(WinRegRead(kComponentPath), std::nullopt);
  std::filesystem::remove(file);
  zstest::WriteFile(file, "[General]\nComponentPath=/x\n" + std::string(2 << 20, ';'));
  EXPECT_EQ(WinRegRead(kComponentPath), std::nullopt);
  std::unique_ptr<rStream> out(rUri(kComponentPath).Open(14));
  EXPECT_FALSE(out->Assert());
  // Names that would leave the configuration folder are no keys.
  EXPECT_EQ(WinRegRead("winreg:HKEY_LOCAL_MACHINE\\SOFTWARE\\..\\2.4\\ComponentPath"), std::nullopt);
  EXPECT_EQ(WinRegRead("winreg:HKEY_CLASSES_ROOT\\SOFTWARE\\Modulons\\2.4\\ComponentPath"), std::nullopt);
}

TEST(WinReg, TheInternetSettingsComeFromTheProxyVariables) {
  WinRegScopedEnv env;
  struct Case {
    const char* proxy;    // http_proxy
    const char* exclude;  // no_proxy
    int enable;
    std::optional<std::string> server, override;
  } cases[] = {
      {nullptr, nullptr, 0, std::nullopt, std::nullopt},
      {"", "localhost", 0, std::nullopt, "localhost"},
      {"http://Proxy.example:3128/", "localhost,127.0.0.1,,.lan", 1, "http://Proxy.example:3128",
       "localhost;127.0.0.1;;.lan"},
      {"proxy:8080", nullptr, 1, "proxy:8080", std::nullopt},
  };
  env.Set("HTTP_PROXY", nullptr);
  env.Set("NO_PROXY", nullptr);
  for (const Case& c : cases) {
    env.Set("http_proxy", c.proxy);
    env.Set("no_proxy", c.exclude);
    const std::string label = c.proxy ? c.proxy : "(unset)";
    const auto enable = WinRegRead(std::string(kInternet) + "ProxyEnable");
    ASSERT_TRUE(enable) << label;
    ASSERT_EQ(enable->size(), 4u) << label;
    EXPECT_EQ(std::string(*enable), std::string(1, char(c.enable)) + std::string(3, '\0')) << label;
    EXPECT_EQ(WinRegRead(std::string(kInternet) + "ProxyServer"), c.server) << label;
    EXPECT_EQ(WinRegRead(std::string(kInternet) + "proxyoverride"), c.override) << label;
  }
  EXPECT_EQ(WinRegRead(std::string(kInternet) + "AutoConfigURL"), std::nullopt);
}
