#include "simcontext/rsimcontext.h"

#include <QLabel>
#include <QTimer>
#include <cmath>
#include <cstdio>

#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "local/rxlt.h"
#include "commands/rcommander.h"
#include "scene/rbound.h"
#include "scene/rdsgcamera.h"
#include "scene/rdsgnode.h"
#include "scene/rdsgtraverser.h"
#include "scene/rgeocontainer.h"
#include "scene/rlayer.h"
#include "scene/rlineset.h"
#include "scene/rpolymesh.h"
#include "scene/rmaterial.h"
#include "scene/rtransforms.h"
#include "service/rcommand.h"
#include "service/rfeatures.h"
#include "service/rcommandmanager.h"
#include "service/rmatreader.h"
#include "service/rselection.h"
#include "service/rgeoselection.h"
#include "service/rnavigationcommands.h"
#include "service/rselectioncontroller.h"
#include "simulation/commands/rcheckresourcenamescommand.h"
#include "simulation/commands/rclearworldcommand.h"
#include "simulation/commands/rcollisiontestcommand.h"
#include "simulation/commands/rcreatefunctionalitytonodecommand.h"
#include "simulation/commands/rjointjogcommand.h"
#include "simulation/commands/rlimittestcommand.h"
#include "simulation/commands/rloadlayoutcommand.h"
#include "simulation/commands/rnamecheckcommands.h"
#include "simulation/commands/rnotavailablecommand.h"
#include "simulation/commands/rsavelayoutcommand.h"
#include "simulation/commands/rloadlayouttoposcommand.h"
#include "simulation/commands/rsetnotesvisibilitycommand.h"
#include "simulation/commands/rsimnodeselectcommand.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimtoolselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/wex/rwexselection.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

// --- command members and selections -----------------------------------------------

namespace {

// "simResetSimulation": what Simulation > Reset and the tool bar's reset
// run. It stops a run and puts the simulation back to its start; the
// layout is not changed by it.
class rSimResetCommand : public rCommand {
public:
  rSimResetCommand() {
    SetDoesNotChangeWorld(true);
    AddState(&rSimResetCommand::Start);
  }
  void SetContext(rSimContext* context) { context_ = context; }

private:
  void Start() {
    SetNextState(nullptr);
    if (context_) context_->ResetSimulation();
  }
  rSimContext* context_ = nullptr;
};

}  // namespace

struct rSimContext::Commands {
  rSimResetCommand resetSimulation;
  // The command members. A member whose class is not built yet is a
  // stand-in named after that class.
  rNavigateCommand separator;
  rNavigateCommand navigate;
  rOrbitCommand orbit;
  rPanCommand pan;
  rZoomCommand zoom;
  rCenterViewCommand centerView;
  rCenterViewPickCommand centerViewPick;
  rNotAvailableCommand translate{"rTranslateCommand"};
  rNotAvailableCommand rotate{"rRotateCommand"};
  rNotAvailableCommand clickSelect{"rClickSelectCommand"};
  rNotAvailableCommand rectSelect{"rRectSelectCommand"};
  rNotAvailableCommand vector{"rVectorCommand"};
  rNotAvailableCommand osnap{"rOsnapCommand"};
  rNotAvailableCommand positionSnap{"rPositionSnapCommand"};
  rNotAvailableCommand orientSnap{"rOrientSnapCommand"};
  rNotAvailableCommand measure{"rMeasureCommand"};
  rJointJogCommand jointJog;
  rNotAvailableCommand resourceRotate{"rResourceRotateCommand"};
  rNotAvailableCommand resourceTranslate{"rResourceTranslateCommand"};
  rResourceSelectCommand resourceSelect;
  rNotAvailableCommand resourceCut{"rResourceCutCommand"};
  rNotAvailableCommand resourceCopy{"rResourceCopyCommand"};
  rNotAvailableCommand resourcePaste{"rResourcePasteCommand"};
  rNotAvailableCommand resourceDelete{"rResourceDeleteCommand"};
  rNotAvailableCommand simGroup{"rSimGroupCommand"};
  rNotAvailableCommand simUnGroup{"rSimUnGroupCommand"};
  rNotAvailableCommand selectPlugPlay{"rSelectPlugPlayCommand"};
  rCheckResourceNameCommand checkResourceName;
  rCheckResourceNamesCommand checkResourceNames;
  rGetUniqueResourceNameCommand getUniqueResourceName;
  rNotAvailableCommand plugPlay{"rPlugPlayCommand"};
  rNotAvailableCommand simConnectAbstractInterface{"rSimConnectAbstractInterface"};
  rNotAvailableCommand setResourceMaterial{"rSetResourceMaterialCommand"};
  rNotAvailableCommand reparentResource{"rReparentResourceCommand"};
  rNotAvailableCommand unparentResource{"rUnparentResourceCommand"};
  rCollisionTestCommand collisionTest;
  rLimitTestCommand limitTest;
  rNotAvailableCommand resourceSnap{"rResourceSnapCommand"};
  rNotAvailableCommand selectInterface{"rSelectInterfaceCommand"};
  rCheckFunctionalityNameCommand checkFunctionalityName;
  rNotAvailableCommand dataCount{"rDataCountCommand"};
  rCreateFunctionalityToNodeCommand createFunctionalityToNode;
  rSetNotesVisibilityCommand setNotesVisibility;
  rNotAvailableCommand frameSelect{"rFrameSelectCommand"};
  rNotAvailableCommand frameTranslate{"rFrameTranslateCommand"};
  rNotAvailableCommand frameRotate{"rFrameRotateCommand"};
  rNotAvailableCommand frameSnap{"rFrameSnapCommand"};
  rNotAvailableCommand toolSelect{"rToolSelectCommand"};
  rNotAvailableCommand toolTranslate{"rToolTranslateCommand"};
  rNotAvailableCommand toolRotate{"rToolRotateCommand"};
  rNotAvailableCommand baseSelect{"dIzuzSelectCommand"};
  rNotAvailableCommand baseTranslate{"dIzuzTranslateCommand"};
  rNotAvailableCommand baseRotate{"dIzuzRotateCommand"};
  rNotAvailableCommand rotateHandle{"rRotateHandle"};
  rNotAvailableCommand translateHandle{"rTranslateHandle"};
  rLoadLayoutCommand loadLayout;
  rLoadLayoutToPosCommand loadLayoutToPos;
  rSaveLayoutCommand saveLayout;
  rNotAvailableCommand mailLayout{"rMailLayoutCommand"};
  rNotAvailableCommand saveComponent{"rSaveComponentCommand"};
  rNotAvailableCommand saveComponentAs{"rSaveComponentAsCommand"};
  rNotAvailableCommand saveUnregisteredComponent{"rSaveUnregisteredComponentCommand"};
  rNotAvailableCommand loadGeometryAsResource{"rLoadGeometryAsResourceCommand"};
  rNotAvailableCommand exportBom{"rExportBomCommand"};
  rNotAvailableCommand saveBitmap{"rSaveBitmapCommand"};
  rNotAvailableCommand saveScreen{"rSaveScreenCommand"};
  rNotAvailableCommand writeLayoutGeometry{"rWriteLayoutGeometryCommand"};
  rClearWorldCommand clearWorld;
  rLightRotateCommand lightRotate;
  rNotAvailableCommand geoSetSelect{"rGeoSetSelectCommand"};
  rNotAvailableCommand pointSelect{"rPointSelectCommand"};
  rNotAvailableCommand polygonSelect{"rPolygonSelectCommand"};
  rNotAvailableCommand edgeSelect{"rEdgeSelectCommand"};
  rNotAvailableCommand lineSelect{"rLineSelectCommand"};
  rNotAvailableCommand featureSelect{"rFeatureSelectCommand"};
  rSimNodeSelectCommand simNodeSelect;
  rNotAvailableCommand geoSetDelete{"rGeoSetDeleteCommand"};
  rNotAvailableCommand geoSetTranslate{"rGeoSetTranslateCommand"};
  rNotAvailableCommand geoSetRotate{"rGeoSetRotateCommand"};
  rNotAvailableCommand pointTranslate{"rPointTranslateCommand"};
  rNotAvailableCommand featureDelete{"rFeatureDeleteCommand"};
  rNotAvailableCommand featureTranslate{"rFeatureTranslateCommand"};
  rNotAvailableCommand featureRotate{"rFeatureRotateCommand"};
  rNotAvailableCommand featureCut{"rFeatureCutCommand"};
  rNotAvailableCommand featureCopy{"rFeatureCopyCommand"};
  rNotAvailableCommand featurePaste{"rFeaturePasteCommand"};
  rNotAvailableCommand polygonDelete{"rPolygonDeleteCommand"};
  rNotAvailableCommand edgeDelete{"rEdgeDeleteCommand"};
  rNotAvailableCommand polygonReverse{"rPolygonReverseCommand"};
  rNotAvailableCommand polygonExtrude{"rPolygonExtrudeCommand"};
  rNotAvailableCommand polygonTranslate{"rPolygonTranslateCommand"};
  rNotAvailableCommand polygonCreate{"rPolygonCreateCommand"};
  rNotAvailableCommand lineCreate{"rLineCreateCommand"};
  rNotAvailableCommand checkFeatureName{"rCheckFeatureNameCommand"};
  rNotAvailableCommand mergePoints{"rMergePointsCommand"};
  rNotAvailableCommand vectorLength{"rVectorLengthCommand"};
  rNotAvailableCommand vectorLengthHandle{"rVectorLengthHandle"};
  rNotAvailableCommand boolValue{"rBoolValueCommand"};
  rNotAvailableCommand doubleValue{"rDoubleValueCommand"};
  // Selections.
  rSimWorldSelection worldSelection;
  rSimResourceSelection resourceSelection;
  rEdgeSelection edgeSelection;
  rPointSelection pointSelection;
  rPolygonSelection polygonSelection;
  rGeoSetSelection geoSetSelection;
  rLineSelection lineSelection;
  rFeatureSelection featureSelection;
  rSimNodeSelection nodeSelection;
  rWexProgramSelection programSelection;
  rWexStatementSelection statementSelection;
  rSimToolSelection toolSelection;
  rSimBaseSelection baseSelection;
  rNotAvailableCommand wexStatementSelect{"rWexStatementSelectCommand"};
  rNotAvailableCommand wexStatementTranslate{"rWexStatementTranslateCommand"};
  rNotAvailableCommand wexStatementRotate{"rWexStatementRotateCommand"};
  rNotAvailableCommand wexRoutineTranslate{"rWexRoutineTranslateCommand"};
  rNotAvailableCommand wexRoutineRotate{"rWexRoutineRotateCommand"};
  rNotAvailableCommand wexProgramSelect{"rWexProgramSelectCommand"};
  rNotAvailableCommand wexProgramTranslate{"rWexProgramTranslateCommand"};
  rNotAvailableCommand wexProgramRotate{"rWexProgramRotateCommand"};
  rNotAvailableCommand wexHoldPoints{"rWexHoldPointsCommand"};
  rNotAvailableCommand robotWorldTranslate{"rRobotWorldTranslateCommand"};
  rNotAvailableCommand robotWorldRotate{"rRobotWorldRotateCommand"};
  // Selection groups.
  rSelectionGroup primitives{"Geometric primitives"};
  rSelectionGroup robotBases{"Robot Bases"};
  rSelectionGroup robotTools{"Robot Tools"};
  rSelectionGroup robotPositions{"Robot Positions"};
};

// --- default materials ----------------------------------------------------------------

rSimContext::DefMaterial rSimContext::def_materials[] = {
    {"DEFAULT", {0.3f, 0.3f, 0.3f, 1.0f}, {0.2f, 0.2f, 0.85f, 1.0f}, {0.9f, 0.9f, 0.9f, 1.0f}, 0.2f},
    {"FOCUS", {1.0f, 0.3f, 0.3f, 1.0f}, {1.0f, 0.6f, 0.6f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, 0.1f},
    {"SELECT", {1.0f, 1.0f, 0.3f, 1.0f}, {1.0f, 1.0f, 0.6f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, 0.1f},
    {"WEXMOTIONSTATEMENT", {0.0f, 0.3f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f},
    {"WEXTOOL", {0.0f, 0.3f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f},
    {"WEXBASE", {0.0f, 0.3f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f},
    {"NEXPOSITION", {0.0f, 0.3f, 0.0f, 1.0f}, {0.0f, 0.6f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f},
    {"NEXTOOL", {0.0f, 0.3f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.6f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f},
    {"NEXBASE", {0.0f, 0.3f, 0.0f, 1.0f}, {0.6f, 0.6f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f},
    {"UNREACHABLE", {0.3f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f},
    {"FLOOR", {0.5f, 0.5f, 0.5f, 1.0f}, {0.9f, 0.9f, 0.9f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f},
    {"FLOORMAJORGRID", {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f},
    {"FLOORMINORGRID", {0.3f, 0.3f, 0.3f, 1.0f}, {0.3f, 0.3f, 0.3f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f},
    {"ROBOTWORLDFRAME", {0.1f, 0.0f, 0.3f, 1.0f}, {0.5f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f},
    {nullptr, {}, {}, {}, 0.0f},
};

namespace {

// A colour of four floats from a stored vector, and back.
void ToColour(const rVector& v, float* c) {
  c[0] = float(v.x);
  c[1] = float(v.y);
  c[2] = float(v.z);
  c[3] = float(v.w);
}
rStoreVector FromColour(const float* c) { return rStoreVector(rVector(c[0], c[1], c[2], c[3])); }

// Reads the key when it is stored, else stores the row's value under it.
// Each key counts on its own, so a colour stored under one key is never
// overwritten because the group key above it holds no value.
void ExchangeColour(rEnvironment* env, const rString& key, float* colour) {
  if (env->IsSet(key))
    ToColour(rEnvironment::GetValue<rStoreVector>(env, key), colour);
  else
    rEnvironment::SetValue(env, key, FromColour(colour), rEnvironment::Persisted);
}

}  // namespace

void rSimContext::MakeDefaultMaterials() {
  rEnvironment* env = rEnvironment::GetGlobal();
  for (DefMaterial* row = def_materials; row->name; ++row) {
    const rString k = rString("Materials.") + row->name;
    ExchangeColour(env, k + ".Ambient", row->ambient);
    ExchangeColour(env, k + ".Diffuse", row->diffuse);
    ExchangeColour(env, k + ".Specular", row->specular);
    const rString shininess = k + ".Shininess";
    if (env->IsSet(shininess))
      row->shininess = float(rEnvironment::GetValue<rStoreDouble>(env, shininess).value);
    else
      rEnvironment::SetValue(env, shininess, rStoreDouble(row->shininess), rEnvironment::Persisted);

    rMaterial* m = rMatReader::NewMaterial((rString("#") + row->name).c_str());
    if (!rASSERT(m)) continue;
    m->SetAmbient(row->ambient[0], row->ambient[1], row->ambient[2], row->ambient[3]);
    m->SetDiffuse(row->diffuse[0], row->diffuse[1], row->diffuse[2], row->diffuse[3]);
    m->SetSpecular(row->specular[0], row->specular[1], row->specular[2], row->specular[3]);
    m->SetShininess(row->shininess);
  }
}

// --- construction and teardown ----------------------------------------------------------

void rSimContext::MakeLayers() {
  rLayer* def = rLayerControl::NewLayer("Default");
  rLayerControl::SetDefault(def);

  // Layers are program-wide and outlive a context: one made before may be
  // locked, so each is unlocked for its start state.
  rLayer* rootFrame = rLayerControl::NewLayer("ROOT_FRAME");
  rootFrame->SetLocking(false);
  rootFrame->SetVisibility(false);
  rootFrame->SetLocking(true);
  rLayer* features = rLayerControl::NewLayer("FrameFeatures");
  features->SetVisibility(false);
  rootFrame->AddChild(features);

  rLayer* robotFrames = rLayerControl::NewLayer("RobotFrames");
  robotFrames->SetLocking(false);
  robotFrames->SetVisibility(true);
  robotFrames->SetLocking(true);
  for (const char* name : {"WexBases", "WexTools", "WexPositions", "RobotWorldFrames"}) {
    rLayer* layer = rLayerControl::NewLayer(name);
    layer->SetLocking(false);
    layer->SetVisibility(true);
    robotFrames->AddChild(layer);
    layer->SetLocking(true);
  }
}

rSimContext::rSimContext(QObject* owner) : QObject(owner), cmd_(std::make_unique<Commands>()) {
  setObjectName("SimContext");
  rSimWorld* world = Simulation.GetWorld();
  rDsgGroup* worldNode = world->Visualization();
  DsgGraph.SetRootNode(worldNode);

  // Timers are armed when made, as the loop expects: the first step tick
  // completes the halt below and disarms the step timer.
  stepTimer_ = new QTimer(this);
  stepTimer_->setInterval(1);
  connect(stepTimer_, &QTimer::timeout, this, &rSimContext::OnSimulationStep);
  stepTimer_->start();
  refreshTimer_ = new QTimer(this);
  refreshTimer_->setInterval(1000);
  connect(refreshTimer_, &QTimer::timeout, this, &rSimContext::OnRefreshTimer);
  animationTimer_ = new QTimer(this);
  animationTimer_->setInterval(1);
  connect(animationTimer_, &QTimer::timeout, this, &rSimContext::OnAnimationTimer);
  if (stepTimer_->isActive())
    animationTimer_->stop();
  else
    animationTimer_->start();

  SetRunning(false);
  simStep_ = 0.1;
  simRuntime_ = 3600.0;

  AmbientLight.SetName("LIGHT_AMBIENT");
  AmbientLight.SetType(rDsgLight::Ambient);
  AmbientLight.SetIntensity(0.3);
  worldNode->AddChild(&AmbientLight);
  SunLight.SetName("LIGHT_SUNLIGHT");
  SunLight.SetType(rDsgLight::Directional);
  SunLight.SetDirection(rVector(5000, -7500, 10000));
  SunLight.SetIntensity(0.8);
  worldNode->AddChild(&SunLight);
  // The renderer lights the scene with the lights its graph lists.
  DsgGraph.AddLight(&AmbientLight);
  DsgGraph.AddLight(&SunLight);

  Floor.AddFlags(4);
  worldNode->SetName("Floor");
  worldNode->AllocGeometry()->GetContainer()->AddSet(&Floor, false);

  BoundDim.SetManualMode(true);
  BoundDim.ClearFlag(2);
  BoundDim.ClearFlag(1);
  world->AddFunctionality(&BoundDim);

  MakeLayers();

  SetupSelections();

  AppData.SetDisplayRoot(&DsgGraph);
  AppData.SetPickRadius(4);
  AppData.SetSimulation(&Simulation);
  selections_.Add(&AppData);

  Floor.SetTexCoord(0, 0.0f, 0.0f);
  Floor.SetTexCoord(1, 20.0f, 0.0f);
  Floor.SetTexCoord(2, 20.0f, 20.0f);
  Floor.SetTexCoord(3, 0.0f, 20.0f);
  Floor.Update();

  MakeDefaultMaterials();
  rMatReader::SetDefault(rMatReader::FindMaterial("#DEFAULT", true));
  Floor.SetFloorMaterial(rMatReader::FindMaterial("#FLOOR", true));
  Floor.SetMajorGridMaterial(rMatReader::FindMaterial("#FLOORMAJORGRID", true));
  Floor.SetMinorGridMaterial(rMatReader::FindMaterial("#FLOORMINORGRID", true));

  cmd_->resetSimulation.SetContext(this);
  cmd_->navigate.SetName("Navigate Camera");
  cmd_->navigate.SetOption(1);
  BuildCommandTable();

  Connect(Simulation.GetStepEvent(), this, &rSimContext::OnSimAnimate, &libraryClient_);
  // The catalogue listeners hand every change to the GUI thread.
  Connect(bitmapUriEvent_.GetChangeEvent(), this, &rSimContext::OnBitmapUriSet, &libraryClient_);
  Connect(materialUriEvent_.GetChangeEvent(), this, &rSimContext::OnMaterialUriSet, &libraryClient_);
  Connect(systemMaterialUriEvent_.GetChangeEvent(), this, &rSimContext::OnSystemMaterialUriSet, &libraryClient_);
  Connect(legacyMaterialUriEvent_.GetChangeEvent(), this, &rSimContext::OnLegacyMaterialUriSet, &libraryClient_);
  bitmapUriEvent_.Ping();
  materialUriEvent_.Ping();
  systemMaterialUriEvent_.Ping();
  legacyMaterialUriEvent_.Ping();

  cmd_->simGroup.SetEnabled(false);
  cmd_->simUnGroup.SetEnabled(false);
  GetLightEnvironment();
  // The light command turns the sun; the light panel dims the ambient
  // light with it.
  cmd_->lightRotate.SetLight(&SunLight);
  cmd_->lightRotate.SetAmbientLight(&AmbientLight);
  Connect(cmd_->lightRotate.GetPostExecuteEvent(), this, &rSimContext::OnLightChanged, &libraryClient_);

  frameStart_ = 0;
  frameTime_ = 15;
  environmentInfo_ = nullptr;
  timeFormat_ = 1;
  traverser_ = nullptr;
}

rCommander* rSimContext::GetCommandManager() const { return commandManager_.data(); }

rSimContext::~rSimContext() {
  rMatReader::SetDefault(nullptr);
  SetLightEnvironment();
  // Nothing the manager holds may point into this context once its members
  // go: the table and the selections leave the manager first.
  if (commandManager_) {
    managerClient_.DisconnectAll();
    commandClosedLink_ = nullptr;
    UnregisterCommands();
    commandManager_ = nullptr;
  }
  selectionClient_.DisconnectAll();
  delete stepTimer_;
  stepTimer_ = nullptr;
  animationTimer_->stop();
  refreshTimer_->stop();
  libraryClient_.DisconnectAll();

  // Members held by value that are linked into the world leave it first.
  rSimWorld* world = Simulation.GetWorld();
  world->RemoveFunctionality(&BoundDim);
  if (rGeoContainer* g = world->Visualization()->GetGeoContainer()) g->RemoveSet(&Floor);
  SunLight.Detach();
  AmbientLight.Detach();
}

// --- command table ----------------------------------------------------------------------

void rSimContext::BuildCommandTable() {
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
  commands_.Insert("simComponentSelect", &c.resourceSelect);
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
  commands_.Insert("simResetSimulation", &c.resetSimulation);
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
  commands_.Insert("SimTranslateRoutine", &c.wexRoutineTranslate);
  commands_.Insert("SimRotateRoutine", &c.wexRoutineRotate);
  commands_.Insert("SimTranslateProgram", &c.wexProgramTranslate);
  commands_.Insert("SimRotateProgram", &c.wexProgramRotate);
  commands_.Insert("SimSelectStatement", &c.wexStatementSelect);
  commands_.Insert("SimTranslateStatement", &c.wexStatementTranslate);
  commands_.Insert("SimRotateStatement", &c.wexStatementRotate);
  commands_.Insert("SimResourceSnap", &c.resourceSnap);
  commands_.Insert("SimResourceSnap", &c.resourceSnap);
  c.selectInterface.SetOption(3);
  commands_.Insert("simSelectSimInterface", &c.selectInterface);
  commands_.Insert("simDataCount", &c.dataCount);
  commands_.Insert("simHoldPoints", &c.wexHoldPoints);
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
}

void rSimContext::RegisterCommands() {
  rCommander* cm = commandManager_.data();
  if (!rASSERT(cm)) return;
  rSelectionPool* pool = cm->GetManager().GetSelectionPool();
  Connect(pool->GetAnySelectionChangedEvent(), this, &rSimContext::OnAnySelectionChanged, &selectionClient_);
  for (const char* layer : {"FrameFeatures", "WexPositions", "WexTools", "WexBases", "ProgramBillboards"})
    pool->AddLayer(layer);
  for (int i = 0; i < selections_.Count(); ++i) cm->RegisterSelection(selections_[i]);
  for (int i = 0; i < commands_.Count(); ++i) cm->RegisterCommand(commands_.At(i).key, commands_.At(i).value);
  UpdateClock();
}

void rSimContext::UnregisterCommands() {
  rCommander* cm = commandManager_.data();
  if (!cm) return;
  for (int i = 0; i < commands_.Count(); ++i) cm->UnRegisterCommand(commands_.At(i).key);
  for (int i = 0; i < selections_.Count(); ++i) cm->UnRegisterSelection(selections_[i]);
}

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

rCommand* rSimContext::FindTableCommand(const char* name) const {
  const int i = commands_.FindKey(rString(name));
  return i >= 0 ? commands_.At(i).value : nullptr;
}

rSelection* rSimContext::FindSelection(const char* classId) const {
  for (int i = 0; i < selections_.Count(); ++i)
    if (rString(selections_[i]->GetClass()) == classId) return selections_[i];
  return nullptr;
}

void rSimContext::OnAnySelectionChanged(rSelection*) {
  if (commandManager_) commandManager_->GetManager().ClearUndoBuffer();
}

// --- settings -------------------------------------------------------------------------------

void rSimContext::SetCommandManager(rCommander* manager) {
  if (manager == commandManager_.data()) return;
  if (commandManager_) {
    managerClient_.DisconnectAll();
    commandClosedLink_ = nullptr;
    UnregisterCommands();
  }
  commandManager_ = manager;
  if (!manager) return;
  rCommandManager& m = manager->GetManager();
  HandleCtrl.SetCommandManager(&m);
  m.SetHandleController(&HandleCtrl);
  SelectionCtrl.SetCommandManager(&m);
  m.SetSelectionController(&SelectionCtrl);
  if (autoResizeFloor_) ConnectCommandClosed();
  Connect(m.GetSelectionPool()->GetSelectionTypeChangedEvent(), this, &rSimContext::OnSelectionChanged,
          &managerClient_);
  RegisterCommands();
  manager->SetDefaultCommand("::Select simOrbit");
}

void rSimContext::SetAutoResizeFloor(bool on) {
  if (on == autoResizeFloor_) return;
  autoResizeFloor_ = on;
  if (!commandManager_) return;
  if (on) {
    ConnectCommandClosed();
  } else if (commandClosedLink_) {
    managerClient_.Disconnect(commandClosedLink_);
    commandClosedLink_ = nullptr;
  }
}

void rSimContext::ConnectCommandClosed() {
  commandClosedLink_ = Connect(commandManager_->GetManager().GetCommandClosedEvent(), this,
                               &rSimContext::OnCommandClosed, &managerClient_);
}

namespace {

// A setting: read when the key is present, else the default is applied and
// the value the target then holds is stored (key flag 1).
template <class Store, class Apply, class Get>
void Exchange(rEnvironment* env, const char* key, const Store& fallback, Apply apply, Get get) {
  if (env->IsSet(key)) {
    apply(rEnvironment::GetValue<Store>(env, key));
    return;
  }
  apply(fallback);
  rEnvironment::SetValue(env, key, Store(get()), rEnvironment::Persisted);
}

void ExchangeMaterialColour(rEnvironment* env, const char* key, rMaterial* m, const rVector& fallback) {
  if (!rASSERT(m)) return;
  Exchange(
      env, key, rStoreVector(fallback),
      [m](const rStoreVector& v) { m->SetDiffuse(float(v.x), float(v.y), float(v.z), 1.0f); },
      [m] {
        const float* d = m->GetDiffuse();
        return rVector(d[0], d[1], d[2], 1.0);
      });
}

}  // namespace

void rSimContext::ReadEnvironment() {
  rEnvironment* env = rEnvironment::GetGlobal();
  rFloorSet& f = Floor;
  Exchange(env, "World.Floor.Enabled", rStoreInt(1), [&f](const rStoreInt& v) { f.SetFloorEnabled(v.value != 0); },
           [&f] { return int(f.GetFloorEnabled()); });
  Exchange(env, "World.Grid.MaxCount", rStoreInt(1000), [this](const rStoreInt& v) { gridMaxCount_ = v.value; },
           [this] { return gridMaxCount_; });
  Exchange(env, "World.Grid.Enabled", rStoreInt(1), [&f](const rStoreInt& v) { f.SetGridEnabled(v.value != 0); },
           [&f] { return int(f.GetGridEnabled()); });
  Exchange(env, "World.Floor.SizeX", rStoreDouble(10000), [&f](const rStoreDouble& v) { f.SetSizeX(v.value); },
           [&f] { return f.GetSizeX(); });
  Exchange(env, "World.Floor.SizeY", rStoreDouble(10000), [&f](const rStoreDouble& v) { f.SetSizeY(v.value); },
           [&f] { return f.GetSizeY(); });
  Exchange(env, "World.Floor.AutoSize", rStoreInt(0),
           [this](const rStoreInt& v) { SetAutoResizeFloor(v.value != 0); },
           [this] { return int(autoResizeFloor_); });
  Exchange(env, "World.Grid.MajorWidth", rStoreDouble(1.0),
           [&f](const rStoreDouble& v) { f.SetMajorWidth(float(v.value)); }, [&f] { return double(f.GetMajorWidth()); });
  Exchange(env, "World.Grid.MajorStyle", rStoreInt(10), [&f](const rStoreInt& v) { f.SetMajorStyle(v.value); },
           [&f] { return f.GetMajorStyle(); });
  Exchange(env, "World.Grid.SpacingX", rStoreDouble(1000), [&f](const rStoreDouble& v) { f.SetSpacingX(v.value); },
           [&f] { return f.GetSpacingX(); });
  Exchange(env, "World.Grid.SpacingY", rStoreDouble(1000), [&f](const rStoreDouble& v) { f.SetSpacingY(v.value); },
           [&f] { return f.GetSpacingY(); });
  ExchangeMaterialColour(env, "World.Floor.Color", f.GetFloorMaterial(), rVector(0.752941, 0.752941, 0.752941));
  ExchangeMaterialColour(env, "World.Grid.MajorColor", f.GetMajorGridMaterial(), rVector(0, 0, 0));
  ExchangeMaterialColour(env, "World.Grid.MinorColor", f.GetMinorGridMaterial(),
                         rVector(0.501961, 0.501961, 0.501961));
  // The background colour, texture and transparency switches belong to the
  // traverser of the 3D view; they are read once the view has handed it over.
  if (rDsgTraverser* t = traverser_) {
    Exchange(
        env, "World.Background.Color", rStoreVector(rVector(0, 0.384314, 0.768627)),
        [t](const rStoreVector& v) { t->SetBackgroundColor(float(v.x), float(v.y), float(v.z)); },
        [t] {
          const float* b = t->GetBackgroundColor();
          return rVector(b[0], b[1], b[2], 1.0);
        });
    Exchange(env, "World.Texture.Enabled", rStoreInt(1), [t](const rStoreInt& v) { t->SetTextureOption(v.value != 0); },
             [t] { return int(t->GetTextureOption()); });
    Exchange(env, "World.Transparancy.Enabled", rStoreInt(1),
             [t](const rStoreInt& v) { t->SetTransparencyOption(v.value != 0); },
             [t] { return int(t->GetTransparencyOption()); });
  }
  Exchange(env, "CurrentProduct.Simulation.SimulationScale", rStoreInt(1),
           [this](const rStoreInt& v) { timeFormat_ = v.value; }, [this] { return timeFormat_; });
  if (SimTimeStaticText && ClockHint(timeFormat_)) SimTimeStaticText->setToolTip(ClockHint(timeFormat_));
  Floor.Update();
}

// --- stepping and timers ----------------------------------------------------------------------

void rSimContext::SetRunning(bool run) {
  running_ = run;
  if (timeFormat_ >= 0 && timeFormat_ <= 4) simRuntime_ = RunTimeLimits[timeFormat_];
  if (run) {
    Simulation.Run(simRuntime_);
    stepTimer_->start();
    animationTimer_->stop();
  } else {
    Simulation.Halt();
    animationTimer_->start();
  }
}

void rSimContext::SetSimStep(double step) {
  simStep_ = step;
  Simulation.SetAnimationInterval(step);
}

void rSimContext::SimReset() {
  Simulation.Halt();
  Simulation.Reset();
  Simulation.Update();
  UpdateClock();
  if (SimTimeStaticText) SimTimeStaticText->setText(simTimeString_);
}

void rSimContext::ResetSimulation() {
  SetRunning(false);
  SimReset();
  // The reset took back the halt that stopping asked for: the step timer
  // would otherwise tick on over an empty engine.
  stepTimer_->stop();
  Render();
}

void rSimContext::SimUpdate() { Simulation.Update(); }

void rSimContext::SimRefresh() { Simulation.Refresh(); }

void rSimContext::OnSimulationStep() {
  stepTimer_->stop();
  const bool more = Simulation.Simulate();
  switch (Simulation.GetStopState()) {
    case Kinetra::StopEnd:
    case Kinetra::StopHalt:
    case Kinetra::StopAnimation:
    case Kinetra::StopBudget:
      UpdateClock();
      break;
    default:
      break;
  }
  if (SimTimeLabel) SimTimeLabel->setText(simTimeString_);
  if (SimTimeStaticText) SimTimeStaticText->setText(simTimeString_);
  if (more) stepTimer_->start();
}

void rSimContext::OnAnimationTimer() {
  if (!Simulation.GetAnimateNowPending()) return;
  Simulation.SetAnimateNowPending(false);
  Simulation.Update();
  Render();
}

// Nothing arms the refresh timer; kept for the component's interface.
void rSimContext::OnRefreshTimer() {}

void rSimContext::OnSimAnimate(Kinetra*) { Render(); }

// --- clock ------------------------------------------------------------------------------------

const char* rSimContext::ClockHint(int format) {
  static const char* const hints[5] = {"Minutes : Seconds : Milliseconds", "Hours : Minutes : Seconds",
                                       "Days : Hours : Minutes", "Months : Days : Hours", "Years : Months : Days"};
  return format >= 0 && format <= 4 ? hints[format] : nullptr;
}

void rSimContext::UpdateClock() {
  // Each field is taken after the larger units are removed, so the first
  // field wraps. A field counts the units removed: the truncated product
  // with the reciprocal falls one short at exact multiples (one year reads
  // 0.99999... years), the count does not.
  long double t = Simulation.GetEngine()->GetTime();
  auto take = [&t](long double unit) {
    int n = 0;
    while (t >= unit) {
      t -= unit;
      ++n;
    }
    return n;
  };
  const int years = take(31536000.0L);
  const int months = take(2628000.0L);
  const int days = take(86400.0L);
  const int hours = take(3600.0L);
  const int minutes = take(60.0L);
  const int seconds = int(t);
  t -= seconds;
  const int hundredths = int(t * 100.0L);

  int f[3];
  bool known = true;
  switch (timeFormat_) {
    case 0: f[0] = minutes, f[1] = seconds, f[2] = hundredths; break;
    case 1: f[0] = hours, f[1] = minutes, f[2] = seconds; break;
    case 2: f[0] = days, f[1] = hours, f[2] = minutes; break;
    case 3: f[0] = months, f[1] = days, f[2] = hours; break;
    case 4: f[0] = years, f[1] = months, f[2] = days; break;
    default: known = false; break;
  }
  if (known) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", f[0]);
    hourString_ = buf;
    std::snprintf(buf, sizeof buf, "%02d", f[1]);
    minuteString_ = buf;
    std::snprintf(buf, sizeof buf, "%02d", f[2]);
    secondString_ = buf;
  }
  simTimeString_ = hourString_ + ":" + minuteString_ + ":" + secondString_;
}

// --- rendering ----------------------------------------------------------------------------------

void rSimContext::Render() {
  cmd_->collisionTest.CollisionTest();
  renderEvent_.Signal(this);
  if (!Simulation.IsRunning()) return;
  rString message;
  if (cmd_->limitTest.TestLimits(Simulation.GetWorld(), message)) return;
  // The frame that shows the joint beyond its limit is on screen already.
  Simulation.Halt();
  dIzuzDialog::GetGlobal()->Message(message.c_str(), rxlt("Information"), dIzuzDialog::Information,
                                    dIzuzDialog::ButtonsOK);
}

void rSimContext::DirectRender() { directRenderEvent_.Signal(this); }

void rSimContext::AddCamera(rDsgCamera* camera) {
  rDsgNode* root = DsgGraph.GetRootNode();
  if (!camera || !rASSERT(root)) return;
  root->AddChild(camera);
}

void rSimContext::RemoveCamera(rDsgCamera* camera) {
  if (camera && camera->parent == DsgGraph.GetRootNode()) camera->Detach();
}

void rSimContext::UpdateDsg() {
  rDsgUpdateInfo info;
  rTransforms transforms;
  transforms.Reset();
  info.PushTransforms(&transforms);
  info.halted = !Simulation.IsRunning();
  DsgGraph.Update(info);
  UpdateWorldDims();
}

// --- floor and world dimensions -----------------------------------------------------------------

rDsgNode* rSimContext::GetNextElementNode(rDsgNode* node) {
  for (rDsgNode* n = node ? node->next : nullptr; n; n = n->next)
    if (n->AsElement()) return n;
  return nullptr;
}

void rSimContext::UpdateWorldDims() {
  if (!BoundDim.TestFlag(2)) return;
  rDsgNode* root = DsgGraph.GetRootNode();
  if (!root) return;
  rBound bound;
  rDsgNode* n = root->firstChild;
  if (n && !n->AsElement()) n = GetNextElementNode(n);
  for (; n; n = GetNextElementNode(n)) {
    rDsgElement* e = n->AsElement();
    const rBound* b = e->GetBound();
    if (!b || !b->IsValid()) continue;
    rTransforms* t = e->GetTransforms();
    if (t)
      bound.Extend(*b, t->GetLocalMatrix());
    else
      bound.Extend(*b);
  }
  if (bound.IsValid()) BoundDim.UpdateDimension(&bound);
}

void rSimContext::OnCommandClosed(rCommand*) { ResizeFloor(); }

void rSimContext::DetachFloor() {
  if (rGeoContainer* g = Simulation.GetWorld()->Visualization()->GetGeoContainer()) g->RemoveSet(&Floor);
  UpdateDsg();
}

void rSimContext::AttachFloor() {
  if (rGeoContainer* g = Simulation.GetWorld()->Visualization()->GetGeoContainer()) g->AddSet(&Floor, false);
  UpdateDsg();
}

void rSimContext::CenterFloor() {
  DetachFloor();
  rSimWorld* world = Simulation.GetWorld();
  const rBound* b = world->Visualization()->GetBound();
  if (world->GetFirstChild() && b && b->IsValid()) {
    const rVector& c = b->GetCenter();
    Floor.SetCenter(rVector(c.x, c.y, 0.0));
  }
  AttachFloor();
}

void rSimContext::ResizeFloor() {
  DetachFloor();
  rSimWorld* world = Simulation.GetWorld();
  const rBound* b = world->Visualization()->GetBound();
  if (!world->GetFirstChild()) {
    Floor.SetSizeX(10000);
    Floor.SetSizeY(10000);
  } else if (b && b->IsValid()) {
    const rVector& c = b->GetCenter();
    const rVector& h = b->GetHalfDiagonal();
    const rVector& p = Floor.GetCenter();
    auto half = [this](double d, double extent, double spacing) {
      const double need = double(int(d)) + extent + 1000.0;
      if (need < 5000.0) return 5000;
      const double cap = spacing * gridMaxCount_;
      return int(cap >= need ? need : cap);
    };
    const int hx = half(std::fabs(c.x - p.x), h.x, Floor.GetSpacingX());
    const int hy = half(std::fabs(c.y - p.y), h.y, Floor.GetSpacingY());
    Floor.SetSizeX(2.0 * hx);
    Floor.SetSizeY(2.0 * hy);
  }
  AttachFloor();
}

// --- lights ---------------------------------------------------------------------------------------

namespace {

const char* LightTypeText(unsigned char type) {
  return type == rDsgLight::Ambient ? "Ambient" : type == rDsgLight::Directional ? "Directional" : "";
}

// The child renamed as the field it stands for.
void AppendField(rXMLTree::Element* light, const char* name, rXMLTree::Element* value) {
  value->SetName(name);
  light->Append(value);
  light->AppendText("\n");
}

}  // namespace

rSimContext::LightData::LightData(const rDsgLight& light)
    : Name(light.GetName()),
      Type(LightTypeText(light.GetType())),
      Intensity(light.GetIntensity()),
      Direction(light.GetDirection()) {}

rSimContext::LightData::LightData(const rXMLTree::Element* element) {
  if (!element) throw rStorableException("Missing Light element");
  // The storables read their value whatever the element's name.
  auto field = [element](const char* name) { return element->FirstSubElementWithName(name); };
  if (auto* e = field("Name")) Name = rStoreString(e);
  if (auto* e = field("Type")) Type = rStoreString(e);
  if (auto* e = field("Intensity")) Intensity = rStoreDouble(e);
  if (auto* e = field("Direction")) Direction = rStoreVector(e);
}

rSimContext::LightData::~LightData() = default;

rXMLTree::Element* rSimContext::LightData::Serialize() const {
  auto* light = new rXMLTree::Element(GetXMLName());
  AppendField(light, "Name", Name.Serialize());
  AppendField(light, "Type", Type.Serialize());
  AppendField(light, "Intensity", Intensity.Serialize());
  AppendField(light, "Direction", Direction.Serialize());
  return light;
}

void rSimContext::GetLightEnvironment() {
  rEnvironment* env = rEnvironment::GetGlobal();
  if (!env->IsSet("Scene.Lights")) rEnvironment::SetValue(env, "Scene.Lights", LightList(), rEnvironment::Persisted);
  rEnvironment::WithValue<LightList>(env, "Scene.Lights", [this](LightList& list) {
    bool ambient = false, sun = false;
    for (int i = 0; i < list.Count(); ++i) {
      const LightData& d = list[i];
      if (d.Name == "LIGHT_AMBIENT") {
        AmbientLight.SetIntensity(d.Intensity.value);
        ambient = true;
      } else if (d.Name == "LIGHT_SUNLIGHT") {
        SunLight.SetIntensity(d.Intensity.value);
        SunLight.SetDirection(d.Direction);
        sun = true;
      }
    }
    if (!ambient) list.Add(LightData(AmbientLight));
    if (!sun) list.Add(LightData(SunLight));
  });
}

void rSimContext::SetLightEnvironment() {
  rEnvironment::WithValue<LightList>(rEnvironment::GetGlobal(), "Scene.Lights", [this](LightList& list) {
    for (int i = 0; i < list.Count(); ++i) {
      LightData& d = list[i];
      if (d.Name == "LIGHT_AMBIENT") {
        d.Intensity = rStoreDouble(AmbientLight.GetIntensity());
      } else if (d.Name == "LIGHT_SUNLIGHT") {
        d.Intensity = rStoreDouble(SunLight.GetIntensity());
        d.Direction = rStoreVector(SunLight.GetDirection());
      }
    }
  });
}

void rSimContext::OnLightChanged(rCommand*) { SetLightEnvironment(); }

void rSimContext::ResetAmbientLight(bool render) {
  AmbientLight.SetIntensity(0.3);
  if (render) Render();
}

void rSimContext::ResetSunLight(bool render) {
  SunLight.SetDirection(rVector(5000, -7500, 10000));
  SunLight.SetIntensity(0.8);
  if (render) Render();
}

void rSimContext::ResetLights() {
  ResetAmbientLight(false);
  ResetSunLight(false);
  // The light command stores the lights when it ends. While it runs (the
  // light panel's reset) it cannot be started again, so the lights are
  // stored at once.
  if (commandManager_ && !cmd_->lightRotate.IsActive())
    commandManager_->Execute(&cmd_->lightRotate, -1, nullptr);
  else
    SetLightEnvironment();
}

void rSimContext::SetLightInformationFromEnvironment(rDsgLight* light, const rXMLTree::Element* element) {
  if (!light || !element) return;
  try {
    const LightData d(element);
    light->SetName(d.Name.c_str());
    light->SetIntensity(d.Intensity.value);
    const rString type = d.Type.Lower();
    if (type == "ambient") {
      light->SetType(rDsgLight::Ambient);
    } else if (type == "directional") {
      light->SetType(rDsgLight::Directional);
      light->SetDirection(d.Direction);
    }
  } catch (const rStorableException&) {
    dIzuzDialog::GetGlobal()->Message(rxlt("Error reading Light Information"), rxlt("Warning"),
                                      dIzuzDialog::Warning, dIzuzDialog::ButtonsOK);
  }
}

// --- catalogue libraries ------------------------------------------------------------------------

namespace {

// Takes a new value into known; false for null or the value already known.
bool TakeUri(rString& known, const rStoreString* value) {
  if (!value || known == *value) return false;
  known = *value;
  return true;
}

}  // namespace

void rSimContext::OnBitmapUriSet(const char*, const rStoreString* value) { TakeUri(bitmapUri_, value); }

void rSimContext::OnMaterialUriSet(const char*, const rStoreString* value) {
  if (TakeUri(materialUri_, value)) InitMaterialLibrary();
}

void rSimContext::OnSystemMaterialUriSet(const char*, const rStoreString* value) {
  if (TakeUri(systemMaterialUri_, value)) InitMaterialLibrary();
}

void rSimContext::OnLegacyMaterialUriSet(const char*, const rStoreString* value) {
  if (TakeUri(legacyMaterialUri_, value)) InitMaterialLibrary();
}

// The readers' libraries are set up once all three addresses are known.
void rSimContext::InitMaterialLibrary() {
  if (systemMaterialUri_.IsEmpty() || materialUri_.IsEmpty() || legacyMaterialUri_.IsEmpty()) return;
}
