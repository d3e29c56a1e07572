// Token reading, shared by the stream and the string forms.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "rstreamrun.h"

namespace {

// A set of characters (white space, separators) as a bit table: every
// character read is one look-up.
class CharSet {
public:
  explicit CharSet(const std::uint64_t* bits) : bits_(bits) {}
  // NUL and the end (-1) are in no set.
  bool Has(int c) const { return c > 0 && (bits_[(c & 255) >> 6] >> (c & 63) & 1); }

private:
  const std::uint64_t* bits_;
};

bool in(const CharSet& set, int c) { return set.Has(c); }

void MakeTable(const rString& set, std::uint64_t* bits) {
  for (int i = 0; i < 4; ++i) bits[i] = 0;
  for (unsigned char b : set.Str()) bits[b >> 6] |= std::uint64_t(1) << (b & 63);
}

using rstream_detail::kUnbounded;

// A character source over a stream: one character of look-ahead, and runs of
// characters taken straight from the stream's buffer.
struct StreamSource {
  static constexpr bool bounded = true;  // text from outside: length bounds apply
  rStream& s;
  int line = 0, column = 0;  // where the token began
  int Peek() { return s.Peek(); }
  int Get() { return s.GetChar(); }
  void Mark() {
    line = s.GetLine();
    column = s.GetColumn();
  }
  // A run of characters taken from the stream's buffer (see TakeRun).
  template <class Stop>
  void Run(Stop stop, std::string* out, std::size_t limit) {
    rstream_detail::TakeRun(s, stop, out, limit);
  }
};

// A character source over a string, cut at the end.
struct StringSource {
  static constexpr bool bounded = false;  // already in memory
  const std::string& s;
  std::size_t pos = 0;
  int Peek() const { return pos < s.size() ? (unsigned char)s[pos] : -1; }
  int Get() { return pos < s.size() ? (unsigned char)s[pos++] : -1; }
  void Mark() {}
  template <class Stop>
  void Run(Stop stop, std::string* out, std::size_t limit) {
    std::size_t from = pos;
    std::size_t max = s.size() - pos;
    if (out) max = std::min(max, limit > out->size() ? limit - out->size() : 0);
    while (pos - from < max && !stop((unsigned char)s[pos])) ++pos;
    if (out) out->append(s, from, pos - from);
  }
};

// WordTooLong, TextTooLong and QuotedTooLong: the token passed
// rStream::MaxWordLength (a word), rStream::MaxTextLength (a cut read) or
// rStream::MaxItemLength() (a quoted item); Nul: a NUL byte stood where a
// word read expected a token.
enum class Result { Token, End, Unterminated, WordTooLong, TextTooLong, QuotedTooLong, Nul };

// Reads the next token into text (emptied first) and hands it to token.
template <class Source>
Result readToken(Source& src, rStringToken& token, std::string& text) {
  const std::uint64_t* tables = token.CharTables();
  const CharSet ws(tables);
  const CharSet seps(tables + 4);
  // A word read: the separators hold a blank.
  const bool word = tables[4] >> ' ' & 1;
  text.clear();

  // Tables for the runs: the characters (0 to 255) that blanks may hold,
  // and those that end a word (a separator, white space, NUL). The sets'
  // own tables never hold NUL.
  std::uint64_t skip[4], wordEnd[4];
  for (int i = 0; i < 4; ++i) {
    skip[i] = word ? tables[i] : tables[i] & ~tables[4 + i];
    wordEnd[i] = tables[i] | tables[4 + i];
  }
  wordEnd[0] |= 1;
  auto has = [](const std::uint64_t* t, int ch) { return (t[ch >> 6] >> (ch & 63) & 1) != 0; };

  // Leading white space; a cut read does not skip its own separators.
  src.Run([&](int ch) { return !has(skip, ch); }, nullptr, kUnbounded);
  int c = src.Peek();
  if (c < 0) {
    token.SetToken(std::string(), -1, false);
    return Result::End;
  }

  src.Mark();
  if (!word) {
    src.Run([&](int ch) { return has(tables + 4, ch); }, &text,
            Source::bounded ? rStream::MaxTextLength : kUnbounded);
    int delim = -1;
    c = src.Get();
    if (c >= 0) {
      if (!in(seps, c)) return Result::TextTooLong;
      delim = c;
    }
    while (!text.empty() && in(ws, (unsigned char)text.back()) && !in(seps, (unsigned char)text.back()))
      text.pop_back();
    token.SetToken(std::move(text), delim, false);
    return Result::Token;
  }

  if (c == 0) {
    // Binary data is no token: a word read does not run on over it.
    src.Get();
    token.SetToken(std::string(), 0, false);
    return Result::Nul;
  }

  if (in(seps, c) && !in(ws, c)) {
    src.Get();
    text.assign(1, char(c));
    token.SetToken(std::move(text), c, false);
    return Result::Token;
  }

  if (c == '"' && !in(seps, '"')) {
    // One quoted item, kept as written; \" and \\ do not end it. The bound
    // counts the text between the quotes, as rString::Read does.
    text += char(src.Get());
    const std::size_t bound = Source::bounded ? rStream::MaxItemLength() : kUnbounded;
    for (;;) {
      src.Run([](int ch) { return ch == '"' || ch == '\\'; }, &text, bound == kUnbounded ? bound : bound + 1);
      c = src.Get();
      if (c < 0) break;
      if (c != '"' && Source::bounded && text.size() > bound) return Result::QuotedTooLong;
      text += char(c);
      if (c == '"') {
        token.SetToken(std::move(text), '"', true);
        return Result::Token;
      }
      if (c == '\\') {
        int n = src.Peek();
        if (n == '"' || n == '\\') text += char(src.Get());
      }
    }
    token.SetToken(std::move(text), -1, true);
    return Result::Unterminated;
  }

  src.Run([&](int ch) { return has(wordEnd, ch); }, &text, Source::bounded ? rStream::MaxWordLength : kUnbounded);
  c = src.Peek();
  int delim = -1;
  if (c >= 0) {
    if (!(in(seps, c) || in(ws, c) || c == 0)) return Result::WordTooLong;
    delim = c;
  }
  token.SetToken(std::move(text), delim, false);
  return Result::Token;
}

}  // namespace

const std::uint64_t* rStringToken::CharTables() const {
  if (!tablesMade_) {
    MakeTable(whiteSpace_, tables_);
    MakeTable(separators_, tables_ + 4);
    tablesMade_ = true;
  }
  return tables_;
}

rStream& operator>>(rStream& s, rStringToken& token) {
  if (s.GetError()) {
    token.SetToken(std::string(), -1, false);
    return s;
  }
  StreamSource src{s};
  // The token's own text is the buffer, so a reader that keeps one token
  // reads every word without allocating.
  std::string& text = token.Str();
  switch (readToken(src, token, text)) {
    case Result::End:
      // No text: readers tell a premature end from a real error by this.
      s.SetError(rStream::EndOfStream);
      break;
    case Result::Unterminated:
      s.SetError(rStream::EndOfStream, "Unterminated string");
      break;
    case Result::WordTooLong:
      token.SetToken(std::string(), -1, false);
      s.FailTooLong("Word", rStream::MaxWordLength, src.line, src.column);
      break;
    case Result::TextTooLong:
      token.SetToken(std::string(), -1, false);
      s.FailTooLong("Text", rStream::MaxTextLength, src.line, src.column);
      break;
    case Result::QuotedTooLong:
      token.SetToken(std::string(), -1, false);
      s.FailTooLong("Quoted text", rStream::MaxItemLength(), src.line, src.column);
      break;
    case Result::Nul:
      s.SetError(rStream::FormatError, Format("Unexpected NUL byte at %s", s.GetLocation().c_str()));
      break;
    case Result::Token:
      break;
  }
  return s;
}

rString& operator>>(rString& src, rStringToken& token) {
  StringSource in{src.Str()};
  std::string text;
  readToken(in, token, text);
  std::size_t used = in.pos;
  // A white-space delimiter of a word read is cut with the token.
  if (token.IsWordRead() && !token.IsQuoted() && token.GetDelimiter() >= 0 &&
      token.GetWhiteSpace().Pos(char(token.GetDelimiter())) >= 0 && used < src.Str().size())
    ++used;
  src.Str().erase(0, used);
  return src;
}
