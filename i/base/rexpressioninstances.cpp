// The simulation library's expression variables: the matrix instance the
// kinematic links use, and the variable factory's entries for the expression
// variables, so that a stored variable block can make them again.
#include "foundation/rmatrix.h"
#include "rt/rtexpressionvariable.h"
#include "simulation/kinetrainit.h"

template class rTConstNode<rMatrix>;
template class rTExpressionVariable<rMatrix>;

namespace {

rVariable* CreateExpression() { return new rExpressionVariable(); }
rVariable* CreateMatrixExpression() { return new rTExpressionVariable<rMatrix>(); }

struct Registration {
  // GetTypeName answers a text that lives as long as the library.
  const char* plain = rExpressionVariable().GetTypeName();
  const char* matrix = rTExpressionVariable<rMatrix>().GetTypeName();
  Registration() {
    rVariable::RegisterType(plain, CreateExpression);
    rVariable::RegisterType(matrix, CreateMatrixExpression);
  }
  ~Registration() {
    rVariable::UnregisterType(plain, CreateExpression);
    rVariable::UnregisterType(matrix, CreateMatrixExpression);
  }
};

}  // namespace

// Registers both for as long as the library is loaded.
void rRegisterExpressionInstances() { static const Registration registration; }
