// Cut, copy, paste and delete of whole components: where copies land, what
// they are called, what leaves the world, and that the undo history never
// keeps a record of a component that is gone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "componentdesk.h"
#include "cubemesh.h"
#include "foundation/rexception.h"
#include "rt/rtcmdevent.h"
#include "rt/rtsmartptr.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "service/rcommand.h"
#include "simulation/commands/rresourceclipboardcommands.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/mechanism/rkinematics.h"
#include "simulation/mechanism/rmechanism.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimresource.h"

namespace {

using componentfx::WorldOf;
using layoutfx::AddComponent;

struct ClipboardDesk : componentfx::SelectionDesk {
  ClipboardDesk() {
    manager.RegisterCommand("simResourceCut", &cut);
    manager.RegisterCommand("simResourceCopy", &copy);
    manager.RegisterCommand("simResourcePaste", &paste);
    manager.RegisterCommand("simResourceDelete", &del);
    Connect(worldSelection.GetResourceAddedEvent(), this, &ClipboardDesk::OnAdded, &client);
    Connect(worldSelection.GetResourceRemovedEvent(), this, &ClipboardDesk::OnRemoved, &client);
    Connect(worldSelection.GetResourceChangedEvent(), this, &ClipboardDesk::OnChanged, &client);
    Connect(manager.GetWarningEvent(), this, &ClipboardDesk::OnWarning, &client);
  }
  ~ClipboardDesk() { manager.Abort(); }

  // A component under parent with a cube of half size 1 (bound half
  // diagonal (1, 1, 1)) at (x, y, z), turned about Z by turn degrees.
  rSimResource* Box(rSimNode* parent, const char* name, double x, double y, double z, double turn = 0.0) {
    rSimResource* r = AddComponent(parent, name);
    r->GetGeometry()->AllocContainer()->AddSet(zstest::TriangulatedCube(1.0));
    rMatrix m;
    m.SetPosition(x, y, z);
    m.RotateRelZ(turn);
    r->Transform()->SetLocalMatrix(m);
    r->UpdateGraph(false);
    return r;
  }
  bool Run(const char* name) { return manager.Execute(name); }
  // Names of the world's top nodes, in order.
  std::vector<std::string> TopNames() {
    std::vector<std::string> out;
    for (rSimNode* c = World()->GetFirstChild(); c; c = c->GetNextSibling()) out.push_back(c->GetName(nullptr));
    return out;
  }
  rSimNode* Top(const char* name) {
    for (rSimNode* c = World()->GetFirstChild(); c; c = c->GetNextSibling())
      if (std::string(c->GetName(nullptr)) == name) return c;
    return nullptr;
  }

  void OnAdded(rSimResource* r) { added.push_back(r->GetName(nullptr)); }
  void OnRemoved(rSimResource* r) { removed.push_back(r->GetName(nullptr)); }
  void OnChanged(rSimResource* r) { changed.push_back(r); }
  void OnWarning(int, const rString& text) { warnings.push_back(text.Str()); }

  rResourceCutCommand cut;
  rResourceCopyCommand copy;
  rResourcePasteCommand paste;
  rResourceDeleteCommand del;
  std::vector<std::string> added, removed, warnings;
  std::vector<rSimResource*> changed;
};

rMatrix ClipAt(double x, double y, double z, double turn = 0.0) {
  rMatrix m;
  m.SetPosition(x, y, z);
  m.RotateRelZ(turn);
  return m;
}

// Renames its target; its undo record holds the target by a plain pointer,
// as records of components do, so an undo after the target died would
// touch freed memory.
class ClipRenameCommand : public rCommand {
public:
  struct Record : rCommandMemento {
    rSimNode* node = nullptr;
    std::string name;
  };
  ClipRenameCommand() { AddState(&ClipRenameCommand::Run); }
  bool UndoSupported() override { return true; }
  rCommandMemento* CreateMemento() override {
    auto* m = new Record;
    m->node = target;
    m->name = target->GetName(nullptr);
    return m;
  }
  int Undo(rCommandMemento& m) override {
    auto& r = static_cast<Record&>(m);
    r.node->SetName(r.name.c_str());
    ++undone;
    return 0x60;
  }
  void Run() { target->SetName("Renamed"); }

  rSimNode* target = nullptr;
  int undone = 0;
};

// A behaviour whose copies fail to resolve once it is armed.
class ClipFailingBehaviour : public rFunctionality {
public:
  ClipFailingBehaviour() = default;
  ClipFailingBehaviour(const ClipFailingBehaviour& o) : rFunctionality(o), armed(o.armed) {}
  const char* GetTypeName() const override { return "ClipFailingBehaviour"; }
  rFunctionality* Clone() override { return new ClipFailingBehaviour(*this); }
  void Resolve() override {
    if (armed) throw rException("the copy cannot be resolved");
  }
  bool armed = false;
};

}  // namespace

TEST(ClipboardCommands, CopyClipsOneTreePerSelectedParentAndPutsTheOriginalsBack) {
  ClipboardDesk d;
  rSimResource* other = d.Box(d.World(), "Other", -20.0, 0.0, 0.0);
  rSimResource* a = d.Box(d.World(), "A", 10.0, 5.0, 1.0, 30.0);
  rSimResource* child = d.Box(a, "Child", 3.0, 0.0, 0.0);
  const rMatrix localA = a->Transform()->GetLocalMatrix(), localChild = child->Transform()->GetLocalMatrix();
  d.Select({a, child});
  d.manager.ClearWorldModified();

  ASSERT_TRUE(d.Run("simResourceCopy"));
  ASSERT_EQ(d.resourceSelection.ClipCount(), 1) << "the child travels inside its parent";
  rSimNode* clip = d.resourceSelection.GetClipNode(0);
  EXPECT_EQ(clip->GetParent(), nullptr);
  EXPECT_STREQ(clip->GetName(nullptr), "A");
  ASSERT_NE(clip->GetFirstChild(), nullptr);
  EXPECT_STREQ(clip->GetFirstChild()->GetName(nullptr), "Child");
  componentfx::ExpectMatrix(clip->Transform()->GetLocalMatrix(), ClipAt(10, 5, 1, 30), "clip holds the world placement");

  // The original is back as its parent's first child, at its own placement;
  // its child never left it.
  EXPECT_EQ(d.World()->GetFirstChild(), a);
  EXPECT_EQ(a->GetNextSibling(), other);
  EXPECT_EQ(child->GetParent(), a);
  componentfx::ExpectMatrix(a->Transform()->GetLocalMatrix(), localA, "A");
  componentfx::ExpectMatrix(child->Transform()->GetLocalMatrix(), localChild, "Child");
  EXPECT_FALSE(d.manager.IsWorldModified());
  EXPECT_TRUE(d.added.empty());
  EXPECT_TRUE(d.removed.empty());
}

TEST(ClipboardCommands, PasteLandsOverTheCopyThenStepsByTheSelectedBoundWithUniqueNames) {
  ClipboardDesk d;
  rSimResource* a = d.Box(d.World(), "A", 10.0, 5.0, 1.0, 30.0);
  d.Box(a, "Child", 3.0, 0.0, 0.0);
  d.Select({a});
  ASSERT_TRUE(d.Run("simResourceCopy"));
  d.Select({});

  // Nothing selected: the copy lands exactly where the original stood.
  ASSERT_TRUE(d.Run("simResourcePaste"));
  rSimNode* first = d.World()->GetFirstChild();
  EXPECT_STREQ(first->GetName(nullptr), "A #2");
  ASSERT_NE(first->GetFirstChild(), nullptr);
  EXPECT_STREQ(first->GetFirstChild()->GetName(nullptr), "Child #2");
  componentfx::ExpectMatrix(WorldOf(first), ClipAt(10, 5, 1, 30), "first paste");
  ASSERT_EQ(d.resourceSelection.Count(), 1);
  EXPECT_EQ(d.resourceSelection.GetNode(0), first);
  EXPECT_EQ(d.added, (std::vector<std::string>{"A #2", "Child #2"}));

  // The copy is selected: each paste steps by 2.5 times the half diagonal
  // of its box (the cube and the child beside it) in x and y, never in z.
  const rVector half = first->GetBound()->GetHalfDiagonal();
  EXPECT_NEAR(half.x, 2.5, 1e-9);
  EXPECT_NEAR(half.y, 1.0, 1e-9);
  const char* names[] = {"A #3", "A #4"};
  for (int step = 1; step <= 2; ++step) {
    ASSERT_TRUE(d.Run("simResourcePaste"));
    rSimNode* pasted = d.World()->GetFirstChild();
    EXPECT_STREQ(pasted->GetName(nullptr), names[step - 1]);
    componentfx::ExpectMatrix(WorldOf(pasted), ClipAt(10 + 6.25 * step, 5 + 2.5 * step, 1, 30), names[step - 1]);
    ASSERT_EQ(d.resourceSelection.Count(), 1);
    EXPECT_EQ(d.resourceSelection.GetNode(0), pasted);
  }
  EXPECT_EQ(d.TopCount(), 4);
  // The clipboard keeps its item, free-standing at the placement copied.
  ASSERT_EQ(d.resourceSelection.ClipCount(), 1);
  EXPECT_EQ(d.resourceSelection.GetClipNode(0)->GetParent(), nullptr);
  componentfx::ExpectMatrix(d.resourceSelection.GetClipNode(0)->Transform()->GetLocalMatrix(),
                            ClipAt(10, 5, 1, 30), "clip item");

  // Nothing selected again: the copy lands over the original however many
  // stepped pastes came before, and the next stepped paste counts from it.
  d.Select({});
  ASSERT_TRUE(d.Run("simResourcePaste"));
  componentfx::ExpectMatrix(WorldOf(d.World()->GetFirstChild()), ClipAt(10, 5, 1, 30), "unselected paste");
  ASSERT_TRUE(d.Run("simResourcePaste"));
  componentfx::ExpectMatrix(WorldOf(d.World()->GetFirstChild()), ClipAt(16.25, 7.5, 1, 30), "stepped again");
  EXPECT_EQ(d.TopCount(), 6);
}

// A conveyor copied and pasted twice (the original selected, then each
// copy), the selection cleared and pasted again: the fourth lands on the
// original, not beside the third. A new copy starts stepping afresh.
TEST(ClipboardCommands, AnUnselectedPasteAfterSteppedPastesLandsOnTheOriginal) {
  ClipboardDesk d;
  rSimResource* conveyor = d.Box(d.World(), "Conveyor", 2.0, 3.0, 0.0);
  d.Select({conveyor});
  ASSERT_TRUE(d.Run("simResourceCopy"));
  ASSERT_TRUE(d.Run("simResourcePaste"));
  componentfx::ExpectMatrix(WorldOf(d.World()->GetFirstChild()), ClipAt(4.5, 5.5, 0), "first");
  ASSERT_TRUE(d.Run("simResourcePaste"));
  rSimNode* second = d.World()->GetFirstChild();
  componentfx::ExpectMatrix(WorldOf(second), ClipAt(7, 8, 0), "second");
  d.Select({});
  ASSERT_TRUE(d.Run("simResourcePaste"));
  rSimNode* third = d.World()->GetFirstChild();
  componentfx::ExpectMatrix(WorldOf(third), ClipAt(2, 3, 0), "third");
  EXPECT_EQ(d.TopCount(), 4);
  componentfx::ExpectMatrix(d.resourceSelection.GetClipNode(0)->Transform()->GetLocalMatrix(), ClipAt(2, 3, 0),
                            "the clipboard as copied");
  // The third selected, the next paste steps from it.
  ASSERT_TRUE(d.Run("simResourcePaste"));
  componentfx::ExpectMatrix(WorldOf(d.World()->GetFirstChild()), ClipAt(4.5, 5.5, 0), "fourth");

  // A new copy (of the second) steps from its own placement.
  d.Select({second});
  ASSERT_TRUE(d.Run("simResourceCopy"));
  ASSERT_TRUE(d.Run("simResourcePaste"));
  componentfx::ExpectMatrix(WorldOf(d.World()->GetFirstChild()), ClipAt(9.5, 10.5, 0), "from a new copy");
}

TEST(ClipboardCommands, PasteWithAnEmptyClipboardChangesNothing) {
  ClipboardDesk d;
  rSimResource* a = d.Box(d.World(), "A", 0.0, 0.0, 0.0);
  d.Select({a});
  ASSERT_TRUE(d.Run("simResourcePaste"));
  EXPECT_EQ(d.TopNames(), (std::vector<std::string>{"A"}));
  ASSERT_EQ(d.resourceSelection.Count(), 1);
  EXPECT_EQ(d.resourceSelection.GetNode(0), a);
  EXPECT_TRUE(d.added.empty());
  EXPECT_TRUE(d.changed.empty());
}

TEST(ClipboardCommands, CutTakesTheSelectionOutAndPasteBringsItBackUnderItsNames) {
  ClipboardDesk d;
  rSimResource* a = d.Box(d.World(), "A", 10.0, 5.0, 1.0, 30.0);
  d.Box(a, "Child", 3.0, 0.0, 0.0);
  rSimResource* c = d.Box(d.World(), "C", -4.0, 2.0, 0.0);
  d.Box(d.World(), "Kept", 0.0, 0.0, 0.0);
  d.Select({a, c});

  ASSERT_TRUE(d.Run("simResourceCut"));
  EXPECT_EQ(d.TopNames(), (std::vector<std::string>{"Kept"}));
  EXPECT_EQ(d.removed, (std::vector<std::string>{"A", "Child", "C"})) << "parents before children";
  EXPECT_EQ(d.changed, (std::vector<rSimResource*>{nullptr}));
  EXPECT_EQ(d.resourceSelection.Count(), 0);
  ASSERT_EQ(d.resourceSelection.ClipCount(), 2);

  d.removed.clear();
  d.changed.clear();
  ASSERT_TRUE(d.Run("simResourcePaste"));
  // Each pasted tree becomes the world's first child; the names are free again.
  EXPECT_EQ(d.TopNames(), (std::vector<std::string>{"C", "A", "Kept"}));
  componentfx::ExpectMatrix(WorldOf(d.Top("A")), ClipAt(10, 5, 1, 30), "A");
  componentfx::ExpectMatrix(WorldOf(d.Top("C")), ClipAt(-4, 2, 0), "C");
  ASSERT_NE(d.Top("A")->GetFirstChild(), nullptr);
  EXPECT_STREQ(d.Top("A")->GetFirstChild()->GetName(nullptr), "Child");
  EXPECT_EQ(d.added, (std::vector<std::string>{"A", "Child", "C"}));
  EXPECT_EQ(d.resourceSelection.Count(), 2);
}

// A part in transit selected for cut: it is left out of the clipboard but
// leaves the world and its container all the same, with no warning.
TEST(ClipboardCommands, CutDeletesAHeldComponentWithoutClippingIt) {
  ClipboardDesk d;
  rSimResource* holder = d.Box(d.World(), "Holder", 0.0, 0.0, 0.0);
  auto* container = new rSimContainer;
  holder->AddFunctionality(container);
  rSimResource* part = d.Box(d.World(), "Part", 1.0, 0.0, 0.0);
  holder->Grab(part, container, 0.0);
  ASSERT_TRUE(part->IsContained());
  ASSERT_EQ(container->Count(), 1);
  rTSmartPtr<rSimNode> watched(part);
  d.Box(d.World(), "Free", 5.0, 0.0, 0.0);
  d.Select({part, d.Top("Free")});

  ASSERT_TRUE(d.Run("simResourceCut"));
  EXPECT_TRUE(d.warnings.empty()) << d.warnings[0];
  EXPECT_EQ(watched.Get(), nullptr) << "the held part stayed";
  EXPECT_EQ(container->Count(), 0);
  EXPECT_EQ(d.Top("Free"), nullptr);
  EXPECT_EQ(d.TopNames(), (std::vector<std::string>{"Holder"}));
  ASSERT_EQ(d.resourceSelection.ClipCount(), 1);
  EXPECT_STREQ(d.resourceSelection.GetClipNode(0)->GetName(nullptr), "Free");
  EXPECT_EQ(d.removed, (std::vector<std::string>{"Part", "Free"}));
}

TEST(ClipboardCommands, CopyLeavesHeldComponentsOutOfTheClipboard) {
  ClipboardDesk d;
  rSimResource* holder = d.Box(d.World(), "Holder", 0.0, 0.0, 0.0);
  auto* container = new rSimContainer;
  holder->AddFunctionality(container);
  rSimResource* part = d.Box(d.World(), "Part", 1.0, 0.0, 0.0);
  holder->Grab(part, container, 0.0);
  d.Select({holder});
  ASSERT_TRUE(d.Run("simResourceCopy"));
  ASSERT_EQ(d.resourceSelection.ClipCount(), 1);
  rSimNode* clip = d.resourceSelection.GetClipNode(0);
  EXPECT_EQ(clip->GetFirstChild(), nullptr) << "the part in transit stays with the original only";
  EXPECT_EQ(part->GetParent(), holder);
  EXPECT_TRUE(part->IsContained());
}

TEST(ClipboardCommands, DeleteRemovesEachComponentOnceAndGroupsWhole) {
  struct Case {
    const char* what;
    bool group;
  };
  for (const Case& c : {Case{"parent and child selected", false}, Case{"a group selected", true}}) {
    SCOPED_TRACE(c.what);
    ClipboardDesk d;
    rSimResource* kept = d.Box(d.World(), "Kept", 0.0, 0.0, 0.0);
    rTSmartPtr<rSimNode> gone[3];
    if (c.group) {
      auto* g = new rSimGroup;
      d.World()->AddLastChild(g);
      gone[0] = g;
      gone[1] = d.Box(g, "In1", 1.0, 0.0, 0.0);
      gone[2] = d.Box(g, "In2", 2.0, 0.0, 0.0);
      d.Select({g});
      ASSERT_EQ(d.resourceSelection.Count(), 1);
    } else {
      rSimResource* parent = d.Box(d.World(), "Parent", 1.0, 0.0, 0.0);
      gone[0] = parent;
      gone[1] = d.Box(parent, "Child", 1.0, 0.0, 0.0);
      gone[2] = d.Box(gone[1].Get(), "Grandchild", 1.0, 0.0, 0.0);
      d.Select({gone[2].Get(), parent, gone[1].Get()});
    }
    ASSERT_TRUE(d.Run("simResourceDelete"));
    for (auto& g : gone) EXPECT_TRUE(g.IsNull());
    EXPECT_EQ(d.World()->GetFirstChild(), kept);
    EXPECT_EQ(kept->GetNextSibling(), nullptr);
    EXPECT_EQ(d.resourceSelection.Count(), 0);
    if (c.group)
      EXPECT_EQ(d.removed, (std::vector<std::string>{"In1", "In2"}));
    else
      EXPECT_EQ(d.removed, (std::vector<std::string>{"Grandchild", "Parent", "Child"}));
    EXPECT_EQ(d.changed, (std::vector<rSimResource*>{nullptr}));
    EXPECT_EQ(d.resourceSelection.ClipCount(), 0) << "delete leaves the clipboard alone";
  }
}

TEST(ClipboardCommands, EachClearsTheUndoHistorySoNoRecordOutlivesItsComponent) {
  for (const char* name : {"simResourceCut", "simResourceCopy", "simResourcePaste", "simResourceDelete"}) {
    SCOPED_TRACE(name);
    ClipboardDesk d;
    ClipRenameCommand rename;
    d.manager.RegisterCommand("testRename", &rename);
    rSimResource* a = d.Box(d.World(), "A", 0.0, 0.0, 0.0);
    d.Select({a});
    ASSERT_TRUE(d.Run("simResourceCopy"));  // something to paste
    rename.target = a;
    ASSERT_TRUE(d.Run("testRename"));
    ASSERT_EQ(d.manager.GetUndoCount(), 1);

    ASSERT_TRUE(d.Run(name));
    EXPECT_EQ(d.manager.GetUndoCount(), 0);
    d.manager.Undo();  // with the record kept, this would rename a freed component
    EXPECT_EQ(rename.undone, 0);
  }
}

// A copy that fails inside a behaviour ends the command with its error and
// leaves the originals, and the clipboard's items, where they were.
TEST(ClipboardCommands, ACopyThatFailsLeavesTheWorldAndTheClipboardWhole) {
  ClipboardDesk d;
  rSimResource* holder = d.Box(d.World(), "Holder", 0.0, 0.0, 0.0);
  rSimResource* a = d.Box(holder, "A", 10.0, 5.0, 1.0, 30.0);
  auto* behaviour = new ClipFailingBehaviour;
  a->AddFunctionality(behaviour);
  const rMatrix local = a->Transform()->GetLocalMatrix();
  d.Select({a});
  ASSERT_TRUE(d.Run("simResourceCopy"));
  ASSERT_EQ(d.resourceSelection.ClipCount(), 1);
  rSimNode* clip = d.resourceSelection.GetClipNode(0);

  behaviour->armed = true;
  for (const char* name : {"simResourceCut", "simResourceCopy"}) {
    SCOPED_TRACE(name);
    d.lastError.clear();
    d.Select({a});
    d.Run(name);
    EXPECT_NE(d.lastError.find("the copy cannot be resolved"), std::string::npos) << d.lastError;
    EXPECT_EQ(a->GetParent(), holder);
    componentfx::ExpectMatrix(a->Transform()->GetLocalMatrix(), local, "A where it was");
    EXPECT_TRUE(d.removed.empty());
  }

  // The clipboard's own item fails to copy on paste: the world stays as it
  // was and the item stays in the clipboard.
  rSimResource* fresh = d.Box(d.World(), "Fresh", 0.0, 0.0, 0.0);
  d.Select({fresh});
  ASSERT_TRUE(d.Run("simResourceCopy"));
  clip = d.resourceSelection.GetClipNode(0);
  auto* clipBehaviour = new ClipFailingBehaviour;
  clip->AddFunctionality(clipBehaviour);
  clipBehaviour->armed = true;
  const int before = d.TopCount();
  d.lastError.clear();
  d.Run("simResourcePaste");
  EXPECT_NE(d.lastError.find("the copy cannot be resolved"), std::string::npos) << d.lastError;
  EXPECT_EQ(d.TopCount(), before);
  ASSERT_EQ(d.resourceSelection.ClipCount(), 1);
  EXPECT_EQ(d.resourceSelection.GetClipNode(0), clip);
  EXPECT_EQ(clip->GetParent(), nullptr);
  EXPECT_TRUE(d.added.empty());
}

namespace {

bool Within(rSimNode* node, rSimNode* top) {
  for (rSimNode* n = node; n; n = n->GetParent())
    if (n == top) return true;
  return false;
}

rSimNode* NodeNamedIn(rSimNode* top, const std::string& name) {
  if (top->GetName(nullptr) && name == top->GetName(nullptr)) return top;
  for (rSimNode* c = top->GetFirstChild(); c; c = c->GetNextSibling())
    if (rSimNode* found = NodeNamedIn(c, name)) return found;
  return nullptr;
}

}  // namespace

// A pasted robot names its solver, frame nodes, root and flange among its
// own nodes and behaviours: once the original is deleted it still moves its
// tool to a target and writes those references under its own names.
TEST(ClipboardCommands, APastedRobotRefersToItsOwnNodesAndSolver) {
  ClipboardDesk d;
  ASSERT_TRUE(d.Load("file://" + zstest::SamplePath("robot6.rsc"))) << d.lastError;
  rSimNode* original = d.World()->GetFirstChild();
  ASSERT_NE(original, nullptr);
  auto* mechanism = new rMechanism;
  mechanism->SetName("Mechanism");
  original->AddFunctionality(mechanism);
  mechanism->Resolve();
  mechanism->RootNode().Set(original);
  mechanism->FlangeNode().Set(NodeNamedIn(original, "Flange"));
  ASSERT_NE(mechanism->GetFlangeNode(), nullptr);

  d.Select({original});
  ASSERT_TRUE(d.Run("simResourceCopy"));
  ASSERT_TRUE(d.Run("simResourcePaste"));
  auto* copy = dynamic_cast<rSimResource*>(d.World()->GetFirstChild());
  ASSERT_TRUE(copy && copy != original);
  d.Select({original});
  ASSERT_TRUE(d.Run("simResourceDelete"));
  ASSERT_EQ(d.TopCount(), 1);

  auto* ctrl = dynamic_cast<rSimRobotController*>(copy->FindFunctionality("Controller"));
  ASSERT_NE(ctrl, nullptr);
  rFunctionality* solver = copy->FindFunctionality("Kinematics");
  ASSERT_NE(solver, nullptr);
  EXPECT_EQ(ctrl->Kinematics().Get(), solver);
  EXPECT_EQ(ctrl->GetContainer().GetKinematics(), dynamic_cast<rFwdKinematics*>(solver));
  EXPECT_TRUE(ctrl->HasExternalKinematics());
  rSimNode* flange = ctrl->GetFlangeNode();
  EXPECT_EQ(ctrl->GetRootNode(), copy);
  EXPECT_TRUE(flange && flange != copy && Within(flange, copy));
  ASSERT_EQ(ctrl->GetBaseCount(), 1);
  ASSERT_EQ(ctrl->GetToolCount(), 1);
  rSimNode* base = ctrl->GetBaseAt(0)->GetNode();
  EXPECT_TRUE(base && base == ctrl->GetWorldBaseNode() && Within(base, copy));
  EXPECT_EQ(ctrl->GetToolAt(0)->GetNode(), flange);
  auto* copiedMechanism = dynamic_cast<rMechanism*>(copy->FindFunctionality("Mechanism"));
  ASSERT_NE(copiedMechanism, nullptr);
  EXPECT_EQ(copiedMechanism->GetRootNode(), copy);
  EXPECT_EQ(copiedMechanism->GetFlangeNode(), flange);

  // It moves its tool onto a target, given in its base frame.
  ctrl->Open(nullptr);
  rMatrix tcp, frame;
  d.sim.Update();
  ctrl->GetToolAt(0)->GetPosInWorld(tcp);
  ctrl->GetBaseAt(0)->GetPosInWorld(frame);
  rMatrix goal = ~frame * tcp;
  goal.SetPosition(goal(0, 3) - 120, goal(1, 3) + 150, goal(2, 3) - 80);
  const double time = ctrl->MoveTo(goal);
  ASSERT_GT(time, 0.0);
  ctrl->Update(time);
  d.sim.Update();
  ctrl->GetToolAt(0)->GetPosInWorld(tcp);
  const rVector gap = tcp.GetPosition() - (frame * goal).GetPosition();
  EXPECT_LT(std::fabs(gap.x) + std::fabs(gap.y) + std::fabs(gap.z), 1e-6) << "the tool is not on the target";
  ctrl->Close(nullptr);

  // And it writes what it refers to under its own names.
  const std::string text = layoutfx::ComponentText(copy);
  const std::string root = copy->GetName(nullptr), tip = flange->GetName(nullptr);
  for (const std::string& line :
       {std::string("Kinematics \"Kinematics\""), "RootNode \"" + root + "\"", "FlangeNode \"" + tip + "\"",
        std::string("Node \"*WORLD*\""), "Node \"" + tip + "\""})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}
