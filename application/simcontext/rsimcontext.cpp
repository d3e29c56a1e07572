// rSimContext: construction and teardown, default materials and layers,
// the settings read from the environment and the catalogue listeners. The
// command table, the selection menus, the run loop and clock, the view side
// (rendering, floor) and the lights live in the other rsimcontext*.cpp files.
#include "simcontext/rsimcontext.h"

#include <QLabel>
#include <QTimer>
#include <chrono>

#include "commands/rcommander.h"
#include "foundation/renvironment.h"
#include "scene/rdsgtraverser.h"
#include "scene/rgeocontainer.h"
#include "scene/rlayer.h"
#include "scene/rmaterial.h"
#include "service/rbitmapreader.h"
#include "service/rcommandmanager.h"
#include "service/rmatreader.h"
#include "simcontext/rsimcontextcommands.h"
#include "simulation/resource/rsimworld.h"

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
  // Each engine call runs on the GUI thread: it hands the window back within
  // a frame's time however costly the events are (a Stop, a view drag and
  // the clock are served between calls); the events keep their order.
  Simulation.GetEngine()->SetMaxSimDuration(std::chrono::milliseconds(15));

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
  InteractiveRouter.SetApplicationData(&AppData);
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

// --- settings -------------------------------------------------------------------------------

void rSimContext::SetCommandManager(rCommander* manager) {
  if (manager == commandManager_.data()) return;
  if (commandManager_) {
    managerClient_.DisconnectAll();
    commandClosedLink_ = nullptr;
    UnregisterCommands();
    rCommandManager& old = commandManager_->GetManager();
    if (old.GetInteractiveHandler() == &InteractiveRouter) old.SetInteractiveHandler(nullptr);
  }
  commandManager_ = manager;
  if (!manager) return;
  rCommandManager& m = manager->GetManager();
  HandleCtrl.SetCommandManager(&m);
  m.SetHandleController(&HandleCtrl);
  SelectionCtrl.SetCommandManager(&m);
  m.SetSelectionController(&SelectionCtrl);
  m.SetInteractiveHandler(&InteractiveRouter);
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
  // traverser of the 3D view, which hands it over before it reads these.
  if (rASSERT(traverser_)) {
    rDsgTraverser* t = traverser_;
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

// --- catalogue libraries ------------------------------------------------------------------------

namespace {

// Takes a new value into known; false for null or the value already known.
bool TakeUri(rString& known, const rStoreString* value) {
  if (!value || known == *value) return false;
  known = *value;
  return true;
}

}  // namespace

void rSimContext::OnBitmapUriSet(const char*, const rStoreString* value) {
  if (TakeUri(bitmapUri_, value)) rBitmapReader::InitLibrary(bitmapUri_.c_str());
}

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
  // What the previous files entered goes first, so a changed address leaves
  // none of the old library behind; the program's own materials (the
  // colours set at start) and those components made by name stay.
  rMatReader::InitLibrary(systemMaterialUri_.c_str(), materialUri_.c_str(), legacyMaterialUri_.c_str(), true, false);
}
