/*
 * Checks the text streams: numbers and strings put out with << must come back through >>
 * unchanged, and bad input must fail the stream. Many cases write into a memory stream and read
 * the same stream back, since reading and writing keep their own places in one text. An error
 * stays with the stream, so after a failure later reads leave their targets alone and writes add
 * nothing. Others follow line and column counting, length bounds, the signature line, and the
 * sample buffer, which takes over a source stream, looks at its next bytes and then replays them.
 * The item budget is a setting in the global environment, so tests change it for a scope only.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "foundation/renvironment.h"
#include "foundation/rsamplebuffer.h"
#include "foundation/rstorable.h"
#include "foundation/rstream.h"
#include "testsupport.h"

namespace {


// Gives the bit pattern, so that a comparison tells -0.0 from 0.0, which == does not.
std::uint64_t bits(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

using L = std::numeric_limits<double>;

// Edge values for shortest-digit printing: signed zeros, denormals, the limits and infinities.
// 9007199254740993.0 is 2^53 + 1, which no double holds, so the table itself contains
// 9007199254740992. NaN has its own test because it needs more than a value comparison.
const double kDoubles[] = {
    0.0, -0.0, 0.1, -0.1, 1.0 / 3.0, 2.0 / 3.0, 1e-300, -1e-300, 1e300,
    L::denorm_min(), -L::denorm_min(), 4.9406564584124654e-320, L::min(), L::max(), L::lowest(),
    L::epsilon(), 1.0 + L::epsilon(), 123456789.125, 1e22, 1e23, 9007199254740993.0,
    3.141592653589793, L::infinity(), -L::infinity(),
};

// Writes every double, an int table and a few flags, and reads them back.
void checkNumbersRoundTrip() {
  rMemoryStream s;
  // The blank is needed: without it the first two values would run together as 0-0.
  for (double d : kDoubles) s << d << ' ';
  const int ints[] = {0, -1, 1, 42, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
  for (int i : ints) s << i << '\n';
  s << std::numeric_limits<unsigned>::max() << ' ' << std::numeric_limits<long long>::min() << ' '
    << std::numeric_limits<long long>::max() << ' ' << std::numeric_limits<unsigned long long>::max()
    << ' ' << true << ' ' << false;
  ASSERT_EQ(s.GetError(), 0);

  for (double d : kDoubles) {
    // A value that is not in the table, so a read that leaves its target alone shows up.
    double r = 12345.0;
    s >> r;
    ASSERT_EQ(s.GetError(), 0) << d << ": " << s.GetErrorText().c_str();
    EXPECT_EQ(bits(r), bits(d)) << d << " read back as " << r;
  }
  for (int i : ints) {
    int r = 7;
    s >> r;
    EXPECT_EQ(r, i);
  }
  unsigned u = 0;
  long long lo = 0, hi = 0;
  unsigned long long ull = 0;
  // Each starts as the opposite of what is expected, so an unwritten target fails the check.
  bool t = false, f = true;
  s >> u >> lo >> hi >> ull >> t >> f;
  ASSERT_EQ(s.GetError(), 0) << s.GetErrorText().c_str();
  EXPECT_EQ(u, std::numeric_limits<unsigned>::max());
  EXPECT_EQ(lo, std::numeric_limits<long long>::min());
  EXPECT_EQ(hi, std::numeric_limits<long long>::max());
  EXPECT_EQ(ull, std::numeric_limits<unsigned long long>::max());
  EXPECT_TRUE(t);
  EXPECT_FALSE(f);
}

}  // namespace

TEST(rStreamNumbers, ReadBackToTheSameBits) { checkNumbersRoundTrip(); }

TEST(rStreamNumbers, ReadBackToTheSameBitsUnderAGermanLocale) {
  // The German locale has a decimal comma, which C library number routines would follow; the
  // streams must keep the point. The locale lasts until the end of the test, so it covers the
  // writing below too.
  zstest::ScopedLocale german;
  if (!german.Ok()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  // An ASSERT that fails in the helper ends only the helper; the lines after this call still run.
  checkNumbersRoundTrip();
  rMemoryStream s;
  s << 0.5 << ' ' << 1e-300;
  EXPECT_EQ(s.GetText(), "0.5 1e-300");
}

TEST(rStreamNumbers, NaNKeepsItsSign) {
  rMemoryStream s;
  s << L::quiet_NaN() << ' ' << -L::quiet_NaN();
  EXPECT_EQ(s.GetText(), "nan -nan");
  double a = 0, b = 0;
  s >> a >> b;
  ASSERT_EQ(s.GetError(), 0);
  // NaN equals nothing, itself included, so its kind and its sign are checked separately.
  EXPECT_TRUE(std::isnan(a) && !std::signbit(a));
  EXPECT_TRUE(std::isnan(b) && std::signbit(b));
}

TEST(rStreamNumbers, WrittenForms) {
  // shortest has the fewest digits that read back to the same double; general6 rounds to six
  // significant digits. For 1/3 that is sixteen threes against six, and 123456789 turns into
  // 1.23457e+08, which no longer reads back as the same number.
  struct Case { double value; const char* shortest; const char* general6; };
  const Case cases[] = {
      {0.1, "0.1", "0.1"},
      {-0.0, "-0", "-0"},
      {100.0, "100", "100"},
      {0.5, "0.5", "0.5"},
      {1.0 / 3.0, "0.3333333333333333", "0.333333"},
      {123456789.0, "123456789", "1.23457e+08"},
      {1e-5, "1e-05", "1e-05"},
      {1e22, "1e+22", "1e+22"},
      {2.5e-300, "2.5e-300", "2.5e-300"},
      {L::infinity(), "inf", "inf"},
      {-L::infinity(), "-inf", "-inf"},
  };
  for (const auto& c : cases) {
    rMemoryStream a, b;
    b.SetNumberFormat(rStream::General6);
    a << c.value;
    b << c.value;
    EXPECT_EQ(a.GetText(), c.shortest);
    EXPECT_EQ(b.GetText(), c.general6);
  }
}

TEST(rStreamNumbers, ReadingAcceptsAnyDecimalOrExponentForm) {
  struct Case { const char* text; double value; };
  const Case cases[] = {
      {"1e3", 1000.0}, {"+2.5", 2.5}, {".5", 0.5}, {"5.", 5.0}, {"1E-2", 0.01},
      {"  \n\t-7", -7.0}, {"INF", L::infinity()}, {"-Infinity", -L::infinity()},
      {"2.5x", 2.5},  // stops before the glued word
      {"3}", 3.0},
  };
  for (const auto& c : cases) {
    rMemoryStream s(c.text);
    // No case expects 0, so a read that does nothing cannot pass.
    double d = 0;
    s >> d;
    EXPECT_EQ(s.GetError(), 0) << c.text << ": " << s.GetErrorText().c_str();
    EXPECT_EQ(d, c.value) << c.text;
  }
}

TEST(rStreamNumbers, BadInputFailsTheStreamAndStopsTheChain) {
  struct Case { const char* name; const char* text; int kind; };  // kind: 0 int, 1 unsigned, 2 double, 3 bool
  // 3000000000 is above the int limit of 2147483647, and 4294967296 is one above the unsigned
  // limit. A negative number for an unsigned is refused and not wrapped round.
  const Case cases[] = {
      {"word for int", "abc 5", 0},
      {"end for int", "", 0},
      {"int overflow", "3000000000 5", 0},
      {"negative unsigned", "-1 5", 1},
      {"unsigned overflow", "4294967296 5", 1},
      {"word for double", "x1 5", 2},
      {"two points", "1.5.2 5", 2},
      {"end for double", "   ", 2},
      {"word for bool", "maybe 5", 3},
      {"end for bool", "", 3},
  };
  for (const auto& c : cases) {
    rMemoryStream s(c.text);
    // Values that no read in the table would leave, used to show that a failed read does not touch
    // its target.
    int i = 99;
    unsigned u = 99;
    double d = 99;
    bool b = true;
    switch (c.kind) {
      case 0: s >> i; break;
      case 1: s >> u; break;
      case 2: s >> d; break;
      default: s >> b; break;
    }
    EXPECT_NE(s.GetError(), 0) << c.name;
    EXPECT_FALSE(s.Assert()) << c.name;
    // Checks the four together: the target that was read into must be as unchanged as the three
    // not used.
    EXPECT_TRUE(i == 99 && u == 99 && d == 99 && b) << c.name;
    // Once failed, later reads leave their targets alone and writes write nothing.
    int later = -4;
    // In the cases with a second word, the 5 could be read as a number; the target must stay -4
    // because the error blocks the read.
    s >> later;
    EXPECT_EQ(later, -4) << c.name;
  }
  rMemoryStream w;
  // The error is set by hand, and the first message must survive the writes that follow.
  w.SetError(rStream::WriteError, "disk full");
  w << 1 << "text" << 2.5;
  EXPECT_EQ(w.GetText(), "");
  EXPECT_EQ(w.GetErrorText(), "disk full");
}

TEST(rStream, OperatorsChain) {
  rMemoryStream s;
  // Plain character text goes out as it is, while an rString goes out in quotes: hence word
  // against "raw" in the result. The quotes are taken off again on reading.
  s << 1 << ' ' << 2u << ' ' << -2.5 << ' ' << true << ' ' << false << ' ' << "word" << ' ' << rString("raw");
  EXPECT_EQ(s.GetText(), "1 2 -2.5 1 0 word \"raw\"");
  int i = 0;
  unsigned u = 0;
  double d = 0;
  bool t = false, f = true;
  rString w, r;
  s >> i >> u >> d >> t >> f >> w >> r;
  EXPECT_EQ(s.GetError(), 0);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(u, 2u);
  EXPECT_EQ(d, -2.5);
  EXPECT_TRUE(t);
  EXPECT_FALSE(f);
  EXPECT_EQ(w, "word");
  EXPECT_EQ(r, "raw");
}

// A text put out with operator<< comes back whole with operator>>: blanks,
// an empty text, quotes, backslashes and line breaks included.
TEST(rStream, StringInsertionReadsBackUnchanged) {
  const rString texts[] = {"two words", "", "say \"hi\"", "C:\\new\\table\\", "line\nbreak\ttab", "}", "plain"};
  rMemoryStream s;
  // The element type matters: as rStrings these are quoted and escaped, so the empty text takes a
  // place in the stream and can be read back.
  for (const rString& t : texts) s << t << ' ';
  s << "end";
  for (const rString& t : texts) {
    // Starts non-empty so that reading the empty text must really clear the target.
    rString back("stale");
    s >> back;
    EXPECT_TRUE(s.Assert()) << t.c_str();
    EXPECT_EQ(back, t);
  }
  // The bare word after the list shows that the reads before it took their items exactly, with no
  // rest left over.
  rString last;
  s >> last;
  EXPECT_EQ(last, "end");
}

// Sets the item budget ("Moxel.MaxEntrySize") for one scope.
struct ItemBudgetScope {
  explicit ItemBudgetScope(int bytes) {
    rEnvironment::SetValue(rEnvironment::GetGlobal(), "Moxel.MaxEntrySize", rStoreInt(bytes), 0);
  }
  // Clears the setting and does not put an earlier value back, so nested scopes would lose the
  // outer budget.
  ~ItemBudgetScope() { rEnvironment::GetGlobal()->SetEntry("Moxel.MaxEntrySize", nullptr, 0); }
};

// One budget for a quoted item, written and read: a text the writer puts
// out reads back, one over the budget is refused when it is written (the
// stream fails, so a save stops before it writes the file) and when it is
// read. Without
// a setting the budget is that of a note (8 MiB), so a 1.5 MB text passes and
// a name of 8 MiB + 1 (which every window showing it would lay out whole) is
// refused both ways.
TEST(rStream, QuotedItemsShareOneBudgetForWritingAndReading) {
  // The cases up to the budget scope below rely on no setting being present, so the test stops
  // here if there is one.
  ASSERT_EQ(rStream::MaxItemLength(), rStream::MaxItemBudget);
  {
    const std::string longName(rStream::MaxItemBudget + 1, 'A');
    rMemoryStream w;
    rString(longName.c_str()).Write(w);
    EXPECT_EQ(w.GetError(), rStream::WriteError);
    // The quotes are put round the text by hand, since the writer would refuse to produce it.
    rMemoryStream r("\"" + longName + "\"");
    rString back;
    EXPECT_FALSE(back.Read(r));
    EXPECT_EQ(r.GetError(), rStream::FormatError);
    rMemoryStream t("\"" + longName + "\"");
    rStringToken token;
    t >> token;
    EXPECT_EQ(t.GetError(), rStream::FormatError);
  }
  {
    // Longer than the 1048576 bytes allowed for a line, which shows that a quoted item is held to
    // the item budget alone.
    const rString big(std::string(1500000, 'n').c_str());
    rMemoryStream s;
    s << big;
    ASSERT_TRUE(s.Assert()) << s.GetErrorText().c_str();
    rString back;
    s >> back;
    ASSERT_TRUE(s.Assert()) << s.GetErrorText().c_str();
    EXPECT_EQ(back.Length(), big.Length());
    rStringToken token;
    rMemoryStream t(s.GetText());
    t >> token;
    EXPECT_TRUE(t.Assert()) << t.GetErrorText().c_str();
  }
  // Holds to the end of the test, so the cases that need the default budget have to stand above
  // it.
  ItemBudgetScope budget(100);
  ASSERT_EQ(rStream::MaxItemLength(), 100u);
  // The budget counts the text without its quotes: 100 letters pass although the written item has
  // 102 bytes.
  const rString fits(std::string(100, 'f').c_str()), over(std::string(101, 'o').c_str());
  {
    rMemoryStream s;
    s << fits;
    ASSERT_TRUE(s.Assert());
    rString back;
    s >> back;
    EXPECT_EQ(back, fits);
  }
  {
    rMemoryStream s;
    s << "before ";
    over.Write(s);
    EXPECT_EQ(s.GetError(), rStream::WriteError);
    EXPECT_NE(s.GetErrorText().Str().find("Text of 101 bytes too long to write"), std::string::npos)
        << s.GetErrorText().c_str();
  }
  {
    rMemoryStream s("\"" + std::string(101, 'o') + "\"");
    rString back;
    EXPECT_FALSE(back.Read(s));
    // The place named is that of the opening quote, not the point at which the limit was reached.
    EXPECT_EQ(s.GetErrorText(), "Quoted text too long (more than 100 bytes) at <stream>, line 1, column 1");
    rMemoryStream t("\"" + std::string(101, 'o') + "\"");
    rStringToken token;
    t >> token;
    EXPECT_EQ(t.GetErrorText(), "Quoted text too long (more than 100 bytes) at <stream>, line 1, column 1");
  }
}

TEST(rStream, StringExtractionReadsWordsAndQuotedItems) {
  rMemoryStream s;
  s << "bare ";
  // Write puts the text out in quotes like <<, so the blank inside does not split it in two when
  // read.
  rString("two words").Write(s);
  s << " ";
  rString("say \"x\"").Write(s);
  rString a, b, c, d;
  s >> a >> b >> c;
  EXPECT_EQ(a, "bare");
  EXPECT_EQ(b, "two words");
  EXPECT_EQ(c, "say \"x\"");
  EXPECT_EQ(s.GetError(), 0);
  // Reading the last item right up to the end was no error; only asking for another one is.
  s >> d;
  EXPECT_EQ(s.GetError(), rStream::EndOfStream);
}

TEST(rStream, LinesCharactersAndLocation) {
  // Both \r\n and \n end a line and are left out of it. A lone \r stays in the text, an empty line
  // counts as a line, and the last one needs no line break.
  rMemoryStream s("a\r\nb\n\nc\rd");
  rString line;
  std::vector<std::string> lines;
  while (s.ReadLine(line)) lines.push_back(line.Str());
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "", "c\rd"}));

  rMemoryStream t("x\ny z");
  t.SetUriText("file:/tmp/t.txt");
  EXPECT_EQ(t.GetChar(), 'x');
  EXPECT_EQ(t.Peek(), '\n');
  EXPECT_EQ(t.GetChar(), '\n');
  EXPECT_EQ(t.GetChar(), 'y');
  // Putting y back moves the column back as well: it is read twice, yet the location below is
  // column 2, just after it.
  t.Unget('y');
  EXPECT_EQ(t.GetChar(), 'y');
  EXPECT_EQ(t.GetLocation(), "file:/tmp/t.txt, line 2, column 2");
  EXPECT_FALSE(t.AtEnd());
  EXPECT_EQ(t.ReadAll(), " z");
  EXPECT_TRUE(t.AtEnd());
  EXPECT_EQ(t.GetChar(), -1);
}

// Line and column after the first n characters of text, counted on from
// the last count asked for (n never goes back).
struct PositionCounter {
  // Only a reference: the text must outlive the counter.
  const std::string& text;
  std::size_t counted = 0;
  int line = 1, column = 1;
  std::pair<int, int> After(std::size_t n) {
    for (; counted < n; ++counted) {
      // Only \n starts a line. A \r before it takes up a column like any other character.
      if (text[counted] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return {line, column};
  }
};

// Characters taken one at a time (with look-ahead and put-back) and bytes
// taken in runs count the same lines and columns, across the read blocks and
// through a sample buffer.
TEST(rStream, PositionsAgreeHoweverTheCharactersAreTaken) {
  std::string text;
  // Lines of 0 to 96 letters, every fifth one ending in \r\n, so that line ends fall at shifting
  // places within the read blocks and the runs.
  for (int i = 0; text.size() < 20000; ++i) text += std::string(std::size_t(i % 97), 'x') + (i % 5 ? "\n" : "\r\n");
  for (bool sampled : {false, true}) {
    for (std::size_t run : {std::size_t(1), std::size_t(7), std::size_t(4096), std::size_t(9000)}) {
      rStream* s = new rMemoryStream(text);
      // The sample buffer takes over the memory stream, so deleting s below frees both.
      if (sampled) s = new rSampleBuffer(s, 12);
      std::string got;
      PositionCounter expected{text};
      for (std::size_t step = 0; got.size() < text.size(); ++step) {
        // Odd steps take one character with look-ahead and put-back, even steps a run of bytes, so
        // the two ways of reading follow each other at many offsets.
        if (step % 2) {
          // One character: look at it, take it, put it back, take it again.
          int c = s->Peek();
          ASSERT_EQ(s->GetChar(), c);
          s->Unget(c);
          ASSERT_EQ(s->GetChar(), c);
          got += char(c);
        } else {
          // The last run is cut to what is left, so ReadBytes must deliver the full number each
          // time.
          std::string bytes(std::min(run, text.size() - got.size()), '\0');
          ASSERT_EQ(s->ReadBytes(bytes.data(), bytes.size()), bytes.size());
          got += bytes;
        }
        auto [line, column] = expected.After(got.size());
        ASSERT_EQ(s->GetLine(), line) << "after " << got.size() << ", run " << run << ", sampled " << sampled;
        ASSERT_EQ(s->GetColumn(), column) << "after " << got.size();
      }
      EXPECT_EQ(got, text);
      EXPECT_EQ(s->GetChar(), -1);
      delete s;
    }
  }
}

TEST(rStream, MemoryStreamReadsWhatWasWrittenAfterItsEnd) {
  rMemoryStream s;
  int a = 0, b = 0;
  s << 1;
  s >> a;
  // Reading the number took the text up to its end. That is no error, so the stream can go on once
  // more is written.
  EXPECT_TRUE(s.AtEnd());
  s << " 2";
  s >> b;
  EXPECT_EQ(s.GetError(), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
}

TEST(rStreamSignature, WrittenAsTheFirstLineAndSkippedByTextStreams) {
  rMemoryStream s;
  s << rStreamSignature("COMPONENT") << "Node 1\n";
  EXPECT_EQ(s.GetText(), "#!COMPONENT\nNode 1\n");

  struct Case { const char* text; const char* signature; const char* firstWord; int line; };
  // line is where the first word is found: 2 behind a signature, 1 without one. Only #! at the
  // very start makes a signature; a lone # or a later #! is ordinary text. A null firstWord means
  // that no word follows, and the line is then not checked.
  const Case cases[] = {
      {"#!COMPONENT\nNode 1\n", "COMPONENT", "Node", 2},
      {"#!COMPONENT\r\nNode", "COMPONENT", "Node", 2},
      {"#!\nNode", "", "Node", 2},
      {"#!LAYOUT", "LAYOUT", nullptr, 2},
      {"Node #!COMPONENT\n", "", "Node", 1},
      {"#no signature\n", "", "#no", 1},
      {"#", "", "#", 1},
      {"", "", nullptr, 1},
  };
  for (const auto& c : cases) {
    rMemoryStream t(c.text);
    rString word;
    bool got = t.ReadWord(word);
    // Asked after a read, because reading the first word is what passes over the signature line.
    EXPECT_EQ(t.GetSignature(), c.signature) << c.text;
    EXPECT_EQ(got, c.firstWord != nullptr) << c.text;
    if (c.firstWord) {
      EXPECT_EQ(word, c.firstWord) << c.text;
      EXPECT_EQ(t.GetLine(), c.line) << c.text;
    }
  }
}

TEST(rStreamSignature, ExtractionChecksTheType) {
  struct Case { const char* text; bool binary; const char* type; bool ok; const char* error; };
  // The type is compared exactly, so lower case is refused. A missing signature and a different
  // one give different messages, and a binary stream accepts the same line ends as a text stream.
  const Case cases[] = {
      {"#!COMPONENT\n1", false, "COMPONENT", true, ""},
      {"#!COMPONENT\n1", true, "COMPONENT", true, ""},
      {"#!COMPONENT\r\n1", true, "COMPONENT", true, ""},
      {"#!LAYOUT\n1", false, "COMPONENT", false, "Signature \"#!COMPONENT\" expected, found \"#!LAYOUT\""},
      {"#!component\n1", false, "COMPONENT", false, "Signature \"#!COMPONENT\" expected, found \"#!component\""},
      {"1", false, "COMPONENT", false, "Missing signature \"#!COMPONENT\""},
      {"1", true, "COMPONENT", false, "Missing signature \"#!COMPONENT\""},
      {"", false, "COMPONENT", false, "Missing signature \"#!COMPONENT\""},
  };
  for (const auto& c : cases) {
    rMemoryStream s(c.text);
    s.SetBinary(c.binary);
    int n = 0;
    // On a wrong signature the stream has failed before n is reached, so n is checked for the good
    // cases only.
    s >> rStreamSignature(c.type) >> n;
    EXPECT_EQ(s.GetError() == 0, c.ok) << c.text;
    EXPECT_EQ(s.GetErrorText(), c.error) << c.text;
    if (c.ok) {
      EXPECT_EQ(n, 1) << c.text;
    }
  }
}

TEST(rStreamSignature, FileRoundTrip) {
  zstest::TempDir dir;
  std::string path = dir / "c.txt";
  {
    // The block destroys the writing stream before the file is read back.
    rFileStream w(path.c_str(), 14);
    w << rStreamSignature("COMPONENT") << 0.1 << '\n';
    ASSERT_TRUE(w.Assert());
  }
  EXPECT_EQ(zstest::ReadFile(path), "#!COMPONENT\n0.1\n");
  rFileStream r(path.c_str(), 0);
  double d = 0;
  r >> rStreamSignature("COMPONENT") >> d;
  EXPECT_EQ(r.GetError(), 0);
  EXPECT_EQ(d, 0.1);
}

TEST(rSampleBuffer, ShowsTheRawBytesAndReplaysThem) {
  const std::string text = "#!COMPONENT\nNode \"rSimGroup\"\n{\n}\n";
  // Not deleted in this test: the sample buffer built from it becomes its owner.
  auto* source = new rMemoryStream(text);
  source->SetUriText("file:/x/y.txt");
  // Declared before the buffer, so it is still there when the buffer is destroyed.
  rStreamContext ctx;
  source->SetContext("Messages", &ctx);

  // Twelve bytes are exactly #!, the nine letters of COMPONENT and the line break, so the sample
  // holds the signature line and nothing more.
  rSampleBuffer buffer(source, 12);
  const rDataChunk& sample = buffer.GetSample();
  EXPECT_EQ(sample.GetSize(), 12);
  EXPECT_EQ(sample.String(0, 11), "#!COMPONENT");
  // A length beyond the sample is cut at its end; a start beyond it, as with 20 below, gives an
  // empty text.
  EXPECT_EQ(sample.String(0, 100), "#!COMPONENT\n");
  EXPECT_EQ(sample.String(2, 3), "COM");
  EXPECT_EQ(sample.String(20, 3), "");
  EXPECT_EQ(std::string(sample.GetBytes(), 12), text.substr(0, 12));

  // The new stream is a text stream like the old one: it skips the signature.
  EXPECT_EQ(buffer.GetUriText(), "file:/x/y.txt");
  EXPECT_EQ(buffer.GetContext("Messages"), &ctx);
  rString word;
  ASSERT_TRUE(buffer.ReadWord(word));
  EXPECT_EQ(word, "Node");
  EXPECT_EQ(buffer.GetSignature(), "COMPONENT");
  // The word came from behind the sample; what follows must continue right after it, with nothing
  // lost or repeated.
  EXPECT_EQ(buffer.ReadAll(), " \"rSimGroup\"\n{\n}\n");
  EXPECT_EQ(buffer.GetError(), 0);
}

TEST(rSampleBuffer, ReplaysEveryByteWhateverTheSampleSize) {
  std::string bytes;
  // 7 is odd, so i * 7 runs through all 256 byte values before repeating, NUL and line breaks
  // included.
  for (int i = 0; i < 20000; ++i) bytes += char(i * 7);
  // From no sample at all to one that holds the whole source, and one that asks for more than
  // there is: 30000 gives 20000.
  for (int n : {0, 1, 9, 12, 8192, 20000, 30000}) {
    auto* source = new rMemoryStream(bytes);
    // A binary stream passes the bytes on as they are; the buffer must take this over from its
    // source.
    source->SetBinary(true);
    rSampleBuffer buffer(source, n);
    EXPECT_EQ(buffer.GetSample().GetSize(), std::min<int>(n, int(bytes.size()))) << n;
    EXPECT_TRUE(buffer.IsBinary());
    EXPECT_EQ(buffer.ReadAll().Str(), bytes) << n;
  }
}

TEST(rSampleBuffer, ContinuesAStreamThatWasAlreadyRead) {
  auto* source = new rMemoryStream("#!COMPONENT\nInfo\n{\n}\nNode");
  rString word;
  ASSERT_TRUE(source->ReadWord(word));
  EXPECT_EQ(word, "Info");
  rSampleBuffer buffer(source, 4);
  // The sample starts where the source was left, just behind Info, and not at the beginning of its
  // text.
  EXPECT_EQ(buffer.GetSample().String(0, 4), "\n{\n}");
  EXPECT_EQ(buffer.GetSignature(), "COMPONENT");
  EXPECT_EQ(buffer.GetLine(), 2);
  ASSERT_TRUE(buffer.ReadWord(word));
  EXPECT_EQ(word, "{");
  EXPECT_EQ(buffer.GetLine(), 3);
}

TEST(rSampleBuffer, WithoutAStreamIsFailed) {
  // A null source is allowed: it gives a failed stream with an empty sample, and reading answers
  // the end.
  rSampleBuffer buffer(nullptr, 12);
  EXPECT_FALSE(buffer.Assert());
  EXPECT_EQ(buffer.GetSample().GetSize(), 0);
  EXPECT_EQ(buffer.GetChar(), -1);
}

// A number that fails to read names the word it found, cut short.
TEST(rStreamNumbers, AFailedReadNamesTheWordItFound) {
  struct Case { const char* name; std::string text; int kind; const char* error; };  // kind: 0 int, 1 unsigned long long, 2 double
  // A number read from an empty text fails with an empty word and a format error, unlike a string
  // read, which reports the end of the stream.
  const Case cases[] = {
      {"word for int", "abc 5", 0, "Integer expected, found \"abc\""},
      {"sign then word", "-x 5", 0, "Integer expected, found \"-x\""},
      {"brace for int", "} 5", 0, "Integer expected, found \"}\""},
      {"end for int", "", 0, "Integer expected, found \"\""},
      {"word for unsigned", "x1 5", 1, "Integer expected, found \"x1\""},
      {"word for double", "x1 5", 2, "Number expected, found \"x1\""},
      {"two points", "1.5.2 5", 2, "Number expected, found \"1.5.2\""},
      {"digits then letters", "2ab 5", 2, "Number expected, found \"2ab\""},
      {"long word", std::string(100, 'q'), 0,
       "Integer expected, found \"qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq...\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rMemoryStream s(c.text);
    int i = 0;
    unsigned long long u = 0;
    double d = 0;
    switch (c.kind) {
      case 0: s >> i; break;
      case 1: s >> u; break;
      default: s >> d; break;
    }
    EXPECT_EQ(s.GetError(), rStream::FormatError);
    EXPECT_EQ(s.GetErrorText(), c.error);
  }
}

// What one read takes from a text is bounded; over the bound the stream
// fails with a text that names the place where the item began.
TEST(rStream, WordsLinesAndQuotedItemsHaveALengthBound) {
  const std::string word(rStream::MaxWordLength, 'w');
  const std::string text(rStream::MaxTextLength, 't');
  // Quoted items are bounded by the item budget, set small here.
  ItemBudgetScope budget(4096);
  // Exactly as long as the budget just set; the cases add one letter to go over it.
  const std::string item(4096, 't');
  // One kind for each way of reading. A bare word is held to the word bound even when read as an
  // item or a token; only quoted text gets the item budget.
  enum Kind { Word, Line, Item, Token, CutToken };
  struct Case { const char* name; Kind kind; std::string text; bool ok; const char* error; };
  const Case cases[] = {
      {"word at the bound", Word, word, true, ""},
      {"word over the bound", Word, word + "w", false, "Word too long (more than 65536 bytes) at file:///big.txt, line 2, column 3"},
      {"bare item over the bound", Item, word + "w", false, "Word too long (more than 65536 bytes) at file:///big.txt, line 2, column 3"},
      {"token over the bound", Token, word + "w", false, "Word too long (more than 65536 bytes) at file:///big.txt, line 2, column 3"},
      {"quoted item at the bound", Item, "\"" + item + "\"", true, ""},
      {"quoted item over the bound", Item, "\"" + item + "t\"", false, "Quoted text too long (more than 4096 bytes) at file:///big.txt, line 2, column 3"},
      {"quoted token at the bound", Token, "\"" + item + "\"", true, ""},
      {"quoted token over the bound", Token, "\"" + item + "t\"", false, "Quoted text too long (more than 4096 bytes) at file:///big.txt, line 2, column 3"},
      {"cut read over the bound", CutToken, text + "t", false, "Text too long (more than 1048576 bytes) at file:///big.txt, line 2, column 3"},
      {"line at the bound", Line, text, true, ""},
      {"line over the bound", Line, text + "t", false, "Line too long (more than 1048576 bytes) at file:///big.txt, line 2, column 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rMemoryStream s("first\n  " + c.text + "\nnext");
    s.SetUriText("file:///big.txt");
    rString first;
    ASSERT_TRUE(s.ReadLine(first));
    // Reading a line keeps its leading blanks. They would count towards the bound and move the
    // start to column 1, so they are skipped by hand.
    if (c.kind == Line) s.SkipBlanks(" ");
    rString r;
    // A token built with its own end character is held to the longer text bound and not to the
    // word bound.
    rStringToken cut("\n");
    rStringToken token;
    bool read = false;
    switch (c.kind) {
      case Word: read = s.ReadWord(r); break;
      case Line: read = s.ReadLine(r); break;
      case Item: read = r.Read(s); break;
      case Token: s >> token; read = s.Assert(); break;
      case CutToken: s >> cut; read = s.Assert(); break;
    }
    EXPECT_EQ(read, c.ok);
    EXPECT_EQ(s.GetErrorText(), c.error);
    EXPECT_EQ(s.Assert(), c.ok);
  }
}

// Binary data is no word: reads over a device of NUL bytes end.
TEST(rStream, ReadsEndOnNulBytes) {
  {
    // The device delivers NUL bytes without end, so a read that skipped them or waited for a blank
    // would never return.
    rFileStream zero("/dev/zero", 0);
    ASSERT_TRUE(zero.Assert());
    rString w;
    EXPECT_FALSE(zero.ReadWord(w));
    rString item;
    EXPECT_FALSE(item.Read(zero));
    EXPECT_NE(zero.GetErrorText().Str().find("Unexpected NUL byte at /dev/zero, line 1"), std::string::npos)
        << zero.GetErrorText().c_str();
  }
  {
    // Opened anew, since the stream before it has failed and would refuse to read.
    rFileStream zero("/dev/zero", 0);
    rStringToken token;
    zero >> token;
    EXPECT_EQ(zero.GetError(), rStream::FormatError);
    EXPECT_NE(zero.GetErrorText().Str().find("Unexpected NUL byte"), std::string::npos);
  }
  {
    rFileStream zero("/dev/zero", 0);
    rString line;
    // A line does accept NUL bytes; here it is the length bound that ends the read.
    EXPECT_FALSE(zero.ReadLine(line));
    EXPECT_NE(zero.GetErrorText().Str().find("Line too long"), std::string::npos);
  }
  {
    // A NUL ends a word; the next read stops on it.
    rMemoryStream s(std::string("ab\0cd", 5));
    rStringToken token;
    s >> token;
    EXPECT_EQ(token, "ab");
    EXPECT_TRUE(s.Assert());
    // The NUL that ended the first word is still in front of the reader and makes this read fail.
    s >> token;
    EXPECT_FALSE(s.Assert());
    // The length of 5 is given because a string built from the literal alone would stop at the
    // NUL.
    rMemoryStream w(std::string("ab\0cd", 5));
    rString word;
    EXPECT_TRUE(w.ReadWord(word));
    EXPECT_EQ(word, "ab");
  }
}
