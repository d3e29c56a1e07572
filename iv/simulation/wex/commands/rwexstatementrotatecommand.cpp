/*
 * Turns a motion statement's target by dragging a handle, in two states. ArmDrag makes
 * rotate_state the next one, which stores the base's world matrix in base_ and starts the drag at
 * the target's world position. Each Step then relies on that stored base_ to convert the handle
 * back.
 */
#include "simulation/wex/commands/rwexstatementrotatecommand.h"

#include "local/rxlt.h"
#include "service/rapplicationdata.h"
#include "service/rdragcommands.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/wex/language/rwexmotionstatement.h"

rWexStatementRotateCommand::rStatementRotMemento::~rStatementRotMemento() = default;

rWexStatementRotateCommand::rWexStatementRotateCommand()
    : rWexStatementDragCommand(RotateUtility, "RotateStatement", RobotOrient) {
  AddState(&rWexStatementRotateCommand::init_state);
  AddState(&rWexStatementRotateCommand::rotate_state);
}

rWexStatementRotateCommand::~rWexStatementRotateCommand() = default;

void rWexStatementRotateCommand::init_state() {
  Prepare(rxlt("Only Motion Statements can be rotated"), rxlt("Only Robot Controllers have position statements"));
}

void rWexStatementRotateCommand::rotate_state() {
  rWexMotionStatement* statement = GetMotionStatement();
  rKinChain* chain = ChainOf(statement);
  if (!chain || !BaseInWorld(statement, base_)) return;
  StartDrag(rxlt("Rotate Statement"), base_, base_ * chain->GetTarget());
}

void rWexStatementRotateCommand::Step() {
  rRotateCommand* drag = GetRotateCommand();
  rKinChain* chain = ChainOf(GetMotionStatement());
  if (!drag || !chain) return;
  // Reverses the base_ * target product the drag began with: a handle not yet turned gives ~base_
  // * base_ * target, the old target.
  chain->SetTarget(~base_ * drag->GetAbsolutePosition());
  BatchRender();
}
