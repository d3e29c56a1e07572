// The interface behaviour classes and the base container entered in the behaviour factory's table
// ("rSimInterface" itself is a core class). KinetraInit calls
// rRegisterInterfaceClasses once.
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/interface/rbasenoderesolver.h"
#include "simulation/interface/rsimbaseframelist.h"
#include "simulation/resource/rsimnodeloader.h"
#include "simulation/interface/rsimdynamicinterface.h"
#include "simulation/kinetrainit.h"

void rRegisterInterfaceClasses() {
  static const rTFunctionalityRegistration<rSimDynamicInterface> dynamic("rSimDynamicInterface");
  static const rTFunctionalityRegistration<dIzuzContainer> bases("dIzuzContainer");
  static const rTSimNodeRegistration<dIzuzNode> worldBase("dIzuzNode");
  (void)worldBase;
  (void)dynamic;
  (void)bases;
}
