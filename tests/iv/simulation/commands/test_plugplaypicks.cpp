// The plug-and-play pick commands: picking an interface by its marker, and
// picking the component that plug-and-play starts with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../interface/interfacefixture.h"
#include "componentdesk.h"
#include "cubemesh.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rframe.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandevent.h"
#include "service/rfeatures.h"
#include "simulation/interface/rselectinterfacecommand.h"
#include "simulation/interface/rplugplaycommand.h"
#include "simulation/interface/rselectplugplaycommand.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"

namespace {

// Stands for plug-and-play: counts its runs and what was selected then.
struct PickPlugPlayStub : rCommand {
  PickPlugPlayStub() { AddState(&PickPlugPlayStub::Run); }
  void Run() {
    auto* s = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
    selectedAtRun.push_back(s && s->Count() > 0 ? s->GetNode(0) : nullptr);
  }
  std::vector<rSimNode*> selectedAtRun;
};

// A desk seen from 1000 above the origin: 0.3 pixels a unit at z = 0.
struct PickDesk : componentfx::SelectionDesk {
  PickDesk() {
    manager.RegisterCommand("simSelectSimInterface", &pickInterface);
    manager.RegisterCommand("simSelPlugPlay", &pickPlugPlay);
    Connect(manager.GetWarningEvent(), this, &PickDesk::OnWarning, &client);
    graph.SetRootNode(World()->Visualization());
    componentfx::LookDown(view, graph);
    view.SetDistance(1000.0);
    application.SetDisplayRoot(&graph);
  }
  ~PickDesk() {
    manager.Abort();
    application.SetDisplayRoot(nullptr);
  }
  void OnWarning(int, const rString& text) { warnings.push_back(text.Str()); }
  void OnPicked(rSimInterface* i) { picks.push_back(i); }
  void Press(int x, int y, int button = rCommandEvent::LeftButton) {
    rCommandEvent e(rCommandEvent::Press, button, 0, x, y);
    manager.ProcessEvent(&e, &view);
  }
  rCommand* Running() { return manager.GetConcreteCommand(true); }
  // A component at (x, y) whose link carries a cube of half size 100.
  rSimResource* Solid(rSimNode* parent, const char* name, double x, double y) {
    rSimResource* r = layoutfx::AddComponent(parent, name);
    rMatrix m;
    m.SetPosition(x, y, 0.0);
    r->Transform()->SetLocalMatrix(m);
    auto* link = new rSimLink;
    r->AddLastChild(link);
    link->GetGeometry()->AllocContainer()->AddSet(zstest::TriangulatedCube(100.0));
    return r;
  }

  rSelectInterfaceCommand pickInterface;
  rSelectPlugPlayCommand pickPlugPlay;
  PickPlugPlayStub plugPlay;
  rDsgGraph graph;
  r3dWindowData view;
  std::vector<std::string> warnings;
  std::vector<rSimInterface*> picks;
};

rSimInterface* FramedPlug(rSimNode* node, const char* name, rFrameFeature* frame, double x) {
  auto* section = new rSimInterfaceSection;
  section->AddField(new ifx::ScriptedField(name, nullptr));
  section->SetFrameFeature(frame);
  rMatrix at;
  at.SetPosition(x, 0.0, 0.0);
  frame->GetFrame()->SetMatrix(at);
  auto* plug = new rSimInterface;
  plug->SetName(name);
  node->AddFunctionality(plug);
  plug->AddSection(section);
  return plug;
}

}  // namespace

// The markers of a selected component: "Right" has its frame at x = 300 (its
// marker spans x 250 to 300, drawn below a solid that covers it), "Left" at
// x = -300 (x -350 to -300). A press reports the marker's interface, null
// beside every marker; another button reports what was picked before.
TEST(PlugPlayPicks, AnInterfaceIsPickedByItsMarker) {
  PickDesk d;
  rSimResource* holder = d.Solid(d.World(), "Holder", 0.0, 0.0);
  holder->GetFirstChild()->Transform()->SetLocalMatrix([] {
    rMatrix m;
    m.SetPosition(275.0, 0.0, 0.0);
    return m;
  }());
  rFrameFeature rightFrame, leftFrame;
  rSimInterface* right = FramedPlug(holder, "Right", &rightFrame, 300.0);
  rSimInterface* left = FramedPlug(holder, "Left", &leftFrame, -300.0);
  holder->ResolveFunctions();
  d.Select({holder});
  ASSERT_EQ(d.resourceSelection.GetMarkerCount(), 2);
  d.World()->UpdateGraph(false);
  Connect(d.pickInterface.GetPickedEvent(), &d, &PickDesk::OnPicked, &d.client);
  const int rightX = 400 + 84, leftX = 400 - 96, emptyX = 400, y = 300;

  struct Step {
    int x, button;
    rSimInterface* reported;
  };
  struct Case {
    const char* what;
    bool repeat;
    std::vector<Step> steps;
    bool runsAfter;
  } cases[] = {
      {"one pick", false, {{rightX, rCommandEvent::LeftButton, right}}, false},
      {"another button first", false, {{leftX, rCommandEvent::RightButton, nullptr}}, false},
      {"repeated picks",
       true,
       {{leftX, rCommandEvent::LeftButton, left},
        {emptyX, rCommandEvent::LeftButton, nullptr},
        {rightX, rCommandEvent::LeftButton, right},
        {leftX, rCommandEvent::RightButton, right}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.picks.clear();
    d.pickInterface.SetRepeat(c.repeat);
    d.manager.SetSingleClickActive(false);
    ASSERT_TRUE(d.manager.Execute("simSelectSimInterface"));
    for (const Step& s : c.steps) d.Press(s.x, y, s.button);
    ASSERT_EQ(d.picks.size(), c.steps.size());
    for (size_t i = 0; i < c.steps.size(); ++i) EXPECT_EQ(d.picks[i], c.steps[i].reported) << "press " << i;
    EXPECT_EQ(d.Running() == &d.pickInterface, c.runsAfter);
    d.manager.Abort();
    EXPECT_TRUE(d.manager.IsSingleClickActive());
  }
  EXPECT_EQ(d.resourceSelection.GetNode(0), holder);
}

// With a component selected plug-and-play starts at once; otherwise one
// press selects the outermost group around the clicked component (nothing
// on empty space) and then starts it.
TEST(PlugPlayPicks, PlugPlayStartsWithTheClickedAssembly) {
  PickDesk d;
  d.manager.RegisterCommand("simPlugPlay", &d.plugPlay);
  auto* outer = new rSimGroup;
  auto* inner = new rSimGroup;
  d.World()->AddLastChild(outer);
  outer->AddLastChild(inner);
  d.Solid(inner, "Part", 300.0, 0.0);
  rSimResource* loose = d.Solid(d.World(), "Loose", -300.0, 0.0);
  d.World()->UpdateGraph(false);
  const int partX = 400 + 90, looseX = 400 - 90, emptyX = 400, y = 300;

  d.Select({loose});
  ASSERT_TRUE(d.manager.Execute("simSelPlugPlay"));
  EXPECT_EQ(d.plugPlay.selectedAtRun, std::vector<rSimNode*>{loose});
  EXPECT_EQ(d.Running(), nullptr);

  d.resourceSelection.Clear();
  struct Case {
    int x;
    rSimNode* selected;
  } cases[] = {{partX, outer}, {looseX, loose}, {emptyX, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    d.plugPlay.selectedAtRun.clear();
    d.resourceSelection.Clear();
    ASSERT_TRUE(d.manager.Execute("simSelPlugPlay"));
    EXPECT_EQ(d.Running(), &d.pickPlugPlay);
    EXPECT_TRUE(d.plugPlay.selectedAtRun.empty());
    d.Press(c.x, y);
    EXPECT_EQ(d.plugPlay.selectedAtRun, std::vector<rSimNode*>{c.selected});
    EXPECT_EQ(d.Running(), nullptr);
  }
}

// The interface pick takes the whole click its press began: the release
// that follows is no click for the view's shortcuts. The plug-and-play pick
// hands the press over and leaves the click as it is.
TEST(PlugPlayPicks, OnlyTheInterfacePickCancelsTheClickThatFollows) {
  PickDesk d;
  d.manager.RegisterCommand("simPlugPlay", &d.plugPlay);
  d.Solid(d.World(), "Part", 0.0, 0.0);
  d.World()->UpdateGraph(false);
  struct Case {
    const char* command;
    bool clickKept;
  } cases[] = {{"simSelectSimInterface", false}, {"simSelPlugPlay", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    d.resourceSelection.Clear();
    ASSERT_TRUE(d.manager.Execute(c.command));
    ASSERT_NE(d.Running(), nullptr) << "the pick did not wait for a press";
    d.Press(400, 300);
    rCommandEvent release(rCommandEvent::Release, rCommandEvent::LeftButton | rCommandEvent::Click, 0, 400, 300);
    d.manager.ProcessEvent(&release, &d.view);
    EXPECT_EQ(release.TestState(rCommandEvent::Click), c.clickKept);
    d.manager.Abort();
  }
}

// Plug-and-play's own pick answers the outermost group around the component
// under the cursor, the component itself when it is in no group, and null
// over empty space.
TEST(PlugPlayPicks, PickResourceAnswersTheOutermostGroup) {
  PickDesk d;
  auto* outer = new rSimGroup;
  auto* inner = new rSimGroup;
  d.World()->AddLastChild(outer);
  outer->AddLastChild(inner);
  d.Solid(inner, "Part", 300.0, 0.0);
  rSimResource* loose = d.Solid(d.World(), "Loose", -300.0, 0.0);
  d.World()->UpdateGraph(false);
  rPlugPlayCommand plug;
  struct Case {
    int x;
    rSimNode* picked;
  } cases[] = {{400 + 90, outer}, {400 - 90, loose}, {400, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    d.view.UpdateCursor(c.x, 300);
    EXPECT_EQ(plug.PickResource(&d.view), c.picked);
  }
}

TEST(PlugPlayPicks, WithoutPlugPlayThePickWarnsAndEnds) {
  PickDesk d;
  rSimResource* part = d.Solid(d.World(), "Part", 0.0, 0.0);
  d.Select({part});
  d.manager.Execute("simSelPlugPlay");
  EXPECT_EQ(d.Running(), nullptr);
  ASSERT_EQ(d.warnings.size(), 1u);
  EXPECT_NE(d.warnings[0].find("simPlugPlay"), std::string::npos) << d.warnings[0];
}
