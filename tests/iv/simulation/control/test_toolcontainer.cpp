// The tool container: tool frames of a component outside any robot
// controller, their default node, their evaluation and their block.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../specialfixture.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/control/rtoolcontainer.h"
#include "simulation/resource/rsimlink.h"

namespace {

// A null result and a thrown std::exception both count as a failed read, so callers learn that the
// text was refused but not in which way.
bool ReadFails(const std::string& text, rSimNode* node) {
  try {
    return specialfx::Load(text, node) == nullptr;
  } catch (const std::exception&) {
    return true;
  }
}

// A container hung on the link "Arm", which the tests then expect as the default node of its
// frames. Nothing is resolved here: each test adds its frames first and calls Resolve itself.
struct ToolBench : specialfx::Cell {
  ToolBench() {
    arm = new rSimLink;
    arm->SetName("Arm");
    component->AddLastChild(arm);
    tools = new rToolContainer;
    tools->SetName("Tools");
    arm->AddFunctionality(tools);
  }
  // An empty expression is never set on the frame, so such a frame keeps the transform it was
  // constructed with.
  rSimBaseFrame* AddFrame(const char* name, const char* expression = "") {
    auto* f = new rSimBaseFrame;
    f->SetName(rString(name));
    if (*expression) f->SetExpression(expression);
    tools->AddItem(f);
    return f;
  }
  rSimLink* arm;
  rToolContainer* tools;
};

}  // namespace

TEST(ToolContainer, EmptyContainerWritesAnEmptyBlockAndReadsItBack) {
  ToolBench b;
  const std::string text = specialfx::Write(*b.tools);
  EXPECT_NE(text.find("Tools \"\"\n{\n}\n"), std::string::npos) << text;
  auto back = specialfx::Load(text, b.arm);
  ASSERT_NE(back, nullptr);
  auto* read = dynamic_cast<rToolContainer*>(back.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetToolCount(), 0);
  EXPECT_STREQ(read->GetTypeName(), "rToolContainer");
}

TEST(ToolContainer, FramesTakeTheContainersNodeAndEvaluate) {
  ToolBench b;
  rSimBaseFrame* tcp = b.AddFrame("Tcp", "Tz(120)");
  rSimBaseFrame* own = b.AddFrame("Own");
  auto* wrist = new rSimLink;
  wrist->SetName("Wrist");
  b.arm->AddLastChild(wrist);
  // Set before Resolve, to show that Resolve fills in a node only where a frame has none: tcp gets
  // the arm, own keeps the wrist.
  own->Node().Set(wrist);
  b.tools->Resolve();
  EXPECT_EQ(b.tools->GetDefaultToolNode(), b.arm);
  EXPECT_EQ(tcp->GetNode(), b.arm);
  EXPECT_EQ(own->GetNode(), wrist);
  EXPECT_EQ(tcp->GetFunctionality(), b.tools);
  b.tools->Evaluate();
  EXPECT_DOUBLE_EQ(tcp->GetPosition().GetP().z, 120.0);

  const std::string text = specialfx::Write(*b.tools);
  auto back = specialfx::Load(text, b.arm);
  ASSERT_NE(back, nullptr);
  // The link takes a raw pointer, so the smart pointer has to let go first or it would delete the
  // container at the end of the test.
  auto* read = static_cast<rToolContainer*>(back.release());
  b.arm->AddFunctionality(read);  // node names resolve within the component
  ASSERT_EQ(read->GetToolCount(), 2);
  read->Resolve();
  EXPECT_EQ(read->GetToolAt(0)->GetName(), "Tcp");
  EXPECT_EQ(read->GetToolAt(0)->GetExpression(), "Tz(120)");
  EXPECT_NE(text.find("Frame \"Own\" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\nNode \"Wrist\"\n"), std::string::npos) << text;

  std::unique_ptr<rFunctionality> clone(b.tools->Clone());
  auto* copy = static_cast<rToolContainer*>(clone.get());
  ASSERT_EQ(copy->GetToolCount(), 2);
  EXPECT_NE(copy->GetToolAt(0), tcp);
  EXPECT_EQ(copy->GetToolAt(1)->GetName(), "Own");
}

TEST(ToolContainer, LentFramesAreNotWrittenAndBadBlocksFail) {
  ToolBench b;
  b.AddFrame("Mine");
  b.tools->Resolve();
  rToolContainer lender;
  auto* lent = new rSimBaseFrame;
  lent->SetName(rString("Lent"));
  lender.AddItem(lent);
  // The qualified call runs the list's own Resolve instead of the container's, as lender hangs on
  // no link. It comes before the second container takes the frame.
  lender.rSimToolList::Resolve(nullptr);
  b.tools->AddItem(lent);
  ASSERT_EQ(b.tools->GetToolCount(), 2);
  const std::string text = specialfx::Write(*b.tools);
  EXPECT_NE(text.find("Mine"), std::string::npos);
  EXPECT_EQ(text.find("Lent"), std::string::npos) << text;
  // lender is declared after b and so is destroyed first; left in, the frame would still be listed
  // in b's container at that point.
  b.tools->RemoveItem(lent);

  // The first block has a frame name without the 16 matrix numbers, the second has a word where
  // the opening brace belongs.
  for (const char* block : {"Tools \"\"\n{\nFrame \"x\"\n}\n", "Tools \"\"\nBaseFrame\n"}) {
    const std::string bad = "Functionality \"rToolContainer\"\n{\nName \"T\"\n" + std::string(block) + "}\n";
    EXPECT_TRUE(ReadFails(bad, b.arm)) << block;
  }
}
