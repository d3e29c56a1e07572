#pragma once
// The tokens of an expression text (docs/expressions.md), one at a time, for
// code that shows a text by its parts: an editor colours each token by its
// kind and marks the range of the first error. Offsets and lengths count
// characters (UTF-8 code points) of the text given, as the ranges of
// rMathException do. Parsing stays with rMathNode::MakeNode; the tokens here
// are those it reads.
#include <memory>
#include <string>

#include "foundation/rstring.h"

class rMathException;

class rMathTokenizer {
public:
  // One token; its kind is its class.
  class Token {
  public:
    Token(const Token&) = default;
    Token& operator=(const Token&) = delete;
    virtual ~Token();
    // A new token equal to this one; the caller owns it.
    virtual Token* Copy() const = 0;

    // Start offset and length, in characters of the text.
    int GetStart() const { return start_; }
    int GetLength() const { return length_; }
    // The token's characters as they stand in the text.
    const rString& GetText() const { return text_; }

  protected:
    Token(int start, int length, rString text) : start_(start), length_(length), text_(std::move(text)) {}

  private:
    int start_;
    int length_;
    rString text_;
  };

  // A name: a variable or a function ("J1", "Beh::Var", "Tx").
  class Symbol : public Token {
  public:
    Symbol(int start, int length, rString text) : Token(start, length, std::move(text)) {}
    Token* Copy() const override { return new Symbol(*this); }
  };
  // An operator or parenthesis ("+", "<=", "(", ",").
  class Operator : public Token {
  public:
    Operator(int start, int length, rString text) : Token(start, length, std::move(text)) {}
    Token* Copy() const override { return new Operator(*this); }
  };
  // A whole number (decimal or 0x hex).
  class Int : public Token {
  public:
    Int(int start, int length, rString text, int value) : Token(start, length, std::move(text)), value_(value) {}
    Token* Copy() const override { return new Int(*this); }
    int GetValue() const { return value_; }

  private:
    int value_;
  };
  // A number with a "." or an exponent.
  class Float : public Token {
  public:
    Float(int start, int length, rString text, double value) : Token(start, length, std::move(text)), value_(value) {}
    Token* Copy() const override { return new Float(*this); }
    double GetValue() const { return value_; }

  private:
    double value_;
  };
  // A quoted text; the value has its escapes replaced.
  class String : public Token {
  public:
    String(int start, int length, rString text, rString value)
        : Token(start, length, std::move(text)), value_(std::move(value)) {}
    Token* Copy() const override { return new String(*this); }
    const rString& GetValue() const { return value_; }

  private:
    rString value_;
  };

  rMathTokenizer();
  rMathTokenizer(const rMathTokenizer&) = delete;
  rMathTokenizer& operator=(const rMathTokenizer&) = delete;
  ~rMathTokenizer();

  // Starts over on the characters [begin, end) (a copy is kept; the text
  // ends early at a NUL byte) or on a NUL-terminated text.
  void SetText(const char* begin, const char* end);
  void SetText(const char* text);

  // Reads the next token: true while one was read. False at the end of the
  // text, and at a character that starts no token (an unterminated string, a
  // number out of range); GetError then holds that failure, which is the
  // one MakeNode throws for the text. Once false, false until SetText.
  bool Next();
  // The token Next read last, owned by the tokenizer and valid until the
  // next call of Next or SetText; null before the first token and after the
  // end.
  const Token* TokenPtr() const { return token_.get(); }
  // The failure that stopped the tokens, or null.
  const rMathException* GetError() const { return error_.get(); }

private:
  struct State;
  std::string text_;
  std::unique_ptr<State> state_;
  std::unique_ptr<Token> token_;
  std::unique_ptr<rMathException> error_;
};
