// The behaviour classes of joint control (the joint controller and the jog
// description) entered in the behaviour factory's table, and the built-in
// interpolator types. KinetraInit calls rRegisterJointClasses once.
#include "simulation/control/rjoginfo.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/kinetrainit.h"
#include "simulation/mechanism/rjointinterpolator.h"
#include "simulation/mechanism/rmotioninterpolator.h"

void rRegisterJointClasses() {
  static const rTFunctionalityRegistration<rSimController> controller("rSimController");
  static const rTFunctionalityRegistration<rJogInfo> jog("rJogInfo");
  // The interpolator types live while the library is loaded; "Joint" takes
  // the first id.
  static rMotionInterpolator::TCreator<rJointInterpolator> joint("Joint");
  (void)controller;
  (void)jog;
  (void)joint;
}
