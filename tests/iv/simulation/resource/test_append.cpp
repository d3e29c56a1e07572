// Appending children stays correct whatever happened to the child appended
// last: moved elsewhere, put in front, or deleted.
#include <gtest/gtest.h>

#include <string>

#include "../nodefixture.h"

using namespace nodefx;

namespace {

std::string Names(rSimNode* parent) {
  std::string out;
  for (rSimNode* c = parent->GetFirstChild(); c; c = c->GetNextSibling()) out += c->GetName(nullptr);
  return out;
}

// The display children must stay the node children, in the same order.
std::string DisplayNames(rSimNode* parent) {
  std::string out;
  for (rDsgNode* c = parent->Visualization()->firstChild; c; c = c->next)
    for (rSimNode* n = parent->GetFirstChild(); n; n = n->GetNextSibling())
      if (n->Visualization() == c) out += n->GetName(nullptr);
  return out;
}

TEST(AppendTest, LastChildIsFoundAfterTheTreeChanged) {
  rFxNode parent("P"), other("O");
  auto* a = new rFxNode("a");
  auto* b = new rFxNode("b");
  parent.AddLastChild(a);
  parent.AddLastChild(b);
  other.AddLastChild(b);  // the last appended child moves away
  parent.AddLastChild(new rFxNode("c"));
  EXPECT_EQ(Names(&parent), "ac");

  rSimNode* c = a->GetNextSibling();
  parent.AddChild(c);  // now first: the last child is a
  auto* d = new rFxNode("d");
  parent.AddLastChild(d);
  EXPECT_EQ(Names(&parent), "cad");

  delete d;  // the last appended child dies
  parent.AddLastChild(new rFxNode("e"));
  a->AddNext(new rFxNode("f"));
  parent.AddLastChild(new rFxNode("g"));
  EXPECT_EQ(Names(&parent), "cafeg");
  EXPECT_EQ(DisplayNames(&parent), "cafeg");
}

}  // namespace
