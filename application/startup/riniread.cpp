/*
 * Finds one value in ini text and turns number texts into an int. rReadIniValue goes through the
 * stream line by line, remembering whether the last section heading was the wanted one, and stops
 * at the first matching key. rParseIniInteger works on text alone, such as a value found that way.
 */
#include "startup/riniread.h"

#include <climits>
#include <cstdint>
#include <string>

namespace {

rString Trimmed(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return rString(text.substr(b, e - b));
}

}  // namespace

rString rReadIniValue(std::istream& in, const rString& section, const rString& key) {
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    rString t = Trimmed(line);
    if (t.IsEmpty() || t[0] == ';' || t[0] == '#') continue;
    if (t[0] == '[') {
      int close = t.Pos(']');
      // A heading without "]" ends the current section and opens none, so the keys below it are
      // skipped.
      inSection = close > 0 && t.Substring(1, close - 1).EqualsIC(section.c_str());
      continue;
    }
    if (!inSection) continue;
    int eq = t.Pos('=');
    if (eq < 0) continue;
    if (!Trimmed(t.Substring(0, eq).Str()).EqualsIC(key.c_str())) continue;
    rString value = Trimmed(t.Substring(eq + 1).Str());
    // The length check keeps a lone quote from counting as both ends. Blanks inside the quotes
    // survive, since trimming came before.
    if (value.Length() >= 2 && value[0] == '"' && value[value.Length() - 1] == '"')
      value = value.Substring(1, value.Length() - 2);
    return value;
  }
  return {};
}

bool rParseIniInteger(const rString& text, int& value) {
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
    // Checked after each digit, so v fits 32 bits before the next step and the 64-bit product
    // cannot overflow.
    if (v > 0xFFFFFFFFull) return false;
  }
  if (base == 10) {
    long long sv = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
    if (sv < INT_MIN || sv > INT_MAX) return false;
    value = static_cast<int>(sv);
  } else {
    // Hexadecimal covers the 32 bits ("$FF000005" is a system colour).
    auto u = static_cast<std::uint32_t>(v);
    // "$FF000005" becomes -16777211, the same 32 bits read as signed.
    value = static_cast<int>(negative ? 0u - u : u);
  }
  return true;
}
