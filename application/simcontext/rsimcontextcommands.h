/*
 * Gathers in one struct the command objects, selections and selection groups that the context's
 * methods reach through cmd_. SetupSelections hands the addresses of these members to the
 * selection menus and to SelectionCtrl, so the struct has to stay in place for as long as those
 * are in use. The enabled state is set on the command object, so a command listed in two menus,
 * such as polygonCreate, has one state for both. Some members are also driven directly: Render
 * runs collisionTest and limitTest, and ResetLights executes lightRotate. The reset command goes
 * the other way and calls back into the context, so it needs SetContext first.
 */
#pragma once
// The members of rSimContext that the command table, the selection menus and
// the run loop share: one member for every interactive command (a command
// whose class is not built yet is a stand-in named after that class), the
// selections, their groups, and the reset command. Only the context's own
// sources include this header.
#include "service/rautoselectcommand.h"
#include "service/rcommand.h"
#include "service/rdragcommands.h"
#include "service/rframefeaturecommands.h"
#include "service/rgeoselection.h"
#include "service/rmodelingcommands.h"
#include "service/rnavigationcommands.h"
#include "service/rselection.h"
#include "service/rselectioncontroller.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rcheckfeaturenamecommand.h"
#include "simulation/commands/rcheckresourcenamescommand.h"
#include "simulation/commands/rclearworldcommand.h"
#include "simulation/commands/rcollisiontestcommand.h"
#include "simulation/commands/rcreatefunctionalitytonodecommand.h"
#include "simulation/commands/rdatacountcommand.h"
#include "simulation/commands/rexportbomcommand.h"
#include "simulation/commands/rjointjogcommand.h"
#include "simulation/commands/rlimittestcommand.h"
#include "simulation/commands/rloadgeometryasresourcecommand.h"
#include "simulation/commands/rloadlayoutcommand.h"
#include "simulation/commands/rloadlayouttoposcommand.h"
#include "simulation/commands/rmaillayoutcommand.h"
#include "simulation/commands/rnamecheckcommands.h"
#include "simulation/commands/rsavecomponentcommand.h"
#include "simulation/commands/rsavebitmapcommand.h"
#include "simulation/commands/rsavelayoutcommand.h"
#include "simulation/commands/rsavescreencommand.h"
#include "simulation/commands/rsimattachcommand.h"
#include "simulation/commands/rsimdetachcommand.h"
#include "simulation/commands/rreparentresourcecommand.h"
#include "simulation/commands/rresourceclipboardcommands.h"
#include "simulation/commands/rresourcerotatecommand.h"
#include "simulation/commands/rresourceselectcommand.h"
#include "simulation/commands/rresourcesnapcommand.h"
#include "simulation/commands/rresourcetranslatecommand.h"
#include "simulation/commands/rrobotframedragcommands.h"
#include "simulation/commands/rrobotworldrotatecommand.h"
#include "simulation/commands/rrobotworldtranslatecommand.h"
#include "simulation/commands/rsimconnectabstractinterface.h"
#include "simulation/commands/rsimgroupcommand.h"
#include "simulation/commands/rsetnotesvisibilitycommand.h"
#include "simulation/commands/rsetresourcematerialcommand.h"
#include "simulation/commands/rsimnodeselectcommand.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimtoolselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/commands/rtoolselectcommand.h"
#include "simulation/commands/rwritelayoutgeometrycommand.h"
#include "simulation/control/rsimbaseframe.h"  // the robot frame commands hold frames weakly
#include "simulation/interface/rplugplaycommand.h"
#include "simulation/interface/rselectinterfacecommand.h"
#include "simulation/interface/rselectplugplaycommand.h"
#include "simulation/resource/rsimresource.h"  // the node select command needs whole nodes
#include "simulation/wex/commands/rwexholdpointscommand.h"
#include "simulation/wex/commands/rwexprogramrotatecommand.h"
#include "simulation/wex/commands/rwexprogramtranslatecommand.h"
#include "simulation/wex/commands/rwexroutinerotatecommand.h"
#include "simulation/wex/commands/rwexroutinetranslatecommand.h"
#include "simulation/wex/commands/rwexselectcommands.h"
#include "simulation/wex/commands/rwexselection.h"
#include "simulation/wex/commands/rwexstatementrotatecommand.h"
#include "simulation/wex/commands/rwexstatementtranslatecommand.h"

// "simResetSimulation": what Simulation > Reset and the tool bar's reset
// run. It stops a run and puts the simulation back to its start; the
// layout is not changed by it.
class rSimResetCommand : public rCommand {
public:
  // Start is the only state added, so the command does its whole work in one step and waits for no
  // input.
  rSimResetCommand() {
    SetDoesNotChangeWorld(true);
    AddState(&rSimResetCommand::Start);
  }
  // Has to be called before the command can have an effect: until then Start finds a null pointer
  // and leaves the simulation alone.
  void SetContext(rSimContext* context) { context_ = context; }

private:
  void Start() {
    // No state follows, whether or not a context is set, so the command does not stay active after
    // the reset.
    SetNextState(nullptr);
    // ResetSimulation also stops the step timer and renders, so nothing is left to redraw or stop
    // here.
    if (context_) context_->ResetSimulation();
  }
  // Borrowed, not owned: the command does not delete the context, which must outlive any run of
  // the command.
  rSimContext* context_ = nullptr;
};

// The members are held by value and their addresses are given away, so copying or moving the
// struct would leave menus and tables pointing at the old objects. C++ destroys members in reverse
// order of declaration: the groups go first, then the later commands and the selections, and the
// commands at the top last. Moving a member to another place in the list changes that order.
struct rSimContext::Commands {
  rSimResetCommand resetSimulation;
  // The command members. A member whose class is not built yet is a
  // stand-in named after that class.
  rNavigateCommand separator;
  // A separate object of the same class as separator. SetupSelections puts separator behind each
  // "-" entry, so whatever is done to the separator entries does not touch this command.
  rNavigateCommand navigate;
  rOrbitCommand orbit;
  rPanCommand pan;
  rZoomCommand zoom;
  rCenterViewCommand centerView;
  rCenterViewPickCommand centerViewPick;
  rTranslateCommand translate;
  rRotateCommand rotate;
  rClickSelectCommand clickSelect;
  rRectSelectCommand rectSelect;
  rVectorCommand vector;
  rOsnapCommand osnap;
  rPositionSnapCommand positionSnap;
  rOrientSnapCommand orientSnap;
  rMeasureCommand measure;
  rJointJogCommand jointJog;
  rResourceRotateCommand resourceRotate;
  rResourceTranslateCommand resourceTranslate;
  rResourceSelectCommand resourceSelect;
  rResourceCutCommand resourceCut;
  rResourceCopyCommand resourceCopy;
  // Its menu entry accepts any count, whereas cut, copy and delete ask for at least one selected
  // item.
  rResourcePasteCommand resourcePaste;
  rResourceDeleteCommand resourceDelete;
  // The group and ungroup commands are switched on by OnResourceSelectionChanged, which never
  // switches them off again.
  rSimGroupCommand simGroup;
  rSimUnGroupCommand simUnGroup;
  rSelectPlugPlayCommand selectPlugPlay;
  rCheckResourceNameCommand checkResourceName;
  rCheckResourceNamesCommand checkResourceNames;
  rGetUniqueResourceNameCommand getUniqueResourceName;
  rPlugPlayCommand plugPlay;
  rSimConnectAbstractInterface simConnectAbstractInterface;
  rSetResourceMaterialCommand setResourceMaterial;
  rReparentResourceCommand reparentResource;
  rUnparentResourceCommand unparentResource;
  // Render calls its CollisionTest directly on each pass, before the views are signalled, and not
  // through the command manager.
  rCollisionTestCommand collisionTest;
  // Attach and detach the selected component through a picked interface.
  rSimAttachCommand attach;
  rSimDetachCommand detach;
  // Render asks its TestLimits only while the simulation runs; a false result halts the run and
  // shows the message that the test filled in.
  rLimitTestCommand limitTest;
  rResourceSnapCommand resourceSnap;
  rSelectInterfaceCommand selectInterface;
  rCheckFunctionalityNameCommand checkFunctionalityName;
  rDataCountCommand dataCount;
  rCreateFunctionalityToNodeCommand createFunctionalityToNode;
  rSetNotesVisibilityCommand setNotesVisibility;
  rFrameSelectCommand frameSelect;
  rFrameTranslateCommand frameTranslate;
  rFrameRotateCommand frameRotate;
  rFrameSnapCommand frameSnap;
  // The tool commands and the base commands below form the menus of toolSelection and
  // baseSelection: Select is open at any time, Translate and Rotate need at least one selected
  // item.
  rToolSelectCommand toolSelect;
  rToolTranslateCommand toolTranslate;
  rToolRotateCommand toolRotate;
  dIzuzSelectCommand baseSelect;
  dIzuzTranslateCommand baseTranslate;
  dIzuzRotateCommand baseRotate;
  rRotateHandle rotateHandle;
  rTranslateHandle translateHandle;
  rLoadLayoutCommand loadLayout;
  rLoadLayoutToPosCommand loadLayoutToPos;
  rSaveLayoutCommand saveLayout;
  rMailLayoutCommand mailLayout;
  rSaveComponentCommand saveComponent;
  rSaveComponentAsCommand saveComponentAs;
  rSaveUnregisteredComponentCommand saveUnregisteredComponent;
  rLoadGeometryAsResourceCommand loadGeometryAsResource;
  rExportBomCommand exportBom;
  rSaveBitmapCommand saveBitmap;
  rSaveScreenCommand saveScreen;
  rWriteLayoutGeometryCommand writeLayoutGeometry;
  rClearWorldCommand clearWorld;
  // ResetLights executes this command through the manager, because the lights are stored when it
  // ends.
  rLightRotateCommand lightRotate;
  rGeoSetSelectCommand geoSetSelect;
  rPointSelectCommand pointSelect;
  rPolygonSelectCommand polygonSelect;
  rEdgeSelectCommand edgeSelect;
  rLineSelectCommand lineSelect;
  rFeatureSelectCommand featureSelect;
  rSimNodeSelectCommand simNodeSelect;
  rGeoSetDeleteCommand geoSetDelete;
  rGeoSetTranslateCommand geoSetTranslate;
  rGeoSetRotateCommand geoSetRotate;
  rPointTranslateCommand pointTranslate;
  rFeatureDeleteCommand featureDelete;
  rFeatureTranslateCommand featureTranslate;
  rFeatureRotateCommand featureRotate;
  rFeatureCutCommand featureCut;
  rFeatureCopyCommand featureCopy;
  rFeaturePasteCommand featurePaste;
  rPolygonDeleteCommand polygonDelete;
  rEdgeDeleteCommand edgeDelete;
  rPolygonReverseCommand polygonReverse;
  rPolygonExtrudeCommand polygonExtrude;
  rPolygonTranslateCommand polygonTranslate;
  // Listed in the menus of both geometry sets and features, each with its own enable query: the
  // first wants exactly one selected rPolyMesh, the second exactly one selected rGeoFeature.
  rPolygonCreateCommand polygonCreate;
  // Shared by the same two menus as polygonCreate, but the geometry set query wants an rLineSet
  // here, so with one set selected at most one of the two commands is meant to be enabled, unless
  // a set is of both classes.
  rLineCreateCommand lineCreate;
  rCheckFeatureNameCommand checkFeatureName;
  rMergePointsCommand mergePoints;
  rVectorLengthCommand vectorLength;
  rVectorLengthHandle vectorLengthHandle;
  rBoolValueCommand boolValue;
  rDoubleValueCommand doubleValue;
  // The modelling commands of the feature tree and the create window.
  rFeatureCreateCommand featureCreate;
  rFeatureFreezeCommand featureFreeze;
  rFeatureClipCommand featureClip;
  rFeatureMergeCommand featureMerge;
  rGeoSetMoveFeatureCommand geoSetMoveFeature;
  rCurveCreateCommand curveCreate;
  rGeoSetReverseCommand geoSetReverse;
  rGeoSetMergeCommand geoSetMerge;
  rAssignTextureCoordinateCommand assignTextureCoordinate;
  rGeoSetCopyCommand geoSetCopy;
  rGeoSetCutCommand geoSetCut;
  rGeoSetPasteCommand geoSetPaste;
  rMergeAdjacentPolygonsCommand mergeAdjacentPolygons;
  rMergeAdjacentPolygonsWithSeedCommand mergeAdjacentPolygonsWithSeed;
  rPolygonMoveGeosetCommand polygonMoveGeoset;
  // Selections.
  rSimWorldSelection worldSelection;
  // Knows nodeSelection through SetNodeSelection, and its change event leads to
  // OnResourceSelectionChanged, which looks for selected items that are no components.
  rSimResourceSelection resourceSelection;
  rEdgeSelection edgeSelection;
  rPointSelection pointSelection;
  rPolygonSelection polygonSelection;
  rGeoSetSelection geoSetSelection;
  rLineSelection lineSelection;
  rFeatureSelection featureSelection;
  rSimNodeSelection nodeSelection;
  // Set up without the common helper, since it also gets a layer of its own and has its visibility
  // turned off explicitly.
  rWexProgramSelection programSelection;
  rWexStatementSelection statementSelection;
  // The routine selection serves the routine drags; its pick command runs
  // only from code (no selection bar lists routines).
  rWexRoutineSelection routineSelection;
  rWexRoutineSelectCommand wexRoutineSelect;
  rSimToolSelection toolSelection;
  rSimBaseSelection baseSelection;
  // Declared after the selections whose menus point to them, these commands are destroyed before
  // those selections.
  rWexStatementSelectCommand wexStatementSelect;
  rWexStatementTranslateCommand wexStatementTranslate;
  rWexStatementRotateCommand wexStatementRotate;
  rWexRoutineTranslateCommand wexRoutineTranslate;
  rWexRoutineRotateCommand wexRoutineRotate;
  rWexProgramSelectCommand wexProgramSelect;
  rWexProgramTranslateCommand wexProgramTranslate;
  rWexProgramRotateCommand wexProgramRotate;
  rWexHoldPointsCommand wexHoldPoints;
  // Both world frame commands are entries of the program menu, next to the commands that move the
  // program itself.
  rRobotWorldTranslateCommand robotWorldTranslate;
  rRobotWorldRotateCommand robotWorldRotate;
  // Selection groups.
  rSelectionGroup primitives{"Geometric primitives"};
  // Each robot group is filled with a single class ID and registered under its own order name;
  // primitives, by contrast, takes the point, line, edge and polygon selections together.
  rSelectionGroup robotBases{"Robot Bases"};
  rSelectionGroup robotTools{"Robot Tools"};
  rSelectionGroup robotPositions{"Robot Positions"};
};
