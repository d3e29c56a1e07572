// A whole component tree written, read back and written again: a group,
// plain nodes, components with a shared class, a link, behaviours and
// connected ports, under the world.
#include <gtest/gtest.h>

#include "../nodefixture.h"
#include "simulation/functionality/rsimconnection.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimworld.h"

using namespace nodefx;

namespace {

// Reads every top block of text into world.
void ReadWorld(rSimWorld& world, const std::string& text) {
  rMemoryStream s(text);
  rString keyword;
  while (rSimTokens::ReadKey(&s, keyword)) ASSERT_TRUE(rSimTokens::LoadNode(&s, keyword.c_str(), &world));
}

// A conveyor: a component with two connected containers, a link with a
// behaviour below it.
rSimResource* MakeConveyor() {
  auto* conveyor = new rSimResource;
  conveyor->SetName("Conveyor");
  conveyor->SetClassName("ConveyorClass");
  auto* in = new rSimContainer;
  in->SetName("In");
  auto* out = new rSimContainer;
  out->SetName("Out");
  conveyor->AddFunctionality(in);
  conveyor->AddFunctionality(out);
  in->SetConnection(1, out, 0);
  out->SetConnection(0, in, 1);
  auto* belt = new rFxLink("Belt");
  conveyor->AddChild(belt);
  belt->AddFunctionality(new rFxBehaviour("Motor"));
  return conveyor;
}

TEST(TreeRoundTripTest, AWorldIsWrittenReadAndWrittenToTheSameText) {
  FxLoaders loaders;
  rSimWorld world;
  auto* cell = new rSimGroup;
  cell->SetName("Cell");
  world.AddLastChild(cell);
  cell->AddLastChild(new rFxNode("Fence"));
  rSimResource* first = MakeConveyor();
  cell->AddLastChild(first);
  std::unique_ptr<rSimNode> second(first->SharedCloneTree(nullptr, false));
  ASSERT_TRUE(second);
  second->SetName("Conveyor2");
  cell->AddLastChild(second.release());
  world.AddLastChild(new rFxNode("Plain"));

  std::string text = WriteTree(&world);
  EXPECT_EQ(text.rfind("Node \"rSimGroup\"\n{\nName \"Cell\"\n", 0), 0u) << text;
  EXPECT_NE(text.find("Node \"rSimResource\""), std::string::npos);
  EXPECT_NE(text.find("SharedNodeClass"), std::string::npos);  // the second conveyor
  EXPECT_NE(text.find("Functionality \"rSimContainer\""), std::string::npos);

  rSimWorld again;
  ReadWorld(again, text);
  again.ResolveFunctions();
  again.ResetNodeNumbering();
  EXPECT_EQ(WriteTree(&again), text);

  // The tree read back: classes shared as before, ports joined again.
  rSimNode* readCell = again.GetFirstChild();
  ASSERT_TRUE(dynamic_cast<rSimGroup*>(readCell));
  EXPECT_EQ(readCell->GetNodeType(), 0x2000);
  auto* c1 = dynamic_cast<rSimResource*>(readCell->GetFirstChild()->GetNextSibling());
  ASSERT_TRUE(c1);
  auto* c2 = dynamic_cast<rSimResource*>(c1->GetNextSibling());
  ASSERT_TRUE(c2);
  EXPECT_STREQ(c2->GetName(nullptr), "Conveyor2");
  EXPECT_EQ(c1->Class(), c2->Class());
  EXPECT_STREQ(c1->GetClassName(), "ConveyorClass");
  for (rSimResource* c : {c1, c2}) {
    rFunctionality* in = c->FindFunctionality("In");
    rFunctionality* out = c->FindFunctionality("Out");
    ASSERT_TRUE(in && out);
    EXPECT_EQ(in->GetConnection(1)->GetConnection(), out);
    EXPECT_EQ(out->GetConnection(0)->GetConnection(), in);
    ASSERT_TRUE(c->GetFirstChild());
    EXPECT_STREQ(c->GetFirstChild()->GetName(nullptr), "Belt");
    EXPECT_EQ(c->GetFirstChild()->GetResource(), c);
    EXPECT_EQ(c->FindFunctionality("Motor")->GetNode(), c->GetFirstChild());
  }
  EXPECT_STREQ(again.GetFirstChild()->GetNextSibling()->GetName(nullptr), "Plain");
}

}  // namespace
