// The interface behaviour classes entered in the behaviour factory's table
// ("rSimInterface" itself is a core class). KinetraInit calls
// rRegisterInterfaceClasses once.
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/interface/rsimdynamicinterface.h"
#include "simulation/kinetrainit.h"

void rRegisterInterfaceClasses() {
  static const rTFunctionalityRegistration<rSimDynamicInterface> dynamic("rSimDynamicInterface");
  (void)dynamic;
}
