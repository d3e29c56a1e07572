/*
 * Shifts a routine's positions by the step offsets of a translate handle. The first state checks
 * the routine and arms the drag; each Step rewrites the targets in local or world manner, then
 * puts the handle back on the reference position. No handle pose is stored between steps, since
 * the reference's target supplies it.
 */
#include "simulation/wex/commands/rwexroutinetranslatecommand.h"

#include "local/rxlt.h"
#include "service/rapplicationdata.h"
#include "service/rdragcommands.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/wex/language/rwexmotionstatement.h"

rWexRoutineTranslateCommand::rRoutineTransMemento::~rRoutineTransMemento() = default;

rWexRoutineTranslateCommand::rWexRoutineTranslateCommand()
    : rWexRoutineDragCommand(TranslateUtility, "TranslateRoutine") {
  AddState(&rWexRoutineTranslateCommand::init_state);
  AddState(&rWexRoutineTranslateCommand::translate_state);
}

rWexRoutineTranslateCommand::~rWexRoutineTranslateCommand() = default;

void rWexRoutineTranslateCommand::init_state() {
  if (Prepare()) SetNextState(&rWexRoutineTranslateCommand::translate_state);
}

void rWexRoutineTranslateCommand::translate_state() {
  // The routine commands report positions in the world.
  StartDrag(rxlt("Translate Sequence"), rMatrix(), ReferenceInWorld());
}

void rWexRoutineTranslateCommand::Step() {
  rTranslateCommand* drag = GetTranslateCommand();
  if (!drag || !app_) return;
  const rVector d = drag->GetRefCoordOffset();
  const std::vector<rWexMotionStatement*> positions = DraggedPositions();
  if (app_->GetRefCoordSystem() == rApplicationData::Local) {
    // The reference's displacement, taken in every position's own frame.
    const rMatrix p = ReferenceInWorld();
    // p and q differ only in place, so delta is a pure shift: with the reference turned 90 degrees
    // about Z, a world step of (10, 0, 0) moves a position by -10 along its own Y.
    rMatrix q = p;
    q.TranslateAbs(d);
    // Worked out before the loop, which moves the reference too.
    const rMatrix delta = rMatrix::AtoB(p, q);
    for (rWexMotionStatement* statement : positions)
      if (rKinChain* chain = ChainOf(statement)) chain->SetTarget(chain->GetTarget() * delta);
  } else {
    rMatrix base;
    for (rWexMotionStatement* statement : positions) {
      rKinChain* chain = ChainOf(statement);
      // Without a base the world place cannot be worked out, so the target stays as it is.
      if (!chain || !BaseInWorld(statement, base)) continue;
      rMatrix world = base * chain->GetTarget();
      world.TranslateAbs(d);
      chain->SetTarget(~base * world);
    }
  }
  BatchRender();
  app_->SetObjectMatrix(ReferenceInWorld());
}
