/*
 * Parses dotted version text into four integers, prints them and orders them. Parsing clears the
 * object first, so failed input leaves an empty version, which prints as an empty string and sorts
 * below a parsed one.
 */
#include "foundation/rversion.h"

#include <charconv>
#include <cstring>

#include "foundation/rstring.h"

bool rVersion::ParseString(const char* text) {
  empty_ = true;
  for (int& p : parts_) p = 0;
  if (!text) return false;
  const char* b = text;
  const char* e = text + std::strlen(text);
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (b < e && blank(*b)) ++b;
  while (e > b && blank(e[-1])) --e;
  if (b == e) return false;

  int parsed[4] = {0, 0, 0, 0};
  int n = 0;
  const char* p = b;
  for (;;) {
    // The digit test keeps out the minus sign that from_chars would accept. "1.2" gives 1, 2, 0,
    // 0, while "1." fails because p has reached the end.
    if (n == 4 || p == e || *p < '0' || *p > '9') return false;
    auto [next, ec] = std::from_chars(p, e, parsed[n]);
    if (ec != std::errc()) return false;
    ++n;
    p = next;
    if (p == e) break;
    if (*p != '.') return false;
    ++p;
  }
  for (int i = 0; i < 4; ++i) parts_[i] = parsed[i];
  empty_ = false;
  return true;
}

rString rVersion::MainPartToString() const {
  if (empty_) return rString();
  return Format("%d.%d", parts_[0], parts_[1]);
}

rString rVersion::ToString() const {
  if (empty_) return rString();
  return Format("%d.%d.%d.%d", parts_[0], parts_[1], parts_[2], parts_[3]);
}

int rVersion::Order(const rVersion& a, const rVersion& b) {
  // Two empty versions compare equal; empty against set gives 0 - 1 = -1.
  if (a.empty_ || b.empty_) return int(!a.empty_) - int(!b.empty_);
  for (int i = 0; i < 4; ++i)
    if (a.parts_[i] != b.parts_[i]) return a.parts_[i] < b.parts_[i] ? -1 : 1;
  return 0;
}
