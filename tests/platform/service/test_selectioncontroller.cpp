// The selection controller's save stack and its binding to a command manager.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controllerbinding.h"
#include "service/rcommandevent.h"
#include "service/rselection.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "service/rselectioncontroller.h"

namespace {

// A command that saves the controller's state for its run, as
// the view tools do; its state may fail the run.
class BracketCommand : public rCommand {
public:
  BracketCommand() : rCommand(RunOnce) { AddState(&BracketCommand::Run); }
  void Open() override { GetCommandManager()->GetSelectionController()->Push(); }
  void Close() override { GetCommandManager()->GetSelectionController()->Pop(); }
  bool fail = false;
  int depthInside = -1;

private:
  void Run() {
    depthInside = GetCommandManager()->GetSelectionController()->GetStackDepth();
    if (fail) throw rCommandFailureException("No WindowData");
  }
};

}  // namespace

TEST(SelectionController, PushAndPopNestAndAnUnbalancedPopIsHarmless) {
  rSelectionController c;
  EXPECT_FALSE(c.Pop());
  c.Push();
  c.Push();
  EXPECT_EQ(c.GetStackDepth(), 2);
  EXPECT_TRUE(c.Pop());
  EXPECT_TRUE(c.Pop());
  EXPECT_FALSE(c.Pop());
  EXPECT_EQ(c.GetStackDepth(), 0);
}

TEST(SelectionController, CommandRunsLeaveTheStackBalancedWhetherTheyEndOrFail) {
  rCommandManager manager;
  rSelectionController* c = manager.GetSelectionController();
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failing run" : "normal run");
    BracketCommand cmd;
    cmd.fail = fail;
    EXPECT_EQ(manager.Execute(&cmd), !fail);
    EXPECT_EQ(cmd.depthInside, 1);
    EXPECT_EQ(c->GetStackDepth(), 0);
  }
}

TEST(SelectionController, ManagerHasItsOwnUntilOneIsSetAndNeverPointsAtADeadOne) {
  ExpectManagerBinding<rSelectionController>(&rCommandManager::GetSelectionController, &rCommandManager::SetSelectionController, /*resetWithOwn=*/false);
}

namespace {

// A selection class of a given class id.
class ClassSelection : public rSelection {
public:
  explicit ClassSelection(const char* classId) : rSelection(classId) {}
};

// The selection classes the tests use, with their names kept alive.
const char* const kPoints = "PointSelection";
const char* const kLines = "LineSelection";
const char* const kEdges = "EdgeSelection";
const char* const kPolygons = "PolygonSelection";
const char* const kResources = "SimResourceSelection";
const char* const kSets = "GeoSetSelection";

// A manager whose pool holds points, lines, edges, resources and sets (no
// polygons), and a controller with the groups of a geometry working area.
struct Fixture : rEventClient {
  Fixture() {
    for (rSelection* s : std::initializer_list<rSelection*>{&points, &lines, &edges, &resources, &sets}) pool()->Register(s);
    primitives.AddSelection(kPoints);
    primitives.AddSelection(kLines);
    primitives.AddSelection(kEdges);
    primitives.AddSelection(kPolygons);
    ctrl()->AddGroup("PrimitivesOrder", &primitives);
    ctrl()->AddGroup("GeoSetSelection", kSets);
    ctrl()->AddGroup("DefaultOrder", kResources);
    Connect(ctrl()->GetFocusEvent(), this, &Fixture::OnFocus, this);
    Connect(ctrl()->GetContextEvent(), this, &Fixture::OnContext, this);
  }
  rSelectionPool* pool() { return manager.GetSelectionPool(); }
  rSelectionController* ctrl() { return manager.GetSelectionController(); }
  std::vector<int> States() {
    std::vector<int> s;
    for (int i = 0; i < ctrl()->CurrentFocusCount(); ++i) s.push_back(ctrl()->GetCurrentFocusState(i));
    return s;
  }
  void OnFocus(rSelectionGroup* g, rSelectionController::FocusAction a, int index) {
    focus.push_back((g ? std::string(g->GetName().c_str()) : std::string("none")) + ":" + std::to_string(int(a)) + ":" +
                    std::to_string(index));
  }
  void OnContext(rSelectionController* c) { contexts.push_back(c->GetContextCount()); }

  // The logs outlive the groups, whose death may still signal.
  std::vector<std::string> focus;
  std::vector<int> contexts;
  rCommandManager manager;
  ClassSelection points{kPoints}, lines{kLines}, edges{kEdges}, resources{kResources}, sets{kSets};
  rSelectionGroup primitives{"Geometric primitives"};
};

}  // namespace

TEST(SelectionController, GroupsAreRegisteredUnderTheirOrderNames) {
  Fixture f;
  rSelectionController* c = f.ctrl();
  EXPECT_EQ(f.primitives.GetName(), "PrimitivesOrder");
  EXPECT_EQ(f.primitives.GetDescription(), "Geometric primitives");
  ASSERT_EQ(c->GetGroupCount(), 3);
  // The table is in the order of the names, not of registration.
  EXPECT_EQ(c->GetGroupAt(0)->GetName(), "DefaultOrder");
  EXPECT_EQ(c->GetGroupAt(1)->GetName(), "GeoSetSelection");
  EXPECT_EQ(c->GetGroupAt(2), &f.primitives);
  rSelectionGroup* sets = c->GetGroup("GeoSetSelection");
  ASSERT_NE(sets, nullptr);
  EXPECT_EQ(sets->GetSelectionCount(), 1);
  EXPECT_EQ(sets->GetSelection(0), kSets);
  EXPECT_EQ(sets->GetDescription(), kSets);
  EXPECT_EQ(c->GetGroup("Nothing"), nullptr);

  // Taken names, a group registered twice, empty names and null are refused.
  rSelectionGroup other("Other");
  EXPECT_FALSE(c->AddGroup("DefaultOrder", &other));
  EXPECT_FALSE(c->AddGroup("Again", &f.primitives));
  EXPECT_FALSE(c->AddGroup("", &other));
  EXPECT_FALSE(c->AddGroup("X", static_cast<rSelectionGroup*>(nullptr)));
  EXPECT_EQ(c->AddGroup("DefaultOrder", kPoints), nullptr);
  EXPECT_FALSE(f.primitives.AddSelection(kPoints));  // a group names a class once
  EXPECT_FALSE(f.primitives.AddSelection(""));

  struct Groups : rEventClient {
    void On(const char* name, rSelectionGroup* g, bool registered) {
      seen.push_back(std::string(registered ? "+" : "-") + name);
      last = g;
    }
    std::vector<std::string> seen;
    rSelectionGroup* last = nullptr;
  } groups;
  Connect(c->GetGroupEvent(), &groups, &Groups::On, &groups);
  {
    rSelectionGroup temp("Temporary");
    EXPECT_TRUE(c->AddGroup("TempOrder", &temp));
    EXPECT_EQ(groups.last, &temp);
  }  // dies while registered: it leaves
  EXPECT_EQ(c->GetGroup("TempOrder"), nullptr);
  EXPECT_TRUE(c->RemoveGroup("GeoSetSelection"));  // owned: deleted after the event
  EXPECT_FALSE(c->RemoveGroup("GeoSetSelection"));
  EXPECT_EQ(groups.seen, (std::vector<std::string>{"+TempOrder", "-TempOrder", "-GeoSetSelection"}));
  EXPECT_EQ(c->GetGroupCount(), 2);

  // Enabling goes through the group's event.
  struct Enabled : rEventClient {
    void On(rSelectionGroup*, bool on) { seen.push_back(on); }
    std::vector<bool> seen;
  } enabled;
  Connect(f.primitives.GetEnabledEvent(), &enabled, &Enabled::On, &enabled);
  EXPECT_TRUE(c->SetGroupEnabled("PrimitivesOrder", false));
  EXPECT_TRUE(c->SetGroupEnabled("PrimitivesOrder", false));  // no change, no event
  EXPECT_TRUE(c->SetGroupEnabled("PrimitivesOrder", true));
  EXPECT_FALSE(c->SetGroupEnabled("Nothing", true));
  EXPECT_EQ(enabled.seen, (std::vector<bool>{false, true}));
}

TEST(SelectionController, FocusStatesFollowThePoolAndMoveTheCurrentClass) {
  Fixture f;
  rSelectionController* c = f.ctrl();
  EXPECT_EQ(c->GetCurrentFocus(), nullptr);
  EXPECT_EQ(c->CurrentFocusCount(), 0);
  EXPECT_FALSE(c->SetCurrentFocusState(0, rSelectionController::Selected));

  // The group gets the focus: its first available class is selected, the
  // class the pool lacks is unavailable, and the pool follows.
  ASSERT_TRUE(c->SetCurrentFocusGroup("PrimitivesOrder"));
  EXPECT_EQ(c->GetCurrentFocusGroup(), &f.primitives);
  EXPECT_EQ(f.States(), (std::vector<int>{1, 2, 2, 3}));
  EXPECT_EQ(f.pool()->GetCurrent(), &f.points);
  EXPECT_EQ(c->GetFocusSelection(1), &f.lines);
  EXPECT_EQ(c->GetFocusSelection(3), nullptr);

  // Selecting another class makes it current; deselecting the current one
  // moves the current class to the first still selected, then to none.
  EXPECT_TRUE(c->SetCurrentFocusState(2, rSelectionController::Selected));
  EXPECT_EQ(f.pool()->GetCurrent(), &f.edges);
  EXPECT_TRUE(c->SetCurrentFocusState(2, rSelectionController::NotSelected));
  EXPECT_EQ(f.pool()->GetCurrent(), &f.points);
  EXPECT_TRUE(c->SetCurrentFocusState(0, rSelectionController::NotSelected));
  EXPECT_EQ(f.pool()->GetCurrent(), nullptr);
  EXPECT_FALSE(c->SetCurrentFocusState(3, rSelectionController::Selected));  // unavailable
  EXPECT_FALSE(c->SetCurrentFocusState(4, rSelectionController::Selected));
  EXPECT_FALSE(c->SetCurrentFocusState(0, rSelectionController::FocusGroup));
  EXPECT_EQ(c->GetCurrentFocusState(4), 0);

  // A class made current elsewhere shows selected.
  f.pool()->SetCurrent(&f.lines);
  EXPECT_EQ(f.States(), (std::vector<int>{2, 1, 2, 3}));

  // A group holding the current class gives it the selection.
  f.pool()->SetCurrent(&f.sets);
  ASSERT_TRUE(c->SetFocus("DefaultOrder"));
  EXPECT_EQ(f.pool()->GetCurrent(), &f.resources);
  f.pool()->SetCurrent(&f.edges);
  ASSERT_TRUE(c->SetFocus(&f.primitives));
  EXPECT_EQ(f.States(), (std::vector<int>{2, 2, 1, 3}));
  EXPECT_EQ(f.pool()->GetCurrent(), &f.edges);
  EXPECT_FALSE(c->SetCurrentFocusGroup("Nothing"));
  rSelectionGroup stranger("Stranger");
  EXPECT_FALSE(c->SetFocus(&stranger));

  EXPECT_EQ(f.focus, (std::vector<std::string>{"PrimitivesOrder:0:-1", "PrimitivesOrder:1:2", "PrimitivesOrder:2:2",
                                               "PrimitivesOrder:2:0", "PrimitivesOrder:1:1", "DefaultOrder:0:-1",
                                               "PrimitivesOrder:0:-1"}));

  // A class added to the focus group gets a state at once.
  f.primitives.AddSelection(kResources);
  EXPECT_EQ(f.States(), (std::vector<int>{2, 2, 1, 3, 2}));

  // Removing the focus group leaves no focus.
  c->RemoveGroup("PrimitivesOrder");
  EXPECT_EQ(c->GetCurrentFocus(), nullptr);
  EXPECT_EQ(f.focus.back(), "none:0:-1");
}

TEST(SelectionController, AContextSessionSetsTheContextAndKeepsTheFocusInIt) {
  Fixture f;
  rSelectionController* c = f.ctrl();
  c->SetFocus("DefaultOrder");
  {
    rSelectionController::ContextSession session(c);
    session.AddGroup("PrimitivesOrder");
    session.AddGroup("Unknown");  // left out
    session.AddGroup("GeoSetSelection");
    session.AddGroup("PrimitivesOrder");  // once only
    EXPECT_EQ(c->GetContextCount(), 0);  // applied when the session closes
  }
  ASSERT_EQ(c->GetContextCount(), 2);
  EXPECT_EQ(c->GetContextGroup(0), &f.primitives);
  EXPECT_EQ(c->GetContextGroup(1), c->GetGroup("GeoSetSelection"));
  EXPECT_EQ(c->GetContextGroup(2), nullptr);
  EXPECT_EQ(f.contexts, (std::vector<int>{2}));
  // The focus group was not offered: the first group of the context has it.
  EXPECT_EQ(c->GetCurrentFocus(), &f.primitives);

  // A focus inside the new context stays; an empty context keeps the focus.
  c->SetFocus("GeoSetSelection");
  {
    rSelectionController::ContextSession session(c);
    session.AddGroup("DefaultOrder");
    session.AddGroup("GeoSetSelection");
    session.Close();
    session.AddGroup("PrimitivesOrder");  // after Close: ignored
  }
  EXPECT_EQ(c->GetContextCount(), 2);
  EXPECT_EQ(c->GetCurrentFocus(), c->GetGroup("GeoSetSelection"));
  { rSelectionController::ContextSession empty(c); }
  EXPECT_EQ(c->GetContextCount(), 0);
  EXPECT_EQ(c->GetCurrentFocus(), c->GetGroup("GeoSetSelection"));
  EXPECT_EQ(f.contexts, (std::vector<int>{2, 2, 0}));

  // A context group that is removed leaves the context.
  { rSelectionController::ContextSession s(c); s.AddGroup("DefaultOrder"); s.AddGroup("PrimitivesOrder"); }
  c->RemoveGroup("DefaultOrder");
  ASSERT_EQ(c->GetContextCount(), 1);
  EXPECT_EQ(c->GetContextGroup(0), &f.primitives);
}

TEST(SelectionController, SavedFocusOfAWorkingAreaComesBack) {
  // What an application context does when it is left and entered again.
  Fixture f;
  rSelectionController* c = f.ctrl();
  rSelectionGroup three("Three");
  three.AddSelection(kPoints);
  three.AddSelection(kLines);
  three.AddSelection(kEdges);
  c->AddGroup("ThreeOrder", &three);
  const char* const names[] = {"DefaultOrder", "GeoSetSelection", "ThreeOrder"};
  auto restore = [&](int group, const std::vector<bool>& saved) {
    {
      rSelectionController::ContextSession s(c);
      for (const char* n : names) s.AddGroup(n);
    }
    c->SetCurrentFocusGroup(names[group]);
    for (int i = 0; i < int(saved.size()) && i < c->CurrentFocusCount(); ++i)
      c->SetCurrentFocusState(i, saved[std::size_t(i)] ? rSelectionController::Selected : rSelectionController::NotSelected);
  };
  restore(2, {});
  c->SetCurrentFocusState(1, rSelectionController::Selected);
  c->SetCurrentFocusState(0, rSelectionController::NotSelected);
  // Save: the focus is the third group, its second class selected.
  std::vector<bool> saved;
  for (int i = 0; i < c->CurrentFocusCount(); ++i) saved.push_back(c->GetCurrentFocusState(i) == 1);
  ASSERT_EQ(saved, (std::vector<bool>{false, true, false}));
  // Elsewhere meanwhile.
  { rSelectionController::ContextSession s(c); s.AddGroup("PrimitivesOrder"); }
  c->SetCurrentFocusState(2, rSelectionController::Selected);
  // Back, with one saved state too many: only as many as the group has.
  saved.push_back(true);
  restore(2, saved);
  EXPECT_EQ(c->GetCurrentFocus(), &three);
  EXPECT_EQ(f.States(), (std::vector<int>{2, 1, 2}));
  EXPECT_EQ(f.pool()->GetCurrent(), &f.lines);
}

TEST(SelectionController, PopRestoresTheFocusACommandChanged) {
  Fixture f;
  rSelectionController* c = f.ctrl();
  c->SetFocus("PrimitivesOrder");
  c->SetCurrentFocusState(1, rSelectionController::Selected);
  c->Push();
  c->SetFocus("DefaultOrder");
  c->Push();
  c->SetFocus(static_cast<rSelectionGroup*>(nullptr));
  EXPECT_TRUE(c->Pop());
  EXPECT_EQ(c->GetCurrentFocus(), c->GetGroup("DefaultOrder"));
  EXPECT_TRUE(c->Pop());
  EXPECT_EQ(c->GetCurrentFocus(), &f.primitives);
  EXPECT_EQ(f.States(), (std::vector<int>{1, 1, 2, 3}));
  EXPECT_EQ(f.pool()->GetCurrent(), &f.lines);
  EXPECT_FALSE(c->Pop());
  // A saved group that went meanwhile restores no focus.
  c->SetFocus("GeoSetSelection");
  c->Push();
  c->SetFocus("DefaultOrder");
  c->RemoveGroup("GeoSetSelection");
  EXPECT_TRUE(c->Pop());
  EXPECT_EQ(c->GetCurrentFocus(), nullptr);
}

TEST(SelectionController, TabShortcutsCycleTheContextGroups) {
  Fixture f;
  rSelectionController* c = f.ctrl();
  {
    rSelectionController::ContextSession s(c);
    s.AddGroup("PrimitivesOrder");
    s.AddGroup("GeoSetSelection");
    s.AddGroup("DefaultOrder");
  }
  ASSERT_EQ(c->GetCurrentFocus(), &f.primitives);
  struct Case {
    int type, state, key;
    bool handled;
    const char* focus;
  };
  const Case cases[] = {
      {rCommandEvent::Shortcut, 0, rSelectionController::TabKey, true, "GeoSetSelection"},
      {rCommandEvent::Shortcut, 0, rSelectionController::TabKey, true, "DefaultOrder"},
      {rCommandEvent::Shortcut, 0, rSelectionController::TabKey, true, "PrimitivesOrder"},  // round the end
      {rCommandEvent::Shortcut, rCommandEvent::Shift, rSelectionController::TabKey, true, "DefaultOrder"},
      {rCommandEvent::Shortcut, rCommandEvent::Ctrl, rSelectionController::TabKey, false, "DefaultOrder"},
      {rCommandEvent::KeyDown, 0, rSelectionController::TabKey, false, "DefaultOrder"},
      {rCommandEvent::Shortcut, 0, 'A', false, "DefaultOrder"},
  };
  for (const Case& tc : cases) {
    rCommandEvent ev(tc.type, tc.state, tc.key, 0, 0);
    bool handled = false;
    c->ProcessEvent(&ev, nullptr, handled);
    EXPECT_EQ(handled, tc.handled);
    EXPECT_EQ(c->GetCurrentFocus()->GetName(), tc.focus);
  }
  // The view hands its shortcuts to the command manager, which gives the
  // controller the first say.
  rCommandEvent viaManager(rCommandEvent::Shortcut, 0, rSelectionController::TabKey, 0, 0);
  f.manager.ProcessEvent(&viaManager, nullptr);
  EXPECT_EQ(c->GetCurrentFocus()->GetName(), "PrimitivesOrder");
  f.manager.ProcessEvent(&viaManager, nullptr);
  EXPECT_EQ(c->GetCurrentFocus()->GetName(), "GeoSetSelection");
  c->SetFocus("DefaultOrder");

  c->SetShortcutsEnabled(false);
  rCommandEvent tab(rCommandEvent::Shortcut, 0, rSelectionController::TabKey, 0, 0);
  bool handled = false;
  c->ProcessEvent(&tab, nullptr, handled);
  EXPECT_FALSE(handled);
  EXPECT_EQ(c->GetCurrentFocus()->GetName(), "DefaultOrder");
}
