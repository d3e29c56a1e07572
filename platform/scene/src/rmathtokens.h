#pragma once
// The expression language's tokens, shared by the parser and the conversion
// of the older statement form. Offsets are byte offsets into the text;
// CharOffset turns them into the character offsets that errors report.
#include <string>
#include <vector>

#include "foundation/rstring.h"

namespace rmath {

enum class TokKind { End, Int, Float, Symbol, String, Operator };

struct Token {
  TokKind kind = TokKind::End;
  int start = 0;  // bytes
  int end = 0;    // bytes, exclusive
  int ival = 0;
  double dval = 0.0;
  std::string text;  // symbol name, string value or operator
};

// Reads the tokens of a text one at a time. The text must outlive the
// scanner.
class Scanner {
public:
  explicit Scanner(const char* text);
  // The next token into t and true; at the end of the text, the End token
  // (placed after the last non-blank character) and false. Throws
  // rMathException as Tokenize does; the scanner then stays where it was.
  bool Next(Token& t);

private:
  const char* text_;
  int len_;
  int pos_ = 0;
  int lastEnd_ = 0;
  bool operandExpected_ = true;
};

// The tokens of text, ending with one End token placed after the last
// non-blank character. Throws rMathException "Syntax Error" for a character
// that starts no token, an unterminated string or a number out of range.
std::vector<Token> Tokenize(const char* text);

// The character offset of byte offset b in text (UTF-8).
int CharOffset(const char* text, int b);

}  // namespace rmath
