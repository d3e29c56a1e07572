// Files from outside: damaged or hostile documents fail their read with a
// text instead of crashing the program.
#include <gtest/gtest.h>

#include <string>

#include "foundation/renvironment.h"
#include "foundation/rstream.h"
#include "foundation/rxmltree.h"

namespace {

// An element nested depth times inside itself.
std::string nested(const char* root, int depth) {
  std::string text = std::string("<") + root + ">";
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  text += std::string("</") + root + ">";
  return text;
}

}  // namespace

TEST(HostileInput, DeeplyNestedXMLFailsTheRead) {
  rXMLTree tree;
  rMemoryStream s(nested("ROOT", 200000));
  s.SetUriText("file:///deep.xml");
  EXPECT_FALSE(tree.Read(s));
  EXPECT_FALSE(tree.IsGood());
  EXPECT_EQ(tree.GetRoot(), nullptr);
  EXPECT_NE(tree.LastError().Str().find("nested too deeply"), std::string::npos) << tree.LastError().c_str();
}

TEST(HostileInput, ModeratelyNestedXMLStillReads) {
  rXMLTree tree;
  ASSERT_TRUE(tree.ReadText(rString(nested("ROOT", 200))));
  const rXMLTree::Element* e = tree.GetRoot();
  int depth = 0;
  while ((e = e->FirstSubElement())) ++depth;
  EXPECT_EQ(depth, 200);
}

TEST(HostileInput, DeeplyNestedEnvironmentFileChangesNothing) {
  rEnvironment env;
  rMemoryStream s(nested("ENVIRONMENT", 200000));
  rString error;
  EXPECT_FALSE(env.Read(s, &error));
  EXPECT_FALSE(error.IsEmpty());
}

// Text cut into many pieces (text and CDATA sections, comments between them)
// reads as one text, gathered once rather than copied again at every piece.
TEST(HostileInput, TextInManyPiecesReadsAsOneText) {
  constexpr int kPieces = 200000;
  std::string doc = "<ROOT>";
  for (int i = 0; i < kPieces; ++i) doc += i % 3 == 0 ? "ab" : i % 3 == 1 ? "<![CDATA[<c>]]>" : "<!-- x -->";
  doc += "<E/>tail</ROOT>";
  rXMLTree tree;
  ASSERT_TRUE(tree.ReadText(rString(doc)));
  const rXMLTree::Element* root = tree.GetRoot();
  ASSERT_EQ(root->ChildCount(), 3);
  std::string want;
  for (int i = 0; i < kPieces; ++i) want += i % 3 == 0 ? "ab" : i % 3 == 1 ? "<c>" : "";
  EXPECT_EQ(root->GetText().Str(), want + "tail");
  EXPECT_EQ(root->GetChild(1)->AsElement()->GetName(), rString("E"));
}
