/*
 * Turns a robot's world frame to follow the rotate handles. The first state goes on to the drag
 * only when Prepare accepts the selection; Step then writes the orientation of the handles into
 * the world base node's offset.
 */
#include "simulation/commands/rrobotworldrotatecommand.h"

#include "local/rxlt.h"
#include "service/rapplicationdata.h"
#include "service/rdragcommands.h"
#include "simulation/interface/rbasenoderesolver.h"

rRobotWorldRotateCommand::rRWRotMemento::~rRWRotMemento() = default;

rRobotWorldRotateCommand::rRobotWorldRotateCommand() : rRobotWorldDragCommand(RotateUtility, "RotateRobotWorld") {
  AddState(&rRobotWorldRotateCommand::init_state);
  AddState(&rRobotWorldRotateCommand::translate_state);
}

rRobotWorldRotateCommand::~rRobotWorldRotateCommand() = default;

void rRobotWorldRotateCommand::init_state() {
  if (Prepare(rxlt("Cannot Rotate Robot World with Multiselect"), rxlt("Must be robot controller to rotate world")))
    SetNextState(&rRobotWorldRotateCommand::translate_state);
}

void rRobotWorldRotateCommand::translate_state() { StartWorldDrag(rxlt("Rotate Robot World Frame")); }

void rRobotWorldRotateCommand::Step() {
  rRotateCommand* drag = GetRotateCommand();
  dIzuzNode* base = WorldBase();
  if (!drag || !base || !app_) return;
  const rMatrix parent = ParentInWorld();
  // The handles give a world matrix, while the offset is relative to the parent, so the parent's
  // inverse is applied first.
  const rMatrix turned = ~parent * drag->GetAbsolutePosition();
  double a = 0.0, b = 0.0, c = 0.0;
  turned.GetEuler(&a, &b, &c, 0);
  // Starting from the current offset keeps its position; only the three angles are replaced.
  rMatrix offset = base->GetOffset();
  offset.SetEuler(a, b, c);
  PlaceWorldBase(offset);
  app_->SetObjectMatrix(parent * offset);
  BatchRender();
}
