// The node pivot commands, driven headless: the translate and rotate
// utilities are moved through their typed input while a pivot command runs
// them nested.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "matrixsupport.h"
#include "rt/rtcmdevent.h"
#include "scene/rtransforms.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "simulation/commands/rnodepivotcommands.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/control/rjoginfo.h"
#include "simulation/kinetra.h"
#include "simulation/kinetraapplicationdata.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

// A component at the world's origin with a link "Arm" (offset Tx(10), a
// behaviour and a child link "Finger") and a second link "Other"; a command
// manager with the application data, the node selection and the drag
// utilities. The arm's parent frame is then the identity, so the numbers
// of the pivot text come out exactly.
struct PivotDesk {
  PivotDesk() {
    component->SetName("Cell");
    sim.GetWorld()->AddLastChild(component);
    arm->SetName("Arm");
    component->AddLastChild(arm);
    arm->GetOffset()->SetExpression("Tx(10)");
    finger->SetName("Finger");
    arm->AddLastChild(finger);
    arm->AddFunctionality(new rJogInfo);
    other->SetName("Other");
    component->AddLastChild(other);
    component->EvaluateNodeTree(true);
    component->FinalizeFunctions();
    sim.Update();

    rSelectionPool* pool = manager.GetSelectionPool();
    pool->Register(&app);
    pool->Register(&nodes);
    manager.RegisterCommand("simTranslate", &translate);
    manager.RegisterCommand("simRotate", &rotate);
    Connect(manager.GetWarningEvent(), this, &PivotDesk::OnMessage, &client);
    Connect(manager.GetErrorEvent(), this, &PivotDesk::OnMessage, &client);
  }
  ~PivotDesk() {
    manager.Abort();
    manager.GetSelectionPool()->UnRegister(&nodes);
    manager.GetSelectionPool()->UnRegister(&app);
  }
  void OnMessage(int, const rString& text) { messages.push_back(text.Str()); }
  rSimPivotLink* ArmLink() { return dynamic_cast<rSimPivotLink*>(component->GetFirstChild()); }

  Kinetra sim;
  rSimResource* component = new rSimResource;
  rSimKinLink* arm = new rSimKinLink;
  rSimLink* finger = new rSimLink;
  rSimKinLink* other = new rSimKinLink;
  rCommandManager manager;
  KinetraApplicationData app;
  rSimNodeSelection nodes;
  rTranslateCommand translate;
  rRotateCommand rotate;
  rNodePivotTranslateCommand pivotTranslate;
  rNodePivotRotateCommand pivotRotate;
  std::vector<std::string> messages;
  rEventClient client;
};

}  // namespace

TEST(NodePivotDrag, ALinkBecomesAPivotLinkThatKeepsItsPlace) {
  PivotDesk d;
  d.nodes.AddNode(d.arm);
  d.nodes.AddNode(d.other);
  d.manager.ClearWorldModified();
  ASSERT_TRUE(d.manager.Execute(&d.pivotTranslate));
  ASSERT_TRUE(d.translate.IsActive());
  rSimPivotLink* link = d.ArmLink();
  ASSERT_NE(link, nullptr);
  EXPECT_STREQ(link->GetName(), "Arm");
  EXPECT_EQ(link->GetFirstChild(), d.finger);
  EXPECT_NE(link->Functionalities().head, nullptr);
  EXPECT_EQ(link->GetOffset()->GetExpression().Str(), "Tx(10)");
  EXPECT_EQ(link->GetNextSibling(), d.other);
  // Only the first selected node is edited; the selection holds the link.
  EXPECT_EQ(d.nodes.Count(), 1);
  EXPECT_EQ(d.nodes.GetNode(0), link);
  EXPECT_EQ(dynamic_cast<rSimPivotLink*>(d.other), nullptr);
  // The handles sit on the pivot frame, which is the link's parent frame
  // while the pivot is the identity.
  EXPECT_TRUE(d.app.GetObjectMatrix().Equals(rMatrix(), 1e-12, 1e-12));
  EXPECT_TRUE(d.app.GetParentMatrix().Equals(rMatrix(), 1e-12, 1e-12));
  d.manager.Abort(true);
  // The node stays a pivot link without a drag: a change a save must keep.
  EXPECT_TRUE(d.manager.IsWorldModified());
  // A pivot link is used as it is on the next run.
  ASSERT_TRUE(d.manager.Execute(&d.pivotRotate));
  EXPECT_EQ(d.ArmLink(), link);
  EXPECT_TRUE(d.messages.empty());
}

// Each step's pivot reads back to the place the handle was dragged to (the
// pivot frame P⁻¹ in the parent frame), however many digits it takes.
TEST(NodePivotDrag, TranslationWritesAPivotThatReadsBackExactly) {
  struct Step {
    rVector to;            // the handle's world position
    const char* expected;  // the exact text, or null
  };
  const Step steps[] = {
      {rVector(-100.0, 0.0, -50.0), "Tx(100).Ty(0).Tz(50).Rz(0).Ry(0).Rx(0)"},
      {rVector(-1234.5678, 0.125, -50.000001), nullptr},
      {rVector(3.3333333333333335, -7.777777777777779, 1e-7), nullptr},
  };
  PivotDesk d;
  d.nodes.AddNode(d.arm);
  ASSERT_TRUE(d.manager.Execute(&d.pivotTranslate));
  rSimPivotLink* link = d.ArmLink();
  ASSERT_NE(link, nullptr);
  const std::regex pattern(R"(Tx\([^()]+\)\.Ty\([^()]+\)\.Tz\([^()]+\)\.Rz\(0\)\.Ry\(0\)\.Rx\(0\))");
  for (const Step& s : steps) {
    SCOPED_TRACE(s.to.x);
    d.translate.UpdateWorldPosition(s.to);
    const std::string text = link->GetPivot()->GetExpression().Str();
    if (s.expected) {
      EXPECT_EQ(text, s.expected);
    }
    EXPECT_TRUE(std::regex_match(text, pattern)) << text;
    const rVector place = (~link->GetPivotMatrix()).GetP();
    EXPECT_NEAR(place.x, s.to.x, 1e-9 * (1.0 + std::fabs(s.to.x))) << text;
    EXPECT_NEAR(place.y, s.to.y, 1e-12) << text;
    EXPECT_NEAR(place.z, s.to.z, 1e-12) << text;
  }
  // The link stays where it was: without joint motion a pivot that only
  // moves changes nothing of P⁻¹ · O · P = O.
  d.manager.Abort();
  EXPECT_TRUE(link->Transform()->GetLocalMatrix().Equals(zstest::At(10.0, 0.0, 0.0), 1e-9, 1e-12));
}

// A whole number beyond the int range is written so that it reads back as
// a number (an int literal that large would not parse): the pivot follows.
TEST(NodePivotDrag, APivotBeyondTheIntRangeReadsBack) {
  PivotDesk d;
  d.nodes.AddNode(d.arm);
  ASSERT_TRUE(d.manager.Execute(&d.pivotTranslate));
  rSimPivotLink* link = d.ArmLink();
  ASSERT_NE(link, nullptr);
  d.translate.UpdateWorldPosition(rVector(-100.0, 0.0, -50.0));
  d.translate.UpdateWorldPosition(rVector(-2147483648.0, 0.0, -50.0));
  EXPECT_FALSE(link->GetPivot()->IsInError()) << link->GetPivot()->GetExpression().Str();
  EXPECT_NEAR((~link->GetPivotMatrix()).GetP().x, -2147483648.0, 1e-3);
}

TEST(NodePivotDrag, RotationTurnsThePivotFrameOnly) {
  PivotDesk d;
  d.nodes.AddNode(d.arm);
  ASSERT_TRUE(d.manager.Execute(&d.pivotTranslate));
  d.translate.UpdateWorldPosition(rVector(5.0, 6.0, 7.0));
  d.manager.Abort();
  ASSERT_TRUE(d.manager.Execute(&d.pivotRotate));
  ASSERT_TRUE(d.rotate.IsActive());
  rSimPivotLink* link = d.ArmLink();
  ASSERT_NE(link, nullptr);
  rMatrix turn;
  turn.SetWPR(15.0, -25.0, 60.0);
  d.rotate.UpdateAbsoluteRotation(turn);
  const rMatrix frame = ~link->GetPivotMatrix();
  rMatrix expected = turn;
  expected.SetPosition(5.0, 6.0, 7.0);
  EXPECT_TRUE(frame.Equals(expected, 1e-9, 1e-9)) << link->GetPivot()->GetExpression().Str();
}

TEST(NodePivotDrag, RefusesANodeThatIsNoLinkAndEndsSilentlyWithoutSelection) {
  PivotDesk d;
  // Nothing selected: the command ends at once, without a word.
  d.manager.Execute(&d.pivotTranslate);
  EXPECT_FALSE(d.translate.IsActive());
  EXPECT_TRUE(d.messages.empty());
  // The component itself is no link: it stays as it is.
  d.nodes.AddNode(d.component);
  d.manager.Execute(&d.pivotRotate);
  EXPECT_FALSE(d.rotate.IsActive());
  ASSERT_EQ(d.messages.size(), 1u);
  EXPECT_EQ(d.messages[0], "Internal error while converting node to pivot link");
  EXPECT_EQ(d.component->GetParent(), d.sim.GetWorld());
  EXPECT_EQ(d.component->GetFirstChild(), d.arm);
  EXPECT_EQ(d.nodes.GetNode(0), d.component);
}

TEST(NodePivotDrag, FreeFormDraggingIsOffWhileTheCommandsRun) {
  for (bool rotation : {false, true}) {
    for (bool freeForm : {true, false}) {
      SCOPED_TRACE(std::string(rotation ? "rotate" : "translate") + (freeForm ? ", free form" : ""));
      PivotDesk d;
      d.nodes.AddNode(d.arm);
      rDragUtilityCommand& utility = rotation ? static_cast<rDragUtilityCommand&>(d.rotate) : d.translate;
      utility.SetFreeFormDragging(freeForm);
      ASSERT_TRUE(d.manager.Execute(rotation ? static_cast<rCommand*>(&d.pivotRotate) : &d.pivotTranslate));
      ASSERT_TRUE(utility.IsActive());
      EXPECT_FALSE(utility.GetFreeFormDragging());
      d.manager.Abort();
      EXPECT_EQ(utility.GetFreeFormDragging(), freeForm);
    }
  }
}
