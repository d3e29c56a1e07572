// Containers and capacity blocks: the logical capacity test with shared
// blocks, the counts through moves, the transition signal, closing a run
// with held parts, and the blocks as they are written and read.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "simulation/functionality/rcontainerfunctionality.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/functionality/rsimevent.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "../specialfixture.h"

namespace {

// A component with two containers A and B and one block.
struct Store {
  // Declared first on purpose: members are initialised in declaration order, and the initialisers
  // of a, b and block below all call cell.Add.
  specialfx::Cell cell;
  rSimContainer* a = cell.Add(new rSimContainer);
  rSimContainer* b = cell.Add(new rSimContainer);
  rSimCapacityBlock* block = cell.Add(new rSimCapacityBlock);

  // The part starts as a child of the world and in no container, so a test can offer it as it is
  // or move it into a container first.
  rSimResource* NewPart() {
    auto* part = new rSimResource;
    part->SetEngine(cell.sim.GetEngine());
    cell.sim.GetWorld()->AddLastChild(part);
    return part;
  }
  // Moves a part into c the way the hand-off does.
  void Move(rSimResource* part, rFunctionality* c) { part->MoveToFunctionality(c, std::uint16_t(0)); }
};

}  // namespace

// Every row builds a fresh Store, puts two parts into a, then offers one part to b. The sender
// decides whether that part is already counted in the block when b is asked.
TEST(ContainerTest, CapacityBlocksAreSharedBetweenTheContainersThatListThem) {
  enum Sender { Loose, FromA, FromOther };
  struct Case {
    const char* what;
    bool aLists, bLists;
    int blockCapacity, bCapacity;
    Sender sender;
    bool accepted;
    int blockAfter;  // block count after the part moved (when accepted)
  };
  // In the third row the block is full at 2 of 2, but the offered part is one of those two, so b
  // takes it and the count stays 2. In the fourth row a does not list the block, so the count is 0
  // before the move and 1 after it.
  const Case cases[] = {
      {"full block refuses a part from outside", true, true, 2, 10, Loose, false, 2},
      {"full block refuses a part from a container without it", true, true, 2, 10, FromOther, false, 2},
      {"a part within the block moves and stays counted once", true, true, 2, 10, FromA, true, 2},
      {"block only on the receiver counts every part", false, true, 3, 10, FromA, true, 1},
      {"block only on the receiver, full", false, true, 0, 10, FromA, false, 0},
      {"no blocks: own capacity counts", false, false, 0, 1, FromA, true, 0},
      {"capacity 0 refuses everything", false, false, 5, 0, Loose, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store s;
    rSimContainer* other = s.cell.Add(new rSimContainer);
    s.block->Capacity().SetValue(c.blockCapacity);
    s.b->Capacity().SetValue(c.bCapacity);
    if (c.aLists) s.a->AddCapacityBlock(s.block);
    if (c.bLists) s.b->AddCapacityBlock(s.block);
    s.cell.sim.Run(1.0);  // opens the behaviours: counts start at 0
    rSimResource* first = s.NewPart();
    rSimResource* second = s.NewPart();
    s.Move(first, s.a);
    s.Move(second, s.a);
    // Both parts entered a, so the block has seen them only if a lists it; b listing it adds
    // nothing yet.
    EXPECT_EQ(s.block->GetCount(), c.aLists ? 2 : 0);

    // FromA keeps this default, the second part, which still rests in a.
    rSimResource* offered = second;
    if (c.sender == Loose) offered = s.NewPart();
    // The assignment inside the call makes the new part the offered one and moves it into other,
    // which lists no block, so the block's count does not change.
    if (c.sender == FromOther) s.Move(offered = s.NewPart(), other);
    // Starts at 0, so an accepted offer only has to leave it there, while a refusal has to write
    // -1.
    double retry = 0.0;
    EXPECT_EQ(s.b->CheckCapacity(offered, std::uint16_t(0), &retry), c.accepted);
    EXPECT_EQ(retry, c.accepted ? 0.0 : -1.0);
    // A refused part is not moved, so blockAfter is not compared in those rows.
    if (!c.accepted) continue;
    s.Move(offered, s.b);
    EXPECT_TRUE(s.b->Contains(offered));
    EXPECT_EQ(offered->GetParent(), s.b->GetNode());
    EXPECT_EQ(s.block->GetCount(), c.blockAfter);
  }
}

TEST(ContainerTest, BlockListAnswersAndDeadBlocksLeaveIt) {
  Store s;
  EXPECT_FALSE(s.a->ListsCapacityBlock(s.block));
  EXPECT_TRUE(s.a->RemoveCapacityBlock(s.block)) << "an unlisted block answers true";
  s.a->AddCapacityBlock(s.block);
  EXPECT_TRUE(s.a->ListsCapacityBlock(s.block));
  // The query of the exported interface is not supported.
  EXPECT_THROW(s.a->UsesCapacityBlock(s.block), rAssertFailure);
  EXPECT_EQ(s.a->GetCapacityBlockCount(), 1);
  EXPECT_EQ(s.a->GetCapacityBlock(0), s.block);
  // RemoveFunctionality hands the block back and the test deletes it. s.block dangles from here
  // on, so nothing below may use it.
  delete s.cell.component->RemoveFunctionality(s.block);
  EXPECT_EQ(s.a->GetCapacityBlockCount(), 0);
  // A part still passes the test without the block.
  std::unique_ptr<rSimResource> part(new rSimResource);
  EXPECT_TRUE(s.a->CheckLogicalCapacity(part.get()));
}

TEST(ContainerTest, TransitionSignalPulsesOnEveryEntryAndExit) {
  Store s;
  auto* signal = s.cell.Add(new rTSimSignal<bool>);
  s.a->TransitionSignal().Set(signal);
  // No Simulate call follows, so no event fires between the checks: the signal shows what the
  // entry and the exit set directly, with its scheduled event still pending.
  s.cell.sim.Run(1.0);
  rSimResource* part = s.NewPart();
  s.Move(part, s.a);
  EXPECT_TRUE(signal->GetValue());
  EXPECT_TRUE(signal->IsScheduled());
  s.a->Remove(part);
  EXPECT_FALSE(signal->GetValue());
  EXPECT_EQ(part->GetHolder(), nullptr);
  EXPECT_EQ(part->GetParent(), nullptr);
  // After Remove the part has neither holder nor parent, so nothing else would free it.
  delete part;
}

// A part that claims to be placed in the layout.
class StaticPart : public rSimResource {
public:
  bool IsStatic() override { return true; }
};

TEST(ContainerTest, ClosingDeletesCreatedPartsAndRestoresStaticOnes) {
  Store s;
  auto* box = new StaticPart;
  box->SetName("Box");
  s.cell.sim.GetWorld()->AddLastChild(box);
  // Called while the box still stands in the world, before the run starts and before a takes it.
  box->SetState();
  s.cell.sim.Run(10.0);
  rSimResource* created = s.NewPart();
  s.Move(created, s.a);
  s.Move(box, s.a);
  // The block joins a after both parts are inside, so the close also has to cope with a block that
  // was not listed when they entered.
  s.a->AddCapacityBlock(s.block);
  EXPECT_EQ(s.a->Count(), 2);
  s.cell.sim.Reset();
  EXPECT_EQ(s.a->Count(), 0);
  // The box is back in the world where it stood, the created part is gone.
  int children = 0;
  // A created part put back into the world instead of deleted would make three.
  for (rSimNode* n = s.cell.sim.GetWorld()->GetFirstChild(); n; n = n->GetNextSibling()) ++children;
  EXPECT_EQ(children, 2) << "the cell and the box";
  EXPECT_EQ(box->GetHolder(), nullptr);
}

TEST(ContainerTest, BlocksWriteReadAndWriteTheSame) {
  Store s;
  s.a->SetName("A");
  s.block->SetName("Shared");
  s.block->Capacity().SetValue(4);
  auto* signal = s.cell.Add(new rTSimSignal<bool>);
  signal->SetName("Moved");
  s.a->AddCapacityBlock(s.block);
  s.a->TransitionSignal().Set(signal);
  s.a->Capacity().SetValue(7);
  // The casts give both list entries one type; a braced list of two different pointer types would
  // not compile here.
  for (rFunctionality* f : {static_cast<rFunctionality*>(s.a), static_cast<rFunctionality*>(s.block)}) {
    const std::string text = specialfx::Write(*f);
    std::unique_ptr<rFunctionality> back(specialfx::Load(text, s.cell.component));
    ASSERT_TRUE(back);
    // The text refers to the block and the signal by name, so the copy gets its node and resolves
    // before it is written again.
    back->SetNode(s.cell.component, false);
    back->Resolve();
    EXPECT_EQ(specialfx::Write(*back), text);
  }
  const std::string text = specialfx::Write(*s.a);
  // The round trip alone would also pass if a key were missing from both texts, so the keys and
  // their order are checked literally.
  EXPECT_NE(text.find("ContainerFlags 1\nCapacity 7\nCapacityBlocks { \"Shared\" }\nTransitionSignal \"Moved\"\n"),
            std::string::npos)
      << text;
}

TEST(PartLists, AnEventIsListedOnlyInTheListThatHoldsIt) {
  rSimEvent a, b, c, d, loose;
  rTDLinkList<rSimEvent> one, two, empty;
  for (rSimEvent* e : {&a, &b, &c}) one.AddTail(e);
  two.AddTail(&d);
  struct Case {
    const rTDLinkList<rSimEvent>* list;
    const rSimEvent* e;
    bool listed;
    const char* what;
  };
  // The element d has no neighbours in its list, much like the loose event, so these rows show
  // whether the list itself is consulted and not just the element's links.
  const Case cases[] = {
      {&one, &a, true, "the head"},          {&one, &b, true, "the middle"},
      {&one, &c, true, "the tail"},          {&two, &d, true, "the only element"},
      {&two, &b, false, "another list's"},   {&one, &d, false, "another list's only element"},
      {&one, &loose, false, "in no list"},   {&empty, &loose, false, "an empty list, a loose element"},
      {&empty, &a, false, "an empty list"},  {&one, nullptr, false, "no element"},
  };
  for (const Case& t : cases) EXPECT_EQ(IsListedIn(*t.list, t.e), t.listed) << t.what;
  one.Remove(&b);
  EXPECT_FALSE(IsListedIn(one, &b)) << "taken out";
  EXPECT_TRUE(IsListedIn(one, &c));
  // The events and lists are all locals, so the remaining elements are unlinked before either is
  // destroyed; b already went above.
  for (rSimEvent* e : {&a, &c}) one.Remove(e);
  two.Remove(&d);
}
