// The kinematic and robot controllers entered in the behaviour factory's
// table. KinetraInit calls rRegisterRobotClasses once.
#include "simulation/control/rsimkincontroller.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/kinetrainit.h"

void rRegisterRobotClasses() {
  static const rTFunctionalityRegistration<rSimKinController> kin("rSimKinController");
  (void)kin;
}
