/*
 * Turns the raw blocks that concrete streams exchange through DoRead and DoWrite into characters,
 * lines, words, numbers and quoted text, and back. Reading runs from Fill through the read buffer
 * and a one-character put-back slot to GetChar or TakeRun, and text streams count line and column
 * on the way for their messages. Writing gathers in a second buffer until Flush. The first error
 * is kept and stops later typed reads and writes, so operators can be chained and the error asked
 * for once at the end.
 */
#include "foundation/rstream.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "foundation/rarchive.h"
#include "rstreamrun.h"

using rstream_detail::TakeRun;

namespace {
constexpr std::size_t kBlock = 8192;

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// What ends a word: a blank, or a NUL byte (binary data is no word).
bool endsWord(int c) { return c < 0 || c == 0 || isBlank(c); }

// The text of a bad number as a message shows it: the characters read so far
// and the rest of the word they belong to, cut short.
std::string foundWord(rStream& s, std::string t) {
  constexpr std::size_t kShown = 32;
  for (int c = s.GetChar(); t.size() <= kShown; c = s.GetChar()) {
    if (endsWord(c)) {
      if (c >= 0) s.Unget(c);
      break;
    }
    if (std::strchr("\":=[],;(){}", c)) {
      // A separator is the word found when it stands first (`Id }`).
      if (t.empty()) t += char(c);
      else s.Unget(c);
      break;
    }
    t += char(c);
  }
  if (t.size() > kShown) {
    t.resize(kShown);
    t += "...";
  }
  return t;
}

// Besides digits, signs, point and exponent this takes the letters of inf, infinity and nan, so
// such a letter right after a number belongs to the same item: 3mm gives 3 and leaves mm, but 3in
// is refused whole.
bool isNumberChar(int c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' ||
         c == 'i' || c == 'n' || c == 'f' || c == 'a' || c == 'I' || c == 'N' || c == 'F' ||
         c == 'A' || c == 't' || c == 'y' || c == 'T' || c == 'Y';
}
}  // namespace

rStream::rStream() = default;

rStream::~rStream() {
  // Concrete streams close themselves in their own destructors, while their
  // byte sink still exists; here only the state is dropped.
}

// The first error wins, so code that fails as a result of an earlier failure cannot hide the
// cause. The code NoError is stored as FormatError, since a reported error must not look like
// none.
void rStream::SetError(int code, const rString& text) {
  if (error_ != NoError) return;
  error_ = code == NoError ? FormatError : code;
  errorText_ = text;
}

// Flush has to come while open_ is still true, as it writes nothing to a closed stream. A second
// call does nothing, so a destructor may follow an explicit Close.
void rStream::Close() {
  if (!open_) return;
  Flush();
  DoClose();
  open_ = false;
}

rString rStream::GetLocation() const {
  return Format("%s, line %d, column %d", uri_.IsEmpty() ? "<stream>" : uri_.c_str(), line_, column_);
}

// The smaller of the archive module's entry limit and MaxItemBudget. An entry limit of zero or
// less gives 0, which lets only the empty quoted item through.
std::size_t rStream::MaxItemLength() {
  const std::int64_t entry = rArchiveModule::MaxEntrySize();
  return entry > 0 ? std::min(std::size_t(entry), MaxItemBudget) : 0;
}

void rStream::FailTooLong(const char* what, std::size_t bound, int line, int column) {
  SetError(FormatError, Format("%s too long (more than %zu bytes) at %s, line %d, column %d", what, bound,
                               uri_.IsEmpty() ? "<stream>" : uri_.c_str(), line, column));
}

rString rStream::GetDescription() const {
  rString d = description_.IsEmpty() ? GetLocation() : description_;
  if (!errorText_.IsEmpty()) d += rString(": ") + errorText_;
  return d;
}

// Sees to it that rbuf_ holds at least one unread byte; false means the end or a closed stream. A
// new block replaces the old one, so UngetSlow cannot step back across it and needs the put-back
// slot.
bool rStream::Fill() {
  // A stream that is written and read (a memory stream) reads what was written.
  if (!wbuf_.empty()) Flush();
  if (eof_ || !open_) return false;
  if (rpos_ >= rbuf_.size()) {
    rbuf_.resize(kBlock);
    std::size_t n = DoRead(rbuf_.data(), kBlock);
    rbuf_.resize(n);
    rpos_ = 0;
    if (n == 0) {
      eof_ = true;
      return false;
    }
  }
  return true;
}

void rStream::CheckSignature() {
  signatureChecked_ = true;
  if (binary_ || !skipSignature_) return;
  if (!Fill()) return;
  // Need two bytes to decide; a short first block is completed here.
  while (rbuf_.size() - rpos_ < 2 && !eof_) {
    std::string rest = rbuf_.substr(rpos_);
    rbuf_.resize(kBlock);
    std::size_t n = DoRead(rbuf_.data(), kBlock);
    rbuf_.resize(n);
    rbuf_.insert(0, rest);
    rpos_ = 0;
    if (n == 0) eof_ = true;
  }
  if (rbuf_.size() - rpos_ >= 2 && rbuf_[rpos_] == '#' && rbuf_[rpos_ + 1] == '!') {
    rpos_ += 2;
    std::string type;
    for (;;) {
      if (rpos_ >= rbuf_.size() && !Fill()) break;
      char c = rbuf_[rpos_++];
      if (c == '\n') break;
      if (c != '\r') type += c;
    }
    signature_ = rString(std::move(type));
    ++line_;
    column_ = 1;
  }
}

void rStream::Advance(int c) {
  if (binary_) return;
  if (c == '\n') {
    ++line_;
    column_ = 1;
  } else {
    ++column_;
  }
}

// Takes from the put-back slot first, then from the buffer, then from a new block. In the slot -2
// means empty, because -1 already stands for the end of the stream.
int rStream::GetCharSlow() {
  if (!signatureChecked_) CheckSignature();
  if (pushback_ != -2) {
    int c = pushback_;
    pushback_ = -2;
    Advance(c);
    return c;
  }
  if (rpos_ >= rbuf_.size() && !Fill()) return -1;
  // Without the cast a byte of 255 could come out as -1 and look like the end.
  int c = (unsigned char)rbuf_[rpos_++];
  Advance(c);
  return c;
}

int rStream::PeekSlow() {
  int c = GetChar();
  if (c >= 0) Unget(c);
  return c;
}

// Steps back inside the buffer if the byte before is the same one, which leaves the slot free, as
// Consume needs it. After a refill, or for a different character, the slot takes it. The end value
// -1 is ignored, so a caller may put back whatever GetChar returned.
void rStream::UngetSlow(int c) {
  if (c < 0) return;
  if (rpos_ > 0 && pushback_ == -2 && (unsigned char)rbuf_[rpos_ - 1] == c) {
    --rpos_;
  } else {
    pushback_ = c;
  }
  if (!binary_) {
    if (c == '\n') {
      --line_;
      column_ = 1;  // the column of the previous line is not kept
    } else if (column_ > 1) {
      --column_;
    }
  }
}

// Has the same effect on line and column as n calls of GetChar. For ab, a line end and cd with n =
// 5, one line is added, lineStart is 3 and the column becomes 1 + (5 - 3) = 3.
void rStream::Consume(std::size_t n) {
  if (pushback_ != -2 || rpos_ >= rbuf_.size()) return;  // nothing was handed out by Buffered
  n = std::min(n, rbuf_.size() - rpos_);
  if (!binary_) {
    // As Advance for each character: a line end starts a new line at column
    // 1. Runs are short (a word, a few blanks): a plain loop beats a search.
    const char* first = rbuf_.data() + rpos_;
    int lines = 0;
    std::size_t lineStart = 0;  // just after the last line end of the run
    for (std::size_t i = 0; i < n; ++i) {
      if (first[i] == '\n') {
        ++lines;
        lineStart = i + 1;
      }
    }
    if (lines) {
      line_ += lines;
      column_ = 1 + int(n - lineStart);
    } else {
      column_ += int(n);
    }
  }
  rpos_ += n;
}

bool rStream::AtEnd() { return Peek() < 0; }

// The line end is consumed but not stored, and one carriage return before it is dropped. False
// without an error means that nothing was left; an empty line and a last line without a line end
// both give true. A line of exactly MaxTextLength bytes still passes, a longer one sets an error
// and leaves the target unchanged.
bool rStream::ReadLine(rString& line) {
  std::string out;
  const int startLine = line_, startColumn = column_;
  int c = GetChar();
  if (c < 0) return false;
  while (c >= 0 && c != '\n') {
    if (out.size() >= MaxTextLength) {
      FailTooLong("Line", MaxTextLength, startLine, startColumn);
      return false;
    }
    out += char(c);
    c = GetChar();
  }
  if (!out.empty() && out.back() == '\r') out.pop_back();
  line = rString(std::move(out));
  return true;
}

std::size_t rStream::ReadBytes(void* buf, std::size_t n) {
  if (!signatureChecked_) CheckSignature();
  auto* out = static_cast<char*>(buf);
  std::size_t got = 0;
  if (n && pushback_ != -2) {
    out[got++] = char(pushback_);
    pushback_ = -2;
  }
  while (got < n) {
    if (rpos_ >= rbuf_.size() && !Fill()) break;
    std::size_t take = std::min(n - got, rbuf_.size() - rpos_);
    std::memcpy(out + got, rbuf_.data() + rpos_, take);
    if (!binary_) {
      // As Advance for each byte: a line end starts a new line at column 1.
      const char* first = out + got;
      // Only the last line end matters for the column. In a run of 7 bytes with line ends at 1 and
      // 3, two lines are added and the column becomes 1 + (7 - 3 - 1) = 4.
      const char* last = nullptr;
      for (const char* p = first; (p = static_cast<const char*>(std::memchr(p, '\n', take - std::size_t(p - first))));
           ++p) {
        ++line_;
        last = p;
      }
      if (last)
        column_ = 1 + int(take - std::size_t(last - first) - 1);
      else
        column_ += int(take);
    }
    rpos_ += take;
    got += take;
  }
  return got;
}

rString rStream::ReadAll() {
  std::string all;
  char buf[4096];
  for (std::size_t n; (n = ReadBytes(buf, sizeof buf)) > 0;) all.append(buf, n);
  return rString(std::move(all));
}

void rStream::SkipBlanks(const char* blanks) {
  if (!blanks) return;
  if (blanks[0] == ' ' && blanks[1] == '\t' && blanks[2] == '\r' && blanks[3] == '\n' && blanks[4] == '\0') {
    TakeRun(*this, [](int c) { return !isBlank(c); }, nullptr);
    return;
  }
  // The test for 0 stops at a NUL byte, which strchr would otherwise find as the terminator of any
  // set.
  TakeRun(*this, [blanks](int c) { return c == 0 || !std::strchr(blanks, c); }, nullptr);
}

void rStream::WriteBytes(const void* data, std::size_t n) {
  if (error_ != NoError || !open_) return;
  eof_ = false;  // a memory stream has more to read now
  wbuf_.append(static_cast<const char*>(data), n);
  if (wbuf_.size() >= kBlock) Flush();
}

void rStream::WriteText(const char* s) {
  if (s) WriteBytes(s, std::strlen(s));
}

// A count below the one asked for is a write error, and the rest is not tried again. The buffer is
// emptied even then, so a later Flush cannot write the same bytes twice.
void rStream::Flush() {
  if (!wbuf_.empty() && open_ && error_ == NoError) {
    std::size_t n = DoWrite(wbuf_.data(), wbuf_.size());
    if (n != wbuf_.size()) SetError(WriteError, "Write error");
  }
  wbuf_.clear();
  if (open_ && error_ == NoError) DoFlush();
}

// to_chars ignores the locale, so the decimal point stays a point. General6 keeps six significant
// digits, 1234567.0 becoming 1.23457e+06; the other form is the shortest text that reads back as
// the same double.
rString rDoubleToText(double d, rStream::NumberFormat f) {
  char buf[64];
  std::to_chars_result r;
  if (f == rStream::General6)
    r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 6);
  else
    r = std::to_chars(buf, buf + sizeof buf, d);
  return rString(buf, std::size_t(r.ptr - buf));
}

// The whole text must be one number: a trailing blank or letter fails, as does a value out of
// range. from_chars accepts no plus sign, so one is stepped over first.
bool rTextToDouble(std::string_view text, double& d) {
  const char* b = text.data();
  const char* e = b + text.size();
  if (b != e && *b == '+') ++b;
  if (b == e) return false;
  double v = 0;
  auto r = std::from_chars(b, e, v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != e) return false;
  d = v;  // a failed read leaves the target alone
  return true;
}

void rStream::WriteDouble(double d) {
  rString t = rDoubleToText(d, numberFormat_);
  WriteBytes(t.c_str(), std::size_t(t.Length()));
}

// False without a new error means that no word starts here: the stream has ended, or a NUL byte
// comes next and stays there. TakeRun also stops at its limit, so a next character that ends no
// word shows that the word is too long.
bool rStream::ReadWord(rString& w) {
  SkipBlanks();
  std::string out;
  const int startLine = line_, startColumn = column_;
  TakeRun(*this, endsWord, &out, MaxWordLength);
  if (!endsWord(Peek())) {
    FailTooLong("Word", MaxWordLength, startLine, startColumn);
    return false;
  }
  if (out.empty()) return false;
  w = rString(std::move(out));
  return true;
}

// Takes the longest run of number characters, all of which must then form one number. On failure d
// keeps its value, and foundWord reads on to the end of the word for the message.
bool rStream::ReadDouble(double& d) {
  if (error_ != NoError) return false;
  SkipBlanks();
  std::string t;
  TakeRun(*this, [](int c) { return !isNumberChar(c); }, &t, MaxWordLength);
  if (!rTextToDouble(t, d)) {
    SetError(FormatError, Format("Number expected, found \"%s\"", foundWord(*this, std::move(t)).c_str()));
    return false;
  }
  return true;
}

// Takes an optional sign and the digits after it and leaves the rest, so 12px gives 12 and 1-2
// gives 1. A lone sign, a missing digit or a value beyond long long is an error and leaves v
// alone.
bool rStream::ReadInt(long long& v) {
  if (error_ != NoError) return false;
  SkipBlanks();
  std::string t;
  int sign = Peek();
  if (sign == '-' || sign == '+') t += char(GetChar());
  TakeRun(*this, [](int c) { return c < '0' || c > '9'; }, &t, MaxWordLength);
  const char* b = t.data();
  const char* e = b + t.size();
  if (b != e && *b == '+') ++b;
  auto r = std::from_chars(b, e, v);
  if (b == e || r.ec != std::errc() || r.ptr != e) {
    SetError(FormatError, Format("Integer expected, found \"%s\"", foundWord(*this, std::move(t)).c_str()));
    return false;
  }
  return true;
}

void rStream::SetContext(const char* name, rStreamContext* ctx) {
  if (ctx)
    contexts_.Insert(rString(name), ctx);
  else
    contexts_.Remove(rString(name));
}

rStreamContext* rStream::GetContext(const char* name) const {
  auto* c = contexts_.Lookup(rString(name));
  return c ? *c : nullptr;
}

// --- operators ---------------------------------------------------------------

namespace {
template <class T>
rStream& writeInt(rStream& s, T v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  s.WriteBytes(buf, std::size_t(r.ptr - buf));
  return s;
}

template <class T>
rStream& readInt(rStream& s, T& v) {
  long long x;
  if (!s.ReadInt(x)) return s;
  // The upper bound is compared as unsigned, which holds only for positive x, since a negative one
  // would turn into a huge value. For a 32-bit int, 3000000000 is refused here and v stays as it
  // was.
  if (x < (long long)std::numeric_limits<T>::min() || (x > 0 && (unsigned long long)x > (unsigned long long)std::numeric_limits<T>::max())) {
    s.SetError(rStream::FormatError, "Integer out of range");
    return s;
  }
  v = T(x);
  return s;
}
}  // namespace

// Numbers are written without a separator: 1 followed by 2 gives 12, which reads back as one
// number, so the caller has to write a blank between them.
rStream& operator<<(rStream& s, int v) { return writeInt(s, v); }
rStream& operator<<(rStream& s, unsigned v) { return writeInt(s, v); }
rStream& operator<<(rStream& s, long v) { return writeInt(s, v); }
rStream& operator<<(rStream& s, unsigned long v) { return writeInt(s, v); }
rStream& operator<<(rStream& s, long long v) { return writeInt(s, v); }
rStream& operator<<(rStream& s, unsigned long long v) { return writeInt(s, v); }
rStream& operator<<(rStream& s, double v) { s.WriteDouble(v); return s; }
rStream& operator<<(rStream& s, bool v) { s.PutChar(v ? '1' : '0'); return s; }
rStream& operator<<(rStream& s, char c) { s.PutChar(c); return s; }
rStream& operator<<(rStream& s, const char* v) { s.WriteText(v); return s; }
rStream& operator<<(rStream& s, const rString& v) { v.Write(s); return s; }

rStream& operator>>(rStream& s, int& v) { return readInt(s, v); }
rStream& operator>>(rStream& s, long& v) { return readInt(s, v); }
rStream& operator>>(rStream& s, long long& v) { s.ReadInt(v); return s; }
rStream& operator>>(rStream& s, unsigned& v) {
  long long x;
  if (!s.ReadInt(x)) return s;
  if (x < 0 || x > (long long)std::numeric_limits<unsigned>::max()) {
    s.SetError(rStream::FormatError, "Integer out of range");
    return s;
  }
  v = unsigned(x);
  return s;
}
rStream& operator>>(rStream& s, double& v) { s.ReadDouble(v); return s; }
rStream& operator>>(rStream& s, float& v) {
  double d;
  if (s.ReadDouble(d)) v = float(d);
  return s;
}
rStream& operator>>(rStream& s, unsigned long& v) {
  unsigned long long x = 0;
  s >> x;
  if (!s.GetError() && x > std::numeric_limits<unsigned long>::max())
    s.SetError(rStream::FormatError, "Integer out of range");
  else if (!s.GetError())
    v = (unsigned long)x;
  return s;
}
// Collects the digits itself, because ReadInt ends at the largest long long and this type goes up
// to 18446744073709551615. A minus is not taken, so -1 leaves t empty and is reported as an error.
rStream& operator>>(rStream& s, unsigned long long& v) {
  if (s.GetError()) return s;
  s.SkipBlanks();
  std::string t;
  for (int c = s.GetChar(); c >= 0; c = s.GetChar()) {
    if (!((c >= '0' && c <= '9') || (c == '+' && t.empty())) || t.size() >= rStream::MaxWordLength) {
      s.Unget(c);
      break;
    }
    t += char(c);
  }
  const char* b = t.data();
  const char* e = b + t.size();
  if (b != e && *b == '+') ++b;
  unsigned long long x = 0;
  auto r = std::from_chars(b, e, x);
  if (b == e || r.ec != std::errc() || r.ptr != e)
    s.SetError(rStream::FormatError, Format("Integer expected, found \"%s\"", foundWord(s, std::move(t)).c_str()));
  else
    v = x;
  return s;
}
// Written as 1 or 0 and read back as a number (non-zero is true); the words
// true and false are accepted too.
rStream& operator>>(rStream& s, bool& v) {
  if (s.GetError()) return s;
  s.SkipBlanks();
  int c = s.Peek();
  if ((c >= '0' && c <= '9') || c == '-' || c == '+') {
    long long x = 0;
    if (s.ReadInt(x)) v = x != 0;
    return s;
  }
  rString w;
  if (!s.ReadWord(w)) {
    s.SetError(rStream::EndOfStream, "Unexpected end of stream");
    return s;
  }
  if (w.EqualsIC("true"))
    v = true;
  else if (w.EqualsIC("false"))
    v = false;
  else
    s.SetError(rStream::FormatError, Format("Boolean expected, found \"%s\"", w.c_str()));
  return s;
}
// A bare word, or a quoted item written by rString::Write.
rStream& operator>>(rStream& s, rString& v) {
  v.Read(s);
  return s;
}

// --- signature ----------------------------------------------------------------

rStream& operator<<(rStream& s, const rStreamSignature& sig) {
  s << "#!" << sig.GetType().c_str() << '\n';
  return s;
}

// sig is only compared, never filled in. Once a text stream has recorded its signature, the check
// takes no characters and may be repeated.
rStream& operator>>(rStream& s, const rStreamSignature& sig) {
  if (s.GetError()) return s;
  s.Peek();  // a text stream skips and records the signature on its first read
  rString found = s.GetSignature();
  if (found.IsEmpty()) {
    // Binary streams and streams with the skip turned off carry the line still.
    int c = s.GetChar();
    if (c == '#' && s.Peek() == '!') {
      s.GetChar();
      s.ReadLine(found);
    } else if (c >= 0) {
      s.Unget(c);
    }
  }
  if (!(found == sig.GetType()))
    s.SetError(rStream::FormatError,
               found.IsEmpty() ? Format("Missing signature \"#!%s\"", sig.GetType().c_str())
                               : Format("Signature \"#!%s\" expected, found \"#!%s\"",
                                        sig.GetType().c_str(), found.c_str()));
  return s;
}

// --- rString items ------------------------------------------------------------

void rString::Write(rStream& s) const {
  if (s.GetError()) return;
  // The reader's budget of one item: a longer text would save a file that
  // does not open again.
  if (std::size_t(Length()) > rStream::MaxItemLength()) {
    s.SetError(rStream::WriteError,
               Format("Text of %zu bytes too long to write (more than the limit of %zu bytes of one item)",
                      std::size_t(Length()), rStream::MaxItemLength()));
    return;
  }
  // The limit above counts the text without its quotes and added backslashes, just as Read counts
  // the characters it keeps.
  const rString quoted = Quoted();
  s.WriteBytes(quoted.c_str(), std::size_t(quoted.Length()));
}

// The string changes only on success. A bare word has at least one character, so an empty text can
// be read only from a pair of quotes.
bool rString::Read(rStream& s) {
  if (s.GetError()) return false;
  // Leading blanks, then either a quoted item or a bare word up to a blank.
  s.SkipBlanks();
  const int line = s.GetLine(), column = s.GetColumn();
  int c = s.GetChar();
  if (c < 0) {
    s.SetError(rStream::EndOfStream, "Unexpected end of stream");
    return false;
  }
  if (c == 0) {
    s.SetError(rStream::FormatError, Format("Unexpected NUL byte at %s", s.GetLocation().c_str()));
    return false;
  }
  if (c != '"') {
    // A bare word: old files and hand-written text.
    std::string w(1, char(c));
    TakeRun(s, endsWord, &w, rStream::MaxWordLength);
    if (!endsWord(s.Peek())) {
      s.FailTooLong("Word", rStream::MaxWordLength, line, column);
      return false;
    }
    s_ = std::move(w);
    return true;
  }
  std::string out;
  const std::size_t bound = rStream::MaxItemLength();
  for (;;) {
    // The plain run up to a quote or a backslash, then that character.
    TakeRun(s, [](int ch) { return ch == '"' || ch == '\\'; }, &out, bound);
    c = s.GetChar();
    if (c < 0) break;
    if (c == '"') {
      s_ = std::move(out);
      return true;
    }
    // Stands after the test for the closing quote, so an item of exactly bound bytes is accepted.
    if (out.size() >= bound) {
      s.FailTooLong("Quoted text", bound, line, column);
      return false;
    }
    // \" and \\ are the only escapes (see Quoted); any other backslash is
    // literal, so "C:\new\table" of an older writer reads unchanged.
    if (c == '\\') {
      int n = s.Peek();
      if (n == '"' || n == '\\') c = s.GetChar();
    }
    out += char(c);
  }
  s.SetError(rStream::EndOfStream, "Unterminated string");
  return false;
}

// --- memory and file streams ----------------------------------------------------

std::size_t rMemoryStream::DoRead(void* buf, std::size_t n) {
  // Reading moves pos_ while DoWrite appends at the end, so written data comes back in order. With
  // nothing left take is 0, which Fill takes for the end.
  std::size_t take = std::min(n, data_.size() - pos_);
  std::memcpy(buf, data_.data() + pos_, take);
  pos_ += take;
  return take;
}

std::size_t rMemoryStream::DoWrite(const void* data, std::size_t n) {
  data_.append(static_cast<const char*>(data), n);
  return n;
}

// The lowest bit changes only how the stream treats its data; the file is opened in binary mode in
// each case, so line ends are not translated. Mode 2 truncates, 6 appends, 14 truncates again, and
// any mode without the bit 2 reads.
rFileStream::rFileStream(const char* path, int mode) {
  SetBinary(mode & 1);
  SetUriText(path ? path : "");
  const char* m = "rb";
  if (mode & 2) m = (mode & 8) || !(mode & 4) ? "wb" : "ab";
  // Every write mode creates a missing file; truncation is the default of
  // writing, appending needs create without truncate.
  if ((mode & 2) && (mode & 8)) m = "wb";
  file_ = path ? std::fopen(path, m) : nullptr;
  if (!file_) {
    SetError(OpenError, Format("Cannot open \"%s\": %s", path ? path : "", std::strerror(errno)));
    // A closed stream reads as ended and ignores writes, so a caller that does not check gets no
    // data and finds the error still set.
    SetOpen(false);
  }
}

rFileStream::~rFileStream() { Close(); }

std::size_t rFileStream::DoRead(void* buf, std::size_t n) {
  if (!file_) return 0;
  std::size_t got = std::fread(buf, 1, n, file_);
  // A short count is normal at the end of a file; ferror tells a failure from it.
  if (got < n && std::ferror(file_)) SetError(ReadError, "Read error");
  return got;
}

std::size_t rFileStream::DoWrite(const void* data, std::size_t n) {
  return file_ ? std::fwrite(data, 1, n, file_) : 0;
}

void rFileStream::DoFlush() {
  if (file_ && std::fflush(file_) != 0) SetError(WriteError, "Write error");
}

void rFileStream::DoClose() {
  if (file_) {
    // fclose may still have bytes to write, so it can fail too. The handle is gone either way,
    // hence the null.
    if (std::fclose(file_) != 0) SetError(WriteError, "Write error");
    file_ = nullptr;
  }
}
