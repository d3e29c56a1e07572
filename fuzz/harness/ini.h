#pragma once
// The program's ini file: the data is the text of the file, asked for the
// keys the program asks (in the product section "Product") and for every
// key the text itself names, in its own sections, as the start-up asks one
// key after another; the integers the program reads (colours, switches) are
// parsed from every value.
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "foundation/rstring.h"
#include "startup/riniread.h"

namespace zsfuzz {

namespace detail {

inline void AskIni(const std::string& text, const rString& section, const rString& key) {
  std::istringstream in(text);
  const rString value = rReadIniValue(in, section, key);
  int number = 0;
  rParseIniInteger(value, number);
}

}  // namespace detail

inline void ReadIniFile(std::string_view data) {
  const std::string text(data);
  static const char* const kKeys[] = {"SkinFile", "Language", "UnitFile", "LicenseAgreementFile", "LogoLink",
                                      "WebCat", "MainToolBar", "TabPanel1", "HiddenElement1", "MainToolButton1",
                                      "MainToolButton2", "Color1", "ShowClock", "ShowLoop"};
  for (const char* key : kKeys) detail::AskIni(text, "Product", key);

  // The sections and keys the text names, a bounded number of each: every
  // question reads the whole text again, as the program does.
  std::set<std::string> sections, keys;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line) && sections.size() + keys.size() < 24) {
    const std::size_t open = line.find('['), close = line.find(']');
    if (open != std::string::npos && close != std::string::npos && close > open)
      sections.insert(line.substr(open + 1, close - open - 1));
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) keys.insert(line.substr(0, eq));
  }
  for (const std::string& section : sections)
    for (const std::string& key : keys) detail::AskIni(text, rString(section), rString(key));
}

}  // namespace zsfuzz
