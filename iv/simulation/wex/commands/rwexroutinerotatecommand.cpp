/*
 * Turns a routine's positions by the increments of a rotate handle. The first state checks the
 * routine, the second stores the starting pose in previous_ and starts the drag. Each Step applies
 * the difference between the handle's pose and previous_ to the targets, in local or world manner.
 */
#include "simulation/wex/commands/rwexroutinerotatecommand.h"

#include "local/rxlt.h"
#include "service/rapplicationdata.h"
#include "service/rdragcommands.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/wex/language/rwexmotionstatement.h"

rWexRoutineRotateCommand::rRoutineRotMemento::~rRoutineRotMemento() = default;

rWexRoutineRotateCommand::rWexRoutineRotateCommand()
    : rWexRoutineDragCommand(RotateUtility, "RotateRoutine", RobotOrient) {
  AddState(&rWexRoutineRotateCommand::init_state);
  AddState(&rWexRoutineRotateCommand::rotate_state);
}

rWexRoutineRotateCommand::~rWexRoutineRotateCommand() = default;

void rWexRoutineRotateCommand::init_state() {
  if (Prepare()) SetNextState(&rWexRoutineRotateCommand::rotate_state);
}

void rWexRoutineRotateCommand::rotate_state() {
  previous_ = ReferenceInWorld();
  StartDrag(rxlt("Rotate Sequence"), rMatrix(), previous_);
}

void rWexRoutineRotateCommand::Step() {
  rRotateCommand* drag = GetRotateCommand();
  if (!drag || !app_) return;
  const rMatrix pose = drag->GetAbsolutePosition();
  const std::vector<rWexMotionStatement*> positions = DraggedPositions();
  if (app_->GetRefCoordSystem() == rApplicationData::Local) {
    const rMatrix delta = rMatrix::AtoB(previous_, pose);
    for (rWexMotionStatement* statement : positions)
      if (rKinChain* chain = ChainOf(statement)) chain->SetTarget(chain->GetTarget() * delta);
  } else {
    // The handle's change of orientation in the world, applied to every
    // position about its own origin.
    rMatrix turn = pose * ~previous_;
    // A 90 degree turn about Z with the handle at (100, 0, 0) leaves an offset of (100, -100, 0)
    // in the product; only the rotation is wanted.
    turn.SetPosition(0.0, 0.0, 0.0);
    rMatrix base;
    for (rWexMotionStatement* statement : positions) {
      rKinChain* chain = ChainOf(statement);
      if (!chain || !BaseInWorld(statement, base)) continue;
      rMatrix world = base * chain->GetTarget();
      const rVector p = world.GetP();
      // With its origin cleared, the position cannot be swung around the world origin by the turn.
      world.SetPosition(0.0, 0.0, 0.0);
      world = turn * world;
      world.Uniform();
      world.SetPosition(p);
      chain->SetTarget(~base * world);
    }
  }
  // Poses of 10 and then 25 degrees must give steps of 10 and 15, not 10 and 25.
  previous_ = pose;
  BatchRender();
  app_->SetObjectMatrix(pose);
}
