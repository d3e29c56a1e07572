/*
 * Runs a robot: it binds a named solver or a node tree of its own, keeps base and tool frames in
 * step with the scene, and turns target matrices into joint motion. The flag external_ tells
 * whether the container holds the named solver, which this controller must not delete. Motion
 * points refer to the bound kinematics, so BindKinematics and FallBackToNodeTree are each followed
 * by ResetPointKinematics. A target is accepted only after Finalize, and SetTarget runs Initialize
 * itself if Open has not done so.
 */
#include "simulation/control/rsimrobotcontroller.h"

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "local/rxlt.h"
#include "scene/rbound.h"
#include "scene/rgeocontainer.h"
#include "scene/rlayercontrol.h"
#include "scene/rtransforms.h"
#include "service/rmatreader.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/engine/rsimwait.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/mechanism/rkinnode.h"
#include "simulation/mechanism/rmotioninterpolator.h"
#include "simulation/mechanism/rnodetreekinematics.h"
#include "simulation/resource/rsimresource.h"

namespace {
// Parameters of the robot shown on its property sheet.
constexpr unsigned kParameterFlag = 512;
}  // namespace

rSimRobotController::rSimRobotController()
    : rSimKinController(false),
      basesVar_("Bases", static_cast<rSimBaseList*>(this)),
      toolsVar_("Tools", static_cast<rSimToolList*>(this)) {
  for (rVariable* v : {static_cast<rVariable*>(&basesVar_), static_cast<rVariable*>(&toolsVar_),
                       static_cast<rVariable*>(&kinematics_)}) {
    v->SetFlags(v->GetFlags() | kParameterFlag);
    AddVariable(v);
  }
  InitWorldFrame();
}

rSimRobotController::rSimRobotController(const rSimRobotController& o)
    : rSimKinController(o),
      rSimBaseList(o),
      rSimToolList(o),
      basesVar_("Bases", static_cast<rSimBaseList*>(this)),
      toolsVar_("Tools", static_cast<rSimToolList*>(this)),
      external_(o.external_) {
  // By reference text: the copy names the solver among its own behaviours
  // when it is resolved, never the source's solver.
  kinematics_.CopyFromPtrVar(&const_cast<KinematicsVar&>(o.kinematics_));
  for (rVariable* v : {static_cast<rVariable*>(&basesVar_), static_cast<rVariable*>(&toolsVar_),
                       static_cast<rVariable*>(&kinematics_)}) {
    v->SetFlags(v->GetFlags() | kParameterFlag);
    AddVariable(v);
  }
  // The world frame is made afresh and not copied, because its user data must point at this
  // controller.
  InitWorldFrame();
}

// A solver is taken out of the container because the base destructor deletes whatever is still
// bound there; a node tree is left in for it to delete.
rSimRobotController::~rSimRobotController() {
  client_.DisconnectAll();
  // The points refer to the container's kinematics: they go first.
  ClearPoint();
  // A named solver belongs to the component, not to this controller.
  if (external_ || dynamic_cast<rKinematics*>(GetContainer().GetKinematics()))
    GetContainer().SetKinematics(nullptr);
  // Listeners are told while the connections, frames and variables are still in place.
  destroyEvent_.Signal(this);
  // Importing sides drop what this robot lent them while it still exists.
  rSimController::UnConnectAll();
  rSimBaseList::UnConnectAll();
  rSimToolList::UnConnectAll();
  worldSet_.RemoveFrame(&worldFrame_);
  // The variables are members that were added by address, so they leave the variable list before
  // they are destroyed.
  for (rVariable* v : {static_cast<rVariable*>(&basesVar_), static_cast<rVariable*>(&toolsVar_),
                       static_cast<rVariable*>(&kinematics_)})
    RemoveVariable(v);
}

void rSimRobotController::InitWorldFrame() {
  worldSet_.AddFlags(rGeoSet::Auxiliary | rGeoSet::Shown);
  worldSet_.SetDisplayFlags(worldSet_.GetDisplayFlags() | rFrameSet::ShowNames);
  worldFrame_.SetName(rString(rxlt("World")));
  // Lets code that is handed the frame find its way back to this controller.
  worldFrame_.SetUserData(this);
  if (rMaterial* m = rMatReader::FindMaterial("#ROBOTWORLDFRAME", true)) worldFrame_.SetMaterial(m);
  worldSet_.AddFrame(&worldFrame_);
  worldSet_.SetLayer(rLayerControl::NewLayer("WexBases"));
}

// --- life cycle ---------------------------------------------------------------------------

void rSimRobotController::Resolve() {
  // The resolver must be set before Get, which may have to look the solver up by name.
  kinematics_.SetSourceResolver(GetFunctionalityResolver());
  // The container takes what "Kinematics" names now, or none.
  rKinematics* k = kinematics_.Get();
  if (auto* own = dynamic_cast<rNodeTreeKinematics*>(GetContainer().GetKinematics())) {
    GetContainer().SetKinematics(nullptr);
    if (GetStartPoint()) {
      // Existing points still refer to the old node tree, so it is parked here until
      // OnKinematicsVariableChanged has moved them over. Without a start point nothing needs it
      // and it is deleted at once.
      dropped_.reset(own);
    } else {
      delete own;
    }
  }
  // With no solver named this leaves the container empty until Finalize binds a node tree.
  GetContainer().SetKinematics(k);
  external_ = k != nullptr;
  rSimKinController::Resolve();
  baseNodes_.SetResource(GetResource());
  baseNodes_.SetValid(true);
  rSimBaseList::Resolve(this);
  rSimToolList::Resolve(this);
}

void rSimRobotController::Evaluate() {
  // Goes past rSimKinController::Evaluate on purpose: its InitKinematics would put a node tree in
  // the place of a named solver.
  rFunctionality::Evaluate();
  rSimBaseList::Evaluate();
  rSimToolList::Evaluate();
}

void rSimRobotController::Associate() { rSimController::Associate(); }

void rSimRobotController::UnAssociate() {
  rSimController::UnAssociate();
  // From here on a change of the kinematics variable is no longer followed; Finalize connects the
  // handler again.
  client_.DisconnectAll();
}

// Passes the controller's state into the current point and back out through it, so that the two
// agree. A current point that is not a chain is left alone.
void rSimRobotController::RewriteCurrentPoint() {
  if (!EnsurePoint()) return;
  if (auto* chain = dynamic_cast<rKinChain*>(GetCurrentPoint())) {
    chain->ReadFromController();
    chain->WriteToController(true);
  }
}

void rSimRobotController::Finalize() {
  // Disconnecting first keeps a repeated Finalize from registering the handler twice.
  client_.DisconnectAll();
  Connect(kinematics_.changeEvent, this, &rSimRobotController::OnKinematicsVariableChanged, &client_);
  // Called by hand because the kinematics must be bound and the points reset even if the variable
  // has not changed since it was read.
  OnKinematicsVariableChanged(&kinematics_);
  finalized_ = true;
  rSimController::Finalize();
  RewriteCurrentPoint();
  baseNodes_.RemapBases(GetResource());
  ResetWorldBases();
}

void rSimRobotController::Configure(rSimEngine*) {
  ResetWorldBases();
  if (rSimNode* n = GetNode()) n->UpdateTreePath(-1.0, false, true);
}

void rSimRobotController::Initialize() {
  // Before Finalize the joints are left alone and only the flag below is set.
  if (finalized_) {
    for (int i = 0; i < JointCount(); ++i) {
      rSimJointInfo* j = GetJoint(i);
      // SetJointValue may clamp: with a maximum of 180, an InitialValue of 200 puts the joint at
      // 180, while InitialValue itself stays 200.
      j->SetJointValue(j->InitialValue);
      j->LoadedInitialValue = j->InitialValue;
    }
  }
  initialized_ = true;
}

void rSimRobotController::Open(rSimEngine* engine) {
  rSimController::Open(engine);
  Initialize();
}

void rSimRobotController::Close(rSimEngine* engine) {
  // When driven from outside, neither the frames nor the current point are reset here.
  if (IsDrivenFromOutside()) return;
  rSimController::Close(engine);
  for (int i = 0; i < GetBaseCount(); ++i) GetBaseAt(i)->Reset();
  for (int i = 0; i < GetToolCount(); ++i) GetToolAt(i)->Reset();
  if (kinematics_.Get()) RewriteCurrentPoint();
}

// --- kinematics ---------------------------------------------------------------------------

void rSimRobotController::BindKinematics() {
  rFwdKinematics* held = GetContainer().GetKinematics();
  auto* own = dynamic_cast<rNodeTreeKinematics*>(held);
  if (rKinematics* k = kinematics_.Get()) {
    // The container is switched over before its former node tree is deleted; own is null if there
    // was none, and deleting null does nothing.
    GetContainer().SetKinematics(k);
    delete own;
    external_ = true;
  } else {
    // No solver named, or the named one died: the node tree serves.
    if (!own) {
      own = new rNodeTreeKinematics(this);
      own->Evaluate();
    }
    // A node tree that is already bound is kept and bound again, not rebuilt.
    GetContainer().SetKinematics(own);
    external_ = false;
  }
}

void rSimRobotController::ResetPointKinematics() {
  if (!GetStartPoint()) return;
  // A motion still under way is brought to its end before the points it uses get other kinematics.
  if (!IsFinished()) FinalizeMotion();
  for (rJointSet* p : {GetStartPoint(), GetCurrentPoint(), GetTargetPoint()})
    if (auto* chain = dynamic_cast<rKinChain*>(p)) chain->ResetKinematics(&GetContainer());
}

void rSimRobotController::OnKinematicsVariableChanged(rVariable*) {
  // The order matters: bind first, then move the points to the new kinematics, and only then free
  // the parked node tree they may have referred to.
  BindKinematics();
  ResetPointKinematics();
  dropped_.reset();
}

void rSimRobotController::FallBackToNodeTree() {
  if (!external_) return;
  // The solver is only let go, never used: it may be dying.
  GetContainer().SetKinematics(nullptr);
  auto* own = new rNodeTreeKinematics(this);
  // The tree is evaluated before it is bound, so the container does not get an unprepared one.
  own->Evaluate();
  GetContainer().SetKinematics(own);
  external_ = false;
  ResetPointKinematics();
  dropped_.reset();
}

int rSimRobotController::OnKinematicsDead(rSmartPtrTarget*, KinematicsPtr*) {
  if (IsAssociated()) {
    FallBackToNodeTree();
  } else if (external_) {
    // The component is being torn down (its teardown unassociates every
    // behaviour first) and deletes its links, with a solver on one of them,
    // before this controller on its root: the nodes and the component are
    // half gone, so no node tree is built and no point is touched. The
    // solver is only let go; the points go with this controller.
    GetContainer().SetKinematics(nullptr);
    external_ = false;
  }
  return 0;
}

void rSimRobotController::OnKinParameterChanged(rVariable*) { kinematicsEvent_.Signal(this); }

// --- frames -------------------------------------------------------------------------------

int rSimRobotController::GetDefaultBaseIndex() const {
  int best = -1;
  for (int i = 0; i < GetBaseCount(); ++i)
    if (best < 0 || GetBaseAt(i)->GetPriority() > GetBaseAt(best)->GetPriority()) best = i;
  return best;
}

rSimNode* rSimRobotController::GetWorldBaseNode() { return baseNodes_.GetWorldNode(); }

void rSimRobotController::ResetWorldBases() {
  baseNodes_.ResetBase();
  for (int i = 0; i < GetBaseCount(); ++i) GetBaseAt(i)->SyncNode();
  if (rSimNode* n = GetNode()) n->UpdateTreePath(-1.0, false, true);
  // Signalled in a second loop, after all frames are synchronised and the tree is updated, so that
  // a listener who looks at another base finds it in place too.
  for (int i = 0; i < GetBaseCount(); ++i) GetBaseAt(i)->GetChangeEvent().Signal(GetBaseAt(i), false);
  // The set may still sit in the geometry of a former world node, so it is taken out before it is
  // added to the present one.
  if (rGeoContainer* c = worldSet_.GetContainer()) c->RemoveSet(&worldSet_);
  rSimNode* world = baseNodes_.GetWorldNode();
  rGeometry* geometry = world ? world->GetGeometry() : nullptr;
  // The set is this controller's member: the node's geometry only shows it.
  if (geometry) geometry->AllocContainer()->AddSet(&worldSet_, false);
}

void rSimRobotController::UpdateFrame(rSimBaseFrame* frame, bool base) {
  rSimNode* node = frame->GetNode();
  if (!rASSERT(node)) return;
  // The graph is brought up to date first, because the world matrix read next depends on it.
  node->UpdateGraph(true);
  frame->GetTransforms()->Update(base, node->Transform()->GetWorldMatrix(), true);
}

// Calls before Initialize or with an index out of range are ignored without an assertion, so
// callers need not check first.
void rSimRobotController::UpdateBase(int index) {
  if (!initialized_ || index < 0 || index >= GetBaseCount()) return;
  UpdateFrame(GetBaseAt(index), true);
}

void rSimRobotController::UpdateTool(int index) {
  if (!initialized_ || index < 0 || index >= GetToolCount()) return;
  UpdateFrame(GetToolAt(index), false);
}

void rSimRobotController::AddToBaseVisualization(int index, rGeoSet* set) {
  if (!rASSERT(index >= 0 && index < GetBaseCount())) return;
  // The caller keeps the set: it takes it out again with
  // RemoveFromBaseVisualization, and a dying frame only lets it go.
  GetBaseAt(index)->GetElement().GetGeoContainer()->AddSet(set, false);
}

void rSimRobotController::RemoveFromBaseVisualization(int index, rGeoSet* set) {
  if (!rASSERT(index >= 0 && index < GetBaseCount())) return;
  rGeoContainer* c = GetBaseAt(index)->GetElement().GetGeoContainer();
  // Only a set that sits in this very frame's container is removed, so a second call, a null set
  // or the wrong base changes nothing.
  if (set && c && set->GetContainer() == c) c->RemoveSet(set);
}

// --- motion -------------------------------------------------------------------------------

rJointSet* rSimRobotController::CreatePoint() {
  auto* chain = new rKinChain(this);
  if (GetToolCount() > 0) chain->SetTool(GetToolAt(0));
  if (GetBaseCount() > 0) chain->SetBase(GetBaseAt(0));
  chain->ReadFromController();
  chain->SetInterpolatorType("Joint");
  return chain;
}

rKinChain* rSimRobotController::GetTargetChain() const { return dynamic_cast<rKinChain*>(GetTargetPoint()); }

void rSimRobotController::SetMotionMode(MotionModes mode) {
  if (!EnsurePoint()) return;
  // The running motion is ended under the old mode before the mode and the target's interpolator
  // type change.
  if (!IsFinished()) FinalizeMotion();
  rSimController::SetMotionMode(mode);
  rJointSet* target = GetTargetPoint();
  if (mode == LinearMotion) {
    target->SetInterpolatorType("Linear");
  } else {
    target->SetInterpolatorType("Joint");
    // The joint interpolator names its flag "Synchronize": this finds
    // nothing and is kept for interpolators that define it.
    if (rVariable* v = target->FindParameter("Synchronized"))
      if (auto* b = dynamic_cast<rTVariable<bool>*>(v)) b->SetValue(mode == SynchronizedMotion);
  }
  // Drops the interpolator of the former mode, so that the type just set takes effect at the
  // recalculation.
  ClearInterpolator();
  MarkForRecalculation();
}

const rMatrix& rSimRobotController::GetTarget() {
  // Static because a reference is returned: it must outlive the call when there is no chain to
  // refer to.
  static const rMatrix identity;
  rKinChain* chain = EnsurePoint() ? GetTargetChain() : nullptr;
  return chain ? chain->GetTarget() : identity;
}

void rSimRobotController::SetTarget(const rMatrix& m) {
  if (!finalized_) return;
  // If Open has not run yet, this first puts the joints at their initial values.
  if (!initialized_) Initialize();
  if (!EnsurePoint()) return;
  if (!IsFinished()) FinalizeMotion();
  if (rKinChain* chain = GetTargetChain()) {
    chain->SetTarget(m);
    // Reached or not, the chain's state tells.
    chain->NearestConfig();
  }
  MarkForRecalculation();
}

double rSimRobotController::MoveTo(const rMatrix& m) {
  // Done here as well as in SetTarget, which returns early before Finalize and would then leave
  // the old motion running into Move.
  if (!IsFinished()) FinalizeMotion();
  SetTarget(m);
  return Move();
}

// --- token form ---------------------------------------------------------------------------

bool rSimRobotController::ReadToken(rStream* s, rString& key) {
  // The case numbers are positions in this string, for example Kinematics is the sixth name and so
  // case 6; a new name goes at the end. Of these names only Kinematics, Tools and Bases have an
  // effect.
  switch (key.KeyIndex(
      "MaxSpeed:MaxAcceleration:MaxDeceleration:LagTime:SettleTime:Kinematics:CurrentBase:CurrentTool:"
      "InterpolationMode:Tools:Bases:HideTools:HideBases",
      ':')) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
      // The value is read and thrown away, since the stream must get past it to reach the next
      // key. The cases below do the same with the type their entries have.
      double dropped;
      *s >> dropped;
      break;
    }
    case 6: kinematics_.ReadValue(s); break;
    case 7:
    case 8:
    case 12:
    case 13: {
      int dropped;
      *s >> dropped;
      break;
    }
    case 9: {
      rString dropped;
      *s >> dropped;
      break;
    }
    case 10: return rSimToolList::ReadToken(s, key);
    case 11: return rSimBaseList::ReadToken(s, key);
    default: return rSimKinController::ReadToken(s, key);
  }
  return s->GetError() == rStream::NoError;
}

bool rSimRobotController::WriteContent(rStream* s) {
  rSimKinController::WriteContent(s);
  // Only a reference that yields a solver is written; a name that finds none is left out.
  if (kinematics_.Get()) {
    *s << "Kinematics ";
    kinematics_.WriteValue(s);
    *s << "\n";
  }
  rSimBaseList::WriteContent(s, 0);
  rSimToolList::WriteContent(s);
  return s->GetError() == rStream::NoError;
}
