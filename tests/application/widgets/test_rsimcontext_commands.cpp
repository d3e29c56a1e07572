// The simulation context with a command manager: every name of its command
// table resolves, the selections and their entries, the group and ungroup
// states, a layout loaded, run and reset through the context, the catalogue
// listeners on the GUI thread, the floor, the lights and the settings.
#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/rassert.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "commands/rcommander.h"
#include "startup/rqthooks.h"
#include "simcontext/rsimcontext.h"
#include "rt/rtcommand.h"
#include "scene/rcmdevent.h"
#include "scene/rdsgtraverser.h"
#include "scene/rgeocontainer.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "service/rmodelingcommands.h"
#include "service/rnavigationcommands.h"
#include "service/rselection.h"
#include "simulation/commands/rdatacountcommand.h"
#include "simulation/commands/rexportbomcommand.h"
#include "simulation/commands/rloadgeometryasresourcecommand.h"
#include "simulation/commands/rloadlayoutcommand.h"
#include "simulation/commands/rmaillayoutcommand.h"
#include "simulation/commands/rnotavailablecommand.h"
#include "simulation/commands/rresourcesnapcommand.h"
#include "simulation/commands/rsimattachcommand.h"
#include "simulation/commands/rresourcetranslatecommand.h"
#include "simulation/commands/rtoolselectcommand.h"
#include "simulation/commands/rwritelayoutgeometrycommand.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimlayoutloader.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/wex/commands/rwexselectcommands.h"
#include "testsupport.h"

namespace {

// Two tests share this list: one looks each name up in a live context, the other checks after
// teardown that none of them resolves. The resolving test fixes both this size and the command
// table's count at 112, so a new command needs its name here and both numbers raised. A name
// listed twice would keep the size right while leaving some other name unchecked.
const std::vector<const char*> kNames = {
      "simNavigate",
      "simOrbit",
      "simPan",
      "simZoom",
      "simLoadLayout",
      "simLoadLayoutToPos",
      "simSaveLayout",
      "simSaveComponent",
      "simSaveComponentAs",
      "simSaveUnregisteredComponent",
      "simMailLayout",
      "simLoadGeometry",
      "selClickSelect",
      "selRectSelect",
      "simTranslate",
      "simRotate",
      "simOsnap",
      "simVector",
      "simMeasure",
      "simPlugPlay",
      "simSelPlugPlay",
      "simCenterView",
      "simCenterViewPick",
      "simComponentSelect",
      "simNodeSelect",
      "simResourceRotate",
      "simResourceTranslate",
      "simTranslateHandle",
      "simRotateHandle",
      "simFrameSelect",
      "simFrameTranslate",
      "simFrameRotate",
      "simFrameSnap",
      "simCheckResourceName",
      "simCheckResourceNames",
      "simCheckFeatureName",
      "simGetUniqueResourceName",
      "simCheckFunctionalityName",
      "simResourceCut",
      "simResourceCopy",
      "simResourcePaste",
      "simResourceDelete",
      "simResourceGroup",
      "simResourceUnGroup",
      "simConnectAbstractInterface",
      "simClearWorld",
      "simRotateLight",
      "simPositionSnap",
      "simOrientSnap",
      "simSetResourceMaterial",
      "simReparentResource",
      "simUnparentResource",
      "simCollisionTest",
      "simLimitTest",
      "simExportBom",
      "simSaveBitmap",
      "simSaveScreen",
      "simGeoSetSelect",
      "simSaveLayoutGeometry",
      "simCreateFunctionalityToNode",
      "simSetNotesVisibility",
      "simTranslateRobotTool",
      "simRotateRobotTool",
      "simTranslateRobotBase",
      "simRotateRobotBase",
      "wexJogJoint",
      "wexTranslateRobotWorld",
      "wexRotateRobotWorld",
      "SimTranslateRoutine",
      "SimRotateRoutine",
      "SimTranslateProgram",
      "SimRotateProgram",
      "SimSelectStatement",
      "SimTranslateStatement",
      "SimRotateStatement",
      "SimResourceSnap",
      "simSelectSimInterface",
      "simDataCount",
      "simHoldPoints",
      "geoMergePoints",
      "geoPolygonReverse",
      "geoPolygonExtrude",
      "geoPolygonTranslate",
      "geoPolygonCreate",
      "utilVectorLength",
      "utilVectorLengthHandle",
      "utilBoolValue",
      "utilDoubleValue",
      "geoLineCreate",
      "geoFeatureSelect",
      "geoFeatureCut",
      "geoFeatureCopy",
      "geoFeaturePaste",
      "geoPointSelect",
      "actCmdSelect",
      "simAttach",
      "simDetach",
      "geoFreezeFeature",
      "geoClipDivideFeature",
      "geoGeoSetMoveFeature",
      "geoBezierCurveCreate",
      "geoGeoSetReverse",
      "geoGeoSetMerge",
      "geoAssignTextureCoordinate",
      "geoGeoSetCopy",
      "geoGeoSetCut",
      "geoGeoSetPaste",
      "geoFeatureMerge",
      "geoMergeAdjacentPolygons",
      "geoMergeAdjacentPolygonsWithSeed",
      "geoCreateFeature",
      "geoPolygonToGeoset"
};

// A context registered on a command manager.
struct Desk {
  // Registration runs in the constructor body, when both members already exist, so a test can look
  // up commands and selections as soon as it has a Desk.
  Desk() { context.SetCommandManager(&commander); }
  // Looks the class up in the manager's pool on each call. Many callers use the result at once, so
  // they rely on the class being registered.
  rSelection* Selection(const char* cls) { return commander.GetManager().GetSelectionPool()->GetSelectionClass(cls); }
  // Declared before the context so that it is destroyed after it: members die in reverse order,
  // and the context still has a live manager when it takes its names and selections back. Swapping
  // the two would leave the context pointing at a dead commander.
  rCommander commander;
  rSimContext context;
};

// Gives the function text of an rNotAvailableCommand and an empty string for other commands. A
// null pointer also yields an empty string, because the cast of null is null, so an empty result
// alone does not prove that a working command exists; the edge delete check therefore pairs it
// with a cast to the expected type.
std::string Function(rCommand* c) {
  auto* na = dynamic_cast<rNotAvailableCommand*>(c);
  return na ? na->GetFunction().c_str() : "";
}

TEST(SimContextCommands, EveryNameOfTheTableResolvesThroughTheManager) {
  Desk d;
  EXPECT_EQ(d.context.GetCommandTable().Count(), 112);
  // Together with the table count above, this keeps the list and the table the same length, so the
  // loop below cannot pass merely because a new table entry was never listed here.
  ASSERT_EQ(kNames.size(), 112u);
  // The menu's and the tool bar's reset are their own, not a command.
  EXPECT_EQ(d.commander.GetCommand(rString("simResetSimulation")), nullptr);
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    rCommand* c = d.commander.GetCommand(rString(name));
    ASSERT_NE(c, nullptr);
    // Pointer equality, not just two non-null results: the manager must hand out the very object
    // the context's table holds, so that state such as enabled or active is the same whichever way
    // a caller reaches the command.
    EXPECT_EQ(c, d.context.FindTableCommand(name));
  }
  rCommand* navigate = d.commander.GetCommand(rString("simNavigate"));
  EXPECT_EQ(navigate->GetName(), rString("Navigate Camera"));
  // The option belongs to the command that the name resolves to, so it can be read without
  // executing anything. simSelectSimInterface is checked the same way further down, with 3.
  EXPECT_EQ(navigate->GetOption(), 1);
  EXPECT_NE(dynamic_cast<rResourceSnapCommand*>(d.commander.GetCommand(rString("SimResourceSnap"))), nullptr);
  EXPECT_EQ(d.commander.GetCommand(rString("simSelectSimInterface"))->GetOption(), 3);
  EXPECT_NE(dynamic_cast<rLoadLayoutCommand*>(d.commander.GetCommand(rString("simLoadLayout"))), nullptr);
  // Real commands, not stand-ins.
  EXPECT_NE(dynamic_cast<rNavigateCommand*>(navigate), nullptr);
  EXPECT_NE(dynamic_cast<rTranslateCommand*>(d.commander.GetCommand(rString("simTranslate"))), nullptr);
  EXPECT_NE(dynamic_cast<rOsnapCommand*>(d.commander.GetCommand(rString("simOsnap"))), nullptr);
  EXPECT_NE(dynamic_cast<rResourceTranslateCommand*>(d.commander.GetCommand(rString("simResourceTranslate"))),
            nullptr);
  EXPECT_NE(dynamic_cast<rWexStatementSelectCommand*>(d.commander.GetCommand(rString("SimSelectStatement"))), nullptr);
  // The component pick under the name attach and detach look for.
  EXPECT_EQ(d.commander.GetCommand(rString("actCmdSelect")), d.commander.GetCommand(rString("simComponentSelect")));
  EXPECT_NE(dynamic_cast<rSimAttachCommand*>(d.commander.GetCommand(rString("simAttach"))), nullptr);
  EXPECT_NE(dynamic_cast<rOrbitCommand*>(d.commander.GetCommand(rString("simOrbit"))), nullptr);
  EXPECT_NE(dynamic_cast<rCenterViewCommand*>(d.commander.GetCommand(rString("simCenterView"))), nullptr);
  EXPECT_NE(dynamic_cast<rCenterViewPickCommand*>(d.commander.GetCommand(rString("simCenterViewPick"))), nullptr);
  EXPECT_NE(dynamic_cast<rExportBomCommand*>(d.commander.GetCommand(rString("simExportBom"))), nullptr);
  EXPECT_NE(dynamic_cast<rLoadGeometryAsResourceCommand*>(d.commander.GetCommand(rString("simLoadGeometry"))),
            nullptr);
  EXPECT_NE(dynamic_cast<rWriteLayoutGeometryCommand*>(d.commander.GetCommand(rString("simSaveLayoutGeometry"))),
            nullptr);
  EXPECT_NE(dynamic_cast<rDataCountCommand*>(d.commander.GetCommand(rString("simDataCount"))), nullptr);
  EXPECT_NE(dynamic_cast<rMailLayoutCommand*>(d.commander.GetCommand(rString("simMailLayout"))), nullptr);
  auto* light = dynamic_cast<rLightRotateCommand*>(d.commander.GetCommand(rString("simRotateLight")));
  ASSERT_NE(light, nullptr);
  // The command points at the context's own light members rather than at copies. Turning a light
  // through the command therefore changes the scene's light directly, and the pointers are good
  // only as long as the context lives.
  EXPECT_EQ(light->GetLight(), &d.context.SunLight);
  EXPECT_EQ(light->GetAmbientLight(), &d.context.AmbientLight);

  // The modelling commands are real, and the value holders offer their values.
  EXPECT_NE(dynamic_cast<rFeatureCreateCommand*>(d.commander.GetCommand(rString("geoCreateFeature"))), nullptr);
  EXPECT_NE(dynamic_cast<rPolygonExtrudeCommand*>(d.commander.GetCommand(rString("geoPolygonExtrude"))), nullptr);
  EXPECT_NE(dynamic_cast<rGeoSetPasteCommand*>(d.commander.GetCommand(rString("geoGeoSetPaste"))), nullptr);
  EXPECT_NE(dynamic_cast<rFeaturePasteCommand*>(d.commander.GetCommand(rString("geoFeaturePaste"))), nullptr);
  EXPECT_NE(dynamic_cast<rGeoSetSelectCommand*>(d.commander.GetCommand(rString("simGeoSetSelect"))), nullptr);
  EXPECT_NE(dynamic_cast<rFeatureSelectCommand*>(d.commander.GetCommand(rString("geoFeatureSelect"))), nullptr);
  // This drag is fetched from the selection's entry because kNames holds no name for it; the
  // lookups around it go through the manager by name.
  EXPECT_NE(dynamic_cast<rFeatureTranslateCommand*>(d.Selection("FeatureSelection")->GetCommand("Translate")), nullptr);
  EXPECT_NE(dynamic_cast<rDoubleValue*>(d.commander.GetCommand(rString("utilDoubleValue"))), nullptr);
  EXPECT_NE(dynamic_cast<rVectorLengthHandle*>(d.commander.GetCommand(rString("utilVectorLengthHandle"))), nullptr);
  EXPECT_NE(dynamic_cast<rTextureCoordinateValue*>(d.commander.GetCommand(rString("geoAssignTextureCoordinate"))),
            nullptr);
  EXPECT_NE(dynamic_cast<rLineCreateCommand*>(d.commander.GetCommand(rString("geoLineCreate"))), nullptr);
  EXPECT_NE(dynamic_cast<rCurveCreateCommand*>(d.commander.GetCommand(rString("geoBezierCurveCreate"))), nullptr);
}

TEST(SimContextCommands, SelectionsAreRegisteredWithTheirEntriesNamesAndLayers) {
  Desk d;
  rSelectionPool* pool = d.commander.GetManager().GetSelectionPool();
  // The list's 14 and the routine selection, which the routine drags find
  // in the pool but no selection bar shows.
  EXPECT_EQ(pool->Count(), 15);
  EXPECT_NE(pool->GetSelectionClass("WexRoutineSelection"), nullptr);
  const rTQTable<rSelection*>& list = d.context.GetSelectionList();
  // An ASSERT rather than an EXPECT, because the loop below indexes the list up to 13 and must not
  // run on a shorter one.
  ASSERT_EQ(list.Count(), 14);
  const std::vector<std::string> order = {"SimToolSelection", "SimBaseSelection", "SimResourceSelection",
                                          "SimNodeSelection", "SimWorldSelection", "WexProgramSelection",
                                          "WexStatementSelection", "EdgeSelection", "PointSelection",
                                          "PolygonSelection", "GeoSetSelection", "FeatureSelection",
                                          "LineSelection", "ApplicationData"};
  // Compares by position, so moving a selection within the list fails here even when the set of
  // selections is unchanged.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(list[i]->GetClass(), order[std::size_t(i)]);
  EXPECT_EQ(d.Selection("SimResourceSelection")->GetAliasName(), rString("Components"));
  EXPECT_FALSE(d.Selection("WexProgramSelection")->GetSelectionVisibility());
  EXPECT_EQ(d.Selection("FeatureSelection")->GetLayer(0), rString("FrameFeatures"));
  // Counted over the whole pool, unlike the line above, which asks one selection for its first
  // layer.
  EXPECT_EQ(pool->GetLayerCount(), 5);

  // The edge delete is reached through its entry only: no name reaches it.
  rCommand* edgeDelete = d.Selection("EdgeSelection")->GetCommand("Delete");
  EXPECT_NE(dynamic_cast<rEdgeDeleteCommand*>(edgeDelete), nullptr);
  EXPECT_EQ(Function(edgeDelete), "");
  // The reverse lookup, from command to name, gives an empty string for a command that was never
  // registered under a name.
  EXPECT_EQ(d.commander.GetManager().GetCommandName(edgeDelete), rString());
  // The geometry drags are entries only, but real.
  EXPECT_NE(dynamic_cast<rGeoSetRotateCommand*>(d.Selection("GeoSetSelection")->GetCommand("Rotate")), nullptr);
  EXPECT_NE(dynamic_cast<rPointTranslateCommand*>(d.Selection("PointSelection")->GetCommand("Translate")), nullptr);
  // Entries only, but real: the robot frame and program picks.
  EXPECT_NE(dynamic_cast<rToolSelectCommand*>(d.Selection("SimToolSelection")->GetCommand("Select")), nullptr);
  EXPECT_NE(dynamic_cast<dIzuzSelectCommand*>(d.Selection("SimBaseSelection")->GetCommand("Select")), nullptr);
  EXPECT_NE(dynamic_cast<rWexProgramSelectCommand*>(d.Selection("WexProgramSelection")->GetCommand("Select")),
            nullptr);
  rCommand* sep = d.Selection("SimToolSelection")->GetCommand("-");
  EXPECT_NE(dynamic_cast<rNavigateCommand*>(sep), nullptr);
  // The divider is a navigate command of its own, not the one behind simNavigate. Enabling or
  // running the named command therefore does not act on the divider entries.
  EXPECT_NE(sep, d.commander.GetCommand(rString("simNavigate")));
  // Here the entry and the name share one object, in contrast to the divider above.
  EXPECT_EQ(d.Selection("SimNodeSelection")->GetCommand("Select"), d.commander.GetCommand(rString("simNodeSelect")));
}

// Each selection's popup entries in order, with their masks; "-" is a
// divider, and every one of them shows.
TEST(SimContextCommands, EachSelectionListsItsEntriesAndDividersInOrder) {
  // The table covers 13 selections: those of the context's list except ApplicationData. The
  // routine selection, which is only in the pool, is not covered either.
  Desk d;
  struct Case {
    const char* selection;
    std::vector<std::pair<std::string, int>> entries;
  };
  // The masks decide when an entry is enabled. With nothing selected, Select (0) and Paste
  // (AnyCount) stay on and Delete (OneOrMore) goes off, as the test after this one shows.
  // QueryMask marks the create entries, which ask a query instead of the item count.
  const int any = rSelection::AnyCount, some = rSelection::OneOrMore, query = rSelection::QueryMask;
  const std::vector<Case> cases = {
      {"SimToolSelection", {{"Select", 0}, {"-", 0}, {"Rotate", some}, {"Translate", some}}},
      {"SimBaseSelection", {{"Select", 0}, {"-", 0}, {"Rotate", some}, {"Translate", some}}},
      {"SimResourceSelection",
       {{"Select", 0}, {"-", 0}, {"Delete", some}, {"-", 0}, {"Cut", some}, {"Copy", some}, {"Paste", any},
        {"-", 0}, {"Translate", some}, {"Rotate", some}, {"Plug and Play", some}, {"Data Count", some}}},
      {"SimNodeSelection", {{"Select", 0}}},
      {"WexProgramSelection",
       {{"Select", 0}, {"-", 0}, {"Translate", some}, {"Rotate", some}, {"-", 0}, {"Rotate World Frame", some},
        {"Translate World Frame", some}}},
      {"WexStatementSelection", {{"Select", 0}, {"-", 0}, {"Translate", some}, {"Rotate", some}}},
      {"EdgeSelection", {{"Select", 0}, {"-", 0}, {"Delete", some}}},
      {"PointSelection", {{"Select", 0}, {"-", 0}, {"Translate", some}}},
      {"PolygonSelection",
       {{"Select", 0}, {"-", 0}, {"Delete", some}, {"-", 0}, {"Translate", some}, {"-", 0}, {"Reverse", some},
        {"Extrude", some}}},
      {"GeoSetSelection",
       {{"Select", 0}, {"-", 0}, {"Delete", some}, {"-", 0}, {"Translate", some}, {"Rotate", some}, {"-", 0},
        {"Create Polygon", query}, {"Create Line/Polyline", query}, {"Merge Points", some}}},
      {"FeatureSelection",
       {{"Select", 0}, {"-", 0}, {"Delete", some}, {"-", 0}, {"Cut", some}, {"Copy", some}, {"Paste", any},
        {"-", 0}, {"Translate", some}, {"Rotate", some}, {"-", 0}, {"Create Polygon", query},
        {"Create Line/Polyline", query}}},
      {"LineSelection", {{"Select", 0}}},
      {"SimWorldSelection", {}},
  };
  // Taken once from the first selection and then expected in the others, which is what shows that
  // the dividers are shared and not made per selection.
  rCommand* divider = d.Selection("SimToolSelection")->GetCommand("-");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    rSelection* sel = d.Selection(c.selection);
    ASSERT_NE(sel, nullptr);
    std::vector<std::pair<std::string, int>> entries;
    // Walks by index because the name "-" occurs several times in one selection:
    // SimResourceSelection has three dividers, and a lookup by name could not tell them apart or
    // show where they stand.
    for (int i = 0; i < sel->GetCommandCount(); ++i) {
      const rSelection::CmdEntry& e = *sel->GetEntry(i);
      entries.emplace_back(e.name.c_str(), e.flags);
      // Every divider is the one separator command.
      if (e.name == rString("-")) {
        EXPECT_EQ(e.command, divider);
      }
    }
    // Comparing whole vectors checks names, masks, order and count at once, so an extra entry at
    // the end fails just as a missing one does. SimWorldSelection must come out empty.
    EXPECT_EQ(entries, c.entries);
  }
}

TEST(SimContextCommands, EntriesFollowTheItemCount) {
  Desk d;
  rSimWorld* world = d.context.Simulation.GetWorld();
  auto* a = new rSimResource;
  a->SetName("A");
  world->AddLastChild(a);
  rSelection* res = d.Selection("SimResourceSelection");
  // The test changes the node selection but reads the entries of the component selection, so it
  // also checks that a change in the one reaches the other.
  auto* nodes = static_cast<rSimNodeSelection*>(d.Selection("SimNodeSelection"));
  rCommand* del = res->GetCommand("Delete");
  rCommand* paste = res->GetCommand("Paste");
  rCommand* select = res->GetCommand("Select");

  // One selected resource: Delete needs at least one item and is on, and Paste is on at any count.
  nodes->SetCurrentNode(a);
  EXPECT_TRUE(del->IsEnabled());
  EXPECT_TRUE(paste->IsEnabled());
  // Passing null empties the selection. The count falls from 1 to 0, so Delete turns off while
  // Paste and Select stay on.
  nodes->SetCurrentNode(nullptr);
  EXPECT_FALSE(del->IsEnabled());
  EXPECT_TRUE(paste->IsEnabled());
  EXPECT_TRUE(select->IsEnabled());

  // The create entries ask their queries: nothing selected, both off.
  EXPECT_FALSE(d.commander.GetCommand(rString("geoPolygonCreate"))->IsEnabled());
  EXPECT_FALSE(d.commander.GetCommand(rString("geoLineCreate"))->IsEnabled());
}

// The handler only turns the two commands on: a smaller selection later
// leaves them as they were.
TEST(SimContextCommands, GroupAndUngroupAreTurnedOnByTheComponentSelection) {
  struct Step {
    // These numbers index the items array built in each run, so that array must keep the order A,
    // B, G. The two flags are the states expected after the step, not changes made by it.
    std::vector<int> selected;  // 0, 1: components A, B; 2: the group G
    bool group, ungroup;
  };
  // Each run starts from a fresh context: both commands off.
  const std::vector<std::vector<Step>> runs = {
      // One component changes nothing; two turn group on, and it stays on
      // when the selection shrinks or empties.
      {{{0}, false, false}, {{0, 1}, true, false}, {{0}, true, false}, {{}, true, false}},
      // One group alone turns ungroup on (and only that); it stays on.
      {{{2}, false, true}, {{0}, false, true}, {{0, 1}, true, true}},
      // A group among several turns both on.
      {{{0, 2}, true, true}},
  };
  for (std::size_t r = 0; r < runs.size(); ++r) {
    SCOPED_TRACE("run " + std::to_string(r));
    // A new context for each run, because the two commands never go back off by themselves here.
    // With a shared one, group would still be on from the first run when the second run's first
    // step expects it off.
    Desk d;
    rSimWorld* world = d.context.Simulation.GetWorld();
    auto* a = new rSimResource;
    auto* b = new rSimResource;
    auto* g = new rSimGroup;
    a->SetName("A");
    b->SetName("B");
    g->SetName("G");
    world->AddLastChild(a);
    world->AddLastChild(b);
    world->AddLastChild(g);
    rSimNode* items[] = {a, b, g};
    auto* nodes = static_cast<rSimNodeSelection*>(d.Selection("SimNodeSelection"));
    rCommand* group = d.commander.GetCommand(rString("simResourceGroup"));
    rCommand* ungroup = d.commander.GetCommand(rString("simResourceUnGroup"));
    EXPECT_FALSE(group->IsEnabled());
    EXPECT_FALSE(ungroup->IsEnabled());
    for (std::size_t i = 0; i < runs[r].size(); ++i) {
      const Step& s = runs[r][i];
      nodes->BeginSelection();
      // Empties what the previous step selected, so AddNode builds exactly the set of this step.
      // Without it the second step of the second run would hold both G and A, which turns group
      // on, while the step expects it off.
      nodes->SetCurrentNode(nullptr);
      for (int n : s.selected) nodes->AddNode(items[n]);
      nodes->EndSelection();
      EXPECT_EQ(group->IsEnabled(), s.group) << "step " << i;
      EXPECT_EQ(ungroup->IsEnabled(), s.ungroup) << "step " << i;
    }
  }
}

// The commander is declared outside the inner block so that it outlives the context. The lookups
// after the block then go to a live manager from which the context has already withdrawn.
TEST(SimContextCommands, TeardownUnregistersEveryNameAndSelection) {
  rCommander commander;
  {
    rSimContext c;
    c.SetCommandManager(&commander);
    // Proves that the names were registered in the first place; without this the null results
    // after the block would mean nothing.
    ASSERT_NE(commander.GetCommand(rString("simOrbit")), nullptr);
  }
  for (const char* name : kNames) EXPECT_EQ(commander.GetCommand(rString(name)), nullptr) << name;
  EXPECT_EQ(commander.GetManager().GetSelectionPool()->Count(), 0);
  // The manager runs commands of its own afterwards without touching the
  // dead context.
  commander.GetManager().SetHandleController(nullptr);
  // Setting a null controller still leaves one in place, so the manager falls back on one of its
  // own that does not depend on the context.
  EXPECT_NE(commander.GetManager().GetHandleController(), nullptr);
}

TEST(SimContextCommands, ChangingManagersMovesTheRegistrations) {
  // Both commanders are declared before the context and so outlive it, whichever one it is
  // registered on when it is destroyed.
  rCommander first, second;
  rSimContext c;
  c.SetCommandManager(&first);
  // The second call has to withdraw from the first manager before or while it registers on the new
  // one. Afterwards the first pool is empty and the second holds the same 15 selections a fresh
  // context registers.
  c.SetCommandManager(&second);
  EXPECT_EQ(first.GetCommand(rString("simPan")), nullptr);
  EXPECT_EQ(first.GetManager().GetSelectionPool()->Count(), 0);
  EXPECT_NE(second.GetCommand(rString("simPan")), nullptr);
  EXPECT_EQ(second.GetManager().GetSelectionPool()->Count(), 15);
}

// --- a layout loaded, run and reset --------------------------------------------------------

std::string LayoutText(rSimContext& c) {
  // Writes the world through the layout loader into memory and returns the text, giving a snapshot
  // that can be compared with ==. It catches any difference the loader writes out; state that is
  // not part of a written layout goes unnoticed.
  rMemoryStream s;
  rSimLayoutLoader::Write(&s, c.Simulation.GetWorld(), nullptr);
  return s.GetText();
}

TEST(SimContextCommands, ASampleLayoutLoadsRunsAMinuteAndResets) {
  Desk d;
  const std::string path = zstest::SamplePath("cell.nwm");
  const rUri uri(("file://" + path).c_str());
  // Loads through the manager by command name, as a user interface would, rather than calling the
  // loader directly. The event is typed on a reference, so the uri is a named local that lives
  // through the call. On failure the commander's error text is printed.
  ASSERT_TRUE(d.commander.GetManager().Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(uri)))
      << d.commander.Error().c_str();
  ASSERT_NE(d.context.Simulation.GetWorld()->GetFirstChild(), nullptr);
  // Taken after loading and before the first step, so it is the state that the reset at the end
  // has to bring back.
  const std::string loaded = LayoutText(d.context);

  d.context.SetSimStep(1.0);
  d.context.SetRunning(true);
  int ticks = 0;
  // Calls the step handler directly instead of running an event loop, so the test does not wait
  // for real time. It ends when the engine reaches 60, when the timer stops, or after 1000000
  // ticks, which keeps a clock that does not advance from hanging the test. The check below tells
  // the first case from the other two.
  while (d.context.Simulation.GetEngine()->GetTime() < 60.0 && d.context.GetStepTimer()->isActive() &&
         ticks < 1000000) {
    d.context.OnSimulationStep();
    ++ticks;
  }
  EXPECT_GE(d.context.Simulation.GetEngine()->GetTime(), 60.0);
  // Switching running off does not have to stop the simulation at once: the loop below keeps
  // stepping until the timer is inactive. Only then is the stop state final and can be compared
  // with StopHalt.
  d.context.SetRunning(false);
  while (d.context.GetStepTimer()->isActive()) d.context.OnSimulationStep();
  EXPECT_EQ(d.context.Simulation.GetStopState(), Kinetra::StopHalt);
  // Only hours and minutes are compared, since the engine may pass 60 before it stops: 60 reads
  // 00:01:00 and 61 would read 00:01:01, and both begin with 00:01.
  EXPECT_EQ(d.context.GetSimTimeString().left(5), "00:01");

  d.context.SimReset();
  EXPECT_EQ(d.context.Simulation.GetEngine()->GetTime(), 0.0);
  EXPECT_EQ(d.context.GetSimTimeString(), "00:00:00");
  // Equal text means that the run left nothing behind in the layout: whatever the minute of
  // simulation moved or created is back as loaded.
  EXPECT_EQ(LayoutText(d.context), loaded);
}

// --- catalogue listeners ------------------------------------------------------------------

TEST(SimContextCommands, CatalogueKeysReachTheListenersOnTheGuiThread) {
  // The hooks go in before the context is made and come out after it is gone, so they are present
  // for the whole time in which changes are handed over between threads.
  InstallQtHooks();
  {
    rSimContext c;
    QCoreApplication::processEvents();  // the pings of construction
    rEnvironment* env = rEnvironment::GetGlobal();
    std::thread worker([env] {
      rEnvironment::SetValue(env, "Moxel.BitmapUri", rStoreString("file:///bitmaps"), rEnvironment::RunTime);
      rEnvironment::SetValue(env, "Moxel.MaterialUri", rStoreString("file:///materials"), rEnvironment::RunTime);
    });
    // Joining first guarantees that both values are stored before the checks. The listeners still
    // have not run, because this thread has not processed events since.
    worker.join();
    // Nothing ran on the worker: the changes wait for the GUI thread.
    EXPECT_NE(c.GetBitmapUri(), rString("file:///bitmaps"));
    // Runs the event loop for up to 10000 ms until the material key arrives. That key was set
    // second, so the bitmap value is expected to be there as well and is checked without another
    // wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.GetMaterialUri() == rString("file:///materials"); }, 10000));
    EXPECT_EQ(c.GetBitmapUri(), rString("file:///bitmaps"));
    EXPECT_EQ(c.GetMaterialUri(), rString("file:///materials"));

    // A key that no longer holds a text changes nothing.
    rEnvironment::SetValue(env, "Moxel.BitmapUri", rStoreInt(3), rEnvironment::RunTime);
    // Gives a pending notification the chance to run; without it the unchanged value would only
    // show that nothing had been delivered yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(c.GetBitmapUri(), rString("file:///bitmaps"));
  }
  // A change after the context died is dropped.
  rEnvironment::SetValue(rEnvironment::GetGlobal(), "Moxel.BitmapUri", rStoreString("x"), rEnvironment::RunTime);
  // Processes events once more so that a notification still queued for the destroyed context would
  // run now, inside the test, and not in some later one.
  QCoreApplication::processEvents();
  RemoveQtHooks();
}

// --- floor, lights, settings -------------------------------------------------------------------

TEST(SimContextCommands, TheFloorStartsShownAndKeepsItsSizeWhileHidden) {
  rSimContext c;
  c.SetFloorVisible(true);
  EXPECT_EQ(c.Floor.GetSizeX(), 10000);
  // Hiding shows up as size 0, while the context remembers the real size. Code that reads the
  // floor's size must therefore expect 0 from a hidden floor, and the 10000 comes back when it is
  // shown again.
  c.SetFloorVisible(false);
  EXPECT_EQ(c.Floor.GetSizeX(), 0);
  c.SetFloorVisible(true);
  EXPECT_EQ(c.Floor.GetSizeX(), 10000);
  EXPECT_EQ(c.Floor.GetSizeY(), 10000);

  // An empty world resizes the floor to 10000 by 10000.
  c.Floor.SetSizeX(300);
  c.ResizeFloor();
  EXPECT_EQ(c.Floor.GetSizeX(), 10000);
  EXPECT_EQ(c.Floor.GetSizeY(), 10000);
  // The floor is part of the world's own geometry container; an index of -1 would mean that it is
  // not in there.
  EXPECT_NE(c.Simulation.GetWorld()->Visualization()->GetGeoContainer()->FindSet(&c.Floor), -1);
}

TEST(SimContextCommands, LightsAreMadeAndStored) {
  rSimContext c;
  rDsgNode* world = c.Simulation.GetWorld()->Visualization();
  ASSERT_NE(world->firstChild, nullptr);
  // In the scene the sun comes first and the ambient light second, while the graph's light list
  // below has them the other way round. Code must not carry an index from one to the other.
  EXPECT_EQ(world->firstChild->GetName(), rString("LIGHT_SUNLIGHT"));
  EXPECT_EQ(world->firstChild->next->GetName(), rString("LIGHT_AMBIENT"));
  // The renderer lights the world with the lights of the graph it draws.
  ASSERT_EQ(c.DsgGraph.GetLightCount(), 2);
  EXPECT_EQ(c.DsgGraph.GetLight(0), &c.AmbientLight);
  EXPECT_EQ(c.DsgGraph.GetLight(1), &c.SunLight);
  const auto list = rEnvironment::GetValue<rSimContext::LightList>(rEnvironment::GetGlobal(), "Scene.Lights");
  int ambient = -1, sun = -1;
  // Finds the entries by name, so the test does not depend on their order in the stored list. The
  // two indices start at -1, which the ASSERTs below reject before they are used as subscripts.
  for (int i = 0; i < list.Count(); ++i) {
    if (list[i].Name == "LIGHT_AMBIENT") ambient = i;
    if (list[i].Name == "LIGHT_SUNLIGHT") sun = i;
  }
  ASSERT_GE(ambient, 0);
  ASSERT_GE(sun, 0);
  EXPECT_EQ(list[ambient].Type, rString("Ambient"));
  EXPECT_EQ(list[sun].Type, rString("Directional"));

  // Changed lights are written back; reset brings the defaults.
  c.AmbientLight.SetIntensity(0.5);
  // Writes the changed lights to the global environment. The second context picks them up when it
  // is constructed, which is why it starts with 0.5 and not with the default 0.3.
  c.SetLightEnvironment();
  {
    rSimContext second;
    EXPECT_DOUBLE_EQ(second.AmbientLight.GetIntensity(), 0.5);
    second.ResetLights();
    EXPECT_DOUBLE_EQ(second.AmbientLight.GetIntensity(), 0.3);
    EXPECT_DOUBLE_EQ(second.SunLight.GetIntensity(), 0.8);
  }
  // Read again because the earlier list is a copy from before the changes. The 0.3 shows that
  // ResetLights also stores the defaults and does not merely set the second context's own lights;
  // the ambient index found earlier is reused.
  const auto after = rEnvironment::GetValue<rSimContext::LightList>(rEnvironment::GetGlobal(), "Scene.Lights");
  EXPECT_DOUBLE_EQ(after[ambient].Intensity.value, 0.3);

  // A light element written by the list reads back, whatever the case of
  // its type.
  rSimContext::LightData data(c.SunLight);
  data.Type = rStoreString("DIRECTIONAL");
  // Serialize hands back a bare pointer that the caller has to delete, hence the unique_ptr; the
  // reader below only borrows the element.
  std::unique_ptr<rXMLTree::Element> e(data.Serialize());
  rDsgLight light;
  // Starts the light with the opposite type, so that Directional afterwards must have been read
  // from the upper-case text in the element.
  light.SetType(rDsgLight::Ambient);
  c.SetLightInformationFromEnvironment(&light, e.get());
  EXPECT_EQ(light.GetName(), rString("LIGHT_SUNLIGHT"));
  EXPECT_EQ(light.GetType(), rDsgLight::Directional);
  EXPECT_DOUBLE_EQ(light.GetDirection().y, -7500);

  // A field that cannot be read stops the reading with a warning; what the
  // fields before it set stays.
  {
    // Sends the warning to a log that the test can inspect instead of showing a box. SetGlobal
    // returns the dialog it replaces, which is kept so that it can be put back at the end.
    dIzuzDialog* previous = dIzuzDialog::SetGlobal(&dLogDialog::Default());
    dLogDialog::Default().ClearLog();
    rSimContext::LightData broken(c.AmbientLight);
    std::unique_ptr<rXMLTree::Element> b(broken.Serialize());
    b->FirstSubElementWithName("Intensity")->SetText("bright");
    rDsgLight other;
    // A value unlike both the 0.5 now in the context's ambient light and the default 0.3, so a
    // light left alone can be told from one overwritten. The name is still taken over because it
    // is read before the intensity fails.
    other.SetIntensity(0.25);
    c.SetLightInformationFromEnvironment(&other, b.get());
    EXPECT_EQ(other.GetName(), rString("LIGHT_AMBIENT"));
    EXPECT_DOUBLE_EQ(other.GetIntensity(), 0.25);
    const std::vector<dLogDialog::Record> boxes = dLogDialog::Default().Log();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, rString("Error reading Light Information"));
    EXPECT_EQ(boxes[0].caption, rString("Warning"));
    EXPECT_EQ(boxes[0].type, 2);
    dLogDialog::Default().ClearLog();
    dIzuzDialog::SetGlobal(previous == &dLogDialog::Default() ? nullptr : previous);
  }
}

// The light command turns the sun; when it ends ("Done") the stored list
// follows, and a reset while it runs stores the defaults.
TEST(SimContextCommands, LightCommandStoresTheLightsWhenItEnds) {
  Desk d;
  // Reads the global list afresh on each call. If there is no sun entry it returns the zero
  // vector, which equals neither direction the test looks for, so the comparisons for equality
  // fail instead of reading a missing entry.
  auto stored = [] {
    const auto list = rEnvironment::GetValue<rSimContext::LightList>(rEnvironment::GetGlobal(), "Scene.Lights");
    for (int i = 0; i < list.Count(); ++i)
      if (list[i].Name == "LIGHT_SUNLIGHT") return rVector(list[i].Direction);
    return rVector(0.0);
  };
  auto* light = dynamic_cast<rLightRotateCommand*>(d.commander.GetCommand(rString("simRotateLight")));
  ASSERT_NE(light, nullptr);
  d.commander.Execute(rString("simRotateLight"));
  ASSERT_TRUE(light->IsActive());
  // Turns the sun directly, without any mouse input, while the command is active. The result is
  // asserted because an unchanged direction would make the comparisons below meaningless.
  ASSERT_TRUE(rLightRotateCommand::Turn(d.context.SunLight, 40, 0));
  const rVector turned = d.context.SunLight.GetDirection();
  // The scene's light has already turned but the stored list has not: storing waits for the end of
  // the command, which the next line asks for.
  EXPECT_FALSE(stored() == turned);
  light->SendNotification(rCommand::CompletionAsked);
  EXPECT_FALSE(light->IsActive());
  EXPECT_TRUE(stored() == turned);

  d.commander.Execute(rString("simRotateLight"));
  ASSERT_TRUE(rLightRotateCommand::Turn(d.context.SunLight, 0, 20));
  // A reset while the command runs executes it again: the run in progress
  // ends (storing the reset lights) and a new one starts.
  struct Starts {
    std::vector<rCommand*> started;
    void On(rCommand* c) { started.push_back(c); }
  } starts;
  rEventClient client;
  // Connected only after the second Execute, so the recorder does not see that start. The single
  // entry expected below is the restart made by the reset. The client is declared after starts and
  // is therefore destroyed before it.
  Connect(d.commander.GetManager().GetCommandEvent(), &starts, &Starts::On, &client);
  d.context.ResetLights();
  // The reset wins over the turn made a moment ago: the stored direction is the default one. Had
  // the ending run stored its lights before they were reset, the turned direction would be found
  // here.
  EXPECT_TRUE(stored() == rVector(5000, -7500, 10000));
  EXPECT_EQ(starts.started, std::vector<rCommand*>{light});
  EXPECT_TRUE(light->IsActive());
  // Executing a command that is still active could be refused with this message; its absence shows
  // that the old run had ended before the new one began.
  EXPECT_EQ(std::string(d.commander.Error().c_str()).find("already running"), std::string::npos);
  // The reset left the command running, so it is ended here, before the desk and the lights it
  // points to are destroyed.
  d.commander.GetManager().Abort(true);
}

// A traverser that draws nothing: it holds the background and the render
// options the settings reach.
struct SettingsTraverser : rDsgTraverser {
  void ApplyMaterial(rMaterial*) override {}
};

TEST(SimContextCommands, ReadEnvironmentStoresMissingKeysAndAppliesPresentOnes) {
  rEnvironment* env = rEnvironment::GetGlobal();
  // Three keys are stored before the context exists, each with a value unlike the one restored at
  // the end of the test: 500 against 1000, 0 against 1, and 9 against 1. Finding them applied
  // proves that they were read.
  rEnvironment::SetValue(env, "World.Grid.SpacingX", rStoreDouble(500), rEnvironment::Persisted);
  rEnvironment::SetValue(env, "World.Texture.Enabled", rStoreInt(0), rEnvironment::Persisted);
  rEnvironment::SetValue(env, "CurrentProduct.Simulation.SimulationScale", rStoreInt(9), rEnvironment::Persisted);
  rSimContext c;
  SettingsTraverser traverser;
  // Must come before ReadEnvironment, which asserts without a traverser, as the next test shows.
  c.SetDsgTraverser(&traverser);
  // Sets the scale to 1 so that the 9 found after reading can only come from the environment.
  c.SetTimeScale(1);
  c.ReadEnvironment();
  EXPECT_EQ(c.Floor.GetSpacingX(), 500);
  EXPECT_FALSE(traverser.GetTextureOption());
  EXPECT_EQ(c.GetTimeScale(), 9);
  for (const char* key : {"World.Floor.Enabled", "World.Grid.MaxCount", "World.Grid.Enabled", "World.Floor.SizeX",
                          "World.Floor.SizeY", "World.Floor.AutoSize", "World.Grid.MajorWidth",
                          "World.Grid.MajorStyle", "World.Grid.SpacingY", "World.Floor.Color",
                          "World.Grid.MajorColor", "World.Grid.MinorColor", "World.Background.Color",
                          "World.Transparancy.Enabled"})
    EXPECT_TRUE(env->IsSet(key)) << key;
  // A missing key is filled with its own default: SpacingY becomes 1000 although SpacingX was
  // given as 500.
  EXPECT_EQ(rEnvironment::GetValue<rStoreDouble>(env, "World.Grid.SpacingY").value, 1000);
  EXPECT_FALSE(c.GetAutoResizeFloor());
  // The traverser is declared after the context and so is destroyed first; detaching it keeps the
  // context from holding a pointer to a dead object while it is torn down.
  c.SetDsgTraverser(nullptr);
  // The environment is global to the process, so the three keys are set back to ordinary values
  // here; otherwise contexts made by later tests could pick up the changed ones.
  rEnvironment::SetValue(env, "World.Grid.SpacingX", rStoreDouble(1000), rEnvironment::Persisted);
  rEnvironment::SetValue(env, "World.Texture.Enabled", rStoreInt(1), rEnvironment::Persisted);
  rEnvironment::SetValue(env, "CurrentProduct.Simulation.SimulationScale", rStoreInt(1), rEnvironment::Persisted);
}

// Read before a view has handed its traverser over, the settings are an
// internal fault that the assertion reports, naming this source.
TEST(SimContextCommands, ReadEnvironmentWithoutATraverserIsAnAssertion) {
  rSimContext c;
  try {
    c.ReadEnvironment();
    // Reached only if ReadEnvironment returns normally. The catch below takes just the assertion
    // type, so another kind of exception would leave the test body and fail it too.
    ADD_FAILURE() << "no assertion";
  } catch (const rAssertFailure& failure) {
    // Searches for part of the file name instead of comparing the whole path, since the recorded
    // path depends on where the sources were built.
    EXPECT_NE(std::string(failure.file.c_str()).find("rsimcontext"), std::string::npos) << failure.file.c_str();
  }
}

}  // namespace
