// Attaching a component to another through their interfaces by picking, and
// detaching it: the candidate marks, the pick in the view, the warnings and
// failures, and undo and redo of both the connection and the placements.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../interface/interfacefixture.h"
#include "componentdesk.h"
#include "cubemesh.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rmaterial.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandevent.h"
#include "service/rmatreader.h"
#include "simulation/commands/rresourceselectcommand.h"
#include "simulation/commands/rsimattachcommand.h"
#include "simulation/commands/rsimdetachcommand.h"
#include "simulation/control/rtoolcontainer.h"
#include "simulation/interface/rsimhierarchyfield.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"

namespace {

using componentfx::ExpectMatrix;
using componentfx::WorldOf;

rMatrix AttachAt(double x, double y, double z) {
  rMatrix m;
  m.SetPosition(x, y, z);
  return m;
}

// A robot with a flange link at (-3, 0), a stand with a mounting plate at
// (0, 3) and a gripper (a tool container) at (3, 0), seen from 10 above:
// 33.3 pixels a unit at the tops of the unit cubes, so the flange is at
// pixel (300, 300), the plate at (400, 200), the gripper at (500, 300).
struct AttachDesk : componentfx::SelectionDesk {
  AttachDesk(bool withStand = true, bool registerSelect = true) {
    if (registerSelect) manager.RegisterCommand("actCmdSelect", &select);
    manager.RegisterCommand("simAttach", &attach);
    manager.RegisterCommand("simDetach", &detach);
    Connect(manager.GetWarningEvent(), this, &AttachDesk::OnWarning, &client);
    Connect(manager.GetMessageEvent(), this, &AttachDesk::OnMessage, &client);

    robot = Holder("Robot", -3.0, 0.0, &flange);
    if (withStand) stand = Holder("Stand", 0.0, 3.0, &plate);
    gripper = Mountable("Gripper", 3.0, 0.0);
    auto* tools = new rToolContainer;
    tools->SetName("Tools");
    gripper->AddFunctionality(tools);
    gripperPlug = ChildPlug(gripper, "ToolPlug");
    for (rSimNode* n : {robot, stand, gripper})
      if (n) n->ResolveFunctions();
    World()->UpdateGraph(false);
    graph.SetRootNode(World()->Visualization());
    componentfx::LookDown(view, graph);
    application.SetDisplayRoot(&graph);
  }
  ~AttachDesk() {
    manager.Abort();
    application.SetDisplayRoot(nullptr);
  }
  void OnWarning(int, const rString& text) { warnings.push_back(text.Str()); }
  void OnMessage(int, const rString& text) { messages.push_back(text.Str()); }

  // A component whose link carries a unit cube; the component has a mount
  // interface on that link.
  rSimResource* Holder(const char* name, double x, double y, rSimLink** link) {
    rSimResource* r = layoutfx::AddComponent(World(), name);
    r->Transform()->SetLocalMatrix(AttachAt(x, y, 0.0));
    *link = new rSimLink;
    (*link)->SetName("Link");
    r->AddLastChild(*link);
    (*link)->GetGeometry()->AllocContainer()->AddSet(zstest::TriangulatedCube(1.0));
    auto* field = new rSimHierarchyField;
    field->SetMount(true);
    field->SetNode(*link);
    AddPlug(r, "Mount", field);
    return r;
  }
  rSimResource* Mountable(const char* name, double x, double y) {
    rSimResource* r = layoutfx::AddComponent(World(), name);
    r->Transform()->SetLocalMatrix(AttachAt(x, y, 0.0));
    r->GetGeometry()->AllocContainer()->AddSet(zstest::TriangulatedCube(1.0));
    return r;
  }
  rSimInterface* ChildPlug(rSimResource* r, const char* name) {
    auto* field = new rSimHierarchyField;
    field->SetMount(false);
    field->SetNode(r);
    return AddPlug(r, name, field);
  }
  static rSimInterface* AddPlug(rSimNode* node, const char* name, rSimInterfaceField* field) {
    auto* section = new rSimInterfaceSection;
    section->AddField(field);
    auto* plug = new rSimInterface;
    plug->SetName(name);
    node->AddFunctionality(plug);
    plug->AddSection(section);
    return plug;
  }
  void Press(int x, int y) {
    rCommandEvent e(rCommandEvent::Press, rCommandEvent::LeftButton, 0, x, y);
    manager.ProcessEvent(&e, &view);
  }
  rCommand* Running() { return manager.GetConcreteCommand(true); }
  bool Marked(rSimNode* n) {
    return n->Visualization()->GetMaterial() == rMatReader::FindMaterial("AttachIndicatorMaterial");
  }
  bool Has(const std::vector<std::string>& texts, const std::string& text) {
    for (const std::string& t : texts)
      if (t.find(text) != std::string::npos) return true;
    return false;
  }

  rResourceSelectCommand select;
  rSimAttachCommand attach;
  rSimDetachCommand detach;
  rDsgGraph graph;
  r3dWindowData view;
  rSimResource* robot = nullptr;
  rSimResource* stand = nullptr;
  rSimResource* gripper = nullptr;
  rSimLink* flange = nullptr;
  rSimLink* plate = nullptr;
  rSimInterface* gripperPlug = nullptr;
  std::vector<std::string> warnings, messages;
};

}  // namespace

// Two free mounts: both holders are marked and the command waits; a press
// beside them is ignored, a press on the robot's flange link hangs the
// gripper there. Undo puts it back unconnected where it stood, redo mounts
// it again; detach releases it at once and its undo mounts it again.
TEST(AttachDetach, AGripperIsAttachedToTheFlangeByPickingAndDetached) {
  AttachDesk d;
  const rMatrix before = d.gripper->Transform()->GetLocalMatrix();
  // The stand shows a material of its own, which the marking must not lose.
  rTSmartRefPtr<rMaterial> standColour = new rMaterial();
  d.stand->Visualization()->SetMaterial(standColour.Get());
  d.stand->Visualization()->SetInheritance(1);
  d.Select({d.gripper});
  ASSERT_TRUE(d.manager.Execute("simAttach"));
  ASSERT_EQ(d.Running(), &d.attach);
  ASSERT_EQ(d.attach.GetCandidateCount(), 2);
  ASSERT_NE(d.attach.GetIndicatorMaterial(), nullptr);
  EXPECT_EQ(d.attach.GetIndicatorMaterial(), rMatReader::FindMaterial("AttachIndicatorMaterial"));
  EXPECT_TRUE(d.Marked(d.robot));
  EXPECT_TRUE(d.Marked(d.stand));
  EXPECT_FALSE(d.Marked(d.gripper));

  d.Press(400, 500);  // empty floor
  EXPECT_EQ(d.Running(), &d.attach);
  EXPECT_FALSE(d.gripperPlug->IsConnected());
  d.Press(500, 300);  // the gripper itself is no candidate
  EXPECT_EQ(d.Running(), &d.attach);

  d.Press(300, 300);  // the robot's flange link
  EXPECT_EQ(d.Running(), nullptr);
  EXPECT_EQ(d.gripper->GetParent(), d.flange);
  ASSERT_TRUE(d.gripperPlug->IsConnected());
  EXPECT_EQ(d.gripperPlug->GetConnectedInterface(0)->GetNode(), d.robot);
  for (rSimNode* n : {d.robot, d.gripper}) EXPECT_EQ(n->Visualization()->GetMaterial(), nullptr);
  EXPECT_EQ(d.stand->Visualization()->GetMaterial(), standColour.Get());
  EXPECT_EQ(d.stand->Visualization()->GetInheritance(), 1);
  const rMatrix mounted = d.gripper->Transform()->GetLocalMatrix();

  d.manager.Undo();
  EXPECT_FALSE(d.gripperPlug->IsConnected());
  EXPECT_EQ(d.gripper->GetParent(), d.World());
  ExpectMatrix(d.gripper->Transform()->GetLocalMatrix(), before, "after undo");
  ASSERT_TRUE(d.manager.IsRedoValid());
  d.manager.Redo();
  EXPECT_TRUE(d.gripperPlug->IsConnected());
  EXPECT_EQ(d.gripper->GetParent(), d.flange);
  ExpectMatrix(d.gripper->Transform()->GetLocalMatrix(), mounted, "after redo");

  d.messages.clear();
  d.Select({d.gripper});
  ASSERT_TRUE(d.manager.Execute("simDetach"));
  EXPECT_TRUE(d.Has(d.messages, "Component released"));
  EXPECT_EQ(d.Running(), nullptr);
  EXPECT_FALSE(d.gripperPlug->IsConnected());
  EXPECT_EQ(d.gripper->GetParent(), d.World());
  EXPECT_EQ(d.robot->Visualization()->GetMaterial(), nullptr);
  d.manager.Undo();
  EXPECT_TRUE(d.gripperPlug->IsConnected());
  EXPECT_EQ(d.gripper->GetParent(), d.flange);
  ExpectMatrix(d.gripper->Transform()->GetLocalMatrix(), mounted, "after detach undo");
}

// A pick climbs to a marked node only within the picked component: with a
// gripper already hung on the robot's flange, a press on that gripper is no
// pick of the robot's free mount, and the command keeps waiting.
TEST(AttachDetach, APickOnAComponentHungOnAMarkedOneIsIgnored) {
  AttachDesk d;
  auto* second = new rSimHierarchyField;
  second->SetMount(true);
  second->SetNode(d.flange);
  AttachDesk::AddPlug(d.robot, "Mount2", second);
  d.robot->ResolveFunctions();
  d.Select({d.gripper});
  ASSERT_TRUE(d.manager.Execute("simAttach"));
  d.Press(300, 300);  // the flange: the gripper hangs there
  ASSERT_EQ(d.Running(), nullptr);
  ASSERT_EQ(d.gripper->GetParent(), d.flange);

  rSimResource* other = d.Mountable("Other", 0.0, -3.0);
  rSimInterface* otherPlug = d.ChildPlug(other, "ToolPlug");
  other->ResolveFunctions();
  d.World()->UpdateGraph(false);
  d.Select({other});
  ASSERT_TRUE(d.manager.Execute("simAttach"));
  ASSERT_EQ(d.Running(), &d.attach);
  ASSERT_TRUE(d.Marked(d.robot));
  d.Press(500, 300);  // the mounted gripper, below the marked robot
  EXPECT_EQ(d.Running(), &d.attach);
  EXPECT_FALSE(otherPlug->IsConnected());
  d.Press(400, 200);  // the stand's plate
  EXPECT_EQ(d.Running(), nullptr);
  ASSERT_TRUE(otherPlug->IsConnected());
  EXPECT_EQ(otherPlug->GetConnectedInterface(0)->GetNode(), d.stand);
}

// One free mount in the world that matches one own interface: attached at
// once without a pick.
TEST(AttachDetach, TheOnlyAvailableInterfaceIsAttachedAtOnce) {
  AttachDesk d(false);
  const rMatrix world = WorldOf(d.gripper);
  d.Select({d.gripper});
  ASSERT_TRUE(d.manager.Execute("simAttach"));
  EXPECT_EQ(d.Running(), nullptr);
  EXPECT_TRUE(d.Has(d.messages, "Component attached to only available interface"));
  EXPECT_EQ(d.gripper->GetParent(), d.flange);
  ExpectMatrix(WorldOf(d.gripper), world, "mounted without frames keeps its place");
  EXPECT_EQ(d.robot->Visualization()->GetMaterial(), nullptr);
}

// The ways a run ends without changing anything, and what it says.
TEST(AttachDetach, RunsThatCannotActSayWhyAndChangeNothing) {
  {
    SCOPED_TRACE("nothing selected and no pick command registered");
    AttachDesk d(true, false);
    // The attach command warns of the empty selection, the detach command
    // only tells it.
    for (auto [name, warnsEmpty] : {std::pair{"simAttach", true}, std::pair{"simDetach", false}}) {
      d.warnings.clear();
      d.manager.Execute(name);
      EXPECT_EQ(d.Running(), nullptr) << name;
      EXPECT_TRUE(d.Has(d.warnings, "actCmdSelect")) << name;
      EXPECT_EQ(d.Has(d.warnings, "No Component selected"), warnsEmpty) << name;
    }
  }
  {
    SCOPED_TRACE("nothing selected: the pick command runs on top");
    AttachDesk d;
    ASSERT_TRUE(d.manager.Execute("simAttach"));
    EXPECT_TRUE(d.Has(d.warnings, "No Component selected"));
    EXPECT_EQ(d.Running(), &d.select);
    EXPECT_EQ(d.manager.GetConcreteCommand(false), &d.attach);
  }
  struct Case {
    const char* what;
    const char* command;
    const char* error;
  } cases[] = {
      {"a component without interfaces", "simAttach", "No interfaces to attach"},
      {"a component without connections", "simDetach", "No interfaces to detach component"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AttachDesk d;
    rSimResource* bare = d.Mountable("Bare", 0.0, -3.0);
    d.Select({c.command == std::string("simAttach") ? bare : d.gripper});
    d.manager.Execute(c.command);
    EXPECT_EQ(d.lastError, c.error);
    EXPECT_EQ(d.Running(), nullptr);
  }
  {
    SCOPED_TRACE("every mount taken");
    AttachDesk d(false);
    rSimResource* other = d.Mountable("Other", 0.0, -3.0);
    rSimInterface* plug = d.ChildPlug(other, "OtherPlug");
    other->ResolveFunctions();
    ASSERT_TRUE(plug->Connect(d.robot->IterateInterfaces(nullptr)));
    d.Select({d.gripper});
    d.manager.Execute("simAttach");
    EXPECT_EQ(d.lastError, "No valid attachments");
    EXPECT_FALSE(d.gripperPlug->IsConnected());
  }
}

// A mount that matches two interfaces of the gripper cannot choose: the
// pick connects nothing, and the run ends with a warning that says so.
TEST(AttachDetach, AnAmbiguousPickWarnsAndConnectsNothing) {
  AttachDesk d(false);
  rSimInterface* second = d.ChildPlug(d.gripper, "SecondPlug");
  second->Resolve();
  d.gripper->ResolveFunctions();
  d.Select({d.gripper});
  ASSERT_TRUE(d.manager.Execute("simAttach"));
  ASSERT_EQ(d.Running(), &d.attach);
  EXPECT_EQ(d.attach.GetOwnInterfaceCount(), 2);
  d.Press(300, 300);
  EXPECT_EQ(d.Running(), nullptr);
  EXPECT_TRUE(d.Has(d.warnings, "nothing attached"));
  EXPECT_FALSE(d.gripperPlug->IsConnected());
  EXPECT_FALSE(second->IsConnected());
  EXPECT_EQ(d.gripper->GetParent(), d.World());
  EXPECT_EQ(d.robot->Visualization()->GetMaterial(), nullptr);
  EXPECT_FALSE(d.manager.IsUndoValid());
}

// A wire: matches only another wire (a mount does not match it).
struct WireField : ifx::ScriptedField {
  explicit WireField(const char* tag) : ifx::ScriptedField(tag, nullptr) {}
  bool Match(rSimInterfaceField* other) override { return dynamic_cast<WireField*>(other) != nullptr; }
};

// A gripper mounted on the flange and wired to the stand: detach marks both
// peers and waits; picking the stand releases only that connection, and
// undo wires it again. A picked peer that two own interfaces match cannot
// tell which to release: the run aborts.
TEST(AttachDetach, DetachReleasesThePickedPeerOnly) {
  AttachDesk d;
  rSimInterface* wire = AttachDesk::AddPlug(d.gripper, "Wire", new WireField("g"));
  rSimInterface* standWire = AttachDesk::AddPlug(d.stand, "StandWire", new WireField("s"));
  for (rSimNode* n : {d.gripper, d.stand}) n->ResolveFunctions();
  ASSERT_TRUE(d.gripperPlug->Connect(d.robot->IterateInterfaces(nullptr)));
  ASSERT_TRUE(wire->Connect(standWire));
  d.World()->UpdateGraph(false);

  d.Select({d.gripper});
  ASSERT_TRUE(d.manager.Execute("simDetach"));
  ASSERT_EQ(d.Running(), &d.detach);
  EXPECT_TRUE(d.Marked(d.robot));
  EXPECT_TRUE(d.Marked(d.stand));
  d.Press(400, 200);  // the stand's plate
  EXPECT_EQ(d.Running(), nullptr);
  EXPECT_FALSE(wire->IsConnected());
  EXPECT_TRUE(d.gripperPlug->IsConnected());
  EXPECT_EQ(d.gripper->GetParent(), d.flange);
  EXPECT_EQ(d.stand->Visualization()->GetMaterial(), nullptr);
  d.manager.Undo();
  EXPECT_TRUE(wire->IsConnected());
  EXPECT_EQ(wire->GetConnectedInterface(0), standWire);

  // A second wire to the stand: both own wires match the picked peer.
  rSimInterface* wire2 = AttachDesk::AddPlug(d.gripper, "Wire2", new WireField("g2"));
  rSimInterface* standWire2 = AttachDesk::AddPlug(d.stand, "StandWire2", new WireField("s2"));
  for (rSimNode* n : {d.gripper, d.stand}) n->ResolveFunctions();
  ASSERT_TRUE(wire2->Connect(standWire2));
  d.Select({d.gripper});
  ASSERT_TRUE(d.manager.Execute("simDetach"));
  d.Press(400, 200);
  EXPECT_EQ(d.lastError, "Multiple interfaces to detach in the same node. aborting");
  EXPECT_EQ(d.Running(), nullptr);
  EXPECT_TRUE(wire->IsConnected());
  EXPECT_TRUE(wire2->IsConnected());
  EXPECT_EQ(d.stand->Visualization()->GetMaterial(), nullptr);
}

// A gripper mounted on the stand's plate and also wired to the stand: the
// stand carries two peers of different kinds. The pick takes the last of
// them, the wire's peer, which only the own wire matches: the wire is
// released and the gripper stays mounted.
TEST(AttachDetach, APickOnANodeCarryingTwoPeersReleasesTheOneThatMatches) {
  AttachDesk d;
  rSimInterface* wire = AttachDesk::AddPlug(d.gripper, "Wire", new WireField("g"));
  rSimInterface* standWire = AttachDesk::AddPlug(d.stand, "StandWire", new WireField("s"));
  for (rSimNode* n : {d.gripper, d.stand}) n->ResolveFunctions();
  ASSERT_TRUE(d.gripperPlug->Connect(d.stand->IterateInterfaces(nullptr)));
  ASSERT_TRUE(wire->Connect(standWire));
  d.World()->UpdateGraph(false);

  d.Select({d.gripper});
  ASSERT_TRUE(d.manager.Execute("simDetach"));
  ASSERT_EQ(d.Running(), &d.detach);
  d.Press(400, 200);  // the stand's plate
  EXPECT_EQ(d.lastError, "");
  EXPECT_EQ(d.Running(), nullptr);
  EXPECT_FALSE(wire->IsConnected());
  EXPECT_TRUE(d.gripperPlug->IsConnected());
  EXPECT_EQ(d.gripper->GetParent(), d.plate);
}

// Two attach runs are two steps; undoing both and redoing both puts each
// run's own components back, in order.
TEST(AttachDetach, EachStepRedoesItsOwnAttach) {
  AttachDesk d;
  rSimResource* box = d.Mountable("Box", 0.0, -3.0);
  rSimInterface* boxPlug = d.ChildPlug(box, "BoxPlug");
  box->ResolveFunctions();
  d.World()->UpdateGraph(false);
  d.Select({d.gripper});
  ASSERT_TRUE(d.manager.Execute("simAttach"));
  d.Press(300, 300);  // the gripper onto the flange
  ASSERT_EQ(d.gripper->GetParent(), d.flange);
  d.Select({box});
  ASSERT_TRUE(d.manager.Execute("simAttach"));  // the stand is the only free mount
  ASSERT_EQ(box->GetParent(), d.plate);

  struct Want {
    const char* after;
    rSimNode* gripperParent;
    rSimNode* boxParent;
  } steps[] = {{"first undo", d.flange, d.World()},
               {"second undo", d.World(), d.World()},
               {"first redo", d.flange, d.World()},
               {"second redo", d.flange, d.plate}};
  for (int i = 0; i < 4; ++i) {
    if (i < 2)
      d.manager.Undo();
    else
      d.manager.Redo();
    SCOPED_TRACE(steps[i].after);
    EXPECT_EQ(d.gripper->GetParent(), steps[i].gripperParent);
    EXPECT_EQ(d.gripperPlug->IsConnected(), steps[i].gripperParent == d.flange);
    EXPECT_EQ(box->GetParent(), steps[i].boxParent);
    EXPECT_EQ(boxPlug->IsConnected(), steps[i].boxParent == d.plate);
  }
}
