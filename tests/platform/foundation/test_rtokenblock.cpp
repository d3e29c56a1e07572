/*
 * Runs rTokenBlock and rNestingGuard over in-memory text and checks which tokens come out, how a
 * block ends and what state the stream is left in. Nested generates deep text with the outer
 * keyword cut off, and Reader consumes such text with one recursive call per block. The calls go
 * in a fixed order: Open, then Next until it returns false, then IsClosed, which tells a closing
 * brace from an early end. Blocks and guards count their levels on the stream itself, so all that
 * are alive on one stream share the bound rNestingGuard::MaxDepth.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rexception.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"

namespace {

// Reads a block the way every reader does, taking each token as a key (the
// keys here carry no values) and a key "Node" as a nested block.
struct Reader {
  std::vector<std::string> keys;
  // Raised only after Open succeeds, so a refused level leaves it at the last accepted depth.
  int deepest = 0;

  // Answers whether the block closed; records the keys in reading order.
  bool Read(rStream& s, int depth = 1) {
    rTokenBlock block(s);
    if (!block.Open()) return false;
    if (depth > deepest) deepest = depth;
    rStringToken key;
    while (block.Next(key)) {
      keys.push_back(key.Str());
      // A failed nested block ends the loop at every level above it, so no outer reader goes on
      // taking keys from a stream that has failed.
      if (key == "Node" && !Read(s, depth + 1)) return false;
    }
    // Next returns false at the closing brace and also when the text runs out; only IsClosed
    // separates the two.
    return block.IsClosed();
  }
};

std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "Node {\n";
  for (int i = 0; i < depth; ++i) text += "}\n";
  // "Node " is five characters, so depth 2 yields "{\nNode {\n}\n}\n". The depth must be at least
  // 1, since substr(5) throws on an empty string.
  return text.substr(5);  // the outermost block is opened without its keyword
}

}  // namespace

// The one rule of a block: an unquoted "{" opens it, the first unquoted "}"
// where a key is expected closes it, and a quoted "}" is text.
TEST(rTokenBlock, ReadsEveryBlockByOneRule) {
  struct Case {
    const char* name;
    const char* text;
    bool opened;
    bool closed;
    std::vector<std::string> keys;
    int error;  // of the stream afterwards
    const char* errorText;
  };
  const Case cases[] = {
      {"empty block", "{ }", true, true, {}, rStream::NoError, ""},
      {"keys and values", "{\nName \"A\"\nId 3\n}", true, true, {"Name", "\"A\"", "Id", "3"}, rStream::NoError, ""},
      {"quoted brace as value", "{ Name \"}\" }", true, true, {"Name", "\"}\""}, rStream::NoError, ""},
      {"quoted brace as key", "{ \"}\" }", true, true, {"\"}\""}, rStream::NoError, ""},
      {"quoted brace with escapes", "{ Name \"a \\\" } b\" }", true, true, {"Name", "\"a \\\" } b\""}, rStream::NoError, ""},
      {"brace without blanks", "{Id 1}", true, true, {"Id", "1"}, rStream::NoError, ""},
      {"nested block", "{ Node { a } b }", true, true, {"Node", "a", "b"}, rStream::NoError, ""},
      {"text after the close stays", "{ a } b", true, true, {"a"}, rStream::NoError, ""},
      {"an open brace inside is a key", "{ { }", true, true, {"{"}, rStream::NoError, ""},
      {"no opening brace", "Name { }", false, false, {}, rStream::NoError, ""},
      {"quoted opening brace", "\"{\" }", false, false, {}, rStream::NoError, ""},
      {"nothing at all", "   ", false, false, {}, rStream::EndOfStream, ""},
      {"ends before the close", "{ a b", true, false, {"a", "b"}, rStream::EndOfStream, ""},
      {"nested block cut short", "{ Node { a", true, false, {"Node", "a"}, rStream::EndOfStream, ""},
      {"unterminated quote", "{ a \"b }", true, false, {"a"}, rStream::EndOfStream, "Unterminated string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rMemoryStream s(c.text);
    rTokenBlock block(s);
    ASSERT_EQ(block.Open(), c.opened);
    // The test reads the outer block itself and uses the reader as a collector; only nested "Node"
    // blocks go through Read, which appends to the same list and so keeps the reading order.
    Reader reader;
    if (c.opened) {
      rStringToken key;
      while (block.Next(key)) {
        reader.keys.push_back(key.Str());
        if (key == "Node" && !reader.Read(s)) break;
      }
    }
    EXPECT_EQ(block.IsClosed(), c.closed);
    EXPECT_EQ(reader.keys, c.keys);
    EXPECT_EQ(s.GetError(), c.error);
    EXPECT_EQ(s.GetErrorText(), c.errorText);
    // The block is still in scope here, so one that never closed still holds its level: "{ a b"
    // expects 1. The closing brace gives the level back before the destructor runs, so "{ a } b"
    // expects 0.
    EXPECT_EQ(s.GetNestingDepth(), c.opened && !c.closed ? 1 : 0);
  }
}

TEST(rTokenBlock, OpenShowsWhatStoodThereAndWholeWordKeys) {
  rMemoryStream s("Info\n{\nAuthor:Ann \"x\"\n}");
  rTokenBlock block(s);
  rStringToken found(rStringToken::DefaultWhiteSpace);
  // The failed Open has consumed "Info" and left it in found, so the second block on the same
  // stream starts right at the "{".
  EXPECT_FALSE(block.Open(found));
  EXPECT_EQ(found, "Info");
  // A missing "{" is an answer, not a stream error, and reading can go on.
  EXPECT_TRUE(s.Assert());

  rTokenBlock info(s);
  ASSERT_TRUE(info.Open(found));
  ASSERT_TRUE(info.Next(found));
  EXPECT_EQ(found, "Author:Ann");  // the caller's sets: whole words
  ASSERT_TRUE(info.Next(found));
  EXPECT_TRUE(found.IsQuoted());
  EXPECT_FALSE(info.Next(found));
  EXPECT_TRUE(info.IsClosed());
}

TEST(rTokenBlock, NestingIsBoundedPerStreamAndGivenBackOnEveryPath) {
  {
    // The bound itself is a fine depth.
    rMemoryStream s(Nested(rNestingGuard::MaxDepth));
    Reader reader;
    EXPECT_TRUE(reader.Read(s));
    EXPECT_EQ(reader.deepest, rNestingGuard::MaxDepth);
    EXPECT_TRUE(s.Assert());
    EXPECT_EQ(s.GetNestingDepth(), 0);
  }
  // MaxDepth + 1 is the first refused depth; 200000 shows that the recursion stops at the bound
  // however deep the text goes.
  for (int depth : {rNestingGuard::MaxDepth + 1, 200000}) {
    SCOPED_TRACE(depth);
    rMemoryStream s(Nested(depth));
    s.SetUriText("file:///deep.txt");
    Reader reader;
    EXPECT_FALSE(reader.Read(s));
    EXPECT_EQ(reader.deepest, rNestingGuard::MaxDepth);
    // The text has one brace per line, so the refused one is on line MaxDepth + 1. "Node {" is six
    // characters long, which makes column 7 the position just after the brace.
    EXPECT_EQ(s.GetError(), rStream::FormatError);
    // The text names the bound, the file and the line of the refused "{".
    EXPECT_EQ(s.GetErrorText(),
              Format("Nesting too deep (more than 256 levels) at file:///deep.txt, line %d, column 7",
                     rNestingGuard::MaxDepth + 1));
    EXPECT_EQ(s.GetNestingDepth(), 0);
  }
  {
    // An exception out of a reader gives every level back.
    rMemoryStream s(Nested(40));
    struct Thrower {
      static void Read(rStream& s, int depth) {
        rTokenBlock block(s);
        if (!block.Open()) return;
        // Thirty blocks are open at this point, and unwinding must release each of them through
        // its destructor.
        if (depth == 30) throw rException("stop");
        rStringToken key;
        while (block.Next(key))
          if (key == "Node") Read(s, depth + 1);
      }
    };
    EXPECT_THROW(Thrower::Read(s, 1), rException);
    EXPECT_EQ(s.GetNestingDepth(), 0);
  }
  {
    // A guard without braces counts on the same stream.
    rMemoryStream s("{ }");
    rNestingGuard outer(s);
    EXPECT_TRUE(outer.IsHeld());
    EXPECT_EQ(s.GetNestingDepth(), 1);
    outer.Leave();
    // The second Leave must do nothing; counting down twice would give -1 instead of 0.
    outer.Leave();
    EXPECT_EQ(s.GetNestingDepth(), 0);
  }
}

TEST(rTokenBlock, SkipsCommentsWhereAKeyIsExpected) {
  struct Case { const char* name; const char* text; };
  const Case cases[] = {
      {"line comment", "// a } b {\nNext"},
      {"line comment without blank", "//a}\nNext"},
      {"block comment", "/* a } b */ Next"},
      {"block comment over lines", "/* a\n}\n */Next"},
      {"opening token never closes", "/*a*/ b } */ Next"},
      {"star runs", "/** a **/ Next"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rMemoryStream s(c.text);
    rStringToken key;
    s >> key;
    EXPECT_TRUE(rTokenBlock::SkipComment(s, key));
    s >> key;
    EXPECT_EQ(key, "Next");
  }
  rMemoryStream s("Name \"x\"");
  // For a token that opens no comment the stream must stay untouched, which the Read below proves
  // by still getting "Name".
  EXPECT_FALSE(rTokenBlock::SkipComment(s, "Name"));
  rString name;
  EXPECT_TRUE(name.Read(s));
  EXPECT_EQ(name, "Name");
}

TEST(rTokenBlock, SkipsSectionsWithinTheSameBound) {
  struct Case { const char* name; std::string text; bool ok; const char* fault; const char* next; };
  const Case cases[] = {
      {"nested braces", "{ a { b } c } Next", true, "", "Next"},
      {"quoted braces", "{ \"}\" \"a \\\" }\" } Next", true, "", "Next"},
      {"no section", "12 Next", true, "", "12"},
      {"cut short", "{ a { b }", false, "Unexpected end of stream", ""},
      {"too deep", std::string(200000, '{'), false, "Nesting too deep (more than 256 levels)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rMemoryStream s(c.text);
    rString fault;
    // Finding no section counts as success and consumes nothing: after "12 Next" the next key is
    // still "12".
    EXPECT_EQ(rTokenBlock::SkipSection(s, &fault), c.ok);
    EXPECT_NE(fault.Str().find(c.fault), std::string::npos) << fault.c_str();
    if (c.ok) {
      rStringToken key;
      s >> key;
      EXPECT_EQ(key, c.next);
    }
  }
  // Inside open blocks, less nesting is left for a skipped section.
  rMemoryStream s(std::string(10, '{') + std::string(10, '}'));
  std::vector<std::unique_ptr<rNestingGuard>> held;
  // The guards take all but five levels, so the ten braces pass the bound at the sixth. Holding
  // them by pointer lets the vector grow without moving a guard.
  for (int i = 0; i < rNestingGuard::MaxDepth - 5; ++i) held.push_back(std::make_unique<rNestingGuard>(s));
  rString fault;
  EXPECT_FALSE(rTokenBlock::SkipSection(s, &fault));
  EXPECT_NE(fault.Str().find("Nesting too deep"), std::string::npos) << fault.c_str();
}
