// Application contexts: saving the controller's focus into a context and
// restoring it, the list of selection groups, and the window of a context.
#include <QMainWindow>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "commandwidgetfixture.h"
#include "mainwindow/rappcontext.h"
#include "commandwidgets/rselectiontoolbar.h"
#include "service/rselection.h"
#include "service/rselectioncontroller.h"

namespace {

// Builds a controller with three selection groups and a context that lists them, so the tests can
// move the focus, save it into a context and compare what a restore brings back. The commander is
// declared first and so destroyed last, and the destructor body unregisters the selections while
// they still exist.
struct AppContextTest : ::testing::Test {
  AppContextTest() {
    for (rSelection* s : {&components, &points, &edges, &polygons}) commander.RegisterSelection(s);
    resources.AddSelection("SimResourceSelection");
    for (const char* cls : {"PointSelection", "EdgeSelection", "PolygonSelection"}) primitives.AddSelection(cls);
    nodes.AddSelection("SimResourceSelection");
    // A context refers to a group by the key given here, not by the group's own name such as
    // "Components". Two of the groups hold the same single class, so the tests compare group
    // pointers to tell them apart.
    ctrl().AddGroup("DefaultOrder", &resources);
    ctrl().AddGroup("SimNodeSelection", &nodes);
    ctrl().AddGroup("PrimitivesOrder", &primitives);
    // The order fixes the indexes the tests use: 0 "DefaultOrder", 1 "SimNodeSelection", 2
    // "PrimitivesOrder".
    for (const char* g : {"DefaultOrder", "SimNodeSelection", "PrimitivesOrder"}) context.AddSelGroup(g);
  }
  ~AppContextTest() override {
    for (rSelection* s : {&components, &points, &edges, &polygons}) commander.UnRegisterSelection(s);
  }
  rSelectionController& ctrl() { return *commander.GetManager().GetSelectionController(); }
  // One state per class of the focused group, in class order, so the length also shows how many
  // classes the focus has.
  std::vector<int> States() {
    std::vector<int> out;
    for (int i = 0; i < ctrl().CurrentFocusCount(); ++i) out.push_back(ctrl().GetCurrentFocusState(i));
    return out;
  }

  rCommander commander;
  rSelection components{"SimResourceSelection"};
  rSelection points{"PointSelection"}, edges{"EdgeSelection"}, polygons{"PolygonSelection"};
  rSelectionGroup resources{"Components"}, nodes{"Nodes"}, primitives{"Geometric primitives"};
  rAppContext context;
};

TEST_F(AppContextTest, SavingAndRestoringGivesTheFocusBackWithItsStates) {
  rSelectionToolBar bar;  // follows the context the restore sets
  bar.SetCommandManager(&commander);
  context.Restore(&ctrl());
  ctrl().SetFocus("PrimitivesOrder");
  ctrl().SetCurrentFocusState(1, rSelectionController::Selected);
  ctrl().SetCurrentFocusState(0, rSelectionController::NotSelected);
  // NotSelected reads as 2 and Selected as 1; the third class was not set here and is already 2.
  ASSERT_EQ(States(), (std::vector<int>{2, 1, 2}));
  context.SaveState(&ctrl());
  EXPECT_EQ(context.GetCurrentGroup(), 2);

  // Another area takes over meanwhile.
  rAppContext other;
  other.AddSelGroup("DefaultOrder");
  other.Restore(&ctrl());
  ASSERT_EQ(ctrl().GetCurrentFocus(), &resources);
  EXPECT_EQ(bar.ClassButtons().size(), 1);

  // The controller now focuses a group with a single class, so the three states checked below can
  // only come from what the context saved.
  context.Restore(&ctrl());
  EXPECT_EQ(ctrl().GetCurrentFocus(), &primitives);
  EXPECT_EQ(States(), (std::vector<int>{2, 1, 2}));
  EXPECT_EQ(ctrl().GetContextCount(), 3);
  EXPECT_EQ(bar.ClassButtons().size(), 5);
}

TEST_F(AppContextTest, AFocusOutsideTheListSavesTheFirstGroup) {
  rAppContext narrow;
  narrow.AddSelGroup("SimNodeSelection");
  narrow.AddSelGroup("DefaultOrder");
  // Starts at 1 so that the 0 expected after the save shows a real change of index.
  narrow.SetCurrentGroup(1);
  ctrl().SetFocus("PrimitivesOrder");
  narrow.SaveState(&ctrl());
  EXPECT_EQ(narrow.GetCurrentGroup(), 0);
  narrow.Restore(&ctrl());
  EXPECT_EQ(ctrl().GetCurrentFocus(), &nodes);
}

TEST_F(AppContextTest, RestoringSetsNoMoreStatesThanTheGroupHasClassesAndAnEmptyListNoFocus) {
  ctrl().SetFocus("PrimitivesOrder");
  ctrl().SetCurrentFocusState(1, rSelectionController::Selected);
  ctrl().SetCurrentFocusState(0, rSelectionController::NotSelected);
  context.SaveState(&ctrl());  // three states: 2, 1, 2
  context.RemoveSelGroup(2);
  // Removing index 2 and inserting at 0 moves the others up: "PrimitivesOrder", "DefaultOrder",
  // "SimNodeSelection". The three saved states stay behind for a group they were not taken from.
  context.AddSelGroup("PrimitivesOrder", 0);
  context.SetCurrentGroup(1);  // "DefaultOrder": one class
  context.Restore(&ctrl());
  EXPECT_EQ(ctrl().GetCurrentFocus(), &resources);
  // The focus would select the group's one class; the first saved state
  // says not selected, and the other two have no class to go to.
  EXPECT_EQ(States(), (std::vector<int>{2}));

  rAppContext empty;
  empty.Restore(&ctrl());
  EXPECT_EQ(ctrl().GetContextCount(), 0);
  EXPECT_EQ(ctrl().GetCurrentFocus(), &resources);  // left as it was
}

TEST(AppContext, GroupsAreAppendedOrInsertedAndClearStateForgetsTheFocus) {
  rAppContext c;
  c.AddSelGroup("B");
  c.AddSelGroup("C", -1);
  c.AddSelGroup("A", 0);
  // An index past the end appends, as -1 does, giving A, B, C, Z.
  c.AddSelGroup("Z", 99);
  ASSERT_EQ(c.GetSelGroupCount(), 4);
  EXPECT_EQ(c.GetSelGroup(0), rString("A"));
  EXPECT_EQ(c.GetSelGroup(1), rString("B"));
  EXPECT_EQ(c.GetSelGroup(3), rString("Z"));
  c.RemoveSelGroup(1);
  c.RemoveSelGroup(7);  // out of range: nothing
  EXPECT_EQ(c.GetSelGroupCount(), 3);
  // A nonzero index, so the reset by ClearState can be seen.
  c.SetCurrentGroup(2);
  c.ClearState();
  EXPECT_EQ(c.GetCurrentGroup(), 0);
  EXPECT_TRUE(c.GetFocusStates().empty());
}

TEST(AppContext, TheFormIsTheWindowAboveTheOwner) {
  QMainWindow form;
  auto* panel = new QWidget(&form);
  auto* frame = new QWidget(panel);
  auto* onFrame = new rAppContext(frame);
  EXPECT_EQ(onFrame->GetFormA(), &form);
  // A plain QObject is no widget, so there is no window to find above it.
  QObject plain;
  auto* notWindowed = new rAppContext(&plain);
  EXPECT_EQ(notWindowed->GetFormA(), nullptr);
  delete notWindowed;
}

}  // namespace
