/*
 * Checks how message texts get their %1 and %2 arguments filled in, and how an installed function
 * replaces the text looked up.
 */
#include <gtest/gtest.h>

#include "foundation/rtexthook.h"

namespace {
const char* Shout(const char* key, const char* const*, int) { return key[0] == 'D' ? "DLL FEHLER" : key; }
}  // namespace

TEST(rLocalText, FormatsPlaceholdersWithoutATranslationFunction) {
  struct Case { const char* key; const char* a1; const char* a2; const char* expected; };
  // A null argument fills in as empty text, %% gives one percent sign, and a lone % at the end is
  // dropped.
  const Case cases[] = {
      {"Missing module entry: %1", "LRRead", nullptr, "Missing module entry: LRRead"},
      {"%2 before %1", "a", "b", "b before a"},
      {"100%% sure, 100%", nullptr, nullptr, "100% sure, 100"},
      {"%1 missing", nullptr, nullptr, " missing"},
  };
  for (const auto& c : cases) EXPECT_EQ(rLocalText(c.key, c.a1, c.a2), c.expected) << c.key;
}

TEST(rLocalText, UsesTheInstalledTranslationFunction) {
  rTextHook old = rSetTextHook(&Shout);
  EXPECT_EQ(rLocalText("Dll loading error"), "DLL FEHLER");
  // The hook outlives the call that sets it, so the previous one is put back.
  rSetTextHook(old);
  EXPECT_EQ(rLocalText("Dll loading error"), "Dll loading error");
}
