// Document links and notes: the link list and its edits, the behaviour
// blocks written, read back and written again to the same text (texts with
// quotes, backslashes and line breaks included), short and damaged Link
// groups, clones, and creation by class name.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/rstream.h"
#include "scene/rvariable.h"
#include "simulation/functionality/rdocumentlinks.h"
#include "simulation/functionality/rfunctionalityfactory.h"

namespace {

std::string WriteText(rFunctionality& f) {
  rMemoryStream s;
  EXPECT_TRUE(f.Write(&s));
  return s.GetText();
}

// The block after its header line, as the behaviour loader hands it on.
std::string Body(const std::string& text) { return text.substr(text.find('\n') + 1); }

bool ReadText(rFunctionality& f, const std::string& block) {
  rMemoryStream s(block);
  return f.Read(&s);
}

TEST(DocumentLinks, EditingTheList) {
  rDocumentLinks links;
  EXPECT_EQ(links.GetLinkCount(), 0);
  EXPECT_EQ(links.AddLink("Manual", "file:manual.pdf"), 0);
  EXPECT_EQ(links.AddLink("Data sheet", "http://example.com/sheet"), 1);
  EXPECT_EQ(links.AddLink("Site", "http://example.com"), 2);
  links.SetLinkDescription(1, "Sheet");
  links.SetLinkUri(1, "http://example.com/s");
  EXPECT_EQ(links.GetLinkDescription(1), "Sheet");
  EXPECT_EQ(links.GetLinkUri(1), "http://example.com/s");

  // Indexes outside the list change nothing.
  for (int bad : {-1, 3}) {
    links.SetLinkUri(bad, "x");
    links.SetLinkDescription(bad, "x");
    EXPECT_FALSE(links.RemoveLink(bad));
  }
  ASSERT_EQ(links.GetLinkCount(), 3);
  EXPECT_EQ(links.GetLinkUri(2), "http://example.com");

  EXPECT_TRUE(links.RemoveLink(0));
  ASSERT_EQ(links.GetLinkCount(), 2);
  EXPECT_EQ(links.GetLinkDescription(0), "Sheet");  // later links move up
  EXPECT_EQ(links.GetLinkDescription(1), "Site");
  links.ClearLinks();
  EXPECT_EQ(links.GetLinkCount(), 0);
}

TEST(DocumentLinks, LinksVariableRefersToTheBehaviour) {
  rDocumentLinks links;
  ASSERT_EQ(links.VariableCount(), 1);
  rVariable* v = links.GetVariable(0);
  EXPECT_EQ(v, links.GetLinksVariable());
  EXPECT_EQ(v->GetName(), "Links");
  EXPECT_EQ(v->GetFlags() & 520u, 520u);
  EXPECT_EQ(v->GetPtr(), &links);
}

TEST(DocumentLinks, BlockRoundTrip) {
  rDocumentLinks links;
  links.SetId(4);
  links.SetName("Docs");
  links.AddLink("Manual \"v2\"", "C:\\docs\\manual.pdf");
  links.AddLink("Two\nlines", "http://example.com/a b");
  const std::string text = WriteText(links);
  EXPECT_EQ(text,
            "Functionality \"rDocumentLinks\"\n{\nId 4\nName \"Docs\"\n"
            "Link\n{\nDescription \"Manual \\\"v2\\\"\"\nUri \"C:\\\\docs\\\\manual.pdf\"\n}\n"
            "Link\n{\nDescription \"Two\nlines\"\nUri \"http://example.com/a b\"\n}\n}\n");

  rDocumentLinks back;
  ASSERT_TRUE(ReadText(back, Body(text)));
  ASSERT_EQ(back.GetLinkCount(), 2);
  EXPECT_EQ(back.GetLinkDescription(0), "Manual \"v2\"");
  EXPECT_EQ(back.GetLinkUri(0), "C:\\docs\\manual.pdf");
  EXPECT_EQ(back.GetLinkDescription(1), "Two\nlines");
  EXPECT_EQ(back.GetName(), std::string("Docs"));
  EXPECT_EQ(WriteText(back), text);
}

TEST(DocumentLinks, ShortAndUnusualLinkGroups) {
  struct Case {
    const char* name;
    const char* block;
    bool ok;
    int count;
    const char* description;  // of the last link
    const char* uri;
  };
  const Case cases[] = {
      {"only a uri", "{\nLink\n{\nUri \"u\"\n}\n}\n", true, 1, "", "u"},
      {"empty group", "{\nLink\n{\n}\n}\n", true, 1, "", ""},
      {"other words passed over", "{\nLink\n{\nTitle \"a } b\" Description \"d\"\nUri \"u\"\n}\n}\n", true, 1, "d", "u"},
      {"a later key overwrites", "{\nLink\n{\nUri \"a\"\nUri \"b\"\n}\n}\n", true, 1, "", "b"},
      {"no opening brace", "{\nLink\nUri \"u\"\n}\n", false, 0, "", ""},
      {"cut short", "{\nLink\n{\nDescription \"d\"\n", false, 1, "d", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rDocumentLinks links;
    bool ok = false;
    try {
      ok = ReadText(links, c.block);
    } catch (const std::exception&) {
      ok = false;
    }
    EXPECT_EQ(ok, c.ok);
    ASSERT_EQ(links.GetLinkCount(), c.count);
    if (c.count == 0) continue;
    EXPECT_EQ(links.GetLinkDescription(c.count - 1), c.description);
    EXPECT_EQ(links.GetLinkUri(c.count - 1), c.uri);
  }
}

TEST(DocumentLinks, CloneIsIndependent) {
  rDocumentLinks links;
  links.SetName("Docs");
  links.AddLink("Manual", "m.pdf");
  std::unique_ptr<rFunctionality> clone(links.Clone());
  auto* copy = dynamic_cast<rDocumentLinks*>(clone.get());
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->GetLinkCount(), 1);
  EXPECT_EQ(copy->GetLinkUri(0), "m.pdf");
  EXPECT_EQ(copy->GetLinksVariable()->GetPtr(), copy);
  copy->SetLinkUri(0, "other.pdf");
  copy->AddLink("More", "more.pdf");
  EXPECT_EQ(links.GetLinkCount(), 1);
  EXPECT_EQ(links.GetLinkUri(0), "m.pdf");
}

TEST(Note, TextRoundTripAndClone) {
  rNote note;
  EXPECT_STREQ(note.GetText(), "");
  ASSERT_EQ(note.VariableCount(), 1);
  EXPECT_EQ(note.GetVariable(0)->GetName(), "Note");

  note.SetId(2);
  note.SetText("First line\nsecond \"quoted\" line\n\tand a \\ backslash");
  const std::string text = WriteText(note);
  EXPECT_EQ(text,
            "Functionality \"rNote\"\n{\nId 2\n"
            "Note \"First line\nsecond \\\"quoted\\\" line\n\tand a \\\\ backslash\"\n}\n");
  rNote back;
  ASSERT_TRUE(ReadText(back, Body(text)));
  EXPECT_STREQ(back.GetText(), note.GetText());
  EXPECT_EQ(WriteText(back), text);

  std::unique_ptr<rFunctionality> clone(note.Clone());
  auto* copy = dynamic_cast<rNote*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->GetText(), note.GetText());
  copy->SetText("changed");
  EXPECT_STREQ(copy->GetText(), "changed");
  EXPECT_STRNE(note.GetText(), "changed");
}

TEST(DocumentLinks, CreatedByClassName) {
  for (const char* type : {"rDocumentLinks", "rNote"}) {
    SCOPED_TRACE(type);
    ASSERT_NE(rFunctionalityFactory::FindType(type), nullptr);
    std::unique_ptr<rFunctionality> f(rFunctionalityFactory::FindType(type)());
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetTypeName(), type);
  }
}

}  // namespace
