/*
 * Ties the simulation, its scene graph and the command manager together. The constructor prepares
 * layers, materials and timers; SetCommandManager later registers selections and commands, and the
 * destructor takes them out before the members go. While running, the step timer calls Simulate
 * and rearms itself as long as there is more to do; the animation timer serves pending redraw
 * requests and is stopped when a run starts. Simulation animation events and those requests both
 * end in Render, which only raises an event for whoever draws. UpdateClock turns the engine's time
 * into the text the labels show, in the chosen time format.
 */
#include "rsimcontext.h"

#include <QLabel>
#include <QTimer>
#include <cstdio>

#include "foundation/renvironment.h"
#include "rcommander.h"
#include "scene/rbound.h"
#include "scene/rdsgcamera.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rlayer.h"
#include "scene/rmaterial.h"
#include "scene/rtransforms.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "service/rmatreader.h"
#include "service/rselection.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/resource/rsimworld.h"

// --- command members and selections -----------------------------------------------

struct rSimContext::Commands {};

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
  // A stored colour overwrites the caller's array, so the table row itself carries the user's
  // setting afterwards.
  if (env->IsSet(key))
    ToColour(rEnvironment::GetValue<rStoreVector>(env, key), colour);
  else
    rEnvironment::SetValue(env, key, FromColour(colour), rEnvironment::Persisted);
}

}  // namespace

void rSimContext::MakeDefaultMaterials() {
  rEnvironment* env = rEnvironment::GetGlobal();
  // The row with the null name ends the table. A row such as FLOOR uses keys like
  // "Materials.FLOOR.Diffuse" and yields the material "#FLOOR".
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
    // A row whose material cannot be made is skipped, but its settings have already been exchanged
    // with the environment.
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

  rLayer* rootFrame = rLayerControl::NewLayer("ROOT_FRAME");
  rootFrame->SetVisibility(false);
  rootFrame->SetLocking(true);
  rLayer* features = rLayerControl::NewLayer("FrameFeatures");
  features->SetVisibility(false);
  rootFrame->AddChild(features);

  rLayer* robotFrames = rLayerControl::NewLayer("RobotFrames");
  robotFrames->SetVisibility(true);
  robotFrames->SetLocking(true);
  for (const char* name : {"WexBases", "WexTools", "WexPositions", "RobotWorldFrames"}) {
    rLayer* layer = rLayerControl::NewLayer(name);
    layer->SetVisibility(true);
    robotFrames->AddChild(layer);
    layer->SetLocking(true);
  }
}

rSimContext::rSimContext(QObject* owner) : QObject(owner), cmd_(std::make_unique<Commands>()) {
  setObjectName("SimContext");
  rSimWorld* world = Simulation.GetWorld();
  rDsgGroup* worldNode = world->Visualization();
  // AddCamera, RemoveCamera and UpdateWorldDims all work on the root node set here.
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
  // The step timer was started just above, so this takes the stop branch; SetRunning(false) below
  // then starts the animation timer.
  if (stepTimer_->isActive())
    animationTimer_->stop();
  else
    animationTimer_->start();

  SetRunning(false);
  simStep_ = 0.1;
  // Set after SetRunning, which may write a limit from RunTimeLimits. The next SetRunning with a
  // known time format replaces this value again.
  simRuntime_ = 3600.0;

  worldNode->SetName("Floor");
  worldNode->AllocGeometry();

  BoundDim.SetManualMode(true);
  // With flag 2 clear UpdateWorldDims returns at once, so no bounds are gathered until the flag is
  // set.
  BoundDim.ClearFlag(2);
  BoundDim.ClearFlag(1);
  // The world now refers to a member held by value, so the destructor has to remove it again.
  world->AddFunctionality(&BoundDim);

  MakeLayers();

  AppData.SetDisplayRoot(&DsgGraph);
  AppData.SetPickRadius(4);
  AppData.SetSimulation(&Simulation);
  selections_.Add(&AppData);

  MakeDefaultMaterials();
  // Looks up a material that MakeDefaultMaterials has just made, so the two calls cannot be
  // swapped.
  rMatReader::SetDefault(rMatReader::FindMaterial("#DEFAULT", true));

  BuildCommandTable();

  Connect(Simulation.GetStepEvent(), this, &rSimContext::OnSimAnimate, &libraryClient_);

  frameStart_ = 0;
  frameTime_ = 15;
  environmentInfo_ = nullptr;
  timeFormat_ = 1;
  traverser_ = nullptr;
}

rSimContext::~rSimContext() {
  rMatReader::SetDefault(nullptr);
  // Nothing the manager holds may point into this context once its members
  // go: the table and the selections leave the manager first.
  if (commandManager_) {
    managerClient_.DisconnectAll();
    commandClosedLink_ = nullptr;
    UnregisterCommands();
    commandManager_ = nullptr;
  }
  selectionClient_.DisconnectAll();
  // Deleted outright, so no step tick can follow; the other two timers are only stopped and go
  // with their parent, this object.
  delete stepTimer_;
  stepTimer_ = nullptr;
  animationTimer_->stop();
  refreshTimer_->stop();
  libraryClient_.DisconnectAll();

  // Members held by value that are linked into the world go before it.
  rSimWorld* world = Simulation.GetWorld();
  world->RemoveFunctionality(&BoundDim);
}

// --- command table ----------------------------------------------------------------------

void rSimContext::BuildCommandTable() {}

void rSimContext::RegisterCommands() {
  rCommander* cm = commandManager_.data();
  if (!rASSERT(cm)) return;
  rSelectionPool* pool = cm->GetManager().GetSelectionPool();
  Connect(pool->GetAnySelectionChangedEvent(), this, &rSimContext::OnAnySelectionChanged, &selectionClient_);
  // MakeLayers creates the first four of these under the same names, so a rename has to be made in
  // both places.
  for (const char* layer : {"FrameFeatures", "WexPositions", "WexTools", "WexBases", "ProgramBillboards"})
    pool->AddLayer(layer);
  for (int i = 0; i < selections_.Count(); ++i) cm->RegisterSelection(selections_[i]);
  for (int i = 0; i < commands_.Count(); ++i) cm->RegisterCommand(commands_.At(i).key, commands_.At(i).value);
  // Fills the clock strings, so there is a time to show before the first step.
  UpdateClock();
}

void rSimContext::UnregisterCommands() {
  rCommander* cm = commandManager_.data();
  if (!cm) return;
  // Takes things out in the reverse order of RegisterCommands: commands first, then the
  // selections.
  for (int i = 0; i < commands_.Count(); ++i) cm->UnRegisterCommand(commands_.At(i).key);
  for (int i = 0; i < selections_.Count(); ++i) cm->UnRegisterSelection(selections_[i]);
}

void rSimContext::OnAnySelectionChanged(rSelection*) {
  // A change of any selection empties the undo buffer, so undo does not reach back past it.
  if (commandManager_) commandManager_->GetManager().ClearUndoBuffer();
}

// --- settings -------------------------------------------------------------------------------

void rSimContext::SetCommandManager(rCommander* manager) {
  // Setting the same manager again must not register everything twice.
  if (manager == commandManager_.data()) return;
  if (commandManager_) {
    managerClient_.DisconnectAll();
    commandClosedLink_ = nullptr;
    // Has to run while commandManager_ still holds the old manager, since UnregisterCommands reads
    // it from there.
    UnregisterCommands();
  }
  commandManager_ = manager;
  // Null only detaches: the old manager has been left by now and there is nothing to connect.
  if (!manager) return;
  rCommandManager& m = manager->GetManager();
  // The links run both ways: each controller learns its manager, and the manager learns the
  // controller.
  HandleCtrl.SetCommandManager(&m);
  m.SetHandleController(&HandleCtrl);
  SelectionCtrl.SetCommandManager(&m);
  m.SetSelectionController(&SelectionCtrl);
  if (autoResizeFloor_) ConnectCommandClosed();
  RegisterCommands();
  manager->SetDefaultCommand("::Select simOrbit");
}

void rSimContext::SetAutoResizeFloor(bool on) {
  if (on == autoResizeFloor_) return;
  autoResizeFloor_ = on;
  // Without a manager only the wish is stored; SetCommandManager reads the flag and connects then.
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

void rSimContext::ReadEnvironment() {
  rEnvironment* env = rEnvironment::GetGlobal();
  const rString scaleKey = "CurrentProduct.Simulation.SimulationScale";
  if (env->IsSet(scaleKey))
    timeFormat_ = rEnvironment::GetValue<rStoreInt>(env, scaleKey).value;
  else {
    timeFormat_ = 1;
    rEnvironment::SetValue(env, scaleKey, rStoreInt(timeFormat_), rEnvironment::Persisted);
  }
  // ClockHint gives null outside 0 to 4, so a stored format beyond that range leaves the tooltip
  // as it was.
  if (SimTimeStaticText && ClockHint(timeFormat_)) SimTimeStaticText->setToolTip(ClockHint(timeFormat_));
}

// --- stepping and timers ----------------------------------------------------------------------

void rSimContext::SetRunning(bool run) {
  running_ = run;
  // The run limit follows the time format and is picked anew at each call; a format outside 0 to 4
  // keeps the previous limit.
  if (timeFormat_ >= 0 && timeFormat_ <= 4) simRuntime_ = RunTimeLimits[timeFormat_];
  if (run) {
    Simulation.Run(simRuntime_);
    stepTimer_->start();
    animationTimer_->stop();
  } else {
    // The step timer is left alone here: its next tick stops it, and starts it again only if
    // Simulate reports more to do.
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
  // Read after Reset, so that the label shows the engine's time as the reset left it.
  UpdateClock();
  if (SimTimeStaticText) SimTimeStaticText->setText(simTimeString_);
}

void rSimContext::SimUpdate() { Simulation.Update(); }

void rSimContext::SimRefresh() { Simulation.Refresh(); }

void rSimContext::OnSimulationStep() {
  // Makes the timer work as a single shot: no further tick can arrive while Simulate is busy, and
  // the last line rearms it.
  stepTimer_->stop();
  const bool more = Simulation.Simulate();
  // The clock text is rebuilt only for these stop states; after others the labels repeat the
  // previous text.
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
  // Cleared before the update and the drawing, so a request raised during them is kept for the
  // next tick.
  Simulation.SetAnimateNowPending(false);
  Simulation.Update();
  Render();
}

// Nothing arms the refresh timer; kept for the component's interface.
void rSimContext::OnRefreshTimer() {}

void rSimContext::OnSimAnimate(Kinetra*) { Render(); }

// --- clock ------------------------------------------------------------------------------------

const char* rSimContext::ClockHint(int format) {
  // Indexed like RunTimeLimits and the cases in UpdateClock, so a new format needs an entry in all
  // three.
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
  // Takes whole units out of t and returns their number, leaving the remainder for the next
  // smaller unit; the calls must therefore run from years down to minutes.
  auto take = [&t](long double unit) {
    int n = 0;
    while (t >= unit) {
      t -= unit;
      ++n;
    }
    return n;
  };
  // Example: 100000 s holds no year or month, 1 day (13600 left), 3 hours (2800 left), 46 minutes
  // and 40 seconds. Format 1 shows "03:46:40" and drops the day; format 2 shows "01:03:46".
  const int years = take(31536000.0L);
  // A month is a twelfth of the 365-day year, 30 days and 10 hours, so months stays within 0 to 11
  // once the years are out.
  const int months = take(2628000.0L);
  const int days = take(86400.0L);
  const int hours = take(3600.0L);
  const int minutes = take(60.0L);
  const int seconds = int(t);
  t -= seconds;
  // Less than one second is left in t, so this stays within 0 to 99.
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
  // An unknown format leaves the three strings as they were, so the joined text below keeps its
  // last known fields.
  if (known) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", f[0]);
    // The strings hold the first, second and third field whatever their unit: format 4 puts the
    // years in hourString_. Two digits are the minimum width, not a limit.
    hourString_ = buf;
    std::snprintf(buf, sizeof buf, "%02d", f[1]);
    minuteString_ = buf;
    std::snprintf(buf, sizeof buf, "%02d", f[2]);
    secondString_ = buf;
  }
  simTimeString_ = hourString_ + ":" + minuteString_ + ":" + secondString_;
}

// --- rendering ----------------------------------------------------------------------------------

void rSimContext::Render() { renderEvent_.Signal(this); }

void rSimContext::DirectRender() { directRenderEvent_.Signal(this); }

void rSimContext::AddCamera(rDsgCamera* camera) {
  rDsgNode* root = DsgGraph.GetRootNode();
  if (!camera || !rASSERT(root)) return;
  root->AddChild(camera);
}

void rSimContext::RemoveCamera(rDsgCamera* camera) {
  // Only a camera directly under this graph's root is detached; one hanging elsewhere stays where
  // it is.
  if (camera && camera->parent == DsgGraph.GetRootNode()) camera->Detach();
}

void rSimContext::UpdateDsg() {
  rDsgUpdateInfo info;
  rTransforms transforms;
  transforms.Reset();
  // Passes the address of a local, so transforms has to outlive the Update call below.
  info.PushTransforms(&transforms);
  info.halted = !Simulation.IsRunning();
  DsgGraph.Update(info);
  // Comes after the graph update, so that the bounds and matrices it reads are the refreshed ones.
  UpdateWorldDims();
}

// --- floor and world dimensions -----------------------------------------------------------------

rDsgNode* rSimContext::GetNextElementNode(rDsgNode* node) {
  // Looks only at the siblings behind node, not at node itself or at children; a null node gives
  // null.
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
  // GetNextElementNode starts behind the node it is given, so the first child has to be tested
  // here or it would be passed over.
  if (n && !n->AsElement()) n = GetNextElementNode(n);
  for (; n; n = GetNextElementNode(n)) {
    rDsgElement* e = n->AsElement();
    const rBound* b = e->GetBound();
    // Elements without a usable box are left out, so they cannot distort the total.
    if (!b || !b->IsValid()) continue;
    // An element with transforms has its box carried through the local matrix first; one without
    // is taken as it stands.
    rTransforms* t = e->GetTransforms();
    if (t)
      bound.Extend(*b, t->GetLocalMatrix());
    else
      bound.Extend(*b);
  }
  // When no element gave a box, the dimension keeps its previous extent.
  if (bound.IsValid()) BoundDim.UpdateDimension(&bound);
}

void rSimContext::OnCommandClosed(rCommand*) {}
