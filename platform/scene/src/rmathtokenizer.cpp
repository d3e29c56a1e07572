// The tokenizer of the expression language: text to tokens (rmathtokens.h).
// The token forms are described in docs/expressions.md.
#include <charconv>
#include <cstring>

#include "foundation/rtexthook.h"
#include "rmathtokens.h"
#include "scene/rmathnode.h"

namespace rmath {

namespace {
// Plain range tests do not depend on the locale and accept negative char values, so bytes of
// non-ASCII characters match none of these classes.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The byte length of the UTF-8 character starting at text[b] (1 for
// malformed bytes).
int CharLen(const char* text, int b) {
  unsigned char c = static_cast<unsigned char>(text[b]);
  int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  // A terminating NUL is no continuation byte, so a sequence cut off by the end of the text
  // returns 1 before anything behind it is read.
  for (int i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(text[b + i]) & 0xC0) != 0x80) return 1;
  return n;
}

// b0 and b1 are byte offsets; the exception carries character offsets.
[[noreturn]] void SyntaxError(const char* text, const rString& message, int b0, int b1) {
  rMathException e(rLocalText("Syntax Error"), message, CharOffset(text, b0), CharOffset(text, b1));
  e.SetExpression(text);
  throw e;
}

// Tried before the single characters, so that "<=" does not become "<" and "=".
const char* const kOps2[] = {"||", "&&", "==", "!=", "<=", ">=", "<<", ">>", "::"};
// "=" and ";" are tokens too, though the parser has no rule for them: "a = 1" is refused there,
// not here.
const char kOps1[] = "?:|&<>+-*/%.^!~(),=;";

}  // namespace

// Counts the bytes before b that are not UTF-8 continuation bytes, stopping at a NUL. A two-byte
// character followed by "+" gives 1 for offset 2.
int CharOffset(const char* text, int b) {
  int n = 0;
  for (int i = 0; i < b && text[i]; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
  return n;
}

// len_ is computed from text_, so text_ has to be initialized first. The text is not copied and
// must outlive the scanner.
Scanner::Scanner(const char* text) : text_(text ? text : ""), len_(int(std::strlen(text_))) {}

// Returns true with a token, or false with an End token. On a syntax error it throws before pos_
// is moved. Lookahead past the current character relies on the terminating NUL.
bool Scanner::Next(Token& t) {
  const char* const text = text_;
  const int len = len_;
  int i = pos_;
  {
    while (i < len && IsBlank(text[i])) ++i;
    if (i >= len) {
      pos_ = i;
      t = Token();
      t.kind = TokKind::End;
      // End is placed behind the last token and not behind trailing blanks, so an error there
      // points at visible text.
      t.start = t.end = lastEnd_;
      return false;
    }
    t = Token();
    t.start = i;
    char c = text[i];
    // ".5" is a number in "1+.5", but after an operand, as in "a.5", the "." is an operator.
    if (IsDigit(c) || (c == '.' && IsDigit(text[i + 1]) && operandExpected_)) {
      // A hex digit must follow the "x"; otherwise "0x" is read as the number 0 and the name x.
      if (c == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && IsHex(text[i + 2])) {
        int j = i + 2;
        unsigned long long v = 0;
        while (j < len && IsHex(text[j])) {
          char h = text[j];
          // Setting bit 0x20 turns an upper-case letter into lower case. For 0x1F, v goes from 1
          // to 1 * 16 + 15 = 31.
          v = v * 16 + unsigned(IsDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
          // Tested after every digit, so v cannot overflow however long the number is. The
          // remaining digits are skipped so that the error marks the whole number.
          if (v > 0xFFFFFFFFull) {
            while (j < len && IsHex(text[j])) ++j;
            SyntaxError(text, rLocalText("Number out of range"), i, j);
          }
          ++j;
        }
        // Up to 32 bits: the bit pattern of an int, so masks such as
        // 0xFFFFFFFF keep their bits.
        t.kind = TokKind::Int;
        t.ival = int(static_cast<unsigned>(v));
        i = j;
      } else {
        int j = i;
        bool isFloat = false;
        while (j < len && IsDigit(text[j])) ++j;
        if (text[j] == '.') {
          char n = text[j + 1];
          // "2.e3" needs this lookahead because "e" could also start a name: "2.exp(1)" has no
          // digit after the "e" and is read as 2, "." and a call.
          bool exponent = (n == 'e' || n == 'E') &&
                          (IsDigit(text[j + 2]) || ((text[j + 2] == '+' || text[j + 2] == '-') && IsDigit(text[j + 3])));
          // "2.Tx(1)" is a product; "2.", "2.5" and "2.e3" are numbers.
          if (exponent || !(IsNameStart(n) || n == '(')) {
            isFloat = true;
            ++j;
            while (j < len && IsDigit(text[j])) ++j;
          }
        }
        // Without a digit after it the "e" is left alone, so "2e" is the number 2 and the name e.
        if ((text[j] == 'e' || text[j] == 'E') &&
            (IsDigit(text[j + 1]) || ((text[j + 1] == '+' || text[j + 1] == '-') && IsDigit(text[j + 2])))) {
          isFloat = true;
          j += 2;
          while (j < len && IsDigit(text[j])) ++j;
        }
        if (isFloat) {
          double d = 0.0;
          auto r = std::from_chars(text + i, text + j, d);
          if (r.ec == std::errc::result_out_of_range) SyntaxError(text, rLocalText("Number out of range"), i, j);
          t.kind = TokKind::Float;
          t.dval = d;
        } else {
          // The digits must fit an int without a sign, which is a token of its own. 2147483648 is
          // out of range and does not turn into a float.
          int v = 0;
          auto r = std::from_chars(text + i, text + j, v);
          if (r.ec == std::errc::result_out_of_range) SyntaxError(text, rLocalText("Number out of range"), i, j);
          t.kind = TokKind::Int;
          t.ival = v;
        }
        i = j;
      }
    } else if (IsNameStart(c)) {
      int j = i;
      while (j < len && IsNameChar(text[j])) ++j;
      // "Beh::Var" is one name.
      while (text[j] == ':' && text[j + 1] == ':' && IsNameStart(text[j + 2])) {
        j += 2;
        while (j < len && IsNameChar(text[j])) ++j;
      }
      t.kind = TokKind::Symbol;
      t.text.assign(text + i, std::size_t(j - i));
      i = j;
    } else if (c == '"') {
      int j = i + 1;
      std::string v;
      bool closed = false;
      while (j < len) {
        char s = text[j];
        if (s == '"') {
          closed = true;
          ++j;
          break;
        }
        // Five escapes are known: quote, backslash, n, r and t. Before any other character the
        // backslash is kept, so "\d" stays two characters.
        if (s == '\\' && j + 1 < len) {
          char n = text[j + 1];
          if (n == '"' || n == '\\') {
            v += n;
            j += 2;
            continue;
          }
          if (n == 'n' || n == 'r' || n == 't') {
            v += n == 'n' ? '\n' : n == 'r' ? '\r' : '\t';
            j += 2;
            continue;
          }
        }
        v += s;
        ++j;
      }
      if (!closed) SyntaxError(text, rLocalText("Unterminated string"), i, len);
      t.kind = TokKind::String;
      t.text = std::move(v);
      i = j;
    } else {
      t.kind = TokKind::Operator;
      for (const char* op : kOps2) {
        if (c == op[0] && text[i + 1] == op[1]) {
          t.text = std::string(op, 2);
          break;
        }
      }
      // strchr would also find the terminating NUL, but c cannot be NUL here because i is below
      // the string length.
      if (t.text.empty() && std::strchr(kOps1, c)) t.text = std::string(1, c);
      if (t.text.empty()) {
        int n = CharLen(text, i);
        SyntaxError(text, rLocalText("Unexpected character %1", rString(text + i, std::size_t(n)).c_str()), i, i + n);
      }
      i += int(t.text.size());
    }
    t.end = i;
    lastEnd_ = i;
    pos_ = i;
    // The token before decides whether "." may start a number next.
    operandExpected_ = t.kind == TokKind::Operator && t.text != ")";
  }
  return true;
}

// The End token that stops the loop is appended too, so the result is never empty; the parser's
// Peek and Take depend on that.
std::vector<Token> Tokenize(const char* text) {
  std::vector<Token> toks;
  Scanner scanner(text);
  Token t;
  while (scanner.Next(t)) toks.push_back(std::move(t));
  toks.push_back(std::move(t));
  return toks;
}

}  // namespace rmath

// ------------------------------------------------------- public tokenizer ---

#include "scene/rmathtokenizer.h"

struct rMathTokenizer::State {
  explicit State(const char* text) : scanner(text) {}
  rmath::Scanner scanner;
  bool done = false;
  // Byte and character offset reached so far: tokens come in text order, so
  // each offset is counted on from the last one (no pass over the whole text
  // per token).
  int byte = 0;
  int chars = 0;
  // b must not go down between calls, as the count only moves forward. In "é"+1, with its quotes,
  // the string takes 4 bytes but 3 characters, so the "+" at byte 4 has offset 3.
  int CharAt(const char* text, int b) {
    for (; byte < b && text[byte]; ++byte)
      if ((static_cast<unsigned char>(text[byte]) & 0xC0) != 0x80) ++chars;
    return chars;
  }
};

rMathTokenizer::Token::~Token() = default;

// Sets up an empty text so that state_ is never null when Next is called.
rMathTokenizer::rMathTokenizer() { SetText(""); }

// Defined here because destroying state_ needs the complete State type.
rMathTokenizer::~rMathTokenizer() = default;

// A null or reversed range gives an empty text. The last token and error are dropped, and the new
// State comes last because its scanner points into text_.
void rMathTokenizer::SetText(const char* begin, const char* end) {
  std::string text;
  if (begin && end && end > begin) text.assign(begin, std::size_t(end - begin));
  text_.assign(text.c_str());  // up to the first NUL, as the parser reads it
  token_.reset();
  error_.reset();
  state_ = std::make_unique<State>(text_.c_str());
}

void rMathTokenizer::SetText(const char* text) {
  const char* t = text ? text : "";
  SetText(t, t + std::strlen(t));
}

// The token of the previous call is destroyed first. A syntax error is not thrown but stored in
// error_ and ends the sequence like the end of the text, so a caller has to look at the error
// after false.
bool rMathTokenizer::Next() {
  token_.reset();
  if (state_->done) return false;
  rmath::Token t;
  bool more = false;
  try {
    more = state_->scanner.Next(t);
  } catch (const rMathException& e) {
    error_ = std::make_unique<rMathException>(e);
  }
  if (!more) {
    state_->done = true;
    return false;
  }
  const char* text = text_.c_str();
  // CharAt must be called for the start before the end, as it cannot count backwards.
  const int start = state_->CharAt(text, t.start);
  const int length = state_->CharAt(text, t.end) - start;
  rString shown(text + t.start, std::size_t(t.end - t.start));
  switch (t.kind) {
    case rmath::TokKind::Int:
      token_ = std::make_unique<Int>(start, length, shown, t.ival);
      break;
    case rmath::TokKind::Float:
      token_ = std::make_unique<Float>(start, length, shown, t.dval);
      break;
    case rmath::TokKind::Symbol:
      token_ = std::make_unique<Symbol>(start, length, shown);
      break;
    case rmath::TokKind::String:
      // shown is the source spelling with quotes and escapes; the last argument is the value with
      // the escapes resolved.
      token_ = std::make_unique<String>(start, length, shown, rString(t.text.data(), t.text.size()));
      break;
    default:
      token_ = std::make_unique<Operator>(start, length, shown);
      break;
  }
  return true;
}
