// The simulation library's typed variables: the explicit instances of the
// value types the library itself uses, and their type names registered with
// the variable factory while the library is loaded (KinetraInit), so that a
// stored variable block can make them again.
#include "foundation/rmatrix.h"
#include "foundation/rstring.h"
#include "foundation/ruri.h"
#include "foundation/rvector.h"
#include "rt/rtvariable.h"
#include "simulation/kinetrainit.h"

template class rTVariable<bool>;
template class rTVariable<int>;
template class rTVariable<double>;
template class rTVariable<rVector>;
template class rTVariable<rMatrix>;
template class rTVariable<rString>;
template class rTVariable<rUri>;
template class rTStepVariable<int>;
template class rTStepVariable<double>;
template class rTStepVariable<rString>;
template class rTLimitVariable<int>;
template class rTLimitVariable<double>;
template class rTEnumVariable<int>;

namespace {

template <class V>
rVariable* CreateVariable() {
  return new V();
}

struct Row {
  const char* (*name)();
  rVariable::Creator create;
};

// GetTypeName answers a text that lives until the process ends.
template <class V>
const char* TypeNameOf() {
  return V().GetTypeName();
}

// The type names come from the classes themselves, so the block and the
// factory cannot disagree.
// Constant-initialised: the library's start-up may register the rows before
// any other of its units has run its initialisers.
template <class V>
constexpr Row MakeRow() {
  return Row{&TypeNameOf<V>, &CreateVariable<V>};
}

constexpr Row kRows[] = {
    MakeRow<rTVariable<bool>>(),        MakeRow<rTVariable<int>>(),          MakeRow<rTVariable<double>>(),
    MakeRow<rTVariable<rVector>>(),     MakeRow<rTVariable<rMatrix>>(),      MakeRow<rTVariable<rString>>(),
    MakeRow<rTVariable<rUri>>(),        MakeRow<rTStepVariable<int>>(),      MakeRow<rTStepVariable<double>>(),
    MakeRow<rTStepVariable<rString>>(), MakeRow<rTLimitVariable<int>>(),     MakeRow<rTLimitVariable<double>>(),
    MakeRow<rTEnumVariable<int>>(),
};

// Registers the rows for as long as the library is loaded.
struct VariableRegistration {
  VariableRegistration() {
    for (const Row& r : kRows) rVariable::RegisterType(r.name(), r.create);
  }
  ~VariableRegistration() {
    for (const Row& r : kRows) rVariable::UnregisterType(r.name(), r.create);
  }
};

}  // namespace

void rRegisterVariableInstances() { static const VariableRegistration registration; }
