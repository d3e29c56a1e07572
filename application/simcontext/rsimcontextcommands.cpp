// rSimContext: the command table (every name the context registers with the
// command manager) and its registration.
#include "commands/rcommander.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "simcontext/rsimcontextcommands.h"

// --- command table ----------------------------------------------------------------------

void rSimContext::BuildCommandTable() {
  // The table stores addresses of members of the object cmd_ owns, so cmd_ must exist before this
  // runs and must keep the same object for as long as the table or a command manager uses the
  // entries. The table itself owns no command. Nothing reaches a command manager here;
  // RegisterCommands does that later by walking the finished table.
  Commands& c = *cmd_;
  commands_.Insert("simNavigate", &c.navigate);
  commands_.Insert("simOrbit", &c.orbit);
  commands_.Insert("simPan", &c.pan);
  commands_.Insert("simZoom", &c.zoom);
  commands_.Insert("simLoadLayout", &c.loadLayout);
  commands_.Insert("simLoadLayoutToPos", &c.loadLayoutToPos);
  commands_.Insert("simSaveLayout", &c.saveLayout);
  commands_.Insert("simSaveComponent", &c.saveComponent);
  commands_.Insert("simSaveComponentAs", &c.saveComponentAs);
  commands_.Insert("simSaveUnregisteredComponent", &c.saveUnregisteredComponent);
  commands_.Insert("simMailLayout", &c.mailLayout);
  // The key is what the rest of the program sees, and it need not resemble the member:
  // simLoadGeometry leads to loadGeometryAsResource, and geoClipDivideFeature further down leads
  // to featureClip. Look up a command by its key, and leave the key alone when renaming a member.
  commands_.Insert("simLoadGeometry", &c.loadGeometryAsResource);
  commands_.Insert("selClickSelect", &c.clickSelect);
  commands_.Insert("selRectSelect", &c.rectSelect);
  commands_.Insert("simTranslate", &c.translate);
  commands_.Insert("simRotate", &c.rotate);
  commands_.Insert("simOsnap", &c.osnap);
  commands_.Insert("simVector", &c.vector);
  commands_.Insert("simMeasure", &c.measure);
  commands_.Insert("simPlugPlay", &c.plugPlay);
  commands_.Insert("simSelPlugPlay", &c.selectPlugPlay);
  commands_.Insert("simCenterView", &c.centerView);
  commands_.Insert("simCenterViewPick", &c.centerViewPick);
  // This command object goes in under two keys, here and as actCmdSelect. FindTableCommand returns
  // the same pointer for both, so state set on the command through one name shows under the other,
  // and the command manager receives it once for each name.
  commands_.Insert("simComponentSelect", &c.resourceSelect);
  // The component pick the attach and detach commands run, and those two.
  commands_.Insert("actCmdSelect", &c.resourceSelect);
  commands_.Insert("simAttach", &c.attach);
  commands_.Insert("simDetach", &c.detach);
  commands_.Insert("simNodeSelect", &c.simNodeSelect);
  commands_.Insert("simResourceRotate", &c.resourceRotate);
  commands_.Insert("simResourceTranslate", &c.resourceTranslate);
  commands_.Insert("simTranslateHandle", &c.translateHandle);
  commands_.Insert("simRotateHandle", &c.rotateHandle);
  commands_.Insert("simFrameSelect", &c.frameSelect);
  commands_.Insert("simFrameTranslate", &c.frameTranslate);
  commands_.Insert("simFrameRotate", &c.frameRotate);
  commands_.Insert("simFrameSnap", &c.frameSnap);
  commands_.Insert("simCheckResourceName", &c.checkResourceName);
  commands_.Insert("simCheckResourceNames", &c.checkResourceNames);
  commands_.Insert("simCheckFeatureName", &c.checkFeatureName);
  commands_.Insert("simGetUniqueResourceName", &c.getUniqueResourceName);
  commands_.Insert("simCheckFunctionalityName", &c.checkFunctionalityName);
  commands_.Insert("simResourceCut", &c.resourceCut);
  commands_.Insert("simResourceCopy", &c.resourceCopy);
  commands_.Insert("simResourcePaste", &c.resourcePaste);
  commands_.Insert("simResourceDelete", &c.resourceDelete);
  commands_.Insert("simResourceGroup", &c.simGroup);
  commands_.Insert("simResourceUnGroup", &c.simUnGroup);
  commands_.Insert("simConnectAbstractInterface", &c.simConnectAbstractInterface);
  commands_.Insert("simClearWorld", &c.clearWorld);
  commands_.Insert("simRotateLight", &c.lightRotate);
  commands_.Insert("simPositionSnap", &c.positionSnap);
  commands_.Insert("simOrientSnap", &c.orientSnap);
  commands_.Insert("simSetResourceMaterial", &c.setResourceMaterial);
  commands_.Insert("simReparentResource", &c.reparentResource);
  commands_.Insert("simUnparentResource", &c.unparentResource);
  commands_.Insert("simCollisionTest", &c.collisionTest);
  commands_.Insert("simLimitTest", &c.limitTest);
  commands_.Insert("simExportBom", &c.exportBom);
  commands_.Insert("simSaveBitmap", &c.saveBitmap);
  commands_.Insert("simSaveScreen", &c.saveScreen);
  commands_.Insert("simGeoSetSelect", &c.geoSetSelect);
  commands_.Insert("simSaveLayoutGeometry", &c.writeLayoutGeometry);
  commands_.Insert("simCreateFunctionalityToNode", &c.createFunctionalityToNode);
  commands_.Insert("simSetNotesVisibility", &c.setNotesVisibility);
  commands_.Insert("simTranslateRobotTool", &c.toolTranslate);
  commands_.Insert("simRotateRobotTool", &c.toolRotate);
  commands_.Insert("simTranslateRobotBase", &c.baseTranslate);
  commands_.Insert("simRotateRobotBase", &c.baseRotate);
  commands_.Insert("wexJogJoint", &c.jointJog);
  commands_.Insert("wexTranslateRobotWorld", &c.robotWorldTranslate);
  commands_.Insert("wexRotateRobotWorld", &c.robotWorldRotate);
  // From here some keys start with a capital "Sim" while others keep "sim". The key is handed to
  // the command manager as written, so keep the exact spelling when editing these entries.
  commands_.Insert("SimTranslateRoutine", &c.wexRoutineTranslate);
  commands_.Insert("SimRotateRoutine", &c.wexRoutineRotate);
  commands_.Insert("SimTranslateProgram", &c.wexProgramTranslate);
  commands_.Insert("SimRotateProgram", &c.wexProgramRotate);
  commands_.Insert("SimSelectStatement", &c.wexStatementSelect);
  commands_.Insert("SimTranslateStatement", &c.wexStatementTranslate);
  commands_.Insert("SimRotateStatement", &c.wexStatementRotate);
  // This key is inserted again below with the same pointer, so it makes no difference which
  // insertion the map keeps. Pointing it at another command means changing both lines.
  commands_.Insert("SimResourceSnap", &c.resourceSnap);
  // The option is set on the command object, not on the table entry, so it does not have to be
  // repeated for each command manager the table is registered with.
  c.selectInterface.SetOption(3);
  commands_.Insert("simSelectSimInterface", &c.selectInterface);
  commands_.Insert("simDataCount", &c.dataCount);
  commands_.Insert("simHoldPoints", &c.wexHoldPoints);
  // Registered a second time on purpose: products that list the snap under
  // its old insertion keep finding it (the table keeps one entry per name).
  commands_.Insert("SimResourceSnap", &c.resourceSnap);
  commands_.Insert("geoMergePoints", &c.mergePoints);
  commands_.Insert("geoPolygonReverse", &c.polygonReverse);
  commands_.Insert("geoPolygonExtrude", &c.polygonExtrude);
  commands_.Insert("geoPolygonTranslate", &c.polygonTranslate);
  commands_.Insert("geoPolygonCreate", &c.polygonCreate);
  commands_.Insert("utilVectorLength", &c.vectorLength);
  commands_.Insert("utilVectorLengthHandle", &c.vectorLengthHandle);
  commands_.Insert("utilBoolValue", &c.boolValue);
  commands_.Insert("utilDoubleValue", &c.doubleValue);
  commands_.Insert("geoLineCreate", &c.lineCreate);
  commands_.Insert("geoFeatureSelect", &c.featureSelect);
  commands_.Insert("geoFeatureCut", &c.featureCut);
  commands_.Insert("geoFeatureCopy", &c.featureCopy);
  commands_.Insert("geoFeaturePaste", &c.featurePaste);
  commands_.Insert("geoPointSelect", &c.pointSelect);
  // The feature tree's commands, in the order the tree enters them.
  commands_.Insert("geoFreezeFeature", &c.featureFreeze);
  commands_.Insert("geoClipDivideFeature", &c.featureClip);
  commands_.Insert("geoGeoSetMoveFeature", &c.geoSetMoveFeature);
  commands_.Insert("geoBezierCurveCreate", &c.curveCreate);
  commands_.Insert("geoGeoSetReverse", &c.geoSetReverse);
  commands_.Insert("geoGeoSetMerge", &c.geoSetMerge);
  commands_.Insert("geoAssignTextureCoordinate", &c.assignTextureCoordinate);
  commands_.Insert("geoGeoSetCopy", &c.geoSetCopy);
  commands_.Insert("geoGeoSetCut", &c.geoSetCut);
  commands_.Insert("geoGeoSetPaste", &c.geoSetPaste);
  commands_.Insert("geoFeatureMerge", &c.featureMerge);
  commands_.Insert("geoMergeAdjacentPolygons", &c.mergeAdjacentPolygons);
  commands_.Insert("geoMergeAdjacentPolygonsWithSeed", &c.mergeAdjacentPolygonsWithSeed);
  commands_.Insert("geoCreateFeature", &c.featureCreate);
  // A new command needs a member in Commands and one Insert in this method; registering and
  // unregistering both loop over the table and pick it up. An entry inserted after
  // RegisterCommands has run is not known to the current command manager until the table is
  // registered again.
  commands_.Insert("geoPolygonToGeoset", &c.polygonMoveGeoset);
}

// Needs commandManager_ to be set already. Without one it asserts and returns before anything is
// connected or registered.
void rSimContext::RegisterCommands() {
  rCommander* cm = commandManager_.data();
  if (!rASSERT(cm)) return;
  rSelectionPool* pool = cm->GetManager().GetSelectionPool();
  // Connected before the selections are registered, so a change the pool reports from this point
  // on already reaches OnAnySelectionChanged. The pool is reached through the current commander,
  // so the connection and the layers below are made again for each new one.
  Connect(pool->GetAnySelectionChangedEvent(), this, &rSimContext::OnAnySelectionChanged, &selectionClient_);
  for (const char* layer : {"FrameFeatures", "WexPositions", "WexTools", "WexBases", "ProgramBillboards"})
    pool->AddLayer(layer);
  for (int i = 0; i < selections_.Count(); ++i) cm->RegisterSelection(selections_[i]);
  // The routine selection is no class of the selection bar; the routine
  // drags find it in the pool.
  cm->RegisterSelection(&cmd_->routineSelection);
  // Walks keys, not command objects: a command with two keys is registered twice, while a key
  // inserted twice is registered once.
  for (int i = 0; i < commands_.Count(); ++i) cm->RegisterCommand(commands_.At(i).key, commands_.At(i).value);
  // SetTimeScale only stores the format, so a format chosen earlier shows up in the clock texts
  // here at the latest.
  UpdateClock();
}

// Takes back what RegisterCommands handed over as commands and selections; the pool's layers and
// the selection-changed connection are not touched here. A null manager is an ordinary case, not
// an assertion: commandManager_ is a QPointer and turns null by itself once the commander is
// destroyed.
void rSimContext::UnregisterCommands() {
  rCommander* cm = commandManager_.data();
  if (!cm) return;
  // Commands are taken back by key, selections by pointer. Both containers must therefore still
  // hold what they held at registration; an entry removed in between would stay behind in the
  // command manager.
  for (int i = 0; i < commands_.Count(); ++i) cm->UnRegisterCommand(commands_.At(i).key);
  for (int i = 0; i < selections_.Count(); ++i) cm->UnRegisterSelection(selections_[i]);
  // Not part of selections_, so the loop above does not reach it; it needs its own call, matching
  // the one in RegisterCommands.
  cm->UnRegisterSelection(&cmd_->routineSelection);
}

rCommand* rSimContext::FindTableCommand(const char* name) const {
  // FindKey gives an index, and 0 is a valid hit, so the test is for a negative result and not for
  // zero. An unknown name yields null, which callers have to check.
  const int i = commands_.FindKey(rString(name));
  return i >= 0 ? commands_.At(i).value : nullptr;
}
