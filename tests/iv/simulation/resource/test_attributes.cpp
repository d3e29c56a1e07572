// Node attributes: the material attribute's block and how far it paints, the
// attribute loader's failures and the reading of attribute blocks inside a
// node class.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../factoryfixture.h"
#include "../layoutfixture.h"
#include "foundation/renvironment.h"
#include "foundation/rstream.h"
#include "foundation/rstrtrie.h"
#include "foundation/ruri.h"
#include "local/rxltdetail.h"
#include "scene/rbound.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rgeoset.h"
#include "scene/rpolymesh.h"
#include "scene/rmaterial.h"
#include "scene/rmessage.h"
#include "simulation/resource/rsimattributeloader.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimnodeloader.h"
#include "simulation/resource/rsimresource.h"
#include "messagecollector.h"
#include "testsupport.h"

using factoryfx::Messages;
using factoryfx::Plugins;
using factoryfx::TextStream;

namespace {

// The caller owns the result, which is null when the type cannot be made. An exception from the
// loader passes through to the test.
std::unique_ptr<rSimAttribute> LoadAttribute(const std::string& text, Messages* msgs = nullptr) {
  TextStream s(text, msgs);
  return std::unique_ptr<rSimAttribute>(rSimAttributeLoader::Load(s.get()));
}

// A failed write is recorded but does not stop the test, so the text written so far is still
// compared.
std::string Written(rSimAttribute& a) {
  rMemoryStream s;
  EXPECT_TRUE(a.Write(&s));
  return s.GetText();
}

TEST(MaterialAttribute, ReadsAndWritesItsBlock) {
  const std::string block = "SimAttribute \"rSimApplyMaterialAttribute\"\n{\nMaterial \"Red\"\n}\n";
  // The loader reads from the quoted type name on.
  std::unique_ptr<rSimAttribute> a = LoadAttribute(block.substr(std::string("SimAttribute ").size()));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(rSimAttributeLoader::m_status, rString("Ok"));
  auto* m = dynamic_cast<rSimApplyMaterialAttribute*>(a.get());
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->GetMaterialName(), "Red");
  // The block has no key for the inheritance, so this is the value a new attribute starts with.
  EXPECT_EQ(m->GetInheritance(), 7);
  // Write puts the "SimAttribute" keyword in front itself, although the loader was given the text
  // without it.
  EXPECT_EQ(Written(*a), block);

  // A copy keeps material and inheritance.
  m->SetInheritance(rMaterial::InheritOwnOnly);
  // The inheritance was changed after loading, so the clone has to take it from the object and
  // cannot get it from the block.
  std::unique_ptr<rSimAttribute> copy(a->Clone());
  auto* c = dynamic_cast<rSimApplyMaterialAttribute*>(copy.get());
  ASSERT_NE(c, nullptr);
  // Compares pointers: the copy refers to the same material object, not to another one of the same
  // name.
  EXPECT_EQ(c->GetMaterial(), m->GetMaterial());
  EXPECT_EQ(c->GetInheritance(), rMaterial::InheritOwnOnly);
}

TEST(MaterialAttribute, CommentsAndUnknownKeysInsideTheBlock) {
  Messages msgs;
  // Neither the brace in the comment nor the one that ends "Other { x }" may close the attribute's
  // block. If one did, the Material line behind it would not be read and "Blue" would be missing.
  std::unique_ptr<rSimAttribute> a = LoadAttribute(
      "\"rSimApplyMaterialAttribute\"\n{\n// a comment } with a brace\nOther { x }\nMaterial \"Blue\"\n}\n", &msgs);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(static_cast<rSimApplyMaterialAttribute*>(a.get())->GetMaterialName(), "Blue");
  EXPECT_TRUE(msgs.Has("Unknown token encountered: Other"));
}

TEST(AttributeLoader, ATypeThatCannotBeMadeGivesNoAttribute) {
  EXPECT_EQ(LoadAttribute("\"rNoSuchAttribute\" { }"), nullptr);
  // The status is static and tells of the latest load, so it has to be checked before another
  // attribute is loaded.
  EXPECT_EQ(rSimAttributeLoader::m_status, rString("Failed to create or load attribute 'rNoSuchAttribute'"));
}

TEST(AttributeLoader, ABlockWithoutItsOpeningBraceGivesADefaultAttribute) {
  // With no brace after the type name the attribute reads no content, so "Red" must not become its
  // material.
  std::unique_ptr<rSimAttribute> a = LoadAttribute("\"rSimApplyMaterialAttribute\" Material \"Red\" }");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(rSimAttributeLoader::m_status, rString("Ok"));
  auto* m = dynamic_cast<rSimApplyMaterialAttribute*>(a.get());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetMaterial(), nullptr);
  EXPECT_EQ(m->GetInheritance(), 7);
}

// A component file whose class holds an attribute block without its opening
// brace loads: the class keeps an attribute with default values, the words
// of the block that follow are reported as unknown, and the rest of the
// component reads as written.
TEST(AttributeLoader, AComponentWithAnAttributeBlockWithoutBraceLoads) {
  zstest::TempDir dir;
  const std::string file = dir / "braceless.rsc";
  // The attribute opens no brace, so the one after "Red" closes NodeClass. Name "Box" therefore
  // belongs to the class, Name "After" to the node, and the last brace ends the node.
  zstest::WriteFile(file,
                    "#!COMPONENT\nNode \"rSimResource\"\n{\nNodeClass\n{\nName \"Box\"\n"
                    "SimAttribute \"rSimApplyMaterialAttribute\"\nMaterial \"Red\"\n}\nName \"After\"\n}\n");
  // Created before the load, so that messages posted during it are collected.
  zstest::MessageCollector messages({.current = true});
  layoutfx::Desk desk;
  ASSERT_TRUE(desk.Load("file://" + file)) << desk.lastError;
  ASSERT_EQ(desk.TopCount(), 1);
  rSimNode* component = desk.World()->GetFirstChild();
  EXPECT_STREQ(component->GetName(nullptr), "After");
  EXPECT_STREQ(component->GetClassName(), "Box");
  ASSERT_EQ(component->Class()->Attributes().count, 1);
  auto* attribute = dynamic_cast<rSimApplyMaterialAttribute*>(component->Class()->Attributes().head);
  ASSERT_NE(attribute, nullptr);
  EXPECT_EQ(attribute->GetMaterial(), nullptr);
  // The quoted word is reported with its quotes, as a token of its own.
  EXPECT_TRUE(messages.Has("Unknown token encountered: \"Red\"")) << messages.All();
}

// An attribute whose reader rejects the key "Bad".
class PickyAttribute : public rSimAttribute {
public:
  // For "Bad" the && stops before the base class is asked, so the reader sees a plain false. Other
  // keys go to the base class as usual.
  bool ReadToken(rStream* s, rString& key) override { return key != "Bad" && rSimAttribute::ReadToken(s, key); }
};

TEST(AttributeBase, ARejectedKeyNamesTheKeyAndThePosition) {
  PickyAttribute a;
  rMemoryStream s("{\nBad 1\n}\n");
  // Stays empty if nothing is thrown, and the comparison below then fails.
  std::string thrown;
  try {
    a.Read(&s);
  } catch (const rMessage& m) {
    thrown = m.GetError().c_str();
  }
  // The position is the stream's line, as a number.
  EXPECT_EQ(thrown, "Error while parsering token 'Bad'At stream position 2");
}

// A language table of the library for the duration of a test, and none
// afterwards.
class AttributeTexts : public ::testing::Test {
protected:
  // Writes the table first, then points the environment at it, then unloads, so that a table left
  // from an earlier test does not supply the texts. A failed assertion in here keeps the test body
  // from running, but TearDown still runs.
  void SetUp() override {
    std::string text = "# attribute texts\n";
    // One entry is a line with the original text, a tab and the translation. Both halves are
    // escaped, and %1 marks the place of the key in each.
    text += std::string(rStrTrie::Escape("Unknown token encountered: %1").c_str()) + "\t" +
            rStrTrie::Escape("Unbekanntes Wort im Attribut: %1").c_str() + "\n";
    rUri uri(("file://" + (dir / "de.nwd")).c_str());
    uri.SetFragment("Kinetra.dat");
    std::unique_ptr<rStream> s(uri.Open(14));
    ASSERT_TRUE(s && s->Assert());
    s->WriteText(text.c_str());
    // The table must be closed before the test looks up its first text from the file.
    s->Close();
    SetEnv("L10n.Base", "file://" + dir.Path().string());
    SetEnv("L10n.Language", "de");
    rxltUnload();
  }
  void TearDown() override {
    // The entries go before the unload, so that a later lookup does not find this test's folder
    // again.
    for (const char* key : {"L10n.Base", "L10n.Language"}) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
    rxltUnload();
  }
  static void SetEnv(const char* key, const std::string& value) {
    rEnvironment::SetValue(rEnvironment::GetGlobal(), key, rStoreString(value.c_str()), rEnvironment::RunTime);
  }
  // As a member it lasts until after TearDown, so the folder exists as long as the environment
  // names it.
  zstest::TempDir dir;
};

// The message about a key no attribute reads is the attribute's own text,
// translated with the key in its place.
TEST_F(AttributeTexts, AnUnknownKeyIsReportedInTheAttributesOwnText) {
  Messages msgs;
  std::unique_ptr<rSimAttribute> a =
      LoadAttribute("\"rSimApplyMaterialAttribute\"\n{\nOther { x }\nMaterial \"Blue\"\n}\n", &msgs);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(static_cast<rSimApplyMaterialAttribute*>(a.get())->GetMaterialName(), "Blue");
  // The translated "%1" has become the key: "Unbekanntes Wort im Attribut: Other".
  EXPECT_TRUE(msgs.Has("Unbekanntes Wort im Attribut: Other"));
}

TEST_F(Plugins, AttributeLibrariesOutsideTheTrustedFoldersFailTheLoadWithTheReason) {
  // The path of the copied library serves as the attribute's type name, so it turns up again in
  // the error text and in the status.
  const std::string outside = OutsideCopy("libsamplebehaviour.so");
  Messages msgs;
  TextStream s("Node \"rSimResource\" {\nNodeClass {\nSimAttribute \"" + outside +
                   "\" { Material \"Red\" }\nSimAttribute \"rSimApplyMaterialAttribute\" { Material \"Red\" }\n}\n"
                   "Name \"After\"\n}\n",
               &msgs);
  std::string thrown;
  try {
    // The load is expected to throw. Should it return a node instead, the delete frees it, and the
    // empty text fails the check below.
    delete rSimNodeLoader::Load(s.get(), nullptr);
  } catch (const rMessage& m) {
    thrown = m.GetError().c_str();
  }
  // The leading line feed shows that the reason is an inner message on its own line below the
  // outer text, which is left open here.
  EXPECT_NE(thrown.find("\nFailed to create or load attribute '" + outside +
                        "'\nDll loading error: not a library inside a trusted plug-in folder: " + outside),
            std::string::npos)
      << thrown;
  // A successful load would have set "Ok", so this also shows that the second, valid attribute was
  // not loaded after the failure.
  EXPECT_EQ(rSimAttributeLoader::m_status, rString("Failed to create or load attribute '" + outside + "'"));
}

// A component with its own geometry, a plain child with geometry and, below
// that, a nested component (same display level as the top) with a child.
struct PaintTree : ::testing::Test {
  // Gives the node a new geometry with one empty mesh in it. The returned set is for setting and
  // checking the material; the tests do not delete it.
  static rGeoSet* GiveGeometry(rSimNode* n) {
    n->SetGeometry(new rGeometry);
    auto* set = new rPolyMesh;
    n->GetGeometry()->AllocContainer()->AddSet(set);
    return set;
  }
  void SetUp() override {
    top = new rSimResource;
    child = new rSimResource;
    // Only child and grandchild are moved to the link level; top and nested keep the level a new
    // component has.
    child->Visualization()->SetLevel(rDsgGroup::LinkLevel);
    nested = new rSimResource;
    grandchild = new rSimResource;
    grandchild->Visualization()->SetLevel(rDsgGroup::LinkLevel);
    // From here root frees the tree through top; the other pointers only look into it.
    root.reset(top);
    top->AddLastChild(child);
    child->AddLastChild(nested);
    nested->AddLastChild(grandchild);
    sets[0] = GiveGeometry(top);
    sets[1] = GiveGeometry(child);
    sets[2] = GiveGeometry(nested);
    sets[3] = GiveGeometry(grandchild);
  }
  std::unique_ptr<rSimNode> root;
  rSimNode *top, *child, *nested, *grandchild;
  rGeoSet* sets[4];
};

TEST_F(PaintTree, InheritanceDecidesHowFarTheMaterialSpreads) {
  // InheritToSameLevel paints top and child, then stops at nested, whose level equals that of top.
  // The grandchild stays unpainted too, although its level is that of the painted child, because
  // the walk does not pass nested.
  struct Case {
    rMaterial::Inheritance inheritance;
    bool painted[4];  // top, child, nested component, its child
  } cases[] = {
      {rMaterial::InheritTree, {true, true, true, true}},
      {rMaterial::InheritOwnOnly, {true, false, false, false}},
      {rMaterial::InheritToSameLevel, {true, true, false, false}},
  };
  for (const Case& c : cases) {
    // Without this reset the paint of the InheritTree case would still be on all four sets in the
    // next two cases.
    for (rGeoSet* s : sets) s->SetMaterial(nullptr);
    rSimApplyMaterialAttribute a;
    a.SetMaterialName("Green");
    a.SetInheritance(c.inheritance);
    a.Apply(top);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(sets[i]->GetMaterial() == a.GetMaterial(), c.painted[i]) << int(c.inheritance) << " node " << i;
  }
}

// No material name is set, so the attribute's material is null. Even with the inheritance that
// reaches the whole tree, each set must keep the null material it started with.
TEST_F(PaintTree, ANullMaterialChangesNothing) {
  rSimApplyMaterialAttribute a;
  a.SetInheritance(rMaterial::InheritTree);
  a.Apply(top);
  for (rGeoSet* s : sets) EXPECT_EQ(s->GetMaterial(), nullptr);
}

}  // namespace
