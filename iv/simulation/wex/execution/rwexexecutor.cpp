#include "simulation/wex/execution/rwexexecutor.h"

rWexExecutor::rWexExecutor() : actionMode_("ActionMode") {
  actionMode_.SetValue(false);
  AddVariable(&actionMode_);
}

rWexExecutor::rWexExecutor(const rWexExecutor& o) : rFunctionality(o), actionMode_("ActionMode") {
  actionMode_.SetValue(o.actionMode_.GetValue());
  AddVariable(&actionMode_);
}

rWexExecutor::~rWexExecutor() = default;

rFunctionality* rWexExecutor::Clone() { return new rWexExecutor(*this); }

rWexProgram* rWexExecutor::GetCurrentProgram() const { return nullptr; }
