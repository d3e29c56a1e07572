#pragma once
// The braced block of the token text, read in one place:
//
//   Keyword "Type"
//   {
//   Key value
//   Nested "Type"
//   { ... }
//   }
//
// Every reader of such a block (nodes, classes, behaviours and their inner
// blocks, features, variable spaces, ...) reads it with rTokenBlock, so they
// all share one rule:
//   - the block opens with a "{" that is not quoted;
//   - it closes at the first "}" read where a key is expected that is not
//     quoted; a quoted "}" is a key or value like any other text;
//   - a stream that fails or ends before the "}" leaves the block open, and
//     the caller raises its own text (each reader keeps its messages).
//
//   rTokenBlock block(s);
//   if (!block.Open()) ...                 // no "{", or too deep (stream failed)
//   rStringToken key;
//   while (block.Next(key)) ReadKey(key);  // each key, then its value
//   if (!block.IsClosed()) ...             // ended or failed before "}"
//
// Nesting is bounded per stream: every open block holds one level of the
// stream's nesting depth (rNestingGuard) until it is closed or destroyed, on
// every path out, exceptions included. Opening a block deeper than
// rNestingGuard::MaxDepth fails the stream with "Nesting too deep (more than
// 256 levels) at <uri>, line L, column C", so a file of a hundred thousand
// nested blocks is refused before the reader's recursion can exhaust the stack.
// Readers that recurse without braces hold an rNestingGuard per level.
//
// Single-threaded, like the stream it reads.
#include "foundation/rstream.h"
#include "foundation/rstring.h"

// One level of nesting on a stream, held for as long as the guard lives (or
// until Leave). Every reader that recurses on data from a stream holds one
// per level.
class rNestingGuard {
public:
  // Blocks nested deeper than this are refused.
  static constexpr int MaxDepth = 256;

  rNestingGuard() = default;  // holds nothing
  // Enter(s) at once; test IsHeld() or the stream.
  explicit rNestingGuard(rStream& s) { Enter(s); }
  ~rNestingGuard() { Leave(); }
  rNestingGuard(const rNestingGuard&) = delete;
  rNestingGuard& operator=(const rNestingGuard&) = delete;

  // Takes one level on s. At MaxDepth levels already held it takes none,
  // fails the stream (FormatError, "Nesting too deep ...", naming the place)
  // and answers false. A guard that holds a level leaves it first.
  bool Enter(rStream& s);
  // Gives the level back; nothing when none is held.
  void Leave();
  bool IsHeld() const { return stream_ != nullptr; }

private:
  rStream* stream_ = nullptr;
};

class rTokenBlock {
public:
  explicit rTokenBlock(rStream& s) : s_(&s) {}
  explicit rTokenBlock(rStream* s) : s_(s) {}

  // Reads the opening "{" with the default token rules. False when another
  // token stands there (the stream stays good), when the stream failed or
  // ended, or when the block would nest too deep (the stream fails).
  bool Open();
  // The same, reading the token into found with found's character sets, so
  // that the caller sees what stood there instead of "{".
  bool Open(rStringToken& found);
  // Takes the block's nesting level without reading a "{" (for a caller that
  // read the opening itself). False when too deep (the stream fails).
  bool Enter();

  // Reads the next key into key, with key's own character sets (a caller that
  // reads whole words passes a token whose separators are its white space).
  // False at the closing "}" (IsClosed() is then true and the nesting level
  // is given back), and false when the stream failed or ended before it.
  bool Next(rStringToken& key);
  bool IsClosed() const { return closed_; }
  rStream* GetStream() const { return s_; }

  // Where a key is expected: when key opens a comment, skips it and answers
  // true; otherwise reads nothing and answers false.
  //   "//..."  the rest of the line;
  //   "/*..."  up to and including the next "*/" after the key token (a key
  //            written "/*a*/" does not close itself).
  static bool SkipComment(rStream& s, const rString& key);

  // Steps over the braced section that may follow (nothing when none does),
  // nested braces counted, quoted items skipped whole. False when it cannot
  // be skipped (the stream ends inside it, fails, or nests too deep); fault
  // then receives the reason, which names the place. The stream itself is
  // not failed by a section that ends early.
  static bool SkipSection(rStream& s, rString* fault = nullptr);

private:
  rStream* s_;
  rNestingGuard level_;
  bool closed_ = false;
};
