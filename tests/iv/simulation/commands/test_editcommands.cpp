// The simple editing commands of the simulation context, the node and
// component selections, and the stand-in for commands not built yet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../layoutfixture.h"
#include "rt/rtcmdevent.h"
#include "service/r3dwindowdata.h"
#include "simulation/commands/rclearworldcommand.h"
#include "simulation/commands/rcollisiontestcommand.h"
#include "simulation/commands/rcreatefunctionalitytonodecommand.h"
#include "simulation/commands/rlimittestcommand.h"
#include "simulation/commands/rnamecheckcommands.h"
#include "simulation/commands/rnotavailablecommand.h"
#include "simulation/commands/rsetnotesvisibilitycommand.h"
#include "simulation/commands/rsimnodeselectcommand.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/commands/rsimtoolselection.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/kinetrainit.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/wex/commands/rwexselection.h"

namespace {

using layoutfx::AddComponent;

// The desk of the loading tests with the commands and the node selection
// of this file registered as the program registers them.
struct EditDesk : layoutfx::Desk {
  // Runs after the members below are constructed, so every address handed out here belongs to a
  // finished object. The pool and resourceSelection keep hold of nodeSelection from here on, which
  // is why the destructor has to detach it again.
  EditDesk() {
    KinetraInit();
    manager.GetSelectionPool()->Register(&nodeSelection);
    resourceSelection.SetNodeSelection(&nodeSelection);
    manager.RegisterCommand("simClearWorld", &clear);
    manager.RegisterCommand("simSetNotesVisibility", &notes);
    manager.RegisterCommand("simCreateFunctionalityToNode", &create);
    manager.RegisterCommand("simCheckFunctionalityName", &checkFunc);
    manager.RegisterCommand("simGetUniqueResourceName", &unique);
    manager.RegisterCommand("simCheckResourceName", &checkName);
    manager.RegisterCommand("simLimitTest", &limit);
    manager.RegisterCommand("simExportBom", &missing);
    // Warnings raised through the manager end up as plain text in the warnings list, in the order
    // they arrive, so a test can check both their number and their wording.
    Connect(manager.GetWarningEvent(), this, &EditDesk::OnWarning, &client);
  }
  // The body runs while nodeSelection, resourceSelection and the manager are all still alive:
  // members die after it, the Desk base last. Detaching here keeps the base from being torn down
  // with a pointer to a node selection that is already gone.
  ~EditDesk() {
    resourceSelection.SetNodeSelection(nullptr);
    manager.GetSelectionPool()->UnRegister(&nodeSelection);
  }
  void OnWarning(int, const rString& text) { warnings.push_back(text.Str()); }

  rSimNodeSelection nodeSelection;
  rClearWorldCommand clear;
  rSetNotesVisibilityCommand notes;
  rCreateFunctionalityToNodeCommand create;
  rCheckFunctionalityNameCommand checkFunc;
  rGetUniqueResourceNameCommand unique;
  rCheckResourceNameCommand checkName;
  rLimitTestCommand limit;
  // The text becomes the start of the warning: it is followed by " is not available yet."
  rNotAvailableCommand missing{"Export bill of materials"};
  std::vector<std::string> warnings;
};

}  // namespace

TEST(NotAvailableCommand, WarnsAndChangesNothing) {
  EditDesk desk;
  // Building the desk may leave the world marked as modified; clearing the flag first makes the
  // check below speak for the command alone.
  desk.manager.ClearWorldModified();
  ASSERT_TRUE(desk.manager.Execute("simExportBom"));
  ASSERT_EQ(desk.warnings.size(), 1u);
  EXPECT_EQ(desk.warnings[0], "Export bill of materials is not available yet.");
  EXPECT_FALSE(desk.manager.IsWorldModified());
  EXPECT_TRUE(desk.missing.DoesNotChangeWorld());
  EXPECT_FALSE(desk.manager.IsInsideCommand());
}

TEST(SelectionClasses, CarryTheirPoolNames) {
  rSimToolSelection tool;
  rSimBaseSelection base;
  rWexProgramSelection program;
  rWexStatementSelection statement;
  rSimNodeSelection node;
  EXPECT_STREQ(tool.GetClass(), "SimToolSelection");
  EXPECT_STREQ(base.GetClass(), "SimBaseSelection");
  EXPECT_STREQ(program.GetClass(), "WexProgramSelection");
  EXPECT_STREQ(statement.GetClass(), "WexStatementSelection");
  EXPECT_STREQ(node.GetClass(), "SimNodeSelection");
}

// Nodes are picked in one selection and read back from the other as components, so the two must
// agree after each change made through either of them.
TEST(ResourceSelection, PresentsTheNodeSelectionAsComponents) {
  EditDesk desk;
  rSimResource* robot = AddComponent(desk.World(), "Robot");
  auto* link1 = new rSimLink;
  auto* link2 = new rSimLink;
  robot->AddLastChild(link1);
  robot->AddLastChild(link2);
  auto* group = new rSimGroup;
  desk.World()->AddLastChild(group);
  rSimResource* grouped = AddComponent(group, "Conveyor");
  auto* emptyGroup = new rSimGroup;
  desk.World()->AddLastChild(emptyGroup);

  // FindGroup climbs from a node to the unit that is selected as a whole. A link yields its
  // component, a component inside a group yields the group and not itself, a group yields itself
  // even when empty, and the world belongs to nothing.
  EXPECT_EQ(rSimResourceSelection::FindGroup(link1), robot);
  EXPECT_EQ(rSimResourceSelection::FindGroup(grouped), group);
  EXPECT_EQ(rSimResourceSelection::FindGroup(emptyGroup), emptyGroup);
  EXPECT_EQ(rSimResourceSelection::FindGroup(desk.World()), nullptr);

  int changed = 0;
  struct Counter {
    int* n;
    void On(rSelection*) { ++*n; }
  } counter{&changed};
  rEventClient client;
  Connect(desk.resourceSelection.GetSelectionChangedEvent(), &counter, &Counter::On, &client);

  // Both links resolve to robot, so two selected nodes count as one component. The change event
  // still arrives twice, although the second node adds no new component.
  desk.nodeSelection.SetCurrentNode(link1);
  desk.nodeSelection.AddNode(link2);
  EXPECT_EQ(desk.nodeSelection.Count(), 2);
  EXPECT_EQ(desk.resourceSelection.Count(), 1);  // two links of one component
  EXPECT_EQ(desk.resourceSelection.GetActiveNode(), robot);
  EXPECT_EQ(changed, 2);
  EXPECT_FALSE(desk.resourceSelection.AddNode(link2));  // its component is in
  // The conveyor is accepted, but shows up as its group at index 1, behind robot at index 0. An
  // index past the end, here 2, gives nullptr.
  EXPECT_TRUE(desk.resourceSelection.AddNode(grouped));
  EXPECT_EQ(desk.resourceSelection.GetNode(1), group);
  EXPECT_EQ(desk.resourceSelection.GetNode(2), nullptr);

  // A destroyed node leaves both selections.
  delete group;
  EXPECT_EQ(desk.resourceSelection.Count(), 1);
  // Setting no active node through the component view empties the node selection beneath it too,
  // so link1 and link2 both go.
  desk.resourceSelection.SetActiveNode(nullptr);
  EXPECT_EQ(desk.nodeSelection.Count(), 0);
  EXPECT_EQ(desk.resourceSelection.GetActiveNode(), nullptr);
}

TEST(ClearWorldCommand, AnnouncesEveryComponentAndEmptiesTheWorld) {
  EditDesk desk;
  rSimResource* outer = AddComponent(desk.World(), "Outer");
  AddComponent(outer, "Inner");
  AddComponent(desk.World(), "Last");
  // The layout address, the selection and the modified flag are all given a value before the run,
  // so that finding them empty afterwards proves the command reset them.
  desk.worldSelection.GetLayoutUri().SetValue(rUri("/tmp/some.layout"));
  desk.resourceSelection.SetActiveNode(outer);

  std::vector<std::string> removed;
  int worldChanged = 0;
  struct Listener {
    std::vector<std::string>* names;
    int* changed;
    // The name is read inside the handler, so the component must still be intact when its removal
    // is announced; announcing after deletion would break listeners like this one.
    void Removed(rSimResource* r) { names->push_back(r->GetName(nullptr)); }
    // Adds 1 for an event without a component and 100 for one that names a component. A total of 1
    // therefore means exactly one event, carrying null, for the whole world.
    void Changed(rSimResource* r) { *changed += r ? 100 : 1; }
  } listener{&removed, &worldChanged};
  rEventClient client;
  Connect(desk.worldSelection.GetResourceRemovedEvent(), &listener, &Listener::Removed, &client);
  Connect(desk.worldSelection.GetResourceChangedEvent(), &listener, &Listener::Changed, &client);
  desk.manager.SetWorldModified();

  ASSERT_TRUE(desk.manager.Execute("simClearWorld"));
  // Parents are announced before their children and siblings in world order: Outer, then its child
  // Inner, then Last.
  EXPECT_EQ(removed, (std::vector<std::string>{"Outer", "Inner", "Last"}));
  EXPECT_EQ(worldChanged, 1);
  EXPECT_EQ(desk.TopCount(), 0);
  EXPECT_EQ(desk.resourceSelection.Count(), 0);
  EXPECT_TRUE(desk.worldSelection.GetLayoutUri().GetValue().GetString().IsEmpty());
  EXPECT_FALSE(desk.manager.IsWorldModified());

  // An empty world is cleared just the same.
  ASSERT_TRUE(desk.manager.Execute("simClearWorld"));
  // The second run announces the change again with null, taking the total from 1 to 2, though
  // there was nothing to remove.
  EXPECT_EQ(worldChanged, 2);
}

TEST(SetNotesVisibilityCommand, EachRunInvertsAndAnnounces) {
  EditDesk desk;
  std::vector<bool> seen;
  struct Listener {
    std::vector<bool>* seen;
    void On(bool v) { seen->push_back(v); }
  } listener{&seen};
  rEventClient client;
  Connect(desk.notes.GetVisibilityEvent(), &listener, &Listener::On, &client);
  // Visibility starts off, which is why two runs announce true and then false.
  EXPECT_FALSE(desk.notes.GetVisibility());
  desk.manager.ClearWorldModified();
  ASSERT_TRUE(desk.manager.Execute("simSetNotesVisibility"));
  EXPECT_TRUE(desk.notes.IsChecked());
  EXPECT_TRUE(desk.manager.IsWorldModified()) << "a toggle ends as a command that changes the world";
  ASSERT_TRUE(desk.manager.Execute("simSetNotesVisibility"));
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  EXPECT_FALSE(desk.notes.IsChecked());
}

// The new number is one above the highest in use, not the first gap: "Robot #5" alone leads to
// "Robot #6". Case is ignored when comparing, but the asked spelling is kept, so "robot" becomes
// "robot #3". Two plain "Robot" entries already lead to #3. Only the last suffix counts as the
// number: asking for "A #2" beside "A #2 #3" gives "A #2 #4". A number too long for 64 bits is
// held at 9223372036854775807, and one more is 9223372036854775808.
TEST(NameCommands, UniqueResourceNames) {
  struct Case {
    std::vector<const char*> world;
    const char* asked;
    const char* expected;
  } cases[] = {
      {{"Robot", "Robot #2"}, "Robot", "Robot #3"},
      {{"Robot", "Robot #2"}, "robot", "robot #3"},
      {{}, "Robot", "Robot"},
      {{"Robot", "Robot"}, "Robot", "Robot #3"},
      {{"Robot #5"}, "Robot", "Robot #6"},
      {{"A #2 #3"}, "A #2", "A #2 #4"},
      {{"Robot #1500000000"}, "Robot", "Robot #1500000001"},
      {{"Robot #99999999999999999999"}, "Robot", "Robot #9223372036854775808"},
  };
  for (const Case& c : cases) {
    // A fresh desk for each case keeps the names of one world from raising the numbers of the
    // next.
    EditDesk desk;
    for (const char* n : c.world) AddComponent(desk.World(), n);
    rString name(c.asked);
    // The parameter holds a reference, so name carries the wish in and the unique name out.
    ASSERT_TRUE(desk.manager.Execute("simGetUniqueResourceName", 3, new rTEventParam1<rString&>(name)));
    EXPECT_EQ(name.Str(), c.expected) << c.asked;
  }
}

// Unlike the search for a unique name, this one respects case and trailing spaces. It also
// descends the tree, finding Gripper below Robot.
TEST(NameCommands, CheckResourceNameIsExact) {
  EditDesk desk;
  rSimResource* robot = AddComponent(desk.World(), "Robot");
  AddComponent(robot, "Gripper");
  struct Case {
    rSimNode* root;
    const char* name;
    bool found;
  } cases[] = {{desk.World(), "Gripper", true}, {desk.World(), "robot", false}, {desk.World(), "Robot ", false},
               {nullptr, "Robot", false}};
  for (const Case& c : cases) {
    rString name(c.name);
    // Starts as the opposite of the expected answer, so the command has to write the result
    // itself, even for a null root, where true must turn into false.
    bool found = !c.found;
    ASSERT_TRUE(desk.manager.Execute("simCheckResourceName", 3,
                                     new rTEventParam3<rSimNode*, rString&, bool&>(c.root, name, found)));
    EXPECT_EQ(found, c.found) << c.name;
  }
}

TEST(CreateFunctionalityToNodeCommand, AddsANamedBehaviourOrReportsTheType) {
  EditDesk desk;
  rSimResource* robot = AddComponent(desk.World(), "Robot");
  std::vector<rFunctionality*> created;
  struct Listener {
    std::vector<rFunctionality*>* list;
    void On(rFunctionality* f) { list->push_back(f); }
  } listener{&created};
  rEventClient client;
  Connect(desk.create.GetFunctionalityCreatedEvent(), &listener, &Listener::On, &client);

  auto run = [&](const char* type, rSimNode* node) {
    return desk.manager.Execute("simCreateFunctionalityToNode", 3, new rTEventParam2<const char*, rSimNode*>(type, node));
  };
  ASSERT_TRUE(run("rSimContainer", robot));
  ASSERT_TRUE(run("rSimContainer", robot));
  // Each successful creation fires the event once; the list is compared again at the end to show
  // that the failed runs added nothing.
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0]->GetNode(), robot);
  EXPECT_STREQ(created[0]->GetName(), "rSimContainer");
  EXPECT_STREQ(created[1]->GetName(), "rSimContainer_2");  // made unique in the component

  // A behaviour named like an existing suffixed one gets a second suffix.
  created[0]->SetName("rSimContainer_2");
  created[1]->SetName("rSimContainer_2");
  // The suffix is appended to the whole name and an existing one is not counted up:
  // "rSimContainer_2" becomes "rSimContainer_2_2", not "rSimContainer_3".
  EXPECT_TRUE(rCheckFunctionalityNameCommand::MakeUnique(created[1]));
  EXPECT_STREQ(created[1]->GetName(), "rSimContainer_2_2");

  desk.lastError.clear();
  // An unknown type does not make Execute fail; the failure is reported only through the error
  // text.
  ASSERT_TRUE(run("NoSuchBehaviour", robot));
  EXPECT_EQ(desk.lastError, "Failed to create functionality of type NoSuchBehaviour");
  desk.lastError.clear();
  // Without a node the command does nothing and stays silent: no error text and no event, so the
  // count remains 2.
  ASSERT_TRUE(run("rSimContainer", nullptr));
  EXPECT_TRUE(desk.lastError.empty());
  EXPECT_EQ(created.size(), 2u);
}

TEST(LimitTestCommand, AsksTheJointCheckOnlyWhileOn) {
  EditDesk desk;
  rSimResource* robot = AddComponent(desk.World(), "Robot");
  rString message;
  // No joint check installed: nothing to test.
  EXPECT_TRUE(desk.limit.TestLimits(desk.World(), message));

  // The joint check is handed a behaviour, so the robot needs one before the check can be reached.
  robot->AddFunctionality(rFunctionalityFactory().NewInstance("rSimContainer"));
  rLimitTestCommand::SetLimitCheck([](rFunctionality*, rString& joint) {
    joint = "J2";
    return false;
  });
  EXPECT_FALSE(desk.limit.TestLimits(desk.World(), message));
  EXPECT_EQ(message.Str(), "Joint J2 in component Robot exceeded limits.");

  // Limit testing starts switched on, so one run turns it off, in the command and in the
  // application alike. TestLimits then passes although the failing check is still installed.
  ASSERT_TRUE(desk.manager.Execute("simLimitTest"));
  EXPECT_FALSE(desk.limit.IsChecked());
  EXPECT_FALSE(desk.application.GetLimitTest());
  EXPECT_TRUE(desk.limit.TestLimits(desk.World(), message));
  // The check is static and outlives this desk; left in place it would make limit tests in later
  // cases fail.
  rLimitTestCommand::SetLimitCheck(nullptr);
}

TEST(CollisionTestCommand, StopsWhenTheTestedComponentDies) {
  EditDesk desk;
  rCollisionTestCommand collision;
  desk.manager.RegisterCommand("simCollisionTest", &collision);
  collision.CollisionTest();  // off: nothing happens
  rSimResource* robot = AddComponent(desk.World(), "Robot");
  // Naming a component to test is enough to enable the test, without running the command.
  collision.SetTestedResource(robot);
  EXPECT_TRUE(collision.IsTestEnabled());
  collision.CollisionTest();
  delete robot;
  // The command notices the deletion and drops its pointer, so the next CollisionTest has no dead
  // component to touch.
  EXPECT_EQ(collision.GetTestedResource(), nullptr);
  collision.CollisionTest();  // the test has stopped by itself

  // A run while on switches checking off.
  ASSERT_TRUE(desk.manager.Execute("simCollisionTest"));
  EXPECT_FALSE(collision.IsTestEnabled());
  EXPECT_FALSE(collision.IsChecked());
  // The command is declared after the desk and so is destroyed before it; it must leave the
  // manager while both still exist.
  desk.manager.UnRegisterCommand("simCollisionTest");
}

TEST(SimNodeSelectCommand, PickNodeNeedsAWindowAndAHit) {
  EditDesk desk;
  rSimNodeSelectCommand select;
  desk.manager.RegisterCommand("simNodeSelect", &select);
  EXPECT_EQ(select.PickNode(nullptr), nullptr);
  r3dWindowData window;
  // A window on its own is not enough: with nothing to search and no area to aim in, the pick ends
  // in nullptr just as it does without a window.
  EXPECT_EQ(select.PickNode(&window), nullptr);  // no graph, no viewport
  desk.manager.UnRegisterCommand("simNodeSelect");
}
