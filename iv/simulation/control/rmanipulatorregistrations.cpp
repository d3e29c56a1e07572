// The joint manipulator and the tool container entered in the behaviour
// factory's table. KinetraInit calls rRegisterManipulatorClasses once.
#include "simulation/control/rtoolcontainer.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/functionality/rjointmanipulator.h"
#include "simulation/kinetrainit.h"

void rRegisterManipulatorClasses() {
  static const rTFunctionalityRegistration<rJointManipulator> manipulator("rJointManipulator");
  static const rTFunctionalityRegistration<rToolContainer> tools("rToolContainer");
  (void)manipulator;
  (void)tools;
}
