#pragma once
// The section tokenizer of the token text. Readers that meet a key they do not
// know use it to step over the braced section that may follow:
//
//   rNwFormatTokenizer tok(stream);          // owns its token input
//   if (tok.IsSection()) { tok.EnterSection(); tok.LeaveSection(); }
//   if (!tok.IsOk()) ...                     // corrupt file
//
// Skipping counts nested braces and steps over quoted items (with the \" and
// \\ escapes of rString::Write), so braces inside quotes do not count. A
// stream that ends inside a section throws FormatException and leaves the
// tokenizer not ok, and so does a section that nests deeper than the bound of
// the token text (rNestingGuard::MaxDepth, counted from the blocks that the
// stream's readers hold open): skipping keeps a count, but the text is as
// hostile as any other. Readers usually skip through rTokenBlock::SkipSection.
#include <memory>

#include "foundation/rexception.h"
#include "foundation/rstream.h"

// The character input of the tokenizer: a stream, never owned.
class rStreamTokenInput {
public:
  explicit rStreamTokenInput(rStream& s) : s_(&s) {}
  explicit rStreamTokenInput(rStream* s) : s_(s) {}
  virtual ~rStreamTokenInput() = default;
  rStreamTokenInput(const rStreamTokenInput&) = delete;
  rStreamTokenInput& operator=(const rStreamTokenInput&) = delete;

  // -1 at the end, or without a stream.
  int GetChar() { return s_ ? s_->GetChar() : -1; }
  int Peek() { return s_ ? s_->Peek() : -1; }
  void Unget(int c) {
    if (s_) s_->Unget(c);
  }
  // The stream exists and has not failed.
  bool IsOk() const { return s_ && s_->GetError() == rStream::NoError; }
  rStream* GetStream() const { return s_; }
  rString GetLocation() const { return s_ ? s_->GetLocation() : rString("<no stream>"); }

private:
  rStream* s_;
};

class rNwFormatTokenizer {
public:
  // A malformed section or value; the text says what and where.
  class FormatException : public rException {
  public:
    using rException::rException;
    const char* GetType() const override { return "rNwFormatTokenizer::FormatException"; }
  };

  // Over a stream, with a token input of its own.
  explicit rNwFormatTokenizer(rStream& stream);
  // Over an input that the caller keeps.
  explicit rNwFormatTokenizer(rStreamTokenInput& input);
  // Over an input that the tokenizer deletes when owns is true.
  rNwFormatTokenizer(rStreamTokenInput* input, bool owns);
  ~rNwFormatTokenizer();
  rNwFormatTokenizer(const rNwFormatTokenizer&) = delete;
  rNwFormatTokenizer& operator=(const rNwFormatTokenizer&) = delete;

  // True when the next character that is not white space is "{" (the white
  // space is consumed, the brace is not).
  bool IsSection();
  // Consumes the "{" of the section that follows; throws when none follows.
  void EnterSection();
  // Skips the rest of the innermost entered section, up to and including its
  // matching "}"; throws when the input ends first.
  void LeaveSection();
  // No format error so far and the input is usable.
  bool IsOk() const { return !failed_ && input_ && input_->IsOk(); }
  // The number of sections entered and not left.
  int GetDepth() const { return depth_; }
  // The text of the first format error, or empty.
  const rString& GetErrorText() const { return error_; }
  rStreamTokenInput* GetInput() const { return input_; }

  // The next value, read with the stream operator of T; throws when it fails.
  template <class T>
  T ValueT() {
    T v{};
    rStream* s = input_ ? input_->GetStream() : nullptr;
    if (!s || !IsOk()) Fail("No value: the input is not usable");
    *s >> v;
    if (s->GetError()) Fail(Format("Value expected at %s: %s", s->GetLocation().c_str(), s->GetErrorText().c_str()));
    return v;
  }

private:
  [[noreturn]] void Fail(const rString& text);
  void SkipQuoted();

  rStreamTokenInput* input_;
  bool owns_;
  bool failed_ = false;
  int depth_ = 0;
  rString error_;
  rString openedAt_;  // where the innermost open section began, for messages
};
