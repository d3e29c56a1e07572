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

// The tokens of text, ending with one End token placed after the last
// non-blank character. Throws rMathException "Syntax Error" for a character
// that starts no token, an unterminated string or a number out of range.
std::vector<Token> Tokenize(const char* text);

// The character offset of byte offset b in text (UTF-8).
int CharOffset(const char* text, int b);

}  // namespace rmath
