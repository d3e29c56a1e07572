#pragma once
// The text token format of the component tree: what every reader and writer
// of a node, node class, behaviour, attribute or connection block shares.
//
// A block is a keyword, a quoted class or type name, and a braced list of
// entries, one "Key value" per line, with nested blocks among them:
//
//   Node "rSimGroup"
//   {
//   Name "Cell"
//   Id 1
//   NodeClass
//   { ... }
//   Functionality "rSimBoolSignal"
//   { ... }
//   Location 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1
//   Level 0
//   Node "rSimResource"
//   { ... }
//   }
//
// Where a key is expected, a token that begins with "//" skips the rest of
// its line and one that begins with "/*" skips up to and including the next
// "*/" (a token such as "/*a*/" does not close itself). A key that no class
// reads is reported ("Unknown token encountered: <key>") on the stream's
// message context, or the main one, and a braced section right after it is
// skipped with everything nested in it; a plain value after it is not
// skipped and is read as the next key.
//
// Every braced block is read with rTokenBlock (foundation/rtokenblock.h):
// one rule for "{" and "}" (a quoted "}" is a value) and one nesting bound
// per stream, 256 levels, beyond which the stream fails with "Nesting too
// deep ..." naming the file and line.
//
// Reading errors are thrown as rMessage with a translated text; a stream
// failure carries the stream's own error text as the inner message.
#include <cstddef>

#include "foundation/rstring.h"

class rFunctionality;
class rMessage;
class rMessageContext;
class rSimAttribute;
class rSimNode;
class rStream;

namespace rSimTokens {

// The memory one table may take that a number read from a file sizes (a
// signal map's port table, a signal adapter's table, a kinematic container's
// joint map): a number that would make the reader allocate beyond it is
// refused where it is read, with a message naming it.
constexpr std::size_t kTableBudget = std::size_t(64) << 20;  // bytes

// True when count entries of entryBytes each fit kTableBudget (count >= 0).
constexpr bool FitsTableBudget(long long count, std::size_t entryBytes) {
  return count >= 0 && (entryBytes == 0 || std::size_t(count) <= kTableBudget / entryBytes);
}

// Reads the next token where a key is expected (default token rules). False
// when nothing could be read: the stream failed or ended.
bool ReadKey(rStream* s, rString& key);

// When key opens a comment ("//" or "/*"), skips the comment and answers
// true; otherwise reads nothing and answers false.
bool SkipComment(rStream* s, const rString& key);

// Posts "Unknown token encountered: <key>" and skips a braced section that
// follows. Throws "File corrupted" when the section cannot be skipped (with
// the tokenizer's text as inner message).
void SkipUnknown(rStream* s, const rString& key);

// Steps over the braced section that may follow (nothing when none does);
// throws "File corrupted" when it cannot be skipped.
void SkipSection(rStream* s);

// A comment or a key that no class reads: SkipComment, else SkipUnknown.
void SkipUnrecognised(rStream* s, const rString& key);

// The message context of the stream, or the main one.
rMessageContext* MessagesOf(rStream* s);

// A message with the translation of text and, when the stream has an error
// text, that text as its inner message.
rMessage StreamMessage(const char* text, rStream* s);

// Throws StreamMessage(text, s) when the stream is in error.
void CheckStream(rStream* s, const char* text);

// Loaders of nested blocks that the tree reader hands on to. The node
// loader, the behaviour loader and the attribute loader install themselves
// here; until one is installed, the block is handled as by a factory that
// knows no class: a child block gives no node ("Error reading node"), a
// behaviour block is reported and skipped, an attribute block fails with
// the loader's status text.
using NodeLoader = rSimNode* (*)(rStream* s, const char* keyword, rSimNode* parent);
using FunctionalityLoader = rFunctionality* (*)(rStream* s, rSimNode* node);
// On null, status holds the text to throw.
using AttributeLoader = rSimAttribute* (*)(rStream* s, rString& status);

void SetNodeLoader(NodeLoader loader);
void SetFunctionalityLoader(FunctionalityLoader loader);
void SetAttributeLoader(AttributeLoader loader);
NodeLoader GetNodeLoader();
FunctionalityLoader GetFunctionalityLoader();
AttributeLoader GetAttributeLoader();

rSimNode* LoadNode(rStream* s, const char* keyword, rSimNode* parent);
rFunctionality* LoadFunctionality(rStream* s, rSimNode* node);
rSimAttribute* LoadAttribute(rStream* s, rString& status);

}  // namespace rSimTokens
