/*
 * Searches, cuts, edits and quotes text held in a std::string, and builds text from printf
 * patterns in Format. Positions are ints from 0: searches return -1 for no match or a start out of
 * range, while the cutting and inserting methods clip instead. Case changes and Format do not
 * follow the program's locale. Quoted and Unquote must agree on their escapes with each other and
 * with rString::Read.
 */
#include "foundation/rstring.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace {
// Only A to Z change, so the bytes of UTF-8 letters pass unaltered.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// A negative len means all that follows start. With size 5, start 3 and len 10, len becomes 2.
void clip(int size, int& start, int& len) {
  if (start < 0) start = 0;
  if (start > size) start = size;
  if (len < 0 || start + len > size) len = size - start;
}
}  // namespace

bool rString::EqualsIC(const char* t) const {
  if (!t) t = "";
  std::size_t n = std::strlen(t);
  if (n != s_.size()) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (lower(s_[i]) != lower(t[i])) return false;
  return true;
}

// A start equal to the length is allowed, and an empty sub is found right there.
int rString::Pos(const char* sub, int from) const {
  if (!sub || from < 0 || from > Length()) return -1;
  auto p = s_.find(sub, std::size_t(from));
  return p == std::string::npos ? -1 : int(p);
}

int rString::Pos(char c, int from) const {
  if (from < 0 || from > Length()) return -1;
  auto p = s_.find(c, std::size_t(from));
  return p == std::string::npos ? -1 : int(p);
}

int rString::LastPos(char c) const {
  auto p = s_.rfind(c);
  return p == std::string::npos ? -1 : int(p);
}

bool rString::StartsWith(const char* prefix) const {
  return prefix && s_.compare(0, std::strlen(prefix), prefix) == 0;
}

bool rString::EndsWith(const char* suffix) const {
  if (!suffix) return false;
  // The length is tested first, because size() - n would wrap around for a suffix longer than the
  // text.
  std::size_t n = std::strlen(suffix);
  return n <= s_.size() && s_.compare(s_.size() - n, n, suffix) == 0;
}

rString rString::Substring(int start, int len) const {
  clip(Length(), start, len);
  return rString(s_.substr(std::size_t(start), std::size_t(len)));
}

rString& rString::Insert(int pos, const char* text) {
  if (!text) return *this;
  pos = std::clamp(pos, 0, Length());
  s_.insert(std::size_t(pos), text);
  return *this;
}

rString& rString::DeleteSubstring(int start, int len) {
  clip(Length(), start, len);
  s_.erase(std::size_t(start), std::size_t(len));
  return *this;
}

rString& rString::Trim(const char* chars) {
  if (!chars) chars = " \t\n\r";
  auto b = s_.find_first_not_of(chars);
  // Nothing but trimmed characters: without this return, b and e would both be npos below.
  if (b == std::string::npos) {
    s_.clear();
    return *this;
  }
  auto e = s_.find_last_not_of(chars);
  s_ = s_.substr(b, e - b + 1);
  return *this;
}

rString& rString::ToLower() {
  for (auto& c : s_) c = lower(c);
  return *this;
}

rString& rString::ToUpper() {
  for (auto& c : s_) c = upper(c);
  return *this;
}

// An empty pattern would match everywhere without end, so it is refused. The search goes on behind
// the inserted text, so replacing a by aa doubles each a once and stops. Both arguments are used
// again after each change and must not point into this text.
int rString::Replace(const char* from, const char* to) {
  if (!from || !*from) return 0;
  if (!to) to = "";
  std::size_t fl = std::strlen(from), tl = std::strlen(to);
  int n = 0;
  for (std::size_t p = s_.find(from); p != std::string::npos; p = s_.find(from, p + tl)) {
    s_.replace(p, fl, to);
    ++n;
  }
  return n;
}

namespace {
// Without a separator left gets the whole text and right becomes empty. For a=b=c, SplitFirst
// gives a and b=c, SplitLast gives a=b and c.
bool splitAt(const rString& s, int p, rString& left, rString& right) {
  if (p < 0) {
    left = s;
    right = rString();
    return false;
  }
  rString l = s.Substring(0, p), r = s.Substring(p + 1);  // left or right may be s
  left = l;
  right = r;
  return true;
}
}  // namespace

bool rString::SplitFirst(char c, rString& left, rString& right) const { return splitAt(*this, Pos(c), left, right); }

bool rString::SplitLast(char c, rString& left, rString& right) const { return splitAt(*this, LastPos(c), left, right); }

// Counts words from 1 and returns 0 for no match: b in a,b,c gives 2. A sep of 0 makes the whole
// list one word.
int rString::KeyIndex(const char* list, char sep) const {
  if (!list) return 0;
  // Word by word, each end found by the library's search, a word compared
  // only when its length and first byte agree with the key's.
  const std::size_t n = s_.size();
  const char* key = s_.data();
  int index = 1;
  for (const char* word = list;; ++index) {
    const char* end = sep ? std::strchr(word, sep) : nullptr;
    if (!end) end = word + std::strlen(word);
    // The test for n == 0 lets an empty key match an empty word, whose first byte is already the
    // separator or the end.
    if (std::size_t(end - word) == n && (n == 0 || (*word == *key && std::memcmp(word, key, n) == 0))) return index;
    if (*end == '\0') return 0;
    word = end + 1;
  }
}

// Only a quote and a backslash are escaped. Every other byte, line breaks and
// tabs included, is written as it is: older writers used no escapes at all,
// and their backslashes (Windows paths such as "C:\new\table") must read back
// unchanged, so the reader knows no escapes beyond these two.
rString rString::Quoted() const {
  std::string out;
  out.reserve(s_.size() + 2);
  out += '"';
  for (char c : s_) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return rString(std::move(out));
}

// On success used is the offset just after the closing quote, leading blanks included: two blanks
// and a quoted ab give 6. On failure out and used stay untouched.
bool rString::Unquote(std::string_view text, rString& out, std::size_t* used) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  if (i >= text.size() || text[i] != '"') return false;
  std::string r;
  for (++i; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      out = rString(std::move(r));
      if (used) *used = i + 1;
      return true;
    }
    // \" and \\ are the only escapes; any other backslash is literal.
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) c = text[++i];
    r += c;
  }
  return false;  // no closing quote
}

namespace {
locale_t cLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return loc;
}
}  // namespace

rString Format(const char* fmt, ...) {
  if (!fmt) return rString();
  // Gives numbers a decimal point whatever the program's locale. It applies to this thread until
  // old is restored below, so no return may come between.
  locale_t old = uselocale(cLocale());
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  // The first vsnprintf uses up ap, and a text too long for buf needs the arguments a second time.
  va_copy(ap2, ap);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  rString result;
  if (n >= 0 && std::size_t(n) < sizeof buf) {
    result = rString(buf, std::size_t(n));
  } else if (n >= 0) {
    // n is the full length even when buf was too small. A text of 600 characters gets 601 bytes,
    // one for the terminator, which the resize then drops.
    std::string big(std::size_t(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), fmt, ap2);
    big.resize(std::size_t(n));
    result = rString(std::move(big));
  }
  va_end(ap2);
  uselocale(old);
  return result;
}
