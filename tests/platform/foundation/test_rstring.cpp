#include <gtest/gtest.h>

#include "foundation/rstring.h"

TEST(rString, KeyIndexIsOneBasedExactWordMatch) {
  struct Case { const char* key; const char* list; char sep; int expected; };
  const Case cases[] = {
      {"Name", "Name:Flags:Group", ':', 1},
      {"Group", "Name:Flags:Group", ':', 3},
      {"Flag", "Name:Flags:Group", ':', 0},
      {"name", "Name:Flags", ':', 0},
      {"", "Name::Flags", ':', 2},
      {"Value", "", ':', 0},
      {"B", "A;B;C", ';', 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rString(c.key).KeyIndex(c.list, c.sep), c.expected) << c.key << " in " << c.list;
}
