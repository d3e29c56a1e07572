/*
 * Moves the robot's TCP by following the translate utility's relative position. Unlike the rotate
 * command it remembers the last accepted target in the chain's base frame, and multiplies by the
 * parent matrix whenever a world pose is needed.
 */
#include "simulation/commands/rtcptranslatecommand.h"

#include "service/rapplicationdata.h"
#include "service/rdragcommands.h"
#include "service/rdragsupport.h"
#include "simulation/mechanism/rkinchain.h"

rTcpTranslateCommand::rTcpTranslateCommand() : rTcpJogCommand("TranslateTCP") {
  SetPrompt("Drag an arrow or a plane at the robot's tool to move it; press Esc to finish.");
  AddState(&rTcpTranslateCommand::translate_state);
}

rTcpTranslateCommand::~rTcpTranslateCommand() = default;

rTranslateCommand* rTcpTranslateCommand::Translate() const { return static_cast<rTranslateCommand*>(utility_); }

void rTcpTranslateCommand::ResolveUtilities() {
  if (!utility_) utility_ = rResolveDragUtility<rTranslateCommand>(*this, "simTranslate");
}

void rTcpTranslateCommand::SetDragState() { SetNextState(&rTcpTranslateCommand::translate_state); }

void rTcpTranslateCommand::translate_state() {
  rMatrix base;
  if (!BeginDrag("Translate TCP", base)) return;
  // Read after BeginDrag, which has brought the chain up to the robot's joints.
  lastTarget_ = chain_.Get()->GetTarget();
  app_->SetObjectMatrix(base * lastTarget_);
  if (utility_) Execute(utility_);
}

void rTcpTranslateCommand::Notify(rCommand*, rCommand::NotificationType type) {
  if (restoring_ || !app_) return;
  if (type & (0x04 | DragChanged | TypedChanged)) {
    if (LostBase()) return;
    rKinChain* chain = chain_.Get();
    rMatrix target = chain->GetTarget();
    // Only the position is replaced, so the tool keeps the orientation of the chain's current
    // target.
    target.SetPosition(Translate()->GetRelativePosition());
    const rMatrix base = app_->GetParentMatrix();
    if (!Solve(target, lastTarget_, (type & TypedChanged) != 0)) {
      restoring_ = true;
      // The handle is set in world coordinates: with an unrotated base at (100, 0, 0) and a last
      // target at (50, 0, 0) it returns to (150, 0, 0).
      Translate()->UpdateWorldPosition((base * lastTarget_).GetP());
      restoring_ = false;
      Refused(type);
      return;
    }
    lastTarget_ = target;
    Taken(type);
    chain->WriteToController(true);
    app_->SetObjectMatrix(base * target);
    Render();
  }
  Constrain(type);
}
