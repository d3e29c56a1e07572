/*
 * Settles the program's start settings from two sources: command-line switches, and one section of
 * an ini file that fills in what the switches leave empty. Init has to run before the getters,
 * because it fixes the ini path and the product name that selects the section. Getters backed by a
 * field keep the first non-empty answer they find, while numbered names, colours and flags go back
 * to the file at every call. A missing file, section or key comes out as an empty string, which
 * the number and colour readers turn into defaults.
 */
#include "rparameterinfo.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "foundation/ruri.h"

namespace {

// Drops bytes up to and including the blank at both ends, so the carriage return of a CRLF line
// goes too. The unsigned cast keeps UTF-8 bytes, negative where char is signed, from counting as
// blanks.
rString Trimmed(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return rString(text.substr(b, e - b));
}

// One value of a plain ini file: section and key names compare ignoring
// case, the first occurrence of a key in the section counts, a value in
// double quotes loses them.
rString ReadIniValue(const rString& file, const rString& section, const rString& key) {
  std::ifstream in(file.c_str());
  if (!in) return {};
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    rString t = Trimmed(line);
    if (t.IsEmpty() || t[0] == ';' || t[0] == '#') continue;
    if (t[0] == '[') {
      // For "[Main]" close is 5 and the name is the four characters from 1. A header without "]"
      // matches no section, so the keys below it are skipped.
      int close = t.Pos(']');
      inSection = close > 0 && t.Substring(1, close - 1).EqualsIC(section.c_str());
      continue;
    }
    if (!inSection) continue;
    // Splits at the first "=", so the value may hold more of them: "a=b=c" reads as "b=c".
    int eq = t.Pos('=');
    if (eq < 0) continue;
    if (!Trimmed(t.Substring(0, eq).Str()).EqualsIC(key.c_str())) continue;
    rString value = Trimmed(t.Substring(eq + 1).Str());
    // Quotes come off after trimming, so blanks inside them survive. The length check keeps a lone
    // quote from serving as both ends.
    if (value.Length() >= 2 && value[0] == '"' && value[value.Length() - 1] == '"')
      value = value.Substring(1, value.Length() - 2);
    return value;
  }
  return {};
}

}  // namespace

rParameterInfo::rParameterInfo(QObject* owner) : rCommandLineInfo(owner) {}

rParameterInfo::rParameterInfo(QObject* owner, const QStringList& arguments, const rString& programPath)
    : rCommandLineInfo(owner, arguments, programPath) {}

rParameterInfo::~rParameterInfo() = default;

void rParameterInfo::Init() {
  iniFile_ = GetSwitch("i");
  if (iniFile_.IsEmpty()) {
    iniFile_ = programPath_;
    // Only a dot behind the last slash starts an extension: "/opt/app.d/viewer" becomes
    // "/opt/app.d/viewer.ini", with the folder's dot left alone.
    int slash = iniFile_.LastPos('/');
    int dot = iniFile_.LastPos('.');
    if (dot > slash) iniFile_ = iniFile_.Substring(0, dot);
    iniFile_ += ".ini";
  }
  productName_ = GetSwitch("p");
  modelFile_ = GetSwitch("m");
  if (modelFile_.IsEmpty()) {
    // The first positional argument in key order ("Parameter10" sorts
    // before "Parameter2").
    for (const auto& pair : switches_) {
      if (pair.key.Pos("Parameter") >= 0) {
        modelFile_ = pair.value;
        break;
      }
    }
  }
  skinFile_ = GetSwitch("s");
  language_ = GetSwitch("l");
  unitFile_ = GetSwitch("u");
  licenseFile_ = GetSwitch("la");
}

rString rParameterInfo::GetSection() const {
  // Without a product of its own choosing the program is its own product:
  // the section of that name holds the settings shipped with it.
  return productName_.IsEmpty() ? rString(OwnProductName) : productName_;
}

// Tests for the file alone; a section that is not in it shows up later as empty values.
bool rParameterInfo::HasProductSection() const { return QFile::exists(QString::fromUtf8(iniFile_.c_str())); }

rString rParameterInfo::ReadFromIniFile(const rString& key) const {
  if (key.IsEmpty() || !HasProductSection()) return {};
  return ReadIniValue(iniFile_, GetSection(), key);
}

rString rParameterInfo::ExpAppFileName(const rString& name) const {
  rUri program(rString("file:///") + programPath_);
  return rUri(program, name.c_str()).GetLocalPath();
}

// A value already in the field, from a switch or an earlier read, wins over the file. An empty
// result is not remembered, so the file is read again next time.
rString rParameterInfo::FieldOrIni(rString& field, const char* key) {
  if (field.IsEmpty()) field = ReadFromIniFile(key);
  return field;
}

rString rParameterInfo::GetSkinFile() {
  rString f = FieldOrIni(skinFile_, "SkinFile");
  // An empty name stays empty, so the caller can tell "none" from a path.
  return f.IsEmpty() ? f : ExpAppFileName(f);
}

rString rParameterInfo::GetUnitFile() {
  rString f = FieldOrIni(unitFile_, "UnitFile");
  return f.IsEmpty() ? f : ExpAppFileName(f);
}

rString rParameterInfo::GetLicenseAgreementFile() {
  rString f = FieldOrIni(licenseFile_, "LicenseAgreementFile");
  return f.IsEmpty() ? f : ExpAppFileName(f);
}

rString rParameterInfo::GetLanguage() { return FieldOrIni(language_, "Language"); }
rString rParameterInfo::GetLogoLink() { return FieldOrIni(logoLink_, "LogoLink"); }
rString rParameterInfo::GetWebCat() { return FieldOrIni(webCat_, "WebCat"); }

rString rParameterInfo::GetMainToolBarName() const { return ReadFromIniFile("MainToolBar"); }
rString rParameterInfo::GetTabPanelName(int n) const { return ReadFromIniFile(rString("TabPanel") + std::to_string(n)); }
rString rParameterInfo::GetHiddenElement(int n) const {
  return ReadFromIniFile(rString("HiddenElement") + std::to_string(n));
}
rString rParameterInfo::GetMainToolButton(int n) const {
  return ReadFromIniFile(rString("MainToolButton") + std::to_string(n));
}

// Takes decimal, "$" or "0x" hexadecimal, with an optional sign; the whole text must fit the form.
// On failure value is left untouched.
bool rParameterInfo::ParseIniInteger(const rString& text, int& value) {
  const std::string& s = text.Str();
  if (s.empty()) return false;
  std::size_t i = 0;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A sign or prefix with no digit behind it ("-", "$", "0x") is not a number.
  if (i >= s.size()) return false;
  unsigned long long v = 0;
  for (; i < s.size(); ++i) {
    int d;
    char c = s[i];
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * base + d;
    // Tested after each digit, so v cannot overflow its 64 bits however long the text is.
    if (v > 0xFFFFFFFFull) return false;
  }
  if (base == 10) {
    long long sv = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
    // Decimal keeps to the signed range: "2147483648" fails, "-2147483648" passes.
    if (sv < INT_MIN || sv > INT_MAX) return false;
    value = static_cast<int>(sv);
  } else {
    // Hexadecimal covers the 32 bits ("$FF000005" is a system colour).
    auto u = static_cast<std::uint32_t>(v);
    value = static_cast<int>(negative ? 0u - u : u);
  }
  return true;
}

int rParameterInfo::ReadIniInteger(const rString& key, int defaultValue) const {
  int v = defaultValue;
  // A missing key, an empty value and malformed text all end in the default.
  return ParseIniInteger(ReadFromIniFile(key), v) ? v : defaultValue;
}

QColor rParameterInfo::ColorFromValue(int value) {
  auto v = static_cast<std::uint32_t>(value);
  if ((v & 0xFF000000u) == 0xFF000000u) {
    // System colours by their index.
    QPalette::ColorRole role = QPalette::Window;
    switch (v & 0xFFu) {
      case 4: case 5: role = QPalette::Window; break;          // menu, window
      case 6: case 16: role = QPalette::Mid; break;           // frame, shadow
      case 7: case 8: role = QPalette::WindowText; break;      // menu text, window text
      case 13: role = QPalette::Highlight; break;
      case 14: role = QPalette::HighlightedText; break;
      case 15: role = QPalette::Button; break;                 // button face
      case 18: role = QPalette::ButtonText; break;
      case 20: role = QPalette::Light; break;
      case 24: role = QPalette::ToolTipBase; break;
      case 23: role = QPalette::ToolTipText; break;
      // An index without a case keeps the Window role set above.
      default: break;
    }
    return QApplication::palette().color(role);
  }
  // Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
  return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QColor rParameterInfo::GetColor(int n) const {
  const int clWindow = static_cast<int>(0xFF000005u);
  if (!HasProductSection()) return ColorFromValue(clWindow);
  return ColorFromValue(ReadIniInteger(rString("Color") + std::to_string(n), clWindow));
}

bool rParameterInfo::GetShowClock() const { return HasProductSection() && ReadIniInteger("ShowClock", 0) != 0; }
bool rParameterInfo::GetShowLoop() const { return HasProductSection() && ReadIniInteger("ShowLoop", 0) != 0; }
