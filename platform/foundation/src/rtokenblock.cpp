#include "foundation/rtokenblock.h"

#include "foundation/rassert.h"
#include "foundation/rtokenizer.h"

// --- rNestingGuard -------------------------------------------------------------

bool rNestingGuard::Enter(rStream& s) {
  Leave();
  if (s.nesting_ >= MaxDepth) {
    s.SetError(rStream::FormatError,
               Format("Nesting too deep (more than %d levels) at %s", MaxDepth, s.GetLocation().c_str()));
    return false;
  }
  ++s.nesting_;
  stream_ = &s;
  return true;
}

void rNestingGuard::Leave() {
  if (!stream_) return;
  --stream_->nesting_;
  stream_ = nullptr;
}

// --- rTokenBlock ----------------------------------------------------------------

bool rTokenBlock::Open() {
  rStringToken found;
  return Open(found);
}

bool rTokenBlock::Open(rStringToken& found) {
  if (!rASSERT(s_ && !level_.IsHeld() && !closed_)) return false;
  *s_ >> found;
  if (s_->GetError() != rStream::NoError || found.IsQuoted() || found != "{") return false;
  return Enter();
}

bool rTokenBlock::Enter() {
  if (!rASSERT(s_ && !level_.IsHeld() && !closed_)) return false;
  return level_.Enter(*s_);
}

bool rTokenBlock::Next(rStringToken& key) {
  if (!level_.IsHeld()) {
    // Not opened, or closed already: nothing more belongs to the block.
    rASSERT(closed_);
    key.SetToken(std::string(), -1, false);
    return false;
  }
  *s_ >> key;
  if (s_->GetError() != rStream::NoError) return false;
  if (!key.IsQuoted() && key == "}") {
    closed_ = true;
    level_.Leave();
    return false;
  }
  return true;
}

bool rTokenBlock::SkipComment(rStream& s, const rString& key) {
  // Read character by character: a comment is skipped, never held, so it
  // needs no length bound.
  if (key.StartsWith("//")) {
    for (int c = s.GetChar(); c >= 0 && c != '\n'; c = s.GetChar()) {
    }
    return true;
  }
  if (key.StartsWith("/*")) {
    // Up to the next star that a slash follows, after the opening token: the
    // opening token itself never closes the comment.
    for (int c = s.GetChar(); c >= 0; c = s.GetChar()) {
      if (c == '*' && s.Peek() == '/') {
        s.GetChar();
        break;
      }
    }
    return true;
  }
  return false;
}

bool rTokenBlock::SkipSection(rStream& s, rString* fault) {
  try {
    rNwFormatTokenizer tokenizer(s);
    if (tokenizer.IsSection()) {
      tokenizer.EnterSection();
      tokenizer.LeaveSection();
    }
    if (tokenizer.IsOk()) return true;
    if (fault) *fault = tokenizer.GetErrorText();
  } catch (const rException& e) {
    if (fault) *fault = e.GetError();
  }
  return false;
}
