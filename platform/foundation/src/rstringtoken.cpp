// Token reading, shared by the stream and the string forms.
#include <cstdint>
#include <string>

#include "foundation/rstream.h"
#include "foundation/rstring.h"

namespace {

// A set of characters (white space, separators) as a table, made once per
// token so that every character read is one look-up.
class CharSet {
public:
  explicit CharSet(const rString& set) {
    for (unsigned char b : set.Str()) bits_[b >> 6] |= std::uint64_t(1) << (b & 63);
  }
  // NUL and the end (-1) are in no set.
  bool Has(int c) const { return c > 0 && (bits_[(c & 255) >> 6] >> (c & 63) & 1); }

private:
  std::uint64_t bits_[4] = {};
};

bool in(const CharSet& set, int c) { return set.Has(c); }

// A character source over a stream: one character of look-ahead.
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
};

// A character source over a string, cut at the end.
struct StringSource {
  static constexpr bool bounded = false;  // already in memory
  const std::string& s;
  std::size_t pos = 0;
  int Peek() const { return pos < s.size() ? (unsigned char)s[pos] : -1; }
  int Get() { return pos < s.size() ? (unsigned char)s[pos++] : -1; }
  void Mark() {}
};

// WordTooLong and TextTooLong: the token passed rStream::MaxWordLength (a
// word) or rStream::MaxTextLength (a quoted item, a cut read); Nul: a NUL
// byte stood where a word read expected a token.
enum class Result { Token, End, Unterminated, WordTooLong, TextTooLong, Nul };

template <class Source>
Result readToken(Source& src, rStringToken& token) {
  const CharSet ws(token.GetWhiteSpace());
  const CharSet seps(token.GetSeparators());
  const bool word = token.IsWordRead();

  // Leading white space; a cut read does not skip its own separators.
  int c = src.Peek();
  while (in(ws, c) && (word || !in(seps, c))) {
    src.Get();
    c = src.Peek();
  }
  if (c < 0) {
    token.SetToken(std::string(), -1, false);
    return Result::End;
  }

  src.Mark();
  std::string text;
  if (!word) {
    int delim = -1;
    for (c = src.Get(); c >= 0; c = src.Get()) {
      if (in(seps, c)) {
        delim = c;
        break;
      }
      if (Source::bounded && text.size() >= rStream::MaxTextLength) return Result::TextTooLong;
      text += char(c);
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
    token.SetToken(std::string(1, char(c)), c, false);
    return Result::Token;
  }

  if (c == '"' && !in(seps, '"')) {
    // One quoted item, kept as written; \" and \\ do not end it.
    text += char(src.Get());
    for (c = src.Get(); c >= 0; c = src.Get()) {
      // The bound counts the text between the quotes, as rString::Read does.
      if (c != '"' && Source::bounded && text.size() > rStream::MaxTextLength) return Result::TextTooLong;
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

  int delim = -1;
  for (c = src.Peek(); c >= 0; c = src.Peek()) {
    if (in(seps, c) || in(ws, c) || c == 0) {
      delim = c;
      break;
    }
    if (Source::bounded && text.size() >= rStream::MaxWordLength) return Result::WordTooLong;
    text += char(src.Get());
  }
  token.SetToken(std::move(text), delim, false);
  return Result::Token;
}

}  // namespace

rStream& operator>>(rStream& s, rStringToken& token) {
  if (s.GetError()) {
    token.SetToken(std::string(), -1, false);
    return s;
  }
  StreamSource src{s};
  switch (readToken(src, token)) {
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
      s.FailTooLong(token.IsWordRead() ? "Quoted text" : "Text", rStream::MaxTextLength, src.line, src.column);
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
  readToken(in, token);
  std::size_t used = in.pos;
  // A white-space delimiter of a word read is cut with the token.
  if (token.IsWordRead() && !token.IsQuoted() && token.GetDelimiter() >= 0 &&
      token.GetWhiteSpace().Pos(char(token.GetDelimiter())) >= 0 && used < src.Str().size())
    ++used;
  src.Str().erase(0, used);
  return src;
}
