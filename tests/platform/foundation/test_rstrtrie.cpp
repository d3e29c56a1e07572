/*
 * Reads a translation table from tab-separated text and looks up texts by key, with null for a key
 * that has no entry. Tables are filled from a memory stream and then locked. Once locked, a table
 * refuses another read and serves lookups from several threads.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "foundation/rstream.h"
#include "foundation/rstrtrie.h"

TEST(rStrTrie, ReadsTheTableWithEscapesAndComments) {
  // The literal is split after \x96 because the hex escape would otherwise take in the f that
  // follows.
  rMemoryStream s(
      "\xEF\xBB\xBF# a comment line\tnot a key\n"
      "Open\t\xC3\x96" "ffnen\r\n"
      "\n"
      "Two\\nlines\tZwei\\nZeilen\n"
      "Tab\\there\tTab\\tda\n"
      "Back\\\\slash\tRück\\\\strich\n"
      "Odd \\x escape\tbleibt \\x\n"
      " #not a comment\tkein Kommentar\n"
      "no tab on this line\n"
      "Empty\t\n"
      "Twice\tfirst\n"
      "Twice\tsecond\n"
      "%1 of %2\t%2 von %1");
  rStrTrie trie(s);
  ASSERT_TRUE(trie.IsGood()) << trie.LastError().c_str();
  trie.Lock();

  struct Case { const char* key; const char* text; };
  const Case cases[] = {
      {"Open", "\xC3\x96" "ffnen"},
      {"Two\nlines", "Zwei\nZeilen"},
      {"Tab\there", "Tab\tda"},
      {"Back\\slash", "R\xC3\xBC" "ck\\strich"},
      {"Odd \\x escape", "bleibt \\x"},
      {" #not a comment", "kein Kommentar"},
      {"Empty", ""},
      {"Twice", "second"},
      {"%1 of %2", "%2 von %1"},
  };
  for (const auto& c : cases) {
    const char* t = trie[c.key];
    ASSERT_NE(t, nullptr) << c.key;
    EXPECT_STREQ(t, c.text) << c.key;
  }
  for (const char* absent : {"# a comment line", "no tab on this line", "open", "Two\\nlines", ""})
    EXPECT_EQ(static_cast<const char*>(trie[absent]), nullptr) << absent;
  EXPECT_EQ(static_cast<const char*>(trie[nullptr]), nullptr);
  // Nine entries: Twice counts once, and a byte order mark left before the # would make that line
  // a tenth.
  EXPECT_EQ(trie.Count(), int(sizeof cases / sizeof cases[0]));
}

TEST(rStrTrie, EscapeRoundTripsAndLockingStopsChanges) {
  // Escape must double the backslash in "\\n literal", or Unescape would turn it into a line
  // break.
  for (const char* t : {"", "plain", "a\tb\nc\\d", "\\n literal", "trailing\\"})
    EXPECT_EQ(rStrTrie::Unescape(rStrTrie::Escape(t)), t) << t;

  rStrTrie trie;
  rMemoryStream first("A\ta\n");
  ASSERT_TRUE(trie.Read(first));
  trie.Lock();
  rMemoryStream second("B\tb\n");
  EXPECT_FALSE(trie.Read(second));
  EXPECT_EQ(static_cast<const char*>(trie["B"]), nullptr);

  // Locked tables are read from several threads at once.
  std::vector<std::thread> readers;
  // One slot per thread, so the increments need no lock; the totals are read only after both
  // joins.
  std::vector<int> hits(2, 0);
  for (int t = 0; t < 2; ++t)
    readers.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i)
        if (trie["A"] && !trie["B"]) ++hits[t];
    });
  for (auto& r : readers) r.join();
  EXPECT_EQ(hits, (std::vector<int>{1000, 1000}));
}
