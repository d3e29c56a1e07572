/*
 * Moves a whole program by the steps of a translate handle. The first state prepares the program,
 * the second puts handle_ on the component and starts the drag. Each Step then shifts the
 * positions and advances handle_ by the same offset.
 */
#include "simulation/wex/commands/rwexprogramtranslatecommand.h"

#include "local/rxlt.h"
#include "service/rapplicationdata.h"
#include "service/rdragcommands.h"
#include "simulation/wex/language/rwexprogram.h"

rWexProgramTranslateCommand::rProgramTransMemento::~rProgramTransMemento() = default;

rWexProgramTranslateCommand::rWexProgramTranslateCommand()
    : rWexProgramDragCommand(TranslateUtility, "TranslateProgram") {
  AddState(&rWexProgramTranslateCommand::init_state);
  AddState(&rWexProgramTranslateCommand::translate_state);
}

rWexProgramTranslateCommand::~rWexProgramTranslateCommand() = default;

void rWexProgramTranslateCommand::init_state() { Prepare(); }

void rWexProgramTranslateCommand::translate_state() {
  // Set before StartDrag, because Step already runs inside that call.
  handle_ = ComponentInWorld();
  StartDrag(rxlt("Translate Sequence"), handle_, handle_);
}

void rWexProgramTranslateCommand::Step() {
  rTranslateCommand* drag = GetTranslateCommand();
  rWexProgram* program = GetProgram();
  if (!drag || !app_ || !program) return;
  const rVector d = drag->GetRefCoordOffset();
  // The step in the component's axes, applied in the component's frame:
  // every position moves by d in the world.
  const rMatrix component = ComponentInWorld();
  rMatrix delta;
  // For a component turned 90 degrees about Z, a world step of (10, 0, 0) becomes (0, -10, 0) in
  // its axes.
  delta.SetPosition((~component).TransformNormal(d));
  program->TransformPositions(delta, component);
  BatchRender();
  handle_.TranslateAbs(d);
  app_->SetObjectMatrix(handle_);
}
