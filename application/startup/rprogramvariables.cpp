#include "startup/rprogramvariables.h"

#include "foundation/rmatrix.h"
#include "foundation/rstring.h"
#include "foundation/rvector.h"
#include "rt/rtvariable.h"
#include "scene/rvariable.h"

namespace {

template <class V>
rVariable* NewProgramVariable() {
  return new V();
}

// The type names come from the classes themselves, so the block and the
// factory cannot disagree.
template <class V>
void RegisterProgramVariable() {
  rVariable::RegisterType(V().GetTypeName(), &NewProgramVariable<V>);
}

struct ProgramVariableRegistration {
  ProgramVariableRegistration() {
    RegisterProgramVariable<rTEnumVariable<rString>>();
    RegisterProgramVariable<rTEnumVariable<double>>();
    RegisterProgramVariable<rTStepVariable<rVector>>();
    RegisterProgramVariable<rTStepVariable<rMatrix>>();
    RegisterProgramVariable<rButtonVariable>();
  }
};

}  // namespace

void rRegisterProgramVariables() { static const ProgramVariableRegistration registration; }
