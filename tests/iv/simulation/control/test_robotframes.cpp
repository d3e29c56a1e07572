// The frames of the sample six-axis robot: drawn on their layers under their
// nodes, following the nodes on UpdateBase/UpdateTool, moving to a new world
// base, lent by a connected tool or base component, and named through the
// lists' resolvers across a write and a read.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../layoutfixture.h"
#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "rt/rtpointervariable.h"
#include "rt/rtsmartptr.h"
#include "rt/rtvariable.h"
#include "scene/rgeocontainer.h"
#include "scene/rlayercontrol.h"
#include "scene/rtransforms.h"
#include "service/rmatreader.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/interface/rsimexportfield.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/interface/rsiminterfacesection.h"
#include "simulation/resource/rsimlayoutloader.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"

namespace {

using FrameRef = rTPointerVariable<rSimBaseFrame, rSimBaseFrame, rTSmartPtr<rSimBaseFrame>>;

// A tool component's behaviour: a tool list of its own.
struct ToolRack : rFunctionality, rSimToolList {
  ~ToolRack() override { rSimToolList::UnConnectAll(); }
  void Resolve() override { rSimToolList::Resolve(this); }
};

rSimResource* RobotOf(rSimNode* n) { return dynamic_cast<rSimResource*>(n); }

rSimRobotController* ControllerOf(rSimResource* robot) {
  return robot ? dynamic_cast<rSimRobotController*>(robot->FindFunctionality("Controller")) : nullptr;
}

int CountBaseNodes(rSimNode* component) {
  int n = 0;
  for (rSimNode::ResIterator it(component); !it.AtEnd(); it.Increment())
    if (dynamic_cast<dIzuzNode*>(it.Element())) ++n;
  return n;
}

rMatrix At(double x, double y, double z) {
  rMatrix m;
  m.SetPosition(x, y, z);
  return m;
}

struct RobotFrames : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(desk.Load("file://" + zstest::SamplePath("robot6.rsc"))) << desk.lastError;
    robot = RobotOf(desk.World()->GetFirstChild());
    ctrl = ControllerOf(robot);
    ASSERT_NE(ctrl, nullptr);
    robot->EvaluateNodeTree(true);
    robot->FinalizeFunctions();
  }
  rSimNode* Flange() { return ctrl->GetFlangeNode(); }

  layoutfx::Desk desk;
  rSimResource* robot = nullptr;
  rSimRobotController* ctrl = nullptr;
};

TEST_F(RobotFrames, FramesAreDrawnOnTheirLayersUnderTheirNodes) {
  rLayer* bases = rLayerControl::FindLayer("WexBases");
  rLayer* tools = rLayerControl::FindLayer("WexTools");
  ASSERT_NE(bases, nullptr);
  ASSERT_NE(tools, nullptr);
  rSimBaseFrame* base = ctrl->GetBaseAt(0);
  rSimBaseFrame* tool = ctrl->GetToolAt(0);
  EXPECT_EQ(base->GetFrameSet().GetLayer(), bases);
  EXPECT_EQ(tool->GetFrameSet().GetLayer(), tools);
  EXPECT_EQ(ctrl->GetWorldFrameSet().GetLayer(), bases);
  EXPECT_EQ(base->GetFrame().GetMaterial(), rMatReader::FindMaterial("#WEXBASE"));
  EXPECT_EQ(tool->GetFrame().GetMaterial(), rMatReader::FindMaterial("#WEXTOOL"));
  EXPECT_EQ(ctrl->GetWorldFrame().GetMaterial(), rMatReader::FindMaterial("#ROBOTWORLDFRAME"));
  EXPECT_NE(base->GetFrame().GetMaterial(), nullptr);
  // A picked frame leads back to its owner.
  EXPECT_EQ(tool->GetFrame().GetUserData(), tool);
  EXPECT_EQ(tool->GetElement().parent, Flange()->Visualization());

  // The sample's base was written on the component itself, before robots
  // had a world base: it moves onto the world base made for it, once.
  auto* world = dynamic_cast<dIzuzNode*>(ctrl->GetWorldBaseNode());
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->GetParent(), robot);
  EXPECT_EQ(base->GetNode(), world);
  EXPECT_EQ(base->GetElement().parent, world->Visualization());
  EXPECT_FALSE(ctrl->GetBaseNodes().Created());
  EXPECT_GE(world->GetGeometry()->GetContainer()->FindSet(&ctrl->GetWorldFrameSet()), 0);
}

TEST_F(RobotFrames, UpdateBaseAndUpdateToolMoveTheDrawnFramesWithTheirNodes) {
  rSimBaseFrame* tool = ctrl->GetToolAt(0);
  rSimBaseFrame* base = ctrl->GetBaseAt(0);
  // Before the run opens, nothing is updated.
  const rMatrix before = tool->GetTransforms()->GetWorldMatrix();
  ctrl->GetJoint(0)->SetJointValue(30);
  ctrl->UpdateTool(0);
  EXPECT_TRUE(tool->GetTransforms()->GetWorldMatrix() == before);

  ctrl->Open(nullptr);
  ctrl->GetJoint(0)->SetJointValue(30);
  ctrl->GetJoint(2)->SetJointValue(-20);
  // The links follow the joints; no display pass has placed the frame yet.
  robot->Update(0.0, rSimNode::UpdateFull);
  EXPECT_TRUE(tool->GetTransforms()->GetWorldMatrix() == before);
  ctrl->UpdateTool(0);
  const rMatrix expected = Flange()->Transform()->GetWorldMatrix() * tool->GetPosition();
  EXPECT_TRUE(tool->GetTransforms()->GetWorldMatrix().Equals(expected, 1e-9, 1e-9));
  EXPECT_FALSE(tool->GetTransforms()->GetWorldMatrix().Equals(before, 1e-3, 1e-3));
  rMatrix shown;
  tool->GetPosInWorld(shown);
  EXPECT_TRUE(shown.Equals(expected, 1e-9, 1e-9));

  auto* world = static_cast<dIzuzNode*>(ctrl->GetWorldBaseNode());
  world->SetOffset(At(100, 200, 0));
  ctrl->UpdateBase(0);
  EXPECT_TRUE(base->GetTransforms()->GetWorldMatrix().Equals(
      world->Transform()->GetWorldMatrix() * base->GetPosition(), 1e-9, 1e-9));
  EXPECT_DOUBLE_EQ(base->GetTransforms()->GetWorldMatrix()(1, 3), 200.0);

  // An index outside the lists does nothing; a frame without a node is a
  // fault of the caller.
  ctrl->UpdateTool(1);
  ctrl->UpdateBase(-1);
  tool->Node().Set(nullptr);
  EXPECT_THROW(ctrl->UpdateTool(0), rAssertFailure);
}

TEST_F(RobotFrames, GeometryShownWithABaseStaysTheCallers) {
  auto* second = new rSimBaseFrame;
  second->SetName("Pallet");
  ctrl->Bases().Add(second);
  ctrl->Resolve();
  rFrameSet marks;
  ctrl->AddToBaseVisualization(0, &marks);
  rGeoContainer* shown = ctrl->GetBaseAt(0)->GetElement().GetGeoContainer();
  EXPECT_EQ(marks.GetContainer(), shown);
  // Only the base that shows it lets it go.
  ctrl->RemoveFromBaseVisualization(1, &marks);
  EXPECT_EQ(marks.GetContainer(), shown);
  ctrl->RemoveFromBaseVisualization(0, &marks);
  EXPECT_EQ(marks.GetContainer(), nullptr);
  EXPECT_THROW(ctrl->AddToBaseVisualization(2, &marks), rAssertFailure);
  EXPECT_THROW(ctrl->RemoveFromBaseVisualization(-1, &marks), rAssertFailure);
  // A base that dies while showing the set only lets it go.
  ctrl->AddToBaseVisualization(1, &marks);
  ctrl->Bases().RemoveItem(second);
  delete second;
  EXPECT_EQ(marks.GetContainer(), nullptr);
}

TEST_F(RobotFrames, AFrameWhoseNodeDiesLeavesTheSceneAndClosingResetsTheFrames) {
  auto* holder = new rSimLink;
  Flange()->AddLastChild(holder);
  ctrl->SetToolNode(0, holder);
  rSimBaseFrame* tool = ctrl->GetToolAt(0);
  EXPECT_EQ(tool->GetElement().parent, holder->Visualization());
  delete holder;
  EXPECT_EQ(tool->GetNode(), nullptr);
  EXPECT_EQ(tool->GetElement().parent, nullptr);
  tool->SyncNode();
  EXPECT_EQ(tool->GetElement().parent, nullptr);
  rMemoryStream out;
  ASSERT_TRUE(tool->Write(out));
  EXPECT_NE(out.GetText().find("Node \"\""), std::string::npos);

  // A frame moved during a run is back at its evaluated place after Close.
  ctrl->Open(nullptr);
  const rMatrix evaluated = tool->GetPosition();
  tool->GetTransforms()->SetLocalMatrix(At(1, 2, 3));
  ctrl->Close(nullptr);
  EXPECT_TRUE(tool->GetPosition() == evaluated);
}

TEST_F(RobotFrames, ResetWorldBasesFollowsTheRobotOntoATrack) {
  rSimBaseFrame* base = ctrl->GetBaseAt(0);
  bool reset = true;
  int heard = 0;
  struct Listener {
    bool* reset;
    int* heard;
    void On(rSimBaseFrame*, bool r) {
      *reset = r;
      ++*heard;
    }
  } listener{&reset, &heard};
  rEventClient client;
  Connect(base->GetChangeEvent(), &listener, &Listener::On, &client);

  // A track with a controller of its own takes the robot on board.
  rSimResource* track = layoutfx::AddComponent(desk.World(), "Track");
  track->AddFunctionality(new rSimController);
  track->AddLastChild(robot);
  ctrl->ResetWorldBases();
  auto* world = dynamic_cast<dIzuzNode*>(ctrl->GetWorldBaseNode());
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->GetParent(), track);
  EXPECT_EQ(base->GetNode(), world);
  EXPECT_EQ(base->GetElement().parent, world->Visualization());
  EXPECT_GE(world->GetGeometry()->GetContainer()->FindSet(&ctrl->GetWorldFrameSet()), 0);
  EXPECT_GT(heard, 0);
  EXPECT_FALSE(reset);
  // Asked again, the same base is found: none is made twice.
  ctrl->ResetWorldBases();
  EXPECT_EQ(ctrl->GetWorldBaseNode(), world);
  EXPECT_EQ(CountBaseNodes(track), 1);
  client.DisconnectAll();
}

TEST_F(RobotFrames, AParametricFrameFollowsTheParametersAndWritesItsConstantPart) {
  auto* height = new rTVariable<double>("Height");
  height->SetValue(50);
  robot->GetVariableSpace()->Add(height);
  const char* forms[] = {
      "{ Frame \"Probe\" 1 0 0 0 0 1 0 0 0 0 1 0 10 0 0 1\nTransform \"Tz(Height)\"\nNode \"Flange\"\n}",
      // The older statement form of the same placement.
      "{ Frame \"Probe\" 1 0 0 0 0 1 0 0 0 0 1 0 10 0 0 1\nExpression \"RESULT = Tz(Height);\"\nNode \"Flange\"\n}"};
  for (const char* form : forms) {
    height->SetValue(50);
    auto* probe = new rSimBaseFrame;
    rMemoryStream in(form);
    ASSERT_TRUE(probe->Read(in)) << form;
    ctrl->Tools().Add(probe);
    ctrl->Resolve();
    ctrl->Evaluate();
    EXPECT_TRUE(probe->IsParametric());
    EXPECT_EQ(probe->GetNode(), Flange());
    EXPECT_TRUE(probe->GetPosition().Equals(At(10, 0, 50), 1e-12, 1e-12)) << form;
    height->SetValue(80);
    ctrl->Evaluate();
    EXPECT_DOUBLE_EQ(probe->GetPosition()(2, 3), 80.0);

    // Written: the constant part as the frame's matrix, the expression
    // beside it; read back and evaluated, the same place.
    rMemoryStream out;
    ASSERT_TRUE(probe->Write(out));
    const std::string text = out.GetText();
    EXPECT_NE(text.find("Frame \"Probe\" 1 0 0 0 0 1 0 0 0 0 1 0 10 0 0 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Transform \"Tz(Height)\""), std::string::npos) << text;
    ctrl->Tools().RemoveItem(probe);
    delete probe;
  }
}

// "Frame" is the scene frame's own form, a name and its matrix; "Transform"
// is the expression's text, whatever follows it.
TEST(BaseFrameBlock, FrameAndTransformReadTheirOwnForms) {
  {
    rSimBaseFrame frame;
    rMemoryStream in("{ Frame \"Probe\" 1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1\nTransform 1 0 0 0 0 1 0 0 0 0 1 0 9 9 9 1 }");
    frame.Read(in);
    EXPECT_EQ(frame.GetName(), "Probe");
    EXPECT_TRUE(frame.GetPosition().Equals(At(1, 2, 3), 0, 0)) << "the number is an expression, not a placement";
    EXPECT_EQ(frame.GetExpression(), "1");
  }
  rSimBaseFrame nameOnly;
  rMemoryStream in("{ Frame \"Probe\"\nNode \"Flange\" }");
  EXPECT_FALSE(nameOnly.Read(in)) << "a frame's name comes with its matrix";
}

// A second component lends frames to the robot through export fields of
// connected interfaces, and takes them back on disconnecting.
template <class Field>
void LendAndTakeBack(rSimNode* worldNode, rSimRobotController* ctrl, rSimBaseFrameList* robotList,
                     rSimBaseFrameList* lender, rFunctionality* lenderBehaviour) {
  rSimResource* robot = ctrl->GetResource();
  rSimResource* tool = layoutfx::AddComponent(worldNode, "Lender");
  tool->AddFunctionality(lenderBehaviour);
  for (const char* name : {"GripA", "GripB"}) {
    auto* f = new rSimBaseFrame;
    f->SetName(name);
    lender->Add(f);
  }
  lenderBehaviour->Resolve();
  const int own = robotList->GetFrameCount();

  auto* robotField = new Field;
  robotField->SetList(robotList);
  robotField->SetExport(false);
  auto* lenderField = new Field;
  lenderField->SetList(lender);
  auto* robotSection = new rSimInterfaceSection;
  robotSection->AddField(robotField);
  auto* lenderSection = new rSimInterfaceSection;
  lenderSection->AddField(lenderField);
  auto* robotPlug = new rSimInterface;
  robot->AddFunctionality(robotPlug);
  robotPlug->AddSection(robotSection);
  auto* lenderPlug = new rSimInterface;
  tool->AddFunctionality(lenderPlug);
  lenderPlug->AddSection(lenderSection);
  robotPlug->Resolve();
  lenderPlug->Resolve();

  ASSERT_TRUE(robotField->Match(lenderField));
  ASSERT_TRUE(lenderPlug->Connect(robotPlug));
  ASSERT_EQ(robotList->GetFrameCount(), own + 2);
  EXPECT_EQ(robotList->IndexByName("GripB"), own + 1);
  rSimBaseFrame* lent = robotList->GetFrameAt(own);
  EXPECT_EQ(lent->Owner(), lender);
  EXPECT_EQ(lent->GetFrameSet().GetLayer(), rLayerControl::FindLayer(robotList->LayerName()));
  EXPECT_EQ(lender->GetFrameCount(), 2);
  // Resolving the robot again leaves the lent frames their lender's (the
  // robot would otherwise destroy them when it goes).
  rSimNode* lentNode = lent->GetNode();
  ctrl->Resolve();
  EXPECT_EQ(lent->Owner(), lender);
  EXPECT_EQ(lent->GetNode(), lentNode);
  EXPECT_EQ(lent->GetFunctionality(), lenderBehaviour);
  // Lent frames are not the robot's to write.
  rMemoryStream out;
  ASSERT_TRUE(ctrl->WriteContent(&out));
  EXPECT_EQ(out.GetText().find("GripA"), std::string::npos);

  ASSERT_TRUE(lenderPlug->UnConnect(robotPlug));
  EXPECT_EQ(robotList->GetFrameCount(), own);
  EXPECT_EQ(robotList->IndexByName("GripA"), -1);
  EXPECT_EQ(lender->GetFrameCount(), 2);
}

TEST_F(RobotFrames, AToolComponentLendsItsToolFramesWhileConnected) {
  // The export field finds the robot's tool list by its behaviour.
  EXPECT_EQ(dynamic_cast<rSimToolList*>(static_cast<rFunctionality*>(ctrl)), static_cast<rSimToolList*>(ctrl));
  auto* rack = new ToolRack;
  LendAndTakeBack<rSimToolExportField>(desk.World(), ctrl, &ctrl->Tools(), rack, rack);
}

TEST_F(RobotFrames, ABaseContainerLendsItsBasesWhileConnected) {
  EXPECT_EQ(dynamic_cast<rSimBaseList*>(static_cast<rFunctionality*>(ctrl)), static_cast<rSimBaseList*>(ctrl));
  auto* bases = new dIzuzContainer;
  LendAndTakeBack<rSimBaseExportField>(desk.World(), ctrl, &ctrl->Bases(), bases, bases);
}

TEST_F(RobotFrames, FramesAreNamedByNameOrNumberAndTheWorldBaseComesBackAfterLoading) {
  // A nameless second tool can only be named by its number.
  auto* spare = new rSimBaseFrame;
  ctrl->Tools().Add(spare);
  ctrl->Resolve();
  rSimToolList::ToolResolver* tools = ctrl->Tools().GetResolver();
  ASSERT_TRUE(tools->IsValid());
  struct Case {
    const char* text;
    int index;  // -1: nothing
  } cases[] = {{"Tool", 0}, {"#1", 0}, {"#2", 1}, {"#3", -1}, {"tool", -1}, {"", -1}};
  for (const Case& c : cases) {
    FrameRef ref("Tool", tools);
    rMemoryStream in(std::string("\"") + c.text + "\"");
    ASSERT_TRUE(ref.ReadValue(&in)) << c.text;
    EXPECT_EQ(ref.Get(), ctrl->GetToolAt(c.index)) << c.text;
  }
  FrameRef named("Tool", tools);
  named.Set(spare);
  rMemoryStream written;
  ASSERT_TRUE(named.WriteValue(&written));
  EXPECT_EQ(written.GetText(), "\"#2\"");
  EXPECT_EQ(tools->ResolveID(0), nullptr);
  EXPECT_EQ(tools->GetID(ctrl->GetBaseAt(0)), 0u);

  // The robot written and read back keeps its world base (with its offset)
  // and its frames, and makes no second base.
  static_cast<dIzuzNode*>(ctrl->GetWorldBaseNode())->SetOffset(At(0, 0, 50));
  const std::string text = layoutfx::ComponentText(robot);
  EXPECT_NE(text.find("Node \"*WORLD*\""), std::string::npos);
  rMemoryStream in(text);
  auto* again = RobotOf(rSimLayoutLoader::Load(&in, desk.World(), nullptr));
  rSimRobotController* copy = ControllerOf(again);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(CountBaseNodes(again), 1);
  auto* world = dynamic_cast<dIzuzNode*>(copy->GetWorldBaseNode());
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->GetParent(), again);
  EXPECT_DOUBLE_EQ(world->GetOffset()(2, 3), 50.0);
  EXPECT_EQ(copy->GetBaseAt(0)->GetNode(), world);
  EXPECT_EQ(copy->GetToolCount(), 2);
  FrameRef loaded("Tool", copy->Tools().GetResolver());
  rMemoryStream back(written.GetText());
  ASSERT_TRUE(loaded.ReadValue(&back));
  EXPECT_EQ(loaded.Get(), copy->GetToolAt(1));
}

}  // namespace
