// The material-flow behaviours in the behaviour factory's table. KinetraInit
// calls rRegisterFlowClasses once; the simple container itself is entered
// with the core classes, since the top object's world carries one.
#include "simulation/functionality/rcontainerfunctionality.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/functionality/rmovementpath.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/functionality/rresourcesensor.h"
#include "simulation/kinetrainit.h"

namespace {
template <class T>
void Behaviour(const char* name) {
  static const rTFunctionalityRegistration<T> registration(name);
}
}  // namespace

void rRegisterFlowClasses() {
  Behaviour<rSimCapacityBlock>("rSimCapacityBlock");
  Behaviour<rResourceCreator>("rResourceCreator");
  Behaviour<rResourceFeeder>("rResourceFeeder");
  Behaviour<rResourceSensor>("rResourceSensor");
  Behaviour<rMovementPath>("rMovementPath");
}
