// Robot base and tool frame lists: lending through tool export fields, the
// frame list block, and index handling.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "interfacefixture.h"
#include "scene/rframe.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/interface/rsimbaseframelist.h"
#include "simulation/interface/rsimexportfield.h"

using namespace ifx;

namespace {

// A behaviour holding a tool list.
struct ToolRack : rFunctionality, rSimToolList {
  ~ToolRack() override { UnConnectAll(); }
  rSimBaseFrame* Own(const char* name) {
    auto* f = new rSimBaseFrame;
    f->SetName(name);
    f->Resolve(this, rFunctionality::GetNodeResolver(), this);
    AddItem(f);
    return f;
  }
  std::string Names() const {
    std::string s;
    for (int i = 0; i < GetToolCount(); ++i) s += std::string(GetFrameName(i).c_str()) + " ";
    return s;
  }
};

TEST(ToolExportField, ALendingToolListAddsAndRemovesExactlyItsOwnFrames) {
  World w;
  Component a = w.Add("Gripper"), b = w.Add("Robot");
  auto* ra = new ToolRack;
  auto* rb = new ToolRack;
  a.node->AddFunctionality(ra);
  b.node->AddFunctionality(rb);
  ra->Own("TCP1");
  ra->Own("TCP2");
  rb->Own("Flange");
  ra->rSimToolList::Resolve(ra);
  rb->rSimToolList::Resolve(rb);
  auto* fa = new rSimToolExportField;
  auto* fb = new rSimToolExportField;
  fa->SetList(ra);
  fb->SetList(rb);
  fb->SetExport(false);
  auto* sa = new rSimInterfaceSection;
  auto* sb = new rSimInterfaceSection;
  sa->AddField(fa);
  sb->AddField(fb);
  rSimInterface* ia = World::AddInterface(a, sa);
  rSimInterface* ib = World::AddInterface(b, sb);
  w.Resolve();
  ASSERT_TRUE(fa->Match(fb));
  ASSERT_TRUE(ia->Connect(ib));
  EXPECT_EQ(rb->Names(), "Flange TCP1 TCP2 ");
  EXPECT_EQ(ra->Names(), "TCP1 TCP2 ");
  // Lent frames stay the gripper's: they keep their owner.
  EXPECT_EQ(rb->GetToolAt(1)->Owner(), ra);
  ASSERT_TRUE(ia->UnConnect(ib));
  EXPECT_EQ(rb->Names(), "Flange ");
  EXPECT_EQ(ra->Names(), "TCP1 TCP2 ");
  // Two importing sides do not match; a joint field is another kind.
  fa->SetExport(false);
  EXPECT_FALSE(fa->Match(fb));
}

TEST(FrameList, TheBlockKeepsTheOwnFramesAndAttachesThemToTheHolder) {
  World w;
  Component c = w.Add("Cell");
  rFunctionalityFactory::Creator create = rFunctionalityFactory::FindType("dIzuzContainer");
  ASSERT_TRUE(create);
  std::unique_ptr<rFunctionality> made(create());
  ASSERT_TRUE(dynamic_cast<dIzuzContainer*>(made.get()));
  auto* bases = new dIzuzContainer;
  c.node->AddFunctionality(bases);
  const std::string block =
      "Bases \"\"\n{\nBaseFrame \"rSimBaseFrame\"\n{\nFrame \"Table\"\nTransform 1 0 0 0 0 1 0 0 0 0 1 0 10 20 30 1\n}\n"
      "BaseFrame \"rSimBaseFrame\"\n{\nFrame \"Pallet\"\nPriority 2\n}\n}\n";
  rMemoryStream in(block);
  rString key;
  in >> key;
  ASSERT_TRUE(bases->ReadToken(&in, key));
  ASSERT_EQ(bases->GetBaseCount(), 2);
  w.Resolve();
  EXPECT_EQ(bases->GetFrameNode(1), c.node);  // no "Node": the holder's node
  EXPECT_EQ(bases->FindFrame("Pallet"), bases->GetBaseAt(1));
  EXPECT_EQ(bases->GetFrameMatrix(0).GetPosition().y, 20);

  // A frame on loan is not written; writing from index 1 skips the first.
  ToolRack other;
  auto* lent = new rSimBaseFrame;
  lent->SetName("Lent");
  other.AddItem(lent);
  lent->Resolve(&other, nullptr, &other);
  bases->AddItem(lent);
  rMemoryStream out;
  ASSERT_TRUE(bases->rSimBaseList::WriteContent(&out, 0));
  std::string text = out.GetText();
  EXPECT_NE(text.find("Frame \"Table\""), std::string::npos);
  EXPECT_EQ(text.find("Lent"), std::string::npos);
  rMemoryStream skip;
  ASSERT_TRUE(bases->rSimBaseList::WriteContent(&skip, 1));
  EXPECT_EQ(skip.GetText().find("Table"), std::string::npos);

  // Read back, the list holds its own frames only.
  dIzuzContainer again;
  rMemoryStream back(text);
  back >> key;
  ASSERT_TRUE(again.rSimBaseList::ReadToken(&back, key));
  EXPECT_EQ(again.GetBaseCount(), 2);
  EXPECT_EQ(again.GetFrameName(0), "Table");
  bases->RemoveItem(lent);
}

TEST(FrameList, IndicesOutsideTheListAnswerNothing) {
  ToolRack empty;
  EXPECT_EQ(empty.GetToolAt(0), nullptr);
  EXPECT_EQ(empty.GetSceneFrame(0), nullptr);
  EXPECT_EQ(empty.GetFrameNode(0), nullptr);
  EXPECT_EQ(empty.GetFrameName(0), "");
  EXPECT_TRUE(empty.GetFrameMatrix(-1) == rMatrix(1));
  empty.Own("T");
  rMatrix m(1);
  m.SetPosition(1, 2, 3);
  empty.SetFrameTransformation(1, m);
  EXPECT_TRUE(empty.GetFrameMatrix(0) == rMatrix(1));
  EXPECT_TRUE(empty.GetFrameMatrix(1) == rMatrix(1));
  empty.SetFrameTransformation(0, m);
  EXPECT_TRUE(empty.GetFrameMatrix(0) == m);
  const char* bad[] = {"Tools \"\" x", "Tools \"\"\n{\nFrame \"A\"\n}\n", "Bases \"\"\n{\n}\n"};
  for (const char* b : bad) {
    ToolRack r;
    rMemoryStream in(b);
    rString key;
    in >> key;
    EXPECT_FALSE(r.rSimToolList::ReadToken(&in, key)) << b;
  }
}

}  // namespace
