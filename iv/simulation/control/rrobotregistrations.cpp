// The kinematic and robot controllers entered in the behaviour factory's
// table. KinetraInit calls rRegisterRobotClasses once.
#include "simulation/control/rsimkincontroller.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/kinetrainit.h"
#include "simulation/mechanism/rlineartargetinterpolator.h"
#include "simulation/mechanism/rmotioninterpolator.h"

void rRegisterRobotClasses() {
  static const rTFunctionalityRegistration<rSimKinController> kin("rSimKinController");
  static const rTFunctionalityRegistration<rSimRobotController> robot("rSimRobotController");
  // "Joint" holds id 1.
  static rMotionInterpolator::TCreator<rLinearTargetInterpolator> linear("Linear", 2);
  (void)kin;
  (void)robot;
  (void)linear;
}
