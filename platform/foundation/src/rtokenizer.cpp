/*
 * Recognises and skips sections in braces, one character at a time, without keeping their text.
 * IsSection looks for the opening brace, EnterSection takes it, and LeaveSection reads on to the
 * brace that closes it, passing over quoted strings on the way. Errors leave through Fail, which
 * throws, so no code after a Fail call runs.
 */
#include "foundation/rtokenizer.h"

#include "foundation/rassert.h"
#include "foundation/rtokenblock.h"

namespace {
bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

rNwFormatTokenizer::rNwFormatTokenizer(rStream& stream)
    : input_(new rStreamTokenInput(stream)), owns_(true) {}

rNwFormatTokenizer::rNwFormatTokenizer(rStreamTokenInput& input) : input_(&input), owns_(false) {}

rNwFormatTokenizer::rNwFormatTokenizer(rStreamTokenInput* input, bool owns) : input_(input), owns_(owns) {}

rNwFormatTokenizer::~rNwFormatTokenizer() {
  if (owns_) delete input_;
}

void rNwFormatTokenizer::Fail(const rString& text) {
  if (!failed_) error_ = text;
  failed_ = true;
  throw FormatException(text);
}

bool rNwFormatTokenizer::IsSection() {
  if (!IsOk()) return false;
  int c = input_->GetChar();
  while (isBlank(c)) c = input_->GetChar();
  // Blanks are used up, but the first other character goes back, so the test can be repeated.
  if (c >= 0) input_->Unget(c);
  return c == '{';
}

void rNwFormatTokenizer::EnterSection() {
  if (!IsOk()) Fail("Section expected: the input is not usable");
  if (!IsSection()) Fail(Format("Section expected at %s", input_->GetLocation().c_str()));
  openedAt_ = input_->GetLocation();
  input_->GetChar();
  ++depth_;
}

void rNwFormatTokenizer::SkipQuoted() {
  for (int c = input_->GetChar(); c >= 0; c = input_->GetChar()) {
    if (c == '"') return;
    if (c == '\\') {
      int n = input_->Peek();
      if (n == '"' || n == '\\') input_->GetChar();
    }
  }
  Fail(Format("Unterminated string in the section that begins at %s", openedAt_.c_str()));
}

void rNwFormatTokenizer::LeaveSection() {
  if (!rASSERT(depth_ > 0)) return;
  if (!IsOk()) Fail("Cannot leave the section: the input is not usable");
  // Skipping keeps a count, not a recursion, but a section still nests no
  // deeper than a block may: the same bound, counted from the blocks the
  // stream's readers hold open.
  rStream* stream = input_->GetStream();
  // With 3 blocks held open by readers, the section may nest to MaxDepth - 3 levels, its own
  // included.
  const int limit = rNestingGuard::MaxDepth - (stream ? stream->GetNestingDepth() : 0);
  // EnterSection has read one brace already, so "{a {b} c}" goes 1, 2, 1, 0.
  int level = 1;
  for (int c = input_->GetChar(); c >= 0; c = input_->GetChar()) {
    if (c == '"') {
      SkipQuoted();
    } else if (c == '{') {
      if (++level > limit)
        Fail(Format("Nesting too deep (more than %d levels) at %s", rNestingGuard::MaxDepth,
                    input_->GetLocation().c_str()));
    } else if (c == '}' && --level == 0) {
      --depth_;
      return;
    }
  }
  if (!input_->IsOk())
    Fail(Format("Read error in the section that begins at %s: %s", openedAt_.c_str(),
                input_->GetStream()->GetErrorText().c_str()));
  Fail(Format("Unexpected end of stream in the section that begins at %s", openedAt_.c_str()));
}
