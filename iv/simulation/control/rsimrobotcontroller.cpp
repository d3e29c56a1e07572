#include "simulation/control/rsimrobotcontroller.h"

#include "foundation/rstream.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/mechanism/rkinnode.h"
#include "simulation/mechanism/rmotioninterpolator.h"
#include "simulation/mechanism/rnodetreekinematics.h"
#include "simulation/resource/rsimresource.h"

rSimRobotController::rSimRobotController() : rSimKinController(false) {
  kinematics_.SetFlags(kinematics_.GetFlags() | 512);
  AddVariable(&kinematics_);
}

rSimRobotController::rSimRobotController(const rSimRobotController& o)
    : rSimKinController(o), external_(o.external_) {
  bases_.CopyFrom(o.bases_);
  tools_.CopyFrom(o.tools_);
  kinematics_.SetFlags(kinematics_.GetFlags() | 512);
  kinematics_.Set(const_cast<KinematicsVar&>(o.kinematics_).Get());
  AddVariable(&kinematics_);
}

rSimRobotController::~rSimRobotController() {
  client_.DisconnectAll();
  // The points refer to the container's kinematics: they go first.
  ClearPoint();
  // A named solver belongs to the component, not to this controller.
  if (external_ || dynamic_cast<rKinematics*>(GetContainer().GetKinematics()))
    GetContainer().SetKinematics(nullptr);
  RemoveVariable(&kinematics_);
}

void rSimRobotController::ResolveFrames() {
  for (int i = 0; i < bases_.Count(); ++i) bases_.Get(i)->Resolve(this, GetNodeResolver(), nullptr);
  for (int i = 0; i < tools_.Count(); ++i) tools_.Get(i)->Resolve(this, GetNodeResolver(), nullptr);
  // "*WORLD*" names the node the robot stands on.
  for (int i = 0; i < bases_.Count(); ++i) {
    rSimBaseFrame* b = bases_.Get(i);
    if (!b->GetNode() && b->Node().GetReferenceText() == "*WORLD*") b->Node().Set(GetWorldBaseNode());
  }
}

void rSimRobotController::Resolve() {
  kinematics_.SetSourceResolver(GetFunctionalityResolver());
  if (rKinematics* k = kinematics_.Get()) {
    if (auto* own = dynamic_cast<rNodeTreeKinematics*>(GetContainer().GetKinematics())) {
      GetContainer().SetKinematics(nullptr);
      delete own;
    }
    GetContainer().SetKinematics(k);
    external_ = true;
  }
  rSimKinController::Resolve();
  ResolveFrames();
}

void rSimRobotController::Evaluate() {
  rFunctionality::Evaluate();
  for (int i = 0; i < bases_.Count(); ++i) bases_.Get(i)->Evaluate();
  for (int i = 0; i < tools_.Count(); ++i) tools_.Get(i)->Evaluate();
}

void rSimRobotController::UnAssociate() {
  rSimController::UnAssociate();
  client_.DisconnectAll();
}

void rSimRobotController::BindKinematics() {
  rFwdKinematics* held = GetContainer().GetKinematics();
  auto* own = dynamic_cast<rNodeTreeKinematics*>(held);
  if (rKinematics* k = kinematics_.Get()) {
    GetContainer().SetKinematics(k);
    delete own;
    external_ = true;
  } else {
    // No solver named, or the named one died: the node tree serves.
    if (!own) {
      own = new rNodeTreeKinematics(this);
      own->Evaluate();
    }
    GetContainer().SetKinematics(own);
    external_ = false;
  }
}

void rSimRobotController::ResetPointKinematics() {
  if (!GetStartPoint()) return;
  if (!IsFinished()) FinalizeMotion();
  for (rJointSet* p : {GetStartPoint(), GetCurrentPoint(), GetTargetPoint()})
    if (auto* chain = dynamic_cast<rKinChain*>(p)) chain->ResetKinematics(&GetContainer());
}

void rSimRobotController::OnKinematicsVariableChanged(rVariable*) {
  BindKinematics();
  ResetPointKinematics();
}

int rSimRobotController::OnKinematicsDead(rSmartPtrTarget*, KinematicsPtr*) {
  // The dying solver is past its own parts: it is only let go, never used.
  if (external_) {
    GetContainer().SetKinematics(nullptr);
    auto* own = new rNodeTreeKinematics(this);
    own->Evaluate();
    GetContainer().SetKinematics(own);
    external_ = false;
    ResetPointKinematics();
  }
  return 0;
}

void rSimRobotController::Finalize() {
  client_.DisconnectAll();
  Connect(kinematics_.changeEvent, this, &rSimRobotController::OnKinematicsVariableChanged, &client_);
  BindKinematics();
  finalized_ = true;
  rSimController::Finalize();
  if (EnsurePoint()) {
    if (auto* chain = dynamic_cast<rKinChain*>(GetCurrentPoint())) {
      chain->ReadFromController();
      chain->WriteToController(true);
    }
  }
}

void rSimRobotController::Initialize() {
  if (finalized_) {
    for (int i = 0; i < JointCount(); ++i) {
      rSimJointInfo* j = GetJoint(i);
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
  if (IsDrivenFromOutside()) return;
  rSimController::Close(engine);
  for (int i = 0; i < bases_.Count(); ++i) bases_.Get(i)->Reset();
  for (int i = 0; i < tools_.Count(); ++i) tools_.Get(i)->Reset();
  if (kinematics_.Get() && EnsurePoint()) {
    if (auto* chain = dynamic_cast<rKinChain*>(GetCurrentPoint())) {
      chain->ReadFromController();
      chain->WriteToController(true);
    }
  }
}

int rSimRobotController::GetDefaultBaseIndex() const {
  int best = -1;
  for (int i = 0; i < bases_.Count(); ++i)
    if (best < 0 || bases_.Get(i)->GetPriority() > bases_.Get(best)->GetPriority()) best = i;
  return best;
}

rSimNode* rSimRobotController::GetWorldBaseNode() const {
  rSimResource* r = GetResource();
  if (!r) return nullptr;
  return r->GetParent() ? r->GetParent() : r;
}

rJointSet* rSimRobotController::CreatePoint() {
  auto* chain = new rKinChain(this);
  if (tools_.Count() > 0) chain->SetTool(tools_.Get(0));
  if (bases_.Count() > 0) chain->SetBase(bases_.Get(0));
  chain->ReadFromController();
  chain->SetInterpolatorType("Joint");
  return chain;
}

rKinChain* rSimRobotController::GetTargetChain() const { return dynamic_cast<rKinChain*>(GetTargetPoint()); }

void rSimRobotController::SetMotionMode(MotionModes mode) {
  if (!EnsurePoint()) return;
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
  ClearInterpolator();
  MarkForRecalculation();
}

const rMatrix& rSimRobotController::GetTarget() {
  static const rMatrix identity;
  rKinChain* chain = EnsurePoint() ? GetTargetChain() : nullptr;
  return chain ? chain->GetTarget() : identity;
}

void rSimRobotController::SetTarget(const rMatrix& m) {
  if (!finalized_) return;
  if (!initialized_) Initialize();
  if (!EnsurePoint()) return;
  if (!IsFinished()) FinalizeMotion();
  if (rKinChain* chain = GetTargetChain()) {
    chain->SetTarget(m);
    chain->NearestConfig();
  }
  MarkForRecalculation();
}

double rSimRobotController::MoveTo(const rMatrix& m) {
  if (!IsFinished()) FinalizeMotion();
  SetTarget(m);
  rKinChain* chain = GetTargetChain();
  if (!chain) return -1.0;
  // A target out of reach is no move: the joints stay where they are.
  if (chain->GetState() & rKinChain::Failed) return -1.0;
  return Move();
}

bool rSimRobotController::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex(
      "MaxSpeed:MaxAcceleration:MaxDeceleration:LagTime:SettleTime:Kinematics:CurrentBase:CurrentTool:"
      "InterpolationMode:Tools:Bases:HideTools:HideBases",
      ':')) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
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
    case 10: return tools_.Read(s);
    case 11: return bases_.Read(s);
    default: return rSimKinController::ReadToken(s, key);
  }
  return s->GetError() == rStream::NoError;
}

bool rSimRobotController::WriteContent(rStream* s) {
  rSimKinController::WriteContent(s);
  if (kinematics_.Get()) {
    *s << "Kinematics ";
    kinematics_.WriteValue(s);
    *s << "\n";
  }
  bases_.Write(s);
  tools_.Write(s);
  return s->GetError() == rStream::NoError;
}
