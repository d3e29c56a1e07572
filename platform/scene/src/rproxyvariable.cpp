/*
 * Stands in for another variable by forwarding value access to it; without a target, reads and
 * writes fail and pointers come back null. Flags are copied at construction, so later changes to
 * the target's flags don't show here.
 */
#include "scene/rproxyvariable.h"

rProxyVariable::rProxyVariable(const char* name, rVariable* target) : rVariable(name), target_(target) {
  if (target) SetFlags(target->GetFlags());
}

rProxyVariable::~rProxyVariable() = default;

rVariable* rProxyVariable::Clone() const {
  auto* copy = new rProxyVariable(GetName().c_str(), target_.Get());
  // Overrides the target's flags that the constructor just took.
  copy->SetFlags(GetFlags());
  copy->SetGroup(GetGroup());
  return copy;
}

void* rProxyVariable::GetPtr() { return target_.Get() ? target_->GetPtr() : nullptr; }

bool rProxyVariable::ReadValue(rStream* s) {
  rVariable* target = target_.Get();
  if (!target || !target->ReadValue(s)) return false;
  // Listeners of the target are told only after a successful read.
  target->NotifyChange();
  return true;
}

bool rProxyVariable::WriteValue(rStream* s) { return target_.Get() && target_->WriteValue(s); }

const rFuncUtil* rProxyVariable::GetValType() const { return target_.Get() ? target_->GetValType() : nullptr; }
