// The kinematic and robot controllers and the mechanism entered in the behaviour factory's
// table. KinetraInit calls rRegisterRobotClasses once.
#include "simulation/control/rsimkincontroller.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/kinetrainit.h"
#include "simulation/mechanism/rlineartargetinterpolator.h"
#include "simulation/mechanism/rmechanism.h"
#include "simulation/mechanism/rmotioninterpolator.h"

void rRegisterRobotClasses() {
  static const rTFunctionalityRegistration<rSimKinController> kin("rSimKinController");
  static const rTFunctionalityRegistration<rSimRobotController> robot("rSimRobotController");
  // Ids come from the registry's counter: "Joint", registered first, has 1,
  // so "Linear" gets 2, and a creator registered later gets an id of its own.
  static rMotionInterpolator::TCreator<rLinearTargetInterpolator> linear("Linear");
  static const rTFunctionalityRegistration<rMechanism> mechanism("rMechanism");
  (void)kin;
  (void)mechanism;
  (void)robot;
  (void)linear;
}
