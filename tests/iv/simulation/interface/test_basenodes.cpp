// The robot's world base node and the resolver of base-frame nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/rstream.h"
#include "interfacefixture.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/interface/rbasenoderesolver.h"
#include "simulation/interface/rsimbaseframelist.h"
#include "simulation/resource/rsimlayoutloader.h"
#include "simulation/resource/rsimlink.h"

using namespace ifx;

namespace {

// Counts by dynamic type along the component's own walk, since a base node has no name to search
// for.
int CountBaseNodes(rSimNode* component) {
  int n = 0;
  for (rSimNode::ResIterator it(component); !it.AtEnd(); it.Increment())
    if (dynamic_cast<dIzuzNode*>(it.Element())) ++n;
  return n;
}

// Setting the resource creates nothing: the count stays 0 until the reserved name is first
// resolved, which makes the node and places it as the component's first child.
TEST(BaseNodeResolver, TheWorldBaseIsCreatedOnceAndAnsweredByItsReservedNameAndId) {
  World w;
  Component robot = w.Add("Robot");
  robot.node->AddFunctionality(new rSimController);
  dIzuzNodeResolver resolver;
  resolver.SetResource(robot.node);
  EXPECT_EQ(CountBaseNodes(robot.node), 0);
  auto* base = static_cast<rSimNode*>(resolver.ResolveName("*WORLD*"));
  ASSERT_TRUE(dynamic_cast<dIzuzNode*>(base));
  EXPECT_EQ(robot.node->GetFirstChild(), base);
  EXPECT_TRUE(static_cast<dIzuzNode*>(base)->GetOffset() == rMatrix(1));
  const char* name = base->GetName(nullptr);
  EXPECT_TRUE(!name || !*name);  // nameless
  EXPECT_EQ(resolver.ResolveName("*WORLD*"), base);
  EXPECT_EQ(resolver.GetName(base), "*WORLD*");
  // The Id is compared as unsigned, so -17826 wraps round; with 32 bits it reads 4294949470.
  EXPECT_EQ(resolver.GetID(base), unsigned(-17826));
  EXPECT_EQ(resolver.ResolveID(unsigned(-17826)), base);
  EXPECT_EQ(resolver.ResolveName("*world*"), nullptr);  // exact name only
  // After the reset the resolver has to arrive at the same node again; a count of 1 shows that no
  // second one was added.
  resolver.ResetBase();
  EXPECT_EQ(resolver.GetWorldNode(), base);  // found again, not made again
  EXPECT_EQ(CountBaseNodes(robot.node), 1);
}

TEST(BaseNodeResolver, TheWalkListsTheWorldBaseFirstAndNoOtherBaseNode) {
  World w;
  Component robot = w.Add("Robot");
  robot.node->AddFunctionality(new rSimController);
  auto* arm = new rSimLink;
  arm->SetName("Arm");
  robot.node->AddLastChild(arm);
  // A stray second base node is never offered (only the last one serves).
  auto* stray = new dIzuzNode;
  robot.node->AddLastChild(stray);
  // Added after the stray one, which makes this the last base node and so the one that serves.
  auto* base = new dIzuzNode;
  robot.node->AddLastChild(base);
  // A node hung under the world base is listed once, at its place in the
  // component's walk.
  auto* under = new rSimLink;
  under->SetName("UnderBase");
  base->AddLastChild(under);
  dIzuzNodeResolver resolver;
  resolver.SetResource(robot.node);
  std::vector<void*> walked;
  std::vector<std::string> names;
  for (rPointerResolver::Iterator it = resolver.Begin(); it != resolver.End(); ++it) {
    walked.push_back(it->GetPointer());
    names.push_back(it->GetName().c_str());
  }
  // Each pointer becomes an rSimNode* before it turns into void*, because the address of a base
  // class part may differ from that of the whole object. The base leads although it was added
  // after the arm, and the stray node is absent.
  EXPECT_EQ(walked, (std::vector<void*>{static_cast<rSimNode*>(base), static_cast<rSimNode*>(robot.node),
                                        static_cast<rSimNode*>(arm), static_cast<rSimNode*>(under)}));
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], "*WORLD*");
  // The reference text of the world base is its reserved name.
  EXPECT_EQ(resolver.MakeReference(base), "*WORLD*");
  EXPECT_EQ(resolver.ResolveReference("Arm"), arm);
}

TEST(BaseNodeResolver, RemapMovesFramesOnTheComponentOntoACreatedBaseOnce) {
  World w;
  Component robot = w.Add("Robot");
  robot.node->AddFunctionality(new rSimController);
  auto* bases = new dIzuzContainer;
  robot.node->AddFunctionality(bases);
  auto* other = new rSimResource;
  robot.node->AddChild(other);
  for (const char* name : {"OnComponent", "OnOther"}) {
    auto* f = new rSimBaseFrame;
    f->SetName(name);
    bases->AddItem(f);
  }
  // Neither frame has been given a node yet. After resolving, frame 0 stands on the component,
  // while frame 1 is put on another node to show that the remap leaves such frames alone.
  w.Resolve();
  bases->SetFrameNode(1, other);
  ASSERT_EQ(bases->GetFrameNode(0), robot.node);
  dIzuzNodeResolver resolver;
  resolver.SetResource(robot.node);
  rSimNode* base = resolver.GetWorldNode();
  // The remap depends on the node having been made by this resolver. Created() is true here and
  // false after the first remap, so frame 0, set back onto the component, stays there on the
  // second call.
  ASSERT_TRUE(resolver.Created());
  resolver.RemapBases(robot.node);
  EXPECT_EQ(bases->GetFrameNode(0), base);
  EXPECT_EQ(bases->GetFrameNode(1), other);
  EXPECT_FALSE(resolver.Created());
  bases->SetFrameNode(0, robot.node);
  resolver.RemapBases(robot.node);  // a second remap does nothing
  EXPECT_EQ(bases->GetFrameNode(0), robot.node);
}

TEST(BaseNodeResolver, AWrittenBaseNodeComesBackWithItsOffsetAndIsRemappedAfterLoading) {
  World w;
  Component robot = w.Add("Robot");
  robot.node->AddFunctionality(new rSimController);
  dIzuzNodeResolver resolver;
  resolver.SetResource(robot.node);
  rMatrix m(1);
  m.SetPosition(10, 20, 30);
  // An offset other than the identity a new base node starts with, so that a node made afresh
  // after loading could not pass for the stored one.
  static_cast<dIzuzNode*>(resolver.GetWorldNode())->SetOffset(m);
  rMemoryStream out;
  ASSERT_TRUE(rSimLayoutLoader::Write(&out, &w.world, nullptr));
  EXPECT_NE(out.GetText().find("Node \"dIzuzNode\""), std::string::npos);
  World again;
  rMemoryStream in(out.GetText());
  rSimLayoutLoader::Load(&in, &again.world, nullptr);
  auto* loaded = dynamic_cast<rSimResource*>(again.world.GetFirstChild());
  ASSERT_TRUE(loaded);
  // Counted before the second resolver is asked for its node, since GetWorldNode() would create a
  // missing one and hide that it was lost in the file.
  ASSERT_EQ(CountBaseNodes(loaded), 1);
  dIzuzNodeResolver second;
  second.SetResource(loaded);
  auto* base = dynamic_cast<dIzuzNode*>(second.GetWorldNode());
  ASSERT_TRUE(base);
  EXPECT_FALSE(second.Created());  // found, not made
  // Compared within 1e-12 rather than exactly, as the numbers have passed through text.
  EXPECT_TRUE(base->GetOffset().Equals(m, 1e-12, 1e-12));
}

}  // namespace
