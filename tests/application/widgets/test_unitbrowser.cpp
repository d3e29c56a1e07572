// The catalogue root records and their list: XML forms, reading, the
// registry and the environment file.
#include <gtest/gtest.h>
#include <memory>

#include "foundation/renvironment.h"
#include "testsupport.h"
#include "toolwindows/unitbrowser.h"

namespace {

using Record = TFormBrowser::cataloguedata;

rString Xml(const rStorable& s) {
  std::unique_ptr<rXMLTree::Element> e(s.Serialize());
  return e->ToString();
}

std::unique_ptr<rXMLTree> Parse(const char* text) {
  auto tree = std::make_unique<rXMLTree>();
  EXPECT_TRUE(tree->ReadText(text)) << tree->LastError().c_str();
  return tree;
}

TEST(CatalogueList, BothTypesAreRegisteredUnderTheirNames) {
  EXPECT_EQ(rString(rCatalogueList::GetXMLName()), rString("LIST:Catalogue"));
  EXPECT_NE(rFindStorableCreator("Catalogue"), nullptr);
  EXPECT_NE(rFindStorableCreator("LIST:Catalogue"), nullptr);

  auto tree = Parse("<LIST:Catalogue><Catalogue><Name>A</Name><Uri>file:///a/</Uri></Catalogue></LIST:Catalogue>");
  std::unique_ptr<rBagEntry> entry(rCreateStorable(tree->GetRoot()));
  auto* list = dynamic_cast<rBag::TEntry<rCatalogueList>*>(entry.get());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Get()->Count(), 1);
}

TEST(CatalogueList, WritesTheDocumentedForms) {
  rCatalogueList empty;
  std::unique_ptr<rXMLTree::Element> e(empty.Serialize());
  ASSERT_EQ(e->ChildCount(), 1);
  EXPECT_EQ(e->GetChild(0)->ToString(), rString("\n"));
  EXPECT_EQ(rCatalogueList(e.get()).Count(), 0);

  rCatalogueList list;
  list.Add(Record("My Components", rUri("file:///home/u/My Components/")));
  list.Add(Record("Shared", rUri("moxel:Moxel/")));
  EXPECT_EQ(Xml(list),
            rString("<LIST:Catalogue>\n"
                    "<Catalogue><Name>My Components</Name>\n<Uri>file:///home/u/My Components/</Uri>\n</Catalogue>\n"
                    "<Catalogue><Name>Shared</Name>\n<Uri>moxel:Moxel/</Uri>\n</Catalogue>\n"
                    "</LIST:Catalogue>"));
}

TEST(CatalogueList, ReadsCatalogueChildrenOnly) {
  struct Case {
    const char* xml;
    int records;
    const char* firstName;
    const char* firstUri;
  };
  const Case cases[] = {
      {"<LIST:Catalogue><Catalogue><Name>A</Name><Uri>file:///a/</Uri></Catalogue>text<Other/></LIST:Catalogue>", 1,
       "A", "file:///a/"},
      {"<LIST:Catalogue>\n</LIST:Catalogue>", 0, "", ""},
      {"<LIST:Catalogue><Catalogue/><Catalogue><Uri>moxel:x/</Uri><Name>B</Name></Catalogue></LIST:Catalogue>", 2, "",
       ""},
      {"<LIST:Catalogue><Catalogue><Name>1</Name><Name>2</Name><Extra>e</Extra></Catalogue></LIST:Catalogue>", 1, "1",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    auto tree = Parse(c.xml);
    rCatalogueList list(tree->GetRoot());
    ASSERT_EQ(list.Count(), c.records);
    if (c.records == 0) continue;
    EXPECT_EQ(list[0].name, rString(c.firstName));
    EXPECT_EQ(list[0].uri.GetString(), rString(c.firstUri));
  }
  auto tree = Parse("<LIST:Catalogue><Catalogue/><Catalogue><Uri>moxel:x/</Uri><Name>B</Name></Catalogue></LIST:Catalogue>");
  rCatalogueList list(tree->GetRoot());
  EXPECT_EQ(list[1].name, rString("B"));
  EXPECT_EQ(list[1].uri.GetString(), rString("moxel:x/"));
}

TEST(CatalogueList, SurvivesTheEnvironmentFile) {
  zstest::TempDir tmp;
  rCatalogueList list;
  list.Add(Record("Ünïcode & <marks>", rUri("file:///tmp/a b/")));
  list.Add(Record("", rUri()));
  {
    rEnvironment env;
    rEnvironment::SetValue<rCatalogueList>(&env, "Moxel.List", list, 1);
    rString error;
    ASSERT_TRUE(env.Write((tmp / "environment.env").c_str(), &error)) << error.c_str();
  }
  rEnvironment again;
  rString error;
  ASSERT_TRUE(again.Read((tmp / "environment.env").c_str(), &error)) << error.c_str();
  EXPECT_TRUE(error.IsEmpty()) << error.c_str();  // nothing kept as raw XML
  auto back = rEnvironment::GetValue<rCatalogueList>(&again, "Moxel.List");
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[0].name, list[0].name);
  EXPECT_EQ(back[0].uri, list[0].uri);
  EXPECT_TRUE(back[1].name.IsEmpty());
  EXPECT_EQ(back[1].uri.GetParseState(), rUri::Empty);
}

TEST(CatalogueBrowser, IsAWidgetShellThatNoFormNameCreates) {
  TFormBrowser browser;
  EXPECT_EQ(browser.objectName(), "FormBrowser");
}

}  // namespace
