/*
 * Holds the program's start settings: some come from command line switches with an ini file as
 * second source, others from the ini file alone. Init has to run before the getters, since it
 * settles the ini path and copies the switches into fields. FieldOrIni then fills an empty field
 * from the file on demand, while numbered names, flags and colours are read from the file at each
 * call.
 */
#include "startup/rparameterinfo.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <cstdint>
#include <fstream>
#include <string>

#include "foundation/rdebug.h"
#include "foundation/ruri.h"
#include "startup/riniread.h"

namespace {

// One value of the ini file; empty when it cannot be opened.
rString ReadIniValue(const rString& file, const rString& section, const rString& key) {
  std::ifstream in(file.c_str());
  if (!in) return {};
  return rReadIniValue(in, section, key);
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
    int slash = iniFile_.LastPos('/');
    int dot = iniFile_.LastPos('.');
    // A dot before the last slash belongs to a folder: "/opt/app.d/prog" gives
    // "/opt/app.d/prog.ini", while "/opt/app/prog.exe" gives "/opt/app/prog.ini".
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
  rDebug::SetDebugLevel(GetSwitch("debug").c_str());
}

rString rParameterInfo::GetSection() const {
  // Without a product of its own choosing the program is its own product:
  // the section of that name holds the settings shipped with it.
  return productName_.IsEmpty() ? rString(OwnProductName) : productName_;
}

// Tests only that the ini file exists, not that it contains the section; a missing section shows
// up later as empty values.
bool rParameterInfo::HasProductSection() const { return QFile::exists(QString::fromUtf8(iniFile_.c_str())); }

rString rParameterInfo::ReadFromIniFile(const rString& key) const {
  if (key.IsEmpty() || !HasProductSection()) return {};
  return ReadIniValue(iniFile_, GetSection(), key);
}

rString rParameterInfo::ExpAppFileName(const rString& name) const {
  const rUri program = rUri::FromLocalPath(programPath_);
  return rUri(program, name.c_str()).GetLocalPath();
}

// A switch wins, since Init has already filled its field. A value found in the file is kept in the
// field and not read again; an empty result is not remembered, so the next call looks in the file
// once more.
rString rParameterInfo::FieldOrIni(rString& field, const char* key) {
  if (field.IsEmpty()) field = ReadFromIniFile(key);
  return field;
}

rString rParameterInfo::GetSkinFile() {
  rString f = FieldOrIni(skinFile_, "SkinFile");
  // The field keeps the name as given, and the path is worked out anew on each call. An empty name
  // passes through unresolved, so callers can tell that no skin is set.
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

bool rParameterInfo::ParseIniInteger(const rString& text, int& value) { return rParseIniInteger(text, value); }

int rParameterInfo::ReadIniInteger(const rString& key, int defaultValue) const {
  int v = defaultValue;
  // A missing key yields empty text, which fails to parse just as a malformed number does, so both
  // give defaultValue.
  return ParseIniInteger(ReadFromIniFile(key), v) ? v : defaultValue;
}

QColor rParameterInfo::ColorFromValue(int value) {
  auto v = static_cast<std::uint32_t>(value);
  // A top byte of FF marks a system colour, with its index in the lowest byte: $FF000005 has index
  // 5 and gives the palette's window colour. Indexes not listed below fall back to that colour as
  // well.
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
      default: break;
    }
    return QApplication::palette().color(role);
  }
  // Red sits in the lowest byte: $00FF8000 gives red 0, green 128, blue 255.
  return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QColor rParameterInfo::GetColor(int n) const {
  // Stands in when the ini file or the key is missing or its number is malformed.
  const int clWindow = static_cast<int>(0xFF000005u);
  if (!HasProductSection()) return ColorFromValue(clWindow);
  return ColorFromValue(ReadIniInteger(rString("Color") + std::to_string(n), clWindow));
}

// Any non-zero integer switches it on; a word such as "true" does not parse and counts as 0.
bool rParameterInfo::GetShowClock() const { return HasProductSection() && ReadIniInteger("ShowClock", 0) != 0; }
bool rParameterInfo::GetShowLoop() const { return HasProductSection() && ReadIniInteger("ShowLoop", 0) != 0; }
