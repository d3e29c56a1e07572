// rSimContext: the selections, the commands their menus list (with the
// entry masks that decide when an entry is enabled), the selection groups
// and the handlers that follow selection changes.
#include "commands/rcommander.h"
#include "local/rxlt.h"
#include "scene/rlineset.h"
#include "scene/rpolymesh.h"
#include "service/rcommandmanager.h"
#include "service/rfeatures.h"
#include "simcontext/rsimcontext.h"
#include "simcontext/rsimcontextcommands.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

// --- selections ----------------------------------------------------------------------------

void rSimContext::SetupSelections() {
  Commands& c = *cmd_;
  // One separator object serves the "-" entries of all the menus below.
  rNavigateCommand* sep = &c.separator;
  // Names the selection (alias null: no name), marks it as one that shows
  // what it selects when visible, and enters it into the table.
  auto setup = [this](rSelection& sel, const char* alias, bool visible = false) {
    // The alias goes through rxlt, so the literals passed to this helper are the keys for
    // translation.
    if (alias) sel.SetAliasName(rxlt(alias));
    if (visible) sel.SetSelectionVisibility(true);
    // The table keeps the address only; the selection itself lives in the Commands struct.
    // FindSelection searches this table.
    selections_.Add(&sel);
  };
  // An entry whose state an enable query decides starts with the state the
  // selection computes for it.
  auto queried = [this](rSelection& sel, const char* name, rCommand* command,
                        void (rSimContext::*handler)(rSelection*, rCommand*, bool&)) {
    rSelection::CmdEntry* entry = sel.AddEntry(name, command, rSelection::QueryMask);
    // Without an entry there is no query event to connect to, so the command keeps whatever state
    // it had.
    if (!rGlobalAssert(entry != nullptr, "iii/application/rselection", 133)) return;
    Connect(entry->GetEnableQueryEvent(), this, handler, &selectionClient_);
    // Comes after Connect, so that a query raised while the flags are tested finds its handler in
    // place.
    command->SetEnabled(sel.TestFlags(rSelection::QueryMask, entry));
  };

  rSimToolSelection& tool = c.toolSelection;
  tool.SetCommand("Select", &c.toolSelect, rSelection::Always);
  tool.SetCommand("-", sep, rSelection::Always);
  tool.SetCommand("Rotate", &c.toolRotate, rSelection::OneOrMore);
  tool.SetCommand("Translate", &c.toolTranslate, rSelection::OneOrMore);
  setup(tool, "Tools");

  rSimBaseSelection& base = c.baseSelection;
  base.SetCommand("Select", &c.baseSelect, rSelection::Always);
  base.SetCommand("-", sep, rSelection::Always);
  base.SetCommand("Rotate", &c.baseRotate, rSelection::OneOrMore);
  base.SetCommand("Translate", &c.baseTranslate, rSelection::OneOrMore);
  setup(base, "Bases");

  rSimResourceSelection& res = c.resourceSelection;
  res.SetCommand("Select", &c.resourceSelect, rSelection::Always);
  res.SetCommand("-", sep, rSelection::Always);
  res.SetCommand("Delete", &c.resourceDelete, rSelection::OneOrMore);
  res.SetCommand("-", sep, rSelection::Always);
  res.SetCommand("Cut", &c.resourceCut, rSelection::OneOrMore);
  res.SetCommand("Copy", &c.resourceCopy, rSelection::OneOrMore);
  // AnyCount instead of OneOrMore, so that an empty selection does not rule out pasting.
  res.SetCommand("Paste", &c.resourcePaste, rSelection::AnyCount);
  res.SetCommand("-", sep, rSelection::Always);
  res.SetCommand("Translate", &c.resourceTranslate, rSelection::OneOrMore);
  res.SetCommand("Rotate", &c.resourceRotate, rSelection::OneOrMore);
  res.SetCommand("Plug and Play", &c.plugPlay, rSelection::OneOrMore);
  res.SetCommand("Data Count", &c.dataCount, rSelection::OneOrMore);
  setup(res, "Components");
  // Leads straight to the group and ungroup update. OnSelectionChanged calls the same handler and
  // renders afterwards, so the handler must bear being run more than once for a change.
  Connect(res.GetSelectionChangedEvent(), this, &rSimContext::OnResourceSelectionChanged, &selectionClient_);
  // Links the two selections by address; both are members of the same struct.
  res.SetNodeSelection(&c.nodeSelection);

  c.nodeSelection.SetCommand("Select", &c.simNodeSelect, rSelection::Always);
  setup(c.nodeSelection, "Links");
  // The world selection gets its root from the simulation, so the simulation's world must exist
  // when the selections are set up.
  c.worldSelection.SetWorldRootNode(Simulation.GetWorld());
  setup(c.worldSelection, nullptr);

  rWexProgramSelection& program = c.programSelection;
  program.SetCommand("Select", &c.wexProgramSelect, rSelection::Always);
  program.SetCommand("-", sep, rSelection::Always);
  program.SetCommand("Translate", &c.wexProgramTranslate, rSelection::OneOrMore);
  program.SetCommand("Rotate", &c.wexProgramRotate, rSelection::OneOrMore);
  program.SetCommand("-", sep, rSelection::Always);
  program.SetCommand("Rotate World Frame", &c.robotWorldRotate, rSelection::OneOrMore);
  program.SetCommand("Translate World Frame", &c.robotWorldTranslate, rSelection::OneOrMore);
  program.SetAliasName(rxlt("Programs"));
  program.AddLayer("ProgramBillboards");
  // The shared helper can only turn visibility on, so this selection, which wants it off, repeats
  // the helper's steps by hand.
  program.SetSelectionVisibility(false);
  selections_.Add(&program);

  rWexStatementSelection& statement = c.statementSelection;
  statement.SetCommand("Select", &c.wexStatementSelect, rSelection::Always);
  statement.SetCommand("-", sep, rSelection::Always);
  statement.SetCommand("Translate", &c.wexStatementTranslate, rSelection::OneOrMore);
  statement.SetCommand("Rotate", &c.wexStatementRotate, rSelection::OneOrMore);
  // The statement selection appears to the user as "Positions", and the robotPositions group
  // further down refers to it by class ID.
  setup(statement, "Positions");

  c.routineSelection.SetCommand("Select", &c.wexRoutineSelect, rSelection::Always);
  c.routineSelection.SetCommand("-", sep, rSelection::Always);
  c.routineSelection.SetCommand("Translate", &c.wexRoutineTranslate, rSelection::OneOrMore);
  c.routineSelection.SetCommand("Rotate", &c.wexRoutineRotate, rSelection::OneOrMore);
  // Only the name is set. The selection is not entered into the table here, so this setup does not
  // make it available to FindSelection.
  c.routineSelection.SetAliasName(rxlt("Routines"));

  rEdgeSelection& edge = c.edgeSelection;
  edge.SetCommand("Select", &c.edgeSelect, rSelection::Always);
  edge.SetCommand("-", sep, rSelection::Always);
  edge.SetCommand("Delete", &c.edgeDelete, rSelection::OneOrMore);
  // The last argument turns on the display of what is selected, as for the other geometry
  // selections below.
  setup(edge, "Edges", true);

  rPointSelection& point = c.pointSelection;
  point.SetCommand("Select", &c.pointSelect, rSelection::Always);
  point.SetCommand("-", sep, rSelection::Always);
  point.SetCommand("Translate", &c.pointTranslate, rSelection::OneOrMore);
  setup(point, "Points", true);

  rPolygonSelection& polygon = c.polygonSelection;
  polygon.SetCommand("Select", &c.polygonSelect, rSelection::Always);
  polygon.SetCommand("-", sep, rSelection::Always);
  polygon.SetCommand("Delete", &c.polygonDelete, rSelection::OneOrMore);
  polygon.SetCommand("-", sep, rSelection::Always);
  polygon.SetCommand("Translate", &c.polygonTranslate, rSelection::OneOrMore);
  polygon.SetCommand("-", sep, rSelection::Always);
  polygon.SetCommand("Reverse", &c.polygonReverse, rSelection::OneOrMore);
  polygon.SetCommand("Extrude", &c.polygonExtrude, rSelection::OneOrMore);
  setup(polygon, "Polygons", true);

  rGeoSetSelection& geoSet = c.geoSetSelection;
  geoSet.SetCommand("Select", &c.geoSetSelect, rSelection::Always);
  geoSet.SetCommand("-", sep, rSelection::Always);
  geoSet.SetCommand("Delete", &c.geoSetDelete, rSelection::OneOrMore);
  geoSet.SetCommand("-", sep, rSelection::Always);
  geoSet.SetCommand("Translate", &c.geoSetTranslate, rSelection::OneOrMore);
  geoSet.SetCommand("Rotate", &c.geoSetRotate, rSelection::OneOrMore);
  geoSet.SetCommand("-", sep, rSelection::Always);
  // Both create entries use one handler, which tells them apart by the address of the command. A
  // further entry with this handler would stay disabled until the handler knows its command.
  queried(geoSet, "Create Polygon", &c.polygonCreate, &rSimContext::OnPolygonCreateEnabled2);
  queried(geoSet, "Create Line/Polyline", &c.lineCreate, &rSimContext::OnPolygonCreateEnabled2);
  geoSet.SetCommand("Merge Points", &c.mergePoints, rSelection::OneOrMore);
  setup(geoSet, "Geometry sets", true);

  rFeatureSelection& feature = c.featureSelection;
  feature.SetCommand("Select", &c.featureSelect, rSelection::Always);
  feature.SetCommand("-", sep, rSelection::Always);
  feature.SetCommand("Delete", &c.featureDelete, rSelection::OneOrMore);
  feature.SetCommand("-", sep, rSelection::Always);
  feature.SetCommand("Cut", &c.featureCut, rSelection::OneOrMore);
  feature.SetCommand("Copy", &c.featureCopy, rSelection::OneOrMore);
  feature.SetCommand("Paste", &c.featurePaste, rSelection::AnyCount);
  feature.SetCommand("-", sep, rSelection::Always);
  feature.SetCommand("Translate", &c.featureTranslate, rSelection::OneOrMore);
  feature.SetCommand("Rotate", &c.featureRotate, rSelection::OneOrMore);
  feature.SetCommand("-", sep, rSelection::Always);
  // These are the same command objects that the geometry set menu has just entered, now with the
  // query for features. At setup, the state written last is therefore the one computed for the
  // feature selection.
  queried(feature, "Create Polygon", &c.polygonCreate, &rSimContext::OnPolygonCreateEnabled);
  queried(feature, "Create Line/Polyline", &c.lineCreate, &rSimContext::OnPolygonCreateEnabled);
  feature.AddLayer("FrameFeatures");
  setup(feature, "Features", true);

  rLineSelection& line = c.lineSelection;
  line.SetCommand("Select", &c.lineSelect, rSelection::Always);
  setup(line, "Lines", true);

  // The groups are filled by class ID and not by address, so each ID has to be that of the
  // selection class set up above.
  c.robotBases.AddSelection(rSimBaseSelection::ClassID);
  c.robotTools.AddSelection(rSimToolSelection::ClassID);
  c.robotPositions.AddSelection(rWexStatementSelection::ClassID);
  // Points, lines, edges and polygons are added in this order, under one group.
  for (const char* cls : {rPointSelection::ClassID, rLineSelection::ClassID, rEdgeSelection::ClassID,
                          rPolygonSelection::ClassID})
    c.primitives.AddSelection(cls);
  // The string is the name under which the controller registers the group. A group object can
  // bring several classes, as primitives does.
  SelectionCtrl.AddGroup("WexBaseOrder", &c.robotBases);
  SelectionCtrl.AddGroup("WexToolOrder", &c.robotTools);
  SelectionCtrl.AddGroup("WexPositionOrder", &c.robotPositions);
  SelectionCtrl.AddGroup("PrimitivesOrder", &c.primitives);
  // Where a single class is enough, its ID is passed directly and no group object is needed in the
  // Commands struct.
  SelectionCtrl.AddGroup("GeoSetSelection", rGeoSetSelection::ClassID);
  SelectionCtrl.AddGroup("FeatureSelection", rFeatureSelection::ClassID);
  SelectionCtrl.AddGroup("DefaultOrder", rSimResourceSelection::ClassID);
  SelectionCtrl.AddGroup("SimNodeSelection", rSimNodeSelection::ClassID);
  SelectionCtrl.AddGroup("WexProgramSelection", rWexProgramSelection::ClassID);
}

void rSimContext::OnResourceSelectionChanged(rSelection* selection) {
  // A null argument or a selection of another class ends here, which lets OnSelectionChanged pass
  // on whatever selection it gets.
  auto* res = dynamic_cast<rSimResourceSelection*>(selection);
  if (!res) return;
  // The states are only ever turned on here: group when more than one item
  // is selected, ungroup when a selected item is a node that is not a
  // component; a smaller selection leaves them as they were.
  rCommand& groupCmd = cmd_->simGroup;
  rCommand& ungroupCmd = cmd_->simUnGroup;
  // Both flags start from the present state, so a case that sets neither leaves the commands
  // untouched.
  bool group = groupCmd.IsEnabled();
  bool ungroup = ungroupCmd.IsEnabled();
  rSimResource* active = dynamic_cast<rSimResource*>(res->GetActiveNode());
  const int count = res->Count();
  if (count > 1) {
    group = true;
    rSimResourceSelection& components = cmd_->resourceSelection;
    for (int i = 0; i < count; ++i) {
      // One item that is no component is enough. With three items selected of which the second is
      // a plain node, the loop stops at i = 1 and both commands are enabled.
      if (!dynamic_cast<rSimResource*>(components.GetNode(i))) {
        ungroup = true;
        break;
      }
    }
  } else if (count == 1 && !active) {
    // A single item has to be judged by the active node; a null active node counts as no component
    // too. With nothing selected, neither branch is taken.
    ungroup = true;
  }
  // SetEnabled is called only for a real change, so repeated selection events do not set the same
  // state again.
  if (groupCmd.IsEnabled() != group) groupCmd.SetEnabled(group);
  if (ungroupCmd.IsEnabled() != ungroup) ungroupCmd.SetEnabled(ungroup);
}

// The command states are updated before the drawing, and the drawing takes place for every kind of
// selection, not only for components.
void rSimContext::OnSelectionChanged(rSelection* selection) {
  OnResourceSelectionChanged(selection);
  Render();
}

void rSimContext::OnPolygonCreateEnabled(rSelection*, rCommand*, bool& enabled) {
  rFeatureSelection& f = cmd_->featureSelection;
  // The count is tested first, so GetFeature(0) is only asked for when there is exactly one
  // feature.
  enabled = f.Count() == 1 && dynamic_cast<rGeoFeature*>(f.GetFeature(0)) != nullptr;
}

// The class of the one selected set decides which command is open: a polygon mesh allows
// polygonCreate, a line set lineCreate. With two sets selected both are disabled, even if they are
// of the same class.
void rSimContext::OnPolygonCreateEnabled2(rSelection*, rCommand* command, bool& enabled) {
  rGeoSetSelection& g = cmd_->geoSetSelection;
  if (g.Count() != 1) {
    enabled = false;
    return;
  }
  rGeoSet* set = g.GetGeoSet(0);
  // A null set fails either cast, so it disables the command without a test of its own.
  if (command == &cmd_->lineCreate)
    enabled = dynamic_cast<rLineSet*>(set) != nullptr;
  else if (command == &cmd_->polygonCreate)
    enabled = dynamic_cast<rPolyMesh*>(set) != nullptr;
  else
    enabled = false;
}

// Compares class names by content, so the caller need not pass the very ClassID pointer. The first
// match in the order of setup is returned, and null if there is none. The selection stays owned by
// the Commands struct.
rSelection* rSimContext::FindSelection(const char* classId) const {
  for (int i = 0; i < selections_.Count(); ++i)
    if (rString(selections_[i]->GetClass()) == classId) return selections_[i];
  return nullptr;
}

void rSimContext::OnAnySelectionChanged(rSelection*) {
  // What was recorded before a selection change can no longer be undone after it. A context
  // without a command manager has no buffer to clear.
  if (commandManager_) commandManager_->GetManager().ClearUndoBuffer();
}
