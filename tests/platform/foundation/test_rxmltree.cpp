#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "foundation/rbuildbudget.h"
#include "foundation/renvironment.h"
#include "foundation/rexception.h"
#include "foundation/rmemdebug.h"
#include "foundation/rstorable.h"
#include "foundation/rstream.h"
#include "foundation/rxmltree.h"
#include "peakmemory.h"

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

namespace {

// A document of count empty elements below its root, as a few kilobytes of
// a compressed entry can hold them.
std::string XmlEmptyElements(std::size_t count) {
  std::string text = "<?xml version=\"1.0\"?>\n<P>";
  text.reserve(text.size() + 4 * count + 8);
  for (std::size_t i = 0; i < count; ++i) text += "<a/>";
  return text + "</P>\n";
}

struct XmlBuildLimit {
  explicit XmlBuildLimit(std::int64_t bytes) { rBuildBudget::SetLimit(bytes); }
  ~XmlBuildLimit() { rBuildBudget::SetLimit(0); }
};

}  // namespace

// What a document builds, the parser's nodes and the tree made from them,
// is bounded by the one memory budget of the operation that reads it, not by
// its depth and text alone: millions of empty elements are refused while
// they are parsed, or while the tree is made once the parser's nodes fit,
// with a message saying why; everything built is let go, and a document
// within the budget still reads.
TEST(rXMLTree, ADocumentIsBuiltWithinTheOneMemoryBudget) {
  constexpr std::int64_t kLimit = std::int64_t(64) << 20;
  XmlBuildLimit limit(kLimit);
  struct Case {
    std::size_t elements;
    bool reads;
  };
  // 4 M elements take the parser alone past the limit; 600 000 fit the
  // parser's nodes but not the tree beside them.
  for (const Case c : {Case{4000000, false}, Case{600000, false}, Case{1000, true}}) {
    rMemoryStream s(XmlEmptyElements(c.elements));
    const std::int64_t before = std::int64_t(rMemDebug::BytesInUse());
    rXMLTree tree;
    std::int64_t peak = 0;
    {
      zstest::PeakMemory sampled;
      s >> tree;
      peak = sampled.Peak();
    }
    EXPECT_EQ(tree.IsGood(), c.reads) << c.elements;
    if (c.reads) {
      ASSERT_NE(tree.GetRoot(), nullptr);
      EXPECT_EQ(tree.GetRoot()->ChildCount(), int(c.elements));
      continue;
    }
    EXPECT_EQ(tree.GetRoot(), nullptr);
    EXPECT_NE(tree.LastError().Pos("Document too large: it needs more than 64 MB of memory"), -1)
        << tree.LastError().c_str();
    EXPECT_EQ(s.GetError(), rStream::FormatError);
    // Within the limit, with the text read and the parser's copy of it
    // beside, and the last few thousand nodes made between two checks.
    EXPECT_LT(peak, kLimit + 2 * std::int64_t(4 * c.elements) + (std::int64_t(4) << 20)) << c.elements;
    EXPECT_LT(std::int64_t(rMemDebug::BytesInUse()) - before, std::int64_t(1) << 20) << c.elements;
  }
}

// A document's text is read in pieces within the budget: a text larger than
// the budget takes is refused before it is read whole, not held twice over
// and only then found too long.
TEST(rXMLTree, ATextBeyondTheBudgetIsRefusedBeforeItIsReadWhole) {
  constexpr std::int64_t kLimit = std::int64_t(32) << 20;
  XmlBuildLimit limit(kLimit);
  std::string text = "<P>" + std::string(std::size_t(100) << 20, 'n') + "</P>";
  rMemoryStream s(std::move(text));
  rXMLTree tree;
  std::int64_t peak = 0;
  {
    zstest::PeakMemory sampled;
    s >> tree;
    peak = sampled.Peak();
  }
  EXPECT_FALSE(tree.IsGood());
  EXPECT_NE(tree.LastError().Pos("Document too large"), -1) << tree.LastError().c_str();
  EXPECT_LT(peak, kLimit + (std::int64_t(1) << 20));
}
