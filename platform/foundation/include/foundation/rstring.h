#pragma once
// The value string of the libraries: 8-bit UTF-8 text with byte-wise,
// case-sensitive comparison (sorted containers depend on that order).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

class rStream;

class rString {
public:
  rString() = default;
  rString(const char* s) : s_(s ? s : "") {}
  rString(const char* s, std::size_t n) : s_(s ? std::string(s, n) : std::string()) {}
  rString(std::string s) : s_(std::move(s)) {}
  rString(std::string_view s) : s_(s) {}
  explicit rString(char c, int count = 1) : s_(count > 0 ? std::size_t(count) : 0u, c) {}

  // Access
  int Length() const { return int(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  const char* c_str() const { return s_.c_str(); }
  operator const char*() const { return s_.c_str(); }
  const std::string& Str() const { return s_; }
  std::string& Str() { return s_; }
  std::string_view View() const { return s_; }
  char& operator[](int i) { return s_[std::size_t(i)]; }
  char operator[](int i) const { return s_[std::size_t(i)]; }
  // char at i, or 0 beyond the end
  char At(int i) const { return i >= 0 && i < Length() ? s_[std::size_t(i)] : '\0'; }

  // Comparison: byte-wise and case-sensitive; EqualsIC ignores ASCII case.
  bool Equals(const char* t) const { return s_ == (t ? t : ""); }
  bool Equals(const rString& t) const { return s_ == t.s_; }
  bool EqualsIC(const char* t) const;
  int Compare(const rString& t) const { return s_.compare(t.s_); }
  friend bool operator==(const rString& a, const rString& b) { return a.s_ == b.s_; }
  friend bool operator==(const rString& a, const char* b) { return a.Equals(b); }
  friend bool operator==(const char* a, const rString& b) { return b.Equals(a); }
  friend bool operator!=(const rString& a, const rString& b) { return a.s_ != b.s_; }
  friend bool operator!=(const rString& a, const char* b) { return !a.Equals(b); }
  friend bool operator!=(const char* a, const rString& b) { return !b.Equals(a); }
  friend bool operator<(const rString& a, const rString& b) { return a.s_ < b.s_; }
  friend bool operator>(const rString& a, const rString& b) { return a.s_ > b.s_; }
  friend bool operator<=(const rString& a, const rString& b) { return a.s_ <= b.s_; }
  friend bool operator>=(const rString& a, const rString& b) { return a.s_ >= b.s_; }

  // Concatenation
  rString& operator+=(const rString& t) { s_ += t.s_; return *this; }
  rString& operator+=(const char* t) { if (t) s_ += t; return *this; }
  rString& operator+=(char c) { s_ += c; return *this; }
  friend rString operator+(rString a, const rString& b) { a += b; return a; }
  friend rString operator+(rString a, const char* b) { a += b; return a; }
  friend rString operator+(const char* a, const rString& b) { rString r(a); r += b; return r; }
  friend rString operator+(rString a, char c) { a += c; return a; }

  // Search: positions count from 0, -1 when absent.
  int Pos(const char* sub, int from = 0) const;
  int Pos(char c, int from = 0) const;
  int LastPos(char c) const;
  bool StartsWith(const char* prefix) const;
  bool EndsWith(const char* suffix) const;

  // Editing; out-of-range arguments are clipped, never fault.
  rString Substring(int start, int len = -1) const;
  rString& Insert(int pos, const char* text);
  rString& DeleteSubstring(int start, int len = -1);
  rString& Trim(const char* chars = " \t\n\r");
  rString& ToLower();
  rString& ToUpper();
  rString Lower() const { rString r(*this); r.ToLower(); return r; }
  rString Upper() const { rString r(*this); r.ToUpper(); return r; }
  // Replaces every occurrence of from by to; returns the count.
  int Replace(const char* from, const char* to);

  // Splitting at the first or last occurrence of c. When c is absent, left
  // receives the whole string and right is empty; the answer is false.
  bool SplitFirst(char c, rString& left, rString& right) const;
  bool SplitLast(char c, rString& left, rString& right) const;

  // 1-based position of this string among the sep-separated words of list,
  // matched exactly; 0 when absent.
  int KeyIndex(const char* list, char sep = ':') const;

  // One quoted item of the token text. Only \" and \\ are escapes: the
  // writer escapes quotes and backslashes and writes every other byte (line
  // breaks and tabs included) as it is; on reading, a backslash before any
  // other character is literal, so the unescaped text of older writers
  // ("C:\new\table") reads unchanged. Read bounds a quoted item by
  // rStream::MaxTextLength and a bare word by rStream::MaxWordLength.
  bool Read(rStream& s);
  void Write(rStream& s) const;
  // The quoted form as text, and its inverse (for callers without a stream).
  rString Quoted() const;
  static bool Unquote(std::string_view text, rString& out, std::size_t* used = nullptr);

  std::size_t Hash() const { return std::hash<std::string>()(s_); }

private:
  std::string s_;
};

// A token of the token text, read by operator>>(rStream&, rStringToken&) or cut
// off a string by operator>>(rString&, rStringToken&). White space is skipped
// before the token; separators end it. Callers swap the sets to read whole
// words (separators = the white-space set), a rest of line ("\n") or the text
// up to a star ("*").
//
// Word reads (the separator set holds a blank, as the defaults do):
//   - the token ends before any separator or white-space character, which
//     stays in the stream (a separator such as ":" or "{" is the next token);
//   - a separator that is not white space, standing first, is a token by itself;
//   - a token that starts with a double quote is one quoted item up to its
//     closing quote, quotes and escapes kept as written (see rString::Read).
// Cut reads (no blank among the separators):
//   - white space that is not a separator is skipped first, so a rest-of-line
//     read at a line end gives an empty token and stays on its line;
//   - the token is the text up to the first separator, blanks included and
//     trailing white space dropped; the separator is consumed;
//   - quotes are ordinary characters.
// GetDelimiter() is the character that ended the token, or -1 at the end.
// Read from a stream, a word ends at a NUL byte too, and a NUL byte where a
// word read expects a token fails the stream; a word is bounded by
// rStream::MaxWordLength, a quoted item and a cut read by
// rStream::MaxTextLength (over a bound the stream fails, naming the place).
class rStringToken : public rString {
public:
  static constexpr const char* DefaultWhiteSpace = " \t\r\n";
  static constexpr const char* DefaultSeparators = " \t:=[],;(){}\\";

  rStringToken() = default;
  explicit rStringToken(const char* separators, const char* whiteSpace = DefaultWhiteSpace)
      : separators_(separators ? separators : ""), whiteSpace_(whiteSpace ? whiteSpace : "") {}

  void SetSeparators(const char* s) {
    separators_ = rString(s);
    tablesMade_ = false;
  }
  void SetWhiteSpace(const char* w) {
    whiteSpace_ = rString(w);
    tablesMade_ = false;
  }
  const rString& GetSeparators() const { return separators_; }
  const rString& GetWhiteSpace() const { return whiteSpace_; }
  // Word reads split at blanks; cut reads take the text up to a separator.
  bool IsWordRead() const { return separators_.Pos(' ') >= 0; }
  int GetDelimiter() const { return delimiter_; }
  // True when the last token was a quoted item (word reads only).
  bool IsQuoted() const { return quoted_; }

  // Used by the extraction operators.
  void SetToken(std::string text, int delimiter, bool quoted) {
    Str() = std::move(text);
    delimiter_ = delimiter;
    quoted_ = quoted;
  }
  // The white-space and separator sets as bit tables (256 bits each, white
  // space first), made when first asked for after a set changed, so that
  // reading word after word with one token does not look at the sets again.
  const std::uint64_t* CharTables() const;

private:
  rString separators_ = DefaultSeparators;
  rString whiteSpace_ = DefaultWhiteSpace;
  int delimiter_ = -1;
  bool quoted_ = false;
  mutable bool tablesMade_ = false;
  mutable std::uint64_t tables_[8] = {};
};

// Cuts the next token and its delimiter off src (a separator that is the next
// word-read token stays); at the end the token is empty and src too.
rString& operator>>(rString& src, rStringToken& token);

template <> struct std::hash<rString> {
  std::size_t operator()(const rString& s) const noexcept { return s.Hash(); }
};

// printf-style formatting in the C locale, whatever the process locale.
rString Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
