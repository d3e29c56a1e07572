// Robot base and tool frame lists: lending through tool export fields, the
// frame list block, and index handling.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interfacefixture.h"
#include "scene/rframe.h"
#include "scene/rlayercontrol.h"
#include "scene/rtransforms.h"
#include "service/rmatreader.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/interface/rsimbaseframelist.h"
#include "simulation/interface/rsimexportfield.h"
#include "simulation/resource/rsimlink.h"

using namespace ifx;

namespace {

// A behaviour holding a tool list.
struct ToolRack : rFunctionality, rSimToolList {
  // Disconnects while the rack is still whole; after this body its members and bases are taken
  // down.
  ~ToolRack() override { UnConnectAll(); }
  rSimBaseFrame* Own(const char* name) {
    auto* f = new rSimBaseFrame;
    f->SetName(name);
    // Makes the rack the owner of the frame. A frame that is merely added has no owner yet, and
    // lending, writing and copying go by the owner.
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
  // Leaves fa as the exporting side, so the gripper lends and the robot borrows. The lent frames
  // go behind the robot's own Flange.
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
  // fb has been importing since the start, so with fa importing too there is no side left to lend.
  EXPECT_FALSE(fa->Match(fb));
}

TEST(FrameList, TheBlockKeepsTheOwnFramesAndAttachesThemToTheHolder) {
  World w;
  Component c = w.Add("Cell");
  rFunctionalityFactory::Creator create = rFunctionalityFactory::FindType("dIzuzContainer");
  ASSERT_TRUE(create);
  std::unique_ptr<rFunctionality> made(create());
  // The instance from the factory is checked for its type and freed by its pointer; the test works
  // on a second one that is handed to the node.
  ASSERT_TRUE(dynamic_cast<dIzuzContainer*>(made.get()));
  auto* bases = new dIzuzContainer;
  c.node->AddFunctionality(bases);
  const std::string block =
      "Bases \"\"\n{\nBaseFrame \"rSimBaseFrame\"\n{\nFrame \"Table\" 1 0 0 0 0 1 0 0 0 0 1 0 10 20 30 1\n}\n"
      "BaseFrame \"rSimBaseFrame\"\n{\nFrame \"Pallet\" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\nPriority 2\n}\n}\n";
  rMemoryStream in(block);
  rString key;
  in >> key;
  // The caller reads the key and passes it in; ReadToken takes the rest of the block from the same
  // stream.
  ASSERT_TRUE(bases->ReadToken(&in, key));
  ASSERT_EQ(bases->GetBaseCount(), 2);
  w.Resolve();
  EXPECT_EQ(bases->GetFrameNode(1), c.node);  // no "Node": the holder's node
  EXPECT_EQ(bases->FindFrame("Pallet"), bases->GetBaseAt(1));
  // The last four of the sixteen numbers hold the position, 10 20 30 for Table, so y is 20.
  EXPECT_EQ(bases->GetFrameMatrix(0).GetPosition().y, 20);

  // A frame on loan is not written; writing from index 1 skips the first.
  ToolRack other;
  auto* lent = new rSimBaseFrame;
  lent->SetName("Lent");
  other.AddItem(lent);
  // Names the other rack as the owner, which is what makes this frame a loan once bases lists it
  // too.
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
  // Two and not three, because the loan did not get into the text.
  EXPECT_EQ(again.GetBaseCount(), 2);
  EXPECT_EQ(again.GetFrameName(0), "Table");
  // Ends the loan before the other rack goes: it is declared after the world and is therefore
  // destroyed first, while bases still exists.
  bases->RemoveItem(lent);
}

TEST(FrameList, IndicesOutsideTheListReadTheFirstFrameOrNothing) {
  ToolRack rack;
  // An empty list has no frame to fall back on.
  EXPECT_EQ(rack.GetToolAt(0), nullptr);
  EXPECT_EQ(rack.GetToolFrame(0), nullptr);
  EXPECT_EQ(rack.GetToolTransformation(0), nullptr);
  EXPECT_EQ(rack.GetToolNode(0), nullptr);
  EXPECT_EQ(rack.GetToolName(0), "");
  // A matrix has no null to return, so the getter gives rMatrix(1) where the others give null or
  // an empty name.
  EXPECT_TRUE(rack.GetToolMatrix(-1) == rMatrix(1));
  EXPECT_TRUE(rack.ToolBegin() == rack.ToolEnd());

  rSimBaseFrame* grip = rack.Own("Grip");
  rSimBaseFrame* weld = rack.Own("Weld");
  rMatrix m(1);
  m.SetPosition(1, 2, 3);
  // Gives frame 0 a matrix that differs from rMatrix(1); otherwise the loop below could not tell a
  // fallback to frame 0 from no frame at all.
  rack.SetToolTransformation(0, m);
  // The getters of the frame's parts read frame 0; the frame itself and its
  // matrix are not read for an index outside the list.
  for (int i : {-1, 2, 99}) {
    // With two frames the valid indices are 0 and 1: -1 lies below them, 2 is the first one past
    // the end and 99 is far beyond.
    SCOPED_TRACE(i);
    EXPECT_EQ(rack.GetToolName(i), "Grip");
    EXPECT_EQ(rack.GetToolFrame(i), &grip->GetFrame());
    EXPECT_EQ(rack.GetToolTransformation(i), grip->GetTransforms());
    EXPECT_EQ(rack.GetToolAt(i), nullptr);
    EXPECT_TRUE(rack.GetToolMatrix(i) == rMatrix(1));
  }
  EXPECT_EQ(rack.GetToolName(1), "Weld");
  EXPECT_TRUE(rack.GetToolMatrix(0) == m);

  // A setter with an index outside the list changes nothing.
  rMatrix n(1);
  n.SetPosition(7, 8, 9);
  // If the setters fell back to frame 0 as the getters do, this would replace m there, and the
  // next line would rename Grip.
  rack.SetToolTransformation(2, n);
  rack.SetToolName(-1, "Other");
  EXPECT_TRUE(rack.GetToolMatrix(0) == m);
  EXPECT_TRUE(rack.GetToolMatrix(1) == rMatrix(1));
  EXPECT_EQ(rack.Names(), "Grip Weld ");

  // The iterators walk the frames in list order.
  std::vector<rSimBaseFrame*> walked;
  for (auto it = rack.ToolBegin(); it != rack.ToolEnd(); ++it) walked.push_back(&*it);
  EXPECT_EQ(walked, (std::vector<rSimBaseFrame*>{grip, weld}));
  // Three ways to fail: no opening brace after the title, a Frame line directly in the list and
  // not in a frame block of its own, and the key of the other kind of list.
  const char* bad[] = {"Tools \"\" x", "Tools \"\"\n{\nFrame \"A\"\n}\n", "Bases \"\"\n{\n}\n"};
  for (const char* b : bad) {
    ToolRack r;
    rMemoryStream in(b);
    rString key;
    in >> key;
    EXPECT_FALSE(r.rSimToolList::ReadToken(&in, key)) << b;
  }
}

TEST(FrameList, BaseIteratorsWalkTheFramesAndTheNodeGetterFallsBackToTheFirst) {
  World w;
  Component c = w.Add("Cell");
  auto* bases = new dIzuzContainer;
  c.node->AddFunctionality(bases);
  EXPECT_TRUE(bases->BaseBegin() == bases->BaseEnd());
  auto* table = new rSimBaseFrame;
  table->SetName("Table");
  auto* pallet = new rSimBaseFrame;
  pallet->SetName("Pallet");
  static_cast<rSimBaseList*>(bases)->Add(table);
  static_cast<rSimBaseList*>(bases)->Add(pallet);
  w.Resolve();
  auto* leg = new rSimLink;
  c.node->AddLastChild(leg);
  // Moves frame 1 alone. Frame 0 stays at the holder's node, so the fallback for index 2 can be
  // told apart from the last frame.
  bases->SetBaseNode(1, leg);
  EXPECT_EQ(bases->GetBaseNode(1), leg);
  EXPECT_EQ(bases->GetBaseNode(2), c.node);  // frame 0's node
  EXPECT_EQ(bases->GetBaseName(-1), "Table");
  std::vector<std::string> names;
  for (auto it = bases->BaseBegin(); it != bases->BaseEnd(); ++it) names.push_back(it->GetName().c_str());
  EXPECT_EQ(names, (std::vector<std::string>{"Table", "Pallet"}));
}

}  // namespace

namespace {

TEST(FrameList, SettersHangFramesUnderTheirNodesAndSayWhatChanged) {
  World w;
  Component c = w.Add("Cell");
  auto* bases = new dIzuzContainer;
  c.node->AddFunctionality(bases);
  auto* table = new rSimBaseFrame;
  table->SetName("Table");
  static_cast<rSimBaseList*>(bases)->Add(table);
  w.Resolve();
  EXPECT_EQ(bases->GetDefaultBaseNode(), c.node);
  // The drawn element hangs under the visualization of the frame's node, so the frame is shown
  // along with that node.
  EXPECT_EQ(table->GetElement().parent, c.node->Visualization());

  int heard = 0;
  // Starts as true so that the false sent with a changed transformation is seen to have arrived.
  bool reset = true;
  struct Listener {
    int* heard;
    bool* reset;
    void On(rSimBaseFrame*, bool r) {
      ++*heard;
      *reset = r;
    }
  } listener{&heard, &reset};
  rEventClient client;
  Connect(table->GetChangeEvent(), &listener, &Listener::On, &client);

  rMatrix m;
  m.SetPosition(1, 2, 3);
  // The list has one frame, so 1 and -1 are both outside it; the setters do nothing and no event
  // is sent.
  bases->SetBaseTransformation(1, m);
  bases->SetBaseTransformation(-1, m);
  bases->SetBaseNode(1, c.node);
  EXPECT_EQ(heard, 0);
  bases->SetBaseTransformation(0, m);
  EXPECT_EQ(heard, 1);
  EXPECT_FALSE(reset);
  EXPECT_TRUE(bases->GetBaseMatrix(0) == m);
  EXPECT_TRUE(bases->GetBaseTransformation(0)->GetLocalMatrix() == m);

  auto* leg = new rSimLink;
  c.node->AddLastChild(leg);
  // Changing the node sends the event as well and moves the drawn element, so the picture follows
  // the frame's new parent.
  bases->SetBaseNode(0, leg);
  EXPECT_EQ(heard, 2);
  EXPECT_EQ(bases->GetBaseNode(0), leg);
  EXPECT_EQ(table->GetElement().parent, leg->Visualization());
  bases->SetBaseNode(0, nullptr);  // back to the holder's node
  EXPECT_EQ(table->GetElement().parent, c.node->Visualization());
  // The connection refers to the local listener and its counters, so it is cut while they still
  // exist.
  client.DisconnectAll();

  // A copy owns and draws clones of the frames.
  std::unique_ptr<rFunctionality> copy(bases->Clone());
  auto* other = dynamic_cast<dIzuzContainer*>(copy.get());
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(other->GetBaseCount(), 1);
  rSimBaseFrame* clone = other->GetBaseAt(0);
  EXPECT_NE(clone, table);
  // The container has several bases, so its pointer is converted to the export list part before it
  // is compared with the owner.
  EXPECT_EQ(clone->Owner(), static_cast<rSimExportList*>(other));
  // The user data has to lead to the clone; carried over unchanged it would still point to table.
  EXPECT_EQ(clone->GetFrame().GetUserData(), clone);
  EXPECT_EQ(clone->GetFrameSet().GetLayer(), rLayerControl::FindLayer("WexBases"));
  EXPECT_EQ(clone->GetFrame().GetMaterial(), rMatReader::FindMaterial("#WEXBASE"));
  EXPECT_TRUE(clone->GetPosition() == m);
}

TEST(FrameList, TheResolverNamesFramesByNameAndOneBasedNumber) {
  ToolRack rack;
  rSimBaseFrame* first = rack.Own("Grip");
  // Shares its name with the first frame on purpose: looking up the name gives the first in list
  // order, and the number is what reaches this one.
  rSimBaseFrame* second = rack.Own("Grip");
  rSimToolList::ToolResolver* r = rack.GetResolver();
  EXPECT_EQ(r->ResolveName("Grip"), first);
  // Names are compared with regard to case.
  EXPECT_EQ(r->ResolveName("grip"), nullptr);
  EXPECT_EQ(r->GetID(second), 2u);
  // Numbers are the list index plus one, so 0 stands for no frame, 1 is the first frame, and 3 is
  // past the end of two.
  EXPECT_EQ(r->ResolveID(0), nullptr);
  EXPECT_EQ(r->ResolveID(1), first);
  EXPECT_EQ(r->ResolveID(3), nullptr);
  EXPECT_EQ(r->GetName(second), "Grip");
  int walked = 0;
  for (rPointerResolver::Iterator it = r->Begin(); it != r->End(); ++it) {
    EXPECT_EQ(it->GetPointer(), rack.GetToolAt(walked));
    // walked is the index from zero, so the iterator's number is one higher, the same as GetID
    // gives.
    EXPECT_EQ(it->GetID(), walked + 1);
    ++walked;
  }
  EXPECT_EQ(walked, 2);
  // Both frames are named so far, so the empty name finds nothing until the unnamed frame is
  // added.
  EXPECT_EQ(r->ResolveName(""), nullptr);
  rSimBaseFrame* unnamed = rack.Own("");
  EXPECT_EQ(r->ResolveName(""), unnamed);  // the empty name is a name too
}

// A frame read into a list is the list's own once the list is resolved: before
// that it is neither written nor copied, and a list destroyed unresolved
// frees it (the leak check of the test run sees any frame left behind).
TEST(FrameList, ReadFramesAreOwnedOnceResolved) {
  const std::string block =
      "Bases \"\"\n{\nBaseFrame \"rSimBaseFrame\"\n{\nFrame \"Table\" 1 0 0 0 0 1 0 0 0 0 1 0 10 20 30 1\n}\n}\n";
  World w;
  Component c = w.Add("Cell");
  auto* bases = new dIzuzContainer;
  c.node->AddFunctionality(bases);
  rMemoryStream in(block);
  rString key;
  in >> key;
  ASSERT_TRUE(bases->rSimBaseList::ReadToken(&in, key));
  ASSERT_EQ(bases->GetBaseCount(), 1);
  // The frame is already listed and counted, but reading alone gives it no owner.
  EXPECT_EQ(bases->GetBaseAt(0)->Owner(), nullptr);
  rMemoryStream unresolved;
  // Writing succeeds although the frame is not owned yet; the frame is left out without an error.
  ASSERT_TRUE(bases->rSimBaseList::WriteContent(&unresolved, 0));
  EXPECT_EQ(unresolved.GetText().find("Table"), std::string::npos);
  w.Resolve();
  EXPECT_EQ(bases->GetBaseAt(0)->Owner(), static_cast<rSimExportList*>(bases));
  rMemoryStream resolved;
  ASSERT_TRUE(bases->rSimBaseList::WriteContent(&resolved, 0));
  EXPECT_NE(resolved.GetText().find("Table"), std::string::npos);

  {
    // Goes out of scope at the end of this block without being resolved, so its destructor meets a
    // frame that has no owner.
    dIzuzContainer never;
    rMemoryStream again(block);
    again >> key;
    ASSERT_TRUE(never.rSimBaseList::ReadToken(&again, key));
    EXPECT_EQ(never.GetBaseAt(0)->Owner(), nullptr);
  }
}

}  // namespace
