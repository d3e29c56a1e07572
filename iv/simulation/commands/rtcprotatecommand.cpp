/*
 * Turns the robot's TCP by following the rotate utility's absolute pose. The last accepted pose is
 * kept in world coordinates, while the chain is solved in its base frame, so each step converts
 * through the inverse of the base's current world matrix. An accepted pose goes to the chain, the
 * application data's object matrix and the controller; a refused one sends the handle back to the
 * last pose.
 */
#include "simulation/commands/rtcprotatecommand.h"

#include "service/rapplicationdata.h"
#include "service/rdragcommands.h"
#include "service/rdragsupport.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/mechanism/rkinchain.h"

rTcpRotateCommand::rTcpRotateCommand() : rTcpJogCommand("RotateTCP") {
  SetPrompt("Drag a ring at the robot's tool to turn it; press Esc to finish.");
  AddState(&rTcpRotateCommand::rotate_state);
}

rTcpRotateCommand::~rTcpRotateCommand() = default;

rRotateCommand* rTcpRotateCommand::Rotate() const { return static_cast<rRotateCommand*>(utility_); }

void rTcpRotateCommand::ResolveUtilities() {
  if (!utility_) utility_ = rResolveDragUtility<rRotateCommand>(*this, "simRotate");
  if (!orientSnap_)
    orientSnap_ = rResolveDragUtility<rOrientSnapCommand>(*this, "simOrientSnap");
}

void rTcpRotateCommand::Open() {
  rTcpJogCommand::Open();
  // Needs the base class's Open first, which resolves orientSnap_.
  direction_.Set(orientSnap_, rOrientSnapCommand::RobotZ);
}

void rTcpRotateCommand::Close() {
  rTcpJogCommand::Close();
  direction_.Restore();
}

void rTcpRotateCommand::SetDragState() { SetNextState(&rTcpRotateCommand::rotate_state); }

void rTcpRotateCommand::rotate_state() {
  rMatrix base;
  if (!BeginDrag("Rotate TCP", base)) return;
  // The chain's target is relative to its base; multiplying by the base's world matrix gives the
  // world pose that Notify compares and falls back to.
  lastPose_ = base * chain_.Get()->GetTarget();
  app_->SetObjectMatrix(lastPose_);
  if (utility_) Execute(utility_);
}

void rTcpRotateCommand::Notify(rCommand*, rCommand::NotificationType type) {
  if (restoring_ || !app_) return;
  // Bit 4 alone moves nothing here; it only constrains the configuration.
  if (type & (DragChanged | TypedChanged)) {
    if (LostBase()) return;
    rKinChain* chain = chain_.Get();
    rMatrix base;
    chain->GetBase()->GetPosInWorld(base);
    const rMatrix toBase = ~base;
    const rMatrix pose = Rotate()->GetAbsolutePosition();
    // The fallback is converted with the same base matrix as the new pose, so a refused step
    // leaves the TCP's world pose unchanged even if the base has moved.
    if (!Solve(toBase * pose, toBase * lastPose_, (type & TypedChanged) != 0)) {
      restoring_ = true;
      Rotate()->UpdateAbsoluteRotation(lastPose_);
      restoring_ = false;
      Refused(type);
      return;
    }
    lastPose_ = pose;
    Taken(type);
    app_->SetObjectMatrix(pose);
    chain->WriteToController(true);
    Render();
  }
  Constrain(type);
}
