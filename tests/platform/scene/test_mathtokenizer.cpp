// The public tokenizer of the expression language: each token's kind,
// character range and text, a failure that stops the tokens, and agreement
// with the parser's error range on the same text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "scene/rmathnode.h"
#include "scene/rmathtokenizer.h"
#include "scene/rvariablespace.h"

namespace {

// One token as "Kind@start+length'text'".
std::string TokDescribe(const rMathTokenizer::Token& t) {
  const char* kind = dynamic_cast<const rMathTokenizer::Symbol*>(&t)     ? "Sym"
                     : dynamic_cast<const rMathTokenizer::Operator*>(&t) ? "Op"
                     : dynamic_cast<const rMathTokenizer::Int*>(&t)      ? "Int"
                     : dynamic_cast<const rMathTokenizer::Float*>(&t)    ? "Float"
                     : dynamic_cast<const rMathTokenizer::String*>(&t)   ? "Str"
                                                                         : "?";
  return std::string(kind) + "@" + std::to_string(t.GetStart()) + "+" + std::to_string(t.GetLength()) + "'" +
         t.GetText().c_str() + "'";
}

std::vector<std::string> TokAll(rMathTokenizer& tz) {
  std::vector<std::string> out;
  while (tz.Next()) out.push_back(TokDescribe(*tz.TokenPtr()));
  return out;
}

TEST(MathTokenizer, KindsAndCharacterRanges) {
  struct Case {
    const char* text;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"Tx(100).Rz(J1)",
       {"Sym@0+2'Tx'", "Op@2+1'('", "Int@3+3'100'", "Op@6+1')'", "Op@7+1'.'", "Sym@8+2'Rz'", "Op@10+1'('",
        "Sym@11+2'J1'", "Op@13+1')'"}},
      // "." after a number with a name next is the product; "2." alone a number.
      {"2.Tx(1)", {"Int@0+1'2'", "Op@1+1'.'", "Sym@2+2'Tx'", "Op@4+1'('", "Int@5+1'1'", "Op@6+1')'"}},
      {" 1 + .5e2 <= 0x1F", {"Int@1+1'1'", "Op@3+1'+'", "Float@5+4'.5e2'", "Op@10+2'<='", "Int@13+4'0x1F'"}},
      {"Beh::Var*2.", {"Sym@0+8'Beh::Var'", "Op@8+1'*'", "Float@9+2'2.'"}},
      // Offsets count characters: the two-byte "é" and the four-byte emoji are one each.
      {"\"é😀\" + x", {"Str@0+4'\"é😀\"'", "Op@5+1'+'", "Sym@7+1'x'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    rMathTokenizer tz;
    tz.SetText(c.text);
    EXPECT_EQ(TokAll(tz), c.tokens);
    EXPECT_EQ(tz.GetError(), nullptr);
    EXPECT_EQ(tz.TokenPtr(), nullptr);
    EXPECT_FALSE(tz.Next());
  }
}

TEST(MathTokenizer, ValuesCopiesAndRanges) {
  rMathTokenizer tz;
  const std::string text = "0xFFFFFFFF 2.5 \"a\\\"b\" ignored";
  // Only the range is read: "ignored" lies beyond it.
  tz.SetText(text.data(), text.data() + text.find(" ignored"));
  ASSERT_TRUE(tz.Next());
  auto* i = dynamic_cast<const rMathTokenizer::Int*>(tz.TokenPtr());
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->GetValue(), -1);
  std::unique_ptr<rMathTokenizer::Token> kept(tz.TokenPtr()->Copy());
  ASSERT_TRUE(tz.Next());
  auto* f = dynamic_cast<const rMathTokenizer::Float*>(tz.TokenPtr());
  ASSERT_NE(f, nullptr);
  EXPECT_DOUBLE_EQ(f->GetValue(), 2.5);
  ASSERT_TRUE(tz.Next());
  auto* s = dynamic_cast<const rMathTokenizer::String*>(tz.TokenPtr());
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->GetValue().c_str(), "a\"b");
  EXPECT_FALSE(tz.Next());
  // The copy outlives the tokenizer's own token and keeps its class.
  EXPECT_EQ(TokDescribe(*kept), "Int@0+10'0xFFFFFFFF'");
  const auto& token = *kept;
  EXPECT_EQ(typeid(token), typeid(rMathTokenizer::Int));

  // SetText starts over.
  tz.SetText("a");
  EXPECT_EQ(TokAll(tz), std::vector<std::string>{"Sym@0+1'a'"});
}

// A character that starts no token ends the tokens with the failure the
// parser throws for the same text; the tokens before it are read as usual.
TEST(MathTokenizer, FailureStopsAtTheParsersErrorRange) {
  struct Case {
    const char* text;
    std::vector<std::string> before;
    int start, end;
  };
  const Case cases[] = {
      {"a + $b", {"Sym@0+1'a'", "Op@2+1'+'"}, 4, 5},
      {"x * \"open", {"Sym@0+1'x'", "Op@2+1'*'"}, 4, 9},
      {"é + 99999999999", {}, 0, 1},  // "é" is no name character
      {"1 + 99999999999", {"Int@0+1'1'", "Op@2+1'+'"}, 4, 15},
  };
  rVariableSpace space;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    rMathTokenizer tz;
    tz.SetText(c.text);
    EXPECT_EQ(TokAll(tz), c.before);
    ASSERT_NE(tz.GetError(), nullptr);
    EXPECT_EQ(tz.GetError()->GetStart(), c.start);
    EXPECT_EQ(tz.GetError()->GetEnd(), c.end);
    EXPECT_FALSE(tz.Next());  // stays stopped
    try {
      delete rMathNode::MakeNode(c.text, &space);
      ADD_FAILURE() << "parsed";
    } catch (const rMathException& e) {
      EXPECT_EQ(e.GetStart(), c.start);
      EXPECT_EQ(e.GetEnd(), c.end);
      EXPECT_EQ(e.GetError(), tz.GetError()->GetError());
    }
  }
}

}  // namespace
