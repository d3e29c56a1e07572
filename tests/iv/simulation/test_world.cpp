// The world root: its own class, its place as the tree's root, and its token
// text, which is the blocks of its children only.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "nodefixture.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimworld.h"

using namespace nodefx;

namespace {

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
    EXPECT_EQ(w->Visualization()->GetLevel(), 4096);
    EXPECT_TRUE(w->IsFinalized());
    EXPECT_EQ(w->GetNodeType(), 0x1000);
  }
}

}  // namespace
