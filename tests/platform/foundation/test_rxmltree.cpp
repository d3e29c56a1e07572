#include <gtest/gtest.h>

#include <memory>

#include "foundation/renvironment.h"
#include "foundation/rexception.h"
#include "foundation/rstorable.h"
#include "foundation/rstream.h"
#include "foundation/rxmltree.h"

namespace {

std::unique_ptr<rXMLTree> parse(const char* text) {
  auto tree = std::make_unique<rXMLTree>();
  rMemoryStream s(text);
  tree->Read(s);
  return tree;
}

std::string write(const rXMLTree& tree) {
  rMemoryStream s;
  s << tree;
  return s.GetText();
}

}  // namespace

TEST(rXMLTree, WritesChildrenInOrderAndAttributesInNameOrder) {
  auto tree = parse(
      "<?xml version=\"1.0\"?>\n"
      "<!-- a comment -->\n"
      "<ROOT z=\"1\" a=\"2\">\n"
      "<B>text<![CDATA[ & more]]></B>\n"
      "<A/>\n"
      "</ROOT>\n");
  ASSERT_TRUE(tree->IsGood()) << tree->LastError().c_str();
  tree->SetDeclaration(false);
  EXPECT_EQ(write(*tree),
            "<ROOT a=\"2\" z=\"1\">\n<B>text &amp; more</B>\n<A/>\n</ROOT>\n");

  const rXMLTree::Element* root = tree->GetRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->ChildCount(), 5);  // "\n", B, "\n", A, "\n"
  EXPECT_EQ(root->FirstSubElementWithName("B")->GetText(), "text & more");
  EXPECT_EQ(root->ToString(false), "\ntext & more\n\n");
}

TEST(rXMLTree, DeclarationOnlyWhenWanted) {
  rXMLTree tree(new rXMLTree::Element("Package"));
  EXPECT_EQ(write(tree).substr(0, 5), "<?xml");
  tree.SetDeclaration(false);
  EXPECT_EQ(write(tree), "<Package/>\n");
}

TEST(rXMLTree, TextAndAttributesSurviveARoundTrip) {
  const char* values[] = {
      "plain",       "a & b < c > d", "say \"hi\" 'there'", "line\nbreak",      "cr\r\nlf and lone\r",
      "\ttab first", "  spaces  ",    "umlaut \xC3\xBC euro \xE2\x82\xAC", "ctrl\001char", "",
  };
  for (const char* v : values) {
    auto* root = new rXMLTree::Element("V");
    root->SetAttribute("ATTR", v);
    root->SetText(v);
    rXMLTree out(root);
    auto in = parse(write(out).c_str());
    ASSERT_TRUE(in->IsGood()) << in->LastError().c_str();
    EXPECT_STREQ(in->GetRoot()->GetAttribute("ATTR"), v);
    EXPECT_EQ(in->GetRoot()->GetText(), v);
  }
}

TEST(rXMLTree, MalformedDocumentsGiveAnErrorWithPosition) {
  // noElement: the text holds no element, which a reader may take as an
  // empty document rather than a broken one.
  struct Case { const char* text; const char* where; bool noElement; };
  const Case cases[] = {
      {"", "line 1", true},
      {"just text", "line 1", true},
      {"<?xml version=\"1.0\"?>\n<!-- nothing -->\n", "line", true},
      {"<A>", "line 1", false},
      {"<A>\n<B>\n</A>", "line 3", false},
      {"<A b=1/>", "line 1", false},
      {"<A>\n\n  <B x=\"1\" x</B></A>", "line 3", false},
      {"<A></A><", "line 1", false},
      {"<!-- open", "line 1", false},
  };
  for (const auto& c : cases) {
    rMemoryStream s(c.text);
    rXMLTree tree;
    s >> tree;
    EXPECT_FALSE(tree.IsGood()) << c.text;
    EXPECT_EQ(tree.GetRoot(), nullptr) << c.text;
    EXPECT_NE(tree.LastError().Pos(c.where), -1) << c.text << ": " << tree.LastError().c_str();
    EXPECT_NE(s.GetError(), 0) << c.text;
    EXPECT_EQ(s.GetErrorText(), tree.LastError());
    EXPECT_EQ(tree.HeldNoElement(), c.noElement) << c.text;
  }
  // A good read after one that held no element says so no more.
  rMemoryStream good("<A/>");
  rXMLTree tree;
  ASSERT_FALSE(tree.ReadText(""));
  ASSERT_TRUE(tree.HeldNoElement());
  good >> tree;
  EXPECT_TRUE(tree.IsGood());
  EXPECT_FALSE(tree.HeldNoElement());
}

TEST(rXMLTree, ElementOwnsAndClonesItsChildren) {
  rXMLTree::Element e("E");
  auto* a = e.AppendElement("A");
  a->SetAttribute("k", "v");
  a->AppendText("inner");
  e.AppendText("tail");
  e.AppendElement("A")->SetText("second");

  std::unique_ptr<rXMLTree::Element> copy(e.Clone());
  a->SetText("changed");
  a->SetAttribute("k", "w");
  EXPECT_EQ(copy->ToString(), "<E><A k=\"v\">inner</A>tail<A>second</A></E>");

  // The first child of a name; null, or an exception, when absent.
  EXPECT_EQ(e.FirstSubElementWithName("A"), a);
  EXPECT_EQ(e.FirstSubElementWithName("B"), nullptr);
  EXPECT_EQ(&e.RequiredSubElement("A"), a);
  EXPECT_THROW(e.RequiredSubElement("B"), rStorableException);

  // Detach hands a child over; Remove deletes it.
  std::unique_ptr<rXMLTree::Content> detached(e.Detach(0));
  EXPECT_EQ(detached.get(), a);
  EXPECT_TRUE(e.Remove(0));
  EXPECT_FALSE(e.Remove(5));
  EXPECT_EQ(e.ToString(), "<E><A>second</A></E>");
  EXPECT_FALSE(e.Remove(detached.get()));
}

namespace {

// Sets the item budget ("Moxel.MaxEntrySize") for one scope.
struct XmlItemBudget {
  explicit XmlItemBudget(int bytes) {
    rEnvironment::SetValue(rEnvironment::GetGlobal(), "Moxel.MaxEntrySize", rStoreInt(bytes), 0);
  }
  ~XmlItemBudget() { rEnvironment::GetGlobal()->SetEntry("Moxel.MaxEntrySize", nullptr, 0); }
};

}  // namespace

// A text item of a document has the budget of a quoted item of the token
// format, whichever part of the document holds it: a longer one is refused
// with its place, one at the budget reads, and the writer refuses what the
// reader would refuse, so every document it writes reads back.
TEST(rXMLTree, OneBudgetForATextItem) {
  constexpr int kBudget = 64;
  XmlItemBudget budget(kBudget);
  ASSERT_EQ(rStream::MaxItemLength(), std::size_t(kBudget));
  const std::string at(kBudget, 'n'), over(kBudget + 1, 'n'), half(kBudget / 2 + 1, 'n');
  struct Case { std::string text; bool reads; };
  const Case cases[] = {
      {"<P>\n<Name>" + at + "</Name></P>", true},
      {"<P>\n<Name>" + over + "</Name></P>", false},
      {"<P>\n<Line Comment=\"" + over + "\"/></P>", false},
      // Character data in pieces is one text once read.
      {"<P>\n<Name>" + half + "<!-- c --><![CDATA[" + half + "]]></Name></P>", false},
      // Escapes count as what they stand for.
      {"<P>\n<Name>" + std::string(kBudget - 1, 'n') + "&amp;</Name></P>", true},
      {"<P>\n<" + over + "/></P>", false},
      {"<P>\n<A " + over + "=\"1\"/></P>", false},
      // Texts of the budget side by side, apart.
      {"<P>\n<A>" + at + "</A>" + at + "<B x=\"" + at + "\">" + at + "</B></P>", true},
  };
  for (const Case& c : cases) {
    rXMLTree tree;
    rMemoryStream s(c.text.c_str());
    s >> tree;
    EXPECT_EQ(tree.IsGood(), c.reads) << c.text;
    if (c.reads) continue;
    EXPECT_EQ(tree.GetRoot(), nullptr);
    EXPECT_NE(tree.LastError().Pos("line 2"), -1) << tree.LastError().c_str();
    EXPECT_NE(tree.LastError().Pos("too long"), -1) << tree.LastError().c_str();
    EXPECT_EQ(s.GetError(), rStream::FormatError);
  }
  for (const bool asAttribute : {false, true}) {
    for (const std::string& text : {at, over}) {
      auto* root = new rXMLTree::Element("P");
      if (asAttribute)
        root->AppendElement("Line")->SetAttribute("Comment", text.c_str());
      else
        root->AppendElement("Name")->SetText(text.c_str());
      rXMLTree out(root);
      rMemoryStream w;
      w << out;
      if (text.size() > std::size_t(kBudget)) {
        EXPECT_EQ(w.GetError(), rStream::WriteError);
        EXPECT_TRUE(w.GetText().empty());
        continue;
      }
      ASSERT_TRUE(w.Assert()) << w.GetErrorText().c_str();
      auto in = parse(w.GetText().c_str());
      ASSERT_TRUE(in->IsGood()) << in->LastError().c_str();
      EXPECT_EQ(in->GetRoot()->ToString(), out.GetRoot()->ToString());
    }
  }
}
