/*
 * Answers registry-style addresses from environment variables and ini files. The address is split
 * into root, key and value name; the current user's Internet Settings key is served from the proxy
 * variables, and a three-part SOFTWARE key from a settings file in the configuration directory. A
 * failed lookup returns false with an optional reason. The opening function wraps the same lookup,
 * turning the bytes into a memory stream or the reason into a failed one.
 */
#include "foundation/rwinreg.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/rarchive.h"
#include "foundation/rstream.h"
#include "foundation/rtexthook.h"

namespace {

// A settings file larger than this is no settings file of ours.
constexpr std::int64_t kMaxSettingsBytes = 1 << 20;

// Folds only ASCII letters, so the result does not depend on the locale; other bytes must match
// exactly.
bool SameIC(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Empty pieces are kept, so a doubled separator adds a part and a trailing one yields an empty
// value name. At least one part is returned even for empty text, so front() and back() are valid
// on the result.
std::vector<std::string> SplitKey(std::string_view text) {
  std::vector<std::string> parts;
  std::string piece;
  for (char c : text) {
    if (c == '\\' || c == '/') {
      parts.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  parts.push_back(piece);
  return parts;
}

// The first name wins, but a variable set to nothing counts as unset and lets the second name
// answer.
std::string EnvText(const char* lower, const char* upper) {
  const char* v = std::getenv(lower);
  if (!v || !*v) v = std::getenv(upper);
  return v ? std::string(v) : std::string();
}

std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

// Handles codes up to 0xFFFF, which is all that four hex digits in Unquote can give. 0xE9 takes
// the two-byte branch and becomes C3 A9.
void AppendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

// A value as the settings file writes it: plain, or quoted with "\"
// escapes ("\\", "\"", "\n", "\t", "\r", "\xHHHH").
std::string Unquote(const std::string& raw) {
  std::string out;
  bool quoted = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    // A backslash that ends the text has nothing to escape and is kept as an ordinary character.
    if (c == '\\' && i + 1 < raw.size()) {
      const char e = raw[++i];
      if (e == 'n') out += '\n';
      else if (e == 't') out += '\t';
      else if (e == 'r') out += '\r';
      else if (e == 'x') {
        unsigned code = 0;
        int digits = 0;
        // Takes as many hex digits as follow, up to four, so "\x41" gives "A" but "\x41BC" is one
        // character. With no digits the code stays 0 and a zero byte is added.
        while (digits < 4 && i + 1 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1]))) {
          const char h = raw[++i];
          // Setting bit 0x20 turns an upper-case letter into lower case, so "F" and "f" both give
          // 15.
          code = code * 16 + unsigned(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
          ++digits;
        }
        AppendUtf8(out, code);
      } else {
        // An escaped quote or backslash lands here and stands for itself, as does any letter
        // without a meaning above.
        out += e;
      }
      continue;
    }
    // Unquoted blanks around the value were trimmed already.
    out += c;
  }
  return out;
}

// Returns false in every case, so a caller can store the reason and fail in one statement; why may
// be null.
bool Refuse(rString* why, const rString& text) {
  if (why) *why = text;
  return false;
}

bool ReadSettingsValue(const std::string& org, const std::string& app, const std::string& value, std::string& bytes,
                       rString* why) {
  // Both names become parts of a file path, so a slash or a dot name would lead to a different
  // directory than the one meant.
  for (const std::string& name : {org, app})
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
      return Refuse(why, rLocalText("winreg: \"%1\" is no key name", name.c_str()));
  std::string config = EnvText("XDG_CONFIG_HOME", "XDG_CONFIG_HOME");
  if (config.empty()) config = EnvText("HOME", "HOME") + "/.config";
  // For example, HKCU\SOFTWARE\Org\App\Name looks for Name in Org/App.ini below the configuration
  // directory.
  const std::string path = config + "/" + org + "/" + app + ".ini";
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Refuse(why, rLocalText("winreg: no settings file %1", path.c_str()));
  // Checked before opening, since opening a pipe could block and a huge file would be read line by
  // line.
  if (!S_ISREG(st.st_mode) || st.st_size > kMaxSettingsBytes)
    return Refuse(why, rLocalText("winreg: the settings file %1 is not a regular file of at most %2 bytes",
                                  path.c_str(), std::to_string(kMaxSettingsBytes).c_str()));
  std::ifstream in(path, std::ios::binary);
  std::string line;
  bool general = false;
  while (std::getline(in, line)) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t[0] == '[') {
      // The whole trimmed line must match, so any other header, even one with text after the
      // bracket, ends the section.
      general = SameIC(t, "[General]");
      continue;
    }
    const std::size_t eq = t.find('=');
    // Keys ahead of the first [General] header are skipped. The line splits at its first equals
    // sign, so the value may contain more of them, and the first matching key wins.
    if (!general || eq == std::string::npos || !SameIC(Trim(std::string_view(t).substr(0, eq)), value)) continue;
    bytes = Unquote(Trim(std::string_view(t).substr(eq + 1)));
    return true;
  }
  return Refuse(why, rLocalText("winreg: %1 holds no value \"%2\"", path.c_str(), value.c_str()));
}

bool ReadProxyValue(const std::string& value, std::string& bytes, rString* why) {
  const std::string proxy = EnvText("http_proxy", "HTTP_PROXY");
  if (SameIC(value, "ProxyEnable")) {
    const std::uint32_t on = proxy.empty() ? 0 : 1;
    bytes.assign(4, '\0');
    // Writes the number as four bytes, lowest first, whatever the byte order of the host: an
    // enabled proxy gives 01 00 00 00.
    for (int i = 0; i < 4; ++i) bytes[std::size_t(i)] = char((on >> (8 * i)) & 0xFF);
    return true;
  }
  if (SameIC(value, "ProxyServer")) {
    if (proxy.empty()) return Refuse(why, rLocalText("winreg: no proxy is set"));
    bytes = proxy;
    while (!bytes.empty() && bytes.back() == '/') bytes.pop_back();
    return true;
  }
  if (SameIC(value, "ProxyOverride")) {
    bytes = EnvText("no_proxy", "NO_PROXY");
    if (bytes.empty()) return Refuse(why, rLocalText("winreg: no proxy exceptions are set"));
    // The variable separates hosts with commas, the registry value with semicolons: "a,b" becomes
    // "a;b".
    for (char& c : bytes)
      if (c == ',') c = ';';
    return true;
  }
  return Refuse(why, rLocalText("winreg: no value \"%1\" among the Internet settings", value.c_str()));
}

}  // namespace

bool rReadWinRegValue(const rString& address, std::string& bytes, rString* why) {
  std::string_view text = address.View();
  if (text.size() >= 7 && SameIC(text.substr(0, 7), "winreg:")) text.remove_prefix(7);
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  const std::vector<std::string> parts = SplitKey(text);
  // A root, at least one key part and a value name are needed; this also keeps the iterator range
  // for key below valid.
  if (parts.size() < 3)
    return Refuse(why, rLocalText("winreg: \"%1\" names no value", address.c_str()));
  const std::string& root = parts.front();
  const bool machine = SameIC(root, "HKEY_LOCAL_MACHINE") || SameIC(root, "HKLM");
  const bool user = SameIC(root, "HKEY_CURRENT_USER") || SameIC(root, "HKCU");
  if (!machine && !user) return Refuse(why, rLocalText("winreg: unknown root \"%1\"", root.c_str()));
  const std::vector<std::string> key(parts.begin() + 1, parts.end() - 1);
  const std::string& value = parts.back();
  static const char* const kInternet[] = {"Software", "Microsoft", "Windows", "CurrentVersion", "Internet Settings"};
  // Only the user root reaches the proxy settings. The same five-part key under the machine root
  // fails the three-part test below and is refused.
  if (user && key.size() == 5) {
    bool internet = true;
    for (std::size_t i = 0; i < 5; ++i) internet &= SameIC(key[i], kInternet[i]);
    if (internet) return ReadProxyValue(value, bytes, why);
  }
  // The root is not passed on, so HKLM and HKCU read the same file.
  if (key.size() == 3 && SameIC(key[0], "SOFTWARE")) return ReadSettingsValue(key[1], key[2], value, bytes, why);
  return Refuse(why, rLocalText("winreg: no value at \"%1\"", address.c_str()));
}

rStream* rOpenWinRegValue(const rString& address) {
  std::string bytes;
  rString why;
  if (!rReadWinRegValue(address, bytes, &why)) return rNewFailedStream(address, why);
  auto* s = new rMemoryStream(std::move(bytes));
  // The bytes can contain zeros, as the ProxyEnable number does, so the stream is marked binary
  // before the caller gets it.
  s->SetBinary(true);
  s->SetUriText(address);
  return s;
}
