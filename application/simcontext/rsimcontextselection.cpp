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
  rNavigateCommand* sep = &c.separator;
  // Names the selection (alias null: no name), marks it as one that shows
  // what it selects when visible, and enters it into the table.
  auto setup = [this](rSelection& sel, const char* alias, bool visible = false) {
    if (alias) sel.SetAliasName(rxlt(alias));
    if (visible) sel.SetSelectionVisibility(true);
    selections_.Add(&sel);
  };
  // An entry whose state an enable query decides starts with the state the
  // selection computes for it.
  auto queried = [this](rSelection& sel, const char* name, rCommand* command,
                        void (rSimContext::*handler)(rSelection*, rCommand*, bool&)) {
    rSelection::CmdEntry* entry = sel.AddEntry(name, command, 0x1C0);
    if (!rGlobalAssert(entry != nullptr, "iii/application/rselection", 133)) return;
    Connect(entry->GetEnableQueryEvent(), this, handler, &selectionClient_);
    command->SetEnabled(sel.TestFlags(0x1C0, entry));
  };

  rSimToolSelection& tool = c.toolSelection;
  tool.SetCommand("Select", &c.toolSelect, 0);
  tool.SetCommand("-", sep, 0);
  tool.SetCommand("Rotate", &c.toolRotate, 0x38);
  tool.SetCommand("Translate", &c.toolTranslate, 0x38);
  setup(tool, "Tools");

  rSimBaseSelection& base = c.baseSelection;
  base.SetCommand("Select", &c.baseSelect, 0);
  base.SetCommand("-", sep, 0);
  base.SetCommand("Rotate", &c.baseRotate, 0x38);
  base.SetCommand("Translate", &c.baseTranslate, 0x38);
  setup(base, "Bases");

  rSimResourceSelection& res = c.resourceSelection;
  res.SetCommand("Select", &c.resourceSelect, 0);
  res.SetCommand("-", sep, 0);
  res.SetCommand("Delete", &c.resourceDelete, 0x38);
  res.SetCommand("-", sep, 0);
  res.SetCommand("Cut", &c.resourceCut, 0x38);
  res.SetCommand("Copy", &c.resourceCopy, 0x38);
  res.SetCommand("Paste", &c.resourcePaste, 0x7);
  res.SetCommand("-", sep, 0);
  res.SetCommand("Translate", &c.resourceTranslate, 0x38);
  res.SetCommand("Rotate", &c.resourceRotate, 0x38);
  res.SetCommand("Plug and Play", &c.plugPlay, 0x38);
  res.SetCommand("Data Count", &c.dataCount, 0x38);
  setup(res, "Components");
  Connect(res.GetSelectionChangedEvent(), this, &rSimContext::OnResourceSelectionChanged, &selectionClient_);
  res.SetNodeSelection(&c.nodeSelection);

  c.nodeSelection.SetCommand("Select", &c.simNodeSelect, 0);
  setup(c.nodeSelection, "Links");
  c.worldSelection.SetWorldRootNode(Simulation.GetWorld());
  setup(c.worldSelection, nullptr);

  rWexProgramSelection& program = c.programSelection;
  program.SetCommand("Select", &c.wexProgramSelect, 0);
  program.SetCommand("-", sep, 0);
  program.SetCommand("Translate", &c.wexProgramTranslate, 0x38);
  program.SetCommand("Rotate", &c.wexProgramRotate, 0x38);
  program.SetCommand("-", sep, 0);
  program.SetCommand("Rotate World Frame", &c.robotWorldRotate, 0x38);
  program.SetCommand("Translate World Frame", &c.robotWorldTranslate, 0x38);
  program.SetAliasName(rxlt("Programs"));
  program.AddLayer("ProgramBillboards");
  program.SetSelectionVisibility(false);
  selections_.Add(&program);

  rWexStatementSelection& statement = c.statementSelection;
  statement.SetCommand("Select", &c.wexStatementSelect, 0);
  statement.SetCommand("-", sep, 0);
  statement.SetCommand("Translate", &c.wexStatementTranslate, 0x38);
  statement.SetCommand("Rotate", &c.wexStatementRotate, 0x38);
  setup(statement, "Positions");

  rEdgeSelection& edge = c.edgeSelection;
  edge.SetCommand("Select", &c.edgeSelect, 0);
  edge.SetCommand("-", sep, 0);
  edge.SetCommand("Delete", &c.edgeDelete, 0x38);
  setup(edge, "Edges", true);

  rPointSelection& point = c.pointSelection;
  point.SetCommand("Select", &c.pointSelect, 0);
  point.SetCommand("-", sep, 0);
  point.SetCommand("Translate", &c.pointTranslate, 0x38);
  setup(point, "Points", true);

  rPolygonSelection& polygon = c.polygonSelection;
  polygon.SetCommand("Select", &c.polygonSelect, 0);
  polygon.SetCommand("-", sep, 0);
  polygon.SetCommand("Delete", &c.polygonDelete, 0x38);
  polygon.SetCommand("-", sep, 0);
  polygon.SetCommand("Translate", &c.polygonTranslate, 0x38);
  polygon.SetCommand("-", sep, 0);
  polygon.SetCommand("Reverse", &c.polygonReverse, 0x38);
  polygon.SetCommand("Extrude", &c.polygonExtrude, 0x38);
  setup(polygon, "Polygons", true);

  rGeoSetSelection& geoSet = c.geoSetSelection;
  geoSet.SetCommand("Select", &c.geoSetSelect, 0);
  geoSet.SetCommand("-", sep, 0);
  geoSet.SetCommand("Delete", &c.geoSetDelete, 0x38);
  geoSet.SetCommand("-", sep, 0);
  geoSet.SetCommand("Translate", &c.geoSetTranslate, 0x38);
  geoSet.SetCommand("Rotate", &c.geoSetRotate, 0x38);
  geoSet.SetCommand("-", sep, 0);
  queried(geoSet, "Create Polygon", &c.polygonCreate, &rSimContext::OnPolygonCreateEnabled2);
  queried(geoSet, "Create Line/Polyline", &c.lineCreate, &rSimContext::OnPolygonCreateEnabled2);
  geoSet.SetCommand("Merge Points", &c.mergePoints, 0x38);
  setup(geoSet, "Geometry sets", true);

  rFeatureSelection& feature = c.featureSelection;
  feature.SetCommand("Select", &c.featureSelect, 0);
  feature.SetCommand("-", sep, 0);
  feature.SetCommand("Delete", &c.featureDelete, 0x38);
  feature.SetCommand("-", sep, 0);
  feature.SetCommand("Cut", &c.featureCut, 0x38);
  feature.SetCommand("Copy", &c.featureCopy, 0x38);
  feature.SetCommand("Paste", &c.featurePaste, 0x7);
  feature.SetCommand("-", sep, 0);
  feature.SetCommand("Translate", &c.featureTranslate, 0x38);
  feature.SetCommand("Rotate", &c.featureRotate, 0x38);
  feature.SetCommand("-", sep, 0);
  queried(feature, "Create Polygon", &c.polygonCreate, &rSimContext::OnPolygonCreateEnabled);
  queried(feature, "Create Line/Polyline", &c.lineCreate, &rSimContext::OnPolygonCreateEnabled);
  feature.AddLayer("FrameFeatures");
  setup(feature, "Features", true);

  rLineSelection& line = c.lineSelection;
  line.SetCommand("Select", &c.lineSelect, 0);
  setup(line, "Lines", true);

  c.robotBases.AddSelection(rSimBaseSelection::ClassID);
  c.robotTools.AddSelection(rSimToolSelection::ClassID);
  c.robotPositions.AddSelection(rWexStatementSelection::ClassID);
  for (const char* cls : {rPointSelection::ClassID, rLineSelection::ClassID, rEdgeSelection::ClassID,
                          rPolygonSelection::ClassID})
    c.primitives.AddSelection(cls);
  SelectionCtrl.AddGroup("WexBaseOrder", &c.robotBases);
  SelectionCtrl.AddGroup("WexToolOrder", &c.robotTools);
  SelectionCtrl.AddGroup("WexPositionOrder", &c.robotPositions);
  SelectionCtrl.AddGroup("PrimitivesOrder", &c.primitives);
  SelectionCtrl.AddGroup("GeoSetSelection", rGeoSetSelection::ClassID);
  SelectionCtrl.AddGroup("FeatureSelection", rFeatureSelection::ClassID);
  SelectionCtrl.AddGroup("DefaultOrder", rSimResourceSelection::ClassID);
  SelectionCtrl.AddGroup("SimNodeSelection", rSimNodeSelection::ClassID);
  SelectionCtrl.AddGroup("WexProgramSelection", rWexProgramSelection::ClassID);
}

void rSimContext::OnResourceSelectionChanged(rSelection* selection) {
  auto* res = dynamic_cast<rSimResourceSelection*>(selection);
  if (!res) return;
  // Both states follow the selection as it is now: group needs more than
  // one item, ungroup an item that is not a component (a group).
  const int count = res->Count();
  const bool group = count > 1;
  bool ungroup = false;
  for (int i = 0; i < count && !ungroup; ++i) ungroup = !dynamic_cast<rSimResource*>(res->GetNode(i));
  rCommand& groupCmd = cmd_->simGroup;
  rCommand& ungroupCmd = cmd_->simUnGroup;
  if (groupCmd.IsEnabled() != group) groupCmd.SetEnabled(group);
  if (ungroupCmd.IsEnabled() != ungroup) ungroupCmd.SetEnabled(ungroup);
}

void rSimContext::OnSelectionChanged(rSelection* selection) {
  OnResourceSelectionChanged(selection);
  Render();
}

void rSimContext::OnPolygonCreateEnabled(rSelection*, rCommand*, bool& enabled) {
  rFeatureSelection& f = cmd_->featureSelection;
  enabled = f.Count() == 1 && dynamic_cast<rGeoFeature*>(f.GetFeature(0)) != nullptr;
}

void rSimContext::OnPolygonCreateEnabled2(rSelection*, rCommand* command, bool& enabled) {
  rGeoSetSelection& g = cmd_->geoSetSelection;
  if (g.Count() != 1) {
    enabled = false;
    return;
  }
  rGeoSet* set = g.GetGeoSet(0);
  if (command == &cmd_->lineCreate)
    enabled = dynamic_cast<rLineSet*>(set) != nullptr;
  else if (command == &cmd_->polygonCreate)
    enabled = dynamic_cast<rPolyMesh*>(set) != nullptr;
  else
    enabled = false;
}

rSelection* rSimContext::FindSelection(const char* classId) const {
  for (int i = 0; i < selections_.Count(); ++i)
    if (rString(selections_[i]->GetClass()) == classId) return selections_[i];
  return nullptr;
}

void rSimContext::OnAnySelectionChanged(rSelection*) {
  if (commandManager_) commandManager_->GetManager().ClearUndoBuffer();
}
