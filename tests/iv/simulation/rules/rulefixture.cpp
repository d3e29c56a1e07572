/*
 * Turns rules into token text and back through RuleLoader, so that tests can compare the text
 * before and after reading.
 */
#include "rulefixture.h"

#include <gtest/gtest.h>

#include "foundation/rstream.h"

namespace rulefx {

std::string Write(rSimRule& rule) {
  rMemoryStream s;
  EXPECT_TRUE(rule.Write(&s));
  return s.GetText();
}

std::unique_ptr<rSimRule> Load(const std::string& text) {
  rMemoryStream s(text);
  rString keyword;
  // The keyword is consumed here, so RuleLoader starts at the type name.
  s >> keyword;
  EXPECT_EQ(keyword, "SimRule");
  return std::unique_ptr<rSimRule>(RuleLoader.Load(&s));
}

std::string RoundTrip(rSimRule& rule) {
  std::string first = Write(rule);
  std::unique_ptr<rSimRule> back = Load(first);
  if (!back) return "(not read)";
  return Write(*back);
}

}  // namespace rulefx
