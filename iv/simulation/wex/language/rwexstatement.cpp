#include "simulation/wex/language/rwexstatement.h"

#include "scene/rmessage.h"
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
