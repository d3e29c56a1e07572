/*
 * Moves a motion statement's target by dragging a handle, in two states. ArmDrag makes
 * translate_state the next one, which starts the drag at the target's world position; each Step
 * writes the handle's position to the chain and sets the handle again from the result.
 */
#include "simulation/wex/commands/rwexstatementtranslatecommand.h"

#include "local/rxlt.h"
#include "service/rapplicationdata.h"
#include "service/rdragcommands.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/wex/language/rwexmotionstatement.h"

rWexStatementTranslateCommand::rStatementTransMemento::~rStatementTransMemento() = default;

rWexStatementTranslateCommand::rWexStatementTranslateCommand()
    : rWexStatementDragCommand(TranslateUtility, "TranslateStatement", FreeFormOff) {
  AddState(&rWexStatementTranslateCommand::init_state);
  AddState(&rWexStatementTranslateCommand::translate_state);
}

rWexStatementTranslateCommand::~rWexStatementTranslateCommand() = default;

void rWexStatementTranslateCommand::init_state() {
  Prepare(rxlt("Only Motion Statements can be translated"), rxlt("Only Robot Controllers have position targets"));
}

void rWexStatementTranslateCommand::translate_state() {
  rWexMotionStatement* statement = GetMotionStatement();
  rKinChain* chain = ChainOf(statement);
  rMatrix base;
  if (!chain || !BaseInWorld(statement, base)) return;
  // Relative positions are measured in the base frame: the handle's
  // relative position is the target's position.
  StartDrag(rxlt("Translate Statement"), base, base * chain->GetTarget());
}

void rWexStatementTranslateCommand::Step() {
  rTranslateCommand* drag = GetTranslateCommand();
  rWexMotionStatement* statement = GetMotionStatement();
  rKinChain* chain = ChainOf(statement);
  rMatrix base;
  // The base is looked up anew at each step, so nothing has to be kept from translate_state.
  if (!drag || !app_ || !chain || !BaseInWorld(statement, base)) return;
  rMatrix target = chain->GetTarget();
  // With an unrotated base at x = 100, a handle at world x = 150 gives a target x of 50.
  target.SetPosition(drag->GetRelativePosition());
  chain->SetTarget(target);
  BatchRender();
  app_->SetObjectMatrix(base * chain->GetTarget());
}
