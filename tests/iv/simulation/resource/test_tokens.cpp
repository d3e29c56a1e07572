// The token text of the component tree: the node block as written and read,
// comments, keys that no class reads, and the reader's error texts.
#include <gtest/gtest.h>

#include "../nodefixture.h"
#include "simulation/resource/rsimtokens.h"

using namespace nodefx;

namespace {

struct TokensTest : ::testing::Test {
  FxLoaders loaders;
  FxMessages messages;

  // A tree: "Cell" (class "CellClass", one behaviour) with children "A",
  // an unnamed node and "C", where A and C share one class.
  static std::unique_ptr<rFxNode> MakeCell() {
    auto cell = std::make_unique<rFxNode>("Cell");
    cell->SetClassName("CellClass");
    auto* sensor = new rFunctionality;
    sensor->SetName("Sensor");
    sensor->SetFlags(2);
    cell->AddFunctionality(sensor);
    auto* a = new rFxNode("A");
    a->SetClassName("Shared");
    auto* unnamed = new rFxNode;
    auto* c = new rFxNode("C");
    c->cls = a->cls;
    cell->AddLastChild(a);
    cell->AddLastChild(unnamed);
    cell->AddLastChild(c);
    return cell;
  }
};

const char* const kCellText =
    "Node \"nodefx::rFxNode\"\n"
    "{\n"
    "Name \"Cell\"\n"
    "Id 1\n"
    "NodeClass \n{\nId 1\nName \"CellClass\"\n}\n"
    "Functionality \"rFunctionality\"\n{\nId -1\nName \"Sensor\"\nFlags 2\n}\n"
    "Node \"nodefx::rFxNode\"\n{\nName \"A\"\nId 2\nNodeClass \n{\nId 2\nName \"Shared\"\n}\n}\n"
    "Node \"nodefx::rFxNode\"\n{\nId 3\nNodeClass \n{\nId 3\nName \"\"\n}\n}\n"
    "Node \"nodefx::rFxNode\"\n{\nName \"C\"\nId 4\nSharedNodeClass 2\n}\n"
    "}\n";

TEST_F(TokensTest, WritesTheNodeBlockAndReadsItBackToTheSameText) {
  auto cell = MakeCell();
  std::string text = WriteTree(cell.get());
  EXPECT_EQ(text, kCellText);
  // Saving leaves no numbering behind.
  EXPECT_EQ(cell->GetId(), 0);
  EXPECT_EQ(cell->Class()->GetClassId(), 0);

  auto read = ReadTree(text, &messages);
  ASSERT_TRUE(read);
  EXPECT_EQ(WriteTree(read.get()), text);
  EXPECT_TRUE(messages.texts.empty());

  // The two nodes that shared a class share one again.
  rSimNode* a = read->GetFirstChild();
  rSimNode* c = a->GetNextSibling()->GetNextSibling();
  EXPECT_EQ(a->Class(), c->Class());
  EXPECT_EQ(a->Class()->GetRefCount(), 2);
  EXPECT_EQ(c->GetGeometry()->GetContainer(), a->GetGeometry()->GetContainer());
}

TEST_F(TokensTest, ThreeNodesSharingAClassWriteItOnceAtTheFirst) {
  rFxNode root("R");
  rFxNode* first = nullptr;
  for (const char* name : {"X", "Y", "Z"}) {
    auto* n = new rFxNode(name);
    if (first) n->cls = first->cls;
    else first = n;
    root.AddLastChild(n);
  }
  std::string text = WriteTree(&root);
  auto count = [&text](const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("NodeClass \n"), 2);  // the root's class and the shared one
  EXPECT_EQ(count("SharedNodeClass 2\n"), 2);
  EXPECT_LT(text.find("Name \"X\""), text.find("NodeClass \n{\nId 2"));

  auto read = ReadTree(text);
  rSimNode* x = read->GetFirstChild();
  EXPECT_EQ(x->Class()->GetRefCount(), 3);
  for (rSimNode* n = x; n; n = n->GetNextSibling()) EXPECT_EQ(n->Class(), x->Class());
}

TEST_F(TokensTest, EntriesInAnyOrderAndRepeatedReadTheSame) {
  rFxNode node;
  ReadInto(node, "{ Id 7 Name \"first\"\n Name \"second\" }");
  EXPECT_STREQ(node.GetName(nullptr), "second");
  EXPECT_EQ(node.GetId(), 7);
  auto reordered = ReadTree(
      "Node \"nodefx::rFxNode\" { Functionality \"rFunctionality\" { Name \"B\" Id 3 } NodeClass { Name \"K\" Id 1 } "
      "Id 5 Name \"N\" }");
  EXPECT_STREQ(reordered->GetName(nullptr), "N");
  EXPECT_EQ(reordered->GetId(), 5);
  EXPECT_STREQ(reordered->GetClassName(), "K");
  ASSERT_EQ(reordered->Functionalities().count, 1);
  EXPECT_STREQ(reordered->Functionalities().head->GetName(), "B");
}

TEST_F(TokensTest, CommentsAreSkipped) {
  rFxNode node;
  ReadInto(node,
           "{\n"
           "// Name \"not this\" { }\n"
           "Name \"kept\"\n"
           "/* a } b Name \"nor this\" */\n"
           "//\n"
           "/*x*/ Id 9 still in the comment */\n"
           "Id 4\n"
           "}",
           &messages);
  EXPECT_STREQ(node.GetName(nullptr), "kept");
  EXPECT_EQ(node.GetId(), 4);
  EXPECT_TRUE(messages.texts.empty());
}

TEST_F(TokensTest, UnknownKeysAreReportedAndTheirSectionSkipped) {
  struct Case {
    const char* body;
    std::vector<std::string> reported;
  } cases[] = {
      {"Foo { a { b } c } Name \"n\"", {"Unknown token encountered: Foo"}},
      {"Foo 12 Name \"n\"", {"Unknown token encountered: Foo", "Unknown token encountered: 12"}},
      {"Foo { \"}\" { } } Name \"n\"", {"Unknown token encountered: Foo"}},
      {"Name \"n\" Bar", {"Unknown token encountered: Bar"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    messages.texts.clear();
    rFxNode node;
    ReadInto(node, std::string("{ ") + c.body + " }", &messages);
    EXPECT_STREQ(node.GetName(nullptr), "n");
    EXPECT_EQ(messages.texts, c.reported);
  }
}

TEST_F(TokensTest, ReadingErrorsRaiseTheirTexts) {
  struct Case {
    const char* block;
    const char* thrown;  // the whole text: message, then inner messages
  } cases[] = {
      {"Name \"x\" }", "Missing open curly bracket"},
      {"", "Missing open curly bracket"},
      {"{ Name \"x\"", "Missing close curly brace"},
      {"{ Name \"x\" // comment to the end", "Missing close curly brace"},
      {"{ Name \"x", "Stream error\nUnterminated string"},
      {"{ Id x }", "Stream error\nInteger expected"},
      {"{ Feature \"rNoSuchFeature\" { } }", "Error reading feature"},
      {"{ NodeClass Id 1 }", "Error reading class\nReading node class: \nSyntax error"},
      {"{ SharedNodeClass 7 }", "Bad shared class reference"},
      {"{ SharedNodeClass 0 }", "Bad shared class reference"},
      {"{ Node \"rNoSuchNode\" { } }", "Error reading node"},
      {"{ Foo { a { b }", "File corrupted\nUnexpected end of stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    rFxNode node;
    std::string thrown = ThrownText([&] { ReadInto(node, c.block); });
    EXPECT_EQ(thrown.substr(0, std::string(c.thrown).size()), c.thrown) << thrown;
  }
}

TEST_F(TokensTest, ASharedClassMustBeReadBeforeItIsReferred) {
  // The second child refers to the class the first carries; the last one
  // refers to a class that only comes later.
  std::string ok =
      "Node \"nodefx::rFxNode\" { Node \"nodefx::rFxNode\" { NodeClass { Id 4 Name \"K\" } } "
      "Node \"nodefx::rFxNode\" { SharedNodeClass 4 } }";
  auto tree = ReadTree(ok);
  EXPECT_EQ(tree->GetFirstChild()->Class(), tree->GetFirstChild()->GetNextSibling()->Class());

  std::string late =
      "Node \"nodefx::rFxNode\" { Node \"nodefx::rFxNode\" { SharedNodeClass 4 } "
      "Node \"nodefx::rFxNode\" { NodeClass { Id 4 Name \"K\" } } }";
  EXPECT_EQ(ThrownText([&] { ReadTree(late); }), "Bad shared class reference");
}

// A reference takes the class of the first node of its own tree that carries
// the id, also when a later block repeats the id and another tree read
// before still lives.
TEST_F(TokensTest, ASharedClassIsTheFirstOfItsIdInItsOwnTree) {
  const std::string text =
      "Node \"nodefx::rFxNode\" { Node \"nodefx::rFxNode\" { NodeClass { Id 4 Name \"First\" } } "
      "Node \"nodefx::rFxNode\" { NodeClass { Id 4 Name \"Second\" } } "
      "Node \"nodefx::rFxNode\" { SharedNodeClass 4 } }";
  auto one = ReadTree(text);
  auto two = ReadTree(text);
  ASSERT_TRUE(one && two);
  for (rSimNode* tree : {one.get(), two.get()}) {
    rSimNode* first = tree->GetFirstChild();
    rSimNode* sharer = first->GetNextSibling()->GetNextSibling();
    EXPECT_EQ(sharer->Class(), first->Class());
    EXPECT_EQ(sharer->Class()->GetName(), "First");
  }
  EXPECT_NE(one->GetFirstChild()->Class(), two->GetFirstChild()->Class());
}

TEST_F(TokensTest, ASharedClassOfAnotherKindIsRefused) {
  // The component class of the first node cannot become a plain node's.
  std::string text =
      "Node \"nodefx::rFxNode\" { Node \"rSimResource\" { NodeClass { Id 2 Name \"Comp\" } } "
      "Node \"nodefx::rFxNode\" { SharedNodeClass 2 } }";
  EXPECT_EQ(ThrownText([&] { ReadTree(text); }), "Bad shared class reference");
}

TEST_F(TokensTest, NoNameAndIdZeroWriteNoEntries) {
  rFxNode node;
  rMemoryStream s;
  node.Write(&s);
  EXPECT_EQ(s.GetText(), "Node \"nodefx::rFxNode\"\n{\nNodeClass \n{\nId 0\nName \"\"\n}\n}\n");
}

TEST_F(TokensTest, WithoutLoadersChildAndBehaviourBlocksAreNotMade) {
  // Without the loaders of the node and behaviour factories nothing can be
  // made: a child block is an error, a behaviour block is reported and
  // skipped.
  rSimTokens::SetNodeLoader(nullptr);
  rSimTokens::SetFunctionalityLoader(nullptr);
  rFxNode node;
  ReadInto(node, "{ Functionality \"rSimBoolSignal\" { Id 3 Name \"S\" } Name \"n\" }", &messages);
  EXPECT_STREQ(node.GetName(nullptr), "n");
  EXPECT_EQ(node.Functionalities().count, 0);
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Unknown functionality type: rSimBoolSignal"});
  EXPECT_EQ(ThrownText([&] { ReadInto(node, "{ Node \"nodefx::rFxNode\" { } }"); }), "Error reading node");
}

}  // namespace
