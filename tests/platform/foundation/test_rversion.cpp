/*
 * Checks how version texts are parsed, printed and ordered. A good text fills up to four numeric
 * parts, absent ones counting as 0; a bad one leaves the empty version, which prints as nothing
 * and sorts below every parsed version. The comparison tests build their versions from text and so
 * rest on that parse.
 */
#include <gtest/gtest.h>

#include "foundation/rversion.h"

TEST(rVersion, ParsesUpToFourNumericParts) {
  struct Case { const char* text; bool ok; const char* full; const char* main; };
  const Case cases[] = {
      {"2.4", true, "2.4.0.0", "2.4"},
      {"2.4.1.7", true, "2.4.1.7", "2.4"},
      {" 10.0.3 ", true, "10.0.3.0", "10.0"},
      {"7", true, "7.0.0.0", "7.0"},
      {"0.0.0.0", true, "0.0.0.0", "0.0"},
      {"", false, "", ""},
      {"   ", false, "", ""},
      {"2.x", false, "", ""},
      {"2..4", false, "", ""},
      {"2.4.", false, "", ""},
      {".2", false, "", ""},
      {"1.2.3.4.5", false, "", ""},
      {"-1.0", false, "", ""},
      {"+1.0", false, "", ""},
      {"2.4 beta", false, "", ""},
      {"99999999999.1", false, "", ""},
  };
  for (const auto& c : cases) {
    rVersion v;
    EXPECT_EQ(v.ParseString(c.text), c.ok) << c.text;
    EXPECT_EQ(v.IsEmpty(), !c.ok) << c.text;
    EXPECT_STREQ(v.ToString().c_str(), c.full) << c.text;
    EXPECT_STREQ(v.MainPartToString().c_str(), c.main) << c.text;
    EXPECT_STREQ(rVersion(c.text).ToString().c_str(), c.full) << c.text;
  }
  EXPECT_TRUE(rVersion(static_cast<const char*>(nullptr)).IsEmpty());
}

TEST(rVersion, AFailedParseForgetsThePreviousVersion) {
  rVersion v("3.1");
  EXPECT_FALSE(v.ParseString("junk"));
  EXPECT_TRUE(v.IsEmpty());
  // GetMajor gives 0 for an empty version too, so IsEmpty is needed to tell it from a real "0.1".
  EXPECT_EQ(v.GetMajor(), 0);
}

TEST(rVersion, ComparesPartByPartAndEmptySortsFirst) {
  // Each text is lower than every text after it.
  const char* ascending[] = {"", "0", "0.0.0.1", "1.9.9.9", "2.3.99", "2.4", "2.4.0.1", "2.4.1", "2.10", "10.0"};
  const int n = int(sizeof(ascending) / sizeof(*ascending));
  // Each pair is tried in both directions, and the index order is the expected answer. "2.10"
  // stands after "2.4.1" because parts compare as numbers, not as text.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      rVersion a(ascending[i]), b(ascending[j]);
      EXPECT_EQ(a < b, i < j) << ascending[i] << " vs " << ascending[j];
      EXPECT_EQ(a == b, i == j) << ascending[i] << " vs " << ascending[j];
      EXPECT_EQ(a >= b, i >= j) << ascending[i] << " vs " << ascending[j];
      EXPECT_EQ(a != b, i != j) << ascending[i] << " vs " << ascending[j];
    }
  EXPECT_EQ(rVersion("2.4"), rVersion("2.4.0.0"));
  EXPECT_EQ(rVersion(""), rVersion("not a version"));
  EXPECT_LT(rVersion("junk"), rVersion("0.0.0.0"));
}

TEST(rVersion, MainPartsDecideFormatCompatibility) {
  // Files of 2.4 and 2.4.x read as the same format; older and newer differ.
  const rVersion app("2.4");
  // Equality would be too strict here, since 2.4.1 is greater than 2.4; only the first two parts
  // have to agree.
  EXPECT_EQ(rVersion("2.4.1").GetMajor(), app.GetMajor());
  EXPECT_EQ(rVersion("2.4.1").GetMinor(), app.GetMinor());
  EXPECT_EQ(rVersion("2.4.1").MainPartToString(), app.MainPartToString());
  EXPECT_LT(rVersion(""), app);
  EXPECT_GT(rVersion("2.5"), app);
}
