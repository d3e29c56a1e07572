// Attaching by picking in the real 3D view: both robots of the sample cell
// offer their flange as a mount; a new gripper is selected, "simAttach"
// marks both flanges, a click on the first robot's flange hangs the gripper
// there, and one undo puts it back on the floor. Screenshots:
// "attach-<stage>".
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "cubemesh.h"
#include "mainwindow/unitmain.h"
#include "ropenglpanel.h"
#include "scene/rgeocontainer.h"
#include "scene/rbound.h"
#include "scene/rtransforms.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/control/rtoolcontainer.h"
#include "simulation/interface/rsimhierarchyfield.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/interface/rsiminterfacesection.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "view3d/rcgraphicsframe.h"

namespace {

// Searches depth first below the given node, which must not be null and is not itself tested. A
// node is compared before its subtree, so the first match in that order wins. Unnamed nodes are
// skipped as matches, but their children are still searched. Returns null when nothing matches.
rSimNode* FindNamed(rSimNode* from, const char* name) {
  for (rSimNode* n = from->GetFirstChild(); n; n = n->GetNextSibling()) {
    if (n->GetName() && std::string(n->GetName()) == name) return n;
    if (rSimNode* below = FindNamed(n, name)) return below;
  }
  return nullptr;
}

// Gives the owner an interface with one section holding one hierarchy field that points at node.
// The test passes mount as true for the robots' flanges and false for the gripper's own side.
// Functions are resolved last, once the field, section and interface hang together on the owner.
rSimInterface* AddHierarchyPlug(rSimNode* owner, const char* name, rSimNode* node, bool mount) {
  auto* field = new rSimHierarchyField;
  field->SetMount(mount);
  field->SetNode(node);
  auto* section = new rSimInterfaceSection;
  section->AddField(field);
  auto* plug = new rSimInterface;
  plug->SetName(name);
  owner->AddFunctionality(plug);
  plug->AddSection(section);
  owner->ResolveFunctions();
  return plug;
}

class AttachDisplay : public zsapptest::SampleWindowTest {};

}  // namespace

TEST_F(AttachDisplay, AGripperIsHungOnAPickedFlangeAndTheUndoPutsItBack) {
  ASSERT_NO_FATAL_FAILURE(Open("robotcell.nwm", "ShowClock=1\n"));
  TCGraphicsFrame* frame = window->GetGraphicsFrame();
  rSimContext* sim = window->GetSimContext();
  rOpenGLPanel* panel = frame->GetPanel();
  rCommandManager* manager = &window->GetCommandManager()->GetManager();
  r3dWindowData& view = frame->GetWindowData();
  rSimNode* world = sim->Simulation.GetWorld();

  rSimNode* robots[2] = {FindNamed(world, "Robot1"), FindNamed(world, "Robot2")};
  rSimNode* flanges[2] = {nullptr, nullptr};
  // Each search for "Flange" starts at its own robot. Starting at the world would return the same
  // first match for both.
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(robots[i], nullptr);
    flanges[i] = FindNamed(robots[i], "Flange");
    ASSERT_NE(flanges[i], nullptr);
    AddHierarchyPlug(robots[i], "FlangeMount", flanges[i], true);
  }
  // A new gripper on the floor in front of the robots.
  auto* gripper = new rSimResource;
  gripper->SetName("NewGripper");
  rMatrix floor;
  // The undo checks at the end compare against this x of 0 and y of -1200, so change them
  // together.
  floor.SetPosition(0.0, -1200.0, 0.0);
  gripper->Transform()->SetLocalMatrix(floor);
  gripper->GetGeometry()->AllocContainer()->AddSet(zstest::BoxMesh(rVector(60, 60, 60), rVector(0, 0, 60), true));
  world->AddLastChild(gripper);
  auto* tools = new rToolContainer;
  tools->SetName("Tools");
  gripper->AddFunctionality(tools);
  rSimInterface* plug = AddHierarchyPlug(gripper, "ToolPlug", gripper, false);
  world->UpdateGraph(false);

  // Execute below is given just a command name, so the gripper is made the active node here
  // beforehand. The cast yields null if the selection is missing or of another type, hence the
  // check before use.
  auto* resources = dynamic_cast<rSimResourceSelection*>(sim->FindSelection(rSimResourceSelection::ClassID));
  ASSERT_NE(resources, nullptr);
  resources->SetActiveNode(gripper);
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  zsapptest::Screenshot(window.get(), "attach-0-start");

  // Two free flanges: the command marks both and waits for a pick.
  ASSERT_TRUE(manager->Execute("simAttach"));
  // Execute has already returned, so a depth above zero shows that the command is still on the
  // stack.
  ASSERT_GT(manager->GetStackDepth(), 0) << "attach did not wait for a pick";
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  zsapptest::Screenshot(window.get(), "attach-1-marked");

  double x = -1, y = -1;
  // Projects the flange's world origin to window coordinates; the test stops here if that fails,
  // before clicking at a meaningless point. Rounding picks the nearest pixel: 412.6 becomes 413,
  // where a bare int conversion would give 412.
  ASSERT_TRUE(view.WorldToWindow(flanges[0]->Transform()->GetWorldMatrix().GetP(), x, y));
  const QPoint at(int(std::lround(x)), int(std::lround(y)));
  QTest::mousePress(panel, Qt::LeftButton, {}, at);
  // The last argument is a delay of 10 ms before the release.
  QTest::mouseRelease(panel, Qt::LeftButton, {}, at, 10);
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  zsapptest::Screenshot(window.get(), "attach-2-attached");
  // Fatal on failure, because connection 0 is read next.
  ASSERT_GT(plug->GetConnectedInterfaceCount(), 0) << "the gripper was not attached";
  rSimNode* mountedOn = plug->GetConnectedInterface(0) ? plug->GetConnectedInterface(0)->GetNode() : nullptr;
  EXPECT_EQ(mountedOn, robots[0]) << "the gripper hangs on the wrong robot";
  bool underFlange = false;
  // Climbs from the gripper's parent to the root, so the flange may be any ancestor and nodes in
  // between are accepted.
  for (rSimNode* n = gripper->GetParent(); n; n = n->GetParent()) underFlange = underFlange || n == flanges[0];
  EXPECT_TRUE(underFlange) << "the gripper does not move with the flange";
  // The command must have left the stack before Undo is called. The wait keeps processing events
  // and gives up after 5000 ms.
  ASSERT_TRUE(QTest::qWaitFor([&] { return manager->GetStackDepth() == 0; }, 5000));

  manager->Undo();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  EXPECT_EQ(plug->GetConnectedInterfaceCount(), 0);
  EXPECT_EQ(gripper->GetParent(), world);
  // The parent check alone would pass even if the gripper kept its place at the flange; the world
  // position shows that its transform came back as well.
  const rVector back = gripper->Transform()->GetWorldMatrix().GetP();
  EXPECT_NEAR(back.x, 0.0, 1e-6);
  EXPECT_NEAR(back.y, -1200.0, 1e-6);
  zsapptest::Screenshot(window.get(), "attach-3-undone");
}
