/*
 * Checks how words, quoted items and rests of lines are cut from a stream, and how a tokenizer on
 * top of that enters and skips sections in braces. A token object carries its own separator and
 * white-space sets, and each read takes the next piece from wherever the stream stands. The
 * section tokenizer shares that position, so tests read words straight from the stream between its
 * calls and use the next word to prove where a skip ended. Failures show up in the stream's error
 * or in the tokenizer's exception and lasting error text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rtokenizer.h"

namespace {

// Reads n tokens with the given separators (null: the defaults).
std::vector<std::string> tokens(rStream& s, int n, const char* separators = nullptr) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    rStringToken t;
    // The sets have to be in place before the read, which uses those the token has at that moment.
    if (separators) t.SetSeparators(separators);
    s >> t;
    out.push_back(t.Str());
  }
  return out;
}

std::string nextWord(rStream& s) {
  rStringToken t;
  s >> t;
  return t.Str();
}

// Hands out its text a few bytes per read, so that every token and item
// straddles the ends of the stream's buffer somewhere.
class TrickleStream : public rStream {
public:
  TrickleStream(std::string text, std::size_t chunk) : text_(std::move(text)), chunk_(chunk) {}

protected:
  std::size_t DoRead(void* buf, std::size_t n) override {
    // The smallest of the space offered, the chunk and the text left is handed out; at the end of
    // the text that is 0 bytes. The chunk must be above 0, or no text would ever arrive.
    std::size_t take = std::min({n, chunk_, text_.size() - pos_});
    text_.copy(static_cast<char*>(buf), take, pos_);
    pos_ += take;
    return take;
  }
  std::size_t DoWrite(const void*, std::size_t n) override { return n; }

private:
  std::string text_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
};

// What one pass of mixed reads saw: each item, where the stream stood after
// it, and the stream's error at the end.
std::vector<std::string> mixedReads(rStream& s) {
  std::vector<std::string> seen;
  rStringToken word;                      // one token for every word read
  rStringToken line("\n", " \t");        // cut reads up to the line end
  // Rounds of five mix the readers on one stream: two words, one rString, one rest of line, then a
  // number or word. The stream's error ends the loop, so the read that failed is still recorded as
  // the last item.
  for (int i = 0; s.GetError() == rStream::NoError; ++i) {
    std::string item;
    switch (i % 5) {
      case 0:
      case 1:
        s >> word;
        item = word.Str() + (word.IsQuoted() ? " q" : "") + " d" + std::to_string(word.GetDelimiter());
        break;
      case 2: {
        rString v;
        v.Read(s);
        item = v.Str();
        break;
      }
      case 3:
        s >> line;
        item = line.Str() + " d" + std::to_string(line.GetDelimiter());
        break;
      default: {
        double d = 0;
        long long n = 0;
        // A number where one stands; anything else is read as a word.
        s.SkipBlanks();
        // Peek leaves the character in the stream, so the reader chosen by it still gets the whole
        // number. Blanks are skipped first, or the choice would be made on a blank.
        int c = s.Peek();
        if (c >= '0' && c <= '9') {
          s.ReadInt(n);
          item = "int " + std::to_string(n);
        } else if (c == '.' || c == '-') {
          s.ReadDouble(d);
          item = "double " + std::to_string(d);
        } else {
          rString w;
          s.ReadWord(w);
          item = "word " + w.Str();
        }
      }
    }
    // Line and column are part of the record, so a position miscounted at a buffer end shows up
    // even when the item itself is right.
    seen.push_back(item + " @" + std::to_string(s.GetLine()) + ":" + std::to_string(s.GetColumn()));
  }
  seen.push_back("error " + std::to_string(s.GetError()) + " " + s.GetErrorText().Str());
  return seen;
}

}  // namespace

TEST(rStringToken, ReadsAgreeWhereverTheBufferEnds) {
  // Words, separators, quoted items with escapes, numbers and line ends of
  // every length, on lines of both endings, past several buffer fills.
  std::string text;
  // The different cycle lengths keep shifting word length, quote length, escape and line end
  // against each other. Round 0 gives the word a, a tab and colon, the quoted item "q\x", then 0
  // and .0, a line end of \r\n, and the line {k0}=rest of 0.
  for (int i = 0; text.size() < 40000; ++i) {
    text += std::string(std::size_t(i % 23 + 1), char('a' + i % 26));
    text += i % 3 ? " " : "\t:";
    text += "\"q" + std::string(std::size_t(i % 41), 'z') + (i % 4 ? "\\\"" : "\\x") + "\" ";
    text += std::to_string(i * 37) + " ." + std::to_string(i) + (i % 7 ? "\n" : "\r\n");
    text += "{k" + std::to_string(i) + "}=rest of " + std::to_string(i) + "\n";
  }
  rMemoryStream whole(text);
  const std::vector<std::string> expected = mixedReads(whole);
  // Without this floor, a reader that failed early would fail the same way for every chunk size
  // and the comparison below would still pass.
  ASSERT_GT(expected.size(), 2000u) << expected[expected.size() - 2] << "\n" << expected.back();
  EXPECT_EQ(expected.back().substr(0, 8), "error 5 ");  // read to the end, nothing failed
  for (std::size_t chunk : {std::size_t(1), std::size_t(2), std::size_t(13), std::size_t(8191)}) {
    TrickleStream trickle(text, chunk);
    EXPECT_EQ(mixedReads(trickle), expected) << "chunk " << chunk;
  }
}

TEST(rStringToken, AKeptTokenReadsWithTheSetsItHasNow) {
  rMemoryStream s("a:b c\nd:e f\n");
  rStringToken t;
  s >> t;
  EXPECT_EQ(t.Str(), "a");
  t.SetSeparators(" \t\r\n");  // whole words from here on
  s >> t;
  // The colon that ended "a" stayed in the stream. It is no separator in the new set, so it now
  // begins the next word.
  EXPECT_EQ(t.Str(), ":b");
  t.SetSeparators("\n");  // the rest of the line
  t.SetWhiteSpace(" ");
  s >> t;
  EXPECT_EQ(t.Str(), "c");
  // The copy takes over both sets, so it too reads to the line end and keeps the colon and the
  // inner blank.
  rStringToken copy(t);
  s >> copy;
  EXPECT_EQ(copy.Str(), "d:e f");
}

TEST(rStringToken, WordReads) {
  struct Case {
    const char* text;
    const char* separators;
    std::vector<std::string> expected;
  };
  // With the default sets a separator such as ':' or '{' is a token of its own, while blanks only
  // divide. Quoted items keep their quotes and escapes, and a brace or blank inside them divides
  // nothing. A quote in mid-word does not start a new token: Name"x" is one.
  const Case cases[] = {
      {"Node \"rSimGroup\"\n{\nName \"A b\"\n}\n", nullptr, {"Node", "\"rSimGroup\"", "{", "Name", "\"A b\"", "}"}},
      {"a:b=c[1];(x){y}\\z,", nullptr, {"a", ":", "b", "=", "c", "[", "1", "]", ";", "(", "x", ")", "{", "y", "}", "\\", "z", ","}},
      {"Foo 12\nName \"x\"", nullptr, {"Foo", "12", "Name", "\"x\""}},
      {"\"a \\\"}\\\" b\" }", nullptr, {"\"a \\\"}\\\" b\"", "}"}},
      {"\"\\\\\" next", nullptr, {"\"\\\\\"", "next"}},
      {"\"{\" {", nullptr, {"\"{\"", "{"}},
      {"Name\"x\" y", nullptr, {"Name\"x\"", "y"}},
      {"\r\n\t  x", nullptr, {"x"}},
      // Whole words: the separators are the white-space set.
      {"Info\n{\nx:y=z\r\n}", " \t\r\n", {"Info", "{", "x:y=z", "}"}},
  };
  for (const auto& c : cases) {
    rMemoryStream s(c.text);
    EXPECT_EQ(tokens(s, int(c.expected.size()), c.separators), c.expected) << c.text;
    // Exactly as many tokens are read as the text holds. A last token ended by the end of the
    // stream is no error; asking for one more would be.
    EXPECT_EQ(s.GetError(), 0) << c.text;
  }
}

TEST(rStringToken, DelimiterAndQuotedFlag) {
  rMemoryStream s("Key=\"v\" end");
  rStringToken t;
  s >> t;
  EXPECT_EQ(t, "Key");
  // The delimiter is reported but not consumed here: '=' comes back as the next token.
  EXPECT_EQ(t.GetDelimiter(), '=');
  EXPECT_FALSE(t.IsQuoted());
  s >> t;
  EXPECT_EQ(t, "=");
  s >> t;
  EXPECT_EQ(t, "\"v\"");
  EXPECT_TRUE(t.IsQuoted());
  rString value;
  ASSERT_TRUE(rString::Unquote(t.View(), value));
  EXPECT_EQ(value, "v");
  s >> t;
  EXPECT_EQ(t, "end");
  // The stream's end cut this token, so there is no delimiter character and -1 stands in its
  // place.
  EXPECT_EQ(t.GetDelimiter(), -1);
  EXPECT_EQ(s.GetError(), 0);
}

TEST(rStringToken, RestOfLineAndCommentReads) {
  // A line comment: the key token, then the rest of its line.
  struct Line { const char* text; const char* rest; };
  const Line lines[] = {
      {"// any text\r\nName", "any text"},
      {"//\nName", ""},
      {"//   {\"quoted\" } \nName", "{\"quoted\" }"},
      {"//glued comment", "comment"},  // the key token is "//glued"
  };
  for (const auto& c : lines) {
    rMemoryStream s(c.text);
    EXPECT_EQ(nextWord(s).substr(0, 2), "//") << c.text;
    // Blanks before the rest are skipped, and a blank or \r before the line end is cut off. An
    // empty comment gives an empty token instead of running on into the next line.
    EXPECT_EQ(tokens(s, 1, "\n")[0], c.rest) << c.text;
    if (std::string(c.text).find("Name") != std::string::npos) {
      EXPECT_EQ(nextWord(s), "Name") << c.text;
    }
  }

  // A block comment: cut at each star until a slash follows.
  struct Block { const char* text; const char* opener; };
  const Block blocks[] = {
      {"/* a } b */ Name", "/*"},
      {"/* two\nlines { */ Name", "/*"},
      {"/* stars ** and */ Name", "/*"},
      {"/* ends in **/ Name", "/*"},
      {"/* a \"quote */ Name", "/*"},
      // Written without blanks: the opening token already holds "*/", which
      // does not close the comment; the next "*/" does.
      {"/*abc*/ still comment */ Name", "/*abc*/"},
  };
  for (const auto& c : blocks) {
    rMemoryStream s(c.text);
    EXPECT_EQ(nextWord(s), c.opener) << c.text;
    rStringToken star("*");
    for (int guard = 0; guard < 20; ++guard) {
      s >> star;
      if (!s.Assert() || s.Peek() == '/') break;
    }
    EXPECT_EQ(s.GetChar(), '/') << c.text;
    EXPECT_EQ(nextWord(s), "Name") << c.text;
  }
}

TEST(rStringToken, EndOfStreamAndUnterminatedQuoteFailTheStream) {
  for (const char* text : {"", "  \r\n\t "}) {
    rMemoryStream s(text);
    rStringToken t;
    s >> t;
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(s.GetError(), rStream::EndOfStream);
    EXPECT_EQ(s.GetErrorText(), "") << "an early end carries no text";
  }
  rMemoryStream s("Name \"never closed\n}\n");
  rStringToken t;
  // The first read takes Name; the second meets the open quote and runs to the end of the stream.
  // The error code is the same as for a plain early end, so the text is what tells them apart.
  s >> t >> t;
  EXPECT_EQ(s.GetError(), rStream::EndOfStream);
  EXPECT_EQ(s.GetErrorText(), "Unterminated string");

  // A rest of line that ends the stream is still a token.
  rMemoryStream r("abc");
  rStringToken line("\n");
  r >> line;
  EXPECT_EQ(line, "abc");
  EXPECT_EQ(r.GetError(), 0);
}

TEST(rNwFormatTokenizer, SkipsSections) {
  struct Case { const char* name; const char* text; bool section; const char* next; };
  const Case cases[] = {
      {"nested", "{ a { b } c }\nNext", true, "Next"},
      {"deeply nested", "{{{{}}}{}} Next", true, "Next"},
      {"quoted braces", "{ \"}\" \"{\" } Next", true, "Next"},
      {"escaped quote in a string", "{ \"a \\\" } \\\" b\" { } } Next", true, "Next"},
      {"escaped backslash before the closing quote", "{ \"\\\\\" } Next", true, "Next"},
      {"old backslash text", "{ Path \"C:\\dir\\x\" } Next", true, "Next"},
      {"blank lines before", "\n\n\t {\n}\nNext", true, "Next"},
      {"plain value", "12 Next", false, "12"},
      {"brace later", "a { } Next", false, "a"},
  };
  for (const auto& c : cases) {
    rMemoryStream s(c.text);
    rNwFormatTokenizer tok(s);
    // IsSection only looks ahead: for "12 Next" the 12 must still be the next word afterwards.
    EXPECT_EQ(tok.IsSection(), c.section) << c.name;
    if (c.section) {
      tok.EnterSection();
      EXPECT_EQ(tok.GetDepth(), 1);
      // Nothing inside was read, so LeaveSection has to skip it all, counting inner braces and
      // passing over those in quotes. In the escaped quote row, the first } lies inside the string
      // and closes nothing.
      tok.LeaveSection();
      EXPECT_EQ(tok.GetDepth(), 0);
    }
    EXPECT_TRUE(tok.IsOk()) << c.name;
    EXPECT_EQ(nextWord(s), c.next) << c.name;
  }
}

TEST(rNwFormatTokenizer, ReaderEntersNestedSectionsItself) {
  rMemoryStream s("{ a { b } c } N");
  rStreamTokenInput input(s);
  rNwFormatTokenizer tok(input);
  tok.EnterSection();
  EXPECT_EQ(nextWord(s), "a");
  ASSERT_TRUE(tok.IsSection());
  tok.EnterSection();
  EXPECT_EQ(tok.GetDepth(), 2);
  // Only the inner section is closed here, so the outer one's c is still to be read.
  tok.LeaveSection();
  EXPECT_EQ(nextWord(s), "c");
  tok.LeaveSection();
  EXPECT_EQ(tok.GetDepth(), 0);
  EXPECT_EQ(nextWord(s), "N");
}

TEST(rNwFormatTokenizer, AStreamThatEndsInsideASectionGivesAnError) {
  struct Case { const char* name; const char* text; const char* error; };
  const Case cases[] = {
      {"missing brace", "Foo\n{ a { b }\n", "Unexpected end of stream in the section that begins at <stream>, line 2, column 1"},
      {"open string", "Foo\n{ \"a } b", "Unterminated string in the section that begins at <stream>, line 2, column 1"},
      {"empty after brace", "Foo\n{", "Unexpected end of stream in the section that begins at <stream>, line 2, column 1"},
  };
  for (const auto& c : cases) {
    rMemoryStream s(c.text);
    nextWord(s);
    // The tokenizer owns its input here, as the behaviour loader uses it.
    rNwFormatTokenizer tok(new rStreamTokenInput(&s), true);
    ASSERT_TRUE(tok.IsSection()) << c.name;
    tok.EnterSection();
    try {
      // The search for the closing brace runs into the end of the stream. The message gives the
      // place where the section began, not where the text ran out.
      tok.LeaveSection();
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const rNwFormatTokenizer::FormatException& e) {
      EXPECT_EQ(e.GetError(), c.error) << c.name;
    }
    EXPECT_FALSE(tok.IsOk()) << c.name;
    EXPECT_EQ(tok.GetErrorText(), c.error) << c.name;
    EXPECT_FALSE(tok.IsSection());
  }
}

TEST(rNwFormatTokenizer, MisuseAndBadInput) {
  rMemoryStream s("x { }");
  rNwFormatTokenizer tok(s);
  // Leaving without entering is a caller's mistake: it throws a different type and does not mark
  // the tokenizer as failed. Bad input, as in the next call, does.
  EXPECT_THROW(tok.LeaveSection(), rAssertFailure);  // nothing entered
  EXPECT_TRUE(tok.IsOk());
  EXPECT_THROW(tok.EnterSection(), rNwFormatTokenizer::FormatException);
  EXPECT_FALSE(tok.IsOk());
  EXPECT_EQ(tok.GetErrorText(), "Section expected at <stream>, line 1, column 1");

  rStreamTokenInput none(nullptr);
  rNwFormatTokenizer empty(none);
  EXPECT_FALSE(empty.IsOk());
  EXPECT_FALSE(empty.IsSection());
  EXPECT_THROW(empty.EnterSection(), rException);

  rMemoryStream failed("{ }");
  // The error is set before the tokenizer is made, so it starts out failed and sees no section,
  // though the text holds one.
  failed.SetError(rStream::ReadError, "device gone");
  rNwFormatTokenizer onFailed(failed);
  EXPECT_FALSE(onFailed.IsOk());
  EXPECT_FALSE(onFailed.IsSection());
}

TEST(rNwFormatTokenizer, ValuesThroughTheStreamOperators) {
  rMemoryStream s("12 0.1 \"two words\" 1 oops");
  rNwFormatTokenizer tok(s);
  EXPECT_EQ(tok.ValueT<int>(), 12);
  EXPECT_EQ(tok.ValueT<double>(), 0.1);
  EXPECT_EQ(tok.ValueT<rString>(), "two words");
  EXPECT_TRUE(tok.ValueT<bool>());
  // The word oops is no integer. The failure lasts, so the next call throws as well.
  EXPECT_THROW(tok.ValueT<int>(), rNwFormatTokenizer::FormatException);
  EXPECT_FALSE(tok.IsOk());
  EXPECT_THROW(tok.ValueT<int>(), rNwFormatTokenizer::FormatException);
}
