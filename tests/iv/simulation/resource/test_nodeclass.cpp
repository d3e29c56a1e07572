// Shared node classes: the class block, copies, sharing between nodes and the
// feature searches.
#include <gtest/gtest.h>

#include "../nodefixture.h"
#include "scene/rframe.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "service/rcomponentdata.h"
#include "service/rfeature.h"
#include "service/rfeatures.h"
#include "simulation/resource/rsimattribute.h"

using namespace nodefx;

namespace {

// An attribute that can be copied and carries a mark.
class rFxAttribute : public rSimAttribute {
public:
  explicit rFxAttribute(int mark) : mark(mark) {}
  rSimAttribute* Clone() const override { return new rFxAttribute(*this); }
  int mark;
};

// Reads text (the block after "NodeClass") into cls.
void ReadClass(rSimNodeClass& cls, const std::string& text, rSimNode* node = nullptr) {
  rMemoryStream s(text);
  cls.Read(&s, node);
}

std::string WriteClass(rSimNodeClass& cls) {
  rMemoryStream s;
  cls.Write(&s);
  return s.GetText();
}

const char* const kFeatures =
    "Feature \"rTransformFeature\" { Name \"Base\" Transform \"Tx(100)\"\n"
    "  Feature \"rSwitchFeature\" { Name \"Pick\" Selector \"2\"\n"
    "    Feature \"rFrameFeature\" { Name \"B1\" Frame \"F1\" }\n"
    "    Feature \"rFrameFeature\" { Name \"B2\" Frame \"F2\" }\n"
    "    Feature \"rTransformFeature\" { Name \"B3\" Feature \"rFrameFeature\" { Frame \"F3\" } }\n"
    "  }\n"
    "}\n";

TEST(NodeClassTest, ClassBlockReadsAndWritesBackTheSame) {
  rSimResourceClass cls;
  ReadClass(cls, std::string("{\nId 3\nName \"Conveyor\"\n") + kFeatures + "NWID \"nw-123\"\n}\n");
  EXPECT_EQ(cls.GetClassId(), 3);
  EXPECT_EQ(cls.GetName(), "Conveyor");
  ASSERT_TRUE(cls.GetFeatureTree());
  EXPECT_EQ(cls.GetFeatureTree()->GetName(), "Base");
  ASSERT_TRUE(cls.GetComponentData());
  EXPECT_EQ(cls.GetComponentData()->GetId(), "nw-123");

  std::string text = WriteClass(cls);
  EXPECT_EQ(text.rfind("NodeClass \n{\nId 3\nName \"Conveyor\"\nFeature \"rTransformFeature\"", 0), 0u) << text;
  EXPECT_NE(text.find("NWID \"nw-123\"\n}\n"), std::string::npos) << text;

  rSimResourceClass again;
  ReadClass(again, text.substr(std::string("NodeClass ").size()));
  EXPECT_EQ(WriteClass(again), text);
  // Both classes refer to the one master record of the id.
  EXPECT_EQ(again.GetComponentData(), cls.GetComponentData());
}

TEST(NodeClassTest, EmptyComponentIdLeavesTheClassWithoutRecord) {
  rSimResourceClass cls;
  ReadClass(cls, "{ Name \"K\" NWID \"\" }");
  EXPECT_EQ(cls.GetComponentData(), nullptr);
  EXPECT_EQ(WriteClass(cls), "NodeClass \n{\nId 0\nName \"K\"\n}\n");
}

TEST(NodeClassTest, ReadingErrorsAreRaisedUnderTheClassLevel) {
  struct Case {
    const char* block;
    const char* thrown;
  } cases[] = {
      {"Id 1 }", "Reading node class: \nSyntax error"},
      {"{ Id 1", "Reading node class: \nStreaming error"},
      {"{ Id x }", "Reading node class: \nStreaming error"},
      {"{ Feature \"rNoSuchFeature\" { } }", "Reading node class: \nError reading feature"},
      {"{ SimAttribute \"rNoSuchAttribute\" { } }",
       "Reading node class: \nFailed to create or load attribute 'rNoSuchAttribute'"},
      {"{ Foo { a ", "Reading node class: \nFile corrupted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    rSimNodeClass cls;
    std::string thrown = ThrownText([&] { ReadClass(cls, c.block); });
    EXPECT_EQ(thrown.substr(0, std::string(c.thrown).size()), c.thrown) << thrown;
  }
  // The level names the class as far as it was read.
  rSimNodeClass named;
  named.SetName("Robot");
  EXPECT_EQ(ThrownText([&] { ReadClass(named, "{ Id x }"); }).rfind("Reading node class: Robot\n", 0), 0u);
}

// A later Feature entry that gives no tree leaves the class with the trees
// it has (the loader names the class it does not know); only a class left
// without any tree is an error.
TEST(NodeClassTest, ALaterFeatureThatGivesNoTreeKeepsTheTreesRead) {
  FxMessages messages;
  rSimNodeClass cls;
  rMemoryStream s(std::string("{ Id 1 Name \"T\" ") + kFeatures +
                  "Feature \"rNoSuchFeature\" { Name \"Leg\" } Name \"Table\" }");
  messages.context.AttachTo(&s);
  EXPECT_NO_THROW(cls.Read(&s, nullptr));
  s.SetContext("Messages", nullptr);
  EXPECT_EQ(cls.GetName(), "Table") << "the read went on after the entry";
  ASSERT_TRUE(cls.GetFeatureTree());
  EXPECT_EQ(cls.GetFeatureTree()->GetName(), "Base");
  EXPECT_TRUE(cls.FindFrameFeature("F2"));
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Unknown feature class: rNoSuchFeature"});
}

TEST(NodeClassTest, UnknownKeysAndCommentsAreSkipped) {
  FxMessages messages;
  rSimNodeClass cls;
  rMemoryStream s("{ // line\n Foo { x { } } /* Name \"no\" */ Name \"K\" }");
  messages.context.AttachTo(&s);
  cls.Read(&s, nullptr);
  s.SetContext("Messages", nullptr);
  EXPECT_EQ(cls.GetName(), "K");
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Unknown token encountered: Foo"});
}

TEST(NodeClassTest, ACopyHasItsOwnFeaturesAndAttributesAndNoClassId) {
  rSimNodeClass source;
  ReadClass(source, std::string("{ Id 4 Name \"K\" ") + kFeatures + "}");
  source.Attributes().AddTail(new rFxAttribute(7));
  source.SetSourceUri(rUri("file:///a/k.rsc"));

  rSimNodeClass copy(source);
  EXPECT_EQ(copy.GetClassId(), 0);
  EXPECT_EQ(copy.GetRefCount(), 0);
  EXPECT_EQ(copy.GetName(), "K");
  EXPECT_EQ(copy.GetSourceUri().GetString(), "file:///a/k.rsc");
  ASSERT_EQ(copy.Attributes().count, 1);
  EXPECT_NE(copy.Attributes().head, source.Attributes().head);
  EXPECT_EQ(static_cast<rFxAttribute*>(copy.Attributes().head)->mark, 7);

  ASSERT_TRUE(copy.GetFeatureTree());
  EXPECT_NE(copy.GetFeatureTree(), source.GetFeatureTree());
  copy.GetFeatureTree()->SetName("Changed");
  EXPECT_EQ(source.GetFeatureTree()->GetName(), "Base");
  EXPECT_TRUE(copy.FindFrameFeature("F2"));
}

TEST(NodeClassTest, FeatureSearches) {
  rSimNodeClass cls;
  ReadClass(cls, std::string("{ ") + kFeatures + "}");
  // The switch selects its second branch: frames there and after it count,
  // the first branch does not.
  EXPECT_EQ(cls.FindFrameFeature("F1"), nullptr);
  ASSERT_TRUE(cls.FindFrameFeature("F2"));
  EXPECT_EQ(cls.FindFrameFeature("F2")->GetName(), "B2");
  EXPECT_TRUE(cls.FindFrameFeature("F3"));
  EXPECT_EQ(cls.FindFrameFeature("Nope"), nullptr);

  // By name, any type of feature; the first branch is not excluded here.
  EXPECT_EQ(cls.FindNamedFeature("B1")->GetType(), rFeatureNode::FrameType);
  EXPECT_EQ(cls.FindNamedFeature("Pick")->GetType(), rFeatureNode::SwitchType);
  EXPECT_EQ(cls.FindNamedFeature("Nope"), nullptr);

  // By geometry set: only geometry features are asked.
  auto* geo = new rGeoFeature;
  auto* mesh = new rPolyMesh;
  geo->AddMesh(mesh);
  cls.GetFeatureTree()->AddLastChild(geo);
  rPolyMesh other;
  EXPECT_EQ(cls.FindGeoSetFeature(mesh), geo);
  EXPECT_EQ(cls.FindGeoSetFeature(&other), nullptr);

  // The walk starts with the root feature itself.
  int count = 0;
  rSimNodeClass::FeatureIterator it = cls.Begin();
  EXPECT_EQ(&*it, reinterpret_cast<rFeatureNode*>(cls.GetRootFeature()));
  for (; !it.AtEnd(); ++it) ++count;
  EXPECT_EQ(count, 8);

  // A feature beside the first top-level one (as a dropped feature lands) is
  // searched as well.
  auto* later = new rGeoFeature;
  later->SetName("Later");
  auto* laterMesh = new rPolyMesh;
  later->AddMesh(laterMesh);
  cls.SetFeatureTree(later, nullptr);
  ASSERT_NE(cls.GetFeatureTree(), later);
  EXPECT_EQ(cls.FindNamedFeature("Later"), later);
  EXPECT_EQ(cls.FindGeoSetFeature(laterMesh), later);

  rSimNodeClass empty;
  EXPECT_EQ(empty.FindFrameFeature("F2"), nullptr);
  EXPECT_EQ(empty.FindNamedFeature("B1"), nullptr);
}

TEST(NodeClassTest, NodesShareAClassUntilOneIsMadeUnique) {
  rFxNode a("A");
  a.SetClassName("K");
  rFxNode* b = static_cast<rFxNode*>(a.SharedClone(false));
  EXPECT_EQ(b->Class(), a.Class());
  EXPECT_EQ(a.Class()->GetRefCount(), 2);
  EXPECT_FALSE(a.IsUnique());

  b->MakeUnique(true);
  EXPECT_NE(b->Class(), a.Class());
  EXPECT_TRUE(a.IsUnique());
  EXPECT_TRUE(b->IsUnique());
  EXPECT_STREQ(b->GetClassName(), "K");
  EXPECT_EQ(b->Class()->GetClassId(), 0);
  delete b;  // its private class goes with it (the leak check sees it)

  // A clone owns a private copy at once.
  std::unique_ptr<rSimNode> c(a.Clone());
  EXPECT_NE(c->Class(), a.Class());
  EXPECT_EQ(a.Class()->GetRefCount(), 1);
}

TEST(NodeClassTest, ANodeWithoutClassAssertsOnItsClassName) {
  struct rNoClass : rFxNode {
    rSimNodeClass* Class() override { return nullptr; }
  } node;
  EXPECT_THROW(node.GetClassName(), rAssertFailure);
  EXPECT_THROW(node.SetClassName("x"), rAssertFailure);
  EXPECT_EQ(node.FindAttributeType("rFxAttribute"), nullptr);
}

TEST(NodeClassTest, FindAttributeTypeComparesTheTypeNameExactly) {
  rFxNode node;
  node.Class()->Attributes().AddTail(new rFxAttribute(1));
  node.Class()->Attributes().AddTail(new rSimAttribute);
  std::string fx = node.Class()->Attributes().head->GetTypeName();
  EXPECT_EQ(node.FindAttributeType(fx.c_str()), node.Class()->Attributes().head);
  EXPECT_EQ(node.FindAttributeType("rSimAttribute"), node.Class()->Attributes().tail);
  EXPECT_EQ(node.FindAttributeType((fx + " ").c_str()), nullptr);
  EXPECT_EQ(node.FindAttributeType("rsimattribute"), nullptr);
}

}  // namespace
