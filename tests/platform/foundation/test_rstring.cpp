#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "testsupport.h"

namespace {


}  // namespace

TEST(rString, KeyIndexIsOneBasedExactWordMatch) {
  struct Case { const char* key; const char* list; char sep; int expected; };
  const char* nodeKeys = "Name:Feature:NodeClass:SharedNodeClass:Functionality:Node:Group:Resource:Joint:Id:";
  const Case cases[] = {
      {"Name", "Name:Flags:Group", ':', 1},
      {"Group", "Name:Flags:Group", ':', 3},
      {"Flag", "Name:Flags:Group", ':', 0},
      {"name", "Name:Flags", ':', 0},
      {"", "Name::Flags", ':', 2},
      {"Value", "", ':', 0},
      {"B", "A;B;C", ';', 2},
      {"Id", nodeKeys, ':', 10},
      {"Node", nodeKeys, ':', 6},
      {"NodeClass", nodeKeys, ':', 3},
      {"Nod", nodeKeys, ':', 0},
      {"Ids", nodeKeys, ':', 0},
      {"Name:Feature", nodeKeys, ':', 0},
      {"Name", nullptr, ':', 0},
      {"Grou", "Name:Flags:Group", ':', 0},
      {"Groups", "Name:Flags:Group", ':', 0},
      {"Name:Flags", "Name:Flags", '\0', 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rString(c.key).KeyIndex(c.list, c.sep), c.expected)
        << c.key << " in " << (c.list ? c.list : "(null)");
}

TEST(rString, QuotedItemsReadBackUnchanged) {
  const std::vector<std::string> cases = {
      "",
      "plain",
      "two words",
      "say \"hi\"",
      "C:\\dir\\file",
      "trailing backslash\\",
      "\\",
      "\"",
      "line\nbreak",
      "tab\there",
      "cr\r\nlf",
      "backslash n: \\n stays two characters",
      "{ braces } and ; separators",
      "UTF-8 \xc3\xa4\xc3\xb6\xc3\xbc \xe2\x82\xac",
  };
  // All items in one stream, so that each read stops exactly at its item.
  rMemoryStream s;
  for (const auto& c : cases) {
    rString(c).Write(s);
    s << " ";
  }
  for (const auto& c : cases) {
    rString r("unset");
    ASSERT_TRUE(r.Read(s)) << c << ": " << s.GetErrorText().c_str();
    EXPECT_EQ(r.Str(), c);
    // The string form gives the same.
    rString u;
    ASSERT_TRUE(rString::Unquote(rString(c).Quoted().View(), u));
    EXPECT_EQ(u.Str(), c);
  }
}

// The escape rule: only \" and \\ are escapes. Texts of older writers (no
// escapes at all) read unchanged unless a backslash stands right before a
// quote or another backslash; texts of the current writer round-trip.
TEST(rString, EscapeRuleReadsOldTextsAndRoundTripsNewOnes) {
  struct Case {
    const char* name;
    const char* text;   // as it stands in a file
    const char* value;  // what it reads as
    bool written;       // the writer puts value out as exactly this text
  };
  const Case cases[] = {
      // Older writers: backslashes are data.
      {"old Windows path", "\"C:\\new\\table\"", "C:\\new\\table", false},
      {"old path with \\t and \\r", "\"D:\\temp\\run\\x41.txt\"", "D:\\temp\\run\\x41.txt", false},
      {"old backslash before a blank", "\"a\\ b\"", "a\\ b", false},
      {"old raw line break and tab", "\"two\nlines\tand a tab\"", "two\nlines\tand a tab", true},
      // The one limit of the rule: an old doubled backslash reads as one.
      {"old UNC share", "\"\\\\server\\share\"", "\\server\\share", false},
      // The current writer.
      {"plain", "\"plain\"", "plain", true},
      {"empty", "\"\"", "", true},
      {"quote", "\"say \\\"hi\\\"\"", "say \"hi\"", true},
      {"backslash", "\"C:\\\\new\\\\table\"", "C:\\new\\table", true},
      {"trailing backslash", "\"end\\\\\"", "end\\", true},
      {"backslash before a quote", "\"\\\\\\\"\"", "\\\"", true},
      {"braces and separators", "\"{ a } ; b\"", "{ a } ; b", true},
      {"UTF-8", "\"\xc3\xa4\xe2\x82\xac\"", "\xc3\xa4\xe2\x82\xac", true},
      {"a text that looks like an old escape", "\"\\\\n stays\"", "\\n stays", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Read from a stream, followed by more text so the item must end at its quote.
    rMemoryStream s(std::string(c.text) + " next");
    rString r("unset");
    ASSERT_TRUE(r.Read(s)) << s.GetErrorText().c_str();
    EXPECT_EQ(r.Str(), c.value);
    rString rest;
    EXPECT_TRUE(rest.Read(s));
    EXPECT_EQ(rest, "next");
    // The string form agrees.
    rString u;
    ASSERT_TRUE(rString::Unquote(c.text, u));
    EXPECT_EQ(u.Str(), c.value);
    // Written and read back: unchanged.
    rMemoryStream w;
    rString(c.value).Write(w);
    if (c.written) {
      EXPECT_EQ(w.GetText(), c.text);
    }
    rString back;
    ASSERT_TRUE(back.Read(w));
    EXPECT_EQ(back.Str(), c.value);
    EXPECT_TRUE(rString::Unquote(rString(c.value).Quoted().View(), u));
    EXPECT_EQ(u.Str(), c.value);
    // A token read keeps the item whole, so a quoted brace never closes a block.
    rMemoryStream t(std::string(c.text) + " }");
    rStringToken token;
    t >> token;
    EXPECT_TRUE(token.IsQuoted());
    EXPECT_EQ(token.Str(), c.text);
  }
}

TEST(rString, ReadAcceptsBareWords) {
  struct Case { const char* text; const char* value; };
  const Case cases[] = {
      {"  \"padded\"", "padded"},
      {"bare next", "bare"},
      {"C:\\bare\\path next", "C:\\bare\\path"},
  };
  for (const auto& c : cases) {
    rMemoryStream s(c.text);
    rString r;
    ASSERT_TRUE(r.Read(s)) << c.text;
    EXPECT_STREQ(r.c_str(), c.value) << c.text;
  }
}

TEST(rString, UnterminatedOrMissingItemFailsTheStream) {
  for (const char* text : {"\"never closed", "\"ends in an escape\\\"", "", "   \n"}) {
    rMemoryStream s(text);
    rString r("kept");
    EXPECT_FALSE(r.Read(s)) << text;
    EXPECT_NE(s.GetError(), 0) << text;
    EXPECT_EQ(r, "kept");
  }
  rString u;
  EXPECT_FALSE(rString::Unquote("\"open", u));
  EXPECT_FALSE(rString::Unquote("no quote", u));
}

TEST(rString, FormatUsesTheCLocale) {
  zstest::ScopedLocale german;
  if (!german.Ok()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", 1.5);
  ASSERT_STREQ(buf, "1,5") << "the locale did not take effect";
  EXPECT_EQ(Format("%.2f %g %.3g %d %u %x %s %%", 1.5, 0.25, 3.14159, -3, 7u, 255, "x"),
            "1.50 0.25 3.14 -3 7 ff x %");
  EXPECT_EQ(Format("%.17g", 0.1), "0.10000000000000001");
  std::string longText(2000, 'y');
  EXPECT_EQ(Format("%s.", longText.c_str()).Length(), 2001);
}

TEST(rStringToken, CutFromAStringTokenByToken) {
  struct Case {
    const char* text;
    const char* separators;  // null: the defaults
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      // A history line: tab-separated fields, empty ones included.
      {"2024-01-05 12:00\tModified\t\t", "\t", {"2024-01-05 12:00", "Modified", "", ""}},
      {"Caption\tA\tB\tC", "\t", {"Caption", "A", "B", "C"}},
      {"Key=Value [1,2];", nullptr, {"Key", "=", "Value", "[", "1", ",", "2", "]", ";"}},
      {"  Name \"two words\" x", nullptr, {"Name", "\"two words\"", "x"}},
      {"a:b c", " \t\r\n", {"a:b", "c"}},
      {"", nullptr, {""}},
  };
  for (const auto& c : cases) {
    rString src(c.text);
    std::vector<std::string> got;
    for (std::size_t i = 0; i < c.tokens.size(); ++i) {
      rStringToken t;
      if (c.separators) t.SetSeparators(c.separators);
      src >> t;
      got.push_back(t.Str());
    }
    EXPECT_EQ(got, c.tokens) << c.text;
    EXPECT_TRUE(src.IsEmpty()) << c.text << ": left " << src.c_str();
  }
}
