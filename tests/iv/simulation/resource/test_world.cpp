// The world root: its own class, its place as the tree's root, and its token
// text, which is the blocks of its children only.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/rmatrix.h"
#include "foundation/rstorable.h"
#include "../nodefixture.h"
#include "rt/rtvariable.h"
#include "scene/rbound.h"
#include "scene/rtransforms.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

using namespace nodefx;

namespace {

// Builds component trees in memory, writes them as token text, reads that text into a second root
// and compares text, class sharing and parentage. A world's text is the blocks of its children
// without a block around them, so the tests add braces before handing it to ReadInto. Class
// identity is compared by pointer, because equal class names would not tell a shared class from a
// copied one. The last test stands apart and only looks up storable creators by name.
struct WorldTest : ::testing::Test {
  FxLoaders loaders;
  FxMessages messages;
};

TEST_F(WorldTest, WritesOnlyItsChildrenAndReadsThemBack) {
  rSimWorld world;
  world.SetName("ROOT");
  auto* a = new rFxNode("A");
  a->SetClassName("Shared");
  auto* b = new rFxNode("B");
  b->cls = a->cls;
  world.AddLastChild(a);
  world.AddLastChild(b);

  // Numbering counts the world itself although its block is not written: A gets node id 2 and
  // class id 2, B gets node id 3 and refers back to class 2.
  std::string text = WriteTree(&world);
  EXPECT_EQ(text,
            "Node \"nodefx::rFxNode\"\n{\nName \"A\"\nId 2\nNodeClass \n{\nId 2\nName \"Shared\"\n}\n}\n"
            "Node \"nodefx::rFxNode\"\n{\nName \"B\"\nId 3\nSharedNodeClass 2\n}\n");

  // The children's blocks read into a world give the same tree again.
  rSimWorld read;
  ReadInto(read, "{\n" + text + "}\n", &messages);
  EXPECT_TRUE(messages.texts.empty());
  ASSERT_NE(read.GetFirstChild(), nullptr);
  EXPECT_STREQ(read.GetFirstChild()->GetName(), "A");
  EXPECT_EQ(WriteTree(&read), text);
}

TEST_F(WorldTest, CopiesNeverShareTheClass) {
  Kinetra sim;
  rSimWorld* world = sim.GetWorld();
  world->SetClassName("Cell");
  // Both ways of copying must give the same result. SharedClone shares the class for a group, but
  // a world's copy gets its own class either way, with the class name carried over.
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "SharedClone" : "Clone");
    std::unique_ptr<rSimNode> copy(shared ? world->SharedClone(true) : world->Clone());
    auto* w = dynamic_cast<rSimWorld*>(copy.get());
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w->Class(), world->Class());
    EXPECT_STREQ(w->GetClassName(), "Cell");
    EXPECT_EQ(w->GetSimulation(), &sim);
    EXPECT_STREQ(w->GetName(), "ROOT");
    EXPECT_EQ(w->GetId(), -1);
    // 4096 is 0x1000, the same number as the node type checked below.
    EXPECT_EQ(w->Visualization()->GetLevel(), 4096);
    EXPECT_TRUE(w->IsFinalized());
    EXPECT_EQ(w->GetNodeType(), 0x1000);
  }
}

// --- groups ---

TEST(Group, ClonesOwnTheClassAndSharedClonesShareIt) {
  rSimGroup group;
  group.SetName("Cell");
  group.SetLevel(3);
  group.Transform()->EditLocalMatrix().TranslateRel(1, 2, 3);
  EXPECT_EQ(group.GetNodeType(), 0x2000);
  // 8192 is 0x2000, again equal to the node type.
  EXPECT_EQ(group.Visualization()->GetLevel(), 8192);
  EXPECT_EQ(group.GetResource(), nullptr);
  EXPECT_TRUE(group.IsUnique());

  // Unique already: nothing changes, the holder stays.
  rSimNodeClass* before = group.Class();
  rGeometry* holder = group.GetGeometry();
  group.MakeUnique(true);
  EXPECT_EQ(group.Class(), before);
  EXPECT_EQ(group.GetGeometry(), holder);

  // This clone must live on until Clone is called below. It keeps the class shared, so that call
  // meets a group that is not unique; were it released earlier, only the plain case would be
  // tested.
  std::unique_ptr<rSimNode> shared(group.SharedClone(false));
  auto* s = dynamic_cast<rSimGroup*>(shared.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Class(), group.Class());
  EXPECT_FALSE(s->IsUnique());
  // Sharing shows on both sides: the original stops being unique as soon as a second node holds
  // its class.
  EXPECT_FALSE(group.IsUnique());
  EXPECT_TRUE(s->Transform()->GetLocalMatrix() == group.Transform()->GetLocalMatrix());

  // A clone of a group whose class is shared gets its own class with the
  // same level and an empty geometry holder.
  std::unique_ptr<rSimNode> own(group.Clone());
  auto* o = dynamic_cast<rSimGroup*>(own.get());
  ASSERT_NE(o, nullptr);
  EXPECT_NE(o->Class(), group.Class());
  EXPECT_TRUE(o->IsUnique());
  EXPECT_EQ(o->GetLevel(), 3u);
  EXPECT_NE(o->GetGeometry(), nullptr);
  EXPECT_STREQ(o->GetName(nullptr), "Cell");

  // Assignment shares the class and changes nothing else.
  rSimGroup other;
  other.SetName("Other");
  other = group;
  EXPECT_EQ(other.Class(), group.Class());
  EXPECT_STREQ(other.GetName(nullptr), "Other");
}

TEST(Group, WritesLocationAndLevelAfterTheBehavioursAndBeforeTheChildren) {
  rSimGroup group;
  group.SetName("Cell");
  group.SetLevel(3);
  group.Transform()->EditLocalMatrix().SetPosition(100, -2.5, 0.125);
  group.AddFunctionality(new rFxBehaviour("B"));
  group.AddLastChild(new rFxNode("Child"));
  std::string text = WriteTree(&group);
  std::size_t behaviour = text.find("Functionality \"rFxBehaviour\"");
  // The matrix is written as sixteen numbers, four to a row, with the position in the last row:
  // 100 -2.5 0.125 1.
  std::size_t location = text.find("Location 1 0 0 0 0 1 0 0 0 0 1 0 100 -2.5 0.125 1\n");
  std::size_t level = text.find("Level 3\n");
  std::size_t child = text.find("Node \"nodefx::rFxNode\"");
  // All four must be found before the order is compared. npos is the largest size_t, so a missing
  // child block would otherwise pass as coming after the level.
  ASSERT_NE(behaviour, std::string::npos) << text;
  ASSERT_NE(location, std::string::npos) << text;
  ASSERT_NE(level, std::string::npos) << text;
  ASSERT_NE(child, std::string::npos) << text;
  EXPECT_LT(behaviour, location);
  EXPECT_LT(location, level);
  EXPECT_LT(level, child);
}

TEST(Group, ReadsItsKeysAndReportsAFailedStream) {
  rSimGroup group;
  // Level stands before Location here, the reverse of the written order, so reading must not
  // depend on the order of the keys.
  ReadInto(group, "{\nName \"Cell\"\nLevel 7\nLocation 1 0 0 0 0 1 0 0 0 0 1 0 4 5 6 1\n}\n");
  EXPECT_EQ(group.GetLevel(), 7u);
  rMatrix want;
  want.SetPosition(4, 5, 6);
  EXPECT_TRUE(group.Transform()->GetLocalMatrix() == want);

  // The three blocks fail in different ways: a word where a number belongs, a matrix that ends
  // after three of its sixteen numbers, and a text that ends right after the key.
  for (const char* block : {"{\nLevel x\n}\n", "{\nLocation 1 0 0\n", "{\nLevel "}) {
    SCOPED_TRACE(block);
    rSimGroup g;
    std::string thrown = ThrownText([&] { ReadInto(g, block); });
    EXPECT_NE(thrown.find("Streaming error"), std::string::npos) << thrown;
  }
}

// --- the whole tree ---

TEST(WorldTree, WorldGroupsComponentsAndLinksWriteReadAndWriteTheSameText) {
  rSimWorld world;
  auto* cell = new rSimGroup;
  cell->SetName("Cell");
  cell->SetClassName("Cells");
  cell->SetLevel(3);
  cell->Transform()->EditLocalMatrix().SetPosition(1000, 0, 0);
  world.AddLastChild(cell);
  auto* robot = new rSimResource;
  robot->SetName("Robot");
  robot->GetVariableSpace()->Add(new rTVariable<double>("J1"));
  cell->AddLastChild(robot);
  auto* base = new rSimKinLink;
  base->SetName("Base");
  robot->AddLastChild(base);
  // The link already hangs under the robot, whose variable space holds J1, when its expressions
  // are set. Keep this order for the links below too.
  base->GetOffset()->SetExpression("Tz(100)");
  base->GetJoint()->SetExpression("Rz(J1)");
  auto* arm = new rSimPivotLink;
  arm->SetName("Arm");
  base->AddLastChild(arm);
  arm->GetOffset()->SetExpression("Tx(10)");
  arm->GetJoint()->SetExpression("Rz(J1 * 2)");
  arm->GetPivot()->SetExpression("Ty(5)");
  auto* tool = new rSimLink;
  tool->SetName("Tool");
  arm->AddLastChild(tool);
  tool->GetOffset()->SetExpression("Pos(0, 0, 50)");
  // A second group sharing the first one's class.
  auto* cell2 = new rSimGroup;
  *cell2 = *cell;
  // The assignment brought over the class but not the name, so the second group needs its own.
  cell2->SetName("Cell2");
  world.AddLastChild(cell2);

  std::string text = WriteTree(&world);
  // Without this check the comparison of the two texts could also pass if both groups wrote
  // separate classes.
  EXPECT_NE(text.find("SharedNodeClass"), std::string::npos) << text;

  FxMessages messages;
  rSimWorld read;
  ReadInto(read, "{\n" + text + "}\n", &messages);
  // rfind from position 0 matches only at the start of the message, so one with "Type: " further
  // in still counts as a failure.
  for (const std::string& m : messages.texts)
    if (m.rfind("Type: ", 0) != 0) ADD_FAILURE() << m;  // the loader's debug trace is expected
  EXPECT_EQ(WriteTree(&read), text);

  // The read tree is whole: shared classes shared, links bound to their
  // component.
  rSimNode* readCell = read.GetFirstChild();
  ASSERT_NE(readCell, nullptr);
  ASSERT_NE(readCell->GetNextSibling(), nullptr);
  EXPECT_EQ(readCell->Class(), readCell->GetNextSibling()->Class());
  EXPECT_EQ(static_cast<rSimGroup*>(readCell)->GetLevel(), 3u);
  rSimNode* readRobot = readCell->GetFirstChild();
  ASSERT_NE(readRobot, nullptr);
  // The fallback to null lets a robot read without links end at the assertion below instead of in
  // a null access.
  rSimNode* readArm = readRobot->GetFirstChild() ? readRobot->GetFirstChild()->GetFirstChild() : nullptr;
  ASSERT_NE(readArm, nullptr);
  // The arm's parent is the base link, so its component is found further up, at the robot.
  EXPECT_EQ(readArm->GetResource(), readRobot);
  EXPECT_NE(readArm->GetVarSpace()->Find("J1"), nullptr);
}

// --- storables the library keeps registered ---

TEST(LibraryModule, RegistersItsStorableTypes) {
  for (const char* name : {"STRING", "INT", "DOUBLE", "MATRIX", "IDENTIFIED", "LIST:STRING", "LIST:DOUBLE",
                           "MAP:STRING:STRING"}) {
    SCOPED_TRACE(name);
    // The test registers nothing itself, so the creators must already be in place when it runs.
    EXPECT_NE(rFindStorableCreator(name), nullptr);
  }
}

}  // namespace
