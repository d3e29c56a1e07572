/*
 * Connects the cell's own selections and commands to the command manager it inherits, so that a
 * test can run them by their registered names. The constructor fills the selection pool first and
 * the manager after it, and the destructor takes the selections out again. The helpers work out
 * where a position stands in the world, compare two such places and hand over the collected
 * warnings.
 */
#include "wexeditfixture.h"

#include <gtest/gtest.h>

#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "simulation/wex/execution/rwexexecutor.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/wex/language/rwexmotionstatement.h"

namespace wexeditfx {

EditCell::EditCell() {
  // A loaded layout's executor is finalized: its program reaches the
  // controller.
  if (exec) exec->Finalize();
  rSelectionPool* pool = desk.manager.GetSelectionPool();
  pool->Register(&statements);
  pool->Register(&routines);
  pool->Register(&programs);
  rCommandManager& m = desk.manager;
  Install(m);
  m.RegisterCommand("SimSelectStatement", &selectStatement);
  m.RegisterCommand("SimTranslateStatement", &statementTranslate);
  m.RegisterCommand("SimRotateStatement", &statementRotate);
  m.RegisterCommand("SimTranslateRoutine", &routineTranslate);
  m.RegisterCommand("SimRotateRoutine", &routineRotate);
  m.RegisterCommand("SimTranslateProgram", &programTranslate);
  m.RegisterCommand("SimRotateProgram", &programRotate);
  m.RegisterCommand("simHoldPoints", &hold);
  m.RegisterCommand("wexTranslateRobotWorld", &worldTranslate);
  m.RegisterCommand("wexRotateRobotWorld", &worldRotate);
  // The application registers these two itself.
  selectRoutine.SetCommandManager(&m);
  selectProgram.SetCommandManager(&m);
}

// The pool was given the addresses of members that die right after this body, so they leave it
// here, once any running command is aborted.
EditCell::~EditCell() {
  desk.manager.Abort();
  reports.DisconnectAll();
  rSelectionPool* pool = desk.manager.GetSelectionPool();
  pool->UnRegister(&programs);
  pool->UnRegister(&routines);
  pool->UnRegister(&statements);
}

rMatrix EditCell::WorldOf(rWexMotionStatement* statement) {
  auto* chain = statement ? dynamic_cast<rKinChain*>(statement->GetTarget()) : nullptr;
  // A null statement, a target that is no rKinChain and a chain without a base all end here with a
  // default-constructed matrix.
  if (!chain || !chain->GetBase()) return rMatrix();
  rMatrix base;
  chain->GetBase()->GetPosInWorld(base);
  return base * chain->GetTarget();
}

std::vector<std::string> EditCell::TakeWarnings() {
  std::vector<std::string> out;
  // Swapping with an empty vector leaves nothing behind for the next call.
  out.swap(warnings);
  return out;
}

::testing::AssertionResult SamePlace(const rMatrix& a, const rMatrix& b) {
  if (a.Equals(b, 1e-6, 1e-6)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a.ToText().c_str() << "\n  differs from\n" << b.ToText().c_str();
}

}  // namespace wexeditfx
