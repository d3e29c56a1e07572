/*
 * Gives a statement its way to the rest of the program and its error reports. Lookups climb from
 * the statement to its routine, program and then executor or controller; a missing step yields
 * null, so callers must test the result. ReportRefusedValue works out the statement's place, has
 * rWexStatementWhere word it and posts the report under the executor or, failing that, the
 * controller. The destructor undoes the link to the routine.
 */
#include "simulation/wex/language/rwexstatement.h"

#include "foundation/rstring.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/engine/rsimwait.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexruntime.h"

rWexRuntime::~rWexRuntime() = default;

rMessageContext* rWexRuntime::GetMessageContext() const { return rMessageContext::Get(); }

rWexStatement::rWexStatement(rWexRoutine* routine) : routine_(routine) {}

rWexStatement::rWexStatement(const rWexStatement&, rWexRoutine* routine) : rStorable(), rSmartTarget(), routine_(routine) {}

rWexStatement::~rWexStatement() {
  // Weak pointers (call targets, selections) must not see a half-destroyed
  // statement, so they are cleared before the routine lets it go.
  Invalidate();
  if (routine_) {
    routine_->RemoveStatement(this);
    routine_ = nullptr;
  }
}

rWexProgram* rWexStatement::GetProgram() const { return routine_ ? routine_->GetProgram() : nullptr; }

rWexRuntime* rWexStatement::GetExecutor() const {
  rWexProgram* program = GetProgram();
  return program ? program->GetExecutor() : nullptr;
}

rSimController* rWexStatement::GetController() const {
  rWexProgram* program = GetProgram();
  return program ? program->GetController() : nullptr;
}

rString rWexStatement::GetComponentName() const {
  rWexRuntime* executor = GetExecutor();
  rSimResource* component = executor ? executor->GetResource() : nullptr;
  const char* name = component ? component->GetName() : nullptr;
  return rString(name ? name : "");
}

void rWexStatement::ReportRefusedValue(const char* what, double value) const {
  const int index = routine_ ? routine_->GetIndex(this) : -1;
  // Turns the zero-based index into a place counted from 1, so index 2 gives 3. A statement the
  // routine does not hold yet is placed after the last one, at 5 when there are 4; without a
  // routine the place is 1.
  const int number = index >= 0 ? index + 1 : (routine_ ? routine_->GetStatementCount() + 1 : 1);
  const rString where(rxlt("%1 of %2", what ? what : "", rWexStatementWhere(routine_, number).c_str()));
  // The executor is the behaviour that runs the statement; the controller
  // stands in while the program has none.
  const rFunctionality* owner = dynamic_cast<const rFunctionality*>(GetExecutor());
  if (!owner) owner = GetController();
  rReportRefusedValue(owner, where.c_str(), value);
}

// A null or unnamed routine reads as 'Main', and a number below 1 is raised to 1.
rString rWexStatementWhere(const rWexRoutine* routine, int number) {
  const char* name = routine && !routine->name.IsEmpty() ? routine->name.c_str() : "Main";
  return rString(rxlt("robot program statement %1 of routine '%2'", Format("%d", number > 0 ? number : 1).c_str(), name));
}
