/*
 * Keeps a node-tree kinematics in step with the controller's joints by replacing it with a fresh
 * one at Evaluate and when a joint comes or goes. CheckKinematics acts only if a node tree is
 * bound at that moment, so a solver, or an empty container, survives joint changes.
 */
#include "simulation/control/rsimkincontroller.h"

#include "foundation/rstream.h"
#include "simulation/control/rsimjointinfo.h"

rSimKinController::rSimKinController(bool implicitMap) : container_(this, implicitMap) { container_.AddVars(); }

rSimKinController::rSimKinController(const rSimKinController& o)
    : rSimController(o), rNodeTreeKinematics::Source(), container_(this, const_cast<rSimKinController&>(o).container_) {
  container_.AddVars();
}

rSimKinController::~rSimKinController() {
  container_.RemVars();
  // Whatever is still bound gets deleted, so a derived class that binds a kinematics it does not
  // own must take it out in its own destructor.
  if (rFwdKinematics* k = container_.GetKinematics()) {
    container_.SetKinematics(nullptr);
    delete k;
    UnConnectAll();
  }
}

const char* rSimKinController::JointName(int i) const {
  rSimJointInfo* joint = GetJoint(i);
  return joint ? joint->Name.c_str() : "";
}

void rSimKinController::Resolve() {
  rSimController::Resolve();
  container_.Resolve();
}

void rSimKinController::Evaluate() {
  rFunctionality::Evaluate();
  InitKinematics();
}

void rSimKinController::DropOwnKinematics() {
  if (auto* own = dynamic_cast<rNodeTreeKinematics*>(container_.GetKinematics())) {
    // The container lets go before the delete, so it never holds a dead pointer.
    container_.SetKinematics(nullptr);
    delete own;
  }
}

void rSimKinController::InitKinematics() {
  DropOwnKinematics();
  auto* k = new rNodeTreeKinematics(this);
  container_.SetKinematics(k);
  k->Evaluate();
}

void rSimKinController::CheckKinematics() {
  if (!dynamic_cast<rNodeTreeKinematics*>(container_.GetKinematics())) return;
  InitKinematics();
}

void rSimKinController::JointAdded(rSimJointInfo*) { CheckKinematics(); }
void rSimKinController::AfterJointRemoved(rSimJointInfo*) { CheckKinematics(); }

bool rSimKinController::ReadToken(rStream* s, rString& key) {
  // The container is offered each key first; the joint controller gets what it declines.
  if (container_.ReadToken(s, key)) return true;
  return rSimController::ReadToken(s, key);
}

bool rSimKinController::WriteContent(rStream* s) {
  rSimController::WriteContent(s);
  container_.WriteContent(s);
  return s->GetError() == rStream::NoError;
}
