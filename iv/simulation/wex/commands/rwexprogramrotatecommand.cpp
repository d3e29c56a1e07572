#include "simulation/wex/commands/rwexprogramrotatecommand.h"

#include "local/rxlt.h"
#include "scene/rtransforms.h"
#include "service/rapplicationdata.h"
#include "service/rdragcommands.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/wex/language/rwexprogram.h"

rWexProgramRotateCommand::rProgramRotMemento::~rProgramRotMemento() = default;

rWexProgramRotateCommand::rWexProgramRotateCommand()
    : rWexProgramDragCommand(RotateUtility, "RotateProgram", RobotOrient) {
  AddState(&rWexProgramRotateCommand::init_state);
  AddState(&rWexProgramRotateCommand::rotate_state);
}

rWexProgramRotateCommand::~rWexProgramRotateCommand() = default;

void rWexProgramRotateCommand::init_state() { Prepare(); }

void rWexProgramRotateCommand::rotate_state() {
  // The positions turn about the robot's world frame when it has one.
  auto* robot = dynamic_cast<rSimRobotController*>(GetController());
  rSimNode* world = robot ? robot->GetWorldBaseNode() : nullptr;
  previous_ = world ? world->Transform()->GetWorldMatrix() : ComponentInWorld();
  StartDrag(rxlt("Rotate Sequence"), previous_, previous_);
}

void rWexProgramRotateCommand::Step() {
  rRotateCommand* drag = GetRotateCommand();
  rWexProgram* program = GetProgram();
  if (!drag || !app_ || !program) return;
  const rMatrix pose = drag->GetAbsolutePosition();
  // The step from the previous pose, taken in that pose's frame: the world
  // change from the previous pose to this one, whatever axes it turned about.
  program->TransformPositions(rMatrix::AtoB(previous_, pose), previous_);
  previous_ = pose;
  BatchRender();
  app_->SetObjectMatrix(pose);
}
